// The library controller on its own, with no view model around it: each of
// its published setters (and the stage's move) emits only when the value
// changes, and then only its own notify, once. The library is a real store in
// a temporary folder; nothing here tunes, downloads or plays.

#include "ControllerSignalCounts.h"
#include "NimbTestMain.h"
#include "TVLibraryController.h"
#include "TVProfileStore.h"

#include <QMetaMethod>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

using Change = std::function<void(TVLibraryController &)>;

// Each call draws a fresh random id, so two channels with the same name still differ. The name
// doubles as the query.
TVChannel channel(const QString &name)
{
    return TVChannel::make({.id = QUuid::createUuid(), .name = name,
                            .sourceKind = TVChannelSourceKind::youtubeInterest, .queryOrURL = name});
}

// Makes a profile that stands on its first channel. With an empty list activeChannelID stays as
// TVProfile leaves it by default.
TVProfile profile(const QString &name, const QList<TVChannel> &channels)
{
    TVProfile fields;
    fields.id = QUuid::createUuid();
    fields.name = name;
    fields.channels = channels;
    // Calling first() on an empty QList is not allowed, so the active channel is set only when
    // there is one.
    if (!channels.isEmpty())
        fields.activeChannelID = channels.first().id;
    return TVProfile::make(fields);
}

// A library of two profiles (each on its first channel), a watch history,
// a favourite, a rule, a scheduled recording, a note, a guide address and a
// sync folder, as the file would hold it.
struct Library
{
    // The profiles are built before the snapshot because their random ids are reused in it:
    // home.id as the active profile, kids.id in the rule, and the id of Home's first channel in
    // the recording. Rows that pass a literal, such as d1, w2 or the guide address, depend on the
    // values set here, so change both together.
    Library()
    {
        home = profile(u"Home"_s, {channel(u"One"_s), channel(u"Two"_s)});
        kids = profile(u"Kids"_s, {channel(u"Three"_s)});
        TVLibrarySnapshot snapshot;
        snapshot.profiles = {home, kids};
        snapshot.activeProfileID = home.id;
        snapshot.watchedVideoIDs = {u"w1"_s, u"w2"_s};
        snapshot.dislikedVideoIDs = {u"d1"_s};
        snapshot.favoritePrograms = {TVProgram::make({.id = u"p1"_s, .title = u"News"_s})};
        snapshot.scheduleRules = {TVScheduleRule::make(QUuid::createUuid(), 8, 30, kids.id, std::nullopt, false, false)};
        snapshot.scheduledRecordings
            = {ScheduledDVRRule::make(QUuid::createUuid(), 21, 0, 30, home.channels.first().id, u"One"_s, false)};
        snapshot.savedNotes = {TVSavedPhraseNote::make(QUuid::createUuid(), QDateTime::currentDateTimeUtc(), u"One"_s,
                                                       u"News"_s, QString(), 12, u"Hello"_s, QString(), QString())};
        snapshot.xmltvURLString = u"https://guide.example/epg.xml"_s;
        snapshot.syncFolderPath = dir.filePath(u"sync"_s);
        store = std::make_unique<TVProfileStore>(dir.filePath(u"library.json"_s));
        // The controller gets only a raw pointer to the store; this struct keeps ownership of it.
        controller = std::make_unique<TVLibraryController>(store.get(), nullptr, nullptr, snapshot);
    }

    // Members are destroyed in reverse order of declaration: the controller goes first, then the
    // store it points to, and the temporary folder that holds the library's path last. Keep dir
    // above both, also because the constructor body uses it for their paths.
    QTemporaryDir dir;
    TVProfile home;
    TVProfile kids;
    std::unique_ptr<TVProfileStore> store;
    std::unique_ptr<TVLibraryController> controller;
};

// The random id makes every call a different prompt, even though the texts are equal. A test that
// needs the same prompt twice must keep one in a variable.
PendingPINPrompt prompt()
{
    return PendingPINPrompt{QUuid::createUuid(), u"Enter PIN"_s, u"hash"_s, {}};
}

} // namespace

