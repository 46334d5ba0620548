// Channel imports: playlists from a file, an address or text,
// and typed topics, appended to the active profile.

#include "TVLibraryController.h"

#include "NimbAppLogger.h"
#include "NimbHeap.h"

#include "NimbText.h"
#include "NimbTVError.h"
#include "TVChannelImport.h"
#include "TVGuideHelper.h"
#include "TVPlaylistDownload.h"
#include "TVPlaylistImport.h"
#include "TVPlaylistImportBatch.h"
#include "YouTubeDiscoveryService.h"

#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <utility>

// Brings channels into the active profile from playlist files, pasted text, downloads and typed
// topics. Playlist sources are turned into a read result, and applyPlaylistImport() merges that
// into the profile, reports it and may tune the first new channel; topics take their own path
// through addChannels(). Larger or multiple files wait in m_pendingPlaylistFiles, which a single
// coroutine empties batch by batch. Coroutines hold a QPointer to the controller and test it after
// each wait before touching members. Downloads and background fills raise the guide's busy mark
// before they start and lower it when they end.
void TVLibraryController::setPlaylistDownloadLimits(int timeoutMs, qint64 maxBytes)
{
    // Zero and negative values are raised to 1, so a stored limit is always positive.
    m_playlistDownloadTimeoutMs = std::max(timeoutMs, 1);
    m_playlistDownloadMaxBytes = std::max<qint64>(maxBytes, 1);
}

void TVLibraryController::presentImportM3UPanel()
{
    const QString title = nimbText(QStringLiteral("Import IPTV / M3U Playlist"),
                                   QStringLiteral("IPTV / M3U Kanal Listesi İçe Aktar"), m_language);
    const QStringList filters {
        nimbText(QStringLiteral("M3U playlists (*.m3u *.m3u8)"), QStringLiteral("M3U listeleri (*.m3u *.m3u8)"),
                 m_language),
        nimbText(QStringLiteral("Text files (*.txt)"), QStringLiteral("Metin dosyaları (*.txt)"), m_language),
    };
    emit importM3UPanelRequested(title, filters);
}

void TVLibraryController::importM3UFile(const QUrl &fileURL)
{
    importM3UFiles({ fileURL });
}

void TVLibraryController::importM3UFiles(const QList<QUrl> &fileURLs)
{
    QStringList paths;
    paths.reserve(fileURLs.size());
    // Local files give their path and text without a scheme is kept as typed. An address with
    // another scheme becomes an empty string that still takes a place in the list.
    for (const QUrl &url : fileURLs)
        paths << (url.isLocalFile() ? url.toLocalFile() : url.scheme().isEmpty() ? url.toString() : QString());
    // A lone small file with nothing ahead of it is answered within the call,
    // as pasted text is: its toast is on screen before whatever the player says
    // next (a channel failing to load) can take its place. Anything else waits
    // in the queue. Any size: the file is mapped, and the import's entry limit
    // decides what becomes channels. Only a download is held to a cap.
    if (paths.size() == 1 && !m_importingPlaylistFiles
        && QFileInfo(paths.first()).size() <= TVPlaylistImport::backgroundBytes) {
        // QFileInfo reports size 0 for a file that does not exist, so a missing file also comes
        // this way.
        runPlaylistImport(TVPlaylistImport::readFile(paths.first()));
        return;
    }
    // If the queue is already running, adding the paths is enough: its loop tests the list again
    // after each batch.
    m_pendingPlaylistFiles << paths;
    if (!m_importingPlaylistFiles && !m_pendingPlaylistFiles.isEmpty())
        runPlaylistFileQueue();
}

void TVLibraryController::importM3UContent(const QString &text)
{
    // Converted to UTF-8 so that pasted text goes through the same byte reader as a downloaded
    // list.
    runPlaylistImport(TVPlaylistImport::readBytes(text.toUtf8()));
}

