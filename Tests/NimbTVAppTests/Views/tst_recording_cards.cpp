// The recording cards, the notebook and the catch-up digest under Xvfb on the
// real view model over a temporary library, with a live loopback HLS channel
// buffered by the real timeshift service and recorded by the real recorder.
// In a small host window: the scheduled recordings card (the proposal, the
// channel fallback, the list with its switches, delete and undo, the empty
// profile's hint), the live rewind card in both places (status, stepper,
// presets, rewind and back to live, switch, clear) and the recording quality
// card with the quality row the recordings tab embeds (what the recorder and
// the replay clips then use). In the main window: the notebook card of the
// channels tab (ten newest of 25, delete and undo, both exports written to a
// temporary folder) and the digest over the stage, opened from the notebook
// and closed by its button or a click beside it. Any QML warning fails.
//
// Keeps cards-recording.png and digest.png in the screenshot folder.

#include "../ViewModel/ViewModelOpsFixture.h"
#include "TVStageController.h"
#include "MainViewTestSupport.h"
#include "NimbLoopbackHttpServer.h"
#include "NimbTVViews.h"
#include "NimbTestEnvironment.h"
#include "PlaybackFixtures.h"
#include "TVChromeUIState.h"
#include "TVRecorderService.h"
#include "TVServicesController.h"
#include "TVTimeshiftService.h"
#include "TVVideoSurface.h"
#include "ViewsTestSupport.h"
#include "TVLibraryController.h"

#include <NimbTestMain.h>

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
namespace mv = MainViewTestSupport;

namespace {

// Upper bound for waits that hang on real playback and ffmpeg. A wait ends as soon as its
// condition holds, so a generous value costs time only when a test fails.
constexpr int kPlayTimeoutMs = 45000;

// The cards as the recordings and settings tabs show them, side by side.
const char *const kCardHost = R"(
import QtQuick
import NimbTV

Window {
    visible: true
    width: 3 * 374
    height: 760
    color: Qt.rgba(22 / 255, 30 / 255, 70 / 255, 1)
    Column {
        x: 13; y: 13; width: 348
        spacing: 12
        LiveRewindSettingsCardView { objectName: "rewindHost"; width: parent.width; viewModel: vm }
        LiveRewindSettingsCardView {
            objectName: "rewindSettingsHost"
            width: parent.width
            viewModel: vm
            showPlaybackControls: false
        }
    }
    Column {
        x: 374 + 13; y: 13; width: 348
        spacing: 12
        RecordingQualityCardView { objectName: "qualityHost"; width: parent.width; viewModel: vm }
        TVRecordingQualityPickerRow { objectName: "qualityRowHost"; width: parent.width; viewModel: vm }
    }
    ScheduledRecordingsCardView { objectName: "scheduledHost"; x: 2 * 374 + 13; y: 13; width: 348; viewModel: vm }
}
)";

// The number i is used twice: in the phrase, and as the note's age in seconds. Adding notes with a
// rising i therefore gives a list with the newest first.
TVSavedPhraseNote note(int i, double seconds, const QString &secondary = {})
{
    return TVSavedPhraseNote::make(QUuid::createUuid(), QDateTime::currentDateTimeUtc().addSecs(-i), u"Haber Canlı"_s,
                                   u"Akşam"_s, {}, seconds, u"Phrase %1"_s.arg(i), secondary, {});
}

// Files under `folder`, in any subfolder, whose names end so.
int filesEndingWith(const QString &folder, const QString &suffix)
{
    // Compares the end of the whole path without regard to where the file lies, so the caller need
    // not know which subfolder a recording went to.
    int count = 0;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        count += it.next().endsWith(suffix) ? 1 : 0;
    return count;
}

} // namespace

// The tests share one view model, one library and two windows, and QtTest runs them in the order
// declared here. They pass state on: the quality test tunes no channel itself and records what the
// rewind test left playing. A test must therefore put back the language, the profiles and whatever
// else the next one takes for granted.
class TestRecordingCards : public QObject
{
    Q_OBJECT
private slots:
    // QtTest calls initTestCase once before the tests, cleanup after each of them and
    // cleanupTestCase once at the end.
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void scheduledCardProposesFallsBackAndLists();
    void notebookListsTheNewestAndExports();
    void rewindCardFollowsTheRealBuffer();
    void qualityCardSetsWhatTheRecorderUses();
    void digestOpensAndClosesWithItsChapters();

private:
    // Finds a card by the object name given to it in the host QML above; the names there and in
    // the tests must match.
    QQuickItem *host(const char *name) const { return ViewsTestSupport::itemNamed(m_host, name); }
    QString textIn(QQuickItem *root, const QString &name) const;
    QQuickItem *chipTitled(QQuickItem *root, const QString &name, const QString &title) const;
    void clickHosted(QQuickItem *target) { mv::click(m_host, target); }
    // Clicks in the main window hand over the sidebar's scroll area as well, since the notebook
    // card sits in the sidebar; the host window has no such area.
    void clickMain(QQuickItem *target) { mv::click(m_window, target, ViewsTestSupport::itemNamed(m_window, "sidebarScroll")); }
    bool toastStartingWith(const QString &prefix) const;
    void shoot(QQuickWindow *window, const QString &file);

    // Two separate folders: the encoder writes the stream into the first, and the recorder and the
    // clips write into the second. That keeps stream files out of the count of recordings. Both
    // are removed when their objects are destroyed.
    QTemporaryDir m_media;
    QTemporaryDir m_recordings;
    NimbLoopbackHttpServer m_server;
    // Owned by this class without a smart pointer; cleanupTestCase stops the process before it
    // deletes it.
    QProcess *m_encoder = nullptr;
    // m_live has a stream address on the loopback server and is the one that gets played. m_other
    // has none and serves as the second choice in the channel picker.
    TVChannel m_live;
    TVChannel m_other;
    // These four depend on one another and are released by hand in cleanupTestCase, so their order
    // here is not what the teardown relies on.
    std::unique_ptr<TVVideoSurface> m_surface;
    std::unique_ptr<ops::Fixture> m_fx;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    std::unique_ptr<QQmlApplicationEngine> m_hostEngine;
    // Not owned: each window belongs to its engine and goes away with it.
    QQuickWindow *m_window = nullptr;
    QQuickWindow *m_host = nullptr;
};

// Gives an empty text when the item is missing or not shown, so a comparison fails with a readable
// message instead of reading through a null pointer.
QString TestRecordingCards::textIn(QQuickItem *root, const QString &name) const
{
    QQuickItem *item = mv::shown(root, name);
    return item ? item->property("text").toString() : QString();
}

// Looks at both "text" and "title", because the chips and buttons searched here do not all carry
// their caption in the same property; a property that does not exist reads as an empty text. The
// title must be in the language set at the moment. Gives null if nothing matches.
QQuickItem *TestRecordingCards::chipTitled(QQuickItem *root, const QString &name, const QString &title) const
{
    for (QQuickItem *chip : mv::shownItems(root, name))
        if (chip->property("text").toString() == title || chip->property("title").toString() == title)
            return chip;
    return nullptr;
}

