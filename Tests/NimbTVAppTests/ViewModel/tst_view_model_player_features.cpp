// Frame capture, playback rate and the sleep timer of the view model, on real
// playbin3 pipelines (fake sinks) playing HLS that ffmpeg made and that is
// served on 127.0.0.1: an on-demand clip and a live sliding window.

#include "ViewModelCoreFixture.h"
#include "TVStageController.h"

#include "../../NimbTVCoreTests/Playback/PlaybackFixtures.h"
#include "TVChromeUIState.h"
#include "TVMultiviewController.h"

#include <NimbLoopbackHttpServer.h>
#include <NimbSteppedTimers.h>
#include <NimbTestMain.h>

#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <gst/gst.h>

using namespace vmcore;

namespace {

// Upper limit for waits on pipelines and on the live playlist. The waits end as soon as their
// condition holds, so the generous value costs time only when something fails.
constexpr int kPlayTimeoutMs = 30000;

// The live flag is what separates the two kinds of media here: the same rate operations are
// refused at the live edge and accepted on demand.
ResolvedBroadcastStream streamFor(const QUrl &url, bool live)
{
    ResolvedBroadcastStream s;
    s.streamURL = url;
    s.isLive = live;
    return s;
}

// Each call makes a new id, so channels that share one address remain distinct in the library.
TVChannel iptvChannel(const QString &name, const QUrl &url)
{
    return TVChannel::make({.id = QUuid::createUuid(), .name = name, .sourceKind = TVChannelSourceKind::iptvStream,
                            .queryOrURL = url.toString()});
}

// Shared by the loads in this file, so sound processing is the same throughout and volume checks
// depend on the volume alone.
const TVAudioDSPConfig kNeutral = TVAudioDSPConfig::make(false, false, 1.0f);

} // namespace

// The media is made once in initTestCase and shared, while tests open their own view model on a
// library file of their own. Playback runs in real time, so its results are awaited. The sleep
// countdowns that must run down use stepped timers instead, which makes fifteen minutes testable
// in a few calls.
class TestViewModelPlayerFeatures : public QObject
{
    Q_OBJECT

private:
    // Declared before the server, so it is destroyed after it and the served files outlive the
    // server.
    QTemporaryDir m_dir;
    NimbLoopbackHttpServer m_server;
    QUrl m_vod;
    QUrl m_live;
    QString m_liveFolder;
    // Null until initTestCase starts the writer, and it stays null when setup ends early because
    // ffmpeg is missing.
    QProcess *m_liveWriter = nullptr;
    int m_libraries = 0;

    // The file has to exist before the fixture opens it, so callers pass the returned path
    // straight to the constructor.
    QString newLibraryPath(const TVLibrarySnapshot &snapshot)
    {
        // The counter goes up first, giving lib1, lib2 and so on. Tests and data rows therefore
        // never read a library left by an earlier one.
        const QString path = m_dir.filePath(QStringLiteral("lib%1/library.json").arg(++m_libraries));
        writeLibrary(path, snapshot);
        return path;
    }

