#include "NimbAppLogger.h"
#include "NimbBuildInfo.h"
#include "NimbPaths.h"
#include "NimbTestMain.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

const NimbAppLogger::VersionProvider fixedVersion = [] { return NimbAppVersion{"2.4.0", "240"}; };

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

QList<QByteArray> lines(const QString &path)
{
    QList<QByteArray> out = readAll(path).split('\n');
    if (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out;
}

NimbLogEntry makeEntry(const QString &timestamp, NimbLogLevel level, const QString &message)
{
    return NimbLogEntry{"6F9619FF-8B86-D011-B42D-00C04FC964FF", timestamp, level, "lifecycle", message, "2.4.0", "240"};
}

// Captures what the process writes on standard error while it is alive.
class StderrCapture
{
public:
    explicit StderrCapture(const QString &path) : m_path(path)
    {
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    ~StderrCapture() { restore(); }
    QByteArray finish()
    {
        restore();
        return readAll(m_path);
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }
    QString m_path;
    int m_saved = -1;
};

} // namespace

class TestAppLogger : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void levels();
    void entryLineDecoding_data();
    void entryLineDecoding();
    void entryLineBytesAreExact();
    void firstEntryCreatesFolderAndOneSortedLine();
    void initClamps_data();
    void initClamps();
    void rotationShiftsFiles_data();
    void rotationShiftsFiles();
    void rotationBoundary_data();
    void rotationBoundary();
    void fileGrowsPastLimitByOneEntryAtMost();
    void redaction_data();
    void redaction();
    void categoryIsMasked();
    void noPasswordSurvivesInTheFile();
    void recentEntriesNewestFirst();
    void unreadableFileReadsEmpty();
    void exportPlainText();
    void sharedRegistry();
    void clearRemovesOnlyLogFiles();
    void writeFailureReportedOnStandardError_data();
    void writeFailureReportedOnStandardError();
    void concurrentWritersWriteWholeLines();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString logDir() const { return m_dir->filePath("logs"); }
};

void TestAppLogger::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestAppLogger::levels()
{
    QStringList raw, labels;
    for (NimbLogLevel level : NimbLogLevel::allCases()) {
        raw << level.rawValue();
        labels << level.label();
        QCOMPARE(NimbLogLevel::fromRawValue(level.rawValue()), level);
    }
    QCOMPARE(raw, QStringList({"debug", "info", "warn", "error"}));
    QCOMPARE(labels, QStringList({"DEBUG", "INFO", "WARN", "ERROR"}));
    QVERIFY(NimbLogLevel(NimbLogLevel::debug) < NimbLogLevel::info);
    QVERIFY(NimbLogLevel(NimbLogLevel::info) < NimbLogLevel::warn);
    QVERIFY(NimbLogLevel(NimbLogLevel::warn) < NimbLogLevel::error);
    QVERIFY(!NimbLogLevel::fromRawValue("WARN"));
    QVERIFY(!NimbLogLevel::fromRawValue("warning"));
}

void TestAppLogger::entryLineDecoding_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("valid");

    const QByteArray good = R"({"build":"240","category":"c","id":"X","level":"info","message":"m","timestamp":"t","version":"2.4.0"})";
    QTest::newRow("complete") << good << true;
    QTest::newRow("with line feed") << good + "\n" << true;
    QTest::newRow("keys in any order, unknown key")
        << QByteArray(R"({"version":"1","id":"X","extra":1,"level":"error","message":"m","timestamp":"t","category":"c","build":"2"})")
        << true;
    QTest::newRow("missing build") << QByteArray(good).replace(R"("build":"240",)", "") << false;
    QTest::newRow("null message") << QByteArray(good).replace(R"("m")", "null") << false;
    QTest::newRow("unknown level") << QByteArray(good).replace(R"("info")", R"("WARN")") << false;
    QTest::newRow("level not a string") << QByteArray(good).replace(R"("info")", "1") << false;
    QTest::newRow("build as number") << QByteArray(good).replace(R"("240")", "240") << false;
    QTest::newRow("truncated") << good.left(good.size() - 5) << false;
    QTest::newRow("array") << QByteArray("[]") << false;
    QTest::newRow("blank") << QByteArray("   ") << false;
}