// For toasts whose end varies, such as a file name or a length. It searches all toasts collected
// so far, not just the latest.
bool TestRecordingCards::toastStartingWith(const QString &prefix) const
{
    for (const ops::Fixture::ShownToast &toast : m_fx->shownToasts)
        if (toast.message.startsWith(prefix))
            return true;
    return false;
}

// Lets the window settle first, so that the picture does not catch a change half drawn. A failed
// save is recorded against the running test.
void TestRecordingCards::shoot(QQuickWindow *window, const QString &file)
{
    mv::settle(window);
    QVERIFY(window->grabWindow().save(QDir(NimbTestEnvironment::screenshotDir()).filePath(file)));
}

// Builds the world from the outside in: encoder, server and a playlist with segments first, then
// the view model, then the two windows. A window needs the view model, and playback needs a stream
// that already exists.
void TestRecordingCards::initTestCase()
{
    // Installed before any QML is loaded, so that warnings from loading the windows count too.
    ViewsTestSupport::QmlWarningRecorder::install();
    NimbLanguage::setCurrent(NimbLanguage::en);
    // The stream, the rewind buffer and the recorder all run on ffmpeg, so without it there is
    // nothing to test and the whole class is skipped.
    if (PlaybackFixtures::ffmpegPath().isEmpty())
        NIMB_SKIP_MISSING("ffmpeg is not installed");

    QVERIFY(m_media.isValid() && m_recordings.isValid());
    QVERIFY(m_server.listen());
    const QString live = m_media.filePath(u"live"_s);
    QVERIFY(QDir().mkpath(live));
    m_encoder = PlaybackFixtures::startLiveHLS(live, 1, 6, nullptr, u"320x180"_s);
    PlaybackFixtures::serveFolder(m_server, u"live"_s, live);
    // The encoder needs a moment to produce its first segments. Three listed segments give the
    // player something to start on; going on earlier would let the first tune meet an empty or
    // absent playlist.
    QTRY_VERIFY_WITH_TIMEOUT(PlaybackFixtures::listedSegments(live + u"/index.m3u8"_s) >= 3, 30000);

    m_live = ops::channel(u"Haber Canlı"_s, TVChannelSourceKind::iptvStream, {},
                          m_server.url(u"/live/index.m3u8"_s).toString());
    m_other = ops::channel(u"News 24"_s);
    // The picture goes nowhere: the cards and the digest are what these tests look at.
    m_surface = std::make_unique<TVVideoSurface>();
    const QString ffmpeg = PlaybackFixtures::ffmpegPath();
    // The same ffmpeg is passed twice, once as the general tool and once for the timeshift
    // service.
    m_fx = std::make_unique<ops::Fixture>(
        ops::library({m_live, m_other}),
        ops::Options{.ffmpegURL = QUrl::fromLocalFile(ffmpeg), .timeshiftFFmpegPath = ffmpeg});
    NimbTVViewModel &vm = *m_fx->vm;
    vm.storeLanguage(NimbLanguage::en);
    // Sends recordings to the temporary folder, which lets the quality test count the files there
    // at the end without meeting older ones.
    vm.services()->setRecordingFolder(QUrl::fromLocalFile(m_recordings.path()));
    // The notebook card is in the channels tab of the sidebar. The sidebar must be open with that
    // tab chosen, or the card is not there to be clicked.
    vm.chrome()->setSidebarVisible(true);
    vm.setSelectedSidebarTabQml(u"channels"_s);
    vm.setChannelsViewScopeQml(u"myList"_s);
    m_engine = std::make_unique<QQmlApplicationEngine>();
    // Both windows are given the same view model. A change made in a hosted card therefore shows
    // in the main window too, and the language set by a test reaches both.
    m_window = mv::showMainView(*m_engine, m_fx->vm.get(), *m_surface, QSize(1180, 900));
    QVERIFY(m_window);
    m_hostEngine = std::make_unique<QQmlApplicationEngine>();
    m_host = mv::showCardHost(*m_hostEngine, m_fx->vm.get(), kCardHost);
    QVERIFY(m_host);
}

// Runs after a test whether it passed or failed. The warnings are joined into the failure message,
// so the log names the QML at fault.
void TestRecordingCards::cleanup()
{
    QVERIFY2(ViewsTestSupport::QmlWarningRecorder::warnings().isEmpty(),
             qPrintable(ViewsTestSupport::QmlWarningRecorder::warnings().join(QLatin1Char('\n'))));
}

// The engines go first, so that no QML binding reads a view model that is already gone; then the
// view model is taken down and the surface it played on is released. The fixture is null if the
// set-up was skipped or failed early, hence the check. The warning recorder leaves last and so
// still hears the windows close.
void TestRecordingCards::cleanupTestCase()
{
    m_hostEngine.reset();
    m_engine.reset();
    if (m_fx)
        m_fx->tearDownViewModel();
    m_fx.reset();
    m_surface.reset();
    PlaybackFixtures::stopProcess(m_encoder);
    delete m_encoder;
    ViewsTestSupport::QmlWarningRecorder::uninstall();
}

