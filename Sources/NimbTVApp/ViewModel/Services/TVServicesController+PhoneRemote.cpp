// The phone remote: starting and stopping the server, the address, code and QR
// code the phone tab shows, the state record the page polls, and the command
// words the page posts. Commands that act on the stage, the walls, the chrome
// or the library are asked of them through signals: they run what the keys run.

#include "TVServicesController.h"

#include "PhoneRemoteServer.h"
#include "TVQRCode.h"
#include "TVRecorderService.h"
#include "TVSlotPlayer.h"
#include "WorldIPTVCountry.h"

#include <QCoreApplication>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>

namespace {

// What the phone sees once the controller is gone.
PhoneRemoteStateSnapshot fallbackSnapshot()
{
    PhoneRemoteStateSnapshot s;
    s.profileName = QStringLiteral("NimbTV");
    s.multiview = layoutLabel(MultiviewLayout::single);
    s.subtitles = true;
    s.playbackSpeed = QStringLiteral("1×"); // the normal rate, as the control bar writes it
    return s;
}

} // namespace

// The flag follows the server's ready result, not the start call, so until that result is applied
// a toggle still takes the start branch.
void TVServicesController::togglePhoneRemote()
{
    if (m_isPhoneRemoteRunning)
        stopPhoneRemote();
    else
        startPhoneRemote();
}

// Gives the server one callback that supplies state for a poll, one that runs a command and one
// for the outcome of the start. Nothing is marked as running here: the last callback does that
// once an address is known.
void TVServicesController::startPhoneRemote()
{
    if (!m_services.phoneServer)
        return;
    // The callbacks run after this call has returned, so they hold a guarded pointer. It turns
    // null when the controller is destroyed, and they then answer with the fallback state.
    QPointer<TVServicesController> self(this);
    m_services.phoneServer->start(
        0, [self] { return self ? self->buildPhoneRemoteSnapshot(std::nullopt) : fallbackSnapshot(); },
        [self](const PhoneRemoteCommand &command) {
            return self ? self->executePhoneRemoteCommand(command) : fallbackSnapshot();
        },
        [self](const PhoneRemoteReadyResult &result) {
            // The result may arrive inside start(): apply it from the event loop.
            QMetaObject::invokeMethod(
                qApp,
                [self, result] {
                    // The queued call is tied to qApp, not to the controller, which can be
                    // destroyed between the result and this turn of the event loop. The check
                    // therefore belongs here and not where the call is queued.
                    if (!self)
                        return;
                    // An address is what marks a successful start. Without one the branch below
                    // puts the running flag back to false, so the next toggle tries to start
                    // again.
                    if (result.address) {
                        self->setIsPhoneRemoteRunning(true);
                        self->setPhoneRemoteURL(*result.address);
                        self->setPhoneRemotePIN(self->m_services.phoneServer->currentPIN());
                        // The image is made from the address alone. The PIN is not part of it and
                        // is shown separately.
                        self->setPhoneRemoteQRImage(TVQRCode::generate(*result.address, phoneRemoteQRSize));
                        self->showToast(self->t(QStringLiteral("Phone Wi-Fi Remote ready — scan QR code"),
                            QStringLiteral("Telefon Wi-Fi Kumandası açık — QR kodu okutun")));
                        return;
                    }
                    self->setIsPhoneRemoteRunning(false);
                    self->setPhoneRemoteURL(std::nullopt);
                    self->setPhoneRemoteQRImage(std::nullopt);
                    // The error and its detail are each optional. A description "Port busy" with
                    // the detail "80" gives "Port busy (80)"; an empty detail adds no brackets.
                    QString message = result.error ? phoneRemoteServerErrorDescription(*result.error) : QString();
                    if (!result.errorDetail.isEmpty())
                        message += QStringLiteral(" (") + result.errorDetail + QLatin1Char(')');
                    self->showToast(message, true);
                },
                Qt::QueuedConnection);
        });
}

void TVServicesController::stopPhoneRemote()
{
    // The state is cleared even when there is no server, so the tab does not keep an old address
    // or code.
    if (m_services.phoneServer)
        m_services.phoneServer->stop();
    clearPhoneRemoteState();
}

void TVServicesController::clearPhoneRemoteState()
{
    setIsPhoneRemoteRunning(false);
    setPhoneRemoteURL(std::nullopt);
    setPhoneRemotePIN(QString());
    setPhoneRemoteQRImage(std::nullopt);
}

