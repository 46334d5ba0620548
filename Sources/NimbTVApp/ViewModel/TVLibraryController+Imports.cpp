// Channel imports: playlists from a file, an address or text,
// and typed topics, appended to the active profile.

#include "TVLibraryController.h"

#include "NimbAppLogger.h"

#include "NimbText.h"
#include "NimbTVError.h"
#include "TVChannelImport.h"
#include "TVGuideHelper.h"
#include "TVPlaylistDownload.h"
#include "TVPlaylistImport.h"
#include "YouTubeDiscoveryService.h"

// Zero or negative values are raised to 1, so a stored limit is always positive.
// playlistDownloadLimits() applies both to the downloads started afterwards.
void TVLibraryController::setPlaylistDownloadLimits(int timeoutMs, qint64 maxBytes)
{
    m_playlistDownloadTimeoutMs = std::max(timeoutMs, 1);
    m_playlistDownloadMaxBytes = std::max<qint64>(maxBytes, 1);
}

// Opens no dialog itself: it sends the title and filters, in the current language, with the
// signal.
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
    // A file URL gives its local path, an address without a scheme is taken as a path already, and
    // any other scheme gives an empty path.
    const QString path = fileURL.isLocalFile() ? fileURL.toLocalFile()
                         : fileURL.scheme().isEmpty() ? fileURL.toString()
                                                      : QString();
    // Any size: the file is mapped, and the import's entry limit decides what
    // becomes channels. Only a download is held to a cap.
    runPlaylistImport(TVPlaylistImport::readFile(path));
}

void TVLibraryController::importM3UContent(const QString &text)
{
    // Pasted text is turned into bytes so that it goes through the same reader as a download.
    runPlaylistImport(TVPlaylistImport::readBytes(text.toUtf8()));
}

// The common end of the file, text and download imports: waits for the read, merges it into the
// active profile and reports the outcome. The task is taken by value, so the coroutine owns it
// while suspended, even when the caller does not wait.
QCoro::Task<void> TVLibraryController::runPlaylistImport(QCoro::Task<TVPlaylistRead> reading)
{
    QPointer<TVLibraryController> self(this);
    const TVPlaylistRead read = co_await reading;
    // The controller may be destroyed while the read is awaited; no member may be touched after a
    // co_await until this check has passed.
    if (!self)
        co_return;
    if (!read.ok()) {
        toast(read.error->description(m_language), true);
        co_return;
    }
    if (m_profiles.isEmpty()) {
        // Nothing can be written: say so instead of reporting an import.
        toast(nimbText(QStringLiteral("Create a profile before importing channels."),
                           QStringLiteral("Kanal eklemeden önce bir profil oluşturun."), m_language), true);
        co_return;
    }

    // Filled inside the callback and used after it for the log, the toast and the tune, so this
    // relies on writeBackActiveProfile() running the callback before it returns.
    TVPlaylistImportResult result;
    const QDateTime importedAt = now();
    writeBackActiveProfile([&](TVProfile &profile) {
        // The channels are moved out to the merge, so the list it returns must be put back before
        // the callback ends or the profile would lose its line-up.
        result = TVPlaylistImport::merge(std::move(profile.channels), read, importedAt);
        profile.channels = std::move(result.merge.channels);
    });
    const TVChannelImport::PlaylistMerge &merge = result.merge;
    logger().info(QStringLiteral("Playlist import: %1 added, %2 already present, %3 beyond the limit")
                      .arg(merge.added)
                      .arg(merge.duplicates)
                      .arg(merge.entriesDropped),
                  QStringLiteral("imports"));
    if (read.linesWithInvalidUTF8 > 0)
        logger().info(QStringLiteral("Playlist import: %1 lines were not valid UTF-8").arg(read.linesWithInvalidUTF8),
                      QStringLiteral("imports"));
    toast(nimbText(result.message.en, result.message.tr, m_language), result.message.isError);
    if (merge.added > 0)
        emit importedChannelsShowRequested();

    // Tunes only when the profile has no active channel, so an import does not take the viewer
    // away from the one they are on.
    if (merge.firstNewChannelID && !activeProfile().activeChannelID)
        requestTune(*merge.firstNewChannelID);
}

