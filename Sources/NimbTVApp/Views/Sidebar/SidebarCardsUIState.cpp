/*
 * Turns view-model state into the rows, labels and flags the sidebar cards show, and passes taps
 * back as view-model calls. Linking a view model connects its signals and those of its library,
 * services and chrome objects; they rebuild the two row models where needed and then emit changed,
 * upon which bindings read the getters again. The actions update no row or label themselves, so
 * the display follows only once the view model signals a change. Wording and visibility rules sit
 * in static functions that work from their arguments alone.
 */
#include "SidebarCardsUIState.h"

#include "NimbText.h"
#include "NimbTVViewModel.h"
#include "TVChromeUIState.h"
#include "TVLibraryController.h"
#include "TVServicesController.h"
#include "TVSlotPlayer.h"

namespace {

// The pills appear in this order. A preset that is not listed gets no pill, and while it is the
// current one no pill is selected.
const QList<AutoZapPreset> kPillOrder = {AutoZapPreset::off,       AutoZapPreset::minutes5,  AutoZapPreset::minutes10,
                                         AutoZapPreset::minutes15, AutoZapPreset::minutes30, AutoZapPreset::endOfProgram};

} // namespace

// Both row models are children of this object and live as long as it does. The pills are filled at
// once because they need no view model: the language falls back to the current one and Off is
// selected. The chips stay empty until groups are known.
SidebarCardsUIState::SidebarCardsUIState(QObject *parent)
    : QObject(parent),
      m_groupChips(new NimbRecordListModel({"title", "group", "isSelected"}, this)),
      m_autoZapPills(new NimbRecordListModel({"preset", "label", "isSelected"}, this))
{
    refreshPills();
}

void SidebarCardsUIState::setViewModelObject(QObject *object)
{
    // The cast gives null for an object of another type, so assigning one unlinks the current view
    // model.
    setViewModel(qobject_cast<NimbTVViewModel *>(object));
}

void SidebarCardsUIState::setViewModel(NimbTVViewModel *viewModel)
{
    // The refreshes below read through m_link, so it must be relinked before them. When relink
    // returns false, nothing is connected, rebuilt or emitted.
    if (!m_link.relink(viewModel))
        return;
    if (viewModel) {
        using VM = NimbTVViewModel;
        // The chips are rebuilt before changed goes out, because showsGroupChips counts the rows
        // and is read again on that signal.
        const auto refreshCards = [this] {
            refreshChips();
            emit changed();
        };
        // A braced list in a range-for needs elements of one type, so each loop holds signals of a
        // single class with the same signature.
        for (const auto signal : {&VM::selectedCategoryGroupChanged, &VM::canToggleSecondScreenChanged})
            m_link.keep(connect(viewModel, signal, this, refreshCards));
        for (const auto signal : {&TVLibraryController::availableCategoryGroupsChanged,
                                  &TVLibraryController::iptvChannelCountChanged,
                                  &TVLibraryController::deadIPTVChannelCountChanged})
            m_link.keep(connect(viewModel->library(), signal, this, refreshCards));
        // None of these signals affects a chip or a pill, so they are forwarded to changed without
        // rebuilding rows.
        for (const auto signal : {&VM::isSecondScreenModeActiveChanged, &VM::isAudioOutputPickerActiveChanged,
                                  &VM::connectedGamepadNameChanged})
            m_link.keep(connect(viewModel, signal, this, &SidebarCardsUIState::changed));
        m_link.keep(connect(viewModel->services(), &TVServicesController::isCheckingIPTVHealthChanged, this,
                            &SidebarCardsUIState::changed));
        m_link.keep(connect(viewModel->chrome(), &TVChromeUIState::autoZapRemainingSecondsChanged, this,
                            &SidebarCardsUIState::changed));
        // A language change alters the All chip and the Off and End pills, while a preset change
        // moves the selected pill. Both are stored in rows, so emitting changed alone would leave
        // the old ones on show.
        const auto refreshAll = [this] {
            refreshPills();
            refreshChips();
            emit changed();
        };
        m_link.keep(connect(viewModel, &VM::languageChanged, this, refreshAll));
        m_link.keep(connect(viewModel->chrome(), &TVChromeUIState::autoZapPresetChanged, this, refreshAll));
    }
    // Runs for a null view model too: the chips are emptied and the pills return to Off. Rows are
    // replaced before the signals so that readers find them up to date.
    refreshPills();
    refreshChips();
    emit viewModelChanged();
    emit changed();
}

