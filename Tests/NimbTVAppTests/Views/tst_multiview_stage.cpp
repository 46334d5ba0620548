// The multiview stage and its tiles in the main window, under Xvfb, on the
// real view model: four live stations made by ffmpeg (each its own picture
// and tone) served on 127.0.0.1, the primary picture in tile 0 and every other
// tile on a Qt Quick sink of its own. Any QML warning fails the test.

#include "../ViewModel/ViewModelOpsFixture.h"
#include "TVStageController.h"
#include "MainViewTestSupport.h"
#include "NimbLoopbackHttpServer.h"
#include "TVPipelineReaper.h"
#include "NimbTVViews.h"
#include "NimbTestEnvironment.h"
#include "PlaybackFixtures.h"
#include "TVServicesController.h"
#include "TVSlotVideoSinks.h"
#include "TVVideoSurface.h"
#include "ViewsTestSupport.h"
#include "TVMultiviewController.h"
#include "TVLibraryController.h"

#include <NimbTestMain.h>

#include <QDir>
#include <QGuiApplication>
#include <QStyleHints>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QScopeGuard>
#include <QSignalSpy>

using namespace Qt::StringLiterals;

namespace {

// Upper limit for a slot to start playing or report its error. The QTRY macros poll and go on as
// soon as the condition holds, so the full time is spent only on a failure.
constexpr int kPlayTimeoutMs = 40000;

// One synthetic station: the name of an ffmpeg lavfi video source, which has to accept size and
// rate options, and the frequency in Hz of its sine tone.
struct Station
{
    QString pattern;
    int tone;
};
// Station n, counted from 1, sits at index n - 1 here and in m_stations. It is served under /sn/
// and named "Station n", so changing the order changes which picture belongs to which channel.
const QList<Station> kStations{{u"testsrc2"_s, 440}, {u"smptebars"_s, 550}, {u"rgbtestsrc"_s, 660},
                               {u"mandelbrot"_s, 880}};

} // namespace

class TestMultiviewStage : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs initTestCase once before the tests, cleanup after each test function and
    // cleanupTestCase once at the end.
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    // The tests run in this order on one shared window and view model, so each starts from the
    // state the last one left. The outline test expects Station 1 to 4 in tiles 0 to 3, so it has
    // to run before the menu test, which gives tile 1 another channel.
    void quadShowsTheFocusedOutline();
    void clickOnTheThirdTileMovesTheSound();
    void stoppedStreamShowsTheErrorAndRetryRecovers();
    void doubleClickExpandsTheTile();
    void tileMenuChangesChannelAndSource();
    void radioModeShowsTheCardInEveryTile();

private:
    // Slot indices count from 0, unlike the station numbers. The result is null while the tile is
    // missing or hidden, which lets callers poll it.
    QQuickItem *tile(int slotIndex) const;
    QQuickItem *shownChild(QQuickItem *root, const QString &name) const;
    void settle();
    void clickAt(QQuickItem *target, bool twice = false);
    void startStation(int n);
    void stopStation(int n);
    void waitForQuad();
    QObject *openTileMenu(int slotIndex);

    // Holds one folder per station, s1 to s4, with its playlist and segments.
    QTemporaryDir m_media;
    NimbLoopbackHttpServer m_server;
    // The running ffmpeg of station n is at index n - 1; null means that the station is off the
    // air.
    QList<QProcess *> m_stations{nullptr, nullptr, nullptr, nullptr};
    std::unique_ptr<TVVideoSurface> m_surface;
    // The secondary sink factory keeps a raw pointer to this object, so it has to outlive the view
    // model in m_fx.
    std::unique_ptr<TVSlotVideoSinks> m_sinks;
    std::unique_ptr<ops::Fixture> m_fx;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
};

// Depth-first search of the visual tree for the first item with this name. A hidden item ends the
// search of its whole branch, so a match is an item that is really shown, and a null result also
// proves that something is hidden. A null root gives null, so lookups can be nested.
QQuickItem *TestMultiviewStage::shownChild(QQuickItem *root, const QString &name) const
{
    // A std::function rather than auto, because the lambda has to call itself by name.
    std::function<QQuickItem *(QQuickItem *)> walk = [&](QQuickItem *it) -> QQuickItem * {
        if (!it->isVisible())
            return nullptr;
        if (it->objectName() == name)
            return it;
        for (QQuickItem *child : it->childItems())
            if (QQuickItem *found = walk(child))
                return found;
        return nullptr;
    };
    return root ? walk(root) : nullptr;
}

