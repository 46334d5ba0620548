// Channel edits on the view model: order, favourite mark, filter and source kind,
// programme refresh, removal with undo. Every edit must reach the library file.

#include "ViewModelOpsFixture.h"
#include "TVStageController.h"
#include "TVLibraryController.h"

#include <NimbTestMain.h>

#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Callers keep the returned list, because channels are addressed by id and a test may need the id
// of a channel it has already removed.
QList<TVChannel> fourChannels()
{
    return {ops::channel(u"A"_s), ops::channel(u"B"_s), ops::channel(u"C"_s), ops::channel(u"D"_s)};
}

// Numbers in list order, so one comparison with 1, 2, 3 catches a gap, a duplicate and a stale
// value.
QList<qint64> numbers(const QList<TVChannel> &channels)
{
    QList<qint64> out;
    for (const TVChannel &c : channels)
        out << c.channelNumber;
    return out;
}

// A folder with two video file names; a folder channel lists them as programmes.
QString makeVideoFolder(const QString &root)
{
    // The files stay empty and are closed when each QFile leaves its scope. Listing them is enough
    // for the refresh test, which expects two programmes from this folder.
    const QString folder = root + u"/Holiday"_s;
    QDir().mkpath(folder);
    for (const QString &name : {u"a.mp4"_s, u"b.mp4"_s}) {
        QFile file(folder + u'/' + name);
        file.open(QIODevice::WriteOnly);
    }
    return folder;
}

} // namespace

// Checks channel edits made through the library controller, comparing the profile in memory with
// the library the fixture reads back. Channels are addressed by id, while order and numbering are
// checked by position. Removal also pushes an undo entry, which has to bring back the place, the
// id and the active state of the channel. A refresh finishes later, so those tests let the event
// loop run until the refreshing flag drops, or until the tuned channel changes, before they look
// at results.
class TestViewModelEdits : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void moveChannel_data();
    void moveChannel();
    void favoriteToggles();
    void filterCouplesLiveOnlyAndKind_data();
    void filterCouplesLiveOnlyAndKind();
    void refreshFillsProgrammesAndReports();
    void refreshFailureKeepsProgrammes();
    void removeAndUndo();
    void removePlayingChannel();
    void removeOnlyChannelStopsThePlayer();
    void removeUnknownChannelDoesNothing();
};

void TestViewModelEdits::init()
{
    // Runs before each test function and each data row. The toast texts compared below are the
    // English ones.
    NimbLanguage::setCurrent(NimbLanguage::en);
}

void TestViewModelEdits::moveChannel_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("direction");
    QTest::addColumn<QString>("expected");

    QTest::newRow("down one") << u"B"_s << 1 << u"ACBD"_s;
    QTest::newRow("up one") << u"C"_s << -1 << u"ACBD"_s;
    // A at index 0 with direction 2 targets index 2 and trades places with C, giving CBAD. Taking
    // A out and inserting it there would give BCAD instead.
    QTest::newRow("two places: an exchange") << u"A"_s << 2 << u"CBAD"_s;
    // The target would be -1 here and 4 in the next row, both outside the list, so the order
    // stays.
    QTest::newRow("first up") << u"A"_s << -1 << u"ABCD"_s;
    QTest::newRow("last down") << u"D"_s << 1 << u"ABCD"_s;
    QTest::newRow("unknown channel") << u"Z"_s << 1 << u"ABCD"_s;
}

void TestViewModelEdits::moveChannel()
{
    QFETCH(QString, name);
    QFETCH(int, direction);
    QFETCH(QString, expected);

    // The stored numbers are stale on purpose: every write renumbers.
    QList<TVChannel> channels = fourChannels();
    for (TVChannel &c : channels)
        c.channelNumber = 9;
    TVLibrarySnapshot seed = ops::library({});
    seed.profiles.first().channels = channels;
    ops::Fixture fx(seed);
    // The row named Z finds nothing and leaves the iterator at the end, which must not be
    // dereferenced. The call below then passes a fresh id that no channel has.
    const auto it = std::find_if(channels.cbegin(), channels.cend(), [&](const TVChannel &c) { return c.name == name; });
    fx.vm->library()->moveChannel(it != channels.cend() ? it->id : QUuid::createUuid(), direction);

    QCOMPARE(ops::names(fx.channels()).join(QString()), expected);
    const QList<TVChannel> saved = fx.savedChannels();
    QCOMPARE(ops::names(saved).join(QString()), expected);
    // Expected in the rows that move nothing as well: the numbers follow the position in the saved
    // list, and the seeded 9s must be gone in each case.
    QCOMPARE(numbers(saved), (QList<qint64>{1, 2, 3, 4}));
}

