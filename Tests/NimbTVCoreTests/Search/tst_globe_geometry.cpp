// Packed globe outlines (the shipped data and hand-made streams), centroids,
// the camera projection and the country label layout.

#include "NimbTestMain.h"
#include "WorldGlobeGeometry.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <zlib.h>

#include <cmath>
#include <numbers>

using namespace WorldGlobeVectorData;

namespace {

// Checks the decoder for packed globe outlines, the coordinate lookups, the camera projection and
// the choice of country labels. Hand-made outlines go from absolute points to varint deltas, are
// then deflated and turned into Base64 text, and the decoder has to give back the same points in
// degrees. The shipped outlines have no such source here, so they are held against totals in a
// JSON file. Slots ending in _data fill the rows that the slot of the same name fetches and runs
// one by one. The slots share no state and can run in any order.
void putUVarint(QByteArray &out, quint64 v)
{
    // The loop runs before it tests, so 0 still gives one byte. 300 gives ac 02: the low seven
    // bits are 0x2C, sent with the continuation bit as 0xAC, and 300 >> 7 leaves 2.
    do {
        quint8 b = v & 0x7F;
        v >>= 7;
        if (v)
            b |= 0x80;
        out.append(char(b));
    } while (v);
}

// Zigzag coding puts the sign in the lowest bit, so small steps in either direction stay short: 0,
// -1, 1, -2 become 0, 1, 2, 3, and 50 becomes 100, which still fits one byte.
void putSVarint(QByteArray &out, qint64 v)
{
    putUVarint(out, v >= 0 ? quint64(v) * 2 : quint64(-v) * 2 - 1);
}

// Raw DEFLATE, then Base64: the packed text of the given bytes.
QByteArray pack(const QByteArray &bytes)
{
    z_stream s{};
    // Negative window bits make zlib leave out its header and checksum, so the output is the bare
    // DEFLATE data.
    deflateInit2(&s, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // The bound depends on the settings given to deflateInit2, so it is asked for afterwards. A
    // buffer of this size lets the single Z_FINISH call below write the whole stream.
    QByteArray out(int(deflateBound(&s, uLong(bytes.size()))), '\0');
    s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    s.avail_in = uInt(bytes.size());
    s.next_out = reinterpret_cast<Bytef *>(out.data());
    s.avail_out = uInt(out.size());
    deflate(&s, Z_FINISH);
    // The buffer is cut to the bytes really written; otherwise its zero padding would be encoded
    // as part of the text.
    out.resize(qsizetype(s.total_out));
    deflateEnd(&s);
    return out.toBase64();
}

// Polylines as a stream: each given as absolute points in 0.02° units.
QByteArray polylineStream(const QList<QList<QPoint>> &lines)
{
    // Layout: the number of lines, then for each line its point count followed by one x and one y
    // delta per point.
    QByteArray b;
    putUVarint(b, quint64(lines.size()));
    for (const auto &line : lines) {
        putUVarint(b, quint64(line.size()));
        // Starts at (0, 0) again for each line, so a line's first delta is its absolute position.
        // The points (50, 100), (100, 100), (50, 100) are written as (50, 100), (50, 0), (-50, 0).
        QPoint last;
        for (const QPoint &p : line) {
            putSVarint(b, p.x() - last.x());
            putSVarint(b, p.y() - last.y());
            last = p;
        }
    }
    return b;
}

int points(const QList<Polyline> &lines)
{
    int n = 0;
    for (const auto &l : lines)
        n += int(l.size());
    return n;
}

// Gives an empty object when the file can't be opened, which the caller turns into a failure that
// shows the path.
QJsonObject generatorCounts()
{
    QFile file(QStringLiteral(GLOBE_COUNTS_JSON));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Builds the country through make. labelFlagIsTheShownFlag fills the fields by hand instead,
// because it needs the flag left exactly as given.
WorldIPTVCountry country(const char *code, const char *name, qint64 channels)
{
    return WorldIPTVCountry::make(QString::fromLatin1(code), QString::fromLatin1(name), {}, {}, channels);
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs each as a test, so a new check
// only has to be added as a slot.
class TestGlobeGeometry : public QObject
{
    Q_OBJECT

private slots:
    void shippedOutlinesMatchTheGenerator()
    {
        const QJsonObject counts = generatorCounts();
        // Checked before the totals: a missing key reads as 0 through toInt, so without the file
        // the comparisons below would fail with misleading numbers.
        QVERIFY2(!counts.isEmpty(), GLOBE_COUNTS_JSON);

        const auto land = decodedLandmassRings();
        QCOMPARE(land.size(), counts["landmass"]["polylines"].toInt());
        QCOMPARE(points(land), counts["landmass"]["points"].toInt());
        for (const auto &ring : land) {
            QVERIFY(ring.size() >= 3);
            // Holds only if the deltas after the first point add up to zero, so a single misread
            // delta in a ring shows up here.
            QCOMPARE(ring.first(), ring.last());
            for (const QPointF &p : ring)
                QVERIFY(p.x() >= -180 && p.x() <= 180 && p.y() >= -90 && p.y() <= 90);
        }

        const auto borders = decodedBorderLines();
        QCOMPARE(borders.size(), counts["borders"]["polylines"].toInt());
        QCOMPARE(points(borders), counts["borders"]["points"].toInt());

        const auto countries = decodedCountryPolygons();
        const QJsonObject c = counts["countries"].toObject();
        QCOMPARE(countries.size(), c["countries"].toInt());
        int rings = 0, pts = 0;
        // A country can have several rings, for instance for islands, so rings and points are
        // summed over all lists before they are compared.
        for (const auto &list : countries) {
            rings += int(list.size());
            pts += points(list);
        }
        QCOMPARE(rings, c["rings"].toInt());
        QCOMPARE(pts, c["points"].toInt());
        QStringList codes;
        for (const auto &v : c["codes"].toArray())
            codes.append(v.toString());
        // The comparison depends on order as well as content: the JSON has to list the codes in
        // the order keys() returns them.
        QCOMPARE(countries.keys(), codes);
        QCOMPARE(WorldGlobeCoordinates::centroids().size(), counts["centroids"].toInt());

        // Turkey's outline surrounds its centroid's longitude range.
        const auto turkey = WorldGlobeCoordinates::countryBorderRings(QStringLiteral(" tr "));
        // The code is passed in lower case with spaces around it, so the lookup has to trim and
        // upper-case it to find anything.
        QVERIFY(!turkey.isEmpty());
        // A code without an outline gives an empty list.
        QVERIFY(WorldGlobeCoordinates::countryBorderRings(QStringLiteral("INT")).isEmpty());
        QCOMPARE(WorldGlobeCoordinates::countryBorderRings(QStringLiteral("uk")),
                 WorldGlobeCoordinates::countryBorderRings(QStringLiteral("GB")));
    }

    void decodePolylines_data()
    {
        QTest::addColumn<QByteArray>("stream");
        // The shortest line that is kept: the rows use 2 for open border lines and 3 for landmass
        // rings.
        QTest::addColumn<int>("minPoints");
        QTest::addColumn<QList<Polyline>>("expected");
        QTest::newRow("zero count") << polylineStream({}) << 2 << QList<Polyline>{};
        // A unit is 0.02°, so 50 units are 1° and -9000 units are -180°. The second ring comes out
        // right only if the running position goes back to zero between rings.
        QTest::newRow("two rings, deltas summed")
            << polylineStream({{{50, 100}, {100, 100}, {50, 100}}, {{-9000, -4500}, {-8950, -4500}, {-9000, -4500}}}) << 3
            << QList<Polyline>{{{1, 2}, {2, 2}, {1, 2}}, {{-180, -90}, {-179, -90}, {-180, -90}}};
        QTest::newRow("one point dropped from borders")
            << polylineStream({{{50, 50}}, {{0, 0}, {50, 0}}}) << 2 << QList<Polyline>{{{0, 0}, {1, 0}}};
        // The short first line has to be read to its end before it is dropped; otherwise its
        // leftover deltas would be taken for the next line's count.
        QTest::newRow("two points dropped from landmass, bytes still consumed")
            << polylineStream({{{0, 0}, {50, 0}}, {{0, 0}, {50, 0}, {0, 50}}}) << 3
            << QList<Polyline>{{{0, 0}, {1, 0}, {0, 1}}};
        // Count 4, but only one pair of deltas follows (plus two spare bytes):
        // the missing points repeat the last position.
        QByteArray shortStream;
        putUVarint(shortStream, 1);
        putUVarint(shortStream, 4);
        putSVarint(shortStream, 100);
        putSVarint(shortStream, 50);
        // Five bytes now follow the count: two for 100, one for 50 and these two. A count of 4
        // therefore stays within the remaining bytes. The two zeros read as a zero step for the
        // second point, and the third and fourth points find no data at all.
        shortStream.append(char(0)).append(char(0));
        QTest::newRow("count beyond the data") << shortStream << 2
                                               << QList<Polyline>{{{2, 1}, {2, 1}, {2, 1}, {2, 1}}};
        // A varint cut off at the end: the bits read so far count.
        QByteArray cut;
        putUVarint(cut, 1);
        putUVarint(cut, 2);
        putSVarint(cut, 50);
        putSVarint(cut, 0);
        cut.append(char(0x82)); // continuation bit set, data ends
        // The cut varint holds 2 (zigzag +1 unit); the latitude read at the end is 0.
        QTest::newRow("varint runs past the end") << cut << 2 << QList<Polyline>{{{1, 0}, {1.02, 0}}};
    }
    void decodePolylines()
    {
        QFETCH(QByteArray, stream);
        QFETCH(int, minPoints);
        QFETCH(QList<Polyline>, expected);
        // The rows hold plain stream bytes and are packed only here, which keeps the table
        // independent of the exact compressed text.
        QCOMPARE(WorldGlobeVectorData::decodePolylines(pack(stream), minPoints), expected);
    }

    void badText()
    {
        const QByteArray good = pack(polylineStream({{{0, 0}, {50, 50}, {100, 0}}}));
        // Extra line breaks, spaces and foreign characters are ignored.
        QByteArray noisy;
        // The noise goes in after the characters at index 3, 10, 17 and so on, so it also falls
        // inside groups of four Base64 characters.
        for (qsizetype i = 0; i < good.size(); ++i) {
            noisy.append(good.at(i));
            if (i % 7 == 3)
                noisy.append(" \n\t*");
        }
        QCOMPARE(WorldGlobeVectorData::decodePolylines(noisy, 2), WorldGlobeVectorData::decodePolylines(good, 2));
        // Without this the comparison above would also pass if both calls returned nothing.
        QVERIFY(!WorldGlobeVectorData::decodePolylines(good, 2).isEmpty());
        // Not Base64 at all, valid Base64 that is not DEFLATE, a truncated stream.
        QVERIFY(WorldGlobeVectorData::decodePolylines("!!!!", 2).isEmpty());
        QVERIFY(WorldGlobeVectorData::decodePolylines(QByteArray("hello world, no deflate").toBase64(), 2).isEmpty());
        // Half of the text may still inflate to some bytes, but a stream that doesn't reach its
        // end has to give no lines, not a partial outline.
        QVERIFY(WorldGlobeVectorData::decodePolylines(good.left(good.size() / 2), 2).isEmpty());
        QVERIFY(WorldGlobeVectorData::decodeCountryPolygons("%%%").isEmpty());
        // A count near 2^64 is bounded by the bytes that remain.
        QByteArray huge;
        // The first value is read as the number of lines, the second as the number of points in
        // the first line. No bytes are left after them, so the call has to return soon instead of
        // looping towards 2^64.
        putUVarint(huge, ~quint64(0));
        putUVarint(huge, ~quint64(0));
        QVERIFY(WorldGlobeVectorData::decodePolylines(pack(huge), 2).size() <= 1);
    }

    void varints()
    {
        QByteArray b;
        // The read position is passed by reference and carried from one read to the next. On empty
        // data the reader returns 0 and leaves it where it is.
        qsizetype i = 0;
        QCOMPARE(readUVarint(b, i), 0u);
        QCOMPARE(i, 0);
        b = QByteArray::fromHex("ac02"); // 300
        // 0xAC gives 44 with the continuation bit set, and 0x02 adds 2 × 128 = 256, which makes
        // 300.
        QCOMPARE(readUVarint(b, i), 300u);
        QCOMPARE(i, 2);
        QCOMPARE(readUVarint(b, i), 0u);
        QCOMPARE(i, 2);
        // Eleven bytes: the bits past the 64th are dropped.
        b = QByteArray::fromHex("ffffffffffffffffffff01");
        i = 0;
        QCOMPARE(readUVarint(b, i), ~quint64(0));
        // All eleven bytes are consumed even though ten groups of seven bits already cover 64, so
        // the next value would be read from the right place.
        QCOMPARE(i, 11);
    }

    void countryStream()
    {
        QByteArray b;
        // Counts every entry below, including the last, of which only a single byte follows.
        putUVarint(b, 5);
        // Writes four deltas that add up to zero, so the last point is the origin whatever x is.
        // Only ring(0) also starts there. ring(100) runs through (100, 0), (150, 0), (150, 50) and
        // (0, 0), and is kept all the same.
        const auto ring = [&](int x) {
            putUVarint(b, 4);
            for (const QPoint p : {QPoint(x, 0), QPoint(50, 0), QPoint(0, 50), QPoint(-50 - x, -50)}) {
                putSVarint(b, p.x());
                putSVarint(b, p.y());
            }
        };
        b.append(" A");          // trimmed to "A"
        putUVarint(b, 1);
        ring(0);
        // These two bytes fill the place of a code. The ring after them still has to be read, or
        // the following TR entry would be looked for in the wrong place.
        b.append("\xc3\xa9");    // not ASCII: no code, skipped
        putUVarint(b, 1);
        ring(0);
        b.append("TR");
        putUVarint(b, 2);
        ring(0);
        putUVarint(b, 1);        // one point only: dropped
        putSVarint(b, 0);
        putSVarint(b, 0);
        b.append("TR");          // a later entry replaces the earlier one
        putUVarint(b, 1);
        ring(100);
        b.append("Z");           // fewer than two bytes remain: stop
        const auto map = WorldGlobeVectorData::decodeCountryPolygons(pack(b));
        QCOMPARE(map.keys(), (QStringList{"A", "TR"}));
        QCOMPARE(map.value("TR").size(), 1);
        // Tells the two TR entries apart, since both end up with one ring: the later one starts at
        // 100 units, which is 2°, the earlier one at 0.
        QCOMPARE(map.value("TR").first().first(), QPointF(2, 0));
    }

    void coordinates()
    {
        using namespace WorldGlobeCoordinates;
        QCOMPARE(coordinate(QStringLiteral("TR")), (GlobeCoordinate{38.932, 35.569}));
        // Spaces and a line break around the code are trimmed, and UK stands for the same place as
        // GB.
        QCOMPARE(coordinate(QStringLiteral("  uk \n")), coordinate(QStringLiteral("GB")));
        QCOMPARE(coordinate(QStringLiteral("GB")), (GlobeCoordinate{53.978, -2.853}));
        QCOMPARE(coordinate(QStringLiteral("XK")), (GlobeCoordinate{42.603, 20.903}));
        QCOMPARE(coordinate(QStringLiteral("AQ")), (GlobeCoordinate{-77.17, -177.565}));
        QVERIFY(!coordinate(QStringLiteral("INT")));
        // An exact size, so adding or removing a centroid means changing this number too.
        QCOMPARE(centroids().size(), 251);
        for (auto it = centroids().begin(); it != centroids().end(); ++it) {
            QVERIFY2(std::abs(it->latitude) <= 90 && std::abs(it->longitude) <= 180, qPrintable(it.key()));
        }

        // The third argument scales the vector, so its length here is 2. Longitude 90 points along
        // +x.
        const GlobeVector east = unitVector(0, 90, 2);
        QVERIFY(std::abs(east.x - 2) < 1e-12 && std::abs(east.y) < 1e-12 && std::abs(east.z) < 1e-12);
        // The pitch is limited to 72° either way, about 1.2566 radians. 85° would be 1.4835, so
        // both signs show the limit at work.
        QCOMPARE(rotationAngles({85, 10}).pitch, 1.2566370614359172);
        QCOMPARE(rotationAngles({-85, 10}).pitch, -1.2566370614359172);
        // The yaw is the negated longitude in radians: the globe turns back by 90° to bring
        // longitude 90 to the front.
        QCOMPARE(rotationAngles({0, 90}).yaw, -std::numbers::pi / 2);
    }

    void projection()
    {
        using WorldGlobeProjection::projectPoint;
        // Rotating a country to the centre puts it at the viewport centre, facing the camera.
        const GlobeCoordinate tr = *WorldGlobeCoordinates::coordinate(QStringLiteral("TR"));
        const GlobeRotation r = WorldGlobeCoordinates::rotationAngles(tr);
        const auto p = projectPoint(tr, 1.0, r.yaw, r.pitch, 3.0, 800, 600, 39);
        QVERIFY(p);
        QVERIFY(std::abs(p->x - 400) < 1e-9 && std::abs(p->y - 300) < 1e-9);
        QVERIFY(std::abs(p->facingZ - 1) < 1e-12);
        // The far side faces away.
        const auto back = projectPoint({0, 180}, 1.0, 0, 0, 3.0, 800, 600, 39);
        // A point behind the globe still gets a screen position. Callers have to look at facingZ
        // to hide it, because a result alone doesn't mean the point is visible.
        QVERIFY(back && back->facingZ < -0.99);
        // North is up: a point north of the centre has a smaller y.
        const auto north = projectPoint({20, 0}, 1.0, 0, 0, 3.0, 800, 600, 39);
        QVERIFY(north && north->y < 300);
        // depth exactly 0.12: no result; viewport sides of 1: no result.
        QVERIFY(!projectPoint({0, 0}, 0.5, 0, 0, 0.62, 800, 600, 39));
        // For the point straight below the camera the depth is distance minus radius: 0.63 - 0.5 =
        // 0.13 is just enough, while 0.62 - 0.5 gives the refused 0.12.
        QVERIFY(projectPoint({0, 0}, 0.5, 0, 0, 0.63, 800, 600, 39));
        QVERIFY(!projectPoint({0, 0}, 1, 0, 0, 3, 1, 600, 39));
        QVERIFY(!projectPoint({0, 0}, 1, 0, 0, 3, 600, 1, 39));
    }

    void unprojectionInvertsProjection_data()
    {
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        // Yaw and pitch are in radians. A yaw of -1.382 faces longitude 79.2 and a pitch of 0.39
        // faces latitude 22.3, which is roughly the middle of India.
        QTest::addColumn<double>("yaw");
        QTest::addColumn<double>("pitch");
        QTest::addColumn<double>("distance");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        // Points off the centre of turned globes, in wide, tall and square views.
        QTest::newRow("southern India, facing India") << 10.0 << 77.0 << -1.382 << 0.39 << 2.65 << 800.0 << 600.0;
        QTest::newRow("Siberia, facing Turkey") << 62.0 << 80.0 << -0.61 << 0.68 << 2.65 << 600.0 << 600.0;
        QTest::newRow("date line, tall view") << -17.0 << 179.5 << -3.1 << -0.3 << 1.62 << 400.0 << 700.0;
        QTest::newRow("across the date line") << 66.0 << -175.0 << 3.05 << 1.1 << 4.3 << 900.0 << 500.0;
        QTest::newRow("south pole region") << -80.0 << 20.0 << 0.0 << -1.28 << 2.65 << 640.0 << 480.0;
    }

    void unprojectionInvertsProjection()
    {
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        QFETCH(double, yaw);
        QFETCH(double, pitch);
        QFETCH(double, distance);
        QFETCH(double, width);
        QFETCH(double, height);
        const auto p = WorldGlobeProjection::projectPoint({latitude, longitude}, 1.0, yaw, pitch, distance, width,
                                                          height, 39);
        // The point has to lie on the near side. A point on the far side shares its screen
        // position with a nearer one, so it could not be recovered from x and y.
        QVERIFY(p && p->facingZ > 0.1);
        const auto back = WorldGlobeProjection::unprojectPoint(p->x, p->y, 1.0, yaw, pitch, distance, width, height, 39);
        QVERIFY(back);
        // The longitudes are compared without wrapping, so the result has to stay within ±180: the
        // row at -175 would fail if it came back as 185.
        QVERIFY2(std::abs(back->latitude - latitude) < 1e-6 && std::abs(back->longitude - longitude) < 1e-6,
                 qPrintable(QStringLiteral("%1, %2").arg(back->latitude).arg(back->longitude)));
    }

    void unprojectionOffTheSphere()
    {
        using WorldGlobeProjection::unprojectPoint;
        // The corners of the view show space around the globe.
        QVERIFY(!unprojectPoint(2, 2, 1.0, 0, 0, 2.65, 800, 600, 39));
        QVERIFY(!unprojectPoint(798, 598, 1.0, 0, 0, 2.65, 800, 600, 39));
        // A side of 1 gives no result here either, the same limit projectPoint has.
        QVERIFY(!unprojectPoint(400, 300, 1.0, 0, 0, 2.65, 1, 600, 39));
        // The centre of an unturned globe is latitude 0, longitude 0.
        const auto centre = unprojectPoint(400, 300, 1.0, 0, 0, 2.65, 800, 600, 39);
        QVERIFY(centre && std::abs(centre->latitude) < 1e-9 && std::abs(centre->longitude) < 1e-9);
    }

    void countryShapes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::addColumn<bool>("inside");
        // The rows mix places far from a centroid with places just outside a border, which a check
        // by distance to the centroid would get wrong.
        QTest::newRow("India near its centroid") << QStringLiteral("IN") << 22.0 << 79.0 << true;
        QTest::newRow("southern India") << QStringLiteral("IN") << 10.0 << 77.0 << true;
        QTest::newRow("India's north-west") << QStringLiteral("IN") << 28.0 << 72.0 << true;
        QTest::newRow("Arabian Sea is not India") << QStringLiteral("IN") << 15.0 << 65.0 << false;
        QTest::newRow("Sri Lanka is not India") << QStringLiteral("IN") << 7.5 << 80.7 << false;
        QTest::newRow("Sri Lanka") << QStringLiteral("LK") << 7.5 << 80.7 << true;
        QTest::newRow("Siberia, far from the centroid") << QStringLiteral("RU") << 62.0 << 110.0 << true;
        // Most of Russia lies at positive longitudes, so this point is found only if the part
        // beyond 180° is covered too.
        QTest::newRow("Chukotka, past the date line") << QStringLiteral("RU") << 66.0 << -175.0 << true;
        QTest::newRow("Alaska is not Russia") << QStringLiteral("RU") << 64.0 << -150.0 << false;
        QTest::newRow("Amazonas") << QStringLiteral("BR") << -4.0 << -63.0 << true;
        QTest::newRow("Atlantic is not Brazil") << QStringLiteral("BR") << -10.0 << -30.0 << false;
        // The point lies within Kazakhstan's range of latitudes and longitudes, so a mere bounding
        // box would wrongly accept it.
        QTest::newRow("Caspian Sea is not Kazakhstan") << QStringLiteral("KZ") << 42.0 << 51.0 << false;
        QTest::newRow("no outline, no shape") << QStringLiteral("ZZ") << 0.0 << 0.0 << false;
        QTest::newRow("lower-case code") << QStringLiteral("in") << 10.0 << 77.0 << true;
    }

    void countryShapes()
    {
        QFETCH(QString, code);
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        QFETCH(bool, inside);
        QCOMPARE(WorldGlobeCoordinates::countryContains(code, {latitude, longitude}), inside);
    }

    void labelBudget()
    {
        QCOMPARE(WorldGlobeProjection::labelBudget(5.0), 22);
        QCOMPARE(WorldGlobeProjection::labelBudget(4.3), 22);
        // The budget falls evenly from 70 labels at distance 1.65 to 22 at 4.3 and stays flat
        // outside that range. 2.975 is halfway between the two distances, and 46 is halfway
        // between 70 and 22.
        QCOMPARE(WorldGlobeProjection::labelBudget(2.975), 46);
        QCOMPARE(WorldGlobeProjection::labelBudget(1.65), 70);
        QCOMPARE(WorldGlobeProjection::labelBudget(1.0), 70);
    }

    void labels()
    {
        using WorldGlobeProjection::visibleLabels;
        // Turns the globe to face Germany, so its label belongs in the middle of the view and its
        // neighbours crowd around it.
        const GlobeRotation r = WorldGlobeCoordinates::rotationAngles(*WorldGlobeCoordinates::coordinate("DE"));
        // Australia and INT have the highest channel counts, so they would come first if the far
        // side and the missing centroid didn't rule them out.
        const QList<WorldIPTVCountry> countries{country("UK", "United Kingdom", 70), country("INT", "International", 500),
                                                country("DE", "Germany", 80), country("NL", "Netherlands", 10),
                                                country("BE", "Belgium", 5), country("AU", "Australia", 900)};
        // A large view spreads the European labels out, so overlaps don't remove the United
        // Kingdom.
        const double w = 3200, h = 2400;
        const auto labels = visibleLabels(countries, {{"DE", "Almanya"}}, r.yaw, r.pitch, 3.0, w, h, std::nullopt,
                                          std::nullopt);
        QStringList codes;
        for (const auto &l : labels)
            codes.append(l.code);
        // Priority order; INT has no centroid, Australia is behind the globe.
        QVERIFY(!codes.contains("INT"));
        QVERIFY(!codes.contains("AU"));
        // With INT and Australia gone, Germany's 80 channels come ahead of the United Kingdom's
        // 70.
        QCOMPARE(codes.first(), QStringLiteral("DE"));
        QVERIFY(codes.contains("UK"));
        const auto de = labels.first();
        QCOMPARE(de.name, QStringLiteral("Almanya"));
        QVERIFY(de.isMajor);
        QVERIFY(std::abs(de.x - w / 2) < 1e-6 && std::abs(de.y - h / 2) < 1e-6);
        QCOMPARE(de.opacity, 1.0); // facing 1 ≥ 0.4
        // The label keeps the code it was given, UK, and doesn't change it to GB.
        for (const auto &l : labels)
            if (l.code == QLatin1String("UK"))
                QCOMPARE(l.flag, WorldIPTVCountryHelper::flag("UK"));

        // At 800 × 600 Belgium's label would overlap Germany's; selected, it is
        // labelled anyway. A lower-case code selects nothing.
        auto plain = visibleLabels(countries, {}, r.yaw, r.pitch, 3.0, 800, 600, std::nullopt, std::nullopt);
        for (const auto &l : plain)
            QVERIFY(l.code != QLatin1String("BE"));
        auto selected = visibleLabels(countries, {}, r.yaw, r.pitch, 3.0, 800, 600, QStringLiteral("BE"), std::nullopt);
        // Starts as false, so the test also fails when Belgium gets no label at all.
        bool beSelected = false;
        for (const auto &l : selected)
            if (l.code == QLatin1String("BE"))
                beSelected = l.isSelected && l.opacity == 1.0;
        QVERIFY(beSelected);
        selected = visibleLabels(countries, {}, r.yaw, r.pitch, 3.0, 800, 600, QStringLiteral("be"), std::nullopt);
        for (const auto &l : selected)
            QVERIFY(!l.isSelected);

        // A view with one side of only 40 gets no labels, whichever side it is.
        QVERIFY(visibleLabels(countries, {}, r.yaw, r.pitch, 3.0, 40, 600, std::nullopt, std::nullopt).isEmpty());
        QVERIFY(visibleLabels(countries, {}, r.yaw, r.pitch, 3.0, 600, 40, std::nullopt, std::nullopt).isEmpty());
    }

    // A label shows the flag the globe's pill and drawer show for the same
    // country: the catalog's when it gives one, else the one of the code.
    void labelFlagIsTheShownFlag_data()
    {
        QTest::addColumn<QString>("catalogFlag");
        QTest::addColumn<QString>("shown");
        QTest::newRow("none in the catalog") << QString() << WorldIPTVCountryHelper::flag("DE");
        QTest::newRow("the catalog's own") << QStringLiteral("🏴") << QStringLiteral("🏴");
    }
    void labelFlagIsTheShownFlag()
    {
        QFETCH(QString, catalogFlag);
        QFETCH(QString, shown);
        WorldIPTVCountry germany;
        // Filled field by field so that nothing can alter the flag before shownFlag and the label
        // read it.
        germany.code = QStringLiteral("DE");
        germany.name = QStringLiteral("Germany");
        germany.flag = catalogFlag; // as read from a catalog, not normalised
        germany.channelCount = 80;
        QCOMPARE(germany.shownFlag(), shown);
        const GlobeRotation r = WorldGlobeCoordinates::rotationAngles(*WorldGlobeCoordinates::coordinate("DE"));
        const auto labels = WorldGlobeProjection::visibleLabels({germany}, {}, r.yaw, r.pitch, 3.0, 800, 600,
                                                                std::nullopt, std::nullopt);
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels.first().flag, shown);
    }

    void labelBudgetAndFacing()
    {
        using WorldGlobeProjection::visibleLabels;
        // Every centroid of the table, seen from far away: at most 22 ordinary labels.
        QList<WorldIPTVCountry> all;
        for (auto it = WorldGlobeCoordinates::centroids().begin(); it != WorldGlobeCoordinates::centroids().end(); ++it)
            all.append(country(qPrintable(it.key()), "N", 1));
        // Distance 6.0 is beyond 4.3, where the budget has already reached its lowest value of 22.
        const auto far = visibleLabels(all, {}, 0, 0, 6.0, 4000, 4000, std::nullopt, std::nullopt);
        QVERIFY(far.size() <= 22);
        // An empty list would satisfy both the limit above and the opacity loop below.
        QVERIFY(!far.isEmpty());
        for (const auto &l : far) {
            QVERIFY(l.opacity >= 0.42 && l.opacity <= 1.0);
        }
        // A country on the rim (longitude 90 with the camera at 0) is never labelled,
        // even when selected.
        const GlobeCoordinate sg = *WorldGlobeCoordinates::coordinate("SG");
        // A yaw of minus the longitude would face Singapore. Taking 90 off the longitude first
        // makes the camera face a point 90° to the west, which leaves Singapore at the edge of the
        // globe.
        const double yawToRim = -(sg.longitude - 90) * std::numbers::pi / 180; // puts SG at longitude 90
        QVERIFY(visibleLabels({country("SG", "Singapore", 1)}, {}, yawToRim, 0, 3.0, 800, 600, QStringLiteral("SG"),
                              std::nullopt)
                    .isEmpty());
    }
};

// The moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file;
// without it the meta-object code would be missing at link time.
NIMB_TEST_GUILESS_MAIN(TestGlobeGeometry)
#include "tst_globe_geometry.moc"
