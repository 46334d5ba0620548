// The sidebar's advanced cards under Xvfb on the real view model over a
// temporary library. In the main window's channel list: the IPTV groups chips
// narrowing the list, the health check over three loopback channels (one
// answers, one refuses the connection, one never answers) with the rows' dots,
// the clean button's count, the purge and its undo; a quad mosaic wall saved
// from the name field, launched and deleted. In a small host window: the
// schedule card composing rules (09 : 00, the profile picker and its
// fallback, radio mode, switch and delete) and the pack card, and the
// auto-zap pills with their countdown badge, the second-screen button and the
// gamepad line. Any QML warning fails the test.
//
// Keeps sidebar-cards-mylist.png, sidebar-cards-packs.png and
// sidebar-cards-settings.png in the screenshot folder.

#include "../ViewModel/ViewModelOpsFixture.h"
#include "TVStageController.h"
#include "MainViewTestSupport.h"
#include "NimbClosedPort.h"
#include "NimbLoopbackHttpServer.h"
#include "NimbTVViews.h"
#include "NimbTestEnvironment.h"
#include "PlaybackFixtures.h"
#include "TVChromeUIState.h"
#include "TVServicesController.h"
#include "TVVideoSurface.h"
#include "ViewsTestSupport.h"
#include "TVMultiviewController.h"
#include "TVLibraryController.h"

#include <NimbTestMain.h>

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTcpServer>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
namespace mv = MainViewTestSupport;

namespace {

// Sets the group after the channel is built, since the fixture's builder is not given one. The
// kind defaults to an IPTV stream, which is what the health check probes.
TVChannel grouped(const QString &name, const QString &url, const QString &group,
                  TVChannelSourceKind kind = TVChannelSourceKind::iptvStream)
{
    TVChannel c = ops::channel(name, kind, {}, url);
    c.categoryGroup = group;
    return c;
}

// Both cards of the packs and settings tabs side by side, on the sidebar's colours.
const char *const kCardHost = R"(
import QtQuick
import NimbKit
import NimbTV

Window {
    visible: true
    width: 2 * 374
    height: 720
    color: Qt.rgba(22 / 255, 30 / 255, 70 / 255, 1)
    ScheduleAndBundleCardsView {
        objectName: "scheduleHost"
        x: 13; y: 13; width: 348
        viewModel: vm
    }
    AutoZapGamepadSecondScreenCard {
        objectName: "autoZapHost"
        x: 374 + 13; y: 13; width: 348
        viewModel: vm
    }
}
)";

} // namespace

// All tests share one view model, one library and one main window, and Qt Test runs them in the
// order they are declared. Each test therefore puts back what later ones read: English texts, no
// group filter, a single layout and the home profile. Saved mosaics, added profiles and rules do
// stay behind, so a new test should not assume an untouched library.
class TestSidebarCards : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before the tests, while cleanup runs after every test and cleanupTestCase once at
    // the end, even when this one fails or skips.
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void groupChipsNarrowTheList();
    void quadMosaicSavedLaunchedAndDeleted();
    void healthCheckMarksCleansAndUndoes();
    void scheduleCardComposesRules();
    void autoZapSecondScreenAndGamepad();

private:
    QQuickItem *sidebarRoot() const { return m_window->contentItem(); }
    QList<QQuickItem *> shownItems(const QString &name) const { return mv::shownItems(sidebarRoot(), name); }
    // Gives null when nothing visible has that name, so the tests use it for "is not shown" as
    // well. A null root means the whole main window, so the search is not narrowed when the item
    // meant as root was not found.
    QQuickItem *shown(const QString &name, QQuickItem *root = nullptr) const
    {
        return mv::shown(root ? root : sidebarRoot(), name);
    }
    // Hands the sidebar's scroll item along with the target, since the main window's cards sit
    // inside a scrolling list. The host window's cards do not, so clickHosted passes none.
    void click(QQuickItem *target) { mv::click(m_window, target, ViewsTestSupport::itemNamed(m_window, "sidebarScroll")); }
    QQuickItem *chip(const QString &title) const;
    QQuickItem *rowNamed(const QString &channelName) const;
    QQuickWindow *openCardHost();
    QQuickItem *hosted(const QString &name, const char *host) const;
    void clickHosted(QQuickItem *target) { mv::click(m_host, target); }
    void shoot(QQuickWindow *window, const QString &file, QQuickItem *part = nullptr);

    // Members are destroyed in reverse order, so the server and the media folder outlive the view
    // model and the windows that may still be reading from them.
    NimbLoopbackHttpServer m_server;
    QTemporaryDir m_media;
    QList<TVChannel> m_seeded;
    std::unique_ptr<TVVideoSurface> m_surface;
    std::unique_ptr<ops::Fixture> m_fx;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    std::unique_ptr<QQmlApplicationEngine> m_hostEngine;
    // Plain pointers that the tests do not delete. The windows go away with their engines, so
    // neither pointer may be used after those are reset.
    QQuickWindow *m_window = nullptr;
    QQuickWindow *m_host = nullptr;
};

// Matches the visible title, which is translated: after a switch to Turkish the "All" chip is
// found as "Tümü" and no longer as "All".
QQuickItem *TestSidebarCards::chip(const QString &title) const
{
    for (QQuickItem *c : shownItems(u"iptvGroupChip"_s))
        if (c->property("title").toString() == title)
            return c;
    return nullptr;
}

