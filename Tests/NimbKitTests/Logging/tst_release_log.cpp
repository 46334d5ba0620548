/*
 * Checks how a release log with one JSON object per line becomes a list of records, newest first,
 * and how a record yields its texts, id and short date. Tests that need a log write it with
 * writeFile() into a temporary folder and load it back through the reader; the others fill a
 * record by hand. The folder is the only shared state, and init() replaces it before each test and
 * each table row. A bad line costs only itself, while a file that cannot be read gives an empty
 * list.
 */
#include "NimbReleaseLog.h"
#include "NimbTestMain.h"

#include <QJsonDocument>
#include <QTemporaryDir>

using StringMap = QMap<QString, QString>;
using ListMap = QMap<QString, QStringList>;
// The aliases are needed because the comma in QMap<QString, QString> would split the macro's
// argument. The declarations let these types serve as test columns.
Q_DECLARE_METATYPE(StringMap)
Q_DECLARE_METATYPE(ListMap)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// The JSON is put together as plain text with no escaping, so the arguments must not contain
// quotes or backslashes. No line break is added; callers join the lines themselves.
QByteArray recordLine(const QString &app, const QString &toVersion, const QString &timestamp = "2026-03-01T09:15:02Z")
{
    return QByteArray(R"({"timestamp":")") + timestamp.toUtf8() + R"(","app":")" + app.toUtf8()
        + R"(","toVersion":")" + toVersion.toUtf8() + R"(","toBuild":240,"summary":"s"})";
}

// Reduces records to their target versions, so that one comparison checks both which records came
// back and in what order.
QStringList versions(const QList<NimbReleaseLogRecord> &records)
{
    QStringList out;
    for (const auto &r : records)
        out << r.toVersion;
    return out;
}

} // namespace

class TestReleaseLog : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void newestFirstFilteredByApp_data();
    void newestFirstFilteredByApp();
    void emptyObjectGivesDefaults();
    void unreadableLinesAreLeftOut_data();
    void unreadableLinesAreLeftOut();
    void unreadableFilesGiveNothing();
    void localizedSummary_data();
    void localizedSummary();
    void localizedDetails();
    void idAndShortDate_data();
    void idAndShortDate();
    void jsonRoundTrip();
    void bundledResource();

