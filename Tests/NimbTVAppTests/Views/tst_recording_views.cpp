// The record control, the sidebar's recordings tab and the stats overlay under
// Xvfb in the real main window, on the real view model whose recorder runs
// Debian's ffmpeg on a live HLS station served on 127.0.0.1: the control's two
// faces whoever starts the recording, its menu, a recording made from the tab
// and listed with its size, trashed into the temporary home's Trash and back by
// Undo, the file-manager button of a file that is gone, the stats read once a
// second only while shown, and the missing-ffmpeg banner's copy button. Any
// QML warning fails the test.
//
// Keeps recordings-tab.png and stats.png in the screenshot folder.

#include "../ViewModel/ViewModelOpsFixture.h"
#include "TVStageController.h"
#include "MainViewTestSupport.h"
#include "NimbLoopbackHttpServer.h"
#include "NimbMissingTool.h"
#include "NimbTestEnvironment.h"
#include "PlaybackFixtures.h"
#include "RecordingsTabUIState.h"
#include "StatsOverlayUIState.h"
#include "TVChromeUIState.h"
#include "TVServicesController.h"
#include "TVVideoSurface.h"
#include "ViewsTestSupport.h"

#include <NimbTestMain.h>

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

class TestRecordingViews : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void recordControlFollowsTheRecorder();
    void recordMenuStartsTimedRecordingsAndOpensTheTab();
    void tabRecordsListsTrashesAndRestores();
    void fileManagerButtonOfAGoneFileRescans();
    void tabStartsAgainAtManual();
    void settingsCardFollowsTheFormatAndFolder();
    void statsReadOncePerSecondUntilClosed();
    void missingFFmpegBannerCopiesTheCommand();

private:
    QQuickItem *shown(const QString &name) const
    {
        return MainViewTestSupport::shown(m_window->contentItem(), name);
    }
    QList<QQuickItem *> shownItems(const QString &name) const
    {
        return MainViewTestSupport::shownItems(m_window->contentItem(), name);
    }
    void click(QQuickItem *target) { MainViewTestSupport::click(m_window, target, shown(u"sidebarScroll"_s)); }
    void shoot(const QString &file);
    // Records until ffmpeg has written frames, then stops through `stop` and
    // waits for the saved toast.
    void waitForFrames();
    void stopAndWaitUntilSaved(const std::function<void()> &stop);
    bool toastShownStartingWith(const QString &prefix) const;
    RecordingsTabUIState *tabState() const;

    QTemporaryDir m_media;
    NimbLoopbackHttpServer m_server;
    QProcess *m_encoder = nullptr;
    std::unique_ptr<TVVideoSurface> m_surface;
    std::unique_ptr<ops::Fixture> m_fx;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
    QString m_folder;
};

void TestRecordingViews::initTestCase()
{
    ViewsTestSupport::QmlWarningRecorder::install();
    NimbLanguage::setCurrent(NimbLanguage::en);
    if (PlaybackFixtures::ffmpegPath().isEmpty())
        NIMB_SKIP_MISSING("ffmpeg (Debian package) is needed");

    // A live station that ffmpeg keeps writing in real time.
    QVERIFY(m_media.isValid());
    QVERIFY(m_server.listen());
    m_encoder = PlaybackFixtures::startLiveHLS(m_media.path(), 1, 4, nullptr, u"160x120"_s);
    PlaybackFixtures::serveFolder(m_server, u"live"_s, m_media.path());
    QVERIFY(QTest::qWaitFor(
        [this] { return PlaybackFixtures::listedSegments(m_media.filePath(u"index.m3u8"_s)) >= 2; }, 30000));

    const TVChannel station = ops::channel(u"Station"_s, TVChannelSourceKind::iptvStream, {},
                                           m_server.url(u"/live/index.m3u8"_s).toString());
    m_surface = std::make_unique<TVVideoSurface>();
    m_fx = std::make_unique<ops::Fixture>(ops::library({station}),
                                          ops::Options{.ffmpegURL = QUrl::fromLocalFile(PlaybackFixtures::ffmpegPath())});
    m_fx->vm->storeLanguage(NimbLanguage::en);
    m_folder = QDir::home().filePath(u"Recordings Under Test"_s);
    m_fx->vm->services()->setRecordingFolder(QUrl::fromLocalFile(m_folder));

    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_window = MainViewTestSupport::showMainView(*m_engine, m_fx->vm.get(), *m_surface, QSize(1180, 900));
    QVERIFY(m_window);
    m_fx->vm->stage()->tuneChannel(station.id);
    QTRY_VERIFY_WITH_TIMEOUT(m_fx->vm->stage()->primarySlot()->isPlaying(), 30000);
}

