// The library file written straight from the records must be, byte for byte,
// the text of the records' JSON tree (TVJsonText over toJson()), which is what
// library files were written as before: on the fixture and on generated
// libraries full of awkward values (every kind of character, numbers at the
// edges, dates outside the storable years, optional fields both ways, headers
// with keys beyond ASCII, profiles that end on and across run boundaries).
#include "LibraryTestData.h"
#include "NimbTestMain.h"
#include "TVJsonText.h"
#include "TVLibraryEncoder.h"
#include "TVPinHash.h"
#include "TVProfileStore.h"

#include <QRandomGenerator>

#include <cmath>
#include <limits>

namespace {

// Builds libraries from a seed by drawing one value after another, so adding or moving a draw
// changes every value after it. Ids come from QUuid::createUuid() and differ on each run whatever
// the seed; that does not matter because both compared texts are made from the same snapshot.
class Generator
{
public:
    explicit Generator(quint32 seed) : m_random(seed) {}

    // Gives 0 to n - 1, so n must be at least 1. chance(30) is true for the draws 0 to 29.
    int below(int n) { return int(m_random.bounded(n)); }
    bool chance(int percent) { return below(100) < percent; }

    QString text()
    {
        static const QList<QString> parts = {
            QStringLiteral("News"), QStringLiteral(" "), QStringLiteral("\""), QStringLiteral("\\"),
            QStringLiteral("/"), QStringLiteral("\n\r\t\b\f"), QString(QChar(0x01)), QString(QChar(0x1f)),
            QString(QChar(0x7f)), QStringLiteral("é"), QStringLiteral("Çağrı İzle"), QStringLiteral("€"),
            QStringLiteral("日本"), QStringLiteral("📺"), QString(QChar(0xD83D)), QString(QChar(0xDC00)),
            QString(QChar(0xFFFF)), QString(QChar(0xE000)), QStringLiteral("https://tv.example.invalid/a?b=c&d"),
        };
        // Zero to five parts, so empty texts occur too. Parts drawn side by side can also join:
        // the lone halves 0xD83D and 0xDC00 become one valid pair, which must be written as a
        // character and not as two escapes.
        QString out;
        for (int i = below(6); i > 0; --i)
            out += parts.at(below(int(parts.size())));
        return out;
    }
    std::optional<QString> maybeText() { return chance(50) ? std::optional<QString>(text()) : std::nullopt; }

