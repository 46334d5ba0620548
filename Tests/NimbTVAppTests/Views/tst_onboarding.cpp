// The empty stage's welcome page under Xvfb, in the real main window over a
// real view model (a library in a temporary folder, no network beyond
// loopback): the page shows while nothing can play and leaves once something does, the quick
// start trims and clears the topic and adds channels only for a real one, the
// import and (once their views are plugged in) the atlas, world catalogue and
// phone entries do what they say, and the texts follow the language.
//
// The page and the top bar show NimbTV's emblem: a white body with the ground
// seen through its screen.
//
// Set NIMB_SCREENSHOT_DIR to keep a picture of the page; welcome-emblem.png
// is kept in the build folder otherwise.

#include "NimbTVViewModel.h"
#include "TVStageController.h"
#include "TVLibraryController.h"
#include "NimbTVViews.h"
#include "NimbTestMain.h"
#include "NimbViewModelServices.h"
#include "TVChannelImport.h"
#include "TVChromeUIState.h"
#include "TVGuideHelper.h"
#include "TVServicesController.h"
#include "TVSlotPlayer.h"
#include "TVVideoSurface.h"
#include "ViewsTestSupport.h"

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QtTest>

#include <memory>

namespace {

// What a channel list holds, by kind and name.
QStringList kindsAndNames(const QList<TVChannel> &channels)
{
    QStringList out;
    for (const TVChannel &c : channels)
        out << QStringLiteral("%1:%2").arg(int(c.sourceKind)).arg(c.name);
    return out;
}

} // namespace

class TestOnboarding : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void showsOnEmptyStageAndLeavesWhenSomethingPlays();
    void blankTopicDoesNothing_data();
    void blankTopicDoesNothing();
    void quickStart_data();
    void quickStart();
    void topicSurvivesHideAndShow();
    void importButtonOpensPlaylistPanel();
    void unpluggedEntriesAreAbsent();
    void pluggedEntriesOpenTheirViews();
    void textsFollowLanguage();
    void brandMarksShowTheEmblem_data();
    void brandMarksShowTheEmblem();
    void brandMarkGlowsCyanOnTheGround();

private:
    QQuickItem *item(const char *name) const { return ViewsTestSupport::itemNamed(m_window, name); }
    QObject *rootView() const { return m_window->property("rootView").value<QObject *>(); }
    QQuickItem *field() const { return item("onboardingTopicField"); }
    void typeTopic(const QString &text);
    void click(QQuickItem *button);
    void setChannelCount(int count);
    void emptyTheProfile();

    QTemporaryDir m_folder;
    std::unique_ptr<TVVideoSurface> m_surface; // loads the video item's QML module
    std::unique_ptr<NimbViewModelServices> m_services;
    NimbTVViewModel *m_vm = nullptr;
    int m_importPanels = 0;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
};

void TestOnboarding::typeTopic(const QString &text)
{
    QQuickItem *f = field();
    f->forceActiveFocus();
    QTRY_VERIFY(f->hasActiveFocus());
    QTest::keySequence(m_window, QKeySequence::SelectAll);
    QTest::keyClick(m_window, Qt::Key_Backspace);
    for (const QChar ch : text) // printable ASCII, one key press each
        QTest::keyClick(m_window, ch.toLatin1());
    QTRY_COMPARE(f->property("text").toString(), text);
}

