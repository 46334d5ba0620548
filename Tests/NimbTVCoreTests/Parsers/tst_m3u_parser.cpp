/*
 * Feeds playlists to TVM3UParser as text, bytes and files and compares the entries and counts that
 * come back; the read on one thread is the reference for reads split over several. Expected
 * entries are written as single lines in the form describe() prints, so one table row can state
 * every field of an entry. The last tests go below the parser, to the mapping that survives a file
 * being cut short and to the number of worker threads. Those touch state of the whole process or
 * thread, a signal handler and the CPU mask, so the order of their steps matters.
 */
#include "NimbOutsideText.h"
#include "NimbTestMain.h"
#include "TVGuardedMapping.h"
#include "TVM3UParser.h"
#include "TVParseWorkers.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace {

// An absent value prints as "-" and a present but empty one as nothing, so a row can tell the two
// apart.
QString optionalText(const std::optional<QString> &value)
{
    return value ? *value : QStringLiteral("-");
}

// One entry as "name | address | group | logo | guide id | country | headers",
// "-" standing for an absent value.
QString describe(const IPTVChannelEntry &entry)
{
    // The rows expect Referer before User-Agent even where the playlist gives the agent first, so
    // they rely on the map's iteration order and not on the order of the text.
    QStringList headers;
    for (auto it = entry.httpHeaders.cbegin(); it != entry.httpHeaders.cend(); ++it)
        headers << it.key() + "=" + it.value();
    // The group is a plain string, so a missing one leaves two spaces between its bars, and an
    // entry without headers ends in "| " with a trailing space. Expected rows must keep those
    // spaces to match.
    return QStringList { entry.name, entry.streamURL().toString(), entry.groupTitle, optionalText(entry.logoURLString),
        optionalText(entry.tvgID), optionalText(entry.countryCode), headers.join(u';') }
        .join(QStringLiteral(" | "));
}

// Keeps the order of the entries, so comparing two results also checks that playlist order
// survived.
QStringList describeAll(const QList<IPTVChannelEntry> &entries)
{
    QStringList lines;
    for (const IPTVChannelEntry &entry : entries)
        lines << describe(entry);
    return lines;
}

QString readFixture(const QString &name)
{
    QFile file(NimbTestEnvironment::testData("fixtures/" + name));
    // The QVERIFY macros return without a value and cannot be used in a function that returns a
    // string, so a missing fixture ends the whole run instead of failing one test.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return QString::fromUtf8(file.readAll());
}

} // namespace

// Qt Test runs the private slots as tests and calls a slot ending in _data first to fill the table
// for its namesake; such a slot is no test of its own.
class TestM3UParser : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void entriesMadeOneByOneAgree_data();
    void entriesMadeOneByOneAgree();
    void lineEndingsAndByteOrderMark();
    void extractAttribute_data();
    void extractAttribute();
    void entryIdentity();
    void idIsTheEncodedAddress_data();
    void idIsTheEncodedAddress();
    void onlyAllowedSchemesBecomeEntries();
    void invalidUTF8IsReadAndCounted_data();
    void invalidUTF8IsReadAndCounted();
    void overlongTextsAreCutAndCounted_data();
    void overlongTextsAreCutAndCounted();
    void otherEncodings_data();
    void otherEncodings();
    void filesReadPieceByPieceAgree();
    void aReadWithinALimitAgreesWithTheFullRead_data();
    void aReadWithinALimitAgreesWithTheFullRead();
    void aMappingCutShortReadsZerosAndSaysSo();
    void otherBusErrorsStillEndTheProcess();
    void workersFollowTheUsableCores_data();
    void workersFollowTheUsableCores();
};

