// The pure side of the Xtream import: request addresses, the JSON readers and the
// error texts. The network side is in tst_xtream_service.

#include "NimbOutsideText.h"
#include "XtreamAndXMLTVService.h"

#include <NimbTestMain.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Has no slash at the end, so paths are joined to it with a leading one.
const QString kBase = u"http://xt.example.com:8080"_s;

// One line per entry: name | stream address | group | logo | guide id ("-" = absent).
QStringList render(const QList<IPTVChannelEntry> &entries)
{
    QStringList lines;
    for (const IPTVChannelEntry &e : entries) {
        // The address is printed fully encoded, so an id with an encoded slash cannot be mistaken
        // for two path segments. An empty group prints as nothing, while an absent logo or guide
        // id prints as "-".
        lines << QStringList { e.name, e.streamURL().toString(QUrl::FullyEncoded), e.groupTitle,
            e.logoURLString.value_or(u"-"_s), e.tvgID.value_or(u"-"_s) }
                     .join(u" | "_s);
    }
    return lines;
}

// JSON written with single quotes, for readable fixtures.
QByteArray json(const char *text)
{
    // Every single quote is replaced, so a fixture cannot hold an apostrophe in its text.
    // Backslashes are untouched: a doubled one in the C++ literal reaches the JSON reader as one
    // escape.
    return QByteArray(text).replace('\'', '"');
}

// The tail often carries the rest of a rendered line too, as in "512.m3u8 | News | - | -", and not
// only the file name.
QString live(const QString &tail)
{
    return kBase + u"/live/user/pass/"_s + tail;
}

} // namespace

// Lets the error kind be used as a column type in the error text table.
Q_DECLARE_METATYPE(XtreamError::Kind)

class TestXtreamReaders : public QObject
{
    Q_OBJECT

private slots:
    // One typed server address has to give three requests: streams, categories and guide. Only the
    // streams and guide addresses are listed, as the categories address is derived from the first
    // in the test.
    void requestPlan_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("streamsURL"); // "" = refused with invalidServerURL
        QTest::addColumn<QString>("xmltvURL");

        QTest::newRow("clean address")
            << u"http://xt.example.com:8080"_s << u"user"_s << u"pass"_s
            << u"http://xt.example.com:8080/player_api.php?username=user&password=pass&action=get_live_streams"_s
            << u"http://xt.example.com:8080/xmltv.php?username=user&password=pass"_s;
        // Outer white space goes first and then all trailing slashes, so "/// \n" leaves nothing
        // behind and the path does not begin with a double slash. Both credentials are trimmed as
        // well.
        QTest::newRow("spaces and several trailing slashes")
            << u"  http://xt.example.com:8080/// \n"_s << u" user "_s << u"\tpass\n"_s
            << u"http://xt.example.com:8080/player_api.php?username=user&password=pass&action=get_live_streams"_s
            << u"http://xt.example.com:8080/xmltv.php?username=user&password=pass"_s;
        // The two results differ in case on purpose. The streams address is a QUrl, which
        // lower-cases scheme and host; the guide address is a plain string and keeps what was
        // typed. The path /panel is kept in both.
        QTest::newRow("upper-case scheme, panel path")
            << u"HTTPS://XT.example.com/panel/"_s << u"user"_s << u"pass"_s
            << u"https://xt.example.com/panel/player_api.php?username=user&password=pass&action=get_live_streams"_s
            << u"HTTPS://XT.example.com/panel/xmltv.php?username=user&password=pass"_s;
        // A blank password is accepted and sent as an empty value, unlike a blank user name, which
        // is refused in the last row.
        QTest::newRow("empty password")
            << u"http://xt.example.com"_s << u"user"_s << u"  "_s
            << u"http://xt.example.com/player_api.php?username=user&password=&action=get_live_streams"_s
            << u"http://xt.example.com/xmltv.php?username=user&password="_s;
        // Without encoding, the & would end the password and start a new parameter, # would begin
        // a fragment, and a + could be read as a space. Here & becomes %26, + becomes %2B and #
        // becomes %23.
        QTest::newRow("query delimiters in the credentials are encoded")
            << u"http://xt.example.com"_s << u"a b"_s << u"p&+/w;?=#%"_s
            << u"http://xt.example.com/player_api.php?username=a%20b&password=p%26%2B%2Fw%3B%3F%3D%23%25&action=get_live_streams"_s
            << u"http://xt.example.com/xmltv.php?username=a%20b&password=p%26%2B%2Fw%3B%3F%3D%23%25"_s;
        // Each letter is encoded by its UTF-8 bytes: ı is C4 B1, so it appears as %C4%B1, and ş is
        // C5 9F.
        QTest::newRow("non-ASCII credentials as UTF-8")
            << u"http://xt.example.com"_s << u"kullanıcı"_s << u"şifre"_s
            << u"http://xt.example.com/player_api.php?username=kullan%C4%B1c%C4%B1&password=%C5%9Fifre&action=get_live_streams"_s
            << u"http://xt.example.com/xmltv.php?username=kullan%C4%B1c%C4%B1&password=%C5%9Fifre"_s;