void TVLibraryController::importM3UFromURLString(const QString &typed)
{
    const std::optional<QUrl> url = TVPlaylistDownload::validatedAddress(typed);
    if (!url) {
        toast(nimbText(QStringLiteral("Enter a valid http(s) M3U URL."),
                           QStringLiteral("Geçerli bir http(s) M3U adresi girin."), m_language), true);
        return;
    }
    // Raised here and lowered at the end of runPlaylistDownload(), which does not raise it itself;
    // any other caller must do the same.
    emit guideRefreshBusyRequested(true);
    runPlaylistDownload(*url);
}

TVPlaylistDownloadLimits TVLibraryController::playlistDownloadLimits() const
{
    // Starts from the struct's own defaults and replaces only the limits that were set.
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
    const TVPlaylistDownloadError error = result.error.value_or(TVPlaylistDownloadError{});
    // The address without user info, query or path: those may carry credentials.
    logger().warn(QStringLiteral("Playlist download from %1 failed: %2%3")
                      .arg(url.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery
                                        | QUrl::RemoveFragment)
                               .toString(),
                           error.description(NimbLanguage::en),
                           error.detail.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(error.detail)),
                  QStringLiteral("imports"));
    // The log line is in English whatever the interface language; the toast gets both texts and
    // shows the one for m_language.
    toast(nimbText(en + QLatin1Char(' ') + error.description(NimbLanguage::en),
                       tr + QLatin1Char(' ') + error.description(NimbLanguage::tr), m_language), true);
}

// The address is taken by value because the coroutine outlives the caller's local variable.
QCoro::Task<void> TVLibraryController::runPlaylistDownload(QUrl url)
{
    QPointer<TVLibraryController> self(this);
    auto download = TVPlaylistDownload::fetch(url, playlistDownloadLimits());
    const TVPlaylistDownloadResult result = co_await download;
    if (!self)
        co_return;
    if (result.ok()) {
        // Awaited so that the busy mark lasts until the channels are merged. The import returns
        // normally even if the controller went away meanwhile, hence the second check.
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
    // Only a valid address that is also classified as a stream is fetched to find out what it
    // holds.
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
    auto download = TVPlaylistDownload::fetch(url, playlistDownloadLimits(), /*stopAtMedia=*/true);
    const TVPlaylistDownloadResult result = co_await download;
    if (!self)
        co_return;
    const QString address = url.toString(QUrl::FullyEncoded);
    // The order matters: a stream's own playlist also downloads successfully, so it must be
    // recognised before the plain ok() branch, which would merge it as a list of channels. The
    // bytes are read only once ok() holds.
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

// Splits the text into topics, merges them into the active profile, then tunes the first resulting
// channel if asked and fills the others with programmes in the background.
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
    // Stays false when there is no profile for the callback to change.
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
    // The channels are already written and shown at this point and they stay; only the tune and
    // the fill are skipped. No discovery service at all counts as unavailable.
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
    // With one resulting channel this is empty and the busy mark is not raised; with three, the
    // last two are filled.
    const QList<QUuid> rest = merge.resultIDs.mid(1);
    if (!rest.isEmpty()) {
        emit guideRefreshBusyRequested(true);
        runBackgroundProgramFill(rest);
    }
}

// Fills the channels one at a time, each awaited before the next starts. The ids are taken by
// value because the loop runs across suspensions.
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
    // Needed besides the check in the loop, which does not run again after the last fill.
    if (!self)
        co_return;
    emit guideRefreshBusyRequested(false);
    // Asked for only after the last fill, whether or not the fills succeeded.
    emit neighborPrefetchRequested();
}
