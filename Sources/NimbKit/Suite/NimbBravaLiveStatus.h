#pragma once
// The live status the audio mixer (NimbBrava) publishes: master volume (0...1),
// output device and one channel per application in the mixer's order. make()
// holds masterVolume to 0...1 (NaN gives 1); channels are taken as their own
// make() stored them. Decoding requires all five keys; a channel that fails to
// decode fails the whole status. Value type; any thread.

#include "NimbBravaAudioAppItem.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

struct NimbBravaLiveStatus
{
    QDateTime timestamp{};
    qint32 senderPID = 0;
    double masterVolume = 1;
    QString outputDeviceName{};
    QList<NimbBravaAudioAppItem> channels{};

    static NimbBravaLiveStatus make(NimbBravaLiveStatus fields);

    // Channels playing and not muted.
    qint64 activePlayingCount() const;
    // Channels muted, playing or not.
    qint64 mutedCount() const;

    bool isFresh(const QDateTime &now, double maxAgeSeconds) const;
    std::optional<QByteArray> toJson() const;
    static std::optional<NimbBravaLiveStatus> fromJson(const QJsonObject &object, QString *error = nullptr);

    friend bool operator==(const NimbBravaLiveStatus &, const NimbBravaLiveStatus &) = default;
};