void TestAppLogger::entryLineDecoding()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, valid);
    QCOMPARE(NimbLogEntry::fromJsonLine(line).has_value(), valid);
}

void TestAppLogger::entryLineBytesAreExact()
{
    const NimbLogEntry entry{"ID", "2026-03-01T09:15:02.481Z", NimbLogLevel::warn, "net/http",
                             QString::fromUtf8("a \"q\" \\ b\tc\nd\x01 ü 🎬") + QChar(0xD800), "2.4.0", "240"};
    const QByteArray line = entry.toJsonLine();
    QCOMPARE(line, QByteArray(R"({"build":"240","category":"net\/http","id":"ID","level":"warn",)"
                              R"("message":"a \"q\" \\ b\tc\nd\u0001 )")
                       + QString::fromUtf8("ü 🎬").toUtf8()
                       + R"(\ud800","timestamp":"2026-03-01T09:15:02.481Z","version":"2.4.0"})" + "\n");
    // Any JSON reader reads the same values back, a lone surrogate included.
    QCOMPARE(NimbLogEntry::fromJsonLine(line), entry);
}

void TestAppLogger::firstEntryCreatesFolderAndOneSortedLine()
{
    // Default folder: application support / Quenvaris / <name as given> / logs.
    NimbAppLogger logger("Media Studio", std::nullopt, 1 << 20, 3, fixedVersion);
    const QString folder = NimbPaths::suiteDirectory() + "/Media Studio/logs";
    QCOMPARE(logger.logDirectoryPath(), folder);
    QCOMPARE(logger.currentLogFilePath(), folder + "/media-studio.log");
    QVERIFY(!QFileInfo::exists(folder)); // creating a logger touches nothing

    logger.info("Launched /opt/nimbtv", "lifecycle");

    const QByteArray bytes = readAll(logger.currentLogFilePath());
    QVERIFY(bytes.endsWith('\n'));
    QCOMPARE(bytes.count('\n'), 1);
    QVERIFY(!bytes.contains(": ") && !bytes.contains(", "));
    QVERIFY(bytes.contains(R"("message":"Launched \/opt\/nimbtv")"));

    // The seven keys, sorted.
    QStringList keys;
    static const QRegularExpression keyPattern(R"re([{,]"(\w+)":)re");
    for (auto it = keyPattern.globalMatch(QString::fromUtf8(bytes)); it.hasNext();)
        keys << it.next().captured(1);
    QCOMPARE(keys, QStringList({"build", "category", "id", "level", "message", "timestamp", "version"}));

    const auto entry = NimbLogEntry::fromJsonLine(bytes);
    QVERIFY(entry);
    QCOMPARE(entry->level, NimbLogLevel::info);
    QCOMPARE(entry->category, QString("lifecycle"));
    QCOMPARE(entry->version, QString("2.4.0"));
    QCOMPARE(entry->build, QString("240"));
    QVERIFY(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$").match(entry->id).hasMatch());
    QVERIFY2(QRegularExpression(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$)").match(entry->timestamp).hasMatch(),
             qPrintable(entry->timestamp));
    const QDateTime when = QDateTime::fromString(entry->timestamp, Qt::ISODateWithMs);
    QVERIFY(qAbs(when.msecsTo(QDateTime::currentDateTimeUtc())) < 60'000);

    // A second entry appends to the same file.
    logger.error("second", "lifecycle");
    QCOMPARE(lines(logger.currentLogFilePath()).size(), 2);
}

void TestAppLogger::initClamps_data()
{
    QTest::addColumn<quint64>("bytes");
    QTest::addColumn<int>("rotated");
    QTest::addColumn<quint64>("expectedBytes");
    QTest::addColumn<int>("expectedRotated");

    QTest::newRow("tiny") << quint64(100) << 0 << quint64(4096) << 1;
    QTest::newRow("zero, negative") << quint64(0) << -3 << quint64(4096) << 1;
    QTest::newRow("at the floor") << quint64(4096) << 1 << quint64(4096) << 1;
    QTest::newRow("just above") << quint64(4097) << 2 << quint64(4097) << 2;
    QTest::newRow("defaults") << quint64(2097152) << 5 << quint64(2097152) << 5;
}

void TestAppLogger::initClamps()
{
    QFETCH(quint64, bytes);
    QFETCH(int, rotated);
    QFETCH(quint64, expectedBytes);
    QFETCH(int, expectedRotated);
    const NimbAppLogger logger("NimbTV", logDir(), bytes, rotated, fixedVersion);
    QCOMPARE(logger.maxFileBytes(), expectedBytes);
    QCOMPARE(logger.maxRotatedFiles(), expectedRotated);
    QCOMPARE(logger.currentLogFilePath(), logDir() + "/nimbtv.log");
}

void TestAppLogger::rotationShiftsFiles_data()
{
    // Which rotated files exist before, and what .1 ... .5 hold afterwards ("-": none).
    QTest::addColumn<QList<int>>("present");
    QTest::addColumn<QStringList>("after");

    QTest::newRow("all present") << QList<int>{1, 2, 3, 4, 5} << QStringList{"current", "r1", "r2", "r3", "r4"};
    QTest::newRow(".3 missing") << QList<int>{1, 2, 4, 5} << QStringList{"current", "r1", "r2", "-", "r4"};
    QTest::newRow("none yet") << QList<int>{} << QStringList{"current", "-", "-", "-", "-"};
}

void TestAppLogger::rotationShiftsFiles()
{
    QFETCH(QList<int>, present);
    QFETCH(QStringList, after);

    NimbAppLogger logger("NimbTV", logDir(), 4096, 5, fixedVersion);
    QVERIFY(QDir().mkpath(logDir()));
    const QString current = logger.currentLogFilePath();
    writeBytes(current, "current" + QByteArray(4096 - 7, '.'));
    for (int k : present)
        writeBytes(current + "." + QString::number(k), "r" + QByteArray::number(k));

    logger.info("after rotation", "test");

    for (int k = 1; k <= 5; ++k) {
        const QString path = current + "." + QString::number(k);
        const QString expected = after[k - 1];
        if (expected == "-") {
            QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
        } else {
            QVERIFY2(readAll(path).startsWith(expected.toUtf8()), qPrintable(path));
        }
    }
    // The oldest content is gone and the new entry starts a fresh file.
    QCOMPARE(lines(current).size(), 1);
    QVERIFY(!QFileInfo::exists(current + ".6"));
}

void TestAppLogger::rotationBoundary_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("rotated");
    QTest::newRow("one byte below the limit") << 4095 << false;
    QTest::newRow("exactly the limit") << 4096 << true;
    QTest::newRow("past the limit") << 5000 << true;
}

void TestAppLogger::rotationBoundary()
{
    QFETCH(int, size);
    QFETCH(bool, rotated);
    NimbAppLogger logger("NimbTV", logDir(), 4096, 2, fixedVersion);
    QVERIFY(QDir().mkpath(logDir()));
    const QString current = logger.currentLogFilePath();
    writeBytes(current, QByteArray(size - 1, 'x') + '\n');

    logger.info("next", "test");

    QCOMPARE(QFileInfo::exists(current + ".1"), rotated);
    if (rotated) {
        QCOMPARE(QFileInfo(current + ".1").size(), qint64(size));
        QCOMPARE(lines(current).size(), 1);
    } else {
        QVERIFY(QFileInfo(current).size() > size);
    }
}

void TestAppLogger::fileGrowsPastLimitByOneEntryAtMost()
{
    NimbAppLogger logger("NimbTV", logDir(), 4096, 3, fixedVersion);
    const QString message(300, QLatin1Char('m'));
    qint64 largestLine = 0;
    for (int i = 0; i < 60; ++i)
        logger.info(message + QString::number(i), "test");
    const QString current = logger.currentLogFilePath();
    QStringList files{current};
    for (int k = 1; k <= 3; ++k)
        files << current + "." + QString::number(k);
    for (const QString &path : files) {
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        for (const QByteArray &line : lines(path))
            largestLine = qMax(largestLine, qint64(line.size()) + 1);
    }
    QVERIFY(!QFileInfo::exists(current + ".4"));
    for (const QString &path : files)
        QVERIFY2(QFileInfo(path).size() < 4096 + largestLine, qPrintable(path));
    // The newest rotated file ends with the entry just before the current file's first.
    const auto newestRotated = NimbLogEntry::fromJsonLine(lines(current + ".1").last());
    const auto firstCurrent = NimbLogEntry::fromJsonLine(lines(current).first());
    QVERIFY(newestRotated && firstCurrent);
    QCOMPARE(newestRotated->message.mid(300).toInt() + 1, firstCurrent->message.mid(300).toInt());
}

void TestAppLogger::redaction_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    QTest::newRow("bearer, 8 characters") << "Authorization: Bearer abcdefgh" << "Authorization: Bearer [REDACTED]";
    QTest::newRow("bearer, 7 characters") << "Authorization: Bearer abcdefg" << "Authorization: Bearer abcdefg";
    QTest::newRow("bearer, any case, tabs") << "BEARER\t\tabc.def_gh-ij rest" << "BEARER\t\t[REDACTED] rest";
    QTest::newRow("vendor secret key") << "key sk-abcdefghij1234 end" << "key [REDACTED_KEY] end";
    QTest::newRow("secret key too short") << "sk-abc123" << "sk-abc123";
    QTest::newRow("secret key prefix case") << "SK-abcdefghij1234" << "SK-abcdefghij1234";
    QTest::newRow("secret key inside a word") << "task-abcdefghij1234" << "task-abcdefghij1234";
    QTest::newRow("cloud API key") << "k=AIzaSyD-1234567890abcdefXYZ." << "k=[REDACTED_KEY].";
    QTest::newRow("cloud API key too short") << "AIzaShort1" << "AIzaShort1";
    QTest::newRow("password with spaces") << "password = hunter2, retry" << "password = [REDACTED], retry";
    QTest::newRow("two assignments") << "login password:abc;token=def" << "login password:[REDACTED];token=[REDACTED]";
    QTest::newRow("key word ends a longer name")
        << "refresh_token=abc accessToken: xyz" << "refresh_token=[REDACTED] accessToken: [REDACTED]";
    QTest::newRow("value stops at a quote") << "SECRET=abc\"def" << "SECRET=[REDACTED]\"def";
    QTest::newRow("rules act in order") << "token: Bearer abcdefgh12345" << "token: [REDACTED] [REDACTED]";
    QTest::newRow("URL user and password")
        << "open http://bob:s3cret@example.com:8080/index.m3u8 now"
        << "open http://[REDACTED]@example.com:8080/index.m3u8 now";
    QTest::newRow("URL user only") << "rtsp://admin@10.0.0.5/stream" << "rtsp://[REDACTED]@10.0.0.5/stream";
    QTest::newRow("password holding @") << "http://bob:p@ss@host/x" << "http://[REDACTED]@host/x";
    QTest::newRow("mail address untouched") << "mail bob@example.com" << "mail bob@example.com";
    QTest::newRow("query password") << "http://h/get.php?username=bob&pwd=abc&type=m3u"
                                    << "http://h/get.php?username=bob&pwd=[REDACTED]&type=m3u";
    QTest::newRow("query auth before fragment") << "http://h/x?auth=xyz#top" << "http://h/x?auth=[REDACTED]#top";
    QTest::newRow("query value after its name's assignment") << "h/x?access_token=;y#z" << "h/x?access_token=[REDACTED]#z";
    QTest::newRow("query names ending in a key word")
        << "http://h/x?passkey=1&api_key=2" << "http://h/x?passkey=[REDACTED]&api_key=[REDACTED]";
    QTest::newRow("assignment value runs to white space")
        << "http://h/x?access_token=abc&page=2 ok" << "http://h/x?access_token=[REDACTED] ok";
    QTest::newRow("xtream live") << "http://h:8080/live/bob/pa55/1234.ts"
                                 << "http://h:8080/live/[REDACTED]/[REDACTED]/1234.ts";
    QTest::newRow("xtream movie") << "/movie/bob/pa55/9.mp4" << "/movie/[REDACTED]/[REDACTED]/9.mp4";
    QTest::newRow("xtream series") << "/series/bob/pa55/7.mkv" << "/series/[REDACTED]/[REDACTED]/7.mkv";
    QTest::newRow("short live path untouched") << "news on /live/now" << "news on /live/now";
    QTest::newRow("stray surrogate does not switch masking off")
        << QString("password=abc ") + QChar(0xD800) + " Bearer abcdefghij"
        << QString("password=[REDACTED] ") + QChar(QChar::ReplacementCharacter) + " Bearer [REDACTED]";
    QTest::newRow("plain text untouched") << QString::fromUtf8("Kanal değişti: TRT 1 → TRT 2")
                                          << QString::fromUtf8("Kanal değişti: TRT 1 → TRT 2");
}

