/*
 * Checks how a saved phrase note is built, read from JSON and exported as Markdown or JSON. The
 * factory replaces unusable times with zero, while assignment and decoding keep them, so tests of
 * odd times assign the field after construction. Qt Test runs a _data slot first and then its
 * partner once per row; a row holds both the input and the expected result. The constants, the
 * defaults of note() and the fixture describe the same note, which lets decoded values be compared
 * with the constants.
 */
#include "NimbJson.h"
#include "NimbTestMain.h"
#include "TVSavedPhraseNote.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

#include <cmath>
#include <limits>

// Lets a list of notes travel through QVariant, which addColumn and QFETCH use for the Markdown
// rows. The macro specialises a Qt template, so it has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(QList<TVSavedPhraseNote>)

namespace {

const QUuid noteID("{0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9}");
// QDateTime compares instants, so this equals a decoded 09:15:02Z despite its +03:00 offset. The
// offset also means that the expected JSON is reached only if the export converts to UTC.
const QDateTime savedAt(QDate(2026, 3, 1), QTime(12, 15, 2), QTimeZone(3 * 3600)); // 09:15:02 UTC

// Texts default to empty so that a row names just the parts it needs. The seconds pass through the
// factory and are clamped there.
TVSavedPhraseNote note(double seconds, const QString &primary = {}, const QString &secondary = {},
                       const QString &comment = {}, const QString &link = {}, const QString &title = "Haberler",
                       const QString &channel = "TRT 1")
{
    return TVSavedPhraseNote::make(noteID, savedAt, channel, title, link, seconds, primary, secondary, comment);
}

// Holds the nine required keys, so one removed key or one patched value is the sole reason for a
// decoding failure. The factory would turn the negative time into 0; reading -12.5 back shows that
// the decoder does not.
const char *fixture = R"({"id":"0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9","createdAt":"2026-03-01T09:15:02Z",
    "channelName":"TRT 1","programTitle":"Haberler","programWatchURL":"","timestampSeconds":-12.5,
    "primaryText":"","secondaryText":"","userComment":""})";

} // namespace

class TestSavedPhraseNote : public QObject
{
    Q_OBJECT
private slots:
    void formattedTimestamp_data();
    void formattedTimestamp();
    void factoryClampsTimestamp_data();
    void factoryClampsTimestamp();
    void decoding_data();
    void decoding();
    void markdownExport_data();
    void markdownExport();
    void jsonExportAndReadBack();
    void jsonExportKeepsNonFiniteReadable();
    void unreadableNotesFiles_data();
    void unreadableNotesFiles();
};

// Fractions are dropped, minutes and seconds take two digits, and unpadded hours appear from 3600
// seconds on. For example, 3725 is 1 * 3600 + 2 * 60 + 5, hence 1:02:05.
void TestSavedPhraseNote::formattedTimestamp_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0.0 << "00:00";
    QTest::newRow("59.99 truncates") << 59.99 << "00:59";
    QTest::newRow("75.9") << 75.9 << "01:15";
    QTest::newRow("3599") << 3599.0 << "59:59";
    QTest::newRow("3600") << 3600.0 << "1:00:00";
    QTest::newRow("3725") << 3725.0 << "1:02:05";
    QTest::newRow("90000 unlimited hours") << 90000.0 << "25:00:00";
    QTest::newRow("negative after decoding") << -4.0 << "00:00";
    QTest::newRow("not a number") << std::nan("") << "00:00";
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << "00:00";
    // The expected text is the largest signed 64-bit count, 9223372036854775807 seconds. A huge
    // finite value therefore saturates, whereas infinity gives 00:00.
    QTest::newRow("beyond 64-bit") << 1e300 << "2562047788015215:30:07";
}

void TestSavedPhraseNote::formattedTimestamp()
{
    QFETCH(double, seconds);
    TVSavedPhraseNote n = note(0);
    n.timestampSeconds = seconds; // assigned: stored as is, like a decoded value
    QTEST(n.formattedTimestamp(), "text");
}

