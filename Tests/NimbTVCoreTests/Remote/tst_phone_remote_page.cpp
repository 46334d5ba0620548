/*
 * Checks the parts of the phone remote that need no running server: the JSON form of state
 * snapshots and commands, the cleaning of commands that add channels, the rendered HTML page, and
 * the QR code that carries the address. Most checks are table driven: a function ending in _data
 * fills named rows, and Qt Test calls the function of the same name once per row, which reads the
 * columns with QFETCH. The snapshot tests start from sample() when they need a filled record and
 * from kFull when they need raw JSON to damage. The page is checked as text, without running its
 * script.
 */
#include "NimbTestMain.h"

#include "TVPhoneRemotePage.h"
#include "TVQRCode.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class TestPhoneRemotePage : public QObject
{
    Q_OBJECT
private slots:
    void snapshotRoundTrip();
    void snapshotBytesAsTheDocumentWriter_data();
    void snapshotBytesAsTheDocumentWriter();
    void fallbackSnapshot();
    void snapshotDecoding_data();
    void snapshotDecoding();
    void commandDecoding_data();
    void commandDecoding();
    void sanitizedCommand_data();
    void sanitizedCommand();
    void renderEmbedsTokenAsLiteral_data();
    void renderEmbedsTokenAsLiteral();
    void pageSpeaksTheGivenLanguage_data();
    void pageSpeaksTheGivenLanguage();
    void pageSetsOutsideTextAsText();
    void qrCodeDecodesBack();
    void qrCodeRefusesImpossibleInput();
};