    // Loads the clip into `slot` as on-demand media and waits until it plays.
    static void playVod(TVSlotPlayer *slot, const QUrl &url, std::optional<QUuid> channelID = std::nullopt,
                        float volume = 0.85f)
    {
        // The programme carries just its source kind, so the tests get no title or schedule from
        // it.
        TVProgram program;
        program.sourceKind = TVChannelSourceKind::iptvStream;
        slot->load(streamFor(url, false), channelID, program, std::nullopt, kNeutral, false, volume);
        // A timeout marks the test as failed and returns from this helper, not from the test that
        // called it.
        QTRY_VERIFY_WITH_TIMEOUT(slot->isPlaying(), kPlayTimeoutMs);
    }

private slots:
    void initTestCase()
    {
        // Comes first because both the clip and the live stream are made with ffmpeg.
        if (PlaybackFixtures::ffmpegPath().isEmpty())
            NIMB_SKIP_MISSING("ffmpeg is not installed");
        // The server has to listen before url() is asked for an address, since that address
        // includes the port.
        QVERIFY(m_server.listen());
        const QString vodFolder = m_dir.filePath(QStringLiteral("vod"));
        QDir().mkpath(vodFolder);
        // captureTakesTheFocusedTile expects the saved picture to have exactly this frame size, so
        // the two must change together.
        QVERIFY(PlaybackFixtures::makeVodHLS(vodFolder, 30, 2, QStringLiteral("320x180")));
        PlaybackFixtures::serveFolder(m_server, QStringLiteral("vod"), vodFolder, 20);
        m_vod = m_server.url(QStringLiteral("/vod/index.m3u8"));

        m_liveFolder = m_dir.filePath(QStringLiteral("live"));
        QDir().mkpath(m_liveFolder);
        // The writer keeps running during the tests, so the window goes on sliding. The 20 is the
        // window length that rateAtLiveEdgeAndInRewind later waits to see filled.
        m_liveWriter = PlaybackFixtures::startLiveHLS(m_liveFolder, 1, 20, this, QStringLiteral("320x180"));
        PlaybackFixtures::serveFolder(m_server, QStringLiteral("live"), m_liveFolder);
        m_live = m_server.url(QStringLiteral("/live/index.m3u8"));
        // GStreamer 1.22's HLS demuxer loses a live playlist that lists too
        // few segments when it first reads it, and never plays: the live
        // window fills before the first test tunes it.
        QTRY_VERIFY_WITH_TIMEOUT(
            PlaybackFixtures::listedSegments(m_liveFolder + QStringLiteral("/index.m3u8")) >= 3, kPlayTimeoutMs);
    }

    // ffmpeg writes into the temporary folder until it is stopped, and that folder is removed when
    // the test object is destroyed.
    void cleanupTestCase() { PlaybackFixtures::stopProcess(m_liveWriter); }

    // A test that switched the language and failed must not fail the next.
    void init() { NimbLanguage::setCurrent(NimbLanguage::en); }

    void captureWithoutFrameIsAnError()
    {
        Fixture f(newLibraryPath(library({})));
        f.vm->stage()->captureCurrentFramePNG();
        // The toast is awaited and not read at once, so the capture may report its failure later
        // from the event loop.
        QTRY_VERIFY(f.vm->toastMessage().has_value());
        QCOMPARE(*f.vm->toastMessage(), QStringLiteral("Play a video first to capture a frame."));
        QVERIFY(f.vm->toastIsError());
    }

    // The first row sets both sources to show which one wins. The last has neither and falls back
    // to the application's name.
    void captureLabelPrefersWhatTheStageShows_data()
    {
        QTest::addColumn<bool>("worldChannel");
        QTest::addColumn<bool>("profileChannel");
        QTest::addColumn<QString>("label");
        QTest::newRow("world channel over profile channel") << true << true << QStringLiteral("World One");
        QTest::newRow("profile channel") << false << true << QStringLiteral("Haber 24");
        QTest::newRow("nothing") << false << false << QStringLiteral("NimbTV");
    }

    void captureLabelPrefersWhatTheStageShows()
    {
        QFETCH(bool, worldChannel);
        QFETCH(bool, profileChannel);
        QFETCH(QString, label);
        const TVChannel haber = iptvChannel(QStringLiteral("Haber 24"), m_vod);
        TVLibrarySnapshot seed = library({haber});
        // Seeded as the active channel before the view model opens the library, so the label comes
        // from the restored profile without anything being played.
        if (profileChannel)
            seed.profiles.first().activeChannelID = haber.id;
        Fixture f(newLibraryPath(seed));
        if (worldChannel) {
            WorldIPTVChannel world;
            world.id = QStringLiteral("w1");
            world.name = QStringLiteral("World One");
            f.vm->stage()->setActiveWorldChannel(world);
        }
        QCOMPARE(f.vm->stage()->captureLabel(), label);
    }

