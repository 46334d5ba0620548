// The view model's own state machinery on real services and a real library
// file: construction from the saved library, published assignments, derived
// state, toast and banner timing, deletion undo, persistence and teardown, the
// playback tick and the picture-in-picture bridge.

#include "TVServicesControllerTestAccess.h"
#include "TVStageController.h"
#include "TVWorldController.h"
#include "ViewModelCoreFixture.h"
#include "TVLibraryController.h"

#include "NimbText.h"
#include "TVChromeUIState.h"
#include "TVImageCache.h"
#include "TVMultiviewController.h"
#include "TVChannelListModel.h"
#include "TVPiPBridge.h"

#include <NimbTestMain.h>

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <malloc.h>

using namespace vmcore;

namespace {

MultiviewMosaicPreset preset(const QString &name)
{
    MultiviewMosaicPreset p;
    p.id = QUuid::createUuid();
    p.name = name;
    return p;
}

TVSubtitleCue cue(qint64 id, double start, double end, const QString &text)
{
    return TVSubtitleCue{id, start, end, text};
}

QStringList names(const QList<TVChannel> &channels)
{
    QStringList out;
    for (const TVChannel &c : channels)
        out << c.name;
    return out;
}

// A picture-in-picture controller whose platform answers are set by the test.
class FakePiPController : public TVPiPController
{
public:
    bool possible = true;
    bool active = false;
    int starts = 0;
    int stops = 0;

    bool isPictureInPicturePossible() const override { return possible; }
    bool isPictureInPictureActive() const override { return active; }
    void startPictureInPicture() override
    {
        ++starts;
        active = true;
        emit didStartPictureInPicture();
    }
    void stopPictureInPicture() override
    {
        ++stops;
        active = false;
        emit didStopPictureInPicture();
    }
};

} // namespace

class TestViewModelState : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    int m_libraryCount = 0;

    QString newLibraryPath()
    {
        return m_dir.filePath(QStringLiteral("lib%1/library.json").arg(++m_libraryCount));
    }

    std::unique_ptr<Fixture> open(const TVLibrarySnapshot &seed)
    {
        const QString path = newLibraryPath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        writeLibrary(path, seed);
        return std::make_unique<Fixture>(path);
    }

