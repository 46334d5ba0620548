#pragma once
// "What happened so far" for the playing programme: a purely local summary built
// from its chapter list and subtitle cues. Transient: shown by the view model,
// never stored.
//
// Pure functions; any thread; never fail.

#include "TVPlaybackRecords.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct BroadcastCatchUpDigest
{
    QString title{};
    QStringList chapterPoints{}; // at most 8: "[mm:ss] title", minutes not wrapped at 60
    QStringList keySentences{};  // at most 5 (at most 4 snippets on the fallback path)
    qint64 totalWordCount = 0; // words in the subtitle text considered

    friend bool operator==(const BroadcastCatchUpDigest &, const BroadcastCatchUpDigest &) = default;
};

namespace CatchUpDigestGenerator {

// Chapter points from the first 8 chapters (the position plays no part). Cues
// considered: those starting at or before `upToSeconds` when it is over 15 s and
// at least one does, otherwise all. Key sentences: up to 5 evenly spread, distinct
// sentences of 28-220 characters; without any, up to 4 snippets of three cues.
BroadcastCatchUpDigest generate(const QString &programTitle, const QList<TVChapter> &chapters,
                                const QList<TVSubtitleCue> &subtitleCues, std::optional<double> upToSeconds);

} // namespace CatchUpDigestGenerator