// Each row gives a playlist and one line per entry that should survive, in playlist order; an
// empty list means that nothing does. entriesMadeOneByOneAgree_data() reuses these rows, so a row
// added here is also run through the lazily made list.
void TestM3UParser::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("full info line, display text wins over tvg-name")
        << "#EXTM3U\n#EXTINF:-1 tvg-id=\"news.tr\" tvg-name=\"Tvg Name\" tvg-logo=\"http://l/n.png\" "
           "group-title=\"Haber\",Display Name\nhttp://s.example/news.m3u8"
        << QStringList { "Display Name | http://s.example/news.m3u8 | Haber | http://l/n.png | news.tr | - | " };
    // The text after the comma is trimmed before it is tested for being empty, so three spaces
    // count as no name.
    QTest::newRow("empty text after the comma takes tvg-name")
        << "#EXTINF:-1 tvg-name=\"From Tvg\",   \nhttp://s/a.ts"
        << QStringList { "From Tvg | http://s/a.ts |  | - | - | - | " };
    // The name is everything after the first comma outside quotes, commas and all.
    QTest::newRow("display name with a comma is kept whole")
        << "#EXTINF:-1,Sports, Live\nhttp://s/a.ts" << QStringList { "Sports, Live | http://s/a.ts |  | - | - | - | " };
    QTest::newRow("display name with commas after quoted attributes holding commas")
        << "#EXTINF:-1 tvg-name=\"A, B\" group-title=\"News, World\",News, Weather, Sport\nhttp://s/a.ts"
        << QStringList { "News, Weather, Sport | http://s/a.ts | News, World | - | - | - | " };
    QTest::newRow("display name with quotes and a comma")
        << "#EXTINF:-1 tvg-id=\"x\",Nova \"News\", East\nhttp://s/a.ts"
        << QStringList { "Nova \"News\", East | http://s/a.ts |  | - | x | - | " };
    QTest::newRow("commas only inside quotes: no display name, tvg-name")
        << "#EXTINF:-1 tvg-name=\"A, B\"\nhttp://s/a.ts" << QStringList { "A, B | http://s/a.ts |  | - | - | - | " };
    // With a single quote on the line no comma can be called outside quotes, so the last comma
    // decides and "Broken" is lost. The group has no closing quote and counts as absent.
    QTest::newRow("quotes that do not pair up: the text after the last comma")
        << "#EXTINF:-1 group-title=\"G,Broken, Name\nhttp://s/a.ts"
        << QStringList { "Name | http://s/a.ts |  | - | - | - | " };
    QTest::newRow("quoted attributes holding commas and quotes")
        << "#EXTINF:-1 tvg-name=\"A, B\" group-title=\"News, World\" tvg-logo=\"http://l/x.png?a=1,2\",Real Name\n"
           "http://s/a.ts"
        << QStringList { "Real Name | http://s/a.ts | News, World | http://l/x.png?a=1,2 | - | - | " };
    // Only the last suffix is removed from the file name: channel.one.m3u8 becomes channel.one.
    QTest::newRow("no comma and no tvg-name: named from the address")
        << "#EXTINF:-1 group-title=\"G\"\nhttp://s/live/channel.one.m3u8"
        << QStringList { "channel.one | http://s/live/channel.one.m3u8 | G | - | - | - | " };
    QTest::newRow("attribute names in any case, country upper-cased")
        << "#EXTINF:-1 TVG-ID=\"Id.1\" Tvg-Country=\"tr;de\" GROUP-TITLE=\"g\",N\nhttp://s/a.ts"
        << QStringList { "N | http://s/a.ts | g | - | Id.1 | TR;DE | " };
    // Only double-quoted values are read, and one that trims to nothing is treated like a missing
    // attribute, not as an empty string.
    QTest::newRow("single-quoted, unquoted and empty values are absent")
        << "#EXTINF:-1 tvg-id='x' tvg-logo=http://l/a.png group-title=\"\" tvg-country=\"  \",N\nhttp://s/a.ts"
        << QStringList { "N | http://s/a.ts |  | - | - | - | " };
    QTest::newRow("empty quotes skip to a later match of the key")
        << "#EXTINF:-1 tvg-id=\"\" tvg-id=\"second\",N\nhttp://s/a.ts"
        << QStringList { "N | http://s/a.ts |  | - | second | - | " };
    QTest::newRow("attribute values trimmed") << "#EXTINF:-1 group-title=\"  Spor \",N\nhttp://s/a.ts"
                                              << QStringList { "N | http://s/a.ts | Spor | - | - | - | " };
    QTest::newRow("headers from the info line")
        << "#EXTINF:-1 http-user-agent=\"Agent/1\" http-referrer=\"http://r/\",N\nhttp://s/a.ts"
        << QStringList { "N | http://s/a.ts |  | - | - | - | Referer=http://r/;User-Agent=Agent/1" };
    QTest::newRow("plain user-agent and referrer attributes")
        << "#EXTINF:-1 user-agent=\"Agent/1\" referrer=\"http://r/\",N\nhttp://s/a.ts"
        << QStringList { "N | http://s/a.ts |  | - | - | - | Referer=http://r/;User-Agent=Agent/1" };
    // The two pairs stand in opposite orders on purpose: the plain agent comes before its http-
    // form, the plain referrer after it. Taking simply the first or the last match would get one
    // of them wrong.
    QTest::newRow("http- spellings win over the plain ones, in either order")
        << "#EXTINF:-1 user-agent=\"Plain\" http-user-agent=\"Specific\" http-referrer=\"http://a/\" "
           "referrer=\"http://b/\",N\nhttp://s/a.ts"
        << QStringList { "N | http://s/a.ts |  | - | - | - | Referer=http://a/;User-Agent=Specific" };
    QTest::newRow("player option overrides a plain user-agent attribute")
        << "#EXTINF:-1 user-agent=\"Plain\" referrer=\"http://r/\",N\n#EXTVLCOPT:http-user-agent=Option\nhttp://s/a.ts"
        << QStringList { "N | http://s/a.ts |  | - | - | - | Referer=http://r/;User-Agent=Option" };
    QTest::newRow("player option overrides the info line's agent, key in mixed case")
        << "#EXTINF:-1 http-user-agent=\"Agent/1\",N\n#EXTVLCOPT:HTTP-User-Agent= Agent/2 (X11) \nhttp://s/a.ts"
        << QStringList { "N | http://s/a.ts |  | - | - | - | User-Agent=Agent/2 (X11)" };
    // The empty option must not erase Agent/1, which came from the info line, while the referrer
    // option adds a header the info line did not have.
    QTest::newRow("empty option value sets nothing, other options ignored")
        << "#EXTINF:-1 http-user-agent=\"Agent/1\",N\n#EXTVLCOPT:http-user-agent=\n"
           "#EXTVLCOPT:network-caching=1000\n#EXTVLCOPT:http-referrer=http://r/p\nhttp://s/a.ts"
        << QStringList { "N | http://s/a.ts |  | - | - | - | Referer=http://r/p;User-Agent=Agent/1" };
    // An info line starts the pending entry afresh, so whatever was gathered before it is gone,
    // options included.
    QTest::newRow("player option before its info line is lost")
        << "#EXTVLCOPT:http-user-agent=Early\n#EXTINF:-1,N\nhttp://s/a.ts"
        << QStringList { "N | http://s/a.ts |  | - | - | - | " };
    // Pending options are used up by the first stream line: a gets the header and b does not.
    QTest::newRow("player option without info line applies to the next stream")
        << "#EXTVLCOPT:http-referrer=http://r/\nhttp://s/a.ts\nhttp://s/b.ts"
        << QStringList { "a | http://s/a.ts |  | - | - | - | Referer=http://r/",
               "b | http://s/b.ts |  | - | - | - | " };
    // The group line and the comment change nothing, so the group stays G and does not become
    // Other.
    QTest::newRow("blank and comment lines keep the pending info")
        << "#EXTINF:-1 group-title=\"G\",N\n\n   \n#EXTGRP:Other\n# note\nhttp://s/a.ts"
        << QStringList { "N | http://s/a.ts | G | - | - | - | " };
    QTest::newRow("info tag in lower case is a comment")
        << "#extinf:-1 group-title=\"G\",N\nhttp://s/a.ts" << QStringList { "a | http://s/a.ts |  | - | - | - | " };
    // The two info lines are not merged: the new one has no group and no id, so the old values
    // must not show through.
    QTest::newRow("later info line wins")
        << "#EXTINF:-1 group-title=\"Old\" tvg-id=\"old\",Old\n#EXTINF:-1,New\nhttp://s/a.ts"
        << QStringList { "New | http://s/a.ts |  | - | - | - | " };
    // The name is the last part of the path without its suffix. With no path it is the host, and a
    // trailing slash is skipped, so /dir/ gives dir. For .hidden, removing the suffix would leave
    // nothing, so the name stays whole.
    QTest::newRow("bare stream lines without a header")
        << "http://s/path/to/stream.m3u8\nhttps://host.example\nhttp://host.example/dir/\nhttp://s/.hidden"
        << QStringList { "stream | http://s/path/to/stream.m3u8 |  | - | - | - | ",
               "host.example | https://host.example |  | - | - | - | ",
               "dir | http://host.example/dir/ |  | - | - | - | ", ".hidden | http://s/.hidden |  | - | - | - | " };
    // A repeated address still uses up the info line in front of it. Were it kept pending, b would
    // come out as "Second" in group G.
    QTest::newRow("repeated address: first wins, the repeat's info is dropped")
        << "#EXTINF:-1,First\nhttp://s/a.ts\n#EXTINF:-1 group-title=\"G\",Second\nhttp://s/a.ts\nhttp://s/b.ts"
        << QStringList { "First | http://s/a.ts |  | - | - | - | ", "b | http://s/b.ts |  | - | - | - | " };
    // A refused address also uses up its info, so the name, group and agent meant for the rtmp
    // stream do not end up on the next entry.
    QTest::newRow("rtmp line dropped and clears the pending info")
        << "#EXTINF:-1 group-title=\"G\" http-user-agent=\"A\",Named\nrtmp://s/live\nhttp://s/a.ts"
        << QStringList { "a | http://s/a.ts |  | - | - | - | " };
    // Scheme and host come out in lower case, while the path, where case matters, is left as
    // written.
    QTest::newRow("scheme in capitals accepted")
        << "#EXTINF:-1,Caps\nHTTP://S.EXAMPLE/A.TS" << QStringList { "Caps | http://s.example/A.TS |  | - | - | - | " };
    QTest::newRow("other schemes, paths and relative references dropped")
        << "rtsp://s/a\nudp://@239.0.0.1:1234\nfile:///etc/passwd\n/home/user/a.ts\nstream/a.ts\n"
           "javascript:alert(1)\ndata:text/plain,hi\nmms://s/a\nhttpx://s/a\nhttp//s/a"
        << QStringList {};
    QTest::newRow("HLS media playlist yields nothing")
        << "#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXTINF:6.0,\nhttp://s/seg1.ts\n"
        << QStringList {};
    // The tag is searched for in the whole text and not only at the start of a line, so one
    // mention in a late comment discards the entry already read.
    QTest::newRow("HLS master playlist yields nothing, even as a trailing comment")
        << "#EXTINF:-1,N\nhttp://s/a.ts\n# see #EXT-X-STREAM-INF later" << QStringList {};
    QTest::newRow("HLS tags in lower case do not count") << "#ext-x-targetduration:6\n#EXTINF:-1,N\nhttp://s/a.ts"
                                                         << QStringList { "N | http://s/a.ts |  | - | - | - | " };
    // Invisible characters have to be removed before the tag is searched for, or the mark inside
    // it would hide it.
    QTest::newRow("byte-order mark in the middle of a tag still rejects HLS")
        << QString("#EXT-X-") + QChar(0xFEFF) + "TARGETDURATION:6\nhttp://s/a.ts" << QStringList {};
    QTest::newRow("lines trimmed of tabs and Unicode spaces")
        << QString("\t#EXTINF:-1 group-title=\"G\",Tabbed \n") + QChar(0x00A0) + "http://s/a.ts" + QChar(0x3000)
        << QStringList { "Tabbed | http://s/a.ts | G | - | - | - | " };
    QTest::newRow("NUL and other control characters dropped from the name")
        << QString("#EXTINF:-1,Nova") + QChar(0) + " News" + QChar(0x1B) + QChar(0x7F) + QChar(0x85) + "\nhttp://s/a.ts"
        << QStringList { "Nova News | http://s/a.ts |  | - | - | - | " };
    QTest::newRow("tab inside the name becomes a space")
        << "#EXTINF:-1,Nova\tNews\nhttp://s/a.ts" << QStringList { "Nova News | http://s/a.ts |  | - | - | - | " };
    QTest::newRow("controls at the ends leave no spaces behind")
        << QString("#EXTINF:-1,") + QChar(1) + " Kanal 7 " + QChar(0) + "\nhttp://s/a.ts"
        << QStringList { "Kanal 7 | http://s/a.ts |  | - | - | - | " };
    // Cleaning comes before the test for an empty name. In the other order the two control
    // characters would count as a name and tvg-name would never be tried.
    QTest::newRow("a name of controls only gives way to tvg-name")
        << QString("#EXTINF:-1 tvg-name=\"Tvg") + QChar(0) + "\"," + QChar(0) + QChar(0x9F) + "\nhttp://s/a.ts"
        << QStringList { "Tvg | http://s/a.ts |  | - | - | - | " };
    QTest::newRow("no usable name at all: named from the address")
        << QString("#EXTINF:-1 tvg-name=\"") + QChar(0) + "\"," + QChar(0) + "\nhttp://s/live/one.ts"
        << QStringList { "one | http://s/live/one.ts |  | - | - | - | " };
    // U+0080 is a control character and goes. U+00A0 lies just past that range and stays as it is
    // inside a name, although it is trimmed at the ends of a line.
    QTest::newRow("letters of other scripts next to C1 controls are kept")
        << QString("#EXTINF:-1,") + QChar(0x0080) + QString::fromUtf8("Türk Ελλάδα") + QChar(0x00A0) + "X\nhttp://s/a.ts"
        << QStringList { QString::fromUtf8("Türk Ελλάδα") + QChar(0x00A0) + "X | http://s/a.ts |  | - | - | - | " };
    // Control characters vanish here except U+000B, which is white space and becomes a space: the
    // agent comes out as "Agent /1" while the group closes up to "Haber".
    QTest::newRow("control characters dropped from every attribute")
        << QString("#EXTINF:-1 group-title=\"Haber") + QChar(1) + "\" tvg-id=\"n" + QChar(0)
            + "ews.tr\" tvg-logo=\"http://l/" + QChar(0x1F) + "n.png\" tvg-country=\"t" + QChar(0x7F)
            + "r\" http-user-agent=\"Agent" + QChar(0x0B) + "/1\" http-referrer=\"http://r" + QChar(0x9B)
            + "/\",N\nhttp://s/a.ts"
        << QStringList {
               "N | http://s/a.ts | Haber | http://l/n.png | news.tr | TR | Referer=http://r/;User-Agent=Agent /1"
           };
    // The NUL in front of the second address has to go before the scheme is looked at, otherwise
    // that line would not start with http and would be dropped.
    QTest::newRow("control characters dropped from an address, not encoded into it")
        << QString("#EXTINF:-1,N\nhttp://s/a") + QChar(0) + "b" + QChar(0x1B) + ".ts\n" + QChar(0) + "http://s/c.ts"
        << QStringList { "N | http://s/ab.ts |  | - | - | - | ", "c | http://s/c.ts |  | - | - | - | " };
    QTest::newRow("header options lose their control characters")
        << QString("#EXTINF:-1,N\n#EXTVLCOPT:http-user-agent=A") + QChar(0) + "B\n#EXTVLCOPT:http-referrer=http://r/"
            + QChar(0x85) + "\nhttp://s/a.ts"
        << QStringList { "N | http://s/a.ts |  | - | - | - | Referer=http://r/;User-Agent=AB" };
    QTest::newRow("line and paragraph separators in a name become spaces")
        << QString("#EXTINF:-1,Nova") + QChar(0x2028) + "News" + QChar(0x2029) + "HD\nhttp://s/a.ts"
        << QStringList { "Nova News HD | http://s/a.ts |  | - | - | - | " };
    // Cleaning applies to the group as well as to the display name; the space inside "Kanal 1"
    // survives although a zero-width character stands right before it.
    QTest::newRow("bidi overrides and zero-width characters dropped from names and groups")
        << QString("#EXTINF:-1 group-title=\"") + QChar(0x202E) + "Spor" + QChar(0x2066) + "\" tvg-name=\"T"
            + QChar(0x200B) + "\"," + QChar(0x202D) + "Kanal" + QChar(0x200D) + " 1" + QChar(0x2069) + QChar(0x2060)
            + "\nhttp://s/a.ts"
        << QStringList { "Kanal 1 | http://s/a.ts | Spor | - | - | - | " };
    QTest::newRow("a name of bidi and zero-width characters only gives way to the address")
        << QString("#EXTINF:-1,") + QChar(0x202E) + QChar(0x200B) + QChar(0xFEFF) + "\nhttp://s/live/one.ts"
        << QStringList { "one | http://s/live/one.ts |  | - | - | - | " };
    QTest::newRow("an HLS tag behind a control character still rejects the list")
        << QString("#EXT-X-STREAM") + QChar(0) + "-INF:BANDWIDTH=1\nlow/index.m3u8\nhttp://s/a.ts" << QStringList {};
    QTest::newRow("not a playlist") << "just some text\nwith lines, and commas" << QStringList {};
    QTest::newRow("empty text") << "" << QStringList {};
}

