// Programme feedback on the view model: restart, favourite programmes, and
// "not for me" (disliked ids, the programme removed, the next one played).

#include "TVServicesController.h"
#include "TVStageController.h"
#include "ViewModelOpsFixture.h"
#include "TVLibraryController.h"

#include <NimbTestMain.h>

#include <QScopeGuard>
#include <QTest>

using namespace Qt::StringLiterals;
using OptionalText = std::optional<QString>;

namespace {

// Keeps the list order, so comparing the result checks the position of programmes as well as which
// ones are there.
QStringList ids(const QList<TVProgram> &programs)
{
    QStringList out;
    for (const TVProgram &p : programs)
        out << p.id;
    return out;
}

// Loads a stream into the primary slot (nothing needs to play for these tests).
void loadIntoPrimary(ops::Fixture &fx, const TVProgram &program, bool isLive, const std::optional<QUuid> &channelID)
{
    // The stream and the programme carry the same id. A caller may pass no channel, which gives a
    // slot that has a programme but belongs to no channel.
    ResolvedBroadcastStream stream;
    stream.programID = program.id;
    stream.streamURL = QUrl::fromLocalFile(fx.dir.filePath(u"missing.mp4"_s));
    stream.isLive = isLive;
    fx.vm->stage()->primarySlot()->load(stream, channelID, program, std::nullopt, fx.vm->currentAudioDSPConfig(), true, 0.5f);
}

// Every toast text shown, in order (a later toast may replace one at once).
QStringList *recordToasts(ops::Fixture &fx)
{
    // On the heap because the connected lambda uses it after this function has returned. It is
    // deleted when the view model is destroyed, so the returned pointer is good just as long as
    // the fixture lives.
    auto *shown = new QStringList;
    QObject::connect(fx.vm.get(), &NimbTVViewModel::toastMessageChanged, fx.vm.get(), [shown, vm = fx.vm.get()] {
        // The change signal is also possible with no message set; such a change is not recorded.
        if (vm->toastMessage())
            shown->append(*vm->toastMessage());
    });
    QObject::connect(fx.vm.get(), &QObject::destroyed, [shown] { delete shown; });
    return shown;
}

} // namespace

// Checks what the view model does with a viewer's reaction to the current programme, and with
// events that the primary slot reports. The current programme comes from the active channel when
// the slot is empty, or from the slot when no channel is active, and the tests set up one or the
// other. Likes, dislikes and watched ids go into lists with a size cap, so several tests seed a
// full list, add one id and read the saved library back. Playback events are raised by calling the
// slot's handlers directly, so no media has to play.
class TestViewModelFeedback : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void restart_data();
    void restart();
    void likeTwiceRestoresTheList();
    void newestFavouriteSurvivesTheCap();
    void likeWithoutProgrammeDoesNothing();
    void dislikeRemovesAndSteps_data();
    void dislikeRemovesAndSteps();
    void dislikeWithoutActiveChannel();
    void dislikedIdsAreCapped();
    void historiesDropTheOldest_data();
    void historiesDropTheOldest();
    void streamIssuesBecomeErrorToasts_data();
    void streamIssuesBecomeErrorToasts();
};

void TestViewModelFeedback::init()
{
    // The texts below are compared in English, and the stream issue test switches the language, so
    // each test and data row starts from a known one.
    NimbLanguage::setCurrent(NimbLanguage::en);
}

void TestViewModelFeedback::restart_data()
{
    QTest::addColumn<int>("loaded"); // 0 nothing, 1 on demand, 2 live
    QTest::addColumn<QString>("message");
    // An empty slot gets the same answer as an on-demand programme; just the live case is told
    // apart.
    QTest::newRow("nothing loaded") << 0 << u"Restarted from 00:00"_s;
    QTest::newRow("on demand") << 1 << u"Restarted from 00:00"_s;
    QTest::newRow("live") << 2 << u"Live broadcast is already at live edge."_s;
}

void TestViewModelFeedback::restart()
{
    QFETCH(int, loaded);
    QFETCH(QString, message);
    ops::Fixture fx(ops::library({}));
    // Value 0 leaves the slot empty. Value 2 passes true to the programme as well as to the
    // stream, so both agree on being live.
    if (loaded > 0)
        loadIntoPrimary(fx, ops::program(u"p"_s, loaded == 2), loaded == 2, std::nullopt);
    fx.vm->services()->restartCurrentProgram();
    QCOMPARE(fx.vm->toastMessage(), std::optional<QString>(message));
    // Being at the live edge already is information for the viewer, not an error.
    QVERIFY(!fx.vm->toastIsError());
}

