/*
 * Supplies the sidebar's cards with category chips, auto-zap pills, and the texts and flags for
 * channel health, the second screen and the gamepad. Chips and pills are stored rows that
 * refreshChips and refreshPills rebuild, while the other values are computed on read and rely on
 * the changed signal. setViewModel decides which view model signal needs which of the two. The
 * wording and visibility rules are functions of their arguments, and the getters feed them from
 * the view model. Actions go straight to the view model, and the cards follow through its signals.
 */
#include "SidebarCardsState.h"

#include "NimbText.h"
#include "NimbTVViewModel.h"
#include "TVChromeUIState.h"
#include "TVLibraryController.h"
#include "TVServicesController.h"
#include "TVSlotPlayer.h"

namespace {

// The pills appear in this order, and a preset missing from the list gets no pill.
const QList<AutoZapPreset> kPillOrder = {AutoZapPreset::off,       AutoZapPreset::minutes5,  AutoZapPreset::minutes10,
                                         AutoZapPreset::minutes15, AutoZapPreset::minutes30, AutoZapPreset::endOfProgram};

} // namespace

SidebarCardsState::SidebarCardsState(QObject *parent)
    : QObject(parent),
      m_groupChips(new NimbRecordListModel({"title", "group", "isSelected"}, this)),
      m_autoZapPills(new NimbRecordListModel({"preset", "label", "isSelected"}, this))
{
    // Fills the pills before any view model is set, so the card shows its choices from the start
    // with "Off" selected. The chips have no such default and stay empty.
    refreshPills();
}

void SidebarCardsState::setViewModelObject(QObject *object)
{
    setViewModel(qobject_cast<NimbTVViewModel *>(object));
}

void SidebarCardsState::setViewModel(NimbTVViewModel *viewModel)
{
    // Nothing is reconnected or announced when the link reports no change.
    if (!m_link.relink(viewModel))
        return;
    if (viewModel) {
        using VM = NimbTVViewModel;
        // For signals that can affect both the chips and the computed values. The rows are
        // replaced first, so whoever reacts to changed finds them up to date.
        const auto refreshCards = [this] {
            refreshChips();
            emit changed();
        };
        for (const auto signal : {&VM::selectedCategoryGroupChanged, &VM::canToggleSecondScreenChanged})
            m_link.keep(connect(viewModel, signal, this, refreshCards));
        for (const auto signal : {&TVLibraryController::availableCategoryGroupsChanged,
                                  &TVLibraryController::iptvChannelCountChanged,
                                  &TVLibraryController::deadIPTVChannelCountChanged})
            m_link.keep(connect(viewModel->library(), signal, this, refreshCards));
        // None of these states is stored in a row, so the signal alone will do.
        for (const auto signal : {&VM::isSecondScreenModeActiveChanged, &VM::isAudioOutputPickerActiveChanged,
                                  &VM::connectedGamepadNameChanged})
            m_link.keep(connect(viewModel, signal, this, &SidebarCardsState::changed));
        m_link.keep(connect(viewModel->services(), &TVServicesController::isCheckingIPTVHealthChanged, this,
                            &SidebarCardsState::changed));
        // The remaining time shows in the badge, which is read on demand, so the pills are not
        // rebuilt as it counts down.
        m_link.keep(connect(viewModel->chrome(), &TVChromeUIState::autoZapRemainingSecondsChanged, this,
                            &SidebarCardsState::changed));
        // A language change alters the pill labels and the "All" chip, and a new preset moves the
        // selected pill, so both lists are rebuilt before changed is emitted.
        const auto refreshAll = [this] {
            refreshPills();
            refreshChips();
            emit changed();
        };
        m_link.keep(connect(viewModel, &VM::languageChanged, this, refreshAll));
        m_link.keep(connect(viewModel->chrome(), &TVChromeUIState::autoZapPresetChanged, this, refreshAll));
    }
    // Also reached without a view model; the pills then go back to "Off" and the chips are
    // emptied.
    refreshPills();
    refreshChips();
    emit viewModelChanged();
    emit changed();
}

NimbLanguage SidebarCardsState::language() const
{
    return viewModel() ? viewModel()->language() : NimbLanguage::current();
}

// Makes a row for each preset in kPillOrder. The row carries the raw value, which is the form
// setAutoZap takes back.
void SidebarCardsState::refreshPills()
{
    const AutoZapPreset current = viewModel() ? viewModel()->chrome()->autoZapPreset() : AutoZapPreset::off;
    QList<QVariantMap> rows;
    for (const AutoZapPreset preset : kPillOrder)
        rows.append({{QStringLiteral("preset"), rawValue(preset)},
                     {QStringLiteral("label"), autoZapPillLabel(preset, language())},
                     {QStringLiteral("isSelected"), preset == current}});
    m_autoZapPills->setRecords(rows);
}

void SidebarCardsState::refreshChips()
{
    QList<QVariantMap> rows;
    if (NimbTVViewModel *vm = viewModel()) {
        const QStringList groups = vm->library()->availableCategoryGroups();
        const std::optional<QString> highlighted = highlightedChip(vm->selectedCategoryGroup(), groups);
        // The "All" chip leads the list, but only when there are groups to choose from. Its group
        // is the empty string, which selectGroup turns back into "no group", and it is selected
        // whenever no group is highlighted.
        if (!groups.isEmpty())
            rows.append({{QStringLiteral("title"), nimbText(QStringLiteral("All"), QStringLiteral("Tümü"), language())},
                         {QStringLiteral("group"), QString()},
                         {QStringLiteral("isSelected"), !highlighted}});
        for (const QString &group : groups)
            rows.append({{QStringLiteral("title"), group},
                         {QStringLiteral("group"), group},
                         {QStringLiteral("isSelected"), highlighted && *highlighted == group}});
    }
    m_groupChips->setRecords(rows);
}

