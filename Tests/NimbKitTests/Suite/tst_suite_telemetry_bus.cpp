// The telemetry bus on the test's own D-Bus session bus: live statuses and
// tiles published and read back with freshness by age and by the writer's
// process, the change signal, the dock hover, and the virtual-memory summary
// against the kernel (and `free -b`), the memory application's status and its
// pool folders. The kernel figures are also read from fixture /proc and /sys
// folders.

#include "NimbHostMemory.h"
#include "NimbPaths.h"
#include "NimbPrivateSessionBus.h"
#include "NimbSuiteTelemetryBus.h"
#include "NimbTestMain.h"
#include "NimbVarroSparseDisks.h"
#include "SuiteTestKit.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace SuiteTestKit;
using A = NimbSuiteApp;
using Tone = NimbLiveActivityTile::Tone;

// The dock drop rows carry optional rectangles and an optional name through QTest::addColumn and
// QFETCH, which need both types known to the meta-type system. The macro has to stand at global
// scope, outside the anonymous namespace below.
Q_DECLARE_METATYPE(std::optional<QRectF>)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

qint32 self()
{
    return qint32(::getpid());
}

// A process id that no process has: a child that has ended and been reaped.
qint32 reapedPID()
{
    QProcess child;
    child.start(QStringLiteral("true"), {});
    if (!child.waitForStarted(5000))
        qFatal("true could not be started");
    // The id has to be read before waitForFinished(): once the child has ended QProcess reports 0,
    // and the "writer gone" row would turn into a second "writer 0" row.
    const qint32 pid = qint32(child.processId());
    child.waitForFinished(5000);
    return pid;
}

// Builds a valid tile whose texts are mere filler. The tests using it depend on the application,
// the time, the priority and the writer's process, which defaults to this live one so that a tile
// is dropped for its writer only where a test asks for that.
NimbLiveActivityTile tileOf(A app, const QDateTime &at, qint64 priority, qint32 pid = self())
{
    return NimbLiveActivityTile::make(app, at, pid, "t", "t", "1", std::nullopt, std::nullopt, std::nullopt,
                                      Tone::neutral, priority);
}

// Puts exact bytes on disk without going through the bus, so that tests can plant malformed,
// misnamed or fixture files. It creates the parent folders, replaces earlier content and aborts
// the run on failure. The QFile closes on return, so a reader called next sees the whole content.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    file.write(bytes);
}

struct FreeFigures
{
    qint64 total = 0, used = 0, swapTotal = 0, swapUsed = 0;
};

// Runs `free -b` and picks the total and used columns out of its "Mem:" and "Swap:" rows. It gives
// nothing if the tool does not finish or reports an error. A row that is not found leaves its
// figures at 0, which the caller catches for memory by requiring a total above 0.
std::optional<FreeFigures> runFree()
{
    QProcess free;
    free.start(QStringLiteral("free"), {QStringLiteral("-b")});
    if (!free.waitForFinished(10000) || free.exitCode() != 0)
        return std::nullopt;
    FreeFigures f;
    for (const QString &line : QString::fromUtf8(free.readAllStandardOutput()).split('\n')) {
        // The columns are padded with runs of spaces; simplified() reduces each run to one, so
        // "Mem:   16000   5000" splits into the label, the total at 1 and the used figure at 2.
        // value() yields an empty word, read as 0, where a line is too short.
        const QStringList words = line.simplified().split(' ');
        if (words.value(0) == "Mem:") {
            f.total = words.value(1).toLongLong();
            f.used = words.value(2).toLongLong();
        } else if (words.value(0) == "Swap:") {
            f.swapTotal = words.value(1).toLongLong();
            f.swapUsed = words.value(2).toLongLong();
        }
    }
    return f;
}

} // namespace

// QtTest runs the private slots in the order declared, pairing each test with the _data slot of
// the same name. All tests share one private D-Bus session bus, but each starts with an empty base
// folder, so no status or tile file carries over from the one before.
class TestSuiteTelemetryBus : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void statusesRoundTrip();
    void freshnessByAgeAndWriter_data();
    void freshnessByAgeAndWriter();
    void unreadableFilesReadAsNothing();
    void clearing();
    void changeSignal();
    void tilesAreRanked();
    void tileFilesAndFreshness();
    void dockHover();
    void dockDropTarget_data();
    void dockDropTarget();
    void summaryAgreesWithFree();
    void summaryMergesTheMemoryApplication();
    void staleMemoryApplicationIsNotMerged();
    void sparseDiskScan();
    void kernelFiguresFromFixtures();
    void pressureLevels_data();
    void pressureLevels();