QQuickItem *TestMultiviewStage::tile(int slotIndex) const
{
    return shownChild(m_window->contentItem(), u"multiviewTile%1"_s.arg(slotIndex));
}

// Asks for a repaint and waits until a frame is swapped, so that pending layout work is done
// before geometry is read or the window is grabbed. A QVERIFY that fails in a helper returns only
// from that helper: the failure is recorded, but the calling test runs on.
void TestMultiviewStage::settle()
{
    // The spy has to exist before update(), or a quickly swapped frame could be missed and the
    // wait would time out.
    QSignalSpy framed(m_window, &QQuickWindow::frameSwapped);
    m_window->update();
    QVERIFY(framed.wait(3000));
}

// Sends a real mouse event through the window, so hit testing and the QML handlers take part. A
// null target fails here, which lets callers pass a lookup result unchecked.
void TestMultiviewStage::clickAt(QQuickItem *target, bool twice)
{
    QVERIFY(target);
    settle();
    // Halfway across but only a third of the way down: a 600 by 300 item at scene position (10,
    // 20) is clicked at (310, 120). The position is read after settle(), when the layout is up to
    // date.
    const QPoint centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 3)).toPoint();
    if (twice)
        QTest::mouseDClick(m_window, Qt::LeftButton, Qt::NoModifier, centre);
    else
        QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, centre);
}

// Puts station n (1 to 4) on air and returns once its playlist lists at least two segments, so a
// player that opens it afterwards finds something to play.
void TestMultiviewStage::startStation(int n)
{
    const QString folder = m_media.filePath(u"s%1"_s.arg(n));
    // A playlist left from an earlier run would satisfy the wait below before the new ffmpeg has
    // written anything.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const Station &s = kStations.at(n - 1);
    // With -re ffmpeg reads its input at its natural rate, so the generated picture and tone come
    // out at the pace of a live broadcast.
    QStringList args{u"-re"_s, u"-hide_banner"_s, u"-loglevel"_s, u"error"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                     s.pattern + u"=size=320x180:rate=25"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                     u"sine=frequency=%1"_s.arg(s.tone)};
    // A playlist of four entries whose older segments are deleted gives the sliding window of a
    // live stream.
    args += PlaybackFixtures::hlsOutputArguments(folder, 1, {u"-hls_list_size"_s, u"4"_s, u"-hls_flags"_s,
                                                             u"delete_segments"_s});
    auto *p = new QProcess(this);
    p->start(PlaybackFixtures::ffmpegPath(), args);
    // Stored before the wait, so that cleanupTestCase can still stop the process if the segments
    // never appear.
    m_stations[n - 1] = p;
    QTRY_VERIFY_WITH_TIMEOUT(PlaybackFixtures::listedSegments(folder + u"/index.m3u8"_s) >= 2, 30000);
}

// Takes station n off the air; it must be running, as the entry is used without a null check. The
// process is stopped before its folder is removed, since it would otherwise still be writing
// there. The entry is then cleared so that cleanupTestCase passes over it.
void TestMultiviewStage::stopStation(int n)
{
    PlaybackFixtures::stopProcess(m_stations.at(n - 1));
    delete m_stations.at(n - 1);
    m_stations[n - 1] = nullptr;
    QDir(m_media.filePath(u"s%1"_s.arg(n))).removeRecursively();
}

