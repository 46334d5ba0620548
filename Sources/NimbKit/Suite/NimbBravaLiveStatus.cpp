/*
 * Holds a mixer snapshot in range, counts its channels, checks its age and converts it to and from
 * JSON. Both conversions hand each channel to NimbBravaAudioAppItem and succeed only if the
 * channels do, so a partial channel list is not returned. Decoding does not pass through make(),
 * so masterVolume arrives as it was sent.
 */
#include "NimbBravaLiveStatus.h"

#include "NimbSuiteFreshness.h"
#include "NimbSuiteJson.h"

#include <QJsonArray>

#include <cmath>

NimbBravaLiveStatus NimbBravaLiveStatus::make(NimbBravaLiveStatus fields)
{
    // NaN is tested by name because neither range check would catch it. It goes to full volume,
    // the same end as values above 1.
    if (std::isnan(fields.masterVolume) || fields.masterVolume > 1)
        fields.masterVolume = 1;
    else if (fields.masterVolume < 0)
        fields.masterVolume = 0;
    return fields;
}

qint64 NimbBravaLiveStatus::activePlayingCount() const
{
    // The mute state wins over playing: with one channel playing, one playing but muted and one
    // idle and unmuted, this gives 1, mutedCount() also gives 1, and the idle channel is in
    // neither.
    return std::count_if(channels.begin(), channels.end(),
                         [](const NimbBravaAudioAppItem &c) { return c.isPlayingAudio && !c.isMuted; });
}

qint64 NimbBravaLiveStatus::mutedCount() const
{
    return std::count_if(channels.begin(), channels.end(), [](const NimbBravaAudioAppItem &c) { return c.isMuted; });
}

bool NimbBravaLiveStatus::isFresh(const QDateTime &now, double maxAgeSeconds) const
{
    return NimbSuiteFreshness::isFresh(timestamp, senderPID, now, maxAgeSeconds);
}

std::optional<QByteArray> NimbBravaLiveStatus::toJson() const
{
    QList<QByteArray> encoded;
    for (const NimbBravaAudioAppItem &channel : channels) {
        const auto json = channel.toJson();
        // One channel that cannot be encoded gives up the whole status, rather than publishing a
        // list with a gap.
        if (!json)
            return std::nullopt;
        encoded << *json;
    }
    NimbSuiteJson::ObjectWriter out;
    out.add(QStringLiteral("timestamp"), timestamp);
    out.add(QStringLiteral("senderPID"), qint64(senderPID));
    out.add(QStringLiteral("masterVolume"), masterVolume);
    out.add(QStringLiteral("outputDeviceName"), outputDeviceName);
    // The channels are JSON text already, so they go in raw; added as a string they would be
    // quoted and escaped.
    out.addRaw(QStringLiteral("channels"), NimbSuiteJson::array(encoded));
    return out.result();
}

std::optional<NimbBravaLiveStatus> NimbBravaLiveStatus::fromJson(const QJsonObject &object, QString *error)
{
    NimbJson::Reader in(object);
    NimbBravaLiveStatus s;
    s.timestamp = NimbSuiteJson::requiredDate(in, QStringLiteral("timestamp")).value_or(QDateTime());
    s.senderPID = in.required<int>(QStringLiteral("senderPID")).value_or(0);
    s.masterVolume = in.required<double>(QStringLiteral("masterVolume")).value_or(0);
    s.outputDeviceName = in.required<QString>(QStringLiteral("outputDeviceName")).value_or(QString());
    if (const auto channels = in.required<QJsonArray>(QStringLiteral("channels"))) {
        for (const QJsonValue &value : *channels) {
            QString channelError;
            const auto channel = value.isObject() ? NimbBravaAudioAppItem::fromJson(value.toObject(), &channelError)
                                                  : std::nullopt;
            // channelError stays empty when the value was not an object, since the channel decoder
            // is not called then; that is how the two messages are told apart.
            if (!channel) {
                in.fail(QStringLiteral("channels: ") + (channelError.isEmpty() ? QStringLiteral("not an object")
                                                                               : channelError));
                // Stops at the first bad channel. The channels gathered so far stay in s, but the
                // failure recorded on the reader is there for finish() to act on.
                break;
            }
            s.channels << *channel;
        }
    }
    return in.finish(s, error);
}