// Serves both the plain poll, which passes no message, and the command handler, which passes its
// reply. It only reads state. Each reader in m_in may be unset, and a neutral value then takes its
// place.
PhoneRemoteStateSnapshot TVServicesController::buildPhoneRemoteSnapshot(const std::optional<QString> &message) const
{
    PhoneRemoteStateSnapshot s;
    // Read once, so that the profile name and the channel list further down describe the same
    // profile.
    const TVProfile profile = activeProfile();
    const std::optional<TVChannel> channel = activeChannel();
    const std::optional<WorldIPTVChannel> stageWorld = stageWorldChannel();
    const TVComfortSettings settings = this->settings();
    s.profileName = profile.name;
    // 0 tells the page that no profile channel is active.
    s.activeChannelNumber = channel ? int(channel->channelNumber) : 0;
    // A world channel on the stage wins the label, while the number above still comes from the
    // profile's channel.
    if (stageWorld)
        s.activeChannelLabel = WorldIPTVCountryHelper::flag(stageWorld->countryCode) + QLatin1Char(' ')
            + stageWorld->name;
    else if (channel)
        s.activeChannelLabel
            = QStringLiteral("CH ") + channel->formattedNumber() + QStringLiteral(" · ") + channel->name;
    if (const auto program = activeProgram())
        s.programTitle = program->title;
    // Play state comes from the primary slot, even when the layout shows several.
    s.isLive = m_primarySlot->isLiveStream();
    s.isPlaying = m_primarySlot->isPlaying();
    s.multiview = layoutLabel(m_in.multiviewLayout ? m_in.multiviewLayout() : MultiviewLayout::single);
    s.subtitles = settings.subtitlesEnabled;
    s.radio = settings.radioModeGlobal;
    s.sleepLabel = (m_in.sleepBadge ? m_in.sleepBadge() : std::nullopt).value_or(QString());
    s.autoZapLabel = (m_in.autoZapBadge ? m_in.autoZapBadge() : std::nullopt).value_or(QString());
    s.isRecording = m_services.recorder && m_services.recorder->isRecording();
    // isRecording can be true only if the recorder exists, so the pointer needs no second test
    // here.
    s.recLabel = s.isRecording ? m_services.recorder->formattedElapsed() : QString();
    s.playbackSpeed = m_in.playbackSpeedText ? m_in.playbackSpeedText() : QStringLiteral("1×");
    // Shared, not copied: the server tells an unchanged state by the lists'
    // identity without walking them.
    const TVPhoneRemoteLists::Lists &lists = m_phoneRemoteLists.lists(this->profiles(),
        m_in.activeProfileID ? m_in.activeProfileID() : QUuid(), profile.channels, mosaicPresets());
    s.channels = lists.channels;
    s.profiles = lists.profiles;
    s.mosaics = lists.mosaics;
    s.message = message;
    return s;
}

