// The main window's QML under Xvfb over a real view model (a library in a
// temporary folder, streams from a loopback server): it loads without a single
// QML warning, the top bar and toast follow the state (the channel banner reads
// the real view model: tst_broadcast_banner), the plug-in places stay empty
// until a piece is plugged in, a real slot player's frames of
// an ffmpeg-made stream reach the video item through the surface's sink, and
// the comfort filters change that picture.
//
// Set NIMB_SCREENSHOT_DIR to keep a picture of the playing window.

#include "NimbLoopbackHttpServer.h"
#include "NimbMenuModel.h"
#include "NimbText.h"
#include "NimbTVViewModel.h"
#include "TVStageController.h"
#include "TVLibraryController.h"
#include "NimbTVViews.h"
#include "NimbViewModelServices.h"
#include "NimbTestMain.h"
#include "PlaybackFixtures.h"
#include "TVChromeUIState.h"
#include "TVComfortFilter.h"
#include "TVGStreamer.h"
#include "TVServicesController.h"
#include "TVSlotPlayer.h"
#include "TVVideoSurface.h"
#include "NimbAppLogger.h"
#include "ViewsTestSupport.h"

#include <QCursor>
#include <QDir>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlExpression>
#include <QQmlProperty>
#include <QScopeGuard>
#include <QScreen>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <gst/gst.h>

#include <algorithm>
#include <functional>
#include <memory>

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void loadsWithoutWarnings();
    void topBarShowsProfileAndLeavesUnbuiltControlsOut();
    void toast_data();
    void toast();
    void undoButtonCallsViewModel();
    void pluggedSidebarTakesRoomBesideStage();
    void miniTVShowsTopChromeOnlyWhileHovered();
    void tooltipsStayInsideTheWindow_data();
    void tooltipsStayInsideTheWindow();
    void profileMenuListsProfiles();
    void pluggedOverlayClosesFromItsDimLayer();
    void versionSheetFollowsItsFlag();
    void menuBarRendersTheMenuModel();
    void videoFrameReachesTheWindow();
    void comfortFiltersChangeThePicture();
    // Last: its zaps tune the channels, which then play on.
    void miniTVHoverBarZapsAndMutes();

private:
    QQuickItem *item(const char *name) const;
    QQuickItem *shownToolTip(const QString &text) const;
    QImage grab() const { return m_window->grabWindow(); }
    QRect pictureRect() const;
    void hoverAt(const QPoint &pos);
    void leaveWindow();
    void resizeWindow(const QSize &size);
    void setCompactMiniTV(bool on) { m_vm->setIsCompactMiniTV(on); }
    void setLanguage(const QString &code) { m_vm->storeLanguage(code == u"tr" ? NimbLanguage::tr : NimbLanguage::en); }
    void updateActiveProfile(const std::function<void(TVProfile &)> &change);
    void setUndoRecord(bool present);
    void setComfort(double TVComfortSettings::*field, double value);

    QTemporaryDir m_folder;
    std::unique_ptr<TVVideoSurface> m_surface;
    std::unique_ptr<NimbViewModelServices> m_services;
    NimbTVViewModel *m_vm = nullptr;
    QUuid m_kidsProfile;
    QUuid m_removedChannel;
    int m_fullScreenCalls = 0;
    std::unique_ptr<NimbAppMenuController> m_menus;
    int m_openCalls = 0;
    bool m_refreshHidden = false;
    NimbLanguage m_menuLanguage = NimbLanguage::en;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
    TVSlotPlayer *m_slot = nullptr;
    std::unique_ptr<NimbLoopbackHttpServer> m_server;
    QTemporaryDir m_media;
    bool m_playing = false;
};

namespace {


struct Stats
{
    double luma = 0;
    double red = 0;
    double blue = 0;
    int colours = 0;
};

Stats pictureStats(const QImage &image, const QRect &rect)
{
    Stats s;
    QSet<QRgb> colours;
    int n = 0;
    for (int y = rect.top(); y < rect.bottom(); y += 6)
        for (int x = rect.left(); x < rect.right(); x += 6) {
            const QRgb p = image.pixel(x, y);
            s.luma += 0.2126 * qRed(p) + 0.7152 * qGreen(p) + 0.0722 * qBlue(p);
            s.red += qRed(p);
            s.blue += qBlue(p);
            colours.insert(p);
            ++n;
        }
    if (n > 0) {
        s.luma /= n;
        s.red /= n;
        s.blue /= n;
    }
    s.colours = int(colours.size());
    return s;
}

// Averages a few grabs: the test picture moves.
Stats averagedStats(const std::function<QImage()> &grabber, const QRect &rect)
{
    Stats total;
    const int rounds = 4;
    for (int i = 0; i < rounds; ++i) {
        const Stats s = pictureStats(grabber(), rect);
        total.luma += s.luma / rounds;
        total.red += s.red / rounds;
        total.blue += s.blue / rounds;
        total.colours = std::max(total.colours, s.colours);
        QTest::qWait(120);
    }
    return total;
}

// The first item under `root`, nearest first, that `match` accepts.
QQuickItem *findBelow(QQuickItem *root, const std::function<bool(QQuickItem *)> &match)
{
    QList<QQuickItem *> pending = root->childItems();
    while (!pending.isEmpty()) {
        QQuickItem *child = pending.takeFirst();
        if (match(child))
            return child;
        pending += child->childItems();
    }
    return nullptr;
}

// The text item under `root` that reads `text`.
QQuickItem *textBelow(QQuickItem *root, const QString &text)
{
    return findBelow(root, [&text](QQuickItem *it) {
        return it->inherits("QQuickText") && it->property("text").toString() == text;
    });
}

} // namespace

QQuickItem *TestMainWindow::item(const char *name) const
{
    return ViewsTestSupport::itemNamed(m_window, name);
}