namespace {

// A record with one or two entries in each list and non-ASCII text. The message stays unset, which
// the tests below rely on or change themselves.
PhoneRemoteStateSnapshot sample()
{
    PhoneRemoteStateSnapshot s = PhoneRemoteStateSnapshot::fallback();
    s.profileName = QStringLiteral("Ev");
    s.activeChannelNumber = 2;
    s.activeChannelLabel = QStringLiteral("2 · Haber <b>");
    s.isLive = true;
    s.channels = {{1, QStringLiteral("Uzay"), false, 12}, {2, QStringLiteral("Haber"), true, 0}};
    s.profiles = {{QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"), QStringLiteral("Ev"), true}};
    s.mosaics = {{QStringLiteral("A1"), QStringLiteral("Spor"), QStringLiteral("2×2")}};
    return s;
}

// The smallest complete snapshot: each required key is there, the lists are empty and the optional
// "message" is left out. The rows below replace exact pieces of this text, so a change in its
// spacing or values can stop them from matching.
const char kFull[] =
    R"({"profileName":"P","activeChannelNumber":0,"activeChannelLabel":"","programTitle":"",)"
    R"("isLive":false,"isPlaying":false,"multiview":"1×1","subtitles":false,"radio":false,)"
    R"("sleepLabel":"","autoZapLabel":"","isRecording":false,"recLabel":"","playbackSpeed":"1.0×",)"
    R"("channels":[],"profiles":[],"mosaics":[]})";

// Replaces each occurrence in a copy of kFull. If the piece is not found the JSON comes back
// unchanged and still decodes, so a row that expects success would pass without testing its case.
QByteArray withReplaced(const QByteArray &from, const QByteArray &to)
{
    QByteArray json(kFull);
    json.replace(from, to);
    return json;
}

} // namespace

void TestPhoneRemotePage::snapshotRoundTrip()
{
    PhoneRemoteStateSnapshot s = sample();
    const QByteArray json = s.toJson();
    // An unset message leaves its key out altogether; it is not written as null.
    QVERIFY(!json.contains("message"));
    QVERIFY(!json.contains(' ') || json.contains("Haber <b>")); // compact output
    QCOMPARE(PhoneRemoteStateSnapshot::fromJson(json), s);

    // A null QString still sets the optional, so the key is written with an empty string. Set but
    // empty and not set must stay distinct through a round trip.
    s.message = QString();
    const QByteArray withEmpty = s.toJson();
    QVERIFY(withEmpty.contains(R"("message":"")"));
    QCOMPARE(PhoneRemoteStateSnapshot::fromJson(withEmpty), s);
}

// Lets the record be stored in a test data column and fetched back by type.
Q_DECLARE_METATYPE(PhoneRemoteStateSnapshot)

void TestPhoneRemotePage::snapshotBytesAsTheDocumentWriter_data()
{
    // The snapshot is written straight to bytes; these must be the bytes a
    // JSON document of the same record gives, whatever the text holds.
    QTest::addColumn<PhoneRemoteStateSnapshot>("snapshot");
    QTest::newRow("fallback") << PhoneRemoteStateSnapshot::fallback();
    QTest::newRow("sample") << sample();
    PhoneRemoteStateSnapshot many = sample();
    // Adds 50 channels to the sample's two. The counts run from -13 (1 * 7 - 20) over 1 (3 * 7 -
    // 20) to 330, so negative numbers and different digit lengths are covered.
    for (int i = 1; i <= 50; ++i)
        many.channels.append({i, QStringLiteral("Kanal %1").arg(i), i % 3 == 0, i * 7 - 20});
    many.message = QStringLiteral("Tamam");
    QTest::newRow("50 channels, a message") << many;
    PhoneRemoteStateSnapshot escapes = sample();
    // All 32 characters from U+0000 to U+001F. NUL comes first, so a writer that stopped at it
    // would lose the rest of the title.
    QString controls;
    for (char16_t c = 0; c < 0x20; ++c)
        controls += QChar(c);
    escapes.programTitle = controls + QStringLiteral("\" \\ / \x7f");
    escapes.message = QString();
    QTest::newRow("control characters, quotes, backslash") << escapes;
    PhoneRemoteStateSnapshot scripts = sample();
    // The counts include both ends of the 32-bit range. The smallest is written as a subtraction
    // because 2147483648 does not fit an int before the minus is applied.
    scripts.channels = {{-5, QStringLiteral("Şğüİıç ÇĞÖ"), true, -1},
                        {7, QStringLiteral("قناة العربية"), false, 2147483647},
                        {8, QStringLiteral("日本テレビ 🎬📺"), true, -2147483647 - 1}};
    // Line and paragraph separators, the byte order mark and a noncharacter: code points that a
    // JSON writer might be tempted to escape or drop.
    scripts.recLabel = QStringLiteral("€ · 1×1 · \u2028\u2029 \uFEFF \uFFFF");
    QTest::newRow("many scripts, four-byte characters") << scripts;
    PhoneRemoteStateSnapshot halves = sample();
    // A high half followed by a letter, then a low half followed by a high one at the very end:
    // none of them forms a pair. The profile id below is a low half alone. The expected bytes are
    // whatever Qt's own writer makes of them.
    halves.activeChannelLabel = QString(QChar(0xD83C)) + QStringLiteral("a") + QChar(0xDFAC) + QChar(0xD83C);
    halves.profiles.append({QString(QChar(0xDC00)), QStringLiteral("x"), false});
    QTest::newRow("halves of surrogate pairs") << halves;
}

// Builds the expected bytes field by field with Qt's JSON classes. QJsonObject keeps its keys
// sorted, so the order of insertion here is irrelevant, but toJson() must write its keys in that
// sorted order: "message", when set, goes between "isRecording" and "mosaics", and a channel
// starts with "count". A new field in the snapshot has to be added here too.
void TestPhoneRemotePage::snapshotBytesAsTheDocumentWriter()
{
    QFETCH(PhoneRemoteStateSnapshot, snapshot);
    QJsonArray channels, profiles, mosaics;
    for (const auto &c : snapshot.channels)
        channels.append(QJsonObject{{"number", c.number}, {"name", c.name}, {"isLive", c.isLive}, {"count", c.count}});
    for (const auto &p : snapshot.profiles)
        profiles.append(QJsonObject{{"id", p.id}, {"name", p.name}, {"isActive", p.isActive}});
    for (const auto &m : snapshot.mosaics)
        mosaics.append(QJsonObject{{"id", m.id}, {"name", m.name}, {"layout", m.layout}});
    QJsonObject o{{"profileName", snapshot.profileName},
                  {"activeChannelNumber", snapshot.activeChannelNumber},
                  {"activeChannelLabel", snapshot.activeChannelLabel},
                  {"programTitle", snapshot.programTitle},
                  {"isLive", snapshot.isLive},
                  {"isPlaying", snapshot.isPlaying},
                  {"multiview", snapshot.multiview},
                  {"subtitles", snapshot.subtitles},
                  {"radio", snapshot.radio},
                  {"sleepLabel", snapshot.sleepLabel},
                  {"autoZapLabel", snapshot.autoZapLabel},
                  {"isRecording", snapshot.isRecording},
                  {"recLabel", snapshot.recLabel},
                  {"playbackSpeed", snapshot.playbackSpeed},
                  {"channels", channels},
                  {"profiles", profiles},
                  {"mosaics", mosaics}};
    if (snapshot.message)
        o.insert("message", *snapshot.message);
    QCOMPARE(snapshot.toJson(), QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Pins the defaults that the other tests build on: subtitles are on, the other switches are off,
// the lists are empty and there is no message.
void TestPhoneRemotePage::fallbackSnapshot()
{
    const auto f = PhoneRemoteStateSnapshot::fallback();
    QCOMPARE(f.profileName, QStringLiteral("NimbTV"));
    QCOMPARE(f.multiview, QStringLiteral("1×1"));
    QCOMPARE(f.playbackSpeed, QStringLiteral("1.0×"));
    QVERIFY(f.subtitles);
    QVERIFY(!f.isLive && !f.isPlaying && !f.radio && !f.isRecording);
    QVERIFY(f.channels.isEmpty() && f.profiles.isEmpty() && f.mosaics.isEmpty());
    QVERIFY(!f.message.has_value());
}

// Decoding is all or nothing: one missing or mistyped field, even inside a list entry, refuses the
// whole snapshot rather than filling in a default.
void TestPhoneRemotePage::snapshotDecoding_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("decodes");
    QTest::newRow("complete, no message") << QByteArray(kFull) << true;
    // Moves the first key to the end. Replacing "}" works because kFull holds just one closing
    // brace; with an object in one of the lists the key would be inserted there as well.
    QTest::newRow("keys in another order")
        << withReplaced(R"("profileName":"P",)", "").replace("}", R"(,"profileName":"P"})") << true;
    QTest::newRow("missing key") << withReplaced(R"("radio":false,)", "") << false;
    QTest::newRow("null key counts as missing") << withReplaced(R"("radio":false)", R"("radio":null)") << false;
    QTest::newRow("number as string") << withReplaced(R"("activeChannelNumber":0)", R"("activeChannelNumber":"0")") << false;
    QTest::newRow("fractional number") << withReplaced(R"("activeChannelNumber":0)", R"("activeChannelNumber":1.5)") << false;
    // The message may be absent, but if it is there it has to be a string.
    QTest::newRow("message of wrong type") << withReplaced(R"("mosaics":[])", R"("mosaics":[],"message":3)") << false;
    QTest::newRow("channel lacks count")
        << withReplaced(R"("channels":[])", R"("channels":[{"number":1,"name":"a","isLive":true}])") << false;
    QTest::newRow("channel entry not an object") << withReplaced(R"("channels":[])", R"("channels":[1])") << false;
    QTest::newRow("profile complete")
        << withReplaced(R"("profiles":[])", R"("profiles":[{"id":"x","name":"y","isActive":false}])") << true;
    QTest::newRow("mosaic lacks layout")
        << withReplaced(R"("mosaics":[])", R"("mosaics":[{"id":"x","name":"y"}])") << false;
    QTest::newRow("array at top") << QByteArray("[]") << false;
    QTest::newRow("truncated") << QByteArray(kFull).left(40) << false;
}

void TestPhoneRemotePage::snapshotDecoding()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, decodes);
    QCOMPARE(PhoneRemoteStateSnapshot::fromJson(json).has_value(), decodes);
}

// Both keys are required and both must be strings; a number is not converted. In rows that do not
// decode, the last two columns are unused.
void TestPhoneRemotePage::commandDecoding_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("decodes");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("value");
    QTest::newRow("both keys") << QByteArray(R"({"action":"ch_num","value":"3"})") << true << "ch_num" << "3";
    QTest::newRow("empty value") << QByteArray(R"({"value":"","action":"mute"})") << true << "mute" << "";
    QTest::newRow("extra key ignored") << QByteArray(R"({"action":"a","value":"b","x":1})") << true << "a" << "b";
    QTest::newRow("value missing") << QByteArray(R"({"action":"mute"})") << false << "" << "";
    QTest::newRow("action missing") << QByteArray(R"({"value":""})") << false << "" << "";
    QTest::newRow("value a number") << QByteArray(R"({"action":"ch_num","value":3})") << false << "" << "";
    QTest::newRow("value null") << QByteArray(R"({"action":"mute","value":null})") << false << "" << "";
    QTest::newRow("not JSON") << QByteArray("action=mute") << false << "" << "";
    QTest::newRow("empty body") << QByteArray() << false << "" << "";
}

