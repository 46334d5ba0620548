/*
 * Checks the search order of NimbBinaryLocator::locate against temporary folder trees, then
 * against tools installed on the machine. A searchOrder row describes fixture files, a bundle,
 * extra folders and a PATH; the test builds that tree, changes the process-wide PATH and working
 * folder, and compares the path found with the expected one. init and cleanup run around each row
 * and put both process-wide settings back, so one row cannot influence the next. findsDebianTools
 * searches with the real PATH and then runs what it found through NimbProcessRunner.
 */
#include "NimbBinaryLocator.h"
#include "NimbProcessRunner.h"
#include "NimbTestMain.h"
#include "NimbTimeGuard.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace std::chrono_literals;

// Tool names that exist nowhere on the system, so only our fixtures can satisfy them.
static const QString uniqueTool = QStringLiteral("nimb-locator-probe-tool");

class TestBinaryLocator : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void searchOrder_data();
    void searchOrder();
    void findsDebianTools_data();
    void findsDebianTools();

private:
    // Creates the fixture below `root`: "x:path" an executable file, "f:path" a
    // plain file, "d:path" a folder with execute permission, "l:path>target" a
    // symbolic link.
    static void createFixture(const QString &root, const QString &entry);
    // Takes the text by value because replace() changes it in place. With root "/tmp/r",
    // "@/p2/:@/p1" becomes "/tmp/r/p2/:/tmp/r/p1"; a text without '@', such as "/usr/bin/sh",
    // comes back unchanged.
    static QString expand(QString text, const QString &root) { return text.replace(QLatin1Char('@'), root); }

    // Holds no value when PATH was not set, so that cleanup() can tell an unset variable from an
    // empty one.
    std::optional<QByteArray> m_savedPath;
    QString m_savedCurrent;
};

void TestBinaryLocator::init()
{
    // qgetenv returns an empty array for an unset variable too, hence the separate check.
    m_savedPath = qEnvironmentVariableIsSet("PATH") ? std::optional(qgetenv("PATH")) : std::nullopt;
    m_savedCurrent = QDir::currentPath();
}

void TestBinaryLocator::cleanup()
{
    if (m_savedPath)
        qputenv("PATH", *m_savedPath);
    else
        qunsetenv("PATH");
    // The row's temporary folder is already deleted by now, so the process must leave it before
    // the next test resolves anything against the working folder.
    QDir::setCurrent(m_savedCurrent);
}