void TestMainWindow::hoverAt(const QPoint &pos)
{
    // The display's own pointer goes there too: left elsewhere, it would tell
    // the window it left once the window shrinks away from it.
    QCursor::setPos(m_window->screen(), m_window->mapToGlobal(pos));
    // A plain pointer move delivered to the window, as the windowing system sends it.
    QMouseEvent move(QEvent::MouseMove, QPointF(pos), QPointF(pos), QPointF(m_window->mapToGlobal(pos)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_window, &move);
}

QQuickItem *TestMainWindow::shownToolTip(const QString &text) const
{
    // Tool tips open in the window's overlay layer: the visible pop-up whose
    // text item reads `text`.
    for (QQuickItem *layer : m_window->contentItem()->childItems()) {
        if (qstrcmp(layer->metaObject()->className(), "QQuickOverlay") != 0)
            continue;
        for (QQuickItem *popup : layer->childItems())
            if (popup->isVisible() && textBelow(popup, text))
                return popup;
    }
    return nullptr;
}

void TestMainWindow::leaveWindow()
{
    // The pointer leaves the window, as the windowing system reports it; the
    // display's pointer goes off the window too, when the screen has room.
    const QRect screen = m_window->screen()->geometry();
    const QRect frame = m_window->frameGeometry();
    if (frame.right() + 20 < screen.right())
        QCursor::setPos(m_window->screen(), QPoint(frame.right() + 10, frame.top() + 10));
    else if (frame.bottom() + 20 < screen.bottom())
        QCursor::setPos(m_window->screen(), QPoint(frame.left() + 10, frame.bottom() + 10));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(m_window, &leave);
}

void TestMainWindow::resizeWindow(const QSize &size)
{
    // Without a window manager a resize can be overtaken by the one asked
    // just before it: ask again until the content has the size.
    const auto settled = [this, size] { return m_window->contentItem()->size() == QSizeF(size); };
    for (int attempt = 0; attempt < 5 && !settled(); ++attempt) {
        m_window->resize(size);
        if (QTest::qWaitFor(settled, 1000))
            break;
    }
    QCOMPARE(m_window->contentItem()->size(), QSizeF(size));
}

QRect TestMainWindow::pictureRect() const
{
    // The middle of the stage: clear of the top bar, the banner and the toast.
    QQuickItem *stage = item("broadcastStage");
    const QRectF r = stage->mapRectToScene(QRectF(0, 0, stage->width(), stage->height()));
    return QRect(int(r.left() + r.width() * 0.3), int(r.top() + r.height() * 0.25), int(r.width() * 0.4),
                 int(r.height() * 0.35));
}

void TestMainWindow::updateActiveProfile(const std::function<void(TVProfile &)> &change)
{
    QList<TVProfile> profiles = m_vm->library()->profiles();
    for (TVProfile &profile : profiles)
        if (profile.id == m_vm->library()->activeProfile().id)
            change(profile);
    m_vm->library()->setProfiles(profiles);
}

void TestMainWindow::setUndoRecord(bool present)
{
    // A removed channel is what the view model can undo; its undo puts it back.
    if (present && !m_vm->hasUndoRecord()) {
        m_removedChannel = m_vm->library()->activeProfile().channels.first().id;
        m_vm->library()->removeChannel(m_removedChannel);
    } else if (!present && m_vm->hasUndoRecord()) {
        m_vm->undoLastDeletion();
    }
    QCOMPARE(m_vm->hasUndoRecord(), present);
}

void TestMainWindow::setComfort(double TVComfortSettings::*field, double value)
{
    TVComfortSettings settings = m_vm->services()->settings();
    settings.*field = value;
    m_vm->services()->setSettings(settings);
}

void TestMainWindow::initTestCase()
{
    ViewsTestSupport::QmlWarningRecorder::install();
    NimbLanguage::setCurrent(NimbLanguage::en);
    QVERIFY(m_folder.isValid());
    m_server = std::make_unique<NimbLoopbackHttpServer>();
    QVERIFY(m_server->listen());
    // Nine channels; the sixth and seventh play the loopback stream once it
    // is served, the others point at a closed port and are never tuned.
    QList<TVChannel> channels;
    for (int i = 1; i <= 9; ++i) {
        const bool served = i == 6 || i == 7;
        const QString name = i == 7 ? QStringLiteral("Test Pattern HD with a title too long")
                                    : QStringLiteral("Channel %1").arg(i);
        channels << TVChannel::make({.id = QUuid::createUuid(), .name = name,
                                     .sourceKind = TVChannelSourceKind::iptvStream,
                                     .queryOrURL = served ? m_server->url(QStringLiteral("/vod/index.m3u8")).toString()
                                                          : QStringLiteral("http://127.0.0.1:9/c%1.m3u8").arg(i)});
    }
    TVLibrarySnapshot seed = nimbOfflineLibrary(channels);
    seed.profiles.first().name = QStringLiteral("Home");
    TVProfile kids = TVProfile::make({.id = QUuid::createUuid(), .name = QStringLiteral("Kids")});
    kids.setPIN(QStringLiteral("1234"));
    m_kidsProfile = kids.id;
    seed.profiles << kids << TVProfile::make({.id = QUuid::createUuid(), .name = QStringLiteral("Late")});
    const QString libraryPath = m_folder.filePath(QStringLiteral("library.json"));
    nimbWriteLibrary(libraryPath, seed);

    m_surface = std::make_unique<TVVideoSurface>();
    m_services = std::make_unique<NimbViewModelServices>(libraryPath, m_folder.path());
    m_vm = m_services->makeViewModel(m_surface->isAvailable() ? m_surface->sinkFactory()
                                                              : TVPlaybackBackend::SinkFactory());
    m_vm->storeLanguage(NimbLanguage::en);
    m_vm->onToggleFullscreenRequested = [this] { ++m_fullScreenCalls; };
    if (m_surface->isAvailable())
        m_slot = m_vm->stage()->primarySlot();
    NimbMenuDescription menus;
    menus.appName = QStringLiteral("NimbTV");
    menus.language = [this] { return m_menuLanguage; };
    menus.onQuit = [] {};
    menus.fileMenuItems = {
        NimbMenuElement::item([this] { return nimbText(QStringLiteral("Open Playlist..."), QStringLiteral("Liste Aç..."),
                                                       m_menuLanguage); },
                              QStringLiteral("o"), Qt::ControlModifier, [this] { ++m_openCalls; }),
        NimbMenuElement::divider(),
        NimbMenuElement::item([] { return QStringLiteral("Refresh Guide"); }, QString(), Qt::NoModifier, [] {}, {},
                              [this] { return m_refreshHidden; }),
    };
    m_menus = std::make_unique<NimbAppMenuController>(menus);

    m_engine = std::make_unique<QQmlApplicationEngine>();
    NimbTVViews::registerTypes(m_engine.get());
    NimbTVViews::loadRoot(m_engine.get(), m_vm, {.menus = m_menus.get()});
    QCOMPARE(m_engine->rootObjects().size(), 1);
    m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().first());
    QVERIFY(m_window);
    QVERIFY2(!m_window->isVisible(), "the host decides when the window shows");
    // The window without its built-in sidebar, atlas, control bar and subtitle
    // overlay: the plug-in places are tested empty and plugged, and the
    // picture's middle stays clear for the picture checks.
    for (const char *place : {"sidebarComponent", "worldAtlasComponent", "bottomBarComponent",
                              "subtitleOverlayComponent"})
        m_window->property("rootView").value<QObject *>()->setProperty(place,
                                                                        QVariant::fromValue<QQmlComponent *>(nullptr));
    if (m_surface->isAvailable()) {
        QVERIFY(m_surface->attachToWindow(m_window));
        // The sink cannot start before the window has its GL context: the
        // host holds the primary player until the surface says so.
        QVERIFY(!m_surface->isOutputReady());
    }
    QSignalSpy outputReady(m_surface.get(), &TVVideoSurface::outputReady);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    if (m_surface->isAvailable()) {
        QTRY_COMPARE(outputReady.count(), 1);
        QVERIFY(m_surface->isOutputReady());
    }
}