    // The focused tile's frame is captured and named after that tile's channel;
    // the file decodes as a PNG of the stream's size.
    void captureTakesTheFocusedTile()
    {
        // Both channels play the same clip, so the pictures cannot tell the tiles apart. The
        // channel name in the file name is what shows which tile was captured.
        const TVChannel main = iptvChannel(QStringLiteral("Main Stage"), m_vod);
        const TVChannel tile = iptvChannel(QStringLiteral("Tile Two"), m_vod);
        TVLibrarySnapshot seed = library({main, tile});
        seed.profiles.first().activeChannelID = main.id;
        Fixture f(newLibraryPath(seed));
        NimbTVViewModel &vm = *f.vm;
        playVod(vm.stage()->primarySlot(), m_vod, main.id);

        // Before multiview, the main stage is captured under its channel.
        vm.stage()->captureCurrentFramePNG();
        // Waits for this particular prefix, so another toast shown in the meantime does not end
        // the wait.
        QTRY_VERIFY_WITH_TIMEOUT(vm.toastMessage() && vm.toastMessage()->startsWith(QStringLiteral("Frame saved: ")),
                                 kPlayTimeoutMs);
        QVERIFY2(vm.toastMessage()->startsWith(QStringLiteral("Frame saved: Main Stage-")),
                 qPrintable(*vm.toastMessage()));
        QVERIFY(!vm.toastIsError());

        // Slot index 1, next to the primary slot at 0; the focus set below uses the same number.
        // The fakesink lets it play without a window.
        auto *second = new TVSlotPlayer(1, gst_element_factory_make("fakesink", nullptr), nullptr, &vm);
        vm.multiview()->setMultiviewSlots({second});
        playVod(second, m_vod, tile.id);
        vm.multiview()->setFocusedSlotIndex(1);
        // The toast of the first capture is still set. Without clearing it the next wait would end
        // at once and the old file name would be checked.
        vm.setToastMessage(std::nullopt);
        vm.stage()->captureCurrentFramePNG();
        QTRY_VERIFY_WITH_TIMEOUT(vm.toastMessage().has_value(), kPlayTimeoutMs);
        // Cuts off the prefix, leaving the bare file name that the directory is joined with below.
        const QString name = vm.toastMessage()->mid(QStringLiteral("Frame saved: ").size());
        QVERIFY2(name.startsWith(QStringLiteral("Tile Two-")) && name.endsWith(QStringLiteral(".png")),
                 qPrintable(*vm.toastMessage()));
        const QString path = TVSlotPlayer::capturesDirectory() + QLatin1Char('/') + name;
        // Decoding the file proves more than its existence: a truncated or wrongly encoded picture
        // fails here.
        QImageReader reader(path);
        QCOMPARE(reader.format(), QByteArray("png"));
        QCOMPARE(reader.read().size(), QSize(320, 180));
    }

    // The cycle rows describe the steps 1, 1.25, 1.5 and 2: a press takes the next step above the
    // current rate and wraps to 1 after 2. The argument column is unused for them and holds 0.
    void rateOperationsOnDemand_data()
    {
        QTest::addColumn<float>("start");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<double>("argument");
        QTest::addColumn<float>("rate");
        QTest::addColumn<QString>("toast");
        QTest::newRow("set 1.5") << 1.0f << "set" << 1.5 << 1.5f << QStringLiteral("Speed: 1.5×");
        // 0.2 lies under the lowest rate and is raised to 0.5; the toast names the rate really
        // set, not the one asked for.
        QTest::newRow("set below the floor") << 1.0f << "set" << 0.2 << 0.5f << QStringLiteral("Speed: 0.5×");
        QTest::newRow("cycle from 1") << 1.0f << "cycle" << 0.0 << 1.25f << QStringLiteral("Speed: 1.25×");
        QTest::newRow("cycle from 1.5") << 1.5f << "cycle" << 0.0 << 2.0f << QStringLiteral("Speed: 2×");
        QTest::newRow("cycle from 2") << 2.0f << "cycle" << 0.0 << 1.0f << QStringLiteral("Speed: 1×");
        // 1.1 is not one of the steps, so the cycle moves to the nearest one above it.
        QTest::newRow("cycle from 1.1") << 1.1f << "cycle" << 0.0 << 1.25f << QStringLiteral("Speed: 1.25×");
        QTest::newRow("cycle from 0.75") << 0.75f << "cycle" << 0.0 << 1.0f << QStringLiteral("Speed: 1×");
        // 2.5 plus 0.25 would be 2.75, which is held at 2.5. The cycle stops at 2, so rates above
        // that are reached by setting or stepping.
        QTest::newRow("step past the ceiling") << 2.5f << "step" << 0.25 << 2.5f << QStringLiteral("Speed: 2.5×");
        QTest::newRow("step down") << 1.0f << "step" << -0.25 << 0.75f << QStringLiteral("Speed: 0.75×");
    }

