/*
 * Turns the view model's state into the texts, chips and rows of the guide overlay, and its
 * controls into calls on the view model's controllers. setViewModel ties this together: it swaps
 * the watched signals, starts or stops the progress timer, hands the view model to the rows model
 * and then announces the change. Texts are worked out afresh on each read and share the one signal
 * textsChanged, while the chips are stored records that refreshChips rebuilds. Without a view
 * model the texts fall back to English or to nothing, and the actions do nothing.
 */
#include "TVEpgGuideUIState.h"

#include "NimbProductPalette.h"
#include "NimbTVViewModel.h"
#include "TVStageController.h"
#include "NimbText.h"
#include "TVChromeUIState.h"
#include "TVLibraryController.h"
#include "TVScheduleRules.h"
#include "TVServicesController.h"
#include "TVMultiviewController.h"

// The three models are children of this object, so QObject parenting frees them. The timer gets
// its interval here but starts only once setViewModel receives a view model.
TVEpgGuideUIState::TVEpgGuideUIState(QObject *parent)
    : QObject(parent),
      m_rows(new TVEpgGuideRowsModel(this)),
      m_groupChips(new NimbRecordListModel({"title", "group", "isSelected"}, this)),
      m_presetChips(new NimbRecordListModel({"presetID", "label", "accent"}, this))
{
    connect(m_rows, &TVEpgGuideRowsModel::countChanged, this, &TVEpgGuideUIState::rowCountChanged);
    m_tick.setInterval(defaultProgressTickInterval);
    // A tick drops the kept row plans, so the visible rows are planned again against the current
    // time.
    connect(&m_tick, &QTimer::timeout, m_rows, &TVEpgGuideRowsModel::refreshRows);
}

void TVEpgGuideUIState::setViewModelObject(QObject *object)
{
    setViewModel(qobject_cast<NimbTVViewModel *>(object));
}

void TVEpgGuideUIState::setViewModel(NimbTVViewModel *viewModel)
{
    // When the link reports no change, nothing below runs, so the signals are not connected a
    // second time.
    if (!m_link.relink(viewModel))
        return;
    if (viewModel) {
        using VM = NimbTVViewModel;
        m_link.keep(connect(viewModel, &VM::languageChanged, this, &TVEpgGuideUIState::textsChanged));
        // The multiview button names the layout after the current one, so a layout change alters
        // its text.
        m_link.keep(connect(viewModel->multiview(), &TVMultiviewController::multiviewLayoutChanged, this,
                            &TVEpgGuideUIState::textsChanged));
        // The subtitle shows the active profile's name and channel count, so both an edit of the
        // profiles and a switch between them make it stale.
        for (const auto signal :
            { &TVLibraryController::profilesChanged, &TVLibraryController::activeProfileIDChanged })
            m_link.keep(connect(viewModel->library(), signal, this, &TVEpgGuideUIState::textsChanged));
        // The groups follow the profile's channels.
        m_link.keep(connect(viewModel, &VM::selectedCategoryGroupChanged, this, &TVEpgGuideUIState::refreshChips));
        m_link.keep(connect(viewModel->library(), &TVLibraryController::availableCategoryGroupsChanged, this,
                            &TVEpgGuideUIState::refreshChips));
        m_link.keep(connect(viewModel->multiview(), &TVMultiviewController::mosaicPresetsChanged, this,
                            &TVEpgGuideUIState::refreshChips));
        for (const auto signal :
            { &TVLibraryController::profilesChanged, &TVLibraryController::activeProfileIDChanged })
            m_link.keep(connect(viewModel->library(), signal, this, &TVEpgGuideUIState::refreshChips));
        m_tick.start();
    } else {
        m_tick.stop();
    }
    // The rows and chips take the new view model before the signals go out, so a listener that
    // reads them back finds the new state and not the old.
    m_rows->setViewModel(viewModel);
    refreshChips();
    emit viewModelChanged();
    emit textsChanged();
}

void TVEpgGuideUIState::setProgressTickInterval(int milliseconds)
{
    // A zero interval would make QTimer fire on every pass of the event loop and replan the rows
    // without pause. Clamping comes before the comparison, so asking for 0 when the interval is
    // already 1 changes nothing and emits nothing.
    milliseconds = std::max(milliseconds, 1);
    if (m_tick.interval() == milliseconds)
        return;
    m_tick.setInterval(milliseconds);
    emit progressTickIntervalChanged();
}