void TestMainWindow::cleanup()
{
    QVERIFY2(ViewsTestSupport::QmlWarningRecorder::warnings().isEmpty(), qPrintable(ViewsTestSupport::QmlWarningRecorder::warnings().join(QLatin1Char('\n'))));
}

void TestMainWindow::cleanupTestCase()
{
    m_engine.reset(); // the window goes before the view model it shows
    m_menus.reset();
    if (m_services)
        m_services->tearDownViewModel();
    m_slot = nullptr;
    m_services.reset();
    m_surface.reset();
    ViewsTestSupport::QmlWarningRecorder::uninstall();
}

void TestMainWindow::loadsWithoutWarnings()
{
    QVERIFY(item("broadcastStage"));
    QVERIFY(item("unifiedTopBar"));
    QVERIFY(item("unifiedTopBar")->isVisible());
    QQuickItem *stage = item("broadcastStage");
    QCOMPARE(stage->width(), qreal(m_window->width())); // no sidebar plugged in: the stage takes the window
    if (!m_surface->isAvailable())
        NIMB_SKIP_MISSING("gstreamer1.0-qt6 is not installed; the rest of the window loaded");
    QVERIFY(item("primaryVideoItem"));
    QCOMPARE(m_surface->attachedItem(), item("primaryVideoItem"));
    QVERIFY(ViewsTestSupport::QmlWarningRecorder::warnings().isEmpty());
}

void TestMainWindow::topBarShowsProfileAndLeavesUnbuiltControlsOut()
{
    QQuickItem *name = item("activeProfileName");
    QVERIFY(name);
    QCOMPARE(name->property("text").toString(), QStringLiteral("Home"));
    updateActiveProfile([](TVProfile &p) { p.name = QStringLiteral("<b>Family</b>"); });
    QTRY_COMPARE(name->property("text").toString(), QStringLiteral("<b>Family</b>"));
    QCOMPARE(name->property("textFormat").toInt(), int(Qt::PlainText)); // names from outside are never markup
    updateActiveProfile([](TVProfile &p) { p.name = QStringLiteral("Home"); });
    QTRY_COMPARE(name->property("text").toString(), QStringLiteral("Home"));

    // Controls of pieces that are not plugged in, of a second screen that is
    // not there and of a gamepad that is not connected are left out; the
    // full-screen toggle, the mini-TV corner, pin-on-top and the layout
    // switcher show.
    for (const char *absent : {"worldAtlasButton", "secondScreenButton", "phoneRemoteButton", "sidebarButton",
                               "gamepadIndicator"})
        QVERIFY2(!item(absent)->isVisible(), absent);
    for (const char *shown : {"miniTVButton", "pinButton", "layoutSwitcher"})
        QVERIFY2(item(shown)->isVisible(), shown);
    // The quick-jump palette, the on-screen remote and the guide are built in:
    // their buttons show.
    QVERIFY(item("quickJumpButton")->isVisible());
    QVERIFY(item("guideButton")->isVisible());
    QVERIFY(item("remoteButton")->isVisible());
    QQuickItem *fullScreen = item("fullScreenButton");
    QVERIFY(fullScreen->isVisible());
    QMetaObject::invokeMethod(fullScreen, "clicked");
    QCOMPARE(m_fullScreenCalls, 1);

    m_vm->setConnectedGamepadName(QStringLiteral("Pad One"));
    QTRY_VERIFY(item("gamepadIndicator")->isVisible());
    m_vm->setConnectedGamepadName(std::nullopt);
    QTRY_VERIFY(!item("gamepadIndicator")->isVisible());
}

