/*
 * Turns the linked view model's catalog, filter and language into the texts and flags of the
 * globe's pill, chips and drawer, and passes presses back to the world controller. Derived values
 * are computed on each read and not stored, so their freshness rests on the change signals wired
 * up in setViewModel. Actions do not update those values themselves: they change the world filter,
 * whose signal then makes the views read again. Hover, focus, zoom step and display limit are held
 * here, and their setters drop a value equal to the current one without a signal.
 */
#include "WorldGlobe3DUIState.h"

#include "NimbRecordListModel.h"
#include "NimbText.h"
#include "NimbTVViewModel.h"
#include "TVWorldController.h"
#include "WorldIPTVCatalogSnapshot.h"
#include "WorldAtlasUIState.h"
#include "WorldGlobeTextureEngine.h"
#include "WorldIPTVCountry.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

// One key serves both the catalog lookup in showsGlobalChip and the filter comparison in
// globalSelected, so it must equal the code the catalog uses.
const QString kInternational = QStringLiteral("INT");

// An empty code is no code.
std::optional<QString> present(const QString &code)
{
    // QML passes an empty string for none. Kept as an optional holding "", it would differ from
    // nullopt in the setters' change checks and reach the world filter as a set value.
    return code.isEmpty() ? std::nullopt : std::optional(code);
}

} // namespace

WorldGlobe3DUIState::WorldGlobe3DUIState(QObject *parent)
    : QObject(parent), m_categoryChips(new NimbRecordListModel({"categoryID", "title", "symbol", "selected"}, this))
{
}

NimbTVViewModel *WorldGlobe3DUIState::viewModel() const
{
    return m_link.get();
}

QObject *WorldGlobe3DUIState::viewModelObject() const
{
    return m_link.object();
}

void WorldGlobe3DUIState::setViewModelObject(QObject *object)
{
    // The cast yields null for an object of another type, so such an object unlinks the current
    // view model instead of being ignored.
    setViewModel(qobject_cast<NimbTVViewModel *>(object));
}

void WorldGlobe3DUIState::setViewModel(NimbTVViewModel *viewModel)
{
    // A false result ends the call before anything is connected, so setting the same view model
    // again adds no second set of connections.
    if (!m_link.relink(viewModel))
        return;
    if (viewModel) {
        using WC = TVWorldController;
        TVWorldController *world = viewModel->world();
        // Signals are forwarded to one shared countriesChanged, because the pill, the home chip
        // and the header read the country map and the filter together.
        for (const auto signal : {&WC::worldCatalogChanged, &WC::worldCountriesByCodeChanged, &WC::worldFilterChanged})
            m_link.keep(connect(world, signal, this, &WorldGlobe3DUIState::countriesChanged));
        for (const auto signal : {&WC::worldCatalogChanged, &WC::worldFilterChanged})
            m_link.keep(connect(world, signal, this, &WorldGlobe3DUIState::refreshCategories));
        m_link.keep(connect(world, &WC::worldFilteredCacheChanged, this, &WorldGlobe3DUIState::headerCountLineChanged));
        // Names, chip titles and the home country depend on the language, which none of the world
        // signals above report.
        m_link.keep(connect(viewModel, &NimbTVViewModel::languageChanged, this, [this] {
            refreshCategories();
            emit countriesChanged();
            emit headerCountLineChanged();
        }));
        // Every new filter, whoever set it, lists the first channels again.
        m_link.keep(connect(world, &WC::worldFilterChanged, this, [this] { setDisplayLimit(displayStep); }));
    }
    // Runs for a null view model too, so that bindings drop the values of the one just unlinked.
    refreshCategories();
    emit countriesChanged();
    emit headerCountLineChanged();
    emit viewModelChanged();
}

void WorldGlobe3DUIState::setAutoSpin(bool on)
{
    if (m_autoSpin == on)
        return;
    m_autoSpin = on;
    emit autoSpinChanged();
}

void WorldGlobe3DUIState::setShowCountryNames(bool on)
{
    if (m_showCountryNames == on)
        return;
    m_showCountryNames = on;
    emit showCountryNamesChanged();
}

void WorldGlobe3DUIState::setShowClouds(bool on)
{
    if (m_showClouds == on)
        return;
    m_showClouds = on;
    emit showCloudsChanged();
}

void WorldGlobe3DUIState::setHoveredCountryCode(const std::optional<QString> &code)
{
    const std::optional<QString> value = code ? present(*code) : std::nullopt;
    if (m_hoveredCountryCode == value)
        return;
    m_hoveredCountryCode = value;
    emit hoveredCountryCodeChanged();
    // The pill's properties notify through countriesChanged, so without this second signal the
    // pill would keep showing the previous country.
    emit countriesChanged();
}

