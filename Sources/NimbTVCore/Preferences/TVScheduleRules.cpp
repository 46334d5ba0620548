/*
 * Builds, decodes and encodes the records for multiview walls, the auto-zap choice and daily
 * schedule rules, and picks the rule due at a given moment. The make functions bring their input
 * into range, but the decoders don't, so code that receives a record can't rely on those ranges.
 * dueRule reads the moment as a calendar minute, compares the rules with it and returns the match
 * with a key for that day. It remembers nothing itself: the caller must add the key to the set
 * before asking again, or the same rule is returned for the rest of the minute.
 */
#include "TVScheduleRules.h"

#include "NimbJson.h"
#include "TVCalendarMinute.h"

#include <QJsonArray>

#include <algorithm>

// ---------------------------------------------------------------------------
// MultiviewMosaicPreset

MultiviewMosaicPreset MultiviewMosaicPreset::make(const QUuid &id, const QString &name, MultiviewLayout layout,
                                                  const QList<QUuid> &channelIDs, const QString &accentHex)
{
    MultiviewMosaicPreset preset;
    preset.id = id;
    preset.name = name;
    // A one-slot wall is not a mosaic.
    preset.layout = layout == MultiviewLayout::single ? MultiviewLayout::dual : layout;
    // mid stops at the end of a shorter list: two ids stay two, while six are cut to the first
    // four. Duplicates are kept.
    preset.channelIDs = channelIDs.mid(0, maximumChannels);
    preset.accentHex = accentHex;
    return preset;
}

std::optional<MultiviewMosaicPreset> MultiviewMosaicPreset::fromJson(const QJsonObject &object, QString *error)
{
    NimbJson::Reader reader(object);
    MultiviewMosaicPreset preset;
    preset.id = reader.required<QUuid>(QStringLiteral("id")).value_or(QUuid());
    preset.name = reader.required<QString>(QStringLiteral("name")).value_or(QString());
    // A string that names no known layout has the right type, so it must be failed by hand;
    // otherwise the preset would quietly keep its default, dual.
    if (const auto raw = reader.required<QString>(QStringLiteral("layout"))) {
        if (const auto layout = multiviewLayoutFromRaw(*raw))
            preset.layout = *layout;
        else
            reader.fail(QStringLiteral("key 'layout': unknown value '%1'").arg(*raw));
    }
    // An empty list is accepted. At the first element that isn't a UUID the loop stops, and the
    // ids appended so far are discarded with the preset, because the reader has failed.
    if (const auto ids = reader.required<QJsonArray>(QStringLiteral("channelIDs"))) {
        for (const QJsonValue &value : *ids) {
            const auto uuid = NimbJson::Value<QUuid>::read(value);
            if (!uuid) {
                reader.fail(QStringLiteral("key 'channelIDs': expected a list of UUIDs"));
                break;
            }
            preset.channelIDs.append(*uuid);
        }
    }
    // Any string passes; the colour format isn't checked here.
    preset.accentHex = reader.required<QString>(QStringLiteral("accentHex")).value_or(QString());

    if (!reader.ok()) {
        if (error)
            *error = reader.error();
        return std::nullopt;
    }
    return preset;
}

QJsonObject MultiviewMosaicPreset::toJson() const
{
    // The order of the array is the slot order, so the ids must be written in sequence and not
    // sorted.
    QJsonArray ids;
    for (const QUuid &channelID : channelIDs)
        ids.append(NimbJson::uuidText(channelID));
    return QJsonObject{
        {QStringLiteral("id"), NimbJson::uuidText(id)},
        {QStringLiteral("name"), name},
        {QStringLiteral("layout"), rawValue(layout)},
        {QStringLiteral("channelIDs"), ids},
        {QStringLiteral("accentHex"), accentHex},
    };
}

// ---------------------------------------------------------------------------
// AutoZapPreset

int rawValue(AutoZapPreset preset)
{
    // These numbers are the stored form, not the positions in the enumeration: minutes5 is at
    // position 1 but is stored as 5. Changing one would make values already stored unreadable or
    // give them another meaning. Code that uses the result as minutes must deal with -1 first.
    switch (preset) {
    case AutoZapPreset::off: return 0;
    case AutoZapPreset::minutes5: return 5;
    case AutoZapPreset::minutes10: return 10;
    case AutoZapPreset::minutes15: return 15;
    case AutoZapPreset::minutes30: return 30;
    case AutoZapPreset::endOfProgram: return -1;
    }
    return 0;
}

const QList<AutoZapPreset> &allAutoZapPresets()
{
    // Built once, on the first call, and valid until the program ends, so returning a reference is
    // sound. A new preset must be added here as well as in rawValue, or autoZapPresetFromRaw won't
    // find it.
    static const QList<AutoZapPreset> cases{AutoZapPreset::off, AutoZapPreset::minutes5, AutoZapPreset::minutes10,
                                            AutoZapPreset::minutes15, AutoZapPreset::minutes30,
                                            AutoZapPreset::endOfProgram};
    return cases;
}

