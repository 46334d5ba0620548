/*
 * Mirrors the player, channel and settings state a remote control shows and forwards its key
 * presses. Signals from the view model and its controllers lead to refresh(), which reads the
 * shown state anew into members and emits changed(). Commands go the other way, straight to the
 * view model or a controller, and do not touch the members themselves; the display follows when a
 * connected signal arrives. Play and mute signals belong to the focused player, so relinkPlayers()
 * moves those connections when the focus does. Without a view model refresh() sets defaults and
 * the commands do nothing.
 */
#include "SmartTVRemoteUIState.h"

#include "NimbProductPalette.h"
#include "NimbText.h"
#include "NimbTVViewModel.h"
#include "TVStageController.h"
#include "TVLibraryController.h"
#include "TVChromeUIState.h"
#include "TVComfortSettings.h"
#include "TVRecorderService.h"
#include "TVServicesController.h"
#include "TVSlotPlayer.h"
#include "WorldIPTVChannel.h"
#include "WorldIPTVCountry.h"
#include "TVMultiviewController.h"

namespace {

constexpr double volumeStep = 0.08;
constexpr int keypadKeyCount = 9;

} // namespace

SmartTVRemoteUIState::SmartTVRemoteUIState(QObject *parent)
    : QObject(parent), m_keypad(new NimbRecordListModel({"number", "hasChannel", "isCurrent", "tint", "help"}, this))
{
    refresh();
}

void SmartTVRemoteUIState::setViewModelObject(QObject *object)
{
    setViewModel(qobject_cast<NimbTVViewModel *>(object));
}

void SmartTVRemoteUIState::setViewModel(NimbTVViewModel *viewModel)
{
    if (!m_link.relink(viewModel))
        return;
    if (viewModel) {
        using VM = NimbTVViewModel;
        m_link.keep(connect(viewModel, &VM::languageChanged, this, &SmartTVRemoteUIState::refresh));
        for (const auto signal : {&TVStageController::activeWorldChannelChanged, &TVStageController::activeChannelChanged})
            m_link.keep(connect(viewModel->stage(), signal, this, &SmartTVRemoteUIState::refresh));
        m_link.keep(connect(viewModel->multiview(), &TVMultiviewController::multiviewLayoutChanged, this,
                            &SmartTVRemoteUIState::refresh));
        for (const auto signal : {&TVServicesController::settingsChanged, &TVServicesController::isPhoneRemoteRunningChanged})
            m_link.keep(connect(viewModel->services(), signal, this, &SmartTVRemoteUIState::refresh));
        for (const auto signal :
            { &TVLibraryController::profilesChanged, &TVLibraryController::activeProfileIDChanged })
            m_link.keep(connect(viewModel->library(), signal, this, &SmartTVRemoteUIState::refresh));
        for (const auto signal : {&TVChromeUIState::guideVisibleChanged, &TVChromeUIState::sleepPresetChanged})
            m_link.keep(connect(viewModel->chrome(), signal, this, &SmartTVRemoteUIState::refresh));
        // A focus change goes to relinkPlayers() and not to refresh(), because the play and mute
        // connections have to move to the new slot first.
        m_link.keep(connect(viewModel->multiview(), &TVMultiviewController::focusedPlayerSlotChanged, this,
                            &SmartTVRemoteUIState::relinkPlayers));
        // The recorder may be null, and then no connection is made; refresh() makes the same test
        // and reports no recording.
        if (viewModel->recorder())
            m_link.keep(connect(viewModel->recorder(), &TVRecorderService::isRecordingChanged, this,
                                &SmartTVRemoteUIState::refresh));
    }
    // relinkPlayers() ends with refresh(), so the members are current before viewModelChanged()
    // goes out. It runs for a null view model too, which drops the connections to the old player.
    relinkPlayers();
    emit viewModelChanged();
}

