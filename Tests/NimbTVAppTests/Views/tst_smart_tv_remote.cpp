// The on-screen remote under Xvfb in the real main window, on the real view
// model over a temporary library of four channels: keypad key 3 tunes channel
// 3 and lights up; keys 5 to 9 are dimmed, disabled and without tooltip; the
// screen names what plays (world, profile channel or nothing) in both
// languages; the multiview, sleep and mute keys follow and change the view
// model; the clip key follows the rewind buffer's length; a drag on the header
// moves the remote, a short one or one on a key does not, and no drag takes
// the header off the stage; the close key hides it and it comes back home.
// The held drag offset, screen label and clip texts are checked as rules. Any
// QML warning fails the test.
//
// Keeps remote.png in the screenshot folder.

#include "../ViewModel/ViewModelOpsFixture.h"
#include "TVStageController.h"
#include "MainViewTestSupport.h"
#include "NimbTVViews.h"
#include "NimbTestEnvironment.h"
#include "RemoteDragUIState.h"
#include "SmartTVRemoteUIState.h"
#include "TVChromeUIState.h"
#include "TVVideoSurface.h"
#include "ViewsTestSupport.h"
#include "WorldIPTVCountry.h"
#include "TVMultiviewController.h"
#include "TVLibraryController.h"

#include <NimbTestMain.h>

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(MultiviewLayout)

class TestSmartTVRemote : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void heldOffset_data();
    void heldOffset();
    void screenAndClipTexts_data();
    void screenAndClipTexts();

    void keypadTunesAndDimsKeysBeyondTheChannelCount();
    void screenNamesWhatPlays();
    void functionKeysFollowAndChangeTheViewModel();
    void clipKeyFollowsTheBufferLength();
    void headerDragMovesTheRemoteButNeverOffTheStage();
    void closeKeyHidesAndTheRemoteComesBackHome();

private:
    QQuickItem *shown(const QString &name) const { return MainViewTestSupport::shown(m_window->contentItem(), name); }
    QList<QQuickItem *> keypad() const
    {
        return MainViewTestSupport::shownItems(m_window->contentItem(), u"remoteKeypadKey"_s);
    }
    QString text(const QString &name) const
    {
        QQuickItem *item = shown(name);
        return item ? item->property("text").toString() : u"<hidden %1>"_s.arg(name);
    }
    QQuickItem *open();
    QRectF remoteRect() const;
    QPoint grip() const;
    void drag(QQuickItem *from, QPointF by);
    void drag(QPoint start, QPointF by);

    std::unique_ptr<TVVideoSurface> m_surface;
    std::unique_ptr<ops::Fixture> m_fx;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
};

void TestSmartTVRemote::initTestCase()
{
    ViewsTestSupport::QmlWarningRecorder::install();
    NimbLanguage::setCurrent(NimbLanguage::en);
    QList<TVChannel> channels;
    for (const QString &name : {u"Arena Sports"_s, u"Atlas News"_s, u"Cinema One"_s, u"Delta Music"_s})
        channels << ops::channel(name);
    m_surface = std::make_unique<TVVideoSurface>();
    m_fx = std::make_unique<ops::Fixture>(ops::library(channels));
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_window = MainViewTestSupport::showMainView(*m_engine, m_fx->vm.get(), *m_surface, QSize(1000, 760));
    QVERIFY(m_window);
}

void TestSmartTVRemote::init()
{
    m_fx->vm->storeLanguage(NimbLanguage::en);
    m_fx->vm->chrome()->setRemoteVisible(false);
    m_fx->vm->chrome()->setSidebarVisible(false);
}

void TestSmartTVRemote::cleanup()
{
    m_fx->vm->chrome()->setRemoteVisible(false);
    QVERIFY2(ViewsTestSupport::QmlWarningRecorder::warnings().isEmpty(),
             qPrintable(ViewsTestSupport::QmlWarningRecorder::warnings().join(QLatin1Char('\n'))));
}

