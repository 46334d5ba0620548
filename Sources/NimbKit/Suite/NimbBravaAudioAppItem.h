#pragma once
// One channel of the audio mixer (NimbBrava): an application that can play
// sound, with its mute state, volume (0...2) and current signal level. make()
// is the initialiser: volume held to 0...2 (NaN gives 2), rmsLevel at least 0
// (NaN gives 0). Decoding requires all seven keys and stores values as read.
// Identified by `id`. Value type; any thread.

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

struct NimbBravaAudioAppItem
{
    QString id{};
    QString bundleID{};
    QString appName{};
    bool isPlayingAudio = false;
    bool isMuted = false;
    double volume = 1;
    float rmsLevel = 0;

    static NimbBravaAudioAppItem make(NimbBravaAudioAppItem fields);

    std::optional<QByteArray> toJson() const;
    static std::optional<NimbBravaAudioAppItem> fromJson(const QJsonObject &object, QString *error = nullptr);

    friend bool operator==(const NimbBravaAudioAppItem &, const NimbBravaAudioAppItem &) = default;
};
