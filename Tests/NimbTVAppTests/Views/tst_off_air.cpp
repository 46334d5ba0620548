// A channel that cannot play, in the main window over the real view model and
// engine: a loopback host where nothing listens and an address that answers
// 404. Every reconnect toast names what happened, in the interface's
// language; while the retries run the banner says it reconnects, never that
// the channel is live; after the last retry the stage says the channel is off
// the air instead of claiming a live broadcast (no live badge, scrubber or
// Save Clip over a black picture) and the given-up stream's row in the
// channel list drops its live marker.

#include "BroadcastBannerUIState.h"
#include "MainViewTestSupport.h"
#include "NimbClosedPort.h"
#include "NimbLoopbackHttpServer.h"
#include "NimbTVViewModel.h"
#include "NimbTVViews.h"
#include "NimbTestEnvironment.h"
#include "NimbTestMain.h"
#include "TVStageController.h"
#include "TVVideoSurface.h"
#include "ViewsTestSupport.h"

#include "NimbViewModelServices.h"
#include "TVChannelListModel.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTcpServer>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

class TestOffAir : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void failedChannelSaysWhyAndGoesOffTheAir_data();
    void failedChannelSaysWhyAndGoesOffTheAir();

private:
    QQuickItem *item(const char *name) const { return ViewsTestSupport::itemNamed(m_window, name); }
    // Items the stage loads only while live (scrubber, badges) are absent off the air.
    bool shown(const char *name) const
    {
        const QQuickItem *found = ViewsTestSupport::childNamed(m_window->contentItem(), QString::fromLatin1(name));
        return found && found->isVisible();
    }

    QTemporaryDir m_dir;
    NimbLoopbackHttpServer m_server;
    std::unique_ptr<TVVideoSurface> m_surface;
    std::unique_ptr<NimbViewModelServices> m_services;
    NimbTVViewModel *m_vm = nullptr;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
};

void TestOffAir::initTestCase()
{
    ViewsTestSupport::QmlWarningRecorder::install();
    m_surface = std::make_unique<TVVideoSurface>();
    if (!m_surface->isAvailable()) {
        if (qEnvironmentVariable("CI") == u"true"_s)
            QFAIL("gstreamer1.0-qt6 is not installed");
        QSKIP("gstreamer1.0-qt6 is not installed");
    }
    QVERIFY(m_dir.isValid());
    QVERIFY(m_server.listen());
    m_server.route(u"/missing/index.m3u8"_s, NimbLoopbackHttpServer::Response::withStatus(404, "nope"));
    const QString gone = u"http://127.0.0.1:%1/gone/index.m3u8"_s.arg(nimbClosedLoopbackPort());

    QList<TVChannel> channels;
    channels.append(TVChannel::make({.id = QUuid::createUuid(), .name = u"Dead Host"_s,
                                     .sourceKind = TVChannelSourceKind::iptvStream, .queryOrURL = gone}));
    channels.append(TVChannel::make({.id = QUuid::createUuid(), .name = u"Missing"_s,
                                     .sourceKind = TVChannelSourceKind::iptvStream,
                                     .queryOrURL = m_server.url(u"/missing/index.m3u8"_s).toString()}));
    const QString libraryPath = m_dir.filePath(u"library.json"_s);
    nimbWriteLibrary(libraryPath, nimbOfflineLibrary(channels));
    m_services = std::make_unique<NimbViewModelServices>(libraryPath, m_dir.path());
    m_vm = m_services->makeViewModel(m_surface->sinkFactory());

    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_window = MainViewTestSupport::showMainView(*m_engine, m_vm, *m_surface, QSize(1180, 760));
    QVERIFY(m_window);
}

void TestOffAir::cleanup()
{
    QVERIFY2(ViewsTestSupport::QmlWarningRecorder::warnings().isEmpty(),
             qPrintable(ViewsTestSupport::QmlWarningRecorder::warnings().join(u'\n')));
}

void TestOffAir::cleanupTestCase()
{
    if (m_services)
        m_services->tearDownViewModel();
    m_engine.reset();
    m_services.reset();
    m_surface.reset();
    ViewsTestSupport::QmlWarningRecorder::uninstall();
}

void TestOffAir::failedChannelSaysWhyAndGoesOffTheAir_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("what");       // the failure as the toasts and the card name it
    QTest::addColumn<QString>("retrying");   // the words of a reconnect toast after the failure
    QTest::addColumn<QString>("givenUp");    // the words of the last toast after the failure
    QTest::addColumn<QString>("offAir");
    QTest::addColumn<QString>("reconnectingMark");
    QTest::addColumn<QString>("screenshot");

    QTest::newRow("nothing listens, English")
        << u"en"_s << 1 << u"Connection refused: 127.0.0.1"_s << u" — reconnecting (1/3)..."_s
        << u" — gave up after 3 retries."_s << u"Off the air"_s << u"● RECONNECTING"_s << u"off-air.png"_s;
    QTest::newRow("404, Turkish") << u"tr"_s << 2 << u"Sunucuda bulunamadı (HTTP 404)"_s
                                  << u" — yeniden bağlanılıyor (1/3)..."_s << u" — 3 denemeden sonra vazgeçildi."_s
                                  << u"Yayın yok"_s << u"● YENİDEN BAĞLANILIYOR"_s << u"off-air-tr.png"_s;
}

