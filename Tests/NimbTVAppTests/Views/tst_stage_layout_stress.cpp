// The stage and the multiview tiles under a storm of layout changes, in the
// whole application (the real delegate, window and video sinks under Xvfb):
// layout flips between 1×1, 2×1 and 2×2 at seeded random gaps of 5–500 ms,
// with and without a sidebar filter, with a web page on the stage and in a
// tile, tile clicks and double clicks, tile and stage zaps, rewinds and back
// to live. Four live loopback HLS stations each show one solid colour and the
// loopback web page another, so the picture tells which channel a screen
// shows.
//
// Before the storm, sequences that make and drop a tile's picture before the
// window draws again, each within one frame: the wall opened from the top bar
// over the web player, the layout key pressed quickly while the sidebar
// filters channels of the profile and of a world catalog, a page in and out
// of a tile, a tile expanded and the wall opened again. Freed memory is then
// filled with a pattern that is no valid pointer before the frame is drawn,
// so a render-thread job that reads a video item freed before it ran faults
// at once instead of reading stale but plausible memory.
//
// A run fails on a crash (the process ends), on any shown top-level window
// that is not the application's (a video sink that opened its own), on any
// GLib, GStreamer or Qt critical or QML warning, and when at the end a stage
// or tile does not show the channel it was last given. The seed is printed;
// NIMB_STRESS_SEED replays a run and NIMB_STRESS_ACTIONS sets its length.

#include "AppLaunchTestSupport.h"
#include "MainViewTestSupport.h"
#include "NimbForeignWindows.h"
#include "NimbGLibCriticals.h"
#include "NimbLoopbackHttpServer.h"
#include "NimbTVViewModel.h"
#include "NimbTestMain.h"
#include "NimbViewModelServices.h"
#include "PictureTestSupport.h"
#include "PlaybackFixtures.h"
#include "TVChromeUIState.h"
#include "TVLibraryController.h"
#include "TVMultiviewController.h"
#include "TVPlaybackBackend.h"
#include "TVSidebarSearchController.h"
#include "TVSlotPlayer.h"
#include "TVSlotVideoSinks.h"
#include "TVStageController.h"
#include "TVWorldController.h"
#include "ViewsTestSupport.h"
#include "WorldIPTVCatalogSnapshot.h"
#include "WorldIPTVChannel.h"

#include <QApplication>
#include <QImage>
#include <QJsonDocument>
#include <QMutex>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QtTest>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int kSettleMs = 90000;

struct Station
{
    QString name;
    QColor colour;
};
// Two names hold "si", so the sidebar filter keeps some rows and drops others.
const QList<Station> kStations{{u"Sirius Red"_s, QColor(0xd8, 0x20, 0x20)},
                               {u"Silk Green"_s, QColor(0x20, 0xc0, 0x30)},
                               {u"Ocean Blue"_s, QColor(0x20, 0x40, 0xe0)},
                               {u"Amber Yellow"_s, QColor(0xf0, 0xe0, 0x20)}};
const QColor kWebColour(0xff, 0x00, 0xff);

// A world channel that has only an official web player; a profile channel
// links to it by its guide id, so its tile and stage show the page.
const QString kWebWorldID = u"de.signal-web"_s;