void TestOnboarding::click(QQuickItem *button)
{
    QVERIFY(button->isVisible());
    // A rendered frame first: rows place a newly shown button at polish time.
    QSignalSpy framed(m_window, &QQuickWindow::frameSwapped);
    m_window->update();
    QVERIFY(framed.wait(2000));
    const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

void TestOnboarding::setChannelCount(int count)
{
    QList<TVChannel> channels;
    for (int i = 1; i <= count; ++i)
        channels << TVChannel::make({.id = QUuid::createUuid(), .name = QStringLiteral("Channel %1").arg(i),
                                     .sourceKind = TVChannelSourceKind::iptvStream,
                                     .queryOrURL = QStringLiteral("http://127.0.0.1:9/c%1.m3u8").arg(i)});
    QList<TVProfile> profiles = m_vm->library()->profiles();
    profiles.first().channels = channels;
    profiles.first().activeChannelID = std::nullopt;
    m_vm->library()->setProfiles(profiles);
    QTRY_COMPARE(m_vm->library()->channelCount(), count);
}

void TestOnboarding::emptyTheProfile()
{
    // What a quick start tuned stops, and its channels go: the stage is
    // empty again.
    m_vm->stage()->primarySlot()->stopAndClear();
    setChannelCount(0);
    QTRY_COMPARE(item("broadcastStage")->property("baseKind").toString(), QStringLiteral("onboarding"));
}

void TestOnboarding::initTestCase()
{
    ViewsTestSupport::QmlWarningRecorder::install();
    // As the application names itself: the top bar shows the running
    // application's emblem.
    QGuiApplication::setDesktopFileName(QStringLiteral("nimbtv"));
    QVERIFY(m_folder.isValid());
    const QString libraryPath = m_folder.filePath(QStringLiteral("library.json"));
    nimbWriteLibrary(libraryPath, nimbOfflineLibrary({}));
    m_surface = std::make_unique<TVVideoSurface>();
    m_services = std::make_unique<NimbViewModelServices>(libraryPath, m_folder.path());
    m_vm = m_services->makeViewModel();
    m_vm->chrome()->setSidebarVisible(false);
    connect(m_vm->library(), &TVLibraryController::importM3UPanelRequested, this, [this] { ++m_importPanels; });
    m_engine = std::make_unique<QQmlApplicationEngine>();
    NimbTVViews::registerTypes(m_engine.get());
    NimbTVViews::loadRoot(m_engine.get(), m_vm);
    QCOMPARE(m_engine->rootObjects().size(), 1);
    m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().first());
    QVERIFY(m_window);
    // The window without its built-in sidebar and atlas: the plug-in places
    // are tested empty and plugged.
    for (const char *place : {"sidebarComponent", "worldAtlasComponent"})
        m_window->property("rootView").value<QObject *>()->setProperty(place,
                                                                        QVariant::fromValue<QQmlComponent *>(nullptr));
    if (m_surface->isAvailable())
        QVERIFY(m_surface->attachToWindow(m_window));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void TestOnboarding::init()
{
    m_vm->storeLanguage(NimbLanguage::en);
    QTRY_VERIFY(item("broadcastStage")->property("baseKind").toString() == QLatin1String("onboarding"));
    QQuickItem *f = field();
    QTRY_VERIFY(f->isVisible());
}

void TestOnboarding::cleanup()
{
    QVERIFY2(ViewsTestSupport::QmlWarningRecorder::warnings().isEmpty(),
             qPrintable(ViewsTestSupport::QmlWarningRecorder::warnings().join(QLatin1Char('\n'))));
}

void TestOnboarding::cleanupTestCase()
{
    m_engine.reset(); // the window goes before the view model it shows
    if (m_services)
        m_services->tearDownViewModel();
    m_services.reset();
    m_surface.reset();
    ViewsTestSupport::QmlWarningRecorder::uninstall();
}

void TestOnboarding::showsOnEmptyStageAndLeavesWhenSomethingPlays()
{
    QQuickItem *title = item("onboardingTitle");
    QVERIFY(title->isVisible());
    QCOMPARE(title->property("text").toString(), QStringLiteral("Welcome to NimbTV"));
    QVERIFY(item("onboardingQuickStartRow")->isVisible());

    const QString dir = qEnvironmentVariable("NIMB_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        m_window->grabWindow().save(QDir(dir).filePath(QStringLiteral("onboarding.png")));
    }

    // A channel in the profile: the page goes, and its typed topic with it
    // from view; with the profile empty again it is back.
    setChannelCount(3);
    QTRY_COMPARE(item("broadcastStage")->property("baseKind").toString(), QStringLiteral("video"));
    QTRY_VERIFY(!item("baseLoader")->property("item").value<QObject *>());
    setChannelCount(0);
    QTRY_VERIFY(item("baseLoader")->property("item").value<QObject *>());
    QTRY_VERIFY(item("onboardingTitle")->isVisible());
}

void TestOnboarding::blankTopicDoesNothing_data()
{
    QTest::addColumn<QString>("topic");
    QTest::newRow("empty") << QString();
    QTest::newRow("spaces") << QStringLiteral("   ");
}

void TestOnboarding::blankTopicDoesNothing()
{
    QFETCH(QString, topic);
    typeTopic(topic);
    QVERIFY(!item("onboardingStartButton")->isEnabled());
    QVERIFY(!item("onboardingLiveButton")->isEnabled());
    QVERIFY(field()->isEnabled());

    QTest::keyClick(m_window, Qt::Key_Return);
    click(item("onboardingStartButton"));
    click(item("onboardingLiveButton"));
    QTest::qWait(50);
    QCOMPARE(m_vm->library()->channelCount(), 0);
    QCOMPARE(field()->property("text").toString(), topic); // the blanks stay
}

void TestOnboarding::quickStart_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("expectedText");
    QTest::addColumn<bool>("expectedLive");
    QTest::newRow("return trims") << QStringLiteral("  lofi  ") << QStringLiteral("return") << QStringLiteral("lofi") << false;
    QTest::newRow("start button") << QStringLiteral("space, coding") << QStringLiteral("start")
                                  << QStringLiteral("space, coding") << false;
    QTest::newRow("live button") << QStringLiteral(" news ") << QStringLiteral("live") << QStringLiteral("news") << true;
    QTest::newRow("stream address") << QStringLiteral("http://127.0.0.1:9/live.m3u8 ") << QStringLiteral("return")
                                    << QStringLiteral("http://127.0.0.1:9/live.m3u8") << false;
}

