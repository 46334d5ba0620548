// Feeds the open-directory rebuild six list bodies cut from one input at NUL
// bytes (countries, categories, channels, streams, logos, blocklist). Unreadable
// essential lists must end in invalidCatalogPayload; a built catalog keeps at most
// eight playable streams per channel and its stream total matches the channels.

#include "WorldIPTVCatalogService.h"

#include <cstdint>
#include <cstdlib>

namespace {
void check(bool condition)
{
    if (!condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    QList<QByteArray> parts = input.split('\0');
    while (parts.size() < 6)
        parts.append(QByteArrayLiteral("[]"));
    try {
        const WorldIPTVCatalogSnapshot s = WorldIPTVCatalogService::buildCatalog(
            parts[0], parts[1], parts[2], parts[3], parts[4], parts[5], QDateTime::currentDateTimeUtc());
        check(s.schemaVersion == 2);
        check(s.totalStreamCount == WorldIPTVCatalogSnapshot::streamCount(s.channels));
        for (const WorldIPTVChannel &channel : s.channels) {
            check(!channel.streams.isEmpty() && channel.streams.size() <= 8);
            for (const WorldIPTVStream &stream : channel.streams)
                check(WorldIPTVCatalogService::isPlayableAVPlayerStreamURL(stream.url));
        }
    } catch (const WorldIPTVCatalogError &error) {
        check(error == WorldIPTVCatalogError::invalidCatalogPayload());
    }
    return 0;
}
