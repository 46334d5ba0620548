// The channel banner under Xvfb in the real main window, on the real view
// model over a temporary library: a world channel playing its third of four
// mirrors shows its dial number from the filtered list, its logo's address
// on a loopback server, its flag, quality and "3/4", and its country or guide
// line; a channel without dial or mirrors shows neither; the heart and Pin
// buttons change the library (a second Pin adds no copy). A profile channel
// shows its number, live or restart badge, the programme or the tuning text,
// the chapter or the next programme, in both languages, follows a tune as it
// finishes, sits at the stage's inset above its bottom and hides with the flag and in the
// mini-TV. Any QML warning fails the test.
//
// Keeps banner-world.png and banner-profile.png in the screenshot folder.

#include "../ViewModel/ViewModelOpsFixture.h"
#include "TVStageController.h"
#include "BroadcastBannerUIState.h"
#include "MainViewTestSupport.h"
#include "NimbLoopbackHttpServer.h"
#include "NimbTVViews.h"
#include "NimbTestEnvironment.h"
#include "TVChromeUIState.h"
#include "TVServicesController.h"
#include "TVVideoSurface.h"
#include "TVWorldController.h"
#include "ViewsTestSupport.h"
#include "WorldIPTVChannelSelection.h"
#include "WorldIPTVCountry.h"
#include "XMLTVGuide.h"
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

namespace {

WorldIPTVChannel world(const QString &id, const QString &name, const QString &country,
                       const QList<std::optional<QString>> &qualities, const std::optional<QString> &logo = {})
{
    QList<WorldIPTVStream> streams;
    for (qsizetype i = 0; i < qualities.size(); ++i) {
        WorldIPTVStream s;
        s.url = u"http://127.0.0.1:9/%1/%2.m3u8"_s.arg(id).arg(i);
        s.quality = qualities.at(i);
        streams << s;
    }
    return WorldIPTVChannel::make(id, name, {}, country, {u"news"_s}, std::nullopt, logo, streams, std::nullopt,
                                  std::nullopt, std::nullopt, false, std::nullopt, std::optional<qint64>(4));
}

} // namespace

class TestBroadcastBanner : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void badgeTexts_data();
    void badgeTexts();
    void worldDialNumber_data();
    void worldDialNumber();

    void worldChannelShowsDialLogoAndMirrorCounter();
    void worldChannelWithoutDialOrMirrors();
    void worldSecondLineIsTheGuideOrThePlace();
    void worldHeartAndPinChangeTheLibrary();
    void profileBannerStates_data();
    void profileBannerStates();
    void profileBannerFollowsTheTune();
    void profileBannerShowsTheGuideProgramme();
    void singleStageShowsTheLoadingCard();

private:
    QQuickItem *shown(const QString &name) const { return MainViewTestSupport::shown(m_window->contentItem(), name); }
    QString text(const QString &name) const
    {
        QQuickItem *item = shown(name);
        return item ? item->property("text").toString() : u"<hidden %1>"_s.arg(name);
    }
    BroadcastBannerUIState *banner() const;
    void showWorld(const WorldIPTVChannel &channel, int streamIndex);
    void shoot(const QString &file);

    std::unique_ptr<NimbLoopbackHttpServer> m_server;
    std::unique_ptr<TVVideoSurface> m_surface;
    std::unique_ptr<ops::Fixture> m_fx;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
    QList<TVChannel> m_channels;
    WorldIPTVChannel m_third;
};