void TestOnboarding::quickStart()
{
    QFETCH(QString, typed);
    QFETCH(QString, how);
    QFETCH(QString, expectedText);
    QFETCH(bool, expectedLive);

    typeTopic(typed);
    QTRY_VERIFY(item("onboardingStartButton")->isEnabled());
    QVERIFY(item("onboardingLiveButton")->isEnabled());
    if (how == QLatin1String("return"))
        QTest::keyClick(m_window, Qt::Key_Return);
    else
        click(item(how == QLatin1String("live") ? "onboardingLiveButton" : "onboardingStartButton"));

    // The profile holds the channels the trimmed topic makes, live when asked.
    const QList<TVChannel> expected
        = TVChannelImport::mergeTopics({}, TVGuideHelper::parseTopics(expectedText), expectedLive).channels;
    QVERIFY(!expected.isEmpty());
    QTRY_COMPARE(kindsAndNames(m_vm->library()->activeProfile().channels), kindsAndNames(expected));
    // A stream needs no tool: the first channel added is tuned.
    if (expected.first().sourceKind == TVChannelSourceKind::iptvStream)
        QTRY_COMPARE(m_vm->library()->activeProfile().activeChannelID, std::optional(m_vm->library()->activeProfile().channels.first().id));
    emptyTheProfile();

    // Back on an empty stage, the page's topic was cleared.
    QTRY_VERIFY(field() && field()->isVisible());
    QCOMPARE(field()->property("text").toString(), QString());
    QObject *stageState = rootView()->property("stageState").value<QObject *>();
    QCOMPARE(stageState->property("quickStartTopic").toString(), QString());
    QVERIFY(!item("onboardingStartButton")->isEnabled());

    // A Return on the now empty field adds nothing.
    field()->forceActiveFocus();
    QTest::keyClick(m_window, Qt::Key_Return);
    QTest::qWait(50);
    QCOMPARE(m_vm->library()->channelCount(), 0);
}

