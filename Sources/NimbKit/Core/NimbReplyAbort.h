#pragma once
// Ending a network reply early (a time-out of our own, a cap, a cancel, a
// teardown) without making Qt report an internal error.
//
// Qt's replies take exactly one error: a reply that has already failed (a
// refused connection, a broken transfer) but not yet finished, and a reply for
// a scheme the manager has no backend for (its "unknown protocol" error is
// still queued), print "QNetworkReplyImplPrivate::error: Internal problem,
// this method must only be called once." when they are aborted. Such a reply
// finishes on its own with its own error, so it is left alone; any other reply
// that still runs is aborted (it finishes with OperationCanceledError, inside
// the call).
//
// Threading: the reply's thread. Errors: none; a null reply is ignored.

class QNetworkReply;

namespace NimbReplyAbort {

// True when the reply was aborted now; false when it had finished, had already
// failed, or will fail on its own.
bool abort(QNetworkReply *reply);

} // namespace NimbReplyAbort
