// The stage's channel against the library: a zap moves the stage and nothing
// else, the library file takes the channel after the save's delay and a new
// window comes back to it, and writes of the profiles (removals, profile
// switches) keep the stage right. Real view model and store on library files
// in a temp folder; the channels are topics and there is no yt-dlp, so a tune
// resolves nothing and no pipeline starts.

#include "NimbTestMain.h"
#include "TVStageController.h"
#include "TVStageChannel.h"
#include "ViewModelCoreFixture.h"
#include "TVLibraryController.h"

#include <QSignalSpy>

using namespace vmcore;

namespace {

// `profiles` profiles of `perProfile` channels, each with the one programme an
// import gives it; the first profile is active.
TVLibrarySnapshot bigLibrary(int profiles, int perProfile)
{
    TVLibrarySnapshot snapshot = library({});
    snapshot.profiles.clear();
    for (int p = 0; p < profiles; ++p) {
        QList<TVChannel> channels;
        channels.reserve(perProfile);
        for (int i = 0; i < perProfile; ++i)
            channels.append(channel(QStringLiteral("P%1 C%2").arg(p).arg(i),
                                    {program(QStringLiteral("p%1c%2").arg(p).arg(i))}));
        snapshot.profiles.append(TVProfile::make(
            {.id = QUuid::createUuid(), .name = QStringLiteral("Profile %1").arg(p), .channels = channels}));
    }
    snapshot.activeProfileID = snapshot.profiles.first().id;
    return snapshot;
}

TVProfile profileOf(const QList<TVChannel> &channels, std::optional<QUuid> active, std::optional<QUuid> last)
{
    TVProfile profile = TVProfile::make({.id = QUuid::createUuid(), .name = QStringLiteral("P"), .channels = channels});
    profile.activeChannelID = active;
    profile.lastChannelID = last;
    return profile;
}

} // namespace

class TestViewModelStage : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_count = 0;

    QString seeded(const TVLibrarySnapshot &seed)
    {
        const QString path = m_dir.filePath(QStringLiteral("lib%1/library.json").arg(++m_count));
        writeLibrary(path, seed);
        return path;
    }