    double number()
    {
        // The large values surround the range of qint64: 9223372036854775808.0 is 2^63, one more
        // than the type can hold, and 9223372036854774784.0 is the nearest double below it. A
        // writer that prints whole doubles as integers has to tell the two apart. NaN and the
        // infinities have no JSON form.
        static const double edges[] = {0.0, -0.0, 1.0, 1800.0, 600.5, 0.1, 1e-7, 5e-324, 1e300, -2.25,
                                       9223372036854775808.0, -9223372036854775808.0, 9223372036854774784.0,
                                       123456789012345678.0, std::numeric_limits<double>::quiet_NaN(),
                                       std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
        return chance(70) ? edges[below(int(std::size(edges)))] : m_random.generateDouble() * 1e6;
    }

    QDateTime date()
    {
        // Offsets matter at the edges: 20:00 on 31 December 9999 at five hours behind UTC is
        // already 01:00 on 1 January 10000 in UTC. The row with 731 milliseconds brings in a part
        // of a second that both writers must treat alike.
        static const QDateTime dates[] = {
            QDateTime(QDate(2026, 3, 1), QTime(9, 15, 2), Qt::UTC),
            QDateTime(QDate(2026, 3, 1), QTime(12, 15, 2, 731), QTimeZone(3 * 3600)),
            QDateTime(QDate(1, 1, 1), QTime(0, 0, 1), Qt::UTC),
            QDateTime(QDate(5, 6, 7), QTime(8, 9, 10), Qt::UTC),
            QDateTime(QDate(999, 12, 31), QTime(23, 59, 59), Qt::UTC),
            QDateTime(QDate(9999, 12, 31), QTime(20, 0, 0), QTimeZone(-5 * 3600)),
            QDateTime(QDate(10000, 1, 1), QTime(0, 0, 0), Qt::UTC), // not storable: left out
            QDateTime(QDate(0, 1, 1), QTime(0, 0, 0), Qt::UTC),     // invalid
            QDateTime(),
        };
        return dates[below(int(std::size(dates)))];
    }

    QMap<QString, QString> headers()
    {
        // Keys that sort differently by code unit and by code point among them.
        static const QStringList keys = {QStringLiteral("User-Agent"), QStringLiteral("Referer"), QStringLiteral("a"),
                                         QStringLiteral("X-Ünï"), QStringLiteral("é"), QStringLiteral("ab\"c"),
                                         QStringLiteral("Z"), QString(QChar(0xE000)), QStringLiteral("📺"),
                                         QString(QChar(0xDC00)), QString(QChar(0xFFFF))};
        // QMap sorts by UTF-16 code unit, where the emoji starts with 0xD83D and comes before
        // 0xE000. By code point, or by UTF-8 bytes, it would come after, so the order of the
        // written keys shows which rule was used.
        QMap<QString, QString> out;
        // Of all maps 60 percent are empty and 8 percent, a fifth of the rest, hold every key. The
        // others take up to four draws, and a key drawn twice leaves one entry with the later
        // text.
        const int count = chance(60) ? 0 : chance(20) ? int(keys.size()) : below(5);
        for (int i = 0; i < count; ++i)
            out.insert(count == keys.size() ? keys.at(i) : keys.at(below(int(keys.size()))), text());
        return out;
    }

    TVProgram program()
    {
        TVProgram p;
        p.id = text();
        p.title = text();
        p.creator = text();
        p.durationSeconds = number();
        p.isLive = chance(30);
        p.thumbnailURLString = maybeText();
        p.directStreamURLString = maybeText();
        // A plain cast from int, so the bound must not exceed the number of enumerators; the same
        // holds for the casts in channel().
        p.sourceKind = TVChannelSourceKind(below(6));
        p.httpHeaders = headers();
        return p;
    }

    TVChannel channel()
    {
        TVChannel c;
        // One channel in twenty has the null id, which must be written like any other.
        c.id = chance(5) ? QUuid() : QUuid::createUuid();
        static const qint64 numbers[] = {1, 2, 999, std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()};
        c.channelNumber = numbers[below(int(std::size(numbers)))];
        c.name = text();
        c.sourceKind = TVChannelSourceKind(below(6));
        c.queryOrURL = text();
        c.categoryGroup = text();
        c.epgChannelID = maybeText();
        c.logoURLString = maybeText();
        c.countryCode = maybeText();
        c.httpHeaders = headers();
        for (int i = below(3); i > 0; --i)
            c.backupStreamURLStrings << text();
        c.symbolName = text();
        c.accentHex = text();
        c.filter.duration = TVDurationFilter(below(5));
        c.filter.freshness = TVFreshnessFilter(below(3));
        c.filter.language = TVLanguageFilter(below(3));
        c.filter.quality = TVQualityPreference(below(4));
        c.filter.sponsorBlockEnabled = chance(50);
        for (int i = below(4); i > 0; --i)
            c.programs << program();
        // Runs from -1 to 2 whatever the number of programs, so the index may point at nothing.
        // Both writers have to put it down unchanged.
        c.currentProgramIndex = below(4) - 1;
        c.isFavorite = chance(20);
        c.healthStatus = TVChannelHealthStatus(below(4));
        if (chance(70))
            c.lastRefreshedAt = date();
        return c;
    }

    // Takes one channel count per profile, so a row decides how the channels spread: {300, 0, 257}
    // gives three profiles, the middle one empty.
    TVLibrarySnapshot library(const QList<int> &channelsPerProfile)
    {
        TVLibrarySnapshot s = TVLibrarySnapshot::cleanDefault();
        s.profiles.clear();
        for (int count : channelsPerProfile) {
            TVProfile p;
            p.id = QUuid::createUuid();
            p.name = text();
            p.iconName = text();
            p.accentHex = text();
            for (int i = 0; i < count; ++i)
                p.channels << channel();
            if (chance(50))
                p.activeChannelID = QUuid::createUuid();
            if (chance(50))
                p.lastChannelID = QUuid::createUuid();
            if (chance(30))
                p.setPIN(QStringLiteral("1234")); // a hash: written as it stands
            s.profiles << p;
        }
        // In about a fifth of the libraries, and in those without profiles, the active id names no
        // profile.
        s.activeProfileID = chance(80) && !s.profiles.isEmpty() ? s.profiles.first().id : QUuid::createUuid();
        for (int i = below(4); i > 0; --i) {
            s.watchedVideoIDs << text();
            s.dislikedVideoIDs << text();
            s.worldFavoriteChannelIDs << text();
            s.favoritePrograms << program();
        }
        s.xmltvURLString = maybeText();
        s.syncFolderPath = maybeText();
        s.quenvarisCatalogURL = maybeText();
        s.settings.volumeBoost = number();
        return s;
    }

private:
    QRandomGenerator m_random;
};

} // namespace

class TestLibraryEncoder : public QObject
{
    Q_OBJECT

private slots:
    // About a third of the generated profiles hash a PIN, which at the normal iteration count
    // would dominate the running time.
    void initTestCase() { TVPinHash::setDefaultIterations(TVPinHash::minimumIterations); }