void TestMainWindow::toast_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("isError");
    QTest::addColumn<bool>("canUndo");
    QTest::addColumn<bool>("hasRecord");
    QTest::addColumn<bool>("undoButton");
    QTest::newRow("plain") << "Imported 3 channels" << false << false << true << false;
    QTest::newRow("error") << "No stream found" << true << false << false << false;
    QTest::newRow("undo offered") << "Deleted: Jazz" << false << true << true << true;
    QTest::newRow("undo offered, nothing on record") << "Deleted: Jazz" << false << true << false << false;
}

void TestMainWindow::toast()
{
    QFETCH(QString, message);
    QFETCH(bool, isError);
    QFETCH(bool, canUndo);
    QFETCH(bool, hasRecord);
    QFETCH(bool, undoButton);

    QQuickItem *toast = item("toast");
    QVERIFY(!toast->isVisible());
    setUndoRecord(hasRecord);
    // Shown long enough for the checks; the flags as the row gives them.
    m_vm->showToast(message, isError, canUndo, 600000);
    m_vm->setToastCanUndo(canUndo);
    QTRY_VERIFY(toast->isVisible());
    QCOMPARE(item("toastText")->property("text").toString(), message);
    QCOMPARE(item("toastUndoButton")->isVisible(), undoButton);

    // The capsule's fill: the danger red for errors, the navy otherwise.
    QTest::qWait(50);
    const QRectF r = toast->mapRectToScene(QRectF(0, 0, toast->width(), toast->height()));
    const QColor fill = grab().pixelColor(int(r.left() + 8), int(r.center().y()));
    if (isError)
        QVERIFY2(fill.red() > 200 && fill.blue() < 160, qPrintable(fill.name()));
    else
        QVERIFY2(fill.red() < 60 && fill.blue() > fill.red(), qPrintable(fill.name()));

    // The undo a row's record needs shows a toast of its own: cleared too.
    setUndoRecord(false);
    m_vm->showToast(QString(), false, false, 1);
    QTRY_VERIFY(!toast->isVisible());
}

void TestMainWindow::undoButtonCallsViewModel()
{
    setUndoRecord(true);
    const qsizetype channels = m_vm->library()->activeProfile().channels.size();
    m_vm->showToast(QStringLiteral("Deleted: Jazz"), false, true, 600000);
    QQuickItem *button = item("toastUndoButton");
    QTRY_VERIFY(button->isVisible());
    QTest::qWait(50);
    const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    // The undo put the removed channel back.
    QTRY_VERIFY(!m_vm->hasUndoRecord());
    QCOMPARE(m_vm->library()->activeProfile().channels.size(), channels + 1);
    const QList<TVChannel> back = m_vm->library()->activeProfile().channels;
    QVERIFY(std::any_of(back.begin(), back.end(), [this](const TVChannel &c) { return c.id == m_removedChannel; }));
    m_vm->showToast(QString(), false, false, 1);
    QTRY_VERIFY(!item("toast")->isVisible());
}

void TestMainWindow::pluggedSidebarTakesRoomBesideStage()
{
    QObject *rootView = m_window->property("rootView").value<QObject *>();
    QVERIFY(rootView);
    QQmlComponent sidebar(m_engine.get());
    sidebar.setData("import QtQuick\nRectangle { objectName: \"testSidebar\"; implicitWidth: 300; color: \"#223\" }\n",
                    QUrl());
    QVERIFY2(sidebar.isReady(), qPrintable(sidebar.errorString()));
    QQuickItem *stage = item("broadcastStage");
    const qreal fullWidth = stage->width();

    rootView->setProperty("sidebarComponent", QVariant::fromValue(&sidebar));
    QTRY_COMPARE(stage->width(), fullWidth - 301); // the sidebar and its 1-point divider
    QVERIFY(item("sidebarButton")->isVisible());
    QVERIFY(item("phoneRemoteButton")->isVisible());

    // The button writes the flag back; the mini-TV mode hides the sidebar too.
    QMetaObject::invokeMethod(item("sidebarButton"), "clicked");
    QTRY_COMPARE(m_vm->chrome()->isSidebarVisible(), false);
    QTRY_COMPARE(stage->width(), fullWidth);
    m_vm->chrome()->setSidebarVisible(true);
    QTRY_COMPARE(stage->width(), fullWidth - 301);
    setCompactMiniTV(true);
    QTRY_COMPARE(stage->width(), fullWidth);
    setCompactMiniTV(false);

    // The phone button opens the sidebar's phone tab.
    QMetaObject::invokeMethod(item("phoneRemoteButton"), "clicked");
    QCOMPARE(m_vm->property("selectedSidebarTab").toString(), QStringLiteral("phone"));

    rootView->setProperty("sidebarComponent", QVariant::fromValue<QQmlComponent *>(nullptr));
    QTRY_COMPARE(stage->width(), fullWidth);
}

