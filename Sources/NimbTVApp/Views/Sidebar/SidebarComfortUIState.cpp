/*
 * Presents comfort settings, sleep presets and subtitle tracks to the settings tab and carries its
 * edits back. Getters compute their results from the view model on each read, so the signals
 * connected in setViewModel need only lead to changed. Setting writes go through one table that
 * gives each key its kind, its member and the step that puts it into effect. Subtitle pickers work
 * with option numbers, which two static functions translate to and from track ids. Without a view
 * model the getters return defaults and the writes do nothing.
 */
#include "SidebarComfortUIState.h"

#include "NimbTVViewModel.h"
#include "TVStageController.h"
#include "NimbText.h"
#include "TVChromeUIState.h"
#include "TVLibraryController.h"
#include "TVServicesController.h"

#include <cmath>
#include <functional>

namespace {

// How a written field takes effect.
enum class Apply { audio, save, windowOpacity, dualSubtitles };

// One row per writable setting. setSetting looks up the key, checks the value against type, stores
// it with write and then acts on apply.
struct SettingField
{
    const char *key;
    QMetaType::Type type; // Bool or Double
    Apply apply;
    // Empty for windowOpacity. Calling an empty std::function throws, so setSetting must return
    // for that field before it reaches write.
    std::function<void(TVComfortSettings &, const QVariant &)> write;
};

// Builds a writer for one member, with T deduced from the member's own type. The writer checks
// nothing; setSetting has to reject unsuitable values first, since value<T>() would turn them into
// a default or a converted value.
template <typename T>
std::function<void(TVComfortSettings &, const QVariant &)> field(T TVComfortSettings::*member)
{
    return [member](TVComfortSettings &settings, const QVariant &value) { settings.*member = value.value<T>(); };
}

// Built on the first call and kept for the life of the program, so references and iterators into
// it stay valid. A new setting needs a row here, or setSetting returns false for its key.
const QList<SettingField> &settingFields()
{
    static const QList<SettingField> fields = {
        {"loudnessNormalizer", QMetaType::Bool, Apply::audio, field(&TVComfortSettings::loudnessNormalizer)},
        {"nightMode", QMetaType::Bool, Apply::audio, field(&TVComfortSettings::nightMode)},
        {"volumeBoost", QMetaType::Double, Apply::audio, field(&TVComfortSettings::volumeBoost)},
        {"liveLikeSyncEnabled", QMetaType::Bool, Apply::save, field(&TVComfortSettings::liveLikeSyncEnabled)},
        {"sponsorBlockEnabled", QMetaType::Bool, Apply::save, field(&TVComfortSettings::sponsorBlockEnabled)},
        {"dualSubtitlesEnabled", QMetaType::Bool, Apply::dualSubtitles,
         field(&TVComfortSettings::dualSubtitlesEnabled)},
        {"subtitleFontSize", QMetaType::Double, Apply::save, field(&TVComfortSettings::subtitleFontSize)},
        {"warmTint", QMetaType::Double, Apply::save, field(&TVComfortSettings::warmTint)},
        {"brightness", QMetaType::Double, Apply::save, field(&TVComfortSettings::brightness)},
        {"videoAspectFill", QMetaType::Bool, Apply::save, field(&TVComfortSettings::videoAspectFill)},
        // The view model stores it (clamped) and tells the window.
        {"windowOpacity", QMetaType::Double, Apply::windowOpacity, nullptr},
    };
    return fields;
}

} // namespace

SidebarComfortUIState::SidebarComfortUIState(QObject *parent)
    : QObject(parent)
{
}

void SidebarComfortUIState::setViewModelObject(QObject *object)
{
    setViewModel(qobject_cast<NimbTVViewModel *>(object));
}