void TestSavedPhraseNote::factoryClampsTimestamp_data()
{
    QTest::addColumn<double>("given");
    QTest::addColumn<double>("stored");
    QTest::newRow("negative") << -4.0 << 0.0;
    QTest::newRow("not a number") << std::nan("") << 0.0;
    // Infinity becomes 0 too, not some largest time: the factory accepts finite values from 0
    // upwards and maps the rest to 0.
    QTest::newRow("plus infinity") << std::numeric_limits<double>::infinity() << 0.0;
    QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity() << 0.0;
    QTest::newRow("fraction kept") << 12.5 << 12.5;
}

void TestSavedPhraseNote::factoryClampsTimestamp()
{
    QFETCH(double, given);
    // Four different letters make swapped text arguments show up in the comparisons below.
    const TVSavedPhraseNote n = note(given, "a", "b", "c", "d");
    QTEST(n.timestampSeconds, "stored");
    QCOMPARE(n.primaryText, QString("a"));
    QCOMPARE(n.secondaryText, QString("b"));
    QCOMPARE(n.userComment, QString("c"));
    QCOMPARE(n.programWatchURL, QString("d"));
}

void TestSavedPhraseNote::decoding_data()
{
    QTest::addColumn<QString>("removeKey");
    QTest::addColumn<QByteArray>("patch");
    QTest::addColumn<QString>("failingKey"); // empty: decodes

    // An empty removeKey removes nothing, because the fixture has no key with an empty name. Empty
    // texts are valid values, unlike absent keys.
    QTest::newRow("complete, empty texts") << "" << QByteArray() << "";
    // The removed key doubles as failingKey, so the error has to name the very key that is absent.
    for (const char *key : {"id", "createdAt", "channelName", "programTitle", "programWatchURL", "timestampSeconds",
                            "primaryText", "secondaryText", "userComment"})
        QTest::addRow("missing %s", key) << key << QByteArray() << key;
    QTest::newRow("null comment is missing") << "" << QByteArray(R"({"userComment":null})") << "userComment";
    QTest::newRow("date not ISO") << "" << QByteArray(R"({"createdAt":"yesterday"})") << "createdAt";
    QTest::newRow("date as number") << "" << QByteArray(R"({"createdAt":794049302})") << "createdAt";
    // A number in quotes is not converted, nor is the 7 in the next row turned into a title: the
    // JSON type itself must match.
    QTest::newRow("timestamp as text") << "" << QByteArray(R"({"timestampSeconds":"75"})") << "timestampSeconds";
    QTest::newRow("title as number") << "" << QByteArray(R"({"programTitle":7})") << "programTitle";
}

void TestSavedPhraseNote::decoding()
{
    QFETCH(QString, removeKey);
    QFETCH(QByteArray, patch);
    QFETCH(QString, failingKey);
    QJsonObject object = *NimbJson::parseObject(fixture);
    object.remove(removeKey);
    if (!patch.isEmpty()) {
        const QJsonObject changes = *NimbJson::parseObject(patch);
        // Inserting under an existing key replaces its value, so a patch alters that one field and
        // leaves the rest of the fixture valid.
        for (auto it = changes.begin(); it != changes.end(); ++it)
            object.insert(it.key(), it.value());
    }
    QString error;
    const auto decoded = TVSavedPhraseNote::fromJson(object, &error);
    if (failingKey.isEmpty()) {
        QVERIFY2(decoded, qPrintable(error));
        QCOMPARE(decoded->id, noteID);
        QCOMPARE(decoded->createdAt, savedAt);
        QCOMPARE(decoded->timestampSeconds, -12.5); // no clamp on reading
    } else {
        QVERIFY(!decoded);
        // The wording of the message is left open; it just has to contain the name of the failing
        // key.
        QVERIFY2(error.contains(failingKey), qPrintable(error));
    }
}