void TestAppLogger::redaction()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(NimbAppLogger::redactSecrets(input), expected);
    // Masking masked text changes nothing.
    QCOMPARE(NimbAppLogger::redactSecrets(expected), expected);
}

void TestAppLogger::categoryIsMasked()
{
    NimbAppLogger logger("NimbTV", logDir(), 1 << 20, 2, fixedVersion);
    logger.warn("stalled", "http://bob:pw@h/live/bob/pw/1.ts");
    const auto entries = logger.recentEntries(1, NimbLogLevel::debug);
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries[0].category, QString("http://[REDACTED]@h/live/[REDACTED]/[REDACTED]/1.ts"));
    QCOMPARE(entries[0].message, QString("stalled"));
}

void TestAppLogger::noPasswordSurvivesInTheFile()
{
    NimbAppLogger logger("NimbTV", logDir(), 1 << 20, 2, fixedVersion);
    const QList<std::pair<QString, QString>> writes{
        {"GET http://user:PwA1x@host/list.m3u", "playlist"},
        {"Authorization: Bearer PwB2xxxxxxxx", "http"},
        {"login failed, password=PwC3x", "auth"},
        {"play http://h:80/live/user/PwD4x/1.ts", "player"},
        {"http://h/get.php?username=u&pass=PwE5x&type=m3u_plus", "import"},
        {"category below", "rtmp://u:PwF6x@h/app"},
        {"api_key: PwG7x", "ai"},
        {"using sk-PwH8xabcdefghij", "ai"},
        {"using AIzaPwI9xabcdefghijklmnop", "ai"},
        {"http://h/movie/user/PwJ0x/5.mkv", "vod"},
    };
    for (const auto &[message, category] : writes)
        logger.info(message, category);

    const QByteArray file = readAll(logger.currentLogFilePath());
    QCOMPARE(file.count('\n'), writes.size());
    static const QRegularExpression secret("Pw[A-J][0-9]x");
    QVERIFY2(!secret.match(QString::fromUtf8(file)).hasMatch(), file.constData());
}