void TestOnboarding::topicSurvivesHideAndShow()
{
    typeTopic(QStringLiteral("documentary"));
    setChannelCount(1);
    QTRY_VERIFY(!item("baseLoader")->property("item").value<QObject *>());
    setChannelCount(0);
    QTRY_VERIFY(item("baseLoader")->property("item").value<QObject *>());
    // A new page, the same topic.
    QTRY_COMPARE(field()->property("text").toString(), QStringLiteral("documentary"));
    QVERIFY(item("onboardingStartButton")->isEnabled());
    typeTopic(QString());
}

void TestOnboarding::importButtonOpensPlaylistPanel()
{
    const int before = m_importPanels;
    click(item("onboardingImportButton"));
    QTRY_COMPARE(m_importPanels, before + 1);
    QCOMPARE(m_vm->library()->channelCount(), 0);
}

void TestOnboarding::unpluggedEntriesAreAbsent()
{
    for (const char *absent : {"onboardingAtlasButton", "onboardingWorldCatalogButton", "onboardingPhoneButton"})
        QVERIFY2(!item(absent)->isVisible(), absent);
    QVERIFY(item("onboardingImportButton")->isVisible());
}

void TestOnboarding::pluggedEntriesOpenTheirViews()
{
    QQmlComponent piece(m_engine.get());
    piece.setData("import QtQuick\nItem { implicitWidth: 200 }", QUrl());
    QVERIFY2(piece.isReady(), qPrintable(piece.errorString()));
    QObject *root = rootView();
    root->setProperty("worldAtlasComponent", QVariant::fromValue(&piece));
    root->setProperty("sidebarComponent", QVariant::fromValue(&piece));
    QTRY_VERIFY(item("onboardingAtlasButton")->isVisible());
    QTRY_VERIFY(item("onboardingWorldCatalogButton")->isVisible());
    QTRY_VERIFY(item("onboardingPhoneButton")->isVisible());

    click(item("onboardingAtlasButton"));
    QTRY_VERIFY(m_vm->chrome()->isWorldAtlasVisible());
    m_vm->chrome()->setWorldAtlasVisible(false);
    QTRY_VERIFY(!item("worldAtlasLayer")->isVisible()); // its dim layer fades out over the page

    // The world catalogue opens the sidebar's world list and leaves the phone remote alone.
    QCOMPARE(m_vm->property("channelsViewScope").toString(), QStringLiteral("myList"));
    click(item("onboardingWorldCatalogButton"));
    QTRY_COMPARE(m_vm->property("channelsViewScope").toString(), QStringLiteral("world"));
    QCOMPARE(m_vm->property("selectedSidebarTab").toString(), QStringLiteral("channels"));
    QVERIFY(!m_vm->services()->isPhoneRemoteRunning());

    // The phone entry opens the phone tab, shows the sidebar, then starts the server.
    m_vm->chrome()->setSidebarVisible(false);
    QString tabWhenStarted;
    bool sidebarWhenStarted = false;
    const QMetaObject::Connection started
        = connect(m_vm->services(), &TVServicesController::isPhoneRemoteRunningChanged, this, [&] {
              tabWhenStarted = m_vm->property("selectedSidebarTab").toString();
              sidebarWhenStarted = m_vm->chrome()->isSidebarVisible();
          });
    click(item("onboardingPhoneButton"));
    QTRY_VERIFY_WITH_TIMEOUT(m_vm->services()->isPhoneRemoteRunning(), 10000);
    disconnect(started);
    QCOMPARE(tabWhenStarted, QStringLiteral("phone"));
    QVERIFY(sidebarWhenStarted);
    QCOMPARE(m_vm->property("channelsViewScope").toString(), QStringLiteral("world"));
    m_vm->services()->stopPhoneRemote();
    QTRY_VERIFY(!m_vm->services()->isPhoneRemoteRunning());

    root->setProperty("worldAtlasComponent", QVariant::fromValue<QQmlComponent *>(nullptr));
    root->setProperty("sidebarComponent", QVariant::fromValue<QQmlComponent *>(nullptr));
    m_vm->chrome()->setSidebarVisible(false);
    QTRY_VERIFY(!item("onboardingAtlasButton")->isVisible());
    QVERIFY(!item("onboardingPhoneButton")->isVisible());
}

