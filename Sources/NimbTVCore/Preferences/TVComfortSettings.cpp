/*
 * Holds the fixed choices behind the comfort settings and the JSON form of the settings
 * themselves. Each enumeration follows one pattern: a switch gives the raw value, a static list
 * gives the cases in order, and the reverse lookup walks that list comparing raw values, so a new
 * case must be added to both the switch and the list. The settings are read and written through
 * shared tables of key and member pointer, with the enumerations, folder path and buffer minutes
 * handled separately. Reading starts from the defaults and yields either complete settings or
 * nothing.
 */
#include "TVComfortSettings.h"

#include "NimbJson.h"
#include "NimbText.h"

#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------------------
// TVPerformanceProfile

QString rawValue(TVPerformanceProfile profile)
{
    // These strings are the stored form: toJson writes them and performanceProfileFromRaw matches
    // against them. Renaming one makes settings saved with the old string fail to decode. The
    // empty return after the switch is reached only by a value outside the enumeration.
    switch (profile) {
    case TVPerformanceProfile::eco: return QStringLiteral("eco");
    case TVPerformanceProfile::balanced: return QStringLiteral("balanced");
    case TVPerformanceProfile::high: return QStringLiteral("high");
    }
    return {};
}

const QList<TVPerformanceProfile> &allPerformanceProfiles()
{
    // The order carries meaning, because imageCacheLimitBytes computes with a profile's position
    // in this list. The list is built on the first call and lives until the program ends, so the
    // returned reference stays valid.
    static const QList<TVPerformanceProfile> cases{TVPerformanceProfile::eco, TVPerformanceProfile::balanced,
                                                   TVPerformanceProfile::high};
    return cases;
}

std::optional<TVPerformanceProfile> performanceProfileFromRaw(const QString &raw)
{
    // Searching by rawValue keeps the strings in one place; text that differs only in case, such
    // as "Eco", finds nothing.
    for (TVPerformanceProfile profile : allPerformanceProfiles())
        if (rawValue(profile) == raw)
            return profile;
    return std::nullopt;
}

double preferredMaxWidth(TVPerformanceProfile profile)
{
    switch (profile) {
    case TVPerformanceProfile::eco: return 1280;
    case TVPerformanceProfile::balanced: return 1920;
    case TVPerformanceProfile::high: return 0;
    }
    // A value outside the three cases gets no limit here, as in the height and bit-rate functions,
    // while the buffer and timeshift functions below fall back to the balanced figures.
    return 0;
}

double preferredMaxHeight(TVPerformanceProfile profile)
{
    switch (profile) {
    case TVPerformanceProfile::eco: return 720;
    case TVPerformanceProfile::balanced: return 1080;
    case TVPerformanceProfile::high: return 0;
    }
    return 0;
}

double preferredPeakBitRate(TVPerformanceProfile profile)
{
    switch (profile) {
    case TVPerformanceProfile::eco: return 2'500'000;
    case TVPerformanceProfile::balanced: return 6'000'000;
    case TVPerformanceProfile::high: return 0;
    }
    return 0;
}

double liveForwardBufferSeconds(TVPerformanceProfile profile)
{
    switch (profile) {
    case TVPerformanceProfile::eco: return 2.5;
    case TVPerformanceProfile::balanced: return 4.0;
    case TVPerformanceProfile::high: return 5.0;
    }
    return 4.0;
}

double vodForwardBufferSeconds(TVPerformanceProfile profile)
{
    switch (profile) {
    case TVPerformanceProfile::eco: return 6.0;
    case TVPerformanceProfile::balanced: return 10.0;
    case TVPerformanceProfile::high: return 15.0;
    }
    return 10.0;
}

// The size comes from the profile's position in allPerformanceProfiles: positions 0, 1 and 2 give
// 16, 24 and 32 MiB. Reordering that list, or inserting a case before the end, changes the limits
// without any edit here. The cast to qint64 makes the product of position and step a 64-bit one.
qint64 imageCacheLimitBytes(TVPerformanceProfile profile)
{
    // 16 MiB, plus 8 MiB for each step above eco.
    return 16 * 1024 * 1024 + qint64(allPerformanceProfiles().indexOf(profile)) * 8 * 1024 * 1024;
}

qint64 timeshiftMaxCacheMB(TVPerformanceProfile profile)
{
    switch (profile) {
    case TVPerformanceProfile::eco: return 300;
    case TVPerformanceProfile::balanced: return 600;
    case TVPerformanceProfile::high: return 1200;
    }
    return 600;
}

