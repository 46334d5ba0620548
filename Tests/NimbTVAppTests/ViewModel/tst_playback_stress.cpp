// Playback that survives its user: the real view model over real pipelines,
// driven at the speed of a held key. Six channels on 127.0.0.1: two live
// windows and two on-demand streams that ffmpeg made, a host where nothing
// listens and an address that answers 404. Each phase ends with the channel
// last chosen playing: its own pipeline's video sink receives frames.
//
// The gaps between keys come from a seeded generator; the seed is printed,
// and NIMB_STRESS_SEED replays a failure. Every GLib and GStreamer critical of
// the run is recorded (an assertion inside GStreamer ends the process, which
// fails the test by itself).

#include "ViewModelOpsFixture.h"
#include "TVStageController.h"
#include "NimbClosedPort.h"

#include "../../NimbTVCoreTests/Playback/PlaybackFixtures.h"

#include "TVPipelineReaper.h"
#include "TVChromeUIState.h"
#include "TVMultiviewController.h"

#include <NimbGLibCriticals.h>
#include <NimbLoopbackHttpServer.h>
#include <NimbTestMain.h>

#include <QMutex>
#include <QRandomGenerator>
#include <QTcpServer>

#include <gst/gst.h>

#include <atomic>
#include <memory>

using namespace ops;
using namespace Qt::StringLiterals;

namespace {

constexpr int kPlayTimeoutMs = 60000;


// Video sinks for the primary slot that count the frames each one receives.
struct CountingSinks
{
    std::shared_ptr<std::atomic<int>> newest = std::make_shared<std::atomic<int>>(0);
    std::atomic<int> made{0};

    TVPlaybackBackend::SinkFactory factory()
    {
        return [this]() -> GstElement * {
            GstElement *sink = gst_element_factory_make("fakevideosink", nullptr);
            auto counter = std::make_shared<std::atomic<int>>(0);
            GstPad *pad = gst_element_get_static_pad(sink, "sink");
            gst_pad_add_probe(
                pad, GST_PAD_PROBE_TYPE_BUFFER,
                [](GstPad *, GstPadProbeInfo *, gpointer data) {
                    ++*static_cast<std::shared_ptr<std::atomic<int>> *>(data)->get();
                    return GST_PAD_PROBE_OK;
                },
                new std::shared_ptr<std::atomic<int>>(counter),
                [](gpointer data) { delete static_cast<std::shared_ptr<std::atomic<int>> *>(data); });
            gst_object_unref(pad);
            std::atomic_store(&newest, counter);
            ++made;
            return sink;
        };
    }
    int newestFrames() const { return std::atomic_load(&newest)->load(); }
};

} // namespace

class TestPlaybackStress : public QObject
{
    Q_OBJECT

    QTemporaryDir m_media;
    NimbLoopbackHttpServer m_server;
    QList<QProcess *> m_encoders;
    QList<TVChannel> m_lineUp;
    QList<int> m_playable; // positions (0-based) of channels with a picture
    std::unique_ptr<Fixture> m_fx;
    CountingSinks m_sinks;
    quint32 m_seed = 0;
    QRandomGenerator m_random;

    NimbTVViewModel &vm() { return *m_fx->vm; }

    // An address on 127.0.0.1 where nothing listens.
    static QUrl closedPortAddress()
    {
        return QUrl(u"http://127.0.0.1:%1/gone/index.m3u8"_s.arg(nimbClosedLoopbackPort()));
    }

    int gap(int low, int high) { return low + int(m_random.bounded(high - low + 1)); }