private slots:
    // The rules a tune and a write of the active profile follow. Channels a,
    // b, c; "-" is none.
    void stageRules_data()
    {
        QTest::addColumn<QString>("stage");  // active/last on the stage
        QTest::addColumn<QString>("before"); // active/last the library held
        QTest::addColumn<QString>("after");  // active/last the write left
        QTest::addColumn<QString>("kept");   // channels the write left
        QTest::addColumn<QString>("result"); // the stage after the write
        // A write that carried the values it read keeps the stage's.
        QTest::newRow("carried") << "c/b" << "a/-" << "a/-" << "abc" << "c/b";
        // A value the write changed is taken.
        QTest::newRow("cleared") << "c/b" << "c/-" << "-/-" << "ab" << "-/b";
        QTest::newRow("set") << "c/b" << "a/-" << "b/-" << "abc" << "b/b";
        QTest::newRow("last changed") << "c/b" << "a/b" << "a/a" << "abc" << "c/a";
        // The stage's channel removed by a write that carried the old values.
        QTest::newRow("stage channel removed") << "c/b" << "a/-" << "a/-" << "ab" << "-/b";
        QTest::newRow("last channel removed") << "c/b" << "a/-" << "a/-" << "ac" << "c/-";
        // A stage that never moved keeps what the library held, as it was read.
        QTest::newRow("unmoved, missing") << "c/-" << "c/-" << "c/-" << "ab" << "c/-";
    }
    void stageRules()
    {
        QFETCH(QString, stage);
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QString, kept);
        QFETCH(QString, result);
        const QList<TVChannel> all{channel(QStringLiteral("a")), channel(QStringLiteral("b")),
                                   channel(QStringLiteral("c"))};
        const auto id = [&](QChar c) { return c == u'-' ? std::nullopt : std::optional<QUuid>(all.at(c.unicode() - 'a').id); };
        const auto pair = [&](const QString &text) { return TVStageChannel{id(text.at(0)), id(text.at(2))}; };
        QList<TVChannel> left;
        for (const QChar c : kept)
            left.append(all.at(c.unicode() - 'a'));
        const TVStageChannel b = pair(before), a = pair(after);
        const TVProfile beforeProfile = profileOf(all, b.activeChannelID, b.lastChannelID);
        const TVProfile afterProfile = profileOf(left, a.activeChannelID, a.lastChannelID);
        QCOMPARE(pair(stage).followingWrite(beforeProfile, afterProfile), pair(result));
    }

    void tuneMovesTheLastChannel_data()
    {
        QTest::addColumn<QString>("stage");
        QTest::addColumn<QChar>("tuned");
        QTest::addColumn<QString>("result");
        QTest::newRow("first tune") << "-/-" << QChar(u'a') << "a/-";
        QTest::newRow("another channel") << "a/-" << QChar(u'b') << "b/a";
        QTest::newRow("again") << "b/a" << QChar(u'c') << "c/b";
        QTest::newRow("re-tune keeps the last") << "b/a" << QChar(u'b') << "b/a";
    }
    void tuneMovesTheLastChannel()
    {
        QFETCH(QString, stage);
        QFETCH(QChar, tuned);
        QFETCH(QString, result);
        const QUuid ids[3] = {QUuid::createUuid(), QUuid::createUuid(), QUuid::createUuid()};
        const auto id = [&](QChar c) { return c == u'-' ? std::nullopt : std::optional<QUuid>(ids[c.unicode() - 'a']); };
        const auto pair = [&](const QString &text) { return TVStageChannel{id(text.at(0)), id(text.at(2))}; };
        QCOMPARE(pair(stage).tunedTo(*id(tuned)), pair(result));
    }

    // Zapping through a library of ten profiles of 2,000 channels: the stage
    // moves, the profiles are neither copied nor announced, and one save after
    // the burst puts the last channel in the file, where a new window finds it.
    void zapLeavesTheLibraryAlone()
    {
        const QString path = seeded(bigLibrary(10, 2000));
        std::optional<QUuid> last, previous;
        {
            Fixture f(path);
            NimbTVViewModel &vm = *f.vm;
            QTest::qWait(500); // start-up's own work is done before the zaps
            const quint64 writesBefore = f.store->completedWriteCount();
            const TVChannel *channelsBefore = vm.library()->profiles().first().channels.constData();
            QSignalSpy profiles(vm.library(), &TVLibraryController::profilesChanged);
            QSignalSpy stage(vm.library(), &TVLibraryController::stageChannelChanged);
            QSignalSpy derived(vm.stage(), &TVStageController::activeChannelNameChanged);

            for (int i = 0; i < 5; ++i)
                vm.stage()->zapChannel(1);
            vm.stage()->zapChannel(-1);
            const QList<TVChannel> lineUp = vm.library()->channels();
            last = lineUp.at(3).id;
            previous = lineUp.at(4).id;
            QCOMPARE(vm.stage()->activeChannelID(), last);
            QCOMPARE(vm.library()->activeProfile().lastChannelID, previous);
            QCOMPARE(vm.stage()->activeChannelName(), QStringLiteral("P0 C3"));

            QCOMPARE(profiles.count(), 0);
            QCOMPARE(stage.count(), 6);
            QVERIFY(derived.count() >= 6); // the views' derived properties follow
            // The same line-up: nothing was copied or renumbered.
            QCOMPARE(vm.library()->activeProfile().channels.constData(), channelsBefore);
            QCOMPARE(vm.library()->profiles().first().channels.constData(), channelsBefore);
            QCOMPARE(f.store->completedWriteCount(), writesBefore); // nothing written yet

            // One write for the burst, with the last channel in it.
            QTRY_COMPARE_WITH_TIMEOUT(f.store->completedWriteCount(), writesBefore + 1, 5000);
            const TVLibrarySnapshot file = f.fileLibrary();
            QCOMPARE(file.profiles.size(), 10);
            QCOMPARE(file.profiles.first().activeChannelID, last);
            QCOMPARE(file.profiles.first().lastChannelID, previous);
            for (qsizetype p = 1; p < 10; ++p) // the other profiles kept what they had
                QCOMPARE(file.profiles.at(p).activeChannelID, std::nullopt);
            QTest::qWait(TVLibraryController::stageSaveDelayMs * 2);
            QCOMPARE(f.store->completedWriteCount(), writesBefore + 1);
            QCOMPARE(profiles.count(), 0);
            QCOMPARE(vm.library()->activeProfile().channels.constData(), channelsBefore);
        }
        Fixture again(path);
        QCOMPARE(again.vm->stage()->activeChannelID(), last);
        QCOMPARE(again.vm->library()->activeProfile().lastChannelID, previous);
    }

    // Operations that rewrite the profiles from their own copy see the stage's
    // channels, and the stage follows what they change.
    void writesOfTheProfilesKeepTheStageRight()
    {
        TVLibrarySnapshot seed = library({channel(QStringLiteral("A"), {program(QStringLiteral("a"))}),
                                          channel(QStringLiteral("B"), {program(QStringLiteral("b"))}),
                                          channel(QStringLiteral("C"), {program(QStringLiteral("c"))})});
        TVProfile other = TVProfile::make({.id = QUuid::createUuid(), .name = QStringLiteral("Other"),
                                           .channels = {channel(QStringLiteral("X"), {program(QStringLiteral("x"))}),
                                                        channel(QStringLiteral("Y"), {program(QStringLiteral("y"))})}});
        other.activeChannelID = other.channels.at(1).id;
        seed.profiles.append(other);
        Fixture f(seeded(seed));
        NimbTVViewModel &vm = *f.vm;
        const QList<TVChannel> lineUp = vm.library()->channels();
        const QUuid home = vm.library()->activeProfileID();

        vm.stage()->tuneChannel(lineUp.at(0).id);
        vm.stage()->tuneChannel(lineUp.at(2).id);
        // The summaries the views list and the snapshot a save writes.
        QCOMPARE(vm.library()->profilesQml().first().toMap().value(QStringLiteral("activeChannelID")).toString(),
                 lineUp.at(2).id.toString(QUuid::WithoutBraces).toUpper());
        QCOMPARE(vm.library()->makeLibrarySnapshot().profiles.first().activeChannelID, std::optional(lineUp.at(2).id));
        QCOMPARE(vm.library()->makeLibrarySnapshot().profiles.first().lastChannelID, std::optional(lineUp.at(0).id));

        // Another profile brings its own channel; coming back brings this one's.
        vm.library()->switchProfile(other.id);
        QCOMPARE(vm.stage()->activeChannelID(), std::optional(other.channels.at(1).id));
        vm.library()->switchProfile(home);
        QCOMPARE(vm.stage()->activeChannelID(), std::optional(lineUp.at(2).id));
        QCOMPARE(vm.library()->activeProfile().lastChannelID, std::optional(lineUp.at(0).id));

        // A write from a copy of the profiles taken before the stage moved,
        // which drops the channel the stage moved to.
        QList<TVProfile> profiles = vm.library()->profiles();
        vm.stage()->tuneChannel(lineUp.at(1).id);
        QSignalSpy stage(vm.library(), &TVLibraryController::stageChannelChanged);
        profiles.first().channels.removeAt(1);
        vm.library()->setProfiles(profiles);
        QCOMPARE(vm.stage()->activeChannelID(), std::nullopt);
        QCOMPARE(vm.library()->activeProfile().lastChannelID, std::optional(lineUp.at(2).id));
        QCOMPARE(stage.count(), 1);

        // A removal through the view model clears the last channel it removes.
        vm.stage()->tuneChannel(lineUp.at(0).id);
        vm.library()->removeChannel(lineUp.at(2).id);
        QCOMPARE(vm.stage()->activeChannelID(), std::optional(lineUp.at(0).id));
        QCOMPARE(vm.library()->activeProfile().lastChannelID, std::nullopt);
        vm.tearDown();
        QCOMPARE(f.fileLibrary().profiles.first().activeChannelID, std::optional(lineUp.at(0).id));
        QCOMPARE(f.fileLibrary().profiles.first().lastChannelID, std::nullopt);
        QCOMPARE(f.fileLibrary().profiles.at(1).activeChannelID, std::optional(other.channels.at(1).id));
    }
};

NIMB_TEST_GUILESS_MAIN(TestViewModelStage)
#include "tst_view_model_stage.moc"
