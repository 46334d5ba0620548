/*
 * Clamps, encodes and decodes one mixer channel; make() is the one place where the ranges are
 * enforced, so an item from fromJson() may hold a volume or level that make() would have changed.
 */
#include "NimbBravaAudioAppItem.h"

#include "NimbSuiteJson.h"

#include <cmath>

NimbBravaAudioAppItem NimbBravaAudioAppItem::make(NimbBravaAudioAppItem fields)
{
    // NaN compares false with everything, so without the explicit test it would slip past both
    // range checks and be stored. Infinity ends up as 2.
    if (std::isnan(fields.volume) || fields.volume > 2)
        fields.volume = 2;
    else if (fields.volume < 0)
        fields.volume = 0;
    // Written as a negated comparison so that NaN, for which the inner test is false, also becomes
    // 0.
    if (!(fields.rmsLevel >= 0))
        fields.rmsLevel = 0;
    return fields;
}

std::optional<QByteArray> NimbBravaAudioAppItem::toJson() const
{
    NimbSuiteJson::ObjectWriter out;
    out.add(QStringLiteral("id"), id);
    out.add(QStringLiteral("bundleID"), bundleID);
    out.add(QStringLiteral("appName"), appName);
    out.add(QStringLiteral("isPlayingAudio"), isPlayingAudio);
    out.add(QStringLiteral("isMuted"), isMuted);
    out.add(QStringLiteral("volume"), volume);
    out.add(QStringLiteral("rmsLevel"), double(rmsLevel));
    return out.result();
}

std::optional<NimbBravaAudioAppItem> NimbBravaAudioAppItem::fromJson(const QJsonObject &object, QString *error)
{
    NimbJson::Reader in(object);
    NimbBravaAudioAppItem item;
    // The value_or() fallbacks just keep the item filled while reading goes on; finish() settles
    // whether it is returned.
    item.id = in.required<QString>(QStringLiteral("id")).value_or(QString());
    item.bundleID = in.required<QString>(QStringLiteral("bundleID")).value_or(QString());
    item.appName = in.required<QString>(QStringLiteral("appName")).value_or(QString());
    item.isPlayingAudio = in.required<bool>(QStringLiteral("isPlayingAudio")).value_or(false);
    item.isMuted = in.required<bool>(QStringLiteral("isMuted")).value_or(false);
    item.volume = in.required<double>(QStringLiteral("volume")).value_or(0);
    item.rmsLevel = float(in.required<double>(QStringLiteral("rmsLevel")).value_or(0));
    return in.finish(item, error);
}