void TestPhoneRemotePage::commandDecoding()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, decodes);
    QFETCH(QString, action);
    QFETCH(QString, value);
    const auto command = PhoneRemoteCommand::fromJson(json);
    QCOMPARE(command.has_value(), decodes);
    // The fields are compared only after a successful decode. Encoding the command and decoding it
    // again must then give an equal one, which also covers toJson().
    if (command) {
        QCOMPARE(command->action, action);
        QCOMPARE(command->value, value);
        QCOMPARE(PhoneRemoteCommand::fromJson(command->toJson()), command);
    }
}

// For the two add commands the value is a search topic or a stream address. Rows with "accepted"
// false expect no command at all, and their "cleaned" column is not looked at.
void TestPhoneRemotePage::sanitizedCommand_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("cleaned");
    QTest::newRow("topic trimmed") << "add_channel" << "  uzay belgeseli " << true << "uzay belgeseli";
    QTest::newRow("site without scheme") << "add_live" << "twitch.tv/someone" << true << "twitch.tv/someone";
    QTest::newRow("https stream") << "add_live" << "https://example.test/live.m3u8" << true
                                  << "https://example.test/live.m3u8";
    // The scheme is recognised in either case, but the text itself is passed on as typed.
    QTest::newRow("HTTP upper case") << "add_channel" << "HTTP://example.test/a" << true << "HTTP://example.test/a";
    QTest::newRow("local file") << "add_channel" << "file:///etc/passwd" << false << "";
    // A single slash after the scheme must not be enough to slip past the check for local files.
    QTest::newRow("file without slashes") << "add_channel" << "file:/etc/passwd" << false << "";
    QTest::newRow("rtsp stream") << "add_live" << "rtsp://camera.test/1" << false << "";
    QTest::newRow("http without host") << "add_live" << "http:///x" << false << "";
    QTest::newRow("blank") << "add_channel" << "   " << false << "";
    QTest::newRow("control character") << "add_channel" << "a\u0007b" << false << "";
    // The limit is inclusive: exactly kPhoneRemoteMaxAddTextLength characters pass, one more is
    // refused rather than cut off.
    QTest::newRow("at the length limit") << "add_channel" << QString(kPhoneRemoteMaxAddTextLength, 'a') << true
                                         << QString(kPhoneRemoteMaxAddTextLength, 'a');
    QTest::newRow("over the length limit") << "add_channel" << QString(kPhoneRemoteMaxAddTextLength + 1, 'a')
                                           << false << "";
    // The spaces around the value survive, which shows that trimming is not applied to this
    // action.
    QTest::newRow("other commands untouched") << "profile_switch" << " id " << true << " id ";
}