void WorldGlobe3DUIState::setHoveredCountryCodeText(const QString &code)
{
    setHoveredCountryCode(present(code));
}

void WorldGlobe3DUIState::setFocusRequestCode(const std::optional<QString> &code)
{
    const std::optional<QString> value = code ? present(*code) : std::nullopt;
    if (m_focusRequestCode == value)
        return;
    m_focusRequestCode = value;
    emit focusRequestCodeChanged();
}

void WorldGlobe3DUIState::setFocusRequestCodeText(const QString &code)
{
    setFocusRequestCode(present(code));
}

void WorldGlobe3DUIState::setZoomDeltaTrigger(const std::optional<ZoomTrigger> &trigger)
{
    // Equality covers id and delta. Two zoom-in presses both carry -0.35, yet their ids differ, so
    // both get past this check and notify.
    if (m_zoomDeltaTrigger == trigger)
        return;
    m_zoomDeltaTrigger = trigger;
    emit zoomDeltaTriggerChanged();
}

QString WorldGlobe3DUIState::zoomTriggerIDText() const
{
    return m_zoomDeltaTrigger ? m_zoomDeltaTrigger->id.toString(QUuid::WithoutBraces) : QString();
}

void WorldGlobe3DUIState::setDisplayLimit(int limit)
{
    // A negative limit becomes 0 before the comparison, so -5 while the limit is 0 emits nothing.
    limit = std::max(limit, 0);
    if (m_displayLimit == limit)
        return;
    m_displayLimit = limit;
    emit displayLimitChanged();
}

// Returns null without a view model, for no code, an empty code, or a code the catalog lacks. The
// pointer refers to the map's entry, not to a copy, so use it at once and do not keep it across a
// catalog change.
const WorldIPTVCountry *WorldGlobe3DUIState::countryFor(const std::optional<QString> &code) const
{
    NimbTVViewModel *vm = viewModel();
    if (!vm || !code || code->isEmpty())
        return nullptr;
    const TVWorldCountryMap &countries = vm->world()->worldCountriesByCode();
    const auto found = countries.constFind(*code);
    return found == countries.cend() ? nullptr : &found.value();
}

const WorldIPTVCountry *WorldGlobe3DUIState::activeCountry() const
{
    NimbTVViewModel *vm = viewModel();
    return vm ? countryFor(vm->world()->worldFilter().countryCode) : nullptr;
}

const WorldIPTVCountry *WorldGlobe3DUIState::pillCountry() const
{
    // A hovered code that the catalog lacks counts as no hover, and the pill falls back to the
    // selected country.
    const WorldIPTVCountry *hovered = hoveredCountry();
    return hovered ? hovered : activeCountry();
}

QString WorldGlobe3DUIState::selectedCountryCode() const
{
    NimbTVViewModel *vm = viewModel();
    return vm ? vm->world()->worldFilter().countryCode.value_or(QString()) : QString();
}

QString WorldGlobe3DUIState::pillFlag() const
{
    const WorldIPTVCountry *country = pillCountry();
    return country ? country->shownFlag() : QString();
}

QString WorldGlobe3DUIState::pillName() const
{
    const WorldIPTVCountry *country = pillCountry();
    // viewModel() needs no check here: a non-null country can only come from a linked view model.
    return country ? WorldIPTVCountryHelper::localizedName(country->code, country->name, viewModel()->language())
                   : QString();
}

QString WorldGlobe3DUIState::pillCountLine() const
{
    const WorldIPTVCountry *country = pillCountry();
    if (!country)
        return QString();
    const QString count = QString::number(country->channelCount);
    return nimbText(count + QStringLiteral(" live channels · Drag to spin, scroll to zoom"),
                    count + QStringLiteral(" canlı kanal · Döndürmek için sürükle, yakınlaştırmak için kaydır"),
                    viewModel()->language());
}

QString WorldGlobe3DUIState::homeCode() const
{
    NimbTVViewModel *vm = viewModel();
    return vm ? WorldIPTVCountryHelper::primaryCountryCode(vm->language(), QLocale()) : QString();
}

QString WorldGlobe3DUIState::homeLabel() const
{
    NimbTVViewModel *vm = viewModel();
    if (!vm)
        return QString();
    const QString code = homeCode();
    const WorldIPTVCountry *country = countryFor(code);
    // When the catalog lacks the home country, its code stands in as the fallback name.
    const QString name = WorldIPTVCountryHelper::localizedName(code, country ? country->name : code, vm->language());
    return nimbText(QStringLiteral("Home"), WorldIPTVCountryHelper::flag(code) + QLatin1Char(' ') + name,
                    vm->language());
}

bool WorldGlobe3DUIState::showsGlobalChip() const
{
    return countryFor(kInternational) != nullptr;
}