// Groups alone are enough for the card, since it also holds the chips; the health row inside it
// needs IPTV channels, as showsHealthRow() tests.
bool SidebarCardsState::healthCardShown(int groupCount, int iptvChannelCount)
{
    return groupCount > 0 || iptvChannelCount > 0;
}

std::optional<QString> SidebarCardsState::highlightedChip(const std::optional<QString> &selected,
                                                          const QStringList &groups)
{
    // A selection whose group is no longer in the list gives none, and refreshChips then selects
    // the "All" chip.
    if (!selected || !groups.contains(selected->trimmed(), Qt::CaseInsensitive))
        return std::nullopt;
    return selected;
}

// Without dead channels the text is empty, so there is no "Clean (0)"; with 3 it reads "Clean
// (3)".
QString SidebarCardsState::cleanLabel(int deadCount, NimbLanguage language)
{
    if (deadCount < 1)
        return {};
    return nimbText(QStringLiteral("Clean"), QStringLiteral("Temizle"), language) + QStringLiteral(" (")
        + QString::number(deadCount) + u')';
}

QString SidebarCardsState::autoZapPillLabel(AutoZapPreset preset, NimbLanguage language)
{
    // There is no default branch, so a compiler that checks switches can point out a preset added
    // without a label. The final return gives an empty label for a value outside the cases.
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
    return {};
}

QString SidebarCardsState::secondScreenLabel(bool isActive, NimbLanguage language)
{
    return isActive ? nimbText(QStringLiteral("Return to This Computer"), QStringLiteral("Bu Bilgisayara Geri Al"),
                               language)
                    : nimbText(QStringLiteral("Throw to 2nd Screen"), QStringLiteral("2. Ekrana Gönder"), language);
}

QString SidebarCardsState::gamepadStatus(const std::optional<QString> &gamepadName, NimbLanguage language)
{
    // Presence decides and not the text: an empty name still counts as connected, as it does in
    // isGamepadConnected().
    if (gamepadName)
        return nimbText(QStringLiteral("Gamepad Active: "), QStringLiteral("Oyun Kumandası Bağlı: "), language)
            + *gamepadName;
    return nimbText(QStringLiteral("PS5 / Xbox Gamepad Ready"), QStringLiteral("PS5 / Xbox Oyun Kumandası Hazır"),
                    language);
}

bool SidebarCardsState::showsHealthCard() const
{
    return viewModel()
        && healthCardShown(int(viewModel()->library()->availableCategoryGroups().size()), viewModel()->library()->iptvChannelCount());
}

bool SidebarCardsState::showsHealthRow() const
{
    return viewModel() && viewModel()->library()->iptvChannelCount() > 0;
}

bool SidebarCardsState::isCheckingHealth() const
{
    return viewModel() && viewModel()->services()->isCheckingIPTVHealth();
}

QString SidebarCardsState::cleanButtonText() const
{
    return viewModel() ? cleanLabel(viewModel()->library()->deadIPTVChannelCount(), language()) : QString();
}

// No badge becomes an empty string, because the view is given a plain text and not an optional.
QString SidebarCardsState::autoZapBadgeText() const
{
    return viewModel() ? viewModel()->chrome()->autoZapBadge().value_or(QString()) : QString();
}

bool SidebarCardsState::canToggleSecondScreen() const
{
    return viewModel() && viewModel()->canToggleSecondScreen();
}

// Having no view model counts as inactive, so the button offers to send the picture out.
QString SidebarCardsState::secondScreenButtonText() const
{
    return secondScreenLabel(viewModel() && viewModel()->isSecondScreenModeActive(), language());
}

// Depends on the same flag as the button text, so symbol and wording switch together.
QString SidebarCardsState::secondScreenSymbol() const
{
    return viewModel() && viewModel()->isSecondScreenModeActive() ? QStringLiteral("arrow.uturn.backward")
                                                                  : QStringLiteral("rectangle.inset.bottomright.filled");
}

bool SidebarCardsState::isGamepadConnected() const
{
    return viewModel() && viewModel()->connectedGamepadName().has_value();
}

QString SidebarCardsState::gamepadStatusText() const
{
    return gamepadStatus(viewModel() ? viewModel()->connectedGamepadName() : std::nullopt, language());
}

// The counterpart of the chip rows: the empty group of the "All" chip becomes "no selection", and
// other text is passed on unchanged.
void SidebarCardsState::selectGroup(const QString &group)
{
    if (NimbTVViewModel *vm = viewModel())
        vm->setSelectedCategoryGroup(group.isEmpty() ? std::nullopt : std::optional<QString>(group));
}

void SidebarCardsState::setAutoZap(int presetRaw)
{
    if (NimbTVViewModel *vm = viewModel())
        vm->chrome()->setAutoZap(presetRaw);
}

// This is a request and sets nothing here; text and symbol change once the view model reports the
// new mode through its signal.
void SidebarCardsState::toggleSecondScreen()
{
    if (NimbTVViewModel *vm = viewModel())
        vm->requestSecondScreenToggle();
}

void SidebarCardsState::toggleAudioOutputPicker()
{
    if (NimbTVViewModel *vm = viewModel())
        vm->toggleAudioOutputPicker();
}
