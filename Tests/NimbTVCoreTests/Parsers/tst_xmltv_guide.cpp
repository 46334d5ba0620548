/*
 * Tests how XMLTV guides become an index from channel key to programme list, and how that index
 * answers what is on now, next and later. Small helpers write guides as bytes, and describe()
 * turns results into short strings, so one comparison covers a whole list and its order. The
 * larger tests read one document in many ways (either reader, several thread counts and block
 * sizes, from bytes or from a file) and require the same programmes, errors and damage counts.
 * Times are written and compared in UTC; initTestCase() sets a fixed local zone first, which the
 * test of the displayed time range needs.
 */
#include "NimbOutsideText.h"
#include "NimbTestMain.h"
#include "NimbTimeGuard.h"
#include "XMLTVGuide.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <zlib.h>

#include <chrono>
#include <ctime>
#include <mutex>

using namespace std::chrono_literals;

namespace {

// Uses the same day as stamp(), so utc(12, 30) lies inside programme("c", "1200", "1300", ...).
QDateTime utc(int hour, int minute = 0)
{
    return QDateTime(QDate(2026, 3, 1), QTime(hour, minute), Qt::UTC);
}

// "HHMM" on 2026-03-01, UTC.
QByteArray stamp(const char *hhmm)
{
    // Seconds are fixed at 00 and the offset at +0000: "1200" becomes "20260301120000 +0000", the
    // instant utc(12) gives.
    return QByteArray("20260301") + hhmm + "00 +0000";
}

// Nothing is escaped here, on purpose for the callers: they pass entities, nested elements and raw
// bad bytes as title or channel and expect them to reach the parser unchanged. `inner` goes after
// the title, inside the programme.
QByteArray programme(const QByteArray &channel, const char *start, const char *stop, const QByteArray &title,
    const QByteArray &inner = {})
{
    return "<programme channel=\"" + channel + "\" start=\"" + stamp(start) + "\" stop=\"" + stamp(stop) + "\"><title>"
        + title + "</title>" + inner + "</programme>\n";
}

// A programme with only a start ("HHMM" on 2026-03-01, UTC); `stop` is written
// as given (an attribute or nothing).
QByteArray openProgramme(
    const QByteArray &channel, const char *start, const QByteArray &title, const QByteArray &stop = {})
{
    // `stop` is pasted straight after the start attribute, so a caller who passes one must begin
    // it with a space, as in ` stop="  "`.
    return "<programme channel=\"" + channel + "\" start=\"" + stamp(start) + "\"" + stop + "><title>" + title
        + "</title></programme>\n";
}

// The closing tag is added whatever the body holds, so a guide with a malformed body is broken in
// the middle and not cut off at its end.
QByteArray guide(const QByteArray &body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n" + body + "</tv>\n";
}

// Each call gives one complete gzip member; joining two results gives a stream of two members,
// which one of the tests below relies on.
QByteArray gzipped(const QByteArray &data)
{
    z_stream zs {};
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        qFatal("deflateInit2 failed");
    // Sized for the worst case, so that one deflate call with Z_FINISH can end the stream.
    QByteArray out(qsizetype(deflateBound(&zs, uLong(data.size()))) + 64, '\0');
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    if (deflate(&zs, Z_FINISH) != Z_STREAM_END)
        qFatal("deflate did not finish");
    out.truncate(qsizetype(zs.total_out));
    deflateEnd(&zs);
    return out;
}

// A missing fixture ends the run at once. Returning empty bytes would let two unreadable guides
// compare as equal.
QByteArray readFixture(const QString &name)
{
    QFile file(NimbTestEnvironment::testData("fixtures/" + name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

// An entry as "channel|title|summary|HH:mm-HH:mm" in UTC.
QString describe(const XMLTVProgramEntry &entry)
{
    // An entry without a summary shows as two bars in a row, as in "c|C||14:00-15:00". Times are
    // turned to UTC first, since an entry's dates may be held in another zone. The day is not
    // shown, so these strings cannot tell two dates apart.
    return QStringList { entry.channelID, entry.title, entry.summary,
        entry.startDate.toUTC().toString("HH:mm") + "-" + entry.endDate.toUTC().toString("HH:mm") }
        .join(u'|');
}

// Keeps the order of the list, so comparing the lines checks sorting as well as content.
QStringList describeAll(const QList<XMLTVProgramEntry> &entries)
{
    QStringList lines;
    for (const XMLTVProgramEntry &entry : entries)
        lines << describe(entry);
    return lines;
}

// A dash stands for an empty slot, so that a gap cannot be mistaken for a programme with an empty
// title.
QString titleOf(const std::optional<XMLTVProgramEntry> &entry)
{
    return entry ? entry->title : QStringLiteral("-");
}

// Gives "now next later". "<absent>" means that no channel was found, while "- - -" means that the
// channel was found but has nothing on or to come; the tests rely on the difference.
QString describe(const std::optional<XMLTVChannelSchedule> &schedule)
{
    if (!schedule)
        return QStringLiteral("<absent>");
    return titleOf(schedule->now) + " " + titleOf(schedule->next) + " " + titleOf(schedule->later);
}

} // namespace

// Qt Test runs initTestCase() before the other slots, and a slot ending in _data only fills the
// table for its namesake. The tests share no members, so each one builds its own guide or reads
// its own fixture.
class TestXMLTVGuide : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void parseDate_data();
    void parseDate();
    void normalizeKey_data();
    void normalizeKey();
    void fuzzyKey_data();
    void fuzzyKey();
    void programmes_data();
    void programmes();
    void programmesWithoutStop_data();
    void programmesWithoutStop();
    void titleAndDescriptionLanguages_data();
    void titleAndDescriptionLanguages();
    void unknownZoneIsLoggedOnceAndReadAsUTC();
    void aliasesShareTheChannelList();
    void aliasesNeverShadowChannels();
    void plainAndCompressedGuidesAgree();
    void damagedInput_data();
    void damagedInput();
    void limits_data();
    void limits();
    void readersInFragmentsAgreeWithOneReader_data();
    void readersInFragmentsAgreeWithOneReader();
    void damagedTextIsRepairedAndCounted_data();
    void damagedTextIsRepairedAndCounted();
    void guideFiles();
    void guideSoFarHoldsFinalLists_data();
    void guideSoFarHoldsFinalLists();
    void entityExpansionStaysBounded();
    void externalEntitiesAreNotRead();
    void schedule_data();
    void schedule();
    void scheduleCandidateKeys_data();
    void scheduleCandidateKeys();
    void progress_data();
    void progress();
    void formattedTimeRange();
    void errorsDescribeThemselvesInBothLanguages();
};

void TestXMLTVGuide::initTestCase()
{
    // A fixed zone for the local-time text: Istanbul is UTC+3 all year.
    qputenv("TZ", "Europe/Istanbul");
    // Makes the C library take up the new TZ value now; without it a zone read earlier could stay
    // in force.
    tzset();
}

// The rules behind the rows: the digits are the clock time of the given zone, so the offset is
// subtracted to reach UTC (12:00 with +0300 is 09:00). Twelve or fourteen ASCII digits are
// required. A date or time that does not exist gives no value at all, while an offset that cannot
// be read only falls back to UTC.
void TestXMLTVGuide::parseDate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected"); // ISO UTC or "<absent>"

    QTest::newRow("offset after a space") << "20260301120000 +0300"
                                          << "2026-03-01T09:00:00Z";
    QTest::newRow("offset without a space") << "20260301120000+0300"
                                            << "2026-03-01T09:00:00Z";
    // Subtracting a negative offset moves the time forward: 12:00 plus 1:30 is 13:30.
    QTest::newRow("negative offset with minutes") << "20260301120000 -0130"
                                                  << "2026-03-01T13:30:00Z";
    QTest::newRow("offset with a colon") << "20260301120000 +03:00"
                                         << "2026-03-01T09:00:00Z";
    // Two digits are whole hours. 01:00 minus five hours falls on the day before, and since 2026
    // is no leap year that is February 28.
    QTest::newRow("offset in hours") << "20260301010000 +05"
                                     << "2026-02-28T20:00:00Z";
    QTest::newRow("offset crosses the year") << "20260101003000 +0100"
                                             << "2025-12-31T23:30:00Z";
    QTest::newRow("no offset is UTC") << "20260301120000"
                                      << "2026-03-01T12:00:00Z";
    QTest::newRow("zone name falls back to UTC") << "20260301120000 GMT"
                                                 << "2026-03-01T12:00:00Z";
    // One digit is too short for an offset. It is not read as three hours, which would give 09:00.
    QTest::newRow("unreadable offset falls back to UTC") << "20260301120000 +3"
                                                         << "2026-03-01T12:00:00Z";
    QTest::newRow("offset out of range falls back to UTC") << "20260301120000 +2400"
                                                           << "2026-03-01T12:00:00Z";
    // The offset must be the last thing in the text. Taking its readable start would give 09:00
    // instead of the expected 12:00.
    QTest::newRow("text after the offset falls back to UTC") << "20260301120000 +0300 x"
                                                             << "2026-03-01T12:00:00Z";
    QTest::newRow("surrounding white space") << " \t20260301120000 +0000\n"
                                             << "2026-03-01T12:00:00Z";
    QTest::newRow("leap day") << "20240229000000"
                              << "2024-02-29T00:00:00Z";
    QTest::newRow("before 1970") << "19691231235959 +0000"
                                 << "1969-12-31T23:59:59Z";
    QTest::newRow("twelve digits: no seconds") << "202603011200"
                                               << "2026-03-01T12:00:00Z";
    QTest::newRow("twelve digits with an offset") << "202603011200 +0300"
                                                  << "2026-03-01T09:00:00Z";
    // With no space, the digits end where the letters begin: twelve digits, then CET, one hour
    // ahead of UTC.
    QTest::newRow("twelve digits with a zone name") << "202603011200CET"
                                                    << "2026-03-01T11:00:00Z";
    // Thirteen digits fit neither accepted length. They are refused rather than cut down to
    // twelve.
    QTest::newRow("thirteen digits") << "2026030112000"
                                     << "<absent>";
    QTest::newRow("ten digits") << "2026030112 +0000"
                                << "<absent>";
    // Zone names with their fixed offsets.
    QTest::newRow("UTC") << "20260301120000 UTC"
                         << "2026-03-01T12:00:00Z";
    QTest::newRow("Z") << "20260301120000Z"
                       << "2026-03-01T12:00:00Z";
    // The summer names carry their own fixed offset: BST is one hour ahead of UTC, and CEST in the
    // next row is two, whatever the date says.
    QTest::newRow("BST") << "20260701120000 BST"
                         << "2026-07-01T11:00:00Z";
    QTest::newRow("CEST in lower case") << "20260701120000 cest"
                                        << "2026-07-01T10:00:00Z";
    QTest::newRow("EET") << "20260301120000 EET"
                         << "2026-03-01T10:00:00Z";
    QTest::newRow("MSK") << "20260301120000 MSK"
                         << "2026-03-01T09:00:00Z";
    QTest::newRow("EST") << "20260301120000 EST"
                         << "2026-03-01T17:00:00Z";
    QTest::newRow("PDT") << "20260701120000 PDT"
                         << "2026-07-01T19:00:00Z";
    // Newfoundland time is three and a half hours behind UTC, so 12:00 becomes 15:30. A table of
    // whole hours could not express it.
    QTest::newRow("NST, half an hour") << "20260301120000 NST"
                                       << "2026-03-01T15:30:00Z";
    // The calendar is checked, not just the range of the day: February 29 is read for 2024 above
    // and refused for 2025.
    QTest::newRow("no leap day") << "20250229000000"
                                 << "<absent>";
    QTest::newRow("February 30") << "20260230120000"
                                 << "<absent>";
    QTest::newRow("minute 60") << "20260301126000"
                               << "<absent>";
    QTest::newRow("hour 24") << "20260301240000 +0000"
                             << "<absent>";
    QTest::newRow("ISO text") << "2026-03-01T12:00:00Z"
                              << "<absent>";
    // These are full-width digits. Unicode counts them as decimal digits, so a test for digits in
    // general would let them through; the format takes ASCII digits only.
    QTest::newRow("other digits") << QString::fromUtf8("２０２６０３０１１２００００") << "<absent>";
    QTest::newRow("empty") << ""
                           << "<absent>";
}

void TestXMLTVGuide::parseDate()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const std::optional<QDateTime> date = XMLTVParser::parseXMLTVDate(text);
    // Compared as an instant in UTC, so it does not matter which zone the returned value is held
    // in.
    QCOMPARE(date ? date->toUTC().toString(Qt::ISODate) : QStringLiteral("<absent>"), expected);
}