// The QVERIFY checks in here return only from this helper, so the caller has to ask for a failure
// after each call.
void TestBinaryLocator::createFixture(const QString &root, const QString &entry)
{
    // An entry is one type letter, a colon and a path: "x:res/bin/ffmpeg" gives 'x' and
    // "res/bin/ffmpeg".
    const QChar type = entry.at(0);
    QString rest = entry.mid(2);
    QString target;
    if (type == QLatin1Char('l')) {
        // "l:e1/tool>@/missing" splits at '>' into the link path "e1/tool" and the target
        // "@/missing". The target is read first because the next line cuts it off.
        target = expand(rest.section(QLatin1Char('>'), 1), root);
        rest = rest.section(QLatin1Char('>'), 0, 0);
    }
    const QString path = root + QLatin1Char('/') + rest;
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    if (type == QLatin1Char('d')) {
        QVERIFY(QDir().mkpath(path));
        return;
    }
    if (type == QLatin1Char('l')) {
        // A symbolic link can be created without its target existing, which is what the
        // dangling-link row needs.
        QVERIFY(QFile::link(target, path));
        return;
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\nexit 0\n");
    file.close();
    // setPermissions replaces the whole set, so an "f:" file ends up with no execute bit at all,
    // whatever the umask was when it was created.
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    if (type == QLatin1Char('x'))
        permissions |= QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    QVERIFY(file.setPermissions(permissions));
}

void TestBinaryLocator::searchOrder_data()
{
    // '@' stands for the fixture's temporary root. The bundle's resource folder
    // is "@/res" when `bundle` is set. PATH "<unset>" removes the variable.
    // The working folder is "@/cwd" in every row, to show that neither an empty
    // nor a relative search entry ever reaches it.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("bundle");
    QTest::addColumn<QStringList>("extras");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    // Rows whose answer must not come from a system folder use this name. Rows with "ffmpeg" or
    // "sh" need a name that may exist there, to show which side wins.
    const QString tool = uniqueTool;
    QTest::newRow("bundle bin copy beats bundle root and /usr/bin")
        << QStringList{"x:res/bin/ffmpeg", "x:res/ffmpeg"} << true << QStringList{} << "@/p" << "ffmpeg"
        << "@/res/bin/ffmpeg";
    QTest::newRow("bundle root copy beats /usr/bin")
        << QStringList{"x:res/ffmpeg"} << true << QStringList{} << "@/p" << "ffmpeg" << "@/res/ffmpeg";
    // Both bundle places hold a plain file, so the search has to pass over two unusable matches
    // before it reaches PATH.
    QTest::newRow("non-executable bundle copy loses to PATH copy")
        << QStringList{"f:res/bin/" + tool, "f:res/" + tool, "x:p/" + tool} << true << QStringList{} << "@/p"
        << tool << "@/p/" + tool;
    QTest::newRow("without resource folder the search starts at the extras")
        << QStringList{"x:res/bin/" + tool, "x:e1/" + tool} << false << QStringList{"@/e1"} << "@/p" << tool
        << "@/e1/" + tool;
    QTest::newRow("extras in order and before the fixed folders")
        << QStringList{"f:e1/ffmpeg", "x:e2/ffmpeg", "x:e3/ffmpeg"} << false
        << QStringList{"@/e1", "@/e2", "@/e3"} << "@/p" << "ffmpeg" << "@/e2/ffmpeg";
    QTest::newRow("fixed folders before PATH")
        << QStringList{"x:p/sh"} << false << QStringList{} << "@/p" << "sh" << "/usr/bin/sh";
    // p2 comes first in PATH, so it must win. The comparison is by exact text, so "@/p2//tool"
    // would fail.
    QTest::newRow("PATH in order, trailing slash joined cleanly")
        << QStringList{"x:p1/" + tool, "x:p2/" + tool} << false << QStringList{} << "@/p2/:@/p1" << tool
        << "@/p2/" + tool;
    // "::@/none::" splits into four empty pieces and one missing folder. A search that read an
    // empty piece as the working folder would find the copy in cwd.
    QTest::newRow("empty PATH pieces never mean the working folder")
        << QStringList{"x:cwd/" + tool} << false << QStringList{} << "::@/none::" << tool << "";
    QTest::newRow("empty PATH skipped, later piece found")
        << QStringList{"x:cwd/" + tool, "x:p/" + tool} << false << QStringList{} << ":@/p:" << tool
        << "@/p/" + tool;
    QTest::newRow("relative PATH pieces skipped")
        << QStringList{"x:cwd/" + tool, "x:cwd/rel/" + tool} << false << QStringList{} << ".:rel:./rel" << tool
        << "";
    QTest::newRow("relative extra folders skipped")
        << QStringList{"x:cwd/" + tool, "x:cwd/rel/" + tool, "x:p/" + tool} << false << QStringList{"rel", "."}
        << "@/p" << tool << "@/p/" + tool;
    // On a folder the execute bit means permission to enter it, so a check of that bit alone would
    // wrongly accept e1.
    QTest::newRow("folder with execute permission is not a tool")
        << QStringList{"d:e1/" + tool, "x:e2/" + tool} << false << QStringList{"@/e1", "@/e2"} << "@/p" << tool
        << "@/e2/" + tool;
    // The expected path is the link in e2 itself, not the file it points to.
    QTest::newRow("link to a tool counts, dangling link does not")
        << QStringList{"l:e1/" + tool + ">@/missing", "x:real/actual-tool", "l:e2/" + tool + ">@/real/actual-tool"}
        << false << QStringList{"@/e1", "@/e2"} << "@/p" << tool << "@/e2/" + tool;
    QTest::newRow("link to a plain file does not count")
        << QStringList{"f:real/actual-tool", "l:e1/" + tool + ">@/real/actual-tool"} << false
        << QStringList{"@/e1"} << "@/p" << tool << "";
    QTest::newRow("nothing executable anywhere")
        << QStringList{"f:p/" + tool, "f:res/bin/" + tool} << true << QStringList{} << "@/p" << tool << "";
    QTest::newRow("PATH unset: fixed folders only")
        << QStringList{"x:p/" + tool} << false << QStringList{} << "<unset>" << tool << "";
    QTest::newRow("PATH unset still finds system tools")
        << QStringList{} << false << QStringList{} << "<unset>" << "sh" << "/usr/bin/sh";
    // An empty name joined to "@/p" would give the folder itself, which exists and has execute
    // permission.
    QTest::newRow("empty name finds nothing")
        << QStringList{"x:p/" + tool} << true << QStringList{"@/p"} << "@/p" << "" << "";
}

void TestBinaryLocator::searchOrder()
{
    QFETCH(QStringList, files);
    QFETCH(bool, bundle);
    QFETCH(QStringList, extras);
    QFETCH(QString, path);
    QFETCH(QString, name);
    QFETCH(QString, expected);

    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    // Resolved once, so that the fixture, the search folders and the expected path all spell the
    // root the same way.
    const QString root = QFileInfo(temp.path()).canonicalFilePath();
    QVERIFY(QDir().mkpath(root + "/cwd"));
    QVERIFY(QDir().mkpath(root + "/res"));
    for (const QString &file : files) {
        createFixture(root, file);
        // Leaves the test when the helper's own checks failed, instead of searching a half-built
        // tree.
        if (QTest::currentTestFailed())
            return;
    }
    QVERIFY(QDir::setCurrent(root + "/cwd"));
    if (path == "<unset>")
        qunsetenv("PATH");
    else
        qputenv("PATH", expand(path, root).toUtf8());

    NimbBundle nimbBundle;
    if (bundle)
        nimbBundle.resourceDirectory = root + "/res";
    for (QString &extra : extras)
        extra = expand(extra, root);

    const std::optional<QUrl> found = NimbBinaryLocator::locate(name, nimbBundle, extras);
    if (expected.isEmpty()) {
        QVERIFY2(!found, qPrintable(found ? found->toString() : QString()));
        return;
    }
    QVERIFY(found);
    QVERIFY(found->isLocalFile());
    QCOMPARE(found->toLocalFile(), expand(expected, root));
}

void TestBinaryLocator::findsDebianTools_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("expectedOutput");
    QTest::newRow("ffmpeg") << "ffmpeg" << QStringList{"-hide_banner", "-version"} << QByteArray("ffmpeg version");
    // yt-dlp prints nothing but its version, which begins with the year, so "20" is enough to
    // recognise it.
    QTest::newRow("yt-dlp") << "yt-dlp" << QStringList{"--version"} << QByteArray("20");
}

// The tools the application looks for at start-up, with the application's own
// bundle and no extra folders, are found in Debian's folders and really run.
void TestBinaryLocator::findsDebianTools()
{
    QFETCH(QString, name);
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, expectedOutput);

    const std::optional<QUrl> found = NimbBinaryLocator::locate(name, NimbBundle::main());
    QVERIFY2(found, qPrintable(name + " is not installed (scripts/install-deps.sh)"));
    const QFileInfo info(found->toLocalFile());
    QCOMPARE(info.fileName(), name);
    // absolutePath() does not follow links, so this is the folder where the match was found. A
    // copy found only through PATH, outside the fixed folders, fails here.
    QVERIFY(NimbBinaryLocator::fixedSearchDirectories().contains(info.absolutePath()));

    NimbTimeGuard guard(60s, name + " version");
    const NimbProcessResult result = NimbProcessRunner::run(*found, arguments);
    QCOMPARE(result.exitCode, 0);
    QVERIFY2(result.stdout.startsWith(expectedOutput), result.stdout.left(200).constData());
}

NIMB_TEST_GUILESS_MAIN(TestBinaryLocator)
#include "tst_binary_locator.moc"
