// Revealing the log in the desktop's file manager, against a private D-Bus session
// bus started by the test (no service activation, so nothing real is launched).

#include "NimbAppLogger.h"
#include "NimbPrivateSessionBus.h"
#include "NimbTestMain.h"
#include "NimbUrlRecorder.h"
#include "NimbTimeGuard.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtConcurrent>

namespace {
// A constant version keeps these tests independent of the version of the build they run in.
const NimbAppLogger::VersionProvider fixedVersion = [] { return NimbAppVersion{"2.4.0", "240"}; };
const QString kService = QStringLiteral("org.freedesktop.FileManager1");
const QString kPath = QStringLiteral("/org/freedesktop/FileManager1");
} // namespace

// Stands in for the desktop's file manager on the private bus. The class info sets the D-Bus
// interface name callers must use, and QDBusContext gives the slot access to the call it is
// serving.
class FakeFileManager : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    int calls = 0;
    QStringList uris;
    QString startupId;
    bool neverAnswer = false;

public slots:
    // QtDBus exports the slot under its own name and signature, so renaming it or changing its
    // parameters would make callers get an unknown-method error.
    void ShowItems(const QStringList &items, const QString &startup)
    {
        ++calls;
        uris = items;
        startupId = startup;
        // Without this, QtDBus would send an empty reply as soon as the slot returns. Delaying it
        // leaves the caller waiting until its own time-out.
        if (neverAnswer)
            setDelayedReply(true); // and no reply follows
    }
};

class TestLogReveal : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void showsTheFileInTheFileManager();
    void missingFileOpensTheFolder();
    void noFileManagerOpensTheFolder();
    void silentFileManagerDoesNotHang();

private:
    NimbAppLogger::RevealOutcome revealOnWorker(const NimbAppLogger &logger);
    void registerFileManager(bool neverAnswer);

    NimbPrivateSessionBus m_bus;
    std::unique_ptr<QTemporaryDir> m_dir;
    QDBusConnection m_fmConnection{QString()};
    FakeFileManager m_fileManager;
    NimbUrlRecorder m_recorder;
};

// The order matters: QtDBus opens the session connection on first use and then keeps it, so the
// private bus must be running before sessionBus() is called for the first time.
void TestLogReveal::initTestCase()
{
    if (QStandardPaths::findExecutable("dbus-daemon").isEmpty())
        NIMB_SKIP_MISSING("dbus-daemon is not installed");
    QString why;
    QVERIFY2(m_bus.start(&why), qPrintable(why));
    const QByteArray address = m_bus.address().toUtf8();

    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "the session bus was used before the test set it");
    // The fake gets a connection of its own, so calls made through sessionBus() travel over the
    // bus as they would between two programs.
    m_fmConnection = QDBusConnection::connectToBus(QString::fromUtf8(address), "fake-file-manager");
    QVERIFY(m_fmConnection.isConnected());
    // The object is exported once for the whole run. It can be reached under the well-known name
    // only after registerFileManager() has claimed that name.
    QVERIFY(m_fmConnection.registerObject(kPath, &m_fileManager, QDBusConnection::ExportAllSlots));

    // From here on QDesktopServices hands file URLs to the recorder instead of starting a desktop
    // program.
    QDesktopServices::setUrlHandler("file", &m_recorder, "open");
}

void TestLogReveal::cleanupTestCase()
{
    QDesktopServices::unsetUrlHandler("file");
    m_bus.stop();
}

void TestLogReveal::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_fileManager.calls = 0;
    m_fileManager.uris.clear();
    m_recorder.urls.clear();
}

// The name is given up after each test, so noFileManagerOpensTheFolder() finds no owner whatever
// ran before it.
void TestLogReveal::cleanup()
{
    if (m_fmConnection.isConnected())
        m_fmConnection.unregisterService(kService);
}

void TestLogReveal::registerFileManager(bool neverAnswer)
{
    m_fileManager.neverAnswer = neverAnswer;
    QVERIFY(m_fmConnection.registerService(kService));
    // The claim was made on the other connection, so this waits until the bus reports the name as
    // owned to the session connection too.
    QTRY_VERIFY(QDBusConnection::sessionBus().interface()->isServiceRegistered(kService));
}