// Looks among the visible rows only, so a channel hidden by the group filter gives null even
// though the library still has it.
QQuickItem *TestSidebarCards::rowNamed(const QString &channelName) const
{
    for (QQuickItem *row : shownItems(u"sidebarChannelRow"_s))
        if (row->property("name").toString() == channelName)
            return row;
    return nullptr;
}

// Saves a window, or one part of it with a margin of 13 around it. In the host window a card at x
// 13 with width 348 becomes the strip from 0 to 374, exactly one of the two columns.
void TestSidebarCards::shoot(QQuickWindow *window, const QString &file, QQuickItem *part)
{
    // Settled before the grab, so that the picture shows the state the test has just reached.
    mv::settle(window);
    QImage image = window->grabWindow();
    if (part) {
        const QRectF r = part->mapRectToScene(QRectF(0, 0, part->width(), part->height())).adjusted(-13, -13, 13, 13);
        // The margin can reach past the window's edge; cutting it to the image keeps copy() from
        // padding the picture with empty pixels.
        image = image.copy(r.toAlignedRect().intersected(image.rect()));
    }
    // A failed QVERIFY returns from this helper only: the test is marked as failed, but its
    // remaining steps still run.
    QVERIFY(image.save(QDir(NimbTestEnvironment::screenshotDir()).filePath(file)));
}

void TestSidebarCards::initTestCase()
{
    // Installed before any engine exists, so that warnings raised while the QML loads are recorded
    // too.
    ViewsTestSupport::QmlWarningRecorder::install();
    NimbLanguage::setCurrent(NimbLanguage::en);
    // The stream that answers is produced with ffmpeg, so without it the health check would have
    // no healthy channel to find.
    if (PlaybackFixtures::ffmpegPath().isEmpty())
        NIMB_SKIP_MISSING("ffmpeg is not installed");

    // One stream that answers, one address whose port refuses, one that never answers.
    QVERIFY(m_media.isValid());
    QVERIFY(PlaybackFixtures::makeVodHLS(m_media.path(), 30, 2, u"320x180"_s));
    QVERIFY(m_server.listen());
    PlaybackFixtures::serveFolder(m_server, u"live"_s, m_media.path(), 20);
    // The generated playlist is served a second time under a name of its own. It stays below
    // /live/, so relative segment names in it resolve to the folder served above.
    QFile playlist(m_media.filePath(u"index.m3u8"_s));
    QVERIFY(playlist.open(QIODevice::ReadOnly));
    m_server.route(u"/live/ok.m3u8"_s,
                   NimbLoopbackHttpServer::Response::ok(playlist.readAll(), "application/vnd.apple.mpegurl"));
    NimbLoopbackHttpServer::Response silent;
    // The connection is accepted but no reply follows, so the probe has to wait for its time
    // limit. That is a different path from the closed port, where the connection fails at once.
    silent.neverAnswer = true;
    m_server.route(u"/hang.m3u8"_s, silent);
    const quint16 closedPort = nimbClosedLoopbackPort();
    // The tests rely on this order and these groups. Two channels in "News" and one in "Sports"
    // make three chips together with "All". The last channel has neither group nor address: it
    // fills a row and a mosaic slot, but the health check must leave it out.
    m_seeded = {grouped(u"Answering"_s, m_server.url(u"/live/ok.m3u8"_s).toString(), u"News"_s),
                grouped(u"Refused"_s, u"http://127.0.0.1:%1/gone.m3u8"_s.arg(closedPort), u"Sports"_s),
                grouped(u"Hanging"_s, m_server.url(u"/hang.m3u8"_s).toString(), u"News"_s),
                grouped(u"talk shows"_s, QString(), QString(), TVChannelSourceKind::youtubeInterest)};

    // The surface and the view model are made before the engine, because the main view is built on
    // both.
    m_surface = std::make_unique<TVVideoSurface>();
    m_fx = std::make_unique<ops::Fixture>(ops::library(m_seeded));
    m_fx->vm->storeLanguage(NimbLanguage::en);
    // The cards under test are reachable only with the sidebar visible, the channels tab selected
    // and the list set to the user's own channels, so all three are set before the window opens.
    m_fx->vm->chrome()->setSidebarVisible(true);
    m_fx->vm->setSelectedSidebarTabQml(u"channels"_s);
    m_fx->vm->setChannelsViewScopeQml(u"myList"_s);
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_window = mv::showMainView(*m_engine, m_fx->vm.get(), *m_surface, QSize(1180, 1000));
    QVERIFY(m_window);
}

void TestSidebarCards::cleanup()
{
    // Checked after every test, so a warning is reported close to the test that raised it. The
    // recorded texts become the failure message.
    QVERIFY2(ViewsTestSupport::QmlWarningRecorder::warnings().isEmpty(),
             qPrintable(ViewsTestSupport::QmlWarningRecorder::warnings().join(QLatin1Char('\n'))));
}

void TestSidebarCards::cleanupTestCase()
{
    // The engines go first, because their QML items still refer to the view model and the surface.
    // Resetting those earlier would leave live bindings pointing at deleted objects.
    m_hostEngine.reset();
    m_engine.reset();
    // The fixture is missing when initTestCase stopped early, for instance without ffmpeg.
    if (m_fx)
        m_fx->tearDownViewModel();
    m_fx.reset();
    m_surface.reset();
    ViewsTestSupport::QmlWarningRecorder::uninstall();
}