private:
    // Started once in initTestCase() and stopped after the last test. The change signal and the
    // dock hover travel over it, so a signal sent by one test could reach another test that is
    // observing at that time.
    NimbPrivateSessionBus m_bus;
    // Base folder handed to each bus under test. Status files lie directly in it, tiles in its
    // LiveTiles subfolder. Its content is wiped by init(), so a test cannot keep anything here for
    // a later one.
    QTemporaryDir m_base;
};

void TestSuiteTelemetryBus::initTestCase()
{
    QString why;
    // A failure here makes QtTest skip the test functions, so none of them runs without the
    // private bus.
    if (!m_bus.start(&why))
        QFAIL(qPrintable(why));
    // runFree() needs `free`, and reapedPID() needs `true`.
    if (const QByteArray missing = missingTool({"free", "true"}); !missing.isEmpty())
        NIMB_SKIP_MISSING(missing.constData());
}

// QtTest calls this before each test and also before each data row, so the rows of the freshness
// test do not see each other's files.
void TestSuiteTelemetryBus::init()
{
    // removeRecursively() deletes the folder itself along with its content, hence the mkpath()
    // that follows.
    QDir(m_base.path()).removeRecursively();
    QDir().mkpath(m_base.path());
}

void TestSuiteTelemetryBus::cleanupTestCase()
{
    m_bus.stop();
}

void TestSuiteTelemetryBus::statusesRoundTrip()
{
    NimbSuiteTelemetryBus bus(m_base.path());
    // Whole seconds in UTC, so that the equality checks below do not depend on fractions of a
    // second surviving the trip through the file.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
    // Fields not named here keep their defaults, and the comparison after reading covers them too,
    // so a default that is not written and read back correctly also fails.
    const NimbVarroLiveStatus varro{.timestamp = now, .senderPID = self(), .physicalTotalBytes = 8, .healthScore = 3};
    const NimbTelvoLiveStatus telvo{.timestamp = now, .senderPID = self(), .cpuTotalPercent = 40,
                                    .thermalState = "fair"};
    const NimbSkarnLiveStatus skarn{.timestamp = now, .senderPID = self(), .problematicCount = 2};
    const NimbBravaLiveStatus brava{.timestamp = now, .senderPID = self(), .outputDeviceName = "HDMI"};
    const NimbCadraLiveStatus cadra{.timestamp = now, .senderPID = self(), .title = "Song"};
    const NimbSolenLiveStatus solen{.timestamp = now, .senderPID = self(), .isRunning = true};
    const NimbMardelLiveStatus mardel{.timestamp = now, .senderPID = self(), .overdueCount = 1};
    // The second argument asks for the change signal; changeSignal() shows its effect. The Telvo
    // and Skarn publishers take no such argument.
    bus.publishVarroStatus(varro, false);
    bus.publishTelvoStatus(telvo);
    bus.publishSkarnStatus(skarn);
    bus.publishBravaStatus(brava, false);
    bus.publishCadraStatus(cadra, false);
    bus.publishSolenStatus(solen, false);
    bus.publishMardelStatus(mardel, false);
    // Reading starts only after all seven have been published, so a status that overwrote
    // another's file would show up here. The age is 0 against a limit of 5 seconds.
    QCOMPARE(bus.readVarroStatus(now, 5), varro);
    QCOMPARE(bus.readTelvoStatus(now, 5), telvo);
    QCOMPARE(bus.readSkarnStatus(now, 5), skarn);
    QCOMPARE(bus.readBravaStatus(now, 5), brava);
    QCOMPARE(bus.readCadraStatus(now, 5), cadra);
    QCOMPARE(bus.readSolenStatus(now, 5), solen);
    QCOMPARE(bus.readMardelStatus(now, 5), mardel);
    // Sorted by name to compare with a fixed list. Any additional visible file in the folder would
    // fail the comparison; subfolders and hidden files are not listed.
    QStringList files = QDir(m_base.path()).entryList(QDir::Files, QDir::Name);
    QCOMPARE(files, (QStringList{"nimbbrava-live.json", "nimbcadra-live.json", "nimbmardel-live.json",
                                 "nimbskarn-live.json", "nimbsolen-live.json", "nimbtelvo-live.json",
                                 "nimbvarro-live.json"}));
    // In QFileDevice's flags the two low hexadecimal digits hold the rights of the group and of
    // others. Both must be empty: a status file is accessible to its owner alone.
    QCOMPARE(QFile(bus.statusFilePath(A::nimbVarro)).permissions() & 0x0077, QFileDevice::Permissions());
}

