// The bottom control bar and the subtitle overlay under Xvfb in the real main
// window, on the real view model: a live loopback HLS channel buffered by the
// real timeshift service (live badge and scrubber row, then 90 s behind with
// the orange badge and BACK TO LIVE, in both languages), and an on-demand
// clip (progress line, Save Last, chapters, speed menu) with dual subtitles
// whose click saves the phrase. Any QML warning fails the test.
//
// Keeps bar-live.png, bar-behind-live.png and bar-on-demand.png in the
// screenshot folder.

#include "../ViewModel/ViewModelOpsFixture.h"
#include "TVStageController.h"
#include "MainViewTestSupport.h"
#include "NimbLoopbackHttpServer.h"
#include "NimbTVViews.h"
#include "NimbTestEnvironment.h"
#include "PlaybackFixtures.h"
#include "TVBottomBarRules.h"
#include "TVServicesController.h"
#include "TVVideoSurface.h"
#include "TVWorldController.h"
#include "ViewsTestSupport.h"
#include "TVChromeUIState.h"
#include "TVLibraryController.h"

#include <NimbTestMain.h>

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int kPlayTimeoutMs = 45000;

const TVAudioDSPConfig kNeutral = TVAudioDSPConfig::make(false, false, 1.0f);

} // namespace

class TestBottomBar : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void liveBarThenNinetySecondsBehind();
    void onDemandBarAndSubtitles();
    void worldChannelFavouriteAndPin();
    void controlRowFitsTheBar_data();
    void controlRowFitsTheBar();

private:
    QList<QQuickItem *> shownItems(const QString &name) const;
    QQuickItem *shown(const QString &name) const;
    QString textOf(const QString &name) const;
    void settle();
    void hoverStage();
    void click(QQuickItem *target);
    void shoot(const QString &file);

    QTemporaryDir m_media;
    NimbLoopbackHttpServer m_server;
    QProcess *m_encoder = nullptr;
    QString m_liveURL;
    QUrl m_vodURL;
    std::unique_ptr<TVVideoSurface> m_surface;
    std::unique_ptr<ops::Fixture> m_fx;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
    TVChannel m_live;
};

QList<QQuickItem *> TestBottomBar::shownItems(const QString &name) const
{
    QList<QQuickItem *> found;
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *it) {
        if (!it->isVisible() || it->opacity() <= 0)
            return;
        if (it->objectName() == name)
            found << it;
        for (QQuickItem *child : it->childItems())
            walk(child);
    };
    walk(m_window->contentItem());
    return found;
}

QQuickItem *TestBottomBar::shown(const QString &name) const
{
    const QList<QQuickItem *> found = shownItems(name);
    return found.isEmpty() ? nullptr : found.first();
}

// The text of a shown item, or of the first shown text inside it.
QString TestBottomBar::textOf(const QString &name) const
{
    QQuickItem *it = shown(name);
    if (!it)
        return QString();
    std::function<QString(QQuickItem *)> find = [&](QQuickItem *node) -> QString {
        const QVariant text = node->property("text");
        if (text.isValid() && !text.toString().isEmpty() && node->isVisible())
            return text.toString();
        for (QQuickItem *child : node->childItems())
            if (const QString found = find(child); !found.isEmpty())
                return found;
        return QString();
    };
    return find(it);
}

void TestBottomBar::settle()
{
    QSignalSpy framed(m_window, &QQuickWindow::frameSwapped);
    m_window->update();
    QVERIFY(framed.wait(3000));
}

void TestBottomBar::hoverStage()
{
    QQuickItem *stage = ViewsTestSupport::itemNamed(m_window, "broadcastStage");
    QTest::mouseMove(m_window, stage->mapToScene(QPointF(stage->width() / 2, stage->height() / 3)).toPoint());
    QTRY_VERIFY(ViewsTestSupport::itemNamed(m_window, "bottomBarLayer")->opacity() == 1.0);
}

