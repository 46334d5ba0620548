/*
 * Lists a channel's programmes, resolves a programme to a playable stream and downloads subtitle
 * cues, all as coroutines. Local folder, IPTV and external live channels are listed without
 * yt-dlp; the other kinds run the tool on a thread pool of its own, and its JSON goes through
 * parseDiscoveryJSON or parseResolvedJSON. Worker jobs hold copies of their input and at most the
 * shared State, not the service, so a run may outlast it. State caches streams, which expire, and
 * subtitle cues, which are looked up without an age check.
 */
#include "YouTubeDiscoveryService.h"

#include "LocalFolderChannelService.h"
#include "NimbPaths.h"
#include "NimbProcessRunner.h"
#include "NimbText.h"
#include "TVDiscoveryHelpers.h"
#include "TVSubtitleParser.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrent/qtconcurrenttask.h>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcoronetworkreply.h>

#include <cerrno>
#include <exception>
#include <mutex>

// The default level is warning, so the debug lines about failed prefetches and subtitle downloads
// appear only when the category is switched on.
Q_LOGGING_CATEGORY(lcDiscovery, "nimbtv.discovery", QtWarningMsg)

// ---------------------------------------------------------------------------
// Shared state: what worker jobs need after the service may be gone.

struct YouTubeDiscoveryService::State
{
    explicit State(std::optional<QUrl> tool) : ytDlpURL(std::move(tool)) {}

    // Const for the whole life of State, so workers read it without a lock.
    const std::optional<QUrl> ytDlpURL;

    // Clock, streams and cues have a lock each, and no code here holds two at once; keep it so, or
    // the order of locking starts to matter.
    mutable std::mutex clockLock;
    Clock clock = [] { return QDateTime::currentDateTimeUtc(); };

    mutable std::mutex streamLock;
    // Keyed by cacheKey. An expired entry is not removed; it stays until storeStream writes the
    // same key again.
    QHash<QString, ResolvedBroadcastStream> streams;

    mutable std::mutex subtitleLock;
    // Keyed by the address of the track. Only lists with at least one cue are stored.
    QHash<QString, QList<TVSubtitleCue>> subtitles;

    QDateTime now() const
    {
        // The clock is copied under the lock and called outside it, so a clock function that is
        // slow, or that calls setClock itself, cannot block on this mutex.
        Clock current;
        {
            std::lock_guard lock(clockLock);
            current = clock;
        }
        return current();
    }

    std::optional<ResolvedBroadcastStream> freshStream(const QString &key) const
    {
        // Read before streamLock is taken, because now() takes a lock of its own.
        const QDateTime moment = now();
        std::lock_guard lock(streamLock);
        const auto it = streams.constFind(key);
        if (it == streams.constEnd() || !it->isFresh(streamCacheLifetimeSeconds, moment))
            return std::nullopt;
        // Returns a copy, as the iterator means nothing once the lock is released and another
        // thread may insert.
        return *it;
    }

    void storeStream(const QString &key, const ResolvedBroadcastStream &stream)
    {
        std::lock_guard lock(streamLock);
        // Replaces an older entry, so when two runs resolve the same key, the one that finishes
        // last is kept.
        streams.insert(key, stream);
    }
};

