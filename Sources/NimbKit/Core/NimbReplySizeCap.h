#pragma once
// A bounded download: abandons a reply whose body is larger than `maxBytes` as
// soon as the server announces that length or the bytes received pass it,
// instead of holding the body in memory only to refuse it afterwards. The
// returned flag says, once the reply has finished, whether the cap stopped it.
// Call right after starting the reply, on the reply's thread.

#include <QtGlobal>

#include <memory>

class QNetworkReply;

std::shared_ptr<const bool> nimbAbortWhenLargerThan(QNetworkReply *reply, qint64 maxBytes);