        QTest::newRow("ftp address") << u"ftp://xt.example.com"_s << u"user"_s << u"pass"_s << u""_s << u""_s;
        // A URL parser can take the text before the colon as the scheme, so this address must fail
        // the http or https check instead of being completed by a guess.
        QTest::newRow("host and port without scheme")
            << u"xt.example.com:8080"_s << u"user"_s << u"pass"_s << u""_s << u""_s;
        QTest::newRow("empty address") << u"   "_s << u"user"_s << u"pass"_s << u""_s << u""_s;
        // The scheme is right but there is no host to connect to, so a check of the scheme alone
        // would not be enough.
        QTest::newRow("scheme without host") << u"http:///"_s << u"user"_s << u"pass"_s << u""_s << u""_s;
        QTest::newRow("space inside the host")
            << u"http://xt example.com"_s << u"user"_s << u"pass"_s << u""_s << u""_s;
        // The user name is tested after trimming, so blanks count as empty. The error is the same
        // invalidServerURL although the address itself is good.
        QTest::newRow("empty user name") << u"http://xt.example.com"_s << u" \t "_s << u"pass"_s << u""_s << u""_s;
    }

    void requestPlan()
    {
        QFETCH(QString, server);
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(QString, streamsURL);
        QFETCH(QString, xmltvURL);

        // Both outcomes are checked against the same cell: a row with an empty streams address
        // must throw, and one with an address must not. Either mismatch fails the row, so a
        // refused address cannot pass unnoticed.
        try {
            const XtreamRequestPlan plan = XtreamAndXMLTVService::xtreamRequestPlan(server, username, password);
            QVERIFY2(!streamsURL.isEmpty(), "expected invalidServerURL");
            QCOMPARE(plan.streamsURL.toString(QUrl::FullyEncoded), streamsURL);
            // The two requests may differ only in their action value, so the expected categories
            // address is made from the streams one by swapping that word.
            QString categories = streamsURL;
            categories.replace(u"get_live_streams"_s, u"get_live_categories"_s);
            QCOMPARE(plan.categoriesURL.toString(QUrl::FullyEncoded), categories);
            QCOMPARE(plan.suggestedXMLTVURL, xmltvURL);
            // The plan keeps the credentials trimmed but not percent-encoded; the encoding belongs
            // to the addresses.
            QCOMPARE(plan.username, username.trimmed());
            QCOMPARE(plan.password, password.trimmed());
        } catch (const XtreamError &error) {
            QVERIFY2(streamsURL.isEmpty(), error.what());
            QCOMPARE(error, XtreamError::invalidServerURL());
        }
    }

    // Covers what the reader accepts from a server that is loose with types, and what makes it
    // give up on a whole body. An empty categories cell stands for a response without a usable
    // category list.
    void parseLiveJSON_data()
    {
        QTest::addColumn<QByteArray>("categories");
        QTest::addColumn<QByteArray>("streams");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QStringList>("expected");

        // Ids come as text and as numbers, and id 2 appears in both forms. The other entries are a
        // blank name, a missing id and a name that is not a string, none of which gives a usable
        // group.
        const QByteArray categories = json("["
                                           "{'category_id': '1', 'category_name': '  News \\n'},"
                                           "{'category_id': 2, 'category_name': 'Sports'},"
                                           "{'category_id': 3, 'category_name': '   '},"
                                           "{'category_name': 'No id'},"
                                           "{'category_id': '4', 'category_name': 44},"
                                           "{'category_id': '2', 'category_name': 'Sport (renamed)'}"
                                           "]");

        // Ids are matched by their text, so the number 2 finds the category whose id is the string
        // '2', and the later name replaces Sports. A blank, non-string or unknown category leaves
        // the group empty but keeps the channel. A guide id given as a number is treated as
        // absent, and so is a blank or empty icon.
        QTest::newRow("fields, groups by id text, later category wins")
            << categories
            << json("["
                    "{'stream_id': 512, 'name': ' Haber 24 ', 'category_id': '1',"
                    "'stream_icon': ' http://logo.example/1.png ', 'epg_channel_id': ' haber24.tr '},"
                    "{'stream_id': '513', 'name': 'Spor', 'category_id': 2},"
                    "{'stream_id': 514, 'name': 'Blank group', 'category_id': 3},"
                    "{'stream_id': 515, 'name': 'Numeric guide id', 'category_id': '4',"
                    "'stream_icon': '  ', 'epg_channel_id': 77},"
                    "{'stream_id': 516, 'name': 'Unknown group', 'category_id': '99', 'stream_icon': ''}"
                    "]")
            << 100
            << QStringList { u"Haber 24 | "_s + live(u"512.m3u8 | News | http://logo.example/1.png | haber24.tr"_s),
                   u"Spor | "_s + live(u"513.m3u8 | Sport (renamed) | - | -"_s),
                   u"Blank group | "_s + live(u"514.m3u8 |  | - | -"_s),
                   u"Numeric guide id | "_s + live(u"515.m3u8 |  | - | -"_s),
                   u"Unknown group | "_s + live(u"516.m3u8 |  | - | -"_s) };

        // The made-up name is used only where there is no string at all. A string of blanks counts
        // as a name and is trimmed to an empty one.
        QTest::newRow("names: missing or not a string gives Channel <id>, blank stays empty")
            << QByteArray()
            << json("[{'stream_id': 7}, {'stream_id': 8, 'name': 12},"
                    "{'stream_id': 9, 'name': '   '}, {'stream_id': 10, 'name': null}]")
            << 100
            << QStringList { u"Channel 7 | "_s + live(u"7.m3u8 |  | - | -"_s),
                   u"Channel 8 | "_s + live(u"8.m3u8 |  | - | -"_s), u" | "_s + live(u"9.m3u8 |  | - | -"_s),
                   u"Channel 10 | "_s + live(u"10.m3u8 |  | - | -"_s) };

        // The number 512 and the string '512' have the same text, so they are one channel and the
        // first is kept. The large id must keep all its digits, since rounding or exponent
        // notation would address another stream, and 5.5 is kept as written.
        QTest::newRow("ids: null, missing and empty skipped; number and string give one entry")
            << QByteArray()
            << json("[{'stream_id': null, 'name': 'a'}, {'name': 'b'}, {'stream_id': '', 'name': 'c'},"
                    "{'stream_id': 512, 'name': 'first'}, {'stream_id': '512', 'name': 'repeat'},"
                    "{'stream_id': 12345678901234, 'name': 'big'}, {'stream_id': 5.5, 'name': 'frac'}]")
            << 100
            << QStringList { u"first | "_s + live(u"512.m3u8 |  | - | -"_s),
                   u"big | "_s + live(u"12345678901234.m3u8 |  | - | -"_s),
                   u"frac | "_s + live(u"5.5.m3u8 |  | - | -"_s) };

        // Unencoded, the slash would add a path segment and the question mark would start a query,
        // so the id would no longer be the last part of the address.
        QTest::newRow("an id holding a slash stays one path segment")
            << QByteArray() << json("[{'stream_id': 'a/b?c', 'name': 'odd'}]") << 100
            << QStringList { u"odd | "_s + live(u"a%2Fb%3Fc.m3u8 |  | - | -"_s) };

        // The limit applies to the objects read, not to the channels produced. Of the first two
        // objects one has no id, so a limit of 2 gives one channel and stream 3 is not reached.
        QTest::newRow("limit counts skipped objects")
            << QByteArray() << json("[{'name': 'no id'}, {'stream_id': 2}, {'stream_id': 3}]") << 2
            << QStringList { u"Channel 2 | "_s + live(u"2.m3u8 |  | - | -"_s) };
        // The limit has a floor of one object, so 0 neither means unlimited nor gives an empty
        // list.
        QTest::newRow("limit 0 reads the first object")
            << QByteArray() << json("[{'stream_id': 1}, {'stream_id': 2}]") << 0
            << QStringList { u"Channel 1 | "_s + live(u"1.m3u8 |  | - | -"_s) };
        QTest::newRow("negative limit reads the first object")
            << QByteArray() << json("[{'stream_id': 1}, {'stream_id': 2}]") << -3
            << QStringList { u"Channel 1 | "_s + live(u"1.m3u8 |  | - | -"_s) };

        // A category list that cannot be read costs only the group names; the channels are still
        // imported.
        QTest::newRow("category body that is an object gives no groups")
            << json("{'category_id': '1', 'category_name': 'News'}") << json("[{'stream_id': 1, 'category_id': '1'}]")
            << 10 << QStringList { u"Channel 1 | "_s + live(u"1.m3u8 |  | - | -"_s) };
        // The array is taken whole or not at all: the valid News entry is lost because of the 5
        // beside it.
        QTest::newRow("category array with one non-object gives no groups")
            << json("[{'category_id': '1', 'category_name': 'News'}, 5]")
            << json("[{'stream_id': 1, 'category_id': '1'}]") << 10
            << QStringList { u"Channel 1 | "_s + live(u"1.m3u8 |  | - | -"_s) };

        // This is valid JSON of the wrong shape. The reader returns an empty list and does not
        // throw, so it is for the caller to tell a refusal from an empty panel.
        QTest::newRow("stream body: error object")
            << categories << json("{'user_info': {'auth': 0}}") << 10 << QStringList();
        QTest::newRow("stream body: empty array") << categories << QByteArray("[]") << 10 << QStringList();
        // The same whole-or-nothing rule holds for streams, so the good first object does not
        // survive the string after it.
        QTest::newRow("stream body: array with a non-object")
            << categories << json("[{'stream_id': 1}, 'x']") << 10 << QStringList();
        QTest::newRow("stream body: not JSON") << categories << QByteArray("<html>502</html>") << 10 << QStringList();
        // The first object is complete, but the document as a whole does not parse, so nothing is
        // taken from it.
        QTest::newRow("stream body: cut off")
            << categories << json("[{'stream_id': 1}, {'stream_") << 10 << QStringList();
        QTest::newRow("stream body: empty") << categories << QByteArray() << 10 << QStringList();
    }

    void parseLiveJSON()
    {
        QFETCH(QByteArray, categories);
        QFETCH(QByteArray, streams);
        QFETCH(int, limit);
        QFETCH(QStringList, expected);

        const auto entries
            = XtreamAndXMLTVService::parseXtreamLiveJSON(categories, streams, kBase, u"user"_s, u"pass"_s, limit);
        QCOMPARE(render(entries), expected);
        for (const IPTVChannelEntry &entry : entries) {
            // The entry id is the fully encoded stream address, so two entries share an id exactly
            // when they share an address.
            QCOMPARE(entry.id, entry.streamURL().toString(QUrl::FullyEncoded));
            // Nothing in the fixtures gives a country or headers, so the reader must leave both
            // unset and not fill in a guess.
            QVERIFY(!entry.countryCode.has_value());
            QVERIFY(entry.httpHeaders.isEmpty());
        }
    }

    // Texts from the server are cleaned by the rule for text from outside and cut
    // to their limits, and what was cut, or left out, is counted.
    void textsCleanedAndCut_data()
    {
        QTest::addColumn<QByteArray>("categories");
        QTest::addColumn<QByteArray>("streams");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("cut");

        // The sizes below are built from the shared limits, so the rows keep testing the boundary
        // if a limit is changed.
        const qsizetype name = NimbOutsideText::maxNameLength;
        // Three characters over the limit, so the cut result differs from the input and is exactly
        // as long as the limit allows.
        const QByteArray longName(name + 3, 'n');
        // The filler alone is as long as an address may be, so the prefix in front takes it over
        // the limit.
        const QByteArray longAddress = "http://logo.example/" + QByteArray(NimbOutsideText::maxAddressLength, 'a');
        // Control, direction and zero-width characters vanish, while the line separator U+2028
        // becomes a space, which gives "Haber 24 HD". Removing such characters is not counted as a
        // cut, so the count is 0.
        QTest::newRow("controls, bidi and zero-width characters")
            << json("[{'category_id': 1, 'category_name': 'Ne\\u0001ws\\u202e'}]")
            << json("[{'stream_id': 1, 'name': '\\u202eHaber\\u0000 \\u200b24\\u2028HD', 'category_id': 1,"
                    "'stream_icon': 'http://logo.example/\\u0007a.png', 'epg_channel_id': 'haber\\u001f24.tr'}]")
            << QStringList { u"Haber 24 HD | "_s + live(u"1.m3u8 | News | http://logo.example/a.png | haber24.tr"_s) }
            << 0;
        // The name was a string, so it ends up empty and is not replaced by "Channel 1".
        QTest::newRow("a name of control characters only")
            << QByteArray() << json("[{'stream_id': 1, 'name': '\\u0001\\u0002'}]")
            << QStringList { u" | "_s + live(u"1.m3u8 |  | - | -"_s) } << 0;
        // The three cuts are the category name, the channel name and the guide id. Each is
        // shortened to the limit and the channel is kept.
        QTest::newRow("long name, group and guide id cut")
            << json("[{'category_id': 1, 'category_name': '" + longName + "'}]")
            << json("[{'stream_id': 1, 'name': '" + longName + "', 'category_id': 1, 'epg_channel_id': '" + longName
                + "'}]")
            << QStringList { QString(name, u'n') + u" | "_s + live(u"1.m3u8 | "_s) + QString(name, u'n') + u" | - | "_s
                   + QString(name, u'n') }
            << 3;
        // An address is dropped whole and not shortened, because a shortened one would point to
        // something else. The channel stays, with no logo, and the loss counts as one.
        QTest::newRow("a long icon address left out")
            << QByteArray() << json("[{'stream_id': 1, 'name': 'A', 'stream_icon': '" + longAddress + "'}]")
            << QStringList { u"A | "_s + live(u"1.m3u8 |  | - | -"_s) } << 1;
        // The id alone fills the limit, and the server and path in front exceed it. A channel
        // without a stream address cannot be played, so the whole entry goes and is counted, while
        // the next one is read as usual.
        QTest::newRow("a stream id making an address longer than any real one: the channel left out")
            << QByteArray()
            << json("[{'stream_id': '" + QByteArray(NimbOutsideText::maxAddressLength, '7') + "', 'name': 'Long'},"
                    "{'stream_id': 2, 'name': 'B'}]")
            << QStringList { u"B | "_s + live(u"2.m3u8 |  | - | -"_s) } << 1;
    }

    void textsCleanedAndCut()
    {
        QFETCH(QByteArray, categories);
        QFETCH(QByteArray, streams);
        QFETCH(QStringList, expected);
        QFETCH(int, cut);
        // Starts at a value no count can have, so a reader that left it unset would fail the rows
        // that expect 0.
        qsizetype textsCut = -1;
        const auto entries = XtreamAndXMLTVService::parseXtreamLiveJSON(
            categories, streams, kBase, u"user"_s, u"pass"_s, 100, &textsCut);
        QCOMPARE(render(entries), expected);
        // QCOMPARE wants both sides to be of one type, so the int from the table is converted to
        // qsizetype.
        QCOMPARE(textsCut, qsizetype(cut));
    }

    // Credentials in the stream path: every reserved character is encoded, so the
    // password stays one segment and decodes back to what was typed.
    void streamPathCredentials_data()
    {
        // These credentials are handed straight to the reader, not through the request plan, so
        // the path encoding is tested on its own.
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("expectedPath");

        QTest::newRow("space in the user name") << u"a b"_s << u"pw"_s << u"/live/a%20b/pw/1.m3u8"_s;
        QTest::newRow("question mark and semicolon") << u"u"_s << u"p?x;y"_s << u"/live/u/p%3Fx%3By/1.m3u8"_s;
        // The slash is the critical one: as plain text it would split the password into two
        // segments and shift the file name.
        QTest::newRow("ampersand, plus, slash") << u"u"_s << u"p&+/w"_s << u"/live/u/p%26%2B%2Fw/1.m3u8"_s;
        // The percent sign has to be encoded too, or "%" in a password could be decoded together
        // with what follows it.
        QTest::newRow("hash and percent") << u"u"_s << u"#100%"_s << u"/live/u/%23100%25/1.m3u8"_s;
        QTest::newRow("Turkish letters") << u"ç"_s << u"ğ"_s << u"/live/%C3%A7/%C4%9F/1.m3u8"_s;
        // The empty password still takes its place as a segment between two slashes; collapsing
        // them would move the file name into its position.
        QTest::newRow("empty password") << u"u"_s << u""_s << u"/live/u//1.m3u8"_s;
    }

    void streamPathCredentials()
    {
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(QString, expectedPath);

        const auto entries
            = XtreamAndXMLTVService::parseXtreamLiveJSON({}, json("[{'stream_id': 1}]"), kBase, username, password, 10);
        QCOMPARE(entries.size(), 1);
        const QUrl url = entries.first().streamURL();
        QCOMPARE(url.path(QUrl::FullyEncoded), expectedPath);
        // A question mark or hash left unencoded would move part of the password into the query or
        // fragment, where the path check alone could miss it.
        QVERIFY(url.query().isEmpty());
        QVERIFY(url.fragment().isEmpty());
        // The path starts with a slash, so the first piece is empty: "", live, user name, password
        // and file name make five. That puts the credentials at indexes 2 and 3.
        const QStringList segments = url.path(QUrl::FullyEncoded).split(u'/');
        QCOMPARE(segments.size(), 5);
        // Decoding has to give back the exact input, which would also reveal text that had been
        // encoded twice.
        QCOMPARE(QUrl::fromPercentEncoding(segments.at(2).toLatin1()), username);
        QCOMPARE(QUrl::fromPercentEncoding(segments.at(3).toLatin1()), password);
    }

    // This text form is what allows ids sent as numbers and ids sent as strings to be compared
    // with each other.
    void jsonTextForm_data()
    {
        QTest::addColumn<QByteArray>("json"); // {"v": ...}, or {} for a missing value
        QTest::addColumn<QString>("expected");

        QTest::newRow("integer") << json("{'v': 512}") << u"512"_s;
        QTest::newRow("negative integer") << json("{'v': -3}") << u"-3"_s;
        // This is 2^53 + 1, the first whole number a double cannot hold. A detour through double
        // would end in 992.
        QTest::newRow("integer beyond 32 bits") << json("{'v': 9007199254740993}") << u"9007199254740993"_s;
        // A number equal to a whole one is written without exponent or decimals, so 1e3 and 1000
        // have the same text.
        QTest::newRow("integer written with exponent") << json("{'v': 1e3}") << u"1000"_s;
        QTest::newRow("fraction") << json("{'v': 5.25}") << u"5.25"_s;
        // Strings pass through untouched, with blanks and leading zero; trimming is left to the
        // caller.
        QTest::newRow("string unchanged") << json("{'v': ' 07 '}") << u" 07 "_s;
        // Null has a text of its own and a missing value gives an empty one. A caller that wants
        // to skip null ids therefore cannot rely on an empty text alone.
        QTest::newRow("null") << json("{'v': null}") << u"<null>"_s;
        QTest::newRow("missing") << QByteArray("{}") << u""_s;
        QTest::newRow("boolean") << json("{'v': true}") << u"true"_s;
    }

    void jsonTextForm()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        // The local variable json hides the helper function of that name inside this slot. For the
        // row with {} the lookup yields an undefined value, which is the missing case.
        const QJsonObject object = QJsonDocument::fromJson(json).object();
        QCOMPARE(XtreamAndXMLTVService::jsonTextForm(object.value("v"_L1)), expected);
    }

    // The texts are compared in full in both languages, so changing the wording of a message means
    // changing its row here.
    void errorDescriptions_data()
    {
        QTest::addColumn<XtreamError::Kind>("kind");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("turkish");

        QTest::newRow("invalidServerURL")
            << XtreamError::Kind::invalidServerURL << u"Enter a valid Xtream server URL (http:// or https://)."_s
            << u"Geçerli bir Xtream sunucu adresi girin (http:// veya https://)."_s;
        QTest::newRow("authenticationFailed")
            << XtreamError::Kind::authenticationFailed << u"Could not authenticate with Xtream Codes server."_s
            << u"Xtream Codes sunucusuna giriş yapılamadı."_s;
        QTest::newRow("noChannelsReturned")
            << XtreamError::Kind::noChannelsReturned << u"No live IPTV channels returned by this Xtream server."_s
            << u"Bu Xtream sunucusundan canlı kanal dönmedi."_s;
    }

    void errorDescriptions()
    {
        QFETCH(XtreamError::Kind, kind);
        const XtreamError error(kind);
        QFETCH(QString, english);
        QFETCH(QString, turkish);

        QCOMPARE(error.errorDescription(NimbLanguage::en), english);
        QCOMPARE(error.errorDescription(NimbLanguage::tr), turkish);
        QCOMPARE(QString::fromUtf8(error.what()), english);
        // The current language is read at the moment of the call.
        NimbLanguage::setCurrent(NimbLanguage::tr);
        QCOMPARE(error.errorDescription(), turkish);
        // The current language is shared by the whole process, so it is set back to English for
        // the rows and tests that follow, and the return to English is checked as well.
        NimbLanguage::setCurrent(NimbLanguage::en);
        QCOMPARE(error.errorDescription(), english);
    }

    void errorsAreDistinctKeys()
    {
        // Four errors go in and one kind is repeated. Three remain only if equality and hash both
        // depend on the kind and not on the object.
        const QSet<XtreamError> errors { XtreamError::invalidServerURL(), XtreamError::authenticationFailed(),
            XtreamError::noChannelsReturned(), XtreamError::invalidServerURL() };
        QCOMPARE(errors.size(), 3);
        // Looks up a newly made error, so it is found by value.
        QVERIFY(errors.contains(XtreamError::authenticationFailed()));
    }
};

// As the class with Q_OBJECT is defined in this source file, the generated .moc is included after
// it, where the complete class is known.
NIMB_TEST_GUILESS_MAIN(TestXtreamReaders)
#include "tst_xtream_readers.moc"