// Play/pause and mute follow whichever player has the focus.
void SmartTVRemoteUIState::relinkPlayers()
{
    // These connections are held apart from m_link because the focus can change while the view
    // model stays. Without the disconnect the former slot would keep calling refresh(), and a slot
    // that regains the focus would be connected twice.
    for (const QMetaObject::Connection &c : std::as_const(m_playerConnections))
        disconnect(c);
    m_playerConnections.clear();
    if (const NimbTVViewModel *vm = m_link.get()) {
        TVSlotPlayer *slot = vm->multiview()->focusedPlayerSlot();
        m_playerConnections << connect(slot, &TVSlotPlayer::isPlayingChanged, this, &SmartTVRemoteUIState::refresh)
                            << connect(slot, &TVSlotPlayer::isMutedChanged, this, &SmartTVRemoteUIState::refresh);
    }
    refresh();
}

NimbLanguage SmartTVRemoteUIState::language() const
{
    const NimbTVViewModel *vm = m_link.get();
    return vm ? vm->language() : NimbLanguage::en;
}

QString SmartTVRemoteUIState::languageCode() const
{
    // Without a view model the code is empty, while language() falls back to English.
    const NimbTVViewModel *vm = m_link.get();
    return vm ? vm->languageQml() : QString();
}

QString SmartTVRemoteUIState::channelLabel(const std::optional<QString> &worldCountryCode,
                                         const std::optional<qint64> &number)
{
    // A world channel wins even when a number is given too. The number is padded to two digits and
    // longer ones are not cut: 7 gives "CH 07" and 123 gives "CH 123".
    if (worldCountryCode)
        return WorldIPTVCountryHelper::flag(*worldCountryCode) + QStringLiteral(" WORLD");
    if (number)
        return QString::asprintf("CH %02lld", qlonglong(*number));
    return QStringLiteral("CH --");
}

QString SmartTVRemoteUIState::clipText(qint64 bufferMinutes, NimbLanguage language)
{
    const QString n = QString::number(bufferMinutes);
    return nimbText(QStringLiteral("Last ") + n + u'm', QStringLiteral("Son ") + n + QStringLiteral(" dk"), language);
}

QString SmartTVRemoteUIState::clipHelp(qint64 bufferMinutes, NimbLanguage language)
{
    const QString n = QString::number(bufferMinutes);
    return nimbText(QStringLiteral("Save Last ") + n + QStringLiteral(" Min Clip (Ctrl+Shift+B)"),
                    QStringLiteral("Son ") + n + QStringLiteral(" Dakikayı Kaydet (Ctrl+Shift+B)"), language);
}

QString SmartTVRemoteUIState::recordText() const
{
    // The recording state is the one stored by the last refresh(), while the language is read from
    // the view model at each call.
    return m_isRecording ? nimbText(QStringLiteral("Stop Recording"), QStringLiteral("Kaydı Durdur"), language())
                         : nimbText(QStringLiteral("Record Broadcast"), QStringLiteral("Yayını Kaydet"), language());
}

QList<QVariantMap> SmartTVRemoteUIState::keypadKeys(const QList<TVChannel> &channels,
                                                  const std::optional<TVChannel> &active)
{
    QList<QVariantMap> keys;
    for (int n = 1; n <= keypadKeyCount; ++n) {
        // Key n stands for the channel at list position n - 1, whereas isCurrent compares the
        // active channel's own number. With 3 channels, keys 1 to 3 get a tint and a help text and
        // keys 4 to 9 get white and an empty help; the list still has nine entries. The size test
        // also guards both at(n - 1) calls below.
        const bool hasChannel = n <= channels.size();
        const bool isCurrent = active && active->channelNumber == n;
        const QColor tint = hasChannel ? nimbColorFromHexString(channels.at(n - 1).accentHex) : QColor(Qt::white);
        const QString help = hasChannel ? QString::asprintf("CH %02d", n) + QStringLiteral(" · ") + channels.at(n - 1).name
                                        : QString();
        keys << QVariantMap{{QStringLiteral("number"), n},
                            {QStringLiteral("hasChannel"), hasChannel},
                            {QStringLiteral("isCurrent"), isCurrent},
                            {QStringLiteral("tint"), tint},
                            {QStringLiteral("help"), help}};
    }
    return keys;
}