// The limit in the test is 10 seconds and is inclusive: 10000 ms passes, 10500 ms does not. A time
// ahead of the reader's clock counts as fresh. The last two rows have an age of 0, so only the
// writer's process can make them fail.
void TestSuiteTelemetryBus::freshnessByAgeAndWriter_data()
{
    QTest::addColumn<int>("ageMs"); // negative: in the future
    QTest::addColumn<int>("writer"); // 1: this process, 0: process 0, -1: reaped
    QTest::addColumn<bool>("returned");
    QTest::newRow("5 s ahead") << -5000 << 1 << true;
    QTest::newRow("exactly 10 s old") << 10000 << 1 << true;
    QTest::newRow("10.5 s old") << 10500 << 1 << false;
    QTest::newRow("writer 0") << 0 << 0 << false;
    QTest::newRow("writer gone") << 0 << -1 << false;
}

void TestSuiteTelemetryBus::freshnessByAgeAndWriter()
{
    QFETCH(int, ageMs);
    QFETCH(int, writer);
    QFETCH(bool, returned);
    NimbSuiteTelemetryBus bus(m_base.path());
    const QDateTime written = QDateTime::fromString("2026-03-01T09:15:02Z", Qt::ISODate);
    // Turns the row's code into a real process id. A new child is started and reaped only for the
    // -1 row, just before its id is used.
    const qint32 pid = writer == 1 ? self() : writer == 0 ? 0 : reapedPID();
    bus.publishSkarnStatus({.timestamp = written, .senderPID = pid});
    // The tile gets the same time and writer as the status, so both reading paths have to reach
    // the same verdict on each row.
    bus.publishLiveTile(tileOf(A::nimbSkarn, written, 1, pid), false);
    // The reader's clock is passed in rather than waited for: with 10500 ms it stands at
    // 09:15:12.5, which is 10.5 seconds after the writing.
    const QDateTime now = written.addMSecs(ageMs);
    QCOMPARE(bus.readSkarnStatus(now, 10).has_value(), returned);
    QCOMPARE(bus.readLiveTiles(now, 10).size(), returned ? 1 : 0);
    // Reading never removes a file.
    QVERIFY(QFile::exists(bus.statusFilePath(A::nimbSkarn)));
}

void TestSuiteTelemetryBus::unreadableFilesReadAsNothing()
{
    NimbSuiteTelemetryBus bus(m_base.path());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QVERIFY(!bus.readCadraStatus(now, 60)); // nothing published yet
    QVERIFY(bus.readLiveTiles(now, 60).isEmpty());
    QVERIFY(!QDir(m_base.filePath("LiveTiles")).exists()); // reads create nothing
    // Broken JSON has to read as no status, just like an absent file, without stopping the caller.
    writeFile(bus.statusFilePath(A::nimbCadra), "{\"timestamp\": oops");
    QVERIFY(!bus.readCadraStatus(now, 60));
    // Well-formed JSON with a valid time and the id of a process that exists on a running Linux
    // system. With the limit of 1e9 seconds, about 31 years, neither age nor writer explains the
    // refusal; only the absent keys do.
    writeFile(bus.statusFilePath(A::nimbCadra), R"({"timestamp":"2026-03-01T09:15:02Z","senderPID":1})");
    QVERIFY(!bus.readCadraStatus(now, 1e9)); // required keys missing
}

void TestSuiteTelemetryBus::clearing()
{
    NimbSuiteTelemetryBus bus(m_base.path());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    bus.publishSolenStatus({.timestamp = now, .senderPID = self()}, false);
    bus.publishLiveTile(tileOf(A::nimbSolen, now, 1), false);
    // Follows the naming pattern of the status files, so a clearStatus() that merely built a name
    // from the application would delete it.
    writeFile(m_base.filePath("nimbwarden-live.json"), "{}");
    bus.clearStatus(A::nimbWarden); // not one of the seven: untouched
    QVERIFY(QFile::exists(m_base.filePath("nimbwarden-live.json")));
    bus.clearStatus(A::nimbSolen);
    // Clearing what is already gone has to be harmless, for statuses here and for tiles below.
    bus.clearStatus(A::nimbSolen);
    QVERIFY(!bus.readSolenStatus(now, 5));
    // A status and a tile of the same application are cleared separately: the tile outlives
    // clearStatus().
    QCOMPARE(bus.readLiveTiles(now, 5).size(), 1);
    bus.clearLiveTile(A::nimbSolen);
    bus.clearLiveTile(A::nimbSolen);
    QVERIFY(bus.readLiveTiles(now, 5).isEmpty());
}