void TestSidebarCards::groupChipsNarrowTheList()
{
    // The items are created by QML and may appear only after the event loop has run, so the first
    // checks poll and the ones behind them can compare directly.
    QTRY_VERIFY(shown(u"iptvHealthCard"_s));
    QTRY_COMPARE(shownItems(u"iptvGroupChip"_s).size(), 3);
    QStringList titles;
    for (QQuickItem *c : shownItems(u"iptvGroupChip"_s))
        titles << c->property("title").toString();
    // "All" comes first, followed by the groups. "News" appears once although two channels carry
    // it.
    QCOMPARE(titles, (QStringList{u"All"_s, u"News"_s, u"Sports"_s}));
    QVERIFY(chip(u"All"_s)->property("isSelected").toBool());
    // Without a filter the channel that has no group is listed too.
    QCOMPARE(shownItems(u"sidebarChannelRow"_s).size(), 4);

    click(chip(u"News"_s));
    // Three things must agree after a tap: the stored selection, the filtered rows ("Answering"
    // and "Hanging") and the highlighted chip.
    QTRY_COMPARE(m_fx->vm->selectedCategoryGroup(), std::optional<QString>(u"News"_s));
    QTRY_COMPARE(shownItems(u"sidebarChannelRow"_s).size(), 2);
    QVERIFY(chip(u"News"_s)->property("isSelected").toBool());
    QVERIFY(!chip(u"All"_s)->property("isSelected").toBool());
    // Tapping the selected chip again keeps it.
    click(chip(u"News"_s));
    // The chip is looked up again on each use, since a change of selection may rebuild the chips.
    QTRY_VERIFY(chip(u"News"_s)->property("isSelected").toBool());
    QCOMPARE(m_fx->vm->selectedCategoryGroup(), std::optional<QString>(u"News"_s));

    // A group the profile does not have narrows nothing and highlights "All".
    m_fx->vm->setSelectedCategoryGroup(u"Kids"_s);
    // No chip offers "Kids", so the view model is given it directly. All four rows must return; a
    // plain filter would leave the list empty.
    QTRY_COMPARE(shownItems(u"sidebarChannelRow"_s).size(), 4);
    QTRY_VERIFY(chip(u"All"_s)->property("isSelected").toBool());
    QVERIFY(!chip(u"News"_s)->property("isSelected").toBool());

    // Picking a real group after the unknown one narrows the list again, here to "Refused" alone.
    click(chip(u"Sports"_s));
    QTRY_COMPARE(shownItems(u"sidebarChannelRow"_s).size(), 1);
    click(chip(u"All"_s));
    // "All" is stored as an empty optional. Ending on it matters, because the health check test
    // finds its rows by name and needs all four visible.
    QTRY_COMPARE(m_fx->vm->selectedCategoryGroup(), std::nullopt);
    QTRY_COMPARE(shownItems(u"sidebarChannelRow"_s).size(), 4);
    m_fx->vm->storeLanguage(NimbLanguage::tr);
    QTRY_VERIFY(chip(u"Tümü"_s));
    // Back to English, since the following tests compare English texts.
    m_fx->vm->storeLanguage(NimbLanguage::en);
}

