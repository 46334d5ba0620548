// The IPTV health check and the purge of dead channels, on the real health
// service probing addresses of a loopback server of the test's own: playlists
// that answer, 404s and a path that never answers. The server counts the
// probes in flight itself.

#include "TVServicesController.h"
#include "ViewModelOpsFixture.h"
#include "TVLibraryController.h"

#include <NimbLoopbackHttpServer.h>
#include <NimbTestMain.h>

#include <QElapsedTimer>
#include <QSignalSpy>

using namespace ops;

namespace {

// The delay holds an answer back long enough for probes to overlap, so parallel probing can be
// seen at the server. It is also the window in noteArrival and the base of the latency check, so
// the three change together.
constexpr int kAnswerDelayMs = 300;

} // namespace

// Qt Test runs initTestCase once before the tests, so they share one server and its routes, while
// each test builds a Fixture and library of its own. Only the check test reads the arrival
// counters.
class TestViewModelHealth : public QObject
{
    Q_OBJECT

private:
    NimbLoopbackHttpServer m_server;
    QElapsedTimer m_clock;
    // Arrival times in milliseconds on m_clock, for the two routes that answer; the silent route
    // does not record its probe.
    QList<qint64> m_arrivals;
    int m_mostInFlight = 0;

    // Each probe is answered kAnswerDelayMs after it arrived, and a new probe
    // starts only once an answer was read: those that arrived within the last
    // kAnswerDelayMs are the ones still in flight.
    void noteArrival()
    {
        const qint64 now = m_clock.elapsed();
        m_arrivals.append(now);
        // The new arrival is already in the list and counts itself. With arrivals at 0, 100 and
        // 350, now is 350 and the limit 50, so 100 and 350 count and the result is 2. A probe
        // exactly 300 ms old counts as answered.
        const auto inFlight
            = std::count_if(m_arrivals.cbegin(), m_arrivals.cend(), [&](qint64 t) { return t > now - kAnswerDelayMs; });
        m_mostInFlight = std::max(m_mostInFlight, int(inFlight));
    }