void TestBroadcastBanner::initTestCase()
{
    ViewsTestSupport::QmlWarningRecorder::install();
    NimbLanguage::setCurrent(NimbLanguage::en);
    m_server = std::make_unique<NimbLoopbackHttpServer>();
    QVERIFY(m_server->listen());
    // The logo address answers without a picture: a decoded logo handed
    // through the thumbnail provider corrupts the heap (the image cache's
    // result and the provider's response share it across threads), which
    // the cached thumbnail view's own rework is to fix.
    m_server->route(u"/logo.png"_s, NimbLoopbackHttpServer::Response::withStatus(404));

    // An IPTV channel (live) and an on-demand channel of three programmes.
    TVChannel onDemand = ops::channel(u"Documentary Hour"_s, TVChannelSourceKind::youtubeInterest,
                                      {ops::program(u"a"_s), ops::program(u"b"_s), ops::program(u"c"_s)});
    m_channels = {ops::channel(u"Arena Sports"_s), onDemand};
    m_surface = std::make_unique<TVVideoSurface>();
    m_fx = std::make_unique<ops::Fixture>(ops::library(m_channels, m_channels.first().id));
    m_channels = m_fx->channels(); // as numbered by the library
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_window = MainViewTestSupport::showMainView(*m_engine, m_fx->vm.get(), *m_surface, QSize(1000, 700));
    QVERIFY(m_window);

    m_third = world(u"tr.kanal3"_s, u"Kanal Üç"_s, u"TR"_s, {u"720p"_s, std::nullopt, u"1080p"_s, u"480p"_s},
                    m_server->url(u"/logo.png"_s).toString());
}

void TestBroadcastBanner::init()
{
    m_fx->vm->storeLanguage(NimbLanguage::en);
    m_fx->vm->stage()->setActiveWorldChannel(std::nullopt);
    m_fx->vm->stage()->setIsTuning(false);
    m_fx->vm->stage()->setCurrentChapter(std::nullopt);
    m_fx->vm->library()->setXmltvScheduleIndex({});
    m_fx->vm->chrome()->setOSDVisible(true);
}

void TestBroadcastBanner::cleanup()
{
    m_fx->vm->chrome()->setOSDVisible(false);
    QVERIFY2(ViewsTestSupport::QmlWarningRecorder::warnings().isEmpty(),
             qPrintable(ViewsTestSupport::QmlWarningRecorder::warnings().join(QLatin1Char('\n'))));
}

void TestBroadcastBanner::cleanupTestCase()
{
    m_engine.reset();
    if (m_fx)
        m_fx->tearDownViewModel();
    m_fx.reset();
    m_surface.reset();
    m_server.reset();
    ViewsTestSupport::QmlWarningRecorder::uninstall();
}

BroadcastBannerUIState *TestBroadcastBanner::banner() const
{
    QQuickItem *item = shown(u"channelBanner"_s);
    return item ? qobject_cast<BroadcastBannerUIState *>(item->property("banner").value<QObject *>()) : nullptr;
}

void TestBroadcastBanner::showWorld(const WorldIPTVChannel &channel, int streamIndex)
{
    m_fx->vm->stage()->setActiveWorldChannel(channel);
    m_fx->vm->stage()->setActiveWorldStreamIndex(streamIndex);
    m_fx->vm->chrome()->setOSDVisible(true);
    QTRY_VERIFY(shown(u"channelBanner"_s));
    QTRY_COMPARE(shown(u"channelBanner"_s)->opacity(), 1.0);
}

void TestBroadcastBanner::shoot(const QString &file)
{
    QTest::mouseMove(m_window, QPoint(300, 200)); // no tooltip over the banner
    QTest::qWait(50);
    MainViewTestSupport::settle(m_window);
    QVERIFY(m_window->grabWindow().save(QDir(NimbTestEnvironment::screenshotDir()).filePath(file)));
}

void TestBroadcastBanner::badgeTexts_data()
{
    QTest::addColumn<int>("number"); // -1: none
    QTest::addColumn<QString>("badge");
    QTest::addColumn<int>("playing");
    QTest::addColumn<int>("mirrors");
    QTest::addColumn<QString>("counter");
    QTest::newRow("one digit, four mirrors") << 7 << u"07"_s << 2 << 4 << u"3/4"_s;
    QTest::newRow("three digits, first of two") << 123 << u"123"_s << 0 << 2 << u"1/2"_s;
    QTest::newRow("no number, one mirror") << -1 << QString() << 0 << 1 << QString();
    QTest::newRow("no mirrors") << 10 << u"10"_s << 0 << 0 << QString();
}

