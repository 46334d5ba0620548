#pragma once
// The reader of timed subtitle files, SRT and WebVTT (TVSubtitleParser), and the
// lookup of the cue to show at a playback time.
//
// A namespace of pure functions without state. It never fails: text it cannot use
// yields fewer cues or none, and the caller words any message. It neither reads
// files nor fetches addresses; callers hand it the whole text, already decoded.
//
// Threading: every function may run on any thread, several at once.

#include "TVPlaybackRecords.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <utility>

namespace TVSubtitleParser {

// The cues of an SRT or WebVTT text in file order. Every cue has text and ends
// after it starts; markup tags are removed and six common entities decoded;
// adjacent repeated lines are dropped; a cue that repeats the previous cue's text
// within a quarter second (or overlapping it) extends that cue instead. Ids count
// the cues kept before merging, so they may skip numbers after a merge.
QList<TVSubtitleCue> parse(const QString &text);

// The cue to show at `seconds`. `cues` must be in ascending start order (as parse
// returns them for a well-formed file). Looks at the last cue starting at or before
// the time and the two before it, so a long cue stays on screen over shorter cues
// that started inside it. A binary search; allocates nothing.
std::optional<TVSubtitleCue> activeCue(const QList<TVSubtitleCue> &cues, double seconds);

// The building blocks of parse, for tests.
// "00:01:02,500 --> 00:01:04.000 align:start" -> (62.5, 64.0); settings after the
// end time are ignored; the order of the two times is not checked here.
std::optional<std::pair<double, double>> parseTimingLine(QStringView line);
// "h:mm:ss.fff" or "mm:ss,fff" (comma or dot fraction) to seconds. Only plain
// decimal numbers are read, so the result is always finite and not negative.
std::optional<double> parseTimestamp(QStringView text);
// Tags removed, entities decoded, trimmed.
QString cleanCueLine(QStringView line);
// Drops each line equal to the line kept just before it.
QStringList deduplicateLines(const QStringList &lines);

} // namespace TVSubtitleParser