QCoro::Task<void> TVLibraryController::runPlaylistFileQueue()
{
    QPointer<TVLibraryController> self(this);
    // Set before the first wait. The coroutine runs at once up to that point, so a later
    // importM3UFiles() call sees the flag and does not start a second loop.
    m_importingPlaylistFiles = true;
    while (!m_pendingPlaylistFiles.isEmpty()) {
        // One batch at a time, read on a worker while the window draws; files
        // that come meanwhile join the queue behind it.
        QStringList batch = std::exchange(m_pendingPlaylistFiles, {});
        // The worker owns its list of paths and touches no member of the controller. What
        // readNext() leaves in that list comes back as the rest, next to the finished reads.
        QFuture<std::pair<QList<TVPlaylistRead>, QStringList>> reading
            = QtConcurrent::run([paths = std::move(batch)]() mutable {
                  QList<TVPlaylistRead> reads = TVPlaylistImportBatch::readNext(paths);
                  return std::pair {std::move(reads), std::move(paths)};
              });
        auto [reads, rest] = co_await reading;
        if (!self)
            co_return;
        // The unread rest goes ahead of files that arrived during the read, which keeps the order
        // of request: rest {C} and newcomer {D} give C, D.
        m_pendingPlaylistFiles = rest + m_pendingPlaylistFiles;
        const QDateTime importedAt = now();
        // One good read is enough to go on to the merge below; this branch is for a batch in which
        // every read failed. Merging into an empty list serves only to get the message.
        if (std::none_of(reads.cbegin(), reads.cend(), [](const TVPlaylistRead &read) { return read.ok(); })) {
            // Nothing to write: only why.
            const TVChannelImport::ImportMessage refusal = TVPlaylistImportBatch::merge({}, reads, importedAt).message;
            toast(nimbText(refusal.en, refusal.tr, m_language), true);
            continue;
        }
        qsizetype invalidLines = 0;
        for (const TVPlaylistRead &read : std::as_const(reads))
            invalidLines += read.linesWithInvalidUTF8;
        // Capturing the local reads and time by reference works because applyPlaylistImport()
        // calls the function before it returns and does not keep it.
        const bool applied = applyPlaylistImport(
            [&reads, &importedAt](QList<TVChannel> channels) {
                return TVPlaylistImportBatch::merge(std::move(channels), reads, importedAt);
            },
            invalidLines);
        if (!applied)
            m_pendingPlaylistFiles.clear(); // nowhere to put them; said once
    }
    // There is no wait between the loop's last test of the list and this line, so no file can slip
    // in while the flag is still set and be left without a loop.
    m_importingPlaylistFiles = false;
    // The lists read are gone: their memory goes back to the system.
    NimbHeap::returnFreedMemory();
}

// Takes the pending read as a task, so files, pasted text and downloads share everything from the
// error toast to the merge.
QCoro::Task<void> TVLibraryController::runPlaylistImport(QCoro::Task<TVPlaylistRead> reading)
{
    QPointer<TVLibraryController> self(this);
    const TVPlaylistRead read = co_await reading;
    if (!self)
        co_return;
    if (!read.ok()) {
        toast(read.error->description(m_language), true);
        co_return;
    }
    const QDateTime importedAt = now();
    applyPlaylistImport(
        [&read, &importedAt](QList<TVChannel> channels) {
            return TVPlaylistImport::merge(std::move(channels), read, importedAt);
        },
        read.linesWithInvalidUTF8);
}

// Calls the given merge once, inside the write-back, and returns false without calling it when
// there is no profile to write to. The queue uses that answer to drop its remaining files.
bool TVLibraryController::applyPlaylistImport(
    const std::function<TVPlaylistImportResult(QList<TVChannel>)> &merging, qsizetype linesWithInvalidUTF8)
{
    if (m_profiles.isEmpty()) {
        // Nothing can be written: say so instead of reporting an import.
        toast(nimbText(QStringLiteral("Create a profile before importing channels."),
                           QStringLiteral("Kanal eklemeden önce bir profil oluşturun."), m_language), true);
        return false;
    }

    TVPlaylistImportResult result;
    writeBackActiveProfile([&](TVProfile &profile) {
        // The channel list is moved into the merge and the merged list is moved back on the next
        // line. In between, the profile's own list must not be relied on.
        result = merging(std::move(profile.channels));
        profile.channels = std::move(result.merge.channels);
    });
    // The merged channels have already been moved into the profile, so from here on only the
    // counts and the first new id are read.
    const TVChannelImport::PlaylistMerge &merge = result.merge;
    logger().info(QStringLiteral("Playlist import: %1 added, %2 already present, %3 beyond the limit")
                      .arg(merge.added)
                      .arg(merge.duplicates)
                      .arg(merge.entriesDropped),
                  QStringLiteral("imports"));
    if (linesWithInvalidUTF8 > 0)
        logger().info(QStringLiteral("Playlist import: %1 lines were not valid UTF-8").arg(linesWithInvalidUTF8),
                      QStringLiteral("imports"));
    toast(nimbText(result.message.en, result.message.tr, m_language), result.message.isError);
    if (merge.added > 0)
        emit importedChannelsShowRequested();

    // Tunes only if the profile has no active channel, so an import does not interrupt what is
    // being watched.
    if (merge.firstNewChannelID && !activeProfile().activeChannelID)
        requestTune(*merge.firstNewChannelID);
    return true;
}