// Counts the signals of a run of publications. Three are expected: from Cadra, Brava and Mardel. A
// status asked to announce does so even if its file could not be written, whereas a tile that
// cannot be written is not announced.
void TestSuiteTelemetryBus::changeSignal()
{
    int updates = 0;
    // The subscription lasts as long as the token. It is declared after the counter that the
    // callback refers to, so it is destroyed first and no callback can touch a counter that is
    // gone.
    NimbSuiteObserverToken token = NimbSuiteTelemetryBus::observeTelemetryUpdates([&] { ++updates; });
    const QDateTime now = QDateTime::currentDateTimeUtc();
    NimbSuiteTelemetryBus bus(m_base.path());
    // A bus whose folder cannot be made: a file stands where its parent should be.
    writeFile(m_base.filePath("blocked"), "x");
    NimbSuiteTelemetryBus blocked(m_base.filePath("blocked/SuiteTelemetry"));

    // Neither of these two may send a signal: the exact count of 3 further down leaves no room for
    // one from them, nor from the two publications with false.
    bus.publishTelvoStatus({.timestamp = now, .senderPID = self()});
    bus.publishSkarnStatus({.timestamp = now, .senderPID = self()});
    bus.publishVarroStatus({.timestamp = now, .senderPID = self()}, false);
    bus.publishLiveTile(tileOf(A::nimbVarro, now, 1), false);
    NimbLiveActivityTile broken = tileOf(A::nimbTelvo, now, 1);
    // JSON has no way to write NaN or infinity, so this tile and the Cadra status below cannot be
    // turned into a file.
    broken.progress = std::nan("");
    bus.publishLiveTile(broken, true);                                            // not written, not announced
    QVERIFY(!QFile::exists(bus.tileFilePath(A::nimbTelvo)));
    bus.publishCadraStatus(NimbCadraLiveStatus{.timestamp = now, .senderPID = self(), .elapsedSeconds = INFINITY},
                           true);                                                 // not written, announced
    QVERIFY(!QFile::exists(bus.statusFilePath(A::nimbCadra)));
    blocked.publishBravaStatus({.timestamp = now, .senderPID = self()}, true);   // not written, announced
    QVERIFY(!QFile::exists(blocked.statusFilePath(A::nimbBrava)));
    bus.publishMardelStatus({.timestamp = now, .senderPID = self()}, true);      // announced
    // Signals arrive in order: once the last arrived, every earlier one had.
    QVERIFY(QTest::qWaitFor([&] { return updates >= 3; }, 10000));
    // The wait above ends as soon as the third signal arrives. This pause gives a surplus one time
    // to come in before the exact count is checked.
    QTest::qWait(300);
    QCOMPARE(updates, 3);
    // After the reset an announced publication must leave the count at 3.
    token.reset();
    bus.publishSolenStatus({.timestamp = now, .senderPID = self()}, true);
    QTest::qWait(300);
    QCOMPARE(updates, 3);
}

// Higher priority comes first, and among equals the newer tile: Telvo (5, 09:30), then Skarn (5,
// 09:00), then Varro (2, 10:00), although Varro's is the newest of all.
void TestSuiteTelemetryBus::tilesAreRanked()
{
    NimbSuiteTelemetryBus bus(m_base.path());
    const QDateTime ten = QDateTime::fromString("2026-03-01T10:00:00Z", Qt::ISODate);
    bus.publishLiveTile(tileOf(A::nimbVarro, ten, 2), false);
    bus.publishLiveTile(tileOf(A::nimbSkarn, ten.addSecs(-3600), 5), false);
    bus.publishLiveTile(tileOf(A::nimbTelvo, ten.addSecs(-1800), 5), false);
    // A second tile of an application replaces the first.
    bus.publishLiveTile(tileOf(A::nimbVarro, ten, 1), false);
    bus.publishLiveTile(tileOf(A::nimbVarro, ten, 2), false);
    // The limit of two hours keeps the hour-old Skarn tile fresh, so that only the ranking is at
    // work.
    const QList<NimbLiveActivityTile> tiles = bus.readLiveTiles(ten, 7200);
    QCOMPARE(tiles.size(), 3);
    QCOMPARE(tiles[0].app, A::nimbTelvo);
    QCOMPARE(tiles[1].app, A::nimbSkarn);
    QCOMPARE(tiles[2].app, A::nimbVarro);
    // Five publications leave three files, one for each application.
    QCOMPARE(QDir(m_base.filePath("LiveTiles")).entryList(QDir::Files).size(), 3);
}

