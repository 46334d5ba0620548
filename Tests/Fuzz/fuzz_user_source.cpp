// Treats arbitrary bytes as the body of a user catalog source (M3U playlist or
// catalog JSON) and merges it into a small catalog. Nothing may crash; a merge
// never loses a channel of the base catalog and every added stream is playable.

#include "WorldIPTVCatalogService.h"

#include <cstdint>
#include <cstdlib>

namespace {
void check(bool condition)
{
    if (!condition)
        std::abort();
}

const WorldIPTVCatalogSnapshot &base()
{
    static const WorldIPTVCatalogSnapshot snapshot = [] {
        WorldIPTVCatalogSnapshot s;
        s.schemaVersion = 2;
        WorldIPTVChannel c;
        c.id = QStringLiteral("TRT1.tr");
        c.name = QStringLiteral("TRT 1");
        c.countryCode = QStringLiteral("TR");
        c.categories = {QStringLiteral("general")};
        c.streams = {WorldIPTVStream{QStringLiteral("https://cdn.example/trt1.m3u8"), {}, {}, {}, false, false, {}, {}}};
        s.channels = {c};
        return s;
    }();
    return snapshot;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto merged = WorldIPTVCatalogService::mergeUserSourceBody(body, base(), QStringLiteral("custom_0A1B2C3D"),
                                                                     QStringLiteral("DE"));
    if (!merged)
        return 0;
    check(merged->snapshot.channels.size() >= base().channels.size());
    check(merged->snapshot.channels.first().id == base().channels.first().id);
    for (const WorldIPTVChannel &channel : merged->snapshot.channels) {
        for (const WorldIPTVStream &stream : channel.streams)
            check(WorldIPTVCatalogService::isValidHTTPURL(stream.url));
    }
    return 0;
}