void TestSmartTVRemote::cleanupTestCase()
{
    m_engine.reset();
    if (m_fx)
        m_fx->tearDownViewModel();
    m_fx.reset();
    m_surface.reset();
    ViewsTestSupport::QmlWarningRecorder::uninstall();
}

QQuickItem *TestSmartTVRemote::open()
{
    m_fx->vm->chrome()->setRemoteVisible(true);
    QQuickItem *remote = nullptr;
    [&] {
        QTRY_VERIFY(shown(u"smartTVRemote"_s));
        QTRY_COMPARE(keypad().size(), 9);
        MainViewTestSupport::settle(m_window);
        remote = shown(u"smartTVRemote"_s);
    }();
    return remote;
}

// The remote's frame in the stage, as drawn (its drag offset included).
QRectF TestSmartTVRemote::remoteRect() const
{
    QQuickItem *remote = shown(u"smartTVRemote"_s);
    QQuickItem *stage = shown(u"broadcastStage"_s);
    return QRectF(remote->mapToItem(stage, QPointF(0, 0)), remote->size());
}

// A point of the header's drag area inside the window: 20 points into the
// header from its leading edge (clear of its keys at the trailing end), or 10
// points into the window when that edge lies beyond it.
QPoint TestSmartTVRemote::grip() const
{
    QQuickItem *area = shown(u"remoteHeaderDragArea"_s);
    const QPointF left = area->mapToScene(QPointF(0, area->height() / 2));
    return QPoint(int(std::max(left.x() + 20, 10.0)), int(left.y()));
}

// A real press, moves in steps and release, from the middle of `from`.
void TestSmartTVRemote::drag(QQuickItem *from, QPointF by)
{
    drag(from->mapToScene(QPointF(from->width() / 2, from->height() / 2)).toPoint(), by);
}

void TestSmartTVRemote::drag(QPoint start, QPointF by)
{
    MainViewTestSupport::settle(m_window);
    QTest::mousePress(m_window, Qt::LeftButton, Qt::NoModifier, start);
    for (int step = 1; step <= 8; ++step)
        QTest::mouseMove(m_window, start + (by * step / 8).toPoint(), 10);
    QTest::mouseRelease(m_window, Qt::LeftButton, Qt::NoModifier, start + by.toPoint(), 10);
}

void TestSmartTVRemote::heldOffset_data()
{
    // A remote 210 × 500 at home (760, 100) on a stage of 1000 × 700, header 33.
    QTest::addColumn<QPointF>("wanted");
    QTest::addColumn<QPointF>("held");
    QTest::newRow("inside stays") << QPointF(-300, 50) << QPointF(-300, 50);
    QTest::newRow("partly out on the right") << QPointF(120, 0) << QPointF(120, 0);
    QTest::newRow("past the right edge") << QPointF(900, 0) << QPointF(1000 - 100 - 760, 0);
    QTest::newRow("past the left edge") << QPointF(-2000, 0) << QPointF(100 - 210 - 760, 0);
    QTest::newRow("above the top") << QPointF(0, -400) << QPointF(0, -100);
    QTest::newRow("below the bottom") << QPointF(0, 2000) << QPointF(0, 700 - 33 - 100);
    QTest::newRow("out at a corner") << QPointF(5000, -5000) << QPointF(1000 - 100 - 760, -100);
}

void TestSmartTVRemote::heldOffset()
{
    QFETCH(QPointF, wanted);
    QFETCH(QPointF, held);
    QCOMPARE(RemoteDragUIState::heldOffset(wanted, QRectF(760, 100, 210, 500), QSizeF(1000, 700), 33), held);
}