// Qt Test pairs a slot with the function of the same name ending in _data and runs the slot once
// for each row added there. A new setter therefore needs only a new row.
class TestLibraryController : public QObject
{
    Q_OBJECT

private slots:
    // A setter given the value it holds sends nothing; a new value sends its
    // own notify once and nothing else (a profile entered with another stage
    // channel also moves the stage, and its channels are what the sidebar's
    // search shows).
    void settersEmitOnlyOnAChange_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<QStringList>("expected");
        // The parameter types turn each lambda into a Change and each braced list into a
        // QStringList before they are streamed. Qt Test checks the type of streamed data against
        // the column's, so a bare lambda would not match.
        const auto row = [](const char *name, Change change, QStringList expected) {
            QTest::newRow(name) << change << expected;
        };

        row("same profiles", [](TVLibraryController &c) { c.setProfiles(c.profiles()); }, {});
        row("a renamed profile",
            [](TVLibraryController &c) {
                // Edits a copy and hands it back. The last profile is Kids while Home is active,
                // so the rename touches nothing that is published about the active profile.
                QList<TVProfile> profiles = c.profiles();
                profiles.last().name = u"Children"_s;
                c.setProfiles(profiles);
            },
            {u"profilesChanged x1"_s});
        row("same active profile", [](TVLibraryController &c) { c.setActiveProfileID(c.activeProfileID()); }, {});
        // Home stands on One and Kids on Three, so this switch also changes the stage channel. If
        // both stood on the same channel, the third signal would not be a fair expectation.
        row("another active profile",
            [](TVLibraryController &c) { c.setActiveProfileID(c.profiles().last().id); },
            {u"activeProfileIDChanged x1"_s, u"sidebarSearchShownChanged x1"_s, u"stageChannelChanged x1"_s});
        row("same stage channel",
            [](TVLibraryController &c) { c.recordStageChannel(c.stageChannel()); }, {});
        // The last channel of Home is Two, while the stage starts on One. With a single channel in
        // Home this would be a tune to the channel already there.
        row("a tune to another channel",
            [](TVLibraryController &c) { c.recordStageChannel(c.stageChannel().tunedTo(c.channels().last().id)); },
            {u"stageChannelChanged x1"_s});
        row("same watch history", [](TVLibraryController &c) { c.setWatchedVideoIDs(c.watchedVideoIDs()); }, {});
        // The stored history is w1, w2, so w2 is already at its end and recording it again leaves
        // the list as it was.
        row("the newest id watched again", [](TVLibraryController &c) { c.recordWatchedVideoID(u"w2"_s); }, {});
        row("a new id watched", [](TVLibraryController &c) { c.recordWatchedVideoID(u"w3"_s); },
            {u"watchedVideoIDsChanged x1"_s});
        // The list is written out anew instead of being read back, so the setter has to compare
        // contents to see that nothing changed.
        row("same skipped history", [](TVLibraryController &c) { c.setDislikedVideoIDs({u"d1"_s}); }, {});
        row("a new id skipped", [](TVLibraryController &c) { c.recordDislikedVideoID(u"d2"_s); },
            {u"dislikedVideoIDsChanged x1"_s});
        row("same favourites", [](TVLibraryController &c) { c.setFavoritePrograms(c.favoritePrograms()); }, {});
        row("no favourites", [](TVLibraryController &c) { c.setFavoritePrograms({}); },
            {u"favoriteProgramsChanged x1"_s});
        // QList(...) hands the setter a list object of its own, equal to the stored one, so
        // equality and not identity of the object decides.
        row("same rules", [](TVLibraryController &c) { c.setScheduleRules(QList(c.scheduleRules())); }, {});
        row("no rules", [](TVLibraryController &c) { c.setScheduleRules({}); }, {u"scheduleRulesChanged x1"_s});
        row("same recordings",
            [](TVLibraryController &c) { c.setScheduledRecordings(QList(c.scheduledRecordings())); }, {});
        row("no recordings", [](TVLibraryController &c) { c.setScheduledRecordings({}); },
            {u"scheduledRecordingsChanged x1"_s});
        row("same notes", [](TVLibraryController &c) { c.setSavedNotes(QList(c.savedNotes())); }, {});
        row("no notes", [](TVLibraryController &c) { c.setSavedNotes({}); }, {u"savedNotesChanged x1"_s});
        row("same guide address",
            [](TVLibraryController &c) { c.setXmltvURLString(u"https://guide.example/epg.xml"_s); }, {});
        row("no guide address", [](TVLibraryController &c) { c.setXmltvURLString(std::nullopt); },
            {u"xmltvURLStringChanged x1"_s});
        row("same sync folder", [](TVLibraryController &c) { c.setSyncFolderPath(c.syncFolderPath()); }, {});
        row("no sync folder", [](TVLibraryController &c) { c.setSyncFolderPath(std::nullopt); },
            {u"syncFolderPathChanged x1"_s});
        row("no digest closed", [](TVLibraryController &c) { c.setActiveCatchUpDigestQml(QVariant()); }, {});
        // The first call changes the value from no digest to this one and emits; the second brings
        // an equal digest and must stay silent, which leaves a count of one.
        row("the same digest twice",
            [](TVLibraryController &c) {
                const BroadcastCatchUpDigest digest{u"News"_s, {u"[00:00] Start"_s}, {}, 2};
                c.setActiveCatchUpDigest(digest);
                c.setActiveCatchUpDigest(digest);
            },
            {u"activeCatchUpDigestChanged x1"_s});
        row("an empty guide", [](TVLibraryController &c) { c.setXmltvScheduleIndex({}); }, {});
        row("the same guide twice",
            [](TVLibraryController &c) {
                // The time is read once and shared by both calls. Reading the clock again for the
                // second guide could give different entries and a second signal.
                const QDateTime start = QDateTime::currentDateTimeUtc();
                TVXMLTVScheduleIndex index;
                index.insert(u"one"_s, {XMLTVProgramEntry(u"one"_s, u"News"_s, QString(), start, start.addSecs(60))});
                c.setXmltvScheduleIndex(index);
                c.setXmltvScheduleIndex(TVXMLTVScheduleIndex(index));
            },
            {u"xmltvScheduleIndexChanged x1"_s});
        row("same sidebar search",
            [](TVLibraryController &c) { c.sidebarSearch()->setSidebarChannelSearch(QString()); }, {});
        // The text is set on the separate sidebarSearch() object, which is why the test watches
        // that object as well as the controller.
        row("a sidebar search typed",
            [](TVLibraryController &c) { c.sidebarSearch()->setSidebarChannelSearch(u"three"_s); },
            {u"sidebarChannelSearchChanged x1"_s, u"sidebarSearchShownChanged x1"_s});
        row("no prompt cancelled", [](TVLibraryController &c) { c.cancelPendingPINPrompt(); }, {});
        row("the same prompt twice",
            [](TVLibraryController &c) {
                const PendingPINPrompt asked = prompt();
                c.setPendingPINPrompt(asked);
                c.setPendingPINPrompt(asked);
            },
            {u"pendingPINPromptChanged x1"_s});
        // Each prompt() call has its own id, so the second prompt replaces the first as a new
        // value and the signal is expected twice.
        row("two prompts", [](TVLibraryController &c) {
                c.setPendingPINPrompt(prompt());
                c.setPendingPINPrompt(prompt());
            },
            {u"pendingPINPromptChanged x2"_s});
    }

    void settersEmitOnlyOnAChange()
    {
        QFETCH(Change, change);
        QFETCH(QStringList, expected);
        // A new library for every row keeps one row's change from becoming the next row's starting
        // point.
        Library library;
        // What the views read of the active profile follows the stored values.
        const ControllerSignalCounts counts(
            {library.controller.get(), library.controller->sidebarSearch()},
            {u"activeProfileChanged"_s, u"channelCountChanged"_s, u"iptvChannelCountChanged"_s,
                u"deadIPTVChannelCountChanged"_s, u"availableCategoryGroupsChanged"_s});
        // The counters are attached after the library is built and before the change, so only
        // signals sent by the change itself can be counted.
        change(*library.controller);
        // The whole list is compared, so an unexpected extra signal fails the row just as a
        // missing one does. Expected names must stand in the order in which fired() gives them.
        QCOMPARE(counts.fired(), expected);
    }
};

NIMB_TEST_GUILESS_MAIN(TestLibraryController)
#include "tst_library_controller.moc"
