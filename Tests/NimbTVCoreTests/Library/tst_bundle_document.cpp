/*
 * Checks how a channel pack is written, read back and merged into a library. Libraries built in
 * code or taken from the shared fixture go through forExport and encodeJSON, and the bytes return
 * through decodeJSON or readFile, where damaged packs must give a set error kind and key, and
 * overlong or unprintable text must be cleaned. The merge tests pass existing and incoming records
 * to merge and compare the resulting lists and the counts of additions. Many packs come from one
 * helper that makes a valid pack and changes a single top-level key, so a failure can be traced to
 * that key.
 */
#include "LibraryFileChecks.h"
#include "LibraryTestData.h"
#include "NimbOutsideText.h"
#include "NimbTVBundleDocument.h"
#include "NimbTestMain.h"
#include "NimbJson.h"
#include "TVGuideHelper.h"
#include "TVPinHash.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

using namespace LibraryTestData;

// Lets a list of profiles be a column type for the merge rows, both in addColumn and in QFETCH.
// The macro has to stand at global scope, which is why it comes before the unnamed namespace.
Q_DECLARE_METATYPE(QList<TVProfile>)

namespace {

// A whole second in UTC, so that it survives the text form unchanged; tests that need a fraction
// add it themselves.
const QDateTime exportTime(QDate(2026, 3, 1), QTime(9, 15, 2), Qt::UTC);

// Presets made here differ only in id and name, so two calls with the same arguments can be
// compared as equal and a merge result can be checked with fresh copies.
MultiviewMosaicPreset preset(int id, const QString &name)
{
    return MultiviewMosaicPreset::make(uuid(id), name, MultiviewLayout::dual, {uuid(1), uuid(2)}, "#FF8800");
}

// Rules differ only in id and time, which lets the merge test show which of the two decides
// whether a rule is a duplicate.
TVScheduleRule rule(int id, int hour, int minute)
{
    return TVScheduleRule::make(uuid(id), hour, minute, uuid(100), std::nullopt, false, true);
}

// "Name#id[channel:number channel:number]" per profile, joined by " | ".
QString describe(const QList<TVProfile> &profiles)
{
    // Ids are shortened to their last two characters, enough to tell the test ids apart: profile 1
    // named News with channels 11 and 12 numbered 1 and 2 gives "News#01[11:1 12:2]". List order
    // is kept, so a changed order shows up as well.
    QStringList out;
    for (const TVProfile &p : profiles) {
        QStringList channels;
        for (const TVChannel &c : p.channels)
            channels << QStringLiteral("%1:%2").arg(c.id.toString(QUuid::WithoutBraces).right(2)).arg(c.channelNumber);
        out << QStringLiteral("%1#%2[%3]").arg(p.name, p.id.toString(QUuid::WithoutBraces).right(2), channels.join(' '));
    }
    return out.join(" | ");
}

// Exports a small valid pack, parses it again and swaps one top-level value, leaving the other
// keys valid. A decoding error in a row built this way can therefore come only from the value put
// in.
QByteArray packWith(const QString &key, const QJsonValue &value)
{
    QJsonObject o = QJsonDocument::fromJson(
                        NimbTVBundleDocument::forExport({profile(1, "News", {channel(11, "A")})}, {preset(21, "Wall")},
                                                        {rule(31, 7, 0)}, exportTime)
                            .encodeJSON())
                        .object();
    // Undefined means the key is left out, while Null goes through insert and stays in the pack as
    // an explicit null. The decoding rows use both.
    if (value.isUndefined())
        o.remove(key);
    else
        o.insert(key, value);
    return QJsonDocument(o).toJson();
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// slot of the same name without that ending. Row columns and QFETCH names must match in both name
// and type.
class TestBundleDocument : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the other slots, so the language and the hashing cost set here hold for the
    // whole run.
    void initTestCase()
    {
        NimbLanguage::setCurrent(NimbLanguage::en);
        // PINs are hashed and verified in several tests; the lowest permitted iteration count
        // keeps that quick.
        TVPinHash::setDefaultIterations(TVPinHash::minimumIterations);
    }

    void encodesSortedAndDecodesBack()
    {
        const auto fixture = TVLibrarySnapshot::fromJson(fixtureObject());
        QVERIFY(fixture);
        // The extra 640 ms must be dropped by forExport itself, not just by the encoder. Otherwise
        // the comparison with exportTime, and the final one between decoded and original document,
        // would fail on the fraction.
        const NimbTVBundleDocument document = NimbTVBundleDocument::forExport(
            fixture->profiles, fixture->mosaicPresets, fixture->scheduleRules, exportTime.addMSecs(640));
        QCOMPARE(document.schemaVersion, 1);
        QCOMPARE(document.appName, QStringLiteral("NimbTV"));
        QCOMPARE(document.exportedAt, exportTime); // whole seconds

        const QByteArray bytes = document.encodeJSON();
        QCOMPARE(LibraryFileChecks::firstUnsortedObject(bytes), QString());
        QStringList topLevel;
        // Finds the top-level keys by indentation: exactly two spaces and then a quote, since
        // nested keys are indented further. In a line starting with appName the name begins at
        // index 3 and its closing quote is at 10, so 7 characters are taken. A change of indent
        // width in the encoder breaks this loop.
        for (const QByteArray &line : bytes.split('\n')) {
            if (line.startsWith("  \""))
                topLevel << QString::fromUtf8(line.mid(3, line.indexOf('"', 3) - 3));
        }
        QCOMPARE(topLevel, (QStringList{"appName", "exportedAt", "mosaicPresets", "profiles", "scheduleRules",
                                        "schemaVersion"}));
        // Pins the exact text of the date: UTC marked with Z, no fraction, and one space after the
        // colon.
        QVERIFY(bytes.contains("\"exportedAt\": \"2026-03-01T09:15:02Z\""));

        NimbTVBundleError error;
        const auto decoded = NimbTVBundleDocument::decodeJSON(bytes, &error);
        QVERIFY2(decoded, qPrintable(error.detail));
        QCOMPARE(*decoded, document);
    }

    // A PIN can reach a profile by three routes: setPIN, direct assignment to the field, and JSON
    // that holds it as clear text. After export all three must be hashes, and must still verify
    // against the original digits.
    void packsCarryNoClearPIN()
    {
        TVProfile locked = profile(1, "Kids");
        locked.setPIN("2468");
        TVProfile assigned = profile(2, "Late");
        assigned.pinCode = "1357"; // bypassing setPIN
        // Stands for a stored profile whose pinCode is still clear text; it has to load before it
        // can be exported.
        const auto legacy = TVProfile::fromJson(QJsonObject{{"id", NimbJson::uuidText(uuid(3))}, {"name", "Old"},
                                                            {"pinCode", "7390"}});
        QVERIFY(legacy);
        const QByteArray bytes = NimbTVBundleDocument::forExport({locked, assigned, *legacy}, {}, {}).encodeJSON();
        // The count guards the loop below: with no PINs found, the loop would pass without
        // checking anything.
        const QStringList pins = LibraryFileChecks::pinValues(bytes);
        QCOMPARE(pins.size(), 3);
        for (const QString &pin : pins)
            QVERIFY(TVPinHash::isHashText(pin));
        // The hashes are taken out before the search, because a hash text could contain one of
        // these four-digit runs by chance and fail the test for no reason.
        const QByteArray rest = LibraryFileChecks::withoutPinValues(bytes);
        for (const char *clear : {"2468", "1357", "7390"})
            QVERIFY2(!rest.contains(clear), clear);
        // Hashing must not cost the user the PIN, so the digits are verified after a full trip
        // through the bytes.
        const auto back = NimbTVBundleDocument::decodeJSON(bytes);
        QVERIFY(back);
        QVERIFY(back->profiles[0].verifyPIN("2468"));
        QVERIFY(back->profiles[1].verifyPIN("1357"));
        QVERIFY(back->profiles[2].verifyPIN("7390"));
    }

    // The schema number and application name are carried through as found and are no ground for
    // refusing a pack, as long as their types are right.
    void otherSchemaAndApplicationAreAccepted()
    {
        QJsonObject o = QJsonDocument::fromJson(packWith("schemaVersion", 7)).object();
        o.insert("appName", "SomeOtherTV");
        const auto decoded = NimbTVBundleDocument::decodeJSON(QJsonDocument(o).toJson());
        QVERIFY(decoded);
        QCOMPARE(decoded->schemaVersion, 7);
        QCOMPARE(decoded->appName, QStringLiteral("SomeOtherTV"));
    }

    void decodingFailures_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("key");
        using K = NimbTVBundleError::Kind;

        // Six keys with two rows each: an absent key and an explicit null must be reported alike,
        // as a missing key named in the error.
        for (const char *key : {"schemaVersion", "exportedAt", "appName", "profiles", "mosaicPresets", "scheduleRules"}) {
            QTest::addRow("missing %s", key) << packWith(key, QJsonValue(QJsonValue::Undefined)) << int(K::missingKey) << key;
            QTest::addRow("null %s", key) << packWith(key, QJsonValue(QJsonValue::Null)) << int(K::missingKey) << key;
        }
        // The next three rows fail before any key is looked at, so the key stays empty. An array
        // is valid JSON but still counts as notJSON, because a pack must be an object.
        QTest::newRow("not JSON") << QByteArray("NimbTV pack") << int(K::notJSON) << "";
        QTest::newRow("JSON array") << QByteArray("[]") << int(K::notJSON) << "";
        QTest::newRow("empty") << QByteArray() << int(K::notJSON) << "";
        QTest::newRow("schema as text") << packWith("schemaVersion", "1") << int(K::wrongType) << "schemaVersion";
        // A number alone is not enough for the schema version: 1.5 is refused as a wrong type and
        // not rounded to a whole number.
        QTest::newRow("fractional schema") << packWith("schemaVersion", 1.5) << int(K::wrongType) << "schemaVersion";
        QTest::newRow("app name a number") << packWith("appName", 3) << int(K::wrongType) << "appName";
        QTest::newRow("profiles an object") << packWith("profiles", QJsonObject()) << int(K::wrongType) << "profiles";
        // Two kinds of date failure are kept apart: a value that is not text is wrongType, while
        // text that does not parse, including a date with fractional seconds, is invalidDate.
        QTest::newRow("date a number") << packWith("exportedAt", 1700000000) << int(K::wrongType) << "exportedAt";
        QTest::newRow("fractional seconds") << packWith("exportedAt", "2026-03-01T09:15:02.5Z") << int(K::invalidDate)
                                            << "exportedAt";
        QTest::newRow("not a date") << packWith("exportedAt", "yesterday") << int(K::invalidDate) << "exportedAt";
        // An error inside a record names the top-level list that holds it, here "profiles", and
        // not the field that was missing within the record.
        QTest::newRow("profile without name")
            << packWith("profiles", QJsonArray{QJsonObject{{"id", NimbJson::uuidText(uuid(1))}}}) << int(K::invalidRecord)
            << "profiles";
        QTest::newRow("profile not an object") << packWith("profiles", QJsonArray{1}) << int(K::invalidRecord) << "profiles";
        // The profile around the channel has its id and name, so the unknown health status is the
        // only thing left to object to. One bad channel makes the whole pack fail.
        QJsonObject badChannel = channel(11, "A").toJson();
        badChannel.insert("healthStatus", "zombie");
        QTest::newRow("unknown health status")
            << packWith("profiles", QJsonArray{QJsonObject{{"id", NimbJson::uuidText(uuid(1))}, {"name", "N"},
                                                           {"channels", QJsonArray{badChannel}}}})
            << int(K::invalidRecord) << "profiles";
        // A bad date deep inside a channel keeps the kind invalidDate and does not become
        // invalidRecord; only the key is that of the outer list.
        QJsonObject datedChannel = channel(11, "A").toJson();
        datedChannel.insert("lastRefreshedAt", "2026-03-01T09:15:02.100Z");
        QTest::newRow("channel date with fraction")
            << packWith("profiles", QJsonArray{QJsonObject{{"id", NimbJson::uuidText(uuid(1))}, {"name", "N"},
                                                           {"channels", QJsonArray{datedChannel}}}})
            << int(K::invalidDate) << "profiles";
        // accentHex is required in a preset: a pack without it is refused and no default colour is
        // filled in.
        QJsonObject presetWithoutAccent = preset(21, "Wall").toJson();
        presetWithoutAccent.remove("accentHex");
        QTest::newRow("preset without accent")
            << packWith("mosaicPresets", QJsonArray{presetWithoutAccent}) << int(K::invalidRecord) << "mosaicPresets";
        // The same holds for isEnabled: a rule that does not say whether it is on is not guessed
        // to be either.
        QJsonObject ruleWithoutSwitch = rule(31, 7, 0).toJson();
        ruleWithoutSwitch.remove("isEnabled");
        QTest::newRow("rule without isEnabled")
            << packWith("scheduleRules", QJsonArray{ruleWithoutSwitch}) << int(K::invalidRecord) << "scheduleRules";
    }

