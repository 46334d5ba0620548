// A test that needs a tool, run by tst_missing_tool with the tool on PATH or not
// and with CI set or not.

#include "NimbTestMain.h"

#include <QFileInfo>
#include <QStandardPaths>

class MissingToolChild : public QObject
{
    Q_OBJECT
private slots:
    void needsTheProbeTool()
    {
        const QString tool = QStandardPaths::findExecutable(QStringLiteral("nimb-probe-tool"));
        if (tool.isEmpty())
            NIMB_SKIP_MISSING("nimb-probe-tool is not installed");
        QVERIFY(QFileInfo(tool).isExecutable());
    }
};

NIMB_TEST_GUILESS_MAIN(MissingToolChild)
#include "missing_tool_child.moc"