void TestSavedPhraseNote::markdownExport_data()
{
    QTest::addColumn<QList<TVSavedPhraseNote>>("notes");
    QTest::addColumn<QString>("markdown");

    // Ends with a single line break. A note's block starts with another one, which makes the blank
    // line above its heading.
    const QString title = QString::fromUtf8("# NimbTV — Saved Phrases & Broadcast Notes\n");
    QTest::newRow("no notes") << QList<TVSavedPhraseNote>() << title;
    // Empty texts produce no lines at all, not empty quote or link lines.
    QTest::newRow("only the heading") << QList<TVSavedPhraseNote>{note(75.9)} << title + "\n## [01:15] Haberler (TRT 1)\n";
    QTest::newRow("every line in order")
        << QList<TVSavedPhraseNote>{note(3725, "Merhaba", "Hello", "güzel", "https://youtu.be/x?t=3725")}
        << title + "\n## [1:02:05] Haberler (TRT 1)\n> Merhaba\n> _Hello_\n- Note: güzel\n- Link: https://youtu.be/x?t=3725\n";
    QTest::newRow("link without quotes") << QList<TVSavedPhraseNote>{note(5, {}, {}, {}, "http://a")}
                                         << title + "\n## [00:05] Haberler (TRT 1)\n- Link: http://a\n";
    // A text is skipped when it is empty, not when it is blank. One space after the "> " prefix
    // gives two spaces in total, and two after "- Note: " give three.
    QTest::newRow("spaces count as text") << QList<TVSavedPhraseNote>{note(5, " ", {}, "  ")}
                                          << title + "\n## [00:05] Haberler (TRT 1)\n>  \n- Note:   \n";
    // Markdown characters in the content stay active. The second line of the primary text gets no
    // quote mark of its own, and _x_ inside the added underscores becomes __x__.
    QTest::newRow("content copied unescaped")
        << QList<TVSavedPhraseNote>{note(5, "*line one*\nline two", "_x_", {}, {}, "[Maç] #1", "A (B)")}
        << title + "\n## [00:05] [Maç] #1 (A (B))\n> *line one*\nline two\n> __x__\n";
    // The later time, 120 seconds, comes first in the input and stays first: the exporter does not
    // sort by timestamp.
    QTest::newRow("input order kept")
        << QList<TVSavedPhraseNote>{note(120, "ikinci"), note(60, "birinci")}
        << title + "\n## [02:00] Haberler (TRT 1)\n> ikinci\n\n## [01:00] Haberler (TRT 1)\n> birinci\n";
}

void TestSavedPhraseNote::markdownExport()
{
    QFETCH(QList<TVSavedPhraseNote>, notes);
    QTEST(TVPhraseNoteExporter::exportMarkdown(notes), "markdown");
}

void TestSavedPhraseNote::jsonExportAndReadBack()
{
    QCOMPARE(QJsonDocument::fromJson(TVPhraseNoteExporter::exportJSON({})).array(), QJsonArray());
    // array() also returns an empty array when the document is invalid or holds something else, so
    // the comparison above would pass for broken output. This check rules that out.
    QVERIFY(QJsonDocument::fromJson(TVPhraseNoteExporter::exportJSON({})).isArray());

    const TVSavedPhraseNote first = note(75.9, "Merhaba", "Hello", "güzel \"söz\"", "https://youtu.be/x");
    const QByteArray bytes = TVPhraseNoteExporter::exportJSON({first});
    // Compared byte for byte: sorted keys, four-space indent, upper-case id without braces, UTC
    // time and a final line break. A change in any of these alters the exported format.
    const QByteArray expected = QString::fromUtf8(R"([
    {
        "channelName": "TRT 1",
        "createdAt": "2026-03-01T09:15:02Z",
        "id": "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9",
        "primaryText": "Merhaba",
        "programTitle": "Haberler",
        "programWatchURL": "https://youtu.be/x",
        "secondaryText": "Hello",
        "timestampSeconds": 75.9,
        "userComment": "güzel \"söz\""
    }
]
)").toUtf8();
    QCOMPARE(bytes, expected);

    // Read back, several notes in order; the date keeps whole seconds only.
    TVSavedPhraseNote second = note(3600, {}, {}, {}, {}, "Maç", "beIN");
    second.id = QUuid::createUuid();
    // The 750 milliseconds are there to be lost: the expected date after reading is 08:00:00
    // exactly.
    second.createdAt = QDateTime(QDate(2026, 3, 2), QTime(8, 0, 0, 750), QTimeZone::utc());
    TVNotesFileError error;
    const auto read = TVPhraseNoteExporter::readJSON(TVPhraseNoteExporter::exportJSON({first, second}), &error);
    QVERIFY2(read, qPrintable(error.detail));
    QCOMPARE(read->size(), 2);
    QCOMPARE(read->at(0), first);
    QCOMPARE(read->at(1).createdAt, QDateTime(QDate(2026, 3, 2), QTime(8, 0, 0), QTimeZone::utc()));
    // The date was checked on its own above. Taking over the shortened value lets the full
    // comparison cover the remaining fields.
    second.createdAt = read->at(1).createdAt;
    QCOMPARE(read->at(1), second);
}

