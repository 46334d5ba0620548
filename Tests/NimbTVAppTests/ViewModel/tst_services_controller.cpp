// The services controller on its own, with no view model around it: a change
// that leaves a published value as it was announces nothing, and one that
// changes it announces it once, through that value's own notify.
//
// Its settings point the recordings folder at a temporary one; no service is
// given and no input installed, so nothing leaves the process.

#include "ControllerSignalCounts.h"
#include "NimbAppLogger.h"
#include "NimbTestMain.h"
#include "TVServicesController.h"
#include "TVServicesControllerTestAccess.h"

#include <QFile>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

struct Services;
using Step = std::function<void(Services &)>;

// A controller without services or inputs whose recordings folder is a fresh
// temporary folder, holding `recordings` files of a recording's kind.
struct Services
{
    explicit Services(int recordings)
        : controller({}, NimbAppLogger::shared(u"NimbTV"_s))
    {
        for (int i = 0; i < recordings; ++i) {
            QFile file(folder.filePath(u"Recording %1.ts"_s.arg(i)));
            if (file.open(QIODevice::WriteOnly))
                file.write(QByteArray(188, 'G'));
        }
        TVComfortSettings settings = TVComfortSettings::defaults();
        settings.recordingFolderPath = folder.path();
        controller.setSettings(settings);
        controller.setLanguage(NimbLanguage::en);
    }

    // Rescans the recordings folder and waits for the scan to land.
    bool rescan()
    {
        controller.refreshRecordedFiles();
        return QTest::qWaitFor([this] { return !controller.isRefreshingRecordings(); }, 10000);
    }

    QTemporaryDir folder;
    TVServicesController controller;
};

} // namespace

Q_DECLARE_METATYPE(Step)

class TestServicesController : public QObject
{
    Q_OBJECT

private slots:
    void unchangedValuesAnnounceNothing_data();
    void unchangedValuesAnnounceNothing();
};

void TestServicesController::unchangedValuesAnnounceNothing_data()
{
    QTest::addColumn<int>("recordings");
    QTest::addColumn<Step>("step");
    QTest::addColumn<QStringList>("fired");

    using Access = TVServicesControllerTestAccess;
    // Each step runs twice: only the first may announce anything.
    QTest::newRow("banner dismissed") << 0 << Step([](Services &s) { s.controller.setIsUpdateBannerDismissed(true); })
                                      << QStringList{u"isUpdateBannerDismissedChanged x1"_s};
    QTest::newRow("phone remote stopped while off") << 0 << Step([](Services &s) { s.controller.stopPhoneRemote(); })
                                                    << QStringList{};
    QTest::newRow("phone remote shown, then stopped")
        << 0 << Step([](Services &s) {
               Access::showPhoneRemote(s.controller, u"http://127.0.0.1:8080/"_s, u"4821"_s);
               s.controller.stopPhoneRemote();
           })
        << QStringList{u"isPhoneRemoteRunningChanged x4"_s, u"phoneRemotePINChanged x4"_s,
                       u"phoneRemoteURLChanged x4"_s};
    QTest::newRow("answer times")
        << 0 << Step([](Services &s) { Access::setIptvLatenciesMs(s.controller, {{QUuid::createUuid(), 120}}); })
        << QStringList{u"iptvLatenciesMsChanged x2"_s};
    QTest::newRow("same answer times")
        << 0 << Step([](Services &s) {
               static const QUuid id = QUuid::createUuid();
               Access::setIptvLatenciesMs(s.controller, {{id, 120}});
           })
        << QStringList{u"iptvLatenciesMsChanged x1"_s};
    QTest::newRow("staged update image")
        << 0 << Step([](Services &s) {
               Access::setDownloadedAppUpdateFileURL(s.controller, QUrl::fromLocalFile(u"/tmp/NimbTV-2.0.AppImage"_s));
           })
        << QStringList{u"downloadedAppUpdateFileURLChanged x1"_s};
    QTest::newRow("same settings stored")
        << 0 << Step([](Services &s) {
               TVComfortSettings settings = s.controller.settings();
               settings.nightMode = !TVComfortSettings::defaults().nightMode;
               s.controller.setSettings(settings);
           })
        << QStringList{u"settingsChanged x1"_s};
    // The picture reset writes each field on its own; fields already at their
    // defaults announce nothing, but the reset is saved each time.
    QTest::newRow("picture reset at the defaults")
        << 0 << Step([](Services &s) { s.controller.resetVideoComfort(); })
        << QStringList{u"librarySaveRequested x2"_s};
    // A scan always shows its progress; the list is announced only when it differs.
    QTest::newRow("empty recordings folder rescanned")
        << 0 << Step([](Services &s) { QVERIFY(s.rescan()); }) << QStringList{u"isRefreshingRecordingsChanged x4"_s};
    QTest::newRow("recordings folder rescanned")
        << 2 << Step([](Services &s) { QVERIFY(s.rescan()); })
        << QStringList{u"isRefreshingRecordingsChanged x4"_s, u"recordedFilesChanged x1"_s};
}

void TestServicesController::unchangedValuesAnnounceNothing()
{
    QFETCH(int, recordings);
    QFETCH(Step, step);
    QFETCH(QStringList, fired);

    Services services(recordings);
    QVERIFY(services.folder.isValid());
    const ControllerSignalCounts counts(services.controller);
    step(services);
    step(services);
    QCOMPARE(counts.fired(), fired);
}

NIMB_TEST_GUILESS_MAIN(TestServicesController)
#include "tst_services_controller.moc"