void TestBottomBar::click(QQuickItem *target)
{
    QVERIFY(target);
    settle();
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

void TestBottomBar::shoot(const QString &file)
{
    hoverStage();
    settle();
    QVERIFY(m_window->grabWindow().save(QDir(NimbTestEnvironment::screenshotDir()).filePath(file)));
}

void TestBottomBar::initTestCase()
{
    ViewsTestSupport::QmlWarningRecorder::install();
    NimbLanguage::setCurrent(NimbLanguage::en);
    if (PlaybackFixtures::ffmpegPath().isEmpty())
        NIMB_SKIP_MISSING("ffmpeg is not installed");

    QVERIFY(m_server.listen());
    const QString live = m_media.filePath(u"live"_s);
    const QString vod = m_media.filePath(u"vod"_s);
    QVERIFY(QDir().mkpath(live) && QDir().mkpath(vod));
    m_encoder = PlaybackFixtures::startLiveHLS(live, 1, 6, nullptr, u"320x180"_s);
    PlaybackFixtures::serveFolder(m_server, u"live"_s, live);
    QVERIFY(PlaybackFixtures::makeVodHLS(vod, 120, 2, u"320x180"_s));
    PlaybackFixtures::serveFolder(m_server, u"vod"_s, vod, 80);
    QTRY_VERIFY_WITH_TIMEOUT(PlaybackFixtures::listedSegments(live + u"/index.m3u8"_s) >= 3, 30000);
    m_liveURL = m_server.url(u"/live/index.m3u8"_s).toString();
    m_vodURL = m_server.url(u"/vod/index.m3u8"_s);

    m_live = ops::channel(u"Haber Canlı"_s, TVChannelSourceKind::iptvStream, {}, m_liveURL);
    m_surface = std::make_unique<TVVideoSurface>();
    m_fx = std::make_unique<ops::Fixture>(ops::library({m_live}),
                                          ops::Options{.timeshiftFFmpegPath = PlaybackFixtures::ffmpegPath()});
    // The picture goes to the window's video item, so the pictures show it.
    if (m_surface->isAvailable()) {
        m_fx->tearDownViewModel();
        m_fx->makeViewModel(m_surface->sinkFactory());
    }
    m_fx->vm->storeLanguage(NimbLanguage::en);
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_window = MainViewTestSupport::showMainView(*m_engine, m_fx->vm.get(), *m_surface, QSize(1180, 760));
    QVERIFY(m_window);
}

void TestBottomBar::cleanup()
{
    QVERIFY2(ViewsTestSupport::QmlWarningRecorder::warnings().isEmpty(),
             qPrintable(ViewsTestSupport::QmlWarningRecorder::warnings().join(QLatin1Char('\n'))));
}

void TestBottomBar::cleanupTestCase()
{
    m_engine.reset();
    if (m_fx)
        m_fx->tearDownViewModel();
    m_fx.reset();
    m_surface.reset();
    PlaybackFixtures::stopProcess(m_encoder);
    delete m_encoder;
    ViewsTestSupport::QmlWarningRecorder::uninstall();
}

void TestBottomBar::liveBarThenNinetySecondsBehind()
{
    NimbTVViewModel &vm = *m_fx->vm;
    TVSlotPlayer *slot = vm.stage()->primarySlot();
    vm.stage()->tuneChannel(m_live.id);
    QTRY_VERIFY_WITH_TIMEOUT(slot->isPlaying() && slot->isLiveStream(), kPlayTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(vm.timeshift()->canRewind(), kPlayTimeoutMs);
    hoverStage();

    // At the live edge: the live badge, no behind-live pair, the scrubber row
    // with LIVE, no forward step and no speed menu.
    QTRY_COMPARE(textOf(u"liveBadge"_s), u"LIVE BROADCAST"_s);
    QVERIFY(!shown(u"behindLiveBadge"_s));
    QVERIFY(!shown(u"backToLiveButton"_s));
    QVERIFY(!shown(u"chapterStrip"_s));
    QVERIFY(!shown(u"onDemandLine"_s));
    QCOMPARE(textOf(u"behindLiveLabel"_s), u"LIVE"_s);
    QVERIFY(textOf(u"bufferLengthLabel"_s).startsWith(u"-00:"_s));
    QVERIFY(shown(u"timeshiftScrubber"_s)->isEnabled());
    QVERIFY(!shown(u"forward15Button"_s));
    QVERIFY(!shown(u"speedMenuButton"_s));
    QCOMPARE(textOf(u"saveClipButton"_s), u"Save Clip"_s);
    QCOMPARE(textOf(u"bufferMenuButton"_s), u"5m"_s);
    QVERIFY(shown(u"playPauseButton"_s));
    QVERIFY(shown(u"volumeSlider"_s));
    vm.storeLanguage(NimbLanguage::tr);
    QTRY_COMPARE(textOf(u"liveBadge"_s), u"CANLI YAYIN"_s);
    QCOMPARE(textOf(u"behindLiveLabel"_s), u"CANLI"_s);
    QCOMPARE(textOf(u"saveClipButton"_s), u"Klip Kaydet"_s);
    vm.storeLanguage(NimbLanguage::en);
    QTRY_COMPARE(textOf(u"liveBadge"_s), u"LIVE BROADCAST"_s);
    shoot(u"bar-live.png"_s);

    // 90 s behind: the orange time and BACK TO LIVE replace the live badge.
    // The scrubber spans what the rewind player can reach (its live edge stays
    // three segments short of the buffer playlist's end, and it keeps clear of
    // the oldest segment): once it spans 100 s, 90 s behind is 90 s behind the
    // live edge the bar shows.
    QQuickItem *scrubber = ViewsTestSupport::itemNamed(m_window, "timeshiftScrubber");
    QVERIFY(scrubber);
    QTRY_VERIFY_WITH_TIMEOUT(scrubber->property("to").toDouble() >= 100, 180000);
    hoverStage();
    QCOMPARE(textOf(u"bufferLengthLabel"_s), u"-"_s + TVBottomBar::formatTime(scrubber->property("to").toDouble()));
    vm.stage()->scrubLiveTimeshift(90);
    QVERIFY(slot->isTimeshiftPlayback());
    QTRY_VERIFY2_WITH_TIMEOUT(slot->isPlaying() && qAbs(slot->clock()->behindLiveSeconds() - 90) < 2,
                              qPrintable(QStringLiteral("playing %1, %2 s behind, seekable %3 ... %4")
                                             .arg(slot->isPlaying())
                                             .arg(slot->clock()->behindLiveSeconds())
                                             .arg(slot->clock()->seekableStart())
                                             .arg(slot->clock()->seekableEnd())),
                              kPlayTimeoutMs);
    hoverStage();
    const QRegularExpression nearNinety(u"^-01:(2[89]|3[01])$"_s);
    QTRY_VERIFY2(nearNinety.match(textOf(u"behindLiveText"_s)).hasMatch(), qPrintable(textOf(u"behindLiveText"_s)));
    QVERIFY(nearNinety.match(textOf(u"behindLiveLabel"_s)).hasMatch());
    QVERIFY(!shown(u"liveBadge"_s));
    QCOMPARE(textOf(u"backToLiveButton"_s), u"BACK TO LIVE"_s);
    QVERIFY(shown(u"forward15Button"_s));
    QCOMPARE(textOf(u"speedMenuButton"_s), u"1×"_s);
    vm.storeLanguage(NimbLanguage::tr);
    QTRY_COMPARE(textOf(u"backToLiveButton"_s), u"CANLIYA DÖN"_s);
    vm.storeLanguage(NimbLanguage::en);
    QTRY_COMPARE(textOf(u"backToLiveButton"_s), u"BACK TO LIVE"_s);
    shoot(u"bar-behind-live.png"_s);

    // Further back than the player can reach lands on the oldest moment it can:
    // the thumb at the scrubber's start, not short of it.
    vm.stage()->scrubLiveTimeshift(scrubber->property("to").toDouble() + 60);
    QTRY_VERIFY2_WITH_TIMEOUT(slot->isPlaying() && scrubber->property("value").toDouble() < 2,
                              qPrintable(QStringLiteral("thumb %1 of %2, %3 s behind, seekable %4 ... %5")
                                             .arg(scrubber->property("value").toDouble())
                                             .arg(scrubber->property("to").toDouble())
                                             .arg(slot->clock()->behindLiveSeconds())
                                             .arg(slot->clock()->seekableStart())
                                             .arg(slot->clock()->seekableEnd())),
                              kPlayTimeoutMs);

    // BACK TO LIVE plays the buffer's live edge again.
    click(shown(u"backToLiveButton"_s));
    QTRY_COMPARE(vm.toastMessage(), std::optional<QString>(u"● Returned to Live Broadcast"_s));
    QTRY_VERIFY_WITH_TIMEOUT(slot->clock()->behindLiveSeconds() < 2.5, kPlayTimeoutMs);
    hoverStage();
    QTRY_COMPARE(textOf(u"liveBadge"_s), u"LIVE BROADCAST"_s);
    QVERIFY(!shown(u"backToLiveButton"_s));
}

void TestBottomBar::onDemandBarAndSubtitles()
{
    NimbTVViewModel &vm = *m_fx->vm;
    TVSlotPlayer *slot = vm.stage()->primarySlot();
    TVProgram program;
    program.id = u"clip"_s;
    program.title = u"Belgesel"_s;
    program.sourceKind = TVChannelSourceKind::iptvStream;
    ResolvedBroadcastStream stream;
    stream.streamURL = m_vodURL;
    stream.durationSeconds = 120;
    slot->load(stream, m_live.id, program, std::nullopt, kNeutral, false, 0.8f);
    QTRY_VERIFY_WITH_TIMEOUT(slot->isPlaying() && !slot->isLiveStream(), kPlayTimeoutMs);
    QVERIFY(!vm.timeshift()->isBuffering());

    // Thirteen chapters: the first twelve show.
    QList<TVChapter> chapters;
    for (int i = 0; i < 13; ++i)
        chapters << TVChapter::make(QUuid::createUuid(), u"Part %1"_s.arg(i + 1), i * 9.0, i * 9.0 + 9);
    vm.stage()->setActiveChapters(chapters);
    // Dual subtitles over the whole clip.
    TVComfortSettings settings = vm.services()->settings();
    settings.subtitlesEnabled = true;
    settings.dualSubtitlesEnabled = true;
    settings.subtitleFontSize = 20;
    vm.services()->setSettings(settings);
    vm.stage()->setPrimarySubtitleCues({TVSubtitleCue{1, 0, 600, u"Good evening and welcome."_s}});
    vm.stage()->setSecondarySubtitleCues({TVSubtitleCue{1, 0, 600, u"İyi akşamlar, hoş geldiniz."_s}});

    hoverStage();
    QTRY_VERIFY(shown(u"onDemandLine"_s));
    QVERIFY(!shown(u"liveSection"_s));
    QCOMPARE(shownItems(u"chapterButton"_s).size(), 12);
    QCOMPARE(textOf(u"durationTime"_s), u"02:00"_s);
    QTRY_VERIFY_WITH_TIMEOUT(slot->clock()->currentTime() >= 5.5, kPlayTimeoutMs);
    hoverStage();
    QTRY_COMPARE(textOf(u"saveLastButton"_s), u"Save Last 5m"_s);
    // Past the 5.5 s the clock reached, and within the programme, however slowly it played.
    const QRegularExpressionMatch elapsed = QRegularExpression(u"^(\\d\\d):([0-5]\\d)$"_s).match(textOf(u"elapsedTime"_s));
    QVERIFY2(elapsed.hasMatch(), qPrintable(textOf(u"elapsedTime"_s)));
    const int elapsedSeconds = elapsed.captured(1).toInt() * 60 + elapsed.captured(2).toInt();
    QVERIFY(elapsedSeconds >= 5 && elapsedSeconds <= 120);
    vm.stage()->setPlaybackRate(1.25);
    QTRY_COMPARE(textOf(u"speedMenuButton"_s), u"1.25×"_s);
    vm.storeLanguage(NimbLanguage::tr);
    QTRY_COMPARE(textOf(u"saveLastButton"_s), u"Son 5 dk Kaydet"_s);
    vm.storeLanguage(NimbLanguage::en);
    QTRY_COMPARE(textOf(u"saveLastButton"_s), u"Save Last 5m"_s);

    // The second-language line sits above the primary one; a click keeps the phrase.
    QTRY_VERIFY(shown(u"primaryCueLine"_s) && shown(u"secondaryCueLine"_s));
    QQuickItem *primary = shown(u"primaryCueLine"_s);
    QQuickItem *secondary = shown(u"secondaryCueLine"_s);
    QVERIFY(secondary->mapToScene(QPointF(0, 0)).y() + secondary->height()
            <= primary->mapToScene(QPointF(0, 0)).y() + 0.5);
    const qsizetype notes = vm.library()->savedNotes().size();
    click(primary);
    QTRY_COMPARE(vm.library()->savedNotes().size(), notes + 1);
    shoot(u"bar-on-demand.png"_s);
}

NIMB_TEST_GUI_MAIN(TestBottomBar)
// A world channel on the stage: the star and the pin button on the live line
// follow the view model's state, and the pin adds the channel to the profile once.
void TestBottomBar::worldChannelFavouriteAndPin()
{
    NimbTVViewModel &vm = *m_fx->vm;
    WorldIPTVStream stream;
    stream.url = m_liveURL + u"?world=1"_s;
    const WorldIPTVChannel world = WorldIPTVChannel::make(u"tr.dunya"_s, u"Dünya TV"_s, {}, u"TR"_s, {u"news"_s},
        std::nullopt, std::nullopt, {stream}, std::nullopt, std::nullopt, std::nullopt, false, std::nullopt,
        std::nullopt);
    vm.stage()->tuneChannel(m_live.id);
    QTRY_VERIFY_WITH_TIMEOUT(vm.stage()->primarySlot()->isPlaying() && vm.stage()->primarySlot()->isLiveStream(), kPlayTimeoutMs);
    vm.stage()->setActiveWorldChannel(world);
    hoverStage();
    const qsizetype channelsBefore = vm.library()->activeProfile().channels.size();
    QTRY_VERIFY(shown(u"worldPinButton"_s));
    QCOMPARE(textOf(u"worldPinButtonText"_s), u"Pin"_s);
    vm.storeLanguage(NimbLanguage::tr);
    QTRY_COMPARE(textOf(u"worldPinButtonText"_s), u"Profile Ekle"_s);
    vm.storeLanguage(NimbLanguage::en);

    click(shown(u"worldPinButton"_s));
    QTRY_COMPARE(textOf(u"worldPinButtonText"_s), u"Pinned"_s);
    QCOMPARE(vm.library()->activeProfile().channels.size(), channelsBefore + 1);
    QCOMPARE(vm.library()->activeProfile().channels.last().queryOrURL, stream.url);
    QVERIFY(vm.toastMessage().value_or(QString()).startsWith(u"Pinned "_s));
    vm.storeLanguage(NimbLanguage::tr);
    QTRY_COMPARE(textOf(u"worldPinButtonText"_s), u"Profilde"_s);
    vm.storeLanguage(NimbLanguage::en);
    // Pinned already: a second press adds nothing and says so.
    click(shown(u"worldPinButton"_s));
    QTRY_VERIFY(vm.toastMessage().value_or(QString()).endsWith(u" is already in "_s + vm.library()->activeProfile().name + u'.'));
    QCOMPARE(vm.library()->activeProfile().channels.size(), channelsBefore + 1);

    QVERIFY(!vm.world()->isWorldFavorite(world.id));
    click(shown(u"worldFavoriteButton"_s));
    QTRY_VERIFY(vm.world()->isWorldFavorite(world.id));
    shoot(u"bar-world.png"_s);
    vm.stage()->setActiveWorldChannel(std::nullopt);
    QTRY_VERIFY(!shown(u"worldPinButton"_s));
}

// However wide the window, no two shown controls of the row overlap: the
// programme group moves into the "more" menu first, then the volume slider,
// then tool buttons; mute, play, the channel buttons and full screen always
// stay, and every control stays reachable (the sidebar is open throughout;
// the default window of 1240 points holds it too).
void TestBottomBar::controlRowFitsTheBar_data()
{
    QTest::addColumn<int>("windowWidth");
    QTest::addColumn<bool>("programGroup");
    QTest::addColumn<bool>("volumeSlider");
    QTest::addColumn<bool>("topRecord");
    QTest::newRow("wide window") << 1700 << true << true << true;
    QTest::newRow("default window beside the sidebar") << 1240 << true << true << true;
    QTest::newRow("window beside the sidebar") << 1180 << false << true << true;
    QTest::newRow("narrow window") << 1000 << false << false << true;
    QTest::newRow("800 px window beside the sidebar") << 800 << false << false << true;
}

void TestBottomBar::controlRowFitsTheBar()
{
    QFETCH(int, windowWidth);
    QFETCH(bool, programGroup);
    QFETCH(bool, volumeSlider);
    QFETCH(bool, topRecord);
    NimbTVViewModel &vm = *m_fx->vm;
    if (vm.stage()->primarySlot()->channelID() != std::optional<QUuid>(m_live.id) || !vm.stage()->primarySlot()->isPlaying()) {
        vm.stage()->tuneChannel(m_live.id);
        QTRY_VERIFY_WITH_TIMEOUT(vm.stage()->primarySlot()->isPlaying(), kPlayTimeoutMs);
    }
    vm.chrome()->setSidebarVisible(true);
    const QSize before = m_window->size();
    auto restore = qScopeGuard([this, before] { m_window->resize(before); });
    m_window->resize(windowWidth, before.height());
    QTRY_COMPARE(m_window->width(), windowWidth);
    hoverStage();
    settle();
    QQuickItem *trailing = shown(u"controlRowTrailing"_s);
    QQuickItem *play = shown(u"playPauseButton"_s);
    QVERIFY(trailing && play && shown(u"muteButton"_s) && shown(u"channelUpButton"_s)
            && shown(u"fullscreenButton"_s));
    if (windowWidth == 800)
        QVERIFY(m_window->grabWindow().save(QDir(NimbTestEnvironment::screenshotDir()).filePath(u"bar-800.png"_s)));
    // No two shown controls of the row share a point, and all lie on the bar.
    QList<QRectF> controls;
    for (QQuickItem *half : {play->parentItem(), trailing})
        for (QQuickItem *child : half->childItems())
            if (child->isVisible() && child->width() > 0)
                controls.append(child->mapRectToScene(QRectF(0, 0, child->width(), child->height())));
    const QRectF bar = trailing->parentItem()->mapRectToScene(
        QRectF(0, 0, trailing->parentItem()->width(), trailing->parentItem()->height()));
    for (qsizetype i = 0; i < controls.size(); ++i) {
        QVERIFY2(controls[i].left() >= bar.left() - 0.5 && controls[i].right() <= bar.right() + 0.5,
                 qPrintable(u"control at %1..%2 outside the bar %3..%4"_s.arg(controls[i].left())
                                .arg(controls[i].right()).arg(bar.left()).arg(bar.right())));
        for (qsizetype j = i + 1; j < controls.size(); ++j)
            QVERIFY2(!controls[i].intersects(controls[j]),
                     qPrintable(u"controls at %1..%2 and %3..%4 overlap (bar %5..%6)"_s.arg(controls[i].left())
                                    .arg(controls[i].right()).arg(controls[j].left()).arg(controls[j].right())
                                    .arg(bar.left()).arg(bar.right())));
    }
    // The rightmost shown control of the leading half ends before the trailing half starts.
    qreal leadingEnd = 0;
    for (QQuickItem *child : play->parentItem()->childItems())
        if (child->isVisible())
            leadingEnd = std::max(leadingEnd, child->mapToScene(QPointF(child->width(), 0)).x());
    QVERIFY2(leadingEnd <= trailing->mapToScene(QPointF(0, 0)).x(),
             qPrintable(u"%1 > %2"_s.arg(leadingEnd).arg(trailing->mapToScene(QPointF(0, 0)).x())));
    QCOMPARE(!!shown(u"likeButton"_s), programGroup);
    QCOMPARE(!!shown(u"nextProgramButton"_s), programGroup);
    QCOMPARE(!!shown(u"volumeSlider"_s), volumeSlider);

    // What steps aside is in the "more" menu, and acts from there.
    QCOMPARE(!!shown(u"moreControlsButton"_s), !programGroup);
    if (!programGroup) {
        QQuickItem *more = shown(u"moreControlsButton"_s);
        QVERIFY(more->mapToScene(QPointF(more->width(), 0)).x() <= trailing->mapToScene(QPointF(0, 0)).x());
        click(more);
        QTRY_VERIFY(shown(u"moreLike"_s));
        for (const QString &entry : {u"moreLastChannel"_s, u"morePreviousProgram"_s, u"moreNextProgram"_s,
                                     u"moreDislike"_s})
            QVERIFY2(shown(entry), qPrintable(entry));
        QCOMPARE(!!shown(u"moreVolumeSlider"_s), !volumeSlider);
        // A tool button is on the bar or in the menu, never gone.
        for (const QString &tool : {u"notebookButton"_s, u"digestButton"_s, u"captureButton"_s})
            QVERIFY2(!!shown(tool) != !!shown(u"moreTool_"_s + tool), qPrintable(tool));
        if (windowWidth == 800) {
            QVERIFY(m_window->grabWindow().save(
                QDir(NimbTestEnvironment::screenshotDir()).filePath(u"bar-800-more-menu.png"_s)));
            // A tool in the menu acts as its button.
            QQuickItem *digestEntry = shown(u"moreTool_digestButton"_s);
            QVERIFY(digestEntry);
            QQuickItem *digestButton = ViewsTestSupport::itemNamed(m_window, "digestButton");
            QVERIFY(!digestButton->isVisible());
            QSignalSpy digestClicked(digestButton, SIGNAL(clicked()));
            click(digestEntry);
            QTRY_COMPARE(digestClicked.size(), 1);
            QTRY_VERIFY(!shown(u"moreTool_digestButton"_s));
            click(shown(u"moreControlsButton"_s));
            QTRY_VERIFY(shown(u"moreLike"_s));
        }
        if (windowWidth == 1180)
            QVERIFY(m_window->grabWindow().save(
                QDir(NimbTestEnvironment::screenshotDir()).filePath(u"bar-more-menu.png"_s)));
        const bool liked = vm.stage()->property("isActiveProgramFavorite").toBool();
        click(shown(u"moreLike"_s));
        QTRY_COMPARE(vm.stage()->property("isActiveProgramFavorite").toBool(), !liked);
        QTRY_VERIFY(!shown(u"moreLike"_s)); // a chosen entry closes the menu
        click(shown(u"moreControlsButton"_s));
        QTRY_VERIFY(shown(u"moreLike"_s));
        click(shown(u"moreLike"_s));
        QTRY_COMPARE(vm.stage()->property("isActiveProgramFavorite").toBool(), liked);
    }

    // The top bar likewise: its trailing controls start after the profile menu.
    QCOMPARE(!!shown(u"topBarRecordButton"_s), topRecord);
    QQuickItem *profile = shown(u"profileMenuButton"_s);
    QQuickItem *topTrailing = shown(u"trailingControls"_s);
    QVERIFY(profile && topTrailing);
    QVERIFY(profile->mapToScene(QPointF(profile->width(), 0)).x() <= topTrailing->mapToScene(QPointF(0, 0)).x());
    if (windowWidth == 1000)
        QVERIFY(m_window->grabWindow().save(QDir(NimbTestEnvironment::screenshotDir()).filePath(u"bar-narrow.png"_s)));
}

#include "tst_bottom_bar.moc"
