/*
 * Turns packed outline texts into polylines in degrees. Each public decoder passes its Base64 text
 * through decompressDeflate and then walks the inflated bytes with a single index that every
 * reader advances, so the reads must follow the order of the data exactly. There is no way to
 * resynchronise: a polyline or country that is not wanted still has to be read to its end before
 * it is dropped. Nothing is cached, so each call decodes again.
 */
#include "WorldGlobeOutlines.h"

#include <QFile>

#include <zlib.h>

namespace WorldGlobeVectorData {
namespace {

constexpr qsizetype kMaxInflatedBytes = 16 * 1024 * 1024;
constexpr double kUnitsPerDegree = 50.0;

QByteArray resourceText(const char *name)
{
    QFile file(QStringLiteral(":/nimbtv/globe/") + QString::fromLatin1(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Undoes zigzag coding, where the lowest bit holds the sign: u = 4 gives 2, u = 3 gives 1 ^ -1 =
// -2.
qint64 readSVarint(const QByteArray &bytes, qsizetype &index)
{
    const quint64 u = readUVarint(bytes, index);
    return qint64(u >> 1) ^ -qint64(u & 1);
}

// A count of things that each need at least one byte can be no larger than the
// bytes that remain.
quint64 boundedCount(quint64 count, const QByteArray &bytes, qsizetype index)
{
    return std::min<quint64>(count, quint64(bytes.size() - index));
}

// Sums deltas into absolute positions, beginning at (0, 0) for each polyline. Deltas 1000, 500 and
// then -50, 0 give (20, 10) and (19, 10) degrees. A read at the end of the data yields 0, so a
// truncated polyline repeats its last position until the count is reached.
Polyline readPolyline(const QByteArray &bytes, qsizetype &index)
{
    const quint64 count = boundedCount(readUVarint(bytes, index), bytes, index);
    Polyline line;
    line.reserve(qsizetype(count));
    qint64 lon = 0;
    qint64 lat = 0;
    for (quint64 i = 0; i < count; ++i) {
        // Wrapping sums: hostile deltas must not overflow a signed integer.
        lon = qint64(quint64(lon) + quint64(readSVarint(bytes, index)));
        lat = qint64(quint64(lat) + quint64(readSVarint(bytes, index)));
        line.append(QPointF(double(lon) / kUnitsPerDegree, double(lat) / kUnitsPerDegree));
    }
    return line;
}

} // namespace

quint64 readUVarint(const QByteArray &bytes, qsizetype &index)
{
    quint64 value = 0;
    int shift = 0;
    while (index < bytes.size()) {
        const quint8 byte = quint8(bytes.at(index++));
        // Further bytes of an overlong number are still consumed but not shifted in, because a
        // shift by 64 or more is undefined.
        if (shift < 64)
            value |= quint64(byte & 0x7F) << shift;
        shift += 7;
        if (!(byte & 0x80))
            break;
    }
    return value;
}

std::optional<QByteArray> decompressDeflate(const QByteArray &base64Text)
{
    QByteArray filtered;
    filtered.reserve(base64Text.size());
    for (const char c : base64Text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/'
            || c == '=')
            filtered.append(c);
    }
    // Strict decoding would reject line breaks, which is why the filter runs first; '=' stays for
    // the padding.
    const auto decoded = QByteArray::fromBase64Encoding(filtered, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return std::nullopt;

    z_stream stream{};
    // Negative window bits select raw DEFLATE, without a zlib header or checksum.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return std::nullopt;
    QByteArray out;
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(decoded.decoded.constData()));
    stream.avail_in = uInt(decoded.decoded.size());
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef *>(chunk.data());
        stream.avail_out = uInt(chunk.size());
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END)
            break;
        out.append(chunk.constData(), chunk.size() - qsizetype(stream.avail_out));
        // Checked after each chunk, so the output passes the limit by at most 64 KiB; the status
        // set here merely has to differ from Z_STREAM_END to make the result nullopt.
        if (out.size() > kMaxInflatedBytes) {
            status = Z_MEM_ERROR;
            break;
        }
        if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0)
            break; // input ended before the stream did
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END)
        return std::nullopt;
    return out;
}

QList<Polyline> decodePolylines(const QByteArray &base64Text, int minPoints)
{
    const auto bytes = decompressDeflate(base64Text);
    if (!bytes)
        return {};
    qsizetype index = 0;
    const quint64 count = boundedCount(readUVarint(*bytes, index), *bytes, index);
    QList<Polyline> lines;
    for (quint64 i = 0; i < count; ++i) {
        Polyline line = readPolyline(*bytes, index);
        if (line.size() >= minPoints)
            lines.append(std::move(line));
    }
    return lines;
}

QMap<QString, QList<Polyline>> decodeCountryPolygons(const QByteArray &base64Text)
{
    QMap<QString, QList<Polyline>> countries;
    const auto bytes = decompressDeflate(base64Text);
    if (!bytes)
        return countries;
    qsizetype index = 0;
    const quint64 count = readUVarint(*bytes, index);
    for (quint64 i = 0; i < count; ++i) {
        if (bytes->size() - index < 2)
            break;
        const QByteArray codeBytes = bytes->mid(index, 2);
        index += 2;
        QString code;
        // A code with a non-ASCII byte stays empty; its rings are still read below so that the
        // next country starts at the right byte.
        if (quint8(codeBytes.at(0)) < 0x80 && quint8(codeBytes.at(1)) < 0x80) {
            code = QString::fromLatin1(codeBytes);
            while (!code.isEmpty() && (code.front() == QLatin1Char(' ') || code.front() == QLatin1Char('\t')))
                code.remove(0, 1);
            while (!code.isEmpty() && (code.back() == QLatin1Char(' ') || code.back() == QLatin1Char('\t')))
                code.chop(1);
        }
        const quint64 ringCount = boundedCount(readUVarint(*bytes, index), *bytes, index);
        QList<Polyline> rings;
        for (quint64 r = 0; r < ringCount; ++r) {
            Polyline ring = readPolyline(*bytes, index);
            if (ring.size() >= 3)
                rings.append(std::move(ring));
        }
        // A code that occurs twice keeps only the later rings, as insert replaces.
        if (!code.isEmpty() && !rings.isEmpty())
            countries.insert(code, rings);
    }
    return countries;
}

QList<Polyline> decodedLandmassRings()
{
    return decodePolylines(resourceText("globe-landmass.b64"), 3);
}

QList<Polyline> decodedBorderLines()
{
    return decodePolylines(resourceText("globe-borders.b64"), 2);
}

QMap<QString, QList<Polyline>> decodedCountryPolygons()
{
    return decodeCountryPolygons(resourceText("globe-countries.b64"));
}

} // namespace WorldGlobeVectorData
