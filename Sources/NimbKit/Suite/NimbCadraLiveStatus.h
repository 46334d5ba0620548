#pragma once
// The live status the music player (NimbCadra) publishes: the current track,
// whether it plays, position, length and volume. make() stores elapsedSeconds
// and durationSeconds when at least 0 (else 0; NaN gives 0) and holds volume to
// 0...1 (NaN gives 0). Decoding requires all ten keys and stores values as read.
// Value type; any thread.

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

struct NimbCadraLiveStatus
{
    QDateTime timestamp{};
    qint32 senderPID = 0;
    QString title{};
    QString artist{};
    QString album{};
    QString qualityBadge{};
    bool isPlaying = false;
    double elapsedSeconds = 0;
    double durationSeconds = 0;
    double volume = 0;

    static NimbCadraLiveStatus make(NimbCadraLiveStatus fields);

    // elapsed / duration held to 0...1; 0 unless the length is above 0.
    double progress() const;

    bool isFresh(const QDateTime &now, double maxAgeSeconds) const;
    std::optional<QByteArray> toJson() const;
    static std::optional<NimbCadraLiveStatus> fromJson(const QJsonObject &object, QString *error = nullptr);

    friend bool operator==(const NimbCadraLiveStatus &, const NimbCadraLiveStatus &) = default;
};