QString localizedTitle(TVPerformanceProfile profile, NimbLanguage language)
{
    switch (profile) {
    case TVPerformanceProfile::eco: return nimbText(QStringLiteral("Low (Eco)"), QStringLiteral("Düşük (Pil)"), language);
    case TVPerformanceProfile::balanced: return nimbText(QStringLiteral("Normal"), QStringLiteral("Normal"), language);
    case TVPerformanceProfile::high: return nimbText(QStringLiteral("High (4K)"), QStringLiteral("Yüksek (4K)"), language);
    }
    return {};
}

QString localizedSummary(TVPerformanceProfile profile, NimbLanguage language)
{
    // The figures in these texts are typed by hand, not taken from the functions above. Eco's
    // 720p, 2.5 Mbps and 16 MB repeat preferredMaxHeight, preferredPeakBitRate and
    // imageCacheLimitBytes, so a change there has to be carried over here in both languages.
    switch (profile) {
    case TVPerformanceProfile::eco:
        return nimbText(QStringLiteral("720p · 2.5 Mbps cap · 16 MB logo cache · Lowest battery/RAM"),
                        QStringLiteral("720p · 2,5 Mbps sınır · 16 MB RAM önbellek · En düşük pil/CPU"), language);
    case TVPerformanceProfile::balanced:
        return nimbText(QStringLiteral("1080p · 6 Mbps cap · Multiview 720p · Hardware decode (Default)"),
                        QStringLiteral("1080p · 6 Mbps sınır · Multiview 720p · Donanım hızlandırma"), language);
    case TVPerformanceProfile::high:
        return nimbText(QStringLiteral("Unlimited 1440p/4K · Full bitrate · 32 MB cache"),
                        QStringLiteral("Sınırsız 1440p/4K · Tam bit hızı · 32 MB önbellek"), language);
    }
    return {};
}

// ---------------------------------------------------------------------------
// TVRecordingQuality

namespace {

// Filled by position in encoderSettings, so the order of these fields must match the order of the
// numbers there; all of them are int, and a swap would still compile.
struct EncoderSettings
{
    int maxWidth;
    int videoBitrateKbps;
    int maxRateKbps;
    int bufSizeKbps;
    int audioBitrateKbps;
};

// Nothing for the lossless copy, which does not re-encode.
std::optional<EncoderSettings> encoderSettings(TVRecordingQuality quality)
{
    // In both encoded qualities the peak rate lies above the average and the buffer is twice the
    // average: 1200 with 2400 for low, 2800 with 5600 for normal.
    switch (quality) {
    case TVRecordingQuality::low: return EncoderSettings{1280, 1200, 1600, 2400, 96};
    case TVRecordingQuality::normal: return EncoderSettings{1920, 2800, 3600, 5600, 128};
    case TVRecordingQuality::high: return std::nullopt;
    }
    return std::nullopt;
}

// Field is a pointer to a member of EncoderSettings, which lets the five public accessors share
// one lookup. When the quality has no encoder settings the result is empty, so callers must test
// it before use.
template <typename Field> std::optional<int> encoderValue(TVRecordingQuality quality, Field field)
{
    const auto settings = encoderSettings(quality);
    return settings ? std::optional<int>((*settings).*field) : std::nullopt;
}

} // namespace

QString rawValue(TVRecordingQuality quality)
{
    // Stored by toJson under "recordingQuality" and matched by recordingQualityFromRaw, so
    // existing settings depend on these exact strings.
    switch (quality) {
    case TVRecordingQuality::low: return QStringLiteral("low");
    case TVRecordingQuality::normal: return QStringLiteral("normal");
    case TVRecordingQuality::high: return QStringLiteral("high");
    }
    return {};
}

const QList<TVRecordingQuality> &allRecordingQualities()
{
    static const QList<TVRecordingQuality> cases{TVRecordingQuality::low, TVRecordingQuality::normal,
                                                 TVRecordingQuality::high};
    return cases;
}

std::optional<TVRecordingQuality> recordingQualityFromRaw(const QString &raw)
{
    for (TVRecordingQuality quality : allRecordingQualities())
        if (rawValue(quality) == raw)
            return quality;
    return std::nullopt;
}