void TestViewModelEdits::favoriteToggles()
{
    const QList<TVChannel> channels = fourChannels();
    ops::Fixture fx(ops::library(channels));
    fx.vm->library()->toggleChannelFavorite(channels.at(1).id);
    // B is marked and its neighbour A is not, so the edit followed the id. The second toggle takes
    // the mark off again and has to reach the saved library too.
    QVERIFY(fx.savedChannels().at(1).isFavorite);
    QVERIFY(!fx.savedChannels().at(0).isFavorite);
    fx.vm->library()->toggleChannelFavorite(channels.at(1).id);
    QVERIFY(!fx.savedChannels().at(1).isFavorite);
}

void TestViewModelEdits::filterCouplesLiveOnlyAndKind_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("duration");
    QTest::addColumn<int>("expectedKind");

    using K = TVChannelSourceKind;
    using D = TVDurationFilter;
    // Live-only turns a topic into a live search, and a medium duration turns a live search back
    // into a topic. IPTV and handle channels keep their kind even with live-only, since turning
    // them into a search would change what their source is.
    QTest::newRow("topic made live-only") << int(K::youtubeInterest) << int(D::liveOnly) << int(K::youtubeLive);
    QTest::newRow("live search made medium") << int(K::youtubeLive) << int(D::medium) << int(K::youtubeInterest);
    QTest::newRow("live search stays live") << int(K::youtubeLive) << int(D::liveOnly) << int(K::youtubeLive);
    QTest::newRow("IPTV keeps its kind") << int(K::iptvStream) << int(D::liveOnly) << int(K::iptvStream);
    QTest::newRow("handle keeps its kind") << int(K::youtubeHandleOrPlaylist) << int(D::liveOnly)
                                           << int(K::youtubeHandleOrPlaylist);
}

void TestViewModelEdits::filterCouplesLiveOnlyAndKind()
{
    QFETCH(int, kind);
    QFETCH(int, duration);
    QFETCH(int, expectedKind);

    const TVChannel target = ops::channel(u"Target"_s, TVChannelSourceKind(kind));
    // The target is second in the list, so an update that hit the first channel instead of the
    // matching id would show in the last filter check.
    ops::Fixture fx(ops::library({ops::channel(u"Other"_s), target}));
    TVChannelFilter filter;
    filter.duration = TVDurationFilter(duration);
    filter.quality = TVQualityPreference::sd480;
    filter.sponsorBlockEnabled = false;
    fx.vm->library()->updateChannelFilter(target.id, filter, false);

    const TVChannel saved = fx.savedChannels().at(1);
    // The whole filter is compared, so quality and sponsor blocking must be stored along with the
    // duration that decides the kind.
    QCOMPARE(saved.filter, filter);
    QCOMPARE(int(saved.sourceKind), expectedKind);
    QCOMPARE(fx.savedChannels().at(0).filter, TVChannelFilter{});
    // No refresh asked: nothing is fetched.
    QVERIFY(!fx.vm->isRefreshingGuide());
}