void TVLibraryController::importM3UFromURLString(const QString &typed)
{
    const std::optional<QUrl> url = TVPlaylistDownload::validatedAddress(typed);
    if (!url) {
        toast(nimbText(QStringLiteral("Enter a valid http(s) M3U URL."),
                           QStringLiteral("Geçerli bir http(s) M3U adresi girin."), m_language), true);
        return;
    }
    // Raised only once the address has been accepted; the early return above would otherwise leave
    // the mark up.
    emit guideRefreshBusyRequested(true);
    runPlaylistDownload(*url);
}

TVPlaylistDownloadLimits TVLibraryController::playlistDownloadLimits() const
{
    // A limit that was never set keeps the default of TVPlaylistDownloadLimits.
    TVPlaylistDownloadLimits limits;
    if (m_playlistDownloadTimeoutMs)
        limits.timeout = std::chrono::milliseconds(*m_playlistDownloadTimeoutMs);
    if (m_playlistDownloadMaxBytes)
        limits.maxBytes = *m_playlistDownloadMaxBytes;
    return limits;
}

void TVLibraryController::showDownloadFailure(
    const QUrl &url, const QString &en, const QString &tr, const TVPlaylistDownloadResult &result)
{
    // A result without an error object falls back to a default one, so there is always a
    // description to log and show.
    const TVPlaylistDownloadError error = result.error.value_or(TVPlaylistDownloadError{});
    // The address without user info, query or path: those may carry credentials.
    logger().warn(QStringLiteral("Playlist download from %1 failed: %2%3")
                      .arg(url.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery
                                        | QUrl::RemoveFragment)
                               .toString(),
                           error.description(NimbLanguage::en),
                           error.detail.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(error.detail)),
                  QStringLiteral("imports"));
    toast(nimbText(en + QLatin1Char(' ') + error.description(NimbLanguage::en),
                       tr + QLatin1Char(' ') + error.description(NimbLanguage::tr), m_language), true);
}

QCoro::Task<void> TVLibraryController::runPlaylistDownload(QUrl url)
{
    QPointer<TVLibraryController> self(this);
    auto download = TVPlaylistDownload::fetch(url, playlistDownloadLimits());
    const TVPlaylistDownloadResult result = co_await download;
    if (!self)
        co_return;
    if (result.ok()) {
        // Awaited rather than just started, so that the busy mark stays up until the import is
        // finished as well.
        co_await runPlaylistImport(TVPlaylistImport::readBytes(*result.bytes));
        if (!self)
            co_return;
    } else {
        showDownloadFailure(url, QStringLiteral("Could not download M3U playlist."),
                            QStringLiteral("M3U listesi indirilemedi."), result);
    }
    emit guideRefreshBusyRequested(false);
}

void TVLibraryController::openAddress(const QString &address)
{
    const std::optional<QUrl> url = TVPlaylistDownload::validatedAddress(address);
    if (!url || TVGuideHelper::classifyInput(address, false).kind != TVChannelSourceKind::iptvStream) {
        // A page of a video or live platform, or not an address at all: the
        // typed-input rules decide (and explain).
        addChannels(address.trimmed(), false, true);
        return;
    }
    emit guideRefreshBusyRequested(true);
    runAddressOpen(*url);
}