void TestM3UParser::parse()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    // One thread comes first, so a failure on the next line points to the reading itself and a
    // failure in the loop below to the cutting or joining of the parts.
    const QList<IPTVChannelEntry> entries = TVM3UParser::parse(text, 1);
    QCOMPARE(describeAll(entries), expected);
    // Split over several threads, the text is cut at many places (pending info
    // crossing a cut, repeats in different parts); the result must not change.
    for (const int threads : { 2, 3, 7 })
        QCOMPARE(TVM3UParser::parse(text, threads), entries);
}

void TestM3UParser::entriesMadeOneByOneAgree_data()
{
    // Has to come first, as it also adds the columns that the extra rows below are written for.
    parse_data();
    // Texts that are equal but stand in different fields stay apart, and so do
    // header pairs that share one value.
    QTest::newRow("a group and a country spelled alike")
        << "#EXTINF:-1 tvg-country=\"tr\" group-title=\"tr\",A\nhttp://s/a.ts\n"
           "#EXTINF:-1 group-title=\"tr\" tvg-logo=\"tr\" tvg-country=\"tr\",B\nhttp://s/b.ts\n"
           "#EXTINF:-1 group-title=\"tr\",C\nhttp://s/c.ts"
        << QStringList { "A | http://s/a.ts | tr | - | - | TR | ", "B | http://s/b.ts | tr | tr | - | TR | ",
               "C | http://s/c.ts | tr | - | - | - | " };
    // UA is an agent in A, B and D but a referrer in C, and only A and D have the same set of
    // headers, so neither the value alone nor part of the set may decide what is shared.
    QTest::newRow("header pairs sharing one value")
        << "#EXTINF:-1 user-agent=\"UA\",A\nhttp://s/a.ts\n#EXTINF:-1 user-agent=\"UA\" referrer=\"R\",B\n"
           "http://s/b.ts\n#EXTINF:-1 referrer=\"UA\",C\nhttp://s/c.ts\n#EXTINF:-1 user-agent=\"UA\",D\nhttp://s/d.ts"
        << QStringList { "A | http://s/a.ts |  | - | - | - | User-Agent=UA", "B | http://s/b.ts |  | - | - | - | Referer=R;User-Agent=UA",
               "C | http://s/c.ts |  | - | - | - | Referer=UA", "D | http://s/d.ts |  | - | - | - | User-Agent=UA" };
}

void TestM3UParser::entriesMadeOneByOneAgree()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    for (const int threads : { 1, 3 }) {
        // The list outlives the result it came in.
        const TVM3UEntryList list = TVM3UParser::parseUTF8(text.toUtf8(), threads).entryList;
        // Size and emptiness must be right before any entry has been made from the list.
        QCOMPARE(list.size(), expected.size());
        QCOMPARE(list.isEmpty(), expected.isEmpty());
        const QList<IPTVChannelEntry> all = list.toList();
        QCOMPARE(describeAll(all), expected);
        QStringList oneByOne;
        for (qsizetype i = 0; i < list.size(); ++i) {
            // An entry made alone by its index must equal the one made in bulk, in every part that
            // takes part in equality and not only in the printed fields.
            QCOMPARE(list.at(i), all.at(i));
            oneByOne << describe(list.at(i));
        }
        QCOMPARE(oneByOne, expected);
        // The limits cover none, one, one short of all and more than there are. For an empty list
        // size() - 1 is -1, which toList() takes as no limit, while the clamp turns it into 0;
        // both give an empty list.
        for (const qsizetype limit : { qsizetype(0), qsizetype(1), list.size() - 1, list.size() + 3 })
            QCOMPARE(list.toList(limit), all.first(std::clamp<qsizetype>(limit, 0, all.size())));
        // Made in parts on several threads (some parts empty), the list is the same.
        for (const int parts : { 2, 5 })
            QCOMPARE(list.toList(-1, parts), all);
    }
}