// A world catalog whose names the sidebar filter "si" matches by the hundred.
QByteArray worldCatalogDocument(const QUrl &webPage)
{
    WorldIPTVCatalogSnapshot s;
    s.schemaVersion = 2;
    s.catalogVersion = u"2026.12"_s;
    s.fetchedAt = QDateTime::currentDateTimeUtc();
    const QStringList countries{u"TR"_s, u"DE"_s, u"FR"_s, u"IT"_s, u"ES"_s, u"GB"_s};
    for (const QString &code : countries) {
        s.countries << WorldIPTVCountry::make(code, code, {}, {}, 500);
        for (int i = 1; i <= 500; ++i) {
            WorldIPTVStream stream;
            stream.url = u"http://127.0.0.1:9/%1-%2.m3u8"_s.arg(code).arg(i);
            s.channels << WorldIPTVChannel::make(u"%1.%2"_s.arg(code.toLower()).arg(i),
                                                 u"%1 Signal %2"_s.arg(code).arg(i), {}, code, {u"general"_s},
                                                 std::nullopt, std::nullopt, {stream}, std::nullopt, std::nullopt,
                                                 std::nullopt, false, std::nullopt, std::nullopt);
        }
    }
    s.channels << WorldIPTVChannel::make(kWebWorldID, u"Signal Web"_s, {}, u"DE"_s, {u"general"_s}, std::nullopt,
                                         std::nullopt, {}, std::nullopt, webPage.toString(), std::nullopt, false,
                                         std::nullopt, std::nullopt);
    s.categories << WorldIPTVCategory::make(u"general"_s, u"general"_s, 0);
    s.totalStreamCount = WorldIPTVCatalogSnapshot::streamCount(s.channels);
    return QJsonDocument(s.toJson()).toJson(QJsonDocument::Compact);
}

// Qt criticals and fatal messages of the run (QML warnings have their own recorder).
struct QtCriticals
{
    static QStringList &list()
    {
        static QStringList messages;
        return messages;
    }
    static QMutex &mutex()
    {
        static QMutex m;
        return m;
    }
    static QtMessageHandler &previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static void install() { previous() = qInstallMessageHandler(&record); }
    static void record(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (type == QtCriticalMsg || type == QtFatalMsg) {
            QMutexLocker lock(&mutex());
            list() << message;
        }
        if (previous())
            previous()(type, context, message);
    }
    static QStringList take()
    {
        QMutexLocker lock(&mutex());
        return std::exchange(list(), {});
    }
};


enum class Sequence { webPlayerThenWallFromTheTopBar, layoutKeyUnderAFilter, pageInAndOutOfATile, expandAndWallAgain };

// Heap blocks of every small size, filled with a pattern that is no valid
// pointer: they take the place of blocks just freed, as later allocations of
// a busy process would.
class HeapPattern
{
public:
    HeapPattern()
    {
        for (std::size_t size = 16; size <= 1024; size += 8)
            for (int i = 0; i < 48; ++i) {
                void *block = std::malloc(size);
                std::memset(block, 0xa5, size);
                m_blocks.push_back(block);
            }
    }
    ~HeapPattern()
    {
        for (void *block : m_blocks)
            std::free(block);
    }
    HeapPattern(const HeapPattern &) = delete;
    HeapPattern &operator=(const HeapPattern &) = delete;

private:
    std::vector<void *> m_blocks;
};
} // namespace

Q_DECLARE_METATYPE(Sequence)

class TestStageLayoutStress : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void layoutChangesWithinOneFrame_data();
    void layoutChangesWithinOneFrame();
    void tilesSharingAnAddressKeepPlaying();
    void layoutStorm();

private:
    NimbTVViewModel *vm() const { return m_delegate->viewModel(); }
    QString stationOf(const std::optional<QUuid> &channelID) const;
    QUuid channelOf(int station) const { return m_channels.at(station).id; }
    int gap() { return 5 + int(m_random.bounded(496)); }
    int anySecondarySlot() { return 1 + int(m_random.bounded(vm()->multiview()->multiviewLayout() == MultiviewLayout::quad ? 3 : 1)); }
    QQuickItem *shownTile(int slotIndex) const;
    QQuickItem *layoutButton(const QString &raw) const;
    void openWebPlayerOnTheStage();
    void waitForLayoutShown();
    void act(int action, QStringList &journal);
    void checkNoForeignWindowOrCritical(const QString &when);
    // Empty when every screen shows what its slot was given; else what is wrong.
    QString screensDisagree();
    // The window as it was when screens disagreed, for whoever reads the failure.
    void saveDisagreement(const QString &when);

    QTemporaryDir m_dir;
    NimbLoopbackHttpServer m_server;
    QList<QProcess *> m_encoders;
    QList<TVChannel> m_channels;
    QUrl m_webPage;
    std::unique_ptr<NimbTVAppDelegate> m_delegate;
    std::unique_ptr<NimbAppMenuController> m_menus;
    QQuickWindow *m_window = nullptr;
    QRandomGenerator m_random;
    quint32 m_seed = 0;
};

