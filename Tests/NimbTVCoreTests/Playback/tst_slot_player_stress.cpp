// Slot players under a user who does not wait: loads at the speed of a held
// key on one slot while three tile slots load too, rewinds to the front of a
// sliding live window and back, and stops followed by loads in the same
// millisecond. The streams are real: two live windows and two on-demand
// streams that ffmpeg writes, served on 127.0.0.1, plus a host where nothing
// listens and an address that answers 404.
//
// Passing means the process is still here, the stream loaded last renders
// frames, and GLib and GStreamer logged no critical. The gaps come
// from a seeded generator: the seed is printed and NIMB_STRESS_SEED replays it.

#include "PlaybackFixtures.h"
#include "NimbClosedPort.h"

#include "TVGStreamer.h"
#include "TVSlotPlayer.h"
#include "TVSoupStreamGuard.h"

#include <NimbGLibCriticals.h>
#include <NimbTestMain.h>

#include <QMutex>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTest>

#include <gst/gst.h>

#include <memory>

namespace {

constexpr int kPlayTimeoutMs = 60000;


const TVAudioDSPConfig kNeutral = TVAudioDSPConfig::make(false, false, 1.0f);

ResolvedBroadcastStream streamFor(const QUrl &url, bool isLive)
{
    ResolvedBroadcastStream stream;
    stream.streamURL = url;
    stream.isLive = isLive;
    stream.isHLSAdaptive = true;
    return stream;
}

} // namespace

class TestSlotPlayerStress : public QObject
{
    Q_OBJECT

    QTemporaryDir m_media;
    NimbLoopbackHttpServer m_server;
    QList<QProcess *> m_encoders;
    struct Station
    {
        QUrl url;
        bool isLive = false;
        bool plays = false;
    };
    QList<Station> m_stations;
    QRandomGenerator m_random;

    int gap(int low, int high) { return low + int(m_random.bounded(high - low + 1)); }
    const Station &anyStation() { return m_stations.at(int(m_random.bounded(qsizetype(m_stations.size())))); }
    const Station &playableStation()
    {
        for (;;) {
            const Station &s = anyStation();
            if (s.plays)
                return s;
        }
    }

    static std::unique_ptr<TVSlotPlayer> makeSlot(int index)
    {
        return std::make_unique<TVSlotPlayer>(index, gst_element_factory_make("fakesink", nullptr),
                                              gst_element_factory_make("fakesink", nullptr));
    }

    void load(TVSlotPlayer &slot, const Station &station)
    {
        slot.load(streamFor(station.url, station.isLive), QUuid::createUuid(), std::nullopt, std::nullopt, kNeutral,
                  true, 1.0f);
    }