void TestAppLogger::recentEntriesNewestFirst()
{
    NimbAppLogger logger("NimbTV", logDir(), 1 << 20, 2, fixedVersion);
    logger.debug("d1", "c");
    logger.warn("w1", "c");
    logger.info("i1", "c");
    // Lines that are not entries sit between the good ones.
    QFile file(logger.currentLogFilePath());
    QVERIFY(file.open(QIODevice::Append));
    file.write("{\"build\":\"1\",\"category\":\"c\",\"id\":\"x\",\"level\":\"fatal\",\"message\":\"bad level\","
               "\"timestamp\":\"t\",\"version\":\"1\"}\n");
    file.write("\n\n{\"message\":\"missing keys\",\"level\":\"error\"}\n");
    file.write("{\"build\":\"1\",\"category\":\"c\",\"id\"\n"); // truncated
    file.close();
    logger.error("e1", "c");
    logger.warn("w2", "c");

    auto messages = [](const QList<NimbLogEntry> &entries) {
        QStringList out;
        for (const auto &e : entries)
            out << e.message;
        return out;
    };
    QCOMPARE(messages(logger.recentEntries(100, NimbLogLevel::warn)), QStringList({"w2", "e1", "w1"}));
    QCOMPARE(messages(logger.recentEntries(100, NimbLogLevel::debug)), QStringList({"w2", "e1", "i1", "w1", "d1"}));
    QCOMPARE(messages(logger.recentEntries(2, NimbLogLevel::debug)), QStringList({"w2", "e1"}));
    QCOMPARE(messages(logger.recentEntries(1, NimbLogLevel::error)), QStringList({"e1"}));
    QVERIFY(logger.recentEntries(0, NimbLogLevel::debug).isEmpty());

    // Rotated files are never read back.
    writeBytes(logger.currentLogFilePath() + ".1", makeEntry("2020-01-01T00:00:00.000Z", NimbLogLevel::error, "old").toJsonLine());
    QVERIFY(!messages(logger.recentEntries(100, NimbLogLevel::debug)).contains("old"));
}