void SmartTVRemoteUIState::refresh()
{
    const NimbTVViewModel *vm = m_link.get();
    const std::optional<TVChannel> active = vm ? vm->stage()->activeChannel() : std::nullopt;
    const std::optional<WorldIPTVChannel> world = vm ? vm->stage()->activeWorldChannel() : std::nullopt;

    // The accent follows the active channel even while a world channel is set, unlike the label
    // and title below, where the world channel comes first.
    m_accent = active ? nimbColorFromHexString(active->accentHex)
                      : NimbPalette::accentColor(NimbProductPalette::deepIndigo);
    m_channelLabelIsWorld = world.has_value();
    m_channelLabel = channelLabel(world ? std::optional(world->countryCode) : std::nullopt,
                                  active ? std::optional(active->channelNumber) : std::nullopt);
    // A world channel counts as live without a further test; a profile channel is asked.
    m_showsLiveDot = world || (active && active->isLiveChannel());
    m_title = world ? world->name
        : active    ? active->name
                    : nimbText(QStringLiteral("No Channel"), QStringLiteral("Kanal Yok"), language());
    m_layout = vm ? vm->multiview()->multiviewLayout() : MultiviewLayout::single;
    // The badge is derived from m_layout, so it has to come after the line that sets it.
    m_layoutBadge = layoutLabel(m_layout);
    const TVSlotPlayer *slot = vm ? vm->multiview()->focusedPlayerSlot() : nullptr;
    // With a null slot play and mute both read false.
    m_isPlaying = slot && slot->isPlaying();
    m_isMuted = slot && slot->isMuted();
    m_isGuideVisible = vm && vm->chrome()->isGuideVisible();
    m_subtitlesEnabled = vm && vm->services()->settings().subtitlesEnabled;
    m_radioModeEnabled = vm && vm->services()->settings().radioModeGlobal;
    m_sleepTimerOn = vm && vm->chrome()->sleepPreset() != SleepTimerPreset::off;
    m_isPhoneRemoteRunning = vm && vm->services()->isPhoneRemoteRunning();
    m_isRecording = vm && vm->recorder() && vm->recorder()->isRecording();
    m_bufferMinutes = vm ? vm->services()->settings().timeshiftBufferMinutes : 5;
    // The keypad rows are replaced before changed() is emitted, so a slot on changed() finds rows
    // and members in the same state.
    m_keypad->setRecords(keypadKeys(vm ? vm->library()->activeProfile().channels : QList<TVChannel>(), active));
    emit changed();
}

void SmartTVRemoteUIState::openPhoneRemote()
{
    NimbTVViewModel *vm = m_link.get();
    if (!vm)
        return;
    vm->setSelectedSidebarTab(TVSidebarTab::phone);
    vm->chrome()->setSidebarVisible(true);
    // An already running phone remote is left as it is; the sidebar tab is opened in both cases.
    if (!vm->services()->isPhoneRemoteRunning())
        vm->services()->startPhoneRemote();
}

void SmartTVRemoteUIState::close()
{
    if (NimbTVViewModel *vm = m_link.get())
        vm->chrome()->setRemoteVisible(false);
}

void SmartTVRemoteUIState::volumeUp()
{
    if (NimbTVViewModel *vm = m_link.get())
        vm->adjustVolume(volumeStep);
}

void SmartTVRemoteUIState::volumeDown()
{
    if (NimbTVViewModel *vm = m_link.get())
        vm->adjustVolume(-volumeStep);
}

void SmartTVRemoteUIState::previousProgram()
{
    if (NimbTVViewModel *vm = m_link.get())
        vm->stage()->previousProgram();
}