void TestXMLTVGuide::normalizeKey_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("trim and lower") << "  Ch1.UK \n"
                                    << "ch1.uk";
    // The trimmed characters are a no-break space and an em space, so removing ASCII blanks alone
    // is not enough. The plain space between the words stays.
    QTest::newRow("unicode spaces") << QString::fromUtf8("\u00A0Kanal D\u2003") << "kanal d";
    QTest::newRow("Turkish letters lower without locale") << QString::fromUtf8("ÇAĞRI") << QString::fromUtf8("çağri");
}

void TestXMLTVGuide::normalizeKey()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(XMLTVParser::normalizeKey(text), expected);
}

// The rows together give the recipe: fold letters to plain lower case, drop one ending made of a
// dot and two letters, drop pieces that are quality markers, and join what is left without spaces
// or punctuation. So "NEWS-24 (FHD)", "News 24 HD" and "news24.uk" meet at "news24".
void TestXMLTVGuide::fuzzyKey_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("quality suffix") << "News 24 HD"
                                    << "news24";
    QTest::newRow("punctuation and FHD") << "NEWS-24 (FHD)"
                                         << "news24";
    QTest::newRow("country suffix") << "news24.uk"
                                    << "news24";
    QTest::newRow("domain suffix") << "sport.tv"
                                   << "sport";
    // Dropping ".uk" leaves "bbc1.co", which has the form of a suffix again. It is not dropped a
    // second time; the dot is simply removed, giving "bbc1co".
    QTest::newRow("only the last suffix") << "bbc1.co.uk"
                                          << "bbc1co";
    QTest::newRow("digits after the dot stay") << "ch.123"
                                               << "ch123";
    // The ending has to be exactly two letters. Three letters, digits, or a letter with a digit as
    // in the next row belong to the name and stay.
    QTest::newRow("three letters after the dot stay") << "ch.abc"
                                                      << "chabc";
    QTest::newRow("mixed suffix stays") << "a.b1"
                                        << "ab1";
    // A marker counts only as a piece of its own. Cutting "hd" out of "hdtv" would change real
    // names.
    QTest::newRow("whole pieces only") << "hdtv"
                                       << "hdtv";
    // Four markers go, wherever they stand; "TRT" and "1" remain and are joined.
    QTest::newRow("several markers") << "TRT 1 4K HEVC uhd sd"
                                     << "trt1";
    QTest::newRow("accents folded") << QString::fromUtf8("Çağrı Télé") << "cagritele";
    QTest::newRow("dotted capital I") << QString::fromUtf8("İSTANBUL") << "istanbul";
    QTest::newRow("dotless i") << QString::fromUtf8("ıspanak") << "ispanak";
    QTest::newRow("accented suffix letters") << QString::fromUtf8("Ünlü.TR") << "unlu";
    // Nothing but a marker gives an empty key, as does a name made of symbols only.
    QTest::newRow("nothing left") << "HD"
                                  << "";
    QTest::newRow("symbols only") << "- / -"
                                  << "";
}

void TestXMLTVGuide::fuzzyKey()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(XMLTVParser::canonicalFuzzyKey(text), expected);
}

void TestXMLTVGuide::programmes_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("element names in any case") << guide("<PROGRAMME channel=\"c\" start=\"" + stamp("1200")
        + "\" stop=\"" + stamp("1300") + "\"><Title>Upper</Title><DESC>Sum</DESC></PROGRAMME>")
                                               << "c" << QStringList { "c|Upper|Sum|12:00-13:00" };
    // Element names match in any case, attribute names do not. "Channel" and "START" are unknown
    // attributes, so the first programme has no channel, the second has no start, and both are
    // dropped.
    QTest::newRow("attribute names are exact")
        << guide("<programme Channel=\"c\" start=\"" + stamp("1200") + "\" stop=\"" + stamp("1300")
               + "\"><title>A</title></programme>" + "<programme channel=\"c\" START=\"" + stamp("1300") + "\" stop=\""
               + stamp("1400") + "\"><title>B</title></programme>" + programme("c", "1400", "1500", "C"))
        << "c" << QStringList { "c|C||14:00-15:00" };
    // The two spellings share the key "ch1", but each entry keeps its channel as the guide wrote
    // it, spaces included. The list is sorted by start, although the later programme is read
    // first.
    QTest::newRow("channel attributes merge by normalised key, start order")
        << guide(programme(" Ch1 ", "1300", "1400", "Later") + programme("ch1", "1200", "1300", "Earlier")) << "ch1"
        << QStringList { "ch1|Earlier||12:00-13:00", " Ch1 |Later||13:00-14:00" };
    // The sort must be stable. "First" stays ahead of "Second" with the same start, although
    // "Second" ends earlier; nothing but the start may decide.
    QTest::newRow("equal starts keep document order")
        << guide(programme("c", "1200", "1300", "First") + programme("c", "1200", "1230", "Second")
               + programme("c", "1100", "1200", "Early"))
        << "c" << QStringList { "c|Early||11:00-12:00", "c|First||12:00-13:00", "c|Second||12:00-12:30" };
    // Gathering the title ends at the nested element: neither its text nor the tail after it is
    // added.
    QTest::newRow("text after a nested element is not gathered")
        << guide(programme("c", "1200", "1300", "Main<sub>x</sub> tail")) << "c"
        << QStringList { "c|Main||12:00-13:00" };
    // Markup inside CDATA is plain text, so "<b>raw</b>" is kept as it stands and only the blanks
    // around it go.
    QTest::newRow("entities, CDATA and trimming")
        << guide(programme("c", "1200", "1300", "  Tom &amp; Jerry ", "<desc><![CDATA[ <b>raw</b> ]]></desc>")) << "c"
        << QStringList { "c|Tom & Jerry|<b>raw</b>|12:00-13:00" };
    // Five programmes are dropped, each for one reason, and the last shows that reading goes on
    // afterwards. A stop that is present but unreadable drops the programme; a stop that is
    // missing or blank is filled in instead, as programmesWithoutStop() checks.
    QTest::newRow("white-space title, missing or unreadable times and empty channel dropped") << guide(
        programme("c", "1200", "1300", "   ") + "<programme channel=\"c\" stop=\"" + stamp("1300")
        + "\"><title>No start</title></programme>" + "<programme channel=\"c\" start=\"bad\" stop=\"" + stamp("1400")
        + "\"><title>Bad start</title></programme>" + "<programme channel=\"c\" start=\"" + stamp("1300")
        + "\" stop=\"bad\"><title>Bad stop</title></programme>" + programme("", "1400", "1500", "No channel")
        + programme("c", "1500", "1600", "Kept")) << "c" << QStringList { "c|Kept||15:00-16:00" };
    // The entry is kept with no length, 13:00 to 13:00, so that the end is not before the start.
    QTest::newRow("stop before start is raised to the start")
        << guide(programme("c", "1300", "1200", "Backwards")) << "c" << QStringList { "c|Backwards||13:00-13:00" };
    QTest::newRow("title outside a programme is not carried in")
        << guide("<title>Stray</title>" + programme("c", "1200", "1300", "Own")) << "c"
        << QStringList { "c|Own||12:00-13:00" };
    // Only a programme whose end tag was read counts. "Cut" already has a title and both times but
    // is left out.
    QTest::newRow("cut off inside a programme keeps the closed ones")
        << QByteArray("<tv>" + programme("c", "1200", "1300", "A") + programme("c", "1300", "1400", "B")
               + "<programme channel=\"c\" start=\"" + stamp("1400") + "\" stop=\"" + stamp("1500") + "\"><title>Cut")
        << "c" << QStringList { "c|A||12:00-13:00", "c|B||13:00-14:00" };
    // Reading does not resume after malformed markup: B is well formed but stands behind it and is
    // lost.
    QTest::newRow("malformed spot keeps what came before") << QByteArray("<tv>" + programme("c", "1200", "1300", "A")
        + "<programme channel=\"c\" <<<" + programme("c", "1300", "1400", "B") + "</tv>")
                                                           << "c" << QStringList { "c|A||12:00-13:00" };
    QTest::newRow("not XML") << QByteArray("\x00\x01\x02 plainly not a guide", 24) << "c" << QStringList {};
    QTest::newRow("empty") << QByteArray() << "c" << QStringList {};
}

void TestXMLTVGuide::programmes()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, key);
    QFETCH(QStringList, expected);
    // parse() hands back just the index; the tests that need the error or the counts call
    // parseGuide().
    const XMLTVGuideIndex index = XMLTVParser::parse(document);
    QCOMPARE(describeAll(index.value(key)), expected);
    // When nothing is expected, the whole index has to be empty. Looking up one key would miss
    // entries filed under another.
    if (expected.isEmpty())
        QVERIFY(index.isEmpty());
    // Two rules hold for the entries of all these guides: the end is not before the start, and the
    // id is the channel as written, an underscore and the start in seconds since 1970.
    for (const QList<XMLTVProgramEntry> &list : index) {
        for (const XMLTVProgramEntry &entry : list) {
            QVERIFY(entry.endDate >= entry.startDate);
            QCOMPARE(entry.id(), entry.channelID + "_" + QString::number(entry.startDate.toSecsSinceEpoch()));
        }
    }
}