// Plants files directly in the tile folder to pin down which ones are read. Those that must be
// left out, apart from the broken one, have priority 9, so one let in by mistake would come ahead
// of the two expected tiles with priorities 4 and 3.
void TestSuiteTelemetryBus::tileFilesAndFreshness()
{
    NimbSuiteTelemetryBus bus(m_base.path());
    const QDateTime now = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
    const QByteArray json = *tileOf(A::nimbCadra, now, 4).toJson();
    const QString folder = m_base.filePath("LiveTiles");
    writeFile(folder + "/UPPER.JSON", json);                                       // read: extension in any case
    writeFile(folder + "/other.txt", *tileOf(A::nimbBrava, now, 9).toJson());     // ignored
    writeFile(folder + "/.hidden.json", *tileOf(A::nimbEcho, now, 9).toJson());   // ignored
    // The tile's application is taken from the content: this file is named after Varro but must
    // come back as Post.
    writeFile(folder + "/nimbvarro.json", *tileOf(A::nimbPost, now, 3).toJson()); // name need not match
    writeFile(folder + "/broken.json", "{");
    // 100 seconds old against the limit of 30 used below.
    writeFile(folder + "/stale.json", *tileOf(A::nimbChat, now.addSecs(-100), 9).toJson());
    writeFile(folder + "/gone.json", *tileOf(A::nimbMind, now, 9, reapedPID()).toJson());
    const QList<NimbLiveActivityTile> tiles = bus.readLiveTiles(now, 30);
    QCOMPARE(tiles.size(), 2);
    QCOMPARE(tiles[0].app, A::nimbCadra);
    QCOMPARE(tiles[1].app, A::nimbPost);
}

// Posts five targets and expects five callbacks in the same order. Only the exact names "mini" and
// "studio" come through; "Mini" and "elsewhere" arrive as no target, like the empty value, yet
// posting them still reports success.
void TestSuiteTelemetryBus::dockHover()
{
    QList<std::optional<QString>> received;
    NimbSuiteObserverToken token = NimbSuiteTelemetryBus::observeSolenDockHover(
        [&](const std::optional<QString> &target) { received << target; });
    for (const std::optional<QString> &target :
         {std::optional<QString>("mini"), std::optional<QString>(), std::optional<QString>("Mini"),
          std::optional<QString>("studio"), std::optional<QString>("elsewhere")})
        QVERIFY(NimbSuiteTelemetryBus::postSolenDockHoverTarget(target));
    // Waiting this way keeps the event loop running, which delivers the D-Bus signals to the
    // observer.
    QVERIFY(QTest::qWaitFor([&] { return received.size() == 5; }, 10000));
    QCOMPARE(received, (QList<std::optional<QString>>{QString("mini"), std::nullopt, std::nullopt, QString("studio"),
                                                      std::nullopt}));
}

void TestSuiteTelemetryBus::dockDropTarget_data()
{
    QTest::addColumn<QRectF>("dragged");
    QTest::addColumn<std::optional<QRectF>>("mini");
    QTest::addColumn<std::optional<QRectF>>("studio");
    QTest::addColumn<std::optional<QString>>("target");
    using R = std::optional<QRectF>;
    using S = std::optional<QString>;
    // The dragged centre (0.5, 50) lies well inside mini, yet there is no target: a dragged
    // rectangle this narrow is turned down before position matters.
    QTest::newRow("dragged one point wide") << QRectF(0, 0, 1, 100) << R(QRectF(-50, -50, 200, 200)) << R() << S();
    QTest::newRow("centre in both: mini first") << QRectF(0, 0, 100, 100) << R(QRectF(0, 0, 200, 200))
                                                << R(QRectF(-100, -100, 400, 400)) << S("mini");
    // Studio begins at x = 78, so 22 x 100 = 2200 of the dragged 10000 overlap, which is enough.
    // In the next row 21 x 100 = 2100 is not. The dragged centre (50, 50) lies outside studio in
    // both, so only the overlap can decide.
    QTest::newRow("22 x 100 overlap with studio") << QRectF(0, 0, 100, 100) << R() << R(QRectF(78, 0, 300, 100))
                                                  << S("studio");
    QTest::newRow("21 x 100 overlap") << QRectF(0, 0, 100, 100) << R() << R(QRectF(79, 0, 300, 100)) << S();
    // Mini is fully covered by the dragged rectangle but only one point in size, so it is passed
    // over, and studio is chosen although mini normally has precedence.
    QTest::newRow("tiny target skipped") << QRectF(0, 0, 100, 100) << R(QRectF(40, 40, 1, 1))
                                         << R(QRectF(0, 0, 100, 100)) << S("studio");
    // Mini spans x from -50 to 50, which puts the dragged centre (50, 50) exactly on its right
    // edge.
    QTest::newRow("centre on the far edge") << QRectF(0, 0, 100, 100) << R(QRectF(-50, 0, 100, 100)) << R() << S("mini");
    // Mini begins at x = 100, where the dragged rectangle ends, so the shared area is zero.
    QTest::newRow("touching only") << QRectF(0, 0, 100, 100) << R(QRectF(100, 0, 50, 50)) << R() << S();
    QTest::newRow("no targets") << QRectF(0, 0, 100, 100) << R() << R() << S();
}

