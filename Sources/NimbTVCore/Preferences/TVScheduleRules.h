#pragma once
// Small records of the user library shared by the richer features: a saved
// multiview wall (mosaic preset), the auto-zap choice, a daily schedule rule, and
// the evaluator that picks the schedule rule due in a given minute.
//
// The records are plain values; their JSON decoders require every non-optional
// key and fail on a wrong type or an unknown enumeration value. The decoders read
// values as they stand: the clamps and limits of the factories (make) are not
// applied, so a file may bring a single-slot preset or an hour of 24 (such a rule
// simply never fires).
//
// Threading: plain values and pure functions, usable from any thread.

#include "TVComfortSettings.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QTimeZone>
#include <QUuid>

#include <optional>

// A named multiview arrangement.
struct MultiviewMosaicPreset
{
    QUuid id;
    QString name;
    MultiviewLayout layout = MultiviewLayout::dual;
    QList<QUuid> channelIDs; // profile channels in slot order
    QString accentHex;       // "#RRGGBB"

    static constexpr int maximumChannels = 4;

    // Normalises: a single layout becomes dual, and only the first four channel ids
    // are kept (whatever the layout). Other fields are stored unchanged.
    static MultiviewMosaicPreset make(const QUuid &id, const QString &name, MultiviewLayout layout,
                                      const QList<QUuid> &channelIDs, const QString &accentHex);

    // All five keys required; no normalisation.
    static std::optional<MultiviewMosaicPreset> fromJson(const QJsonObject &object, QString *error = nullptr);
    QJsonObject toJson() const;

    bool operator==(const MultiviewMosaicPreset &) const = default;
};

// How often the view model zaps on its own; stored as the raw integer.
enum class AutoZapPreset { off, minutes5, minutes10, minutes15, minutes30, endOfProgram };

// Minutes; -1 zaps after each programme.
int rawValue(AutoZapPreset preset);
// Exactly 0, 5, 10, 15, 30 or -1.
std::optional<AutoZapPreset> autoZapPresetFromRaw(qint64 raw);
const QList<AutoZapPreset> &allAutoZapPresets();

// Daily at hour:minute, switch to a profile and set radio mode.
struct TVScheduleRule
{
    QUuid id;
    qint64 hour = 0;
    qint64 minute = 0;
    QUuid targetProfileID;
    std::optional<QUuid> targetChannelID; // carried through reading and writing; not used when applying
    bool enableRadioMode = false;
    bool isEnabled = true;

    // Clamps hour into 0...23 and minute into 0...59; stores the rest unchanged.
    static TVScheduleRule make(const QUuid &id, qint64 hour, qint64 minute, const QUuid &targetProfileID,
                               const std::optional<QUuid> &targetChannelID, bool enableRadioMode, bool isEnabled);

    // Every key required except "targetChannelID"; no clamping.
    static std::optional<TVScheduleRule> fromJson(const QJsonObject &object, QString *error = nullptr);
    // "targetChannelID" only when present.
    QJsonObject toJson() const;

    // "07:05".
    QString formattedTime() const;
    // hour * 60 + minute, saturating at the limits of qint64 for decoded extremes.
    qint64 minuteOfDay() const;

    bool operator==(const TVScheduleRule &) const = default;
};

struct TVScheduleDue
{
    TVScheduleRule rule;
    QString triggerKey; // "yyyy-MM-dd::" + upper-case rule id

    bool operator==(const TVScheduleDue &) const = default;
};

namespace TVScheduleEvaluator {

// The first enabled rule, in list order, whose hour and minute equal those of `at`
// read in `zone` and whose trigger key is not yet in `alreadyTriggeredKeys`.
// Weekdays and the target profile are not compared. Nothing when no rule is due or
// the moment or zone is invalid. Pure: the key set is not changed; the caller
// records the returned key so a rule fires at most once per calendar day.
std::optional<TVScheduleDue> dueRule(const QList<TVScheduleRule> &rules, const QDateTime &at, const QTimeZone &zone,
                                     const QSet<QString> &alreadyTriggeredKeys);
// The same in the user's local time zone.
std::optional<TVScheduleDue> dueRule(const QList<TVScheduleRule> &rules, const QDateTime &at,
                                     const QSet<QString> &alreadyTriggeredKeys);

} // namespace TVScheduleEvaluator