void TestStageLayoutStress::initTestCase()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "runs under xvfb-run");
    if (PlaybackFixtures::ffmpegPath().isEmpty())
        NIMB_SKIP_MISSING("ffmpeg is not installed");
    NimbGLibCriticals::shared().install();
    QtCriticals::install();
    ViewsTestSupport::QmlWarningRecorder::install();
    NimbLanguage::setCurrent(NimbLanguage::en);

    bool seeded = false;
    m_seed = qEnvironmentVariable("NIMB_STRESS_SEED").toUInt(&seeded);
    if (!seeded)
        m_seed = QRandomGenerator::system()->generate();
    m_random.seed(m_seed);
    qInfo("layout stress seed %u (set NIMB_STRESS_SEED to replay)", m_seed);

    QVERIFY(m_dir.isValid());
    QVERIFY(m_server.listen());
    for (int i = 0; i < kStations.size(); ++i) {
        const QString folder = m_dir.filePath(u"s%1"_s.arg(i));
        QDir().mkpath(folder);
        PlaybackFixtures::serveFolder(m_server, u"s%1"_s.arg(i), folder);
        m_encoders << PlaybackFixtures::startColourStation(folder, kStations.at(i).colour.name(), this);
        m_channels << TVChannel::make({.id = QUuid::createUuid(), .name = kStations.at(i).name,
                                       .sourceKind = TVChannelSourceKind::iptvStream,
                                       .queryOrURL = m_server.url(u"/s%1/index.m3u8"_s.arg(i)).toString()});
    }
    const QByteArray page = R"HTML(<!doctype html><html><head><meta charset="utf-8"><title>Web station</title>
<style>html, body { margin: 0; height: 100%; background: #ff00ff; }</style></head><body></body></html>)HTML";
    m_server.route(u"/web/index.html"_s, NimbLoopbackHttpServer::Response::ok(page, "text/html; charset=utf-8"));
    m_webPage = m_server.url(u"/web/index.html"_s);
    const QByteArray catalog = worldCatalogDocument(m_webPage);
    m_server.route(u"/api/v1/tv/catalog.json"_s, NimbLoopbackHttpServer::Response::ok(catalog, "application/json"));
    qputenv("QUENVARIS_TV_CATALOG_URL", m_server.url(u"/api/v1/tv/catalog.json"_s).toString().toUtf8());
    for (int i = 0; i < kStations.size(); ++i)
        QTRY_VERIFY_WITH_TIMEOUT(PlaybackFixtures::listedSegments(m_dir.filePath(u"s%1/index.m3u8"_s.arg(i))) >= 3,
                                 30000);

    // Last in the list: the channel whose picture is its broadcaster's web page.
    QList<TVChannel> lineUp = m_channels;
    lineUp << TVChannel::make({.id = QUuid::createUuid(), .name = u"Signal Web"_s,
                               .sourceKind = TVChannelSourceKind::iptvStream,
                               .queryOrURL = u"http://127.0.0.1:9/signal-web.m3u8"_s, .epgChannelID = kWebWorldID});
    const QString library = m_dir.filePath(u"home/library.json"_s);
    nimbWriteLibrary(library, nimbOfflineLibrary(lineUp));
    NimbTVAppDelegate::Options options;
    options.libraryPath = library;
    m_delegate = std::make_unique<NimbTVAppDelegate>(options);
    m_menus = AppLaunchTestSupport::launchWithMenus(*m_delegate, m_window);
    QVERIFY(m_window);
    m_window->resize(1280, 760);
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    vm()->chrome()->setSidebarVisible(true);
    vm()->world()->syncAllChannelsFromQuenvaris(true, false);
    QTRY_VERIFY_WITH_TIMEOUT(vm()->world()->worldCatalog().has_value(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!vm()->world()->isLoadingWorldCatalog(), 30000);
    vm()->stage()->tuneChannelID(channelOf(0));
    TVSlotPlayer *primary = vm()->stage()->primarySlot();
    QTRY_VERIFY_WITH_TIMEOUT(primary->isPlaying() && !primary->isBuffering(), kSettleMs);
}

void TestStageLayoutStress::cleanupTestCase()
{
    if (m_delegate) {
        m_delegate->applicationWillTerminate();
        m_delegate.reset();
    }
    m_menus.reset();
    for (QProcess *encoder : std::as_const(m_encoders))
        PlaybackFixtures::stopProcess(encoder);
    ViewsTestSupport::QmlWarningRecorder::uninstall();
}

QString TestStageLayoutStress::stationOf(const std::optional<QUuid> &channelID) const
{
    for (int i = 0; i < m_channels.size(); ++i)
        if (channelID && m_channels.at(i).id == *channelID)
            return kStations.at(i).name;
    return u"(none)"_s;
}

QQuickItem *TestStageLayoutStress::shownTile(int slotIndex) const
{
    return MainViewTestSupport::shown(m_window->contentItem(), u"multiviewTile%1"_s.arg(slotIndex));
}

QQuickItem *TestStageLayoutStress::layoutButton(const QString &raw) const
{
    QQuickItem *switcher = MainViewTestSupport::shown(m_window->contentItem(), u"layoutSwitcher"_s);
    if (!switcher)
        return nullptr;
    std::function<QQuickItem *(QQuickItem *)> find = [&](QQuickItem *item) -> QQuickItem * {
        if (item->property("modelData").toMap().value(u"raw"_s).toString() == raw)
            return item;
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *found = find(child))
                return found;
        return nullptr;
    };
    return find(switcher);
}