void TestSuiteTelemetryBus::dockDropTarget()
{
    QFETCH(QRectF, dragged);
    QFETCH(std::optional<QRectF>, mini);
    QFETCH(std::optional<QRectF>, studio);
    QFETCH(std::optional<QString>, target);
    QCOMPARE(NimbSuiteTelemetryBus::detectDockDropTarget(dragged, mini, studio), target);
}

void TestSuiteTelemetryBus::summaryAgreesWithFree()
{
    NimbSuiteTelemetryBus bus(m_base.path());
    // `free` runs between two readings of ours; what moved between them is allowed for.
    const NimbVirtualMemorySummary before = bus.readVirtualMemorySummary(QDateTime::currentDateTimeUtc());
    const auto free = runFree();
    const NimbVirtualMemorySummary after = bus.readVirtualMemorySummary(QDateTime::currentDateTimeUtc());
    QVERIFY2(free, "free -b did not run");
    QVERIFY(free->total > 0);
    // The totals do not drift between readings the way usage does, so they are compared exactly
    // and without slack.
    QCOMPARE(before.physicalTotalBytes, free->total);
    QCOMPARE(before.swapTotalBytes, free->swapTotal);
    // Accepts a figure from `free` that lies between our two readings, widened on both sides by 1
    // % of the scale. With a scale of 8,000,000,000 bytes the slack is 80,000,000. Taking min and
    // max first lets usage rise or fall between the readings.
    const auto agrees = [](qint64 theirs, qint64 a, qint64 b, qint64 scale) {
        const double slack = 0.01 * double(scale);
        return double(theirs) >= double(std::min(a, b)) - slack && double(theirs) <= double(std::max(a, b)) + slack;
    };
    QVERIFY2(agrees(free->used, before.physicalUsedBytes, after.physicalUsedBytes, free->used),
             qPrintable(QStringLiteral("free: %1, ours: %2 and %3").arg(free->used).arg(before.physicalUsedBytes)
                            .arg(after.physicalUsedBytes)));
    // The slack for swap is measured against its total, because the used part may be 0 and would
    // then allow no drift at all. Without swap the scale becomes 1 and the zeros still agree.
    QVERIFY(agrees(free->swapUsed, before.swapUsedBytes, after.swapUsedBytes, std::max<qint64>(free->swapTotal, 1)));
    // init() has emptied the folder, so there is no Varro status to merge.
    QVERIFY(!before.isNimbVarroRunning);
    QVERIFY(QStringList({"normal", "warning", "critical"}).contains(before.pressureLevel));
}