void TestM3UParser::lineEndingsAndByteOrderMark()
{
    // Only this read is pinned to written-out text. The two fixtures below are compared with its
    // result, so all three files must hold the same lines and be changed together.
    const QList<IPTVChannelEntry> plain = TVM3UParser::parse(readFixture("playlist_lf.m3u"));
    QCOMPARE(describeAll(plain),
        (QStringList { "TRT 1 HD | http://cdn.example:8080/live/trt1/index.m3u8 | Ulusal | http://img.example/trt1.png "
                       "| trt1.tr | TR | User-Agent=Mozilla/5.0 (X11; Linux x86_64)",
            QString::fromUtf8("Haber Kanalı | https://cdn.example/haber/playlist.m3u8 | Haber, Gündem | - "
                              "| haber.tr | - | Referer=http://player.example/embed"),
            "belgesel | http://cdn.example:8080/stream/belgesel.ts |  | - | - | - | " }));
    // A carriage return left on the end of a name or address would make the entries differ.
    QCOMPARE(TVM3UParser::parse(readFixture("playlist_crlf_bom.m3u")), plain);
    QCOMPARE(TVM3UParser::parse(readFixture("playlist_cr.m3u")), plain);
}

void TestM3UParser::extractAttribute_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected"); // "<absent>" for none

    const QString absent = "<absent>";
    QTest::newRow("plain") << "tvg-id"
                           << "#EXTINF:-1 tvg-id=\"abc\",N"
                           << "abc";
    QTest::newRow("key in capitals") << "tvg-id"
                                     << "#EXTINF:-1 TVG-ID=\"abc\",N"
                                     << "abc";
    // The key is matched as a plain piece of text, so the tail of xtvg-id counts as tvg-id.
    QTest::newRow("not anchored to a word start") << "tvg-id"
                                                  << "#EXTINF:-1 xtvg-id=\"inner\",N"
                                                  << "inner";
    // This function searches the whole line it is given and does not stop at the comma before the
    // display name.
    QTest::newRow("found in the display text") << "tvg-logo"
                                               << "#EXTINF:-1,N tvg-logo=\"late\""
                                               << "late";
    QTest::newRow("first match wins") << "group-title"
                                      << "group-title=\"one\" group-title=\"two\""
                                      << "one";
    // The equals sign and the opening quote must follow the key directly; one space between them
    // and there is no match.
    QTest::newRow("space before the equals sign") << "tvg-id"
                                                  << "tvg-id =\"x\"" << absent;
    QTest::newRow("no closing quote") << "tvg-id"
                                      << "tvg-id=\"open" << absent;
    QTest::newRow("white space only") << "tvg-id"
                                      << "tvg-id=\" \t \"" << absent;
    QTest::newRow("missing") << "tvg-id"
                             << "#EXTINF:-1,N" << absent;
    // Here the key's text is followed by a quote and not by an equals sign, so it is seen as a
    // value and skipped.
    QTest::newRow("other key's value is not taken") << "tvg-id"
                                                    << "tvg-name=\"tvg-id\"" << absent;
}

void TestM3UParser::extractAttribute()
{
    QFETCH(QString, key);
    QFETCH(QString, line);
    QFETCH(QString, expected);
    // The marker replaces only a missing value, so an empty string returned where the row expects
    // "<absent>" still fails.
    QCOMPARE(TVM3UParser::extractAttribute(key, line).value_or("<absent>"), expected);
}

void TestM3UParser::entryIdentity()
{
    const QUrl url("http://s.example/live a.ts");
    const IPTVChannelEntry entry(
        "N", url, "G", std::nullopt, QString("id"), std::nullopt, { { "Referer", "http://r/" } });
    // The id is the encoded address, so the space given to QUrl shows as %20.
    QCOMPARE(entry.id, QString("http://s.example/live%20a.ts"));

    IPTVChannelEntry otherHeaders(
        "N", url, "G", std::nullopt, QString("id"), std::nullopt, { { "Referer", "http://x/" } });
    // Both entries have the same address and hence the same id; equality must still look at the
    // headers.
    QVERIFY(entry != otherHeaders);
    QCOMPARE(IPTVChannelEntry("N", url, "G", std::nullopt, QString("id"), std::nullopt, { { "Referer", "http://r/" } }),
        entry);

    // The parser gives the same id for an address written with a space.
    const QList<IPTVChannelEntry> parsed
        = TVM3UParser::parse("http://s.example/live a.ts\nhttp://s.example/live%20a.ts");
    // The two spellings encode to the same id, so the second line is a repeat and is dropped.
    QCOMPARE(parsed.size(), 1);
    QCOMPARE(parsed.first().id, entry.id);
}

void TestM3UParser::idIsTheEncodedAddress_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("accepted");

    // Plain addresses are their own id; everything QUrl rewrites must come out
    // as QUrl writes it, so that repeats are recognised whatever the spelling.
    QTest::newRow("plain") << "http://cdn.example:8080/live/a.m3u8?token=1&b=2#part" << true;
    QTest::newRow("sub-delimiters in the path") << "https://cdn.example/a;b=c/(x)*'!$+,@:~" << true;
    QTest::newRow("host in capitals") << "http://CDN.Example/x" << true;
    QTest::newRow("port with a leading zero") << "http://cdn.example:08080/x" << true;
    QTest::newRow("empty port") << "http://cdn.example:/x" << true;
    // Ports end at 65535, so this is the first number that is refused.
    QTest::newRow("port out of range") << "http://cdn.example:65536/x" << false;
    QTest::newRow("IPv4 address") << "http://127.0.0.1:8080/x" << true;
    QTest::newRow("IPv4 shorthand") << "http://127.1/x" << true;
    QTest::newRow("IPv6 address") << "http://[::1]:8080/x" << true;
    QTest::newRow("space in the path") << "http://cdn.example/a b" << true;
    QTest::newRow("percent escapes") << "http://cdn.example/%7e%41%2F" << true;
    QTest::newRow("non-ASCII path") << QString::fromUtf8("http://cdn.example/kanal/ü") << true;
    QTest::newRow("non-ASCII host") << QString::fromUtf8("http://bücher.example/x") << true;
    QTest::newRow("punycode host") << "http://xn--bcher-kva.example/x" << true;
    QTest::newRow("trailing dot in the host") << "http://cdn.example./x" << true;
    QTest::newRow("two fragment marks") << "http://cdn.example/a#b#c" << true;
    QTest::newRow("user information") << "http://user:pw@cdn.example/x" << true;
    QTest::newRow("brackets in the path") << "http://cdn.example/[x]" << true;
    QTest::newRow("dot segments") << "http://cdn.example/a/../b/./c" << true;
    QTest::newRow("pipe with options") << "http://cdn.example/s.ts|User-Agent=VLC" << true;
    QTest::newRow("hyphen at a label edge") << "http://-cdn.example/x" << false;
    // Only the scheme decides here: an address with no host at all still becomes an entry.
    QTest::newRow("no host") << "http:/just/a/path" << true;
    // A host name label holds at most 63 characters; a longer one is no address.
    QTest::newRow("label of 63 characters") << "http://" + QString(63, u'c') + ".example/x" << true;
    QTest::newRow("label of 64 characters") << "http://" + QString(64, u'c') + ".example/x" << false;
    QTest::newRow("last label of 64 characters") << "http://cdn." + QString(64, u'c') + "/x" << false;
}

void TestM3UParser::idIsTheEncodedAddress()
{
    QFETCH(QString, line);
    QFETCH(bool, accepted);
    const QList<IPTVChannelEntry> entries = TVM3UParser::parse(line);
    QCOMPARE(entries.size(), accepted ? 1 : 0);
    // For a refused line the list is empty and this loop does nothing; the size check above is
    // then the whole test.
    for (const IPTVChannelEntry &entry : entries) {
        QCOMPARE(entry.id, entry.streamURL().toString(QUrl::FullyEncoded));
        // The address kept as text reads back as the address the line holds.
        const QUrl written(line);
        // Compares with QUrl's own reading of the raw line, so an address that was changed on its
        // way through the parser shows up even if its id agrees with it.
        QCOMPARE(entry.streamURL().toString(QUrl::FullyEncoded), written.toString(QUrl::FullyEncoded));
        QCOMPARE(entry.streamURL().host(), written.host());
        QCOMPARE(entry.streamURL().query(), written.query());
        QCOMPARE(entry.streamURL().path(), written.path());
    }
}

