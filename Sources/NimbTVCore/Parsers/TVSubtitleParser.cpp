/*
 * Turns the text of a subtitle file into timed cues and finds the one to show at a playback time.
 * parse drops byte-order marks, cuts the text into line views and scans for timing lines; the
 * lines below one are cleaned, freed of adjacent repeats and joined, and a second pass merges
 * repeated cues. Cue numbers, file headers and notes get no handling of their own: a line that is
 * neither a timing line nor the body under one is passed over. activeCue then searches the
 * finished list, relying on its start order.
 */
#include "TVSubtitleParser.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

constexpr QChar kByteOrderMark(0xFEFF);

bool isSpaceOrTab(QChar c)
{
    return c == u' ' || c == u'\t';
}

QStringView trimSpacesAndTabs(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpaceOrTab(text[begin]))
        ++begin;
    while (end > begin && isSpaceOrTab(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

// The text without byte-order marks, split at LF, CRLF and lone CR. The views point
// into `text`, which the caller keeps alive.
QList<QStringView> splitLines(const QString &text)
{
    // A blank line comes out as an empty view, which parse needs to end a cue body. A line break
    // at the very end adds no further line.
    QList<QStringView> lines;
    const QChar *p = text.constData();
    const QChar *const end = p + text.size();
    while (p < end) {
        const QChar *start = p;
        while (p < end && *p != u'\n' && *p != u'\r')
            ++p;
        lines.append(QStringView(start, p));
        if (p < end) {
            // CRLF must count as one break: taken as two, it would put an empty line after every
            // line and end each cue body before its first text.
            if (*p == u'\r' && p + 1 < end && p[1] == u'\n')
                ++p;
            ++p;
        }
    }
    return lines;
}

QString withoutByteOrderMarks(const QString &text)
{
    if (!text.contains(kByteOrderMark))
        return text;
    QString copy = text;
    copy.remove(kByteOrderMark);
    return copy;
}

} // namespace

// ---------------------------------------------------------------------------
namespace TVSubtitleParser {

namespace {

// A run of decimal digits with at most one full stop and at least one digit.
std::optional<double> parseDecimal(QStringView text)
{
    bool digit = false;
    bool dot = false;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9') {
            digit = true;
        } else if (c == u'.' && !dot) {
            dot = true;
        } else {
            return std::nullopt;
        }
    }
    if (!digit)
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

std::optional<double> parseTimestamp(QStringView input)
{
    QString text = input.toString();
    text.replace(u',', u'.');
    // The pieces are views into the local copy `text`, so they must not outlive it. Empty parts
    // are skipped, so ":01:02" reads like "01:02"; a fourth piece rejects the whole time.
    QStringView pieces[3];
    int count = 0;
    for (const QStringView piece : QStringView(text).tokenize(u':', Qt::SkipEmptyParts)) {
        if (count == 3)
            return std::nullopt;
        pieces[count++] = piece;
    }
    if (count < 2)
        return std::nullopt;
    double values[3] = { 0, 0, 0 };
    for (int i = 0; i < count; ++i) {
        const std::optional<double> value = parseDecimal(pieces[i]);
        if (!value)
            return std::nullopt;
        values[i] = *value;
    }
    // "01:02:03,5" gives 3600 + 120 + 3.5 = 3723.5, and "02:03.5" gives 123.5. Minutes and seconds
    // may exceed 59: "75:00" is 4500.
    const double seconds = count == 2 ? values[0] * 60 + values[1] : values[0] * 3600 + values[1] * 60 + values[2];
    // Finite parts can still overflow once multiplied by 3600.
    if (!std::isfinite(seconds))
        return std::nullopt;
    return seconds;
}

std::optional<std::pair<double, double>> parseTimingLine(QStringView line)
{
    const qsizetype arrow = line.indexOf(u"-->");
    if (arrow < 0)
        return std::nullopt;
    const QStringView startText = trimSpacesAndTabs(line.first(arrow));
    QStringView endPiece = line.sliced(arrow + 3);
    const qsizetype nextArrow = endPiece.indexOf(u"-->");
    if (nextArrow >= 0)
        endPiece = endPiece.first(nextArrow);
    // Trimming has to come before the cut at the first space or tab, or the space after the arrow
    // would leave an empty end time.
    QStringView endText = trimSpacesAndTabs(endPiece);
    for (qsizetype i = 0; i < endText.size(); ++i) {
        if (isSpaceOrTab(endText[i])) {
            endText = endText.first(i);
            break;
        }
    }
    const std::optional<double> start = parseTimestamp(startText);
    const std::optional<double> end = parseTimestamp(endText);
    if (!start || !end)
        return std::nullopt;
    return std::make_pair(*start, *end);
}

QString cleanCueLine(QStringView line)
{
    // Markup tags: the leftmost "<", one or more characters other than ">", and a ">".
    QString text;
    text.reserve(line.size());
    qsizetype i = 0;
    while (i < line.size()) {
        // "<i>Hi</i>" becomes "Hi". A "<>" and a "<" with no ">" after it stay as text.
        if (line[i] == u'<' && i + 1 < line.size() && line[i + 1] != u'>') {
            const qsizetype close = line.indexOf(u'>', i + 2);
            if (close >= 0) {
                i = close + 1;
                continue;
            }
        }
        text.append(line[i]);
        ++i;
    }
    // Entities are decoded only after the tags are gone, so "&lt;i&gt;" is shown as "<i>" and not
    // removed as markup.
    if (text.contains(u'&')) {
        // In this order: "&amp;" before the others, so "&amp;lt;" ends as "<".
        text.replace(QLatin1StringView("&nbsp;"), QLatin1StringView(" "));
        text.replace(QLatin1StringView("&amp;"), QLatin1StringView("&"));
        text.replace(QLatin1StringView("&lt;"), QLatin1StringView("<"));
        text.replace(QLatin1StringView("&gt;"), QLatin1StringView(">"));
        text.replace(QLatin1StringView("&#39;"), QLatin1StringView("'"));
        text.replace(QLatin1StringView("&quot;"), QLatin1StringView("\""));
    }
    return text.trimmed();
}

QStringList deduplicateLines(const QStringList &lines)
{
    QStringList kept;
    kept.reserve(lines.size());
    for (const QString &line : lines) {
        if (kept.isEmpty() || kept.constLast() != line)
            kept.append(line);
    }
    return kept;
}

QList<TVSubtitleCue> parse(const QString &input)
{
    // Owns the characters that `lines` points into, so it must live as long as they are read.
    const QString text = withoutByteOrderMarks(input);
    const QList<QStringView> lines = splitLines(text);

    QList<TVSubtitleCue> cues;
    qint64 counter = 1;
    qsizetype i = 0;
    while (i < lines.size()) {
        const QStringView line = trimSpacesAndTabs(lines[i]);
        std::optional<std::pair<double, double>> timing;
        if (line.contains(u"-->"))
            timing = parseTimingLine(line);
        if (!timing) {
            ++i;
            continue;
        }
        // The body runs to the first blank line; a timing line inside it is text.
        QStringList body;
        qsizetype j = i + 1;
        for (; j < lines.size(); ++j) {
            const QStringView bodyLine = trimSpacesAndTabs(lines[j]);
            if (bodyLine.isEmpty())
                break;
            QString cleaned = cleanCueLine(bodyLine);
            // A line holding only tags or "&nbsp;" cleans to nothing and is left out, but unlike a
            // blank line it does not end the body.
            if (!cleaned.isEmpty())
                body.append(std::move(cleaned));
        }
        const QString joined = deduplicateLines(body).join(u'\n');
        if (!joined.isEmpty() && timing->second > timing->first)
            cues.append(TVSubtitleCue { counter++, timing->first, timing->second, joined });
        // Resumes at the blank line or the end of the text. j is at least i + 1, so the loop moves
        // on even when the cue was dropped.
        i = j;
    }

    // Rolling captions repeat one line over consecutive cues: join them.
    QList<TVSubtitleCue> merged;
    merged.reserve(cues.size());
    for (TVSubtitleCue &cue : cues) {
        if (!merged.isEmpty()) {
            TVSubtitleCue &last = merged.last();
            // Cues at 10 to 12 and 12.2 to 14 with the same text become one from 10 to 14. An
            // overlap makes the difference negative and passes too; the maximum then keeps the
            // longer end if the later cue finishes first.
            if (cue.text == last.text && cue.startTime - last.endTime < 0.25) {
                last.endTime = std::max(last.endTime, cue.endTime);
                continue;
            }
        }
        merged.append(std::move(cue));
    }
    return merged;
}

std::optional<TVSubtitleCue> activeCue(const QList<TVSubtitleCue> &cues, double seconds)
{
    const auto after = std::upper_bound(
        cues.cbegin(), cues.cend(), seconds, [](double t, const TVSubtitleCue &cue) { return t < cue.startTime; });
    // One before the first cue that starts after `seconds`; -1 for an empty list or a time before
    // the first cue, and then the loop does not run.
    qsizetype candidate = qsizetype(after - cues.cbegin()) - 1;
    // With cues 0 to 100, 10 to 12 and 20 to 22, time 50 fails the last two and finds the first.
    // Walking backwards lets the later cue win where one ends just as the next starts.
    for (int step = 0; step < 3 && candidate >= 0; ++step, --candidate) {
        const TVSubtitleCue &cue = cues[candidate];
        if (cue.startTime <= seconds && seconds <= cue.endTime)
            return cue;
    }
    return std::nullopt;
}

} // namespace TVSubtitleParser