void TestSidebarCards::quadMosaicSavedLaunchedAndDeleted()
{
    QQuickItem *card = shown(u"mosaicPresetsCard"_s);
    QVERIFY(card);
    // Expects a library without saved mosaics, so no earlier test may leave one behind.
    QCOMPARE(shown(u"mosaicPresetCount"_s, card)->property("text").toString(), u"0"_s);
    QVERIFY(!shown(u"mosaicPresetRow"_s));
    QQuickItem *save = shown(u"mosaicSaveButton"_s, card);
    QVERIFY(!save->isEnabled());

    // Blanks alone: "Save" stays off and Return keeps the field and the walls.
    QQuickItem *field = shown(u"mosaicNameField"_s, card);
    // Key events go to the window and from there to the item with active focus, so the field has
    // to be clicked and focused before anything is typed.
    click(field);
    QTRY_VERIFY(field->hasActiveFocus());
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(m_window, Qt::Key_Space);
    // Reads the name from the card's state object and not from the field, which proves that the
    // typed text got there before the button is judged.
    QTRY_COMPARE(card->property("ui").value<QObject *>()->property("presetName").toString(), u"   "_s);
    QVERIFY(!save->isEnabled());
    // Return is a second way to save and must obey the same rule as the button.
    QTest::keyClick(m_window, Qt::Key_Return);
    QCOMPARE(field->property("text").toString(), u"   "_s);
    QVERIFY(m_fx->vm->multiview()->mosaicPresets().isEmpty());

    // A name with blanks around it: saved trimmed as a quad of the first four channels.
    for (const QChar c : u"Quad Wall  "_s)
        QTest::keyClick(m_window, c.toLatin1());
    // The field now holds three blanks, "Quad Wall" and two more blanks. The button turns on
    // because the trimmed text is no longer empty.
    QTRY_VERIFY(save->isEnabled());
    click(save);
    QTRY_COMPARE(m_fx->vm->multiview()->mosaicPresets().size(), 1);
    // Kept as a copy so that the preset brought back by undo can be compared with the one that was
    // saved.
    const MultiviewMosaicPreset wall = m_fx->vm->multiview()->mosaicPresets().first();
    QCOMPARE(wall.name, u"Quad Wall"_s);
    QCOMPARE(wall.layout, MultiviewLayout::quad);
    // Taken from the library in its own order, because the order of the ids decides which channel
    // gets which slot.
    QList<QUuid> firstFour;
    for (const TVChannel &c : m_fx->channels().mid(0, 4))
        firstFour << c.id;
    QCOMPARE(wall.channelIDs, firstFour);
    // The field is emptied only by a successful save. After the refused Return above it kept its
    // blanks.
    QCOMPARE(field->property("text").toString(), QString());
    QCOMPARE(m_fx->toastShown(u"Saved Mosaic \"Quad Wall\" (2×2)"_s), std::optional<bool>(false));
    QTRY_COMPARE(shownItems(u"mosaicPresetRow"_s).size(), 1);
    QQuickItem *row = shown(u"mosaicPresetRow"_s);
    QCOMPARE(shown(u"mosaicLayoutBadge"_s, row)->property("text").toString(), u"2×2"_s);
    QCOMPARE(shown(u"mosaicPresetName"_s, row)->property("text").toString(), u"Quad Wall"_s);
    QCOMPARE(shown(u"mosaicPresetCount"_s, card)->property("text").toString(), u"1"_s);

    // Launching puts the four channels on a quad wall, the first one focused.
    click(shown(u"mosaicLaunchButton"_s, row));
    QTRY_COMPARE(m_fx->vm->multiview()->multiviewLayout(), MultiviewLayout::quad);
    // Waits for the active channel as well as the layout, so that the direct checks below read the
    // finished launch.
    QTRY_COMPARE(m_fx->vm->stage()->activeChannelID(), std::optional<QUuid>(firstFour.first()));
    QCOMPARE(m_fx->vm->stage()->primarySlot()->channelID(), std::optional<QUuid>(firstFour.first()));
    QCOMPARE(m_fx->vm->multiview()->focusedSlotIndex(), 0);
    QCOMPARE(m_fx->toastShown(u"Mosaic Wall: Quad Wall (2×2)"_s), std::optional<bool>(false));
    // Back to one picture, so that the wall does not stay up for the delete step and the tests
    // that follow.
    m_fx->vm->multiview()->setMultiviewLayout(MultiviewLayout::single);

    // Deleting removes the row; undo brings it back.
    click(shown(u"mosaicDeleteButton"_s, row));
    QTRY_VERIFY(!shown(u"mosaicPresetRow"_s));
    // The count is read from the same card, so the number and the list are shown to change
    // together.
    QCOMPARE(shown(u"mosaicPresetCount"_s, card)->property("text").toString(), u"0"_s);
    click(ViewsTestSupport::itemNamed(m_window, "sidebarUndoButton"));
    QTRY_COMPARE(shownItems(u"mosaicPresetRow"_s).size(), 1);
    // Compares the whole list with the saved copy, so undo must bring back the same preset and not
    // a new one with the same name. It stays in the library afterwards.
    QCOMPARE(m_fx->vm->multiview()->mosaicPresets(), QList<MultiviewMosaicPreset>{wall});
}

