// Mosaic presets and auto-zap through the view model on a temporary library;
// the auto-zap countdown runs on stepped timers, one tick per second.

#include "ViewModelOpsFixture.h"
#include "TVStageController.h"
#include "TVChromeUIState.h"
#include "TVMultiviewController.h"
#include "TVLibraryController.h"

#include <NimbSteppedTimers.h>
#include <NimbTestMain.h>

using namespace ops;

// Drives Mosaic presets and the auto-zap countdown through a view model over a seeded library, and
// checks controller state, the toast shown and, for presets, the saved library. Each test builds
// its own Fixture, so no library or timer carries over between tests or data rows. Presets are
// saved, launched and deleted through the multiview controller; auto-zap is set on the chrome
// controller and its effect is read from the stage. The auto-zap tests that need time hand the
// view model stepped timers before choosing a preset, so a five-minute wait is a few tickSeconds
// calls.
class TestViewModelWalls : public QObject
{
    Q_OBJECT

private slots:
    void savingInASingleStageTakesTheFirstChannels_data()
    {
        QTest::addColumn<int>("channelCount");
        QTest::addColumn<int>("storedIDs");
        QTest::addColumn<QString>("toast");
        // One channel is under the minimum of two, so storedIDs 0 stands for a refusal: the toast
        // carries the reason and no preset may appear.
        QTest::newRow("one channel") << 1 << 0
                                     << QStringLiteral("Add at least 2 channels to save a Multiview Mosaic preset.");
        // All three IDs are stored although the layout shown is 2×1, so the stored list may be
        // longer than the layout has tiles. The next row shows the upper end: six channels are cut
        // to four.
        QTest::newRow("three channels, dual") << 3 << 3 << QStringLiteral("Saved Mosaic \"Evening\" (2×1)");
        QTest::newRow("six channels, quad of four") << 6 << 4 << QStringLiteral("Saved Mosaic \"Evening\" (2×2)");
    }

    void savingInASingleStageTakesTheFirstChannels()
    {
        QFETCH(int, channelCount);
        QFETCH(int, storedIDs);
        QFETCH(QString, toast);
        QList<TVChannel> lineUp;
        for (int i = 0; i < channelCount; ++i)
            lineUp << channel(QStringLiteral("C%1").arg(i));
        Fixture f(library(lineUp));
        NimbTVViewModel &vm = *f.vm;

        // Nothing is left of this name once spaces and the line break are trimmed, so the call is
        // dropped without a preset or a toast. It runs before the real save, whose toast would
        // hide one shown here.
        vm.multiview()->saveCurrentMultiviewAsPreset(QStringLiteral("  \n "));
        QVERIFY(vm.multiview()->mosaicPresets().isEmpty());
        QVERIFY(!vm.toastMessage());

        vm.multiview()->saveCurrentMultiviewAsPreset(QStringLiteral("  Evening "));
        QCOMPARE(vm.toastMessage(), std::optional<QString>(toast));
        // storedIDs doubles as the success flag. At 0 the list must be empty, and the test returns
        // before first() would be called on it.
        QCOMPARE(vm.multiview()->mosaicPresets().size(), storedIDs ? 1 : 0);
        if (!storedIDs)
            return;
        const MultiviewMosaicPreset preset = vm.multiview()->mosaicPresets().first();
        QCOMPARE(preset.name, QStringLiteral("Evening"));
        QCOMPARE(preset.channelIDs.size(), storedIDs);
        QCOMPARE(preset.channelIDs.first(), lineUp.first().id);
        QCOMPARE(f.savedLibrary().mosaicPresets, vm.multiview()->mosaicPresets());
    }

