// Live rewind through the view model on a real buffer: a live HLS window that
// ffmpeg writes in real time and 127.0.0.1 serves, tuned in the primary slot
// (real playbin3, fake sink), buffered by the real timeshift service with
// Debian's ffmpeg behind a small wrapper that notes every run.

#include "NimbMediaDuration.h"
#include "NimbVideoFacts.h"
#include "TVServicesController.h"
#include "TVStageController.h"
#include "ViewModelOpsFixture.h"

#include "../../NimbTVCoreTests/Playback/PlaybackFixtures.h"

#include <NimbLoopbackHttpServer.h>
#include <NimbTestMain.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>

using namespace ops;
using namespace Qt::StringLiterals;

namespace {

// A rewind on two busy cores can take most of a minute to reach its moment.
constexpr int kPlayTimeoutMs = 90000;
constexpr int kBufferTimeoutMs = 90000;

// A live window written in real time under "/live/" of a loopback server;
// one whose picture shows its own running time lets a test tell how far
// behind the station's clock the shown picture is.
struct LiveStation
{
    bool showsItsClock = false;
    int segmentSeconds = 1;
    QTemporaryDir media;
    NimbLoopbackHttpServer server;
    QProcess *encoder = nullptr;
    QElapsedTimer running;

    bool start()
    {
        if (!server.listen())
            return false;
        encoder = showsItsClock
            ? PlaybackFixtures::startLiveClockHLS(media.path(), segmentSeconds, 10, nullptr)
            : PlaybackFixtures::startLiveHLS(media.path(), segmentSeconds, 6, nullptr, u"160x90"_s);
        running.start();
        PlaybackFixtures::serveFolder(server, u"live"_s, media.path());
        return QTest::qWaitFor(
            [this] { return PlaybackFixtures::listedSegments(media.filePath(u"index.m3u8"_s)) >= 3; }, 30000);
    }
    QString address() const { return server.url(u"/live/index.m3u8"_s).toString(); }
    // For a station that shows its clock: how far the shown picture is
    // behind that clock, which runs with the test's (ffmpeg writes it in real
    // time), up to a constant: the test's time less the picture's time. None
    // while no picture can be read.
    std::optional<double> delayOf(TVSlotPlayer *slot) const
    {
        const auto shown = PlaybackFixtures::readClockPicture(slot->backend()->currentFrame());
        if (!shown)
            return std::nullopt;
        return running.elapsed() / 1000.0 - *shown;
    }
    ~LiveStation()
    {
        PlaybackFixtures::stopProcess(encoder);
        delete encoder;
    }
};

// ffmpeg behind a shell wrapper that appends each run's arguments to a log
// and then becomes ffmpeg (same process, so signals reach it). While the file
// `hold` exists, a run that joins a clip waits before it starts.
struct CountingFFmpeg
{
    QTemporaryDir folder;
    QString path;
    QString log;
    QString hold;

    bool write()
    {
        path = folder.filePath(u"ffmpeg"_s);
        log = folder.filePath(u"runs.log"_s);
        hold = folder.filePath(u"hold"_s);
        QFile script(path);
        if (!script.open(QIODevice::WriteOnly))
            return false;
        script.write(QStringLiteral("#!/bin/sh\necho \"$*\" >> '%1'\n"
                                    "case \"$*\" in *concat*) while [ -e '%3' ]; do sleep 0.05; done;; esac\n"
                                    "exec '%2' \"$@\"\n")
                         .arg(log, PlaybackFixtures::ffmpegPath(), hold)
                         .toUtf8());
        script.close();
        return script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Runs that write a rolling buffer (their segment pattern names it).
    int bufferRuns() const
    {
        QFile f(log);
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        int runs = 0;
        for (const QByteArray &line : f.readAll().split('\n'))
            runs += line.contains("seg_%06d.ts") ? 1 : 0;
        return runs;
    }
};

} // namespace

class TestViewModelTimeshift : public QObject
{
    Q_OBJECT

    std::unique_ptr<LiveStation> m_station;
    CountingFFmpeg m_ffmpeg;