private:
    QString writeFile(const QByteArray &bytes);
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestReleaseLog::init()
{
    // Assigning a new folder deletes the previous one with its files, so no log is left over from
    // an earlier row.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// The file name is fixed because bundledResource() relies on the reader finding it in the resource
// folder. A second call in the same test replaces the first file's content.
QString TestReleaseLog::writeFile(const QByteArray &bytes)
{
    const QString path = m_dir->filePath("release-log.jsonl");
    QFile file(path);
    // A partial write counts as a failure too. qFatal is used because QVERIFY returns without a
    // value and so cannot stand in a function that returns one.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestReleaseLog::newestFirstFilteredByApp_data()
{
    QTest::addColumn<std::optional<QString>>("app");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("lower-case name") << std::optional<QString>("nimbtv") << QStringList{"2.4.0", "2.3.9"};
    QTest::newRow("upper-case name") << std::optional<QString>("NIMBTV") << QStringList{"2.4.0", "2.3.9"};
    // An empty optional switches the filter off, which is not the same as asking for an app that
    // has no records.
    QTest::newRow("no name: every record") << std::optional<QString>() << QStringList{"2.4.0", "9.9.9", "2.3.9"};
    // Letter case is ignored when names are compared, but blanks count, so this matches nothing.
    QTest::newRow("name is not trimmed") << std::optional<QString>(" nimbtv") << QStringList{};
    QTest::newRow("unknown app") << std::optional<QString>("Nobody") << QStringList{};
}

void TestReleaseLog::newestFirstFilteredByApp()
{
    QFETCH(std::optional<QString>, app);
    QFETCH(QStringList, expected);
    // The second NimbTV line has the older time stamp: file order decides, not time.
    const QString path = writeFile(recordLine("NimbTV", "2.3.9", "2026-03-01T00:00:00Z") + "\n\n"
                                   + recordLine("OtherApp", "9.9.9") + "\n"
                                   + recordLine("NimbTV", "2.4.0", "2025-01-01T00:00:00Z") + "\n");
    // The file holds 2.3.9, 9.9.9 and 2.4.0 in that order, and reading it backwards gives 2.4.0,
    // 9.9.9, 2.3.9. The blank line after the first record adds no entry.
    QCOMPARE(versions(NimbReleaseLogReader::load(path, app)), expected);
}

void TestReleaseLog::emptyObjectGivesDefaults()
{
    const QString path = writeFile("{}\n{\"app\":null,\"toBuild\":null,\"details\":null}\n");
    const auto records = NimbReleaseLogReader::load(path, std::nullopt);
    QCOMPARE(records.size(), 2);
    // Only the defaults that are not empty are set here; the other fields keep the values of a new
    // record.
    NimbReleaseLogRecord expected;
    expected.fromVersion = "0.0.0";
    expected.toVersion = "1.0.0";
    expected.fromBuild = 0;
    expected.toBuild = 100;
    expected.bumpKind = "patch";
    expected.section = "Changed";
    QCOMPARE(records[0], expected);
    QCOMPARE(records[1], expected); // null counts as missing
    QVERIFY(records[0].app.isEmpty() && records[0].summary.isEmpty() && records[0].details.isEmpty());

    // An empty name matches both records, whose app is empty as well, while a real name matches
    // neither.
    QCOMPARE(NimbReleaseLogReader::load(path, QString()).size(), 2);
    QCOMPARE(NimbReleaseLogReader::load(path, QString("nimbtv")).size(), 0);
}

// A field of the wrong type drops its whole line. It does not fall back to the default, as a
// missing or null field does.
void TestReleaseLog::unreadableLinesAreLeftOut_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("kept");

    QTest::newRow("build as text") << QByteArray(R"({"app":"NimbTV","toBuild":"240"})") << false;
    QTest::newRow("build as fraction") << QByteArray(R"({"app":"NimbTV","fromBuild":1.5})") << false;
    QTest::newRow("details not a list") << QByteArray(R"({"app":"NimbTV","details":"one"})") << false;
    QTest::newRow("number in details") << QByteArray(R"({"app":"NimbTV","details":["a",2]})") << false;
    QTest::newRow("number in summary_i18n") << QByteArray(R"({"app":"NimbTV","summary_i18n":{"tr":1}})") << false;
    QTest::newRow("text in details_i18n") << QByteArray(R"({"app":"NimbTV","details_i18n":{"tr":"x"}})") << false;
    QTest::newRow("app as number") << QByteArray(R"({"app":7})") << false;
    QTest::newRow("not JSON") << QByteArray("release 2.4.0") << false;
    QTest::newRow("truncated") << QByteArray(R"({"app":"NimbTV","toVer)") << false;
    QTest::newRow("array") << QByteArray(R"(["NimbTV"])") << false;
    QTest::newRow("unknown keys ignored") << QByteArray(R"({"app":"NimbTV","extra":[1,{}]})") << true;
    // Files with CRLF line ends leave this character on each line. JSON treats it as white space,
    // so the record is kept.
    QTest::newRow("carriage return") << QByteArray("{\"app\":\"NimbTV\"}\r") << true;
    // A number written with a fraction part passes when its value is whole: 240.0 is 240, while
    // the 1.5 above is refused.
    QTest::newRow("integral float build") << QByteArray(R"({"app":"NimbTV","toBuild":240.0})") << true;
}

void TestReleaseLog::unreadableLinesAreLeftOut()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, kept);
    // The line under test sits between two good ones, which shows that reading goes on after it.
    // The last record has no line break and must still be read.
    const QString path = writeFile(recordLine("NimbTV", "1.0.1") + "\n" + line + "\n" + recordLine("NimbTV", "1.0.2"));
    const auto records = NimbReleaseLogReader::load(path, QString("NimbTV"));
    // A kept line adds one record between the two good ones, so the first and last entries are the
    // same in either case.
    QCOMPARE(records.size(), kept ? 3 : 2);
    QCOMPARE(records.first().toVersion, QString("1.0.2"));
    QCOMPARE(records.last().toVersion, QString("1.0.1"));
}