// A programme without a stop ends at the next later start on its channel. The last one has no such
// start and gets one hour, so C at 14:30 ends at 15:30.
void TestXMLTVGuide::programmesWithoutStop_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("a guide of programmes without stop")
        << openProgramme("c", "1200", "A") + openProgramme("c", "1300", "B") + openProgramme("c", "1430", "C") << "c"
        << QStringList { "c|A||12:00-13:00", "c|B||13:00-14:30", "c|C||14:30-15:30" };
    QTest::newRow("listed out of order") << openProgramme("c", "1430", "C") + openProgramme("c", "1200", "A")
            + openProgramme(
                "c", "1300", "B") << "c" << QStringList { "c|A||12:00-13:00", "c|B||13:00-14:30", "c|C||14:30-15:30" };
    // Programmes with and without a stop mix: A keeps its own end at 12:30 although B starts at
    // 13:00, and B ends where C starts.
    QTest::newRow("between programmes with a stop")
        << programme("c", "1200", "1230", "A") + openProgramme("c", "1300", "B") + programme("c", "1400", "1500", "C")
        << "c" << QStringList { "c|A||12:00-12:30", "c|B||13:00-14:00", "c|C||14:00-15:00" };
    // The next start has to be later than the programme's own. Taking the very next entry would
    // end A at 12:00, the moment it begins.
    QTest::newRow("equal starts both end at the next start")
        << openProgramme("c", "1200", "A") + openProgramme("c", "1200", "A2") + openProgramme("c", "1300", "B") << "c"
        << QStringList { "c|A||12:00-13:00", "c|A2||12:00-13:00", "c|B||13:00-14:00" };
    QTest::newRow("empty stop attribute counts as none") << openProgramme("c", "1200", "A", " stop=\"  \"")
            + openProgramme("c", "1300", "B") << "c" << QStringList { "c|A||12:00-13:00", "c|B||13:00-14:00" };
    // " A " and "a" are one channel after normalising, so the first programme ends at 13:15. The
    // 12:30 start belongs to channel b and is passed over. A2 is the last one and gets its hour.
    QTest::newRow("the next start is looked for on the same channel only")
        << openProgramme("a", "1200", "A") + openProgramme("b", "1230", "B") + openProgramme(" A ", "1315", "A2") << "a"
        << QStringList { "a|A||12:00-13:15", " A |A2||13:15-14:15" };
}

void TestXMLTVGuide::programmesWithoutStop()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, key);
    QFETCH(QStringList, expected);
    const XMLTVGuideParseResult result = XMLTVParser::parseGuide(guide(body));
    QCOMPARE(describeAll(result.index.value(key)), expected);
    QVERIFY(!result.error);
    // The guide answers lookups like any other.
    const QList<XMLTVProgramEntry> list = result.index.value(key);
    // Asks one minute after the first start, which lies inside the first programme in all rows. It
    // shows that a filled-in end is good enough for finding what is on.
    const std::optional<XMLTVChannelSchedule> found
        = XMLTVParser::schedule(key, QString(), result.index, list.first().startDate.addSecs(60));
    QVERIFY(found && found->now);
    QCOMPARE(found->now->title, list.first().title);
}

// The order of choice: the first non-empty text in the interface language, or else the first
// non-empty text of any language. A programme without a desc leaves the part after the bar empty.
void TestXMLTVGuide::titleAndDescriptionLanguages_data()
{
    QTest::addColumn<QByteArray>("inner"); // the title and desc elements of one programme
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("expected"); // "title|summary"

    const QByteArray both = "<title lang=\"en\">News</title><title lang=\"tr\">Haberler</title>"
                            "<desc lang=\"en\">Headlines.</desc><desc lang=\"tr\">Manşetler.</desc>";
    QTest::newRow("English interface") << both << int(NimbLanguage::en) << "News|Headlines.";
    QTest::newRow("Turkish interface") << both << int(NimbLanguage::tr) << QString::fromUtf8("Haberler|Manşetler.");
    QTest::newRow("another language: the first") << both << int(NimbLanguage::de) << "News|Headlines.";
    // The match stands last, so the choice cannot be made at the first title; all of them have to
    // be seen.
    QTest::newRow("the interface language listed last")
        << QByteArray("<title lang=\"de\">Nachrichten</title><title lang=\"fr\">Infos</title>"
                      "<title lang=\"tr\">Haberler</title>")
        << int(NimbLanguage::tr) << "Haberler|";
    // Two titles are two alternatives. Gathering the text of both would give "NewsHaberler".
    QTest::newRow("no lang attributes: the first, not run together")
        << QByteArray("<title>News</title><title>Haberler</title><desc>One.</desc><desc>Bir.</desc>")
        << int(NimbLanguage::tr) << "News|One.";
    // Only the part before the hyphen is compared, and in any case, so "TR-tr" counts as Turkish.
    QTest::newRow("region and letter case of the tag")
        << QByteArray("<title lang=\"en\">News</title><title lang=\"TR-tr\">Haberler</title>") << int(NimbLanguage::tr)
        << "Haberler|";
    QTest::newRow("an empty first title gives way")
        << QByteArray("<title lang=\"en\">  </title><title lang=\"de\">Nachrichten</title>") << int(NimbLanguage::en)
        << "Nachrichten|";
    // A blank title counts as missing even when its language is the right one, so the German title
    // is used.
    QTest::newRow("an empty title in the interface language does not win")
        << QByteArray("<title lang=\"de\">Nachrichten</title><title lang=\"en\"> </title>") << int(NimbLanguage::en)
        << "Nachrichten|";
    // The interface is Turkish and neither element is, so each falls back on its own. The language
    // of the title does not bind the description.
    QTest::newRow("title and desc chosen each on its own")
        << QByteArray("<title lang=\"en\">News</title><desc lang=\"de\">Nur deutsch.</desc>") << int(NimbLanguage::tr)
        << "News|Nur deutsch.";
}

void TestXMLTVGuide::titleAndDescriptionLanguages()
{
    QFETCH(QByteArray, inner);
    QFETCH(int, language);
    QFETCH(QString, expected);

    const QByteArray document = guide("<programme channel=\"c\" start=\"" + stamp("1200") + "\" stop=\"" + stamp("1300")
        + "\">" + inner + "</programme>\n");
    // 64 bytes is less than a single programme here, so the cuts between fragments fall inside the
    // element with its titles, on one thread and on three.
    for (const int threads : { 1, 3 }) {
        XMLTVParser::Limits limits;
        limits.language = NimbLanguage(NimbLanguage::Code(language));
        limits.threads = threads;
        limits.blockBytes = 64;
        const XMLTVGuideIndex index = XMLTVParser::parseGuide(document, limits).index;
        QCOMPARE(index.value("c").size(), 1);
        const XMLTVProgramEntry entry = index.value("c").first();
        QCOMPARE(entry.title + "|" + entry.summary, expected);
    }
}

void TestXMLTVGuide::unknownZoneIsLoggedOnceAndReadAsUTC()
{
    // The first message is expected, and the test fails if it does not come. The line after it
    // turns any further one into a failure. Start and stop both carry the unknown zone, so a
    // warning for each date would be caught.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("unknown zone.*QQXT.*UTC"));
    QTest::failOnWarning(QRegularExpression("unknown zone"));
    const QByteArray document = guide("<programme channel=\"c\" start=\"20260301120000 QQXT\" "
                                      "stop=\"20260301130000 QQXT\"><title>A</title></programme>");
    const XMLTVGuideIndex index = XMLTVParser::parse(document);
    QCOMPARE(describeAll(index.value("c")), QStringList { "c|A||12:00-13:00" });
}

void TestXMLTVGuide::aliasesShareTheChannelList()
{
    const XMLTVGuideIndex index = XMLTVParser::parse(readFixture("guide.xml"));
    const QStringList keys = index.keys();
    // The keys come from three sources: the channel id, its fuzzy form and the display names. That
    // gives four keys for news24.uk and three for trt1.tr, the seven that
    // plainAndCompressedGuidesAgree() counts as well.
    QCOMPARE(QSet<QString>(keys.cbegin(), keys.cend()),
        (QSet<QString> { "news24.uk", "news24", "news 24", "news 24 hd", "trt1.tr", "trt1", "trt 1" }));

    const QList<XMLTVProgramEntry> news = index.value("news24.uk");
    QCOMPARE(describeAll(news),
        (QStringList {
            "news24.uk|Midday News|Headlines & weather.|12:00-13:00", "news24.uk|Business Hour||13:00-14:00" }));
    for (const QString alias : { "news24", "news 24", "news 24 hd" }) {
        QCOMPARE(index.value(alias), news);
        // Equal content would not show a copy, so the data pointers are compared: Qt lists share
        // their storage until one of them is changed.
        QCOMPARE(index[alias].constData(), index["news24.uk"].constData()); // one list, not copies
    }
    QCOMPARE(describeAll(index.value("trt 1")),
        QStringList { QString::fromUtf8("trt1.tr|Öğle Haberleri|Günün öne çıkan "
                                        "haberleri.|12:00-13:00") });
}

void TestXMLTVGuide::aliasesNeverShadowChannels()
{
    // The fuzzy form of "ch1.uk" is "ch1", which is a channel of its own here, so the alias is not
    // given and the two lists stay apart. The other elements give no key either: a channel without
    // programmes, a channel without an id, and a display name outside any channel.
    const XMLTVGuideIndex index
        = XMLTVParser::parse(guide("<channel id=\"empty.tv\"><display-name>Nobody</display-name></channel>"
                                   "<channel><display-name>No Id</display-name></channel>"
                                   "<display-name>Outside</display-name>"
            + programme("ch1", "1200", "1300", "Plain") + programme("ch1.uk", "1200", "1300", "British")));
    const QStringList keys = index.keys();
    QCOMPARE(QSet<QString>(keys.cbegin(), keys.cend()), (QSet<QString> { "ch1", "ch1.uk" }));
    QCOMPARE(describeAll(index.value("ch1")), QStringList { "ch1|Plain||12:00-13:00" });
    QCOMPARE(describeAll(index.value("ch1.uk")), QStringList { "ch1.uk|British||12:00-13:00" });
}

void TestXMLTVGuide::plainAndCompressedGuidesAgree()
{
    const QByteArray plain = readFixture("guide.xml");
    const XMLTVGuideIndex expected = XMLTVParser::parse(plain);
    // Pins the size of the index, so that the comparisons below cannot succeed on two empty
    // guides.
    QCOMPARE(expected.size(), 7);
    QCOMPARE(XMLTVParser::parse(readFixture("guide.xml.gz")), expected);

    // Two gzip members, split in the middle of an element, as `cat a.gz b.gz` gives.
    const qsizetype half = plain.size() / 2;
    // The inflated members have to be read as one text: neither half is well-formed XML on its
    // own.
    QCOMPARE(XMLTVParser::parse(gzipped(plain.left(half)) + gzipped(plain.mid(half))), expected);
}