    // A view model whose one channel is the live station, tuned and playing live.
    std::unique_ptr<Fixture> tunedFixture()
    {
        const TVChannel relay = channel(u"Relay"_s, TVChannelSourceKind::iptvStream, {}, m_station->address());
        auto f = std::make_unique<Fixture>(
            library({relay}), Options{.ffmpegURL = QUrl::fromLocalFile(PlaybackFixtures::ffmpegPath()),
                                      .timeshiftFFmpegPath = m_ffmpeg.path});
        f->vm->services()->setRecordingFolder(QUrl::fromLocalFile(QDir::home().filePath(u"Rec"_s)));
        f->vm->stage()->tuneChannel(relay.id);
        TVSlotPlayer *slot = f->vm->stage()->primarySlot();
        if (!QTest::qWaitFor([slot] { return slot->isPlaying() && slot->isLiveStream(); }, kPlayTimeoutMs)) {
            // Why not, for the log of a failed run.
            qWarning("not playing live: playing %d, live %d, buffering %d, error \"%s\", toast \"%s\"",
                     slot->isPlaying(), slot->isLiveStream(), slot->isBuffering(),
                     qPrintable(slot->errorMessage().value_or(QString())),
                     qPrintable(f->vm->toastMessage().value_or(QString())));
            return nullptr;
        }
        return f;
    }

private slots:
    void initTestCase()
    {
        if (PlaybackFixtures::ffmpegPath().isEmpty())
            NIMB_SKIP_MISSING("ffmpeg is not installed");
        QVERIFY(m_ffmpeg.write());
        m_station = std::make_unique<LiveStation>();
        QVERIFY(m_station->start());
    }

    void init()
    {
        NimbLanguage::setCurrent(NimbLanguage::en);
        QFile::remove(m_ffmpeg.log);
    }

    void cleanupTestCase() { m_station.reset(); }