    void launchFallsBackToTheProfileHoldingTheChannels()
    {
        const TVChannel a = channel(QStringLiteral("A"));
        const TVChannel b = channel(QStringLiteral("B"));
        TVLibrarySnapshot seed = library({ channel(QStringLiteral("Home")) });
        const QUuid sports = QUuid::createUuid();
        seed.profiles << TVProfile::make({ .id = sports, .name = QStringLiteral("Sports"), .channels = { a, b } });
        // The middle ID belongs to no channel in the seed, so of the three stored IDs two can be
        // found, A and B, and both are in Sports.
        const auto wall = MultiviewMosaicPreset::make(QUuid::createUuid(), QStringLiteral("Derby"),
            MultiviewLayout::quad, { a.id, QUuid::createUuid(), b.id }, QStringLiteral("#00FF00"));
        const auto gone = MultiviewMosaicPreset::make(QUuid::createUuid(), QStringLiteral("Gone"),
            MultiviewLayout::dual, { a.id, QUuid::createUuid() }, QStringLiteral("#00FF00"));
        seed.mosaicPresets = { wall, gone };
        Fixture f(seed);
        NimbTVViewModel &vm = *f.vm;

        // Only one of the channels is left anywhere: the switch, then the refusal.
        vm.multiview()->launchMosaicPresetID(gone.id);
        // Home holds none of the preset's channels, so the launch moves to Sports, which holds A.
        // The switch stays in force even though the wall is then refused for having a single
        // channel.
        QCOMPARE(vm.library()->activeProfileID(), sports);
        QCOMPARE(vm.toastMessage(),
            std::optional<QString>(QStringLiteral("Channels for \"Gone\" are no longer in this profile.")));
        QVERIFY(vm.toastIsError());

        // Two of three left: a dual wall, first channel on the stage.
        vm.multiview()->launchMosaicPresetID(wall.id);
        QCOMPARE(vm.toastMessage(), std::optional<QString>(QStringLiteral("Mosaic Wall: Derby (2×1)")));
        // The stored quad is not kept: the layout is chosen from the channels found, and two of
        // them make a dual.
        QCOMPARE(vm.multiview()->multiviewLayout(), MultiviewLayout::dual);
        QCOMPARE(vm.stage()->activeChannelID(), std::optional<QUuid>(a.id));
        QCOMPARE(vm.multiview()->focusedSlotIndex(), 0);
    }

    void deleteAndUndoKeepThePosition()
    {
        TVLibrarySnapshot seed = library({ channel(QStringLiteral("A")), channel(QStringLiteral("B")) });
        for (const char *name : { "One", "Two", "Three" })
            seed.mosaicPresets << MultiviewMosaicPreset::make(
                QUuid::createUuid(), QString::fromLatin1(name), MultiviewLayout::dual, {}, QStringLiteral("#00FF00"));
        Fixture f(seed);
        NimbTVViewModel &vm = *f.vm;
        const auto before = vm.multiview()->mosaicPresets();
        // An ID that matches no preset must leave the list alone.
        vm.multiview()->deleteMosaicPreset(QUuid::createUuid());
        QCOMPARE(vm.multiview()->mosaicPresets(), before);
        // The middle preset is deleted so that its place can be checked. An undo that appended it
        // would give One, Three, Two, and the comparison with the whole former list would fail.
        vm.multiview()->deleteMosaicPreset(before.at(1).id);
        QCOMPARE(vm.multiview()->mosaicPresets().size(), 2);
        QCOMPARE(f.savedLibrary().mosaicPresets.size(), 2);
        QCOMPARE(vm.toastMessage(), std::optional<QString>(QStringLiteral("Deleted: Two")));
        vm.undoLastDeletion();
        QCOMPARE(vm.multiview()->mosaicPresets(), before);
    }