// The kind of error depends on what was kept. Damage after at least one complete programme gives
// `incomplete` together with those programmes; damage before that gives `unreadable`; a guide read
// to its end without a programme gives `noProgrammes`.
void TestXMLTVGuide::damagedInput_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("error"); // an XMLTVGuideError::Kind, -1 for none

    const int none = -1;
    const int incomplete = int(XMLTVGuideError::Kind::incomplete);
    const int unreadable = int(XMLTVGuideError::Kind::unreadable);
    const int noProgrammes = int(XMLTVGuideError::Kind::noProgrammes);

    // Letters that barely compress, so that half of the compressed bytes ends
    // well inside the comment between B and C.
    QRandomGenerator generator(3);
    QByteArray filler(200000, ' ');
    for (char &c : filler)
        c = char('a' + generator.bounded(26));
    const QByteArray document = guide(programme("c", "1200", "1300", "A") + programme("c", "1300", "1400", "B")
        + "<!-- " + filler + " -->" + programme("c", "1400", "1500", "C"));
    const QByteArray compressed = gzipped(document);
    const QStringList ab { "c|A||12:00-13:00", "c|B||13:00-14:00" };
    const QStringList abc { "c|A||12:00-13:00", "c|B||13:00-14:00", "c|C||14:00-15:00" };
    QTest::newRow("compressed and cut off") << compressed.left(compressed.size() / 2) << ab << incomplete;
    // Here the damage falls inside the comment: everything reads, but the stream's
    // checksum tells that the guide is not what was sent.
    QTest::newRow("compressed, damaged in the middle")
        << compressed.left(compressed.size() / 2) + QByteArray(64, '\x55') + compressed.mid(compressed.size() / 2 + 64)
        << abc << incomplete;
    // Ends 100 bytes after the comment opens. The comment is not closed, which makes the guide
    // incomplete although both programmes before it are whole.
    QTest::newRow("plain and cut off") << document.left(document.indexOf("<!--") + 100) << ab << incomplete;
    QTest::newRow("malformed after two programmes")
        << guide(programme("c", "1200", "1300", "A") + programme("c", "1300", "1400", "B") + "<programme <<<>") << ab
        << incomplete;
    QTest::newRow("whole") << document << abc << none;

    // Nothing read: a failure that says why, never an empty guide without a word.
    QTest::newRow("cut off before any programme") << document.left(30) << QStringList {} << unreadable;
    QTest::newRow("cut off inside the first programme")
        << document.left(document.indexOf("</title>")) << QStringList {} << unreadable;
    // A bare < in text opens markup and ends the reading before the first programme closes. The
    // good programme behind it is not reached, so nothing is kept.
    QTest::newRow("a stray < before the first programme closes")
        << guide("<programme channel=\"c\" start=\"" + stamp("1200") + "\" stop=\"" + stamp("1300")
            + "\"><title>A < B</title></programme>\n" + programme("c", "1300", "1400", "B"))
        << QStringList {} << unreadable;
    // Repairing a bad byte helps in text but not here: the character put in its place is not
    // allowed between attributes, so the tag stays malformed.
    QTest::newRow("a bad byte in the markup of the first programme")
        << guide("<programme channel=\"c\" start=\"" + stamp("1200") + "\" stop=\"" + stamp("1300")
            + "\"\xFF><title>A</title></programme>\n" + programme("c", "1300", "1400", "B"))
        << QStringList {} << unreadable;
    QTest::newRow("compressed, cut off before any programme") << compressed.left(40) << QStringList {} << unreadable;
    QTest::newRow("compressed nothing") << gzipped(QByteArray()) << QStringList {} << unreadable;
    QTest::newRow("magic bytes then garbage") << QByteArray("\x1f\x8b<tv></tv>") << QStringList {} << unreadable;
    QTest::newRow("not XML") << QByteArray("502 Bad Gateway\n") << QStringList {} << unreadable;
    QTest::newRow("no bytes") << QByteArray() << QStringList {} << unreadable;
    // The guide is well formed and read to its end, so this is not damage; the separate kind lets
    // the user be told that nothing is listed.
    QTest::newRow("channels but no programmes")
        << guide("<channel id=\"c\"><display-name>C</display-name></channel>\n") << QStringList {} << noProgrammes;
    QTest::newRow("an empty root") << QByteArray("<tv/>") << QStringList {} << noProgrammes;

    // What follows the root element is not the guide's: nothing is missing.
    QTest::newRow("junk after the root") << document + "<html>Not Found</html> & <<" << abc << none;
    QTest::newRow("compressed, junk after the root") << gzipped(document + "\0\0junk<") << abc << none;
    // The second root is well formed and holds a programme, yet D must not appear: the guide ends
    // with its first root.
    QTest::newRow("a second root after the first") << document + guide(programme("c", "1500", "1600", "D")) << abc
                                                   << none;
}

void TestXMLTVGuide::damagedInput()
{
    QFETCH(QByteArray, data);
    QFETCH(QStringList, expected);
    QFETCH(int, error);
    // Both readers, on one thread and on four, must report damage alike. With blocks of 4096 bytes
    // the long comment spans many blocks, so some of them start inside it.
    for (const bool general : { false, true }) {
        for (const int threads : { 1, 4 }) {
            XMLTVParser::Limits limits;
            limits.threads = threads;
            limits.blockBytes = 4096;
            limits.generalReaderOnly = general;
            const XMLTVGuideParseResult result = XMLTVParser::parseGuide(data, limits);
            QCOMPARE(describeAll(result.index.value("c")), expected);
            // Channel "c" has the same normalised and fuzzy key and no display name, so a guide
            // with programmes has exactly one key.
            QCOMPARE(result.index.size(), expected.isEmpty() ? 0 : 1);
            QCOMPARE(result.programmeCount, expected.size());
            QCOMPARE(result.error ? int(result.error->kind) : -1, error);
            // For this kind, `limit` carries the number of programmes kept, and the message shown
            // to the user has to name it.
            if (error == int(XMLTVGuideError::Kind::incomplete)) {
                QCOMPARE(result.error->limit, qint64(expected.size()));
                QVERIFY(result.error->description(NimbLanguage::en).contains(QString::number(expected.size())));
            }
        }
    }
}

void TestXMLTVGuide::limits_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<qint64>("maxGuideBytes");
    QTest::addColumn<qsizetype>("maxProgrammes");
    QTest::addColumn<int>("error"); // -1 for none
    QTest::addColumn<qsizetype>("kept");

    QByteArray body;
    // Ten programmes of one hour, P10 from 10:00 to P19 ending at 20:00, so that a count of kept
    // programmes also tells which ones they are.
    for (int hour = 10; hour < 20; ++hour) {
        const QByteArray start = QByteArray::number(hour) + "00";
        const QByteArray stop = QByteArray::number(hour + 1) + "00";
        body += programme("c", start.constData(), stop.constData(), "P" + QByteArray::number(hour));
    }
    const QByteArray document = guide(body);
    const qint64 size = document.size();
    // Both limits are inclusive: exactly `size` bytes and exactly ten programmes pass without an
    // error.
    QTest::newRow("within every limit") << document << size << qsizetype(10) << -1 << qsizetype(10);
    QTest::newRow("plain guide one byte over")
        << document << size - 1 << qsizetype(10) << int(XMLTVGuideError::Kind::tooLarge) << qsizetype(0);
    // The limit counts the XML after inflating. The compressed bytes are far fewer than the limit,
    // and the guide is still refused.
    QTest::newRow("compressed guide inflating past the limit")
        << gzipped(document) << size - 1 << qsizetype(10) << int(XMLTVGuideError::Kind::tooLarge) << qsizetype(0);
    QTest::newRow("compressed guide exactly at the limit")
        << gzipped(document) << size << qsizetype(10) << -1 << qsizetype(10);
    // The two limits act differently: too many bytes keep nothing, while too many programmes keep
    // the first four and report that the rest is missing.
    QTest::newRow("programme limit keeps the first")
        << document << size << qsizetype(4) << int(XMLTVGuideError::Kind::tooManyProgrammes) << qsizetype(4);
    // 16 MiB of spaces is well below the largest guide allowed, and the ten programmes fit too, so
    // only the compression ratio can refuse this one.
    QTest::newRow("compression bomb") << gzipped(guide(QByteArray(16 * 1024 * 1024, ' ') + body))
                                      << XMLTVParser::kMaxGuideBytes << qsizetype(10)
                                      << int(XMLTVGuideError::Kind::compressionRatio) << qsizetype(0);
}

void TestXMLTVGuide::limits()
{
    QFETCH(QByteArray, data);
    QFETCH(qint64, maxGuideBytes);
    QFETCH(qsizetype, maxProgrammes);
    QFETCH(int, error);
    QFETCH(qsizetype, kept);

    XMLTVParser::Limits limits;
    limits.maxGuideBytes = maxGuideBytes;
    limits.maxProgrammes = maxProgrammes;
    const XMLTVGuideParseResult result = XMLTVParser::parseGuide(data, limits);
    QCOMPARE(result.error ? int(result.error->kind) : -1, error);
    // The count and the list are compared separately, so that neither can claim programmes the
    // other does not have.
    QCOMPARE(result.programmeCount, kept);
    QCOMPARE(result.index.value("c").size(), kept);
    // P10 is the earliest and the first in the document, so a cut guide must have lost its end and
    // not its beginning.
    if (kept > 0)
        QCOMPARE(result.index.value("c").first().title, QString("P10"));
}

