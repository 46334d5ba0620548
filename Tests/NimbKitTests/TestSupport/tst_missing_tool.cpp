// A test whose tool is missing skips on a developer's machine and fails naming
// the tool under CI.

#include "NimbFakeTool.h"
#include "NimbTestMain.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

class TestMissingTool : public QObject
{
    Q_OBJECT
private slots:
    void missingToolSkipsOrFails_data();
    void missingToolSkipsOrFails();
};

void TestMissingTool::missingToolSkipsOrFails_data()
{
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("ci"); // null: CI not set
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("line"); // the child's report of its one test

    const QString test = QStringLiteral("MissingToolChild::needsTheProbeTool()");
    const QString skip = QStringLiteral("SKIP   : ") + test + QStringLiteral(" nimb-probe-tool is not installed");
    const QString fail = QStringLiteral("FAIL!  : ") + test
        + QStringLiteral(" missing under CI: nimb-probe-tool is not installed");
    const QString pass = QStringLiteral("PASS   : ") + test;
    QTest::newRow("installed, by hand") << true << QString() << 0 << pass;
    QTest::newRow("installed, under CI") << true << QStringLiteral("true") << 0 << pass;
    QTest::newRow("missing, by hand") << false << QString() << 0 << skip;
    QTest::newRow("missing, CI empty") << false << QStringLiteral("") << 0 << skip;
    QTest::newRow("missing, CI false") << false << QStringLiteral("false") << 0 << skip;
    QTest::newRow("missing, CI 0") << false << QStringLiteral("0") << 0 << skip;
    QTest::newRow("missing, under CI") << false << QStringLiteral("true") << 1 << fail;
    QTest::newRow("missing, CI TRUE") << false << QStringLiteral("TRUE") << 1 << fail;
    QTest::newRow("missing, CI 1") << false << QStringLiteral("1") << 1 << fail;
}

void TestMissingTool::missingToolSkipsOrFails()
{
    QFETCH(bool, installed);
    QFETCH(QString, ci);
    QFETCH(int, exitCode);
    QFETCH(QString, line);

    // PATH holds only this folder, with the tool in it or not.
    QTemporaryDir bin;
    QVERIFY(bin.isValid());
    if (installed)
        nimbWriteTool(bin.path(), QStringLiteral("nimb-probe-tool"), {});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"), bin.path());
    environment.remove(QStringLiteral("CI"));
    if (!ci.isNull())
        environment.insert(QStringLiteral("CI"), ci);

    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QStringLiteral(NIMB_MISSING_TOOL_CHILD), { QStringLiteral("needsTheProbeTool") });
    QVERIFY(child.waitForFinished(60000));
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    QVERIFY2(output.contains(line + u'\n') || output.contains(line + u'\r'), qPrintable(output));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), exitCode);
}

NIMB_TEST_GUILESS_MAIN(TestMissingTool)
#include "tst_missing_tool.moc"