void TestM3UParser::onlyAllowedSchemesBecomeEntries()
{
    // A hostile mix: every accepted entry must be http(s), and no more entries
    // than the text has lines.
    QString text;
    const QStringList schemes { "http", "HTTPS", "ftp", "ws", "rtmp", "file", "about", "chrome", "smb", "hTTp" };
    // The first arg() fills both places marked %1, so each address has its own host and no line
    // can be dropped as a repeat, which would lower the count.
    for (int i = 0; i < 200; ++i)
        text += QString("#EXTINF:-1,C%1\n%2://h%1.example/s\n").arg(i).arg(schemes[i % schemes.size()]);
    const QList<IPTVChannelEntry> entries = TVM3UParser::parse(text);
    QCOMPARE(entries.size(), 60); // http, HTTPS and hTTp of every ten
    for (const IPTVChannelEntry &entry : entries) {
        // QUrl gives the scheme in lower case, so HTTPS and hTTp are found in the list as well.
        QVERIFY2(TVM3UParser::allowedSchemes().contains(entry.streamURL().scheme()), qPrintable(entry.id));
        QVERIFY(entry.id.startsWith("http"));
    }
}

void TestM3UParser::invalidUTF8IsReadAndCounted_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("lines"); // lines holding bytes that are not UTF-8

    const QString replacement(QChar(0xFFFD));
    QTest::newRow("one Latin-1 byte in a name")
        << QByteArray(
               "#EXTM3U\n#EXTINF:-1 group-title=\"G\",Caf\xE9 TV\nhttp://s/a.ts\n#EXTINF:-1,Two\nhttp://s/b.ts\n")
        << QStringList { "Caf" + replacement + " TV | http://s/a.ts | G | - | - | - | ",
               "Two | http://s/b.ts |  | - | - | - | " }
        << 1;
    // The literal is split after \x80 because the b that follows is a hex digit and would be taken
    // into the escape. The comment line has two bad bytes but counts once; with the info line and
    // the address line that makes 3.
    QTest::newRow("bad bytes on a comment, an attribute and an address line")
        << QByteArray("# \xFF\xFE\r\n#EXTINF:-1 tvg-id=\"a\x80"
                      "b\",N\r\nhttp://s/x\xC3.ts\r\nhttp://s/ok.ts")
        << QStringList { "N | http://s/x" + replacement + ".ts |  | - | a" + replacement + "b | - | ",
               "ok | http://s/ok.ts |  | - | - | - | " }
        << 3;
    // Each bad byte here becomes its own replacement character, two for A and three for B. The
    // last line has no stream after it and gives no entry, but its damage is still counted, hence
    // 3 lines.
    QTest::newRow("overlong form, encoded surrogate, cut sequence at the end")
        << QByteArray(
               "#EXTINF:-1,A\xC0\xAF\nhttp://s/a.ts\n#EXTINF:-1,B\xED\xA0\x80\nhttp://s/b.ts\n#EXTINF:-1,C\xE2\x82")
        << QStringList { "A" + replacement + replacement + " | http://s/a.ts |  | - | - | - | ",
               "B" + replacement + replacement + replacement + " | http://s/b.ts |  | - | - | - | " }
        << 3;
    // Rejecting the list must not skip the count: the tag line and the last comment each hold a
    // bad byte, which makes 2.
    QTest::newRow("an HLS playlist: no entries, its damaged lines still counted")
        << QByteArray("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\xFF\nlow/index.m3u8\n# \xC0\n") << QStringList {} << 2;
    QTest::newRow("many scripts, all valid")
        << QByteArray("#EXTINF:-1,\xD0\x9F\xD0\xB5\xD1\x80\xD0\xB2\xD1\x8B\xD0\xB9 \xE2\x82\xAC \xF0\x9F\x93\xBA\n"
                      "http://s/a.ts\n")
        << QStringList { QString::fromUtf8("Первый € 📺 | http://s/a.ts |  | - | - | - | ") } << 0;
}

void TestM3UParser::invalidUTF8IsReadAndCounted()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, expected);
    QFETCH(int, lines);

    // The sum must not depend on where the bytes are split. A damaged line lying across a cut must
    // be counted once, not once on each side.
    for (const int threads : { 1, 2, 5 }) {
        const TVM3UParseResult result = TVM3UParser::parseUTF8(bytes, threads);
        QCOMPARE(describeAll(result.entries()), expected);
        QCOMPARE(result.linesWithInvalidUTF8, qsizetype(lines));
    }
    // Decoded first, the text gives the same entries and the same count.
    const TVDecodedText decoded = TVM3UParser::decodeUTF8(bytes);
    QCOMPARE(decoded.linesWithInvalidUTF8, qsizetype(lines));
    QCOMPARE(describeAll(TVM3UParser::parse(decoded.text, 1)), expected);
}

void TestM3UParser::overlongTextsAreCutAndCounted_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("cut");

    // The limits come from the shared header, so the rows follow when a limit changes.
    const qsizetype name = NimbOutsideText::maxNameLength;
    const qsizetype address = NimbOutsideText::maxAddressLength;
    const QByteArray longName(name + 40, 'n');
    const QString keptName(name, u'n');
    // The path alone is as long as a whole address may be, so with any scheme and host in front of
    // it the address is over the limit.
    const QByteArray longPath(address, 'p');

    QTest::newRow("names and texts at their limit are kept whole")
        << "#EXTINF:-1 group-title=\"" + QByteArray(name, 'g') + "\" tvg-id=\"" + QByteArray(name, 'i') + "\","
            + QByteArray(name, 'n') + "\nhttp://s/a.ts"
        << QStringList { keptName + " | http://s/a.ts | " + QString(name, u'g') + " | - | " + QString(name, u'i')
               + " | - | " }
        << 0;
    QTest::newRow("a long name is cut") << "#EXTINF:-1," + longName + "\nhttp://s/a.ts"
                                        << QStringList { keptName + " | http://s/a.ts |  | - | - | - | " } << 1;
    QTest::newRow("a long tvg-name is cut") << "#EXTINF:-1 tvg-name=\"" + longName + "\"\nhttp://s/a.ts"
                                            << QStringList { keptName + " | http://s/a.ts |  | - | - | - | " } << 1;
    // Cut between characters: a four-byte character straddling the limit goes whole.
    QTest::newRow("a cut never splits a character")
        << "#EXTINF:-1," + QByteArray(name - 1, 'n') + "\xF0\x9F\x93\xBA\nhttp://s/a.ts"
        << QStringList { QString(name - 1, u'n') + " | http://s/a.ts |  | - | - | - | " } << 1;
    // Each text that is cut counts separately, so three attributes on one line add 3.
    QTest::newRow("group, guide id and country cut")
        << "#EXTINF:-1 group-title=\"" + longName + "\" tvg-id=\"" + longName + "\" tvg-country=\"" + longName
            + "\",N\nhttp://s/a.ts"
        << QStringList { "N | http://s/a.ts | " + keptName + " | - | " + keptName + " | " + keptName.toUpper() + " | " }
        << 3;
    // A shortened address would lead somewhere else, so logo and referrer are dropped whole and
    // only the agent is cut. The agent is held to the address limit, not to the shorter name
    // limit. All three count.
    QTest::newRow("a long logo and referrer are left out, a long user agent is cut")
        << "#EXTINF:-1 tvg-logo=\"http://l/" + longPath + "\" http-referrer=\"http://r/" + longPath
            + "\" http-user-agent=\"" + QByteArray(address + 5, 'u') + "\",N\nhttp://s/a.ts"
        << QStringList { "N | http://s/a.ts |  | - | - | - | User-Agent=" + QString(address, u'u') } << 3;
    QTest::newRow("an address at its limit is kept")
        << "http://s/" + QByteArray(address - 9, 'p') << QStringList { QString(address - 9, u'p') .left(name)
            + " | http://s/" + QString(address - 9, u'p') + " |  | - | - | - | " } << 1;
    // The info of the dropped stream goes with it, and the next entry keeps its own name.
    QTest::newRow("a stream address longer than any real one is left out")
        << "#EXTINF:-1,Long\nhttp://s/" + longPath + "\n#EXTINF:-1,Next\nhttp://s/b.ts"
        << QStringList { "Next | http://s/b.ts |  | - | - | - | " } << 1;
    // Encoding makes an address longer: the encoded address is what is kept.
    QTest::newRow("an address that grows past the limit when encoded is left out")
        << "http://s/" + QByteArray(address / 2, ' ') + "x\nhttp://s/b.ts"
        << QStringList { "b | http://s/b.ts |  | - | - | - | " } << 1;
    // Only the first 64 KiB of a line are read: attributes beyond them are lost,
    // and the line counts as cut.
    QTest::newRow("an info line longer than any real one is read in part")
        << "#EXTINF:-1 tvg-id=\"early\"," + QByteArray(200 * 1024, 'n') + " group-title=\"late\"\nhttp://s/a.ts"
        << QStringList { keptName + " | http://s/a.ts |  | - | early | - | " } << 2;
    // The closing quote, the tvg-id and the display name all lie past the part that is read. The
    // entry is therefore named from its address, and only the line itself counts as cut.
    QTest::newRow("an attribute list longer than any real one")
        << "#EXTINF:-1 x=\"" + QByteArray(100 * 1024, 'x') + "\" tvg-id=\"late\",Name\nhttp://s/a.ts"
        << QStringList { "a | http://s/a.ts |  | - | - | - | " } << 1;
}