void TestReleaseLog::unreadableFilesGiveNothing()
{
    QVERIFY(NimbReleaseLogReader::load(m_dir->filePath("missing.jsonl"), std::nullopt).isEmpty());
    // A path that exists but is a folder gives the same empty list as a missing file.
    QVERIFY(NimbReleaseLogReader::load(m_dir->path(), std::nullopt).isEmpty()); // a folder
    QVERIFY(NimbReleaseLogReader::load(writeFile(""), std::nullopt).isEmpty());
    // One byte that is not UTF-8 makes the whole file unreadable, valid lines included.
    QVERIFY(NimbReleaseLogReader::load(writeFile(recordLine("NimbTV", "1.0.0") + "\n{\"summary\":\"\xff\"}\n"),
                                       std::nullopt)
                .isEmpty());
}

// The order of search is the language's own entry, then a related variant where there is one, then
// English, then the plain summary.
void TestReleaseLog::localizedSummary_data()
{
    QTest::addColumn<StringMap>("i18n");
    QTest::addColumn<NimbLanguage>("language");
    QTest::addColumn<QString>("expected");

    const StringMap brAndEn{{"pt-BR", "BR"}, {"en", "EN"}};
    QTest::newRow("pt-PT falls back to pt-BR") << brAndEn << NimbLanguage(NimbLanguage::ptPT) << "BR";
    QTest::newRow("Turkish falls back to English") << brAndEn << NimbLanguage(NimbLanguage::tr) << "EN";
    QTest::newRow("own entry first") << StringMap{{"tr", "TR"}, {"en", "EN"}} << NimbLanguage(NimbLanguage::tr)
                                     << "TR";
    // An empty text counts as no entry; otherwise the reader would see a blank summary although
    // English is there.
    QTest::newRow("empty own entry skipped") << StringMap{{"tr", ""}, {"en", "EN"}}
                                             << NimbLanguage(NimbLanguage::tr) << "EN";
    QTest::newRow("zh-Hant falls back to zh-Hans")
        << StringMap{{"zh-Hans", "HANS"}, {"en", "EN"}} << NimbLanguage(NimbLanguage::zhHant) << "HANS";
    // The fallback between the Portuguese variants goes one way only: pt-PT may use pt-BR, but
    // pt-BR goes straight to English.
    QTest::newRow("no fallback from pt-BR to pt-PT")
        << StringMap{{"pt-PT", "PT"}, {"en", "EN"}} << NimbLanguage(NimbLanguage::ptBR) << "EN";
    // The German text is not used for French. Only languages in the search order are tried, never
    // just whichever entry exists.
    QTest::newRow("nothing usable: summary") << StringMap{{"en", ""}, {"de", "DE"}}
                                             << NimbLanguage(NimbLanguage::fr) << "plain";
    QTest::newRow("empty map: summary") << StringMap{} << NimbLanguage(NimbLanguage::en) << "plain";
}

void TestReleaseLog::localizedSummary()
{
    QFETCH(StringMap, i18n);
    QFETCH(NimbLanguage, language);
    QFETCH(QString, expected);
    NimbReleaseLogRecord record;
    record.summary = "plain";
    record.summaryI18n = i18n;
    QCOMPARE(record.localizedSummary(language), expected);
}

void TestReleaseLog::localizedDetails()
{
    NimbReleaseLogRecord record;
    record.details = {"plain"};
    // Lists follow the same search order as the summary, with an empty list in the role of the
    // empty text.
    record.detailsI18n = ListMap{{"tr", {}}, {"en", {"one", "two"}}, {"pt-BR", {"um"}}};
    QCOMPARE(record.localizedDetails(NimbLanguage::tr), QStringList({"one", "two"})); // empty list skipped
    QCOMPARE(record.localizedDetails(NimbLanguage::ptPT), QStringList({"um"}));
    record.detailsI18n = ListMap{{"en", {}}};
    // German has no entry and the English list is empty, so the search ends at the plain details.
    QCOMPARE(record.localizedDetails(NimbLanguage::de), QStringList({"plain"}));

    // Read from a file: the i18n keys are the underscored ones.
    const QString path = writeFile(R"({"details":["d"],"details_i18n":{"tr":["a","b"]},"summary_i18n":{"tr":"ö"}})");
    const auto records = NimbReleaseLogReader::load(path, std::nullopt);
    QCOMPARE(records.size(), 1);
    QCOMPARE(records[0].localizedDetails(NimbLanguage::tr), QStringList({"a", "b"}));
    QCOMPARE(records[0].localizedSummary(NimbLanguage::tr), QString::fromUtf8("ö"));
}