void TestPhoneRemotePage::sanitizedCommand()
{
    QFETCH(QString, action);
    QFETCH(QString, value);
    QFETCH(bool, accepted);
    QFETCH(QString, cleaned);
    const auto result = phoneRemoteSanitizedCommand({action, value});
    QCOMPARE(result.has_value(), accepted);
    if (result)
        QCOMPARE(result->value, cleaned);
}

void TestPhoneRemotePage::renderEmbedsTokenAsLiteral_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("declaration");
    QTest::newRow("digits") << "4821" << R"(const TOKEN = "4821";)";
    // Quotes are dropped, not escaped, so they cannot close the literal: 12"34" becomes 1234.
    QTest::newRow("quotes removed") << R"(12"34")" << R"(const TOKEN = "1234";)";
    QTest::newRow("script end escaped") << "</script><b>"
                                        << R"(const TOKEN = "\u003c\u002fscript\u003e\u003cb\u003e";)";
    // The token has five characters: a, a backslash, b, a line feed and c. In the page the
    // backslash is doubled and the line feed becomes a backslash and an n, as a raw line break
    // would end the literal with an error.
    QTest::newRow("backslash and newline") << "a\\b\nc" << R"(const TOKEN = "a\\b\nc";)";
}

void TestPhoneRemotePage::renderEmbedsTokenAsLiteral()
{
    QFETCH(QString, token);
    QFETCH(QString, declaration);
    const QString page = PhoneRemoteHTML::render(token, NimbLanguage::tr);
    QVERIFY2(page.contains(declaration), qPrintable(page.mid(page.indexOf("const TOKEN"), 80)));
    // The one closing tag is the page's own. A token that got through unescaped would add a second
    // and end the script early.
    QCOMPARE(page.count(QStringLiteral("</script>")), 1);
    QVERIFY(page.startsWith(QStringLiteral("<!doctype html>")));
    QVERIFY(page.contains(QStringLiteral("<title>NimbTV Remote</title>")));
}