// Must agree with encoderSettings: the quality reported as a copy here is the one for which the
// accessors below return nothing.
bool isLosslessCopy(TVRecordingQuality quality) { return quality == TVRecordingQuality::high; }
std::optional<int> maxWidth(TVRecordingQuality quality) { return encoderValue(quality, &EncoderSettings::maxWidth); }
std::optional<int> videoBitrateKbps(TVRecordingQuality quality) { return encoderValue(quality, &EncoderSettings::videoBitrateKbps); }
std::optional<int> maxRateKbps(TVRecordingQuality quality) { return encoderValue(quality, &EncoderSettings::maxRateKbps); }
std::optional<int> bufSizeKbps(TVRecordingQuality quality) { return encoderValue(quality, &EncoderSettings::bufSizeKbps); }
std::optional<int> audioBitrateKbps(TVRecordingQuality quality) { return encoderValue(quality, &EncoderSettings::audioBitrateKbps); }

QString localizedTitle(TVRecordingQuality quality, NimbLanguage language)
{
    switch (quality) {
    case TVRecordingQuality::low: return nimbText(QStringLiteral("Low"), QStringLiteral("Düşük"), language);
    case TVRecordingQuality::normal: return nimbText(QStringLiteral("Normal"), QStringLiteral("Normal"), language);
    case TVRecordingQuality::high: return nimbText(QStringLiteral("High"), QStringLiteral("Yüksek"), language);
    }
    return {};
}

QString localizedEstimate(TVRecordingQuality quality, NimbLanguage language)
{
    // The sizes follow from the video and audio rates in encoderSettings. Low is 1200 + 96 = 1296
    // kbit/s, times 60 and divided by 8 gives 9720 kB, about 9.3 MiB a minute; normal is 2800 +
    // 128 = 2928 kbit/s, about 20.9 MiB. They are fixed text, so new bit rates need new estimates
    // here.
    switch (quality) {
    case TVRecordingQuality::low:
        return nimbText(QStringLiteral("720p · ~9 MB/min · Smallest size"),
                        QStringLiteral("720p · ~9 MB/dk · En az yer"), language);
    case TVRecordingQuality::normal:
        return nimbText(QStringLiteral("1080p · ~21 MB/min · Balanced (Default)"),
                        QStringLiteral("1080p · ~21 MB/dk · Dengeli (Varsayılan)"), language);
    case TVRecordingQuality::high:
        return nimbText(QStringLiteral("Original · Lossless Copy · Max size"),
                        QStringLiteral("Orijinal · Kayıpsız · En yüksek kalite"), language);
    }
    return {};
}

// ---------------------------------------------------------------------------
// TVRecordingFormat

QString rawValue(TVRecordingFormat format)
{
    // These strings serve twice, as the stored value and, through fileExtension, as the extension
    // of the file. Changing one affects both old settings and file names.
    switch (format) {
    case TVRecordingFormat::mp4: return QStringLiteral("mp4");
    case TVRecordingFormat::mkv: return QStringLiteral("mkv");
    case TVRecordingFormat::ts: return QStringLiteral("ts");
    }
    return {};
}

const QList<TVRecordingFormat> &allRecordingFormats()
{
    static const QList<TVRecordingFormat> cases{TVRecordingFormat::mp4, TVRecordingFormat::mkv, TVRecordingFormat::ts};
    return cases;
}

std::optional<TVRecordingFormat> recordingFormatFromRaw(const QString &raw)
{
    for (TVRecordingFormat format : allRecordingFormats())
        if (rawValue(format) == raw)
            return format;
    return std::nullopt;
}

QString fileExtension(TVRecordingFormat format) { return rawValue(format); }

QString ffmpegMuxer(TVRecordingFormat format)
{
    // ffmpeg's muxer names are not the file extensions: it knows the mkv container as "matroska"
    // and ts as "mpegts". Passing fileExtension to "-f" would therefore work for mp4 alone.
    switch (format) {
    case TVRecordingFormat::mp4: return QStringLiteral("mp4");
    case TVRecordingFormat::mkv: return QStringLiteral("matroska");
    case TVRecordingFormat::ts: return QStringLiteral("mpegts");
    }
    return {};
}

QString shortLabel(TVRecordingFormat format) { return fileExtension(format).toUpper(); }