    void rateOperationsOnDemand()
    {
        QFETCH(float, start);
        QFETCH(QString, operation);
        QFETCH(double, argument);
        QFETCH(float, rate);
        QFETCH(QString, toast);
        Fixture f(newLibraryPath(library({})));
        NimbTVViewModel &vm = *f.vm;
        playVod(vm.stage()->primarySlot(), m_vod);
        // Set on the slot and not through the stage, so the toast compared below comes from the
        // operation under test.
        vm.stage()->primarySlot()->setPlaybackRate(start);
        if (operation == QLatin1String("set"))
            vm.stage()->setPlaybackRate(argument);
        else if (operation == QLatin1String("step"))
            vm.stage()->stepPlaybackRate(argument);
        else
            vm.stage()->cyclePlaybackRate();
        QCOMPARE(vm.stage()->primarySlot()->playbackRate(), rate);
        QCOMPARE(vm.toastMessage(), std::optional<QString>(toast));
        // The badge text must equal the toast without its prefix: "Speed: 1.5×" leaves "1.5×".
        QCOMPARE(vm.stage()->formattedPlaybackSpeed(), toast.mid(QStringLiteral("Speed: ").size()));
    }

    // At the live edge every rate operation shows the hint and keeps 1; once
    // playback is rewound into the buffer, the same operations change it.
    void rateAtLiveEdgeAndInRewind()
    {
        // Turkish is set before the view model exists, so the hint and the speed toast are both
        // checked in translation.
        NimbLanguage::setCurrent(NimbLanguage::tr);
        Fixture f(newLibraryPath(library({})));
        NimbTVViewModel &vm = *f.vm;
        TVSlotPlayer *slot = vm.stage()->primarySlot();
        slot->load(streamFor(m_live, true), std::nullopt, std::nullopt, std::nullopt, kNeutral, false, 1.0f);
        QTRY_VERIFY_WITH_TIMEOUT(slot->isPlaying(), kPlayTimeoutMs);
        QVERIFY(slot->isLiveStream());

        // The three ways to change the rate, kept as functions so that one loop puts them through
        // the same checks.
        const std::function<void()> operations[] = {[&] { vm.stage()->setPlaybackRate(1.5); },
                                                    [&] { vm.stage()->stepPlaybackRate(0.25); },
                                                    [&] { vm.stage()->cyclePlaybackRate(); }};
        for (const auto &operation : operations) {
            // Cleared before each operation, so a hint left by the previous one cannot pass for a
            // new one.
            vm.setToastMessage(std::nullopt);
            operation();
            QCOMPARE(vm.toastMessage(),
                     std::optional<QString>(
                         QStringLiteral("Oynatma hızı için önce canlı yayını geri sarın veya VOD oynatın.")));
            // The refusal is a hint and must not be styled as an error.
            QVERIFY(!vm.toastIsError());
            QCOMPARE(slot->playbackRate(), 1.0f);
        }

        // Rewound as far as the buffer lets it (the player keeps clear of
        // the oldest segments): with the whole 20-segment window listed that
        // is well past the threshold however far the live player lagged.
        QTRY_VERIFY_WITH_TIMEOUT(PlaybackFixtures::listedSegments(m_liveFolder + QStringLiteral("/index.m3u8")) >= 20,
                                 kPlayTimeoutMs);
        slot->enterTimeshiftPlayback(m_live, 30.0, kNeutral, 1.0);
        // Being behind live is the condition that unlocks the rate. The clock reports it some time
        // after the seek, so it is awaited before the cycle is tried.
        QTRY_VERIFY_WITH_TIMEOUT(slot->clock()->isBehindLive(), kPlayTimeoutMs);
        vm.stage()->cyclePlaybackRate();
        // The same call that was refused above now takes the first step up from 1.
        QCOMPARE(slot->playbackRate(), 1.25f);
        QCOMPARE(vm.toastMessage(), std::optional<QString>(QStringLiteral("Oynatma Hızı: 1.25×")));
        NimbLanguage::setCurrent(NimbLanguage::en);
    }