namespace {

// Queue priorities of the tool pool: a run somebody waits for goes before prefetches.
constexpr int userInitiatedPriority = 1;
constexpr int utilityPriority = 0;

// yt-dlp runs block a thread for their whole length (network waits of up to 12 s
// each), so they get a pool of their own rather than the global one that decodes
// images. Deliberately never destroyed: nothing waits for runs at exit.
QThreadPool &toolPool()
{
    // Built once, on first use, even when several threads arrive together.
    static QThreadPool *const pool = [] {
        auto *created = new QThreadPool;
        // At most eight runs go on at a time; further ones queue by priority. Priority acts only
        // in the queue: a running prefetch is not interrupted for a run somebody waits for.
        created->setMaxThreadCount(8);
        return created;
    }();
    return *pool;
}

// A value or the exception that replaced it, carried out of a worker job
// (QFuture passes only QException subclasses on).
template <typename T>
struct Outcome
{
    // Exactly one of the two fields is set; captured fills them and unwrap reads them.
    std::optional<T> value;
    std::exception_ptr error;
};

template <typename F>
auto captured(F &&body) -> Outcome<decltype(body())>
{
    try {
        return {body(), nullptr};
    } catch (...) {
        // Keeps the exception with its own type, so a NimbTVError thrown on a worker thread
        // reaches the awaiting coroutine as one.
        return {std::nullopt, std::current_exception()};
    }
}

template <typename T>
T unwrap(Outcome<T> &&outcome)
{
    // Has to be tested before the value is touched, because `value` is empty whenever an error was
    // caught.
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    return std::move(*outcome.value);
}

// Callers keep the returned future in a named variable and await that: GCC 12
// destroys temporaries of a co_await expression twice when they hold a lambda.
template <typename F>
auto spawnTool(F &&job, int priority)
{
    // The job is queued right here; awaiting the future only collects its result.
    return QtConcurrent::task(std::forward<F>(job)).onThreadPool(toolPool()).withPriority(priority).spawn();
}

// One yt-dlp run in a fresh private folder (mode 0700), so that nothing in the
// current folder (a "yt-dlp.conf", files it might write) takes part. A web
// address target reaches the tool through a batch file in that folder, never
// on its command line (see TVYtDlpArguments::withPrivateTarget).
NimbProcessResult runYtDlp(const QUrl &tool, const QStringList &arguments)
{
    // Removed with its contents when this function returns. The run below blocks until the tool
    // has ended, so the batch file exists for as long as it is needed.
    QTemporaryDir workFolder(QDir::tempPath() + QStringLiteral("/nimbtv-ytdlp-XXXXXX"));
    std::optional<QUrl> workingDirectory;
    // Without a folder a handle or search still runs, with no working directory set. A web address
    // needs the batch file and fails below.
    if (workFolder.isValid())
        workingDirectory = QUrl::fromLocalFile(workFolder.path());
    else
        qCWarning(lcDiscovery) << "no private folder for yt-dlp:" << workFolder.errorString();
    const QString batchPath = workFolder.filePath(QStringLiteral("targets.txt"));
    const TVYtDlpArguments::PrivateTarget run = TVYtDlpArguments::withPrivateTarget(arguments, batchPath);
    if (!run.batchFileText.isEmpty()) {
        QFile batch(batchPath);
        // Cleared so that the code reported below comes from these file calls and not from an
        // earlier one. If none of them sets it, EACCES is reported.
        errno = 0;
        // The order counts: NewOnly refuses a file that already exists, the permissions are
        // narrowed before the address is written, and flush() moves the text out of QFile's buffer
        // before another process reads the file.
        if (!workFolder.isValid() || !batch.open(QIODevice::WriteOnly | QIODevice::NewOnly)
            || !batch.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
            || batch.write(run.batchFileText) != run.batchFileText.size() || !batch.flush()) {
            throw NimbProcessStartError(NimbProcessStartError::Stage::spawn, tool.toLocalFile(),
                                        errno ? errno : EACCES);
        }
    }
    // Takes run.arguments, not `arguments`, which still holds the web address.
    return NimbProcessRunner::run(tool, run.arguments, workingDirectory, TVYtDlpArguments::enrichedEnvironment(),
                                  /*captureFullStdout=*/true);
}

bool succeeded(const NimbProcessResult &result)
{
    // Both are required: a run that ends with 0 but prints nothing leaves nothing to parse.
    return result.exitCode == 0 && !result.stdout.isEmpty();
}

// Standard error trimmed and cut, or "exit N" when it is empty.
QString failureText(const NimbProcessResult &result, int limit)
{
    const QString text = result.stderrString().trimmed();
    if (!text.isEmpty())
        return text.left(limit);
    return QStringLiteral("exit ") + QString::number(result.exitCode);
}

// The failure of a yt-dlp run: the network message when the tool could not
// reach the network, else the kind of failure the caller names.
[[noreturn]] void throwToolFailure(const NimbProcessResult &result, int limit,
                                   NimbTVError (*failure)(const QString &detail))
{
    const QString text = failureText(result, limit);
    // Looks at the whole of standard error rather than the shortened text, so a network message
    // beyond the limit is still recognised.
    if (TVDiscoveryHelpers::isNetworkFailureText(result.stderrString()))
        throw NimbTVError::networkUnavailable(text);
    throw failure(text);
}

// Stricter than parsedAddress: it also demands http or https and a host. fetchSubtitleCues uses it
// to refuse a "file:" address, say, before any request is made.
bool isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
           && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// Parses like a stored address must: strict, non-empty.
std::optional<QUrl> parsedAddress(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    // The scheme is not looked at, so an IPTV address such as one starting with "rtsp:" passes
    // too. Code that needs a web address has to check for that itself.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

// IPTV and local programmes play their own address.
std::optional<ResolvedBroadcastStream> directStream(const TVProgram &program, const QDateTime &now)
{
    // None means "not playable as it stands", for a different kind of channel as well as for a
    // missing or malformed address. resolveStream then continues with the cache and yt-dlp.
    if (program.sourceKind != TVChannelSourceKind::iptvStream
        && program.sourceKind != TVChannelSourceKind::localFolder)
        return std::nullopt;
    if (!program.directStreamURLString)
        return std::nullopt;
    const auto url = parsedAddress(*program.directStreamURLString);
    if (!url)
        return std::nullopt;
    ResolvedBroadcastStream stream;
    stream.programID = program.id;
    stream.streamURL = *url;
    stream.title = program.title;
    stream.creator = program.creator;
    stream.durationSeconds = program.durationSeconds;
    // Of the two kinds that get this far, only IPTV is live; files of a folder are recordings.
    stream.isLive = program.sourceKind == TVChannelSourceKind::iptvStream;
    // Lowercased first, so an address ending in ".M3U8" is recognised as well.
    stream.isHLSAdaptive = program.directStreamURLString->toLower().contains(QLatin1String(".m3u8"));
    stream.isAudioOnly = false;
    stream.httpHeaders = program.httpHeaders;
    stream.resolvedAt = now;
    return stream;
}

QString noPlayableStreamText()
{
    return nimbText(QStringLiteral("No player-compatible broadcast stream returned."),
                    QStringLiteral("Oynatıcı uyumlu yayın akışı bulunamadı."));
}

QString unresolvableAddressText()
{
    return nimbText(QStringLiteral("The broadcast has no web address that can be resolved."),
                    QStringLiteral("Yayının çözümlenebilecek bir web adresi yok."));
}

// The whole resolution after the cache miss; blocking, on a worker thread.
ResolvedBroadcastStream resolveBlocking(YouTubeDiscoveryService::State &state, const TVProgram &program,
                                        TVQualityPreference quality, const QString &key, const QString &target)
{
    // Asks by the live state known from the programme list; the parser later goes by the state the
    // reply reports.
    const QStringList arguments = TVYtDlpArguments::resolutionArguments(
        TVYtDlpArguments::formatSelector(quality, program.isLive), target);
    // Dereferences the tool address without a test, so callers must make sure there is one;
    // resolveStream and prefetchStream both do.
    const NimbProcessResult result = runYtDlp(*state.ytDlpURL, arguments);
    if (!succeeded(result))
        throwToolFailure(result, YouTubeDiscoveryService::resolutionFailureTextLimit,
                         &NimbTVError::streamResolutionFailed);
    auto stream = YouTubeDiscoveryService::parseResolvedJSON(result.stdout, quality, program.title, program.creator);
    if (!stream)
        throw NimbTVError::streamResolutionFailed(noPlayableStreamText());
    // Stamped with the same clock that freshStream compares against, which keeps the age right
    // when setClock has put in another one.
    stream->resolvedAt = state.now();
    // Reached only on success. Failures are not remembered, so the next request runs the tool
    // again.
    state.storeStream(key, *stream);
    return *stream;
}

QList<TVProgram> discoverBlocking(const QUrl &tool, const QString &target, int count,
                                  TVChannelSourceKind sourceKind)
{
    const NimbProcessResult result = runYtDlp(tool, TVYtDlpArguments::discoveryArguments(target, count));
    if (!succeeded(result))
        throwToolFailure(result, YouTubeDiscoveryService::discoveryFailureTextLimit, &NimbTVError::discoveryFailed);
    // An unreadable reply gives an empty list here, not an exception; fetchPrograms reports it.
    return YouTubeDiscoveryService::parseDiscoveryJSON(result.stdout, sourceKind);
}

// The folder of a local channel: a "file:" address, or a path ("~" expanded).
QUrl folderAddress(const QString &queryOrURL)
{
    if (queryOrURL.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        const QUrl url(queryOrURL, QUrl::StrictMode);
        if (url.isLocalFile())
            return url;
    }
    // Stops before a path is made out of no text; the scan then gets an empty address.
    if (queryOrURL.isEmpty())
        return QUrl();
    return QUrl::fromLocalFile(NimbPaths::standardizedPath(queryOrURL));
}

QList<TVProgram> externalLivePrograms(const TVChannel &channel)
{
    const auto url = parsedAddress(channel.queryOrURL);
    if (!url)
        throw NimbTVError::noProgramsFound(channel.name);
    const QString absolute = url->toString(QUrl::FullyEncoded);
    TVProgram program;
    // Derived from the address and not from the name, so renaming the channel leaves the id as it
    // was.
    program.id = QStringLiteral("ext_") + TVDiscoveryHelpers::stableHashDigits(absolute);
    program.title = channel.name;
    program.creator = url->host().isEmpty() ? QStringLiteral("Live") : url->host();
    program.durationSeconds = 0;
    program.isLive = true;
    program.thumbnailURLString = channel.logoURLString;
    program.directStreamURLString = absolute;
    // directStream does not accept this kind, so although the address is stored as a direct one,
    // resolveStream goes on to yt-dlp with such a programme.
    program.sourceKind = TVChannelSourceKind::twitchOrExternalLive;
    return {program};
}

QList<TVProgram> iptvPrograms(const TVChannel &channel)
{
    const auto url = parsedAddress(channel.queryOrURL);
    if (!url)
        throw NimbTVError::noProgramsFound(channel.name);
    const QString absolute = url->toString(QUrl::FullyEncoded);
    TVProgram primary;
    primary.id = QStringLiteral("iptv_") + TVDiscoveryHelpers::stableHashDigits(absolute);
    primary.title = channel.name;
    primary.creator = url->host().isEmpty() ? QStringLiteral("IPTV") : url->host();
    primary.durationSeconds = 0;
    primary.isLive = true;
    primary.thumbnailURLString = channel.logoURLString;
    primary.directStreamURLString = absolute;
    primary.sourceKind = TVChannelSourceKind::iptvStream;
    primary.httpHeaders = channel.httpHeaders;

    // The main address comes first, its mirrors follow in stored order.
    QList<TVProgram> programs{primary};
    for (qsizetype k = 0; k < channel.backupStreamURLStrings.size(); ++k) {
        const QString &text = channel.backupStreamURLStrings.at(k);
        const auto backup = parsedAddress(text);
        // A malformed backup is left out, but its position still counts: if the first of two is
        // bad, the second keeps the title "(Mirror 3)" and the id ending "_2".
        if (!backup)
            continue;
        // Starting from a copy gives each mirror the logo, live flag, kind and HTTP headers of the
        // main entry; only id, title, creator and address are replaced.
        TVProgram mirror = primary;
        // The position at the end keeps ids apart when the same backup address is listed twice.
        mirror.id = QStringLiteral("iptv_") + TVDiscoveryHelpers::stableHashDigits(text) + QLatin1Char('_')
                    + QString::number(k + 1);
        mirror.title = channel.name + QStringLiteral(" (Mirror ") + QString::number(k + 2) + QLatin1Char(')');
        mirror.creator = backup->host().isEmpty() ? QStringLiteral("IPTV") : backup->host();
        mirror.directStreamURLString = text;
        programs.append(mirror);
    }
    return programs;
}

// Disliked programmes go (unless all would); watched ones that are not live move
// to the back, except on live channels.
QList<TVProgram> arranged(QList<TVProgram> programs, TVChannelSourceKind kind, const QSet<QString> &watched,
                          const QSet<QString> &disliked)
{
    if (!disliked.isEmpty()) {
        QList<TVProgram> kept;
        for (const TVProgram &program : std::as_const(programs)) {
            if (!disliked.contains(program.id))
                kept.append(program);
        }
        // When every programme is disliked the list stays as it was, so the channel is not left
        // empty.
        if (!kept.isEmpty())
            programs = std::move(kept);
    }
    // Order within each group is kept. With a and c watched and c live, the list a, b, c, d
    // becomes b, c, d, a.
    if (kind != TVChannelSourceKind::youtubeLive && !watched.isEmpty()) {
        QList<TVProgram> front;
        QList<TVProgram> back;
        for (const TVProgram &program : std::as_const(programs)) {
            if (program.isLive || !watched.contains(program.id))
                front.append(program);
            else
                back.append(program);
        }
        programs = front + back;
    }
    return programs;
}

// Deleter for a network reply held in a unique_ptr. The coroutine may resume while the reply is
// still emitting its finished signal, and an object must not be deleted inside its own signal.
struct DeleteLater
{
    void operator()(QObject *object) const { object->deleteLater(); }
};

} // namespace

// ---------------------------------------------------------------------------

YouTubeDiscoveryService::YouTubeDiscoveryService(std::optional<QUrl> ytDlpURL, QObject *parent)
    : QObject(parent), m_state(std::make_shared<State>(std::move(ytDlpURL))),
      m_network(new QNetworkAccessManager(this))
{
}

YouTubeDiscoveryService::~YouTubeDiscoveryService()
{
    // Aborting finishes each download at once; the waiting coroutines see the
    // flag and return without touching the service.
    m_destroying = true;
    // The loop walks a copy, so a change to m_inflight while abort() finishes a reply cannot
    // disturb it. The flag above has to be set before the first abort(), which may resume a
    // waiting coroutine.
    const QSet<QNetworkReply *> replies = m_inflight;
    for (QNetworkReply *reply : replies)
        reply->abort();
}

std::optional<QUrl> YouTubeDiscoveryService::ytDlpURL() const
{
    return m_state->ytDlpURL;
}

bool YouTubeDiscoveryService::isAvailable() const
{
    // Says that a tool address was given to the constructor, not that the file behind it exists or
    // runs.
    return m_state->ytDlpURL.has_value();
}

void YouTubeDiscoveryService::setClock(Clock clock)
{
    // Worker jobs read the clock through State, so those already running use the new one from
    // their next reading on.
    std::lock_guard lock(m_state->clockLock);
    m_state->clock = std::move(clock);
}

QString YouTubeDiscoveryService::cacheKey(const QString &programID, TVQualityPreference quality)
{
    // The quality belongs to the key because each quality asks yt-dlp for a different format;
    // without it a sound-only stream could be returned for a request with picture.
    return programID + QStringLiteral("::") + rawValue(quality);
}

std::optional<ResolvedBroadcastStream> YouTubeDiscoveryService::cachedStream(const QString &key) const
{
    return m_state->freshStream(key);
}

QCoro::Task<ResolvedBroadcastStream> YouTubeDiscoveryService::resolveStream(TVProgram program,
                                                                            TVQualityPreference quality)
{
    // Held by the coroutine and its job, so both can finish after the service is gone. Nothing
    // after the co_await touches `this`, and that must stay so.
    const std::shared_ptr<State> state = m_state;
    // Comes before the tool check, so IPTV and folder programmes play on a system without yt-dlp.
    // These streams are not put in the cache.
    if (auto direct = directStream(program, state->now()))
        co_return *direct;

    const QString key = cacheKey(program.id, quality);
    if (auto hit = state->freshStream(key))
        co_return *hit;
    if (!state->ytDlpURL)
        throw NimbTVError::ytDlpUnavailable();
    const auto target = TVYtDlpArguments::resolutionTarget(program);
    // Refused here, before a job is queued or a process started.
    if (!target)
        throw NimbTVError::streamResolutionFailed(unresolvableAddressText());

    auto run = spawnTool(
        [state, program, quality, key, target = *target] {
            // The inner lambda may capture by reference, since captured calls it at once on the
            // worker's own stack.
            return captured([&] { return resolveBlocking(*state, program, quality, key, target); });
        },
        userInitiatedPriority);
    auto outcome = co_await run;
    co_return unwrap(std::move(outcome));
}

void YouTubeDiscoveryService::prefetchStream(const TVProgram &program, TVQualityPreference quality)
{
    // IPTV is ruled out by kind, so a channel whose address does not parse is not handed to the
    // tool either.
    if (program.sourceKind == TVChannelSourceKind::iptvStream || !isAvailable())
        return;
    // A programme that plays its own address needs no warming.
    if (directStream(program, QDateTime()))
        return;
    const QString key = cacheKey(program.id, quality);
    if (m_state->freshStream(key))
        return;
    const auto target = TVYtDlpArguments::resolutionTarget(program);
    if (!target)
        return;

    // A queued prefetch must not keep State alive on its own: if nothing else holds it when the
    // job's turn comes, the job ends without starting yt-dlp.
    std::weak_ptr<State> weakState = m_state;
    toolPool().start(
        [weakState, program, quality, key, target = *target] {
            const std::shared_ptr<State> state = weakState.lock();
            if (!state)
                return;
            // Nobody awaits this job, and its only result is the cache entry, so a failure is
            // logged and dropped. A later resolveStream finds no entry and runs the tool itself.
            try {
                resolveBlocking(*state, program, quality, key, target);
            } catch (const std::exception &error) {
                qCDebug(lcDiscovery) << "prefetch failed:" << program.id << error.what();
            }
        },
        utilityPriority);
}

QCoro::Task<QList<TVProgram>> YouTubeDiscoveryService::fetchPrograms(TVChannel channel, QSet<QString> watchedIDs,
                                                                     QSet<QString> dislikedIDs, int limit)
{
    switch (channel.sourceKind) {
    case TVChannelSourceKind::localFolder: {
        // The kinds that need no tool finish inside this switch; `limit` and the two id sets
        // affect only yt-dlp listings.
        auto scan = LocalFolderChannelService::scanFolder(folderAddress(channel.queryOrURL), localFolderProgramLimit);
        QList<TVProgram> programs = co_await std::move(scan);
        if (programs.isEmpty())
            throw NimbTVError::noProgramsFound(channel.name);
        co_return programs;
    }
    case TVChannelSourceKind::twitchOrExternalLive:
        co_return externalLivePrograms(channel);
    case TVChannelSourceKind::iptvStream:
        co_return iptvPrograms(channel);
    // The remaining kinds are named instead of using a default, so that a compiler can warn when a
    // new kind is added and not handled.
    case TVChannelSourceKind::youtubeInterest:
    case TVChannelSourceKind::youtubeLive:
    case TVChannelSourceKind::youtubeHandleOrPlaylist:
        break;
    }

    const std::shared_ptr<State> state = m_state;
    if (!state->ytDlpURL)
        throw NimbTVError::ytDlpUnavailable();
    // A limit of 2 asks for 5 entries and a limit of 50 for 24, so the result can be longer or
    // shorter than the caller's limit.
    const int count = TVYtDlpArguments::discoveryCount(limit);
    const QString target = buildDiscoveryTarget(channel, count);
    // A handle or playlist channel passes its stored text on unchanged, so it can be anything;
    // text in no accepted form is reported like a channel without programmes.
    if (!TVYtDlpArguments::isAcceptedDiscoveryTarget(target))
        throw NimbTVError::noProgramsFound(channel.name);

    // Copies the tool address instead of holding State, as a listing is not cached and needs
    // nothing else from it.
    auto run = spawnTool(
        [tool = *state->ytDlpURL, target, count, kind = channel.sourceKind] {
            return captured([&] { return discoverBlocking(tool, target, count, kind); });
        },
        userInitiatedPriority);
    auto outcome = co_await run;
    // unwrap rethrows the worker's error here, in the awaiting coroutine; sorting by watched and
    // disliked ids happens only after a successful run.
    QList<TVProgram> programs = arranged(unwrap(std::move(outcome)), channel.sourceKind, watchedIDs, dislikedIDs);
    if (programs.isEmpty())
        throw NimbTVError::noProgramsFound(channel.name);
    co_return programs;
}

std::optional<QList<TVSubtitleCue>> YouTubeDiscoveryService::cachedSubtitleCues(const QString &trackURL) const
{
    std::lock_guard lock(m_state->subtitleLock);
    const auto it = m_state->subtitles.constFind(trackURL);
    if (it == m_state->subtitles.constEnd())
        return std::nullopt;
    // Copied while the lock is held, so the caller's list is independent of later inserts.
    return *it;
}

QCoro::Task<QList<TVSubtitleCue>> YouTubeDiscoveryService::fetchSubtitleCues(TVSubtitleTrackInfo track)
{
    const QString key = track.urlString;
    if (auto hit = cachedSubtitleCues(key))
        co_return *hit;
    const auto url = parsedAddress(key);
    // Every failure in this method, from a bad address to a broken download, ends in an empty list
    // and not in an exception.
    if (!url || !isWebAddress(*url))
        co_return {};

    QNetworkRequest request(*url);
    request.setTransferTimeout(int(subtitleRequestTimeout.count()));
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("Mozilla/5.0"));