    void decodingFailures()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, kind);
        QFETCH(QString, key);
        NimbTVBundleError error;
        QVERIFY(!NimbTVBundleDocument::decodeJSON(bytes, &error));
        QCOMPARE(int(error.kind), kind);
        QCOMPARE(error.key, key);
        QVERIFY(!error.detail.isEmpty());
        const QString en = error.description(NimbLanguage::en);
        const QString tr = error.description(NimbLanguage::tr);
        // Comparing the two texts catches a message that was left untranslated.
        QVERIFY(!en.isEmpty() && !tr.isEmpty() && en != tr);
        // Rows with a key must name it in both languages; the notJSON rows have none to name.
        if (!key.isEmpty())
            QVERIFY(en.contains(key) && tr.contains(key));
    }

    // A file is looked at before it is read: what is wrong with it is said.
    void readingFiles_data()
    {
        // The word chooses what readingFiles puts on disk and is also the base of the file name.
        QTest::addColumn<QString>("what"); // "pack", "missing", "folder", "large", "unreadable", "broken"
        QTest::addColumn<int>("kind");     // -1: read
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("turkish");
        using K = NimbTVBundleError::Kind;
        QTest::newRow("a pack") << "pack" << -1 << "" << "";
        QTest::newRow("nothing there") << "missing" << int(K::fileMissing)
                                       << "The file does not exist or is not a regular file."
                                       << "Dosya yok ya da normal bir dosya değil.";
        QTest::newRow("a folder") << "folder" << int(K::fileMissing)
                                  << "The file does not exist or is not a regular file."
                                  << "Dosya yok ya da normal bir dosya değil.";
        // The figure in the message follows from the cap the test passes, 1024 * 1024 bytes.
        QTest::newRow("larger than the cap") << "large" << int(K::fileTooLarge) << "The file is larger than 1 MB."
                                             << "Dosya 1 MB'tan büyük.";
        QTest::newRow("no right to read") << "unreadable" << int(K::fileUnreadable) << "The file could not be read."
                                          << "Dosya okunamadı.";
        // The file itself is readable here, so the error found while decoding must come out of
        // readFile with its kind and key unchanged.
        QTest::newRow("not a pack") << "broken" << int(K::missingKey)
                                    << "The channel pack is incomplete: \"scheduleRules\" is missing."
                                    << "Kanal paketi eksik: \"scheduleRules\" bulunamadı.";
    }

    void readingFiles()
    {
        QFETCH(QString, what);
        QFETCH(int, kind);
        QFETCH(QString, english);
        QFETCH(QString, turkish);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(what + QStringLiteral(".nimbtv"));
        // Reports a failed open or a short write as false. The QFile is local to the lambda, so it
        // is flushed and closed on return, before readFile opens the same path.
        const auto write = [&](const QByteArray &bytes) {
            QFile file(path);
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        };
        // For "missing" none of the branches below matches and nothing is created. The "large"
        // file is this same pack followed by 1,048,576 spaces, which JSON allows after the root
        // object, so size is the only reason to refuse it.
        const QByteArray pack = packWith("profiles", QJsonArray{profile(1, "News", {channel(11, "A")}).toJson()});
        if (what == "pack")
            QVERIFY(write(pack));
        else if (what == "folder")
            QVERIFY(QDir().mkpath(path));
        else if (what == "large")
            QVERIFY(write(pack + QByteArray(1024 * 1024, ' ')));
        else if (what == "unreadable")
            QVERIFY(write(pack) && QFile::setPermissions(path, QFileDevice::WriteOwner));
        else if (what == "broken")
            QVERIFY(write(packWith("scheduleRules", QJsonValue(QJsonValue::Undefined))));
        // Some accounts, such as root, can read a file in spite of its permission bits, and then
        // the case cannot be set up. The trial open happens only for this row, as the first
        // condition stops the others.
        if (what == "unreadable" && QFile(path).open(QIODevice::ReadOnly))
            QSKIP("running as a user who reads every file");

        NimbTVBundleError error;
        const auto document = NimbTVBundleDocument::readFile(path, 1024 * 1024, &error);
        if (kind < 0) {
            QVERIFY(document);
            // value(0) gives a default record for an empty list, so a lost profile or channel
            // shows as a failed comparison and not as an out-of-range access.
            QCOMPARE(document->profiles.value(0).channels.value(0).name, QStringLiteral("A"));
            return;
        }
        QVERIFY(!document);
        QCOMPARE(int(error.kind), kind);
        QVERIFY(!error.detail.isEmpty());
        QCOMPARE(error.description(NimbLanguage::en), english);
        QCOMPARE(error.description(NimbLanguage::tr), turkish);
    }

    // Names from elsewhere: NUL and other control characters go, tabs and line
    // breaks become spaces; everything else of the channel stays.
    void channelNamesLoseControlCharacters_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        // The NUL is joined on as a QChar because one inside a C string literal would end the text
        // there.
        QTest::newRow("NUL inside") << QString("News") + QChar(0) + "24" << "News24";
        // Only the escape character and DEL go; the rest of the colour sequence is printable and
        // stays as ordinary text.
        QTest::newRow("escape and DEL") << QString("A") + QChar(0x1B) + "[31mB" + QChar(0x7F) << "A[31mB";
        QTest::newRow("C1 control") << QString("Kanal") + QChar(0x9B) + " D" << "Kanal D";
        QTest::newRow("tab and line break") << "Spor\tHaber\nCanlı" << "Spor Haber Canlı";
        // Once the controls are gone, the spaces at the ends are trimmed too. The next row shows
        // that a name with nothing to clean keeps its outer spaces.
        QTest::newRow("controls at the ends") << QString(QChar(0)) + " Film " + QChar(7) << "Film";
        QTest::newRow("clean name untouched, spaces and all") << "  Plain  " << "  Plain  ";
        QTest::newRow("other scripts and marks kept") << QString::fromUtf8("Ελλάδα ‎الأولى") << QString::fromUtf8("Ελλάδα ‎الأولى");
        // A name cannot reverse or hide the names drawn beside it.
        QTest::newRow("bidi override and isolate")
            << QString(QChar(0x202E)) + "VT 1 sweN" + QChar(0x2066) + QChar(0x2069) << "VT 1 sweN";
        // Zero-width characters vanish without leaving a space, so the word closes up again,
        // unlike with tabs and line breaks.
        QTest::newRow("zero-width characters") << QString("K") + QChar(0x200B) + "anal" + QChar(0x200D) + QChar(0xFEFF)
                                               << "Kanal";
        // U+2028 between the words becomes a space; the space that U+2029 would leave at the end
        // is trimmed.
        QTest::newRow("line and paragraph separators") << QString("Spor") + QChar(0x2028) + "Haber" + QChar(0x2029)
                                                       << "Spor Haber";
    }

    void channelNamesLoseControlCharacters()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        TVChannel incoming = channel(11, "placeholder");
        incoming.name = name;
        // The name is put into the pack uncleaned, so the cleaning under test is the one done
        // while decoding.
        const QByteArray bytes = packWith("profiles", QJsonArray{profile(1, "News", {incoming}).toJson()});
        const auto document = NimbTVBundleDocument::decodeJSON(bytes);
        QVERIFY(document);
        const TVChannel decoded = document->profiles.value(0).channels.value(0);
        QCOMPARE(decoded.name, expected);
        // With the original name put back, one comparison covers the remaining fields and shows
        // that cleaning touched nothing else.
        TVChannel rest = decoded;
        rest.name = incoming.name;
        QCOMPARE(rest, incoming);
    }

    // A name that cleaning leaves empty falls back to the name of its channel's
    // address, or, for a profile, to the pack's file name.
    void namesLeftEmptyFallBack_data()
    {
        QTest::addColumn<QString>("fileName"); // empty: decoded from bytes
        QTest::addColumn<QString>("profileName");
        QTest::addColumn<QString>("channelAddress");
        QTest::addColumn<QString>("expectedProfile");
        QTest::addColumn<QString>("expectedChannel");

        // Three characters that cleaning removes entirely, so a name made of them ends up empty
        // and not as a space.
        const QString controls = QString(QChar(1)) + QChar(0x202E) + QChar(0x200B);
        // The last path part, index.m3u8, says nothing about the channel, so the folder before it
        // supplies "news". The profile takes the file name without its extension.
        QTest::newRow("from a file") << "Evening Pack.nimbtv" << controls
                                     << "https://cdn.example.invalid/live/news/index.m3u8"
                                     << "Evening Pack"
                                     << "news";
        // Bytes alone have no file name, so the profile gets the fixed name "NimbTV-Pack";
        // sport.m3u8 gives "sport".
        QTest::newRow("from bytes") << QString() << controls << "https://cdn.example.invalid/sport.m3u8"
                                    << "NimbTV-Pack" << "sport";
        // With nothing after the slash, the host is the last resort for the channel. The profile
        // name survives cleaning and must not be replaced by the file name.
        QTest::newRow("an address without a name of its own")
            << "Evening Pack.nimbtv" << "Kept" << "https://cdn.example.invalid/" << "Kept" << "cdn.example.invalid";
    }

    void namesLeftEmptyFallBack()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, profileName);
        QFETCH(QString, channelAddress);
        QFETCH(QString, expectedProfile);
        QFETCH(QString, expectedChannel);
        // In all rows the channel name consists only of removed characters, so the expected
        // channel name can come only from the address.
        const TVChannel incoming = channel(11, QString(QChar(0)) + QChar(0x200B), TVChannelSourceKind::iptvStream,
                                           channelAddress);
        const QByteArray bytes
            = packWith("profiles", QJsonArray{profile(1, profileName, {incoming}).toJson()});
        std::optional<NimbTVBundleDocument> document;
        if (fileName.isEmpty()) {
            document = NimbTVBundleDocument::decodeJSON(bytes);
        } else {
            // The folder is deleted at the end of this block; that is fine because readFile has
            // returned the document by then. The file must be closed first so that its buffered
            // bytes are on disk.
            QTemporaryDir folder;
            QVERIFY(folder.isValid());
            QFile file(folder.filePath(fileName));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
            file.close();
            document = NimbTVBundleDocument::readFile(file.fileName(), 1 << 20);
        }
        QVERIFY(document);
        QCOMPARE(document->profiles.value(0).name, expectedProfile);
        QCOMPARE(document->profiles.value(0).channels.value(0).name, expectedChannel);
    }

    // A pack is cut to the limits no real source needs, and says how much it cut.
    void overlongTextsAreCutAndCounted()
    {
        const qsizetype name = NimbOutsideText::maxNameLength;
        // Longer than the address limit by the 28 characters in front of the filler.
        const QString longAddress = "https://cdn.example.invalid/" + QString(NimbOutsideText::maxAddressLength, u'a');
        // Far beyond the limit, yet it still counts as one cut: the count is per text and not per
        // character. The other names are one character over, the smallest excess that must be
        // noticed.
        TVChannel incoming = channel(11, QString(4 * 1024 * 1024, u'n'));
        incoming.categoryGroup = QString(name + 1, u'g');
        incoming.epgChannelID = QString(name + 1, u'i');
        incoming.logoURLString = longAddress;
        incoming.backupStreamURLStrings = { longAddress, "https://cdn.example.invalid/backup.m3u8" };
        incoming.httpHeaders = { { "User-Agent", QString(NimbOutsideText::maxAddressLength + 1, u'u') },
                                 { "Referer", "https://cdn.example.invalid/" } };
        TVProgram program = incoming.programs.value(0);
        program.id = "p1";
        program.title = QString(name + 1, u't');
        program.thumbnailURLString = longAddress;
        incoming.programs = { program };
        // Here the overlong text is the channel's own address, without which it cannot play, so
        // the channel is dropped whole.
        const TVChannel withLongAddress = channel(12, "Long address", TVChannelSourceKind::iptvStream, longAddress);
        TVProfile longProfile = profile(1, QString(name + 1, u'p'), {incoming, withLongAddress});
        // Points at the channel that will be dropped, to check that no reference to it is left
        // behind.
        longProfile.activeChannelID = withLongAddress.id;
        const MultiviewMosaicPreset longPreset = preset(3, QString(name + 1, u'm'));
        // packWith changes one key only, so the preset list is inserted in a second step.
        QJsonObject root = QJsonDocument::fromJson(packWith("profiles", QJsonArray{longProfile.toJson()})).object();
        root.insert("mosaicPresets", QJsonArray{longPreset.toJson()});

        // Starts at -1 so that a count that was never written cannot pass for a result.
        qint64 cut = -1;
        const auto document = NimbTVBundleDocument::decodeJSON(QJsonDocument(root).toJson(), nullptr, QString(), &cut);
        QVERIFY(document);
        const TVProfile decoded = document->profiles.value(0);
        const TVChannel decodedChannel = decoded.channels.value(0);
        QCOMPARE(decoded.name, QString(name, u'p'));
        // A channel whose address is longer than any real one is left out, and
        // the profile no longer remembers it.
        QCOMPARE(decoded.channels.size(), 1);
        QCOMPARE(decoded.activeChannelID, std::optional<QUuid>());
        QCOMPARE(decodedChannel.name, QString(name, u'n'));
        QCOMPARE(decodedChannel.categoryGroup, QString(name, u'g'));
        QCOMPARE(decodedChannel.epgChannelID, std::optional<QString>(QString(name, u'i')));
        // Names are shortened, but addresses and header values over the limit are removed, since a
        // shortened one would be a different value. Entries beside them that fit, such as the
        // second backup and the Referer, stay.
        QCOMPARE(decodedChannel.logoURLString, std::optional<QString>());
        QCOMPARE(decodedChannel.backupStreamURLStrings, QStringList{"https://cdn.example.invalid/backup.m3u8"});
        QCOMPARE(decodedChannel.httpHeaders, (QMap<QString, QString>{{"Referer", "https://cdn.example.invalid/"}}));
        QCOMPARE(decodedChannel.programs.value(0).title, QString(name, u't'));
        QCOMPARE(decodedChannel.programs.value(0).thumbnailURLString, std::optional<QString>());
        QCOMPARE(document->mosaicPresets.value(0).name, QString(name, u'm'));
        // profile, channel left out, channel name, group, guide id, logo, backup,
        // header, title, thumbnail, preset
        QCOMPARE(cut, qint64(11));
    }

    void mergeProfiles_data()
    {
        using K = TVChannelSourceKind;
        QTest::addColumn<QList<TVProfile>>("existing");
        QTest::addColumn<QList<TVProfile>>("incoming");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("addedProfiles");
        QTest::addColumn<int>("addedChannels");

        // A new profile is taken over with its own channel numbers, 4 and 9, and its channels
        // count as added.
        QTest::newRow("into an empty library")
            << QList<TVProfile>{}
            << QList<TVProfile>{profile(1, "News", {channel(11, "A", K::iptvStream, {}, 4), channel(12, "B", K::iptvStream, {}, 9)}),
                                profile(2, "Kids", {channel(13, "C")})}
            << "News#01[11:4 12:9] | Kids#02[13:1]" << 2 << 3;
        QTest::newRow("name differs only in case")
            << QList<TVProfile>{profile(1, "News", {channel(11, "A")})}
            << QList<TVProfile>{profile(2, "news", {channel(12, "B")})}
            << "News#01[11:1 12:2]" << 0 << 1;
        // An equal id is enough for a match even when the names differ; the existing name wins and
        // the channel is added after the present ones.
        QTest::newRow("same id, other name")
            << QList<TVProfile>{profile(1, "News", {channel(11, "A")})}
            << QList<TVProfile>{profile(1, "Haberler", {channel(12, "B")})}
            << "News#01[11:1 12:2]" << 0 << 1;
        // Channel 12 is already there, so nothing is added, but the matched profile is still
        // numbered afresh: 5, 9, 12 become 1, 2, 3.
        QTest::newRow("renumbered even when nothing is added")
            << QList<TVProfile>{profile(1, "News", {channel(11, "A", K::iptvStream, {}, 5), channel(12, "B", K::iptvStream, {}, 9),
                                                    channel(13, "C", K::iptvStream, {}, 12)})}
            << QList<TVProfile>{profile(1, "News", {channel(12, "B")})}
            << "News#01[11:1 12:2 13:3]" << 0 << 0;
        // The ids differ, so only the kind together with the address, compared without regard to
        // case, can mark this channel as a duplicate.
        QTest::newRow("same kind and address in other case is a duplicate")
            << QList<TVProfile>{profile(1, "News", {channel(11, "A", K::iptvStream, "https://TV.example.invalid/Live.m3u8")})}
            << QList<TVProfile>{profile(1, "News", {channel(12, "A2", K::iptvStream, "https://tv.example.invalid/live.M3U8")})}
            << "News#01[11:1]" << 0 << 0;
        QTest::newRow("same address under another kind is new")
            << QList<TVProfile>{profile(1, "News", {channel(11, "A", K::iptvStream, "https://tv.example.invalid/x")})}
            << QList<TVProfile>{profile(1, "News", {channel(12, "A2", K::twitchOrExternalLive, "https://tv.example.invalid/x")})}
            << "News#01[11:1 12:2]" << 0 << 1;
        // Ç and Ö must match ç and ö in both profile name and query. The dotted İ is the same on
        // both sides, so the row does not depend on how that letter folds.
        QTest::newRow("non-ASCII letters fold too")
            << QList<TVProfile>{profile(1, "ÇOCUK", {channel(11, "A", K::youtubeInterest, "ÇİZGİ FİLM ÖZEL")})}
            << QList<TVProfile>{profile(2, "çocuk", {channel(12, "B", K::youtubeInterest, "çİzgİ fİlm özel")})}
            << "ÇOCUK#01[11:1]" << 0 << 0;
        // The second profile is matched against the first, which was itself only just added. A
        // repeats an id and C repeats A's address, so only B joins it; the total is 2 channels, A
        // and B, and the merged profile is renumbered, turning A's 3 into 1.
        QTest::newRow("two incoming profiles with one name")
            << QList<TVProfile>{}
            << QList<TVProfile>{profile(1, "Music", {channel(11, "A", K::iptvStream, {}, 3)}),
                                profile(2, "MUSIC", {channel(11, "A"), channel(12, "B"), channel(13, "C", K::iptvStream, "https://tv.example.invalid/11.m3u8")})}
            << "Music#01[11:1 12:2]" << 1 << 2;
        // The second channel has another kind and address but repeats id 11, so it is dropped
        // against the one added a moment before.
        QTest::newRow("duplicates within one incoming list")
            << QList<TVProfile>{profile(1, "News")}
            << QList<TVProfile>{profile(1, "News", {channel(11, "A"), channel(11, "A again", K::localFolder, "/x")})}
            << "News#01[11:1]" << 0 << 1;
        // Renumbering is for matched profiles only: the new one keeps 7 and 3, in that order and
        // unsorted.
        QTest::newRow("unmatched profile keeps its numbers")
            << QList<TVProfile>{profile(1, "News", {channel(11, "A")})}
            << QList<TVProfile>{profile(2, "Sport", {channel(12, "B", K::iptvStream, {}, 7), channel(13, "C", K::iptvStream, {}, 3)})}
            << "News#01[11:1] | Sport#02[12:7 13:3]" << 1 << 2;
    }

    void mergeProfiles()
    {
        QFETCH(QList<TVProfile>, existing);
        QFETCH(QList<TVProfile>, incoming);
        QFETCH(QString, expected);
        QFETCH(int, addedProfiles);
        QFETCH(int, addedChannels);
        // A copy for the last check, which makes sure merge leaves the caller's list as it was.
        const QList<TVProfile> before = existing;
        NimbTVBundleDocument bundle;
        bundle.profiles = incoming;
        const NimbTVBundleMergeResult result = NimbTVBundleDocument::merge(bundle, existing, {}, {});
        QCOMPARE(describe(result.profiles), expected);
        QCOMPARE(result.addedProfiles, addedProfiles);
        QCOMPARE(result.addedChannels, addedChannels);
        QCOMPARE(existing, before);
    }

    void matchedProfileKeepsItsOwnSettings()
    {
        TVProfile mine = profile(1, "News", {channel(11, "A")});
        mine.iconName = "newspaper";
        mine.accentHex = "#112233";
        mine.activeChannelID = uuid(11);
        mine.setPIN("4821");
        TVProfile theirs = profile(2, "NEWS", {channel(12, "B")});
        theirs.iconName = "tv";
        theirs.accentHex = "#445566";
        theirs.activeChannelID = uuid(12);
        // Set only on the incoming side, to show that an unset value of the existing profile stays
        // unset and is not filled in from the pack.
        theirs.lastChannelID = uuid(12);
        theirs.setPIN("0000");
        NimbTVBundleDocument bundle;
        bundle.profiles = {theirs};
        const auto result = NimbTVBundleDocument::merge(bundle, {mine}, {}, {});
        QCOMPARE(result.profiles.size(), 1);
        const TVProfile &merged = result.profiles[0];
        QCOMPARE(merged.name, QStringLiteral("News"));
        QCOMPARE(merged.iconName, QStringLiteral("newspaper"));
        QCOMPARE(merged.accentHex, QStringLiteral("#112233"));
        QCOMPARE(merged.activeChannelID, uuid(11));
        QVERIFY(!merged.lastChannelID);
        // Compares the stored PIN text itself, so the profile keeps its own PIN and an imported
        // pack cannot replace it.
        QCOMPARE(merged.pinCode, mine.pinCode);
        QCOMPARE(merged.channels.size(), 2);
        // The expected channel is theirs with only its number changed, from its place as second in
        // the list, so the remaining fields are checked too.
        QCOMPARE(merged.channels[1], TVGuideHelper::renumbered({channel(11, "A"), theirs.channels[0]})[1]);
    }

    void mergePresetsAndRules()
    {
        NimbTVBundleDocument bundle;
        // Against the existing "Wall" with id 21, the first preset repeats the name in other case
        // and the second repeats the id; both are dropped and the existing name stays. Only 23 is
        // new.
        bundle.mosaicPresets = {preset(22, "wall"), preset(21, "Renamed"), preset(23, "Sport")};
        // For rules only the id counts. Rule 31 keeps its existing 7:00 and not the incoming 8:00,
        // and the second rule 32 is dropped because the first was added just before it.
        bundle.scheduleRules = {rule(31, 8, 0), rule(32, 7, 0), rule(32, 9, 9)};
        const auto result = NimbTVBundleDocument::merge(bundle, {}, {preset(21, "Wall")}, {rule(31, 7, 0)});
        QCOMPARE(result.mosaics, (QList<MultiviewMosaicPreset>{preset(21, "Wall"), preset(23, "Sport")}));
        // A new id at an existing time is added; a repeated id is not.
        QCOMPARE(result.rules, (QList<TVScheduleRule>{rule(31, 7, 0), rule(32, 7, 0)}));
        QCOMPARE(result.addedProfiles, 0);
        QCOMPARE(result.addedChannels, 0);
    }

    void mergingALibrarysOwnExportAddsNothing()
    {
        auto library = TVLibrarySnapshot::fromJson(fixtureObject());
        QVERIFY(library);
        // Numbers out of order, as a library can hold them after a direct assignment.
        library->profiles[0].channels[0].channelNumber = 5;
        library->profiles[0].channels[1].channelNumber = 9;
        // The export goes through bytes and back, so a field that changed on the way could make a
        // record look new and be added twice.
        const auto exported = NimbTVBundleDocument::decodeJSON(
            NimbTVBundleDocument::forExport(library->profiles, library->mosaicPresets, library->scheduleRules).encodeJSON());
        QVERIFY(exported);
        const auto result = NimbTVBundleDocument::merge(*exported, library->profiles, library->mosaicPresets,
                                                        library->scheduleRules);
        QCOMPARE(result.addedProfiles, 0);
        QCOMPARE(result.addedChannels, 0);
        QList<TVProfile> expected = library->profiles;
        // Each profile matches itself and is therefore renumbered, so the 5 and 9 set above cannot
        // come back unchanged. The expected list gets the same numbering before it is compared.
        for (TVProfile &p : expected)
            p.channels = TVGuideHelper::renumbered(p.channels);
        QCOMPARE(result.profiles, expected);
        QCOMPARE(result.mosaics, library->mosaicPresets);
        QCOMPARE(result.rules, library->scheduleRules);
    }
};

// The test class is declared in this source file and uses Q_OBJECT, so the moc output has to be
// included after it or the class would not link.
NIMB_TEST_GUILESS_MAIN(TestBundleDocument)
#include "tst_bundle_document.moc"