void TestRecordingViews::init()
{
    m_fx->vm->storeLanguage(NimbLanguage::en);
    m_fx->shownToasts.clear();
}

void TestRecordingViews::cleanup()
{
    if (m_fx && m_fx->vm->recorder()->isRecording()) {
        m_fx->vm->services()->toggleDVRRecording(0);
        QTRY_VERIFY_WITH_TIMEOUT(!m_fx->vm->recorder()->isRecording(), 20000);
    }
    QVERIFY2(ViewsTestSupport::QmlWarningRecorder::warnings().isEmpty(),
             qPrintable(ViewsTestSupport::QmlWarningRecorder::warnings().join(QLatin1Char('\n'))));
}

void TestRecordingViews::cleanupTestCase()
{
    m_engine.reset();
    if (m_fx)
        m_fx->tearDownViewModel();
    m_fx.reset();
    m_surface.reset();
    PlaybackFixtures::stopProcess(m_encoder);
    delete m_encoder;
    ViewsTestSupport::QmlWarningRecorder::uninstall();
}

void TestRecordingViews::shoot(const QString &file)
{
    MainViewTestSupport::settle(m_window);
    QVERIFY(m_window->grabWindow().save(QDir(NimbTestEnvironment::screenshotDir()).filePath(file)));
}

bool TestRecordingViews::toastShownStartingWith(const QString &prefix) const
{
    for (const ops::Fixture::ShownToast &toast : m_fx->shownToasts)
        if (toast.message.startsWith(prefix))
            return true;
    return false;
}

void TestRecordingViews::waitForFrames()
{
    // A stop before the first frames keeps no file.
    QTRY_VERIFY_WITH_TIMEOUT(m_fx->vm->recorder()->recordedBytes() > 8 * 1024, 30000);
}

