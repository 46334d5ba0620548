#pragma once
// Counting and cutting text by user-perceived characters (grapheme clusters),
// so that a cut never splits an accent from its letter or an emoji in two.
// Any thread.

#include <QString>

qsizetype nimbGraphemeCount(const QString &text);
// The first `count` characters; the whole text when it has no more.
QString nimbGraphemePrefix(const QString &text, qsizetype count);
// The last `count` characters; the whole text when it has no more.
QString nimbGraphemeSuffix(const QString &text, qsizetype count);