void TestBroadcastBanner::badgeTexts()
{
    QFETCH(int, number);
    QFETCH(QString, badge);
    QFETCH(int, playing);
    QFETCH(int, mirrors);
    QFETCH(QString, counter);
    QCOMPARE(BroadcastBannerUIState::numberBadgeText(number < 0 ? std::nullopt : std::optional(number)), badge);
    QCOMPARE(BroadcastBannerUIState::streamCounterText(playing, mirrors), counter);
}

void TestBroadcastBanner::worldDialNumber_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("country");
    QTest::addColumn<bool>("inList");
    QTest::addColumn<int>("dial"); // -1: none
    // Third of the filtered list, whatever its country's lineup says.
    QTest::newRow("in the list") << u"ATV"_s << u"TR"_s << true << 3;
    QTest::newRow("lineup slot") << u"ATV"_s << u"TR"_s << false << 2;
    QTest::newRow("neither") << u"Qqq Nowhere"_s << u"TR"_s << false << -1;
    QTest::newRow("country without lineup") << u"ATV"_s << u"ZZ"_s << false << -1;
}

void TestBroadcastBanner::worldDialNumber()
{
    QFETCH(QString, name);
    QFETCH(QString, country);
    QFETCH(bool, inList);
    QFETCH(int, dial);
    const WorldIPTVChannel channel = world(u"x"_s, name, country, {std::nullopt});
    QList<WorldIPTVChannel> list = {world(u"a"_s, u"A"_s, u"DE"_s, {}), world(u"b"_s, u"B"_s, u"DE"_s, {})};
    if (inList)
        list << channel;
    list << world(u"d"_s, u"D"_s, u"DE"_s, {});
    QCOMPARE(BroadcastBannerUIState::worldDialNumber(channel, WorldIPTVChannelSelection(list)),
             dial < 0 ? std::nullopt : std::optional(dial));
}

void TestBroadcastBanner::worldChannelShowsDialLogoAndMirrorCounter()
{
    // The profile has an active channel too: the world channel wins.
    QVERIFY(m_fx->vm->stage()->activeChannelIndex().has_value());
    m_fx->vm->world()->setWorldCountriesByCode({{u"TR"_s, WorldIPTVCountry::make(u"TR"_s, u"Türkiye"_s, {}, {}, 40)}});
    m_fx->vm->world()->setWorldFilteredCache(WorldIPTVChannelSelection(
        {world(u"tr.1"_s, u"Bir"_s, u"TR"_s, {}), world(u"tr.2"_s, u"İki"_s, u"TR"_s, {}), m_third}));
    showWorld(m_third, 2);

    QCOMPARE(text(u"bannerBadge"_s), u"03"_s);
    QCOMPARE(text(u"bannerChannelName"_s), u"Kanal Üç"_s);
    QCOMPARE(text(u"bannerFlag"_s), WorldIPTVCountryHelper::flag(u"TR"_s));
    QCOMPARE(text(u"bannerStreamCounter"_s), u"3/4"_s);
    QVERIFY(shown(u"bannerQuality"_s));
    QCOMPARE(shown(u"bannerQuality"_s)->childItems().first()->property("text").toString(), u"1080p"_s);
    QVERIFY(shown(u"bannerLiveMark"_s));
    QCOMPARE(shown(u"bannerLiveMark"_s)->property("text").toString(), u"● LIVE"_s);
    QVERIFY(shown(u"bannerFavoriteButton"_s));
    QVERIFY(!shown(u"bannerSpinner"_s));
    // The logo view is asked for the channel's logo, fitted, with its symbol
    // in the cyan accent as the fallback.
    QQuickItem *logo = shown(u"bannerLogoImage"_s);
    QVERIFY(logo);
    QCOMPARE(logo->property("urlString").toString(), m_server->url(u"/logo.png"_s).toString());
    QCOMPARE(logo->property("fitMode").toString(), u"fitLogo"_s);
    QCOMPARE(logo->property("fallbackSymbol").toString(), m_third.symbolName());
    QCOMPARE(logo->property("accent").value<QColor>(), QColor(56, 232, 255));
    QTRY_VERIFY_WITH_TIMEOUT(m_server->requests().size() > 0, 10000);
    // The badge comes first, the logo after it.
    QVERIFY(shown(u"bannerBadge"_s)->mapToScene({0, 0}).x() < logo->mapToScene({0, 0}).x());
    shoot(u"banner-world.png"_s);

    // Another mirror: the counter and quality follow.
    m_fx->vm->stage()->setActiveWorldStreamIndex(0);
    QTRY_COMPARE(text(u"bannerStreamCounter"_s), u"1/4"_s);
    QCOMPARE(shown(u"bannerQuality"_s)->childItems().first()->property("text").toString(), u"720p"_s);
    // A mirror without a quality shows no quality badge.
    m_fx->vm->stage()->setActiveWorldStreamIndex(1);
    QTRY_COMPARE(text(u"bannerStreamCounter"_s), u"2/4"_s);
    QVERIFY(!shown(u"bannerQuality"_s));
}

