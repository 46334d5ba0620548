// The autostart entry, written into the temporary XDG config folder.

#include "NimbLaunchAtLogin.h"
#include "NimbTestMain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Checks the XDG autostart entry that turns launch at login on and off: how its Exec value is
// escaped, what gets written, and how an existing file is read back. The tests share real files
// below the test home and the APPIMAGE variable, so what one test leaves behind would change the
// next one's result. Qt Test therefore runs the cleanup slot after every test function and after
// every data row. Some tests go through the switch itself and inspect the file, while others plant
// a file or folder by hand and ask for the resulting state.
QString configHome()
{
    return NimbTestEnvironment::home() + "/.config";
}

QString entryPath()
{
    return configHome() + "/autostart/nimbtv.desktop";
}

// QVERIFY returns from this helper alone: after a failed open the test is marked as failed, but
// the caller still runs its next line. The file is closed, and so flushed, when the helper
// returns, before the caller reads the state.
void writeEntry(const QByteArray &content)
{
    QDir().mkpath(configHome() + "/autostart");
    QFile file(entryPath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// key -> value of the [Desktop Entry] group; fails on any line that is neither.
QMap<QString, QString> parseEntry(const QByteArray &content, bool *wellFormed)
{
    QMap<QString, QString> values;
    *wellFormed = content.startsWith("[Desktop Entry]\n") && content.endsWith('\n');
    const QList<QByteArray> lines = content.split('\n');
    // Index 0 is the group header, and the last piece is the empty text after the final newline.
    // "[Desktop Entry]\nType=Application\n" splits into three pieces, of which only index 1 is
    // parsed.
    for (qsizetype i = 1; i < lines.size() - 1; ++i) {
        const qsizetype equals = lines[i].indexOf('=');
        // Rejects a line without '=' (-1), a line with an empty key (0) and a repeated key. Blank
        // lines count as malformed too.
        if (equals <= 0 || values.contains(QString::fromUtf8(lines[i].left(equals)))) {
            *wellFormed = false;
            continue;
        }
        // The split is at the first '=', so a value may itself contain '='.
        values.insert(QString::fromUtf8(lines[i].left(equals)), QString::fromUtf8(lines[i].mid(equals + 1)));
    }
    return values;
}

} // namespace

class TestLaunchAtLogin : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();

    void execValue_data();
    void execValue();
    void onOffRoundTrip();
    void entryStates_data();
    void entryStates();
    void writeAndRemoveFailures();
    void appImageIsLaunchedNotItsMount();
};

// Clears both shapes the entry can have, since a test may leave a file or a folder at that path.
// This also runs after a failed check, so a test that stops half way does not disturb the next
// one.
void TestLaunchAtLogin::cleanup()
{
    QFile::remove(entryPath());
    QDir(entryPath()).removeRecursively();
    // Removes a plain file standing where the folder belongs. On the real autostart folder the
    // call fails and changes nothing.
    QFile::remove(configHome() + "/autostart");
    qunsetenv("APPIMAGE");
}

void TestLaunchAtLogin::execValue_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("exec");

    QTest::newRow("plain") << "/usr/bin/nimbtv" << R"("/usr/bin/nimbtv")";
    QTest::newRow("space") << "/opt/My Apps/nimbtv" << R"("/opt/My Apps/nimbtv")";
    // '%' starts a field code in an Exec line, so a literal one is doubled: 100% becomes 100%%.
    QTest::newRow("percent is no field code") << "/opt/100%/nimbtv" << R"("/opt/100%%/nimbtv")";
    // Quoting escapes '$', '`' and '"' with a backslash; the string escape then doubles it.
    QTest::newRow("shell characters") << R"(/opt/a$b`c"d/nimbtv)" << R"("/opt/a\\$b\\`c\\"d/nimbtv")";
    // Quoting turns one backslash into two, and the string escape doubles each of those, which
    // makes four.
    QTest::newRow("backslash becomes four") << R"(/opt/back\slash)" << R"("/opt/back\\\\slash")";
    // The input holds a real newline and a real tab. The expected raw string holds a backslash and
    // a letter for each, with a single backslash because only the string escape applies to them.
    QTest::newRow("newline and tab") << "/opt/new\nline\tx" << R"("/opt/new\nline\tx")";
    QTest::newRow("non-ASCII kept") << "/home/ayşe/Uygulamalar/nimbtv" << R"("/home/ayşe/Uygulamalar/nimbtv")";
    QTest::newRow("single quote and semicolon") << "/opt/it's;here" << R"("/opt/it's;here")";
}

void TestLaunchAtLogin::execValue()
{
    QFETCH(QString, program);
    QFETCH(QString, exec);
    QCOMPARE(NimbLaunchAtLogin::desktopExecValue(program), exec);
}