NimbLanguage TVEpgGuideUIState::language() const
{
    const NimbTVViewModel *vm = m_link.get();
    return vm ? vm->language() : NimbLanguage::en;
}

// Rebuilds both chip lists from scratch. Without a view model both lists stay empty, which clears
// the chips of the previous one.
void TVEpgGuideUIState::refreshChips()
{
    const NimbTVViewModel *vm = m_link.get();
    // Must be read before setRecords, because showsChips counts the records the models hold at
    // that moment.
    const bool before = showsChips();
    QList<QVariantMap> groups;
    QList<QVariantMap> presets;
    if (vm) {
        const QStringList available = vm->library()->availableCategoryGroups();
        const std::optional<QString> &selected = vm->selectedCategoryGroup();
        // The "All" chip appears only beside real groups. With no groups the row can still show
        // presets alone.
        if (!available.isEmpty()) {
            // "All" carries an empty group, which chooseGroup turns back into "no filter", and it
            // is selected exactly when the view model has no group set.
            groups << QVariantMap{{QStringLiteral("title"),
                                   nimbText(QStringLiteral("All"), QStringLiteral("Tümü"), vm->language())},
                                  {QStringLiteral("group"), QString()},
                                  {QStringLiteral("isSelected"), !selected.has_value()}};
            for (const QString &group : available)
                groups << QVariantMap{{QStringLiteral("title"), group},
                                      {QStringLiteral("group"), group},
                                      {QStringLiteral("isSelected"), selected && *selected == group}};
        }
        for (const MultiviewMosaicPreset &preset : vm->multiview()->mosaicPresets())
            presets << QVariantMap{{QStringLiteral("presetID"), preset.id.toString(QUuid::WithoutBraces)},
                                   {QStringLiteral("label"), presetChipText(preset)},
                                   {QStringLiteral("accent"), nimbColorFromHexString(preset.accentHex)}};
    }
    m_groupChips->setRecords(groups);
    m_presetChips->setRecords(presets);
    // showsChips is notified through textsChanged, so the signal is needed only when the chips as
    // a whole appear or vanish. Going from 3 chips to 5 is left to the list models.
    if (before != showsChips())
        emit textsChanged();
}

QString TVEpgGuideUIState::title() const
{
    return nimbText(
        QStringLiteral("NimbTV Broadcast Guide (EPG)"), QStringLiteral("NimbTV Yayın Akışı Rehberi (EPG)"), language());
}

QString TVEpgGuideUIState::subtitle() const
{
    const NimbTVViewModel *vm = m_link.get();
    if (!vm)
        return {};
    const TVProfile profile = vm->library()->activeProfile();
    return subtitle(profile.name, int(profile.channels.size()), vm->language());
}

// Joins the parts around a middle dot: "Home" with 12 channels in English gives "Home · 12
// channels".
QString TVEpgGuideUIState::subtitle(const QString &profileName, int channelCount, NimbLanguage language)
{
    return profileName + QStringLiteral(" · ") + QString::number(channelCount) + u' '
        + nimbText(QStringLiteral("channels"), QStringLiteral("kanal"), language);
}

QStringList TVEpgGuideUIState::columnHeadings(NimbLanguage language)
{
    return {nimbText(QStringLiteral("CHANNEL"), QStringLiteral("KANAL"), language),
            nimbText(QStringLiteral("ON AIR NOW"), QStringLiteral("ŞU AN YAYINDA"), language),
            nimbText(QStringLiteral("UP NEXT"), QStringLiteral("SIRADAKİ"), language),
            nimbText(QStringLiteral("LATER"), QStringLiteral("DAHA SONRA"), language)};
}

QString TVEpgGuideUIState::emptyText() const
{
    return nimbText(QStringLiteral("Your broadcast guide is empty. Add interests, Live TV topics, or IPTV streams "
                                   "from the sidebar."),
        QStringLiteral("Yayın rehberiniz henüz boş. Sağ panelden ilgi alanı, Canlı Yayın veya IPTV kanalı ekleyin."),
        language());
}

bool TVEpgGuideUIState::showsMultiviewButton() const
{
    const NimbTVViewModel *vm = m_link.get();
    // The button is offered from two channels up, and stays hidden without a view model.
    return vm && vm->library()->channelCount() >= 2;
}