    void sleepCycleAndBadges()
    {
        Fixture f(newLibraryPath(library({})));
        NimbTVViewModel &vm = *f.vm;
        struct Step
        {
            SleepTimerPreset preset;
            // Empty means that no badge is shown, which differs from a badge with empty text.
            std::optional<QString> badge;
            QString toast;
        };
        // The order is the order of the cycle itself, starting from a timer that is off and ending
        // there again.
        const QList<Step> steps{
            {SleepTimerPreset::minutes15, QStringLiteral("15:00"), QStringLiteral("Sleep timer set for 15 min")},
            {SleepTimerPreset::minutes30, QStringLiteral("30:00"), QStringLiteral("Sleep timer set for 30 min")},
            {SleepTimerPreset::minutes60, QStringLiteral("60:00"), QStringLiteral("Sleep timer set for 60 min")},
            {SleepTimerPreset::endOfProgram, QStringLiteral("End"),
             QStringLiteral("Will pause when current program ends")},
            {SleepTimerPreset::off, std::nullopt, QStringLiteral("Sleep timer off")},
        };
        for (const Step &step : steps) {
            vm.chrome()->cycleSleepTimer();
            QCOMPARE(vm.chrome()->sleepPreset(), step.preset);
            // Read straight after the press, so a countdown still shows its full length.
            QCOMPARE(vm.chrome()->sleepBadge(), step.badge);
            QCOMPARE(vm.toastMessage(), std::optional<QString>(step.toast));
        }
        // A countdown replaced by the end-of-programme preset stops without a pause.
        auto timers = std::make_shared<NimbSteppedTimers>();
        // Time and timers come from the same object, so one tick moves both together. It is
        // installed before the countdown starts, so that the countdown runs on it.
        vm.setClock([timers] { return timers->now(); }, timers);
        vm.chrome()->setSleepTimer(SleepTimerPreset::minutes15);
        vm.chrome()->setSleepTimer(SleepTimerPreset::endOfProgram);
        // Ten seconds in which a leftover 15-minute countdown would show itself. The remaining
        // time must stay 0, because the end-of-programme preset does not count seconds.
        timers->tickSeconds(10);
        QCOMPARE(vm.chrome()->sleepPreset(), SleepTimerPreset::endOfProgram);
        QCOMPARE(vm.chrome()->sleepRemainingSeconds(), 0);
        QCOMPARE(vm.chrome()->sleepBadge(), std::optional<QString>(QStringLiteral("End")));
    }

    // The fade runs over the last 15 steps from the stored volume; at 0 every
    // slot pauses and the main stage gets its volume back.
    void sleepFadesAndPausesEverySlot()
    {
        Fixture f(newLibraryPath(library({})));
        NimbTVViewModel &vm = *f.vm;
        // A volume below full, so the test can tell a fade from the stored value from one that
        // starts at 1, and a restore to it from a reset.
        playVod(vm.stage()->primarySlot(), m_vod, std::nullopt, 0.6f);
        auto *second = new TVSlotPlayer(1, gst_element_factory_make("fakesink", nullptr), nullptr, &vm);
        vm.multiview()->setMultiviewSlots({second});
        playVod(second, m_vod, std::nullopt, 0.6f);
        // Muted beforehand to check at the end that giving the main stage its volume back does not
        // unmute another slot.
        second->setMuted(true);

        // Records the volume by the seconds left at the moment of the change. A later change in
        // the same second replaces the earlier one.
        QMap<int, float> volumeAt;
        connect(vm.stage()->primarySlot(), &TVSlotPlayer::volumeChanged, this,
                [&] { volumeAt.insert(vm.chrome()->sleepRemainingSeconds(), vm.stage()->primarySlot()->volume()); });
        auto timers = std::make_shared<NimbSteppedTimers>();
        vm.setClock([timers] { return timers->now(); }, timers);
        vm.chrome()->setSleepTimer(SleepTimerPreset::minutes15);
        QCOMPARE(vm.chrome()->sleepBadge(), std::optional<QString>(QStringLiteral("15:00")));
        // Jumps close to the end instead of ticking through 15 minutes. 17 leaves one second, at
        // 16, where the fade must not have begun.
        vm.chrome()->setSleepRemainingSeconds(17);
        // 17 minus 16 leaves 1, the last second in which the timer is still on; the single tick
        // below ends it.
        timers->tickSeconds(16);
        QCOMPARE(vm.chrome()->sleepRemainingSeconds(), 1);
        QVERIFY(vm.chrome()->sleepPreset() != SleepTimerPreset::off);
        timers->tickSeconds(1);
        QCOMPARE(vm.chrome()->sleepPreset(), SleepTimerPreset::off);

        QVERIFY(!volumeAt.contains(16));
        // The first fade step is 0.6 × 15/15, still the full volume. A missing key would read as
        // 0, so this also proves that a change was signalled at 15.
        QCOMPARE(volumeAt.value(15), 0.6f);
        // 0.6 × 5/15 is 0.2, and with one second left 0.6 × 1/15 is 0.04. The tolerance covers
        // float rounding.
        QVERIFY(qAbs(volumeAt.value(5) - 0.2f) < 1e-5f);
        QVERIFY(qAbs(volumeAt.value(1) - 0.04f) < 1e-5f);
        // The last change recorded at 0 is the restore, so the volume kept for the next playback
        // is 0.6 and not silence.
        QCOMPARE(volumeAt.value(0), 0.6f);
        QCOMPARE(vm.stage()->primarySlot()->volume(), 0.6f);
        QVERIFY(!vm.stage()->primarySlot()->isPlaying());
        QVERIFY(!second->isPlaying());
        QVERIFY(second->isMuted());
        QCOMPARE(vm.chrome()->sleepRemainingSeconds(), 0);
        QCOMPARE(vm.toastMessage(), std::optional<QString>(QStringLiteral("Good night — NimbTV paused.")));
    }