void TestRecordingViews::stopAndWaitUntilSaved(const std::function<void()> &stop)
{
    waitForFrames();
    TVRecorderService *recorder = m_fx->vm->recorder();
    const auto stopping = [recorder] { return recorder->isStopping() || !recorder->isRecording(); };
    stop();
    // On a machine loaded to its limit a synthetic click has been seen to go
    // unnoticed (the recorder went on recording for 20 s): the stop is asked
    // once more, and the log says so. A stop that never comes still fails below.
    if (!QTest::qWaitFor(stopping, 5000)) {
        qWarning("the stop was not taken within 5 s; asking once more");
        stop();
    }
    QTRY_VERIFY_WITH_TIMEOUT(!recorder->isRecording(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(toastShownStartingWith(u"Recording saved: "_s), 20000);
}

RecordingsTabUIState *TestRecordingViews::tabState() const
{
    QQuickItem *tab = shown(u"sidebarRecordingsContent"_s);
    return tab ? qobject_cast<RecordingsTabUIState *>(tab->property("ui").value<QObject *>()) : nullptr;
}

void TestRecordingViews::recordControlFollowsTheRecorder()
{
    TVRecorderService *recorder = m_fx->vm->recorder();
    QQuickItem *recordButton = shown(u"dvrRecordButton"_s);
    QVERIFY(recordButton);
    QCOMPARE(shown(u"dvrRecordText"_s)->property("text").toString(), u"Record"_s);
    QVERIFY(!shown(u"dvrStopButton"_s));

    // Started elsewhere (the shortcut's operation): the control turns red by
    // itself, at once rather than at the recorder's next tick.
    m_fx->vm->services()->toggleDVRRecording(0);
    QVERIFY(recorder->isRecording());
    QVERIFY(shown(u"dvrStopButton"_s));
    QVERIFY(!shown(u"dvrIdleFace"_s));
    // No size before the first byte; then the recorder's own figure.
    QTRY_COMPARE(bool(shown(u"dvrSizeText"_s)), recorder->recordedBytes() > 0);
    waitForFrames();
    // The first bytes wait for ffmpeg to start and read the stream: seconds on a busy machine.
    QTRY_VERIFY_WITH_TIMEOUT(shown(u"dvrSizeText"_s), 20000);
    QTRY_COMPARE(shown(u"dvrSizeText"_s)->property("text").toString(), u"· "_s + recorder->formattedRecordedSize());
    QTRY_COMPARE(shown(u"dvrElapsedText"_s)->property("text").toString(), recorder->formattedElapsed());
    QVERIFY(recorder->elapsedSeconds() >= 0);

    // Pressing the red capsule stops and never starts another.
    stopAndWaitUntilSaved([this] { click(shown(u"dvrStopButton"_s)); });
    QTRY_VERIFY(shown(u"dvrIdleFace"_s));
    QTest::qWait(500);
    QVERIFY(!recorder->isRecording());

    // Pressing the idle button starts an open-ended recording.
    click(shown(u"dvrRecordButton"_s));
    QTRY_VERIFY(recorder->isRecording());
    QCOMPARE(recorder->plannedDurationSeconds(), 0);
    QTRY_VERIFY(shown(u"dvrStopButton"_s));
    m_fx->shownToasts.clear();
    stopAndWaitUntilSaved([this] { m_fx->vm->services()->toggleDVRRecording(0); });
    QTRY_VERIFY(shown(u"dvrIdleFace"_s));
}

void TestRecordingViews::recordMenuStartsTimedRecordingsAndOpensTheTab()
{
    m_fx->vm->stage()->setTimeshiftBufferMinutes(7);
    m_fx->vm->chrome()->setSidebarVisible(false);
    // The top bar grows once the sidebar is gone: click where it ends up.
    QTRY_VERIFY(!shown(u"tvSidebar"_s));
    MainViewTestSupport::settle(m_window);
    QObject *menu = shown(u"dvrRecordControl"_s)->findChild<QObject *>(u"dvrOptionsMenu"_s);
    QVERIFY(menu);

    click(shown(u"dvrOptionsButton"_s));
    QTRY_VERIFY(menu->property("opened").toBool());
    QVERIFY(ViewsTestSupport::menuEntry(menu, u"Save Last 7 Min (Replay · Ctrl+Shift+B)"_s));
    QVERIFY(ViewsTestSupport::menuEntry(menu, u"Rewind Buffer: 7 min"_s));
    QVERIFY(ViewsTestSupport::menuEntry(menu, u"Quality: Normal"_s));
    QVERIFY(ViewsTestSupport::menuEntry(menu, u"Format: MP4"_s));
    click(ViewsTestSupport::menuEntry(menu, u"Record 30 Minutes"_s));
    QTRY_VERIFY2(m_fx->vm->recorder()->isRecording(), qPrintable(m_fx->vm->toastMessage().value_or(u"no toast"_s)));
    QCOMPARE(m_fx->vm->recorder()->plannedDurationSeconds(), 30 * 60);
    m_fx->vm->services()->toggleDVRRecording(0);
    QTRY_VERIFY_WITH_TIMEOUT(!m_fx->vm->recorder()->isRecording(), 20000);
    QTRY_VERIFY(shown(u"dvrIdleFace"_s));

    click(shown(u"dvrOptionsButton"_s));
    QTRY_VERIFY(menu->property("opened").toBool());
    click(ViewsTestSupport::menuEntry(menu, u"Show My Recordings"_s));
    QTRY_VERIFY(m_fx->vm->chrome()->isSidebarVisible());
    QCOMPARE(m_fx->vm->selectedSidebarTabQml(), u"recordings"_s);
    QTRY_VERIFY(shown(u"sidebarRecordingsContent"_s));
    m_fx->vm->stage()->setTimeshiftBufferMinutes(5);
}

void TestRecordingViews::tabRecordsListsTrashesAndRestores()
{
    m_fx->vm->chrome()->setSidebarVisible(true);
    m_fx->vm->setSelectedSidebarTabQml(u"recordings"_s);
    QTRY_VERIFY(tabState());
    // Whatever earlier tests saved goes first, so the new file is the one row.
    for (const TVRecordedFile &file : m_fx->vm->services()->recordedFiles())
        QVERIFY(QFile::remove(file.url.toLocalFile()));
    tabState()->refresh();
    QTRY_COMPARE(shown(u"recordingsSavedTitle"_s)->property("text").toString(), u"Saved Recordings (0)"_s);
    QVERIFY(shown(u"recordingsEmptyState"_s));
    QVERIFY(shown(u"recordingsIdlePanel"_s));
    QCOMPARE(shown(u"recordingsBroadcastName"_s)->property("text").toString(),
             m_fx->vm->stage()->currentBroadcastDisplayName());

    // 15 minutes from the chips.
    const QList<QQuickItem *> chips = shownItems(u"recordingsDurationChip"_s);
    QCOMPARE(chips.size(), 5);
    click(chips.at(1));
    QTRY_COMPARE(shown(u"recordingsStartButton"_s)->property("text").toString(), u"Start Recording (15 min)"_s);
    click(shown(u"recordingsStartButton"_s));
    QTRY_VERIFY(shown(u"recordingsActivePanel"_s));
    QCOMPARE(m_fx->vm->recorder()->plannedDurationSeconds(), 15 * 60);
    QCOMPARE(shown(u"recordingsChannelName"_s)->property("text").toString(), u"Station"_s);
    QCOMPARE(shown(u"recordingsActiveSummary"_s)->property("text").toString(), u"Normal · MP4"_s);
    QTRY_COMPARE(shown(u"recordingsRemaining"_s)->property("text").toString(),
                 u"(-"_s + *m_fx->vm->recorder()->formattedRemaining() + u')');
    QVERIFY(shown(u"recordingsRemaining"_s)->property("text").toString().startsWith(u"(-1"_s));
    waitForFrames();
    QTRY_COMPARE(shown(u"recordingsSize"_s)->property("text").toString(),
                 m_fx->vm->recorder()->formattedRecordedSize());
    QVERIFY(!shown(u"recordingsStartButton"_s));

    stopAndWaitUntilSaved([this] { click(shown(u"recordingsStopButton"_s)); });
    QTRY_VERIFY(shown(u"recordingsIdlePanel"_s));
    QTRY_COMPARE(shownItems(u"recordingsFileRow"_s).size(), 1);
    const TVRecordedFile saved = m_fx->vm->services()->recordedFiles().first();
    QVERIFY(saved.fileName.startsWith(u"Station"_s));
    QCOMPARE(shown(u"recordingsSavedTitle"_s)->property("text").toString(), u"Saved Recordings (1)"_s);
    QCOMPARE(shown(u"recordingsFileTitle"_s)->property("text").toString(), saved.displayTitle);
    QVERIFY(shown(u"recordingsFileDetail"_s)->property("text").toString().endsWith(u" · "_s + saved.formattedSize()));
    QVERIFY(saved.fileSizeBytes > 4096);
    shoot(u"recordings-tab.png"_s);

    // Into the temporary home's Trash, then back by the toast's Undo.
    const QString trashed = QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath(u"Trash/files/"_s + saved.fileName);
    QVERIFY(trashed.startsWith(NimbTestEnvironment::home()));
    click(shown(u"recordingsTrashButton"_s));
    QTRY_COMPARE(shownItems(u"recordingsFileRow"_s).size(), 0);
    QCOMPARE(shown(u"recordingsSavedTitle"_s)->property("text").toString(), u"Saved Recordings (0)"_s);
    QVERIFY(!QFileInfo::exists(saved.url.toLocalFile()));
    QVERIFY(QFileInfo::exists(trashed));
    QTRY_VERIFY(shown(u"toastUndoButton"_s));
    click(shown(u"toastUndoButton"_s));
    QTRY_VERIFY(QFileInfo::exists(saved.url.toLocalFile()));
    QVERIFY(!QFileInfo::exists(trashed));
    QTRY_COMPARE_WITH_TIMEOUT(shownItems(u"recordingsFileRow"_s).size(), 1, 15000);
}

void TestRecordingViews::fileManagerButtonOfAGoneFileRescans()
{
    m_fx->vm->chrome()->setSidebarVisible(true);
    m_fx->vm->setSelectedSidebarTabQml(u"recordings"_s);
    QTRY_VERIFY(tabState());
    QTRY_VERIFY_WITH_TIMEOUT(!shownItems(u"recordingsFileRow"_s).isEmpty(), 15000);
    const TVRecordedFile first = m_fx->vm->services()->recordedFiles().first();
    QSignalSpy reveals(m_fx->vm.get(), &NimbTVViewModel::revealInFileManagerRequested);

    click(shown(u"recordingsRevealButton"_s));
    QTRY_COMPARE(reveals.size(), 1);
    QCOMPARE(reveals.first().at(0).toUrl(), first.url);
    QCOMPARE(reveals.first().at(1).toBool(), true);

    const int rows = shownItems(u"recordingsFileRow"_s).size();
    QVERIFY(QFile::remove(first.url.toLocalFile()));
    click(shown(u"recordingsRevealButton"_s));
    QTRY_COMPARE(m_fx->toastShown(u"Recording file no longer exists."_s), std::optional<bool>(true));
    QCOMPARE(reveals.size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(shownItems(u"recordingsFileRow"_s).size(), rows - 1, 15000);
}

void TestRecordingViews::tabStartsAgainAtManual()
{
    m_fx->vm->chrome()->setSidebarVisible(true);
    m_fx->vm->setSelectedSidebarTabQml(u"recordings"_s);
    QTRY_VERIFY(tabState());
    click(shownItems(u"recordingsDurationChip"_s).at(4));
    QTRY_COMPARE(tabState()->selectedDurationMinutes(), 120);
    m_fx->vm->storeLanguage(NimbLanguage::tr);
    QTRY_COMPARE(shown(u"recordingsStartButton"_s)->property("text").toString(), u"Yayını Kaydet (120 dk)"_s);
    m_fx->vm->setSelectedSidebarTabQml(u"channels"_s);
    QTRY_VERIFY(!shown(u"sidebarRecordingsContent"_s));
    m_fx->vm->setSelectedSidebarTabQml(u"recordings"_s);
    QTRY_VERIFY(tabState());
    QCOMPARE(tabState()->selectedDurationMinutes(), 0);
    QCOMPARE(shown(u"recordingsStartButton"_s)->property("text").toString(), u"Yayını Kaydet (Ctrl+Shift+R)"_s);
}

void TestRecordingViews::settingsCardFollowsTheFormatAndFolder()
{
    m_fx->vm->chrome()->setSidebarVisible(true);
    m_fx->vm->setSelectedSidebarTabQml(u"recordings"_s);
    QTRY_VERIFY(tabState());
    const QList<QQuickItem *> chips = shownItems(u"recordingsFormatChip"_s);
    QCOMPARE(chips.size(), 3);
    click(chips.at(1));
    QTRY_COMPARE(m_fx->vm->services()->settings().recordingFormat, TVRecordingFormat::mkv);
    QTRY_COMPARE(shown(u"recordingsFormatBadge"_s)->property("text").toString(), u"MKV"_s);
    QCOMPARE(shown(u"recordingsFormatDescription"_s)->property("text").toString(), u"MKV (Lossless Multi-Codec)"_s);
    QVERIFY(shownItems(u"recordingsFormatChip"_s).at(1)->property("selected").toBool());
    QVERIFY(!shownItems(u"recordingsFormatChip"_s).at(0)->property("selected").toBool());
    // Changed elsewhere: the chips and badge follow.
    m_fx->vm->services()->setRecordingFormat(TVRecordingFormat::ts);
    QTRY_COMPARE(shown(u"recordingsFormatBadge"_s)->property("text").toString(), u"TS"_s);
    QVERIFY(shownItems(u"recordingsFormatChip"_s).at(2)->property("selected").toBool());
    m_fx->vm->services()->setRecordingFormat(TVRecordingFormat::mp4);

    // The reset button shows while a folder is set, and the reset hides it.
    QCOMPARE(shown(u"recordingsFolderText"_s)->property("text").toString(), u"~/Recordings Under Test"_s);
    click(shown(u"recordingsResetFolder"_s));
    QTRY_VERIFY(!shown(u"recordingsResetFolder"_s));
    QCOMPARE(shown(u"recordingsFolderText"_s)->property("text").toString(), m_fx->vm->services()->recordingFolderDisplayName());
    QVERIFY(!m_fx->vm->services()->settings().recordingFolderPath.has_value());
    m_fx->vm->services()->setRecordingFolder(QUrl::fromLocalFile(m_folder));
    QTRY_VERIFY(shown(u"recordingsResetFolder"_s));
}

void TestRecordingViews::statsReadOncePerSecondUntilClosed()
{
    QVERIFY(!shown(u"statsOverlay"_s));
    const int before = StatsOverlayUIState::snapshotReads();
    m_fx->vm->chrome()->setStatsVisible(true);
    QTRY_VERIFY(shown(u"statsOverlay"_s));
    // The first read comes at once, not after the first second.
    QCOMPARE(StatsOverlayUIState::snapshotReads(), before + 1);
    QCOMPARE(shown(u"statsTitle"_s)->property("text").toString(), u"Broadcast Telemetry"_s);
    QList<QQuickItem *> rows = shownItems(u"statsRow"_s);
    QCOMPARE(rows.size(), 8);
    QCOMPARE(rows.at(0)->property("label").toString(), u"Resolution"_s);
    QTRY_COMPARE(shownItems(u"statsRow"_s).at(0)->property("value").toString(), u"160×120"_s);
    // The audio row follows the settings at once, without waiting for a read.
    TVComfortSettings settings = m_fx->vm->services()->settings();
    settings.loudnessNormalizer = false;
    settings.nightMode = false;
    settings.volumeBoost = 1.0;
    m_fx->vm->services()->setSettings(settings);
    QCOMPARE(shownItems(u"statsRow"_s).at(7)->property("value").toString(), u"Native Bypass"_s);
    settings.nightMode = true;
    m_fx->vm->services()->setSettings(settings);
    QCOMPARE(shownItems(u"statsRow"_s).at(7)->property("value").toString(), u"Active (Norm/Night)"_s);
    shoot(u"stats.png"_s);

    // Counted over a few seconds: one read a second at most, and reads go on.
    const int start = StatsOverlayUIState::snapshotReads();
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(3500);
    // A window of n whole seconds holds at most n + 1 ticks of a one-second timer.
    const int most = int(clock.elapsed() / StatsOverlayUIState::pollIntervalMs) + 1;
    const int reads = StatsOverlayUIState::snapshotReads() - start;
    QVERIFY2(reads >= 1 && reads <= most,
             qPrintable(u"%1 reads in %2 ms"_s.arg(reads).arg(clock.elapsed())));

    // Closed by its button: no further read.
    click(shown(u"statsCloseButton"_s));
    QTRY_VERIFY(!m_fx->vm->chrome()->isStatsVisible());
    QTRY_VERIFY(!shown(u"statsOverlay"_s));
    const int closedAt = StatsOverlayUIState::snapshotReads();
    QTest::qWait(2500);
    QCOMPARE(StatsOverlayUIState::snapshotReads(), closedAt);

    // Shown again: read at once, in Turkish.
    m_fx->vm->storeLanguage(NimbLanguage::tr);
    m_fx->vm->chrome()->setStatsVisible(true);
    QTRY_VERIFY(shown(u"statsOverlay"_s));
    QCOMPARE(StatsOverlayUIState::snapshotReads(), closedAt + 1);
    rows = shownItems(u"statsRow"_s);
    QCOMPARE(rows.at(1)->property("label").toString(), u"FPS"_s);
    QCOMPARE(rows.at(6)->property("label").toString(), u"Hız"_s);
    m_fx->vm->chrome()->setStatsVisible(false);
    QTRY_VERIFY(!shown(u"statsOverlay"_s));
}

void TestRecordingViews::missingFFmpegBannerCopiesTheCommand()
{
    // A second window on a view model whose recorder found no ffmpeg; the
    // first steps aside meanwhile, so the two do not share the screen.
    m_window->hide();
    auto showAgain = qScopeGuard([this] {
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    });
    ops::Fixture noTool(ops::library({}));
    noTool.vm->storeLanguage(NimbLanguage::en);
    noTool.vm->chrome()->setSidebarVisible(true);
    noTool.vm->setSelectedSidebarTabQml(u"recordings"_s);
    TVVideoSurface surface;
    auto engine = std::make_unique<QQmlApplicationEngine>();
    QQuickWindow *window = MainViewTestSupport::showMainView(*engine, noTool.vm.get(), surface, QSize(1180, 900));
    QVERIFY(window);
    QQuickItem *root = window->contentItem();
    QTRY_VERIFY(MainViewTestSupport::shown(root, u"recordingsMissingFFmpeg"_s));
    // No start or stop control; the header still reads the settings.
    QVERIFY(!MainViewTestSupport::shown(root, u"recordingsIdlePanel"_s));
    QVERIFY(!MainViewTestSupport::shown(root, u"recordingsActivePanel"_s));
    QCOMPARE(MainViewTestSupport::shown(root, u"recordingsFormatBadge"_s)->property("text").toString(), u"MP4"_s);
    QVERIFY(MainViewTestSupport::shown(root, u"recordingsSavedCard"_s));

    QGuiApplication::clipboard()->setText(u"something else"_s);
    QQuickItem *copy = MainViewTestSupport::shown(root, u"recordingsCopyInstallCommand"_s);
    QCOMPARE(copy->property("text").toString(), u"Copy `sudo apt install ffmpeg`"_s);
    MainViewTestSupport::click(window, copy);
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), u"sudo apt install ffmpeg"_s);
    QCOMPARE(noTool.toastShown(u"Copied `sudo apt install ffmpeg`"_s), std::optional<bool>(false));
    noTool.vm->storeLanguage(NimbLanguage::tr);
    QTRY_COMPARE(copy->property("text").toString(), u"`sudo apt install ffmpeg` Kopyala"_s);
    MainViewTestSupport::click(window, copy);
    QTRY_COMPARE(noTool.toastShown(u"`sudo apt install ffmpeg` kopyalandı"_s), std::optional<bool>(false));
    engine.reset();
    noTool.tearDownViewModel();
}

NIMB_TEST_GUI_MAIN(TestRecordingViews)
#include "tst_recording_views.moc"