// Works through the life of a rule: proposal, adding, switching, losing its channel, an empty
// profile, deletion and undo. The steps build on one another, and the number of rules grows from
// one to three on the way.
void TestRecordingCards::scheduledCardProposesFallsBackAndLists()
{
    NimbTVViewModel &vm = *m_fx->vm;
    QQuickItem *card = host("scheduledHost");
    QQuickItem *hourPicker = mv::shown(card, u"scheduledHourPicker"_s);
    QQuickItem *minutePicker = mv::shown(card, u"scheduledMinutePicker"_s);
    QQuickItem *lengthPicker = mv::shown(card, u"scheduledLengthPicker"_s);
    QQuickItem *channelPicker = mv::shown(card, u"scheduledChannelPicker"_s);
    QVERIFY(hourPicker && minutePicker && lengthPicker && channelPicker);
    // Reads the four texts anew on each call, so a waiting comparison can poll it until the card
    // has caught up.
    const auto pickers = [&] {
        return QStringList{hourPicker->property("displayText").toString(),
                           minutePicker->property("displayText").toString(),
                           lengthPicker->property("displayText").toString(),
                           channelPicker->property("displayText").toString()};
    };
    // A fresh card proposes 20:00 for 60 minutes on the profile's first channel; no empty list.
    QCOMPARE(pickers(), (QStringList{u"20"_s, u"00"_s, u"60m"_s, u"CH 01 · Haber Canlı"_s}));
    QCOMPARE(minutePicker->property("count").toInt(), 4);
    QCOMPARE(lengthPicker->property("count").toInt(), 4);
    QVERIFY(!mv::shown(card, u"scheduledRuleRow"_s));
    QVERIFY(!mv::shown(card, u"scheduledNoChannelsHint"_s));

    // Schedule without touching the channel picker: the first channel.
    clickHosted(mv::shown(card, u"scheduledAddButton"_s));
    QTRY_COMPARE(vm.library()->scheduledRecordings().size(), 1);
    const ScheduledDVRRule evening = vm.library()->scheduledRecordings().first();
    QCOMPARE(evening.formattedTime(), u"20:00"_s);
    QCOMPARE(evening.durationMinutes, qint64(60));
    QCOMPARE(evening.channelID, m_live.id);
    // The result is an optional. Comparing it with one that holds false asks for two things at
    // once, since an empty optional is not equal to it.
    QCOMPARE(m_fx->toastShown(u"DVR Scheduled: 20:00 · Haber Canlı (60m)"_s), std::optional<bool>(false));
    QTRY_COMPARE(mv::shownItems(card, u"scheduledRuleRow"_s).size(), 1);
    QCOMPARE(textIn(card, u"scheduledRuleTime"_s), u"20:00"_s);
    QCOMPARE(textIn(card, u"scheduledRuleTitle"_s), u"Haber Canlı (60m)"_s);
    // Not due while the test runs: switched off at once, and the switch only follows the rule.
    clickHosted(mv::shown(card, u"scheduledRuleSwitch"_s));
    QTRY_VERIFY(!vm.library()->scheduledRecordings().first().isEnabled);
    QTRY_VERIFY(!mv::shown(card, u"scheduledRuleSwitch"_s)->property("checked").toBool());

    // 06:30 for 90 minutes on the second channel, as a user picks them; listed first.
    QVERIFY(QMetaObject::invokeMethod(hourPicker, "activated", Q_ARG(int, 6)));
    QVERIFY(QMetaObject::invokeMethod(minutePicker, "activated", Q_ARG(int, 2)));
    QVERIFY(QMetaObject::invokeMethod(lengthPicker, "activated", Q_ARG(int, 2)));
    QVERIFY(QMetaObject::invokeMethod(channelPicker, "activated", Q_ARG(int, 1)));
    QTRY_COMPARE(pickers(), (QStringList{u"06"_s, u"30"_s, u"90m"_s, u"CH 02 · News 24"_s}));
    clickHosted(mv::shown(card, u"scheduledAddButton"_s));
    QTRY_COMPARE(vm.library()->scheduledRecordings().size(), 2);
    // The rules are kept by time of day, not by when they were added: 06:30 was added second but
    // comes before 20:00.
    QCOMPARE(vm.library()->scheduledRecordings().first().channelID, m_other.id);
    QTRY_COMPARE(mv::shownItems(card, u"scheduledRuleRow"_s).size(), 2);
    QQuickItem *morning = mv::shownItems(card, u"scheduledRuleRow"_s).first();
    QCOMPARE(textIn(morning, u"scheduledRuleTime"_s), u"06:30"_s);
    QCOMPARE(textIn(morning, u"scheduledRuleTitle"_s), u"News 24 (90m)"_s);
    // The inputs stay for the next one.
    QCOMPARE(pickers(), (QStringList{u"06"_s, u"30"_s, u"90m"_s, u"CH 02 · News 24"_s}));

    // Flipping a rule's switch twice brings it back.
    clickHosted(mv::shown(morning, u"scheduledRuleSwitch"_s));
    // Waits for the library between the two clicks, so that the second one flips the new state and
    // not the old one.
    QTRY_VERIFY(!vm.library()->scheduledRecordings().first().isEnabled);
    clickHosted(mv::shown(morning, u"scheduledRuleSwitch"_s));
    QTRY_VERIFY(vm.library()->scheduledRecordings().first().isEnabled);
    QTRY_VERIFY(mv::shown(morning, u"scheduledRuleSwitch"_s)->property("checked").toBool());

    // The picked channel leaves the profile: the picker and Schedule fall back to the first channel.
    const QList<TVProfile> before = vm.library()->profiles();
    QList<TVProfile> without = before;
    without.first().channels.removeIf([&](const TVChannel &c) { return c.id == m_other.id; });
    vm.library()->setProfiles(without);
    QTRY_COMPARE(channelPicker->property("displayText").toString(), u"CH 01 · Haber Canlı"_s);
    clickHosted(mv::shown(card, u"scheduledAddButton"_s));
    QTRY_COMPARE(vm.library()->scheduledRecordings().size(), 3);
    // The new rule has the 06:30 still set in the pickers and stands second: after the earlier
    // 06:30 rule of the other channel and before 20:00.
    QCOMPARE(vm.library()->scheduledRecordings().at(1).channelID, m_live.id);
    QCOMPARE(vm.library()->scheduledRecordings().at(1).formattedTime(), u"06:30"_s);
    vm.library()->setProfiles(before);
    // The fallback did not overwrite the pick: once the channel is back in the profile, the picker
    // shows it again.
    QTRY_COMPARE(channelPicker->property("displayText").toString(), u"CH 02 · News 24"_s);

    // An empty profile: the hint instead of the pickers; the rules stay listed.
    TVProfile empty = TVProfile::make({.id = QUuid::createUuid(), .name = u"Empty"_s});
    // Remembers the active profile, since the empty one has to be both added and made active to
    // get the card without channels.
    const QUuid home = vm.library()->activeProfileID();
    vm.library()->setProfiles(before + QList<TVProfile>{empty});
    vm.library()->setActiveProfileID(empty.id);
    QTRY_VERIFY(mv::shown(card, u"scheduledNoChannelsHint"_s));
    QVERIFY(!mv::shown(card, u"scheduledAddButton"_s));
    QVERIFY(!mv::shown(card, u"scheduledHourPicker"_s));
    // The rules are listed whichever profile is active, so all three remain although the empty
    // profile has none of their channels.
    QCOMPARE(mv::shownItems(card, u"scheduledRuleRow"_s).size(), 3);
    QCOMPARE(mv::shownItems(card, u"scheduledRuleSwitch"_s).size(), 3);
    vm.storeLanguage(NimbLanguage::tr);
    QTRY_COMPARE(textIn(card, u"scheduledNoChannelsHint"_s), u"Otomatik DVR kaydı planlamak için önce kanal ekleyin."_s);
    vm.storeLanguage(NimbLanguage::en);
    // Switches back before the empty profile is dropped, so that the active id does not point at a
    // profile that is gone.
    vm.library()->setActiveProfileID(home);
    vm.library()->setProfiles(before);
    QTRY_VERIFY(mv::shown(card, u"scheduledAddButton"_s));
    QVERIFY(!mv::shown(card, u"scheduledNoChannelsHint"_s));

    // Delete, then undo.
    const QList<ScheduledDVRRule> all = vm.library()->scheduledRecordings();
    clickHosted(mv::shown(mv::shownItems(card, u"scheduledRuleRow"_s).first(), u"scheduledRuleDelete"_s));
    QTRY_COMPARE(vm.library()->scheduledRecordings().size(), 2);
    QTRY_COMPARE(mv::shownItems(card, u"scheduledRuleRow"_s).size(), 2);
    vm.undoLastDeletion();
    QTRY_COMPARE(vm.library()->scheduledRecordings(), all);
    QTRY_COMPARE(mv::shownItems(card, u"scheduledRuleRow"_s).size(), 3);
    // The language change has to reach a card that is already on screen. English is set again
    // afterwards, because the later tests compare English texts.
    vm.storeLanguage(NimbLanguage::tr);
    QTRY_COMPARE(textIn(card, u"scheduledAddButton"_s), u"Planla"_s);
    vm.storeLanguage(NimbLanguage::en);
}