    // Stopping the timer in the fade gives the sound back and pauses nothing.
    void sleepStoppedInTheFade_data()
    {
        // Both ways out of a running fade must restore the sound alike; they differ only in the
        // preset that remains afterwards.
        QTest::addColumn<bool>("replace");
        QTest::newRow("cancel") << false;
        QTest::newRow("another preset") << true;
    }

    void sleepStoppedInTheFade()
    {
        QFETCH(bool, replace);
        Fixture f(newLibraryPath(library({})));
        NimbTVViewModel &vm = *f.vm;
        playVod(vm.stage()->primarySlot(), m_vod, std::nullopt, 0.6f);
        auto timers = std::make_shared<NimbSteppedTimers>();
        vm.setClock([timers] { return timers->now(); }, timers);
        vm.chrome()->setSleepTimer(SleepTimerPreset::minutes15);
        vm.chrome()->setSleepRemainingSeconds(16);
        // 16 minus 8 leaves 8 seconds, well inside the fade: the volume is 0.6 × 8/15 = 0.32,
        // which the check below 0.5 confirms.
        timers->tickSeconds(8);
        QCOMPARE(vm.chrome()->sleepRemainingSeconds(), 8);
        QVERIFY(vm.stage()->primarySlot()->volume() < 0.5f);
        if (replace)
            vm.chrome()->setSleepTimer(SleepTimerPreset::minutes30);
        else
            vm.chrome()->cancelSleepTimer();
        // Read without a tick in between, so the sound has to come back within the call itself.
        QCOMPARE(vm.stage()->primarySlot()->volume(), 0.6f);
        // The stored volume must still be 0.6 and not the faded 0.32, or the next fade would start
        // too low and restore too little.
        QCOMPARE(vm.originalVolumeBeforeFade, 0.6f);
        // The old countdown had 8 seconds left, so ten more would carry it past its end. Playback
        // going on shows that it was really stopped.
        timers->tickSeconds(10);
        QVERIFY(vm.stage()->primarySlot()->isPlaying());
        QCOMPARE(vm.stage()->primarySlot()->volume(), 0.6f);
        QCOMPARE(vm.chrome()->sleepPreset(), replace ? SleepTimerPreset::minutes30 : SleepTimerPreset::off);
    }
};

// Runs without a GUI: the slots use fake sinks, and reading the PNG back through QImageReader
// needs no window system.
NIMB_TEST_GUILESS_MAIN(TestViewModelPlayerFeatures)
#include "tst_view_model_player_features.moc"