NimbLanguage SidebarCardsUIState::language() const
{
    return viewModel() ? viewModel()->language() : NimbLanguage::current();
}

void SidebarCardsUIState::refreshPills()
{
    // Exactly one pill matches if the current preset is in kPillOrder. The row carries the raw
    // value because setAutoZap takes an int.
    const AutoZapPreset current = viewModel() ? viewModel()->chrome()->autoZapPreset() : AutoZapPreset::off;
    QList<QVariantMap> rows;
    for (const AutoZapPreset preset : kPillOrder)
        rows.append({{QStringLiteral("preset"), rawValue(preset)},
                     {QStringLiteral("label"), autoZapPillLabel(preset, language())},
                     {QStringLiteral("isSelected"), preset == current}});
    m_autoZapPills->setRecords(rows);
}

void SidebarCardsUIState::refreshChips()
{
    QList<QVariantMap> rows;
    if (NimbTVViewModel *vm = viewModel()) {
        const QStringList groups = vm->library()->availableCategoryGroups();
        const std::optional<QString> highlighted = highlightedChip(vm->selectedCategoryGroup(), groups);
        // The All row is added only next to real groups. One group therefore gives two rows,
        // enough for showsGroupChips, while no groups give an empty model.
        if (!groups.isEmpty())
            rows.append({{QStringLiteral("title"), nimbText(QStringLiteral("All"), QStringLiteral("Tümü"), language())},
                         {QStringLiteral("group"), QString()},
                         {QStringLiteral("isSelected"), !highlighted}});
        // Chips compare exactly, unlike highlightedChip. With the group "Sports" and the selection
        // "sports", All is not selected and neither is the Sports chip.
        for (const QString &group : groups)
            rows.append({{QStringLiteral("title"), group},
                         {QStringLiteral("group"), group},
                         {QStringLiteral("isSelected"), highlighted && *highlighted == group}});
    }
    m_groupChips->setRecords(rows);
}

// Groups alone are enough for the card, while showsHealthRow needs channels: 3 groups and 0
// channels show the card without its health row.
bool SidebarCardsUIState::healthCardShown(int groupCount, int iptvChannelCount)
{
    return groupCount > 0 || iptvChannelCount > 0;
}

std::optional<QString> SidebarCardsUIState::highlightedChip(const std::optional<QString> &selected,
                                                          const QStringList &groups)
{
    if (!selected || !groups.contains(selected->trimmed(), Qt::CaseInsensitive))
        return std::nullopt;
    // The selection is returned as it was given, not trimmed or replaced by the spelling found in
    // groups.
    return selected;
}

QString SidebarCardsUIState::cleanLabel(int deadCount, NimbLanguage language)
{
    // Zero and negative counts both give the empty text that hides the button.
    if (deadCount < 1)
        return {};
    return nimbText(QStringLiteral("Clean"), QStringLiteral("Temizle"), language) + QStringLiteral(" (")
        + QString::number(deadCount) + u')';
}

QString SidebarCardsUIState::autoZapPillLabel(AutoZapPreset preset, NimbLanguage language)
{
    switch (preset) {
    case AutoZapPreset::off:
        return nimbText(QStringLiteral("Off"), QStringLiteral("Kapalı"), language);
    case AutoZapPreset::minutes5:
        return QStringLiteral("5m");
    case AutoZapPreset::minutes10:
        return QStringLiteral("10m");
    case AutoZapPreset::minutes15:
        return QStringLiteral("15m");
    case AutoZapPreset::minutes30:
        return QStringLiteral("30m");
    case AutoZapPreset::endOfProgram:
        return nimbText(QStringLiteral("End"), QStringLiteral("Son"), language);
    }
    // Reached only by a value outside the cases above, such as an int cast to the enum. Leaving
    // out a default lets compilers warn when a new preset has no label.
    return {};
}

