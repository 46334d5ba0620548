#pragma once
// The world outlines the 3-D globe draws, compiled into the program as three
// packed texts (resource ":/nimbtv/globe/"): landmass rings, national border
// lines and the outline rings of each country, decoded on demand.
//
// Packed form: Base64 (characters outside the alphabet ignored) of a raw
// DEFLATE stream of LEB128 varints; polylines are a count, then per polyline a
// point count and zigzag (lon, lat) deltas in 0.02-degree units from (0, 0);
// the country stream prefixes each country's rings with two ASCII code bytes
// and a ring count. scripts/generate-globe-outlines.mjs writes the texts.
//
// Errors: undecodable text gives an empty result, never a failure. Every count
// read from the data is bounded by the bytes that remain, and inflation stops
// at 16 MiB, so hostile input costs bounded time and memory.
//
// Threading: pure functions without caches; any thread.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPointF>
#include <QString>

#include <optional>

namespace WorldGlobeVectorData {

// One polyline or ring: (longitude, latitude) in degrees as (x, y).
using Polyline = QList<QPointF>;

QList<Polyline> decodedLandmassRings();   // rings of at least 3 points
QList<Polyline> decodedBorderLines();     // polylines of at least 2 points
QMap<QString, QList<Polyline>> decodedCountryPolygons(); // rings of at least 3 points

// The decoders behind them, for any packed text.
QList<Polyline> decodePolylines(const QByteArray &base64Text, int minPoints);
QMap<QString, QList<Polyline>> decodeCountryPolygons(const QByteArray &base64Text);
// Base64 (ignoring characters outside the alphabet), then raw inflate.
std::optional<QByteArray> decompressDeflate(const QByteArray &base64Text);
// LEB128 at `index`: 0 without moving at the end; bits past the 64th ignored;
// stops at the end of the data in the middle of a number.
quint64 readUVarint(const QByteArray &bytes, qsizetype &index);

} // namespace WorldGlobeVectorData