void TestXMLTVGuide::readersInFragmentsAgreeWithOneReader_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<qsizetype>("programmes");

    // Many small programmes so that tiny blocks cut the document in many places.
    QByteArray many;
    QByteArray half; // the first sixty programmes
    for (int i = 0; i < 120; ++i) {
        // `half` and `rest` hold sixty programmes each. This explains the expected counts: 60 when
        // reading stops in between, 120 when all are read, and 121 with one more inserted.
        if (i == 60)
            half = many;
        const int hour = 6 + i / 8;
        const QByteArray start
            = QByteArray::number(hour).rightJustified(2, '0') + QByteArray::number((i % 8) * 7).rightJustified(2, '0');
        const QByteArray stop = QByteArray::number(hour).rightJustified(2, '0')
            + QByteArray::number((i % 8) * 7 + 5).rightJustified(2, '0');
        many += programme("ch" + QByteArray::number(i % 5) + ".tr", start.constData(), stop.constData(),
            "Show " + QByteArray::number(i), "<desc>About show " + QByteArray::number(i) + "</desc>");
    }
    const QByteArray channels = "<channel id=\"ch1.tr\"><display-name>Kanal Bir</display-name></channel>"
                                "<channel id=\"ch2.tr\"><display-name>Kanal İki HD</display-name></channel>";
    const QByteArray rest = many.mid(half.size());

    QTest::newRow("plain guide") << guide(channels + many) << qsizetype(120);
    QTest::newRow("external DTD and an undeclared entity")
        << "<?xml version=\"1.0\"?>\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n<tv>" + half
            + programme("ch1.tr", "2300", "2330", "Tom &nbsp; Jerry") + rest + "</tv>"
        << qsizetype(121);
    // The cut after 600 bytes falls wherever it falls in a programme, so the count is not worked
    // out by hand and -1 asks for agreement only. The difficulty is for a fragment that starts
    // inside the comment and sees programme tags that are not programmes.
    QTest::newRow("programmes inside a comment") << guide(
        half + "<!-- " + programme("ch1.tr", "0000", "0100", "Hidden") + rest.left(600) + " -->" + rest.mid(600))
                                                 << qsizetype(-1);
    // The same trap with CDATA: the tags in it are text and must not become programmes, even when
    // a fragment starts among them.
    QTest::newRow("programme tags inside CDATA")
        << guide(half + "<note><![CDATA[" + rest.left(900) + "]]></note>" + rest.mid(900)) << qsizetype(-1);
    // Programmes are found below another element too, not just directly under the root.
    QTest::newRow("programmes one level deeper") << guide(channels + "<group>" + many + "</group>") << qsizetype(120);
    // What the entity stands for is declared once at the top, yet the programme that uses it lies
    // far behind, in another fragment when the blocks are small.
    QTest::newRow("declared entities") << "<?xml version=\"1.0\"?><!DOCTYPE tv [<!ENTITY show \"Entity Show\">]><tv>"
            + half + programme("ch1.tr", "2300", "2330", "&show;") + rest
            + "</tv>" << qsizetype(121);
    QTest::newRow("another root element") << "<guide>" + many + "</guide>" << qsizetype(120);
    // Bytes that are valid UTF-8 too, so only the declaration tells them apart.
    QTest::newRow("another encoding") << "<?xml version=\"1.0\" encoding=\"ISO-8859-9\"?><tv>" + half
            + programme("ch1.tr", "2300", "2330", "K\xC3\xB6pr\xC3\xBC") + rest
            + "</tv>" << qsizetype(121);
    QTest::newRow("cut off in the middle")
        << guide(channels + many).left(guide(channels + many).size() * 2 / 3) << qsizetype(-1);
    QTest::newRow("malformed in the middle") << guide(half + "<programme channel=\"x\" <<<>" + rest) << qsizetype(60);
    QTest::newRow("compressed") << gzipped(guide(channels + many)) << qsizetype(120);
    // What the fast reader reads itself, exactly as QXmlStreamReader does.
    QTest::newRow("text the readers must see alike")
        << "\xEF\xBB\xBF<?xml version='1.0' encoding='utf-8' standalone=\"yes\"?>\r\n<?xml-stylesheet href=\"a\"?>\n"
           "<!-- a guide -->\n<!DOCTYPE tv PUBLIC \"-//x//y\" 'xmltv.dtd'>\n<tv date=\"x\">"
            + half
            + "<channel id=\" Ch\t1 \r\n&amp;&#x41;\"><display-name lang='tr'>Kanal "
              "&lt;1&gt;\r\n\xC3\x96z</display-name>"
              "<display-name><![CDATA[Bir\r\nBir]]>&#10;&#x1F4FA;</display-name></channel>"
              "<programme channel=\" Ch\t1 \r\n&amp;&#x41;\" start=\"20260301230000 +0000\" stop=\"20260301233000\">"
              "<title lang=\"en\">A<!-- c -->B<?pi x?>&quot;C&apos;<![CDATA[ <D> ]]>\rE</title>"
              "<sub-title>Not &#233;</sub-title><desc>\xE2\x82\xAC &#x20AC; line\r\nend</desc><empty/></programme>"
            + rest + "</tv>\n<!-- after -->\n"
        << qsizetype(121);
    QTest::newRow("names with a colon") << guide(half + "<x:note>n</x:note>" + rest) << qsizetype(120);
    // The reference names U+FFFE, which XML does not allow, and this ends the reading after sixty
    // programmes. The same character written as raw bytes is repaired instead, as
    // damagedTextIsRepairedAndCounted() shows.
    QTest::newRow("a character reference of a non-character")
        << guide(half + "<note>&#xFFFE;</note>" + rest) << qsizetype(60);
    // This row and the next two hold markup that looks harmless but is not well formed. The fast
    // reader must stop where QXmlStreamReader stops; reading on would give 120 programmes instead
    // of 60.
    QTest::newRow("]]> in text") << guide(half + "<note>a]]>b</note>" + rest) << qsizetype(60);
    QTest::newRow("attributes without space between") << guide(half + "<note a=\"1\"b=\"2\"/>" + rest) << qsizetype(60);
    QTest::newRow("a repeated attribute") << guide(half + "<note a=\"1\" a=\"2\"/>" + rest) << qsizetype(60);
    // The byte opens a two-byte sequence, and the < of the end tag follows instead of the second
    // byte. Only the bad byte may be replaced; taking the < along with it would break the tag.
    QTest::newRow("a bad byte in a title")
        << guide(half + programme("ch1.tr", "2300", "2330", "K\xC3") + rest) << qsizetype(121);
    QTest::newRow("a control character in a title")
        << guide(half + programme("ch1.tr", "2300", "2330", "K\x1B") + rest) << qsizetype(121);
    // Compare the row with an external DTD above: the entity is left out in both cases, and the
    // programme still counts.
    QTest::newRow("an undeclared entity without a document type declaration")
        << guide(half + programme("ch1.tr", "2300", "2330", "Tom &nbsp; Jerry") + rest) << qsizetype(121);
    QTest::newRow("junk after the root") << guide(channels + many) + "<junk>" + programme("x", "0000", "0100", "J")
                                         << qsizetype(120);
    // Reading ends before the first programme, so the count is 0, and the error has to match as
    // well.
    QTest::newRow("version 1.1") << "<?xml version=\"1.1\"?>" + guide(many) << qsizetype(0);
    // The names of start and end tags must agree in case, although the parser knows its own
    // elements in any case.
    QTest::newRow("mismatched end tag") << guide(half + "<note>x</Note>" + rest) << qsizetype(60);
    // The root is already closed, so the programme behind it is not part of the guide.
    QTest::newRow("an empty root") << QByteArray("<tv/>") + programme("c", "1200", "1300", "A") << qsizetype(0);
    // Here the end of a programme comes from the next start on its channel, three programmes
    // further on and often in another fragment. The ends can be right only if they are worked out
    // across fragments. Programme i starts at hour 10 + i / 8, so i = 89 is the last, at 21:07.
    QByteArray withoutStops;
    for (int i = 0; i < 90; ++i) {
        const QByteArray start
            = QByteArray::number(10 + i / 8) + QByteArray::number((i % 8) * 7).rightJustified(2, '0');
        withoutStops += openProgramme("ch" + QByteArray::number(i % 3), start.constData(), "P" + QByteArray::number(i));
    }
    QTest::newRow("programmes without stop") << guide(withoutStops) << qsizetype(90);
}

void TestXMLTVGuide::readersInFragmentsAgreeWithOneReader()
{
    QFETCH(QByteArray, document);
    QFETCH(qsizetype, programmes); // -1: only that all agree (and keep some)

    // The reference: one QXmlStreamReader over the whole document.
    XMLTVParser::Limits one;
    one.threads = 1;
    one.generalReaderOnly = true;
    const XMLTVGuideParseResult expected = XMLTVParser::parseGuide(document, one);
    // Checks the reference itself first. If it were empty, the readers could all agree on nothing.
    if (programmes >= 0)
        QCOMPARE(expected.programmeCount, programmes);
    else
        QVERIFY(expected.programmeCount > 0);

    // The fast reader where it reads, in fragments or whole, on one thread or
    // several, from bytes or from a file; and QXmlStreamReader in fragments.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QFile file(folder.filePath("guide.xml"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(document);
    file.close();
    for (const bool general : { false, true }) {
        for (const int threads : { 1, 4 }) {
            // A programme with its description takes about 145 bytes, so blocks of 200 cut the
            // guide at nearly each one, while a block of 1 MiB is larger than any of these
            // documents and reads them whole.
            for (const qint64 block : { 200, 700, 4096, 1 << 20 }) {
                XMLTVParser::Limits limits;
                limits.threads = threads;
                limits.blockBytes = block;
                limits.generalReaderOnly = general;
                // Each setting is tried on the bytes and on the file, since both ways have to cut
                // and join the text alike.
                for (const XMLTVGuideParseResult &result : { XMLTVParser::parseGuide(document, limits),
                         XMLTVParser::parseGuideFile(file.fileName(), limits) }) {
                    QCOMPARE(result.programmeCount, expected.programmeCount);
                    // The error is part of the agreement: a reader that keeps the right programmes
                    // but reports another kind of damage, or none, fails here.
                    QCOMPARE(result.error, expected.error);
                    QCOMPARE(result.index, expected.index);
                    QCOMPARE(result.placesWithInvalidUTF8, expected.placesWithInvalidUTF8);
                    QCOMPARE(result.controlCharacters, expected.controlCharacters);
                    QCOMPARE(result.undefinedEntities, expected.undefinedEntities);
                }
            }
        }
    }
}

