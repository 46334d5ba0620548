/*
 * Walks Unicode grapheme boundaries with a fresh finder per call, so an emoji built from several
 * code units counts as one.
 */
#include "TVGraphemes.h"

#include <QTextBoundaryFinder>

namespace TVGraphemes {

qsizetype count(const QString &text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype n = 0;
    while (finder.toNextBoundary() != -1)
        ++n;
    return n;
}

QString prefix(const QString &text, qsizetype n)
{
    if (n <= 0 || text.isEmpty())
        return QString();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const qsizetype next = finder.toNextBoundary();
        // The text ran out before n clusters were found; a text of exactly n leaves through left()
        // instead.
        if (next == -1)
            return text;
        end = next;
    }
    return text.left(end);
}

} // namespace TVGraphemes