void TestStageLayoutStress::waitForLayoutShown()
{
    TVMultiviewController *multiview = vm()->multiview();
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            if (multiview->multiviewLayout() == MultiviewLayout::single)
                return !shownTile(0);
            for (TVSlotPlayer *slot : multiview->visibleMultiviewSlots())
                if (!shownTile(slot->id()))
                    return false;
            return true;
        }(),
        20000);
}

void TestStageLayoutStress::openWebPlayerOnTheStage()
{
    WorldIPTVChannel web;
    web.id = u"web-station"_s;
    web.name = u"Web Station"_s;
    web.countryCode = u"DE"_s;
    web.officialWebURLString = m_webPage.toString();
    vm()->stage()->openOfficialWebBroadcast(web);
}


void TestStageLayoutStress::layoutChangesWithinOneFrame_data()
{
    QTest::addColumn<Sequence>("sequence");
    QTest::newRow("the web player on the stage, then 2×2 from the top bar and back")
        << Sequence::webPlayerThenWallFromTheTopBar;
    QTest::newRow("the layout key, quickly, under a sidebar filter") << Sequence::layoutKeyUnderAFilter;
    QTest::newRow("a page in and out of a tile") << Sequence::pageInAndOutOfATile;
    QTest::newRow("a tile expanded by a double click, and the wall again") << Sequence::expandAndWallAgain;
}