void TestMultiviewStage::initTestCase()
{
    // Installed before any QML is loaded, so that warnings from building the window count as well.
    ViewsTestSupport::QmlWarningRecorder::install();
    // The tests compare texts in English, so the language is fixed here and stored again in the
    // view model below.
    NimbLanguage::setCurrent(NimbLanguage::en);
    if (PlaybackFixtures::ffmpegPath().isEmpty())
        NIMB_SKIP_MISSING("ffmpeg is not installed");
    QVERIFY(m_server.listen());
    QList<TVChannel> channels;
    // The same name, s1 to s4, is used for the folder on disk and the path on the server, so
    // channel n plays /sn/index.m3u8.
    for (int n = 1; n <= 4; ++n) {
        PlaybackFixtures::serveFolder(m_server, u"s%1"_s.arg(n), m_media.filePath(u"s%1"_s.arg(n)), 1500);
        startStation(n);
        channels << ops::channel(u"Station %1"_s.arg(n), TVChannelSourceKind::iptvStream, {},
                                 m_server.url(u"/s%1/index.m3u8"_s.arg(n)).toString());
    }

    m_surface = std::make_unique<TVVideoSurface>();
    m_sinks = std::make_unique<TVSlotVideoSinks>();
    m_fx = std::make_unique<ops::Fixture>(ops::library(channels, channels.first().id));
    // Without an available surface the fixture's own view model stays in use and the window gets
    // no tile sinks.
    if (m_surface->isAvailable()) {
        // Real pictures: the primary slot on the window's sink, the tiles on theirs.
        m_fx->tearDownViewModel();
        // The primary sink factory is handed over when the view model is made, so the fixture's
        // first view model is torn down and a new one built.
        m_fx->makeViewModel(m_surface->sinkFactory());
        // The secondary tiles get their sinks through this separate factory, called with the slot
        // number. It is set before the window exists and before any test opens the quad.
        m_fx->vm->multiview()->setSecondaryVideoSinkFactory([sinks = m_sinks.get()](int slot) { return sinks->makeSink(slot); });
    }
    m_fx->vm->storeLanguage(NimbLanguage::en);
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_window = MainViewTestSupport::showMainView(*m_engine, m_fx->vm.get(), *m_surface, QSize(1280, 760),
                                                 {.slotVideoSinks = m_surface->isAvailable() ? m_sinks.get() : nullptr});
    QVERIFY(m_window);
    // Station 1 has to be playing on the main stage before the first test, which expects to find
    // it in tile 0 of the quad.
    m_fx->vm->stage()->tuneChannel(channels.first().id);
    QTRY_VERIFY_WITH_TIMEOUT(m_fx->vm->stage()->primarySlot()->isPlaying(), kPlayTimeoutMs);
}

// Checked after every test function, so a QML warning fails a test even when all its own checks
// passed.
void TestMultiviewStage::cleanup()
{
    QVERIFY2(ViewsTestSupport::QmlWarningRecorder::warnings().isEmpty(),
             qPrintable(ViewsTestSupport::QmlWarningRecorder::warnings().join(QLatin1Char('\n'))));
}

void TestMultiviewStage::cleanupTestCase()
{
    // The QML goes first, because its bindings use the view model that is torn down next.
    m_engine.reset();
    // The fixture is null if initTestCase ended before creating it, for example when ffmpeg is not
    // installed.
    if (m_fx)
        m_fx->tearDownViewModel();
    m_fx.reset();
    // The stations and the server go away only once every pipeline that
    // still reads from them is stopped.
    QVERIFY(TVPipelineReaper::waitForIdle(30000));
    // Sinks and surface are released only after the wait above, since a pipeline that is still
    // stopping may deliver frames to them.
    m_sinks.reset();
    m_surface.reset();
    for (int n = 1; n <= 4; ++n)
        if (m_stations.at(n - 1))
            stopStation(n);
    ViewsTestSupport::QmlWarningRecorder::uninstall();
}