void TestSmartTVRemote::screenAndClipTexts_data()
{
    QTest::addColumn<QString>("world"); // the playing world channel's country; empty: none
    QTest::addColumn<int>("number");    // the active channel's number; 0: none
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("turkish");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<QString>("clip");
    QTest::addColumn<QString>("clipHelp");
    QTest::newRow("world wins") << u"TR"_s << 7 << WorldIPTVCountryHelper::flag(u"TR"_s) + u" WORLD"_s << false << 5
                                << u"Last 5m"_s << u"Save Last 5 Min Clip (Ctrl+Shift+B)"_s;
    QTest::newRow("profile channel") << QString() << 7 << u"CH 07"_s << true << 10 << u"Son 10 dk"_s
                                     << u"Son 10 Dakikayı Kaydet (Ctrl+Shift+B)"_s;
    QTest::newRow("nothing") << QString() << 0 << u"CH --"_s << false << 30 << u"Last 30m"_s
                             << u"Save Last 30 Min Clip (Ctrl+Shift+B)"_s;
}

void TestSmartTVRemote::screenAndClipTexts()
{
    QFETCH(QString, world);
    QFETCH(int, number);
    QFETCH(QString, label);
    QFETCH(bool, turkish);
    QFETCH(int, minutes);
    QFETCH(QString, clip);
    QFETCH(QString, clipHelp);
    QCOMPARE(SmartTVRemoteUIState::channelLabel(world.isEmpty() ? std::nullopt : std::optional(world),
                                              number ? std::optional<qint64>(number) : std::nullopt),
             label);
    const NimbLanguage language = turkish ? NimbLanguage::tr : NimbLanguage::en;
    QCOMPARE(SmartTVRemoteUIState::clipText(minutes, language), clip);
    QCOMPARE(SmartTVRemoteUIState::clipHelp(minutes, language), clipHelp);
}

void TestSmartTVRemote::keypadTunesAndDimsKeysBeyondTheChannelCount()
{
    open();
    const QList<QQuickItem *> keys = keypad();
    QCOMPARE(keys.size(), 9);
    for (int n = 1; n <= 9; ++n) {
        QQuickItem *key = keys.at(n - 1);
        QCOMPARE(key->property("number").toInt(), n);
        QCOMPARE(key->isEnabled(), n <= 4);
        QCOMPARE(key->property("help").toString().isEmpty(), n > 4);
        QVERIFY(!key->property("isCurrent").toBool()); // nothing plays yet
    }
    QCOMPARE(keys.at(2)->property("help").toString(), u"CH 03 · Cinema One"_s);

    // A disabled key does nothing.
    MainViewTestSupport::click(m_window, keys.at(5));
    QTest::qWait(100);
    QVERIFY(!m_fx->vm->stage()->activeChannelID().has_value());

    MainViewTestSupport::click(m_window, keys.at(2));
    QTRY_COMPARE(m_fx->vm->stage()->activeChannelID(), std::optional(m_fx->channels().at(2).id));
    QTRY_VERIFY(keypad().at(2)->property("isCurrent").toBool());
    QVERIFY(!keypad().at(0)->property("isCurrent").toBool());
    QTRY_COMPARE(text(u"remoteChannelLabel"_s), u"CH 03"_s);
    QCOMPARE(text(u"remoteTitle"_s), u"Cinema One"_s);
    QVERIFY(shown(u"remoteLiveDot"_s)); // an IPTV channel is live
    MainViewTestSupport::settle(m_window);
    QVERIFY(m_window->grabWindow().save(QDir(NimbTestEnvironment::screenshotDir()).filePath(u"remote.png"_s)));
}