void TestBroadcastBanner::worldChannelWithoutDialOrMirrors()
{
    m_fx->vm->world()->setWorldFilteredCache(WorldIPTVChannelSelection(QList<WorldIPTVChannel>{m_third}));
    showWorld(world(u"zz.q"_s, u"Qqq Nowhere"_s, u"TR"_s, {u"   "_s}), 0);
    QTRY_COMPARE(text(u"bannerChannelName"_s), u"Qqq Nowhere"_s);
    QVERIFY(!shown(u"bannerBadge"_s));
    QVERIFY(!shown(u"bannerStreamCounter"_s));
    QVERIFY(!shown(u"bannerQuality"_s)); // a blank quality is none
    QVERIFY(shown(u"bannerLiveMark"_s));
    // The logo is the first item of the row.
    QQuickItem *logo = shown(u"bannerLogo"_s);
    QVERIFY(logo);
    QTRY_COMPARE(logo->mapToItem(shown(u"channelBanner"_s), {0, 0}).x(), 14.0);
}

void TestBroadcastBanner::worldSecondLineIsTheGuideOrThePlace()
{
    m_fx->vm->world()->setWorldCountriesByCode({{u"TR"_s, WorldIPTVCountry::make(u"TR"_s, u"Türkiye"_s, {}, {}, 40)}});
    showWorld(m_third, 0);
    const QString flag = WorldIPTVCountryHelper::flag(u"TR"_s);
    const QString place = flag + u' ' + WorldIPTVCountryHelper::localizedName(u"TR"_s, u"Türkiye"_s, NimbLanguage::en)
        + u" · "_s + WorldIPTVCategory::localizedName(u"news"_s, std::nullopt, NimbLanguage::en);
    QTRY_COMPARE(text(u"bannerProgramTitle"_s), place);
    QVERIFY(!banner()->detailIsGuide());

    // A country the catalog does not list reads as its code.
    showWorld(world(u"xx.1"_s, u"Far Away"_s, u"XQ"_s, {std::nullopt}), 0);
    QTRY_VERIFY(text(u"bannerProgramTitle"_s).contains(u" XQ · "_s));

    // With the guide's programme on now, that programme instead.
    showWorld(m_third, 0);
    const QDateTime now = QDateTime::currentDateTime();
    const XMLTVProgramEntry onNow(m_third.id, u"Evening News"_s, {}, now.addSecs(-600), now.addSecs(1200));
    m_fx->vm->library()->setXmltvScheduleIndex({{m_third.id, {onNow}}});
    QTRY_COMPARE(text(u"bannerProgramTitle"_s), onNow.formattedTimeRange() + u" · Evening News"_s);
    QVERIFY(banner()->detailIsGuide());
}