void TestAppLogger::unreadableFileReadsEmpty()
{
    NimbAppLogger logger("NimbTV", logDir(), 1 << 20, 2, fixedVersion);
    QVERIFY(logger.recentEntries(10, NimbLogLevel::debug).isEmpty()); // missing
    QCOMPARE(logger.exportPlainText(10, NimbLogLevel::debug), QString());

    QVERIFY(QDir().mkpath(logDir()));
    const QByteArray good = makeEntry("2026-03-01T09:15:02.481Z", NimbLogLevel::info, "ok").toJsonLine();
    writeBytes(logger.currentLogFilePath(), good + "{\"x\":\"\xc3\x28\"}\n" + good);
    QVERIFY(logger.recentEntries(10, NimbLogLevel::debug).isEmpty()); // not UTF-8

    QVERIFY(QFile::remove(logger.currentLogFilePath()));
    QVERIFY(QDir().mkpath(logger.currentLogFilePath())); // a folder in its place
    QVERIFY(logger.recentEntries(10, NimbLogLevel::debug).isEmpty());
}

void TestAppLogger::exportPlainText()
{
    NimbAppLogger logger("NimbTV", logDir(), 1 << 20, 2, fixedVersion);
    QVERIFY(QDir().mkpath(logDir()));
    writeBytes(logger.currentLogFilePath(),
               makeEntry("2026-03-01T09:15:02.481Z", NimbLogLevel::info, "Launched").toJsonLine()
                   + makeEntry("2026-03-01T09:15:03.000Z", NimbLogLevel::debug, "noise").toJsonLine()
                   + makeEntry("2026-03-01T09:15:04.125Z", NimbLogLevel::error, "Tuner lost").toJsonLine());

    QCOMPARE(logger.exportPlainText(10, NimbLogLevel::info),
             QString("[2026-03-01T09:15:02.481Z] [INFO] [v2.4.0#240] [lifecycle] Launched\n"
                     "[2026-03-01T09:15:04.125Z] [ERROR] [v2.4.0#240] [lifecycle] Tuner lost"));
    // The limit keeps the newest entries.
    QCOMPARE(logger.exportPlainText(1, NimbLogLevel::debug),
             QString("[2026-03-01T09:15:04.125Z] [ERROR] [v2.4.0#240] [lifecycle] Tuner lost"));
}

