// The main stage's stream-issue policy on real pipelines: a live HLS channel
// made by ffmpeg in real time and served on 127.0.0.1, played by the primary
// slot (playbin3 into a fakesink). "Stopping the station" kills ffmpeg and
// removes its files, so every request answers 404. The reconnect pauses and
// the 30 s recovery window run on stepped timers; nothing sleeps through them.

#include "ViewModelOpsFixture.h"
#include "TVStageController.h"
#include "TVLibraryController.h"

#include "../../NimbTVCoreTests/Playback/PlaybackFixtures.h"
#include "TVChromeUIState.h"

#include <NimbClosedPort.h>
#include <NimbLoopbackHttpServer.h>
#include <NimbSteppedTimers.h>
#include <NimbTestMain.h>

#include <QDir>
#include <QProcess>
#include <QSignalSpy>

using namespace ops;

namespace {

constexpr int kPlayTimeoutMs = 30000;
constexpr int kIssueTimeoutMs = 30000;
const QString kPlaylistPath = QStringLiteral("/live/index.m3u8");
// What a re-tune of the stopped station says: its playlist is gone.
const QString kNotFound = QStringLiteral("Stream failed to load: Not found on the server (HTTP 404)");

} // namespace

class TestViewModelReconnect : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    NimbLoopbackHttpServer m_server;
    QString m_folder;
    QProcess *m_station = nullptr;

    void startStation()
    {
        QDir(m_folder).removeRecursively();
        QDir().mkpath(m_folder);
        m_station = PlaybackFixtures::startLiveHLS(m_folder, 1, 4, this, QStringLiteral("160x90"));
        QTRY_VERIFY_WITH_TIMEOUT(
            PlaybackFixtures::listedSegments(m_folder + QStringLiteral("/index.m3u8")) >= 2, 20000);
    }

    void stopStation()
    {
        PlaybackFixtures::stopProcess(m_station);
        delete m_station;
        m_station = nullptr;
        QDir(m_folder).removeRecursively();
    }

    // The toasts shown from now on, in order.
    static std::shared_ptr<QStringList> recordToasts(NimbTVViewModel &vm)
    {
        auto shown = std::make_shared<QStringList>();
        QObject::connect(&vm, &NimbTVViewModel::toastMessageChanged, &vm, [&vm, shown] {
            if (vm.toastMessage())
                shown->append(*vm.toastMessage());
        });
        return shown;
    }

    // How many times the slot was loaded from now on: re-tunes are counted
    // this way rather than by playlist requests, since a released pipeline may
    // still finish a request of its own on a busy machine.
    static std::shared_ptr<int> countLoads(TVSlotPlayer *slot)
    {
        auto loads = std::make_shared<int>(0);
        QObject::connect(slot, &TVSlotPlayer::currentStreamURLChanged, slot, [slot, loads] {
            if (!slot->property("currentStreamURL").toUrl().isEmpty())
                ++*loads;
        });
        return loads;
    }

    // Steps `ms` less a millisecond and checks nothing was re-tuned, then the
    // last millisecond and waits for the re-tune and its request.
    void expectRetuneAfter(const int &loads, NimbSteppedTimers &timers, int ms)
    {
        const int before = loads;
        timers.advance(ms - 1);
        QTest::qWait(200);
        QCOMPARE(loads, before);
        m_server.clearLog();
        timers.advance(1);
        QTRY_VERIFY_WITH_TIMEOUT(loads > before, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(m_server.requestCount(kPlaylistPath) >= 1, 5000);
    }

private slots:
    void initTestCase()
    {
        if (PlaybackFixtures::ffmpegPath().isEmpty())
            NIMB_SKIP_MISSING("ffmpeg is not installed");
        QVERIFY(m_server.listen());
        m_folder = m_dir.filePath(QStringLiteral("live"));
        PlaybackFixtures::serveFolder(m_server, QStringLiteral("live"), m_folder, 600);
    }

    void cleanup() { stopStation(); }

    void liveIPTVChannelReconnectsThreeTimesThenIsMarkedDead()
    {
        startStation();
        const TVChannel news = channel(
            QStringLiteral("News"), TVChannelSourceKind::iptvStream, {}, m_server.url(kPlaylistPath).toString());
        Fixture f(library({ news }));
        NimbTVViewModel &vm = *f.vm;
        auto timers = std::make_shared<NimbSteppedTimers>();
        vm.setClock([timers] { return timers->now(); }, timers);
        const auto shown = recordToasts(vm);

        vm.stage()->tuneChannel(news.id);
        QTRY_VERIFY_WITH_TIMEOUT(vm.stage()->primarySlot()->isPlaying(), kPlayTimeoutMs);
        QVERIFY(vm.stage()->primarySlot()->isLiveStream());
        shown->clear();

        stopStation();
        QTRY_COMPARE_WITH_TIMEOUT(shown->size(), 1, kIssueTimeoutMs);
        QCOMPARE(shown->last(), QStringLiteral("Stream stalled — reconnecting (1/3)..."));
        QVERIFY(!vm.toastIsError());
        QVERIFY(vm.stage()->primarySlot()->isReconnecting());
        // The user reads the guide and opens the atlas meanwhile: the retries leave both open.
        vm.chrome()->setGuideVisible(true);
        vm.chrome()->setWorldAtlasVisible(true);

        const auto loads = countLoads(vm.stage()->primarySlot());
        const int pauses[] = { 2000, 4000, 8000 };
        for (int attempt = 1; attempt <= 3; ++attempt) {
            expectRetuneAfter(*loads, *timers, pauses[attempt - 1]);
            QVERIFY2(vm.chrome()->isGuideVisible(), qPrintable(QString::number(attempt)));
            QVERIFY2(vm.chrome()->isWorldAtlasVisible(), qPrintable(QString::number(attempt)));
            QTRY_COMPARE_WITH_TIMEOUT(shown->size(), attempt + 1, kIssueTimeoutMs);
            // With the station gone each re-tune fails to load, and the toast says so.
            if (attempt < 3)
                QCOMPARE(shown->last(), kNotFound + QStringLiteral(" — reconnecting (%1/3)...").arg(attempt + 1));
        }
        QCOMPARE(shown->last(), kNotFound + QStringLiteral(" — gave up after 3 retries."));
        QVERIFY(vm.toastIsError());
        QCOMPARE(vm.stage()->failoverMemory().reconnectAttemptCount, 0);
        QVERIFY(!vm.stage()->primarySlot()->isReconnecting());
        QCOMPARE(vm.library()->channels().first().healthStatus, TVChannelHealthStatus::dead);
        QCOMPARE(f.savedChannels().first().healthStatus, TVChannelHealthStatus::dead);

        // Given up: no attempt is left pending.
        const int loadsWhenGivenUp = *loads;
        timers->advance(60000);
        QTest::qWait(300);
        QCOMPARE(*loads, loadsWhenGivenUp);
    }

    void thirtySecondsOfPlayAfterARecoveryClearTheCounter()
    {
        startStation();
        const TVChannel news = channel(
            QStringLiteral("News"), TVChannelSourceKind::iptvStream, {}, m_server.url(kPlaylistPath).toString());
        Fixture f(library({ news }));
        NimbTVViewModel &vm = *f.vm;
        auto timers = std::make_shared<NimbSteppedTimers>();
        vm.setClock([timers] { return timers->now(); }, timers);
        const auto shown = recordToasts(vm);

        vm.stage()->tuneChannel(news.id);
        QTRY_VERIFY_WITH_TIMEOUT(vm.stage()->primarySlot()->isPlaying(), kPlayTimeoutMs);
        shown->clear();
        stopStation();
        QTRY_COMPARE_WITH_TIMEOUT(vm.stage()->failoverMemory().reconnectAttemptCount, 1, kIssueTimeoutMs);

        // The station comes back before the re-tune: the re-tune plays.
        startStation();
        timers->advance(2000);
        QTRY_VERIFY_WITH_TIMEOUT(vm.stage()->primarySlot()->isPlaying(), kPlayTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(!vm.stage()->primarySlot()->isReconnecting(), kPlayTimeoutMs);
        timers->advance(29000);
        QCOMPARE(vm.stage()->failoverMemory().reconnectAttemptCount, 1);
        timers->advance(1000);
        QCOMPARE(vm.stage()->failoverMemory().reconnectAttemptCount, 0);

        // A new stall starts over at the first attempt.
        stopStation();
        QTRY_VERIFY_WITH_TIMEOUT(shown->size() >= 2, kIssueTimeoutMs);
        QCOMPARE(shown->last(), QStringLiteral("Stream stalled — reconnecting (1/3)..."));
        QCOMPARE(vm.library()->channels().first().healthStatus, TVChannelHealthStatus::unknown);
    }

    // Issues delivered straight to the policy, for the cases a real stream
    // cannot stage on demand.
    void policyByChannelKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("programmes");
        QTest::addColumn<int>("issues");
        QTest::addColumn<QString>("lastToast");
        QTest::addColumn<bool>("lastIsError");
        QTest::addColumn<int>("health");
        QTest::addColumn<int>("counter");

        const int unknown = int(TVChannelHealthStatus::unknown);
        QTest::newRow("iptv given up on the fourth issue")
            << int(TVChannelSourceKind::iptvStream) << 0 << 4
            << QStringLiteral("Stream failed to load: gone — gave up after 3 retries.") << true
            << int(TVChannelHealthStatus::dead) << 0;
        QTest::newRow("youtube live given up, never marked")
            << int(TVChannelSourceKind::youtubeLive) << 1 << 4
            << QStringLiteral("Stream failed to load: gone — gave up after 3 retries.") << true << unknown << 0;
        QTest::newRow("two issues in one pause count twice")
            << int(TVChannelSourceKind::iptvStream) << 0 << 2
            << QStringLiteral("Stream failed to load: gone — reconnecting (2/3)...") << false << unknown << 2;
        QTest::newRow("on-demand with three programmes advances")
            << int(TVChannelSourceKind::youtubeInterest) << 3 << 1
            << QStringLiteral("Video unavailable — advancing to next broadcast...") << false << unknown << 0;
        QTest::newRow("on-demand with one programme has nothing left")
            << int(TVChannelSourceKind::youtubeInterest) << 1 << 1
            << QStringLiteral("Stream failed to load: gone") << true << unknown << 0;
    }

    void policyByChannelKind()
    {
        QFETCH(int, kind);
        QFETCH(int, programmes);
        QFETCH(int, issues);
        QFETCH(QString, lastToast);
        QFETCH(bool, lastIsError);
        QFETCH(int, health);
        QFETCH(int, counter);

        const auto sourceKind = TVChannelSourceKind(kind);
        const bool live = sourceKind == TVChannelSourceKind::youtubeLive;
        QList<TVProgram> list;
        for (int i = 0; i < programmes; ++i)
            list << program(QStringLiteral("p%1").arg(i), live, sourceKind);
        const TVChannel subject = channel(QStringLiteral("Subject"), sourceKind, list);
        Fixture f(library({ subject }, subject.id));
        NimbTVViewModel &vm = *f.vm;
        auto timers = std::make_shared<NimbSteppedTimers>();
        vm.setClock([timers] { return timers->now(); }, timers);
        const auto shown = recordToasts(vm);

        // Issues of multiview tiles are not this policy's.
        vm.stage()->handleStreamIssue(1, QStringLiteral("gone"));
        QVERIFY(shown->isEmpty());

        for (int i = 0; i < issues; ++i)
            vm.stage()->handleStreamIssue(0, QStringLiteral("gone"));
        // One toast per issue (a programme that is advanced to may add its own
        // toasts after them).
        QVERIFY(shown->size() >= issues);
        QCOMPARE(shown->at(issues - 1), lastToast);
        if (shown->size() == issues)
            QCOMPARE(vm.toastIsError(), lastIsError);
        QCOMPARE(int(vm.library()->channels().first().healthStatus), health);
        QCOMPARE(int(f.savedChannels().first().healthStatus), health);
        QCOMPARE(vm.stage()->failoverMemory().reconnectAttemptCount, counter);
        if (programmes == 3)
            QCOMPARE(vm.library()->channels().first().currentProgramIndex, 1);
    }

    // A channel nothing answers for, left for a live one: its refusal may
    // arrive while the next channel's load waits for the zap keys to rest,
    // or it was already told. Either way nothing of it is said, retried or
    // marked once the stage is on the next channel.
    void leavingARefusedChannelEndsItsMessages_data()
    {
        QTest::addColumn<bool>("leftBeforeItsRefusal");
        QTest::newRow("left while its refusal is on the way") << true;
        QTest::newRow("left after its first reconnect toast") << false;
    }

    void leavingARefusedChannelEndsItsMessages()
    {
        QFETCH(bool, leftBeforeItsRefusal);
        startStation();
        const TVChannel refused = channel(QStringLiteral("Refused"), TVChannelSourceKind::iptvStream, {},
            QStringLiteral("http://127.0.0.1:%1/gone/index.m3u8").arg(nimbClosedLoopbackPort()));
        const TVChannel news = channel(
            QStringLiteral("News"), TVChannelSourceKind::iptvStream, {}, m_server.url(kPlaylistPath).toString());
        Fixture f(library({ refused, news }));
        NimbTVViewModel &vm = *f.vm;
        auto timers = std::make_shared<NimbSteppedTimers>();
        vm.setClock([timers] { return timers->now(); }, timers);
        // The zap keys stay held until the test lets them go.
        vm.stage()->setZapQuietTimeMs(10 * 60 * 1000);
        TVSlotPlayer *slot = vm.stage()->primarySlot();
        const auto shown = recordToasts(vm);

        if (leftBeforeItsRefusal) {
            // The next press comes as soon as the refused pipeline is in the slot.
            bool pressed = false;
            const auto press = connect(slot, &TVSlotPlayer::currentStreamURLChanged, &vm, [&] {
                if (pressed || slot->channelID() != refused.id)
                    return;
                pressed = true;
                QMetaObject::invokeMethod(
                    vm.stage(), [&] { vm.stage()->tuneChannel(news.id); }, Qt::QueuedConnection);
            });
            vm.stage()->tuneChannel(refused.id);
            QTRY_COMPARE_WITH_TIMEOUT(vm.stage()->activeChannelID(), std::optional<QUuid>(news.id), kIssueTimeoutMs);
            disconnect(press);
            // The refusal reaches the slot while the next load waits.
            QTRY_VERIFY_WITH_TIMEOUT(slot->errorMessage().has_value(), kIssueTimeoutMs);
            QCOMPARE(slot->channelID(), std::optional<QUuid>(refused.id));
            QVERIFY2(shown->isEmpty(), qPrintable(shown->join(u'\n')));
        } else {
            vm.stage()->tuneChannel(refused.id);
            QTRY_COMPARE_WITH_TIMEOUT(shown->size(), 1, kIssueTimeoutMs);
            QVERIFY2(shown->first().contains(QStringLiteral("Connection refused: 127.0.0.1"))
                    && shown->first().endsWith(QStringLiteral(" — reconnecting (1/3)...")),
                qPrintable(shown->first()));
            QCOMPARE(vm.toastMessage(), std::optional<QString>(shown->first()));
            vm.stage()->tuneChannel(news.id);
            QVERIFY(!vm.toastMessage());
        }
        const qsizetype toldBeforeLeaving = shown->size();
        QCOMPARE(vm.stage()->failoverMemory().reconnectAttemptCount, 0);

        vm.stage()->zapKeysReleased();
        QTRY_VERIFY_WITH_TIMEOUT(slot->isPlaying(), kPlayTimeoutMs);
        QCOMPARE(slot->channelID(), std::optional<QUuid>(news.id));
        QTRY_VERIFY_WITH_TIMEOUT(!slot->isReconnecting(), kPlayTimeoutMs);
        // Past every reconnect pause: no retune starts, nothing is said.
        timers->advance(20000);
        QVERIFY(!vm.stage()->isTuning());
        QCOMPARE(vm.stage()->failoverMemory().reconnectAttemptCount, 0);
        QCOMPARE(shown->size(), toldBeforeLeaving);
        QVERIFY(!vm.toastMessage());
        QVERIFY(slot->isPlaying());
        QCOMPARE(vm.library()->channels().first().healthStatus, TVChannelHealthStatus::unknown);
        QCOMPARE(vm.library()->channels().last().healthStatus, TVChannelHealthStatus::unknown);
    }

    void tuningElsewhereDropsThePendingReconnect()
    {
        const TVChannel a = channel(QStringLiteral("A"));
        const TVChannel b = channel(QStringLiteral("B"));
        Fixture f(library({ a, b }, a.id));
        NimbTVViewModel &vm = *f.vm;
        auto timers = std::make_shared<NimbSteppedTimers>();
        vm.setClock([timers] { return timers->now(); }, timers);

        vm.stage()->handleStreamIssue(0, std::nullopt);
        QCOMPARE(vm.stage()->failoverMemory().reconnectAttemptCount, 1);
        vm.stage()->tuneChannel(b.id);
        QCOMPARE(vm.stage()->failoverMemory().reconnectAttemptCount, 0);
        timers->advance(2000);
        QCOMPARE(vm.stage()->activeChannelID(), std::optional<QUuid>(b.id));
        QCOMPARE(vm.stage()->primarySlot()->channelID(), std::optional<QUuid>(b.id));
    }
};

NIMB_TEST_GUILESS_MAIN(TestViewModelReconnect)
#include "tst_view_model_reconnect.moc"