void TestXMLTVGuide::damagedTextIsRepairedAndCounted_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<qsizetype>("places"); // runs of bytes that are not UTF-8
    QTest::addColumn<qsizetype>("controls"); // characters XML does not allow
    QTest::addColumn<qsizetype>("entities"); // references to undeclared entities

    const QByteArray b = programme("c", "1300", "1400", "B");
    const QByteArray c = programme("c", "1400", "1500", "C");
    const QStringList abc { "c|A||12:00-13:00", "c|B||13:00-14:00", "c|C||14:00-15:00" };
    // \xE9 opens a three-byte sequence that does not follow, so it is no valid UTF-8. One
    // replacement character takes its place and the programmes after it are read as usual.
    const QByteArray inTitle = guide(programme("c", "1200", "1300", "Caf\xE9") + b + c);
    const QStringList cafe { "c|Caf\uFFFD||12:00-13:00", "c|B||13:00-14:00", "c|C||14:00-15:00" };

    // The byte stands between elements and changes no title, but it is still counted as damage.
    QTest::newRow("at the start") << guide("\xE9\n" + programme("c", "1200", "1300", "A") + b + c) << "c" << abc
                                  << qsizetype(1) << qsizetype(0) << qsizetype(0);
    QTest::newRow("in a title") << inTitle << "c" << cafe << qsizetype(1) << qsizetype(0) << qsizetype(0);
    // Three bad bytes in a row give three replacement characters but count as one place: the count
    // is of runs, not of bytes.
    QTest::newRow("a run of bytes is one place")
        << guide(programme("c", "1200", "1300", "\xE7\xF0\xFC ok") + b + c) << "c"
        << QStringList { "c|\uFFFD\uFFFD\uFFFD ok||12:00-13:00", "c|B||13:00-14:00", "c|C||14:00-15:00" }
        << qsizetype(1) << qsizetype(0) << qsizetype(0);
    // \xE2\x82 is a three-byte sequence cut short by the y, and \xC0\xAF is a longer form than
    // UTF-8 permits. Both bytes of each pair become a replacement character, and the y between the
    // pairs makes two places of them.
    QTest::newRow("a cut sequence and an overlong form")
        << guide(programme("c", "1200", "1300", "x\xE2\x82y\xC0\xAFz") + b + c) << "c"
        << QStringList { "c|x\uFFFD\uFFFDy\uFFFD\uFFFDz||12:00-13:00", "c|B||13:00-14:00", "c|C||14:00-15:00" }
        << qsizetype(2) << qsizetype(0) << qsizetype(0);
    // The attribute is not one the entries show, and the programme comes out whole, yet the damage
    // in it counts.
    QTest::newRow("in an attribute")
        << guide("<programme channel=\"c\" start=\"" + stamp("1200") + "\" stop=\"" + stamp("1300")
            + "\" catchup-id=\"\xFF\"><title>A</title></programme>\n" + b + c)
        << "c" << abc << qsizetype(1) << qsizetype(0) << qsizetype(0);
    // The id is damaged in the same way in all three elements, so they still belong together. The
    // channel is looked up by its display name, "kanal", and the bad byte is counted three times.
    QTest::newRow("in a channel id") << guide("<channel id=\"k\xE4nal\"><display-name>Kanal</display-name></channel>\n"
        + programme("k\xE4nal", "1200", "1300", "A") + programme("k\xE4nal", "1300", "1400", "B"))
                                     << "kanal"
                                     << QStringList { "k\uFFFDnal|A||12:00-13:00", "k\uFFFDnal|B||13:00-14:00" }
                                     << qsizetype(3) << qsizetype(0) << qsizetype(0);
    QTest::newRow("in a gzip guide") << gzipped(inTitle) << "c" << cafe << qsizetype(1) << qsizetype(0) << qsizetype(0);

    // Titles placed so that their bytes straddle the places where readers cut
    // what they read: a valid euro sign across 8 KiB, a cut sequence just before
    // 64 KiB, a valid four-byte character across 128 KiB.
    QByteArray document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n";
    // Puts the first byte of the title exactly at `offset` by filling up with a comment. The 7 is
    // the length of "<!--" and "-->" together. The calls must come with growing offsets, since the
    // filler cannot have a negative length.
    const auto placeTitle = [&document](qsizetype offset, const char *start, const char *stop, const QByteArray &title) {
        const QByteArray open = "<programme channel=\"c\" start=\"" + stamp(start) + "\" stop=\"" + stamp(stop)
            + "\"><title>";
        document += "<!--" + QByteArray(offset - document.size() - 7 - open.size(), 'f') + "-->";
        document += open;
        QCOMPARE(document.size(), offset);
        document += title + "</title></programme>\n";
    };
    // The three bytes of the euro sign lie at 8191 to 8193, so a cut at 8192 leaves one of them
    // before it.
    placeTitle(8191, "1200", "1300", "\xE2\x82\xAC");
    // The two bytes of the cut sequence are the last before 65536 and the y is the first after it.
    // Whether the sequence is complete can be told only from the next piece.
    placeTitle(65534, "1300", "1400", "\xE2\x82y");
    // The four bytes lie at 131070 to 131073, two on each side of 131072.
    placeTitle(131070, "1400", "1500", "\xF0\x9F\x93\xBA");
    document += "</tv>\n";
    // Only the sequence that is really cut counts as a place. The two valid characters split by a
    // boundary must come out whole and uncounted.
    QTest::newRow("at buffer boundaries") << document << "c"
                                          << QStringList { "c|\u20AC||12:00-13:00", "c|\uFFFD\uFFFDy||13:00-14:00",
                                                 QString::fromUtf8("c|\xF0\x9F\x93\xBA||14:00-15:00") }
                                          << qsizetype(1) << qsizetype(0) << qsizetype(0);

    // Guides in another encoding are the XML reader's to decode: nothing to repair.
    QTest::newRow("another encoding declared")
        << "<?xml version=\"1.0\" encoding=\"ISO-8859-9\"?>\n<tv>" + programme("c", "1200", "1300", "K\xF6pr\xFC")
            + "</tv>"
        << "c" << QStringList { QString::fromUtf8("c|K\xC3\xB6pr\xC3\xBC||12:00-13:00") } << qsizetype(0)
        << qsizetype(0) << qsizetype(0);
    const QString utf16 = QString::fromUtf8("<?xml version=\"1.0\"?>\n<tv>" + programme("c", "1200", "1300", "K\xC3\xB6pr\xC3\xBC")
                                            + "</tv>");
    // The buffer is passed as bytes, two for each UTF-16 unit. Its zero bytes and the mark in
    // front are neither bad UTF-8 nor forbidden characters here, so all three counts stay at 0.
    QTest::newRow("UTF-16 with a byte-order mark")
        << "\xFF\xFE" + QByteArray(reinterpret_cast<const char *>(utf16.utf16()), utf16.size() * 2) << "c"
        << QStringList { QString::fromUtf8("c|K\xC3\xB6pr\xC3\xBC||12:00-13:00") } << qsizetype(0) << qsizetype(0)
        << qsizetype(0);

    // Characters XML does not allow: each one U+FFFD, counted, and the guide goes on.
    const QByteArray d = programme("c", "1500", "1600", "D");
    const QStringList abcd { "c|A||12:00-13:00", "c|B\uFFFDb||13:00-14:00", "c|C||14:00-15:00", "c|D||15:00-16:00" };
    // The literal is split after \x0B because the following b is a hex digit too and would be read
    // as part of the escape.
    QTest::newRow("a vertical tab in a title") << guide(programme("c", "1200", "1300", "A")
        + programme("c", "1300", "1400",
            "B\x0B"
            "b")
        + c + d) << "c" << abcd << qsizetype(0) << qsizetype(1)
                                               << qsizetype(0);
    // The middle title is built with a length of 3, since its NUL would otherwise end it after the
    // B.
    QTest::newRow("escape, unit separator and NUL")
        << guide(programme("c", "1200", "1300", "A\x1B") + programme("c", "1300", "1400", QByteArray("B\0b", 3))
            + programme("c", "1400", "1500", "C\x1F"))
        << "c"
        << QStringList { "c|A\uFFFD||12:00-13:00", "c|B\uFFFDb||13:00-14:00", "c|C\uFFFD||14:00-15:00" }
        << qsizetype(0) << qsizetype(3) << qsizetype(0);
    // These bytes are valid UTF-8 for characters that XML forbids, so they count as control
    // characters and not as invalid places.
    QTest::newRow("U+FFFE and U+FFFF in a description")
        << guide(programme("c", "1200", "1300", "A", "<desc>x\xEF\xBF\xBEy\xEF\xBF\xBF</desc>") + b) << "c"
        << QStringList { "c|A|x\uFFFDy\uFFFD|12:00-13:00", "c|B||13:00-14:00" } << qsizetype(0) << qsizetype(2)
        << qsizetype(0);
    // Neighbours are still told apart: one run of bad UTF-8 with a forbidden character on either
    // side, three replacement characters in all.
    QTest::newRow("a control character and a bad byte side by side")
        << guide(programme("c", "1200", "1300", "A\x01\xFF\x02") + b) << "c"
        << QStringList { "c|A\uFFFD\uFFFD\uFFFD||12:00-13:00", "c|B||13:00-14:00" } << qsizetype(1) << qsizetype(2)
        << qsizetype(0);
    QTest::newRow("a control character in a gzip guide")
        << gzipped(guide(programme("c", "1200", "1300", "A") + programme("c", "1300", "1400", "B\x0B" "b") + c + d))
        << "c" << abcd << qsizetype(0) << qsizetype(1) << qsizetype(0);

    // References to entities the guide never declares: left out, the text around
    // them kept and counted, with or without a document type declaration.
    const QByteArray entities = programme("c", "1200", "1300", "Tom&nbsp;&amp;&nbsp;Jerry") + b;
    const QStringList tomAndJerry { "c|Tom&Jerry||12:00-13:00", "c|B||13:00-14:00" };
    QTest::newRow("undeclared entities without a document type declaration")
        << guide(entities) << "c" << tomAndJerry << qsizetype(0) << qsizetype(0) << qsizetype(2);
    QTest::newRow("undeclared entities under an external DTD")
        << "<?xml version=\"1.0\"?>\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n<tv>" + entities + "</tv>"
        << "c" << tomAndJerry << qsizetype(0) << qsizetype(0) << qsizetype(2);
    // Leaving out the reference turns the channel into "c", so the programme joins the one after
    // it. One reference stands in an attribute and one in a title, and both count.
    QTest::newRow("an undeclared entity in an attribute")
        << guide("<programme channel=\"c&zwnj;\" start=\"" + stamp("1200") + "\" stop=\"" + stamp("1300")
            + "\"><title>A&eacute;</title></programme>\n" + b)
        << "c" << QStringList { "c|A||12:00-13:00", "c|B||13:00-14:00" } << qsizetype(0) << qsizetype(0)
        << qsizetype(2);
    // Having declarations does not change the rule for the rest: &show; expands, &nbsp; is left
    // out and is the one counted.
    QTest::newRow("declared entities expand, undeclared ones beside them are left out")
        << "<?xml version=\"1.0\"?>\n<!DOCTYPE tv [<!ENTITY show \"Show\">]>\n<tv>"
            + programme("c", "1200", "1300", "&show;&nbsp;1") + b + "</tv>"
        << "c" << QStringList { "c|Show1||12:00-13:00", "c|B||13:00-14:00" } << qsizetype(0) << qsizetype(0)
        << qsizetype(1);
    QTest::newRow("an undeclared entity in a gzip guide") << gzipped(guide(entities)) << "c" << tomAndJerry
                                                          << qsizetype(0) << qsizetype(0) << qsizetype(2);

    // After the root element nothing is read, but its damage is still counted.
    QTest::newRow("damage in junk after the root")
        << guide(programme("c", "1200", "1300", "A") + b) + "junk \xFF\x01 &nbsp; <" << "c"
        << QStringList { "c|A||12:00-13:00", "c|B||13:00-14:00" } << qsizetype(1) << qsizetype(1) << qsizetype(0);
    // The counts add up over both parts: the control character comes from the title and the bad
    // byte from the junk.
    QTest::newRow("damage before the root element's end and in junk after it")
        << guide(programme("c", "1200", "1300", "A\x02") + b) + "junk \xFF" << "c"
        << QStringList { "c|A\uFFFD||12:00-13:00", "c|B||13:00-14:00" } << qsizetype(1) << qsizetype(1) << qsizetype(0);
}