void TestViewModelEdits::refreshFillsProgrammesAndReports()
{
    QTemporaryDir root;
    const QString folder = makeVideoFolder(root.path());
    const TVChannel playing = ops::channel(u"Playing"_s);
    const TVChannel holiday = ops::channel(u"Holiday"_s, TVChannelSourceKind::localFolder, {}, folder);
    // Holiday is second and not active: its place gives the CH 02 in the toast, and the active id
    // gives the test something that must stay put.
    ops::Fixture fx(ops::library({playing, holiday}, playing.id));

    // Not the playing channel and no autoplay: the programmes change, the stage does not.
    fx.vm->library()->refreshChannel(holiday.id, false);
    // The flag must be up as soon as the call returns. Otherwise the wait on the next line could
    // pass at once, before anything was fetched.
    QVERIFY(fx.vm->isRefreshingGuide());
    QTRY_VERIFY_WITH_TIMEOUT(!fx.vm->isRefreshingGuide(), 20000);
    // The channel number is padded to two digits, and the count of 2 comes from the two files in
    // the folder.
    QCOMPARE(fx.vm->toastMessage(), std::optional<QString>(u"CH 02 Holiday: 2 programs ready"_s));
    QVERIFY(!fx.vm->toastIsError());
    QCOMPARE(fx.savedChannels().at(1).programs.size(), 2);
    QCOMPARE(fx.vm->library()->activeProfile().activeChannelID, std::optional<QUuid>(playing.id));

    // With autoplay it is tuned afterwards.
    fx.vm->library()->refreshChannel(holiday.id, true);
    // Waits for the active channel and not for the refreshing flag, because tuning comes after the
    // refresh. The channel that was active before then becomes the last one.
    QTRY_VERIFY_WITH_TIMEOUT(fx.vm->library()->activeProfile().activeChannelID == std::optional<QUuid>(holiday.id), 20000);
    QCOMPARE(fx.vm->library()->activeProfile().lastChannelID, std::optional<QUuid>(playing.id));
}

void TestViewModelEdits::refreshFailureKeepsProgrammes()
{
    // A YouTube topic without yt-dlp: the fetch fails.
    const TVChannel topic = ops::channel(u"Jazz"_s, TVChannelSourceKind::youtubeInterest,
                                         {ops::program(u"old1"_s), ops::program(u"old2"_s)}, u"jazz"_s);
    // The topic is the active channel and autoplay is asked for, so a failed fetch has every
    // chance to disturb the list being watched.
    ops::Fixture fx(ops::library({topic}, topic.id));
    fx.vm->library()->refreshChannel(topic.id, true);
    // The flag has to drop after a failure as well, or the guide would look busy for good and this
    // wait would time out.
    QTRY_VERIFY_WITH_TIMEOUT(!fx.vm->isRefreshingGuide(), 10000);
    QVERIFY(fx.vm->toastIsError());
    // Whole programmes are compared, in memory and in the saved library: a failed refresh must
    // neither empty the list nor replace it in one of the two places.
    QCOMPARE(fx.channels().first().programs, topic.programs);
    QCOMPARE(fx.savedChannels().first().programs, topic.programs);
}

void TestViewModelEdits::removeAndUndo()
{
    const QList<TVChannel> channels = fourChannels();
    // A is active and C is the remembered last channel, so removing C touches the memory but not
    // what is playing.
    TVLibrarySnapshot seed = ops::library(channels, channels.at(0).id);
    seed.profiles.first().lastChannelID = channels.at(2).id;
    ops::Fixture fx(seed);

    // Removing the remembered last channel clears that memory.
    fx.vm->library()->removeChannel(channels.at(2).id);
    QCOMPARE(ops::names(fx.savedChannels()), (QStringList{u"A"_s, u"B"_s, u"D"_s}));
    // D had number 4 and moves up to 3, leaving no gap where C was.
    QCOMPARE(numbers(fx.savedChannels()), (QList<qint64>{1, 2, 3}));
    QCOMPARE(fx.vm->library()->activeProfile().lastChannelID, std::nullopt);
    QCOMPARE(fx.vm->library()->activeProfile().activeChannelID, std::optional<QUuid>(channels.at(0).id));
    QCOMPARE(fx.vm->toastMessage(), std::optional<QString>(u"Deleted: C"_s));
    QVERIFY(fx.vm->toastCanUndo());
    // One removal leaves one entry, and the undo below depends on it.
    QCOMPARE(fx.vm->deletionUndoStack().count(), 1);

    fx.vm->undoLastDeletion();
    QCOMPARE(ops::names(fx.savedChannels()), (QStringList{u"A"_s, u"B"_s, u"C"_s, u"D"_s}));
    // The id matters as well as the name: a newly made channel called C would pass the name check,
    // but anything that refers to the old id would no longer find it.
    QCOMPARE(fx.savedChannels().at(2).id, channels.at(2).id);
    QCOMPARE(fx.vm->library()->activeProfile().activeChannelID, std::optional<QUuid>(channels.at(0).id));
}