void TestSmartTVRemote::screenNamesWhatPlays()
{
    // With a world channel playing the screen names it; the keypad still
    // marks the profile's channel.
    open();
    const QUuid before = m_fx->channels().at(1).id;
    m_fx->vm->stage()->tuneChannelNumber(2);
    QTRY_COMPARE(m_fx->vm->stage()->activeChannelID(), std::optional(before));
    WorldIPTVStream stream;
    stream.url = u"http://127.0.0.1:9/w.m3u8"_s;
    m_fx->vm->stage()->setActiveWorldChannel(WorldIPTVChannel::make(u"tr.w"_s, u"Kanal W"_s, {}, u"TR"_s, {}, std::nullopt,
                                                           std::nullopt, {stream}, std::nullopt, std::nullopt,
                                                           std::nullopt, false, std::nullopt, std::nullopt));
    QTRY_COMPARE(text(u"remoteChannelLabel"_s), WorldIPTVCountryHelper::flag(u"TR"_s) + u" WORLD"_s);
    QCOMPARE(text(u"remoteTitle"_s), u"Kanal W"_s);
    QVERIFY(shown(u"remoteLiveDot"_s));
    QVERIFY(keypad().at(1)->property("isCurrent").toBool());
    m_fx->vm->stage()->setActiveWorldChannel(std::nullopt);

    // Nothing active: "CH --" and "No Channel", no live dot, no key lit.
    QList<TVProfile> profiles = m_fx->vm->library()->profiles();
    profiles.first().activeChannelID = std::nullopt;
    m_fx->vm->library()->setProfiles(profiles);
    QTRY_COMPARE(text(u"remoteChannelLabel"_s), u"CH --"_s);
    QCOMPARE(text(u"remoteTitle"_s), u"No Channel"_s);
    QVERIFY(!shown(u"remoteLiveDot"_s));
    for (QQuickItem *key : keypad())
        QVERIFY(!key->property("isCurrent").toBool());
    m_fx->vm->storeLanguage(NimbLanguage::tr);
    QTRY_COMPARE(text(u"remoteTitle"_s), u"Kanal Yok"_s);
}

void TestSmartTVRemote::functionKeysFollowAndChangeTheViewModel()
{
    open();
    // Multiview: single → dual → quad → single, lit while not single.
    QCOMPARE(text(u"remoteLayoutBadge"_s), u"1×1"_s);
    const QList<std::pair<MultiviewLayout, QString>> steps = {
        {MultiviewLayout::dual, u"2×1"_s}, {MultiviewLayout::quad, u"2×2"_s}, {MultiviewLayout::single, u"1×1"_s}};
    for (const auto &[layout, badge] : steps) {
        MainViewTestSupport::click(m_window, shown(u"remoteKey_multiview"_s));
        QTRY_COMPARE(m_fx->vm->multiview()->multiviewLayout(), layout);
        QTRY_COMPARE(text(u"remoteLayoutBadge"_s), badge);
        QCOMPARE(shown(u"remoteKey_multiview"_s)->property("active").toBool(), layout != MultiviewLayout::single);
    }

    // Sleep: any preset lights the key in sleep orange.
    QVERIFY(!shown(u"remoteKey_sleep"_s)->property("active").toBool());
    MainViewTestSupport::click(m_window, shown(u"remoteKey_sleep"_s));
    QTRY_VERIFY(m_fx->vm->chrome()->sleepPreset() != SleepTimerPreset::off);
    QTRY_VERIFY(shown(u"remoteKey_sleep"_s)->property("active").toBool());
    QCOMPARE(shown(u"remoteKey_sleep"_s)->property("highlight").value<QColor>(), QColor(255, 169, 92));
    m_fx->vm->chrome()->setSleepTimer(SleepTimerPreset::off);
    QTRY_VERIFY(!shown(u"remoteKey_sleep"_s)->property("active").toBool());

    // Mute acts on the focused player, and the key follows it.
    TVSlotPlayer *slot = m_fx->vm->multiview()->focusedPlayerSlot();
    const bool wasMuted = slot->isMuted();
    MainViewTestSupport::click(m_window, shown(u"remoteKey_mute"_s));
    QTRY_COMPARE(slot->isMuted(), !wasMuted);
    QTRY_COMPARE(shown(u"remoteKey_mute"_s)->property("active").toBool(), !wasMuted);
    MainViewTestSupport::click(m_window, shown(u"remoteKey_mute"_s));
    QTRY_COMPARE(slot->isMuted(), wasMuted);

    // The guide key flips the guide's flag.
    MainViewTestSupport::click(m_window, shown(u"remoteKey_guide"_s));
    QTRY_VERIFY(m_fx->vm->chrome()->isGuideVisible());
    QTRY_VERIFY(shown(u"remoteKey_guide"_s)->property("active").toBool());
    m_fx->vm->chrome()->setGuideVisible(false);
}

