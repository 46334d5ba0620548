/*
 * Keeps a playback snapshot in range, derives the played share from it, checks its age and
 * converts it to and from JSON. make() cleans values on the publishing side, while fromJson()
 * stores what it reads. For that reason progress() guards against odd numbers itself instead of
 * relying on make().
 */
#include "NimbCadraLiveStatus.h"

#include "NimbSuiteFreshness.h"
#include "NimbSuiteJson.h"

#include <cmath>

NimbCadraLiveStatus NimbCadraLiveStatus::make(NimbCadraLiveStatus fields)
{
    // The negated test catches NaN as well as negative values. There is no upper bound, and
    // elapsed is not held to the duration; progress() deals with a position past the end.
    if (!(fields.elapsedSeconds >= 0))
        fields.elapsedSeconds = 0;
    if (!(fields.durationSeconds >= 0))
        fields.durationSeconds = 0;
    // NaN joins the low end here and gives silence, where the mixer's master volume takes NaN to
    // its maximum.
    if (std::isnan(fields.volume) || fields.volume < 0)
        fields.volume = 0;
    else if (fields.volume > 1)
        fields.volume = 1;
    return fields;
}

double NimbCadraLiveStatus::progress() const
{
    // Covers a zero, negative or NaN length, so the division below has a divisor above 0.
    if (!(durationSeconds > 0))
        return 0;
    const double p = elapsedSeconds / durationSeconds;
    // Reached with a negative or NaN position, or when both figures are infinite and the quotient
    // is NaN.
    if (!(p >= 0))
        return 0;
    // With a length of 180, a position of 90 gives 0.5 and a position of 200 gives 1, not 1.11.
    return p >= 1 ? 1 : p;
}

bool NimbCadraLiveStatus::isFresh(const QDateTime &now, double maxAgeSeconds) const
{
    return NimbSuiteFreshness::isFresh(timestamp, senderPID, now, maxAgeSeconds);
}

std::optional<QByteArray> NimbCadraLiveStatus::toJson() const
{
    NimbSuiteJson::ObjectWriter out;
    out.add(QStringLiteral("timestamp"), timestamp);
    out.add(QStringLiteral("senderPID"), qint64(senderPID));
    out.add(QStringLiteral("title"), title);
    out.add(QStringLiteral("artist"), artist);
    out.add(QStringLiteral("album"), album);
    out.add(QStringLiteral("qualityBadge"), qualityBadge);
    out.add(QStringLiteral("isPlaying"), isPlaying);
    out.add(QStringLiteral("elapsedSeconds"), elapsedSeconds);
    out.add(QStringLiteral("durationSeconds"), durationSeconds);
    out.add(QStringLiteral("volume"), volume);
    return out.result();
}

std::optional<NimbCadraLiveStatus> NimbCadraLiveStatus::fromJson(const QJsonObject &object, QString *error)
{
    NimbJson::Reader in(object);
    NimbCadraLiveStatus s;
    // The reads run on after a missing key, with fallbacks filling the gaps; the outcome is
    // decided once, in finish().
    s.timestamp = NimbSuiteJson::requiredDate(in, QStringLiteral("timestamp")).value_or(QDateTime());
    s.senderPID = in.required<int>(QStringLiteral("senderPID")).value_or(0);
    s.title = in.required<QString>(QStringLiteral("title")).value_or(QString());
    s.artist = in.required<QString>(QStringLiteral("artist")).value_or(QString());
    s.album = in.required<QString>(QStringLiteral("album")).value_or(QString());
    s.qualityBadge = in.required<QString>(QStringLiteral("qualityBadge")).value_or(QString());
    s.isPlaying = in.required<bool>(QStringLiteral("isPlaying")).value_or(false);
    s.elapsedSeconds = in.required<double>(QStringLiteral("elapsedSeconds")).value_or(0);
    s.durationSeconds = in.required<double>(QStringLiteral("durationSeconds")).value_or(0);
    s.volume = in.required<double>(QStringLiteral("volume")).value_or(0);
    return in.finish(s, error);
}