// Common starting point of the tests. It switches to quad through the top bar if another layout is
// active, then waits until all four tiles are shown and playing. When quad is already active
// nothing is clicked, so a test may call it more than once.
void TestMultiviewStage::waitForQuad()
{
    if (m_fx->vm->multiview()->multiviewLayout() != MultiviewLayout::quad) {
        // The top bar's layout switcher: the button titled 2×2.
        QQuickItem *switcher = ViewsTestSupport::itemNamed(m_window, "layoutSwitcher");
        QVERIFY(switcher->isVisible());
        QQuickItem *quadButton = nullptr;
        // Visits the whole switcher without stopping at a match, so the last visible item with the
        // text is clicked. Items without a text property give an empty string and never match.
        std::function<void(QQuickItem *)> find = [&](QQuickItem *it) {
            if (it->isVisible() && it->property("text").toString() == u"2×2"_s)
                quadButton = it;
            for (QQuickItem *child : it->childItems())
                find(child);
        };
        find(switcher);
        QVERIFY(quadButton);
        // Well apart from any click before, so the two never make a double click.
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
        clickAt(quadButton);
        // Checked without waiting, because the click is delivered and handled inside mouseClick().
        // The message names the class and scene position of the item, which helps when the click
        // landed elsewhere.
        QVERIFY2(m_fx->vm->multiview()->multiviewLayout() == MultiviewLayout::quad,
                 qPrintable(u"%1 at %2,%3"_s.arg(quadButton->metaObject()->className())
                                .arg(quadButton->mapToScene(QPointF()).x())
                                .arg(quadButton->mapToScene(QPointF()).y())));
    }
    // The tile is awaited before its player, so a failure tells a tile that was never shown from a
    // stream that did not start.
    for (int slot = 0; slot < 4; ++slot) {
        QTRY_VERIFY_WITH_TIMEOUT(tile(slot), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(m_fx->vm->multiview()->slotPlayer(slot)->isPlaying(), kPlayTimeoutMs);
    }
}

// Quad: four tiles, main stage first with its picture; the focused tile has
// the cyan outline and the SELECTED badge, the others a thin white line.
void TestMultiviewStage::quadShowsTheFocusedOutline()
{
    waitForQuad();
    // The focus may be anywhere after switching the layout, so it is set to the tile that the loop
    // treats as selected.
    m_fx->vm->multiview()->focusMultiviewSlot(0);
    settle();
    // There is a single primary surface. In quad it has to sit inside tile 0, while the double
    // click test finds it back on the broadcast stage.
    QQuickItem *surface = ViewsTestSupport::itemNamed(m_window, "primarySurface");
    QVERIFY(tile(0)->isAncestorOf(surface));
    QVERIFY(surface->isVisible());
    for (int slot = 0; slot < 4; ++slot) {
        QQuickItem *outline = shownChild(tile(slot), u"tileOutline"_s);
        QVERIFY(outline);
        QQuickItem *badge = shownChild(tile(slot), u"tileScreenBadgeText"_s);
        QVERIFY(badge);
        if (slot == 0) {
            // border is a grouped property, so it is read as an object of its own and width and
            // color are taken from that.
            QCOMPARE(outline->property("border").value<QObject *>()->property("width").toReal(), 2.4);
            QCOMPARE(outline->property("border").value<QObject *>()->property("color").value<QColor>(),
                     QColor(56, 232, 255));
            QCOMPARE(badge->property("text").toString(), u"SCREEN 1 · SELECTED"_s);
            QVERIFY(shownChild(tile(slot), u"tileExpandButton"_s));
        } else {
            QCOMPARE(outline->property("border").value<QObject *>()->property("width").toReal(), 1.0);
            QCOMPARE(badge->property("text").toString(), u"SCREEN %1"_s.arg(slot + 1));
            // Only the focused tile offers the expand button.
            QVERIFY(!shownChild(tile(slot), u"tileExpandButton"_s));
        }
        // Both %1 markers are replaced by the same number: slot 2 gives "CH 03 · Station 3".
        QCOMPARE(shownChild(tile(slot), u"tileTitle"_s)->property("text").toString(),
                 u"CH 0%1 · Station %1"_s.arg(slot + 1));
    }
    // Tiles sit side by side and in two rows.
    QVERIFY(tile(1)->mapToScene(QPointF()).x() > tile(0)->mapToScene(QPointF()).x());
    // Tile 1 lies to the right of tile 0 and tile 2 below it, which is enough to rule out a single
    // row or column.
    QVERIFY(tile(2)->mapToScene(QPointF()).y() > tile(0)->mapToScene(QPointF()).y());
    // The badge has to follow a language change at once, with no reload. English is restored
    // straight after, as the later checks compare English texts.
    m_fx->vm->storeLanguage(NimbLanguage::tr);
    QCOMPARE(shownChild(tile(0), u"tileScreenBadgeText"_s)->property("text").toString(), u"EKRAN 1 · SEÇİLİ"_s);
    m_fx->vm->storeLanguage(NimbLanguage::en);
    // Clears any toast so that it does not end up in the screenshot.
    m_fx->vm->setToastMessage(std::nullopt);
    QTest::qWait(1500); // a few frames of every picture
    settle();
    QVERIFY(m_window->grabWindow().save(QDir(NimbTestEnvironment::screenshotDir()).filePath(u"multiview-quad.png"_s)));
}

// A click on the third tile focuses it: only its slot is heard.
void TestMultiviewStage::clickOnTheThirdTileMovesTheSound()
{
    waitForQuad();
    // Starts from another tile, so that the click really has to move the focus.
    m_fx->vm->multiview()->focusMultiviewSlot(0);
    clickAt(tile(2));
    QCOMPARE(m_fx->vm->multiview()->focusedSlotIndex(), 2);
    // Muted has to be the exact opposite of focused: slot 2 must give false and the other slots
    // true. This catches both a silent focused tile and a second one that is still heard.
    for (TVSlotPlayer *slot : m_fx->vm->multiview()->visibleMultiviewSlots())
        QVERIFY2(slot->isMuted() == (slot->id() != 2), qPrintable(u"slot %1"_s.arg(slot->id())));
    settle();
    QCOMPARE(shownChild(tile(2), u"tileScreenBadgeText"_s)->property("text").toString(), u"SCREEN 3 · SELECTED"_s);
    QVERIFY(shownChild(tile(2), u"tileExpandButton"_s));
}

// A tile whose station stops shows the error panel with its text; Retry
// brings its picture back once the station is on air again.
void TestMultiviewStage::stoppedStreamShowsTheErrorAndRetryRecovers()
{
    waitForQuad();
    TVSlotPlayer *third = m_fx->vm->multiview()->slotPlayer(2);
    // Slot 2 holds the third channel, which station 3 serves. The address is compared again at the
    // end, to show that Retry reopened the same stream.
    const QString expected = m_server.url(u"/s3/index.m3u8"_s).toString();
    QCOMPARE(third->currentStreamURL()->toString(), expected);
    stopStation(3);
    // The player notices the loss only after the playlist and segments have gone, so the error is
    // polled for with the long limit.
    QTRY_COMPARE_WITH_TIMEOUT(third->errorMessage(), std::optional(u"Stream unavailable"_s), kPlayTimeoutMs);
    settle();
    QQuickItem *panel = shownChild(tile(2), u"tileErrorPanel"_s);
    QVERIFY(panel);
    QCOMPARE(shownChild(panel, u"tileErrorText"_s)->property("text").toString(), u"Stream unavailable"_s);
    // The error has to replace the loading panel, not appear together with it.
    QVERIFY(!shownChild(tile(2), u"tileLoadingPanel"_s));
    QVERIFY(m_window->grabWindow().save(QDir(NimbTestEnvironment::screenshotDir()).filePath(u"tile-error.png"_s)));

    // Returns only once new segments are listed, so Retry does not meet an empty station.
    startStation(3);
    clickAt(shownChild(panel, u"tileRetryButton"_s));
    // Pressing Retry also focuses the tile.
    QCOMPARE(m_fx->vm->multiview()->focusedSlotIndex(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(third->isPlaying(), kPlayTimeoutMs);
    settle();
    QVERIFY(!shownChild(tile(2), u"tileErrorPanel"_s));
    QCOMPARE(third->currentStreamURL()->toString(), expected);
}

// Clicks the channel chip of the tile and returns its menu once it has opened, or null if there is
// none or it does not open within five seconds. The menu is looked up with findChild, through
// QObject ownership, because a popup is not shown among the tile's visual children.
QObject *TestMultiviewStage::openTileMenu(int slotIndex)
{
    clickAt(shownChild(tile(slotIndex), u"tileChannelMenuChip"_s));
    QObject *menu = tile(slotIndex)->findChild<QObject *>(u"tileChannelMenu"_s);
    return menu && QTest::qWaitFor([menu] { return menu->property("opened").toBool(); }, 5000) ? menu : nullptr;
}

// The tile menu: a channel of the list goes to that tile (and focuses it);
// a world channel's second stream is chosen from the source list.
void TestMultiviewStage::tileMenuChangesChannelAndSource()
{
    waitForQuad();
    m_fx->vm->multiview()->focusMultiviewSlot(0);
    TVSlotPlayer *second = m_fx->vm->multiview()->slotPlayer(1);
    const QList<TVChannel> channels = m_fx->vm->library()->activeProfile().channels;

    const auto entryText = [](const TVChannel &c) { return u"CH "_s + c.formattedNumber() + u" · "_s + c.name; };
    // Finds the channel that tile 1 plays now instead of assuming one, as the tests before share
    // the same state.
    qsizetype current = -1;
    for (qsizetype i = 0; i < channels.size(); ++i)
        if (second->channelID() == channels.at(i).id)
            current = i;
    QVERIFY(current >= 0);
    // Two places further, wrapping at the end: with four channels, index 1 gives 3 and index 3
    // gives 1. The choice therefore always differs from the current channel.
    const TVChannel chosen = channels.at((current + 2) % channels.size());

    QObject *menu = openTileMenu(1);
    QVERIFY(menu);
    // The entry of the current channel carries a tick, so the plain text of another entry cannot
    // match it.
    QVERIFY(ViewsTestSupport::menuEntry(menu, u"✓ "_s + entryText(channels.at(current))));
    QVERIFY(!ViewsTestSupport::menuEntry(menu, u"Switch Stream Source (2)"_s)); // a channel without backups
    QQuickItem *other = ViewsTestSupport::menuEntry(menu, entryText(chosen));
    QVERIFY(other);
    clickAt(other);
    QCOMPARE(second->channelID(), std::optional(chosen.id));
    // The focus was set to slot 0 above, so this shows that choosing a channel moved it.
    QCOMPARE(m_fx->vm->multiview()->focusedSlotIndex(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(second->isPlaying(), kPlayTimeoutMs);

    WorldIPTVStream a, b;
    // Stations 2 and 3 serve as the two sources of one channel, so both can really play and their
    // addresses tell them apart.
    a.url = m_server.url(u"/s2/index.m3u8"_s).toString();
    b.url = m_server.url(u"/s3/index.m3u8"_s).toString();
    const WorldIPTVChannel twoStreams = WorldIPTVChannel::make(u"w2"_s, u"Twin"_s, {}, u"DE"_s, {u"general"_s},
        std::nullopt, std::nullopt, {a, b}, std::nullopt, std::nullopt, std::nullopt, false, std::nullopt,
        std::nullopt);
    m_fx->vm->multiview()->assignWorldChannel(twoStreams, 1);
    QTRY_VERIFY_WITH_TIMEOUT(second->isPlaying(), kPlayTimeoutMs);
    menu = openTileMenu(1);
    QVERIFY(menu);
    QQuickItem *sources = ViewsTestSupport::menuEntry(menu, u"Switch Stream Source (2)"_s);
    QVERIFY(sources);
    clickAt(sources);
    QObject *sourceMenu = nullptr;
    // Several objects may bear this name, so all of them are polled and the one that is open is
    // taken.
    QVERIFY(QTest::qWaitFor([&] {
        for (QObject *candidate : tile(1)->findChildren<QObject *>(u"tileSourceMenu"_s))
            if (candidate->property("opened").toBool())
                sourceMenu = candidate;
        return sourceMenu != nullptr;
    }, 5000));
    QQuickItem *secondSource = ViewsTestSupport::menuEntry(sourceMenu, u"Source 2 · HLS"_s);
    QVERIFY(secondSource);
    clickAt(secondSource);
    // The index counts from 0 while the menu counts from 1, so "Source 2" is stored as 1 for slot
    // 1.
    QCOMPARE(m_fx->vm->multiview()->multiviewMirrorIndices().value(1), 1);
    QCOMPARE(second->currentStreamURL(), std::optional(QUrl(b.url)));
    QTRY_VERIFY_WITH_TIMEOUT(second->isPlaying(), kPlayTimeoutMs);
}

// Radio mode in the quad: every tile shows the radio card in place of its
// picture, with its own channel; leaving radio mode brings the pictures back.
void TestMultiviewStage::radioModeShowsTheCardInEveryTile()
{
    waitForQuad();
    // No card may be there beforehand, or the checks after the toggle would prove nothing.
    for (int slot = 0; slot < 4; ++slot)
        QVERIFY(!shownChild(tile(slot), u"tileRadioCard%1"_s.arg(slot)));
    m_fx->vm->services()->toggleRadioMode();
    // A failed check returns from the test at once, and this guard then switches radio mode off
    // for whatever runs later. It looks at the setting first because the call is a toggle: after
    // the normal switch back below, a second one would turn radio mode on again.
    const auto leaveRadioMode = qScopeGuard([this] {
        if (m_fx->vm->services()->settings().radioModeGlobal)
            m_fx->vm->services()->toggleRadioMode();
    });
    for (int slot = 0; slot < 4; ++slot) {
        QTRY_VERIFY(shownChild(tile(slot), u"tileRadioCard%1"_s.arg(slot)));
        QQuickItem *card = shownChild(tile(slot), u"tileRadioCard%1"_s.arg(slot));
        // The tile's own channel (the tests before may have changed it), as
        // its title row writes it: "CH 04 · Station 4".
        const QString channel = shownChild(tile(slot), u"tileTitle"_s)->property("text").toString();
        // Only the form of the title is checked, since the channel itself is not fixed at this
        // point.
        QVERIFY2(channel.startsWith(u"CH 0"_s) && channel.contains(u" · Station "_s), qPrintable(channel));
        QCOMPARE(shownChild(card, u"radioCardBadgeText"_s)->property("text").toString(), channel);
        // The programme the tile's own slot plays (for a station without a
        // guide, the one its channel stands for).
        const auto program = m_fx->vm->multiview()->slotPlayer(slot)->program();
        QCOMPARE(shownChild(card, u"radioCardTitle"_s)->property("text").toString(),
                 program ? program->title : u"Radio Broadcast"_s);
        // Both sides are evaluated again on each poll, so a slot that starts or stops playing
        // meanwhile is still compared with its current state.
        QTRY_COMPARE(shownChild(card, u"radioCardSymbol"_s)->property("name").toString(),
                     m_fx->vm->multiview()->slotPlayer(slot)->isPlaying() ? u"waveform"_s : u"radio.fill"_s);
    }
    m_fx->vm->setToastMessage(std::nullopt);
    settle();
    QVERIFY(m_window->grabWindow().save(
        QDir(NimbTestEnvironment::screenshotDir()).filePath(u"multiview-quad-radio.png"_s)));

    // The card's middle is see-through: no picture plays under it.
    QVERIFY(!ViewsTestSupport::itemNamed(m_window, "primarySurface")->isVisible());
    // Starts at 1 because tile 0 shows the primary surface, checked above, and has no slot video
    // item in this comparison.
    for (int slot = 1; slot < 4; ++slot)
        QVERIFY(!shownChild(tile(slot), u"slotVideoItem%1"_s.arg(slot)));

    m_fx->vm->services()->toggleRadioMode();
    for (int slot = 0; slot < 4; ++slot)
        QTRY_VERIFY(!shownChild(tile(slot), u"tileRadioCard%1"_s.arg(slot)));
    // Once the cards are gone the pictures have to be back, the primary surface in tile 0 and the
    // video items in the others.
    QVERIFY(ViewsTestSupport::itemNamed(m_window, "primarySurface")->isVisible());
    for (int slot = 1; slot < 4; ++slot)
        QVERIFY(shownChild(tile(slot), u"slotVideoItem%1"_s.arg(slot)));
}

// A double click on a tile makes its channel the single picture.
void TestMultiviewStage::doubleClickExpandsTheTile()
{
    waitForQuad();
    // Remembered before the double click, because the layout change takes the tile away.
    // waitForQuad() has made sure that the slot is playing a channel.
    const QUuid shown = *m_fx->vm->multiview()->slotPlayer(3)->channelID();
    clickAt(tile(3), true);
    // Layout and active channel change within the click itself, while the primary slot may need
    // time to take over the stream and is polled below.
    QCOMPARE(m_fx->vm->multiview()->multiviewLayout(), MultiviewLayout::single);
    QCOMPARE(m_fx->vm->stage()->activeChannelID(), std::optional(shown));
    QTRY_COMPARE_WITH_TIMEOUT(m_fx->vm->stage()->primarySlot()->channelID(), std::optional(shown), kPlayTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(m_fx->vm->stage()->primarySlot()->isPlaying(), kPlayTimeoutMs);
    settle();
    // tile() gives null whether the grid was destroyed or only hidden; either is accepted.
    QVERIFY(!tile(0));
    QQuickItem *surface = ViewsTestSupport::itemNamed(m_window, "primarySurface");
    QVERIFY(surface->isVisible());
    QCOMPARE(surface->parentItem()->objectName(), u"broadcastStage"_s); // back on the broadcast stage

    // And quad again: the grid comes back with the picture in tile 0.
    waitForQuad();
    QVERIFY(tile(0)->isAncestorOf(ViewsTestSupport::itemNamed(m_window, "primarySurface")));
}

// Supplies main() for the test class. As the Q_OBJECT class is declared in a .cpp file, its moc
// output has to be included after it.
NIMB_TEST_GUI_MAIN(TestMultiviewStage)
#include "tst_multiview_stage.moc"