void TestReleaseLog::idAndShortDate_data()
{
    QTest::addColumn<QString>("timestamp");
    QTest::addColumn<QString>("shortDate");

    QTest::newRow("full time stamp") << "2026-03-01T09:15:02Z" << "2026-03-01";
    QTest::newRow("exactly ten") << "2026-03-01" << "2026-03-01";
    QTest::newRow("shorter") << "2026-03" << "2026-03";
    QTest::newRow("empty") << "" << "";
    // A letter with a combining accent is one character.
    QTest::newRow("combining mark") << QString::fromUtf8("e\u0301e\u0301345678901") << QString::fromUtf8("e\u0301e\u030134567890");
}

void TestReleaseLog::idAndShortDate()
{
    QFETCH(QString, timestamp);
    QFETCH(QString, shortDate);
    NimbReleaseLogRecord record;
    record.timestamp = timestamp;
    record.app = "NimbTV";
    record.toVersion = "2.4.0";
    record.toBuild = 240;
    // The date is the first ten visible characters, not ten QChars. In the combining-mark row two
    // accented letters and eight digits make ten characters but take twelve QChars, and the
    // eleventh character, the last "1", is cut off.
    QCOMPARE(record.shortDate(), shortDate);
    // The id uses the full time stamp, so two records of one day that differ only in time keep
    // different ids.
    QCOMPARE(record.id(), timestamp + "-NimbTV-2.4.0-240");
}

void TestReleaseLog::jsonRoundTrip()
{
    // Each field gets a value different from its default, so a key lost in writing or reading
    // would show up in the comparison.
    NimbReleaseLogRecord record;
    record.timestamp = "2026-03-01T09:15:02Z";
    record.app = "NimbTV";
    record.fromVersion = "2.3.9";
    record.toVersion = "2.4.0";
    record.fromBuild = 239;
    record.toBuild = 240;
    record.bumpKind = "minor";
    record.section = "Added";
    record.summary = "Globe";
    record.details = {"a", "b"};
    record.summaryI18n = {{"tr", "Küre"}};
    record.detailsI18n = {{"tr", {"x"}}};
    record.gitCommit = "abc123";

    const QJsonObject json = record.toJson();
    // One key for each of the thirteen fields set above. A new field has to raise this number and
    // the one for the empty record.
    QCOMPARE(json.keys().size(), 13);
    QVERIFY(json.contains("summary_i18n") && json.contains("details_i18n"));
    QCOMPARE(NimbReleaseLogRecord::fromJson(json), record);

    // Defaults are written too, so a written record reads back unchanged.
    const NimbReleaseLogRecord empty;
    QCOMPARE(empty.toJson().keys().size(), 13);
    // toJson() without a format indents its output over several lines, so fromJsonLine() must
    // parse the whole text it is given, not stop at the first line break.
    QCOMPARE(NimbReleaseLogRecord::fromJsonLine(QJsonDocument(empty.toJson()).toJson()), empty);
}

void TestReleaseLog::bundledResource()
{
    NimbBundle bundle;
    QVERIFY(NimbReleaseLogReader::loadBundled(QString("NimbTV"), bundle).isEmpty()); // no resource folder

    bundle.resourceDirectory = m_dir->path();
    // The folder exists now, but the log does not. Both cases must give an empty list, just as
    // load() does for a missing file.
    QVERIFY(NimbReleaseLogReader::loadBundled(QString("NimbTV"), bundle).isEmpty()); // no release log yet

    writeFile(recordLine("NimbTV", "2.4.0") + "\n" + recordLine("Other", "1.0.0") + "\n");
    // The filter works as it does in load(): a name picks its own records, and an empty optional
    // returns both.
    QCOMPARE(versions(NimbReleaseLogReader::loadBundled(QString("NimbTV"), bundle)), QStringList{"2.4.0"});
    QCOMPARE(NimbReleaseLogReader::loadBundled(std::nullopt, bundle).size(), 2);
}

NIMB_TEST_GUILESS_MAIN(TestReleaseLog)
#include "tst_release_log.moc"