void SmartTVRemoteUIState::nextProgram()
{
    if (NimbTVViewModel *vm = m_link.get())
        vm->stage()->nextProgram();
}

void SmartTVRemoteUIState::togglePlayPause()
{
    if (NimbTVViewModel *vm = m_link.get())
        vm->togglePlayPause();
}

void SmartTVRemoteUIState::channelUp()
{
    if (NimbTVViewModel *vm = m_link.get())
        vm->stage()->zapChannel(1);
}

void SmartTVRemoteUIState::channelDown()
{
    if (NimbTVViewModel *vm = m_link.get())
        vm->stage()->zapChannel(-1);
}

void SmartTVRemoteUIState::lastChannel()
{
    if (NimbTVViewModel *vm = m_link.get())
        vm->stage()->switchToLastChannel();
}

void SmartTVRemoteUIState::toggleGuide()
{
    // The current value is read from the chrome and not from m_isGuideVisible, so the toggle does
    // not depend on the last refresh().
    if (NimbTVViewModel *vm = m_link.get())
        vm->chrome()->setGuideVisible(!vm->chrome()->isGuideVisible());
}

void SmartTVRemoteUIState::nextMultiviewLayout()
{
    // The step is taken from the controller's present layout; its multiviewLayoutChanged signal
    // then updates the badge through refresh().
    if (NimbTVViewModel *vm = m_link.get())
        vm->multiview()->setMultiviewLayout(nextLayout(vm->multiview()->multiviewLayout()));
}

void SmartTVRemoteUIState::toggleSubtitles()
{
    if (NimbTVViewModel *vm = m_link.get())
        vm->services()->toggleSubtitles();
}

void SmartTVRemoteUIState::toggleRadioMode()
{
    if (NimbTVViewModel *vm = m_link.get())
        vm->services()->toggleRadioMode();
}

void SmartTVRemoteUIState::cycleSleepTimer()
{
    if (NimbTVViewModel *vm = m_link.get())
        vm->chrome()->cycleSleepTimer();
}

void SmartTVRemoteUIState::likeProgram()
{
    if (NimbTVViewModel *vm = m_link.get())
        vm->services()->likeCurrentProgram();
}

void SmartTVRemoteUIState::surfRandom()
{
    if (NimbTVViewModel *vm = m_link.get())
        vm->stage()->surfRandomChannel();
}

void SmartTVRemoteUIState::toggleMute()
{
    if (NimbTVViewModel *vm = m_link.get()) {
        TVSlotPlayer *slot = vm->multiview()->focusedPlayerSlot();
        // Only the focused slot is muted or unmuted. Its isMutedChanged signal, connected in
        // relinkPlayers(), brings the new state into m_isMuted.
        slot->setMuted(!slot->isMuted());
    }
}

void SmartTVRemoteUIState::skipAndHide()
{
    if (NimbTVViewModel *vm = m_link.get())
        vm->services()->dislikeAndSkipCurrentProgram();
}

void SmartTVRemoteUIState::toggleRecording()
{
    if (NimbTVViewModel *vm = m_link.get())
        vm->services()->toggleDVRRecording(0);
}

void SmartTVRemoteUIState::rewind15()
{
    if (NimbTVViewModel *vm = m_link.get())
        vm->stage()->rewindBroadcast(15);
}

void SmartTVRemoteUIState::saveClip()
{
    // No clip length is passed from here; the minutes in clipText() and clipHelp() are label text
    // only.
    if (NimbTVViewModel *vm = m_link.get())
        vm->stage()->saveReplayClip();
}

void SmartTVRemoteUIState::tuneNumber(int number)
{
    // The number is passed on as it comes, so a key whose hasChannel is false reaches the stage as
    // well.
    if (NimbTVViewModel *vm = m_link.get())
        vm->stage()->tuneChannelNumber(number);
}