void TestViewModelFeedback::likeTwiceRestoresTheList()
{
    const TVChannel channel = ops::channel(u"Films"_s, TVChannelSourceKind::youtubeInterest,
                                           {ops::program(u"a"_s), ops::program(u"b"_s)});
    TVLibrarySnapshot seed = ops::library({channel}, channel.id);
    seed.favoritePrograms = {ops::program(u"old"_s)};
    ops::Fixture fx(seed);

    // Nothing is loaded in the slot, so the programme liked here is the first one of the active
    // channel, a.
    fx.vm->services()->likeCurrentProgram();
    QCOMPARE(fx.vm->toastMessage(), std::optional<QString>(u"Saved to Favorite Programs"_s));
    // A new favourite goes to the front: a, then old.
    QCOMPARE(ids(fx.savedLibrary().favoritePrograms), (QStringList{u"a"_s, u"old"_s}));

    fx.vm->services()->likeCurrentProgram();
    QCOMPARE(fx.vm->toastMessage(), std::optional<QString>(u"Removed from Favorites"_s));
    // The second like finds a by its id and takes out that one alone, so the list is what it was
    // before the first like.
    QCOMPARE(ids(fx.savedLibrary().favoritePrograms), QStringList{u"old"_s});
}

void TestViewModelFeedback::newestFavouriteSurvivesTheCap()
{
    const TVChannel channel = ops::channel(u"Films"_s, TVChannelSourceKind::youtubeInterest, {ops::program(u"new"_s)});
    TVLibrarySnapshot seed = ops::library({channel}, channel.id);
    // Fills the favourites right up to the cap, so that the next like has to push one out.
    for (int i = 0; i < int(TVLibrarySnapshot::maxFavoritePrograms); ++i)
        seed.favoritePrograms << ops::program(u"fav%1"_s.arg(i));
    ops::Fixture fx(seed);

    fx.vm->services()->likeCurrentProgram();
    const QList<TVProgram> saved = fx.savedLibrary().favoritePrograms;
    QCOMPARE(saved.size(), TVLibrarySnapshot::maxFavoritePrograms);
    QCOMPARE(saved.first().id, u"new"_s);
    // The new programme takes the front and the one at the back goes. With 200 seeded entries,
    // fav0 to fav199, one more makes 201, fav199 drops off and fav198 is last. The literal depends
    // on the cap and has to change with it.
    QCOMPARE(saved.last().id, u"fav198"_s);
}

void TestViewModelFeedback::likeWithoutProgrammeDoesNothing()
{
    // No channel is active and the slot is empty, so there is no current programme. Like and
    // dislike must both return without a toast and without adding an id.
    ops::Fixture fx(ops::library({ops::channel(u"Empty"_s, TVChannelSourceKind::youtubeInterest)}));
    fx.vm->services()->likeCurrentProgram();
    fx.vm->services()->dislikeAndSkipCurrentProgram();
    QCOMPARE(fx.vm->toastMessage(), std::nullopt);
    QVERIFY(fx.vm->library()->favoritePrograms().isEmpty());
    QVERIFY(fx.vm->library()->dislikedVideoIDs().isEmpty());
}

void TestViewModelFeedback::dislikeRemovesAndSteps_data()
{
    QTest::addColumn<QStringList>("programs");
    QTest::addColumn<int>("current");
    QTest::addColumn<QStringList>("remaining");
    QTest::addColumn<QString>("disliked");
    QTest::addColumn<int>("nextIndex"); // the programme tuned afterwards

    // Taking B out at index 1 leaves A, C with the index on C; one step on is 2, which wraps to 0.
    QTest::newRow("middle of three") << QStringList{u"A"_s, u"B"_s, u"C"_s} << 1 << QStringList{u"A"_s, u"C"_s}
                                     << u"B"_s << 0;
    // Index 2 is past the end of the shortened A, B. The expected 0 fits an index brought back to
    // 1 before the step; wrapping 2 + 1 directly would give 1.
    QTest::newRow("last of three") << QStringList{u"A"_s, u"B"_s, u"C"_s} << 2 << QStringList{u"A"_s, u"B"_s}
                                   << u"C"_s << 0;
    // With A gone, index 0 already points to B, and the step moves on to 1, so C is tuned and B is
    // passed over.
    QTest::newRow("first of three") << QStringList{u"A"_s, u"B"_s, u"C"_s} << 0 << QStringList{u"B"_s, u"C"_s}
                                    << u"A"_s << 1;
    // The id is recorded as disliked but the programme is kept, so a dislike does not leave the
    // channel empty. The step wraps from 0 back to 0.
    QTest::newRow("the only programme stays") << QStringList{u"A"_s} << 0 << QStringList{u"A"_s} << u"A"_s << 0;
}