    // A live source reports "playing" and "ready"; each load starts the
    // buffer's ffmpeg once. Clearing the cache from the buffer reloads the live
    // source and restarts the buffer itself: the reload's "ready" keeps it.
    void eachLiveLoadStartsTheBufferOnce()
    {
        const auto f = tunedFixture();
        QVERIFY(f);
        NimbTVViewModel &vm = *f->vm;
        TVSlotPlayer *slot = vm.stage()->primarySlot();
        TVTimeshiftService *timeshift = vm.timeshift();
        QTRY_VERIFY_WITH_TIMEOUT(timeshift->canRewind(), kBufferTimeoutMs);
        QCOMPARE(timeshift->activeStreamURL(), std::optional<QUrl>(QUrl(m_station->address())));
        QCOMPARE(m_ffmpeg.bufferRuns(), 1);

        // A few segments, so the buffer can be played from.
        QTRY_VERIFY_WITH_TIMEOUT(timeshift->bufferedSeconds() >= 12, kBufferTimeoutMs);
        vm.stage()->rewindBroadcast(8);
        QVERIFY(slot->isTimeshiftPlayback());
        QTRY_VERIFY_WITH_TIMEOUT(slot->isPlaying(), kPlayTimeoutMs);
        vm.stage()->clearTimeshiftCache();
        QVERIFY(!slot->isTimeshiftPlayback());
        QTRY_VERIFY_WITH_TIMEOUT(slot->isPlaying() && !slot->isBuffering(), kPlayTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(timeshift->canRewind(), kBufferTimeoutMs);
        QCOMPARE(m_ffmpeg.bufferRuns(), 2);
    }

    // A buffer the player can go 20 s back in: a 15 s rewind plays it about
    // 15 s behind live (well behind the edge, not at its oldest moment); a
    // scrub to 2 s behind comes back to live.
    void rewindThenScrubBackToTheEdge()
    {
        const auto f = tunedFixture();
        QVERIFY(f);
        NimbTVViewModel &vm = *f->vm;
        TVSlotPlayer *slot = vm.stage()->primarySlot();
        QTRY_VERIFY_WITH_TIMEOUT(TVTimeshiftService::rewindReachSeconds(vm.timeshift()->bufferedSeconds()) >= 20,
                                 kBufferTimeoutMs);

        vm.stage()->rewindBroadcast(15);
        QCOMPARE(vm.toastMessage(), std::optional<QString>(u"↺ Rewound -15s (Live Timeshift)"_s));
        QVERIFY(slot->isTimeshiftPlayback());
        QTRY_VERIFY_WITH_TIMEOUT(slot->isPlaying(), kPlayTimeoutMs);
        // The buffer's playlist moves on in 4-second segments, so the distance
        // the player settles at is the step give or take a segment and a half.
        QTRY_VERIFY2_WITH_TIMEOUT(qAbs(slot->clock()->behindLiveSeconds() - 15.0) <= 7.0,
                                  qPrintable(QStringLiteral("%1 s behind, seekable %2 ... %3")
                                                 .arg(slot->clock()->behindLiveSeconds())
                                                 .arg(slot->clock()->seekableStart())
                                                 .arg(slot->clock()->seekableEnd())),
                                  kPlayTimeoutMs);
        QVERIFY(slot->clock()->isBehindLive());

        // Within 2.5 s of live is live: the live source plays again.
        vm.stage()->scrubLiveTimeshift(2.0);
        QCOMPARE(vm.toastMessage(), std::optional<QString>(u"● Returned to Live Broadcast"_s));
        QVERIFY(!slot->isTimeshiftPlayback());
        QTRY_VERIFY_WITH_TIMEOUT(slot->isPlaying() && slot->isLiveStream(), kPlayTimeoutMs);
        QCOMPARE(slot->currentStreamURL(), std::optional<QUrl>(QUrl(m_station->address())));
        QVERIFY(!slot->clock()->isBehindLive());
    }

    // Live rewind measured against the picture itself: the station shows its
    // own running time, so the delay of what is shown is known. A fresh tune
    // sets the yardstick. After Left the label says how much further behind
    // than that the picture is, at every look, within one buffer segment;
    // after BACK TO LIVE the delay is a fresh tune's again, within a segment,
    // and the label says LIVE. Stations with short and longer segments (a
    // player keeps a few segments back, so a fresh tune's delay grows with
    // their length).
    void backToLiveIsTheLiveFront_data()
    {
        QTest::addColumn<int>("stationSegmentSeconds");
        QTest::newRow("one-second segments") << 1;
        QTest::newRow("two-second segments") << 2;
    }

    void backToLiveIsTheLiveFront()
    {
        QFETCH(int, stationSegmentSeconds);
        LiveStation station;
        station.showsItsClock = true;
        station.segmentSeconds = stationSegmentSeconds;
        QVERIFY(station.start());
        const TVChannel clock = channel(u"Clock"_s, TVChannelSourceKind::iptvStream, {}, station.address());
        Fixture f(library({clock}), Options{.ffmpegURL = QUrl::fromLocalFile(PlaybackFixtures::ffmpegPath()),
                                            .timeshiftFFmpegPath = m_ffmpeg.path});
        NimbTVViewModel &vm = *f.vm;
        TVSlotPlayer *slot = vm.stage()->primarySlot();
        const double segment = TVTimeshiftService::segmentDurationSeconds;
        const auto delay = [&] { return station.delayOf(slot).value_or(-1000); };
        const auto trace = [&] {
            return QStringLiteral("delay %1 s, label %2 s behind, position %3, window %4 ... %5, rewind %6")
                .arg(delay())
                .arg(slot->clock()->behindLiveSeconds())
                .arg(slot->clock()->currentTime())
                .arg(slot->clock()->seekableStart())
                .arg(slot->clock()->seekableEnd())
                .arg(slot->isTimeshiftPlayback());
        };

        vm.stage()->tuneChannel(clock.id);
        QTRY_VERIFY_WITH_TIMEOUT(slot->isPlaying() && station.delayOf(slot), kPlayTimeoutMs);
        // A fresh tune's delay: the mean of a second's looks.
        double fresh = 0;
        for (int i = 0; i < 8; ++i) {
            QTest::qWait(125);
            fresh += delay() / 8;
        }

        QTRY_VERIFY_WITH_TIMEOUT(TVTimeshiftService::rewindReachSeconds(vm.timeshift()->bufferedSeconds()) >= 30,
                                 kBufferTimeoutMs);
        vm.stage()->rewindBroadcast(15);
        QVERIFY(slot->isTimeshiftPlayback());
        QTRY_VERIFY2_WITH_TIMEOUT(slot->isPlaying() && station.delayOf(slot)
                                      && qAbs(slot->clock()->behindLiveSeconds() - 15) <= 2,
                                  qPrintable(trace()), kPlayTimeoutMs);
        // Two segments' worth of looks while the buffer grows under the
        // picture: the label and the true distance agree at every one.
        QElapsedTimer looking;
        looking.start();
        int looks = 0;
        while (looking.elapsed() < 2000 * segment) {
            QVERIFY2(qAbs(delay() - fresh - slot->clock()->behindLiveSeconds()) <= segment,
                     qPrintable(u"fresh tune %1 s behind; "_s.arg(fresh) + trace()));
            ++looks;
            QTest::qWait(250);
        }
        QVERIFY(looks >= 8);

        vm.stage()->returnToLiveEdge();
        QCOMPARE(vm.toastMessage(), std::optional<QString>(u"● Returned to Live Broadcast"_s));
        QTRY_VERIFY2_WITH_TIMEOUT(!slot->isTimeshiftPlayback() && slot->isPlaying() && station.delayOf(slot)
                                      && qAbs(delay() - fresh) <= segment,
                                  qPrintable(u"fresh tune %1 s behind; "_s.arg(fresh) + trace()), kPlayTimeoutMs);
        QCOMPARE(slot->clock()->behindLiveSeconds(), 0.0);
        // The buffer went on: the reload found it running for this station.
        QVERIFY(vm.timeshift()->canRewind());
        QCOMPARE(m_ffmpeg.bufferRuns(), 1);
    }

    // A stall makes the stage retune the channel after a pause; the rewind
    // buffer, which reads the source on its own, goes on through it: the
    // user can still rewind what it held, and no second ffmpeg starts.
    void aStallsRetuneKeepsTheBuffer()
    {
        auto f = tunedFixture();
        QVERIFY(f);
        TVTimeshiftService *timeshift = f->vm->timeshift();
        TVSlotPlayer *slot = f->vm->stage()->primarySlot();
        QTRY_VERIFY_WITH_TIMEOUT(timeshift->canRewind(), kBufferTimeoutMs);
        const auto session = timeshift->sessionDirectory();
        QVERIFY(session);
        slot->onStreamIssue(0, TVSlotPlayer::stalledText);
        QTRY_VERIFY_WITH_TIMEOUT(slot->isReconnecting(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!slot->isReconnecting() && slot->isPlaying() && slot->isLiveStream(),
                                 kPlayTimeoutMs);
        QVERIFY(timeshift->isBuffering());
        QCOMPARE(timeshift->sessionDirectory(), session);
        QVERIFY(timeshift->canRewind());
        QCOMPARE(m_ffmpeg.bufferRuns(), 1);
    }

    // The cache is cleared while the buffer runs: the old session goes, the
    // buffer restarts for the same live source and its new folder survives
    // the clean-up that runs behind it.
    void clearingTheCacheWhileLiveLeavesAWorkingBuffer()
    {
        const auto f = tunedFixture();
        QVERIFY(f);
        NimbTVViewModel &vm = *f->vm;
        TVTimeshiftService *timeshift = vm.timeshift();
        QTRY_VERIFY_WITH_TIMEOUT(timeshift->canRewind(), kBufferTimeoutMs);
        const QString before = timeshift->sessionDirectory().value_or(QString());
        QVERIFY(!before.isEmpty());

        vm.stage()->clearTimeshiftCache();
        QCOMPARE(vm.toastMessage(), std::optional<QString>(u"Temporary live rewind cache cleared."_s));
        QVERIFY(timeshift->isBuffering());
        const QString after = timeshift->sessionDirectory().value_or(QString());
        QVERIFY(!after.isEmpty());
        QVERIFY(after != before);
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(before), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(timeshift->bufferedSeconds() >= 8, kBufferTimeoutMs);
        QVERIFY(QFileInfo::exists(after));
        QCOMPARE(timeshift->sessionDirectory(), std::optional<QString>(after));
        QCOMPARE(timeshift->activeStreamURL(), std::optional<QUrl>(QUrl(m_station->address())));
        QVERIFY(timeshift->canRewind());
    }

    // Save Clip cuts the newest 12 s of the buffer into the recordings folder.
    void saveClipWritesTheAskedLength()
    {
        const auto f = tunedFixture();
        QVERIFY(f);
        NimbTVViewModel &vm = *f->vm;
        QTRY_VERIFY_WITH_TIMEOUT(vm.timeshift()->bufferedSeconds() >= 16, kBufferTimeoutMs);

        vm.stage()->saveReplayClip(12);
        QCOMPARE(vm.toastMessage(), std::optional<QString>(u"Saving last 12s of Relay (Normal)..."_s));
        vm.stage()->saveReplayClip(12);
        QCOMPARE(vm.toastMessage(), std::optional<QString>(u"Already saving a replay clip..."_s));
        QTRY_VERIFY_WITH_TIMEOUT(!vm.timeshift()->isExportingClip(), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(vm.services()->recordedFiles().size(), 1, 15000);
        const TVRecordedFile clip = vm.services()->recordedFiles().first();
        QVERIFY2(clip.fileName.startsWith(u"Relay-Replay-"_s), qPrintable(clip.fileName));
        QCOMPARE(QFileInfo(clip.url.toLocalFile()).absolutePath(), QDir::home().filePath(u"Rec"_s));
        const double seconds = nimbMediaDuration(clip.url.toLocalFile());
        QVERIFY2(seconds >= 11 && seconds <= 17, qPrintable(QString::number(seconds)));
    }

    // A replay clip of the live stream: the press is acknowledged at once, the
    // picture keeps coming while the clip is cut, and the clip is the buffered
    // stream copied (the station's codec, size and rate), not an encode.
    void liveClipIsCopiedWhileThePictureMoves()
    {
        const auto f = tunedFixture();
        QVERIFY(f);
        NimbTVViewModel &vm = *f->vm;
        QTRY_VERIFY_WITH_TIMEOUT(vm.timeshift()->bufferedSeconds() >= 16, kBufferTimeoutMs);
        TVSlotPlayer *slot = vm.stage()->primarySlot();
        vm.services()->setRecordingFolder(QUrl::fromLocalFile(QDir::home().filePath(u"Clips"_s)));

        QFile hold(m_ffmpeg.hold);
        QVERIFY(hold.open(QIODevice::WriteOnly));
        hold.close();
        const auto release = qScopeGuard([this] { QFile::remove(m_ffmpeg.hold); });
        const quint64 framesBefore = slot->backend()->stats().rendered;
        vm.stage()->saveReplayClip(12);
        QCOMPARE(vm.toastMessage(), std::optional<QString>(u"Saving last 12s of Relay (Normal)..."_s));
        QVERIFY(vm.timeshift()->isExportingClip());
        // A second's worth of new frames while the clip is still being cut.
        QTRY_VERIFY_WITH_TIMEOUT(slot->backend()->stats().rendered >= framesBefore + 25, kPlayTimeoutMs);
        QVERIFY(vm.timeshift()->isExportingClip());
        QVERIFY(slot->isPlaying());
        QVERIFY(QFile::remove(m_ffmpeg.hold));

        QTRY_VERIFY_WITH_TIMEOUT(!vm.timeshift()->isExportingClip(), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(vm.services()->recordedFiles().size(), 1, 15000);
        const QString clipPath = vm.services()->recordedFiles().first().url.toLocalFile();
        QVERIFY(std::any_of(f->shownToasts.begin(), f->shownToasts.end(),
            [](const auto &toast) { return toast.message.startsWith(u"Recording saved: "_s); }));

        // The station's newest finished segment tells what the source is.
        QStringList segments = QDir(m_station->media.path()).entryList({ u"seg*.ts"_s }, QDir::Files, QDir::Time);
        QVERIFY(segments.size() >= 2);
        const auto source = nimbVideoFacts(m_station->media.filePath(segments.at(1)));
        const auto clip = nimbVideoFacts(clipPath);
        QVERIFY(source && clip);
        const QString seen = u"source "_s + source->text() + u", clip "_s + clip->text();
        qInfo("%s", qPrintable(seen));
        QVERIFY2(clip->codec == source->codec && clip->profile == source->profile, qPrintable(seen));
        QVERIFY2(clip->width == source->width && clip->height == source->height, qPrintable(seen));
        const double ratio = clip->kilobitsPerSecond() / source->kilobitsPerSecond();
        QVERIFY2(ratio > 0.6 && ratio < 1.6, qPrintable(seen));
    }

    // Refusals on a live stream that need no buffered picture.
    void liveRefusals()
    {
        const auto f = tunedFixture();
        QVERIFY(f);
        NimbTVViewModel &vm = *f->vm;
        vm.stage()->setTimeshiftEnabled(false);
        QCOMPARE(vm.toastMessage(), std::optional<QString>(u"Live Rewind Buffer turned off (0% CPU / 0 disk)"_s));
        QVERIFY(!vm.timeshift()->isBuffering());

        vm.stage()->rewindBroadcast(15);
        QCOMPARE(vm.toastMessage(),
                 std::optional<QString>(u"Enable Live Rewind Buffer in Settings to rewind live TV."_s));
        vm.stage()->saveReplayClip(std::nullopt);
        QCOMPARE(vm.toastMessage(),
                 std::optional<QString>(u"Enable Live Rewind Buffer first to save the last 5 minutes."_s));
        QVERIFY(vm.toastIsError());
        vm.stage()->forwardBroadcast(15);
        vm.stage()->scrubLiveTimeshift(30);
        QVERIFY(!vm.stage()->primarySlot()->isTimeshiftPlayback());

        // Turned on again: the buffer starts at once and a rewind before it
        // holds 4 s waits for it.
        vm.stage()->setTimeshiftEnabled(true);
        QCOMPARE(vm.toastMessage(), std::optional<QString>(u"Live Rewind Buffer enabled (5 min)"_s));
        QVERIFY(vm.timeshift()->isBuffering());
        vm.stage()->rewindBroadcast(15);
        QCOMPARE(vm.toastMessage(),
                 std::optional<QString>(u"Rewind buffer is warming up — try again in a few seconds."_s));
        vm.stage()->saveReplayClip(std::nullopt);
        QCOMPARE(vm.toastMessage(),
                 std::optional<QString>(u"Buffer is warming up (00:00). Wait a few seconds and try again."_s));
        QVERIFY(!vm.stage()->primarySlot()->isTimeshiftPlayback());
    }

    void bufferMinutes_data()
    {
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("toast");
        QTest::newRow("zero is one") << 0 << 1 << u"Rewind & Replay duration saved: 1 min"_s;
        QTest::newRow("negative is one") << -7 << 1 << u"Rewind & Replay duration saved: 1 min"_s;
        QTest::newRow("45 is 30") << 45 << 30 << u"Rewind & Replay duration saved: 30 min"_s;
        QTest::newRow("10 kept") << 10 << 10 << u"Rewind & Replay duration saved: 10 min"_s;
        QTest::newRow("the stored value: nothing") << 5 << 5 << QString();
    }

    // Nothing plays: the length is clamped, saved and confirmed; the stored
    // value again neither saves nor speaks.
    void bufferMinutes()
    {
        QFETCH(int, asked);
        QFETCH(int, stored);
        QFETCH(QString, toast);
        Fixture f(library({channel(u"A"_s)}));
        NimbTVViewModel &vm = *f.vm;
        QCOMPARE(vm.stage()->timeshiftBufferMinutes(), 5);
        vm.stage()->setTimeshiftBufferMinutes(asked);
        QCOMPARE(vm.stage()->timeshiftBufferMinutes(), stored);
        QCOMPARE(vm.toastMessage().value_or(QString()), toast);
        QCOMPARE(f.savedLibrary().settings.timeshiftBufferMinutes, qint64(stored));
    }

    // Without ffmpeg the switch is still stored and saved as on; the user sees
    // the install alert and no toast.
    void enablingWithoutFFmpegShowsTheAlertOnly()
    {
        Fixture f(library({channel(u"A"_s)}));
        NimbTVViewModel &vm = *f.vm;
        vm.stage()->setTimeshiftEnabled(false);
        QVERIFY(!f.savedLibrary().settings.timeshiftEnabled);
        vm.setToastMessage(std::nullopt);
        QSignalSpy alerts(&vm, &NimbTVViewModel::alertRequested);
        vm.stage()->setTimeshiftEnabled(true);
        QCOMPARE(alerts.count(), 1);
        QVERIFY(!vm.toastMessage());
        QVERIFY(vm.services()->settings().timeshiftEnabled);
        QVERIFY(f.savedLibrary().settings.timeshiftEnabled);
        vm.stage()->setTimeshiftEnabled(true);
        QCOMPARE(alerts.count(), 1);
        vm.stage()->saveReplayClip(std::nullopt);
        QCOMPARE(alerts.count(), 2);
    }
};

NIMB_TEST_GUILESS_MAIN(TestViewModelTimeshift)
#include "tst_view_model_timeshift.moc"