void TestOnboarding::textsFollowLanguage()
{
    QQmlComponent piece(m_engine.get());
    piece.setData("import QtQuick\nItem {}", QUrl());
    QObject *root = rootView();
    root->setProperty("worldAtlasComponent", QVariant::fromValue(&piece));
    root->setProperty("sidebarComponent", QVariant::fromValue(&piece));

    // Every text the page shows, by item: the label of a button is its `text`.
    const QList<const char *> names = {"onboardingTitle",        "onboardingSubtitle",           "onboardingAtlasButton",
                                       "onboardingStartButton",  "onboardingWorldCatalogButton", "onboardingImportButton",
                                       "onboardingPhoneButton"};
    auto texts = [&] {
        QStringList out;
        for (const char *n : names)
            out << item(n)->property("text").toString();
        out << field()->property("placeholderText").toString();
        return out;
    };
    const QStringList english = texts();
    QCOMPARE(english.first(), QStringLiteral("Welcome to NimbTV"));
    QCOMPARE(english.at(3), QStringLiteral("Start TV"));

    m_vm->storeLanguage(NimbLanguage::tr);
    QTRY_COMPARE(item("onboardingTitle")->property("text").toString(), QStringLiteral("NimbTV'ye Hoş Geldin"));
    const QStringList turkish = texts();
    QCOMPARE(turkish.at(3), QStringLiteral("TV Başlat"));
    QCOMPARE(turkish.at(5), QStringLiteral("IPTV .m3u Yükle"));
    QCOMPARE(turkish.last(), QStringLiteral("ör. uzay, yazılım, belgesel, lo-fi"));
    for (int i = 0; i < english.size(); ++i) {
        QVERIFY2(!english.at(i).isEmpty(), qPrintable(QString::number(i)));
        QVERIFY2(english.at(i) != turkish.at(i), qPrintable(english.at(i)));
    }
    QCOMPARE(item("onboardingLiveButton")->property("text").toString(), QStringLiteral("LIVE"));

    root->setProperty("worldAtlasComponent", QVariant::fromValue<QQmlComponent *>(nullptr));
    root->setProperty("sidebarComponent", QVariant::fromValue<QQmlComponent *>(nullptr));
}

void TestOnboarding::brandMarksShowTheEmblem_data()
{
    QTest::addColumn<QByteArray>("mark");
    QTest::addColumn<QString>("source");
    QTest::newRow("welcome page") << QByteArray("onboardingBrandMark") << QStringLiteral("image://emblem/nimbtv/56");
    QTest::newRow("top bar") << QByteArray("topBarBrandMark") << QStringLiteral("image://emblem/nimbtv/22");
}