QCoro::Task<void> TVLibraryController::runAddressOpen(QUrl url)
{
    QPointer<TVLibraryController> self(this);
    // Because the address may be a stream as well as a playlist, the fetch is told to stop at
    // media; isMedia in the result then tells the two apart.
    auto download = TVPlaylistDownload::fetch(url, playlistDownloadLimits(), /*stopAtMedia=*/true);
    const TVPlaylistDownloadResult result = co_await download;
    if (!self)
        co_return;
    // Fully encoded, so the address contains no raw spaces when addChannels() parses it as text.
    const QString address = url.toString(QUrl::FullyEncoded);
    // Media, or a playlist that describes one stream, becomes a single channel with this address.
    // Any other readable content is imported as a list of channels.
    if (result.isMedia || (result.ok() && TVPlaylistDownload::isStreamPlaylist(*result.bytes))) {
        logger().info(QStringLiteral("Address opened as a stream channel"), QStringLiteral("imports"));
        addChannels(address, false, true);
    } else if (result.ok()) {
        co_await runPlaylistImport(TVPlaylistImport::readBytes(*result.bytes));
        if (!self)
            co_return;
    } else {
        showDownloadFailure(url, QStringLiteral("Could not open the address."), QStringLiteral("Adres açılamadı."), result);
    }
    emit guideRefreshBusyRequested(false);
}

// Writes the channels first and checks for the tool afterwards. When the tool is missing, the new
// channels stay in the profile, but nothing is tuned or filled.
void TVLibraryController::addChannels(const QString &text, bool forceLive, bool autoTuneFirst)
{
    const QStringList topics = TVGuideHelper::parseTopics(text);
    if (topics.isEmpty()) {
        toast(nimbText(QStringLiteral("Enter a topic, live search, @channel, or stream URL."),
                           QStringLiteral("Bir ilgi alanı, canlı yayın konusu, @kanal veya yayın URL'si yazın."),
                           m_language), true);
        return;
    }

    TVChannelImport::TopicMerge merge;
    // Stays false if the write-back never ran the lambda, which is how the code below notices that
    // there was no profile to write to.
    bool wrote = false;
    writeBackActiveProfile([&](TVProfile &profile) {
        merge = TVChannelImport::mergeTopics(profile.channels, topics, forceLive);
        profile.channels = merge.channels;
        wrote = true;
    });
    // Without a profile the topics still decide whether the tool is needed.
    if (!wrote)
        merge.needsYtDlp = TVChannelImport::mergeTopics({}, topics, forceLive).needsYtDlp;

    if (wrote && !merge.resultIDs.isEmpty())
        emit importedChannelsShowRequested();
    if (merge.needsYtDlp && !(m_discovery && m_discovery->isAvailable())) {
        toast(NimbTVError::ytDlpUnavailable().description(m_language), true);
        return;
    }
    if (merge.resultIDs.isEmpty())
        return;

    if (autoTuneFirst) {
        emit remoteOverlayRequested();
        requestTune(merge.resultIDs.first());
    }
    // The first result is left to the tuning above. Three ids give a background fill of two, and a
    // single id gives an empty rest, so the busy mark is not raised.
    const QList<QUuid> rest = merge.resultIDs.mid(1);
    if (!rest.isEmpty()) {
        emit guideRefreshBusyRequested(true);
        runBackgroundProgramFill(rest);
    }
}

// Fills the channels one after another, not all at once. The ids are taken by value because the
// caller's list is gone after the first wait.
QCoro::Task<void> TVLibraryController::runBackgroundProgramFill(QList<QUuid> ids)
{
    QPointer<TVLibraryController> self(this);
    for (const QUuid &id : ids) {
        if (!self)
            co_return;
        // A failed fill is reported by populateChannelIfNeeded itself; the
        // next channel is filled regardless.
        try {
            auto fill = populateChannelIfNeeded(id, false);
            co_await fill;
        } catch (...) {
        }
    }
    // The test at the top of the loop does not cover the last fill, during which the controller
    // may also have been destroyed.
    if (!self)
        co_return;
    emit guideRefreshBusyRequested(false);
    // Sent once, after the whole list has been worked through, and not for each channel.
    emit neighborPrefetchRequested();
}
