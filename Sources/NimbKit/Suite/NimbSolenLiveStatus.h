#pragma once
// The live status the focus application (NimbSolen) publishes: its session
// timer, active task and project, shield, the day's figures and whether it is
// docked inside the task application.
//
// make() is the initialiser and holds the figures: remainingSeconds, the counts
// and the streak at least 0, totalSeconds at least 1, focusScorePercent 0...100,
// todayProductiveSeconds at least 0 (NaN gives 0). Decoding needs only
// timestamp and senderPID: an absent (or null) key takes its default (not
// running, mode "pomodoro25", 1500 of 1500 seconds, everything else empty, 0 or
// false), a present one goes through the same holds, and a present key of the
// wrong type fails the whole status. Value type; any thread.

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

struct NimbSolenLiveStatus
{
    QDateTime timestamp{};
    qint32 senderPID = 0;
    bool isRunning = false;
    bool isBreak = false;
    QString sessionModeRaw = QStringLiteral("pomodoro25");
    qint64 remainingSeconds = 1500;
    qint64 totalSeconds = 1500;
    QString currentIntention{};
    std::optional<QString> activeTaskID{};
    std::optional<QString> activeTaskTitle{};
    std::optional<QString> activeProjectName{};
    bool isShieldActive = false;
    qint64 lockedAppsCount = 0;
    qint64 blockedDomainsCount = 0;
    bool isStrictMode = false;
    bool isAmbientPlaying = false;
    qint64 focusScorePercent = 0;
    qint64 completedSessionsToday = 0;
    qint64 currentStreakDays = 0;
    double todayProductiveSeconds = 0;
    bool isDockedInsideNimbMardel = false;

    static NimbSolenLiveStatus make(NimbSolenLiveStatus fields);

    // The elapsed part of the session: 1 − remaining ÷ max(1, total), held to 0...1.
    double progress() const;

    bool isFresh(const QDateTime &now, double maxAgeSeconds) const;
    std::optional<QByteArray> toJson() const;
    static std::optional<NimbSolenLiveStatus> fromJson(const QJsonObject &object, QString *error = nullptr);

    friend bool operator==(const NimbSolenLiveStatus &, const NimbSolenLiveStatus &) = default;
};