void TestM3UParser::overlongTextsAreCutAndCounted()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, expected);
    QFETCH(int, cut);
    for (const int threads : { 1, 3 }) {
        const TVM3UParseResult result = TVM3UParser::parseUTF8(bytes, threads);
        QCOMPARE(describeAll(result.entries()), expected);
        QCOMPARE(result.textsCut, qsizetype(cut));
        // Checks the kept texts themselves, since the printed line mixes several fields. The id is
        // the encoded form, which can be longer than what the playlist held.
        for (const IPTVChannelEntry &entry : result.entries()) {
            QVERIFY(entry.name.size() <= NimbOutsideText::maxNameLength);
            QVERIFY(entry.id.size() <= NimbOutsideText::maxAddressLength);
        }
    }
}

void TestM3UParser::otherEncodings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("unreadable");

    // The last character of the name lies outside the basic plane, so it takes two units in UTF-16
    // and only one in UTF-32, and the decoder has to join the pair.
    const QString text
        = QString::fromUtf8("#EXTM3U\r\n#EXTINF:-1 group-title=\"Haber\",Türk Ελλάδα 📺\r\nhttp://s/a.ts\r\n");
    const QStringList entry { QString::fromUtf8("Türk Ελλάδα 📺 | http://s/a.ts | Haber | - | - | - | ") };
    QByteArray little;
    QByteArray big;
    // Bytes are split off by shifting and not copied from memory, so both orders come out the same
    // on any machine.
    for (const QChar c : text) {
        little += char(c.unicode() & 0xFF);
        little += char(c.unicode() >> 8);
        big += char(c.unicode() >> 8);
        big += char(c.unicode() & 0xFF);
    }
    QByteArray utf32;
    // Goes over whole characters and not UTF-16 units, and writes each as four bytes with the
    // lowest first, to match the mark put in front of it below.
    for (const char32_t c : text.toUcs4()) {
        for (int shift = 0; shift < 32; shift += 8)
            utf32 += char((c >> shift) & 0xFF);
    }

    QTest::newRow("UTF-8") << text.toUtf8() << entry << false;
    QTest::newRow("UTF-16 little-endian with a byte-order mark") << "\xFF\xFE" + little << entry << false;
    QTest::newRow("UTF-16 big-endian with a byte-order mark") << "\xFE\xFF" + big << entry << false;
    QTest::newRow("UTF-16 without a byte-order mark") << little << QStringList {} << true;
    QTest::newRow("UTF-16 big-endian without a byte-order mark") << big << QStringList {} << true;
    // The length is given because the mark holds zero bytes. Its first two bytes are also the
    // UTF-16 little-endian mark, so all four must be looked at before settling on UTF-16.
    QTest::newRow("UTF-32 with a byte-order mark") << QByteArray("\xFF\xFE\0\0", 4) + utf32 << QStringList {} << true;
    // A stray zero byte does not make a playlist UTF-16.
    QTest::newRow("UTF-8 with a NUL") << QByteArray("#EXTINF:-1,N\n\0http://s/a.ts\n", 28)
                                      << QStringList { "N | http://s/a.ts |  | - | - | - | " } << false;
}