void TestStageLayoutStress::layoutChangesWithinOneFrame()
{
    QFETCH(Sequence, sequence);
    TVStageController *stage = vm()->stage();
    TVMultiviewController *multiview = vm()->multiview();
    const auto nextFrame = [this] { MainViewTestSupport::settle(m_window); };
    for (int round = 0; round < 4; ++round) {
        // Where each sequence starts, drawn.
        stage->closeOfficialWebBroadcast();
        vm()->library()->sidebarSearch()->setSidebarChannelSearch(QString());
        switch (sequence) {
        case Sequence::webPlayerThenWallFromTheTopBar:
            multiview->setMultiviewLayout(u"single"_s);
            openWebPlayerOnTheStage();
            QTRY_VERIFY_WITH_TIMEOUT(MainViewTestSupport::shown(m_window->contentItem(), u"webBroadcastStage"_s), 20000);
            break;
        case Sequence::layoutKeyUnderAFilter:
            multiview->setMultiviewLayout(u"dual"_s);
            vm()->library()->sidebarSearch()->setSidebarChannelSearch(u"si"_s);
            break;
        case Sequence::pageInAndOutOfATile:
        case Sequence::expandAndWallAgain:
            multiview->setMultiviewLayout(u"quad"_s);
            multiview->assignChannelID(channelOf(2).toString(QUuid::WithoutBraces), 2);
            break;
        }
        waitForLayoutShown();
        nextFrame();

        // The sequence, with no frame drawn in between.
        switch (sequence) {
        case Sequence::webPlayerThenWallFromTheTopBar:
            // What the top bar's 2×2 switch calls (a synthetic click would let
            // the window draw in between).
            multiview->setMultiviewLayout(layoutButton(u"quad"_s)->property("modelData").toMap().value(u"raw"_s).toString());
            QCOMPARE(multiview->multiviewLayout(), MultiviewLayout::quad);
            multiview->setMultiviewLayout(u"single"_s);
            break;
        case Sequence::layoutKeyUnderAFilter:
            multiview->cycleMultiviewLayout(); // to 2×2
            multiview->cycleMultiviewLayout(); // to 1×1
            break;
        case Sequence::pageInAndOutOfATile:
            multiview->assignOfficialWebBroadcast(m_webPage, 2);
            multiview->assignChannelID(channelOf(3).toString(QUuid::WithoutBraces), 2);
            multiview->assignOfficialWebBroadcast(m_webPage, 2);
            break;
        case Sequence::expandAndWallAgain:
            multiview->expandSlotToSingle(1);
            multiview->setMultiviewLayout(u"quad"_s);
            multiview->setMultiviewLayout(u"single"_s);
            break;
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        {
            HeapPattern pattern;
            nextFrame();
            nextFrame();
        }
        checkNoForeignWindowOrCritical(u"round %1"_s.arg(round + 1));
        if (QTest::currentTestFailed())
            return;
    }
    vm()->library()->sidebarSearch()->setSidebarChannelSearch(QString());
    stage->closeOfficialWebBroadcast();
    multiview->setMultiviewLayout(u"single"_s);
}

void TestStageLayoutStress::checkNoForeignWindowOrCritical(const QString &when)
{
    const QStringList foreign = NimbForeignWindows::shown();
    QVERIFY2(foreign.isEmpty(), qPrintable(u"%1: a window that is not NimbTV's: %2 (seed %3)"_s.arg(
                                               when, foreign.join(u", "_s)).arg(m_seed)));
    const QStringList glib = NimbGLibCriticals::shared().take();
    QVERIFY2(glib.isEmpty(), qPrintable(u"%1: %2 (seed %3)"_s.arg(when, glib.join(u'\n')).arg(m_seed)));
    const QStringList qt = QtCriticals::take();
    QVERIFY2(qt.isEmpty(), qPrintable(u"%1: %2 (seed %3)"_s.arg(when, qt.join(u'\n')).arg(m_seed)));
    QStringList &qml = ViewsTestSupport::QmlWarningRecorder::warnings();
    QVERIFY2(qml.isEmpty(), qPrintable(u"%1: %2 (seed %3)"_s.arg(when, qml.join(u'\n')).arg(m_seed)));
}

void TestStageLayoutStress::act(int action, QStringList &journal)
{
    TVMultiviewController *multiview = vm()->multiview();
    TVStageController *stage = vm()->stage();
    const bool wall = multiview->multiviewLayout() != MultiviewLayout::single;
    switch (action) {
    case 0: { // a layout from the top bar's switch, or the key that cycles them
        static const QStringList layouts{u"single"_s, u"dual"_s, u"quad"_s};
        if (m_random.bounded(3) == 0) {
            QTest::keyClick(m_window, Qt::Key_M);
            journal << u"key m"_s;
        } else {
            const QString layout = layouts.at(int(m_random.bounded(3)));
            multiview->setMultiviewLayout(layout);
            journal << u"layout "_s + layout;
        }
        break;
    }
    case 1: { // the sidebar filter
        const QString text = m_random.bounded(2) ? u"si"_s : QString();
        vm()->library()->sidebarSearch()->setSidebarChannelSearch(text);
        journal << u"filter '%1'"_s.arg(text);
        break;
    }
    case 2: { // the official web player on the stage, or closing it
        if (stage->activeWebBroadcastURL()) {
            stage->closeOfficialWebBroadcast();
            journal << u"close web stage"_s;
        } else {
            openWebPlayerOnTheStage();
            journal << u"web on stage"_s;
        }
        break;
    }
    case 3: { // a web page in a tile
        if (!wall)
            return;
        const int slot = anySecondarySlot();
        multiview->assignOfficialWebBroadcast(m_webPage, slot);
        journal << u"web in tile %1"_s.arg(slot);
        break;
    }
    case 4: { // a click or a double click on a tile
        if (!wall)
            return;
        const int slot = int(m_random.bounded(multiview->visibleMultiviewSlots().size()));
        QQuickItem *tile = shownTile(multiview->visibleMultiviewSlots().at(slot)->id());
        if (!tile)
            return;
        const QPoint at = tile->mapToScene(QPointF(tile->width() / 2, tile->height() / 3)).toPoint();
        if (m_random.bounded(2)) {
            QTest::mouseDClick(m_window, Qt::LeftButton, Qt::NoModifier, at);
            journal << u"double click tile %1"_s.arg(slot);
        } else {
            QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, at);
            journal << u"click tile %1"_s.arg(slot);
        }
        break;
    }
    case 5: { // a zap on the stage or on a tile
        const int delta = m_random.bounded(2) ? 1 : -1;
        if (wall && m_random.bounded(2)) {
            const int slot = anySecondarySlot();
            multiview->zapMultiviewSlot(slot, delta);
            journal << u"tile %1 zap %2"_s.arg(slot).arg(delta);
        } else {
            QTest::keyClick(m_window, delta > 0 ? Qt::Key_PageUp : Qt::Key_PageDown);
            journal << u"key zap %1"_s.arg(delta);
        }
        break;
    }
    case 6: { // a channel given to a tile
        if (!wall)
            return;
        const int slot = anySecondarySlot();
        const int station = int(m_random.bounded(kStations.size()));
        multiview->assignChannelID(channelOf(station).toString(QUuid::WithoutBraces), slot);
        journal << u"tile %1 gets %2"_s.arg(slot).arg(kStations.at(station).name);
        break;
    }
    case 7: { // a rewind, or back to live
        if (m_random.bounded(2)) {
            QTest::keyClick(m_window, Qt::Key_Left);
            journal << u"key rewind"_s;
        } else {
            stage->returnToLiveEdge();
            journal << u"back to live"_s;
        }
        break;
    }
    default:
        break;
    }
}