void TestSidebarCards::healthCheckMarksCleansAndUndoes()
{
    QQuickItem *card = shown(u"iptvHealthCard"_s);
    QVERIFY(card);
    QQuickItem *check = shown(u"iptvHealthCheckButton"_s, card);
    QVERIFY(check);
    QVERIFY(!shown(u"iptvCleanButton"_s, card)); // nothing dead yet
    // A row has no dot until a check has been started.
    QVERIFY(!shown(u"sidebarRowHealthDot"_s, rowNamed(u"Answering"_s)));

    click(check);
    // This state lasts long enough to be seen because the silent channel keeps the check running
    // until its time limit. With fast answers alone it could be over between two polls.
    QTRY_VERIFY(m_fx->vm->services()->isCheckingIPTVHealth());
    QTRY_VERIFY(!check->isEnabled());
    // The refusal is judged at once: one to clean while the silent one is still probed.
    QTRY_COMPARE_WITH_TIMEOUT(shown(u"iptvCleanButton"_s, card) ? shown(u"iptvCleanButton"_s, card)->property("text").toString()
                                                                : QString(),
                              u"Clean (1)"_s, 4000);
    // A look at the middle of the run: results are applied channel by channel, so one row is
    // already dead while another still reads "checking".
    QCOMPARE(rowNamed(u"Refused"_s)->property("healthStatus").toString(), u"dead"_s);
    QCOMPARE(rowNamed(u"Hanging"_s)->property("healthStatus").toString(), u"checking"_s);
    QVERIFY(shown(u"sidebarRowHealthDot"_s, rowNamed(u"Hanging"_s)));
    // Confirms that the count of one came during the check and was not left over from a finished
    // one.
    QVERIFY(m_fx->vm->services()->isCheckingIPTVHealth());
    // The silent one runs out of time and counts as dead.
    QTRY_VERIFY_WITH_TIMEOUT(!m_fx->vm->services()->isCheckingIPTVHealth(), 15000);
    // The refused and the timed-out channel are counted alike: 1 + 1 gives "Clean (2)".
    QTRY_COMPARE(shown(u"iptvCleanButton"_s, card)->property("text").toString(), u"Clean (2)"_s);
    QVERIFY(check->isEnabled());
    QCOMPARE(rowNamed(u"Answering"_s)->property("healthStatus").toString(), u"healthy"_s);
    QCOMPARE(rowNamed(u"Hanging"_s)->property("healthStatus").toString(), u"dead"_s);
    for (const QString &name : {u"Answering"_s, u"Refused"_s, u"Hanging"_s})
        QVERIFY2(shown(u"sidebarRowHealthDot"_s, rowNamed(name)), qPrintable(name));
    QVERIFY(!shown(u"sidebarRowHealthDot"_s, rowNamed(u"talk shows"_s))); // not a stream
    // One healthy and two unreachable make three. The fourth channel is not a stream and is
    // missing from the sum.
    QCOMPARE(m_fx->toastShown(u"IPTV Health: 1 healthy, 2 unreachable"_s), std::optional<bool>(false));
    // The label must follow the language by itself, without a new check. The switch back waits as
    // well, so that the picture below shows English.
    m_fx->vm->storeLanguage(NimbLanguage::tr);
    QTRY_COMPARE(shown(u"iptvCleanButton"_s, card)->property("text").toString(), u"Temizle (2)"_s);
    m_fx->vm->storeLanguage(NimbLanguage::en);
    QTRY_COMPARE(shown(u"iptvCleanButton"_s, card)->property("text").toString(), u"Clean (2)"_s);
    // Taken here because the dots and the clean button are visible together only between the check
    // and the purge.
    shoot(m_window, u"sidebar-cards-mylist.png"_s, ViewsTestSupport::itemNamed(m_window, "tvSidebar"));

    // Cleaning removes both dead streams; undo brings them back at their places.
    const QStringList before = ops::names(m_fx->channels());
    click(shown(u"iptvCleanButton"_s, card));
    // The channel that was never checked stays: only a "dead" result removes a channel, not a
    // missing one.
    QTRY_COMPARE(ops::names(m_fx->channels()), (QStringList{u"Answering"_s, u"talk shows"_s}));
    // With the dead channels gone the count is zero, for which the label is empty, and the button
    // disappears.
    QTRY_VERIFY(!shown(u"iptvCleanButton"_s, card));
    QTRY_COMPARE(shownItems(u"sidebarChannelRow"_s).size(), 2);
    QTRY_VERIFY(shown(u"sidebarUndoPill"_s));
    click(ViewsTestSupport::itemNamed(m_window, "sidebarUndoButton"));
    // The names are compared in order, so "Refused" has to return between "Answering" and
    // "Hanging" and not at the end.
    QTRY_COMPARE(ops::names(m_fx->channels()), before);
    // No new check was started, so the earlier results must have survived both the removal and the
    // undo.
    QTRY_COMPARE(shown(u"iptvCleanButton"_s, card)->property("text").toString(), u"Clean (2)"_s);

    // A profile with neither groups nor streams shows no card at all.
    TVProfile plain = TVProfile::make({.id = QUuid::createUuid(), .name = u"Plain"_s,
                                       .channels = {ops::channel(u"talk"_s, TVChannelSourceKind::youtubeInterest)}});
    auto profiles = m_fx->vm->library()->profiles();
    // Remembered because the other tests work on this profile and its channels.
    const QUuid home = m_fx->vm->library()->activeProfileID();
    profiles << plain;
    m_fx->vm->library()->setProfiles(profiles);
    m_fx->vm->library()->setActiveProfileID(plain.id);
    // The only channel here has no group and is not a stream, so both counts behind the card's
    // rule are zero.
    QTRY_VERIFY(!shown(u"iptvHealthCard"_s));
    // Only the health card depends on the profile's content; the mosaic card next to it must not
    // vanish with it.
    QVERIFY(shown(u"mosaicPresetsCard"_s));
    // Only the active profile is put back. "Plain" stays in the library, so later tests cannot
    // assume a fixed number of profiles.
    m_fx->vm->library()->setActiveProfileID(home);
    QTRY_VERIFY(shown(u"iptvHealthCard"_s));
}

QQuickWindow *TestSidebarCards::openCardHost()
{
    // The host window is opened once and reused, and whichever of the two card tests runs first
    // creates it. Each of them can therefore also be run alone.
    if (m_host)
        return m_host;
    // An engine of its own, apart from the main window's, but over the same view model. A change
    // made here reaches both windows.
    m_hostEngine = std::make_unique<QQmlApplicationEngine>();
    m_host = mv::showCardHost(*m_hostEngine, m_fx->vm.get(), kCardHost);
    return m_host;
}

QQuickItem *TestSidebarCards::hosted(const QString &name, const char *host) const
{
    // Narrows the search to one of the two cards by its objectName, since both share the window.
    return mv::shown(ViewsTestSupport::itemNamed(m_host, host), name);
}