// Runs one command word and answers with the full state plus an optional reply. An unknown word or
// an unusable value changes nothing and leaves the reply unset. Replies read back after a signal
// show the new value only if the receiver has acted before emit returns, as it does over a direct
// connection.
PhoneRemoteStateSnapshot TVServicesController::executePhoneRemoteCommand(const PhoneRemoteCommand &command)
{
    const QString &action = command.action;
    const QString &value = command.value;
    std::optional<QString> reply;
    if (action == QLatin1String("ch_up")) {
        emit zapRequested(1);
        reply = QStringLiteral("CH +");
    } else if (action == QLatin1String("ch_down")) {
        emit zapRequested(-1);
        reply = QStringLiteral("CH −");
    } else if (action == QLatin1String("ch_num")) {
        // Admits an optional sign and ASCII digits, so "5a" sends nothing. A run of digits too
        // long for an int passes the pattern but fails toInt, with the same result.
        static const QRegularExpression wholeNumber(QStringLiteral("^[+-]?[0-9]+$"));
        bool ok = false;
        const int number = wholeNumber.match(value).hasMatch() ? value.toInt(&ok) : 0;
        if (ok) {
            emit channelNumberRequested(number);
            // Two is the least width, not a limit: 7 gives "CH 07" and 123 gives "CH 123".
            reply = QStringLiteral("CH %1").arg(number, 2, 10, QLatin1Char('0'));
        }
    } else if (action == QLatin1String("last")) {
        emit lastChannelRequested();
        reply = QStringLiteral("LAST");
    } else if (action == QLatin1String("surf")) {
        emit surfRequested();
        reply = t(QStringLiteral("Surfing..."), QStringLiteral("Rastgele kanal"));
    } else if (action == QLatin1String("prev_prog")) {
        // No reply is set here, so the page gets the new state without a message.
        emit previousProgramRequested();
    } else if (action == QLatin1String("next_prog")) {
        emit nextProgramRequested();
    } else if (action == QLatin1String("restart")) {
        restartCurrentProgram();
    } else if (action == QLatin1String("play_pause")) {
        emit playPauseRequested();
    } else if (action == QLatin1String("vol_up") || action == QLatin1String("vol_down")) {
        emit volumeStepRequested(action == QLatin1String("vol_up") ? 0.1f : -0.1f);
        // The cast drops the fraction: a volume of 0.456 reads "45%".
        reply = QString::number(int(m_primarySlot->volume() * 100.0f)) + QLatin1Char('%');
    } else if (action == QLatin1String("mute")) {
        emit muteToggleRequested();
    } else if (action == QLatin1String("multiview")) {
        emit multiviewCycleRequested();
        reply = QStringLiteral("Multiview ")
            + layoutLabel(m_in.multiviewLayout ? m_in.multiviewLayout() : MultiviewLayout::single);
    } else if (action == QLatin1String("subtitles")) {
        toggleSubtitles();
        reply = settings().subtitlesEnabled ? QStringLiteral("CC ON") : QStringLiteral("CC OFF");
    } else if (action == QLatin1String("radio")) {
        toggleRadioMode();
        reply = settings().radioModeGlobal ? QStringLiteral("Radio ON") : QStringLiteral("Video");
    } else if (action == QLatin1String("sleep")) {
        emit sleepTimerCycleRequested();
        reply = (m_in.sleepBadge ? m_in.sleepBadge() : std::nullopt).value_or(QStringLiteral("Sleep OFF"));
    } else if (action == QLatin1String("speed")) {
        emit playbackRateCycleRequested();
        reply = m_in.playbackSpeedText ? m_in.playbackSpeedText() : QString();
    } else if (action == QLatin1String("snapshot")) {
        emit frameCaptureRequested();
        reply = QStringLiteral("📸 PNG");
    } else if (action == QLatin1String("profile_switch")) {
        // Malformed text parses to the null UUID, which is turned away below without a signal or a
        // reply.
        const QUuid id = QUuid::fromString(value);
        if (!id.isNull()) {
            // Leaving a locked profile asks its PIN on the computer.
            emit profileSwitchRequested(id);
            // Names the profile active at this moment. If the switch has not happened yet, that is
            // still the old one.
            reply = activeProfile().name;
        }
    } else if (action == QLatin1String("like")) {
        likeCurrentProgram();
        reply = QStringLiteral("👍");
    } else if (action == QLatin1String("dislike")) {
        dislikeAndSkipCurrentProgram();
        reply = QStringLiteral("👎");
    } else if (action == QLatin1String("add_channel") || action == QLatin1String("add_live")) {
        // An empty entry is ignored: no request goes out and no reply is given.
        if (!value.isEmpty()) {
            const bool live = action == QLatin1String("add_live");
            emit channelsAddRequested(value, live);
            reply = (live ? QStringLiteral("LIVE: ") : QStringLiteral("+ ")) + value;
        }
    } else if (action == QLatin1String("autozap")) {
        emit autoZapCycleRequested();
        reply = (m_in.autoZapBadge ? m_in.autoZapBadge() : std::nullopt).value_or(QStringLiteral("Auto OFF"));
    } else if (action == QLatin1String("rec")) {
        // With 0 minutes the toast that announces the recording names no duration.
        toggleDVRRecording(0);
        // The recorder's flag as the call returns: a start or stop that
        // settles later shows in the next state the page polls.
        reply = m_services.recorder && m_services.recorder->isRecording() ? QStringLiteral("● REC") : QStringLiteral("REC STOP");
    } else if (action == QLatin1String("mosaic_launch")) {
        const QUuid id = QUuid::fromString(value);
        const QList<MultiviewMosaicPreset> presets = mosaicPresets();
        // The null test keeps malformed text from matching a preset whose own ID is null.
        const auto preset = std::find_if(presets.cbegin(), presets.cend(),
            [&](const MultiviewMosaicPreset &p) { return !id.isNull() && p.id == id; });
        if (preset != presets.cend()) {
            const MultiviewMosaicPreset chosen = *preset;
            // Leaving a locked profile for it asks the PIN on the computer.
            emit mosaicPresetLaunchRequested(chosen);
            reply = chosen.name;
        }
    }
    // Built after the command has run, so the page gets its effect in the same answer and need not
    // wait for the next poll.
    return buildPhoneRemoteSnapshot(reply);
}