void SidebarComfortUIState::setViewModel(NimbTVViewModel *viewModel)
{
    // When relink returns false, the existing connections stay and no signal is emitted.
    if (!m_link.relink(viewModel))
        return;
    if (viewModel) {
        using VM = NimbTVViewModel;
        m_link.keep(connect(viewModel, &VM::languageChanged, this, &SidebarComfortUIState::changed));
        for (const auto signal : {&TVStageController::availableSubtitlesChanged,
                                  &TVStageController::primarySubtitleIDChanged,
                                  &TVStageController::secondarySubtitleIDChanged})
            m_link.keep(connect(viewModel->stage(), signal, this, &SidebarComfortUIState::changed));
        m_link.keep(connect(viewModel->services(), &TVServicesController::settingsChanged, this,
                            &SidebarComfortUIState::changed));
        m_link.keep(connect(viewModel->chrome(), &TVChromeUIState::sleepPresetChanged, this,
                            &SidebarComfortUIState::changed));
    }
    // Emitted for a null view model as well, so that bindings drop the old values and show the
    // defaults.
    emit viewModelChanged();
    emit changed();
}

NimbLanguage SidebarComfortUIState::language() const
{
    return viewModel() ? viewModel()->language() : NimbLanguage::current();
}

// Keeps the order of availableSubtitles, as subtitleOptions does after its leading Off entry. The
// conversion between options and ids depends on both lists having the same order.
QStringList SidebarComfortUIState::trackIDs() const
{
    QStringList ids;
    if (viewModel())
        for (const TVSubtitleTrackInfo &track : viewModel()->stage()->availableSubtitles())
            ids << track.id;
    return ids;
}

QString SidebarComfortUIState::boostText() const
{
    // Without a view model the boost counts as 1.0 and shows "100%".
    return boostPercentText(viewModel() ? viewModel()->services()->settings().volumeBoost : 1.0);
}

QVariantList SidebarComfortUIState::sleepPills() const
{
    return sleepPillsFor(rawValue(viewModel() ? viewModel()->chrome()->sleepPreset() : SleepTimerPreset::off), language());
}

QStringList SidebarComfortUIState::subtitleOptions() const
{
    QStringList options{nimbText(QStringLiteral("Off"), QStringLiteral("Kapalı"), language())};
    if (viewModel())
        for (const TVSubtitleTrackInfo &track : viewModel()->stage()->availableSubtitles())
            options << track.displayName;
    return options;
}

int SidebarComfortUIState::primarySubtitleIndex() const
{
    return viewModel() ? optionForTrack(viewModel()->stage()->primarySubtitleID(), trackIDs()) : 0;
}

int SidebarComfortUIState::secondarySubtitleIndex() const
{
    return viewModel() ? optionForTrack(viewModel()->stage()->secondarySubtitleID(), trackIDs()) : 0;
}

bool SidebarComfortUIState::showsPrimaryPicker() const
{
    return viewModel() && !viewModel()->stage()->availableSubtitles().isEmpty();
}

bool SidebarComfortUIState::showsSecondaryPicker() const
{
    // The second picker needs both available tracks and dual subtitles switched on. The first test
    // also ensures that a view model exists before its settings are read.
    return showsPrimaryPicker() && viewModel()->services()->settings().dualSubtitlesEnabled;
}

// Checks the view model, the key and then the value before anything is written, so a false result
// means that nothing changed. Key comparison is case-sensitive.
bool SidebarComfortUIState::setSetting(const QString &key, const QVariant &value)
{
    NimbTVViewModel *vm = viewModel();
    if (!vm)
        return false;
    const auto &fields = settingFields();
    const auto it = std::find_if(fields.cbegin(), fields.cend(),
                                 [&](const SettingField &f) { return key == QLatin1String(f.key); });
    if (it == fields.cend())
        return false;
    // QML hands whole numbers of a slider as int: any number is a double here.
    const bool isNumber = value.canConvert<double>() && value.typeId() != QMetaType::Bool
        && value.typeId() != QMetaType::QString;
    // A Bool field takes only a real bool; the number 1 is refused.
    if (it->type == QMetaType::Bool ? value.typeId() != QMetaType::Bool : !isNumber)
        return false;
    // NaN and infinity pass the number test above, so they are stopped here before they can be
    // stored.
    if (it->type == QMetaType::Double && !std::isfinite(value.toDouble()))
        return false;
    if (it->apply == Apply::windowOpacity) {
        vm->services()->updateWindowOpacity(value.toDouble());
        return true;
    }
    // Works on a copy of all settings, changes one member and hands the whole set back, which
    // leaves the other fields as they were. The steps in the switch run after this, when the new
    // value is already in place.
    TVComfortSettings settings = vm->services()->settings();
    // Numbers are turned into a real double first, so an int 2 reaches the writer as 2.0.
    it->write(settings, it->type == QMetaType::Double ? QVariant(value.toDouble()) : value);
    vm->services()->setSettings(settings);
    switch (it->apply) {
    case Apply::audio:
        vm->syncAudioDSPToPlayers();
        break;
    case Apply::dualSubtitles:
        vm->library()->persistLibrary(0.25);
        // Tracks are loaded only when the switch goes on; switching it off makes no subtitle call
        // here.
        if (settings.dualSubtitlesEnabled)
            vm->stage()->loadPreferredSubtitles(vm->stage()->availableSubtitles());
        break;
    case Apply::save:
    // Window opacity has already returned above. Its label keeps the switch covering each Apply
    // value.
    case Apply::windowOpacity:
        vm->library()->persistLibrary(0.25);
        break;
    }
    return true;
}