void TestViewModelFeedback::dislikeRemovesAndSteps()
{
    QFETCH(QStringList, programs);
    QFETCH(int, current);
    QFETCH(QStringList, remaining);
    QFETCH(QString, disliked);
    QFETCH(int, nextIndex);

    QList<TVProgram> list;
    for (const QString &id : programs)
        list << ops::program(id);
    TVChannel channel = ops::channel(u"Films"_s, TVChannelSourceKind::youtubeInterest, list);
    channel.currentProgramIndex = current;
    ops::Fixture fx(ops::library({channel}, channel.id));
    // Connected before the dislike, because the toast to check may already be replaced when the
    // call returns.
    const QStringList *toasts = recordToasts(fx);

    fx.vm->services()->dislikeAndSkipCurrentProgram();
    // The step's own tune may report right after (no yt-dlp here).
    QVERIFY(!toasts->isEmpty());
    QCOMPARE(toasts->first(), u"Skipped — won't suggest again"_s);
    QVERIFY(fx.vm->library()->dislikedVideoIDs().contains(disliked));
    // With an active channel the dislike reaches the saved library within the call, together with
    // the shortened programme list. Without one it waits, as the next test shows.
    const TVLibrarySnapshot saved = fx.savedLibrary();
    QVERIFY(saved.dislikedVideoIDs.contains(disliked));
    QCOMPARE(ids(saved.profiles.first().channels.first().programs), remaining);
    // The step to the next programme wraps round the shortened list.
    QCOMPARE(fx.channels().first().currentProgramIndex, nextIndex);
}

void TestViewModelFeedback::dislikeWithoutActiveChannel()
{
    ops::Fixture fx(ops::library({ops::channel(u"Films"_s)}));
    // The programme belongs to no channel, so the dislike has an id to record but no list to
    // shorten and no next programme to tune.
    loadIntoPrimary(fx, ops::program(u"elsewhere"_s), false, std::nullopt);
    fx.vm->services()->dislikeAndSkipCurrentProgram();
    QCOMPARE(fx.vm->toastMessage(), std::optional<QString>(u"Skipped — won't suggest again"_s));
    QVERIFY(fx.vm->library()->dislikedVideoIDs().contains(u"elsewhere"_s));
    // Nothing asked for a save: the id waits for the next one.
    QVERIFY(!fx.savedLibrary().dislikedVideoIDs.contains(u"elsewhere"_s));
    // The favourite mark is not the point here. The edit is used because it saves the library, and
    // that save must carry the waiting id along.
    fx.vm->library()->toggleChannelFavorite(fx.channels().first().id);
    QVERIFY(fx.savedLibrary().dislikedVideoIDs.contains(u"elsewhere"_s));
}

void TestViewModelFeedback::dislikedIdsAreCapped()
{
    TVChannel channel = ops::channel(u"Films"_s, TVChannelSourceKind::youtubeInterest,
                                     {ops::program(u"x"_s), ops::program(u"y"_s)});
    TVLibrarySnapshot seed = ops::library({channel}, channel.id);
    // Fills the list to its cap with ids that the channel's programmes do not have, so the dislike
    // below adds a new one.
    for (int i = 0; i < int(TVLibrarySnapshot::maxDislikedVideoIDs); ++i)
        seed.dislikedVideoIDs << u"gone%1"_s.arg(i);
    ops::Fixture fx(seed);
    fx.vm->services()->dislikeAndSkipCurrentProgram();
    // The list in memory may go one over the cap; the cut shows in the saved copy. Code that reads
    // the live list must therefore not rely on the cap.
    QCOMPARE(fx.vm->library()->dislikedVideoIDs().size(), TVLibrarySnapshot::maxDislikedVideoIDs + 1);
    QCOMPARE(fx.savedLibrary().dislikedVideoIDs.size(), TVLibrarySnapshot::maxDislikedVideoIDs);
}

void TestViewModelFeedback::historiesDropTheOldest_data()
{
    QTest::addColumn<bool>("watched"); // else disliked
    QTest::addColumn<QString>("recorded");
    QTest::newRow("watched: a new id") << true << u"new"_s;
    QTest::newRow("watched: the oldest id again") << true << u"old0"_s;
    QTest::newRow("disliked: a new id") << false << u"new"_s;
    QTest::newRow("disliked: the oldest id again") << false << u"old0"_s;
}

