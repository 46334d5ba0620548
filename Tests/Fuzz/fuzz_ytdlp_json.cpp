// Feeds arbitrary bytes to the readers of yt-dlp's replies (stream resolution,
// chapters, subtitle tracks, flat playlists) and of SponsorBlock answers. They
// must never crash, and what they return must keep their promises.

#include "SponsorBlockService.h"
#include "YouTubeDiscoveryService.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

// An abort rather than an assert, so a broken rule stops the run in a build with NDEBUG too and
// the fuzzer keeps the input that caused it.
void check(bool condition)
{
    if (!condition)
        std::abort();
}

// The host is tested apart from validity because QUrl counts an address without one, such as
// "https:/x", as valid.
bool isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    // The same bytes go through once for each quality, because the quality decides whether an
    // audio-only answer is allowed.
    for (const TVQualityPreference quality : allQualityPreferences()) {
        const auto stream = YouTubeDiscoveryService::parseResolvedJSON(bytes, quality, QStringLiteral("T"), std::nullopt);
        if (!stream)
            continue;
        check(isWebAddress(stream->streamURL));
        check(!stream->title.isEmpty());
        check(std::isfinite(stream->durationSeconds));
        // A live stream has no length, so its duration has to be exactly 0, not merely small.
        check(!stream->isLive || stream->durationSeconds == 0);
        check(!stream->isAudioOnly || (quality == TVQualityPreference::audioOnly && !stream->isLive));
        check(stream->httpHeaders.isEmpty());
        for (qsizetype i = 0; i < stream->chapters.size(); ++i) {
            const TVChapter &chapter = stream->chapters.at(i);
            check(!chapter.title.isEmpty() && chapter.title == chapter.title.trimmed());
            check(chapter.startTime >= 0 && chapter.endTime >= chapter.startTime);
            // Chapters come back in order of start time. Equal starts are allowed, so two chapters
            // at 0 pass.
            check(i == 0 || stream->chapters.at(i - 1).startTime <= chapter.startTime);
        }
        QSet<QString> languages;
        for (const TVSubtitleTrackInfo &track : stream->subtitleTracks) {
            // At most one track for each language code may be left, even if the reply names a
            // language twice.
            check(!languages.contains(track.languageCode));
            languages.insert(track.languageCode);
        }
    }

    // These two readers take an object, so arrays, plain values and broken JSON stop here. Their
    // results are dropped: this part looks for crashes only.
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (document.isObject()) {
        const QJsonObject object = document.object();
        YouTubeDiscoveryService::parseChapters(object, 120);
        YouTubeDiscoveryService::parseSubtitleTracks(object);
    }

    for (const TVChannelSourceKind kind : allSourceKinds()) {
        const QList<TVProgram> programs = YouTubeDiscoveryService::parseDiscoveryJSON(bytes, kind);
        for (const TVProgram &program : programs) {
            check(!program.id.isEmpty());
            check(!program.title.isEmpty() && program.title == program.title.trimmed());
            check(std::isfinite(program.durationSeconds) && program.durationSeconds >= 0);
            check(!program.isLive || (program.durationSeconds == 0 && program.sourceKind == TVChannelSourceKind::youtubeLive));
            check(!program.directStreamURLString);
        }
        // The cut at 64 bytes can split a UTF-8 sequence. fromUtf8 then puts a replacement
        // character there, which is one more odd query to try.
        YouTubeDiscoveryService::bestMatchingLiveProgram(QString::fromUtf8(bytes.left(64)), programs);
    }

    const QList<SponsorSegment> segments = SponsorBlockService::parseSegmentsJSON(bytes);
    for (qsizetype i = 0; i < segments.size(); ++i) {
        // A NaN in either time makes this comparison false, so it aborts as well.
        check(segments.at(i).endTime - segments.at(i).startTime >= 1);
        check(!segments.at(i).id.isEmpty() && !segments.at(i).category.isNull());
        check(i == 0 || segments.at(i - 1).startTime <= segments.at(i).startTime);
    }
    return 0;
}