// The caller may be any thread; a worker leaves this thread free to serve the fake
// file manager, which lives here.
NimbAppLogger::RevealOutcome TestLogReveal::revealOnWorker(const NimbAppLogger &logger)
{
    // The logger is captured by reference and has to outlive the worker. The wait below sees to
    // that.
    QFuture<NimbAppLogger::RevealOutcome> future = QtConcurrent::run([&logger] { return logger.revealInFinder(); });
    // qWaitFor keeps this thread's event loop running, which delivers the ShowItems call to the
    // fake. A plain wait on the future would block it. After 15 s the process is aborted, since a
    // stuck worker would still be using the logger.
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, 15000))
        qFatal("revealInFinder did not return");
    return future.result();
}

void TestLogReveal::showsTheFileInTheFileManager()
{
    registerFileManager(false);
    NimbAppLogger logger("Media Studio", m_dir->filePath("Media Studio/logs"), 1 << 20, 2, fixedVersion);
    // Logging a line first gives the call a file to show. missingFileOpensTheFolder() leaves this
    // step out.
    logger.info("hello", "test");

    QCOMPARE(revealOnWorker(logger), NimbAppLogger::RevealOutcome::shownInFileManager);
    QCOMPARE(m_fileManager.calls, 1);
    QCOMPARE(m_fileManager.uris.size(), 1);
    const QString uri = m_fileManager.uris.first();
    // The space in the folder name must arrive percent-encoded, as the argument is a URI and not a
    // path. Decoding it has to give back the exact log path.
    QVERIFY2(uri.startsWith("file:///") && uri.contains("Media%20Studio"), qPrintable(uri));
    QCOMPARE(QUrl(uri).toLocalFile(), logger.currentLogFilePath());
    QCOMPARE(m_fileManager.startupId, QString());
    QVERIFY(m_recorder.urls.isEmpty());
}

void TestLogReveal::missingFileOpensTheFolder()
{
    registerFileManager(false);
    NimbAppLogger logger("NimbTV", m_dir->filePath("new/logs"), 1 << 20, 2, fixedVersion);

    QCOMPARE(logger.revealInFinder(), NimbAppLogger::RevealOutcome::openedFolder);
    // "new/logs" is not there in a fresh temporary folder, so it has to have been created by the
    // time it is opened.
    QVERIFY(QFileInfo(logger.logDirectoryPath()).isDir());
    QCOMPARE(m_recorder.urls, QList<QUrl>{QUrl::fromLocalFile(logger.logDirectoryPath())});
    // A file manager is registered here, so zero calls show that the missing file led to the
    // folder, not a missing service.
    QCOMPARE(m_fileManager.calls, 0);
}

void TestLogReveal::noFileManagerOpensTheFolder()
{
    NimbAppLogger logger("NimbTV", m_dir->filePath("logs"), 1 << 20, 2, fixedVersion);
    logger.info("hello", "test");

    {
        // No file manager owns the name: the call fails at once instead of
        // waiting for the bus's default time-out of 25 s.
        NimbTimeGuard guard(std::chrono::seconds(20), QStringLiteral("reveal without a file manager"));
        QCOMPARE(logger.revealInFinder(), NimbAppLogger::RevealOutcome::openedFolder);
    }
    QCOMPARE(m_recorder.urls, QList<QUrl>{QUrl::fromLocalFile(logger.logDirectoryPath())});
}

void TestLogReveal::silentFileManagerDoesNotHang()
{
    registerFileManager(true);
    NimbAppLogger logger("NimbTV", m_dir->filePath("logs"), 1 << 20, 2, fixedVersion);
    logger.info("hello", "test");

    // revealOnWorker fails the test when the call does not return.
    QCOMPARE(revealOnWorker(logger), NimbAppLogger::RevealOutcome::openedFolder);
    // One call proves that the file manager was asked first and the folder opened only because no
    // answer came.
    QCOMPARE(m_fileManager.calls, 1);
    // From a worker thread the folder is opened on the GUI thread, shortly after.
    QTRY_COMPARE(m_recorder.urls, QList<QUrl>{QUrl::fromLocalFile(logger.logDirectoryPath())});
}

NIMB_TEST_GUI_MAIN(TestLogReveal)
#include "tst_log_reveal.moc"
