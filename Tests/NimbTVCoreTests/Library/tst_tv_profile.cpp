/*
 * Checks how a TV library and its profiles are read from JSON, written back and limited, and how
 * PINs, dates and viewing histories are handled on the way. Most tests build a JSON object, pass
 * it to fromJson and compare the result; failure tables change one thing in an otherwise valid
 * object, so a rejection can be traced to that change. Round-trip tests feed toJson output back
 * into fromJson and expect an equal value. The language and the default PIN iteration count are
 * settings shared between the tests, so a test that changes one puts it back for those that
 * follow.
 */
#include "LibraryTestData.h"
#include "NimbJson.h"
#include "NimbLanguage.h"
#include "NimbTestMain.h"
#include "TVGuideHelper.h"
#include "TVPinHash.h"
#include "TVProfile.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace LibraryTestData;

namespace {

// Scheme name with its closing separator. A stored PIN that starts with this went through hashing;
// the fields after it are iteration count, salt and key, split by the same dollar sign.
const QString pinPrefix = QStringLiteral("pbkdf2-sha256$");
// PBKDF2-HMAC-SHA256 of "4821", salt bytes 1...16, 1000 iterations, computed
// independently (Python's hashlib); also the first profile's PIN in the fixture.
const QString hashOf4821 =
    QStringLiteral("pbkdf2-sha256$1000$AQIDBAUGBwgJCgsMDQ4PEA==$eE0vqgRpTmpr5cOLb/b+J1ShyYrprtXp5rp4+z//i/k=");

// Text that does not parse gives an empty object rather than an error. A decoding-failure row must
// therefore be well-formed JSON, or it would be rejected for its missing id instead of the reason
// in its name.
QJsonObject objectFrom(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// The id prefix leaves room for exactly two digits, filled by 10 + number, so number has to stay
// between 0 and 89: 5 gives an id ending in 15. Text in extra is pasted in before the closing
// brace and must bring its own leading comma.
QJsonObject minimalChannel(int number, const char *extra = "")
{
    return objectFrom(QByteArray(R"({"id":"00000000-0000-4000-8000-0000000000)") + QByteArray::number(10 + number)
                      + R"(","channelNumber":)" + QByteArray::number(number)
                      + R"(,"name":"C","queryOrURL":"q")" + extra + "}");
}

} // namespace