    void fixtureIsWrittenAsBefore()
    {
        const auto snapshot = TVProfileStore::decode(LibraryTestData::fixtureBytes());
        QVERIFY(snapshot);
        const QByteArray direct = TVLibraryEncoder::encode(*snapshot);
        QCOMPARE(direct, TVJsonText::document(snapshot->toJson()));
        // The store's own encode() must give the same text, so it makes no difference which of the
        // two a caller uses.
        QCOMPARE(TVProfileStore::encode(*snapshot), direct);
    }

    void generatedLibrariesAreWrittenAsBefore_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<QList<int>>("channelsPerProfile");
        QTest::newRow("no profile") << 1u << QList<int>{};
        QTest::newRow("empty profiles") << 2u << QList<int>{0, 0};
        QTest::newRow("a few channels, one thread") << 3u << QList<int>{1, 7, 0, 12};
        // One below, exactly at and one above 128, to bring out an element lost or a comma doubled
        // where one run ends and the next begins.
        QTest::newRow("runs ending on and across their size") << 4u << QList<int>{127, 128, 129};
        QTest::newRow("an empty profile between full ones") << 5u << QList<int>{300, 0, 257};
        QTest::newRow("one big profile") << 6u << QList<int>{2000};
        // Parentheses matter: this is forty profiles of nine channels, while braces would make a
        // list of the two numbers 40 and 9.
        QTest::newRow("many small profiles") << 7u << QList<int>(40, 9);
    }
    void generatedLibrariesAreWrittenAsBefore()
    {
        QFETCH(quint32, seed);
        QFETCH(QList<int>, channelsPerProfile);
        Generator generator(seed);
        const TVLibrarySnapshot snapshot = generator.library(channelsPerProfile);
        const QByteArray tree = TVJsonText::document(snapshot.toJson());
        QCOMPARE(TVLibraryEncoder::encode(snapshot), tree);
        // Handed over in pieces, the same text; stopped by its sink, it stops:
        // nothing after the refused piece.
        QByteArray joined;
        // Counts the pieces while accepting each of them; the count then decides whether there is
        // a second piece to refuse.
        int pieces = 0;
        QVERIFY(TVLibraryEncoder::encodeTo(snapshot, [&](QByteArrayView piece) {
            joined += piece;
            return ++pieces > 0;
        }));
        QCOMPARE(joined, tree);
        if (pieces >= 2) {
            int taken = 0;
            // Accepts the first piece and refuses the second. A count of exactly 2 afterwards
            // proves that the sink was not called again, and the false result tells the caller
            // that the text is incomplete.
            QVERIFY(!TVLibraryEncoder::encodeTo(snapshot, [&taken](QByteArrayView) { return ++taken < 2; }));
            QCOMPARE(taken, 2);
        }
    }
};

NIMB_TEST_GUILESS_MAIN(TestLibraryEncoder)
#include "tst_library_encoder.moc"
