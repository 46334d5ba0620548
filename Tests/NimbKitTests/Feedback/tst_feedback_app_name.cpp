// The application name the credits account sends to the gateway: which bundle
// value wins, what counts as blank, and the process name behind them.

#include "NimbFeedbackService.h"
#include "NimbTestMain.h"

// Checks how a name is chosen from a bundle's two values and the process name. Each row of the
// table builds a bundle and compares the resolved name with the expected one; the last test
// resolves an empty bundle with no application name set. That name is shared by the whole process,
// so both tests set it before they resolve.
class TestFeedbackAppName : public QObject
{
    Q_OBJECT
private slots:
    void resolvedName_data();
    void resolvedName();
    void executableNamesAnUnnamedProcess();
};

void TestFeedbackAppName::resolvedName_data()
{
    QTest::addColumn<QVariant>("displayName");
    QTest::addColumn<QVariant>("bundleName");
    QTest::addColumn<QString>("expected");

    const QString process = QStringLiteral("tst-process-name");
    QTest::newRow("display name wins") << QVariant(" Nimb TV \n") << QVariant("NimbTV") << "Nimb TV";
    QTest::newRow("blank display name") << QVariant(" \t\n") << QVariant("\nNimbTV ") << "NimbTV";
    QTest::newRow("empty display name") << QVariant(QString()) << QVariant("NimbTV") << "NimbTV";
    QTest::newRow("display name not a text") << QVariant(42) << QVariant("NimbTV") << "NimbTV";
    QTest::newRow("both blank") << QVariant("  ") << QVariant("\r\n") << process;
    QTest::newRow("neither set") << QVariant() << QVariant() << process;
    // A QVariant would turn a list of one text, like the 42 above, into a string; the row shows
    // that the type decides, not whether it converts.
    QTest::newRow("bundle name not a text") << QVariant() << QVariant(QStringList{"NimbTV"}) << process;
}

void TestFeedbackAppName::resolvedName()
{
    QFETCH(QVariant, displayName);
    QFETCH(QVariant, bundleName);
    QFETCH(QString, expected);

    // The blanks around the name are missing from the expected value, so the process name must
    // come back trimmed too.
    QCoreApplication::setApplicationName(QStringLiteral("  tst-process-name "));
    NimbBundle bundle;
    // An invalid QVariant stands for a missing key, so nothing is inserted.
    if (displayName.isValid())
        bundle.info.insert(QLatin1String(NimbFeedbackService::displayNameKey), displayName);
    if (bundleName.isValid())
        bundle.info.insert(QLatin1String(NimbFeedbackService::bundleNameKey), bundleName);

    QCOMPARE(NimbFeedbackService::resolvedCurrentAppName(bundle, QStringLiteral("Quenvaris")), expected);
}

// With no application name set, the executable's file name names the process,
// not the fallback.
void TestFeedbackAppName::executableNamesAnUnnamedProcess()
{
    // Qt answers with the executable's name when none is set, so the expected text has to follow
    // the name of the test binary.
    QCoreApplication::setApplicationName(QString());
    const QString name = NimbFeedbackService::resolvedCurrentAppName(NimbBundle(), QStringLiteral("Quenvaris"));
    QCOMPARE(name, QStringLiteral("tst_feedback_app_name"));
}

NIMB_TEST_GUILESS_MAIN(TestFeedbackAppName)
#include "tst_feedback_app_name.moc"