// Starts with an empty notebook, fills it through the library and follows the card through
// listing, export, deletion and undo. It leaves the notebook open and its notes stored.
void TestRecordingCards::notebookListsTheNewestAndExports()
{
    NimbTVViewModel &vm = *m_fx->vm;
    QQuickItem *card = ViewsTestSupport::itemNamed(m_window, "phraseNotebookCard");
    QTRY_VERIFY(card->isVisible());
    QCOMPARE(textIn(card, u"phraseNotebookHeader"_s), u"TV Phrase & Note Book (0)"_s);
    QVERIFY(!mv::shown(card, u"phraseNotebookContent"_s)); // starts closed

    clickMain(mv::shown(card, u"phraseNotebookToggle"_s));
    QTRY_VERIFY(mv::shown(card, u"phraseNotebookContent"_s));
    QVERIFY(mv::shown(card, u"phraseNotebookSave"_s));
    QVERIFY(mv::shown(card, u"phraseNotebookDigest"_s));
    // The hint and the export buttons exclude each other: without notes there is a hint and
    // nothing to export, and with notes the hint goes.
    QVERIFY(mv::shown(card, u"phraseNotebookHint"_s));
    QVERIFY(!mv::shown(card, u"phraseNotebookExportMarkdown"_s));
    QVERIFY(!mv::shown(card, u"phraseNoteRow"_s));

    // Nothing tuned: the view model answers both buttons in its toast.
    clickMain(mv::shown(card, u"phraseNotebookSave"_s));
    QTRY_COMPARE(m_fx->toastShown(u"Tune a channel first to save a note."_s), std::optional<bool>(false));
    clickMain(mv::shown(card, u"phraseNotebookDigest"_s));
    QTRY_COMPARE(m_fx->toastShown(u"Play a program first to build a summary."_s), std::optional<bool>(false));
    // The toasts alone would not prove that nothing happened, so the library is checked as well:
    // no note saved and no digest made.
    QVERIFY(vm.library()->savedNotes().isEmpty());
    QVERIFY(!vm.library()->activeCatchUpDigest());

    // 25 notes, newest first: the header counts all, the rows are the ten newest.
    QList<TVSavedPhraseNote> notes{note(0, 3725, u"İkinci satır"_s), note(1, 65)};
    for (int i = 2; i < 25; ++i)
        notes << note(i, i * 10);
    vm.library()->setSavedNotes(notes);
    QTRY_COMPARE(textIn(card, u"phraseNotebookHeader"_s), u"TV Phrase & Note Book (25)"_s);
    QTRY_COMPARE(mv::shownItems(card, u"phraseNoteRow"_s).size(), 10);
    QStringList phrases;
    for (QQuickItem *row : mv::shownItems(card, u"phraseNoteRow"_s))
        phrases << textIn(row, u"phraseNotePrimary"_s);
    // The first ten of 25 are numbers 0 to 9, so the last row shown is "Phrase 9" while the header
    // says 25.
    QCOMPARE(phrases.first(), u"Phrase 0"_s);
    QCOMPARE(phrases.last(), u"Phrase 9"_s);
    QQuickItem *first = mv::shownItems(card, u"phraseNoteRow"_s).at(0);
    QQuickItem *second = mv::shownItems(card, u"phraseNoteRow"_s).at(1);
    QCOMPARE(textIn(first, u"phraseNoteTime"_s), u"1:02:05"_s);
    QCOMPARE(textIn(second, u"phraseNoteTime"_s), u"01:05"_s);
    QCOMPARE(textIn(first, u"phraseNoteChannel"_s), u"Haber Canlı"_s);
    QCOMPARE(textIn(first, u"phraseNoteSecondary"_s), u"İkinci satır"_s);
    // An empty second text must leave no item behind, rather than an empty line in the row.
    QVERIFY(!mv::shown(second, u"phraseNoteSecondary"_s));
    QVERIFY(!mv::shown(card, u"phraseNotebookHint"_s));

    // Both exports write every note, not only the ten shown, into the file the panel returns.
    QList<TVFilePanelRequest> panels;
    // The view model does not open a file panel itself; it asks for one with this signal, and here
    // the test plays the panel. The lambda writes into a local list, so the connection must be cut
    // before the function ends.
    const QMetaObject::Connection asked = connect(&vm, &NimbTVViewModel::filePanelRequested, this,
                                                  [&](const TVFilePanelRequest &request) { panels << request; });
    QTemporaryDir exports;
    QVERIFY(exports.isValid());
    // Presses the button, answers the save panel with its proposed name and reads what was written.
    const auto exportThrough = [&](const QString &button, const QString &proposed) {
        // Counts the requests before the click, so that the answer goes to the new request and not
        // to one from an earlier export.
        const qsizetype asks = panels.size();
        clickMain(mv::shown(card, button));
        // Gives up with empty bytes if no request comes or the proposed name differs. The checks
        // on the content then fail, so the problem does not pass unseen.
        if (!QTest::qWaitFor([&] { return panels.size() == asks + 1; }) || panels.last().proposedFileName != proposed)
            return QByteArray();
        // Answers as the panel would, with the chosen address. The file is read straight after, so
        // the export has to be on disk by the time this call returns.
        panels.last().chosen(QUrl::fromLocalFile(exports.filePath(proposed)));
        QFile file(exports.filePath(proposed));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QString markdown = QString::fromUtf8(exportThrough(u"phraseNotebookExportMarkdown"_s, u"NimbTV-Notes.md"_s));
    QVERIFY(markdown.contains(u"Phrase 0"_s));
    // "Phrase 24" is the oldest note and is not among the ten rows, so finding it shows that the
    // export reads the library and not the list on screen.
    QVERIFY(markdown.contains(u"Phrase 24"_s));
    QCOMPARE(m_fx->toastShown(u"Exported 25 notes to Markdown"_s), std::optional<bool>(false));
    const QJsonDocument json = QJsonDocument::fromJson(exportThrough(u"phraseNotebookExportJSON"_s, u"NimbTV-Notes.json"_s));
    QVERIFY(json.isArray());
    QCOMPARE(json.array().size(), 25);
    QCOMPARE(m_fx->toastShown(u"Exported 25 notes to JSON"_s), std::optional<bool>(false));
    // From here on a request would write into a list that is about to go out of scope.
    disconnect(asked);

    // Deleting the newest removes its row at once; undo brings it back first.
    clickMain(mv::shown(first, u"phraseNoteDelete"_s));
    QTRY_COMPARE(vm.library()->savedNotes().size(), 24);
    QTRY_COMPARE(textIn(card, u"phraseNotebookHeader"_s), u"TV Phrase & Note Book (24)"_s);
    // "Phrase 0" is gone, so "Phrase 1" moves to the top and "Phrase 10" fills the free place at
    // the end; that is why there are still ten rows with 24 notes.
    QTRY_COMPARE(textIn(mv::shownItems(card, u"phraseNoteRow"_s).first(), u"phraseNotePrimary"_s), u"Phrase 1"_s);
    QCOMPARE(mv::shownItems(card, u"phraseNoteRow"_s).size(), 10);
    vm.undoLastDeletion();
    // Equality with the full original list means that the note is back at its old place with all
    // its fields.
    QTRY_COMPARE(vm.library()->savedNotes(), notes);
    QTRY_COMPARE(textIn(mv::shownItems(card, u"phraseNoteRow"_s).first(), u"phraseNotePrimary"_s), u"Phrase 0"_s);

    vm.storeLanguage(NimbLanguage::tr);
    QTRY_COMPARE(textIn(card, u"phraseNotebookHeader"_s), u"TV İfade & Not Defteri (25)"_s);
    QCOMPARE(textIn(card, u"phraseNotebookSave"_s), u"Anı Kaydet (B)"_s);
    QCOMPARE(textIn(card, u"phraseNotebookExportMarkdown"_s), u"Markdown .md"_s);
    vm.storeLanguage(NimbLanguage::en);
}

// Checks the stopped card first, then lets a live channel fill the buffer and uses each control on
// it. It ends with the channel playing and the buffer running, which the quality test needs.
void TestRecordingCards::rewindCardFollowsTheRealBuffer()
{
    NimbTVViewModel &vm = *m_fx->vm;
    TVSlotPlayer *slot = vm.stage()->primarySlot();
    // Two instances of one card on the same view model. The second was created with
    // showPlaybackControls off, so the checks in pairs show what that setting hides and what it
    // keeps.
    QQuickItem *card = host("rewindHost");
    QQuickItem *settingsCard = host("rewindSettingsHost");
    // Searches again on each call, so a chip is checked as it is now and not as it was before a
    // change.
    const auto chip = [&](const QString &title) { return chipTitled(card, u"liveRewindPreset"_s, title); };

    // Stopped: the fixed status, no fill bar or rewind row, but the clip buttons are there and enabled.
    QCOMPARE(textIn(card, u"liveRewindStatus"_s), u"Temp cache: 0 MB (auto-cleaned on exit)"_s);
    QVERIFY(!mv::shown(card, u"liveRewindFillBar"_s));
    QVERIFY(!mv::shown(card, u"liveRewindRow"_s));
    QVERIFY(!mv::shown(card, u"liveRewindClear"_s));
    QVERIFY(mv::shown(card, u"liveRewindSaveBuffer"_s)->isEnabled());
    QCOMPARE(mv::shownItems(card, u"liveRewindQuickClip"_s).size(), 3);
    for (QQuickItem *clip : mv::shownItems(card, u"liveRewindQuickClip"_s))
        QVERIFY(clip->isEnabled());
    QVERIFY(!mv::shown(settingsCard, u"liveRewindSaveBuffer"_s));
    QVERIFY(!mv::shown(settingsCard, u"liveRewindQuickClip"_s));

    // The stepper and the chips, within 1 to 30 minutes.
    QCOMPARE(textIn(card, u"liveRewindMinutes"_s), u"5 min"_s);
    QVERIFY(chip(u"5 m"_s)->property("isSelected").toBool());
    clickHosted(chip(u"2 m"_s));
    QTRY_COMPARE(vm.services()->settings().timeshiftBufferMinutes, qint64(2));
    QTRY_VERIFY(chip(u"2 m"_s)->property("isSelected").toBool());
    QVERIFY(!chip(u"5 m"_s)->property("isSelected").toBool());
    // The stepper moves by one minute, from 2 to 1. That is the lower limit, so minus goes dead,
    // and since 1 is not a preset no chip is selected.
    clickHosted(mv::shown(card, u"liveRewindMinus"_s));
    QTRY_COMPARE(vm.services()->settings().timeshiftBufferMinutes, qint64(1));
    QTRY_VERIFY(!mv::shown(card, u"liveRewindMinus"_s)->isEnabled());
    QCOMPARE(textIn(card, u"liveRewindMinutes"_s), u"1 min"_s);
    for (QQuickItem *c : mv::shownItems(card, u"liveRewindPreset"_s))
        QVERIFY(!c->property("isSelected").toBool());
    clickHosted(mv::shown(card, u"liveRewindPlus"_s));
    QTRY_COMPARE(vm.services()->settings().timeshiftBufferMinutes, qint64(2));
    // Sets the length past the card, through the stage. The card must follow changes that it did
    // not make itself.
    vm.stage()->setTimeshiftBufferMinutes(30);
    QTRY_VERIFY(!mv::shown(card, u"liveRewindPlus"_s)->isEnabled());
    QCOMPARE(textIn(card, u"liveRewindSaveBuffer"_s), u"Save Last 30m as Permanent Clip (Ctrl+Shift+B)"_s);
    // 7 lies within the limits but between the presets: both buttons work and no chip is lit.
    vm.stage()->setTimeshiftBufferMinutes(7);
    QTRY_COMPARE(textIn(card, u"liveRewindMinutes"_s), u"7 min"_s);
    QVERIFY(mv::shown(card, u"liveRewindPlus"_s)->isEnabled() && mv::shown(card, u"liveRewindMinus"_s)->isEnabled());
    for (QQuickItem *c : mv::shownItems(card, u"liveRewindPreset"_s))
        QVERIFY(!c->property("isSelected").toBool());
    clickHosted(chip(u"5 m"_s));
    QTRY_COMPARE(vm.services()->settings().timeshiftBufferMinutes, qint64(5));
    // The selected chip asks again; the unchanged length shows no toast.
    const qsizetype toasts = m_fx->shownToasts.size();
    clickHosted(chip(u"5 m"_s));
    mv::settle(m_host);
    QCOMPARE(m_fx->shownToasts.size(), toasts);

    // A live channel plays: the real buffer fills and the card follows it.
    vm.stage()->tuneChannel(m_live.id);
    // Waits in two steps, playback first and then the buffer, so a timeout tells whether the
    // stream or the timeshift service failed to start.
    QTRY_VERIFY_WITH_TIMEOUT(slot->isPlaying() && slot->isLiveStream(), kPlayTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(vm.timeshift()->canRewind(), kPlayTimeoutMs);
    // The filled time and the size change from run to run, so the pattern fixes just their form.
    // "05:00" is the length chosen above, and the unit may be any that the size formatting
    // produces while the buffer is still small.
    const QRegularExpression status(u"^\\d\\d:\\d\\d / 05:00 · \\d[\\d.]* (bytes|KB|kB|MB)$"_s);
    QTRY_VERIFY2(status.match(textIn(card, u"liveRewindStatus"_s)).hasMatch(), qPrintable(textIn(card, u"liveRewindStatus"_s)));
    // The text moves on while the buffer grows. The comparison reads both cards anew on each try,
    // so one that was read a moment too early does not fail it.
    QTRY_COMPARE(textIn(settingsCard, u"liveRewindStatus"_s), textIn(card, u"liveRewindStatus"_s));
    QVERIFY(mv::shown(card, u"liveRewindClear"_s));
    QVERIFY(mv::shown(card, u"liveRewindFillBar"_s));
    QQuickItem *fill = mv::shown(card, u"liveRewindFill"_s);
    // The lower bound is the 4 pixel sliver that the fill keeps even when the buffer is almost
    // empty; the upper one is the bar itself.
    QVERIFY(fill->width() >= 4 && fill->width() <= mv::shown(card, u"liveRewindFillBar"_s)->width());
    QVERIFY(mv::shown(card, u"liveRewindBack30"_s)->isEnabled());
    QVERIFY(mv::shown(card, u"liveRewindBack15"_s)->isEnabled());
    // At the live edge there is nothing to return to, so the "Live" button is not offered yet.
    QVERIFY(!mv::shown(card, u"liveRewindLive"_s));
    // Without the playback controls the card ends with its status strip, also while buffering.
    QVERIFY(!mv::shown(settingsCard, u"liveRewindFillBar"_s));
    QVERIFY(!mv::shown(settingsCard, u"liveRewindRow"_s));

    // Back 15 s into the buffer, then "Live" plays the buffer's live edge again.
    QTRY_VERIFY_WITH_TIMEOUT(TVTimeshiftService::rewindReachSeconds(vm.timeshift()->bufferedSeconds()) >= 16,
                             90000);
    // The wait above asks for a reach of 16 seconds, one more than the jump needs, so that the
    // full 15 seconds can be gone back.
    clickHosted(mv::shown(card, u"liveRewindBack15"_s));
    QTRY_VERIFY(slot->isTimeshiftPlayback());
    QTRY_VERIFY(mv::shown(card, u"liveRewindLive"_s));
    // More than 5 seconds behind is a loose bound for a jump of 15. It has to tell playback from
    // the buffer apart from the live edge, for which less than 2.5 seconds is asked below, and not
    // to measure the jump.
    QTRY_VERIFY_WITH_TIMEOUT(slot->isPlaying() && slot->clock()->behindLiveSeconds() > 5, kPlayTimeoutMs);
    QVERIFY(mv::shown(card, u"liveRewindBack30"_s)->isEnabled()); // further back within the buffer
    clickHosted(mv::shown(card, u"liveRewindLive"_s));
    QTRY_COMPARE(m_fx->toastShown(u"● Returned to Live Broadcast"_s), std::optional<bool>(false));
    QTRY_VERIFY_WITH_TIMEOUT(slot->clock()->behindLiveSeconds() < 2.5, kPlayTimeoutMs);

    // Clear leaves the buffer, empties the cache and starts a fresh buffer for the live channel.
    clickHosted(mv::shown(card, u"liveRewindClear"_s));
    QTRY_COMPARE(m_fx->toastShown(u"Temporary live rewind cache cleared."_s), std::optional<bool>(false));
    // Clearing removes the files that were being played, so the slot must have left buffer
    // playback, and with it the "Live" button must go.
    QTRY_VERIFY(!slot->isTimeshiftPlayback());
    QTRY_VERIFY(!mv::shown(card, u"liveRewindLive"_s));
    // The channel is still live, so buffering has to start again without a new tune.
    QTRY_VERIFY_WITH_TIMEOUT(vm.timeshift()->isBuffering(), kPlayTimeoutMs);

    // The switch: off stops the buffer and the card falls back; on starts it again.
    clickHosted(mv::shown(card, u"liveRewindSwitch"_s));
    // The setting changes first, and the card then goes back to the texts and missing rows of the
    // stopped state checked at the start of this test.
    QTRY_VERIFY(!vm.services()->settings().timeshiftEnabled);
    QTRY_COMPARE(m_fx->toastShown(u"Live Rewind Buffer turned off (0% CPU / 0 disk)"_s), std::optional<bool>(false));
    QTRY_COMPARE(textIn(card, u"liveRewindStatus"_s), u"Temp cache: 0 MB (auto-cleaned on exit)"_s);
    QTRY_VERIFY(!mv::shown(card, u"liveRewindRow"_s));
    QVERIFY(!mv::shown(card, u"liveRewindSwitch"_s)->property("checked").toBool());
    clickHosted(mv::shown(card, u"liveRewindSwitch"_s));
    QTRY_VERIFY(vm.services()->settings().timeshiftEnabled);
    QTRY_COMPARE(m_fx->toastShown(u"Live Rewind Buffer enabled (5 min)"_s), std::optional<bool>(false));
    // The buffer starts from nothing after the switch, so the rewind row comes back only once
    // enough has been stored again. This wait also hands a running buffer to the next test.
    QTRY_VERIFY_WITH_TIMEOUT(vm.timeshift()->canRewind(), kPlayTimeoutMs);
    QTRY_VERIFY(mv::shown(card, u"liveRewindRow"_s));

    vm.storeLanguage(NimbLanguage::tr);
    QTRY_COMPARE(textIn(card, u"liveRewindMinutes"_s), u"5 dk"_s);
    QCOMPARE(textIn(card, u"liveRewindSaveBuffer"_s), u"Son 5 dk'yı Kalıcı Klip Kaydet (Ctrl+Shift+B)"_s);
    // Looks the clip button up by its Turkish title, so finding it is already the check of the
    // translation.
    QVERIFY(chipTitled(card, u"liveRewindQuickClip"_s, u"Son 30 sn"_s));
    vm.storeLanguage(NimbLanguage::en);
}

// First shows that the card, the row and the stored settings agree, then that a real recording and
// a real clip follow them. The second half needs the live channel and the buffer that the rewind
// test left running.
void TestRecordingCards::qualityCardSetsWhatTheRecorderUses()
{
    NimbTVViewModel &vm = *m_fx->vm;
    QQuickItem *card = host("qualityHost");
    QQuickItem *row = host("qualityRowHost");
    // The card and the separate row use the same object names for their buttons, so the root to
    // search in has to be given.
    const auto quality = [&](QQuickItem *root, const QString &title) {
        return chipTitled(root, u"recordingQualityButton"_s, title);
    };
    const auto format = [&](const QString &title) { return chipTitled(card, u"recordingFormatButton"_s, title); };
    // Collects the selected captions into a list. Comparing it with a list of one proves that this
    // button is selected and that no other one is.
    const auto selectedQualities = [&](QQuickItem *root) {
        QStringList out;
        for (QQuickItem *button : mv::shownItems(root, u"recordingQualityButton"_s))
            if (button->property("isSelected").toBool())
                out << button->property("text").toString();
        return out;
    };

    QCOMPARE(textIn(card, u"recordingFormatBadge"_s), u"MP4"_s);
    QCOMPARE(selectedQualities(card), QStringList{u"Normal"_s});
    QCOMPARE(textIn(card, u"recordingQualityEstimate"_s), u"1080p · ~21 MB/min · Balanced (Default)"_s);
    QCOMPARE(textIn(quality(card, u"High"_s), u"recordingQualityCaption"_s), u"Original"_s);

    // The card's choice moves the recordings tab's row, and the other way round.
    clickHosted(quality(card, u"High"_s));
    QTRY_COMPARE(vm.services()->settings().recordingQuality, TVRecordingQuality::high);
    QCOMPARE(m_fx->toastShown(u"Recording quality: High (Original · Lossless Copy · Max size)"_s),
             std::optional<bool>(false));
    // The row was not clicked. It follows because it shows the same settings through the same view
    // model.
    QTRY_COMPARE(selectedQualities(row), QStringList{u"High"_s});
    QCOMPARE(textIn(row, u"recordingQualityEstimate"_s), u"Original · Lossless Copy · Max size"_s);
    // Now the other way round, from the row to the card. High is chosen again after that, as the
    // recording below relies on it.
    clickHosted(quality(row, u"Low"_s));
    QTRY_COMPARE(selectedQualities(card), QStringList{u"Low"_s});
    QCOMPARE(textIn(card, u"recordingQualityEstimate"_s), u"720p · ~9 MB/min · Smallest size"_s);
    clickHosted(quality(card, u"High"_s));
    QTRY_COMPARE(selectedQualities(row), QStringList{u"High"_s});
    clickHosted(format(u"MKV"_s));
    QTRY_COMPARE(vm.services()->settings().recordingFormat, TVRecordingFormat::mkv);
    QCOMPARE(m_fx->toastShown(u"Recording format: MKV"_s), std::optional<bool>(false));
    QTRY_COMPARE(textIn(card, u"recordingFormatBadge"_s), u"MKV"_s);
    QVERIFY(format(u"MKV"_s)->property("isSelected").toBool());
    // The stored choices again: no toast.
    const qsizetype toasts = m_fx->shownToasts.size();
    clickHosted(quality(card, u"High"_s));
    clickHosted(format(u"MKV"_s));
    mv::settle(m_host);
    QCOMPARE(m_fx->shownToasts.size(), toasts);
    // Looks at what was saved to the library, not just at the settings in memory, so the choice
    // would survive a restart.
    const TVLibrarySnapshot saved = m_fx->savedLibrary();
    QCOMPARE(saved.settings.recordingQuality, TVRecordingQuality::high);
    QCOMPARE(saved.settings.recordingFormat, TVRecordingFormat::mkv);
    // Buttons and badge keep their names in Turkish; the tooltips are translated.
    vm.storeLanguage(NimbLanguage::tr);
    // The captions are the keys for finding a button, so under Turkish "High" has to be searched
    // as "Yüksek".
    QTRY_VERIFY(quality(card, u"Yüksek"_s));
    QCOMPARE(textIn(quality(card, u"Yüksek"_s), u"recordingQualityCaption"_s), u"Orijinal"_s);
    QCOMPARE(format(u"MKV"_s)->property("help").toString(), u"MKV (Kayıpsız Tüm Kodekler)"_s);
    QCOMPARE(textIn(card, u"recordingFormatBadge"_s), u"MKV"_s);
    vm.storeLanguage(NimbLanguage::en);
    QTRY_VERIFY(quality(card, u"High"_s));
    // Taken after the return to English, with High and MKV selected and the rewind card showing a
    // running buffer.
    shoot(m_host, u"cards-recording.png"_s);

    // The recorder and a replay clip now record the lossless copy into Matroska.
    QTRY_VERIFY_WITH_TIMEOUT(vm.stage()->primarySlot()->isPlaying() && vm.timeshift()->bufferedSeconds() >= 12, kPlayTimeoutMs);
    // The wait above needs playback and 12 seconds in the buffer, the material for the clip
    // further down. The argument is the slot; the same call starts the recording here and stops it
    // below.
    vm.services()->toggleDVRRecording(0);
    QTRY_VERIFY_WITH_TIMEOUT(vm.recorder()->isRecording(), 15000);
    QTRY_VERIFY(toastStartingWith(u"● Recording started: "_s));
    // Read from the recorder and not from the settings, to show what the running recording really
    // uses.
    QCOMPARE(vm.recorder()->property("activeQuality").toString(), u"high"_s);
    QCOMPARE(vm.recorder()->property("activeFormat").toString(), u"mkv"_s);
    // Waits for more than 8192 bytes before stopping, so that the saved file has content and not
    // just a started container.
    QTRY_VERIFY_WITH_TIMEOUT(vm.recorder()->recordedBytes() > 8 * 1024, 30000);
    vm.services()->toggleDVRRecording(0);
    QTRY_VERIFY_WITH_TIMEOUT(toastStartingWith(u"Recording saved: "_s), 30000);

    QQuickItem *rewind = host("rewindHost");
    // Asks for 30 seconds, while no more than 12 are certain to be in the buffer. The length named
    // in the toast can differ, so the check looks at its start and its end.
    clickHosted(chipTitled(rewind, u"liveRewindQuickClip"_s, u"Last 30s"_s));
    QTRY_VERIFY(toastStartingWith(u"Saving last "_s));
    // Both conditions must hold for the same toast. Two separate searches could be satisfied by
    // two different ones.
    bool namesQuality = false;
    for (const ops::Fixture::ShownToast &toast : m_fx->shownToasts)
        namesQuality |= toast.message.startsWith(u"Saving last "_s) && toast.message.endsWith(u"(High)..."_s);
    QVERIFY(namesQuality);
    QTRY_VERIFY_WITH_TIMEOUT(!vm.timeshift()->isExportingClip(), 60000);
    QTRY_VERIFY(mv::shown(rewind, u"liveRewindSaveBuffer"_s)->isEnabled());
    // Two Matroska files are expected, one from the recorder and one from the clip. With no .mp4
    // beside them, neither of the two fell back to the default format.
    QTRY_COMPARE_WITH_TIMEOUT(filesEndingWith(m_recordings.path(), u".mkv"_s), 2, 30000);
    QCOMPARE(filesEndingWith(m_recordings.path(), u".mp4"_s), 0);
}

// Shows the panel twice: first with a digest built from chapters by the notebook's button, then
// with one set directly that has sentences and no chapters. The digest in the library decides
// whether the layer is visible, so closing is checked on both.
void TestRecordingCards::digestOpensAndClosesWithItsChapters()
{
    NimbTVViewModel &vm = *m_fx->vm;
    QQuickItem *layer = ViewsTestSupport::itemNamed(m_window, "digestLayer");
    QVERIFY(!layer->isVisible());
    // The live channel's programme, whether or not an earlier test left it playing.
    if (!vm.stage()->activeProgram())
        vm.stage()->tuneChannel(m_live.id);
    // Without a programme the digest button would answer with the toast seen in the notebook test
    // and build nothing.
    QTRY_VERIFY_WITH_TIMEOUT(vm.stage()->activeProgram(), kPlayTimeoutMs);
    // Chapters set by hand make the digest predictable: three stretches that follow one another
    // without gaps, from 0 to 420 seconds.
    vm.stage()->setActiveChapters({TVChapter::make(QUuid::createUuid(), u"Opening"_s, 0, 60),
                          TVChapter::make(QUuid::createUuid(), u"Headlines"_s, 60, 300),
                          TVChapter::make(QUuid::createUuid(), u"Weather"_s, 300, 420)});

    // The notebook's Digest button builds it; the panel shows three bullets and no captions.
    QQuickItem *card = ViewsTestSupport::itemNamed(m_window, "phraseNotebookCard");
    // The button toggles, so it is pressed only if the notebook is closed. After the notebook test
    // it is open, and a click would shut it.
    if (!mv::shown(card, u"phraseNotebookContent"_s))
        clickMain(mv::shown(card, u"phraseNotebookToggle"_s));
    // Goes through the real button, so the path from the card through the view model to the
    // library is part of the test.
    clickMain(mv::shown(card, u"phraseNotebookDigest"_s));
    QTRY_VERIFY(vm.library()->activeCatchUpDigest());
    QTRY_VERIFY(layer->isVisible());
    QQuickItem *panel = mv::shown(layer, u"catchUpDigestPanel"_s);
    QVERIFY(panel);
    QCOMPARE(panel->width(), 480.0);
    QCOMPARE(textIn(panel, u"catchUpDigestHeading"_s), u"What Did I Miss? — Broadcast Digest"_s);
    QCOMPARE(textIn(panel, u"catchUpDigestTitle"_s), vm.library()->activeCatchUpDigest()->title);
    QStringList bullets;
    for (QQuickItem *line : mv::shownItems(panel, u"catchUpDigestChapter"_s))
        bullets << line->property("text").toString();
    // The expected lines are made from the digest itself, each with a bullet in front. This checks
    // that the panel shows all points in order, whatever their wording.
    QStringList expected;
    for (const QString &point : vm.library()->activeCatchUpDigest()->chapterPoints)
        expected << u"• "_s + point;
    // The fixed number matters, because two empty lists would also be equal.
    QCOMPARE(bullets.size(), 3);
    QCOMPARE(bullets, expected);
    QVERIFY(bullets.at(1).contains(u"Headlines"_s));
    QVERIFY(!mv::shown(panel, u"catchUpDigestSentences"_s));
    shoot(m_window, u"digest.png"_s);

    // A click inside the panel keeps it; a click on the dimmed stage beside it closes it.
    mv::click(m_window, mv::shown(panel, u"catchUpDigestTitle"_s));
    // Gives a wrongly handled click the time to take effect; without the pause the digest might be
    // checked before it could have closed.
    mv::settle(m_window);
    QVERIFY(vm.library()->activeCatchUpDigest());
    // A point 30 pixels to the left of the panel at half its height, turned into window
    // coordinates. The click is sent to the window itself, as there is no item to aim at.
    const QPointF beside = panel->mapToScene(QPointF(-30, panel->height() / 2));
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, beside.toPoint());
    QTRY_VERIFY(!vm.library()->activeCatchUpDigest());
    QTRY_VERIFY(!layer->isVisible());

    // Ten highlights and no chapters: quoted blocks that scroll within 300, closed by the button.
    BroadcastCatchUpDigest many;
    // Filled by hand and put straight into the library, which skips the building of a digest. The
    // chapter points stay empty, so the panel has to leave that section out.
    many.title = u"Akşam Haberleri"_s;
    for (int i = 0; i < 10; ++i)
        many.keySentences << u"Sentence number %1 is long enough to count as a highlight."_s.arg(i);
    vm.library()->setActiveCatchUpDigest(many);
    QTRY_VERIFY(layer->isVisible());
    // Looked up again, because the layer was closed in between and the old pointer is not relied
    // on.
    panel = mv::shown(layer, u"catchUpDigestPanel"_s);
    QVERIFY(!mv::shown(panel, u"catchUpDigestChapters"_s));
    const QList<QQuickItem *> quotes = mv::shownItems(panel, u"catchUpDigestSentence"_s);
    QCOMPARE(quotes.size(), 10);
    // The digest holds the bare sentence; the curly quotation marks around it are added by the
    // view.
    QCOMPARE(quotes.first()->property("text").toString(),
             u"\u201CSentence number 0 is long enough to count as a highlight.\u201D"_s);
    QQuickItem *scroll = mv::shown(panel, u"catchUpDigestScroll"_s);
    // The content height is known only after the layout has run, hence the waiting check. Its
    // message gives both heights, which tells a missing layout from sentences that are too short.
    QTRY_VERIFY2(scroll->property("contentHeight").toReal() > scroll->height(),
                 qPrintable(u"%1 in %2"_s.arg(scroll->property("contentHeight").toReal()).arg(scroll->height())));
    // The ten quotes need more room than this, so the list stops at its limit and scrolls, while
    // the panel keeps the width it had with three bullets.
    QCOMPARE(scroll->height(), 300.0);
    QCOMPARE(panel->width(), 480.0);
    vm.storeLanguage(NimbLanguage::tr);
    QTRY_COMPARE(textIn(panel, u"catchUpDigestHeading"_s), u"Neyi Kaçırdım? — Hızlı Yayın Özeti"_s);
    vm.storeLanguage(NimbLanguage::en);
    // The button clears the digest in the library, and the layer disappears because of that, just
    // as after the click beside the panel.
    mv::click(m_window, mv::shown(panel, u"catchUpDigestClose"_s));
    QTRY_VERIFY(!vm.library()->activeCatchUpDigest());
    QTRY_VERIFY(!layer->isVisible());
}

// These tests open real windows and so need the main with a GUI. The .moc file is included below
// because the class with Q_OBJECT is declared in this .cpp.
NIMB_TEST_GUI_MAIN(TestRecordingCards)
#include "tst_recording_cards.moc"