void TestSmartTVRemote::clipKeyFollowsTheBufferLength()
{
    open();
    m_fx->vm->stage()->setTimeshiftBufferMinutes(10);
    QTRY_COMPARE(text(u"remoteKey_clipText"_s), u"Last 10m"_s);
    m_fx->vm->storeLanguage(NimbLanguage::tr);
    QTRY_COMPARE(text(u"remoteKey_clipText"_s), u"Son 10 dk"_s);
    QCOMPARE(text(u"remoteKey_rewindText"_s), u"-15s"_s);
    QCOMPARE(text(u"remoteRecordText"_s), u"Yayını Kaydet"_s);
}

void TestSmartTVRemote::headerDragMovesTheRemoteButNeverOffTheStage()
{
    open();
    const QRectF home = remoteRect();
    QQuickItem *stage = shown(u"broadcastStage"_s);
    // At home: at the stage's trailing edge, 20 points in, centred.
    QCOMPARE(home.right(), stage->width() - 20);
    QVERIFY(qAbs(home.center().y() - stage->height() / 2) <= 1);
    QQuickItem *header = shown(u"remoteHeaderDragArea"_s);

    // A move under 10 points is no drag.
    drag(grip(), QPointF(-6, 4));
    MainViewTestSupport::settle(m_window);
    QCOMPARE(remoteRect(), home);

    // A drag that starts on a key does not move it.
    drag(shown(u"remoteKey_lastChannel"_s), QPointF(-120, -40));
    MainViewTestSupport::settle(m_window);
    QCOMPARE(remoteRect(), home);

    // The header carries it, and drags add up.
    drag(grip(), QPointF(-300, 40));
    QTRY_COMPARE(remoteRect().topLeft(), home.topLeft() + QPointF(-300, 40));
    drag(grip(), QPointF(-100, -20));
    QTRY_COMPARE(remoteRect().topLeft(), home.topLeft() + QPointF(-400, 20));

    // Flung far past each edge it stops with its header on the stage.
    const qreal headerBottom = header->mapToItem(shown(u"smartTVRemote"_s), QPointF(0, header->height())).y();
    for (const QPointF by : {QPointF(3000, 3000), QPointF(-3000, -3000)}) {
        drag(grip(), by);
        MainViewTestSupport::settle(m_window);
        const QRectF r = remoteRect();
        QVERIFY2(r.top() >= 0 && r.top() + headerBottom <= stage->height(), qPrintable(u"top %1"_s.arg(r.top())));
        QVERIFY2(r.left() <= stage->width() - RemoteDragUIState::keptWidth
                     && r.right() >= RemoteDragUIState::keptWidth,
                 qPrintable(u"left %1 right %2"_s.arg(r.left()).arg(r.right())));
        QVERIFY(r.intersects(QRectF(0, 0, stage->width(), stage->height())));
    }
    // And it can be grabbed again from there, by the part of the header left
    // on the stage.
    const QRectF before = remoteRect();
    drag(grip(), QPointF(200, 200));
    QTRY_COMPARE(remoteRect().topLeft(), before.topLeft() + QPointF(200, 200));
}

void TestSmartTVRemote::closeKeyHidesAndTheRemoteComesBackHome()
{
    open();
    const QRectF home = remoteRect();
    drag(grip(), QPointF(-200, 30));
    QTRY_COMPARE(remoteRect().topLeft(), home.topLeft() + QPointF(-200, 30));
    MainViewTestSupport::click(m_window, shown(u"remoteKey_close"_s));
    QTRY_VERIFY(!m_fx->vm->chrome()->isRemoteVisible());
    QTRY_VERIFY(!shown(u"smartTVRemote"_s));
    open();
    QCOMPARE(remoteRect(), home);
}

NIMB_TEST_GUI_MAIN(TestSmartTVRemote)
#include "tst_smart_tv_remote.moc"
