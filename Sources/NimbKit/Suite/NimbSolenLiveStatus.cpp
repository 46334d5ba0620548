/*
 * Holds a focus session's figures within their ranges, derives its progress and moves the record
 * through JSON. Decoding ends in make(), so a decoded status has passed the holds, while encoding
 * writes the fields as they stand. The struct can also be filled without make(), which is why
 * progress() guards its own arithmetic.
 */
#include "NimbSolenLiveStatus.h"

#include "NimbSuiteFreshness.h"
#include "NimbSuiteJson.h"

#include <algorithm>

NimbSolenLiveStatus NimbSolenLiveStatus::make(NimbSolenLiveStatus s)
{
    // The argument is a copy, so the caller's record is not altered. remainingSeconds gets no
    // upper hold against totalSeconds; progress() copes with a remainder larger than the total.
    s.remainingSeconds = std::max<qint64>(0, s.remainingSeconds);
    s.totalSeconds = std::max<qint64>(1, s.totalSeconds);
    s.lockedAppsCount = std::max<qint64>(0, s.lockedAppsCount);
    s.blockedDomainsCount = std::max<qint64>(0, s.blockedDomainsCount);
    // For example, 130 becomes 100 and -5 becomes 0.
    s.focusScorePercent = std::clamp<qint64>(s.focusScorePercent, 0, 100);
    s.completedSessionsToday = std::max<qint64>(0, s.completedSessionsToday);
    s.currentStreakDays = std::max<qint64>(0, s.currentStreakDays);
    // The negated test also catches NaN: a plain "< 0" is false for NaN and would let it through.
    if (!(s.todayProductiveSeconds >= 0))
        s.todayProductiveSeconds = 0;
    return s;
}

double NimbSolenLiveStatus::progress() const
{
    // Repeats the hold of make() because the field is public and may be 0, which would otherwise
    // divide by zero.
    const double total = double(std::max<qint64>(1, totalSeconds));
    // With 375 of 1500 seconds left this gives 1 - 0.25 = 0.75. With 1800 of 1500 left it gives
    // -0.2, raised to 0 below; with -300 left it gives 1.2, lowered to 1.
    double p = 1.0 - double(remainingSeconds) / total;
    if (p < 0)
        p = 0;
    if (p > 1)
        p = 1;
    return p;
}

bool NimbSolenLiveStatus::isFresh(const QDateTime &now, double maxAgeSeconds) const
{
    return NimbSuiteFreshness::isFresh(timestamp, senderPID, now, maxAgeSeconds);
}

std::optional<QByteArray> NimbSolenLiveStatus::toJson() const
{
    NimbSuiteJson::ObjectWriter out;
    // The values go out unheld: a record with remainingSeconds -5 that skipped make() is written
    // as -5 and comes back as 0, so it would not compare equal after the round trip.
    out.add(QStringLiteral("timestamp"), timestamp);
    out.add(QStringLiteral("senderPID"), qint64(senderPID));
    out.add(QStringLiteral("isRunning"), isRunning);
    out.add(QStringLiteral("isBreak"), isBreak);
    out.add(QStringLiteral("sessionModeRaw"), sessionModeRaw);
    out.add(QStringLiteral("remainingSeconds"), remainingSeconds);
    out.add(QStringLiteral("totalSeconds"), totalSeconds);
    out.add(QStringLiteral("currentIntention"), currentIntention);
    // The three task fields may have no value, and fromJson() reads them with optional().
    out.addOptional(QStringLiteral("activeTaskID"), activeTaskID);
    out.addOptional(QStringLiteral("activeTaskTitle"), activeTaskTitle);
    out.addOptional(QStringLiteral("activeProjectName"), activeProjectName);
    out.add(QStringLiteral("isShieldActive"), isShieldActive);
    out.add(QStringLiteral("lockedAppsCount"), lockedAppsCount);
    out.add(QStringLiteral("blockedDomainsCount"), blockedDomainsCount);
    out.add(QStringLiteral("isStrictMode"), isStrictMode);
    out.add(QStringLiteral("isAmbientPlaying"), isAmbientPlaying);
    out.add(QStringLiteral("focusScorePercent"), focusScorePercent);
    out.add(QStringLiteral("completedSessionsToday"), completedSessionsToday);
    out.add(QStringLiteral("currentStreakDays"), currentStreakDays);
    out.add(QStringLiteral("todayProductiveSeconds"), todayProductiveSeconds);
    out.add(QStringLiteral("isDockedInsideNimbMardel"), isDockedInsideNimbMardel);
    return out.result();
}

std::optional<NimbSolenLiveStatus> NimbSolenLiveStatus::fromJson(const QJsonObject &object, QString *error)
{
    NimbJson::Reader in(object);
    NimbSolenLiveStatus s;
    // The time and the sender are the two required keys, the ones isFresh() works from; the rest
    // fall back to a default.
    s.timestamp = NimbSuiteJson::requiredDate(in, QStringLiteral("timestamp")).value_or(QDateTime());
    s.senderPID = in.required<int>(QStringLiteral("senderPID")).value_or(0);
    s.isRunning = in.value<bool>(QStringLiteral("isRunning"), false);
    s.isBreak = in.value<bool>(QStringLiteral("isBreak"), false);
    // The defaults passed here and below repeat the member initialisers in the struct; change both
    // together, or a decoded status and a default one will differ.
    s.sessionModeRaw = in.value<QString>(QStringLiteral("sessionModeRaw"), QStringLiteral("pomodoro25"));
    // Each key falls back on its own: a record with totalSeconds 3000 and no remainingSeconds gets
    // 1500 left, so progress() gives 0.5.
    s.remainingSeconds = in.value<qint64>(QStringLiteral("remainingSeconds"), 1500);
    s.totalSeconds = in.value<qint64>(QStringLiteral("totalSeconds"), 1500);
    s.currentIntention = in.value<QString>(QStringLiteral("currentIntention"), QString());
    s.activeTaskID = in.optional<QString>(QStringLiteral("activeTaskID"));
    s.activeTaskTitle = in.optional<QString>(QStringLiteral("activeTaskTitle"));
    s.activeProjectName = in.optional<QString>(QStringLiteral("activeProjectName"));
    s.isShieldActive = in.value<bool>(QStringLiteral("isShieldActive"), false);
    s.lockedAppsCount = in.value<qint64>(QStringLiteral("lockedAppsCount"), 0);
    s.blockedDomainsCount = in.value<qint64>(QStringLiteral("blockedDomainsCount"), 0);
    s.isStrictMode = in.value<bool>(QStringLiteral("isStrictMode"), false);
    s.isAmbientPlaying = in.value<bool>(QStringLiteral("isAmbientPlaying"), false);
    s.focusScorePercent = in.value<qint64>(QStringLiteral("focusScorePercent"), 0);
    s.completedSessionsToday = in.value<qint64>(QStringLiteral("completedSessionsToday"), 0);
    s.currentStreakDays = in.value<qint64>(QStringLiteral("currentStreakDays"), 0);
    s.todayProductiveSeconds = in.value<double>(QStringLiteral("todayProductiveSeconds"), 0);
    s.isDockedInsideNimbMardel = in.value<bool>(QStringLiteral("isDockedInsideNimbMardel"), false);
    // Decoded values go through the same holds as the initialiser's.
    return in.finish(make(s), error);
}