void TestBroadcastBanner::worldHeartAndPinChangeTheLibrary()
{
    showWorld(m_third, 0);
    QVERIFY(!m_fx->vm->world()->worldFavoriteChannelIDs().contains(m_third.id));
    MainViewTestSupport::click(m_window, shown(u"bannerFavoriteButton"_s));
    QTRY_VERIFY(m_fx->vm->world()->worldFavoriteChannelIDs().contains(m_third.id));
    QTRY_COMPARE(shown(u"bannerFavoriteSymbol"_s)->property("name").toString(), u"heart.fill"_s);

    const qsizetype before = m_fx->channels().size();
    QCOMPARE(text(u"bannerPinText"_s), u"Pin"_s);
    MainViewTestSupport::click(m_window, shown(u"bannerPinButton"_s));
    QTRY_COMPARE(m_fx->channels().size(), before + 1);
    QTRY_COMPARE(text(u"bannerPinText"_s), u"Pinned"_s);
    // The world channel keeps playing: pinning does not tune.
    QCOMPARE(m_fx->vm->stage()->activeWorldChannel()->id, m_third.id);
    // Again: the view model only says so; no second copy.
    m_fx->shownToasts.clear();
    MainViewTestSupport::click(m_window, shown(u"bannerPinButton"_s));
    QTRY_VERIFY(!m_fx->shownToasts.isEmpty());
    QCOMPARE(m_fx->channels().size(), before + 1);
    m_fx->vm->storeLanguage(NimbLanguage::tr);
    QTRY_COMPARE(text(u"bannerPinText"_s), u"Eklendi"_s);

    // Put back for the other tests.
    MainViewTestSupport::click(m_window, shown(u"bannerFavoriteButton"_s));
    QTRY_VERIFY(!m_fx->vm->world()->worldFavoriteChannelIDs().contains(m_third.id));
    m_fx->vm->library()->removeChannel(m_fx->channels().last().id);
    QTRY_COMPARE(m_fx->channels().size(), before);
}

void TestBroadcastBanner::profileBannerStates_data()
{
    QTest::addColumn<int>("channel"); // 1: live IPTV, 2: on demand with three programmes
    QTest::addColumn<bool>("liveLikeSync");
    QTest::addColumn<QString>("chapter");
    QTest::addColumn<bool>("turkish");
    QTest::addColumn<QString>("live");    // the live badge; empty: none
    QTest::addColumn<QString>("restart"); // the restart button; empty: none
    QTest::addColumn<QString>("programme");
    QTest::addColumn<QString>("upNext"); // empty: no such line
    QTest::newRow("live channel") << 1 << true << QString() << false << u"● LIVE"_s << QString()
                                  << u"Tuning broadcast..."_s << QString();
    QTest::newRow("live channel, Turkish") << 1 << false << QString() << true << u"● CANLI"_s << QString()
                                           << u"Yayın ayarlanıyor..."_s << QString();
    QTest::newRow("on demand, live-like sync") << 2 << true << QString() << false << QString() << u"Restart 00:00"_s
                                               << u"Programme a"_s << u"Up Next: Programme b"_s;
    QTest::newRow("on demand, Turkish") << 2 << true << QString() << true << QString() << u"Baştan İzle"_s
                                        << u"Programme a"_s << u"Sıradaki: Programme b"_s;
    QTest::newRow("on demand without sync") << 2 << false << QString() << false << QString() << QString()
                                            << u"Programme a"_s << u"Up Next: Programme b"_s;
    QTest::newRow("chapter before the next programme") << 2 << false << u"Opening Titles"_s << false << QString()
                                                       << QString() << u"Programme a"_s << QString();
}

