/*
 * Backs an on-screen TV remote with a snapshot of the playback, channel, layout and service state,
 * and forwards button presses to the view model and its controllers. The linked signals lead to
 * refresh, which reads the whole snapshot again and emits changed. Play and mute signals belong to
 * one player slot, so their connections are kept in a separate list and rebuilt when the focus
 * moves. The button methods do nothing without a view model and leave the snapshot alone, so a
 * press becomes visible through the signals it causes.
 */
#include "SmartTVRemoteState.h"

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
// Keys are numbered from 1 up to and including this value.
constexpr int keypadKeyCount = 9;

} // namespace

// The keypad model is created in the initializer list because refresh, called in the body, already
// fills it. Its role names must match the keys written by keypadKeys.
SmartTVRemoteState::SmartTVRemoteState(QObject *parent)
    : QObject(parent), m_keypad(new NimbRecordListModel({"number", "hasChannel", "isCurrent", "tint", "help"}, this))
{
    // Gives the fields their unlinked values at once: the label "CH --", the title "No Channel"
    // and nine keys without a channel.
    refresh();
}

void SmartTVRemoteState::setViewModelObject(QObject *object)
{
    // An object of another type becomes null here and so unlinks the current view model.
    setViewModel(qobject_cast<NimbTVViewModel *>(object));
}

void SmartTVRemoteState::setViewModel(NimbTVViewModel *viewModel)
{
    // A false result means the link needs no work, so the existing connections stay as they are
    // and aren't doubled.
    if (!m_link.relink(viewModel))
        return;
    if (viewModel) {
        using VM = NimbTVViewModel;
        m_link.keep(connect(viewModel, &VM::languageChanged, this, &SmartTVRemoteState::refresh));
        // The stage, multiview, services, library and chrome controllers are used without a null
        // check here and in refresh, so a linked view model must already have them. Only the
        // recorder is treated as optional.
        for (const auto signal : {&TVStageController::activeWorldChannelChanged, &TVStageController::activeChannelChanged})
            m_link.keep(connect(viewModel->stage(), signal, this, &SmartTVRemoteState::refresh));
        m_link.keep(connect(viewModel->multiview(), &TVMultiviewController::multiviewLayoutChanged, this,
                            &SmartTVRemoteState::refresh));
        for (const auto signal : {&TVServicesController::settingsChanged, &TVServicesController::isPhoneRemoteRunningChanged})
            m_link.keep(connect(viewModel->services(), signal, this, &SmartTVRemoteState::refresh));
        for (const auto signal :
            { &TVLibraryController::profilesChanged, &TVLibraryController::activeProfileIDChanged })
            m_link.keep(connect(viewModel->library(), signal, this, &SmartTVRemoteState::refresh));
        for (const auto signal : {&TVChromeUIState::guideVisibleChanged, &TVChromeUIState::sleepPresetChanged})
            m_link.keep(connect(viewModel->chrome(), signal, this, &SmartTVRemoteState::refresh));
        // A focus change goes to relinkPlayers rather than refresh, since the play and mute
        // signals must then come from another slot.
        m_link.keep(connect(viewModel->multiview(), &TVMultiviewController::focusedPlayerSlotChanged, this,
                            &SmartTVRemoteState::relinkPlayers));
        if (viewModel->recorder())
            m_link.keep(connect(viewModel->recorder(), &TVRecorderService::isRecordingChanged, this,
                                &SmartTVRemoteState::refresh));
    }
    // This also runs when the view model is null, to drop the old player's connections. It ends in
    // refresh, so the snapshot is current before viewModelChanged is emitted.
    relinkPlayers();
    emit viewModelChanged();
}