QString localizedDescription(TVRecordingFormat format, NimbLanguage language)
{
    switch (format) {
    case TVRecordingFormat::mp4:
        return nimbText(QStringLiteral("MP4 (QuickTime & Universal)"), QStringLiteral("MP4 (QuickTime & Evrensel)"), language);
    case TVRecordingFormat::mkv:
        return nimbText(QStringLiteral("MKV (Lossless Multi-Codec)"), QStringLiteral("MKV (Kayıpsız Tüm Kodekler)"), language);
    case TVRecordingFormat::ts:
        return nimbText(QStringLiteral("TS (Raw Broadcast Stream)"), QStringLiteral("TS (Ham Canlı Yayın Akışı)"), language);
    }
    return {};
}

// ---------------------------------------------------------------------------
// SleepTimerPreset

int rawValue(SleepTimerPreset preset)
{
    // Two values are not durations: 0 stands for no timer and -1 for the end of the programme.
    // Code that turns the result into a time span has to handle both first.
    switch (preset) {
    case SleepTimerPreset::off: return 0;
    case SleepTimerPreset::minutes15: return 15;
    case SleepTimerPreset::minutes30: return 30;
    case SleepTimerPreset::minutes60: return 60;
    case SleepTimerPreset::endOfProgram: return -1;
    }
    return 0;
}

const QList<SleepTimerPreset> &allSleepTimerPresets()
{
    static const QList<SleepTimerPreset> cases{SleepTimerPreset::off, SleepTimerPreset::minutes15,
                                               SleepTimerPreset::minutes30, SleepTimerPreset::minutes60,
                                               SleepTimerPreset::endOfProgram};
    return cases;
}

std::optional<SleepTimerPreset> sleepTimerPresetFromRaw(qint64 raw)
{
    // The int raw value is widened to qint64 for the comparison, so a huge input is not cut down
    // to a number that happens to match. Anything between the presets, such as 20, gives nothing
    // instead of the nearest one.
    for (SleepTimerPreset preset : allSleepTimerPresets())
        if (rawValue(preset) == raw)
            return preset;
    return std::nullopt;
}

SleepTimerPreset nextSleepTimerPreset(SleepTimerPreset preset)
{
    const auto &cases = allSleepTimerPresets();
    // With five cases, endOfProgram at index 4 gives (4 + 1) % 5 = 0, which is off. A preset
    // missing from the list has index -1 and also ends up at off. The cycle follows the list
    // order, so reordering the list changes what comes next.
    return cases.at((cases.indexOf(preset) + 1) % cases.size());
}

// ---------------------------------------------------------------------------
// MultiviewLayout

QString rawValue(MultiviewLayout layout)
{
    switch (layout) {
    case MultiviewLayout::single: return QStringLiteral("single");
    case MultiviewLayout::dual: return QStringLiteral("dual");
    case MultiviewLayout::quad: return QStringLiteral("quad");
    }
    return {};
}

const QList<MultiviewLayout> &allMultiviewLayouts()
{
    static const QList<MultiviewLayout> cases{MultiviewLayout::single, MultiviewLayout::dual, MultiviewLayout::quad};
    return cases;
}

std::optional<MultiviewLayout> multiviewLayoutFromRaw(const QString &raw)
{
    for (MultiviewLayout layout : allMultiviewLayouts())
        if (rawValue(layout) == raw)
            return layout;
    return std::nullopt;
}

int maxSlots(MultiviewLayout layout)
{
    // These counts have to fit the grids named by layoutLabel: 1×1 is 1, 2×1 is 2 and 2×2 is 4.
    switch (layout) {
    case MultiviewLayout::single: return 1;
    case MultiviewLayout::dual: return 2;
    case MultiviewLayout::quad: return 4;
    }
    return 1;
}

MultiviewLayout nextLayout(MultiviewLayout layout)
{
    // The cycle is spelled out here and does not use the list, unlike nextSleepTimerPreset. A new
    // layout must be linked in by hand, or stepping will never reach it.
    switch (layout) {
    case MultiviewLayout::single: return MultiviewLayout::dual;
    case MultiviewLayout::dual: return MultiviewLayout::quad;
    case MultiviewLayout::quad: return MultiviewLayout::single;
    }
    return MultiviewLayout::single;
}

QString layoutLabel(MultiviewLayout layout)
{
    switch (layout) {
    case MultiviewLayout::single: return QStringLiteral("1\u00D71");
    case MultiviewLayout::dual: return QStringLiteral("2\u00D71");
    case MultiviewLayout::quad: return QStringLiteral("2\u00D72");
    }
    return {};
}

// ---------------------------------------------------------------------------
// TVComfortSettings