void SidebarComfortUIState::setSleepTimer(int preset)
{
    if (NimbTVViewModel *vm = viewModel())
        vm->chrome()->setSleepTimer(preset);
}

void SidebarComfortUIState::choosePrimarySubtitle(int option)
{
    // The option is resolved against the tracks available at the time of the call. Off and numbers
    // past the end clear the selection.
    if (NimbTVViewModel *vm = viewModel())
        vm->stage()->selectPrimarySubtitle(trackForOption(option, trackIDs()));
}

void SidebarComfortUIState::chooseSecondarySubtitle(int option)
{
    if (NimbTVViewModel *vm = viewModel())
        vm->stage()->selectSecondarySubtitle(trackForOption(option, trackIDs()));
}

QString SidebarComfortUIState::boostPercentText(double boost)
{
    // A small allowance keeps values like 1.15 (114.999…) at the percentage they show.
    const double percent = std::isfinite(boost) ? boost * 100.0 + 1e-9 : 0.0;
    return QString::number(static_cast<long long>(std::trunc(percent))) + u'%';
}

int SidebarComfortUIState::optionForTrack(const std::optional<QString> &trackID, const QStringList &trackIDs)
{
    if (!trackID)
        return 0;
    const qsizetype index = trackIDs.indexOf(*trackID);
    // Option 0 belongs to Off, so track positions shift by one: with tracks a, b and c, the id b
    // is at index 1 and gives option 2.
    return index < 0 ? 0 : int(index) + 1;
}

std::optional<QString> SidebarComfortUIState::trackForOption(int option, const QStringList &trackIDs)
{
    // Reverses optionForTrack: with three tracks, option 2 reads index 1, while 0, -1 and 4 give
    // none. The check must come first because at() requires a valid index.
    if (option < 1 || option > trackIDs.size())
        return std::nullopt;
    return trackIDs.at(option - 1);
}

QVariantList SidebarComfortUIState::sleepPillsFor(int selectedPreset, NimbLanguage language)
{
    const QList<std::pair<SleepTimerPreset, QString>> pills = {
        {SleepTimerPreset::off, nimbText(QStringLiteral("Off"), QStringLiteral("Kapalı"), language)},
        {SleepTimerPreset::minutes15, QStringLiteral("15m")},
        {SleepTimerPreset::minutes30, QStringLiteral("30m")},
        {SleepTimerPreset::minutes60, QStringLiteral("60m")},
        {SleepTimerPreset::endOfProgram, nimbText(QStringLiteral("End"), QStringLiteral("Son"), language)},
    };
    QVariantList list;
    for (const auto &[preset, label] : pills)
        list.append(QVariantMap{{QStringLiteral("label"), label},
                                {QStringLiteral("preset"), rawValue(preset)},
                                {QStringLiteral("isSelected"), rawValue(preset) == selectedPreset}});
    // Raw values are compared, so a selectedPreset that matches none of the listed presets leaves
    // all pills unselected.
    return list;
}