void TestViewModelEdits::removePlayingChannel()
{
    const QList<TVChannel> channels = fourChannels();
    // C sits at index 2 and is the active channel, so its removal needs a successor.
    ops::Fixture fx(ops::library(channels, channels.at(2).id));
    fx.vm->library()->removeChannel(channels.at(2).id);
    // The first channel of the list takes over, not the neighbour.
    QCOMPARE(fx.vm->library()->activeProfile().activeChannelID, std::optional<QUuid>(channels.at(0).id));
    QCOMPARE(ops::names(fx.savedChannels()), (QStringList{u"A"_s, u"B"_s, u"D"_s}));

    // Undo brings it back where it was, active again.
    fx.vm->undoLastDeletion();
    QCOMPARE(ops::names(fx.savedChannels()), (QStringList{u"A"_s, u"B"_s, u"C"_s, u"D"_s}));
    QCOMPARE(fx.vm->library()->activeProfile().activeChannelID, std::optional<QUuid>(channels.at(2).id));
}

void TestViewModelEdits::removeOnlyChannelStopsThePlayer()
{
    const TVChannel only = ops::channel(u"Only"_s, TVChannelSourceKind::youtubeInterest, {ops::program(u"p1"_s)});
    ops::Fixture fx(ops::library({only}, only.id));
    // Something on the stage and in the overlays.
    ResolvedBroadcastStream stream;
    stream.programID = u"p1"_s;
    stream.streamURL = QUrl::fromLocalFile(fx.dir.filePath(u"missing.mp4"_s));
    // The file does not exist, but loading is enough to give the slot a programme and a channel,
    // which is what the removal has to clear.
    fx.vm->stage()->primarySlot()->load(stream, only.id, only.programs.first(), std::nullopt, fx.vm->currentAudioDSPConfig(),
                               true, 0.5f);
    fx.vm->stage()->setAvailableSubtitles({TVSubtitleTrackInfo{u"en"_s, u"en"_s, u"English"_s, QString(), false}});
    fx.vm->stage()->setSponsorSegments({SponsorSegment{u"s"_s, u"sponsor"_s, 1, 2}});
    // Makes sure that the slot holds something first; the later checks for an empty slot would
    // otherwise pass without any clearing.
    QVERIFY(fx.vm->stage()->primarySlot()->program());

    // No channel is left to take over, so the slot, the subtitle list and the sponsor segments
    // have to be emptied. Left in place, they would belong to a channel that no longer exists.
    fx.vm->library()->removeChannel(only.id);
    QVERIFY(fx.channels().isEmpty());
    QVERIFY(!fx.vm->stage()->primarySlot()->program());
    QVERIFY(!fx.vm->stage()->primarySlot()->channelID());
    QVERIFY(fx.vm->stage()->availableSubtitles().isEmpty());
    QVERIFY(fx.vm->stage()->sponsorSegments().isEmpty());
    // No active id at all, instead of the id of the removed channel. Undo must then insert into an
    // empty list and make the channel active again.
    QCOMPARE(fx.vm->library()->activeProfile().activeChannelID, std::nullopt);

    fx.vm->undoLastDeletion();
    QCOMPARE(ops::names(fx.savedChannels()), QStringList{u"Only"_s});
    QCOMPARE(fx.vm->library()->activeProfile().activeChannelID, std::optional<QUuid>(only.id));
}

void TestViewModelEdits::removeUnknownChannelDoesNothing()
{
    const QList<TVChannel> channels = fourChannels();
    ops::Fixture fx(ops::library(channels));
    // An id without a match must leave no toast and no undo entry; an entry would offer to restore
    // something that was not deleted.
    fx.vm->library()->removeChannel(QUuid::createUuid());
    QCOMPARE(fx.vm->toastMessage(), std::nullopt);
    QVERIFY(fx.vm->deletionUndoStack().isEmpty());
    QCOMPARE(fx.channels().size(), 4);
}

NIMB_TEST_GUI_MAIN(TestViewModelEdits)
#include "tst_view_model_edits.moc"
