#pragma once
// Text measured in user-perceived characters (extended grapheme clusters), the
// unit every length, prefix and limit of the TV records is counted in.
// Pure functions; any thread.

#include <QString>

namespace TVGraphemes {

// Number of grapheme clusters in the text.
qsizetype count(const QString &text);

// The first `n` grapheme clusters (the whole text when it has fewer; empty for n <= 0).
QString prefix(const QString &text, qsizetype n);

} // namespace TVGraphemes