void TestXMLTVGuide::damagedTextIsRepairedAndCounted()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, key);
    QFETCH(QStringList, expected);
    QFETCH(qsizetype, places);
    QFETCH(qsizetype, controls);
    QFETCH(qsizetype, entities);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QFile file(folder.filePath("guide.xml"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
    file.close();
    // Every way a guide is read: the fast reader and QXmlStreamReader, whole or in
    // fragments, on one thread or several, from bytes or from a file.
    for (const bool general : { false, true }) {
        for (const int threads : { 1, 4 }) {
            // 4096 bytes cut the longest of these documents, some 131 KB, into many fragments; 2
            // MiB takes each of them whole.
            for (const qint64 block : { qint64(4096), qint64(2) * 1024 * 1024 }) {
                XMLTVParser::Limits limits;
                limits.threads = threads;
                limits.blockBytes = block;
                limits.generalReaderOnly = general;
                for (const XMLTVGuideParseResult &result :
                    { XMLTVParser::parseGuide(data, limits), XMLTVParser::parseGuideFile(file.fileName(), limits) }) {
                    QCOMPARE(describeAll(result.index.value(key)), expected);
                    // The guides here have one channel each, so the total must equal the length of
                    // the one list.
                    QCOMPARE(result.programmeCount, expected.size());
                    QCOMPARE(result.placesWithInvalidUTF8, places);
                    QCOMPARE(result.controlCharacters, controls);
                    QCOMPARE(result.undefinedEntities, entities);
                    // Repaired text is reported through the counts and is no error: all programmes
                    // are there.
                    QVERIFY(!result.error);
                }
            }
        }
    }
}

void TestXMLTVGuide::guideFiles()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QByteArray plain = readFixture("guide.xml");
    const QString plainPath = folder.filePath("guide.xml");
    const QString compressedPath = folder.filePath("guide.data"); // the name does not matter
    QFile plainFile(plainPath);
    QVERIFY(plainFile.open(QIODevice::WriteOnly));
    plainFile.write(plain);
    plainFile.close();
    QFile compressedFile(compressedPath);
    QVERIFY(compressedFile.open(QIODevice::WriteOnly));
    compressedFile.write(readFixture("guide.xml.gz"));
    compressedFile.close();

    const XMLTVGuideIndex expected = XMLTVParser::parse(plain);
    QCOMPARE(XMLTVParser::parseGuideFile(plainPath).index, expected);
    // Nothing in the name of this file says that it is compressed, so the content must show it.
    QCOMPARE(XMLTVParser::parseGuideFile(compressedPath).index, expected);

    XMLTVParser::Limits small;
    // One byte less than the plain guide. The compressed file is refused too, because the limit is
    // held against its inflated size.
    small.maxGuideBytes = plain.size() - 1;
    QCOMPARE(int(XMLTVParser::parseGuideFile(plainPath, small).error.value_or(XMLTVGuideError {}).kind),
        int(XMLTVGuideError::Kind::tooLarge));
    QVERIFY(XMLTVParser::parseGuideFile(plainPath, small).index.isEmpty());
    QCOMPARE(int(XMLTVParser::parseGuideFile(compressedPath, small).error.value_or(XMLTVGuideError {}).kind),
        int(XMLTVGuideError::Kind::tooLarge));

    // A file that does not exist gives an empty guide without an error, unlike an input of no
    // bytes, which damagedInput() expects to be unreadable.
    const XMLTVGuideParseResult missing = XMLTVParser::parseGuideFile(folder.filePath("missing.xml"));
    QVERIFY(missing.index.isEmpty());
    QVERIFY(!missing.error);
}

void TestXMLTVGuide::guideSoFarHoldsFinalLists_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("told"); // whether any guide so far is told

    // Eight channels of six programmes each, every channel's programmes together.
    QByteArray grouped;
    // Channel by channel, six programmes of one hour from 10:00 to 16:00. Ids and titles all have
    // the same length, so the programmes do too, and half of the bytes ends exactly between ch3
    // and ch4. The next row cuts there without splitting a channel.
    for (int c = 0; c < 8; ++c) {
        const QByteArray id = "ch" + QByteArray::number(c) + ".tv";
        for (int p = 0; p < 6; ++p) {
            const QByteArray start = QByteArray::number(10 + p).rightJustified(2, '0') + "00";
            const QByteArray stop = QByteArray::number(11 + p).rightJustified(2, '0') + "00";
            grouped += programme(id, start.constData(), stop.constData(), "Show " + QByteArray::number(p));
        }
    }
    QTest::newRow("channels listed together") << grouped << true;
    // "news24.uk" is read first; "news24", declared, comes last: while it is not
    // read, its key must not be given to news24.uk as an alias.
    const QByteArray declared = "<channel id=\"news24\"><display-name>News 24</display-name></channel>\n"
                                "<channel id=\"news24.uk\"><display-name>News 24 UK</display-name></channel>\n";
    QTest::newRow("a declared channel read last") << declared + grouped.left(grouped.size() / 2)
            + programme("news24.uk", "1000", "1100", "UK Morning") + grouped.mid(grouped.size() / 2)
            + programme("news24", "1000", "1100", "Morning")
                                                  << true;
    // ch0 again after ch1 in the first fragment: the guide does not list each
    // channel's programmes together, so nothing is told before the end.
    QTest::newRow("a channel in two places") << programme("ch0.tv", "0900", "1000", "Early")
            + programme("ch1.tv", "0900", "1000", "Other") + grouped
                                             << false;
}

// The guide told while a file is read holds, for every key it has, the list
// the whole guide has for it; the whole guide is the same told or not.
void TestXMLTVGuide::guideSoFarHoldsFinalLists()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, told);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath("guide.xml");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(guide(body));
    file.close();

    // Small blocks split the 48 programmes into many fragments, and an interval of 0 leaves no
    // waiting time between reports, so that a guide this short gives reports at all.
    for (const int threads : { 1, 3 }) {
        XMLTVParser::Limits limits;
        limits.threads = threads;
        limits.blockBytes = 512; // a few programmes a fragment
        limits.soFarIntervalMs = 0;
        std::mutex mutex;
        QList<XMLTVGuideIndex> soFar;
        const XMLTVGuideParseResult whole = XMLTVParser::parseGuideFile(path, limits, [&](const XMLTVGuideIndex &index) {
            // The lock keeps the list whole whichever thread the callback runs on. The index is
            // copied, so that it can be compared after the reading has ended.
            std::lock_guard lock(mutex);
            soFar << index;
        });
        // Reading again without a callback, and then with the general reader on one thread, shows
        // that reporting on the way does not change the result.
        QCOMPARE(whole.index, XMLTVParser::parseGuideFile(path, limits).index);
        XMLTVParser::Limits oneReader = limits;
        oneReader.generalReaderOnly = true;
        oneReader.threads = 1;
        QCOMPARE(whole.index, XMLTVParser::parseGuideFile(path, oneReader).index);
        QCOMPARE(!soFar.isEmpty(), told);
        for (const XMLTVGuideIndex &index : std::as_const(soFar)) {
            // A report has fewer keys than the finished guide; the complete index comes back only
            // as the return value.
            QVERIFY(index.size() < whole.index.size());
            // A key may still be missing from a report, but one that is there must already have
            // its final list. A user who sees a channel early will not see it change.
            for (auto it = index.cbegin(); it != index.cend(); ++it)
                QCOMPARE(describeAll(*it), describeAll(whole.index.value(it.key())));
        }
    }
}

void TestXMLTVGuide::entityExpansionStaysBounded()
{
    // The classic "billion laughs": ten levels of ten references each.
    QByteArray dtd = "<!DOCTYPE tv [\n<!ENTITY l0 \"ha\">\n";
    // Each level names the one below it ten times, so &l9; stands for a billion copies of "ha",
    // two billion characters out of a few hundred bytes.
    for (int level = 1; level <= 9; ++level) {
        dtd += "<!ENTITY l" + QByteArray::number(level) + " \"";
        for (int i = 0; i < 10; ++i)
            dtd += "&l" + QByteArray::number(level - 1) + ";";
        dtd += "\">\n";
    }
    dtd += "]>\n";
    const QByteArray document = "<?xml version=\"1.0\"?>\n" + dtd + "<tv>" + programme("c", "1100", "1200", "Before")
        + programme("c", "1200", "1300", "&l9;") + "</tv>";

    XMLTVGuideParseResult result;
    {
        // Expanding in full would take far too long, so the time is part of the check and not only
        // the result.
        NimbTimeGuard guard(20s, "billion laughs guide");
        result = XMLTVParser::parseGuide(document);
    }
    const QList<XMLTVProgramEntry> list = result.index.value("c");
    QVERIFY(!list.isEmpty());
    // The programme before the dangerous one has to survive. For the second, the test leaves open
    // whether it is dropped or cut, as long as no title exceeds the maximum length.
    QCOMPARE(list.first().title, QString("Before"));
    for (const XMLTVProgramEntry &entry : list)
        QVERIFY(entry.title.size() <= XMLTVParser::kMaxTextLength);

    // Stopped at the very first programme: nothing to show, and the caller is
    // told why instead of getting an empty guide without a word.
    const QByteArray firstRefused
        = "<?xml version=\"1.0\"?>\n" + dtd + "<tv>" + programme("c", "1200", "1300", "&l9;") + "</tv>";
    // The dangerous programme now comes first, so no earlier one is left to show.
    const XMLTVGuideParseResult refused = XMLTVParser::parseGuide(firstRefused);
    QVERIFY(refused.index.isEmpty());
    QVERIFY(refused.error);
    QCOMPARE(refused.error->kind, XMLTVGuideError::Kind::entitiesRefused);
    QCOMPARE(refused.error->description(NimbLanguage::en),
        QString("The guide was not loaded: its entities expand further than allowed."));
    QCOMPARE(refused.error->description(NimbLanguage::tr),
        QString::fromUtf8("Yayın rehberi yüklenmedi: içindeki varlıklar izin verilenden fazla genişliyor."));
    // A guide with entities that stay small reads as usual, without an error.
    const XMLTVGuideParseResult small = XMLTVParser::parseGuide("<?xml version=\"1.0\"?>\n"
        "<!DOCTYPE tv [<!ENTITY show \"Small\">]><tv>" + programme("c", "1200", "1300", "&show;") + "</tv>");
    // Guards against refusing entities altogether: a short one expands as usual.
    QVERIFY(!small.error);
    QCOMPARE(small.index.value("c").value(0).title, QString("Small"));

    // Plain long text is cut at the same length.
    const QByteArray longTitle(XMLTVParser::kMaxTextLength + 5000, 'x');
    const XMLTVGuideIndex longIndex = XMLTVParser::parse(guide(programme("c", "1200", "1300", longTitle)));
    QCOMPARE(longIndex.value("c").value(0).title.size(), XMLTVParser::kMaxTextLength);

    // A channel id is cut to a name's length, whichever reader reads it.
    const QByteArray longID(NimbOutsideText::maxNameLength + 100, 'c');
    for (const bool general : { false, true }) {
        XMLTVParser::Limits limits;
        limits.generalReaderOnly = general;
        const XMLTVGuideIndex idIndex
            = XMLTVParser::parseGuide(guide(programme(longID, "1200", "1300", "T")), limits).index;
        QCOMPARE(idIndex.value(QString(longID.left(NimbOutsideText::maxNameLength))).value(0).channelID.size(),
            NimbOutsideText::maxNameLength);
    }
}

void TestXMLTVGuide::externalEntitiesAreNotRead()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // The file really exists and can be read, so its content would turn up in a title if the
    // entity were followed.
    QFile secret(folder.filePath("secret.txt"));
    QVERIFY(secret.open(QIODevice::WriteOnly));
    secret.write("TOP-SECRET-CONTENT");
    secret.close();

    const QByteArray document = "<?xml version=\"1.0\"?>\n<!DOCTYPE tv [<!ENTITY x SYSTEM \"file://"
        + secret.fileName().toUtf8() + "\">]>\n<tv>" + programme("c", "1200", "1300", "Title &x; end")
        + programme("c", "1300", "1400", "Next") + "</tv>";
    const XMLTVGuideIndex index = XMLTVParser::parse(document);
    // Looks only for the content of the file. It does not matter whether the title is kept without
    // the reference.
    for (const QList<XMLTVProgramEntry> &list : index) {
        for (const XMLTVProgramEntry &entry : list)
            QVERIFY2(!entry.title.contains("SECRET"), qPrintable(entry.title));
    }
}