void TestMainWindow::miniTVShowsTopChromeOnlyWhileHovered()
{
    // A profile with channels and one of them active: the stage shows the
    // picture, not the welcome page (the tests after this one keep it so).
    QCOMPARE(m_vm->library()->channelCount(), 9);
    updateActiveProfile([](TVProfile &p) { p.activeChannelID = p.channels.at(6).id; });
    QTRY_COMPARE(m_vm->stage()->activeChannelIndexQml(), 6);
    QQuickItem *stage = item("broadcastStage");
    QQuickItem *chrome = item("topChrome");
    const QPoint inside = stage->mapToScene(QPointF(stage->width() / 2, stage->height() / 2)).toPoint();
    // Over the menu bar: in the window, off the stage.
    const QPoint outside = stage->mapToScene(QPointF(stage->width() / 2, -4)).toPoint();
    QVERIFY(outside.y() > 0);
    hoverAt(inside);
    QTRY_VERIFY(chrome->isVisible());

    setCompactMiniTV(true);
    // Mini TV is the picture alone (no menu bar): the pointer leaves the
    // picture by leaving the window, and the chrome goes with it.
    leaveWindow();
    QTRY_VERIFY(!chrome->isVisible());
    hoverAt(inside);
    QTRY_VERIFY(chrome->isVisible());
    QVERIFY(!item("unifiedTopBar")->isVisible()); // the corner mode has no top bar of its own yet
    leaveWindow();
    QTRY_VERIFY(!chrome->isVisible());
    hoverAt(inside);
    QTRY_VERIFY(chrome->isVisible());

    setCompactMiniTV(false);
    QTRY_VERIFY(chrome->isVisible());
    QVERIFY(item("unifiedTopBar")->isVisible());

    // The tracker over the layers leaves hover and clicks to the controls.
    QQuickItem *fullScreen = item("fullScreenButton");
    hoverAt(fullScreen->mapToScene(QPointF(fullScreen->width() / 2, fullScreen->height() / 2)).toPoint());
    QTRY_VERIFY(fullScreen->property("hovered").toBool());
    const int before = m_fullScreenCalls;
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier,
                      fullScreen->mapToScene(QPointF(fullScreen->width() / 2, fullScreen->height() / 2)).toPoint());
    QTRY_COMPARE(m_fullScreenCalls, before + 1);
    // A double click on the picture asks for full screen too.
    QVERIFY(item("primarySurface")->isVisible());
    QTest::mouseDClick(m_window, Qt::LeftButton, Qt::NoModifier, inside);
    QTRY_COMPARE(m_fullScreenCalls, before + 2);
}

void TestMainWindow::miniTVHoverBarZapsAndMutes()
{
    if (!m_slot)
        NIMB_SKIP_MISSING("needs the Qt 6 video sink (gstreamer1.0-qt6)");
    const QSize before = m_window->size();
    m_window->setMinimumSize(QSize(320, 190));
    auto restore = qScopeGuard([this, before] {
        setCompactMiniTV(false);
        m_window->resize(before);
        m_window->setMinimumSize(QSize(640, 400));
    });
    m_window->resize(420, 245);
    QTRY_COMPARE(m_window->size(), QSize(420, 245));
    setCompactMiniTV(true);
    QQuickItem *stage = item("broadcastStage");
    QTRY_COMPARE(stage->width(), 420.0);
    hoverAt(stage->mapToScene(QPointF(stage->width() / 2, stage->height() / 2)).toPoint());
    QQuickItem *bar = item("miniTVHoverBar");
    QTRY_VERIFY(bar->isVisible());
    QTRY_COMPARE(item("topChrome")->opacity(), 1.0);
    QQuickItem *title = item("miniTVTitle");
    QCOMPARE(title->property("text").toString(), QStringLiteral("CH 07 · Test Pattern HD with a title too long"));
    QVERIFY(title->property("truncated").toBool()); // cut to one line, buttons keep their places
    QQuickItem *mute = item("miniTVMute");
    // The bar's row is laid out on the next polish after the title changed.
    QTRY_VERIFY(mute->mapToScene(QPointF(mute->width(), 0)).x() <= m_window->width());
    // The record control in its compact look sits between channel up and mute.
    QQuickItem *record = item("miniTVRecord");
    QVERIFY(record && record->isVisible());
    auto *control = record->property("item").value<QObject *>();
    QVERIFY(control && control->property("compact").toBool());
    const qreal recordX = record->mapToScene(QPointF(0, 0)).x();
    QVERIFY(recordX > item("miniTVChannelUp")->mapToScene(QPointF(0, 0)).x());
    QVERIFY(recordX + record->width() <= mute->mapToScene(QPointF(0, 0)).x());

    auto click = [this](QQuickItem *button) {
        QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier,
                          button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
    };
    QCOMPARE(m_vm->stage()->activeChannelIndexQml(), 6);
    click(item("miniTVChannelDown"));
    QTRY_COMPARE(m_vm->stage()->activeChannelIndexQml(), 5);
    click(item("miniTVChannelUp"));
    QTRY_COMPARE(m_vm->stage()->activeChannelIndexQml(), 6);
    // The tune loads the channel (with the sound on) once its stream is resolved.
    const QUuid tuned = m_vm->library()->activeProfile().channels.at(6).id;
    QTRY_VERIFY_WITH_TIMEOUT(m_slot->channelID() == std::optional(tuned) && m_slot->isPlaying(), 20000);
    QVERIFY(!m_slot->isMuted());
    QCOMPARE(mute->property("symbol").toString(), QStringLiteral("speaker.wave.2.fill"));
    click(mute);
    QTRY_VERIFY(m_slot->isMuted());
    QCOMPARE(mute->property("symbol").toString(), QStringLiteral("speaker.slash.fill"));

    const QString dir = NimbTestEnvironment::screenshotDir();
    QTest::qWait(300);
    QVERIFY(grab().save(dir + QStringLiteral("/m-mini-tv.png")));

    // While a stream plays the bar leaves when the pointer rests: a move brings it back.
    hoverAt(stage->mapToScene(QPointF(stage->width() / 3, stage->height() / 2)).toPoint());
    hoverAt(stage->mapToScene(QPointF(stage->width() / 2, stage->height() / 2)).toPoint());
    QTRY_VERIFY(bar->isVisible());
    QTRY_COMPARE(item("topChrome")->opacity(), 1.0);
    click(mute);
    QTRY_VERIFY(!m_slot->isMuted());
}

void TestMainWindow::tooltipsStayInsideTheWindow_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("miniTV");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QByteArray>("holder"); // an item the control sits in, when its name is not unique
    QTest::addColumn<QByteArray>("control");

    const QSize narrow(640, 400);
    const QSize corner(320, 190);
    QTest::newRow("top bar, right edge") << narrow << false << "en" << QByteArray() << QByteArray("fullScreenButton");
    QTest::newRow("top bar, Turkish") << narrow << false << "tr" << QByteArray() << QByteArray("remoteButton");
    QTest::newRow("top bar, top edge") << narrow << false << "en" << QByteArray() << QByteArray("quickJumpButton");
    QTest::newRow("mini TV, top right corner") << corner << true << "en" << QByteArray() << QByteArray("miniTVExit");
    QTest::newRow("mini TV, long text wider than the window")
        << corner << true << "tr" << QByteArray("miniTVRecord") << QByteArray("dvrOptionsButton");
    QTest::newRow("mini TV, long text") << QSize(420, 245) << true << "en" << QByteArray("miniTVRecord")
                                        << QByteArray("dvrOptionsButton");
}

