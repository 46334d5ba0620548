// The versions-and-logs sheet's state behind the view: the time column, the
// newest 120 lines at the chosen level, the copy of the newest 250 (oldest
// first), clearing the log files, the sticky "Copied" label and the release
// records (fallback order, texts in the sheet's language).
#include "KitViewsTestSupport.h"
#include "NimbTestMain.h"
#include "NimbVersionAndLogsModel.h"
#include "NimbVersionLogsRules.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// QTest columns hold their values in QVariant, so the level type is made known to Qt's metatype
// system for the list of levels in levelFilter_data().
Q_DECLARE_METATYPE(NimbLogLevel)

class TestVersionLogsModel : public QObject
{
    Q_OBJECT
private slots:
    // QTest calls this before each test function and again before each data row, so no row sees
    // log lines written by another.
    void init();

    void timeColumn_data();
    void timeColumn();
    void newestLinesAndCopy();
    void levelFilter_data();
    void levelFilter();
    void clearRemovesEveryFileAndCopiedStays();
    void fallbackReleasesInOrderAndLanguage();

private:
    // Declared before the logger so that it is destroyed after it: members go in reverse order,
    // and the logger works on files in this directory.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<NimbAppLogger> m_logger;
};

void TestVersionLogsModel::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_logger = std::make_unique<NimbAppLogger>(QStringLiteral("NimbTV"), m_dir->path(), 2 * 1024 * 1024, 5);
}

// The rule behind the rows: take the text after the first T, or the whole text when there is none,
// and keep at most eight characters. For xTyyT12:00:00 that leaves yyT12:00:00 and then yyT12:00.
// Nothing is checked for being a time, and short input comes back as it is, without padding.
void TestVersionLogsModel::timeColumn_data()
{
    QTest::addColumn<QString>("timestamp");
    QTest::addColumn<QString>("expected");
    QTest::newRow("logger stamp") << "2026-03-01T09:15:02.481Z"
                                  << "09:15:02";
    QTest::newRow("no T: first 8") << "2026-03-01 09:15"
                                   << "2026-03-";
    QTest::newRow("one character after T") << "2026-03-01T9"
                                           << "9";
    QTest::newRow("ends at T") << "2026-03-01T"
                               << "";
    QTest::newRow("short without T") << "09:15"
                                     << "09:15";
    QTest::newRow("first T decides") << "xTyyT12:00:00"
                                     << "yyT12:00";
}

void TestVersionLogsModel::timeColumn()
{
    QFETCH(QString, timestamp);
    QFETCH(QString, expected);
    QCOMPARE(NimbVersionLogsRules::timeColumn(timestamp), expected);
}

void TestVersionLogsModel::newestLinesAndCopy()
{
    KitViewsTestSupport::writeLog(*m_logger, 500, { NimbLogLevel::info });
    NimbVersionAndLogsModel model;
    model.setAppName(QStringLiteral("NimbTV"));
    model.setLogger(m_logger.get());
    model.reloadAll();

    QCOMPARE(model.entries()->rowCount(), 120);
    const auto message = [&](int row) {
        return model.entries()->data(model.entries()->index(row), NimbLogEntryListModel::MessageRole).toString();
    };
    QCOMPARE(message(0), QStringLiteral("line 499"));
    QCOMPARE(message(119), QStringLiteral("line 380"));
    QCOMPARE(model.entries()->data(model.entries()->index(0), NimbLogEntryListModel::TimeRole).toString(),
        QStringLiteral("09:23:19"));
    QCOMPARE(model.entries()->data(model.entries()->index(0), NimbLogEntryListModel::LevelLabelRole).toString(),
        QStringLiteral("INFO"));

    QVERIFY(!model.copiedToast());
    model.copyToClipboard();
    const QStringList lines = QGuiApplication::clipboard()->text().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 250);
    QVERIFY2(lines.first().endsWith(QStringLiteral("] line 250")), qPrintable(lines.first()));
    QVERIFY2(lines.last().endsWith(QStringLiteral("] line 499")), qPrintable(lines.last()));
    QVERIFY(lines.last().startsWith(QStringLiteral("[2026-03-01T09:23:19.481Z] [INFO] [v2.4.0#240]")));
    QVERIFY(model.copiedToast());
    QCOMPARE(model.logFileName(), QStringLiteral("nimbtv.log"));
}

void TestVersionLogsModel::levelFilter_data()
{
    QTest::addColumn<QList<NimbLogLevel>>("written");
    QTest::addColumn<int>("segment");
    QTest::addColumn<int>("expectedCount");
    // Each row writes eight lines. Spread evenly, that is four per level in the quiet log and two
    // per level in the full one, so from INFO up there are 3 x 2 = 6, from WARN up 4, and 2 for
    // ERROR. A row with another set of levels needs its count worked out anew.
    const QList<NimbLogLevel> quiet { NimbLogLevel::debug, NimbLogLevel::info };
    const QList<NimbLogLevel> all { NimbLogLevel::debug, NimbLogLevel::info, NimbLogLevel::warn, NimbLogLevel::error };
    QTest::newRow("All, quiet log") << quiet << 0 << 8;
    QTest::newRow("WARN+, quiet log: empty") << quiet << 2 << 0;
    QTest::newRow("INFO+ is inclusive") << all << 1 << 6;
    QTest::newRow("WARN+ is inclusive") << all << 2 << 4;
    QTest::newRow("ERROR alone") << all << 3 << 2;
}