    const std::shared_ptr<State> state = m_state;
    QPointer<YouTubeDiscoveryService> guard(this);
    std::unique_ptr<QNetworkReply, DeleteLater> reply(m_network->get(request));
    QNetworkReply *raw = reply.get();
    // Registered before the coroutine suspends, so that the destructor can abort the download.
    m_inflight.insert(raw);
    co_await raw;
    // Two tests for two moments: the QPointer is cleared only in QObject's own destructor, so
    // while this class's destructor is still aborting replies, just the flag tells. No member may
    // be used once either holds.
    if (!guard || guard->m_destroying)
        co_return {};
    // Taken out before `reply` gives the object up for deletion; otherwise the destructor would
    // call abort() on a pointer that no longer leads anywhere.
    m_inflight.remove(raw);

    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A reply without an HTTP status counts as failed, as does any status outside 200 to 299.
    if (raw->error() != QNetworkReply::NoError || !status.isValid() || status.toInt() < 200
        || status.toInt() > 299) {
        qCDebug(lcDiscovery) << "subtitle download failed:" << key << raw->errorString();
        co_return {};
    }
    QStringDecoder decoder(QStringConverter::Utf8);
    // decode() is lazy; assigning its result to a QString does the work, so hasError() has to be
    // asked after this line.
    const QString text = decoder.decode(raw->readAll());
    if (decoder.hasError())
        co_return {};

    const QList<TVSubtitleCue> cues = TVSubtitleParser::parse(text);
    // An empty result is not cached, so the next request for this track downloads it again.
    if (!cues.isEmpty()) {
        std::lock_guard lock(state->subtitleLock);
        state->subtitles.insert(key, cues);
    }
    co_return cues;
}