QString TestStageLayoutStress::screensDisagree()
{
    MainViewTestSupport::settle(m_window);
    const QImage shot = m_window->grabWindow();
    TVMultiviewController *multiview = vm()->multiview();
    TVStageController *stage = vm()->stage();
    QStringList wrong;
    const auto check = [&](const QString &screen, const QPoint &centre, const QColor &want, const QString &wantName) {
        const QColor seen = PictureTestSupport::meanColour(shot, centre);
        if (PictureTestSupport::colourDistance(seen, want) > 120)
            wrong << u"%1 shows %2, not %3"_s.arg(screen, seen.name(), wantName);
    };
    // A slot left without a channel (the web stage closed: nothing is
    // tuned again) shows black.
    const auto expected = [&](TVSlotPlayer *slot, bool web) -> std::pair<QColor, QString> {
        if (web)
            return {kWebColour, u"the web page"_s};
        for (int i = 0; i < m_channels.size(); ++i)
            if (slot->channelID() && *slot->channelID() == m_channels.at(i).id)
                return {kStations.at(i).colour, kStations.at(i).name};
        return {QColor(Qt::black), u"nothing (no channel)"_s};
    };
    const auto notPlaying = [](TVSlotPlayer *slot) {
        return slot->channelID() && (!slot->isPlaying() || slot->isBuffering());
    };
    // The page a screen shows: still loading (not wrong yet), or what the
    // engine says of it when its picture is not the page's.
    const auto webState = [](QQuickItem *screen) -> std::pair<bool, QString> {
        QQuickItem *view = nullptr;
        for (QQuickItem *item : screen->findChildren<QQuickItem *>(u"webBroadcastWebView"_s))
            if (item->isVisible())
                view = item;
        if (!view)
            return {false, u"no web view"_s};
        QObject *representable = view->parent() ? view->parent()->parent() : nullptr;
        const QString error = representable ? representable->property("loadErrorText").toString() : QString();
        const bool loading = view->property("loading").toBool();
        return {loading && error.isEmpty(),
                u"web view %1, loading %2 (%3 %), error '%4'"_s.arg(view->property("url").toString())
                    .arg(loading)
                    .arg(view->property("loadProgress").toInt())
                    .arg(error)};
    };
    const auto describe = [this](TVSlotPlayer *slot) {
        return u"%1: playing %2, buffering %3, rewound %4, error '%5'"_s.arg(stationOf(slot->channelID()))
            .arg(slot->isPlaying())
            .arg(slot->isBuffering())
            .arg(slot->isTimeshiftPlayback())
            .arg(slot->errorMessage().value_or(QString()));
    };
    if (multiview->multiviewLayout() == MultiviewLayout::single) {
        QQuickItem *stageItem = ViewsTestSupport::itemNamed(m_window, "broadcastStage");
        if (!stageItem)
            return u"no stage"_s;
        TVSlotPlayer *primary = stage->primarySlot();
        const bool web = stage->activeWebBroadcastURL().has_value();
        if (!web && notPlaying(primary))
            return u"the stage is not playing yet (%1)"_s.arg(describe(primary));
        if (web && webState(stageItem).first)
            return u"the stage's page is still loading"_s;
        const auto [colour, name] = expected(primary, web);
        check(u"the stage"_s, stageItem->mapToScene(QPointF(stageItem->width() / 2, stageItem->height() / 2)).toPoint(),
              colour, name);
        if (web && !wrong.isEmpty())
            wrong << webState(stageItem).second;
    } else {
        for (TVSlotPlayer *slot : multiview->visibleMultiviewSlots()) {
            QQuickItem *tile = shownTile(slot->id());
            if (!tile)
                return u"tile %1 is not shown"_s.arg(slot->id());
            const bool web = !multiview->multiviewWebURLForSlot(slot->id()).isEmpty()
                             || (slot->id() == 0 && stage->activeWebBroadcastURL().has_value());
            if (!web && notPlaying(slot))
                return u"tile %1 is not playing yet (%2)"_s.arg(slot->id()).arg(describe(slot));
            if (web && webState(tile).first)
                return u"tile %1's page is still loading"_s.arg(slot->id());
            const auto [colour, name] = expected(slot, web);
            const qsizetype before = wrong.size();
            check(u"tile %1"_s.arg(slot->id()),
                  tile->mapToScene(QPointF(tile->width() / 2, tile->height() / 2)).toPoint(), colour, name);
            if (web && wrong.size() > before)
                wrong << webState(tile).second;
        }
    }
    return wrong.join(u"; "_s);
}