void TestSidebarCards::scheduleCardComposesRules()
{
    // A second profile to aim at.
    const QUuid home = m_fx->vm->library()->activeProfileID();
    // Taken from the library and not written out, so the expected texts follow whatever the
    // fixture calls its profile.
    const QString homeName = m_fx->vm->library()->activeProfile().name;
    TVProfile focus = TVProfile::make({.id = QUuid::createUuid(), .name = u"Focus Radio"_s});
    QList<TVProfile> withFocus = m_fx->vm->library()->profiles();
    withFocus << focus;
    // The library takes a complete list, so the new profile is appended to a copy of the current
    // one. The active profile does not change.
    m_fx->vm->library()->setProfiles(withFocus);
    QVERIFY(openCardHost());
    const char *host = "scheduleHost";

    // 09 : 00, the active profile, radio off.
    QQuickItem *hourPicker = hosted(u"scheduleHourPicker"_s, host);
    QQuickItem *minutePicker = hosted(u"scheduleMinutePicker"_s, host);
    QQuickItem *profilePicker = hosted(u"scheduleProfilePicker"_s, host);
    // The same three pickers are read throughout the test, so a missing one has to stop it here
    // before it is dereferenced.
    QVERIFY(hourPicker && minutePicker && profilePicker);
    QCOMPARE(hourPicker->property("displayText").toString(), u"09"_s);
    QCOMPARE(minutePicker->property("displayText").toString(), u"00"_s);
    QCOMPARE(profilePicker->property("displayText").toString(), homeName);
    QVERIFY(!hosted(u"scheduleRadioSwitch"_s, host)->property("checked").toBool());
    QVERIFY(!hosted(u"scheduleRuleRow"_s, host)); // no empty list

    // Added without touching any input: with no profile chosen, the rule must go to the active
    // one.
    clickHosted(hosted(u"scheduleAddRuleButton"_s, host));
    QTRY_COMPARE(m_fx->vm->library()->scheduleRules().size(), 1);
    TVScheduleRule first = m_fx->vm->library()->scheduleRules().first();
    QCOMPARE(first.hour, qint64(9));
    QCOMPARE(first.minute, qint64(0));
    QCOMPARE(first.targetProfileID, home);
    QVERIFY(!first.enableRadioMode);
    QVERIFY(first.isEnabled);
    QTRY_COMPARE(mv::shownItems(ViewsTestSupport::itemNamed(m_host, host), u"scheduleRuleRow"_s).size(), 1);
    QCOMPARE(hosted(u"scheduleRuleTime"_s, host)->property("text").toString(), u"09:00"_s);
    QCOMPARE(hosted(u"scheduleRuleProfile"_s, host)->property("text").toString(), homeName);
    // The radio mark is present only in rows of rules with radio mode, not shown in an "off"
    // state.
    QVERIFY(!hosted(u"scheduleRuleRadio"_s, host));

    // 07:45 for the other profile, with radio: the pickers and the switch as a user sets them.
    QVERIFY(QMetaObject::invokeMethod(hourPicker, "activated", Q_ARG(int, 7)));
    // Sends the picker's signal with an index, as a choice from its list would, without opening
    // the popup. Index 3 among 00, 15, 30 and 45 is 45, while for the hours index 7 is the hour 7
    // itself.
    QVERIFY(QMetaObject::invokeMethod(minutePicker, "activated", Q_ARG(int, 3)));
    // The position is searched for because other tests may have added profiles before this one. It
    // stays at -1 if the profile is missing.
    int focusIndex = -1;
    for (int i = 0; i < m_fx->vm->library()->profiles().size(); ++i)
        if (m_fx->vm->library()->profiles().at(i).id == focus.id)
            focusIndex = i;
    QVERIFY(QMetaObject::invokeMethod(profilePicker, "activated", Q_ARG(int, focusIndex)));
    clickHosted(hosted(u"scheduleRadioSwitch"_s, host));
    // Sending the signal does not move the picker's own index, so the new text proves that the
    // choice went into the card's state and came back from there.
    QTRY_COMPARE(profilePicker->property("displayText").toString(), u"Focus Radio"_s);
    QCOMPARE(hourPicker->property("displayText").toString(), u"07"_s);
    QCOMPARE(minutePicker->property("displayText").toString(), u"45"_s);
    QTRY_VERIFY(hosted(u"scheduleRadioSwitch"_s, host)->property("checked").toBool());
    clickHosted(hosted(u"scheduleAddRuleButton"_s, host));
    QTRY_COMPARE(m_fx->vm->library()->scheduleRules().size(), 2);
    // Sorted by time: the new one first.
    const TVScheduleRule early = m_fx->vm->library()->scheduleRules().first();
    QCOMPARE(early.formattedTime(), u"07:45"_s);
    // The rule holds the id of the profile picked by index, which shows that the picker's order
    // matches the library's.
    QCOMPARE(early.targetProfileID, focus.id);
    QVERIFY(early.enableRadioMode);
    QTRY_COMPARE(mv::shownItems(ViewsTestSupport::itemNamed(m_host, host), u"scheduleRuleRow"_s).size(), 2);
    // The row itself is kept, because with two rules a search over the whole card could return the
    // time or the switch of the wrong one.
    QQuickItem *earlyRow = mv::shownItems(ViewsTestSupport::itemNamed(m_host, host), u"scheduleRuleRow"_s).first();
    QCOMPARE(mv::shown(earlyRow, u"scheduleRuleTime"_s)->property("text").toString(), u"07:45"_s);
    QCOMPARE(mv::shown(earlyRow, u"scheduleRuleProfile"_s)->property("text").toString(), u"Focus Radio"_s);
    QVERIFY(mv::shown(earlyRow, u"scheduleRuleRadio"_s));
    // The inputs stay for the next rule.
    QCOMPARE(hourPicker->property("displayText").toString(), u"07"_s);

    // The switch flips the rule.
    clickHosted(mv::shown(earlyRow, u"scheduleRuleSwitch"_s));
    // Still the first rule: switching it off does not change its time, so the sorting leaves it in
    // place.
    QTRY_VERIFY(!m_fx->vm->library()->scheduleRules().first().isEnabled);
    QTRY_VERIFY(!mv::shown(earlyRow, u"scheduleRuleSwitch"_s)->property("checked").toBool());
    // Taken while one rule is off and the other on, so that the picture shows both looks of a row.
    shoot(m_host, u"sidebar-cards-packs.png"_s, ViewsTestSupport::itemNamed(m_host, host));

    // The chosen profile deleted: its rows read "Profile" and the picker falls back to the active one.
    QList<TVProfile> kept;
    for (const TVProfile &p : m_fx->vm->library()->profiles())
        if (p.id != focus.id)
            kept << p;
    m_fx->vm->library()->setProfiles(kept);
    // The same row item is read again: the rules are unchanged, so the model updates the name in
    // place and the row is not rebuilt.
    QTRY_COMPARE(mv::shown(earlyRow, u"scheduleRuleProfile"_s)->property("text").toString(), u"Profile"_s);
    // The picker still remembers the deleted id, finds it in no profile and shows the active one,
    // which is the fallback tested in pickedProfile.
    QTRY_COMPARE(profilePicker->property("displayText").toString(), homeName);
    clickHosted(hosted(u"scheduleAddRuleButton"_s, host));
    QTRY_COMPARE(m_fx->vm->library()->scheduleRules().size(), 3);
    // The inputs still say 07:45, so the new rule has the same time as the early one. It lands
    // behind that one and before 09:00, which makes its index 1.
    QCOMPARE(m_fx->vm->library()->scheduleRules().at(1).targetProfileID, home);

    // Delete, then undo.
    const QList<TVScheduleRule> before = m_fx->vm->library()->scheduleRules();
    // Waits for the third row first. The added rule changes the line-up, which resets the model,
    // so rows fetched before that would be out of date.
    QTRY_COMPARE(mv::shownItems(ViewsTestSupport::itemNamed(m_host, host), u"scheduleRuleRow"_s).size(), 3);
    // Fetched again for the same reason: the reset may have destroyed the item the pointer
    // referred to.
    earlyRow = mv::shownItems(ViewsTestSupport::itemNamed(m_host, host), u"scheduleRuleRow"_s).first();
    QCOMPARE(mv::shown(earlyRow, u"scheduleRuleTime"_s)->property("text").toString(), u"07:45"_s);
    clickHosted(mv::shown(earlyRow, u"scheduleRuleDelete"_s));
    QTRY_COMPARE(m_fx->vm->library()->scheduleRules().size(), 2);
    QTRY_COMPARE(mv::shownItems(ViewsTestSupport::itemNamed(m_host, host), u"scheduleRuleRow"_s).size(), 2);
    // Undone through the view model, because the host window contains just the two cards.
    // Comparing the full list then checks the position of the rule as well as its content.
    m_fx->vm->undoLastDeletion();
    QTRY_COMPARE(m_fx->vm->library()->scheduleRules(), before);

    m_fx->vm->storeLanguage(NimbLanguage::tr);
    QTRY_COMPARE(hosted(u"scheduleAddRuleButton"_s, host)->property("text").toString(), u"Kural Ekle"_s);
    // The pack card sits in the same host item, so one language switch covers both cards.
    QCOMPARE(hosted(u"bundleExportButton"_s, host)->property("text").toString(), u"Dışa Aktar"_s);
    m_fx->vm->storeLanguage(NimbLanguage::en);
}