// Qt Test runs the private slots in the order they are declared, initTestCase first. A slot ending
// in _data fills the table for the slot of the same name, which then runs once per row. A failed
// QVERIFY or QCOMPARE returns from the slot at once, so later lines of that slot do not run.
class TestTVProfile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        NimbLanguage::setCurrent(NimbLanguage::en);
        // The work factor is a setting; the smallest keeps this test quick.
        TVPinHash::setDefaultIterations(TVPinHash::minimumIterations);
    }

    void newHashesUseTheConfiguredWorkFactor()
    {
        // Remembered so that the quick setting from initTestCase can be restored once the larger
        // counts have been tried.
        const int configured = TVPinHash::defaultIterations();
        TVPinHash::setDefaultIterations(210000);
        const QString strong = TVPinHash::hash("4821");
        TVPinHash::setDefaultIterations(5); // below the floor
        // A count below the floor is raised to it rather than refused: 5 becomes
        // minimumIterations.
        QCOMPARE(TVPinHash::defaultIterations(), TVPinHash::minimumIterations);
        TVPinHash::setDefaultIterations(configured);

        // The default has been lowered again by now, so verifying works from the 210000 carried in
        // the text itself. Changing the setting later must not lock out PINs hashed under an
        // earlier one.
        QVERIFY(strong.startsWith("pbkdf2-sha256$210000$"));
        QVERIFY(TVPinHash::verify(strong, "4821"));
        QVERIFY(!TVPinHash::verify(strong, "4820"));
        // Base64 of 16 salt bytes and of the 32-byte key.
        const QStringList parts = strong.split('$');
        // Scheme, iteration count, salt and key, in that order. The Base64 alphabet has no dollar
        // sign, so the split cannot cut a value in two.
        QCOMPARE(parts.size(), 4);
        QCOMPARE(QByteArray::fromBase64(parts[2].toLatin1()).size(), 16);
        QCOMPARE(QByteArray::fromBase64(parts[3].toLatin1()).size(), 32);
    }

    // The id and name suffice for a profile; the rest is filled in, with an empty channel list and
    // unset optionals instead of empty texts.
    void profileFromIdAndNameTakesDefaults()
    {
        const auto p = TVProfile::fromJson(objectFrom(R"({"id":"00000000-0000-4000-8000-000000000001","name":"Ev"})"));
        QVERIFY(p);
        QCOMPARE(p->id, uuid(1));
        QCOMPARE(p->name, QStringLiteral("Ev"));
        QCOMPARE(p->iconName, QStringLiteral("tv.fill"));
        QCOMPARE(p->accentHex, QStringLiteral("#7CA4FF"));
        QVERIFY(p->channels.isEmpty());
        QVERIFY(!p->activeChannelID && !p->lastChannelID && !p->pinCode);
        QVERIFY(!p->isPINProtected());
    }

    void profileRenumbersChannelsAndKeepsTheirAccents()
    {
        QJsonObject o = objectFrom(R"({"id":"00000000-0000-4000-8000-000000000001","name":"Ev"})");
        // Stored numbers 5, 9 and 2 are deliberately out of order and have gaps. Decoding keeps
        // the array order and numbers by position, so they become 1, 2 and 3; it does not sort by
        // the old number.
        o.insert("channels", QJsonArray{minimalChannel(5, ",\"accentHex\":\"#123456\""), minimalChannel(9),
                                        minimalChannel(2)});
        const auto p = TVProfile::fromJson(o);
        QVERIFY(p);
        QCOMPARE(p->channels.size(), 3);
        QList<qint64> numbers;
        for (const TVChannel &c : p->channels)
            numbers << c.channelNumber;
        QCOMPARE(numbers, (QList<qint64>{1, 2, 3}));
        // The explicit accent belongs to the channel stored with number 5, which also proves that
        // it stayed first.
        QCOMPARE(p->channels[0].accentHex, QStringLiteral("#123456"));
        // Stored without an accent: the palette colour of the stored number 9, not of position 2.
        QCOMPARE(p->channels[1].accentHex, TVGuideHelper::accentHex(9));
        // Guards the check above: if the palette gave 9 and 2 the same colour, that check could
        // not tell the stored number from the new position.
        QVERIFY(TVGuideHelper::accentHex(9) != TVGuideHelper::accentHex(2));
        // The third channel was stored as 2 and is now 3, and it too keeps the colour of its
        // stored number.
        QCOMPARE(p->channels[2].accentHex, TVGuideHelper::accentHex(2));
    }

    // A library read back holds each repeated text once: the groups, countries,
    // symbols and header values channels share, and the name, address and logo
    // an IPTV channel's programme repeats. What the texts say does not change.
    void decodedChannelsShareRepeatedTexts()
    {
        QList<TVChannel> channels;
        for (int i = 1; i <= 3; ++i) {
            // Name and logo differ from channel to channel, while group, country and header value
            // are the same text in all three. This separates sharing across channels from sharing
            // between a channel and its own programme.
            TVChannel c = channel(i, QStringLiteral("Kanal %1").arg(i));
            c.categoryGroup = QStringLiteral("Haber");
            c.countryCode = QStringLiteral("TR");
            c.logoURLString = QStringLiteral("https://logo.example.invalid/%1.png").arg(i);
            c.httpHeaders.insert(QStringLiteral("User-Agent"), QStringLiteral("Player/1.0"));
            TVProgram live;
            // The programme repeats its channel's address as both id and stream address, and its
            // name as title, which are the pairs compared after reading.
            live.id = c.queryOrURL;
            live.title = c.name;
            live.isLive = true;
            live.sourceKind = TVChannelSourceKind::iptvStream;
            live.directStreamURLString = c.queryOrURL;
            live.thumbnailURLString = c.logoURLString;
            live.httpHeaders = c.httpHeaders;
            c.programs = {TVProgram::make(live)};
            channels << c;
        }
        const TVProfile written = TVProfile::make(profile(1, QStringLiteral("P"), channels));
        // Going through bytes drops whatever buffers the written profile's strings had in common,
        // so sharing found afterwards was made by fromJson and not inherited from the setup.
        const QByteArray file = QJsonDocument(written.toJson()).toJson();
        const auto read = TVProfile::fromJson(QJsonDocument::fromJson(file).object());
        QVERIFY(read);
        // Sharing must not alter content, so equality by value is settled before the buffers are
        // looked at.
        QCOMPARE(*read, written);
        const TVChannel &first = read->channels.at(0);
        // Compares addresses, not characters: two QStrings give the same constData when they share
        // one implicitly shared buffer, while equal text in separate buffers gives false.
        const auto same = [](const QString &a, const QString &b) { return a.constData() == b.constData(); };
        for (const TVChannel &c : read->channels) {
            QVERIFY2(same(c.categoryGroup, first.categoryGroup), "group");
            QVERIFY(same(*c.countryCode, *first.countryCode));
            QVERIFY(same(c.symbolName, first.symbolName));
            QVERIFY(same(c.httpHeaders.first(), first.httpHeaders.first()));
            // From here on the comparison is within one channel: its programme against its own
            // name, address and logo.
            const TVProgram &live = c.programs.first();
            QVERIFY(same(live.title, c.name));
            QVERIFY(same(live.id, c.queryOrURL));
            QVERIFY(same(*live.directStreamURLString, c.queryOrURL));
            QVERIFY(same(*live.thumbnailURLString, *c.logoURLString));
        }
        // The counter-check: different names must have different buffers, so the lambda is not
        // simply true for whatever it is given.
        QVERIFY(!same(read->channels.at(1).name, first.name));
    }

    void profileDecodingFailures_data()
    {
        QTest::addColumn<QByteArray>("json");
        // Ends with a comma and an open object, so a row adds one member and the closing brace.
        // The id and name in it are valid, leaving the added member as the cause of failure.
        const QByteArray head = R"({"id":"00000000-0000-4000-8000-000000000001","name":"Ev",)";
        QTest::newRow("no id") << QByteArray(R"({"name":"Ev"})");
        QTest::newRow("no name") << QByteArray(R"({"id":"00000000-0000-4000-8000-000000000001"})");
        QTest::newRow("null name") << QByteArray(R"({"id":"00000000-0000-4000-8000-000000000001","name":null})");
        QTest::newRow("malformed id") << QByteArray(R"({"id":"not-a-uuid","name":"Ev"})");
        QTest::newRow("name is a number") << QByteArray(R"({"id":"00000000-0000-4000-8000-000000000001","name":3})");
        QTest::newRow("channels not a list") << head + R"("channels":{}})";
        QTest::newRow("channel not an object") << head + R"("channels":[1]})";
        // Without sourceKind this is the same shape as minimalChannel, which decodes. An unknown
        // kind is thus an error and does not fall back to a default.
        QTest::newRow("channel with unknown kind")
            << head + R"("channels":[{"id":"00000000-0000-4000-8000-000000000011","channelNumber":1,"name":"C","queryOrURL":"q","sourceKind":"satellite"}]})";
        QTest::newRow("channel without address")
            << head + R"("channels":[{"id":"00000000-0000-4000-8000-000000000011","channelNumber":1,"name":"C"}]})";
        // Refresh times take whole seconds and need a zone. This row breaks the first rule and the
        // next row the second; internetDateTimes covers the format itself.
        QTest::newRow("fractional seconds")
            << head + R"("channels":[{"id":"00000000-0000-4000-8000-000000000011","channelNumber":1,"name":"C","queryOrURL":"q","lastRefreshedAt":"2026-03-01T09:15:02.500Z"}]})";
        QTest::newRow("date without zone")
            << head + R"("channels":[{"id":"00000000-0000-4000-8000-000000000011","channelNumber":1,"name":"C","queryOrURL":"q","lastRefreshedAt":"2026-03-01T09:15:02"}]})";
        QTest::newRow("pin is a number") << head + R"("pinCode":1234})";
        QTest::newRow("active channel malformed") << head + R"("activeChannelID":"x"})";
    }

    void profileDecodingFailures()
    {
        QFETCH(QByteArray, json);
        QString error;
        // One bad member rejects the whole profile. A faulty channel is not skipped, so a caller
        // gets no profile with channels silently missing.
        QVERIFY(!TVProfile::fromJson(objectFrom(json), &error));
        QVERIFY(!error.isEmpty());
    }

    void pinsAreStoredAsHashes_data()
    {
        // The stored text goes in as pinCode; rightPIN must then open the profile and wrongPIN
        // must not. keptAsIs says whether the stored text survives unchanged or is replaced by a
        // hash.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("isProtected");
        QTest::addColumn<QString>("rightPIN");
        QTest::addColumn<QString>("wrongPIN");
        QTest::addColumn<bool>("keptAsIs");

        // The PIN columns are placeholders here, since the test skips them for an unprotected
        // profile.
        QTest::newRow("empty is no lock") << "" << false << "" << "" << false;
        QTest::newRow("legacy four digits") << "4821" << true << "4821" << "4822" << false;
        // Blanks are not trimmed: a single space is a real PIN, and the empty text does not open
        // it.
        QTest::newRow("one space counts") << " " << true << " " << "" << false;
        QTest::newRow("existing hash kept") << hashOf4821 << true << "4821" << "1284" << true;
        // Ten iterations are too few for the text to count as a hash, so the whole string is taken
        // as the PIN and hashed. Typing the entire string opens the profile, while 4821, which
        // belongs to the 1000-iteration hash with this salt and key, does not.
        QTest::newRow("too few iterations is clear text")
            << "pbkdf2-sha256$10$AQIDBAUGBwgJCgsMDQ4PEA==$eE0vqgRpTmpr5cOLb/b+J1ShyYrprtXp5rp4+z//i/k="
            << true << "pbkdf2-sha256$10$AQIDBAUGBwgJCgsMDQ4PEA==$eE0vqgRpTmpr5cOLb/b+J1ShyYrprtXp5rp4+z//i/k="
            << "4821" << false;
        // The key field is absent, so this too is treated as a PIN that merely looks like a hash,
        // and it opens with its own full text.
        QTest::newRow("truncated hash is clear text") << "pbkdf2-sha256$1000$AQID" << true
                                                      << "pbkdf2-sha256$1000$AQID" << "4821" << false;
    }

    void pinsAreStoredAsHashes()
    {
        QFETCH(QString, stored);
        QFETCH(bool, isProtected);
        QFETCH(QString, rightPIN);
        QFETCH(QString, wrongPIN);
        QFETCH(bool, keptAsIs);

        QJsonObject o = objectFrom(R"({"id":"00000000-0000-4000-8000-000000000001","name":"Ev"})");
        o.insert("pinCode", stored);
        const auto decoded = TVProfile::fromJson(o);
        QVERIFY(decoded);
        // The second way in: the same stored text set as a plain field and passed through make,
        // which must treat it just as fromJson does.
        TVProfile fields;
        fields.id = uuid(1);
        fields.name = "Ev";
        fields.pinCode = stored;
        const TVProfile made = TVProfile::make(fields);

        for (const TVProfile &p : {*decoded, made}) {
            QCOMPARE(p.isPINProtected(), isProtected);
            if (!isProtected) {
                QVERIFY(!p.pinCode);
                // With no PIN set, verifyPIN answers false even for a null text. Callers need
                // isPINProtected to tell an open profile from a wrong entry.
                QVERIFY(!p.verifyPIN(QString()));
                continue;
            }
            QVERIFY(TVPinHash::isHashText(*p.pinCode));
            QVERIFY(p.pinCode->startsWith(pinPrefix));
            // An existing hash has to stay byte for byte the same; hashing it again would turn the
            // hash text into the PIN and shut out the real one.
            QCOMPARE(*p.pinCode == stored, keptAsIs);
            QVERIFY(p.verifyPIN(rightPIN));
            QVERIFY(!p.verifyPIN(wrongPIN));
            const QJsonObject written = p.toJson();
            // Writing must not hash a second time, so the JSON carries exactly the value held in
            // memory.
            QCOMPARE(written.value("pinCode").toString(), *p.pinCode);
        }
        // A kept hash is equal on both sides and an unprotected profile has no pinCode to
        // dereference, so neither can take part in this comparison.
        if (isProtected && !keptAsIs)
            QVERIFY(*decoded->pinCode != made.pinCode); // a fresh salt for every hash
    }

    void clearPINAssignedLaterIsHashedWhenWritten()
    {
        TVProfile p = TVProfile::make({.id = uuid(1), .name = "Ev"});
        p.pinCode = "2468"; // bypassing setPIN
        // toJson is the last barrier: a clear PIN put straight into the field is hashed on the way
        // out, so the file holds a hash even when setPIN was not used.
        const QJsonObject written = p.toJson();
        const QString text = written.value("pinCode").toString();
        QVERIFY(text.startsWith(pinPrefix));
        // Searches the whole serialised text, so the digits may not turn up under another key
        // either.
        QVERIFY(!QJsonDocument(written).toJson().contains("2468"));
        const auto back = TVProfile::fromJson(written);
        QVERIFY(back && back->verifyPIN("2468") && !back->verifyPIN("2469"));

        // setPIN hashes at once, without waiting for a write, and a null text removes the lock
        // instead of storing a hash of nothing.
        p.setPIN("1357");
        QVERIFY(p.pinCode->startsWith(pinPrefix));
        QVERIFY(p.verifyPIN("1357"));
        p.setPIN(QString());
        QVERIFY(!p.pinCode && !p.isPINProtected());
    }

    void pinHashTextsAreValidatedStrictly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isHash");
        // Salt and key are those of hashOf4821, so the rows built from them differ from a valid
        // text in just one field.
        const QString salt = "AQIDBAUGBwgJCgsMDQ4PEA==";
        const QString key = "eE0vqgRpTmpr5cOLb/b+J1ShyYrprtXp5rp4+z//i/k=";
        QTest::newRow("well formed") << hashOf4821 << true;
        QTest::newRow("other scheme") << "pbkdf2-sha1$1000$" + salt + "$" + key << false;
        // A plus sign is refused although the number behind it would be acceptable; the count has
        // to be written in plain digits.
        QTest::newRow("signed count") << "pbkdf2-sha256$+1000$" + salt + "$" + key << false;
        // The count has an upper limit as well as a lower one. Verifying repeats the work the text
        // asks for, so a huge number in a file could stall the program.
        QTest::newRow("huge count") << "pbkdf2-sha256$999999999$" + salt + "$" + key << false;
        // AQID is valid Base64 but decodes to 3 bytes, where the key needs 32.
        QTest::newRow("short key") << "pbkdf2-sha256$1000$" + salt + "$AQID" << false;
        // Forty good characters plus four make 44, the length of a real key, so the text length
        // alone does not give the fault away.
        QTest::newRow("bad base64") << "pbkdf2-sha256$1000$" + salt + "$" + key.left(40) + "!!!=" << false;
        QTest::newRow("extra field") << hashOf4821 + "$x" << false;
        QTest::newRow("digits") << "4821" << false;
    }

    void pinHashTextsAreValidatedStrictly()
    {
        QFETCH(QString, text);
        QFETCH(bool, isHash);
        QCOMPARE(TVPinHash::isHashText(text), isHash);
        // protectedValue returns a text unchanged just when isHashText accepts it; the other rows
        // come back as a new hash. If the two disagreed, a PIN could be stored in clear or hashed
        // twice.
        QCOMPARE(TVPinHash::protectedValue(text) == text, isHash);
    }

    void snapshotFromRequiredKeysTakesDefaults()
    {
        // Only the profile list and the active id are given here. Settings missing from the object
        // equal TVComfortSettings::defaults(), lists are empty and optional texts unset.
        const auto s = TVLibrarySnapshot::fromJson(objectFrom(
            R"({"profiles":[{"id":"00000000-0000-4000-8000-000000000001","name":"Ev"}],"activeProfileID":"00000000-0000-4000-8000-000000000001"})"));
        QVERIFY(s);
        QCOMPARE(s->profiles.size(), 1);
        QCOMPARE(s->activeProfileID, uuid(1));
        QCOMPARE(s->settings, TVComfortSettings::defaults());
        QVERIFY(s->watchedVideoIDs.isEmpty() && s->dislikedVideoIDs.isEmpty() && s->favoritePrograms.isEmpty());
        QVERIFY(s->mosaicPresets.isEmpty() && s->scheduleRules.isEmpty() && s->scheduledRecordings.isEmpty());
        QVERIFY(s->savedNotes.isEmpty() && s->worldFavoriteChannelIDs.isEmpty() && s->customCatalogSources.isEmpty());
        QVERIFY(!s->xmltvURLString && !s->syncFolderPath && !s->quenvarisCatalogURL);
    }

    void snapshotDecodingFailures_data()
    {
        // Each row replaces or removes one top-level key of the full fixture, leaving the other
        // keys valid.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value"); // undefined: the key is removed

        QTest::newRow("no activeProfileID") << "activeProfileID" << QJsonValue(QJsonValue::Undefined);
        // A null for a required key fails just like a missing one.
        QTest::newRow("null activeProfileID") << "activeProfileID" << QJsonValue(QJsonValue::Null);
        QTest::newRow("no profiles") << "profiles" << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("profiles an object") << "profiles" << QJsonValue(QJsonObject());
        QTest::newRow("profile without name")
            << "profiles" << QJsonValue(QJsonArray{QJsonObject{{"id", "00000000-0000-4000-8000-000000000001"}}});
        QTest::newRow("settings with unknown profile")
            << "settings" << QJsonValue(QJsonObject{{"performanceProfile", "turbo"}});
        // One element of the wrong type rejects the list, and with it the library; the valid "a"
        // is not kept on its own.
        QTest::newRow("watched ids with a number") << "watchedVideoIDs" << QJsonValue(QJsonArray{"a", 1});
        QTest::newRow("favourite without title")
            << "favoritePrograms" << QJsonValue(QJsonArray{QJsonObject{{"id", "x"}}});
        // The records in this and the following rows lack one field, to show that these fields
        // have no default.
        QTest::newRow("preset without accent")
            << "mosaicPresets"
            << QJsonValue(QJsonArray{QJsonObject{{"id", "00000000-0000-4000-8000-000000000009"}, {"name", "M"},
                                                 {"layout", "dual"}, {"channelIDs", QJsonArray()}}});
        QTest::newRow("rule without isEnabled")
            << "scheduleRules"
            << QJsonValue(QJsonArray{QJsonObject{{"id", "00000000-0000-4000-8000-000000000009"}, {"hour", 7},
                                                 {"minute", 0}, {"targetProfileID", "00000000-0000-4000-8000-000000000001"},
                                                 {"enableRadioMode", false}}});
        QTest::newRow("recording without duration")
            << "scheduledRecordings"
            << QJsonValue(QJsonArray{QJsonObject{{"id", "00000000-0000-4000-8000-000000000009"}, {"hour", 7},
                                                 {"minute", 0}, {"channelID", "00000000-0000-4000-8000-000000000001"},
                                                 {"channelName", "C"}, {"isEnabled", true}}});
        // Starts from a real note of the fixture so that createdAt is the one thing wrong with it.
        // The two rows copy the note at different moments: first with milliseconds, then with a
        // date that has no time.
        QJsonObject note = fixtureObject().value("savedNotes").toArray().first().toObject();
        note.insert("createdAt", "2026-02-14T20:30:00.250Z");
        QTest::newRow("note with fractional seconds") << "savedNotes" << QJsonValue(QJsonArray{note});
        note.insert("createdAt", "2026-02-14");
        QTest::newRow("note with a bare date") << "savedNotes" << QJsonValue(QJsonArray{note});
        QTest::newRow("source without name")
            << "customCatalogSources"
            << QJsonValue(QJsonArray{QJsonObject{{"id", "00000000-0000-4000-8000-000000000009"}, {"urlString", "u"},
                                                 {"isEnabled", true}, {"lastChannelCount", 0}}});
        // The key may be absent, as the defaults test shows, but when present it must hold a text.
        QTest::newRow("sync folder a number") << "syncFolderPath" << QJsonValue(5);
    }

    void snapshotDecodingFailures()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QJsonObject o = fixtureObject();
        // Shows that the starting point is valid, so the failure below comes from the changed key.
        QVERIFY(TVLibrarySnapshot::fromJson(o)); // the unmodified fixture decodes
        if (value.isUndefined())
            o.remove(key);
        else
            o.insert(key, value);
        QString error;
        QVERIFY(!TVLibrarySnapshot::fromJson(o, &error));
        QVERIFY2(!error.isEmpty(), "a failure names its reason");
    }

    // Every record kind of the fixture survives decode -> encode; only the legacy
    // clear PIN of the second profile comes back as a hash.
    void fullFixtureDecodesAndEncodesLosslessly()
    {
        const QJsonObject fixture = fixtureObject();
        const auto s = TVLibrarySnapshot::fromJson(fixture);
        QVERIFY(s);
        QCOMPARE(s->profiles.size(), 2);
        QCOMPARE(s->profiles[0].channels.size(), 2);
        // The zone is part of the check: the stored time has to be read as UTC, not as local time.
        QCOMPARE(s->profiles[0].channels[0].lastRefreshedAt, QDateTime(QDate(2026, 3, 1), QTime(9, 15, 2), Qt::UTC));
        QVERIFY(s->profiles[0].verifyPIN("4821"));
        QVERIFY(s->profiles[1].verifyPIN("7390"));

        QJsonObject encoded = s->toJson();
        QJsonArray profiles = encoded.value("profiles").toArray();
        QJsonObject second = profiles[1].toObject();
        QVERIFY(second.value("pinCode").toString().startsWith(pinPrefix));
        // The new hash has a random salt and cannot be predicted, so the clear PIN is put back
        // before comparing. Qt's JSON getters return copies, hence the way back: object into
        // array, array into the library.
        second.insert("pinCode", "7390");
        profiles[1] = second;
        encoded.insert("profiles", profiles);
        // Compares the whole tree, so a lost key, an added default or a changed number format
        // would show up here.
        QCOMPARE(encoded, fixture);

        // Decoding what was written gives the same library again (the hash is kept).
        const auto again = TVLibrarySnapshot::fromJson(s->toJson());
        QVERIFY(again);
        // Equality holds because a PIN that is already a hash is kept; a second hashing would
        // bring a new salt and make the two differ.
        QCOMPARE(*again, *s);
    }

    void cleanDefaultLibrary()
    {
        const TVLibrarySnapshot a = TVLibrarySnapshot::cleanDefault();
        const TVLibrarySnapshot b = TVLibrarySnapshot::cleanDefault();
        QCOMPARE(a.profiles.size(), 1);
        // The profile id is made anew for each default library, so code must not rely on a fixed
        // one.
        QVERIFY(a.profiles[0].id != b.profiles[0].id);
        QCOMPARE(a.activeProfileID, a.profiles[0].id);
        QCOMPARE(a.profiles[0].name, QStringLiteral("Main TV"));
        QCOMPARE(a.profiles[0].iconName, QStringLiteral("sparkles.tv.fill"));
        QCOMPARE(a.profiles[0].accentHex, QStringLiteral("#7CA4FF"));
        QVERIFY(a.profiles[0].channels.isEmpty() && !a.profiles[0].pinCode);

        const QJsonObject o = a.toJson();
        QStringList keys = o.keys();
        // QJsonObject::keys returns sorted names, so the expected list is alphabetical. Unset
        // optionals such as syncFolderPath and xmltvURLString are left out of the file rather than
        // written as null.
        QCOMPARE(keys, (QStringList{"activeProfileID", "customCatalogSources", "dislikedVideoIDs", "favoritePrograms",
                                    "mosaicPresets", "profiles", "savedNotes", "scheduleRules", "scheduledRecordings",
                                    "settings", "watchedVideoIDs", "worldFavoriteChannelIDs"}));
        // The same rule for profiles: without a PIN, an active or a last channel, those keys are
        // not written.
        QCOMPARE(o.value("profiles").toArray().first().toObject().keys(),
                 (QStringList{"accentHex", "channels", "iconName", "id", "name"}));
        QCOMPARE(o.value("activeProfileID").toString(), NimbJson::uuidText(a.activeProfileID));
        // Ids are written in upper case; a lower-case letter would make the two sides differ.
        QVERIFY(o.value("activeProfileID").toString().toUpper() == o.value("activeProfileID").toString());

        // The default name follows the language in force when the library is made. English is
        // restored before the comparison, so that a failure there does not leave Turkish set for
        // the tests after it.
        NimbLanguage::setCurrent(NimbLanguage::tr);
        const QString turkish = TVLibrarySnapshot::cleanDefault().profiles[0].name;
        NimbLanguage::setCurrent(NimbLanguage::en);
        QCOMPARE(turkish, QStringLiteral("Ana TV"));
    }

    void internetDateTimes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("utc") << "2026-03-01T09:15:02Z" << true;
        QTest::newRow("offset") << "2026-03-01T12:15:02+03:00" << true;
        // Rejected even though the fraction is zero and the instant is the same as in the first
        // row: the form decides, not the value.
        QTest::newRow("milliseconds") << "2026-03-01T09:15:02.000Z" << false;
        QTest::newRow("no zone") << "2026-03-01T09:15:02" << false;
        QTest::newRow("bare date") << "2026-03-01" << false;
        QTest::newRow("lower-case z") << "2026-03-01T09:15:02z" << false;
        QTest::newRow("blank separator") << "2026-03-01 09:15:02Z" << false;
        // The shape is right but there is no such month, so matching the pattern of digits and
        // separators is not enough.
        QTest::newRow("month 13") << "2026-13-01T09:15:02Z" << false;
        QTest::newRow("offset without colon") << "2026-03-01T12:15:02+0300" << false;
        // Unicode counts these as decimal digits, so a check based on character class would let
        // them through; the year must use ASCII digits.
        QTest::newRow("arabic-indic digits") << QString::fromUtf8("٢٠٢٦-03-01T09:15:02Z") << false;
    }

    void internetDateTimes()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QCOMPARE(TVLibraryDates::isInternetDateTime(text), accepted);
    }

    void historiesKeepInsertionOrderAndDropTheOldest_data()
    {
        // Histories run from oldest to newest, so the front is what a cap removes.
        QTest::addColumn<QStringList>("history");
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("cap");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("append") << QStringList{"a", "b"} << "c" << 5 << QStringList{"a", "b", "c"};
        QTest::newRow("cap drops oldest") << QStringList{"a", "b", "c"} << "d" << 3 << QStringList{"b", "c", "d"};
        QTest::newRow("again moves to newest") << QStringList{"a", "b", "c"} << "a" << 3 << QStringList{"b", "c", "a"};
        // Both copies of "a" are removed, leaving "x", and then "a" is added once at the end.
        QTest::newRow("duplicates from a file collapse") << QStringList{"a", "x", "a"} << "a" << 5 << QStringList{"x", "a"};
        // Adding "e" makes five entries, and a cap of 2 drops three from the front in one call,
        // leaving "d" and "e".
        QTest::newRow("over-long history shrinks") << QStringList{"a", "b", "c", "d"} << "e" << 2 << QStringList{"d", "e"};
        // A cap of zero leaves nothing, not even the id just recorded.
        QTest::newRow("cap zero") << QStringList{"a"} << "b" << 0 << QStringList{};
    }

    void historiesKeepInsertionOrderAndDropTheOldest()
    {
        QFETCH(QStringList, history);
        QFETCH(QString, id);
        QFETCH(int, cap);
        QFETCH(QStringList, expected);
        // Changes the list in place; history is this row's own copy, so the table is unaffected.
        TVLibrarySnapshot::recordHistoryID(history, id, cap);
        QCOMPARE(history, expected);
    }

    void limitedForSavingKeepsTheNewestHistory()
    {
        // The cap of 10000 used while recording is far above 450, so nothing is trimmed until
        // limitedForSaving applies its own limits.
        TVLibrarySnapshot s = TVLibrarySnapshot::cleanDefault();
        for (int i = 0; i < 450; ++i)
            TVLibrarySnapshot::recordHistoryID(s.watchedVideoIDs, QStringLiteral("w%1").arg(i), 10000);
        for (int i = 0; i < 320; ++i)
            s.dislikedVideoIDs << QStringLiteral("d%1").arg(i);
        for (int i = 0; i < 210; ++i)
            s.favoritePrograms << TVProgram::make({.id = QStringLiteral("f%1").arg(i), .title = "T"});
        s.worldFavoriteChannelIDs = {"b.tr", "a.uk", "c.de"};
        const TVLibrarySnapshot limited = s.limitedForSaving();
        QCOMPARE(limited.watchedVideoIDs.size(), 400);
        // 450 entries with room for 400 lose the oldest 50, w0 to w49. In the same way 320
        // disliked ids with room for 300 start at d20.
        QCOMPARE(limited.watchedVideoIDs.first(), QStringLiteral("w50"));
        QCOMPARE(limited.watchedVideoIDs.last(), QStringLiteral("w449"));
        QCOMPARE(limited.dislikedVideoIDs.size(), 300);
        QCOMPARE(limited.dislikedVideoIDs.first(), QStringLiteral("d20"));
        QCOMPARE(limited.favoritePrograms.size(), 200);
        // Favourites are cut at the other end: the first 200 stay and f200 to f209 go, so f0 is
        // still in front.
        QCOMPARE(limited.favoritePrograms.first().id, QStringLiteral("f0"));
        // These ids come back sorted, so their order in the saved file does not depend on the
        // order in which they were added.
        QCOMPARE(limited.worldFavoriteChannelIDs, (QStringList{"a.uk", "b.tr", "c.de"}));
        QCOMPARE(limited.profiles, s.profiles);
    }
};

NIMB_TEST_GUILESS_MAIN(TestTVProfile)
#include "tst_tv_profile.moc"