void TestMainWindow::tooltipsStayInsideTheWindow()
{
    QFETCH(QSize, size);
    QFETCH(bool, miniTV);
    QFETCH(QString, language);
    QFETCH(QByteArray, holder);
    QFETCH(QByteArray, control);

    const QSize before = m_window->size();
    m_window->setMinimumSize(QSize(300, 180));
    auto restore = qScopeGuard([this, before] {
        setCompactMiniTV(false);
        setLanguage(QStringLiteral("en"));
        m_window->setMinimumSize(QSize(640, 400));
        resizeWindow(before); // settled, so that the next case's resize is not overtaken by it
    });
    setLanguage(language);
    setCompactMiniTV(miniTV);
    resizeWindow(size);
    if (QTest::currentTestFailed())
        return;
    QQuickItem *stage = item("broadcastStage");
    QTRY_COMPARE(stage->width(), qreal(size.width()));
    // The pointer comes in over the picture first: in mini TV that shows the bar.
    hoverAt(stage->mapToScene(QPointF(stage->width() / 2, stage->height() / 2)).toPoint());

    QQuickItem *button = nullptr;
    if (holder.isEmpty()) {
        button = item(control.constData());
    } else {
        QQuickItem *outer = item(holder.constData());
        QVERIFY(outer);
        button = findBelow(outer, [&control](QQuickItem *it) { return it->objectName() == QLatin1String(control); });
    }
    QVERIFY2(button, control.constData());
    QTRY_VERIFY(button->isVisible() && button->window() == m_window);
    const QString text = QQmlProperty(button, QStringLiteral("ToolTip.text"), qmlContext(button)).read().toString();
    QVERIFY2(!text.isEmpty(), "the control has a tooltip");

    // The bar's row is laid out on the next polish: hover once it has settled.
    QTest::qWait(200);
    hoverAt(button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
    QQuickItem *tip = nullptr;
    QTRY_VERIFY((tip = shownToolTip(text)) != nullptr);
    QTRY_COMPARE(tip->opacity(), 1.0);

    const QString dir = NimbTestEnvironment::screenshotDir();
    QVERIFY(grab().save(dir + QStringLiteral("/m-tooltip-") + QString::fromLatin1(QTest::currentDataTag())
                                                                   .replace(QLatin1Char(' '), QLatin1Char('-'))
                                                                   .remove(QLatin1Char(','))
                        + QStringLiteral(".png")));

    const QRectF window(0, 0, m_window->width(), m_window->height());
    const QRectF box = tip->mapRectToScene(QRectF(0, 0, tip->width(), tip->height()));
    QVERIFY2(window.adjusted(-0.5, -0.5, 0.5, 0.5).contains(box),
             qPrintable(QStringLiteral("tooltip at %1,%2 %3x%4 in a %5x%6 window")
                            .arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())
                            .arg(window.width()).arg(window.height())));
    // Its text is whole inside it: wrapped, not cut.
    QQuickItem *label = textBelow(tip, text);
    QVERIFY(label);
    QVERIFY(label->property("contentWidth").toReal() <= label->width() + 0.5);
    const QRectF textBox = label->mapRectToScene(QRectF(0, 0, label->width(), label->property("contentHeight").toReal()));
    QVERIFY(box.adjusted(-0.5, -0.5, 0.5, 0.5).contains(textBox));

    hoverAt(stage->mapToScene(QPointF(stage->width() / 2, stage->height() / 2)).toPoint());
    QTRY_VERIFY(!shownToolTip(text));
}

void TestMainWindow::profileMenuListsProfiles()
{
    // Home (active), Kids (with a PIN) and Late, as the library holds them.
    QCOMPARE(m_vm->library()->profiles().size(), 3);
    QQuickItem *button = item("profileMenuButton");
    QMetaObject::invokeMethod(button, "clicked");
    QObject *menu = nullptr;
    for (QObject *child : button->parent()->parent()->children())
        if (QString::fromLatin1(child->metaObject()->className()).contains(QLatin1String("NimbMenu")))
            menu = child;
    QVERIFY(menu);
    QTRY_VERIFY(menu->property("opened").toBool());
    QStringList titles;
    QQuickItem *kids = nullptr;
    for (int i = 0; i < menu->property("count").toInt(); ++i) {
        QQmlExpression expression(qmlContext(menu), menu, QStringLiteral("itemAt(%1)").arg(i));
        auto *entry = qobject_cast<QQuickItem *>(expression.evaluate().value<QObject *>());
        if (entry && entry->isVisible() && entry->property("text").isValid())
            titles << entry->property("text").toString();
        if (entry && entry->property("text").toString().startsWith(QLatin1String("Kids")))
            kids = entry;
    }
    // Only a profile with a PIN is marked; "Manage Profiles..." waits for the sidebar.
    QCOMPARE(titles, QStringList({QStringLiteral("Home"), QStringLiteral("Kids \U0001F512"), QStringLiteral("Late")}));
    QVERIFY(kids);
    QMetaObject::invokeMethod(kids, "triggered");
    // Leaving Home asks for no PIN: the switch happens.
    QTRY_COMPARE(m_vm->library()->activeProfile().id, m_kidsProfile);
    QMetaObject::invokeMethod(menu, "close");
    QTRY_VERIFY(!menu->property("visible").toBool());
    // Back to Home: Kids has a PIN, so leaving it asks for it.
    m_vm->library()->requestSwitchProfile(m_vm->library()->profiles().first().id);
    QTRY_VERIFY(m_vm->library()->pendingPINPrompt().has_value());
    QVERIFY(m_vm->library()->verifyPendingPIN(QStringLiteral("1234")));
    QTRY_COMPARE(m_vm->library()->activeProfile().name, QStringLiteral("Home"));
}

