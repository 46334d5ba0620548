// Feeds arbitrary bytes, read as UTF-8 text, to the subtitle parser and checks its
// promises: finite times, every cue ends after it starts, texts are non-empty with
// no empty line, ids rise, and the active cue at any time really covers that time.

#include "TVSubtitleParser.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<TVSubtitleCue> cues = TVSubtitleParser::parse(text);

    qint64 lastID = 0;
    for (const TVSubtitleCue &cue : cues) {
        if (!std::isfinite(cue.startTime) || !std::isfinite(cue.endTime) || cue.startTime < 0)
            std::abort();
        if (!(cue.endTime > cue.startTime))
            std::abort();
        if (cue.text.isEmpty() || cue.text.contains(QLatin1String("\n\n")) || cue.text.contains(u'\r'))
            std::abort();
        if (cue.id <= lastID)
            std::abort();
        lastID = cue.id;
    }

    for (const TVSubtitleCue &cue : cues) {
        for (const double t : { cue.startTime, (cue.startTime + cue.endTime) / 2, cue.endTime, cue.endTime + 0.1 }) {
            const std::optional<TVSubtitleCue> active = TVSubtitleParser::activeCue(cues, t);
            if (active && !(active->startTime <= t && t <= active->endTime))
                std::abort();
        }
    }
    return 0;
}
