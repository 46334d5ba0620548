/*
 * Condenses chapters and subtitle cues into a short digest by plain text handling. generate
 * formats the first chapters, picks the cues up to the viewer's position, joins their texts and
 * counts the words, then samples sentences spread over the joined text. If no piece of it has an
 * acceptable length, runs of neighbouring cues serve as snippets instead. The helpers keep no
 * state.
 */
#include "TVCatchUpDigest.h"

#include "TVGraphemes.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr qsizetype kMaxChapterPoints = 8;
constexpr qsizetype kMaxKeySentences = 5;
constexpr qsizetype kMaxSnippets = 4;
constexpr qsizetype kMinSentenceLength = 28;
constexpr qsizetype kMaxSentenceLength = 220;
constexpr qsizetype kMinSnippetLength = 16;
constexpr qsizetype kSnippetLength = 180;
// Positions up to this many seconds are too early to narrow the cues down.
constexpr double kMinimumPositionSeconds = 15;

// A start of 75.9 s gives "[01:15] " and 3725 s gives "[62:05] " before the title.
QString chapterPoint(const TVChapter &chapter)
{
    // Whole seconds toward zero; a start that is not a number or beyond the 64-bit
    // range is shown as 00:00 or at the range's edge rather than overflowing.
    double truncated = std::trunc(chapter.startTime);
    if (!std::isfinite(truncated))
        truncated = std::isnan(truncated) ? 0.0 : (truncated > 0 ? 9.0e18 : -9.0e18);
    // Converting a double outside the 64-bit range to an integer is undefined; 9.0e18 lies just
    // below the limit of about 9.22e18.
    truncated = std::clamp(truncated, -9.0e18, 9.0e18);
    const qint64 s = qint64(truncated);
    return QString::asprintf("[%02lld:%02lld] ", (long long)(s / 60), (long long)(s % 60)) + chapter.title;
}

// Subtitle line breaks fall in mid-sentence, so they become spaces.
QString flattened(const QString &text)
{
    QString out = text;
    out.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return out;
}

// Counts the changes from white space to other characters, so repeated spaces add nothing and a
// dash standing alone counts as a word.
qint64 wordCount(const QString &text)
{
    qint64 words = 0;
    bool inWord = false;
    for (const QChar c : text) {
        if (c.isSpace()) {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            ++words;
        }
    }
    return words;
}

QStringList sentenceCandidates(const QString &text)
{
    QStringList candidates;
    QString piece;
    // The piece is cleared even when its length is rejected, so a short sentence is dropped rather
    // than joined to the next. The end mark is not kept, and a full stop inside "3.5" also splits.
    auto flush = [&] {
        const QString sentence = piece.trimmed();
        const qsizetype length = TVGraphemes::count(sentence);
        if (length >= kMinSentenceLength && length <= kMaxSentenceLength)
            candidates.append(sentence);
        piece.clear();
    };
    for (const QChar c : text) {
        if (c == QLatin1Char('.') || c == QLatin1Char('!') || c == QLatin1Char('?'))
            flush();
        else
            piece.append(c);
    }
    // Takes the text after the last end mark.
    flush();
    return candidates;
}

} // namespace

namespace CatchUpDigestGenerator {

BroadcastCatchUpDigest generate(const QString &programTitle, const QList<TVChapter> &chapters,
                                const QList<TVSubtitleCue> &subtitleCues, std::optional<double> upToSeconds)
{
    BroadcastCatchUpDigest digest;
    digest.title = programTitle;

    for (qsizetype i = 0; i < chapters.size() && i < kMaxChapterPoints; ++i)
        digest.chapterPoints.append(chapterPoint(chapters.at(i)));

    QList<TVSubtitleCue> cues;
    if (upToSeconds && *upToSeconds > kMinimumPositionSeconds) {
        for (const TVSubtitleCue &cue : subtitleCues) {
            if (cue.startTime <= *upToSeconds)
                cues.append(cue);
        }
    }
    // Also reached when no cue starts early enough, so the digest then covers the whole programme.
    if (cues.isEmpty())
        cues = subtitleCues;

    QStringList texts;
    texts.reserve(cues.size());
    for (const TVSubtitleCue &cue : std::as_const(cues))
        texts.append(flattened(cue.text));
    const QString running = texts.join(QLatin1Char(' '));
    digest.totalWordCount = wordCount(running);

    const QStringList candidates = sentenceCandidates(running);
    if (!candidates.isEmpty()) {
        const qsizetype n = candidates.size();
        // With 12 candidates the step is 2 and the indices are 0, 2, 4, 6, 8; a duplicate is
        // passed over and index 10 can take its place.
        const qsizetype step = n >= kMaxKeySentences ? n / kMaxKeySentences : 1;
        for (qsizetype i = 0; i < n && digest.keySentences.size() < kMaxKeySentences; i += step) {
            if (!digest.keySentences.contains(candidates.at(i)))
                digest.keySentences.append(candidates.at(i));
        }
    } else if (!cues.isEmpty()) {
        const qsizetype n = cues.size();
        // The max keeps the step at 1 or more for fewer than four cues. Ten cues give step 2 and
        // starts 0, 2, 4, 6, so neighbouring snippets share one cue.
        const qsizetype step = std::max<qsizetype>(n, kMaxSnippets) / kMaxSnippets;
        for (qsizetype start = 0; start < n && digest.keySentences.size() < kMaxSnippets; start += step) {
            const QString snippet = texts.mid(start, std::min<qsizetype>(start + 3, n) - start)
                                        .join(QLatin1Char(' '))
                                        .trimmed();
            if (TVGraphemes::count(snippet) >= kMinSnippetLength)
                digest.keySentences.append(TVGraphemes::prefix(snippet, kSnippetLength));
        }
    }
    return digest;
}

} // namespace CatchUpDigestGenerator