bool WorldGlobe3DUIState::globalSelected() const
{
    // Looks at the filter alone, so it can be true while the catalog has no such country and the
    // chip is hidden.
    return selectedCountryCode() == kInternational;
}

QString WorldGlobe3DUIState::headerFlag() const
{
    const WorldIPTVCountry *country = activeCountry();
    // No selection, a selected code missing from the catalog and no view model all lead to the
    // globe emoji.
    return country ? country->shownFlag() : WorldIPTVCountryHelper::globeEmoji();
}

QString WorldGlobe3DUIState::headerTitle() const
{
    NimbTVViewModel *vm = viewModel();
    if (!vm)
        return QString();
    if (const WorldIPTVCountry *country = activeCountry())
        return WorldIPTVCountryHelper::localizedName(country->code, country->name, vm->language());
    return nimbText(QStringLiteral("All World Channels"), QStringLiteral("Tüm Dünya Kanalları"), vm->language());
}

QString WorldGlobe3DUIState::headerCountLine() const
{
    NimbTVViewModel *vm = viewModel();
    if (!vm)
        return QString();
    // Counts the whole filtered list, not just the part within displayLimit.
    const QString count = QString::number(vm->world()->worldFilteredCache().size());
    return count + QLatin1Char(' ') + nimbText(QStringLiteral("channels"), QStringLiteral("kanal"), vm->language());
}

QAbstractListModel *WorldGlobe3DUIState::categoryChips() const
{
    return m_categoryChips;
}

void WorldGlobe3DUIState::zoomBy(double delta)
{
    setZoomDeltaTrigger(ZoomTrigger{QUuid::createUuid(), delta});
}

void WorldGlobe3DUIState::zoomIn()
{
    zoomBy(-zoomStep);
}

void WorldGlobe3DUIState::zoomOut()
{
    zoomBy(zoomStep);
}

void WorldGlobe3DUIState::showMore()
{
    // Grows from 80 to 160, then 240, until a filter change sets it back to 80.
    setDisplayLimit(m_displayLimit + displayStep);
}

void WorldGlobe3DUIState::goHome()
{
    NimbTVViewModel *vm = viewModel();
    if (!vm)
        return;
    const QString code = homeCode();
    vm->world()->selectWorldCountry(code);
    // Selecting alone files no focus request. This one is separate, so it goes out even when the
    // home country is already the filter's country.
    setFocusRequestCode(code);
}

void WorldGlobe3DUIState::selectGlobal()
{
    selectCountry(kInternational);
}

void WorldGlobe3DUIState::selectAllWorld()
{
    if (NimbTVViewModel *vm = viewModel())
        vm->world()->selectWorldCountry(std::nullopt);
}

// Unlike goHome, this leaves the focus request untouched. An empty code clears the country, as
// selectAllWorld does.
void WorldGlobe3DUIState::selectCountry(const QString &code)
{
    if (NimbTVViewModel *vm = viewModel())
        vm->world()->selectWorldCountry(present(code));
}

void WorldGlobe3DUIState::selectCategory(const QString &categoryID)
{
    if (NimbTVViewModel *vm = viewModel())
        vm->world()->selectWorldCategory(present(categoryID));
}

void WorldGlobe3DUIState::resetFiltersKeepingCountry()
{
    if (NimbTVViewModel *vm = viewModel())
        vm->world()->updateWorldFilter([](WorldIPTVFilterState &filter) {
            WorldIPTVFilterState reset = WorldIPTVFilterState::initial();
            // The country is copied before the assignment below overwrites the filter it is read
            // from.
            reset.countryCode = filter.countryCode;
            filter = reset;
        });
}

qreal WorldGlobe3DUIState::drawerWidth(qreal offeredWidth)
{
    // An infinite or NaN width counts as 0 and so ends at the minimum. Otherwise 800 gives 240,
    // raised to 280; 1000 gives 300; 1300 gives 390, cut to 365.
    const qreal share = std::isfinite(offeredWidth) ? drawerWidthShare * offeredWidth : 0;
    return std::min(std::max(share, drawerMinimumWidth), drawerMaximumWidth);
}

void WorldGlobe3DUIState::prewarmGlobeTextures()
{
    WorldGlobeTextureEngine::prewarm();
}

void WorldGlobe3DUIState::refreshCategories()
{
    const NimbTVViewModel *vm = viewModel();
    const NimbLanguage language = vm ? vm->language() : NimbLanguage::en;
    // Refills the same model object, which lets categoryChips be a CONSTANT property. Without a
    // view model the All title falls back to English.
    m_categoryChips->setRecords(WorldAtlasUIState::categoryChipRecords(
        vm, nimbText(QStringLiteral("All"), QStringLiteral("Tümü"), language), QStringLiteral("square.grid.2x2"),
        categoryChipLimit));
}