private slots:
    void constructionRestoresTheSavedLibrary()
    {
        TVLibrarySnapshot seed = library({channel(QStringLiteral("A")), channel(QStringLiteral("B"))});
        TVProfile second = TVProfile::make({.id = QUuid::createUuid(), .name = QStringLiteral("Second")});
        seed.profiles.append(second);
        seed.activeProfileID = second.id; // an empty profile is active
        seed.watchedVideoIDs = {QStringLiteral("v1"), QStringLiteral("v2"), QStringLiteral("v1")};
        seed.worldFavoriteChannelIDs = {QStringLiteral("w2"), QStringLiteral("w1")};
        seed.xmltvURLString = QStringLiteral("  ");
        seed.settings.performanceProfile = TVPerformanceProfile::high;
        seed.mosaicPresets = {preset(QStringLiteral("Quad news"))};

        auto f = open(seed);
        NimbTVViewModel &vm = *f->vm;
        QCOMPARE(vm.library()->profiles(), seed.profiles);
        QCOMPARE(vm.library()->activeProfileID(), second.id);
        // A repeated id keeps its last place.
        QCOMPARE(vm.library()->watchedVideoIDs(), (QStringList{QStringLiteral("v2"), QStringLiteral("v1")}));
        QCOMPARE(vm.world()->worldFavoriteChannelIDs(), (QSet<QString>{QStringLiteral("w1"), QStringLiteral("w2")}));
        QCOMPARE(vm.library()->xmltvURLString(), std::optional<QString>(QStringLiteral("  ")));
        QCOMPARE(vm.multiview()->mosaicPresets(), seed.mosaicPresets);
        QCOMPARE(vm.services()->settings(), seed.settings);
        // The active profile has no channels: the channel list opens on the world.
        QCOMPARE(vm.selectedSidebarTab(), TVSidebarTab::channels);
        QCOMPARE(vm.channelsViewScope(), TVChannelsViewScope::world);
        QCOMPARE(vm.library()->activeProfile().name, QStringLiteral("Second"));
        // Performance profile applied to the player and the image cache.
        QCOMPARE(vm.stage()->primarySlot()->performanceProfile(), TVPerformanceProfile::high);
        QCOMPARE(TVImageCache::shared()->costLimit(), qint64(33554432));
        // A few initial values of the transient state.
        QVERIFY(vm.chrome()->isSidebarVisible());
        QVERIFY(!vm.chrome()->isOSDVisible() && !vm.stage()->isTuning() && !vm.toastMessage());
        QCOMPARE(vm.multiview()->multiviewLayout(), MultiviewLayout::single);
        QCOMPARE(vm.deletionUndoStack().maxCapacity(), qint64(30));
        QVERIFY(vm.deletionUndoStack().isEmpty());
        QVERIFY(vm.world()->worldFilter().hideDead && vm.world()->worldFilter().hideGeoBlocked);
        QCOMPARE(vm.originalVolumeBeforeFade, 0.85f);
        QCOMPARE(vm.channelsModel()->rowCount(), 0);
    }

    void startupScope_data()
    {
        QTest::addColumn<int>("activeProfile");
        QTest::addColumn<bool>("firstHasChannels");
        QTest::addColumn<bool>("secondHasChannels");
        QTest::addColumn<QString>("scope");
        QTest::newRow("active profile with channels") << 1 << false << true << "myList";
        QTest::newRow("active profile empty, first full") << 1 << true << false << "world";
        QTest::newRow("first active and full") << 0 << true << false << "myList";
        QTest::newRow("no channels anywhere") << 0 << false << false << "world";
    }

    void startupScope()
    {
        QFETCH(int, activeProfile);
        QFETCH(bool, firstHasChannels);
        QFETCH(bool, secondHasChannels);
        QFETCH(QString, scope);

        TVLibrarySnapshot seed = library(firstHasChannels ? QList<TVChannel>{channel(QStringLiteral("A"))}
                                                          : QList<TVChannel>{});
        TVProfile second = TVProfile::make({.id = QUuid::createUuid(), .name = QStringLiteral("Second")});
        if (secondHasChannels)
            second.channels = {channel(QStringLiteral("B"))};
        seed.profiles.append(second);
        seed.activeProfileID = seed.profiles.at(activeProfile).id;
        auto f = open(seed);
        QCOMPARE(rawValue(f->vm->channelsViewScope()), scope);
        QCOMPARE(f->vm->selectedSidebarTab(), TVSidebarTab::channels);
        QCOMPARE(f->vm->library()->activeProfileIndex(), activeProfile);
    }

    void staleActiveProfileKeepsItsId()
    {
        // The view model itself never corrects the active id.
        auto f = open(library({channel(QStringLiteral("A"))}));
        const QUuid stale = QUuid::createUuid();
        f->vm->library()->setActiveProfileID(stale);
        QCOMPARE(f->vm->library()->activeProfileIndex(), 0);
        QCOMPARE(f->vm->library()->activeProfile().id, f->vm->library()->profiles().first().id);
        QCOMPARE(f->vm->library()->activeProfileID(), stale);

        // No profiles at all: a fresh default profile, a new id on every read.
        f->vm->library()->setProfiles({});
        QVERIFY(f->vm->library()->activeProfile().id != f->vm->library()->activeProfile().id);
        QVERIFY(f->vm->library()->channels().isEmpty());
        QVERIFY(!f->vm->stage()->activeChannelIndex());
    }

    void assignmentsSignalAndSaveNothing()
    {
        auto f = open(library({channel(QStringLiteral("A"))}));
        NimbTVViewModel &vm = *f->vm;
        QSignalSpy fullScreen(&vm, &NimbTVViewModel::isFullScreenChanged);
        vm.setIsFullScreen(true);
        vm.setIsFullScreen(true); // unchanged: not announced again
        QCOMPARE(fullScreen.count(), 1);
        vm.setIsFullScreen(false);
        QCOMPARE(fullScreen.count(), 2);
        QVERIFY(!vm.isFullScreen());

        // Views assign raw values; unknown ones change nothing.
        vm.setProperty("selectedSidebarTab", QStringLiteral("phone"));
        QCOMPARE(vm.selectedSidebarTab(), TVSidebarTab::phone);
        vm.setProperty("selectedSidebarTab", QStringLiteral("Phone"));
        QCOMPARE(vm.selectedSidebarTab(), TVSidebarTab::phone);

        const quint64 writes = f->store->completedWriteCount();
        auto profiles = vm.library()->profiles();
        profiles.first().name = QStringLiteral("Renamed");
        vm.library()->setProfiles(profiles);
        QTest::qWait(500);
        QCOMPARE(f->store->completedWriteCount(), writes);
        QVERIFY(f->fileLibrary().profiles.first().name != QStringLiteral("Renamed"));
    }

    void audioBoost_data()
    {
        QTest::addColumn<double>("boost");
        QTest::addColumn<float>("gain");
        QTest::newRow("below") << 0.2 << 0.5f;
        QTest::newRow("low edge") << 0.5 << 0.5f;
        QTest::newRow("unity") << 1.0 << 1.0f;
        QTest::newRow("high edge") << 3.0 << 3.0f;
        QTest::newRow("above") << 3.5 << 3.0f;
        QTest::newRow("not a number") << std::nan("") << 3.0f;
    }

    void audioBoost()
    {
        QFETCH(double, boost);
        QFETCH(float, gain);
        auto f = open(library({}));
        TVComfortSettings settings = f->vm->services()->settings();
        settings.volumeBoost = boost;
        settings.nightMode = true;
        settings.loudnessNormalizer = false;
        f->vm->services()->setSettings(settings);
        const TVAudioDSPConfig config = f->vm->currentAudioDSPConfig();
        QCOMPARE(config.boostGain, gain);
        QVERIFY(config.nightMode);
        QVERIFY(!config.loudnessNormalizer);
    }

    void toastLivesItsFullTimeFromItsOwnCall()
    {
        auto f = open(library({}));
        NimbTVViewModel &vm = *f->vm;
        vm.showToast(QStringLiteral("first"), true);
        QTest::qWait(1000);
        vm.showToast(QStringLiteral("second"));
        QElapsedTimer sinceSecond;
        sinceSecond.start();
        QVERIFY(!vm.toastIsError());
        // The first toast's timer (due 1.8 s after the second call) must not hide it.
        QTest::qWait(2000);
        if (sinceSecond.elapsed() >= 2700)
            QSKIP("the machine was too slow to judge the toast timing");
        QCOMPARE(vm.toastMessage(), std::optional<QString>(QStringLiteral("second")));
        QTRY_VERIFY_WITH_TIMEOUT(!vm.toastMessage(), 1500);

        // Undo is offered only when there is something to undo.
        vm.showToast(QStringLiteral("undoable?"), false, true);
        QVERIFY(!vm.toastCanUndo());
        // An error toast that hid itself keeps its style until the next toast.
        vm.showToast(QStringLiteral("boom"), true);
        QTRY_VERIFY_WITH_TIMEOUT(!vm.toastMessage(), 4000);
        QVERIFY(vm.toastIsError());
    }

    void bannerKeptUntilReady()
    {
        auto f = open(library({}));
        NimbTVViewModel &vm = *f->vm;
        vm.chrome()->showOSD(false);
        QTest::qWait(2000);
        vm.chrome()->showOSD(true);
        QTest::qWait(3500); // past the first call's 4.5 s
        QVERIFY(vm.chrome()->isOSDVisible());
        vm.chrome()->showOSD(false);
        QTRY_VERIFY_WITH_TIMEOUT(!vm.chrome()->isOSDVisible(), 6000);
    }

    void undoRestoresRemovedActiveChannel()
    {
        TVProgram live = program(QStringLiteral("b-live"), 0, true);
        live.sourceKind = TVChannelSourceKind::iptvStream;
        live.directStreamURLString = QStringLiteral("http://127.0.0.1:9/b.m3u8");
        const QList<TVChannel> lineUp{channel(QStringLiteral("A")),
                                      channel(QStringLiteral("B"), {live}, TVChannelSourceKind::iptvStream),
                                      channel(QStringLiteral("C"))};
        TVLibrarySnapshot seed = library(lineUp);
        seed.profiles.first().activeChannelID = lineUp.at(1).id;
        auto f = open(seed);
        NimbTVViewModel &vm = *f->vm;

        // What a removal does: remove, save, record.
        const TVChannel removed = vm.library()->channels().at(1);
        vm.library()->writeBackActiveProfile([&](TVProfile &profile) {
            profile.channels.removeAt(1);
            profile.activeChannelID.reset();
        });
        TVDeleted::Channels payload{vm.library()->activeProfile().id, {{1, removed}}, removed.id};
        vm.recordDeletion(TVDeletedItem{payload}, removed.name, removed.name);
        QCOMPARE(names(vm.library()->channels()), (QStringList{QStringLiteral("A"), QStringLiteral("C")}));
        QVERIFY(vm.toastCanUndo());
        QCOMPARE(vm.toastMessage(), std::optional<QString>(QStringLiteral("Deleted: B")));
        QTRY_COMPARE_WITH_TIMEOUT(names(f->fileLibrary().profiles.first().channels),
                                  (QStringList{QStringLiteral("A"), QStringLiteral("C")}), 3000);

        vm.dismissUndoBanner();
        vm.undoLastDeletion();
        QCOMPARE(names(vm.library()->channels()), (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
        QCOMPARE(vm.library()->channels().at(1).channelNumber, qint64(2));
        QCOMPARE(vm.stage()->activeChannelID(), std::optional<QUuid>(removed.id));
        QVERIFY(!vm.toastCanUndo());
        QCOMPARE(vm.toastMessage(), std::optional<QString>(QStringLiteral("✓ Restored: B")));
        QVERIFY(!vm.isUndoBannerDismissed()); // the stack is empty again
        // The restored active channel is tuned again: its stream reaches the slot.
        QTRY_COMPARE_WITH_TIMEOUT(vm.stage()->primarySlot()->channelID(), std::optional<QUuid>(removed.id), 3000);
        QTRY_COMPARE_WITH_TIMEOUT(names(f->fileLibrary().profiles.first().channels),
                                  (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}), 3000);
    }

    void undoOfListElementsAndLimits()
    {
        auto f = open(library({}));
        NimbTVViewModel &vm = *f->vm;
        const MultiviewMosaicPreset first = preset(QStringLiteral("first"));
        const MultiviewMosaicPreset second = preset(QStringLiteral("second"));
        vm.multiview()->setMosaicPresets({first, second});

        // Deleted at index 0, then re-created with the same id: undo inserts nothing.
        vm.multiview()->setMosaicPresets({second});
        vm.recordDeletion(TVDeletedItem{TVDeleted::MosaicPreset{0, first}}, QStringLiteral("first"),
                          QStringLiteral("ilk"));
        vm.multiview()->setMosaicPresets({second, first});
        vm.undoLastDeletion();
        QCOMPARE(vm.multiview()->mosaicPresets(), (QList<MultiviewMosaicPreset>{second, first}));
        QCOMPARE(vm.toastMessage(), std::optional<QString>(QStringLiteral("✓ Restored: first")));

        // An index past the end appends.
        vm.multiview()->setMosaicPresets({second});
        vm.recordDeletion(TVDeletedItem{TVDeleted::MosaicPreset{7, first}}, QStringLiteral("first"),
                          QStringLiteral("ilk"));
        vm.undoLastDeletion();
        QCOMPARE(vm.multiview()->mosaicPresets(), (QList<MultiviewMosaicPreset>{second, first}));

        // 31 deletions: 30 can be undone, the 31st undo has nothing left.
        for (int i = 0; i < 31; ++i)
            vm.recordDeletion(TVDeletedItem{TVDeleted::Channels{QUuid::createUuid(), {}, std::nullopt}},
                              QString::number(i), QString::number(i));
        for (int i = 0; i < 30; ++i) {
            vm.undoLastDeletion();
            QVERIFY(vm.toastMessage()->startsWith(QStringLiteral("✓ Restored: ")));
        }
        QCOMPARE(vm.toastMessage(), std::optional<QString>(QStringLiteral("✓ Restored: 1")));
        vm.undoLastDeletion();
        QCOMPARE(vm.toastMessage(), std::optional<QString>(QStringLiteral("Nothing to undo.")));
    }

    void snapshotCaps()
    {
        auto f = open(library({}));
        NimbTVViewModel &vm = *f->vm;
        QStringList watched;
        for (int i = 0; i < 450; ++i)
            watched << QStringLiteral("w%1").arg(i);
        vm.library()->setWatchedVideoIDs(watched);
        QList<TVProgram> favourites;
        for (int i = 0; i < 250; ++i)
            favourites.append(program(QStringLiteral("f%1").arg(i)));
        vm.library()->setFavoritePrograms(favourites);
        QList<TVSavedPhraseNote> notes;
        for (int i = 0; i < 301; ++i) {
            TVSavedPhraseNote note;
            note.id = QUuid::createUuid();
            note.createdAt = QDateTime::fromSecsSinceEpoch(1700000000 + i, Qt::UTC);
            note.primaryText = QString::number(i);
            notes.append(note);
        }
        vm.library()->setSavedNotes(notes);
        vm.world()->setWorldFavoriteChannelIDs({QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("a")});

        const TVLibrarySnapshot snapshot = vm.library()->makeLibrarySnapshot();
        QCOMPARE(snapshot.watchedVideoIDs, watched.mid(50)); // the newest 400
        QCOMPARE(vm.library()->watchedVideoIDs().size(), 450);
        QCOMPARE(snapshot.favoritePrograms, favourites.mid(0, 200));
        QCOMPARE(snapshot.savedNotes, notes.mid(0, 300));
        QCOMPARE(snapshot.worldFavoriteChannelIDs, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
        QCOMPARE(vm.library()->favoritePrograms().size(), 250); // memory keeps everything

        vm.library()->persistLibrary(0.25);
        QTRY_COMPARE_WITH_TIMEOUT(f->fileLibrary().favoritePrograms.size(), 200, 3000);
    }

    void debounceCollapsesABurstIntoOneWrite()
    {
        auto f = open(library({channel(QStringLiteral("A"))}));
        NimbTVViewModel &vm = *f->vm;
        const quint64 before = f->store->completedWriteCount();
        // The first save sets the write 0.25 s ahead and later ones only replace
        // what it writes, so the burst is one write as long as it is shorter; a
        // machine that pauses longer writes once more per 0.25 s it took, never
        // more, and the newest always wins.
        QElapsedTimer burst;
        burst.start();
        for (int i = 1; i <= 10; ++i) {
            vm.library()->writeBackActiveProfile([i](TVProfile &profile) { profile.name = QStringLiteral("Name %1").arg(i); });
            QCoreApplication::processEvents();
        }
        const quint64 windows = quint64(burst.elapsed() / 250);
        QTRY_VERIFY_WITH_TIMEOUT(f->store->completedWriteCount() >= before + 1, 3000);
        QTest::qWait(600);
        QVERIFY(f->store->completedWriteCount() <= before + 1 + windows);
        QCOMPARE(f->fileLibrary().profiles.first().name, QStringLiteral("Name 10"));
    }

    // What the views read of the profiles is a summary: it does not grow with
    // the channels (a profile may hold a hundred thousand), and the PIN's hash
    // stays out of it.
    void viewsReadProfileSummaries_data()
    {
        QTest::addColumn<QString>("property");
        QTest::newRow("activeProfile") << QStringLiteral("activeProfile");
        QTest::newRow("profiles") << QStringLiteral("profiles");
    }

    void viewsReadProfileSummaries()
    {
        QFETCH(QString, property);
        QList<TVChannel> channels;
        for (int i = 0; i < 3000; ++i)
            channels << channel(QStringLiteral("Channel %1").arg(i));
        TVLibrarySnapshot seed = library(channels);
        seed.profiles.first().pinCode = QStringLiteral("4821");
        auto f = open(seed);
        NimbTVViewModel &vm = *f->vm;

        // Both are the library controller's.
        const QObject *owner = vm.library();
        const qint64 before = qint64(mallinfo2().uordblks);
        const QVariant value = owner->property(property.toUtf8().constData());
        const qint64 held = qint64(mallinfo2().uordblks) - before;
        QVERIFY2(held < 64 * 1024, qPrintable(QStringLiteral("%1 KiB for 3000 channels").arg(held / 1024)));

        const QVariantMap summary = property == QStringLiteral("profiles") ? value.toList().value(0).toMap() : value.toMap();
        QCOMPARE(summary.value(QStringLiteral("name")).toString(), vm.library()->activeProfile().name);
        QCOMPARE(summary.value(QStringLiteral("channelCount")).toInt(), 3000);
        QCOMPARE(summary.value(QStringLiteral("hasPIN")).toBool(), true);
        QVERIFY(!summary.contains(QStringLiteral("channels")));
        QVERIFY(!summary.contains(QStringLiteral("pinCode")));
        // One channel as the multiview tile shows it, found by its id.
        const TVChannel &wanted = vm.library()->activeProfile().channels.at(1234);
        const QVariantMap shown = vm.profileChannelQml(wanted.id.toString());
        QCOMPARE(shown.value(QStringLiteral("name")).toString(), wanted.name);
        QCOMPARE(shown.value(QStringLiteral("channelNumber")).toLongLong(), wanted.channelNumber);
        QVERIFY(vm.profileChannelQml(QUuid::createUuid().toString()).isEmpty());
    }

    void teardownWritesTheLastStateForTheNextLaunch()
    {
        const QString path = newLibraryPath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        writeLibrary(path, library({channel(QStringLiteral("A"))}));
        {
            Fixture f(path);
            f.vm->library()->writeBackActiveProfile(
                [](TVProfile &profile) { profile.channels.append(channel(QStringLiteral("Added"))); });
            f.vm->library()->recordDislikedVideoID(QStringLiteral("nope")); // changed without a save of its own
            const quint64 before = f.store->completedWriteCount();
            TVServicesControllerTestAccess::updateCheckTask(*f.vm->services()) = makeTaskHandle();
            // An enabled rule two hours from now keeps the schedule loop running.
            const QDateTime later = QDateTime::currentDateTime().addSecs(2 * 3600);
            f.vm->library()->setScheduleRules({TVScheduleRule::make(QUuid::createUuid(), later.time().hour(),
                                                                    later.time().minute(),
                                                                    f.vm->library()->activeProfileID(),
                                                                    std::nullopt, false, true)});
            f.vm->library()->refreshScheduleLoop();
            QVERIFY(f.vm->library()->isScheduleLoopRunning());
            f.vm->showToast(QStringLiteral("bye"));
            const TVTaskHandle toastTimer = f.vm->toastHideTask;
            f.vm->tearDown();
            QVERIFY(!TVServicesControllerTestAccess::updateCheckTask(*f.vm->services())->isCancelled()); // a check the user started runs on
            QVERIFY(!f.vm->library()->isScheduleLoopRunning());
            QVERIFY(toastTimer->isCancelled());
            QCOMPARE(f.store->completedWriteCount(), before + 1);
            QTest::qWait(500); // the pending debounced save never runs
            QCOMPARE(f.store->completedWriteCount(), before + 1);
            QVERIFY(!f.vm->stage()->holdsTuneTask());
        }
        Fixture next(path);
        QCOMPARE(names(next.vm->library()->channels()), (QStringList{QStringLiteral("A"), QStringLiteral("Added")}));
        QCOMPARE(next.vm->library()->channels().last().channelNumber, qint64(2));
        QVERIFY(next.vm->library()->dislikedVideoIDs().contains(QStringLiteral("nope")));
        QCOMPARE(next.vm->channelsModel()->rowCount(), 2);
    }

    void tickMovesCuesAndChapters()
    {
        auto f = open(library({}));
        NimbTVViewModel &vm = *f->vm;
        const auto tick = [&](double seconds) { vm.stage()->primarySlot()->onTimeTick(0, seconds); };
        vm.stage()->setPrimarySubtitleCues({cue(1, 0, 2, QStringLiteral("one")), cue(2, 3, 5, QStringLiteral("two"))});
        vm.stage()->setActiveSecondaryCue(cue(9, 0, 100, QStringLiteral("old")));
        QSignalSpy primaryWrites(vm.stage(), &TVStageController::activePrimaryCueChanged);

        tick(1.0);
        QCOMPARE(vm.stage()->activePrimaryCue()->id, qint64(1));
        QVERIFY(!vm.stage()->activeSecondaryCue()); // dual subtitles are off
        tick(1.5);
        QCOMPARE(primaryWrites.count(), 1); // same cue: no write
        // A cue with the same id but other text is not written either.
        vm.stage()->setPrimarySubtitleCues({cue(1, 0, 2, QStringLiteral("changed")), cue(2, 3, 5, QStringLiteral("two"))});
        tick(1.6);
        QCOMPARE(primaryWrites.count(), 1);
        QCOMPARE(vm.stage()->activePrimaryCue()->text, QStringLiteral("one"));
        tick(2.5);
        QVERIFY(!vm.stage()->activePrimaryCue());
        QCOMPARE(primaryWrites.count(), 2);

        // Subtitles off clears the cue.
        tick(4.0);
        QVERIFY(vm.stage()->activePrimaryCue());
        TVComfortSettings settings = vm.services()->settings();
        settings.subtitlesEnabled = false;
        vm.services()->setSettings(settings);
        tick(4.1);
        QVERIFY(!vm.stage()->activePrimaryCue());

        // Chapters: half a second of grace after the end, a gap clears.
        const TVChapter intro = TVChapter::make(QStringLiteral("Intro"), 0, 10);
        const TVChapter main = TVChapter::make(QStringLiteral("Main"), 20, 30);
        vm.stage()->setActiveChapters({intro, main});
        tick(10.5);
        QCOMPARE(vm.stage()->currentChapter()->id, intro.id);
        tick(10.6);
        QVERIFY(!vm.stage()->currentChapter());
        tick(25);
        QCOMPARE(vm.stage()->currentChapter()->id, main.id);
    }

    void tickSkipsSponsorSegmentsOnce()
    {
        auto f = open(library({}));
        NimbTVViewModel &vm = *f->vm;
        const auto tick = [&](double seconds) { vm.stage()->primarySlot()->onTimeTick(0, seconds); };
        vm.stage()->setSponsorSegments({SponsorSegment{QStringLiteral("short"), QStringLiteral("intro"), 1.0, 1.5},
                               SponsorSegment{QStringLiteral("s1"), QStringLiteral("sponsor"), 5, 10},
                               SponsorSegment{QStringLiteral("s2"), QStringLiteral("outro"), 50, 60}});
        tick(1.2); // shorter than 0.8 s: never skipped
        QVERIFY(!vm.stage()->lastSkippedSponsorID());
        tick(9.5); // inside the last 0.8 s
        QVERIFY(!vm.stage()->lastSkippedSponsorID());
        tick(6);
        QCOMPARE(vm.stage()->lastSkippedSponsorID(), std::optional<QString>(QStringLiteral("s1")));
        QCOMPARE(vm.toastMessage(), std::optional<QString>(QStringLiteral("Skipped Sponsor segment")));
        vm.setToastMessage(std::nullopt);
        tick(6.2); // seeking back into it does not skip again
        QVERIFY(!vm.toastMessage());
        tick(55);
        QCOMPARE(vm.stage()->lastSkippedSponsorID(), std::optional<QString>(QStringLiteral("s2")));
        tick(6.4); // after another skip the first one counts again
        QCOMPARE(vm.stage()->lastSkippedSponsorID(), std::optional<QString>(QStringLiteral("s1")));

        // Off in the settings: nothing.
        TVComfortSettings settings = vm.services()->settings();
        settings.sponsorBlockEnabled = false;
        vm.services()->setSettings(settings);
        vm.stage()->setLastSkippedSponsorID(std::nullopt);
        tick(6);
        QVERIFY(!vm.stage()->lastSkippedSponsorID());
    }

    void programmeEndWithSleepTimerStops()
    {
        TVLibrarySnapshot seed = library({channel(QStringLiteral("A"), {program(QStringLiteral("p1")),
                                                                        program(QStringLiteral("p2"))})});
        auto f = open(seed);
        NimbTVViewModel &vm = *f->vm;
        vm.chrome()->setSleepTimer(SleepTimerPreset::endOfProgram);
        vm.stage()->primarySlot()->onPlaybackEnded(0);
        QCOMPARE(vm.chrome()->sleepPreset(), SleepTimerPreset::off);
        QCOMPARE(vm.toastMessage(), std::optional<QString>(QStringLiteral("Sleep timer finished after program.")));
        QVERIFY(vm.library()->watchedVideoIDs().isEmpty());
        QVERIFY(!vm.stage()->isTuning()); // no next programme
    }

    void recordingBadgeFollowsTheRecorder()
    {
        auto f = open(library({}));
        NimbTVViewModel &vm = *f->vm;
        // The recorder's value at subscription never touched the badge.
        QCOMPARE(vm.recordingBadgeLabel(), QString());
        QSignalSpy badge(&vm, &NimbTVViewModel::recordingBadgeLabelChanged);
        emit f->recorder->isRecordingChanged(true);
        QCOMPARE(vm.recordingBadgeLabel(), QStringLiteral("REC"));
        QCOMPARE(badge.count(), 1);
        emit f->recorder->isRecordingChanged(false);
        QCOMPARE(vm.recordingBadgeLabel(), QString());
        emit f->recorder->isRecordingChanged(true);
        vm.tearDown();
        QCOMPARE(vm.recordingBadgeLabel(), QString());
    }

    void languageFollowsTheKit()
    {
        auto f = open(library({}));
        NimbTVViewModel &vm = *f->vm;
        QSignalSpy changes(&vm, &NimbTVViewModel::languageChanged);
        vm.setLanguage(NimbLanguage::tr);
        QCOMPARE(vm.language(), NimbLanguage(NimbLanguage::tr));
        QCOMPARE(vm.t(QStringLiteral("Yes"), QStringLiteral("Evet")), QStringLiteral("Evet"));
        QCOMPARE(changes.count(), 1);
        // A change made elsewhere arrives only through the observer, once (the
        // kit's echo of the change above announced nothing new).
        NimbLanguage::setCurrent(NimbLanguage::en);
        QCOMPARE(vm.language(), NimbLanguage(NimbLanguage::tr));
        QTRY_COMPARE(vm.language(), NimbLanguage(NimbLanguage::en));
        QCoreApplication::processEvents();
        QCOMPARE(changes.count(), 2);
    }

    void channelsModelFollowsTheActiveProfile()
    {
        auto f = open(library({channel(QStringLiteral("A")), channel(QStringLiteral("B"))}));
        NimbTVViewModel &vm = *f->vm;
        TVChannelListModel *model = vm.channelsModel();
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        QSignalSpy updates(model, &QAbstractItemModel::dataChanged);
        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(model->data(model->index(1), TVChannelListModel::NumberTextRole).toString(), QStringLiteral("02"));

        // Same line-up: rows change in place.
        const QUuid b = vm.library()->channels().at(1).id;
        vm.library()->writeBackActiveProfile([&](TVProfile &profile) { profile.activeChannelID = b; });
        QCOMPARE(resets.count(), 0);
        QCOMPARE(updates.count(), 1);
        QVERIFY(model->data(model->index(1), TVChannelListModel::IsActiveRole).toBool());
        QCOMPARE(vm.stage()->activeChannelIndexQml(), 1);

        // Channels added at the end are inserted rows: those shown stay.
        QSignalSpy inserts(model, &QAbstractItemModel::rowsInserted);
        vm.library()->writeBackActiveProfile([](TVProfile &profile) {
            profile.channels << channel(QStringLiteral("C")) << channel(QStringLiteral("D"));
        });
        QCOMPARE(resets.count(), 0);
        QCOMPARE(inserts.count(), 1);
        QCOMPARE(inserts.first().at(1).toInt(), 2);
        QCOMPARE(inserts.first().at(2).toInt(), 3);
        QCOMPARE(model->rowCount(), 4);
        QCOMPARE(model->data(model->index(3), TVChannelListModel::NameRole).toString(), QStringLiteral("D"));
        QVERIFY(model->data(model->index(1), TVChannelListModel::IsActiveRole).toBool());
        // Added at the end while a kept row changes: that row updates too.
        updates.clear();
        vm.library()->writeBackActiveProfile([](TVProfile &profile) {
            profile.channels[0].name = QStringLiteral("A2");
            profile.channels << channel(QStringLiteral("E"));
        });
        QCOMPARE(resets.count(), 0);
        QCOMPARE(inserts.count(), 2);
        QVERIFY(updates.count() >= 1);
        QCOMPARE(model->data(model->index(0), TVChannelListModel::NameRole).toString(), QStringLiteral("A2"));
        // Removing a channel is a new line-up.
        vm.library()->writeBackActiveProfile([](TVProfile &profile) { profile.channels.removeLast(); });
        QCOMPARE(resets.count(), 1);
        QCOMPARE(model->rowCount(), 4);
        resets.clear();

        // A new line-up resets; another profile's channels replace them.
        vm.library()->writeBackActiveProfile([](TVProfile &profile) { profile.channels.prepend(channel(QStringLiteral("Z"))); });
        QCOMPARE(resets.count(), 1);
        QCOMPARE(model->data(model->index(0), TVChannelListModel::NameRole).toString(), QStringLiteral("Z"));
        QCOMPARE(model->data(model->index(2), TVChannelListModel::NumberTextRole).toString(), QStringLiteral("03"));
        TVProfile other = TVProfile::make({.id = QUuid::createUuid(), .name = QStringLiteral("Other")});
        auto profiles = vm.library()->profiles();
        profiles.append(other);
        vm.library()->setProfiles(profiles);
        vm.library()->setActiveProfileID(other.id);
        QCOMPARE(model->rowCount(), 0);
    }

    // The list rows are the sidebar search's profile channels: typing narrows
    // them, a change of a listed channel updates rows in place, and a group
    // the profile no longer has narrows nothing.
    void channelsModelFollowsTheSidebarSearch()
    {
        TVChannel news = channel(QStringLiteral("Evening News"));
        news.categoryGroup = QStringLiteral("News");
        TVChannel sports = channel(QStringLiteral("Sports Arena"), {}, TVChannelSourceKind::iptvStream);
        sports.categoryGroup = QStringLiteral("Sports");
        auto f = open(library({news, sports, channel(QStringLiteral("Kids Corner"))}));
        NimbTVViewModel &vm = *f->vm;
        TVChannelListModel *model = vm.channelsModel();
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy shown(vm.library()->sidebarSearch(), &TVSidebarSearchController::sidebarSearchShownChanged);
        QCOMPARE(model->rowCount(), 3);

        vm.library()->sidebarSearch()->setSidebarChannelSearch(QStringLiteral("sports"));
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(model->data(model->index(0), TVChannelListModel::NameRole).toString(), QStringLiteral("Sports Arena"));
        QCOMPARE(vm.library()->sidebarSearch()->shownSidebarSearch().profileChannels.size(), 1);
        QCOMPARE(shown.count(), 1);

        // The same line-up with new latency marks: in place.
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        QSignalSpy updates(model, &QAbstractItemModel::dataChanged);
        const QUuid sportsID = vm.library()->channels().at(1).id;
        TVServicesControllerTestAccess::setIptvLatenciesMs(*vm.services(), {{sportsID, 240}});
        QCOMPARE(resets.count(), 0);
        QCOMPARE(updates.count(), 1);
        QCOMPARE(model->data(model->index(0), TVChannelListModel::SecondLineRole).toString(),
                 QStringLiteral("Sports · 240 ms"));

        vm.library()->sidebarSearch()->setSidebarChannelSearch(QString());
        QCOMPARE(model->rowCount(), 3);
        vm.setSelectedCategoryGroup(QStringLiteral("News"));
        QCOMPARE(model->rowCount(), 1);
        // The group's only channel goes: the group counts as none, every channel lists.
        vm.library()->writeBackActiveProfile([](TVProfile &profile) { profile.channels.removeFirst(); });
        QCOMPARE(model->rowCount(), 2);
    }

    // The line-up is folded by a worker once it has been quiet, so the first
    // keystroke finds it ready; a folding of an older line-up is never used.
    void sidebarSearchIndexIsFoldedAheadAndNeverStale()
    {
        auto f = open(library({channel(QStringLiteral("Evening News")), channel(QStringLiteral("Kids Corner"))}));
        NimbTVViewModel &vm = *f->vm;
        TVChannelListModel *model = vm.channelsModel();
        QTRY_VERIFY(vm.library()->sidebarSearch()->isSidebarSearchIndexReady());

        // A change drops it; typing at once must see the new line-up, not the folding ready from before.
        vm.library()->writeBackActiveProfile([](TVProfile &profile) { profile.channels.append(channel(QStringLiteral("Zeta Music"))); });
        QVERIFY(!vm.library()->sidebarSearch()->isSidebarSearchIndexReady());
        vm.library()->sidebarSearch()->setSidebarChannelSearch(QStringLiteral("zeta"));
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(model->data(model->index(0), TVChannelListModel::NameRole).toString(), QStringLiteral("Zeta Music"));

        // Cleared again, a later change is folded ahead once more and typing uses it.
        vm.library()->sidebarSearch()->setSidebarChannelSearch(QString());
        vm.library()->writeBackActiveProfile([](TVProfile &profile) { profile.channels.removeFirst(); });
        QTRY_VERIFY(vm.library()->sidebarSearch()->isSidebarSearchIndexReady());
        vm.library()->sidebarSearch()->setSidebarChannelSearch(QStringLiteral("news"));
        QCOMPARE(model->rowCount(), 0);
        vm.library()->sidebarSearch()->setSidebarChannelSearch(QStringLiteral("kids"));
        QCOMPARE(model->rowCount(), 1);
    }

    // The first answer a keystroke shows is the complete one, never the names
    // alone: a small line-up is folded by the keystroke itself, even with every
    // worker busy; over a large one the shown list stays as it was until the
    // worker's fold lands and answers the text without another keystroke.
    void firstKeystrokeShowsTheCompleteAnswer()
    {
        auto f = open(library({channel(QStringLiteral("Evening News")), channel(QStringLiteral("Kids Corner"))}));
        NimbTVViewModel &vm = *f->vm;
        TVSidebarSearchController &search = *vm.library()->sidebarSearch();
        TVChannelListModel *model = vm.channelsModel();
        QTRY_VERIFY(search.isSidebarSearchIndexReady());

        // Every worker busy, so no fold can land meanwhile.
        QThreadPool *pool = QThreadPool::globalInstance();
        QSemaphore started;
        QSemaphore release;
        const auto occupyTheWorkers = [&] {
            for (int i = 0; i < pool->maxThreadCount(); ++i)
                pool->start([&] {
                    started.release();
                    release.acquire();
                });
            return started.tryAcquire(pool->maxThreadCount(), 10000);
        };
        QVERIFY(occupyTheWorkers());
        auto freeTheWorkers = qScopeGuard([&] { release.release(pool->maxThreadCount()); });
        vm.library()->writeBackActiveProfile(
            [](TVProfile &profile) { profile.channels.append(channel(QStringLiteral("\u00C7ocuk Kanal\u0131"))); });
        // Diacritics folded: the names alone would find nothing.
        search.setSidebarChannelSearch(QStringLiteral("cocuk"));
        QVERIFY(!search.isSidebarSearchAnswerPending());
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(model->data(model->index(0), TVChannelListModel::NameRole).toString(),
                 QStringLiteral("\u00C7ocuk Kanal\u0131"));
        search.setSidebarChannelSearch(QStringLiteral("2"));
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(model->data(model->index(0), TVChannelListModel::NameRole).toString(), QStringLiteral("Kids Corner"));
        freeTheWorkers.dismiss();
        release.release(pool->maxThreadCount());

        // A line-up too large to fold on a keystroke.
        search.setSidebarChannelSearch(QString());
        vm.library()->writeBackActiveProfile([](TVProfile &profile) {
            for (int i = 0; i <= TVSidebarSearchController::sidebarSearchFoldAtOnceLimit; ++i)
                profile.channels.append(channel(QStringLiteral("Filler %1").arg(i)));
        });
        QTRY_VERIFY(search.isSidebarSearchIndexReady());
        const int everyRow = model->rowCount();
        QVERIFY(occupyTheWorkers());
        auto freeThemAgain = qScopeGuard([&] { release.release(pool->maxThreadCount()); });
        vm.library()->writeBackActiveProfile(
            [](TVProfile &profile) { profile.channels.append(channel(QStringLiteral("Kanal \u015Eeker"))); });
        QCOMPARE(model->rowCount(), everyRow + 1);
        // The names answer at once (the folded "seker" would find the channel
        // too, the names do not); the fold's complete answer follows by itself.
        search.setSidebarChannelSearch(QStringLiteral("kanal \u015E"));
        QVERIFY(search.isSidebarSearchAnswerPending());
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(model->data(model->index(0), TVChannelListModel::NameRole).toString(), QStringLiteral("Kanal \u015Eeker"));
        search.setSidebarChannelSearch(QStringLiteral("seker"));
        QCoreApplication::processEvents();
        QVERIFY(search.isSidebarSearchAnswerPending());
        QCOMPARE(model->rowCount(), 0);
        freeThemAgain.dismiss();
        release.release(pool->maxThreadCount());
        QTRY_VERIFY(!search.isSidebarSearchAnswerPending());
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(model->data(model->index(0), TVChannelListModel::NameRole).toString(), QStringLiteral("Kanal \u015Eeker"));
        QCOMPARE(search.shownSidebarSearch(), search.sidebarSearchResult());
    }

    void pipBridge()
    {
        TVPiPBridge bridge;
        QObject surfaceA;
        QObject surfaceB;
        // No platform support: attaching binds but offers nothing.
        bridge.attach(&surfaceA);
        QVERIFY(!bridge.isSupported());
        bridge.toggle();
        QVERIFY(!bridge.isActive());

        QList<FakePiPController *> made;
        bridge.setControllerFactory([&](QObject *) {
            auto controller = std::make_unique<FakePiPController>();
            made.append(controller.get());
            return controller;
        });
        bridge.attach(&surfaceA);
        QVERIFY(bridge.isSupported());
        bridge.attach(&surfaceA); // same surface: nothing new
        QCOMPARE(made.size(), 1);

        bridge.toggle();
        QTRY_VERIFY(bridge.isActive());
        QCOMPARE(made.first()->starts, 1);

        // Another surface while running: stopped at once, new controller.
        bridge.attach(&surfaceB);
        QVERIFY(!bridge.isActive());
        QCOMPARE(made.size(), 2);
        QTest::qWait(50); // the old controller's stop report is ignored
        QVERIFY(!bridge.isActive());

        // Not possible right now: toggle does nothing.
        made.last()->possible = false;
        bridge.toggle();
        QCOMPARE(made.last()->starts, 0);

        // Restore: the window callback runs when set, nothing otherwise.
        emit made.last()->restoreUserInterfaceRequested();
        QTest::qWait(20);
        int restored = 0;
        bridge.onRestoreWindow = [&] { ++restored; };
        emit made.last()->restoreUserInterfaceRequested();
        QTRY_COMPARE(restored, 1);

        bridge.detach();
        QVERIFY(!bridge.isActive());
        QVERIFY(bridge.isSupported()); // kept until the next attach
        QVERIFY(!bridge.controller());
    }
};

NIMB_TEST_GUILESS_MAIN(TestViewModelState)
#include "tst_view_model_state.moc"