QString SidebarCardsUIState::secondScreenLabel(bool isActive, NimbLanguage language)
{
    // The text names what a press will do, not the present state, so an active second screen
    // offers the return.
    return isActive ? nimbText(QStringLiteral("Return to This Computer"), QStringLiteral("Bu Bilgisayara Geri Al"),
                               language)
                    : nimbText(QStringLiteral("Throw to 2nd Screen"), QStringLiteral("2. Ekrana Gönder"), language);
}

QString SidebarCardsUIState::gamepadStatus(const std::optional<QString> &gamepadName, NimbLanguage language)
{
    // Presence of the optional decides, not its text: an empty name still reads as connected, in
    // step with isGamepadConnected.
    if (gamepadName)
        return nimbText(QStringLiteral("Gamepad Active: "), QStringLiteral("Oyun Kumandası Bağlı: "), language)
            + *gamepadName;
    return nimbText(QStringLiteral("PS5 / Xbox Gamepad Ready"), QStringLiteral("PS5 / Xbox Oyun Kumandası Hazır"),
                    language);
}

bool SidebarCardsUIState::showsHealthCard() const
{
    return viewModel()
        && healthCardShown(int(viewModel()->library()->availableCategoryGroups().size()), viewModel()->library()->iptvChannelCount());
}

bool SidebarCardsUIState::showsHealthRow() const
{
    return viewModel() && viewModel()->library()->iptvChannelCount() > 0;
}

bool SidebarCardsUIState::isCheckingHealth() const
{
    return viewModel() && viewModel()->services()->isCheckingIPTVHealth();
}

QString SidebarCardsUIState::cleanButtonText() const
{
    return viewModel() ? cleanLabel(viewModel()->library()->deadIPTVChannelCount(), language()) : QString();
}

QString SidebarCardsUIState::autoZapBadgeText() const
{
    // A missing badge becomes the empty text, which the card takes as no badge.
    return viewModel() ? viewModel()->chrome()->autoZapBadge().value_or(QString()) : QString();
}

bool SidebarCardsUIState::canToggleSecondScreen() const
{
    return viewModel() && viewModel()->canToggleSecondScreen();
}

QString SidebarCardsUIState::secondScreenButtonText() const
{
    return secondScreenLabel(viewModel() && viewModel()->isSecondScreenModeActive(), language());
}

QString SidebarCardsUIState::secondScreenSymbol() const
{
    // Uses the same condition as secondScreenButtonText; the two must change together or the
    // symbol would contradict the label.
    return viewModel() && viewModel()->isSecondScreenModeActive() ? QStringLiteral("arrow.uturn.backward")
                                                                  : QStringLiteral("rectangle.inset.bottomright.filled");
}

bool SidebarCardsUIState::isGamepadConnected() const
{
    return viewModel() && viewModel()->connectedGamepadName().has_value();
}

QString SidebarCardsUIState::gamepadStatusText() const
{
    return gamepadStatus(viewModel() ? viewModel()->connectedGamepadName() : std::nullopt, language());
}

void SidebarCardsUIState::selectGroup(const QString &group)
{
    // The empty text carried by the All row becomes no selection. The highlight moves later, when
    // selectedCategoryGroupChanged rebuilds the chips.
    if (NimbTVViewModel *vm = viewModel())
        vm->setSelectedCategoryGroup(group.isEmpty() ? std::nullopt : std::optional<QString>(group));
}

void SidebarCardsUIState::setAutoZap(int presetRaw)
{
    // The raw value is handed on without a range check here, and the pills follow through
    // autoZapPresetChanged.
    if (NimbTVViewModel *vm = viewModel())
        vm->chrome()->setAutoZap(presetRaw);
}

void SidebarCardsUIState::toggleSecondScreen()
{
    if (NimbTVViewModel *vm = viewModel())
        vm->requestSecondScreenToggle();
}

void SidebarCardsUIState::toggleAudioOutputPicker()
{
    if (NimbTVViewModel *vm = viewModel())
        vm->toggleAudioOutputPicker();
}