void TestLaunchAtLogin::onOffRoundTrip()
{
    // The other tests plant and delete files at entryPath(), so they mean something only while
    // both paths agree.
    QCOMPARE(NimbLaunchAtLogin::autostartFilePath(), entryPath());
    QVERIFY(!NimbLaunchAtLogin::isEnabled());

    QVERIFY(NimbLaunchAtLogin::setEnabled(true));
    QVERIFY(NimbLaunchAtLogin::isEnabled());

    QFile file(entryPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    bool wellFormed = false;
    const auto values = parseEntry(content, &wellFormed);
    QVERIFY2(wellFormed, content.constData());
    QCOMPARE(values.value("Type"), QString("Application"));
    QCOMPARE(values.value("Name"), QString("NimbTV"));
    QCOMPARE(values.value("X-GNOME-Autostart-enabled"), QString("true"));
    QCOMPARE(values.value("Exec"), NimbLaunchAtLogin::desktopExecValue(QCoreApplication::applicationFilePath()));
    // parseEntry rejects repeated keys, so with the four checks above this proves that the entry
    // has no further keys.
    QCOMPARE(values.size(), 4);

    // Turning it on again rewrites the same entry.
    QVERIFY(NimbLaunchAtLogin::setEnabled(true));
    // A second QFile is used because the first is still open and already read to its end.
    QFile again(entryPath());
    QVERIFY(again.open(QIODevice::ReadOnly));
    QCOMPARE(again.readAll(), content);
    // Hidden files are listed as well, so a leftover temporary file with a leading dot would fail
    // here.
    QCOMPARE(QDir(configHome() + "/autostart").entryList(QDir::Files | QDir::Hidden), QStringList({"nimbtv.desktop"}));

    QVERIFY(NimbLaunchAtLogin::setEnabled(false));
    // Off means that the file is gone, not that it stays with a Hidden=true line.
    QVERIFY(!QFile::exists(entryPath()));
    QVERIFY(!NimbLaunchAtLogin::isEnabled());
    QVERIFY(NimbLaunchAtLogin::setEnabled(false)); // already off
}

void TestLaunchAtLogin::entryStates_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("enabled");

    // The base sets neither Hidden nor the GNOME key and ends in a newline, so each row can append
    // one complete line that decides the state.
    const QByteArray base = "[Desktop Entry]\nType=Application\nName=NimbTV\nExec=\"/usr/bin/nimbtv\"\n";
    QTest::newRow("ours") << base + "X-GNOME-Autostart-enabled=true\n" << true;
    // With neither switch present, the entry counts as on.
    QTest::newRow("minimal, no final newline") << QByteArray("[Desktop Entry]\nExec=x") << true;
    QTest::newRow("hidden") << base + "Hidden=true\n" << false;
    QTest::newRow("hidden, spaced") << base + "Hidden = true\n" << false;
    QTest::newRow("hidden=false") << base + "Hidden=false\n" << true;
    QTest::newRow("switched off in the desktop settings") << base + "X-GNOME-Autostart-enabled=false\n" << false;
    QTest::newRow("hidden in another group only") << base + "[Desktop Action x]\nHidden=true\n" << true;
    QTest::newRow("comment mentions hidden") << base + "# Hidden=true\n" << true;
    QTest::newRow("no desktop entry group") << QByteArray("Type=Application\nExec=x\n") << false;
    QTest::newRow("empty") << QByteArray() << false;
    // The explicit length of 9 keeps the bytes after the leading zero. Without it the array would
    // end at that zero and repeat the empty row.
    QTest::newRow("binary garbage") << QByteArray("\x00\xff\xfe[Desk\x01", 9) << false;
}

void TestLaunchAtLogin::entryStates()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, enabled);
    writeEntry(content);
    QCOMPARE(NimbLaunchAtLogin::isEnabled(), enabled);
}

void TestLaunchAtLogin::writeAndRemoveFailures()
{
    // A file where the autostart folder should be: the entry cannot be written.
    QDir(configHome() + "/autostart").removeRecursively();
    QFile blocker(configHome() + "/autostart");
    // Opening creates the empty file. It would fail if a folder still had this name, hence the
    // removal first.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QVERIFY(!NimbLaunchAtLogin::setEnabled(true));
    QVERIFY(!NimbLaunchAtLogin::isEnabled());
    // The blocker has to go before mkpath can create the folder again.
    QVERIFY(QFile::remove(configHome() + "/autostart"));

    // A folder (with content) in place of the entry: it cannot be removed.
    QVERIFY(QDir().mkpath(entryPath() + "/inner"));
    QVERIFY(!NimbLaunchAtLogin::setEnabled(false));
    // Something exists at the entry path, yet the state is off: a folder there does not count as
    // an entry.
    QVERIFY(!NimbLaunchAtLogin::isEnabled());
}

void TestLaunchAtLogin::appImageIsLaunchedNotItsMount()
{
    QTemporaryDir dir;
    const QString appImage = dir.path() + "/NimbTV-x86_64.AppImage";
    // An empty file is enough here, because the path must exist but is not run.
    QFile file(appImage);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    qputenv("APPIMAGE", appImage.toUtf8());
    QCOMPARE(NimbLaunchAtLogin::launchProgram(), appImage);
    QVERIFY(NimbLaunchAtLogin::setEnabled(true));
    QFile entry(entryPath());
    QVERIFY(entry.open(QIODevice::ReadOnly));
    // Including "Exec=" and the line end makes this match the complete value, not just a part of
    // it.
    QVERIFY(entry.readAll().contains("Exec=" + NimbLaunchAtLogin::desktopExecValue(appImage).toUtf8() + "\n"));

    // A stale or relative value is not trusted.
    qputenv("APPIMAGE", QByteArray(dir.path().toUtf8() + "/gone.AppImage"));
    // The path is absolute but names no file, so the running program is used instead.
    QCOMPARE(NimbLaunchAtLogin::launchProgram(), QCoreApplication::applicationFilePath());
    qputenv("APPIMAGE", "NimbTV-x86_64.AppImage");
    QCOMPARE(NimbLaunchAtLogin::launchProgram(), QCoreApplication::applicationFilePath());
}

// The moc output is included below because the Q_OBJECT class is declared in this source file and
// not in a header.
NIMB_TEST_GUILESS_MAIN(TestLaunchAtLogin)
#include "tst_launchatlogin.moc"