void TestM3UParser::otherEncodings()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, expected);
    QFETCH(bool, unreadable);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QFile file(folder.filePath("list.m3u"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closing writes out what is still buffered; parseFile() would otherwise find a shorter file.
    file.close();
    for (const TVM3UParseResult &result : { TVM3UParser::parseUTF8(bytes, 1), TVM3UParser::parseUTF8(bytes, 3),
             TVM3UParser::parseFile(file.fileName(), 1) }) {
        QCOMPARE(describeAll(result.entries()), expected);
        QCOMPARE(result.unreadableEncoding, unreadable);
        // Holds for the refused encodings too: such a text is reported as unreadable as a whole
        // and not as a number of damaged lines.
        QCOMPARE(result.linesWithInvalidUTF8, qsizetype(0));
    }
}

void TestM3UParser::filesReadPieceByPieceAgree()
{
    // Several MiB, so that a file is read in many pieces: line ends of every
    // kind, info lines whose stream line comes in a later piece, a line longer
    // than a piece, byte-order marks, a byte that is not UTF-8, repeats.
    QRandomGenerator random(11);
    QByteArray bytes = "\xEF\xBB\xBF#EXTM3U\n";
    const QByteArray endings[] = { "\n", "\r\n", "\r" };
    for (int i = 0; bytes.size() < 6 * 1024 * 1024; ++i) {
        // The generator starts from a fixed seed, so the mix of line ends and padding is the same
        // on every run.
        const QByteArray end = endings[random.bounded(3)];
        if (i == 900)
            bytes += "# " + QByteArray(1500 * 1024, 'x') + end; // longer than a piece
        // Groups and logos come round every 7 and 13 entries, so equal texts turn up in different
        // pieces of the file. Every 97th name ends in a byte that is not UTF-8.
        bytes += "#EXTINF:-1 tvg-id=\"c" + QByteArray::number(i) + "\" group-title=\"G" + QByteArray::number(i % 7)
            + "\" tvg-logo=\"http://l/" + QByteArray::number(i % 13) + ".png\",Kanal " + QByteArray::number(i)
            + (i % 97 == 0 ? ", \xE9" : "") + end;
        if (i % 5 == 0)
            bytes += "#EXTVLCOPT:http-user-agent=Agent/" + QByteArray::number(i % 3) + end;
        // Up to 399 spaces stand between an info line and its stream line. A blank line keeps the
        // info pending, so this pushes many stream lines into a later piece without changing the
        // result.
        bytes += QByteArray(random.bounded(400), ' ') + end; // blank padding
        if (i % 11 == 0)
            bytes += "rtmp://s/" + QByteArray::number(i) + end;
        else
            bytes += "http://cdn" + QByteArray::number(i % 4) + ".example/" + QByteArray::number(i % 5000)
                + (i % 17 == 0 ? "\xEF\xBB\xBF" : "") + "/s.ts" + end;
    }
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath("list.m3u");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();

    const TVM3UParseResult expected = TVM3UParser::parseUTF8(bytes, 1);
    // Makes sure the reference holds plenty of entries and some damage; the comparisons below
    // would prove little on a short or empty result.
    QVERIFY(expected.entries().size() > 4000);
    QVERIFY(expected.linesWithInvalidUTF8 > 0);
    // Decoding the whole text first must give the same entries as reading the bytes directly.
    QCOMPARE(TVM3UParser::parse(TVM3UParser::decodeUTF8(bytes).text, 1), expected.entries());
    for (const int threads : { 1, 3, 8 }) {
        const TVM3UParseResult read = TVM3UParser::parseFile(path, threads);
        QCOMPARE(read.entries(), expected.entries());
        QCOMPARE(read.linesWithInvalidUTF8, expected.linesWithInvalidUTF8);
    }
    // A file that cannot be opened gives an empty result, not an error that ends the caller.
    const TVM3UParseResult missing = TVM3UParser::parseFile(folder.filePath("missing.m3u"));
    QVERIFY(missing.entryList.isEmpty());

    // Another process cutting the file short and writing it again while it is
    // read: the read gives what it found and never ends the process (a mapped
    // file ends it with SIGBUS once a reader reaches a page past the new end).
    std::atomic<bool> done = false;
    // The thread uses path, bytes and done by reference, so it has to be joined before they go out
    // of scope.
    std::thread cutter([&] {
        while (!done.load()) {
            QFile again(path);
            if (again.open(QIODevice::ReadWrite)) {
                // Shrinks in two steps and then writes the same bytes back, so pages can vanish
                // and return at different moments of a read.
                again.resize(bytes.size() / 3);
                again.resize(0);
                again.write(bytes);
            }
        }
    });
    // What a read finds depends on timing, so only an upper bound can be checked: the file holds
    // at most the original bytes, and a part of them cannot give more entries than the whole.
    for (int round = 0; round < 40; ++round)
        QVERIFY(TVM3UParser::parseFile(path, 3).entries().size() <= expected.entries().size());
    done = true;
    cutter.join();
}

void TestM3UParser::aReadWithinALimitAgreesWithTheFullRead_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("beyond"); // entries past the limit, as a full read counts them

    const QByteArray longPath(NimbOutsideText::maxAddressLength, 'p');
    const QByteArray longName(NimbOutsideText::maxNameLength + 40, 'n');
    // Makes one info line and one stream line, both with the given line end, so a row can mix line
    // ends from entry to entry.
    const auto entry = [](const QByteArray &name, const QByteArray &address, const QByteArray &end = "\n") {
        return "#EXTINF:-1 group-title=\"G\"," + name + end + address + end;
    };

    // The first three different addresses are A, B and C, with two repeats among them, so the kept
    // part ends at the sixth entry written and not at the third. D and E remain, which makes 2.
    QTest::newRow("repeats inside the limit push its end further")
        << "#EXTM3U\n" + entry("A", "http://s/a") + entry("A again", "http://s/a") + entry("B", "http://s/b")
            + entry("A third", "http://s/a") + entry("C", "http://s/c") + entry("D", "http://s/d")
            + entry("E", "http://s/e")
        << 3 << 2;
    // Past the limit only addresses not seen before count. A and B repeat kept entries, and D and
    // E each repeat themselves out there, so 2 remain.
    QTest::newRow("repeats straddle the limit")
        << entry("A", "http://s/a") + entry("B", "http://s/b") + entry("C", "http://s/c")
            + entry("A past", "http://s/a") + entry("D", "http://s/d") + entry("D again", "http://s/d")
            + entry("B past", "http://s/b") + entry("E", "http://s/e") + entry("E again", "http://s/e")
        << 3 << 2;
    QTest::newRow("other schemes are no entries on either side")
        << entry("R", "rtmp://s/r") + entry("A", "http://s/a") + entry("U", "udp://@239.0.0.1:1234")
            + entry("B", "HTTPS://s/b") + entry("F", "ftp://s/f") + entry("C", "http://s/c") + entry("R2", "rtsp://s/r")
            + entry("D", "http://s/d") + entry("M", "mailto:x@s")
        << 2 << 2;
    // A long address neither fills a place within the limit nor adds to the count beyond it, but
    // it is counted as a cut text wherever it stands. A and B are kept, C and D lie beyond.
    QTest::newRow("over-long addresses are left out and counted on either side")
        << entry("L1", "http://s/" + longPath) + entry("A", "http://s/a") + entry("B", "http://s/b")
            + entry("L2", "http://s/" + longPath) + entry("C", "http://s/c")
            + entry("L3", "http://s/" + QByteArray(NimbOutsideText::maxAddressLength / 2, ' ') + "x")
            + entry("D", "http://s/d")
        << 2 << 2;
    // Only A is made into an entry, yet the cuts in the name, the attributes, the agent, the name
    // taken from an address and the 80 KiB line must be counted as if all were. Five addresses
    // follow A.
    QTest::newRow("over-long texts past the limit are counted as cut")
        << entry("A", "http://s/a") + entry(longName, "http://s/b")
            + "#EXTINF:-1 tvg-id=\"" + longName + "\" group-title=\"" + longName + "\",C\nhttp://s/c\n"
            + "#EXTINF:-1 tvg-logo=\"http://l/" + longPath + "\",D\n#EXTVLCOPT:http-user-agent="
            + QByteArray(NimbOutsideText::maxAddressLength + 3, 'u') + "\nhttp://s/d\n"
            + "http://s/" + QByteArray(NimbOutsideText::maxNameLength + 9, 'n') + "\n"
            + "#EXTINF:-1," + QByteArray(80 * 1024, 'x') + "\nhttp://s/e\n"
        << 1 << 5;
    QTest::newRow("CRLF and bare CR line ends")
        << entry("A", "http://s/a", "\r\n") + entry("B", "http://s/b", "\r") + entry("A", "http://s/a", "\r\n")
            + entry("C", "http://s/c", "\r") + entry("D", "http://s/d", "\r\n") + entry("C", "http://s/c", "\r\n")
        << 2 << 2;
    // Addresses QUrl writes differently are repeats by their encoded form, and
    // a line cleaned of invisible characters by its cleaned text.
    QTest::newRow("encoded and cleaned addresses repeat by what they become")
        << entry("A", "http://s/a") + entry("Space", "http://S/x y") + entry("Space again", "http://s/x%20y")
            + entry("Hidden", "http://s/\xE2\x80\x8Bh") + entry("H", "http://s/h") + entry("Space 3", "HTTP://s/x y")
            + entry("I", "http://s/\xEF\xBB\xBFi") + entry("I again", "http://s/i")
        << 1 << 3;
    QTest::newRow("fewer entries than the limit")
        << entry("A", "http://s/a") + entry("A", "http://s/a") + entry("B", "http://s/b") << 5 << 0;
    QTest::newRow("exactly the limit") << entry("A", "http://s/a") + entry("B", "http://s/b") << 2 << 0;
    // Nothing is made, but every entry is still counted as beyond the limit.
    QTest::newRow("a limit of none") << entry("A", "http://s/a") + entry("B", "http://s/b") << 0 << 2;

    // Thousands of entries, so that stretches of several threads hold repeats
    // of each other's addresses on both sides of the limit.
    QRandomGenerator random(23);
    QByteArray many = "#EXTM3U\n";
    const QByteArray ends[] = { "\n", "\r\n" };
    qsizetype distinct = 0;
    QSet<int> seen;
    for (int i = 0; i < 6000; ++i) {
        const QByteArray end = ends[random.bounded(2)];
        // Of the 6000 rounds 462 are refused streams, which leaves 5538 draws from 4000 addresses,
        // so at least 1538 of them are repeats.
        const int address = random.bounded(4000);
        const bool other = i % 13 == 0;
        // Keeps the test's own count of different addresses. Refused streams stay out of it, since
        // their numbers may still come up later as a valid address.
        if (!other && !seen.contains(address)) {
            seen.insert(address);
            ++distinct;
        }
        many += "#EXTINF:-1 tvg-id=\"c" + QByteArray::number(i) + "\" group-title=\"G" + QByteArray::number(i % 9)
            + "\",Kanal " + QByteArray::number(i) + end + (other ? "rtmp://s/" : "http://cdn.example/")
            + QByteArray::number(address) + ".m3u8" + end;
    }
    // The count beyond the limit is whatever was drawn past 2000 different addresses, so changing
    // the seed, the rounds or the limit needs at least 2000 to remain.
    QTest::newRow("thousands with repeats everywhere") << many << 2000 << int(distinct - 2000);
}