void TestVersionLogsModel::levelFilter()
{
    QFETCH(QList<NimbLogLevel>, written);
    QFETCH(int, segment);
    QFETCH(int, expectedCount);
    KitViewsTestSupport::writeLog(*m_logger, 8, written);
    NimbVersionAndLogsModel model;
    model.setLogger(m_logger.get());
    model.reloadAll();
    QCOMPARE(model.minimumLevelIndex(), 0);
    QCOMPARE(model.entries()->rowCount(), 8);

    // No reload follows: setting the level has to update the rows by itself, both here and on the
    // way back to 0.
    model.setMinimumLevelIndex(segment);
    QCOMPARE(model.minimumLevelIndex(), segment);
    QCOMPARE(model.entries()->rowCount(), expectedCount);
    // Back to "All" shows every line again.
    model.setMinimumLevelIndex(0);
    QCOMPARE(model.entries()->rowCount(), 8);
}

void TestVersionLogsModel::clearRemovesEveryFileAndCopiedStays()
{
    KitViewsTestSupport::writeLog(*m_logger, 20, { NimbLogLevel::warn });
    for (int i = 1; i <= 5; ++i) {
        // Each QFile closes at the end of its pass, so all five suffixes, .1 to .5, are complete
        // on disk before clearLogs() runs.
        QFile rotated(m_logger->currentLogFilePath() + QStringLiteral(".%1").arg(i));
        QVERIFY(rotated.open(QIODevice::WriteOnly));
        rotated.write("{}\n");
    }
    NimbVersionAndLogsModel model;
    model.setLogger(m_logger.get());
    model.reloadAll();
    model.copyToClipboard();
    QCOMPARE(model.entries()->rowCount(), 20);

    model.clearLogs();
    QCOMPARE(model.entries()->rowCount(), 0);
    // The files must be gone, not just emptied: the listing covers the current log as well as the
    // five rotated ones.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList());
    // The label keeps reading "Copied" after the log changes.
    m_logger->warn(QStringLiteral("after clear"), QStringLiteral("test"));
    // The logger must be able to write again after its file was deleted; a count of 1 shows that
    // the new line arrived and that none of the earlier 20 came back.
    model.refresh();
    QCOMPARE(model.entries()->rowCount(), 1);
    QVERIFY(model.copiedToast());
    // A new model (a newly opened sheet) starts at "All" and "Copy".
    NimbVersionAndLogsModel fresh;
    QVERIFY(!fresh.copiedToast());
    QCOMPARE(fresh.minimumLevel(), QStringLiteral("debug"));
}

void TestVersionLogsModel::fallbackReleasesInOrderAndLanguage()
{
    NimbReleaseLogRecord newer;
    newer.timestamp = QStringLiteral("2026-02-10T10:00:00Z");
    newer.app = QStringLiteral("NimbTV");
    newer.toVersion = QStringLiteral("2.4.0");
    newer.toBuild = 240;
    newer.bumpKind = QStringLiteral("minor");
    newer.section = QStringLiteral("Added");
    newer.summary = QStringLiteral("Guide overlay");
    newer.summaryI18n = { { QStringLiteral("tr"), QStringLiteral("Yayın akışı") } };
    newer.details = { QStringLiteral("Now and next") };
    // The older record starts as a copy, so whatever is not overwritten, such as the kind and the
    // section, is the same in both. Its summary and translations are cleared to show that a record
    // without text gives an empty string and not a placeholder.
    NimbReleaseLogRecord older = newer;
    older.timestamp = QStringLiteral("2026-01-05T10:00:00Z");
    older.toVersion = QStringLiteral("2.3.1");
    older.toBuild = 231;
    older.summary.clear();
    older.summaryI18n.clear();

    NimbVersionAndLogsModel model;
    model.setLogger(m_logger.get());
    model.setLanguageCode(QStringLiteral("en"));
    model.setFallbackReleases({ newer, older });
    model.reloadAll();
    NimbReleaseRecordListModel *releases = model.releases();
    QCOMPARE(releases->rowCount(), 2);
    const auto at = [&](int row, int role) { return releases->data(releases->index(row), role); };
    QCOMPARE(at(0, NimbReleaseRecordListModel::VersionRole).toString(), QStringLiteral("v2.4.0"));
    QCOMPARE(at(0, NimbReleaseRecordListModel::BuildLineRole).toString(), QStringLiteral("Build 240 · minor/Added"));
    QCOMPARE(at(0, NimbReleaseRecordListModel::DateRole).toString(), QStringLiteral("2026-02-10"));
    QCOMPARE(at(0, NimbReleaseRecordListModel::SummaryRole).toString(), QStringLiteral("Guide overlay"));
    QCOMPARE(at(1, NimbReleaseRecordListModel::VersionRole).toString(), QStringLiteral("v2.3.1"));
    QCOMPARE(at(1, NimbReleaseRecordListModel::SummaryRole).toString(), QString());

    // The texts follow the language without another reloadAll(). The list pointer fetched earlier
    // stays in use, so the model has to update that same list and not replace it.
    model.setLanguageCode(QStringLiteral("tr"));
    QCOMPARE(at(0, NimbReleaseRecordListModel::SummaryRole).toString(), QStringLiteral("Yayın akışı"));
    QCOMPARE(model.levelTitles().first(), QStringLiteral("Tümü"));
    QCOMPARE(model.levelTitles().at(2), QStringLiteral("WARN+"));
}

NIMB_TEST_GUI_MAIN(TestVersionLogsModel)
#include "tst_version_logs_model.moc"