QString TVEpgGuideUIState::multiviewButtonText() const
{
    const NimbTVViewModel *vm = m_link.get();
    // No view model counts as single view, so the text still names a layout to switch to.
    return multiviewButtonText(vm ? vm->multiview()->multiviewLayout() : MultiviewLayout::single);
}

QString TVEpgGuideUIState::multiviewButtonText(MultiviewLayout current)
{
    return QStringLiteral("Multiview ") + layoutLabel(nextLayout(current));
}

QString TVEpgGuideUIState::presetChipText(const MultiviewMosaicPreset &preset)
{
    return preset.name + QStringLiteral(" (") + layoutLabel(preset.layout) + u')';
}

QStringList TVEpgGuideUIState::menuTexts() const
{
    const NimbLanguage lang = language();
    return {nimbText(QStringLiteral("Watch Now"), QStringLiteral("Şimdi İzle"), lang),
            nimbText(QStringLiteral("Record Broadcast"), QStringLiteral("Yayını Kaydet"), lang),
            nimbText(QStringLiteral("Record 30 Minutes"), QStringLiteral("30 Dakika Kaydet"), lang),
            nimbText(QStringLiteral("Record 60 Minutes"), QStringLiteral("60 Dakika Kaydet"), lang)};
}

void TVEpgGuideUIState::close()
{
    if (NimbTVViewModel *vm = m_link.get())
        vm->chrome()->setGuideVisible(false);
}

void TVEpgGuideUIState::switchMultiview()
{
    NimbTVViewModel *vm = m_link.get();
    if (!vm)
        return;
    // The same nextLayout rule writes the button's text, so the click lands on the layout the
    // button named.
    const MultiviewLayout next = nextLayout(vm->multiview()->multiviewLayout());
    vm->chrome()->setGuideVisible(false);
    vm->multiview()->setMultiviewLayout(next);
}

void TVEpgGuideUIState::chooseGroup(const QString &group)
{
    if (NimbTVViewModel *vm = m_link.get())
        vm->setSelectedCategoryGroup(group.isEmpty() ? std::nullopt : std::optional<QString>(group));
}

void TVEpgGuideUIState::launchPreset(const QString &presetID)
{
    NimbTVViewModel *vm = m_link.get();
    if (!vm)
        return;
    // refreshChips writes the id without braces and QUuid reads that form back. Text that is not a
    // UUID becomes the null id.
    const QUuid id(presetID);
    for (const MultiviewMosaicPreset &preset : vm->multiview()->mosaicPresets()) {
        if (preset.id != id)
            continue;
        const MultiviewMosaicPreset chosen = preset; // the list may change under the call
        vm->chrome()->setGuideVisible(false);
        vm->multiview()->launchMosaicPreset(chosen);
        // Leaves at once, since the launch may have changed the list this loop walks.
        return;
    }
}

void TVEpgGuideUIState::tuneRow(int row)
{
    NimbTVViewModel *vm = m_link.get();
    // A row without a channel tunes nothing, for example when the click arrives after the line-up
    // has shrunk.
    const TVChannel *channel = m_rows->channelAt(row);
    if (vm && channel)
        vm->stage()->tuneChannel(channel->id);
}

void TVEpgGuideUIState::tuneCell(int row, int cell)
{
    NimbTVViewModel *vm = m_link.get();
    const TVEpgRowPlan *plan = m_rows->planAt(row);
    // TVEpgRowPlan::cell treats every column other than 0 and 1 as "later", so a column such as 5
    // has to be turned away here.
    if (!vm || !plan || cell < 0 || cell > 2)
        return;
    const TVEpgCellPlan &target = plan->cell(cell);
    // Copied out because the plan belongs to the rows model, which drops its plans on a refresh.
    const QUuid id = plan->channelID;
    if (target.programIndex)
        vm->stage()->tuneChannel(id, int(*target.programIndex), true);
    else
        vm->stage()->tuneChannel(id);
}

void TVEpgGuideUIState::recordRow(int row, int durationMinutes)
{
    NimbTVViewModel *vm = m_link.get();
    const TVChannel *channel = m_rows->channelAt(row);
    if (!vm || !channel)
        return;
    const TVChannel chosen = *channel; // the line-up may change under the call
    vm->services()->startRecordingProfileChannel(chosen, durationMinutes);
}