    QString address(const QString &path) const { return m_server.url(path).toString(); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.listen());
        // The clock must run before the first probe, because elapsed() on a timer that was not
        // started gives no usable value.
        m_clock.start();
        // A handler rather than a fixed response, so that the arrival is noted when the request
        // comes in. The route matches by path alone: the probes add a query such as ?n=3.
        m_server.route(QStringLiteral("/ok.m3u8"), [this](const NimbLoopbackHttpServer::Request &) {
            noteArrival();
            auto response = NimbLoopbackHttpServer::Response::ok("#EXTM3U\n", "application/vnd.apple.mpegurl");
            response.delayMs = kAnswerDelayMs;
            return response;
        });
        m_server.route(QStringLiteral("/gone.m3u8"), [this](const NimbLoopbackHttpServer::Request &) {
            noteArrival();
            auto response = NimbLoopbackHttpServer::Response::withStatus(404);
            response.delayMs = kAnswerDelayMs;
            return response;
        });
        NimbLoopbackHttpServer::Response silent;
        silent.neverAnswer = true;
        m_server.route(QStringLiteral("/silent.m3u8"), silent);
    }

    void checkMarksEachChannelAndReportsTheCounts()
    {
        // 20 channels: 12 answer, 7 are gone, 1 never answers; a YouTube
        // channel is no IPTV channel and is left alone.
        QList<TVChannel> lineUp;
        // 0 to 11 answer, 12 to 18 get a 404 and 19 gets silence. The ?n= query gives every
        // channel an address of its own although they share three paths.
        for (int i = 0; i < 20; ++i) {
            const QString path = i < 12 ? QStringLiteral("/ok.m3u8")
                : i < 19                ? QStringLiteral("/gone.m3u8")
                                        : QStringLiteral("/silent.m3u8");
            lineUp << channel(QStringLiteral("C%1").arg(i), TVChannelSourceKind::iptvStream, {},
                address(path) + QStringLiteral("?n=%1").arg(i));
        }
        TVChannel tube = channel(QStringLiteral("Tube"), TVChannelSourceKind::youtubeInterest);
        // Preset to dead so that a check which wrongly included this channel would show, and so
        // that the dead count of 0 below proves that the count goes by source kind.
        tube.healthStatus = TVChannelHealthStatus::dead;
        lineUp << tube;
        Fixture f(library(lineUp));
        NimbTVViewModel &vm = *f.vm;
        QCOMPARE(vm.library()->iptvChannelCount(), 20);
        QCOMPARE(vm.library()->deadIPTVChannelCount(), 0);
        m_mostInFlight = 0;
        m_arrivals.clear();

        // The marks are set before the call returns; no event loop has run yet when the statuses
        // are compared.
        vm.services()->runIPTVHealthCheck();
        QVERIFY(vm.services()->isCheckingIPTVHealth());
        for (int i = 0; i < 20; ++i)
            QCOMPARE(vm.library()->channels().at(i).healthStatus, TVChannelHealthStatus::checking);
        // "checking" is never written to the file.
        QCOMPARE(f.savedChannels().first().healthStatus, TVChannelHealthStatus::unknown);

        // Waiting runs the event loop that serves both the probes and the server. The check has to
        // give up on the silent address by itself, which the 30 seconds leave room for. The 8
        // unreachable are the seven 404s and that one.
        QTRY_VERIFY_WITH_TIMEOUT(!vm.services()->isCheckingIPTVHealth(), 30000);
        QCOMPARE(vm.toastMessage(), std::optional<QString>(QStringLiteral("IPTV Health: 12 healthy, 8 unreachable")));
        // At least two at once proves that probes overlap; the upper bound is the controller's own
        // constant, so the test follows if that changes.
        QVERIFY(m_mostInFlight >= 2);
        QVERIFY2(
            m_mostInFlight <= TVServicesController::healthCheckConcurrency, qPrintable(QString::number(m_mostInFlight)));

        const QList<TVChannel> saved = f.savedChannels();
        for (int i = 0; i < 20; ++i) {
            const auto expected = i < 12 ? TVChannelHealthStatus::healthy : TVChannelHealthStatus::dead;
            QCOMPARE(vm.library()->channels().at(i).healthStatus, expected);
            QCOMPARE(saved.at(i).healthStatus, expected);
        }
        QCOMPARE(vm.library()->channels().last().healthStatus, TVChannelHealthStatus::dead); // untouched
        QCOMPARE(vm.library()->deadIPTVChannelCount(), 8);
        // Answer times of the channels that answered.
        QVERIFY(vm.services()->iptvLatenciesMs().value(vm.library()->channels().first().id) >= kAnswerDelayMs - 50);
    }

    // The silent address keeps the check from reaching a verdict while the test looks. The second
    // run starts when the channel already shows "checking", so taking the current status as the
    // earlier verdict would lose "healthy".
    void interruptedCheckPutsBackTheVerdictsBefore()
    {
        TVChannel known = channel(
            QStringLiteral("Known"), TVChannelSourceKind::iptvStream, {}, address(QStringLiteral("/silent.m3u8")));
        known.healthStatus = TVChannelHealthStatus::healthy;
        Fixture f(library({ known }));
        NimbTVViewModel &vm = *f.vm;
        vm.services()->runIPTVHealthCheck();
        // A second check replaces the first; the verdict before both is kept.
        vm.services()->runIPTVHealthCheck();
        QCOMPARE(vm.library()->channels().first().healthStatus, TVChannelHealthStatus::checking);
        QCOMPARE(f.savedChannels().first().healthStatus, TVChannelHealthStatus::healthy);
        // The view model goes away in the middle of a check; the file is read again afterwards to
        // show that this saved neither "checking" nor a made-up verdict.
        f.tearDownViewModel();
        QCOMPARE(f.savedChannels().first().healthStatus, TVChannelHealthStatus::healthy);
    }

    void purgeRemovesDeadIPTVChannelsAndOneUndoBringsThemBack()
    {
        QList<TVChannel> lineUp;
        for (int i = 1; i <= 12; ++i) {
            TVChannel c = channel(QStringLiteral("C%1").arg(i));
            if (i == 2 || i == 5 || i == 9)
                c.healthStatus = TVChannelHealthStatus::dead;
            lineUp << c;
        }
        // Dead but not IPTV: never purged.
        TVChannel folder = channel(QStringLiteral("Folder"), TVChannelSourceKind::localFolder);
        folder.healthStatus = TVChannelHealthStatus::dead;
        lineUp << folder;
        // Index 4 is C5, one of the dead channels, so the purge also removes the active channel.
        Fixture f(library(lineUp, lineUp.at(4).id));
        NimbTVViewModel &vm = *f.vm;
        const QStringList before = names(vm.library()->channels());
        QCOMPARE(vm.library()->deadIPTVChannelCount(), 3);

        vm.services()->purgeDeadIPTVChannels();
        QCOMPARE(
            names(vm.library()->channels()), (QStringList { "C1", "C3", "C4", "C6", "C7", "C8", "C10", "C11", "C12", "Folder" }));
        // The ten channels left are numbered without gaps: C3 moves from 3 to 2, and Folder ends
        // at 10.
        for (qsizetype i = 0; i < vm.library()->channels().size(); ++i)
            QCOMPARE(vm.library()->channels().at(i).channelNumber, i + 1);
        // The active channel is cleared, not passed on to a neighbour.
        QCOMPARE(vm.library()->activeProfile().activeChannelID, std::nullopt);
        QCOMPARE(names(f.savedChannels()), names(vm.library()->channels()));
        QCOMPARE(vm.toastMessage(), std::optional<QString>(QStringLiteral("Deleted: 3 unreachable IPTV channels")));

        // One undo restores the three channels at their old places, the active channel and the
        // saved file.
        vm.undoLastDeletion();
        QCOMPARE(names(vm.library()->channels()), before);
        QCOMPARE(vm.library()->activeProfile().activeChannelID, std::optional<QUuid>(lineUp.at(4).id));
        QCOMPARE(names(f.savedChannels()), before);

        // Nothing dead left after a second purge: a notice, no change.
        vm.services()->purgeDeadIPTVChannels();
        // The purge before this one removed the three channels that the undo had brought back, so
        // this one finds nothing.
        vm.services()->purgeDeadIPTVChannels();
        QCOMPARE(vm.toastMessage(), std::optional<QString>(QStringLiteral("No dead IPTV channels to clean.")));
    }

    void categoryGroupsKeepTheFirstSpellingTrimmed()
    {
        QList<TVChannel> lineUp;
        for (const QString &group : { QStringLiteral(" News"), QStringLiteral("news"), QStringLiteral("Sports"),
                 QStringLiteral("  "), QStringLiteral("arts") }) {
            TVChannel c = channel(QStringLiteral("G"));
            c.categoryGroup = group;
            lineUp << c;
        }
        Fixture f(library(lineUp));
        // " News" and "news" fold into one group under the first spelling, and the blank group is
        // dropped. The order ignores case: by character code "arts" would come last.
        QCOMPARE(f.vm->library()->availableCategoryGroups(), (QStringList { "arts", "News", "Sports" }));
    }
};

NIMB_TEST_GUILESS_MAIN(TestViewModelHealth)
#include "tst_view_model_health.moc"