void TestAppLogger::sharedRegistry()
{
    NimbAppLogger &first = NimbAppLogger::shared("NimbTV", [] { return NimbAppVersion{"3.0.0", "300"}; });
    NimbAppLogger &second = NimbAppLogger::shared("NimbTV", [] { return NimbAppVersion{"9.9.9", "999"}; });
    QCOMPARE(&first, &second);
    QVERIFY(&NimbAppLogger::shared("nimbtv") != &first); // names match case-sensitively

    QCOMPARE(first.currentLogFilePath(), NimbPaths::suiteDirectory() + "/NimbTV/logs/nimbtv.log");
    QCOMPARE(first.maxFileBytes(), quint64(2097152));
    QCOMPARE(first.maxRotatedFiles(), 5);
    first.clear();
    second.info("from the registry", "test");
    const auto entries = first.recentEntries(1, NimbLogLevel::debug);
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries[0].version, QString("3.0.0"));
    QCOMPARE(entries[0].build, QString("300"));

    // Without a provider, entries carry this build's version.
    NimbAppLogger &plain = NimbAppLogger::shared("Registry Default");
    plain.info("x", "test");
    const auto plainEntries = plain.recentEntries(1, NimbLogLevel::debug);
    QCOMPARE(plainEntries.size(), 1);
    QCOMPARE(plainEntries[0].version, QString(NIMB_APP_SHORT_VERSION));
    QCOMPARE(plainEntries[0].build, QString(NIMB_APP_BUILD_NUMBER));
}