void TestSidebarCards::autoZapSecondScreenAndGamepad()
{
    QVERIFY(openCardHost());
    const char *host = "autoZapHost";
    QQuickItem *card = ViewsTestSupport::itemNamed(m_host, host);
    // Finds a pill by its translated label among the visible ones, so the name to ask for changes
    // with the language. It searches anew on each call and gives null when none matches.
    const auto pill = [&](const QString &label) -> QQuickItem * {
        for (QQuickItem *p : mv::shownItems(card, u"autoZapPill"_s))
            if (p->property("label").toString() == label)
                return p;
        return nullptr;
    };
    QCOMPARE(mv::shownItems(card, u"autoZapPill"_s).size(), 6);
    QVERIFY(pill(u"Off"_s)->property("isSelected").toBool());
    // No badge while auto-zap is off, not even an empty one.
    QVERIFY(!mv::shown(card, u"autoZapBadge"_s));

    // Ten minutes, counted down a second at a time.
    clickHosted(pill(u"10m"_s));
    QTRY_VERIFY(pill(u"10m"_s)->property("isSelected").toBool());
    // Selecting one pill must release the other, since just one preset can be in force.
    QVERIFY(!pill(u"Off"_s)->property("isSelected").toBool());
    QTRY_VERIFY(mv::shown(card, u"autoZapBadge"_s));
    // Ten minutes are 600 seconds; after the first tick 599 remain, shown as 09:59. That text
    // lasts for about a second, which is long enough for the polling to catch it.
    QTRY_COMPARE_WITH_TIMEOUT(mv::shown(card, u"autoZapBadge"_s)->property("text").toString(), u"Auto 09:59"_s, 3000);
    clickHosted(pill(u"End"_s));
    // The end of the programme is no fixed span, so the badge names the mode and shows no time.
    QTRY_COMPARE(mv::shown(card, u"autoZapBadge"_s)->property("text").toString(), u"Auto · End"_s);
    m_fx->vm->storeLanguage(NimbLanguage::tr);
    QTRY_COMPARE(mv::shown(card, u"autoZapBadge"_s)->property("text").toString(), u"Oto · Son"_s);
    // The selection belongs to the preset and not to its label, so it survives the change of
    // language.
    QTRY_VERIFY(pill(u"Son"_s)->property("isSelected").toBool());
    QVERIFY(pill(u"Kapalı"_s));
    m_fx->vm->storeLanguage(NimbLanguage::en);

    // Without the second-screen handler there is no button; with it, the button throws and returns.
    QVERIFY(!mv::shown(card, u"secondScreenToggleButton"_s));
    QVERIFY(!mv::shown(card, u"outputPickerButton"_s));
    // Stands in for the application's own handler and just flips the flag. It holds a plain
    // pointer to the view model that stores it, so the view model must not be asked to call it
    // after its teardown.
    m_fx->vm->setSecondScreenToggleHandler([vm = m_fx->vm.get()] {
        vm->setIsSecondScreenModeActive(!vm->isSecondScreenModeActive());
    }); // announced: the button shows without any other change
    QTRY_VERIFY(mv::shown(card, u"secondScreenToggleButton"_s));
    // The same button is kept through the switch, so the checks below show that its text and
    // symbol change in place.
    QQuickItem *screen = mv::shown(card, u"secondScreenToggleButton"_s);
    QCOMPARE(screen->property("text").toString(), u"Throw to 2nd Screen"_s);
    clickHosted(screen);
    // The click has to travel through the handler to the flag; the label then follows the flag and
    // not the click.
    QTRY_VERIFY(m_fx->vm->isSecondScreenModeActive());
    QTRY_COMPARE(screen->property("text").toString(), u"Return to This Computer"_s);
    QCOMPARE(screen->property("symbol").toString(), u"arrow.uturn.backward"_s);
    m_fx->vm->storeLanguage(NimbLanguage::tr);
    QTRY_COMPARE(screen->property("text").toString(), u"Bu Bilgisayara Geri Al"_s);
    m_fx->vm->storeLanguage(NimbLanguage::en);

    // The gamepad line follows the controller; the legend is always there.
    QCOMPARE(mv::shown(card, u"gamepadStatus"_s)->property("text").toString(), u"PS5 / Xbox Gamepad Ready"_s);
    // Only the start is compared, so the rest of the legend can change freely. The escapes are the
    // true minus sign and the middle dot; a plain hyphen would not match.
    QVERIFY(mv::shown(card, u"gamepadLegend"_s)->property("text").toString().startsWith(u"L1/R1 CH\u2212/+ \u00B7 "_s));
    m_fx->vm->setConnectedGamepadName(u"DualSense Wireless Controller"_s);
    // Setting the name on the view model is enough, so no real gamepad is needed to see the line
    // change.
    QTRY_COMPARE(mv::shown(card, u"gamepadStatus"_s)->property("text").toString(),
                 u"Gamepad Active: DualSense Wireless Controller"_s);
    shoot(m_host, u"sidebar-cards-settings.png"_s, card);

    // Fewer than two channels: every choice falls back to "Off".
    clickHosted(pill(u"Off"_s));
    // One channel is just below the two that auto-zap needs to have something to switch to.
    TVProfile single = TVProfile::make({.id = QUuid::createUuid(), .name = u"Solo"_s,
                                        .channels = {ops::channel(u"one"_s)}});
    const QUuid home = m_fx->vm->library()->activeProfileID();
    QList<TVProfile> withSingle = m_fx->vm->library()->profiles();
    withSingle << single;
    m_fx->vm->library()->setProfiles(withSingle);
    // The limit applies to the active profile, so the new one has to be made active before a pill
    // is clicked.
    m_fx->vm->library()->setActiveProfileID(single.id);
    clickHosted(pill(u"5m"_s));
    // The message is waited for first. It shows that the click has been handled, so "Off" below is
    // the result of the refusal and not a state read too early.
    QTRY_COMPARE(m_fx->toastShown(u"Add at least 2 channels for Auto-Zap."_s), std::optional<bool>(false));
    QVERIFY(pill(u"Off"_s)->property("isSelected").toBool());
    QVERIFY(!mv::shown(card, u"autoZapBadge"_s));
    // Puts back the profile, the handler and the pad's name, because the view model is shared with
    // the other tests.
    m_fx->vm->library()->setActiveProfileID(home);
    m_fx->vm->setSecondScreenToggleHandler(nullptr);
    m_fx->vm->setConnectedGamepadName(std::nullopt);
}

// These tests need a GUI application because they open real windows. The moc include below belongs
// to the Q_OBJECT class declared in this .cpp file.
NIMB_TEST_GUI_MAIN(TestSidebarCards)
#include "tst_sidebar_cards.moc"