void TestBroadcastBanner::profileBannerStates()
{
    QFETCH(int, channel);
    QFETCH(bool, liveLikeSync);
    QFETCH(QString, chapter);
    QFETCH(bool, turkish);
    QFETCH(QString, live);
    QFETCH(QString, restart);
    QFETCH(QString, programme);
    QFETCH(QString, upNext);

    QList<TVProfile> profiles = m_fx->vm->library()->profiles();
    profiles.first().activeChannelID = m_channels.at(channel - 1).id;
    m_fx->vm->library()->setProfiles(profiles);
    TVComfortSettings settings = m_fx->vm->services()->settings();
    settings.liveLikeSyncEnabled = liveLikeSync;
    m_fx->vm->services()->setSettings(settings);
    if (!chapter.isEmpty())
        m_fx->vm->stage()->setCurrentChapter(TVChapter{QUuid::createUuid(), chapter, 0, 60});
    m_fx->vm->storeLanguage(turkish ? NimbLanguage::tr : NimbLanguage::en);

    QTRY_VERIFY(shown(u"channelBanner"_s));
    QTRY_COMPARE(text(u"bannerChannelName"_s), m_channels.at(channel - 1).name);
    QCOMPARE(text(u"bannerBadge"_s), u"%1"_s.arg(channel, 2, 10, QLatin1Char('0')));
    QTRY_COMPARE(text(u"bannerProgramTitle"_s), programme);
    QCOMPARE(shown(u"bannerLiveMark"_s) ? shown(u"bannerLiveMark"_s)->property("text").toString() : QString(), live);
    QCOMPARE(shown(u"bannerRestartButton"_s) ? banner()->restartText() : QString(), restart);
    QCOMPARE(shown(u"bannerUpNext"_s) ? text(u"bannerUpNext"_s) : QString(), upNext);
    QCOMPARE(shown(u"bannerChapter"_s) ? text(u"bannerChapterText"_s) : QString(), chapter);
    // World-only parts stay away from a profile channel.
    QVERIFY(!shown(u"bannerFavoriteButton"_s));
    QVERIFY(!shown(u"bannerStreamCounter"_s));
}

// A tune in progress: the spinner and the tuning text until the programme is
// known; the banner sits above the stage's bottom and hides with its flag and
// in the mini-TV.
void TestBroadcastBanner::profileBannerFollowsTheTune()
{
    QList<TVProfile> profiles = m_fx->vm->library()->profiles();
    profiles.first().activeChannelID = m_channels.at(1).id;
    m_fx->vm->library()->setProfiles(profiles);
    m_fx->vm->stage()->setIsTuning(true);
    m_fx->vm->chrome()->setSleepTimer(SleepTimerPreset::endOfProgram);
    QTRY_VERIFY(shown(u"bannerSpinner"_s));
    QCOMPARE(text(u"bannerProgramTitle"_s), u"Programme a"_s);
    QVERIFY(shown(u"bannerSleepBadge"_s));
    QCOMPARE(banner()->sleepText(), u"End"_s);
    shoot(u"banner-profile.png"_s);
    m_fx->vm->chrome()->setSleepTimer(SleepTimerPreset::off);
    QTRY_VERIFY(!shown(u"bannerSleepBadge"_s));
    m_fx->vm->stage()->setIsTuning(false);
    QTRY_VERIFY(!shown(u"bannerSpinner"_s));

    // An empty profile (nothing to name): no empty box, even with the flag up.
    QList<TVProfile> emptied = profiles;
    emptied.first().channels.clear();
    emptied.first().activeChannelID = std::nullopt;
    m_fx->vm->library()->setProfiles(emptied);
    QTRY_VERIFY(!shown(u"channelBanner"_s));
    m_fx->vm->library()->setProfiles(profiles);
    QTRY_VERIFY(shown(u"channelBanner"_s));

    // Sits at the stage's banner inset above its bottom edge, at least 22 points.
    QQuickItem *bannerItem = shown(u"channelBanner"_s);
    QQuickItem *stage = shown(u"broadcastStage"_s);
    QVERIFY(stage);
    const qreal inset = stage->property("osdBottomInset").toReal();
    QVERIFY(inset >= 22);
    QTRY_COMPARE(bannerItem->y() + bannerItem->height(), stage->height() - inset);

    m_fx->vm->setIsCompactMiniTV(true);
    QTRY_VERIFY(!shown(u"channelBanner"_s));
    m_fx->vm->setIsCompactMiniTV(false);
    QTRY_VERIFY(shown(u"channelBanner"_s));
    m_fx->vm->chrome()->setOSDVisible(false);
    QTRY_VERIFY(!shown(u"channelBanner"_s));
}