namespace {

// The plain fields, keyed by their JSON names. The enumerations, the folder path
// and the buffer minutes have rules of their own and are handled beside the tables.
struct BoolField { const char *key; bool TVComfortSettings::*member; };
// The member pointer names a field without an object, so the same row can read into a new settings
// value and write from an existing one.
struct DoubleField { const char *key; double TVComfortSettings::*member; };
struct TextField { const char *key; QString TVComfortSettings::*member; };

// One row makes a field both read and written. A bool added to the struct but not here would
// compile, yet it would be absent from the JSON and come back as its default after every load. The
// key strings are part of the stored format, so renaming one makes the old value count as missing.
constexpr BoolField boolFields[] = {
    {"loudnessNormalizer", &TVComfortSettings::loudnessNormalizer},
    {"nightMode", &TVComfortSettings::nightMode},
    {"videoAspectFill", &TVComfortSettings::videoAspectFill},
    {"isPinnedOnTop", &TVComfortSettings::isPinnedOnTop},
    {"liveLikeSyncEnabled", &TVComfortSettings::liveLikeSyncEnabled},
    {"sponsorBlockEnabled", &TVComfortSettings::sponsorBlockEnabled},
    {"subtitlesEnabled", &TVComfortSettings::subtitlesEnabled},
    {"dualSubtitlesEnabled", &TVComfortSettings::dualSubtitlesEnabled},
    {"radioModeGlobal", &TVComfortSettings::radioModeGlobal},
    {"timeshiftEnabled", &TVComfortSettings::timeshiftEnabled},
    {"pauseVideoWhenMinimized", &TVComfortSettings::pauseVideoWhenMinimized},
    {"autoCheckUpdatesOnLaunch", &TVComfortSettings::autoCheckUpdatesOnLaunch},
    {"autoUpdateChannelCatalogOnLaunch", &TVComfortSettings::autoUpdateChannelCatalogOnLaunch},
    {"autoDownloadAppUpdateOnLaunch", &TVComfortSettings::autoDownloadAppUpdateOnLaunch},
};

// Numbers pass through these rows without a range check, so code that uses them can meet any value
// the JSON held.
constexpr DoubleField doubleFields[] = {
    {"volumeBoost", &TVComfortSettings::volumeBoost},
    {"warmTint", &TVComfortSettings::warmTint},
    {"brightness", &TVComfortSettings::brightness},
    {"contrast", &TVComfortSettings::contrast},
    {"saturation", &TVComfortSettings::saturation},
    {"windowOpacity", &TVComfortSettings::windowOpacity},
    {"subtitleFontSize", &TVComfortSettings::subtitleFontSize},
};

constexpr TextField textFields[] = {
    {"preferredPrimarySubLang", &TVComfortSettings::preferredPrimarySubLang},
    {"preferredSecondarySubLang", &TVComfortSettings::preferredSecondarySubLang},
};

// Used by both fromJson and toJson, so the two directions cannot drift apart on the spelling of a
// key.
const QString keyRecordingFormat = QStringLiteral("recordingFormat");
const QString keyRecordingQuality = QStringLiteral("recordingQuality");
const QString keyPerformanceProfile = QStringLiteral("performanceProfile");
const QString keyRecordingFolderPath = QStringLiteral("recordingFolderPath");
const QString keyTimeshiftBufferMinutes = QStringLiteral("timeshiftBufferMinutes");

// Missing gives the fallback; an unknown raw string is recorded as the reader's error.
template <typename E>
E readEnum(NimbJson::Reader &reader, const QString &key, E fallback, std::optional<E> (*fromRaw)(const QString &))
{
    // No value here means the caller's fallback stands, which is the default already in the
    // settings.
    const auto raw = reader.optional<QString>(key);
    if (!raw)
        return fallback;
    const auto value = fromRaw(*raw);
    if (!value) {
        // An unknown string is treated as an error and not replaced by the default: "avi" gives
        // "key 'recordingFormat': unknown value 'avi'". Both arguments go into a single arg call,
        // which fills the places in one pass, so a "%1" inside the stored text is not substituted
        // again.
        reader.fail(QStringLiteral("key '%1': unknown value '%2'").arg(key, *raw));
        // Only lets the remaining keys be read; the recorded failure makes fromJson drop the whole
        // result.
        return fallback;
    }
    return *value;
}

// Shared by make and fromJson so that both apply the same limits: 0 becomes 1 and 45 becomes 30.
// toJson does not use it, so a value assigned directly to the field is written as it is and
// clamped only at the next load.
qint64 clampedBufferMinutes(qint64 minutes)
{
    return std::clamp(minutes, TVComfortSettings::minimumBufferMinutes, TVComfortSettings::maximumBufferMinutes);
}

} // namespace

