// Feeds arbitrary bytes to the packed globe outline decoders in two ways: as the
// inflated varint stream (packed here with raw DEFLATE and Base64, so the
// polyline and country readers see the bytes), and as the packed text itself
// (Base64 filtering and inflation). Checks the decoders' promises: kept
// polylines have their minimum point count, the points never outnumber the
// stream's bytes, country codes are one or two characters without surrounding spaces or tabs.

#include "WorldGlobeOutlines.h"

#include <QByteArray>

#include <zlib.h>

#include <cstdint>
#include <cstdlib>

namespace {

QByteArray pack(const QByteArray &bytes)
{
    z_stream s{};
    if (deflateInit2(&s, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        std::abort();
    QByteArray out(qsizetype(deflateBound(&s, uLong(bytes.size()))), '\0');
    s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    s.avail_in = uInt(bytes.size());
    s.next_out = reinterpret_cast<Bytef *>(out.data());
    s.avail_out = uInt(out.size());
    if (deflate(&s, Z_FINISH) != Z_STREAM_END)
        std::abort();
    out.resize(qsizetype(s.total_out));
    deflateEnd(&s);
    return out.toBase64();
}

void checkPolylines(const QList<WorldGlobeVectorData::Polyline> &lines, int minPoints, qsizetype streamBytes)
{
    qsizetype points = 0;
    for (const auto &line : lines) {
        if (line.size() < minPoints)
            std::abort();
        points += line.size();
    }
    if (points > streamBytes)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArray packed = pack(bytes);

    checkPolylines(WorldGlobeVectorData::decodePolylines(packed, 2), 2, bytes.size());
    checkPolylines(WorldGlobeVectorData::decodePolylines(packed, 3), 3, bytes.size());
    const auto countries = WorldGlobeVectorData::decodeCountryPolygons(packed);
    for (auto it = countries.begin(); it != countries.end(); ++it) {
        const QString &code = it.key();
        const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
        if (code.isEmpty() || code.size() > 2 || blank(code.front()) || blank(code.back()))
            std::abort();
        if (it.value().isEmpty())
            std::abort();
        checkPolylines(it.value(), 3, bytes.size());
    }

    // The bytes as packed text: whatever inflates is bounded by the decoder's limit.
    if (const auto inflated = WorldGlobeVectorData::decompressDeflate(bytes))
        if (inflated->size() > 16 * 1024 * 1024)
            std::abort();
    WorldGlobeVectorData::decodePolylines(bytes, 2);
    WorldGlobeVectorData::decodeCountryPolygons(bytes);
    return 0;
}
