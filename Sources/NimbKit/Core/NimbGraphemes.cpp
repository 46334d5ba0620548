/*
 * Counts and cuts text by stepping a boundary finder over it. The finder's positions are UTF-16
 * offsets, so they go straight into left() and mid().
 */
#include "NimbGraphemes.h"

#include <QTextBoundaryFinder>

qsizetype nimbGraphemeCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    // The finder answers -1 past the end, which also gives 0 for empty text; "e" plus a combining
    // accent plus "a" stops at 2 and 3, so the count is 2.
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QString nimbGraphemePrefix(const QString &text, qsizetype count)
{
    if (count <= 0)
        return QString();
    if (text.size() <= count)
        return text; // every grapheme is at least one code unit
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype seen = 0;
    qsizetype position = 0;
    while (seen < count) {
        const qsizetype next = finder.toNextBoundary();
        // Reached when the text has more code units than `count` but fewer graphemes.
        if (next < 0)
            return text;
        position = next;
        ++seen;
    }
    return text.left(position);
}

QString nimbGraphemeSuffix(const QString &text, qsizetype count)
{
    if (count <= 0)
        return QString();
    if (text.size() <= count)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // Walks backwards from the end: for "ab" plus a two-unit grapheme and a count of 2, the stops
    // are 2 and 1, and the cut starts at 1.
    finder.toEnd();
    qsizetype seen = 0;
    qsizetype position = text.size();
    while (seen < count) {
        const qsizetype previous = finder.toPreviousBoundary();
        if (previous < 0)
            return text;
        position = previous;
        ++seen;
    }
    return text.mid(position);
}