// The import reads a list up to its entry limit and only counts the rest: the
// entries made, the count past the limit and every other count must be what a
// full read gives, from bytes and from a file, on one thread and several.
void TestM3UParser::aReadWithinALimitAgreesWithTheFullRead()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, limit);
    QFETCH(int, beyond);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath("list.m3u");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();

    const TVM3UParseResult full = TVM3UParser::parseUTF8(bytes, 1);
    // Checks the row itself against the full read before the limited one is tried: 5 entries with
    // a limit of 3 leave 2, and 2 entries with a limit of 5 leave 0.
    QCOMPARE(full.entryList.size() - std::min<qsizetype>(full.entryList.size(), limit), qsizetype(beyond));
    const QList<IPTVChannelEntry> expected = full.entryList.toList(limit, 1);
    for (const int threads : { 1, 3 }) {
        const TVM3UParseResult fromBytes = TVM3UParser::parseUTF8Within(bytes, limit, threads);
        const TVM3UParseResult fromFile = TVM3UParser::parseFileWithin(path, limit, threads);
        for (const TVM3UParseResult *read : { &fromBytes, &fromFile }) {
            // The printed lines are compared first because they make a failure readable; the
            // comparison of the entries then covers what describe() does not print.
            QCOMPARE(describeAll(read->entries()), describeAll(expected));
            QCOMPARE(read->entries(), expected);
            QCOMPARE(read->entriesBeyondLimit, qsizetype(beyond));
            // Compared with the full read and not with a number in the row, so texts cut past the
            // limit have to be counted even though their entries are never made.
            QCOMPARE(read->textsCut, full.textsCut);
            QCOMPARE(read->linesWithInvalidUTF8, full.linesWithInvalidUTF8);
        }
        // The full read says nothing about a limit.
        QCOMPARE(TVM3UParser::parseUTF8(bytes, threads).entriesBeyondLimit, qsizetype(0));
    }
}

void TestM3UParser::aMappingCutShortReadsZerosAndSaysSo()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath("list.m3u");
    const long page = ::sysconf(_SC_PAGESIZE);
    // Four full pages and 100 bytes, so the mapping ends inside a fifth page and its last page is
    // only partly filled by the file.
    QByteArray bytes(int(page * 4 + 100), 'x');
    {
        // The inner block closes the file, and so writes out its buffer, before the mapping is
        // made.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    }
    const TVGuardedMapping mapped(path);
    QVERIFY(mapped.isOpen());
    // Copies every byte of the mapping, which shows that it reads correctly before the file is
    // touched.
    QCOMPARE(QByteArray(mapped.bytes().data(), qsizetype(mapped.bytes().size())), bytes);
    QVERIFY(!mapped.wasCut());

    // Another process cuts the file to 10 bytes: the readers past the new end
    // read zeros instead of ending the process, and the mapping says so.
    QVERIFY(::truncate(QFile::encodeName(path).constData(), 10) == 0);
    // Volatile forces a real read of memory on each access, so the compiler cannot reuse or drop
    // it.
    const volatile char *data = mapped.bytes().data();
    // With 10 bytes left only the first page still has a file behind it. The offsets here lie in
    // the third page and at the very last byte of the mapping, so both reads go past the new end.
    QCOMPARE(data[page * 2 + 5], '\0');
    QCOMPARE(data[page * 4 + 99], '\0');
    QVERIFY(mapped.wasCut());

    // A second mapping of the file as it is now is not marked by the first's cut.
    const TVGuardedMapping again(path);
    QVERIFY(again.isOpen());
    QCOMPARE(QByteArray(again.bytes().data(), qsizetype(again.bytes().size())), QByteArray(10, 'x'));
    QVERIFY(!again.wasCut());

    // A folder or a missing path gives a mapping that is not open, and callers have to ask
    // isOpen() before they use its bytes.
    QVERIFY(!TVGuardedMapping(folder.path()).isOpen());
    QVERIFY(!TVGuardedMapping(folder.filePath("missing.m3u")).isOpen());
}

void TestM3UParser::otherBusErrorsStillEndTheProcess()
{
    // The guard answers only for its own mappings: a fault anywhere else keeps
    // its default action, so a real fault is not swallowed and retried forever.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString guardedPath = folder.filePath("guarded.m3u");
    const QString plainPath = folder.filePath("plain.bin");
    const long page = ::sysconf(_SC_PAGESIZE);
    for (const QString &path : { guardedPath, plainPath }) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(QByteArray(int(page * 2), 'y')) > 0);
    }
    // Has to exist before the fork: the child inherits the installed handler, and that handler is
    // what the child's fault is meant to meet.
    const TVGuardedMapping guarded(guardedPath); // installs the handler
    QVERIFY(guarded.isOpen());
    // Encoded before the fork, so the child needs no Qt call and no allocation, only system calls.
    const QByteArray plain = QFile::encodeName(plainPath);
    qInfo("A child process now ends with SIGBUS on purpose; a crash report from it is expected.");
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    // The child leaves through _exit() on each path it can reach by itself. Returning would let it
    // carry on with the remaining tests as a second copy of the program.
    if (child == 0) {
        // Opened for writing as well, since ftruncate() needs it although the mapping only reads.
        const int fd = ::open(plain.constData(), O_RDWR);
        void *map = ::mmap(nullptr, size_t(page * 2), PROT_READ, MAP_SHARED, fd, 0);
        // Cutting the file to nothing leaves both mapped pages without a file behind them, so the
        // read below raises SIGBUS.
        if (fd < 0 || map == MAP_FAILED || ::ftruncate(fd, 0) != 0)
            ::_exit(3);
        const volatile char *data = static_cast<const char *>(map);
        // Lies in the second page. If the guard wrongly answered for this mapping, the read would
        // return and the exit code would tell: 4 for a zero, 5 for anything else.
        const char seen = data[page + 1];
        ::_exit(seen == 0 ? 4 : 5);
    }
    int status = 0;
    // Waits until the child has ended; a fault that was retried forever would show as a test that
    // hangs here.
    QCOMPARE(::waitpid(child, &status, 0), child);
    // Ended by the signal's default action, or by a handler installed before
    // ours (a sanitizer's reports the fault and exits with 1); 3 to 5 are the
    // child's own codes: it could not set up, or it read on past the fault.
    const bool endedBySignal = WIFSIGNALED(status) && WTERMSIG(status) == SIGBUS;
    // Takes only 1 and 2. 0 would mean an ordinary end, and 3 to 5 are the child's own codes.
    const bool endedByEarlierHandler = WIFEXITED(status) && WEXITSTATUS(status) > 0 && WEXITSTATUS(status) < 3;
    QVERIFY2(endedBySignal || endedByEarlierHandler,
             qPrintable(QStringLiteral("child status %1").arg(status)));
}

// A request of 0 leaves the choice to the usable cores. Any other number is taken as it is, so 5
// workers are kept even on one core.
void TestM3UParser::workersFollowTheUsableCores_data()
{
    QTest::addColumn<int>("cores");
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("expected");
    QTest::newRow("one core") << 1 << 0 << 1;
    QTest::newRow("two cores") << 2 << 0 << 2;
    QTest::newRow("a count asked for is kept") << 1 << 5 << 5;
}

void TestM3UParser::workersFollowTheUsableCores()
{
    // A process held to a few cores (taskset, a container's cpuset) starts no more
    // workers than it may run at once.
    QFETCH(int, cores);
    QFETCH(int, requested);
    QFETCH(int, expected);
    cpu_set_t all;
    CPU_ZERO(&all);
    // The mask is saved first, because it is both the choice of cores to narrow to and what is put
    // back at the end. A pid of 0 means the calling thread.
    QCOMPARE(sched_getaffinity(0, sizeof all, &all), 0);
    // Needs strictly more cores than the row narrows to, since otherwise the narrowed mask would
    // equal the old one and prove nothing. The two-core row therefore runs only where three are
    // usable.
    if (CPU_COUNT(&all) <= cores)
        QSKIP("the test needs more cores than it narrows to");
    cpu_set_t narrowed;
    CPU_ZERO(&narrowed);
    // Takes the first cores from the saved mask and not simply 0 and 1, as the process may not be
    // allowed to run on those.
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu) {
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &narrowed);
            ++taken;
        }
    }
    QCOMPARE(sched_setaffinity(0, sizeof narrowed, &narrowed), 0);
    const int workers = TVParseWorkers::threadCount(requested);
    // Put back before the result is checked: a failing QCOMPARE returns at once and would leave
    // the following rows on the narrowed mask.
    QCOMPARE(sched_setaffinity(0, sizeof all, &all), 0);
    QCOMPARE(workers, expected);
}

NIMB_TEST_GUILESS_MAIN(TestM3UParser)
#include "tst_m3u_parser.moc"