// Headings are HTML and so carry "&amp;", while texts used by the script appear as quoted
// literals. Each row also expects "{{" to be absent, so that no placeholder is left unfilled in
// that language.
void TestPhoneRemotePage::pageSpeaksTheGivenLanguage_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");
    QTest::newRow("English") << int(NimbLanguage::en) << "en"
                             << QStringList{QStringLiteral("<div id=\"nowCh\">Connecting...</div>"),
                                            QStringLiteral("<h2>Channels &amp; Quick Search</h2>"),
                                            QStringLiteral("placeholder=\"Search channels...\""),
                                            QStringLiteral("showToast(\"Lost the connection to NimbTV\")"),
                                            QStringLiteral("\"🔴 \" + \"LIVE\"")}
                             << QStringList{QStringLiteral("Bağlanıyor"), QStringLiteral("CANLI"),
                                            QStringLiteral("{{")};
    QTest::newRow("Turkish") << int(NimbLanguage::tr) << "tr"
                             << QStringList{QStringLiteral("<div id=\"nowCh\">Bağlanıyor...</div>"),
                                            QStringLiteral("<h2>Kanallar &amp; Hızlı Ara</h2>"),
                                            QStringLiteral("showToast(\"NimbTV bağlantısı kesildi\")"),
                                            QStringLiteral("\"✨ \" + \"Oto\"")}
                             << QStringList{QStringLiteral("Connecting"), QStringLiteral("Quick Search"),
                                            QStringLiteral("{{")};
    // No sample texts are listed, so this row checks the lang attribute with its region, the token
    // and the absence of placeholders.
    QTest::newRow("Brazilian Portuguese") << int(NimbLanguage::ptBR) << "pt-BR" << QStringList{}
                                          << QStringList{QStringLiteral("{{")};
}

void TestPhoneRemotePage::pageSpeaksTheGivenLanguage()
{
    QFETCH(int, code);
    QFETCH(QString, lang);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    // The language travels through the table as an int and is turned back into its code here.
    const QString page = PhoneRemoteHTML::render(QStringLiteral("4821"), NimbLanguage(NimbLanguage::Code(code)));
    QVERIFY(page.contains(QStringLiteral("<html lang=\"%1\">").arg(lang)));
    for (const QString &text : present)
        QVERIFY2(page.contains(text), qPrintable(text));
    for (const QString &text : absent)
        QVERIFY2(!page.contains(text), qPrintable(text));
    QVERIFY(page.contains(QStringLiteral("const TOKEN = \"4821\";")));
}