TVComfortSettings TVComfortSettings::make(TVComfortSettings fields)
{
    // The parameter is a copy, so the caller's own value is not altered.
    fields.timeshiftBufferMinutes = clampedBufferMinutes(fields.timeshiftBufferMinutes);
    return fields;
}

std::optional<TVComfortSettings> TVComfortSettings::fromJson(const QJsonObject &object, QString *error)
{
    NimbJson::Reader reader(object);
    // The member initialisers in the struct supply the defaults for missing keys, so changing one
    // there also changes what older JSON without that key decodes to.
    TVComfortSettings settings;

    // Each field's current value, still the default at this point, is passed as the fallback for
    // its own key.
    for (const BoolField &field : boolFields)
        settings.*field.member = reader.value<bool>(QLatin1String(field.key), settings.*field.member);
    for (const DoubleField &field : doubleFields)
        settings.*field.member = reader.value<double>(QLatin1String(field.key), settings.*field.member);
    for (const TextField &field : textFields)
        settings.*field.member = reader.value<QString>(QLatin1String(field.key), settings.*field.member);

    // The reverse lookup is passed as a function pointer, which also ties the key to the right
    // enumeration.
    settings.recordingFormat = readEnum(reader, keyRecordingFormat, settings.recordingFormat, &recordingFormatFromRaw);
    settings.recordingQuality = readEnum(reader, keyRecordingQuality, settings.recordingQuality, &recordingQualityFromRaw);
    settings.performanceProfile = readEnum(reader, keyPerformanceProfile, settings.performanceProfile, &performanceProfileFromRaw);

    // A blank path means "the recorder's default folder"; a real path keeps its blanks.
    if (const auto path = reader.optional<QString>(keyRecordingFolderPath); path && !path->trimmed().isEmpty())
        settings.recordingFolderPath = *path;

    // Without the key the default of 5 stays; a stored 0 or 45 is brought to 1 or 30 and does not
    // count as an error.
    if (const auto minutes = reader.optional<qint64>(keyTimeshiftBufferMinutes))
        settings.timeshiftBufferMinutes = clampedBufferMinutes(*minutes);

    // A single check after all the reads covers every key, so one bad value rejects the whole
    // record and no half-read settings get out. The caller may pass a null error pointer, and on
    // success its string is left untouched.
    if (!reader.ok()) {
        if (error)
            *error = reader.error();
        return std::nullopt;
    }
    return settings;
}

QJsonObject TVComfortSettings::toJson() const
{
    QJsonObject object;
    for (const BoolField &field : boolFields)
        object.insert(QLatin1String(field.key), this->*field.member);
    for (const DoubleField &field : doubleFields)
        object.insert(QLatin1String(field.key), this->*field.member);
    for (const TextField &field : textFields)
        object.insert(QLatin1String(field.key), this->*field.member);
    object.insert(keyRecordingFormat, rawValue(recordingFormat));
    object.insert(keyRecordingQuality, rawValue(recordingQuality));
    object.insert(keyPerformanceProfile, rawValue(performanceProfile));
    // Leaving the key out is how an absent folder is stored. A path that is present but blank is
    // written, yet fromJson reads it back as absent, so such settings do not compare equal after a
    // round trip.
    if (recordingFolderPath)
        object.insert(keyRecordingFolderPath, *recordingFolderPath);
    object.insert(keyTimeshiftBufferMinutes, timeshiftBufferMinutes);
    return object;
}

bool TVComfortSettings::requiresAudioTap() const
{
    // The tolerance keeps a boost of 1.005 from counting as a change, while 1.05 or 0.9 does.
    // Since loudnessNormalizer is on by default, fresh settings already need the tap.
    return loudnessNormalizer || nightMode || std::abs(volumeBoost - 1.0) > 0.01;
}

// Each test measures the distance from the neutral value, which is also the field's default, so
// fresh settings need no filters. Brightness -0.2 or contrast 0.9 turns them on, while a warmTint
// of -0.5 alone does not.
bool TVComfortSettings::requiresVideoFilters() const
{
    // warmTint is compared by sign, not magnitude: only a warming tint needs the filter.
    return warmTint > 0.01 || std::abs(brightness) > 0.01 || std::abs(contrast - 1.0) > 0.01
        || std::abs(saturation - 1.0) > 0.01;
}