// Play/pause and mute follow whichever player has the focus.
void SmartTVRemoteState::relinkPlayers()
{
    // The old connections go first; otherwise a player that lost the focus would still trigger
    // refreshes, and repeated calls would stack up duplicates. The const view keeps the loop from
    // detaching the shared list.
    for (const QMetaObject::Connection &c : std::as_const(m_playerConnections))
        disconnect(c);
    m_playerConnections.clear();
    if (const NimbTVViewModel *vm = m_link.get()) {
        TVSlotPlayer *slot = vm->multiview()->focusedPlayerSlot();
        m_playerConnections << connect(slot, &TVSlotPlayer::isPlayingChanged, this, &SmartTVRemoteState::refresh)
                            << connect(slot, &TVSlotPlayer::isMutedChanged, this, &SmartTVRemoteState::refresh);
    }
    // The newly focused player may differ in play or mute state without sending a signal, so its
    // values are read right away.
    refresh();
}

NimbLanguage SmartTVRemoteState::language() const
{
    const NimbTVViewModel *vm = m_link.get();
    // Texts fall back to English while no view model is linked.
    return vm ? vm->language() : NimbLanguage::en;
}

QString SmartTVRemoteState::languageCode() const
{
    const NimbTVViewModel *vm = m_link.get();
    return vm ? vm->languageQml() : QString();
}

QString SmartTVRemoteState::channelLabel(const std::optional<QString> &worldCountryCode,
                                         const std::optional<qint64> &number)
{
    // A world channel takes precedence even when a number is given as well. Otherwise the number
    // is padded to two digits: 7 gives "CH 07" and 123 gives "CH 123".
    if (worldCountryCode)
        return WorldIPTVCountryHelper::flag(*worldCountryCode) + QStringLiteral(" WORLD");
    if (number)
        return QString::asprintf("CH %02lld", qlonglong(*number));
    return QStringLiteral("CH --");
}

QString SmartTVRemoteState::layoutBadge(MultiviewLayout layout)
{
    return badgeLabel(layout);
}

MultiviewLayout SmartTVRemoteState::nextLayout(MultiviewLayout layout)
{
    // The order is single, dual, quad and back to single. With no default case, a compiler can
    // warn when a new layout is added but not handled here.
    switch (layout) {
    case MultiviewLayout::single:
        return MultiviewLayout::dual;
    case MultiviewLayout::dual:
        return MultiviewLayout::quad;
    case MultiviewLayout::quad:
        return MultiviewLayout::single;
    }
    // Reached only for a value outside the listed layouts.
    return MultiviewLayout::single;
}

QString SmartTVRemoteState::clipText(qint64 bufferMinutes, NimbLanguage language)
{
    const QString n = QString::number(bufferMinutes);
    // A buffer of 5 gives "Last 5m" in English and "Son 5 dk" in Turkish.
    return nimbText(QStringLiteral("Last ") + n + u'm', QStringLiteral("Son ") + n + QStringLiteral(" dk"), language);
}

QString SmartTVRemoteState::clipHelp(qint64 bufferMinutes, NimbLanguage language)
{
    const QString n = QString::number(bufferMinutes);
    return nimbText(QStringLiteral("Save Last ") + n + QStringLiteral(" Min Clip (Ctrl+Shift+B)"),
                    QStringLiteral("Son ") + n + QStringLiteral(" Dakikayı Kaydet (Ctrl+Shift+B)"), language);
}

QString SmartTVRemoteState::recordText() const
{
    // The label names what the next press will do, so it offers to stop while a recording runs.
    return m_isRecording ? nimbText(QStringLiteral("Stop Recording"), QStringLiteral("Kaydı Durdur"), language())
                         : nimbText(QStringLiteral("Record Broadcast"), QStringLiteral("Yayını Kaydet"), language());
}