// The expected text is "now next later". A programme is on from its start up to but not including
// its end, and `next` is the first one that starts once the current one is over.
void TestXMLTVGuide::schedule_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QDateTime>("at");
    QTest::addColumn<QString>("expected");

    const QByteArray abc = programme("c", "1200", "1300", "A") + programme("c", "1300", "1400", "B")
        + programme("c", "1400", "1500", "C");
    QTest::newRow("inside the first") << abc << utc(12, 30) << "A B C";
    QTest::newRow("at the first start") << abc << utc(12) << "A B C";
    // At 13:00 A has ended and B has begun. Counting the end as part of the programme would still
    // give A.
    QTest::newRow("at a boundary the new one is on") << abc << utc(13) << "B C -";
    QTest::newRow("before everything") << abc << utc(11) << "- A B";
    QTest::newRow("after everything") << abc << utc(16) << "- - -";
    // 14:00 plus 59:59 is the last second of C, which is still on.
    QTest::newRow("one second before the end") << abc << utc(14).addSecs(59 * 60 + 59) << "C - -";

    // At 12:45 both A and A2 are running, and the one that started first is shown. A2 started
    // before A ends at 13:00, so it is not `next` either; B is.
    const QByteArray overlapping = programme("c", "1200", "1300", "A") + programme("c", "1230", "1330", "A2")
        + programme("c", "1300", "1400", "B");
    QTest::newRow("overlapping programme skipped") << overlapping << utc(12, 45) << "A B -";

    // At 13:10 nothing is on, so the first slot stays empty and B, at 13:30, is next.
    const QByteArray gap = programme("c", "1200", "1300", "A") + programme("c", "1330", "1400", "B")
        + programme("c", "1500", "1600", "C");
    QTest::newRow("in a gap") << gap << utc(13, 10) << "- B C";

    // "Inner" lies within the marathon and is passed over. The next programme is the one that
    // starts when the marathon ends, at 23:00.
    const QByteArray longFirst = programme("c", "0600", "2300", "Marathon") + programme("c", "1200", "1300", "Inner")
        + programme("c", "2300", "2359", "Late");
    QTest::newRow("long programme is now, inner ones are skipped") << longFirst << utc(12, 30) << "Marathon Late -";

    // The stop was raised to the start, so the programme has no length and is not on even at
    // 13:00. It starts no earlier than the moment asked for, so it still counts as next.
    const QByteArray backwards = programme("c", "1300", "1200", "Backwards") + programme("c", "1400", "1500", "After");
    QTest::newRow("backwards programme is never on") << backwards << utc(13) << "- Backwards After";
}

void TestXMLTVGuide::schedule()
{
    QFETCH(QByteArray, body);
    QFETCH(QDateTime, at);
    QFETCH(QString, expected);
    const XMLTVGuideIndex index = XMLTVParser::parse(guide(body));
    QCOMPARE(describe(XMLTVParser::schedule(QString("c"), "Any", index, at)), expected);
}

// The guide id is tried before the channel name, and each of them as a normalised key and in its
// fuzzy form. The first key found in the index decides.
void TestXMLTVGuide::scheduleCandidateKeys_data()
{
    QTest::addColumn<QString>("epgChannelID"); // "<none>" for absent
    QTest::addColumn<QString>("channelName");
    QTest::addColumn<QDateTime>("at");
    QTest::addColumn<QString>("expected");

    QTest::newRow("guide id as written") << "news24.uk"
                                         << "x" << utc(12, 30) << "Midday - -";
    QTest::newRow("guide id normalised") << " NEWS24.UK "
                                         << "x" << utc(12, 30) << "Midday - -";
    // Fuzzy matching gives "news24", which is an alias of the channel "news24.uk".
    QTest::newRow("guide id fuzzy") << "News-24 FHD"
                                    << "x" << utc(12, 30) << "Midday - -";
    QTest::newRow("unknown guide id falls to the name") << "nowhere"
                                                        << "Sports One" << utc(12, 30) << "Match - -";
    QTest::newRow("empty guide id skipped") << ""
                                            << "News 24" << utc(12, 30) << "Midday - -";
    QTest::newRow("absent guide id, fuzzy name") << "<none>"
                                                 << "SPORTS ONE HD" << utc(12, 30) << "Match - -";
    QTest::newRow("guide id wins over the name") << "sports1"
                                                 << "News 24" << utc(12, 30) << "Match - -";
    // At 20:00 sports1 is over, but the channel was found, so the answer is an empty schedule.
    // Going on to the name would show the programmes of another channel.
    QTest::newRow("found channel with nothing on stops the search") << "sports1"
                                                                    << "News 24" << utc(20) << "- - -";
    QTest::newRow("nothing matches") << "<none>"
                                     << "Weather" << utc(12, 30) << "<absent>";
    // The blank id matches no channel, and the search goes on to the name, which gives "Midday".
    QTest::newRow("white-space guide id is not skipped but finds nothing") << "   "
                                                                           << "News 24" << utc(12, 30) << "Midday - -";
}

void TestXMLTVGuide::scheduleCandidateKeys()
{
    QFETCH(QString, epgChannelID);
    QFETCH(QString, channelName);
    QFETCH(QDateTime, at);
    QFETCH(QString, expected);

    const XMLTVGuideIndex index
        = XMLTVParser::parse(guide("<channel id=\"news24.uk\"><display-name>News 24</display-name></channel>"
                                   "<channel id=\"sports1\"><display-name>Sports One</display-name></channel>"
            + programme("news24.uk", "1200", "1300", "Midday") + programme("sports1", "1200", "1400", "Match")));
    const std::optional<QString> epg = epgChannelID == "<none>" ? std::nullopt : std::optional<QString>(epgChannelID);
    QCOMPARE(describe(XMLTVParser::schedule(epg, channelName, index, at)), expected);

    // The channel form reads the same two fields.
    TVChannel::Fields fields;
    fields.name = channelName;
    fields.epgChannelID = epg;
    QCOMPARE(describe(XMLTVParser::schedule(TVChannel::make(fields), index, at)), expected);
}

void TestXMLTVGuide::progress_data()
{
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("end");
    QTest::addColumn<QDateTime>("at");
    QTest::addColumn<double>("expected");

    QTest::newRow("halfway") << utc(12) << utc(13) << utc(12, 30) << 0.5;
    QTest::newRow("at the start") << utc(12) << utc(13) << utc(12) << 0.0;
    QTest::newRow("before the start") << utc(12) << utc(13) << utc(11) << 0.0;
    QTest::newRow("after the end") << utc(12) << utc(13) << utc(15) << 1.0;
    // Start and end are equal, so dividing by the length would be 0 / 0. The expected answer is 0.
    QTest::newRow("no length") << utc(12) << utc(12) << utc(12) << 0.0;
    QTest::newRow("end before start") << utc(13) << utc(12) << utc(12, 30) << 0.0;
    // An invalid date gives no position, so the progress is 0 and not a value worked out from it.
    QTest::newRow("invalid instant") << utc(12) << utc(13) << QDateTime() << 0.0;
}

void TestXMLTVGuide::progress()
{
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, end);
    QFETCH(QDateTime, at);
    QFETCH(double, expected);
    const XMLTVProgramEntry entry("c", "T", "", start, end);
    const double value = entry.progress(at);
    // A progress that is not a finite number must not reach the caller, so this is checked apart
    // from the value.
    QVERIFY(std::isfinite(value));
    QCOMPARE(value, expected);
}

void TestXMLTVGuide::formattedTimeRange()
{
    const XMLTVProgramEntry entry("c", "T", "", utc(17), utc(18, 30));
    // 17:00 and 18:30 UTC are 20:00 and 21:30 in the zone that initTestCase() sets. The
    // hyphen-like sign is an en dash.
    QCOMPARE(entry.formattedTimeRange(), QString::fromUtf8("20:00–21:30"));
    QCOMPARE(entry.id(), QString("c_") + QString::number(utc(17).toSecsSinceEpoch()));
    // One second before 1970 is -1 and must come out as such in the id; a negative time is not a
    // missing one.
    const XMLTVProgramEntry early(
        "c", "T", "", QDateTime::fromSecsSinceEpoch(-1, Qt::UTC), QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
    QCOMPARE(early.id(), QString("c_-1"));
}

void TestXMLTVGuide::errorsDescribeThemselvesInBothLanguages()
{
    // `limit` is in bytes and the message gives it in megabytes, so the expected 512 MB also pins
    // the value of the constant.
    const XMLTVGuideError tooLarge { XMLTVGuideError::Kind::tooLarge, XMLTVParser::kMaxGuideBytes };
    QCOMPARE(
        tooLarge.description(NimbLanguage::en), QString("The guide is too large to load (more than 512 MB of XML)."));
    QCOMPARE(tooLarge.description(NimbLanguage::tr),
        QString::fromUtf8("Yayın rehberi yüklenemeyecek kadar büyük (512 MB'tan fazla XML)."));
    const XMLTVGuideError cut { XMLTVGuideError::Kind::tooManyProgrammes, 2000000 };
    // The number has to appear as plain digits, without separators for thousands.
    QVERIFY(cut.description(NimbLanguage::tr).contains("2000000"));
    QVERIFY(cut.description(NimbLanguage::tr) != cut.description(NimbLanguage::en));
    const XMLTVGuideError ratio { XMLTVGuideError::Kind::compressionRatio, 200 };
    // The wording is left open here; the test only makes sure that the Turkish text is not the
    // English one.
    QVERIFY(ratio.description(NimbLanguage::tr) != ratio.description(NimbLanguage::en));
    // Neither this kind nor the next names a number in its message, so the limit is simply 0.
    const XMLTVGuideError unreadable { XMLTVGuideError::Kind::unreadable, 0 };
    QCOMPARE(unreadable.description(NimbLanguage::en),
        QString("The guide was not loaded: it is damaged or ends early, before its first programme."));
    QCOMPARE(unreadable.description(NimbLanguage::tr),
        QString::fromUtf8("Yayın rehberi yüklenmedi: ilk programından önce bozuk ya da erken bitiyor."));
    const XMLTVGuideError empty { XMLTVGuideError::Kind::noProgrammes, 0 };
    QCOMPARE(empty.description(NimbLanguage::en), QString("The guide was not loaded: it lists no programmes."));
    QCOMPARE(
        empty.description(NimbLanguage::tr), QString::fromUtf8("Yayın rehberi yüklenmedi: hiç program listelemiyor."));
}

// The test class with Q_OBJECT is defined in a .cpp file, so the code that moc makes for it has to
// be included here, after the class.
NIMB_TEST_GUILESS_MAIN(TestXMLTVGuide)
#include "tst_xmltv_guide.moc"
