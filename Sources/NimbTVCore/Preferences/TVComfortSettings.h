#pragma once
// The user's application-wide comfort settings and the closed choices they use.
//
// TVComfortSettings is a plain value stored in the library file under "settings".
// Decoding is lenient about missing keys (every key has a default) and strict about
// types: a present value of the wrong JSON type, a fractional minute count or an
// unknown enumeration string fails the record. The five enumerations carry the
// derived numbers that the players, the recorder, the image cache and the
// multiview stage work with.
//
// Threading: plain values and pure functions, usable from any thread.

#include "NimbLanguage.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// ---------------------------------------------------------------------------
// Performance profile: player limits and cache sizes.
enum class TVPerformanceProfile { eco, balanced, high };

QString rawValue(TVPerformanceProfile profile);
// Exact, case-sensitive match of the raw strings.
std::optional<TVPerformanceProfile> performanceProfileFromRaw(const QString &raw);
const QList<TVPerformanceProfile> &allPerformanceProfiles();

// Resolution and bit-rate caps; 0 means no limit.
double preferredMaxWidth(TVPerformanceProfile profile);
double preferredMaxHeight(TVPerformanceProfile profile);
double preferredPeakBitRate(TVPerformanceProfile profile);
double liveForwardBufferSeconds(TVPerformanceProfile profile);
double vodForwardBufferSeconds(TVPerformanceProfile profile);
qint64 imageCacheLimitBytes(TVPerformanceProfile profile);
qint64 timeshiftMaxCacheMB(TVPerformanceProfile profile);
QString localizedTitle(TVPerformanceProfile profile, NimbLanguage language = NimbLanguage::current());
QString localizedSummary(TVPerformanceProfile profile, NimbLanguage language = NimbLanguage::current());

// ---------------------------------------------------------------------------
// Recording quality: encoder settings; `high` copies the source streams.
enum class TVRecordingQuality { low, normal, high };

QString rawValue(TVRecordingQuality quality);
std::optional<TVRecordingQuality> recordingQualityFromRaw(const QString &raw);
const QList<TVRecordingQuality> &allRecordingQualities();

bool isLosslessCopy(TVRecordingQuality quality);
// Absent for the lossless copy.
std::optional<int> maxWidth(TVRecordingQuality quality);
std::optional<int> videoBitrateKbps(TVRecordingQuality quality);
std::optional<int> maxRateKbps(TVRecordingQuality quality);
std::optional<int> bufSizeKbps(TVRecordingQuality quality);
std::optional<int> audioBitrateKbps(TVRecordingQuality quality);
QString localizedTitle(TVRecordingQuality quality, NimbLanguage language = NimbLanguage::current());
QString localizedEstimate(TVRecordingQuality quality, NimbLanguage language = NimbLanguage::current());

// ---------------------------------------------------------------------------
// Recording container.
enum class TVRecordingFormat { mp4, mkv, ts };

QString rawValue(TVRecordingFormat format);
std::optional<TVRecordingFormat> recordingFormatFromRaw(const QString &raw);
const QList<TVRecordingFormat> &allRecordingFormats();

QString fileExtension(TVRecordingFormat format);
// The name given to ffmpeg's output-format option ("-f").
QString ffmpegMuxer(TVRecordingFormat format);
// The file extension in upper case.
QString shortLabel(TVRecordingFormat format);
QString localizedDescription(TVRecordingFormat format, NimbLanguage language = NimbLanguage::current());

// ---------------------------------------------------------------------------
// Sleep timer choice; held by the view model only, never stored.
enum class SleepTimerPreset { off, minutes15, minutes30, minutes60, endOfProgram };

// Minutes; -1 for the end of the current programme.
int rawValue(SleepTimerPreset preset);
// Exactly 0, 15, 30, 60 or -1.
std::optional<SleepTimerPreset> sleepTimerPresetFromRaw(qint64 raw);
const QList<SleepTimerPreset> &allSleepTimerPresets();
// The following case, wrapping from the last to the first.
SleepTimerPreset nextSleepTimerPreset(SleepTimerPreset preset);

// ---------------------------------------------------------------------------
// Multiview grid.
enum class MultiviewLayout { single, dual, quad };

QString rawValue(MultiviewLayout layout);
std::optional<MultiviewLayout> multiviewLayoutFromRaw(const QString &raw);
const QList<MultiviewLayout> &allMultiviewLayouts();

int maxSlots(MultiviewLayout layout);
// single -> dual -> quad -> single.
MultiviewLayout nextLayout(MultiviewLayout layout);
// "1×1", "2×1", "2×2" (multiplication sign).
QString layoutLabel(MultiviewLayout layout);

// ---------------------------------------------------------------------------
struct TVComfortSettings
{
    bool loudnessNormalizer = true;
    bool nightMode = false;
    double volumeBoost = 1.0;
    double warmTint = 0.0;
    double brightness = 0.0;
    double contrast = 1.0;
    double saturation = 1.0;
    bool videoAspectFill = false;
    double windowOpacity = 1.0;
    bool isPinnedOnTop = false;
    bool liveLikeSyncEnabled = false;
    bool sponsorBlockEnabled = true;
    bool subtitlesEnabled = true;
    bool dualSubtitlesEnabled = false;
    QString preferredPrimarySubLang = QStringLiteral("tr");
    QString preferredSecondarySubLang = QStringLiteral("en");
    double subtitleFontSize = 22.0;
    bool radioModeGlobal = false;
    TVRecordingFormat recordingFormat = TVRecordingFormat::mp4;
    TVRecordingQuality recordingQuality = TVRecordingQuality::normal;
    std::optional<QString> recordingFolderPath = std::nullopt;
    bool timeshiftEnabled = true;
    qint64 timeshiftBufferMinutes = 5;
    TVPerformanceProfile performanceProfile = TVPerformanceProfile::balanced;
    bool pauseVideoWhenMinimized = false;
    bool autoCheckUpdatesOnLaunch = true;
    bool autoUpdateChannelCatalogOnLaunch = true;
    bool autoDownloadAppUpdateOnLaunch = true;

    static constexpr qint64 minimumBufferMinutes = 1;
    static constexpr qint64 maximumBufferMinutes = 30;

    // The initialiser: keeps every field as given except timeshiftBufferMinutes,
    // which is clamped into 1...30. Usage: TVComfortSettings::make({.nightMode = true}).
    // Assigning a field afterwards stores the value unchanged.
    static TVComfortSettings make(TVComfortSettings fields);
    // The settings of a fresh library.
    static TVComfortSettings defaults() { return make({}); }

    // Missing or null keys take their defaults; values are stored as read (no
    // range checks), except that the minutes are clamped into 1...30 and a blank
    // folder path reads as absent. Fails (nothing returned, *error set) on a wrong
    // JSON type, a fractional minute count or an unknown enumeration string.
    static std::optional<TVComfortSettings> fromJson(const QJsonObject &object, QString *error = nullptr);
    // Every field; recordingFolderPath only when present.
    QJsonObject toJson() const;

    // The audio processing tap has work to do.
    bool requiresAudioTap() const;
    // The picture needs the comfort filters (neutral is 0, 0, 1, 1).
    bool requiresVideoFilters() const;

    bool operator==(const TVComfortSettings &) const = default;
};