// Returns a row for each key whether or not a channel exists, so the pad keeps its shape. With
// three channels, keys 1 to 3 carry a tint and help text such as "CH 02 · name", while 4 to 9 are
// white with empty help.
QList<QVariantMap> SmartTVRemoteState::keypadKeys(const QList<TVChannel> &channels,
                                                  const std::optional<TVChannel> &active)
{
    QList<QVariantMap> keys;
    for (int n = 1; n <= keypadKeyCount; ++n) {
        // Key n stands for list position n - 1. This flag guards both at() calls below against
        // reading past the end.
        const bool hasChannel = n <= channels.size();
        // Compares the active channel's own number with the key, not its position in the list.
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

void SmartTVRemoteState::refresh()
{
    const NimbTVViewModel *vm = m_link.get();
    const std::optional<TVChannel> active = vm ? vm->stage()->activeChannel() : std::nullopt;
    const std::optional<WorldIPTVChannel> world = vm ? vm->stage()->activeWorldChannel() : std::nullopt;

    // The accent comes from the active profile channel; with none, a fixed palette colour is used,
    // also while a world channel plays.
    m_accent = active ? nimbColorFromHexString(active->accentHex)
                      : NimbPalette::accentColor(NimbProductPalette::deepIndigo);
    m_channelLabelIsWorld = world.has_value();
    // An empty country code means no world channel is active and lets the number decide. The title
    // below follows the same order: world, then profile channel, then "No Channel".
    m_channelLabel = channelLabel(world ? std::optional(world->countryCode) : std::nullopt,
                                  active ? std::optional(active->channelNumber) : std::nullopt);
    // A world channel always shows the dot, while a profile channel has to report itself as live.
    m_showsLiveDot = world || (active && active->isLiveChannel());
    m_title = world ? world->name
        : active    ? active->name
                    : nimbText(QStringLiteral("No Channel"), QStringLiteral("Kanal Yok"), language());
    m_layout = vm ? vm->multiview()->multiviewLayout() : MultiviewLayout::single;
    m_layoutBadge = layoutBadge(m_layout);
    // With no slot, both the playing and muted flags below become false.
    const TVSlotPlayer *slot = vm ? vm->multiview()->focusedPlayerSlot() : nullptr;
    m_isPlaying = slot && slot->isPlaying();
    m_isMuted = slot && slot->isMuted();
    m_isGuideVisible = vm && vm->chrome()->isGuideVisible();
    m_subtitlesEnabled = vm && vm->services()->settings().subtitlesEnabled;
    m_radioModeEnabled = vm && vm->services()->settings().radioModeGlobal;
    m_sleepTimerOn = vm && vm->chrome()->sleepPreset() != SleepTimerPreset::off;
    m_isPhoneRemoteRunning = vm && vm->services()->isPhoneRemoteRunning();
    m_isRecording = vm && vm->recorder() && vm->recorder()->isRecording();
    // Without a view model the clip texts still need a number, and 5 fills in.
    m_bufferMinutes = vm ? vm->services()->settings().timeshiftBufferMinutes : 5;
    // The keypad gets its rows before changed is emitted, so listeners see keys and labels from
    // the same pass.
    m_keypad->setRecords(keypadKeys(vm ? vm->library()->activeProfile().channels : QList<TVChannel>(), active));
    emit changed();
}

void SmartTVRemoteState::openPhoneRemote()
{
    NimbTVViewModel *vm = m_link.get();
    if (!vm)
        return;
    vm->setSelectedSidebarTab(TVSidebarTab::phone);
    vm->chrome()->setSidebarVisible(true);
    // The start is skipped when the phone remote already runs, so pressing again just brings its
    // tab back into view.
    if (!vm->services()->isPhoneRemoteRunning())
        vm->services()->startPhoneRemote();
}

void SmartTVRemoteState::close()
{
    if (NimbTVViewModel *vm = m_link.get())
        vm->chrome()->setRemoteVisible(false);
}

// Up and down pass the same step with opposite signs, so this class does no limiting of the volume
// itself.
void SmartTVRemoteState::volumeUp()
{
    if (NimbTVViewModel *vm = m_link.get())
        vm->adjustVolume(volumeStep);
}

void SmartTVRemoteState::volumeDown()
{
    if (NimbTVViewModel *vm = m_link.get())
        vm->adjustVolume(-volumeStep);
}

void SmartTVRemoteState::previousProgram()
{
    if (NimbTVViewModel *vm = m_link.get())
        vm->stage()->previousProgram();
}

void SmartTVRemoteState::nextProgram()
{
    if (NimbTVViewModel *vm = m_link.get())
        vm->stage()->nextProgram();
}

void SmartTVRemoteState::togglePlayPause()
{
    // The toggle goes through the view model, although the displayed play state is read from the
    // focused slot.
    if (NimbTVViewModel *vm = m_link.get())
        vm->togglePlayPause();
}

// Up passes 1 and channelDown passes -1; what happens at either end of the list is left to the
// stage.
void SmartTVRemoteState::channelUp()
{
    if (NimbTVViewModel *vm = m_link.get())
        vm->stage()->zapChannel(1);
}

void SmartTVRemoteState::channelDown()
{
    if (NimbTVViewModel *vm = m_link.get())
        vm->stage()->zapChannel(-1);
}

void SmartTVRemoteState::lastChannel()
{
    if (NimbTVViewModel *vm = m_link.get())
        vm->stage()->switchToLastChannel();
}

void SmartTVRemoteState::toggleGuide()
{
    // The current value is read from the controller rather than from m_isGuideVisible, so the
    // toggle doesn't depend on how recent the snapshot is.
    if (NimbTVViewModel *vm = m_link.get())
        vm->chrome()->setGuideVisible(!vm->chrome()->isGuideVisible());
}

void SmartTVRemoteState::nextMultiviewLayout()
{
    // Steps on from the controller's present layout, and multiviewLayoutChanged then brings the
    // new badge back through refresh.
    if (NimbTVViewModel *vm = m_link.get())
        vm->multiview()->setMultiviewLayout(nextLayout(vm->multiview()->multiviewLayout()));
}

void SmartTVRemoteState::toggleSubtitles()
{
    if (NimbTVViewModel *vm = m_link.get())
        vm->services()->toggleSubtitles();
}

void SmartTVRemoteState::toggleRadioMode()
{
    if (NimbTVViewModel *vm = m_link.get())
        vm->services()->toggleRadioMode();
}

void SmartTVRemoteState::cycleSleepTimer()
{
    if (NimbTVViewModel *vm = m_link.get())
        vm->chrome()->cycleSleepTimer();
}

void SmartTVRemoteState::likeProgram()
{
    if (NimbTVViewModel *vm = m_link.get())
        vm->services()->likeCurrentProgram();
}

void SmartTVRemoteState::surfRandom()
{
    if (NimbTVViewModel *vm = m_link.get())
        vm->stage()->surfRandomChannel();
}

void SmartTVRemoteState::toggleMute()
{
    if (NimbTVViewModel *vm = m_link.get()) {
        // The slot is looked up at the moment of the press, so mute acts on the player focused
        // now. Its isMutedChanged signal is already connected by relinkPlayers.
        TVSlotPlayer *slot = vm->multiview()->focusedPlayerSlot();
        slot->setMuted(!slot->isMuted());
    }
}

void SmartTVRemoteState::skipAndHide()
{
    if (NimbTVViewModel *vm = m_link.get())
        vm->services()->dislikeAndSkipCurrentProgram();
}

void SmartTVRemoteState::toggleRecording()
{
    if (NimbTVViewModel *vm = m_link.get())
        vm->services()->toggleDVRRecording(0);
}

void SmartTVRemoteState::rewind15()
{
    if (NimbTVViewModel *vm = m_link.get())
        vm->stage()->rewindBroadcast(15);
}

void SmartTVRemoteState::saveClip()
{
    if (NimbTVViewModel *vm = m_link.get())
        vm->stage()->saveReplayClip();
}

// The number is passed on unchecked, even for a key without a channel; the stage decides what to
// do with it.
void SmartTVRemoteState::tuneNumber(int number)
{
    if (NimbTVViewModel *vm = m_link.get())
        vm->stage()->tuneChannelNumber(number);
}