// A full history gets one more id: the library keeps the newest ids in the
// order they were recorded, so the oldest goes (or, recorded again, becomes
// the newest).
void TestViewModelFeedback::historiesDropTheOldest()
{
    QFETCH(bool, watched);
    QFETCH(QString, recorded);
    // Watched and disliked ids have caps of their own, so the seed is sized for the list under
    // test; otherwise one more id might not push anything out.
    const qsizetype cap = watched ? TVLibrarySnapshot::maxWatchedVideoIDs : TVLibrarySnapshot::maxDislikedVideoIDs;
    QStringList seeded;
    for (qsizetype i = 0; i < cap; ++i)
        seeded << u"old%1"_s.arg(i);
    const TVChannel channel = ops::channel(u"Films"_s, TVChannelSourceKind::youtubeInterest,
                                           {ops::program(recorded), ops::program(u"other"_s)});
    TVLibrarySnapshot seed = ops::library({channel}, channel.id);
    (watched ? seed.watchedVideoIDs : seed.dislikedVideoIDs) = seeded;
    ops::Fixture fx(seed);

    if (watched) {
        // A watched id is recorded when playback ends, which needs the programme loaded for its
        // channel. The dislike branch loads nothing and works on the first programme of the active
        // channel, which has the same id.
        loadIntoPrimary(fx, ops::program(recorded), false, channel.id);
        fx.vm->stage()->primarySlot()->onPlaybackEnded(0);
    } else {
        fx.vm->services()->dislikeAndSkipCurrentProgram();
    }
    const TVLibrarySnapshot saved = fx.savedLibrary();
    // One formula covers both kinds of row. With old0, old1, old2 seeded, a new id gives old1,
    // old2, new, and old0 again gives old1, old2, old0. Leaving a repeated id at its old place
    // would make it the next to be dropped.
    const QStringList expected = seeded.mid(1) << recorded;
    QCOMPARE(watched ? saved.watchedVideoIDs : saved.dislikedVideoIDs, expected);
}

void TestViewModelFeedback::streamIssuesBecomeErrorToasts_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<OptionalText>("reason");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("toast"); // empty: none
    // The fixed reasons of the slot player are turned into a text in the viewer's language. Other
    // reasons are shown as they came, behind a prefix, and a missing reason gives a general
    // message.
    QTest::newRow("stalled") << 0 << OptionalText(TVSlotPlayer::stalledText) << u"en"_s << u"Playback stalled"_s;
    QTest::newRow("start-up watchdog, Turkish") << 0 << OptionalText(TVSlotPlayer::timedOutText) << u"tr"_s
                                                << u"Yayın bağlantısı zaman aşımına uğradı"_s;
    QTest::newRow("stopped before its end") << 0 << OptionalText(TVSlotPlayer::failedToPlayToEndText) << u"en"_s
                                            << u"Failed to play to end"_s;
    QTest::newRow("the pipeline's own words") << 0 << OptionalText(u"Not Found"_s) << u"en"_s
                                              << u"Stream failed to load: Not Found"_s;
    QTest::newRow("no reason, Turkish") << 0 << OptionalText() << u"tr"_s << u"Yayın yüklenemedi"_s;
    // The reason is one that does give a toast for slot 0, so the silence here comes from the slot
    // number alone.
    QTest::newRow("a multiview tile's issue") << 1 << OptionalText(TVSlotPlayer::stalledText) << u"en"_s << QString();
}

// With no channel on the stage to reconnect or skip, the main stage's issues
// reach the user as error toasts in their language.
void TestViewModelFeedback::streamIssuesBecomeErrorToasts()
{
    QFETCH(int, slot);
    QFETCH(OptionalText, reason);
    QFETCH(QString, language);
    QFETCH(QString, toast);
    ops::Fixture fx(ops::library({}));
    fx.vm->setLanguageCode(language);
    // Puts English back however the test ends, including the early return below and a failed
    // check, which also returns. The guard needs its name: an unnamed temporary would run at the
    // end of this line, before the toast is made.
    const auto english = qScopeGuard([] { NimbLanguage::setCurrent(NimbLanguage::en); });
    // The handler of the primary player is called in each row; the slot number passed in is what
    // marks the issue as coming from the main stage or from a tile.
    fx.vm->stage()->primarySlot()->onStreamIssue(slot, reason);
    if (toast.isEmpty()) {
        QVERIFY(!fx.vm->toastMessage());
        return;
    }
    QCOMPARE(fx.vm->toastMessage(), std::optional<QString>(toast));
    QVERIFY(fx.vm->toastIsError());
}

NIMB_TEST_GUI_MAIN(TestViewModelFeedback)
#include "tst_view_model_feedback.moc"