void TestSuiteTelemetryBus::summaryMergesTheMemoryApplication()
{
    NimbSuiteTelemetryBus bus(m_base.path());
    const QDateTime now = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
    const NimbHostMemoryFigures kernel = NimbHostMemory::read();
    // The two totals are left at 0 to make the summary fall back on the kernel, while the other
    // figures are distinct enough to show that they came from this status.
    bus.publishVarroStatus({.timestamp = now, .senderPID = self(), .physicalTotalBytes = 0,
                            .physicalUsedBytes = 3'000'000'000, .swapTotalBytes = 0, .swapUsedBytes = 0,
                            .swapFileCount = 2, .swapEncrypted = true, .pressureLevel = "warning",
                            .activeDiskPoolCount = 1, .diskPoolVirtualBytes = 2'000'000'000,
                            .diskPoolActualDiskBytes = 500'000'000, .diskPoolNames = {"pool-a"},
                            .mountedRAMDiskCount = 1, .ramDiskTotalBytes = 1'000'000'000, .ramDiskNames = {"scratch"},
                            .frozenAppCount = 3, .frozenPIDs = {11, 12, 13}, .reclaimedFromFrozenBytes = 1500},
                           false);
    // Still merged at an age of 18 seconds; staleMemoryApplicationIsNotMerged() reads at 19 and
    // gets nothing from the status. Together the two tests fix the limit to the second.
    const NimbVirtualMemorySummary s = bus.readVirtualMemorySummary(now.addSecs(18));
    QVERIFY(s.isNimbVarroRunning);
    QCOMPARE(s.physicalTotalBytes, kernel.physicalTotal); // the status's 0 gives way to the kernel's
    QCOMPARE(s.physicalUsedBytes, 3'000'000'000);
    QCOMPARE(s.swapTotalBytes, kernel.swapTotal);          // the larger of the two
    QCOMPARE(s.swapFileCount, 2);
    QVERIFY(s.swapEncrypted);
    QCOMPARE(s.pressureLevel, QStringLiteral("warning"));
    QCOMPARE(s.diskPoolNames, QStringList{"pool-a"});
    QCOMPARE(s.ramDiskTotalBytes, 1'000'000'000);
    QCOMPARE(s.frozenPIDs, (QList<qint32>{11, 12, 13}));
    QCOMPARE(s.reclaimedFromFrozenBytes, 1500);
}

void TestSuiteTelemetryBus::staleMemoryApplicationIsNotMerged()
{
    NimbSuiteTelemetryBus bus(m_base.path());
    const QDateTime now = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
    // Each of these values differs from 0, so any that leaked from the stale status into the
    // summary would be noticed.
    bus.publishVarroStatus({.timestamp = now, .senderPID = self(), .swapFileCount = 2, .activeDiskPoolCount = 1,
                            .diskPoolVirtualBytes = 5, .frozenAppCount = 1},
                           false);
    const NimbVirtualMemorySummary s = bus.readVirtualMemorySummary(now.addSecs(19));
    QVERIFY(!s.isNimbVarroRunning);
    QCOMPARE(s.swapFileCount, 0);
    QCOMPARE(s.activeDiskPoolCount, 0);
    QCOMPARE(s.frozenAppCount, 0);
    QCOMPARE(s.mountedSparseDiskCount, 0); // no image of the pools is mounted here
}

// A pool counts if a visible sparse bundle in one of the roots has the same name as a mounted
// volume. Alpha lies in both roots but counts once, beta counts, gamma has no mount, and the
// hidden bundle is ignored even with a matching mount: two in all.
void TestSuiteTelemetryBus::sparseDiskScan()
{
    const QString pools = NimbPaths::cacheDirectory() + "/NimbVarro/Pools";
    const QString custom = m_base.filePath("custom pools");
    QDir().mkpath(pools + "/alpha.sparsebundle");
    QDir().mkpath(pools + "/.hidden.sparsebundle");
    writeFile(pools + "/notes.txt", "x");
    QDir().mkpath(custom + "/alpha.SparseBundle"); // same name: counted once
    QDir().mkpath(custom + "/beta.sparsebundle");
    QDir().mkpath(custom + "/gamma.sparsebundle"); // not mounted
    // The spaces and the line break around the folder have to be trimmed, otherwise the custom
    // root would not equal the path expected below.
    writeFile(NimbPaths::applicationSupportDirectory() + "/NimbVarro/config.json",
              QJsonDocument(QJsonObject{{"customPoolDirectory", "  " + custom + "\n"}}).toJson());
    QCOMPARE(NimbVarroSparseDisks::poolRoots(), (QStringList{pools, custom}));
    // Mounted volumes are matched by name; any folder stands in for a volume here.
    QDir().mkpath(m_base.filePath("media/alpha"));
    QDir().mkpath(m_base.filePath("media/beta"));
    QDir().mkpath(m_base.filePath("media/.hidden"));
    const QStringList mounts{"/", m_base.filePath("media/alpha"), m_base.filePath("media/beta"),
                             m_base.filePath("media/.hidden")};
    const NimbSparseDiskScanResult found = NimbVarroSparseDisks::scan(NimbVarroSparseDisks::poolRoots(), mounts);
    QCOMPARE(found.count, 2);
    // Compared as sets, since the order of the names is not part of what is checked.
    QCOMPARE(QSet<QString>(found.names.begin(), found.names.end()), (QSet<QString>{"alpha", "beta"}));
    QVERIFY(found.totalCapacityBytes > 0);
    QVERIFY(found.usedBytes >= 0 && found.usedBytes <= found.totalCapacityBytes);
    // On this machine no volume carries these names.
    QCOMPARE(NimbVarroSparseDisks::scan().count, 0);
    // A config without a usable folder leaves the default root alone.
    writeFile(NimbPaths::applicationSupportDirectory() + "/NimbVarro/config.json", R"({"customPoolDirectory":"  "})");
    QCOMPARE(NimbVarroSparseDisks::poolRoots(), QStringList{pools});
    // The pool folders were made under the cache directory, which init() does not clear.
    QDir(NimbPaths::cacheDirectory() + "/NimbVarro").removeRecursively();
}

// Reads invented kernel files so that each figure can be checked exactly. /proc/meminfo counts in
// units of 1024 bytes, while zram's mm_stat is already in bytes.
void TestSuiteTelemetryBus::kernelFiguresFromFixtures()
{
    const QString proc = m_base.filePath("proc"), sys = m_base.filePath("sys");
    writeFile(proc + "/meminfo", "MemTotal:       16000000 kB\nMemFree:         1000000 kB\n"
                                 "MemAvailable:    6000000 kB\nSwapTotal:       2000000 kB\n"
                                 "SwapFree:         500000 kB\nZswap:             40000 kB\n");
    writeFile(proc + "/swaps", "Filename\tType\tSize\tUsed\tPriority\n/dev/dm-1 partition 2000000 1500000 -2\n");
    writeFile(proc + "/pressure/memory", "some avg10=12.50 avg60=3.00 avg300=1.00 total=1\n"
                                         "full avg10=0.50 avg60=0.00 avg300=0.00 total=1\n");
    // The kernel gives a dm-crypt device a uuid that begins with "CRYPT-". The folder name dm-1
    // ties it to the swap area /dev/dm-1 listed above.
    writeFile(sys + "/block/dm-1/dm/uuid", "CRYPT-LUKS2-abcdef-swap\n");
    writeFile(sys + "/block/zram0/mm_stat", "  4096000  1024000  2048000        0  2048000        0        0\n");
    NimbHostMemoryFigures f = NimbHostMemory::read(proc, sys);
    QCOMPARE(f.physicalTotal, 16'000'000LL * 1024);
    // Used is the total minus MemAvailable: 16,000,000 - 6,000,000 = 10,000,000 kB. Subtracting
    // MemFree instead would give 15,000,000, as it counts reclaimable cache as used.
    QCOMPARE(f.physicalUsed, 10'000'000LL * 1024);
    // Zswap's 40,000 kB plus zram's total memory use from mm_stat, 2,048,000 bytes, rather than
    // the 1,024,000 bytes of its compressed data: 43,008,000 bytes together.
    QCOMPARE(f.compressed, 40'000LL * 1024 + 2'048'000);
    QCOMPARE(f.swapTotal, 2'000'000LL * 1024);
    QCOMPARE(f.swapUsed, 1'500'000LL * 1024);
    QVERIFY(f.swapEncrypted);
    // The "some" average over 10 seconds is 12.50, past 10 but short of 40, and "full" stays at
    // 0.50.
    QCOMPARE(f.pressureLevel, QStringLiteral("warning"));
    // A swap area that is not dm-crypt makes the whole swap unencrypted.
    writeFile(proc + "/swaps", "Filename\tType\tSize\tUsed\tPriority\n/dev/dm-1 partition 2000000 1500000 -2\n"
                               "/swapfile file 1000 0 -3\n");
    QVERIFY(!NimbHostMemory::read(proc, sys).swapEncrypted);
    // Nothing readable: zeros, normal pressure, swap not shown as encrypted.
    const NimbHostMemoryFigures empty = NimbHostMemory::read(m_base.filePath("none"), m_base.filePath("none"));
    QCOMPARE(empty, NimbHostMemoryFigures{});
    QCOMPARE(empty.pressureLevel, QStringLiteral("normal"));
}

// The rows sit on either side of each threshold: "some" gives a warning from 10 and is critical
// from 40, and "full" is critical from 10. The thresholds themselves belong to the higher level.
void TestSuiteTelemetryBus::pressureLevels_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("level");
    const auto psi = [](double some, double full) {
        return QStringLiteral("some avg10=%1 avg60=0.00 avg300=0.00 total=5\nfull avg10=%2 avg60=0.00 avg300=0.00 "
                              "total=2\n").arg(some, 0, 'f', 2).arg(full, 0, 'f', 2).toUtf8();
    };
    QTest::newRow("idle") << psi(0, 0) << "normal";
    QTest::newRow("some 9.99") << psi(9.99, 0) << "normal";
    QTest::newRow("some 10") << psi(10, 0) << "warning";
    // Both averages are just below their critical thresholds, so being close on two counts does
    // not add up to critical.
    QTest::newRow("some 39.99") << psi(39.99, 9.99) << "warning";
    QTest::newRow("some 40") << psi(40, 0) << "critical";
    // A "some" of 12 alone would be a warning; "full" lifts it to critical.
    QTest::newRow("full 10") << psi(12, 10) << "critical";
    QTest::newRow("unreadable") << QByteArray() << "normal";
}

void TestSuiteTelemetryBus::pressureLevels()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, level);
    QCOMPARE(NimbHostMemory::pressureLevel(text), level);
}

// The class with Q_OBJECT is defined in a .cpp file, so the moc output included below has to
// follow it for its meta-object code to be compiled.
NIMB_TEST_GUILESS_MAIN(TestSuiteTelemetryBus)
#include "tst_suite_telemetry_bus.moc"