void TestOffAir::failedChannelSaysWhyAndGoesOffTheAir()
{
    QFETCH(QString, language);
    QFETCH(int, number);
    QFETCH(QString, what);
    QFETCH(QString, retrying);
    QFETCH(QString, givenUp);
    QFETCH(QString, offAir);
    QFETCH(QString, reconnectingMark);
    QFETCH(QString, screenshot);

    m_vm->setLanguageCode(language);
    QStringList toasts;
    const auto connection = connect(m_vm, &NimbTVViewModel::toastMessageChanged, this, [&] {
        if (!m_vm->toastMessageQml().isEmpty())
            toasts << m_vm->toastMessageQml();
    });
    // Every state the banner passes through while the retries run.
    auto *banner = qobject_cast<BroadcastBannerUIState *>(item("channelBanner")->property("banner").value<QObject *>());
    QVERIFY(banner);
    const TVSlotPlayer *slot = m_vm->stage()->primarySlot();
    int liveWhileReconnecting = 0;
    int reconnectingStates = 0;
    const auto bannerWatch = connect(banner, &BroadcastBannerUIState::changed, this, [&] {
        liveWhileReconnecting += slot->isReconnecting() && banner->showsLive();
        reconnectingStates += banner->showsReconnecting();
    });
    const auto slotWatch = connect(slot, &TVSlotPlayer::isReconnectingChanged, this,
        [&] { liveWhileReconnecting += slot->isReconnecting() && banner->showsLive(); });
    m_vm->stage()->tuneChannelNumber(number);

    // Between the attempts the banner says the stream is being reconnected.
    QTRY_VERIFY_WITH_TIMEOUT(shown("bannerReconnectingMark"), 20000);
    QCOMPARE(item("bannerReconnectingMark")->property("text").toString(), reconnectingMark);
    QVERIFY(!shown("bannerLiveMark"));
    QVERIFY(m_window->grabWindow().save(
        QDir(NimbTestEnvironment::screenshotDir()).filePath(u"reconnecting-"_s + screenshot)));

    // Three reconnects after 2, 4 and 8 s, then the stage goes off the air.
    QTRY_VERIFY_WITH_TIMEOUT(shown("offAirCard"), 40000);
    disconnect(connection);
    disconnect(bannerWatch);
    disconnect(slotWatch);
    QCOMPARE(liveWhileReconnecting, 0);
    QVERIFY(reconnectingStates > 0);
    QVERIFY(!banner->showsReconnecting());
    QVERIFY2(!toasts.isEmpty(), "no toast");
    QVERIFY2(toasts.first().endsWith(what + retrying), qPrintable(toasts.join(u'\n')));
    QVERIFY2(toasts.last().endsWith(what + givenUp), qPrintable(toasts.join(u'\n')));
    for (const QString &toast : std::as_const(toasts))
        QVERIFY2(toast.contains(what), qPrintable(toast)); // never "stalled"
    QCOMPARE(item("toastText")->property("text").toString(), toasts.last());

    QCOMPARE(item("offAirTitle")->property("text").toString(), offAir);
    QVERIFY2(item("offAirReason")->property("text").toString().endsWith(what),
             qPrintable(item("offAirReason")->property("text").toString()));
    // Nothing claims a live broadcast any more; the channel stays chosen.
    QVERIFY(!shown("liveBadge"));
    QVERIFY(!shown("liveSection"));
    QVERIFY(!shown("timeshiftScrubber"));
    QVERIFY(!shown("saveClipButton"));
    QVERIFY(!shown("bannerLiveMark"));
    QVERIFY(!shown("bannerReconnectingMark"));
    QCOMPARE(m_vm->stage()->activeChannelIndex(), std::optional<int>(number - 1));
    // The given-up stream is marked dead, and its row no longer says it is live.
    TVChannelListModel *rows = m_vm->channelsModel();
    QCOMPARE(rows->data(rows->index(number - 1), TVChannelListModel::HealthStatusRole).toString(), u"dead"_s);
    QVERIFY(!rows->data(rows->index(number - 1), TVChannelListModel::IsLiveRole).toBool());
    QVERIFY(!m_vm->stage()->primarySlot()->isReconnecting());
    QVERIFY(m_window->grabWindow().save(QDir(NimbTestEnvironment::screenshotDir()).filePath(screenshot)));

    // Nothing retries behind the card.
    QTest::qWait(3000);
    QVERIFY(shown("offAirCard"));
    QVERIFY(!m_vm->stage()->primarySlot()->isPlaying());
}

NIMB_TEST_GUI_MAIN(TestOffAir)
#include "tst_off_air.moc"