void TestSavedPhraseNote::jsonExportKeepsNonFiniteReadable()
{
    // JSON has no infinity: written as 0 rather than null, so the file still reads.
    TVSavedPhraseNote n = note(10);
    n.timestampSeconds = std::numeric_limits<double>::infinity();
    const auto read = TVPhraseNoteExporter::readJSON(TVPhraseNoteExporter::exportJSON({n}));
    QVERIFY(read);
    QCOMPARE(read->at(0).timestampSeconds, 0.0);
    QCOMPARE(n.toJson().value("timestampSeconds").toDouble(-1), 0.0);
}

void TestSavedPhraseNote::unreadableNotesFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("turkish");

    // Turns the enum into an int so that it fits the int column and failures print a plain number.
    const auto kind = [](TVNotesFileError::Kind k) { return int(k); };
    // An index of -1 goes with errors that concern the whole file rather than one note.
    QTest::newRow("cut short") << QByteArray(R"([{"id":)") << kind(TVNotesFileError::Kind::notJSON) << -1
                               << "The notes file is not a valid JSON document."
                               << QString::fromUtf8("Not dosyası geçerli bir JSON belgesi değil.");
    QTest::newRow("Markdown given") << QByteArray("# NimbTV\n") << kind(TVNotesFileError::Kind::notJSON) << -1
                                    << "The notes file is not a valid JSON document."
                                    << QString::fromUtf8("Not dosyası geçerli bir JSON belgesi değil.");
    QTest::newRow("an object") << QByteArray(fixture) << kind(TVNotesFileError::Kind::notAList) << -1
                               << "The notes file does not contain a list of notes."
                               << QString::fromUtf8("Not dosyası bir not listesi içermiyor.");
    // The first note is complete and the second has just an id. The stored index counts from 0,
    // the messages from 1, so index 1 reads as note 2.
    QTest::newRow("second note lacks a key")
        << QByteArray("[") + fixture + R"(,{"id":"0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9"}])"
        << kind(TVNotesFileError::Kind::invalidNote) << 1 << "Note 2 in the file is incomplete or damaged."
        << QString::fromUtf8("Dosyadaki 2. not eksik ya da bozuk.");
    QTest::newRow("element not an object") << QByteArray("[3]") << kind(TVNotesFileError::Kind::invalidNote) << 0
                                           << "Note 1 in the file is incomplete or damaged."
                                           << QString::fromUtf8("Dosyadaki 1. not eksik ya da bozuk.");
}

void TestSavedPhraseNote::unreadableNotesFiles()
{
    QFETCH(QByteArray, bytes);
    TVNotesFileError error;
    QVERIFY(!TVPhraseNoteExporter::readJSON(bytes, &error));
    QTEST(int(error.kind), "kind");
    QTEST(error.noteIndex, "index");
    // The detail is separate from the two translated sentences and has no fixed text here, so its
    // presence is what counts.
    QVERIFY(!error.detail.isEmpty());
    QTEST(error.description(NimbLanguage::en), "english");
    QTEST(error.description(NimbLanguage::tr), "turkish");
}

// The class with Q_OBJECT is defined in this source file, so moc's output must be included after
// it; without that the meta-object code would be missing at link time.
NIMB_TEST_GUILESS_MAIN(TestSavedPhraseNote)
#include "tst_saved_phrase_note.moc"
