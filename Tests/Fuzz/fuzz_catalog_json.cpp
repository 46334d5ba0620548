// Decodes arbitrary bytes as a world catalog document (gateway reply or cache
// file). The tape reader and Qt's reader must agree: the same snapshot or the
// same failure with the same message. Whatever decodes must encode and decode
// again to a stable value, and the
// playback sanitising and the extra-channel merge must not crash on it; every
// stream left after sanitising is http(s) and its headers hold no control
// characters.

#include "WorldIPTVCatalogService.h"

#include <cstdint>
#include <cstdlib>

namespace {
void check(bool condition)
{
    if (!condition)
        std::abort();
}

bool hasControl(const std::optional<QString> &value)
{
    if (!value)
        return false;
    for (const QChar c : *value) {
        if (c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    QString tapeError;
    QString qtError;
    const auto first = WorldIPTVCatalogSnapshot::decode(bytes, &tapeError, now);
    const auto reference = WorldIPTVCatalogSnapshot::decodeThroughQt(bytes, &qtError, now);
    check(first == reference && tapeError == qtError);
    if (!first)
        return 0;
    const auto second = WorldIPTVCatalogSnapshot::decode(first->encode());
    check(second.has_value());
    const auto third = WorldIPTVCatalogSnapshot::decode(second->encode());
    check(third.has_value() && *third == *second);

    const WorldIPTVCatalogSnapshot safe = WorldIPTVCatalogService::sanitizedForPlayback(*first);
    for (const WorldIPTVChannel &channel : safe.channels) {
        for (const WorldIPTVStream &stream : channel.streams) {
            check(WorldIPTVCatalogService::isValidHTTPURL(stream.url));
            check(!hasControl(stream.userAgent) && !hasControl(stream.referrer));
        }
    }
    const auto merged = WorldIPTVCatalogService::mergeExtraChannels(safe.channels, WorldIPTVCatalogSnapshot());
    check(merged.snapshot.totalStreamCount == WorldIPTVCatalogSnapshot::streamCount(merged.snapshot.channels));
    return 0;
}