    // The slot plays `station` and its sink renders frames; nothing was logged.
    void expectRendering(TVSlotPlayer &slot, const Station &station)
    {
        QCOMPARE(slot.currentStreamURL(), std::optional<QUrl>(station.url));
        QTRY_VERIFY_WITH_TIMEOUT(slot.isPlaying(), kPlayTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(slot.backend()->stats().rendered > 5, kPlayTimeoutMs);
        const QStringList logged = NimbGLibCriticals::shared().take();
        QVERIFY2(logged.isEmpty(), qPrintable(logged.join(QLatin1Char('\n'))));
    }

private slots:
    void initTestCase()
    {
        if (PlaybackFixtures::ffmpegPath().isEmpty()) {
            if (qEnvironmentVariable("CI") == QLatin1String("true"))
                QFAIL("ffmpeg is not installed (sudo apt install ffmpeg)");
            QSKIP("ffmpeg is not installed");
        }
        QVERIFY(TVGStreamer::ensureInitialized());
        bool seeded = false;
        quint32 seed = qEnvironmentVariable("NIMB_STRESS_SEED").toUInt(&seeded);
        if (!seeded)
            seed = 35;
        m_random.seed(seed);
        qInfo("stress seed %u (set NIMB_STRESS_SEED to replay)", seed);
        NimbGLibCriticals::shared().install();

        QVERIFY(m_server.listen());
        m_server.route("/missing/index.m3u8", NimbLoopbackHttpServer::Response::withStatus(404, "nope"));
        const auto folder = [this](const QString &name) {
            const QString path = m_media.filePath(name);
            QDir().mkpath(path);
            PlaybackFixtures::serveFolder(m_server, name, path, 400);
            return path;
        };
        for (const char *name : {"live1", "live2"})
            m_encoders << PlaybackFixtures::startLiveHLS(folder(name), 1, 6, this, QStringLiteral("160x90"));
        for (const char *name : {"vod1", "vod2"})
            QVERIFY(PlaybackFixtures::makeVodHLS(folder(name), 30, 1, QStringLiteral("160x90")));
        for (const char *name : {"live1", "live2"})
            QTRY_VERIFY_WITH_TIMEOUT(
                PlaybackFixtures::listedSegments(m_media.filePath(QString::fromLatin1(name) + "/index.m3u8")) >= 4,
                30000);
        const QUrl gone(QStringLiteral("http://127.0.0.1:%1/gone/index.m3u8").arg(nimbClosedLoopbackPort()));
        m_stations = {{m_server.url("/live1/index.m3u8"), true, true},
                      {m_server.url("/vod1/index.m3u8"), false, true},
                      {gone, true, false},
                      {m_server.url("/live2/index.m3u8"), true, true},
                      {m_server.url("/missing/index.m3u8"), true, false},
                      {m_server.url("/vod2/index.m3u8"), false, true}};
    }

    void cleanupTestCase()
    {
        for (QProcess *encoder : std::as_const(m_encoders))
            PlaybackFixtures::stopProcess(encoder);
    }

    // A held key on the main slot while three tiles load at their own pace.
    void loadsAtRandomGapsOnFourSlots()
    {
        auto main = makeSlot(0);
        std::vector<std::unique_ptr<TVSlotPlayer>> tiles;
        for (int i = 1; i <= 3; ++i)
            tiles.push_back(makeSlot(i));
        for (int i = 0; i < 300; ++i) {
            load(*main, anyStation());
            if (i % 7 == 0)
                load(*tiles.at(std::size_t(m_random.bounded(3))), anyStation());
            QTest::qWait(gap(5, 150));
        }
        const Station &last = playableStation();
        load(*main, last);
        expectRendering(*main, last);
        for (auto &tile : tiles)
            tile->tearDown();
        main->tearDown();
        // Cancelled HLS downloads close their body streams through the guard;
        // without it libsoup 3.2 can read freed I/O state and end the process.
        QVERIFY2(TVSoupStreamGuard::isActive(), "libsoup's body-stream close is not guarded");
    }

    // Rewinding as far back as a sliding six-second window goes, then back to
    // live, thirty times while the window slides on.
    void rewindsToTheFrontOfASlidingWindow()
    {
        auto slot = makeSlot(0);
        const Station &live = m_stations.at(0);
        load(*slot, live);
        expectRendering(*slot, live);
        slot->enterTimeshiftPlayback(live.url, 3600, kNeutral, 1.0);
        for (int i = 0; i < 30; ++i) {
            QTest::qWait(gap(100, 400));
            slot->seekBehindLive(3600);
            QTest::qWait(gap(100, 400));
            slot->seekToLiveEdge();
        }
        QTRY_VERIFY2_WITH_TIMEOUT(slot->isPlaying() && slot->isTimeshiftPlayback(),
                                  qPrintable(QStringLiteral("playing %1, rewind %2, buffering %3, item %4")
                                                 .arg(slot->isPlaying())
                                                 .arg(slot->isTimeshiftPlayback())
                                                 .arg(slot->isBuffering())
                                                 .arg(slot->hasItem())),
                                  kPlayTimeoutMs);
        const quint64 before = slot->backend()->stats().rendered;
        QTRY_VERIFY_WITH_TIMEOUT(slot->backend()->stats().rendered > before + 5, kPlayTimeoutMs);
        QStringList logged = NimbGLibCriticals::shared().take();
        QVERIFY2(logged.isEmpty(), qPrintable(logged.join(QLatin1Char('\n'))));
        slot->tearDown();
    }

    // Stop and load again within the same millisecond.
    void stopAndLoadWithinAMillisecond()
    {
        auto slot = makeSlot(0);
        for (int i = 0; i < 60; ++i) {
            slot->stopAndClear();
            load(*slot, anyStation());
            QTest::qWait(gap(5, 150));
        }
        const Station &last = playableStation();
        slot->stopAndClear();
        load(*slot, last);
        expectRendering(*slot, last);
        slot->tearDown();
    }

    // A local file of a fifth of a second, loaded again as soon as it has
    // played to its end or the moment it starts: a file this short ends while
    // its player is being stopped.
    void shortLocalFileEndsWhileLoadedAgain()
    {
        const QString path = m_media.filePath(QStringLiteral("short.ts"));
        QStringList args = PlaybackFixtures::testSourceArguments(QStringLiteral("64x36"));
        args << QStringLiteral("-t") << QStringLiteral("0.2") << QStringLiteral("-c:v") << QStringLiteral("libx264")
             << QStringLiteral("-preset") << QStringLiteral("ultrafast") << QStringLiteral("-c:a")
             << QStringLiteral("aac") << QStringLiteral("-f") << QStringLiteral("mpegts") << QStringLiteral("-y")
             << path;
        QProcess encode;
        encode.start(PlaybackFixtures::ffmpegPath(), args);
        QVERIFY(encode.waitForFinished(60000) && encode.exitCode() == 0);
        ResolvedBroadcastStream stream;
        stream.streamURL = QUrl::fromLocalFile(path);
        auto slot = makeSlot(0);
        int ended = 0;
        connect(slot->backend(), &TVPlaybackBackend::itemEnded, this, [&ended] { ++ended; });
        for (int i = 0; i < 24; ++i) {
            slot->load(stream, QUuid::createUuid(), std::nullopt, std::nullopt, kNeutral, true, 1.0f);
            if (i % 2 == 0)
                QTRY_VERIFY_WITH_TIMEOUT(slot->isPlaying() || ended > 0, kPlayTimeoutMs);
            else
                QTest::qWait(gap(0, 30));
        }
        const int endedBefore = ended;
        slot->load(stream, QUuid::createUuid(), std::nullopt, std::nullopt, kNeutral, true, 1.0f);
        QTRY_VERIFY_WITH_TIMEOUT(ended > endedBefore, kPlayTimeoutMs); // the last one plays to its end
        const QStringList logged = NimbGLibCriticals::shared().take();
        QVERIFY2(logged.isEmpty(), qPrintable(logged.join(QLatin1Char('\n'))));
        slot->tearDown();
    }
};

NIMB_TEST_GUILESS_MAIN(TestSlotPlayerStress)
#include "tst_slot_player_stress.moc"