    void timedAutoZapCountsDownAndZapsOnTheTickAfterOne()
    {
        const TVChannel a = channel(QStringLiteral("A"));
        const TVChannel b = channel(QStringLiteral("B"));
        Fixture f(library({ a, b }, a.id));
        NimbTVViewModel &vm = *f.vm;
        auto timers = std::make_shared<NimbSteppedTimers>();
        // Set before auto-zap is chosen, so that its countdown runs on the stepped timers from the
        // first second. The lambda shares ownership of them, which keeps them alive as long as the
        // clock is in use.
        vm.setClock([timers] { return timers->now(); }, timers);
        vm.stage()->tuneChannel(a.id);

        vm.chrome()->setAutoZap(AutoZapPreset::minutes5);
        QCOMPARE(vm.toastMessage(), std::optional<QString>(QStringLiteral("Auto-Zap Ambience every 5 min")));
        QCOMPARE(vm.chrome()->autoZapBadge(), std::optional<QString>(QStringLiteral("Auto 05:00")));
        timers->tickSeconds(1);
        QCOMPARE(vm.chrome()->autoZapBadge(), std::optional<QString>(QStringLiteral("Auto 04:59")));
        // 300 - 1 - 298 leaves 1, and A must still be on the stage. The zap comes with the next
        // tick, which also puts the count back to 05:00.
        timers->tickSeconds(298);
        QCOMPARE(vm.chrome()->autoZapRemainingSeconds(), 1);
        QCOMPARE(vm.stage()->activeChannelID(), std::optional<QUuid>(a.id));
        timers->tickSeconds(1);
        QCOMPARE(vm.stage()->activeChannelID(), std::optional<QUuid>(b.id));
        QCOMPARE(vm.chrome()->autoZapBadge(), std::optional<QString>(QStringLiteral("Auto 05:00")));

        // Choosing again restarts the count; off stops it for good.
        timers->tickSeconds(10);
        vm.chrome()->setAutoZap(AutoZapPreset::minutes5);
        QCOMPARE(vm.chrome()->autoZapRemainingSeconds(), 300);
        vm.chrome()->setAutoZap(AutoZapPreset::off);
        // Longer than a full period of 300 seconds, so a countdown still running would have zapped
        // away from B.
        timers->tickSeconds(400);
        QCOMPARE(vm.chrome()->autoZapRemainingSeconds(), 0);
        QCOMPARE(vm.stage()->activeChannelID(), std::optional<QUuid>(b.id));
        QCOMPARE(vm.chrome()->autoZapBadge(), std::nullopt);
    }

    void cyclingPassesEveryPresetAndRefusesASingleChannel()
    {
        Fixture f(library({ channel(QStringLiteral("A")), channel(QStringLiteral("B")) }));
        NimbTVViewModel &vm = *f.vm;
        auto timers = std::make_shared<NimbSteppedTimers>();
        vm.setClock([timers] { return timers->now(); }, timers);
        const QStringList expected { QStringLiteral("Auto-Zap Ambience every 5 min"),
            QStringLiteral("Auto-Zap Ambience every 10 min"), QStringLiteral("Auto-Zap Ambience every 15 min"),
            QStringLiteral("Auto-Zap Ambience every 30 min"),
            QStringLiteral("Auto-Zap: switching channel after each program"), QStringLiteral("Auto-Zap Ambience OFF") };
        // Auto-zap starts off, so six steps go once round: 5, 10, 15 and 30 minutes, the end of
        // the program, then off again.
        for (const QString &toast : expected) {
            vm.chrome()->cycleAutoZap();
            QCOMPARE(vm.toastMessage(), std::optional<QString>(toast));
        }
        QCOMPARE(vm.chrome()->autoZapPreset(), AutoZapPreset::off);
        vm.chrome()->setAutoZap(AutoZapPreset::endOfProgram);
        // This preset waits for a program rather than a number of seconds, so its badge has no
        // time to count down.
        QCOMPARE(vm.chrome()->autoZapBadge(), std::optional<QString>(QStringLiteral("Auto · End")));

        Fixture single(library({ channel(QStringLiteral("Only")) }));
        single.vm->chrome()->setAutoZap(AutoZapPreset::minutes10);
        QCOMPARE(
            single.vm->toastMessage(), std::optional<QString>(QStringLiteral("Add at least 2 channels for Auto-Zap.")));
        QCOMPARE(single.vm->chrome()->autoZapPreset(), AutoZapPreset::off);
        QCOMPARE(single.vm->chrome()->autoZapBadge(), std::nullopt);
    }
};

NIMB_TEST_GUILESS_MAIN(TestViewModelWalls)
#include "tst_view_model_walls.moc"
