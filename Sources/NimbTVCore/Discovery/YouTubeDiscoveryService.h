#pragma once
// The engine's gateway to yt-dlp: turns a channel into its programme list and a
// programme into a playable stream, and downloads subtitle tracks.
//
// Stream resolution (resolveStream): IPTV and local-folder programmes whose
// address parses come back at once as their own address. Every other programme
// is resolved by running yt-dlp on its watch address (TVYtDlpArguments) and
// reading the JSON it prints (parseResolvedJSON). Resolved streams are cached per
// programme id and quality ("<id>::<quality>") for 1500 seconds; a stale entry is
// ignored and overwritten by the next resolution, never removed.
//
// Programme lists (fetchPrograms): local folders through LocalFolderChannelService
// (limit 80); external live pages and IPTV addresses (with their backups) become
// programmes without a tool; YouTube searches, live searches, handles and
// playlists are listed flat by one yt-dlp run and read by parseDiscoveryJSON,
// then disliked videos are dropped (unless all are) and, except on live
// channels, watched videos move behind the others.
//
// Subtitles (fetchSubtitleCues): one GET of an http(s) track address (8 s, User-
// Agent "Mozilla/5.0"), parsed by TVSubtitleParser; non-empty results are cached
// per address for the life of the service.
//
// Every yt-dlp run: NimbProcessRunner with an argument list (never a shell),
// --ignore-config and "--" before the target, a private temporary working folder
// removed afterwards, PATH enriched (TVYtDlpArguments::enrichedEnvironment), full
// standard output kept. Runs happen on a tool thread pool; a caller that stops
// waiting does not stop the tool, and a resolution that succeeds still lands in
// the cache.
//
// Errors: the coroutines throw NimbTVError (see the functions) or, when the tool
// cannot be started, NimbProcessStartError unchanged. fetchSubtitleCues never
// throws. The static readers never fail: unreadable input gives nothing or an
// empty list.
//
// Threading and ownership: a QObject owned by its creator (the view model). Its
// coroutines must be started on the thread the service lives on (the GUI thread);
// they suspend while the tool or the download runs, so that thread never blocks.
// cachedStream, cachedSubtitleCues, isAvailable and the static functions may be
// called from any thread; the caches are guarded by their own locks, held for one
// lookup or store only. Worker jobs hold the caches by shared pointer, so
// destroying the service while a tool runs is safe.

#include "NimbTVError.h"
#include "TVChannel.h"
#include "TVChannelFilter.h"
#include "TVPlaybackRecords.h"
#include "TVYtDlpArguments.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

class YouTubeDiscoveryService : public QObject
{
    Q_OBJECT
public:
    // A resolved stream is reused while it is younger than this.
    static constexpr double streamCacheLifetimeSeconds = 1500;
    // Longest tool failure text carried by an error.
    static constexpr int resolutionFailureTextLimit = 200;
    static constexpr int discoveryFailureTextLimit = 180;
    static constexpr std::chrono::milliseconds subtitleRequestTimeout{8000};
    static constexpr int localFolderProgramLimit = 80;

    using Clock = std::function<QDateTime()>;

    // `ytDlpURL`: the tool's file address, or none when it was not found at start-up
    // (looked up once; a tool installed later is seen after a restart).
    explicit YouTubeDiscoveryService(std::optional<QUrl> ytDlpURL, QObject *parent = nullptr);
    ~YouTubeDiscoveryService() override;

    std::optional<QUrl> ytDlpURL() const;
    // True exactly when a tool location was given.
    bool isAvailable() const;

    // Replaces the clock that dates resolutions and judges cache freshness
    // (UTC now by default). For tests.
    void setClock(Clock clock);

    // ---- Stream resolution -------------------------------------------------

    // "<programID>::<quality raw value>".
    static QString cacheKey(const QString &programID, TVQualityPreference quality);