void TestPhoneRemotePage::pageSetsOutsideTextAsText()
{
    const QString page = PhoneRemoteHTML::render(QStringLiteral("1234"), NimbLanguage::en);
    // Names and titles come from playlists: never parsed as markup.
    QVERIFY(!page.contains(QStringLiteral("innerHTML")));
    // These are other ways for a script to turn a string into elements; each would bring back what
    // the check above rules out.
    QVERIFY(!page.contains(QStringLiteral("insertAdjacentHTML")));
    QVERIFY(!page.contains(QStringLiteral("document.write")));
    // Looks for the attribute exactly as written with double quotes; on failure the message is the
    // missing id.
    for (const char *id : {"profileSelect", "nowCh", "nowTitle", "playBtn", "mvBtn", "subBtn", "radioBtn",
                           "recBtn", "speedBtn", "autoZapBtn", "sleepBtn", "mosaicCard", "mosaicList",
                           "keypad", "topicInput", "filterInput", "chList", "toast"})
        QVERIFY2(page.contains(QStringLiteral("id=\"%1\"").arg(QLatin1String(id))), id);
    for (const char *action : {"ch_up", "ch_down", "last", "vol_up", "surf", "prev_prog", "play_pause",
                               "next_prog", "mute", "vol_down", "restart", "multiview", "subtitles", "radio",
                               "rec", "speed", "autozap", "sleep", "snapshot", "like", "dislike"})
        QVERIFY2(page.contains(QStringLiteral("data-a=\"%1\"").arg(QLatin1String(action))), action);
    // The code goes along as a request header, the same one the load test sends.
    QVERIFY(page.contains(QStringLiteral("\"X-NimbTV-Token\": TOKEN")));
    // The page asks for the state every 2.5 seconds, so the 15 second waits in the browser test
    // leave room for several polls.
    QVERIFY(page.contains(QStringLiteral("setInterval(poll, 2500)")));
}

// Reads the generated picture with an independent decoder, so a mistake shared by our own encoder
// and a decoder of ours could not hide.
void TestPhoneRemotePage::qrCodeDecodesBack()
{
    const QString zbar = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    if (zbar.isEmpty())
        NIMB_SKIP_MISSING("zbarimg is not installed");
    const QString address = QStringLiteral("http://192.168.1.20:53124/?token=4821");
    const auto image = TVQRCode::generate(address, 190);
    QVERIFY(image.has_value());
    // The picture has exactly the requested size, whether or not the number of modules divides it
    // evenly.
    QCOMPARE(image->size(), QSize(190, 190));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("qr.png"));
    QVERIFY(image->save(file));
    QProcess p;
    p.start(zbar, {QStringLiteral("--raw"), QStringLiteral("-q"), file});
    QVERIFY(p.waitForFinished(20000));
    QCOMPARE(p.exitCode(), 0);
    // With --raw the output is the bare text without the symbol type in front; trimming removes
    // the line end.
    QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()).trimmed(), address);
}

// Failure is reported as an empty optional in each case: no text, too small a picture, too much
// text. The smallest QR code is 21 modules wide, so 10 pixels cannot show it, and the largest
// holds 2953 bytes, well below 8000.
void TestPhoneRemotePage::qrCodeRefusesImpossibleInput()
{
    QVERIFY(!TVQRCode::generate(QString(), 190));
    QVERIFY(!TVQRCode::generate(QStringLiteral("http://x"), 10)); // fewer pixels than modules
    QVERIFY(!TVQRCode::generate(QString(8000, 'a'), 190));        // beyond QR capacity
}

NIMB_TEST_GUI_MAIN(TestPhoneRemotePage)
#include "tst_phone_remote_page.moc"