void TestMainWindow::pluggedOverlayClosesFromItsDimLayer()
{
    QObject *rootView = m_window->property("rootView").value<QObject *>();
    QQmlComponent guide(m_engine.get());
    // An overlay view handles clicks on itself.
    guide.setData("import QtQuick\nRectangle { objectName: \"testGuide\"; color: \"#335\"\n"
                  "  MouseArea { anchors.fill: parent } }\n",
                  QUrl());
    QVERIFY2(guide.isReady(), qPrintable(guide.errorString()));
    rootView->setProperty("guideComponent", QVariant::fromValue(&guide));
    QQuickItem *layer = item("guideLayer");
    QVERIFY(!layer->isVisible());
    QVERIFY(item("guideButton")->isVisible());

    QMetaObject::invokeMethod(item("guideButton"), "clicked");
    QTRY_COMPARE(m_vm->chrome()->isGuideVisible(), true);
    QTRY_COMPARE(layer->opacity(), 1.0);
    QQuickItem *content = item("testGuide");
    // Windowed: 52 points below the top, 18 at the sides and bottom.
    const QRectF inLayer = content->mapRectToItem(layer, QRectF(0, 0, content->width(), content->height()));
    QCOMPARE(inLayer.top(), 52.0);
    QCOMPARE(inLayer.left(), 18.0);
    QCOMPARE(layer->height() - inLayer.bottom(), 18.0);
    m_vm->setIsFullScreen(true);
    QTRY_COMPARE(content->mapRectToItem(layer, QRectF(0, 0, 1, 1)).top(), 16.0);
    m_vm->setIsFullScreen(false);

    // A click on the dim layer (outside the guide) closes it; one on the guide does not.
    const QPointF onGuide = content->mapToScene(QPointF(content->width() / 2, content->height() / 2));
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, onGuide.toPoint());
    QTest::qWait(100);
    QCOMPARE(m_vm->chrome()->isGuideVisible(), true);
    const QPointF onDim = layer->mapToScene(QPointF(6, layer->height() / 2));
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, onDim.toPoint());
    QTRY_COMPARE(m_vm->chrome()->isGuideVisible(), false);
    QTRY_VERIFY(!layer->isVisible());
    rootView->setProperty("guideComponent", QVariant::fromValue<QQmlComponent *>(nullptr));
    QTRY_VERIFY(!item("guideButton")->isVisible());
}

void TestMainWindow::versionSheetFollowsItsFlag()
{
    NimbAppLogger::shared(QStringLiteral("NimbTV")).warn(QStringLiteral("sheet test line"), QStringLiteral("views"));
    QQuickItem *layer = item("versionSheetLayer");
    QVERIFY(!layer->property("active").toBool());
    m_vm->chrome()->setVersionSheetVisible(true);
    QTRY_VERIFY(layer->property("active").toBool());
    QQuickItem *view = item("versionSheetView");
    QCOMPARE(view->property("appName").toString(), QStringLiteral("NimbTV"));
    QVERIFY(!view->property("showsChrome").toBool());
    QObject *model = view->property("model").value<QObject *>();
    QTRY_VERIFY(model->property("entries").value<QObject *>()->property("count").toInt() >= 1);
    QVERIFY(item("versionSheet")->width() >= 560 && item("versionSheet")->height() >= 460);
    if (const QString dir = qEnvironmentVariable("NIMB_SCREENSHOT_DIR"); !dir.isEmpty()) {
        QDir().mkpath(dir);
        m_window->grabWindow().save(QDir(dir).filePath(QStringLiteral("m-version-sheet.png")));
    }

    // Escape closes the sheet and writes the flag back.
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    QTest::keyClick(m_window, Qt::Key_Escape);
    QTRY_COMPARE(m_vm->chrome()->isVersionSheetVisible(), false);
    QTRY_VERIFY(!layer->property("active").toBool());
    // So does its close button.
    m_vm->chrome()->setVersionSheetVisible(true);
    QTRY_VERIFY(layer->property("active").toBool());
    QQuickItem *done = item("versionSheetDone");
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier,
                      done->mapToScene(QPointF(done->width() / 2, done->height() / 2)).toPoint());
    QTRY_COMPARE(m_vm->chrome()->isVersionSheetVisible(), false);
}