void TestStageLayoutStress::saveDisagreement(const QString &when)
{
    const QString path = QDir(NimbTestEnvironment::screenshotDir()).filePath(u"layout-stress-%1-wrong.png"_s.arg(when));
    if (m_window->grabWindow().save(path))
        qInfo().noquote() << "the window then:" << path;
}

// Screens given one stream address each play it on their own: none stalls
// once another has it open (a wall once froze about 19 s in), and each shows
// the station's picture to the end.
void TestStageLayoutStress::tilesSharingAnAddressKeepPlaying()
{
    TVMultiviewController *multiview = vm()->multiview();
    vm()->stage()->closeOfficialWebBroadcast();
    multiview->setMultiviewLayout(u"quad"_s);
    waitForLayoutShown();
    const QString shared = channelOf(1).toString(QUuid::WithoutBraces);
    QList<TVSlotPlayer *> sharing;
    for (TVSlotPlayer *slot : multiview->visibleMultiviewSlots()) {
        if (sharing.size() == 3)
            break;
        multiview->assignChannelID(shared, slot->id());
        sharing << slot;
    }
    QCOMPARE(sharing.size(), 3);
    for (TVSlotPlayer *slot : std::as_const(sharing)) {
        QTRY_VERIFY_WITH_TIMEOUT(slot->channelID() == channelOf(1), kSettleMs);
        QTRY_VERIFY_WITH_TIMEOUT(slot->isPlaying() && !slot->isBuffering(), kSettleMs);
    }
    // Each pipeline's own position: only the stage's slot runs a clock.
    const auto position = [](TVSlotPlayer *slot) { return slot->backend()->position().value_or(-1); };
    QList<double> from;
    for (TVSlotPlayer *slot : std::as_const(sharing)) {
        QTRY_VERIFY_WITH_TIMEOUT(position(slot) >= 0, kSettleMs);
        from << position(slot);
    }
    // Well past the moment the wall froze, in the stream's own time.
    constexpr double kWatchedSeconds = 30;
    for (int i = 0; i < sharing.size(); ++i)
        QTRY_VERIFY2_WITH_TIMEOUT(position(sharing.at(i)) >= from.at(i) + kWatchedSeconds,
                                  qPrintable(u"slot %1 stopped at %2 s (from %3 s)"_s.arg(sharing.at(i)->id())
                                                 .arg(position(sharing.at(i)))
                                                 .arg(from.at(i))),
                                  120000);
    QString disagreement;
    QElapsedTimer waited;
    waited.start();
    while (!(disagreement = screensDisagree()).isEmpty() && waited.elapsed() < kSettleMs)
        QTest::qWait(500);
    if (!disagreement.isEmpty())
        saveDisagreement(u"tiles-sharing"_s);
    QVERIFY2(disagreement.isEmpty(), qPrintable(disagreement));
    checkNoForeignWindowOrCritical(u"tiles sharing an address"_s);
    multiview->setMultiviewLayout(u"single"_s);
}

