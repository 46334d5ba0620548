// Recordings: recording what the stage shows through ffmpeg (one at a time),
// the list of recordings in the recordings folder, playing, revealing and
// trashing them with undo, and the settings that shape recordings and
// performance.

#include "NimbTVViewModel.h"
#include "TVLibraryController.h"
#include "TVMultiviewController.h"

#include "NimbByteFormatter.h"
#include "NimbText.h"
#include "TVChromeUIState.h"
#include "TVImageCache.h"
#include "TVSlotPlayer.h"
#include "TVWorldController.h"
#include "YouTubeDiscoveryService.h"

#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <QDir>
#include <QFileInfo>

namespace {

const QString kDVRLog = QStringLiteral("dvr");

QString folderPath(const QUrl &folder)
{
    return folder.isLocalFile() ? folder.toLocalFile() : folder.toString();
}

} // namespace

// ---------------------------------------------------------------------------
// Recording

QUrl NimbTVViewModel::recordingsDirectoryURL() const
{
    // Resolved on each call and not stored, so a changed folder setting counts from the next use.
    return TVRecorderService::resolveOutputDirectory(m_settings.recordingFolderPath);
}

QString NimbTVViewModel::recordingFolderDisplayName() const
{
    // Both paths are cleaned first, so a trailing slash or a double one cannot spoil the
    // comparison.
    const QString path = QDir::cleanPath(folderPath(recordingsDirectoryURL()));
    const QString home = QDir::cleanPath(QDir::homePath());
    if (path == home)
        return QStringLiteral("~");
    // The slash in the test keeps neighbours of the home folder apart. With home /home/u,
    // /home/u/Videos becomes ~/Videos, while /home/u2 stays whole instead of turning into ~2.
    if (path.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~") + path.mid(home.size());
    return path;
}

// Names what the stage shows by the first source that has an answer: the world channel, the
// profile's channel, the programme's title if it is not empty, and at last the application's name.
QString NimbTVViewModel::activeRecordingChannelDisplayName() const
{
    if (m_activeWorldChannel)
        return m_activeWorldChannel->name;
    if (const auto channel = activeChannel())
        return channel->name;
    if (const auto program = activeProgram(); program && !program->title.isEmpty())
        return program->title;
    return QStringLiteral("NimbTV");
}

// The key identifies the recorded channel: a world channel's own id, or a profile channel's UUID
// in upper case. startRecordingProfileChannel builds its key in the same form, so a channel gets
// one key whichever way its recording starts.
std::optional<QString> NimbTVViewModel::activeRecordingChannelKey() const
{
    if (m_activeWorldChannel)
        return m_activeWorldChannel->id;
    // An empty library gives no key, even if the profile returned here carries a channel id.
    if (const auto id = m_library->activeProfile().activeChannelID; id && !m_library->profiles().isEmpty())
        return id->toString(QUuid::WithoutBraces).toUpper();
    return std::nullopt;
}

// Answers whether toggleDVRRecording would find something to record, without starting it. A stream
// in the focused slot is enough; otherwise only a world channel shown in a web player can count.
bool NimbTVViewModel::hasRecordableActiveBroadcast() const
{
    if (m_multiview->focusedPlayerSlot()->currentStreamURL())
        return true;
    if (!m_activeWebBroadcastURL || !m_activeWorldChannel)
        return false;
    if (m_activeWorldChannel->primaryStream())
        return true;
    // With no catalog stream, the channel's YouTube broadcast is the last source, and it needs a
    // working discovery service to be found.
    return m_activeWorldChannel->hasYouTubeFallback() && m_discovery && m_discovery->isAvailable();
}

// One command for both directions: a running recording is stopped, otherwise one is started from
// what the focused slot plays. The length matters only for a start.
void NimbTVViewModel::toggleDVRRecording(int durationMinutes)
{
    if (m_recorder->isRecording()) {
        QPointer<NimbTVViewModel> self(this);
        // The coroutine lambda captures nothing and takes the pointer as a parameter. Parameters
        // are copied into the coroutine's frame, while captures would die with the temporary
        // lambda at the end of this statement, before the stop has finished.
        [](QPointer<NimbTVViewModel> self) -> QCoro::Task<void> {
            if (self)
                co_await self->stopDVRRecordingAsync();
        }(self);
        return;
    }
    if (!m_recorder->isAvailable()) {
        presentMissingFFmpegAlert();
        return;
    }
    TVSlotPlayer *slot = m_multiview->focusedPlayerSlot();
    if (const auto url = slot->currentStreamURL()) {
        // What plays in the focused slot: a tile's own channel, else the stage's.
        QString name = activeRecordingChannelDisplayName();
        // Name, key and channel start with the stage's values and are replaced below if the
        // focused slot is a tile.
        std::optional<QString> key = activeRecordingChannelKey();
        std::optional<TVChannel> channel = activeChannel();
        if (slot != m_primarySlot) {
            // Cleared first, so that the stage's channel cannot vouch for a local file playing in
            // a tile.
            channel.reset();
            if (const auto world = m_multiview->multiviewWorldChannels().constFind(m_multiview->focusedSlotIndex());
                world != m_multiview->multiviewWorldChannels().cend()) {
                // A world channel in a tile is found by the slot's index and brings its own name
                // and id.
                name = world->name;
                key = world->id;
            } else if (const auto id = slot->channelID()) {
                // A tile may show a channel from any profile, so all of them are searched and not
                // just the active one.
                for (const TVProfile &profile : std::as_const(m_library->profiles())) {
                    for (const TVChannel &c : profile.channels) {
                        if (c.id == *id)
                            channel = c;
                    }
                }
                if (channel) {
                    name = channel->name;
                    key = channel->id.toString(QUuid::WithoutBraces).toUpper();
                }
            }
        } else if (m_activeWorldChannel) {
            // With a world channel on the stage, the profile's channel is not what plays and must
            // not count in the folder test below.
            channel.reset();
        }
        // Local files are recorded only for folder channels: anything else
        // playing from a file (a recording, say) is not a broadcast.
        const auto isFolderVideo = [&] {
            // It is not enough that a folder channel is active: the URL must also belong to one of
            // its programmes. playRecordedFile leaves the profile's active channel as it is, so a
            // recording may be playing while a folder channel is still selected.
            return channel && channel->sourceKind == TVChannelSourceKind::localFolder
                && std::any_of(channel->programs.cbegin(), channel->programs.cend(), [&](const TVProgram &p) {
                       return p.directStreamURLString && QUrl(*p.directStreamURLString) == *url;
                   });
        };
        // Network streams skip the folder test; only file URLs have to pass it.
        if (url->isLocalFile() && !isFolderVideo()) {
            showToast(TVRecorderError::unsupportedScheme().description(m_language), true, false);
            return;
        }
        // The slot's request headers go along, since a server that demands them for playback will
        // demand them from the recorder as well.
        beginRecordingStream(*url, name, key, durationMinutes, slot->currentHTTPHeaders());
        return;
    }
    if (m_activeWebBroadcastURL && m_activeWorldChannel) {
        // An official web player shows the channel: its catalog stream, or its
        // YouTube live broadcast, is recorded.
        startRecordingWorldChannel(*m_activeWorldChannel, durationMinutes);
        return;
    }
    showToast(TVRecorderError::invalidStreamURL().description(m_language), true, false);
}

// Returns true when a start must not go on, after telling the user why, so callers simply return.
// toggleDVRRecording does not use it, because there a running recording means stop and is no
// error.
bool NimbTVViewModel::refuseRecordingStart()
{
    if (m_recorder->isRecording()) {
        showToast(TVRecorderError::alreadyRecording().description(m_language), true, false);
        return true;
    }
    if (!m_recorder->isAvailable()) {
        presentMissingFFmpegAlert();
        return true;
    }
    return false;
}

// Tries the sources in order: the stream the stage already plays, a catalog stream, the YouTube
// live broadcast. If none can be used, the user is told that the channel has only a web player.
void NimbTVViewModel::startRecordingWorldChannel(const WorldIPTVChannel &channel, int durationMinutes)
{
    if (refuseRecordingStart())
        return;
    // On the stage already: what the stage plays.
    if (m_activeWorldChannel && m_activeWorldChannel->id == channel.id) {
        // A channel shown in a web player may leave the slot without a stream URL. The search then
        // goes on with the catalog.
        if (const auto url = m_primarySlot->currentStreamURL()) {
            beginRecordingStream(*url, channel.name, channel.id, durationMinutes, m_primarySlot->currentHTTPHeaders());
            return;
        }
    }
    if (!channel.streams.isEmpty()) {
        // Takes the first stream not marked dead. A stream with no health status counts as usable,
        // as an empty optional differs from "dead". For dead, unknown, dead the second is chosen;
        // if all are dead, the first is tried anyway.
        const auto usable = std::find_if(channel.streams.cbegin(), channel.streams.cend(),
            [](const WorldIPTVStream &s) { return s.healthStatus != std::optional<QString>(QStringLiteral("dead")); });
        const WorldIPTVStream &stream = usable != channel.streams.cend() ? *usable : channel.streams.first();
        const QUrl url(stream.url);
        // An address without a scheme is relative and is not handed to the recorder. The code then
        // falls through to the YouTube source.
        if (url.isValid() && !url.isRelative()) {
            beginRecordingStream(url, channel.name, channel.id, durationMinutes,
                TVSlotPlayer::mergedHTTPHeaders(url, stream.httpHeaders()));
            return;
        }
    }
    if (channel.hasYouTubeFallback() && m_discovery && m_discovery->isAvailable()) {
        showToast(nimbText(QStringLiteral("Preparing ") + channel.name + QStringLiteral(" live stream for recording..."),
            channel.name + QStringLiteral(" kaydı için canlı yayın hazırlanıyor..."), m_language));
        // The coroutine goes on after this method returns, so it takes its own copy of the
        // channel.
        runWorldLiveRecordingStart(channel, durationMinutes);
        return;
    }
    showToast(TVRecorderError::webPlayerOnly(channel.name).description(m_language), true, false);
}

void NimbTVViewModel::startRecordingWorldChannelID(const QString &worldChannelID, int durationMinutes)
{
    // An id that the world controller cannot resolve is ignored without a message.
    if (const auto channel = m_world->worldChannelForEntry(worldChannelID))
        startRecordingWorldChannel(*channel, durationMinutes);
}

// Finds the channel's live broadcast, resolves it to a stream and records that. The channel comes
// by value because the caller's object may be gone after the first co_await, and self is tested
// after each wait before a member is used.
QCoro::Task<void> NimbTVViewModel::runWorldLiveRecordingStart(WorldIPTVChannel channel, int durationMinutes)
{
    QPointer<NimbTVViewModel> self(this);
    // The channel's YouTube live broadcast, found as a live YouTube channel would be.
    const TVChannel search = TVChannel::make({ .id = QUuid::createUuid(),
        .channelNumber = 1,
        .name = channel.name,
        .sourceKind = TVChannelSourceKind::youtubeLive,
        .queryOrURL = channel.effectiveYouTubeLiveQuery() });
    QList<TVProgram> programs;
    std::exception_ptr error;
    try {
        auto request = m_discovery->fetchPrograms(search, {}, {}, worldLiveRecordingFetchLimit);
        programs = co_await request;
    } catch (...) {
        // The exception is kept, not reported here, so that the test of self comes first. A
        // message shown from the handler would use the view model before knowing that it still
        // exists.
        error = std::current_exception();
    }
    if (!self)
        co_return;
    if (error) {
        showToast(discoveryFailureText(error), true, false);
        co_return;
    }
    // The search can return other channels' programmes, so a match by name is needed. With no
    // match the user gets the same message as for a channel that has only a web player.
    const std::optional<TVProgram> live = YouTubeDiscoveryService::bestMatchingLiveProgram(channel.name, programs);
    if (!live) {
        showToast(TVRecorderError::webPlayerOnly(channel.name).description(m_language), true, false);
        co_return;
    }
    ResolvedBroadcastStream stream;
    try {
        // The quality asked for here is fixed. The user's recording quality is applied later, in
        // startRecorder.
        auto resolve = m_discovery->resolveStream(*live, TVQualityPreference::hd1080);
        stream = co_await resolve;
    } catch (...) {
        error = std::current_exception();
    }
    // Resolving is a second wait, so the earlier test no longer holds.
    if (!self)
        co_return;
    if (error) {
        showToast(discoveryFailureText(error), true, false);
        co_return;
    }
    beginRecordingStream(stream.streamURL, channel.name, channel.id, durationMinutes,
        TVSlotPlayer::mergedHTTPHeaders(stream.streamURL, stream.httpHeaders));
}

void NimbTVViewModel::startRecordingProfileChannelID(const QUuid &id, int durationMinutes)
{
    // Only the active profile's channels are searched. An id from another profile, or one deleted
    // since, does nothing.
    for (const TVChannel &channel : m_library->activeProfile().channels)
        if (channel.id == id) {
            startRecordingProfileChannel(channel, durationMinutes);
            return;
        }
}

void NimbTVViewModel::startRecordingProfileChannel(const TVChannel &channel, int durationMinutes)
{
    if (refuseRecordingStart())
        return;
    const QString key = channel.id.toString(QUuid::WithoutBraces).toUpper();
    // On the stage already: what the stage plays.
    if (!m_activeWorldChannel && m_library->activeProfile().activeChannelID == channel.id) {
        // Used only when no world channel covers the stage: activeChannelID can still name this
        // channel while the slot is playing something else.
        if (const auto url = m_primarySlot->currentStreamURL()) {
            beginRecordingStream(*url, channel.name, key, durationMinutes, m_primarySlot->currentHTTPHeaders());
            return;
        }
    }
    showToast(nimbText(QStringLiteral("Starting recording for ") + channel.name + QStringLiteral("..."),
        channel.name + QStringLiteral(" kaydı başlatılıyor..."), m_language));
    // Resolving may need the network, so it runs on as a coroutine after the message above is
    // shown.
    runProfileRecordingStart(channel, durationMinutes);
}

// Resolves the channel to a stream and records it. By value again, so that the channel outlives
// the waits.
QCoro::Task<void> NimbTVViewModel::runProfileRecordingStart(TVChannel channel, int durationMinutes)
{
    QPointer<NimbTVViewModel> self(this);
    bool failed = false;
    // The resolver reports its own failure here, and the flag keeps a second message from
    // following when the stream comes back empty. The callback uses this without a test because
    // the resolver calls it only after checking that the view model is still there. The flag lives
    // in this coroutine's frame, which stays while it waits.
    auto resolve = resolveRecordingStream(channel, [this, &failed](const QString &failure) {
        failed = true;
        showToast(failure, true, false);
    });
    const std::optional<ResolvedBroadcastStream> stream = co_await resolve;
    if (!self || failed)
        co_return;
    // Empty without a reported failure means that the channel had no programme to offer.
    if (!stream) {
        showToast(TVRecorderError::invalidStreamURL().description(m_language), true, false);
        co_return;
    }
    beginRecordingStream(stream->streamURL, channel.name, channel.id.toString(QUuid::WithoutBraces).toUpper(),
        durationMinutes, TVSlotPlayer::mergedHTTPHeaders(stream->streamURL, stream->httpHeaders));
}

// Gives the stream of one programme of the channel, or nothing. An error goes to the callback as
// text; an empty result without a call means that no programme was found.
QCoro::Task<std::optional<ResolvedBroadcastStream>> NimbTVViewModel::resolveRecordingStream(
    TVChannel channel, std::function<void(const QString &)> failed)
{
    // The current programme; a channel never tuned is asked for its programmes
    // first (not kept).
    QPointer<NimbTVViewModel> self(this);
    std::optional<ResolvedBroadcastStream> stream;
    std::exception_ptr error;
    try {
        std::optional<TVProgram> program = channel.currentProgram();
        if (!program) {
            auto request = m_discovery->fetchPrograms(channel, {}, {}, recordingProgramFetchLimit);
            const QList<TVProgram> programs = co_await request;
            // An empty list is no error, so the callback is not used and the caller chooses the
            // message.
            if (!self || programs.isEmpty())
                co_return std::nullopt;
            program = programs.first();
        }
        // The channel's own quality filter decides here, not the recording quality from the
        // settings.
        auto resolve = m_discovery->resolveStream(*program, channel.filter.quality);
        stream = co_await resolve;
    } catch (...) {
        error = std::current_exception();
    }
    // After an exception stream is still empty, so the caller gets nothing along with the text. If
    // the view model has gone, there is nobody left to tell.
    if (error && self)
        failed(discoveryFailureText(error));
    co_return stream;
}

// The common last step of every way to start a recording: it starts the recorder and then logs and
// announces it, or reports why the start failed.
void NimbTVViewModel::beginRecordingStream(const QUrl &url, const QString &channelName,
    const std::optional<QString> &channelKey, int durationMinutes, const QMap<QString, QString> &httpHeaders)
{
    const TVRecordingFormat format = m_settings.recordingFormat;
    const TVRecordingQuality quality = m_settings.recordingQuality;
    try {
        // A refused start comes back as an exception, so the success message below is reached only
        // if the recorder accepted the job.
        startRecorder(url, channelName, channelKey, durationMinutes, httpHeaders);
    } catch (const TVRecorderError &error) {
        const QString text = error.description(m_language);
        logger().warn(QStringLiteral("Broadcast recording start failed: ") + text, kDVRLog);
        showToast(text, true, false);
        return;
    } catch (const TVRecordingSystemError &error) {
        const QString text = error.description(m_language);
        logger().warn(QStringLiteral("Broadcast recording start failed: ") + text, kDVRLog);
        showToast(text, true, false);
        return;
    }
    const QString q = localizedTitle(quality, m_language);
    const QString f = rawValue(format).toUpper();
    const QString d = QString::number(durationMinutes);
    // A length below 1 is left out of the text. 30 minutes gives "(30m · quality · FORMAT)", and 0
    // gives "(quality · FORMAT)".
    const QString en = durationMinutes < 1
        ? QStringLiteral(" (") + q + QStringLiteral(" · ") + f + QStringLiteral(")")
        : QStringLiteral(" (") + d + QStringLiteral("m · ") + q + QStringLiteral(" · ") + f + QStringLiteral(")");
    // Without a length there is no unit to translate, and the quality title is localized already,
    // so the same text serves both languages.
    const QString tr = durationMinutes < 1
        ? en
        : QStringLiteral(" (") + d + QStringLiteral(" dk · ") + q + QStringLiteral(" · ") + f + QStringLiteral(")");
    logger().info(QStringLiteral("Broadcast recording started: ") + channelName + QStringLiteral(" -> ")
            + rawValue(quality) + QStringLiteral(" ") + f,
        kDVRLog);
    showToast(nimbText(QStringLiteral("● Recording started: ") + channelName + en,
        QStringLiteral("● Yayın kaydı başladı: ") + channelName + tr, m_language));
}

void NimbTVViewModel::startRecorder(const QUrl &url, const QString &channelName,
    const std::optional<QString> &channelKey, int durationMinutes, const QMap<QString, QString> &httpHeaders)
{
    QPointer<NimbTVViewModel> self(this);
    // The callback comes when the recording ends, perhaps much later. It carries the channel's
    // name along because the stage may show something else by then.
    m_recorder->startRecording(url, channelName, channelKey, durationMinutes, m_settings.recordingFormat,
        m_settings.recordingQuality, recordingsDirectoryURL(), httpHeaders,
        [self, channelName](const TVRecordingOutcome &outcome) {
            if (self)
                self->handleRecordingFinished(outcome, channelName);
        });
}

// Reached from the recorder's callback and from stopDVRRecordingAsync. Any outcome that is not a
// failure is treated as a saved file.
void NimbTVViewModel::handleRecordingFinished(const TVRecordingOutcome &outcome, const QString &channelName)
{
    if (outcome.kind == TVRecordingOutcome::Kind::failed) {
        // The log gets the raw error output if there is some, while the toast keeps to the short
        // message.
        logger().warn(QStringLiteral("Recording failed for ") + channelName + QStringLiteral(": ")
                + (outcome.rawStderr.isEmpty() ? outcome.message : outcome.rawStderr),
            kDVRLog);
        showToast(outcome.message, true, false);
        return;
    }
    const TVRecordingOutcome &saved = outcome;
    // The same units as the recordings list (decimal: "12.3 MB").
    const QString size = NimbByteFormatter::format(saved.fileSizeBytes);
    const QString name = QFileInfo(folderPath(saved.url)).fileName();
    logger().info(
        QStringLiteral("Broadcast recording saved: ") + name + QStringLiteral(" (") + size + QStringLiteral(")"),
        kDVRLog);
    // Starts a new scan of the folder so that the saved file joins the list. The scan ends later,
    // so the toast does not wait for it.
    refreshRecordedFiles();
    showToast(nimbText(QStringLiteral("Recording saved: ") + name + QStringLiteral(" (") + size + QStringLiteral(")"),
        QStringLiteral("Yayın kaydedildi: ") + name + QStringLiteral(" (") + size + QStringLiteral(")"), m_language));
}

// Stops the recorder, reports the outcome and returns the file's URL, or nothing if no file was
// saved.
QCoro::Task<std::optional<QUrl>> NimbTVViewModel::stopDVRRecordingAsync()
{
    QPointer<NimbTVViewModel> self(this);
    // Read before the stop, because afterwards the recorder need not remember which channel it was
    // recording.
    const QString name = m_recorder->recordingChannelName();
    const TVRecordingOutcome outcome = co_await m_recorder->stopRecording();
    if (!self)
        co_return std::nullopt;
    handleRecordingFinished(outcome, name);
    if (outcome.kind == TVRecordingOutcome::Kind::saved)
        co_return outcome.url;
    co_return std::nullopt;
}

void NimbTVViewModel::presentMissingFFmpegAlert()
{
    // The one command serves both the alert's text and the clipboard, so what is copied is what
    // was shown.
    const QString command = missingFFmpegInstallCommand();
    QPointer<NimbTVViewModel> self(this);
    TVAlertRequest request;
    request.title
        = t(QStringLiteral("ffmpeg Required for Recording"), QStringLiteral("Yayın Kaydı İçin ffmpeg Gerekli"));
    request.message
        = t(QStringLiteral("NimbTV records live broadcasts losslessly using ffmpeg. Install it once in a "
                           "terminal:\n\n"),
              QStringLiteral("NimbTV canlı yayınları kayıpsız kaydetmek için yerel ffmpeg aracını kullanır. "
                             "Terminalde bir kez kurmanız yeterlidir:\n\n"))
        + command;
    request.buttons = { t(QStringLiteral("Copy Install Command"), QStringLiteral("Kurulum Komutunu Kopyala")),
        t(QStringLiteral("Cancel"), QStringLiteral("Vazgeç")) };
    // Button 0 is the first entry of the list above, the copy button. Changing the order of the
    // buttons means changing this test. The answer comes later, so self is checked first.
    request.answered = [self, command](int button) {
        if (!self || button != 0)
            return;
        emit self->clipboardTextRequested(command);
        self->showToast(nimbText(QStringLiteral("Copied `") + command + QStringLiteral("`"),
            QStringLiteral("`") + command + QStringLiteral("` panoya kopyalandı"), self->m_language));
    };
    emit alertRequested(request);
}

// ---------------------------------------------------------------------------
// The recordings list

void NimbTVViewModel::refreshRecordedFiles()
{
    const QUrl folder = recordingsDirectoryURL();
    // One scan at a time: a newer one replaces the older's result.
    cancelTask(m_recordingsScanTask);
    // The handle is kept twice: the member lets the next refresh cancel this scan, and the
    // coroutine's copy lets the scan see that it was cancelled.
    TVTaskHandle token = makeTaskHandle();
    m_recordingsScanTask = token;
    setIsRefreshingRecordings(true);
    runRecordingsScan(token, folder);
}

QCoro::Task<void> NimbTVViewModel::runRecordingsScan(TVTaskHandle token, QUrl folder)
{
    QPointer<NimbTVViewModel> self(this);
    // The folder is read on a worker thread so that a slow disk does not block the window. The
    // lambda takes only the folder, so that thread does not touch the view model.
    QFuture<QList<TVRecordedFile>> scan
        = QtConcurrent::run([folder] { return TVRecorderService::scanRecordings(folder); });
    const QList<TVRecordedFile> files = co_await scan;
    // A cancelled scan leaves both its result and the refreshing flag alone. With two scans in a
    // row, the flag stays set until the newer one is done.
    if (!self || token->isCancelled())
        co_return;
    setRecordedFiles(files);
    setIsRefreshingRecordings(false);
}

void NimbTVViewModel::openRecordingsSidebar()
{
    setSelectedSidebarTab(TVSidebarTab::recordings);
    m_chrome->setSidebarVisible(true);
    // Files can come and go outside the application, so the list is read anew each time the
    // sidebar is opened here.
    refreshRecordedFiles();
}

void NimbTVViewModel::playRecordedFile(const TVRecordedFile &file)
{
    // Checked before anything is cleared, so a missing file leaves the stage playing as it was.
    // The refresh removes the stale entry from the list.
    if (!QFileInfo::exists(folderPath(file.url))) {
        refreshRecordedFiles();
        showToast(
            t(QStringLiteral("Recording file no longer exists."), QStringLiteral("Kayıt dosyası artık bulunamıyor.")),
            true, false);
        return;
    }
    // Comes first, because a channel still being resolved could otherwise take the stage from the
    // recording a moment later.
    cancelPendingMainStageTunes();
    setActiveWebBroadcastURL(std::nullopt);
    setActiveWebBroadcastTitle(std::nullopt);
    // With the world channel left set, the recording would be named and keyed as that channel.
    setActiveWorldChannel(std::nullopt);
    clearProgramOverlays();

    TVProgram program;
    // The prefix marks the programme as a recording and keeps its id apart from a plain file id.
    program.id = QStringLiteral("rec::") + file.id;
    program.title = file.displayTitle;
    program.creator = t(QStringLiteral("NimbTV Recording"), QStringLiteral("NimbTV Kaydı"));
    program.durationSeconds = 0;
    program.isLive = false;
    // Encoded in full, so that QUrl reads the same address back from the string: a space is kept
    // as %20.
    program.directStreamURLString = file.url.toString(QUrl::FullyEncoded);
    program.sourceKind = TVChannelSourceKind::localFolder;
    program = TVProgram::make(program);

    ResolvedBroadcastStream stream;
    stream.programID = program.id;
    stream.streamURL = file.url;
    stream.title = program.title;
    stream.creator = program.creator;
    stream.resolvedAt = now();
    // No channel goes along with the recording. The slot's own volume is passed back in, so
    // loading does not change the loudness.
    m_primarySlot->load(
        stream, std::nullopt, program, std::nullopt, currentAudioDSPConfig(), false, m_primarySlot->volume());
    showToast(nimbText(QStringLiteral("Playing recording: ") + file.displayTitle,
        QStringLiteral("Kayıt oynatılıyor: ") + file.displayTitle, m_language));
}

void NimbTVViewModel::revealRecordingInFileManager(const TVRecordedFile &file)
{
    emit revealInFileManagerRequested(file.url, true);
}

void NimbTVViewModel::revealLastRecordingInFileManager()
{
    // The last file may have been moved or trashed since it was saved. In that case the recordings
    // folder is shown instead.
    if (const auto last = m_recorder->lastSavedFileURL(); last && QFileInfo::exists(folderPath(*last))) {
        emit revealInFileManagerRequested(*last, true);
        return;
    }
    revealRecordingsFolderInFileManager();
}

void NimbTVViewModel::revealRecordingsFolderInFileManager()
{
    const QUrl folder = recordingsDirectoryURL();
    // The folder may not exist before the first recording. mkpath also creates missing parents and
    // does nothing harmful when the folder is there. The flag in the request is false for a folder
    // and true for a file.
    QDir().mkpath(folderPath(folder));
    emit revealInFileManagerRequested(folder, false);
}

void NimbTVViewModel::deleteRecordedFile(const TVRecordedFile &file)
{
    std::optional<QUrl> trashURL;
    try {
        // The file is moved first. If that throws, the list is left unchanged and the entry stays
        // visible.
        trashURL = TVRecorderService::moveRecordingToTrash(file.url);
    } catch (const TVRecordingSystemError &error) {
        showToast(error.description(m_language), true, false);
        return;
    }
    auto files = m_recordedFiles;
    // Just this entry is taken out, without a new scan of the folder.
    files.removeIf([&](const TVRecordedFile &f) { return f.id == file.id; });
    setRecordedFiles(files);
    // No trash address means that the file was moved but cannot be located again, so there is a
    // plain message and no undo record.
    if (!trashURL) {
        showToast(nimbText(QStringLiteral("Moved to Trash: ") + file.fileName,
            QStringLiteral("Çöp Sepetine taşındı: ") + file.fileName, m_language));
        return;
    }
    // The record holds the old place and the place in the trash, the two addresses needed to move
    // the file back.
    recordDeletion(TVDeletedItem { TVDeleted::TrashedRecording { file.url, *trashURL, file.fileName } }, file.fileName,
        file.fileName);
}

// ---------------------------------------------------------------------------
// Recording and performance settings

void NimbTVViewModel::presentChooseRecordingFolderPanel()
{
    QPointer<NimbTVViewModel> self(this);
    TVFilePanelRequest request;
    request.kind = TVFilePanelRequest::Kind::openFolder;
    request.title
        = t(QStringLiteral("Choose Broadcast Recordings Folder"), QStringLiteral("Yayın Kayıt Klasörünü Seç"));
    request.startFolder = folderPath(recordingsDirectoryURL());
    request.canCreateFolders = true;
    // Called when the user has picked a folder, which may be long after this method returned, so
    // the view model is checked first.
    request.chosen = [self](const QUrl &url) {
        if (self)
            self->setRecordingFolder(url);
    };
    emit filePanelRequested(request);
}

void NimbTVViewModel::setRecordingFolder(const QUrl &folderURL)
{
    const QString path = QDir::cleanPath(folderPath(folderURL));
    // An empty choice would wipe the stored path. Going back to the default has its own method,
    // resetRecordingFolderToDefault.
    if (path.isEmpty())
        return;
    // The settings are changed as a copy and put back whole through setSettings, then saved. The
    // setters below work the same way.
    TVComfortSettings settings = m_settings;
    settings.recordingFolderPath = path;
    setSettings(settings);
    m_library->persistLibrary(0.25);
    // The list follows the folder, so it must be read again. The refresh takes the folder from the
    // settings, which is why they are set first.
    refreshRecordedFiles();
    const QString name = QFileInfo(path).fileName();
    showToast(nimbText(QStringLiteral("Recordings folder: ") + name,
        QStringLiteral("Kayıt klasörü güncellendi: ") + name, m_language));
}

void NimbTVViewModel::resetRecordingFolderToDefault()
{
    TVComfortSettings settings = m_settings;
    // An unset path, not an empty one, stands for the default folder.
    settings.recordingFolderPath.reset();
    setSettings(settings);
    m_library->persistLibrary(0.25);
    refreshRecordedFiles();
    // The real default folder, in its "~" form.
    const QString shown = recordingFolderDisplayName();
    showToast(nimbText(QStringLiteral("Recordings folder reset to ") + shown,
        QStringLiteral("Kayıt klasörü varsayılana sıfırlandı (") + shown + QStringLiteral(")"), m_language));
}

void NimbTVViewModel::setRecordingFormat(TVRecordingFormat format)
{
    // Choosing the current value again neither saves nor shows a message.
    if (format == m_settings.recordingFormat)
        return;
    TVComfortSettings settings = m_settings;
    settings.recordingFormat = format;
    setSettings(settings);
    m_library->persistLibrary(0.25);
    const QString f = rawValue(format).toUpper();
    showToast(nimbText(QStringLiteral("Recording format: ") + f, QStringLiteral("Kayıt formatı: ") + f, m_language));
}

void NimbTVViewModel::setRecordingQuality(TVRecordingQuality quality)
{
    if (quality == m_settings.recordingQuality)
        return;
    TVComfortSettings settings = m_settings;
    settings.recordingQuality = quality;
    setSettings(settings);
    m_library->persistLibrary(0.25);
    const QString detail = localizedTitle(quality, m_language) + QStringLiteral(" (")
        + localizedEstimate(quality, m_language) + QStringLiteral(")");
    showToast(nimbText(
        QStringLiteral("Recording quality: ") + detail, QStringLiteral("Kayıt kalitesi: ") + detail, m_language));
}

void NimbTVViewModel::setPerformanceProfile(TVPerformanceProfile profile)
{
    if (profile == m_settings.performanceProfile)
        return;
    TVComfortSettings settings = m_settings;
    settings.performanceProfile = profile;
    setSettings(settings);
    m_library->persistLibrary(0.25);
    // The players are told directly, the primary slot first and then the multiview slots, so that
    // the new profile also reaches streams that are already playing.
    m_primarySlot->applyPerformanceProfile(profile);
    for (TVSlotPlayer *slot : m_multiview->multiviewSlots())
        slot->applyPerformanceProfile(profile);
    // The shared cache may not exist, in which case there is no limit to adjust.
    if (TVImageCache *cache = TVImageCache::shared())
        cache->updateMemoryLimit(imageCacheLimitBytes(profile));
    // The stage must show a live stream and not already be playing from timeshift. A start is then
    // requested with the slot's current address and headers, after the new settings are in place.
    if (m_settings.timeshiftEnabled && m_primarySlot->isLiveStream() && !m_primarySlot->isTimeshiftPlayback()) {
        if (const auto url = m_primarySlot->currentStreamURL())
            startTimeshiftForActiveLiveStreamIfEnabled(*url, m_primarySlot->currentHTTPHeaders());
    }
    const QString title = localizedTitle(profile, m_language);
    showToast(nimbText(
        QStringLiteral("Performance mode: ") + title, QStringLiteral("Performans profili: ") + title, m_language));
}

void NimbTVViewModel::setPauseVideoWhenMinimized(bool enabled)
{
    if (enabled == m_settings.pauseVideoWhenMinimized)
        return;
    TVComfortSettings settings = m_settings;
    settings.pauseVideoWhenMinimized = enabled;
    // This only stores and saves the choice; no player is paused or resumed here.
    setSettings(settings);
    m_library->persistLibrary(0.25);
    showToast(enabled ? t(QStringLiteral("Will pause video when minimized (saves CPU/battery)"),
                  QStringLiteral("Pencere küçültülünce yayın duraklatılacak (CPU/pil tasarrufu)"))
                      : t(QStringLiteral("Video keeps playing when minimized"),
                          QStringLiteral("Pencere küçültülünce yayın devam edecek")));
}

void NimbTVViewModel::clearLogoImageCache()
{
    // Without a shared cache there is nothing to clear, and the message is shown all the same.
    if (TVImageCache *cache = TVImageCache::shared())
        cache->clearAll();
    showToast(t(QStringLiteral("Channel logo & thumbnail RAM cache cleared."),
        QStringLiteral("Kanal logosu ve görsel RAM önbelleği temizlendi.")));
}