    // The channel at `position` is on the main stage, its pipeline's sink
    // receives frames, and nothing was logged that should not have been.
    void expectPlaying(int position)
    {
        const QUuid id = m_fx->channels().at(position).id;
        QCOMPARE(vm().stage()->activeChannelID(), std::optional<QUuid>(id));
        TVSlotPlayer *slot = vm().stage()->primarySlot();
        QTRY_COMPARE_WITH_TIMEOUT(slot->channelID(), std::optional<QUuid>(id), kPlayTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(slot->isPlaying(), kPlayTimeoutMs);
        const int before = m_sinks.newestFrames();
        QTRY_VERIFY_WITH_TIMEOUT(m_sinks.newestFrames() > before + 5, kPlayTimeoutMs);
        QCOMPARE(slot->currentStreamURL(), std::optional<QUrl>(QUrl(m_lineUp.at(position).queryOrURL)));
        const QStringList logged = NimbGLibCriticals::shared().take();
        QVERIFY2(logged.isEmpty(), qPrintable(logged.join(u'\n')));
    }

    int randomPlayable() { return m_playable.at(int(m_random.bounded(qsizetype(m_playable.size())))); }

private slots:
    void initTestCase()
    {
        if (PlaybackFixtures::ffmpegPath().isEmpty()) {
            if (qEnvironmentVariable("CI") == u"true"_s)
                QFAIL("ffmpeg is not installed (sudo apt install ffmpeg)");
            QSKIP("ffmpeg is not installed");
        }
        bool seeded = false;
        m_seed = qEnvironmentVariable("NIMB_STRESS_SEED").toUInt(&seeded);
        if (!seeded)
            m_seed = 35;
        m_random.seed(m_seed);
        qInfo("stress seed %u (set NIMB_STRESS_SEED to replay)", m_seed);
        NimbGLibCriticals::shared().install();

        QVERIFY(m_server.listen());
        m_server.route(u"/missing/index.m3u8"_s, NimbLoopbackHttpServer::Response::withStatus(404, "nope"));
        const auto folder = [this](const QString &name) {
            const QString path = m_media.filePath(name);
            QDir().mkpath(path);
            PlaybackFixtures::serveFolder(m_server, name, path, 400);
            return path;
        };
        for (const QString &name : {u"live1"_s, u"live2"_s})
            m_encoders << PlaybackFixtures::startLiveHLS(folder(name), 1, 6, this, u"160x90"_s);
        for (const QString &name : {u"vod1"_s, u"vod2"_s})
            QVERIFY(PlaybackFixtures::makeVodHLS(folder(name), 30, 1, u"160x90"_s));
        for (const QString &name : {u"live1"_s, u"live2"_s})
            QTRY_VERIFY_WITH_TIMEOUT(PlaybackFixtures::listedSegments(m_media.filePath(name + u"/index.m3u8"_s)) >= 4,
                                     30000);

        const QList<std::pair<QString, QUrl>> stations{
            {u"Live One"_s, m_server.url(u"/live1/index.m3u8"_s)},
            {u"Film One"_s, m_server.url(u"/vod1/index.m3u8"_s)},
            {u"Gone"_s, closedPortAddress()},
            {u"Live Two"_s, m_server.url(u"/live2/index.m3u8"_s)},
            {u"Missing"_s, m_server.url(u"/missing/index.m3u8"_s)},
            {u"Film Two"_s, m_server.url(u"/vod2/index.m3u8"_s)},
        };
        for (const auto &[name, address] : stations)
            m_lineUp << channel(name, TVChannelSourceKind::iptvStream, {}, address.toString());
        m_playable = {0, 1, 3, 5};
        m_fx = std::make_unique<Fixture>(library(m_lineUp));
        m_fx->makeViewModel(m_sinks.factory());
        vm().stage()->primarySlot()->backend()->setAudioSinkFactory([] {
            return gst_element_factory_make("fakesink", nullptr);
        });
        vm().stage()->tuneChannel(m_fx->channels().first().id);
        expectPlaying(0);
    }

    void cleanupTestCase()
    {
        m_fx.reset();
        for (QProcess *encoder : std::as_const(m_encoders))
            PlaybackFixtures::stopProcess(encoder);
        QVERIFY(TVPipelineReaper::waitForIdle(30000));
        const QStringList logged = NimbGLibCriticals::shared().take();
        QVERIFY2(logged.isEmpty(), qPrintable(logged.join(u'\n')));
    }

    // Channel up and down at random gaps, dead and missing channels among
    // them; the number and name follow every key at once.
    void zapAtRandomGaps()
    {
        const int count = int(m_fx->channels().size());
        // What a zap makes goes with the channel it was made for: the objects
        // under the view model and the pipelines (their streaming threads)
        // come back to their count once one channel plays again.
        const auto objects = [this] { return vm().findChildren<QObject *>().size(); };
        // A pipeline kept alive keeps its streaming threads.
        const auto threads = [] { return QDir(u"/proc/self/task"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(); };
        const qsizetype threadsBefore = threads();
        const qsizetype objectsBefore = objects();
        for (int i = 0; i < 300; ++i) {
            const std::optional<int> before = vm().stage()->activeChannelIndex();
            const int delta = m_random.bounded(4) == 0 ? -1 : 1;
            vm().stage()->zapChannel(delta);
            QCOMPARE(vm().stage()->activeChannelIndex(), std::optional<int>(((before.value_or(0) + delta) % count + count) % count));
            QVERIFY(vm().chrome()->isOSDVisible());
            QTest::qWait(gap(5, 150));
        }
        const int last = randomPlayable();
        vm().stage()->tuneChannelNumber(last + 1);
        expectPlaying(last);
        QVERIFY(TVPipelineReaper::waitForIdle(30000));
        QTRY_VERIFY2_WITH_TIMEOUT(objects() <= objectsBefore,
                                  qPrintable(u"%1 objects before, %2 after"_s.arg(objectsBefore).arg(objects())), 10000);
        // (Thread pools may keep a few idle threads a while.)
        QTRY_VERIFY2_WITH_TIMEOUT(threads() <= threadsBefore + 8,
                                  qPrintable(u"%1 threads before, %2 after"_s.arg(threadsBefore).arg(threads())), 30000);
    }

    // Channel numbers typed faster than a pipeline can start.
    void digitsTypedFast()
    {
        for (int i = 0; i < 80; ++i) {
            const int position = int(m_random.bounded(qsizetype(m_lineUp.size())));
            vm().stage()->tuneChannelNumber(position + 1);
            QCOMPARE(vm().stage()->activeChannelIndex(), std::optional<int>(position));
            QTest::qWait(gap(5, 40));
        }
        const int last = randomPlayable();
        vm().stage()->tuneChannelNumber(last + 1);
        expectPlaying(last);
    }

    // Layouts change and tiles are tuned while the tiles are still starting.
    void multiviewChangesWhileTilesStart()
    {
        const QList<MultiviewLayout> layouts{MultiviewLayout::quad, MultiviewLayout::dual, MultiviewLayout::quad,
                                             MultiviewLayout::single};
        for (int round = 0; round < 12; ++round) {
            vm().multiview()->setMultiviewLayout(layouts.at(round % layouts.size()));
            QTest::qWait(gap(5, 60));
            for (TVSlotPlayer *tile : vm().multiview()->multiviewSlots()) {
                const TVChannel &target = m_fx->channels().at(int(m_random.bounded(qsizetype(m_lineUp.size()))));
                vm().multiview()->assignChannel(target.id, tile->id());
                QTest::qWait(gap(5, 40));
                vm().multiview()->zapMultiviewSlot(tile->id(), 1);
                QTest::qWait(gap(5, 40));
            }
        }
        vm().multiview()->setMultiviewLayout(MultiviewLayout::quad);
        TVSlotPlayer *tile = vm().multiview()->multiviewSlots().first();
        vm().multiview()->assignChannel(m_fx->channels().at(1).id, tile->id());
        QTRY_VERIFY_WITH_TIMEOUT(tile->isPlaying(), kPlayTimeoutMs);
        vm().multiview()->setMultiviewLayout(MultiviewLayout::single);
        QVERIFY(vm().multiview()->multiviewSlots().isEmpty());
        const int last = randomPlayable();
        vm().stage()->tuneChannelNumber(last + 1);
        expectPlaying(last);
    }

    // The rewind player goes to the front of a sliding six-second window and
    // back to live, again and again, while the window keeps sliding.
    void rewindToTheFrontAndBackToLive()
    {
        vm().stage()->tuneChannelNumber(4); // "Live Two"
        expectPlaying(3);
        TVSlotPlayer *slot = vm().stage()->primarySlot();
        const QUrl window = m_server.url(u"/live1/index.m3u8"_s);
        slot->enterTimeshiftPlayback(window, 3600, vm().currentAudioDSPConfig(), 1.0);
        for (int i = 0; i < 30; ++i) {
            QTest::qWait(gap(100, 400));
            slot->seekBehindLive(3600); // as far back as the window goes
            QVERIFY(slot->isTimeshiftPlayback());
            QTest::qWait(gap(100, 400));
            slot->seekToLiveEdge();
        }
        QTRY_VERIFY_WITH_TIMEOUT(slot->isPlaying() && slot->isTimeshiftPlayback(), kPlayTimeoutMs);
        const int before = m_sinks.newestFrames();
        QTRY_VERIFY_WITH_TIMEOUT(m_sinks.newestFrames() > before + 5, kPlayTimeoutMs);
        vm().stage()->tuneChannelNumber(4);
        expectPlaying(3);
    }

    // A stop followed by a tune within the same millisecond, many times over.
    void stopAndStartWithinAMillisecond()
    {
        for (int i = 0; i < 40; ++i) {
            vm().stage()->primarySlot()->stopAndClear();
            vm().stage()->tuneChannelNumber(randomPlayable() + 1);
            QTest::qWait(gap(5, 150));
        }
        const int last = randomPlayable();
        vm().stage()->primarySlot()->stopAndClear();
        vm().stage()->tuneChannelNumber(last + 1);
        expectPlaying(last);
    }
};

NIMB_TEST_GUI_MAIN(TestPlaybackStress)
#include "tst_playback_stress.moc"
