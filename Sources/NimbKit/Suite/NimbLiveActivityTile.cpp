/*
 * Builds, checks and converts the status card of one application. make() is the normalising entry:
 * it bounds the progress and fills in the symbol, after which toJson() writes the fields as they
 * stand. Application and tone travel as text, so fromJson() has to map both back and rejects words
 * it does not know. The tone names live in one table that serves both directions.
 */
#include "NimbLiveActivityTile.h"

#include "NimbSuiteFreshness.h"
#include "NimbSuiteJson.h"

#include <cmath>

namespace {

// The position in this table is the numeric value of Tone, so the order must match the enum in the
// header. A tone added to one has to be added to the other at the same place.
constexpr const char *kTones[] = {"neutral", "active", "success", "warning", "danger"};

} // namespace

NimbLiveActivityTile NimbLiveActivityTile::make(NimbSuiteApp app, const QDateTime &timestamp, qint32 senderPID,
                                                const QString &titleEN, const QString &titleTR,
                                                const QString &primaryMetric,
                                                const std::optional<QString> &secondaryMetric,
                                                std::optional<double> progress,
                                                const std::optional<QString> &symbolName, Tone tone, qint64 priority)
{
    // An absent progress stays absent and is not turned into 0; a present one is bounded, so 1.4
    // becomes 1 and -0.2 becomes 0.
    if (progress) {
        if (std::isnan(*progress) || *progress < 0)
            progress = 0.0;
        else if (*progress > 1)
            progress = 1.0;
    }
    // The members are filled by position, so this list must follow their order of declaration in
    // the struct. The application's symbol replaces a missing name only: an empty string that was
    // passed in is kept.
    return NimbLiveActivityTile{app,           timestamp, senderPID,
                                titleEN,       titleTR,   primaryMetric,
                                secondaryMetric, progress, symbolName.value_or(NimbSuiteApps::symbolName(app)),
                                tone,          priority};
}

QString NimbLiveActivityTile::toneRawValue(Tone tone)
{
    // Indexes the table directly, so the tone must be one of the declared enumerators.
    return QString::fromLatin1(kTones[int(tone)]);
}

std::optional<NimbLiveActivityTile::Tone> NimbLiveActivityTile::toneFromRawValue(const QString &text)
{
    // The index of the match becomes the enum value: "warning" is found at 3, which is
    // Tone::warning. The comparison is case-sensitive, so "Warning" finds nothing.
    for (int i = 0; i < int(std::size(kTones)); ++i) {
        if (text == QLatin1String(kTones[i]))
            return Tone(i);
    }
    return std::nullopt;
}

bool NimbLiveActivityTile::isFresh(const QDateTime &now, double maxAgeSeconds) const
{
    return NimbSuiteFreshness::isFresh(timestamp, senderPID, now, maxAgeSeconds);
}

std::optional<QByteArray> NimbLiveActivityTile::toJson() const
{
    NimbSuiteJson::ObjectWriter out;
    out.add(QStringLiteral("app"), NimbSuiteApps::rawValue(app));
    out.add(QStringLiteral("timestamp"), timestamp);
    out.add(QStringLiteral("senderPID"), qint64(senderPID));
    out.add(QStringLiteral("titleEN"), titleEN);
    out.add(QStringLiteral("titleTR"), titleTR);
    out.add(QStringLiteral("primaryMetric"), primaryMetric);
    // These two fields may be empty, and fromJson() reads the same two as optional; the others are
    // required there.
    out.addOptional(QStringLiteral("secondaryMetric"), secondaryMetric);
    out.addOptional(QStringLiteral("progress"), progress);
    out.add(QStringLiteral("symbolName"), symbolName);
    out.add(QStringLiteral("tone"), toneRawValue(tone));
    out.add(QStringLiteral("priority"), priority);
    return out.result();
}

std::optional<NimbLiveActivityTile> NimbLiveActivityTile::fromJson(const QJsonObject &object, QString *error)
{
    NimbJson::Reader in(object);
    NimbLiveActivityTile t;
    if (const auto text = in.required<QString>(QStringLiteral("app"))) {
        if (const auto app = NimbSuiteApps::fromRawValue(*text))
            t.app = *app;
        else
            in.fail(QStringLiteral("key 'app': unknown suite application '%1'").arg(*text));
    }
    t.timestamp = NimbSuiteJson::requiredDate(in, QStringLiteral("timestamp")).value_or(QDateTime());
    t.senderPID = in.required<int>(QStringLiteral("senderPID")).value_or(0);
    t.titleEN = in.required<QString>(QStringLiteral("titleEN")).value_or(QString());
    t.titleTR = in.required<QString>(QStringLiteral("titleTR")).value_or(QString());
    t.primaryMetric = in.required<QString>(QStringLiteral("primaryMetric")).value_or(QString());
    t.secondaryMetric = in.optional<QString>(QStringLiteral("secondaryMetric"));
    // Taken as read, without the bounds of make(): a progress of 1.5 in the JSON stays 1.5 in the
    // tile.
    t.progress = in.optional<double>(QStringLiteral("progress"));
    t.symbolName = in.required<QString>(QStringLiteral("symbolName")).value_or(QString());
    // A missing tone and an unknown one are separate cases: required() deals with the first, and
    // the second is reported here along with the offending text.
    if (const auto text = in.required<QString>(QStringLiteral("tone"))) {
        if (const auto tone = toneFromRawValue(*text))
            t.tone = *tone;
        else
            in.fail(QStringLiteral("key 'tone': unknown tone '%1'").arg(*text));
    }
    t.priority = in.required<qint64>(QStringLiteral("priority")).value_or(0);
    return in.finish(t, error);
}