void TestMainWindow::menuBarRendersTheMenuModel()
{
    auto *bar = m_window->property("menuBar").value<QQuickItem *>();
    QVERIFY(bar);
    QVERIFY(bar->isVisible());
    QVERIFY(bar->height() > 0);
    const int count = bar->property("count").toInt();
    QCOMPARE(count, int(m_menus->menus().size()));

    // Calls a QML method of a menu object (the menu types are not public C++).
    auto callQml = [](QObject *target, const QString &call) {
        QQmlExpression expression(qmlContext(target), target, call);
        return expression.evaluate().value<QObject *>();
    };

    // The File menu: one entry per node, titles and shortcut text from the model.
    QObject *file = nullptr;
    for (int i = 0; i < count && !file; ++i) {
        QObject *menu = callQml(bar, QStringLiteral("menuAt(%1)").arg(i));
        QVERIFY(menu);
        QCOMPARE(menu->property("title").toString(), m_menus->menus().at(i)->title());
        if (m_menus->menus().at(i)->title() == QLatin1String("File"))
            file = menu;
    }
    QVERIFY(file);
    // A launch makes no entries: the menu makes them when it first opens.
    QCOMPARE(file->property("count").toInt(), 0);
    callQml(file, QStringLiteral("open()"));
    QTRY_VERIFY(file->property("opened").toBool());
    callQml(file, QStringLiteral("close()"));
    QTRY_VERIFY(!file->property("visible").toBool());
    QCOMPARE(file->property("count").toInt(), 3);
    auto entryAt = [&](int i) { return qobject_cast<QQuickItem *>(callQml(file, QStringLiteral("itemAt(%1)").arg(i))); };
    QQuickItem *open = entryAt(0);
    QCOMPARE(open->property("text").toString(), QStringLiteral("Open Playlist..."));
    QCOMPARE(open->property("shortcutText").toString(), QKeySequence(Qt::CTRL | Qt::Key_O).toString(QKeySequence::PortableText));
    QMetaObject::invokeMethod(open, "triggered");
    QCOMPARE(m_openCalls, 1);

    // Titles and hidden states follow the model each time the menu opens.
    m_menuLanguage = NimbLanguage::tr;
    m_refreshHidden = true;
    callQml(file, QStringLiteral("open()"));
    QTRY_VERIFY(file->property("opened").toBool());
    QCOMPARE(open->property("text").toString(), QStringLiteral("Liste Aç..."));
    QVERIFY(open->isVisible());
    QVERIFY(!entryAt(2)->isVisible());
    callQml(file, QStringLiteral("close()"));
    QTRY_VERIFY(!file->property("visible").toBool());

    m_menuLanguage = NimbLanguage::en;
    m_refreshHidden = false;
    callQml(file, QStringLiteral("open()"));
    QTRY_VERIFY(file->property("opened").toBool());
    QCOMPARE(open->property("text").toString(), QStringLiteral("Open Playlist..."));
    QVERIFY(entryAt(2)->isVisible());
    callQml(file, QStringLiteral("close()"));
    QTRY_VERIFY(!file->property("visible").toBool());
}

void TestMainWindow::videoFrameReachesTheWindow()
{
    if (!m_surface->isAvailable())
        NIMB_SKIP_MISSING("gstreamer1.0-qt6 is not installed");
    if (PlaybackFixtures::ffmpegPath().isEmpty())
        NIMB_SKIP_MISSING("ffmpeg is not installed");
    QVERIFY(m_media.isValid());
    QVERIFY(PlaybackFixtures::makeVodHLS(m_media.path(), 40, 2));
    PlaybackFixtures::serveFolder(*m_server, QStringLiteral("vod"), m_media.path(), 40);

    QCOMPARE(m_vm->library()->channelCount(), 9);
    const Stats before = pictureStats(grab(), pictureRect());
    QVERIFY2(before.colours <= 2, "the picture is black before playback");

    ResolvedBroadcastStream stream;
    stream.streamURL = m_server->url(QStringLiteral("/vod/index.m3u8"));
    m_slot->load(stream, std::nullopt, std::nullopt, std::nullopt, TVAudioDSPConfig::make(false, false, 1.0f), true,
                 1.0f);
    QTRY_VERIFY_WITH_TIMEOUT(m_slot->isPlaying(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(pictureStats(grab(), pictureRect()).colours > 12, 15000);
    m_playing = true;

    if (const QString dir = qEnvironmentVariable("NIMB_SCREENSHOT_DIR"); !dir.isEmpty()) {
        m_vm->stage()->setActivePrimaryCue(TVSubtitleCue{1, 0, 600, QStringLiteral("Good evening and welcome.")});
        m_vm->chrome()->setOSDVisible(true);
        m_vm->showToast(QStringLiteral("Imported 12 channels"), false, false, 600000);
        QTest::qWait(600);
        QVERIFY(grab().save(dir + QStringLiteral("/main-window.png")));
        m_vm->chrome()->setOSDVisible(false);
        m_vm->showToast(QString(), false, false, 1);
        m_vm->stage()->setActivePrimaryCue(std::nullopt);
        QTest::qWait(300);
    }
}

void TestMainWindow::comfortFiltersChangeThePicture()
{
    if (!m_playing)
        QSKIP("needs the playing picture of the previous test");
    auto grabber = [this] { return grab(); };
    auto *filter = item("primarySurface")->property("filter").value<TVComfortFilterUIState *>();
    QVERIFY(filter);
    QVERIFY(!filter->active());
    const Stats neutral = averagedStats(grabber, pictureRect());

    setComfort(&TVComfortSettings::brightness, 0.35);
    QTRY_VERIFY(filter->active());
    QTest::qWait(100);
    const Stats brighter = averagedStats(grabber, pictureRect());
    QVERIFY2(brighter.luma > neutral.luma + 40,
             qPrintable(QStringLiteral("%1 -> %2").arg(neutral.luma).arg(brighter.luma)));

    setComfort(&TVComfortSettings::brightness, 0.0);
    setComfort(&TVComfortSettings::warmTint, 0.9);
    QTRY_VERIFY(filter->active());
    QTest::qWait(100);
    const Stats warmer = averagedStats(grabber, pictureRect());
    QVERIFY2(warmer.blue < neutral.blue * 0.6,
             qPrintable(QStringLiteral("blue %1 -> %2").arg(neutral.blue).arg(warmer.blue)));
    QVERIFY2(std::abs(warmer.red - neutral.red) < 25,
             qPrintable(QStringLiteral("red %1 -> %2").arg(neutral.red).arg(warmer.red)));

    // Back to neutral: the filter is off and the picture as before.
    setComfort(&TVComfortSettings::warmTint, 0.0);
    QTRY_VERIFY(!filter->active());
    QTest::qWait(100);
    const Stats restored = averagedStats(grabber, pictureRect());
    QVERIFY2(std::abs(restored.luma - neutral.luma) < 15,
             qPrintable(QStringLiteral("%1 vs %2").arg(restored.luma).arg(neutral.luma)));
}

NIMB_TEST_GUI_MAIN(TestMainWindow)
#include "tst_main_window.moc"