    // The stream for the programme. Throws NimbTVError::ytDlpUnavailable without
    // the tool (after a cache miss); streamResolutionFailed with the tool's failure
    // text (200 characters at most, or "exit N"), with a fixed text when the reply
    // yields no usable address, or when the programme has no absolute http(s)
    // address to resolve; NimbProcessStartError when the tool cannot start.
    QCoro::Task<ResolvedBroadcastStream> resolveStream(TVProgram program, TVQualityPreference quality);

    // Warms the cache for a later resolveStream: returns at once; does nothing for
    // IPTV programmes, without the tool, or when a fresh entry exists; otherwise a
    // low-priority job resolves and stores the stream, ignoring any failure.
    void prefetchStream(const TVProgram &program, TVQualityPreference quality);

    // The fresh entry under the key, or none.
    std::optional<ResolvedBroadcastStream> cachedStream(const QString &cacheKey) const;

    static QString formatSelector(TVQualityPreference quality, bool isLive)
    {
        return TVYtDlpArguments::formatSelector(quality, isLive);
    }

    // Reads yt-dlp's single-JSON reply. None when the bytes are not a JSON object
    // or no rule yields an absolute http(s) address. resolvedAt is now (UTC).
    static std::optional<ResolvedBroadcastStream> parseResolvedJSON(const QByteArray &reply,
                                                                    TVQualityPreference requestedQuality,
                                                                    const std::optional<QString> &fallbackTitle,
                                                                    const std::optional<QString> &fallbackCreator);
    // Named chapters of the reply, sorted by start (stable).
    static QList<TVChapter> parseChapters(const QJsonObject &reply, double totalDuration);
    // At most one subtitle track per language of a fixed table (Turkish, English,
    // German, French, Spanish, Japanese, Korean), manual before automatic.
    static QList<TVSubtitleTrackInfo> parseSubtitleTracks(const QJsonObject &reply);

    // ---- Programme discovery -----------------------------------------------

    // A non-empty programme list for the channel. Throws NimbTVError:
    // noProgramsFound (channel name) for an empty folder, an address that does not
    // parse, a yt-dlp target that is not an http(s) address, handle or search, or
    // a reply without usable entries; ytDlpUnavailable for YouTube channels without
    // the tool; discoveryFailed with the failure text (180 characters at most, or
    // "exit N") when yt-dlp fails. NimbProcessStartError when the tool cannot start.
    QCoro::Task<QList<TVProgram>> fetchPrograms(TVChannel channel, QSet<QString> watchedIDs,
                                                QSet<QString> dislikedIDs, int limit);

    static QString buildDiscoveryTarget(const TVChannel &channel, int limit)
    {
        return TVYtDlpArguments::buildDiscoveryTarget(channel, limit);
    }

    // Programmes of a flat-playlist reply; see the .cpp for the rules.
    static QList<TVProgram> parseDiscoveryJSON(const QByteArray &reply, TVChannelSourceKind sourceKind);

    // Among the list's live programmes (all programmes when none is live), the one
    // whose title and creator best match the channel name; none when nothing matches.
    static std::optional<TVProgram> bestMatchingLiveProgram(const QString &channelName,
                                                            const QList<TVProgram> &programs);

    // Turkish letters folded to ASCII, lower case, every character that is not a
    // letter, mark or number made a space, single spaces between words.
    static QString normalizeTokenString(const QString &text);

    // ---- Subtitles ---------------------------------------------------------

    // The cues of the track; empty on any failure (nothing cached then).
    QCoro::Task<QList<TVSubtitleCue>> fetchSubtitleCues(TVSubtitleTrackInfo track);
    std::optional<QList<TVSubtitleCue>> cachedSubtitleCues(const QString &trackURL) const;

    struct State; // shared with worker jobs

private:
    std::shared_ptr<State> m_state;
    QNetworkAccessManager *m_network = nullptr;
    QSet<QNetworkReply *> m_inflight;
    bool m_destroying = false;
};