// Searching through rawValue keeps both directions in step: 15 gives minutes15, 7 gives nothing.
// The comparison is made in 64 bits, so a huge number can't be cut down to a matching one.
std::optional<AutoZapPreset> autoZapPresetFromRaw(qint64 raw)
{
    for (AutoZapPreset preset : allAutoZapPresets())
        if (rawValue(preset) == raw)
            return preset;
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// TVScheduleRule

TVScheduleRule TVScheduleRule::make(const QUuid &id, qint64 hour, qint64 minute, const QUuid &targetProfileID,
                                    const std::optional<QUuid> &targetChannelID, bool enableRadioMode, bool isEnabled)
{
    TVScheduleRule rule;
    rule.id = id;
    // Each part is clamped alone, with no carry: 7:60 becomes 7:59, not 8:00, and hour 24 becomes
    // 23.
    rule.hour = std::clamp<qint64>(hour, 0, 23);
    rule.minute = std::clamp<qint64>(minute, 0, 59);
    rule.targetProfileID = targetProfileID;
    rule.targetChannelID = targetChannelID;
    rule.enableRadioMode = enableRadioMode;
    rule.isEnabled = isEnabled;
    return rule;
}

std::optional<TVScheduleRule> TVScheduleRule::fromJson(const QJsonObject &object, QString *error)
{
    NimbJson::Reader reader(object);
    TVScheduleRule rule;
    rule.id = reader.required<QUuid>(QStringLiteral("id")).value_or(QUuid());
    rule.hour = reader.required<qint64>(QStringLiteral("hour")).value_or(0);
    rule.minute = reader.required<qint64>(QStringLiteral("minute")).value_or(0);
    rule.targetProfileID = reader.required<QUuid>(QStringLiteral("targetProfileID")).value_or(QUuid());
    // Unlike the reads around it, an absent key here leaves the field empty and doesn't fail the
    // rule.
    rule.targetChannelID = reader.optional<QUuid>(QStringLiteral("targetChannelID"));
    rule.enableRadioMode = reader.required<bool>(QStringLiteral("enableRadioMode")).value_or(false);
    rule.isEnabled = reader.required<bool>(QStringLiteral("isEnabled")).value_or(false);

    if (!reader.ok()) {
        if (error)
            *error = reader.error();
        return std::nullopt;
    }
    return rule;
}

QJsonObject TVScheduleRule::toJson() const
{
    QJsonObject object{
        {QStringLiteral("id"), NimbJson::uuidText(id)},
        {QStringLiteral("hour"), hour},
        {QStringLiteral("minute"), minute},
        {QStringLiteral("targetProfileID"), NimbJson::uuidText(targetProfileID)},
        {QStringLiteral("enableRadioMode"), enableRadioMode},
        {QStringLiteral("isEnabled"), isEnabled},
    };
    // With no channel the key is left out altogether, which fromJson reads back as an empty field.
    if (targetChannelID)
        object.insert(QStringLiteral("targetChannelID"), NimbJson::uuidText(*targetChannelID));
    return object;
}

QString TVScheduleRule::formattedTime() const { return formattedClockTime(hour, minute); }

// The leading :: selects the free function. Without it the name would find this member, which
// takes no arguments, and the call wouldn't compile.
qint64 TVScheduleRule::minuteOfDay() const { return ::minuteOfDay(hour, minute); }

// ---------------------------------------------------------------------------
// TVScheduleEvaluator

namespace TVScheduleEvaluator {

std::optional<TVScheduleDue> dueRule(const QList<TVScheduleRule> &rules, const QDateTime &at, const QTimeZone &zone,
                                     const QSet<QString> &alreadyTriggeredKeys)
{
    const auto now = calendarMinute(at, zone);
    if (!now)
        return std::nullopt;
    for (const TVScheduleRule &rule : rules) {
        // The minute must match exactly: a rule for 07:05 isn't returned at 07:06. A caller that
        // doesn't ask during that minute misses the rule for the day.
        if (!rule.isEnabled || rule.hour != now->hour || rule.minute != now->minute)
            continue;
        // The key joins the day, as read in the given zone, to the rule id, so the same rule has a
        // new key on the next day.
        QString key = now->dayKey + QStringLiteral("::") + NimbJson::uuidText(rule.id);
        // A rule that has already fired doesn't end the search. With two rules at 07:05, the first
        // call returns the first one, and once its key is recorded the next call in that minute
        // returns the second.
        if (!alreadyTriggeredKeys.contains(key))
            return TVScheduleDue{rule, std::move(key)};
    }
    return std::nullopt;
}

std::optional<TVScheduleDue> dueRule(const QList<TVScheduleRule> &rules, const QDateTime &at,
                                     const QSet<QString> &alreadyTriggeredKeys)
{
    return dueRule(rules, at, QTimeZone::systemTimeZone(), alreadyTriggeredKeys);
}

} // namespace TVScheduleEvaluator