void TestOnboarding::brandMarksShowTheEmblem()
{
    QFETCH(QByteArray, mark);
    QFETCH(QString, source);
    QQuickItem *markItem = item(mark.constData());
    auto *image = markItem->findChild<QQuickItem *>(QStringLiteral("appEmblemImage"));
    QVERIFY(image && image->isVisible());
    QCOMPARE(image->property("source").toUrl(), QUrl(source));
    QTRY_COMPARE(image->property("status").toInt(), 1); // Image.Ready

    // The welcome mark's glow shows through the screen too: the screen is
    // looked at without it.
    QQuickItem *glow = mark == "onboardingBrandMark" ? item("onboardingBrandMarkGlow") : nullptr;
    if (glow)
        glow->setVisible(false);
    auto showGlow = qScopeGuard([glow] {
        if (glow)
            glow->setVisible(true);
    });
    QSignalSpy framed(m_window, &QQuickWindow::frameSwapped);
    m_window->update();
    QVERIFY(framed.wait(2000));
    const QImage grab = m_window->grabWindow();
    auto pixel = [&](QPointF canvas) {
        const QPointF at = ViewsTestSupport::emblemScenePoint(markItem, canvas);
        return grab.pixelColor(int(at.x()), int(at.y()));
    };
    auto distance = [](const QColor &a, const QColor &b) {
        return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
    };
    // The play mark is white; through the screen the ground shows as it does
    // just left of the mark.
    QVERIFY2(pixel(QPointF(44.5, 51.75)).lightness() >= 215, qPrintable(pixel(QPointF(44.5, 51.75)).name()));
    for (const double y : {42.0, 62.0}) {
        const QPointF holeAt = ViewsTestSupport::emblemScenePoint(markItem, QPointF(30, y));
        const QColor hole = grab.pixelColor(int(holeAt.x()), int(holeAt.y()));
        const QColor ground = grab.pixelColor(int(markItem->mapToScene(QPointF(0, 0)).x()) - 3, int(holeAt.y()));
        QVERIFY2(distance(hole, ground) <= 12, qPrintable(hole.name() + QStringLiteral(" vs ") + ground.name()));
        QVERIFY(ground.lightness() < 120);
    }

    if (mark == "onboardingBrandMark") {
        const QString dir = NimbTestEnvironment::screenshotDir();
        QVERIFY(grab.save(QDir(dir).filePath(QStringLiteral("welcome-emblem.png"))));
    }
}

// The welcome mark sits in a soft cyan glow, shifted down: through its
// screen and just under it the page turns towards cyan, more under the mark
// than above it, while well beside it the ground is untouched.
void TestOnboarding::brandMarkGlowsCyanOnTheGround()
{
    QQuickItem *mark = item("onboardingBrandMark");
    QQuickItem *glow = item("onboardingBrandMarkGlow");
    const auto grab = [&](bool glowing) {
        glow->setVisible(glowing);
        QSignalSpy framed(m_window, &QQuickWindow::frameSwapped);
        m_window->update();
        framed.wait(2000);
        return m_window->grabWindow();
    };
    const QImage without = grab(false);
    const QImage with = grab(true);
    const auto lift = [&](QPointF canvas) {
        const QPointF p = ViewsTestSupport::emblemScenePoint(mark, canvas) * with.devicePixelRatio();
        const QColor a = with.pixelColor(p.toPoint()), b = without.pixelColor(p.toPoint());
        return QPoint(a.green() - b.green(), a.red() - b.red()); // (cyan gain, red gain)
    };
    const QPoint screen = lift(QPointF(30, 42));
    const QPoint under = lift(QPointF(50, 84));
    const QPoint over = lift(QPointF(50, 16));
    const QPoint beside = lift(QPointF(-40, 50));
    const QString seen = QStringLiteral("screen %1/%2 under %3/%4 over %5/%6 beside %7/%8")
                             .arg(screen.x()).arg(screen.y()).arg(under.x()).arg(under.y())
                             .arg(over.x()).arg(over.y()).arg(beside.x()).arg(beside.y());
    QVERIFY2(screen.x() >= 6 && screen.x() > screen.y(), qPrintable(seen));
    QVERIFY2(under.x() >= 3 && under.x() > under.y(), qPrintable(seen));
    QVERIFY2(under.x() > over.x(), qPrintable(seen));
    QVERIFY2(beside.x() == 0 && beside.y() == 0, qPrintable(seen));
}

NIMB_TEST_GUI_MAIN(TestOnboarding)
#include "tst_onboarding.moc"