void TestAppLogger::clearRemovesOnlyLogFiles()
{
    NimbAppLogger logger("NimbTV", logDir(), 4096, 3, fixedVersion);
    QVERIFY(QDir().mkpath(logDir()));
    const QString current = logger.currentLogFilePath();
    for (const char *suffix : {"", ".1", ".3", ".4"})
        writeBytes(current + suffix, "x");
    writeBytes(logDir() + "/notes.txt", "keep");

    logger.clear();

    for (const char *suffix : {"", ".1", ".2", ".3"})
        QVERIFY2(!QFileInfo::exists(current + suffix), suffix);
    QVERIFY(QFileInfo::exists(current + ".4")); // beyond maxRotatedFiles: not the logger's
    QVERIFY(QFileInfo::exists(logDir() + "/notes.txt"));
    logger.clear(); // nothing left: still fine
}

void TestAppLogger::writeFailureReportedOnStandardError_data()
{
    QTest::addColumn<bool>("folderIsAFile");
    QTest::newRow("folder cannot be made") << true;
    QTest::newRow("log file is a folder") << false;
}

void TestAppLogger::writeFailureReportedOnStandardError()
{
    QFETCH(bool, folderIsAFile);
    const QString blocker = m_dir->filePath("blocker");
    QString folder;
    if (folderIsAFile) {
        writeBytes(blocker, "a file where a folder should be");
        folder = blocker + "/logs";
    } else {
        folder = logDir();
        QVERIFY(QDir().mkpath(folder + "/broken-app.log"));
    }
    NimbAppLogger logger("Broken App", folder, 1 << 20, 1, fixedVersion);

    StderrCapture capture(m_dir->filePath("stderr.txt"));
    logger.error("lost entry", "test");
    const QByteArray output = capture.finish();

    QVERIFY2(output.startsWith("[NimbAppLogger:Broken App] write failed: "), output.constData());
    QVERIFY(output.endsWith('\n'));
    QCOMPARE(output.count('\n'), 1);
    QVERIFY(output.size() > int(strlen("[NimbAppLogger:Broken App] write failed: \n")));
    QVERIFY(logger.recentEntries(10, NimbLogLevel::debug).isEmpty());
}

void TestAppLogger::concurrentWritersWriteWholeLines()
{
    // Small files so that rotation runs while other threads write; enough rotated
    // files that nothing is dropped.
    NimbAppLogger logger("NimbTV", logDir(), 64 * 1024, 200, fixedVersion);
    constexpr int threadCount = 8;
    constexpr int perThread = 250;
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&logger, t] {
            for (int i = 0; i < perThread; ++i) {
                // Some lines are larger than a pipe buffer or a file-system block.
                const QString padding((i % 7) * 1500, QLatin1Char('a' + t));
                logger.log(NimbLogLevel::info, "thread", QStringLiteral("%1:%2:").arg(t).arg(i) + padding);
            }
        });
    }
    for (auto &thread : threads)
        thread.join();

    QSet<QString> seen;
    const QStringList files = QDir(logDir()).entryList(QDir::Files);
    QVERIFY(files.size() > 2);
    for (const QString &name : files) {
        const QString path = logDir() + "/" + name;
        for (const QByteArray &line : lines(path)) {
            const auto entry = NimbLogEntry::fromJsonLine(line);
            QVERIFY2(entry, line.left(120).constData());
            const QStringList parts = entry->message.split(':');
            QCOMPARE(parts.size(), 3);
            QCOMPARE(parts[2], QString((parts[1].toInt() % 7) * 1500, QLatin1Char('a' + parts[0].toInt())));
            QVERIFY2(!seen.contains(parts[0] + ":" + parts[1]), qPrintable(entry->message.left(20)));
            seen.insert(parts[0] + ":" + parts[1]);
        }
    }
    QCOMPARE(seen.size(), threadCount * perThread);
}

NIMB_TEST_GUILESS_MAIN(TestAppLogger)
#include "tst_app_logger.moc"
