// Recording through the recorder, the recordings list and the recordings
// folder.

#include "TVServicesController.h"

#include "NimbAppLogger.h"
#include "NimbByteFormatter.h"
#include "NimbText.h"
#include "TVRecorderError.h"
#include "TVRecorderService.h"
#include "TVSlotPlayer.h"
#include "YouTubeDiscoveryService.h"

#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>

namespace {

// Passed to each logger call below, so that recording entries share one category.
const QString kDVRLog = QStringLiteral("dvr");

// Turns a folder or file URL into the text QDir and QFileInfo need. A URL without the file scheme,
// such as "/srv/rec", is not local to QUrl, and toLocalFile would return an empty string for it;
// toString keeps the path.
QString folderPath(const QUrl &folder)
{
    return folder.isLocalFile() ? folder.toLocalFile() : folder.toString();
}

} // namespace

// Worked out from the settings at each call, so a newly stored folder counts at once for the next
// recording, scan or reveal.
QUrl TVServicesController::recordingsDirectoryURL() const
{
    return TVRecorderService::resolveOutputDirectory(settings().recordingFolderPath);
}

QString TVServicesController::recordingFolderDisplayName() const
{
    const QString path = QDir::cleanPath(folderPath(recordingsDirectoryURL()));
    // Both paths are cleaned first, so a trailing slash or a doubled separator cannot spoil the
    // comparisons.
    const QString home = QDir::cleanPath(QDir::homePath());
    if (path == home)
        return QStringLiteral("~");
    // The slash is part of the test so that a sibling folder does not match: with home "/home/me",
    // the path "/home/me2/rec" stays whole. "/home/me/Videos" becomes "~/Videos", since mid()
    // keeps the slash.
    if (path.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~") + path.mid(home.size());
    return path;
}

// Tries the names from the most to the least specific: the world channel on the stage, the
// profile's channel, the programme's title, then a fixed name.
QString TVServicesController::activeRecordingChannelDisplayName() const
{
    const std::optional<WorldIPTVChannel> stageWorld = stageWorldChannel();
    if (stageWorld)
        return stageWorld->name;
    if (const auto channel = activeChannel())
        return channel->name;
    // An untitled programme is passed over, so that the fixed name below is used and not an empty
    // one.
    if (const auto program = activeProgram(); program && !program->title.isEmpty())
        return program->title;
    return QStringLiteral("NimbTV");
}

// A world channel is keyed by its own ID, a profile channel by its UUID in upper case without
// braces. The other start paths write the UUID the same way; a change of form must be made in all
// of them, or one channel would get two keys.
std::optional<QString> TVServicesController::activeRecordingChannelKey() const
{
    const std::optional<WorldIPTVChannel> stageWorld = stageWorldChannel();
    if (stageWorld)
        return stageWorld->id;
    if (const auto id = activeProfile().activeChannelID; id && !profiles().isEmpty())
        return id->toString(QUuid::WithoutBraces).toUpper();
    return std::nullopt;
}

// Asks the same questions as toggleDVRRecording, without starting anything: a stream in the
// focused slot is enough, otherwise a web page must be showing a world channel. Keep the two in
// step.
bool TVServicesController::hasRecordableActiveBroadcast() const
{
    const std::optional<WorldIPTVChannel> stageWorld = stageWorldChannel();
    if (focusedSlot()->currentStreamURL())
        return true;
    if (!stageWebPage() || !stageWorld)
        return false;
    if (stageWorld->primaryStream())
        return true;
    // The YouTube route has to look the broadcast up first, so it counts only while the discovery
    // service can be used.
    return stageWorld->hasYouTubeFallback() && m_services.discovery && m_services.discovery->isAvailable();
}

// Stops a running recording, whatever duration is passed. Otherwise it records the focused slot's
// stream, or failing that the world channel shown as a web page, and tells the user when there is
// neither.
void TVServicesController::toggleDVRRecording(int durationMinutes)
{
    const std::optional<WorldIPTVChannel> stageWorld = stageWorldChannel();
    if (m_services.recorder->isRecording()) {
        QPointer<TVServicesController> self(this);
        // The pointer is a parameter and not a capture. Parameters are copied into the coroutine's
        // frame, while captures live in the lambda object, which is gone once this statement ends
        // and the coroutine may still be suspended.
        [](QPointer<TVServicesController> self) -> QCoro::Task<void> {
            if (self)
                co_await self->stopDVRRecordingAsync();
        }(self);
        return;
    }
    // Tested after the stop branch, so a running recording can be ended whatever the recorder now
    // says about availability.
    if (!m_services.recorder->isAvailable()) {
        presentMissingFFmpegAlert();
        return;
    }
    TVSlotPlayer *slot = focusedSlot();
    if (const auto url = slot->currentStreamURL()) {
        // What plays in the focused slot: a tile's own channel, else the stage's.
        QString name = activeRecordingChannelDisplayName();
        std::optional<QString> key = activeRecordingChannelKey();
        std::optional<TVChannel> channel = activeChannel();
        if (slot != m_primarySlot) {
            // The stage's channel says nothing about what a tile plays. Left in place, it could
            // let the local file test below pass for the wrong channel.
            channel.reset();
            const TVSlotWorldChannelMap worlds = m_in.slotWorldChannels ? m_in.slotWorldChannels() : TVSlotWorldChannelMap();
            const int focusedIndex = m_in.focusedSlotIndex ? m_in.focusedSlotIndex() : 0;
            if (const auto world = worlds.constFind(focusedIndex); world != worlds.cend()) {
                name = world->name;
                key = world->id;
            } else if (const auto id = slot->channelID()) {
                // All profiles are searched, not just the active one, so a tile may show a channel
                // that belongs to another profile.
                for (const TVProfile &profile : profiles()) {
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
        } else if (stageWorld) {
            // With a world channel on the stage, the profile's active channel is not what plays,
            // so it must not vouch for a local file.
            channel.reset();
        }
        // Local files are recorded only for folder channels: anything else
        // playing from a file (a recording, say) is not a broadcast.
        const auto isFolderVideo = [&] {
            return channel && channel->sourceKind == TVChannelSourceKind::localFolder
                && std::any_of(channel->programs.cbegin(), channel->programs.cend(), [&](const TVProgram &p) {
                       // Compared as URLs, not as text, against the programmes of the folder
                       // channel itself.
                       return p.directStreamURLString && QUrl(*p.directStreamURLString) == *url;
                   });
        };
        // A recording opened by playRecordedFile plays from a file too. Unless its URL is among
        // the folder channel's programmes, it is refused here.
        if (url->isLocalFile() && !isFolderVideo()) {
            showToast(TVRecorderError::unsupportedScheme().description(m_language), true, false);
            return;
        }
        beginRecordingStream(*url, name, key, durationMinutes, slot->currentHTTPHeaders());
        return;
    }
    // Reached only when the focused slot has no stream of its own.
    if (stageWebPage() && stageWorld) {
        // An official web player shows the channel: its catalog stream, or its
        // YouTube live broadcast, is recorded.
        startRecordingWorldChannel(*stageWorld, durationMinutes);
        return;
    }
    showToast(TVRecorderError::invalidStreamURL().description(m_language), true, false);
}

// Returns true when a start is refused, and has then already told the user why. Callers just
// return, without a second message.
bool TVServicesController::refuseRecordingStart()
{
    if (m_services.recorder->isRecording()) {
        showToast(TVRecorderError::alreadyRecording().description(m_language), true, false);
        return true;
    }
    if (!m_services.recorder->isAvailable()) {
        presentMissingFFmpegAlert();
        return true;
    }
    return false;
}

// Tries its sources in order: the stream already on the stage, one catalog stream, the YouTube
// live broadcast, and last a message that the channel has only a web player.
void TVServicesController::startRecordingWorldChannel(const WorldIPTVChannel &channel, int durationMinutes)
{
    const std::optional<WorldIPTVChannel> stageWorld = stageWorldChannel();
    if (refuseRecordingStart())
        return;
    // On the stage already: what the stage plays.
    if (stageWorld && stageWorld->id == channel.id) {
        // Asks the primary slot, not the focused one, because the stage's channel plays there.
        // Without a stream the catalog is tried next.
        if (const auto url = m_primarySlot->currentStreamURL()) {
            beginRecordingStream(*url, channel.name, channel.id, durationMinutes, m_primarySlot->currentHTTPHeaders());
            return;
        }
    }
    if (!channel.streams.isEmpty()) {
        // An unset status differs from "dead", so a stream that was never checked counts as
        // usable. If all are dead, the first is tried all the same.
        const auto usable = std::find_if(channel.streams.cbegin(), channel.streams.cend(),
            [](const WorldIPTVStream &s) { return s.healthStatus != std::optional<QString>(QStringLiteral("dead")); });
        const WorldIPTVStream &stream = usable != channel.streams.cend() ? *usable : channel.streams.first();
        const QUrl url(stream.url);
        // A relative address such as "live/index.m3u8" names no host. It falls through to the
        // YouTube route; the channel's other catalog streams are not tried.
        if (url.isValid() && !url.isRelative()) {
            beginRecordingStream(url, channel.name, channel.id, durationMinutes,
                TVSlotPlayer::mergedHTTPHeaders(url, stream.httpHeaders()));
            return;
        }
    }
    if (channel.hasYouTubeFallback() && m_services.discovery && m_services.discovery->isAvailable()) {
        // Shown before the lookup, which runs on after this method returns and has nothing to show
        // until it ends.
        showToast(nimbText(QStringLiteral("Preparing ") + channel.name + QStringLiteral(" live stream for recording..."),
            channel.name + QStringLiteral(" kaydı için canlı yayın hazırlanıyor..."), m_language));
        runWorldLiveRecordingStart(channel, durationMinutes);
        return;
    }
    showToast(TVRecorderError::webPlayerOnly(channel.name).description(m_language), true, false);
}

// An ID that cannot be looked up does nothing and shows no message.
void TVServicesController::startRecordingWorldChannelID(const QString &worldChannelID, int durationMinutes)
{
    if (const auto channel = m_in.worldChannelForEntry ? m_in.worldChannelForEntry(worldChannelID) : std::nullopt)
        startRecordingWorldChannel(*channel, durationMinutes);
}

// The channel is taken by value because the caller's reference may be gone by the time the
// coroutine resumes.
QCoro::Task<void> TVServicesController::runWorldLiveRecordingStart(WorldIPTVChannel channel, int durationMinutes)
{
    QPointer<TVServicesController> self(this);
    // The channel's YouTube live broadcast, found as a live YouTube channel would be.
    const TVChannel search = TVChannel::make({ .id = QUuid::createUuid(),
        .channelNumber = 1,
        .name = channel.name,
        .sourceKind = TVChannelSourceKind::youtubeLive,
        .queryOrURL = channel.effectiveYouTubeLiveQuery() });
    ResolvedBroadcastStream stream;
    // The exception is kept and dealt with after the try block, behind the same check that the
    // controller still exists: the toast needs it.
    std::exception_ptr error;
    try {
        auto request = m_services.discovery->fetchPrograms(search, {}, {}, worldLiveRecordingFetchLimit);
        const QList<TVProgram> programs = co_await request;
        // The controller can be destroyed during a wait, so its members may be touched only after
        // this check. It is repeated after the second wait.
        if (!self)
            co_return;
        const std::optional<TVProgram> live = YouTubeDiscoveryService::bestMatchingLiveProgram(channel.name, programs);
        // Programmes may come back without one that fits the channel's name. The user is then told
        // that only the web player is left.
        if (!live) {
            showToast(TVRecorderError::webPlayerOnly(channel.name).description(m_language), true, false);
            co_return;
        }
        // The quality asked for here is fixed. The recording quality from the settings is applied
        // later, when the recorder starts.
        auto resolve = m_services.discovery->resolveStream(*live, TVQualityPreference::hd1080);
        stream = co_await resolve;
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    if (error) {
        showToast(discoveryFailureText(error), true, false);
        co_return;
    }
    beginRecordingStream(stream.streamURL, channel.name, channel.id, durationMinutes,
        TVSlotPlayer::mergedHTTPHeaders(stream.streamURL, stream.httpHeaders));
}

// Looks in the active profile only; an ID from another profile does nothing.
void TVServicesController::startRecordingProfileChannelID(const QUuid &id, int durationMinutes)
{
    for (const TVChannel &channel : activeProfile().channels)
        if (channel.id == id) {
            startRecordingProfileChannel(channel, durationMinutes);
            return;
        }
}

void TVServicesController::startRecordingProfileChannel(const TVChannel &channel, int durationMinutes)
{
    const std::optional<WorldIPTVChannel> stageWorld = stageWorldChannel();
    if (refuseRecordingStart())
        return;
    const QString key = channel.id.toString(QUuid::WithoutBraces).toUpper();
    // On the stage already: what the stage plays.
    if (!stageWorld && activeProfile().activeChannelID == channel.id) {
        if (const auto url = m_primarySlot->currentStreamURL()) {
            beginRecordingStream(*url, channel.name, key, durationMinutes, m_primarySlot->currentHTTPHeaders());
            return;
        }
    }
    showToast(nimbText(QStringLiteral("Starting recording for ") + channel.name + QStringLiteral("..."),
        channel.name + QStringLiteral(" kaydı başlatılıyor..."), m_language));
    // Runs on by itself after this method returns, and takes its own copy of the channel.
    runProfileRecordingStart(channel, durationMinutes);
}

QCoro::Task<void> TVServicesController::runProfileRecordingStart(TVChannel channel, int durationMinutes)
{
    QPointer<TVServicesController> self(this);
    // Tells two empty results apart: a failure that has already been shown, and a channel for
    // which nothing was found. Without it, a failure would bring a second toast.
    bool failed = false;
    // The callback refers to a local of this coroutine. That holds because the frame stays alive
    // while the awaited task runs, and the task calls back before it finishes.
    auto resolve = resolveRecordingStream(channel, [this, &failed](const QString &failure) {
        failed = true;
        showToast(failure, true, false);
    });
    const std::optional<ResolvedBroadcastStream> stream = co_await resolve;
    if (!self || failed)
        co_return;
    if (!stream) {
        showToast(TVRecorderError::invalidStreamURL().description(m_language), true, false);
        co_return;
    }
    beginRecordingStream(stream->streamURL, channel.name, channel.id.toString(QUuid::WithoutBraces).toUpper(),
        durationMinutes, TVSlotPlayer::mergedHTTPHeaders(stream->streamURL, stream->httpHeaders));
}

// Returns nothing both when no programme is found and when a request throws; only the second case
// calls the failed callback. The caller has to tell the two apart.
QCoro::Task<std::optional<ResolvedBroadcastStream>> TVServicesController::resolveRecordingStream(
    TVChannel channel, std::function<void(const QString &)> failed)
{
    // The current programme; a channel never tuned is asked for its programmes
    // first (not kept).
    QPointer<TVServicesController> self(this);
    std::optional<ResolvedBroadcastStream> stream;
    std::exception_ptr error;
    try {
        std::optional<TVProgram> program = channel.currentProgram();
        if (!program) {
            auto request = m_services.discovery->fetchPrograms(channel, {}, {}, recordingProgramFetchLimit);
            const QList<TVProgram> programs = co_await request;
            // Either the controller is gone or there is nothing to resolve. The callback is not
            // called, so the caller words the message.
            if (!self || programs.isEmpty())
                co_return std::nullopt;
            program = programs.first();
        }
        // Uses the quality set in the channel's own filter, not the recording quality.
        auto resolve = m_services.discovery->resolveStream(*program, channel.filter.quality);
        stream = co_await resolve;
    } catch (...) {
        error = std::current_exception();
    }
    // The callback uses the controller, so it must not run once that is gone.
    if (error && self)
        failed(discoveryFailureText(error));
    co_return stream;
}

// The last step of every start path. It turns a failed start into a log entry and a toast, and
// announces a start only after the recorder has accepted it.
void TVServicesController::beginRecordingStream(const QUrl &url, const QString &channelName,
    const std::optional<QString> &channelKey, int durationMinutes, const QMap<QString, QString> &httpHeaders)
{
    const TVRecordingFormat format = settings().recordingFormat;
    const TVRecordingQuality quality = settings().recordingQuality;
    // startRecorder has no return value and reports refusal by throwing. These two types are
    // turned into text; any other exception passes on to the caller.
    try {
        startRecorder(url, channelName, channelKey, durationMinutes, httpHeaders);
    } catch (const TVRecorderError &error) {
        const QString text = error.description(m_language);
        m_logger->warn(QStringLiteral("Broadcast recording start failed: ") + text, kDVRLog);
        showToast(text, true, false);
        return;
    } catch (const TVRecordingSystemError &error) {
        const QString text = error.description(m_language);
        m_logger->warn(QStringLiteral("Broadcast recording start failed: ") + text, kDVRLog);
        showToast(text, true, false);
        return;
    }
    const QString q = localizedTitle(quality, m_language);
    const QString f = rawValue(format).toUpper();
    const QString d = QString::number(durationMinutes);
    // With 30 minutes, quality "High" and format "MP4" this gives " (30m · High · MP4)". With 0 it
    // gives " (High · MP4)".
    const QString en = durationMinutes < 1
        ? QStringLiteral(" (") + q + QStringLiteral(" · ") + f + QStringLiteral(")")
        : QStringLiteral(" (") + d + QStringLiteral("m · ") + q + QStringLiteral(" · ") + f + QStringLiteral(")");
    // Only the minute sign differs between the languages, so without a duration the first text
    // serves for both.
    const QString tr = durationMinutes < 1
        ? en
        : QStringLiteral(" (") + d + QStringLiteral(" dk · ") + q + QStringLiteral(" · ") + f + QStringLiteral(")");
    m_logger->info(QStringLiteral("Broadcast recording started: ") + channelName + QStringLiteral(" -> ")
            + rawValue(quality) + QStringLiteral(" ") + f,
        kDVRLog);
    showToast(nimbText(QStringLiteral("● Recording started: ") + channelName + en,
        QStringLiteral("● Yayın kaydı başladı: ") + channelName + tr, m_language));
}

// Kept apart from beginRecordingStream so that errors can pass through to it. The folder, format
// and quality are those in the settings at this moment.
void TVServicesController::startRecorder(const QUrl &url, const QString &channelName,
    const std::optional<QString> &channelKey, int durationMinutes, const QMap<QString, QString> &httpHeaders)
{
    QPointer<TVServicesController> self(this);
    // The outcome arrives long after this call, so the callback holds its own copy of the name and
    // a guarded pointer to the controller.
    m_services.recorder->startRecording(url, channelName, channelKey, durationMinutes, settings().recordingFormat,
        settings().recordingQuality, recordingsDirectoryURL(), httpHeaders,
        [self, channelName](const TVRecordingOutcome &outcome) {
            if (self)
                self->handleRecordingFinished(outcome, channelName);
        });
}

// The shared ending for a recording that finishes by itself and for one stopped through
// stopDVRRecordingAsync.
void TVServicesController::handleRecordingFinished(const TVRecordingOutcome &outcome, const QString &channelName)
{
    if (outcome.kind == TVRecordingOutcome::Kind::failed) {
        // The log gets the raw error output when there is some, while the user sees just the short
        // message.
        m_logger->warn(QStringLiteral("Recording failed for ") + channelName + QStringLiteral(": ")
                + (outcome.rawStderr.isEmpty() ? outcome.message : outcome.rawStderr),
            kDVRLog);
        showToast(outcome.message, true, false);
        return;
    }
    const TVRecordingOutcome &saved = outcome;
    // The same units as the recordings list (decimal: "12.3 MB").
    const QString size = NimbByteFormatter::format(saved.fileSizeBytes);
    const QString name = QFileInfo(folderPath(saved.url)).fileName();
    m_logger->info(
        QStringLiteral("Broadcast recording saved: ") + name + QStringLiteral(" (") + size + QStringLiteral(")"),
        kDVRLog);
    // The list is filled by scanning the folder, so a new scan is what makes the saved file
    // appear.
    refreshRecordedFiles();
    showToast(nimbText(QStringLiteral("Recording saved: ") + name + QStringLiteral(" (") + size + QStringLiteral(")"),
        QStringLiteral("Yayın kaydedildi: ") + name + QStringLiteral(" (") + size + QStringLiteral(")"), m_language));
}

QCoro::Task<std::optional<QUrl>> TVServicesController::stopDVRRecordingAsync()
{
    QPointer<TVServicesController> self(this);
    // Read before the stop, while the recording this name belongs to is still the current one.
    const QString name = m_services.recorder->recordingChannelName();
    const TVRecordingOutcome outcome = co_await m_services.recorder->stopRecording();
    if (!self)
        co_return std::nullopt;
    handleRecordingFinished(outcome, name);
    // The caller gets a URL only for a saved file. A failure has already been shown by the handler
    // above.
    if (outcome.kind == TVRecordingOutcome::Kind::saved)
        co_return outcome.url;
    co_return std::nullopt;
}

void TVServicesController::presentMissingFFmpegAlert()
{
    // Fetched once, so that the command shown in the alert is the very one the button copies.
    const QString command = missingFFmpegInstallCommand();
    QPointer<TVServicesController> self(this);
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
    // The argument is the position in the button list: 0 copies the command, anything else just
    // closes the alert. The alert can outlive the controller, hence the guard.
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

void TVServicesController::refreshRecordedFiles()
{
    // Read here, before the background work starts, so the scan does not touch the settings from
    // another thread.
    const QUrl folder = recordingsDirectoryURL();
    // One scan at a time: a newer one replaces the older's result.
    cancelTask(m_recordingsScanTask);
    TVTaskHandle token = makeTaskHandle();
    // The member and the coroutine share this handle. That is how the next refresh, by cancelling
    // the member, reaches a scan that is already under way.
    m_recordingsScanTask = token;
    setIsRefreshingRecordings(true);
    runRecordingsScan(token, folder);
}

QCoro::Task<void> TVServicesController::runRecordingsScan(TVTaskHandle token, QUrl folder)
{
    QPointer<TVServicesController> self(this);
    // Runs on a pool thread. The lambda copies the folder and nothing else, so no controller state
    // is used there.
    QFuture<QList<TVRecordedFile>> scan
        = QtConcurrent::run([folder] { return TVRecorderService::scanRecordings(folder); });
    const QList<TVRecordedFile> files = co_await scan;
    // A cancelled scan leaves the refreshing flag alone: the newer scan that replaced it is still
    // running and clears the flag itself.
    if (!self || token->isCancelled())
        co_return;
    setRecordedFiles(files);
    setIsRefreshingRecordings(false);
}

void TVServicesController::openRecordingsSidebar()
{
    emit recordingsSidebarRequested();
    // The sidebar is asked for first, so it can show the present list while the scan runs.
    refreshRecordedFiles();
}

void TVServicesController::playRecordedFile(const TVRecordedFile &file)
{
    // The list dates from the last scan and the file may have been removed since. The new scan
    // takes the dead entry out.
    if (!QFileInfo::exists(folderPath(file.url))) {
        refreshRecordedFiles();
        showToast(
            t(QStringLiteral("Recording file no longer exists."), QStringLiteral("Kayıt dosyası artık bulunamıyor.")),
            true, false);
        return;
    }
    // Must come before the load below, or clearing the stage would also remove the recording just
    // loaded.
    emit stageClearRequested();

    TVProgram program;
    // The prefix keeps a recording's ID apart from other programmes: file "a1" becomes "rec::a1".
    program.id = QStringLiteral("rec::") + file.id;
    program.title = file.displayTitle;
    program.creator = t(QStringLiteral("NimbTV Recording"), QStringLiteral("NimbTV Kaydı"));
    program.durationSeconds = 0;
    program.isLive = false;
    // Fully encoded, so that the text parses back into the same URL: a space in the file name is
    // written as "%20".
    program.directStreamURLString = file.url.toString(QUrl::FullyEncoded);
    program.sourceKind = TVChannelSourceKind::localFolder;
    program = TVProgram::make(program);

    ResolvedBroadcastStream stream;
    stream.programID = program.id;
    stream.streamURL = file.url;
    stream.title = program.title;
    stream.creator = program.creator;
    stream.resolvedAt = now();
    // The slot's own volume is passed back in, so that loading a recording does not change the
    // loudness.
    m_primarySlot->load(
        stream, std::nullopt, program, std::nullopt, m_in.audioDSPConfig ? m_in.audioDSPConfig() : TVAudioDSPConfig(), false,
        m_primarySlot->volume());
    showToast(nimbText(QStringLiteral("Playing recording: ") + file.displayTitle,
        QStringLiteral("Kayıt oynatılıyor: ") + file.displayTitle, m_language));
}

void TVServicesController::revealRecordingInFileManager(const TVRecordedFile &file)
{
    emit revealInFileManagerRequested(file.url, true);
}

void TVServicesController::revealLastRecordingInFileManager()
{
    // The last saved file may have been deleted or moved since. The recordings folder is then
    // shown in its place.
    if (const auto last = m_services.recorder->lastSavedFileURL(); last && QFileInfo::exists(folderPath(*last))) {
        emit revealInFileManagerRequested(*last, true);
        return;
    }
    revealRecordingsFolderInFileManager();
}

void TVServicesController::revealRecordingsFolderInFileManager()
{
    const QUrl folder = recordingsDirectoryURL();
    // The folder may not exist before the first recording. Creating it gives the file manager
    // something to open; an existing folder is left as it is.
    QDir().mkpath(folderPath(folder));
    // The flag is false for a folder, where the calls for a single file pass true.
    emit revealInFileManagerRequested(folder, false);
}

void TVServicesController::deleteRecordedFile(const TVRecordedFile &file)
{
    std::optional<QUrl> trashURL;
    try {
        // If the move throws, the list stays as it was, since the file is still in its place.
        trashURL = TVRecorderService::moveRecordingToTrash(file.url);
    } catch (const TVRecordingSystemError &error) {
        showToast(error.description(m_language), true, false);
        return;
    }
    // The entry is taken out of a copy that then goes through the setter, so the list is right at
    // once and needs no new scan.
    auto files = m_recordedFiles;
    files.removeIf([&](const TVRecordedFile &f) { return f.id == file.id; });
    setRecordedFiles(files);
    // The file has been moved, but its place in the trash is not known. There is nothing to record
    // for the deletion, so a plain toast closes the matter.
    if (!trashURL) {
        showToast(nimbText(QStringLiteral("Moved to Trash: ") + file.fileName,
            QStringLiteral("Çöp Sepetine taşındı: ") + file.fileName, m_language));
        return;
    }
    // The record carries both the old place and the place in the trash, which together are what is
    // needed to move the file back.
    emit deletionRecorded(TVDeletedItem { TVDeleted::TrashedRecording { file.url, *trashURL, file.fileName } }, file.fileName,
        file.fileName);
}

// ---------------------------------------------------------------------------
// The recordings folder

void TVServicesController::presentChooseRecordingFolderPanel()
{
    QPointer<TVServicesController> self(this);
    TVFilePanelRequest request;
    request.kind = TVFilePanelRequest::Kind::openFolder;
    request.title
        = t(QStringLiteral("Choose Broadcast Recordings Folder"), QStringLiteral("Yayın Kayıt Klasörünü Seç"));
    // Opens the panel at the folder in use now, whether chosen or the default.
    request.startFolder = folderPath(recordingsDirectoryURL());
    request.canCreateFolders = true;
    // Runs when the panel is answered, which may be after the controller is gone.
    request.chosen = [self](const QUrl &url) {
        if (self)
            self->setRecordingFolder(url);
    };
    emit filePanelRequested(request);
}

void TVServicesController::setRecordingFolder(const QUrl &folderURL)
{
    // Cleaning also drops a trailing slash. Without that, "/srv/rec/" would give an empty file
    // name for the toast below and not "rec".
    const QString path = QDir::cleanPath(folderPath(folderURL));
    if (path.isEmpty())
        return;
    // Stored before the refresh, which reads the folder back from the settings; the other way
    // round the old folder would be scanned.
    storeSetting(&TVComfortSettings::recordingFolderPath, std::optional<QString>(path));
    refreshRecordedFiles();
    const QString name = QFileInfo(path).fileName();
    showToast(nimbText(QStringLiteral("Recordings folder: ") + name,
        QStringLiteral("Kayıt klasörü güncellendi: ") + name, m_language));
}

void TVServicesController::resetRecordingFolderToDefault()
{
    // An unset path stands for the default folder. It must be stored first, as both the scan and
    // the name shown below are worked out from the settings.
    storeSetting(&TVComfortSettings::recordingFolderPath, std::optional<QString>());
    refreshRecordedFiles();
    // The real default folder, in its "~" form.
    const QString shown = recordingFolderDisplayName();
    showToast(nimbText(QStringLiteral("Recordings folder reset to ") + shown,
        QStringLiteral("Kayıt klasörü varsayılana sıfırlandı (") + shown + QStringLiteral(")"), m_language));
}