void TestStageLayoutStress::layoutStorm()
{
    bool counted = false;
    int actions = qEnvironmentVariable("NIMB_STRESS_ACTIONS").toInt(&counted);
    if (!counted || actions <= 0)
        actions = 160;
    QStringList journal;
    for (int i = 0; i < actions; ++i) {
        act(int(m_random.bounded(8)), journal);
        QTest::qWait(gap());
        if (i % 20 == 19)
            checkNoForeignWindowOrCritical(u"after action %1 (%2)"_s.arg(i + 1).arg(journal.mid(journal.size() - 5).join(u", "_s)));
        if (QTest::currentTestFailed())
            return;
    }
    vm()->library()->sidebarSearch()->setSidebarChannelSearch(QString());
    qInfo().noquote() << "last actions:" << journal.mid(std::max<qsizetype>(0, journal.size() - 12)).join(u", "_s);

    // Every screen comes to show what it was last given.
    QString disagreement;
    QElapsedTimer waited;
    waited.start();
    while (!(disagreement = screensDisagree()).isEmpty() && waited.elapsed() < kSettleMs)
        QTest::qWait(500);
    if (!disagreement.isEmpty())
        saveDisagreement(u"storm"_s);
    QVERIFY2(disagreement.isEmpty(), qPrintable(u"%1 (seed %2)"_s.arg(disagreement).arg(m_seed)));
    checkNoForeignWindowOrCritical(u"at the end"_s);
    // However often tiles came and went, each tile slot made one video item.
    auto *sinks = m_window->property("slotVideoSinks").value<TVSlotVideoSinks *>();
    QVERIFY(sinks);
    QVERIFY2(sinks->itemsMade() <= 3, qPrintable(u"%1 video items made for 3 tile slots"_s.arg(sinks->itemsMade())));
    QVERIFY(m_window->grabWindow().save(QDir(NimbTestEnvironment::screenshotDir()).filePath(u"layout-stress-end.png"_s)));
}

NIMB_TEST_APPLICATION_MAIN(TestStageLayoutStress)

#include "tst_stage_layout_stress.moc"
