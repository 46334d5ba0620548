// The view model's side of the phone remote: starting and stopping the server,
// the address, code and QR code the phone tab shows, the state record the page
// polls, and the command words the page posts. The server calls the provider
// and the handler on the GUI thread.

#include "NimbTVViewModel.h"
#include "TVLibraryController.h"
#include "TVMultiviewController.h"

#include "NimbText.h"
#include "TVChromeUIState.h"
#include "TVPhoneRemoteServer.h"
#include "TVQRCode.h"
#include "WorldIPTVCountry.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace {

// What the phone sees once the view model is gone.
PhoneRemoteStateSnapshot fallbackSnapshot()
{
    // Everything here is fixed text or a static helper, so the server's callbacks can still answer
    // a phone when no view model is left to ask. The speed goes through the same formatter as the
    // live state, so the label keeps its form.
    PhoneRemoteStateSnapshot s;
    s.profileName = QStringLiteral("NimbTV");
    s.multiview = badgeLabel(MultiviewLayout::single);
    s.subtitles = true;
    s.playbackSpeed = NimbTVViewModel::formatPlaybackRate(1.0f);
    return s;
}

// The form in which profile and mosaic ids go out to the page. The page posts them back as command
// values, and QUuid::fromString reads them without braces and in either letter case.
QString upperUuid(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

// Decides by the published flag. startPhoneRemote sets that flag once the server's result has been
// applied, not at the moment the start is asked for.
void NimbTVViewModel::togglePhoneRemote()
{
    if (m_isPhoneRemoteRunning)
        stopPhoneRemote();
    else
        startPhoneRemote();
}

void NimbTVViewModel::startPhoneRemote()
{
    if (!m_phoneServer)
        return;
    // The callbacks hold a guarded pointer instead of this. Once the view model is destroyed the
    // pointer reads null, and they answer with fallbackSnapshot.
    QPointer<NimbTVViewModel> self(this);
    m_phoneServer->start(
        0, [self] { return self ? self->buildPhoneRemoteSnapshot(std::nullopt) : fallbackSnapshot(); },
        [self](const PhoneRemoteCommand &command) {
            // A command is answered with a whole state record, so the page can show the effect
            // without waiting for its next poll.
            return self ? self->executePhoneRemoteCommand(command) : fallbackSnapshot();
        },
        [self](const PhoneRemoteReadyResult &result) {
            // The result may arrive inside start(): apply it from the event loop.
            QMetaObject::invokeMethod(
                qApp,
                [self, result] {
                    // Tested again here because the call is queued on qApp, not on the view model:
                    // the object may have gone between the server's report and this turn of the
                    // event loop.
                    if (!self)
                        return;
                    // The address alone decides success. The error and its detail are read only
                    // when there is none.
                    if (result.address) {
                        self->setIsPhoneRemoteRunning(true);
                        self->setPhoneRemoteURL(*result.address);
                        self->setPhoneRemotePIN(self->m_phoneServer->currentPIN());
                        // The QR code holds the same address as the URL set above, so scanning it
                        // and typing it lead to the same page.
                        self->setPhoneRemoteQRImage(TVQRCode::generate(*result.address, phoneRemoteQRSize));
                        self->showToast(self->t(QStringLiteral("Phone Wi-Fi Remote ready — scan QR code"),
                            QStringLiteral("Telefon Wi-Fi Kumandası açık — QR kodu okutun")));
                        return;
                    }
                    self->setIsPhoneRemoteRunning(false);
                    self->setPhoneRemoteURL(std::nullopt);
                    self->setPhoneRemoteQRImage(std::nullopt);
                    // The description comes first and the detail follows in brackets: a detail of
                    // "in use" adds " (in use)" to the message.
                    QString message = result.error ? phoneRemoteServerErrorDescription(*result.error) : QString();
                    if (!result.errorDetail.isEmpty())
                        message += QStringLiteral(" (") + result.errorDetail + QLatin1Char(')');
                    self->showToast(message, true);
                },
                Qt::QueuedConnection);
        });
}

void NimbTVViewModel::stopPhoneRemote()
{
    // Without a server there is nothing to stop, but the published values below are reset all the
    // same.
    if (m_phoneServer)
        m_phoneServer->stop();
    setIsPhoneRemoteRunning(false);
    setPhoneRemoteURL(std::nullopt);
    setPhoneRemotePIN(QString());
    setPhoneRemoteQRImage(std::nullopt);
}

// Plain fields are read anew on each call, while the three lists come from m_phoneRemoteLists,
// which this const method refills when its sources have changed. The server's poll passes no
// message; executePhoneRemoteCommand passes its reply.
PhoneRemoteStateSnapshot NimbTVViewModel::buildPhoneRemoteSnapshot(const std::optional<QString> &message) const
{
    PhoneRemoteStateSnapshot s;
    const TVProfile profile = m_library->activeProfile();
    const std::optional<TVChannel> channel = activeChannel();
    s.profileName = profile.name;
    // 0 tells the page that no channel is active.
    s.activeChannelNumber = channel ? int(channel->channelNumber) : 0;
    // A world channel on the stage takes the label even when activeChannel() has a value too.
    // Otherwise the label is "CH ", the formatted number, " · " and the name.
    if (m_activeWorldChannel)
        s.activeChannelLabel = WorldIPTVCountryHelper::flag(m_activeWorldChannel->countryCode) + QLatin1Char(' ')
            + m_activeWorldChannel->name;
    else if (channel)
        s.activeChannelLabel
            = QStringLiteral("CH ") + channel->formattedNumber() + QStringLiteral(" · ") + channel->name;
    if (const auto program = activeProgram())
        s.programTitle = program->title;
    s.isLive = m_primarySlot->isLiveStream();
    s.isPlaying = m_primarySlot->isPlaying();
    s.multiview = badgeLabel(m_multiview->multiviewLayout());
    s.subtitles = m_settings.subtitlesEnabled;
    s.radio = m_settings.radioModeGlobal;
    s.sleepLabel = m_chrome->sleepBadge().value_or(QString());
    s.autoZapLabel = m_chrome->autoZapBadge().value_or(QString());
    // The recorder may be null. The next line uses it without a test because isRecording can be
    // true only when it exists.
    s.isRecording = m_recorder && m_recorder->isRecording();
    s.recLabel = s.isRecording ? m_recorder->formattedElapsed() : QString();
    s.playbackSpeed = formattedPlaybackSpeed();
    // The lists keep copies of what they were built from: a change to the
    // library writes to a list that is then shared, so it gets new storage,
    // and a list still on the same storage is unchanged.
    const auto same = [](const auto &a, const auto &b) { return a.size() == b.size() && a.constData() == b.constData(); };
    // The lists are rebuilt when there are none yet, when the profiles or mosaic presets have new
    // storage, or when another profile became active. The last case needs its own test: the
    // channel list and the active mark of each profile depend on it, though the profile list
    // itself may be unchanged.
    if (!m_phoneRemoteLists || !same(m_phoneRemoteLists->fromProfiles, m_library->profiles())
        || m_phoneRemoteLists->fromActiveProfileID != m_library->activeProfileID()
        || !same(m_phoneRemoteLists->fromMosaicPresets, m_multiview->mosaicPresets())) {
        // Holding copies, and not just addresses, also keeps the old storage allocated. A new list
        // therefore cannot land on the same address with the same size and pass for the old one.
        // The last three members start empty and are filled below.
        PhoneRemoteLists lists { m_library->profiles(), m_library->activeProfileID(), m_multiview->mosaicPresets(), {},
            {}, {} };
        // Only the active profile's channels go to the phone. The size is known, so one allocation
        // is enough.
        lists.channels.reserve(profile.channels.size());
        for (const TVChannel &c : profile.channels)
            lists.channels.append({ int(c.channelNumber), c.name, c.isLiveChannel(), int(c.programs.size()) });
        for (const TVProfile &p : m_library->profiles())
            lists.profiles.append({ upperUuid(p.id), p.name, p.id == m_library->activeProfileID() });
        for (const MultiviewMosaicPreset &preset : m_multiview->mosaicPresets())
            lists.mosaics.append({ upperUuid(preset.id), preset.name, badgeLabel(preset.layout) });
        // Moved in only when complete. Snapshots that still hold the earlier lists keep them,
        // since the new lists have storage of their own.
        m_phoneRemoteLists = std::move(lists);
    }
    // Shared, not copied: the server tells an unchanged state by the lists'
    // identity without walking them.
    s.channels = m_phoneRemoteLists->channels;
    s.profiles = m_phoneRemoteLists->profiles;
    s.mosaics = m_phoneRemoteLists->mosaics;
    s.message = message;
    return s;
}

// Runs the one action whose word matches, then builds the state, so the answer already shows what
// the action changed. The reply becomes the state's message. It stays empty for actions that set
// no text, for a value that fails its check, and for an unknown word, which changes nothing.
PhoneRemoteStateSnapshot NimbTVViewModel::executePhoneRemoteCommand(const PhoneRemoteCommand &command)
{
    const QString &action = command.action;
    const QString &value = command.value;
    std::optional<QString> reply;
    if (action == QLatin1String("ch_up")) {
        zapChannel(1);
        reply = QStringLiteral("CH +");
    } else if (action == QLatin1String("ch_down")) {
        zapChannel(-1);
        reply = QStringLiteral("CH −");
    } else if (action == QLatin1String("ch_num")) {
        // Allows an optional sign and ASCII digits and nothing else, so "12a" or an empty value is
        // dropped before any conversion.
        static const QRegularExpression wholeNumber(QStringLiteral("^[+-]?[0-9]+$"));
        bool ok = false;
        // The pattern does not limit the length, so toInt's own check is still needed:
        // "99999999999" matches but does not fit an int, ok becomes false, and nothing is tuned.
        // Zero and negative numbers do pass on to tuneChannelNumber.
        const int number = wholeNumber.match(value).hasMatch() ? value.toInt(&ok) : 0;
        if (ok) {
            tuneChannelNumber(number);
            // Pads to at least two digits: 7 gives "CH 07", while 123 stays "CH 123".
            reply = QStringLiteral("CH %1").arg(number, 2, 10, QLatin1Char('0'));
        }
    } else if (action == QLatin1String("last")) {
        switchToLastChannel();
        reply = QStringLiteral("LAST");
    } else if (action == QLatin1String("surf")) {
        surfRandomChannel();
        reply = t(QStringLiteral("Surfing..."), QStringLiteral("Rastgele kanal"));
    } else if (action == QLatin1String("prev_prog")) {
        previousProgram();
    } else if (action == QLatin1String("next_prog")) {
        nextProgram();
    } else if (action == QLatin1String("restart")) {
        restartCurrentProgram();
    } else if (action == QLatin1String("play_pause")) {
        togglePlayPause();
    } else if (action == QLatin1String("vol_up") || action == QLatin1String("vol_down")) {
        adjustVolume(action == QLatin1String("vol_up") ? 0.1f : -0.1f);
        // The volume is read back after the change, so the reply shows what the slot holds now.
        // The cast cuts off the fraction: 0.456 gives "45%".
        reply = QString::number(int(m_primarySlot->volume() * 100.0f)) + QLatin1Char('%');
    } else if (action == QLatin1String("mute")) {
        toggleMute();
    } else if (action == QLatin1String("multiview")) {
        m_multiview->setMultiviewLayout(nextLayout(m_multiview->multiviewLayout()));
        // The layout is read back from the controller, so the reply names the one now in force and
        // not the one asked for.
        reply = QStringLiteral("Multiview ") + badgeLabel(m_multiview->multiviewLayout());
    } else if (action == QLatin1String("subtitles")) {
        toggleSubtitles();
        reply = m_settings.subtitlesEnabled ? QStringLiteral("CC ON") : QStringLiteral("CC OFF");
    } else if (action == QLatin1String("radio")) {
        toggleRadioMode();
        reply = m_settings.radioModeGlobal ? QStringLiteral("Radio ON") : QStringLiteral("Video");
    } else if (action == QLatin1String("sleep")) {
        m_chrome->cycleSleepTimer();
        // No badge means the timer is off, so the missing value is turned into words for the
        // phone.
        reply = m_chrome->sleepBadge().value_or(QStringLiteral("Sleep OFF"));
    } else if (action == QLatin1String("speed")) {
        cyclePlaybackRate();
        reply = formattedPlaybackSpeed();
    } else if (action == QLatin1String("snapshot")) {
        captureCurrentFramePNG();
        reply = QStringLiteral("📸 PNG");
    } else if (action == QLatin1String("profile_switch")) {
        // Text that is not a UUID gives a null id. Such a value is ignored and gets no reply.
        const QUuid id = QUuid::fromString(value);
        if (!id.isNull()) {
            // Leaving a locked profile asks its PIN on the computer.
            requestSwitchProfile(id);
            // Names the profile active at this moment. If the switch has not happened yet, because
            // a PIN is still awaited, that is the old profile's name.
            reply = m_library->activeProfile().name;
        }
    } else if (action == QLatin1String("like")) {
        likeCurrentProgram();
        reply = QStringLiteral("👍");
    } else if (action == QLatin1String("dislike")) {
        dislikeAndSkipCurrentProgram();
        reply = QStringLiteral("👎");
    } else if (action == QLatin1String("add_channel") || action == QLatin1String("add_live")) {
        // Both words add channels from the posted text and differ only in the live flag and the
        // reply's prefix. An empty value adds nothing and gets no reply.
        if (!value.isEmpty()) {
            const bool live = action == QLatin1String("add_live");
            m_library->addChannels(value, live, true);
            reply = (live ? QStringLiteral("LIVE: ") : QStringLiteral("+ ")) + value;
        }
    } else if (action == QLatin1String("autozap")) {
        m_chrome->cycleAutoZap();
        reply = m_chrome->autoZapBadge().value_or(QStringLiteral("Auto OFF"));
    } else if (action == QLatin1String("rec")) {
        // With 0 minutes the start message built in beginRecordingStream mentions no length.
        toggleDVRRecording(0);
        // The recorder's flag as the call returns: a start or stop that
        // settles later shows in the next state the page polls.
        reply = m_recorder && m_recorder->isRecording() ? QStringLiteral("● REC") : QStringLiteral("REC STOP");
    } else if (action == QLatin1String("mosaic_launch")) {
        const QUuid id = QUuid::fromString(value);
        // The null test sits inside the match, so a malformed id finds no preset at all, not even
        // one whose own id is null.
        const auto preset = std::find_if(m_multiview->mosaicPresets().cbegin(), m_multiview->mosaicPresets().cend(),
            [&](const MultiviewMosaicPreset &p) { return !id.isNull() && p.id == id; });
        if (preset != m_multiview->mosaicPresets().cend()) {
            // A copy, because launching may change the preset list, and the name is still needed
            // afterwards for the reply.
            const MultiviewMosaicPreset chosen = *preset;
            // Leaving a locked profile for it asks the PIN on the computer.
            m_multiview->launchMosaicPreset(chosen);
            reply = chosen.name;
        }
    }
    return buildPhoneRemoteSnapshot(reply);
}