// A live stream's own programme carries the channel's name: with a guide
// entry for now, the banner says what is on.
void TestBroadcastBanner::profileBannerShowsTheGuideProgramme()
{
    const QList<TVProfile> before = m_fx->vm->library()->profiles();
    QList<TVProfile> profiles = before;
    profiles.first().activeChannelID = m_channels.at(0).id;
    TVProgram own;
    own.id = u"own"_s;
    own.title = m_channels.at(0).name; // as a playlist names it
    own.isLive = true;
    profiles.first().channels[0].programs = {TVProgram::make(own)};
    m_fx->vm->library()->setProfiles(profiles);
    QTRY_COMPARE(text(u"bannerProgramTitle"_s), m_channels.at(0).name);
    QVERIFY(!banner()->detailIsGuide());

    const QDateTime now = QDateTime::currentDateTime();
    const XMLTVProgramEntry onNow(u"arena"_s, u"Show 5-6"_s, {}, now.addSecs(-600), now.addSecs(1800));
    m_fx->vm->library()->setXmltvScheduleIndex({{XMLTVParser::normalizeKey(m_channels.at(0).name), {onNow}}});
    QTRY_COMPARE(text(u"bannerProgramTitle"_s), onNow.formattedTimeRange() + u" · Show 5-6"_s);
    QVERIFY(banner()->detailIsGuide());
    QCOMPARE(text(u"bannerChannelName"_s), m_channels.at(0).name);
    shoot(u"banner-profile-guide.png"_s);

    // A guide without an entry for now: the programme again.
    const XMLTVProgramEntry later(u"arena"_s, u"Show 7-8"_s, {}, now.addSecs(3600), now.addSecs(7200));
    m_fx->vm->library()->setXmltvScheduleIndex({{XMLTVParser::normalizeKey(m_channels.at(0).name), {later}}});
    QTRY_COMPARE(text(u"bannerProgramTitle"_s), m_channels.at(0).name);
    m_fx->vm->library()->setXmltvScheduleIndex({});
    m_fx->vm->library()->setProfiles(before);
}

// While a channel tunes (or the picture buffers) the single stage shows a
// spinner; once the banner is gone the card names what is coming: the
// profile channel as "CH 01 · name", a world channel as flag and name.
void TestBroadcastBanner::singleStageShowsTheLoadingCard()
{
    QList<TVProfile> profiles = m_fx->vm->library()->profiles();
    profiles.first().activeChannelID = m_channels.at(0).id;
    m_fx->vm->library()->setProfiles(profiles);
    QCOMPARE(m_fx->vm->multiview()->multiviewLayout(), MultiviewLayout::single);
    QVERIFY(!shown(u"singleLoadingCard"_s));

    m_fx->vm->stage()->setIsTuning(true);
    QTRY_VERIFY(shown(u"singleLoadingCard"_s));
    QTRY_VERIFY(shown(u"channelBanner"_s));
    QVERIFY(!shown(u"singleLoadingLabel"_s)); // the banner names the channel
    shoot(u"loading-card-under-banner.png"_s);

    m_fx->vm->chrome()->setOSDVisible(false);
    QTRY_VERIFY(!shown(u"channelBanner"_s));
    QTRY_COMPARE(text(u"singleLoadingLabel"_s), u"CH 01 · "_s + m_channels.at(0).name);
    QQuickItem *card = shown(u"singleLoadingCard"_s);
    QQuickItem *stage = shown(u"broadcastStage"_s);
    const QPointF centre = card->mapToItem(stage, QPointF(card->width() / 2, card->height() / 2));
    QVERIFY(qAbs(centre.x() - stage->width() / 2) < 1);
    QVERIFY(qAbs(centre.y() - stage->height() / 2) < 1);
    shoot(u"loading-card.png"_s);

    // A world channel wins over the profile channel.
    m_fx->vm->stage()->setActiveWorldChannel(m_third);
    QTRY_COMPARE(text(u"singleLoadingLabel"_s), WorldIPTVCountryHelper::flag(u"TR"_s) + u" Kanal Üç"_s);
    m_fx->vm->stage()->setActiveWorldChannel(std::nullopt);

    // Tuned and not buffering: no card.
    m_fx->vm->stage()->setIsTuning(false);
    QTRY_VERIFY(!shown(u"singleLoadingCard"_s));
}

NIMB_TEST_GUI_MAIN(TestBroadcastBanner)
#include "tst_broadcast_banner.moc"
