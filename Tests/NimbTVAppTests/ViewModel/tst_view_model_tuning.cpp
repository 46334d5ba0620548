// Tuning and zapping on real pipelines: a three-channel playlist pointing at
// HLS made by ffmpeg and served on 127.0.0.1, played by the primary slot
// (playbin3 into a fakesink); and, for the races and failures of stream
// resolution, a stand-in yt-dlp (a real child process) whose answers and
// delays the test writes.

#include "ViewModelCoreFixture.h"
#include "TVStageController.h"
#include "NimbClosedPort.h"
#include "TVLibraryController.h"

#include "../../NimbTVCoreTests/Playback/PlaybackFixtures.h"

#include "TVChromeUIState.h"
#include "TVGuideHelper.h"
#include "TVM3UParser.h"
#include "NimbAppLogger.h"

#include <NimbAwait.h>
#include <NimbLoopbackHttpServer.h>
#include <NimbSteppedTimers.h>
#include <NimbTestMain.h>

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using namespace vmcore;
using namespace Qt::StringLiterals;

namespace {

// Upper limit for waits that need a real child process or pipeline to deliver. The QTRY macros
// return as soon as their condition holds, so a large value slows only a failing run.
constexpr int kPlayTimeoutMs = 30000;

} // namespace

class TestViewModelTuning : public QObject
{
    Q_OBJECT

private:
    // Declared first, so it is destroyed last: the server that serves folders inside it is gone
    // before the files are removed.
    QTemporaryDir m_dir;
    NimbLoopbackHttpServer m_server;
    // Addresses of the three served streams, filled once by initTestCase. Index i holds
    // "/c(i+1)/index.m3u8", the same order in which playlistChannels() makes its channels, so a
    // channel's index is also its stream's index.
    QList<QUrl> m_streams;
    int m_libraries = 0;

    QString newLibraryPath()
    {
        // The counter goes up before it is used, so the first library is lib1. Only the folder is
        // made here; a test that does not write the file gets a view model that starts without a
        // saved library.
        const QString path = m_dir.filePath(QStringLiteral("lib%1/library.json").arg(++m_libraries));
        QDir().mkpath(QFileInfo(path).absolutePath());
        return path;
    }

    // The playlist's channels as an import would make them: one IPTV channel
    // per entry, no programmes yet.
    QList<TVChannel> playlistChannels() const
    {
        // The number is put in before the address. Chained arg() calls replace whatever place
        // marker is left, so an address put in first could have its own percent escapes taken for
        // the next marker.
        QString text = QStringLiteral("#EXTM3U\n");
        for (int i = 0; i < m_streams.size(); ++i)
            text += QStringLiteral("#EXTINF:-1 group-title=\"Test\",Channel %1\n%2\n")
                        .arg(i + 1)
                        .arg(m_streams.at(i).toString());
        QList<TVChannel> channels;
        // The ids are random on every call, so two calls give channels that do not match each
        // other. Tests call this once to seed the file and then read the ids from the loaded
        // library.
        for (const IPTVChannelEntry &entry : TVM3UParser::parse(text, 1))
            channels.append(TVChannel::make({.id = QUuid::createUuid(), .name = entry.name,
                                             .sourceKind = TVChannelSourceKind::iptvStream,
                                             .queryOrURL = entry.streamURL().toString(),
                                             .categoryGroup = entry.groupTitle}));
        return channels;
    }

    // A yt-dlp stand-in: answers "<id>.json" from its folder for the video id
    // of the watch address it is given (in its batch file), after "<id>.delay" seconds when that
    // file exists; fails like the tool when there is no answer. Touches
    // "<id>.done" when it has answered.
    QUrl makeFakeTool()
    {
        // Has to run before answer(): it creates the folder that answer() writes into, and opening
        // a file does not create missing folders.
        const QString folder = m_dir.filePath(QStringLiteral("tool"));
        QDir().mkpath(folder);
        const QString path = folder + QStringLiteral("/yt-dlp");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        // The loop leaves the last argument in "last"; with a batch file that argument is the
        // file's name, so its content takes its place. Cutting through the last "v=" turns an
        // address ending in "watch?v=slowA" into "slowA". The marker is touched after the delay
        // but before the answer is printed, and also when there is no answer. A test that sees it
        // knows that the wait is over, not that the view model has the result, and must leave a
        // moment for that.
        file.write(QStringLiteral("#!/bin/sh\n"
                                  "for last; do :; done\n"
                                  // An address comes in a batch file, as it does to yt-dlp.
                                  "case \"$*\" in *--batch-file*) last=\"$(cat \"$last\")\";; esac\n"
                                  "id=\"${last##*v=}\"\n"
                                  "dir='%1'\n"
                                  "if [ -f \"$dir/$id.delay\" ]; then sleep \"$(cat \"$dir/$id.delay\")\"; fi\n"
                                  "touch \"$dir/$id.done\"\n"
                                  "if [ -f \"$dir/$id.json\" ]; then cat \"$dir/$id.json\"; exit 0; fi\n"
                                  "echo 'ERROR: [youtube] '\"$id\"': Video unavailable' >&2\n"
                                  "exit 1\n")
                       .arg(folder)
                       .toUtf8());
        // Closed before anyone runs it: this flushes the text, and Linux refuses to execute a file
        // that is still open for writing.
        file.close();
        // A file made by QFile is not executable, so without this the tool could not be started as
        // a process.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return QUrl::fromLocalFile(path);
    }

    // Must name the same folder as makeFakeTool(), because the script looks for its files there
    // and leaves its markers there.
    QString toolFile(const QString &name) const { return m_dir.filePath(QStringLiteral("tool/") + name); }

    // A stand-in yt-dlp that fails the way the real one does without a network.
    QUrl makeOfflineTool()
    {
        // Lies outside the tool folder under another name, so it never replaces the script of
        // makeFakeTool().
        const QString path = m_dir.filePath(QStringLiteral("offline-yt-dlp"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        // The quoted 'EOF' stops the shell from expanding anything in the message. All of it goes
        // to standard error and the exit code is 1, so a caller gets no answer on standard output.
        // offlineDiscoveryShowsTheNetworkMessage looks for "urlopen error [Errno -3]" in the log,
        // so these words and that test must change together.
        file.write("#!/bin/sh\n"
                   "cat >&2 <<'EOF'\n"
                   "ERROR: [youtube:search] news: Unable to download API page: <urlopen error [Errno -3] Temporary "
                   "failure in name resolution> (caused by URLError(gaierror(-3, 'Temporary failure in name "
                   "resolution')))\n"
                   "EOF\n"
                   "exit 1\n");
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return QUrl::fromLocalFile(path);
    }

    // An address on 127.0.0.1 where nothing listens.
    static QUrl closedPortAddress()
    {
        // A connection to a closed loopback port is refused at once, which gives a quick failure
        // that needs no outside network.
        return QUrl(QStringLiteral("http://127.0.0.1:%1/live.m3u8").arg(nimbClosedLoopbackPort()));
    }

    // The channel starts with no programmes. Tuning it makes one from the address, as
    // tuneZapAndNumberPickTheRightChannels checks.
    static TVChannel iptvChannel(const QString &name, const QUrl &address)
    {
        return TVChannel::make({.id = QUuid::createUuid(), .name = name,
                                .sourceKind = TVChannelSourceKind::iptvStream, .queryOrURL = address.toString()});
    }

    // A failed QVERIFY in this helper returns from the helper only: the test is marked as failed
    // but its body goes on. Both files are closed when their objects leave scope, so the answer is
    // on disk before the test tunes.
    void answer(const QString &id, const QUrl &stream, double delaySeconds = 0)
    {
        QFile json(toolFile(id + QStringLiteral(".json")));
        QVERIFY(json.open(QIODevice::WriteOnly));
        // Both values go in through one arg() call, which replaces the markers in a single pass.
        // Percent escapes in the address are then left alone, and the id fills both of its places.
        json.write(QStringLiteral("{\"id\":\"%1\",\"title\":\"Video %1\",\"channel\":\"Maker\",\"duration\":6,"
                                  "\"url\":\"%2\"}")
                       .arg(id, stream.toString())
                       .toUtf8());
        // Without a delay no file is written, and the script answers at once. A delay file from an
        // earlier call for the same id is not removed, so reusing a delayed id would keep it slow.
        if (delaySeconds > 0) {
            QFile delay(toolFile(id + QStringLiteral(".delay")));
            QVERIFY(delay.open(QIODevice::WriteOnly));
            delay.write(QByteArray::number(delaySeconds));
        }
    }

private slots:
    void initTestCase()
    {
        if (PlaybackFixtures::ffmpegPath().isEmpty())
            NIMB_SKIP_MISSING("ffmpeg is not installed");
        QVERIFY(m_server.listen());
        // Counts from 1 so that folder hls1, route c1 and the name "Channel 1" belong together;
        // the matching index in m_streams is one lower.
        for (int i = 1; i <= 3; ++i) {
            const QString folder = m_dir.filePath(QStringLiteral("hls%1").arg(i));
            QDir().mkpath(folder);
            // Long enough that no programme ends (and advances) while a test looks.
            QVERIFY(PlaybackFixtures::makeVodHLS(folder, 40, 2, QStringLiteral("160x90")));
            PlaybackFixtures::serveFolder(m_server, QStringLiteral("c%1").arg(i), folder, 30);
            m_streams.append(m_server.url(QStringLiteral("/c%1/index.m3u8").arg(i)));
        }
    }

    void tuneZapAndNumberPickTheRightChannels()
    {
        const QList<TVChannel> lineUp = playlistChannels();
        QCOMPARE(lineUp.size(), 3);
        const QString path = newLibraryPath();
        writeLibrary(path, library(lineUp));
        Fixture f(path);
        NimbTVViewModel &vm = *f.vm;
        TVSlotPlayer *slot = vm.stage()->primarySlot();
        // Reads the library at each call instead of keeping the list, because tuning writes
        // programmes back into the channels.
        const auto id = [&](int i) { return vm.library()->channels().at(i).id; };

        // Connected before the tune, since the state can go on and off again inside the call. The
        // count is then read without waiting, so both changes have to be signalled before
        // tuneChannel returns.
        QSignalSpy tuning(vm.stage(), &TVStageController::isTuningChanged);
        vm.stage()->tuneChannel(id(0));
        // IPTV addresses need no tool, so the tune may finish at once; it still
        // passed through the tuning state with the banner up.
        QVERIFY(tuning.count() >= 2);
        QVERIFY(vm.chrome()->isOSDVisible());
        QCOMPARE(vm.stage()->activeChannelID(), std::optional<QUuid>(id(0)));
        QTRY_VERIFY_WITH_TIMEOUT(slot->isPlaying() && !slot->isBuffering(), kPlayTimeoutMs);
        QVERIFY(!vm.stage()->isTuning());
        QCOMPARE(slot->channelID(), std::optional<QUuid>(id(0)));
        QCOMPARE(slot->currentStreamURL(), std::optional<QUrl>(m_streams.at(0)));
        QCOMPARE(vm.stage()->activeChannelName(), QStringLiteral("Channel 1"));
        // The IPTV address became the channel's programme and was saved.
        QCOMPARE(vm.library()->channels().at(0).programs.size(), 1);
        QVERIFY(vm.library()->watchedVideoIDs().contains(vm.library()->channels().at(0).programs.first().id));
        QVERIFY(!vm.toastMessage());

        // The active channel is compared at once because the stage switches it within the call,
        // while the stream address is waited for because resolving and loading take time. A failed
        // check leaves only this lambda, so the later steps of the test still run.
        const auto expectPlaying = [&](int index) {
            QCOMPARE(vm.stage()->activeChannelID(), std::optional<QUuid>(id(index)));
            QTRY_COMPARE_WITH_TIMEOUT(slot->currentStreamURL(), std::optional<QUrl>(m_streams.at(index)),
                                      kPlayTimeoutMs);
        };
        vm.stage()->zapChannel(1);
        expectPlaying(1);
        QCOMPARE(vm.library()->activeProfile().lastChannelID, std::optional<QUuid>(id(0)));
        vm.stage()->zapChannel(1);
        expectPlaying(2);
        vm.stage()->zapChannel(1); // wraps to the first
        expectPlaying(0);
        vm.stage()->zapChannel(-1); // and back to the last
        expectPlaying(2);
        // The last channel is swapped, not popped from a history. From index 2 with 0 remembered
        // it goes to 0 and remembers 2, so the second call returns to 2.
        vm.stage()->switchToLastChannel();
        expectPlaying(0);
        vm.stage()->switchToLastChannel();
        expectPlaying(2);
        // Channel numbers count from 1, so number 2 is index 1. With three channels 0 and 4 lie
        // just outside the range on either side, and the checks after them show that both calls
        // leave the active channel and the tuning state alone.
        vm.stage()->tuneChannelNumber(2);
        expectPlaying(1);
        vm.stage()->tuneChannelNumber(0);
        vm.stage()->tuneChannelNumber(4);
        QCOMPARE(vm.stage()->activeChannelID(), std::optional<QUuid>(id(1)));
        QVERIFY(!vm.stage()->isTuning());

        // The banner hides by itself after the last load.
        QTRY_VERIFY_WITH_TIMEOUT(!vm.chrome()->isOSDVisible(), 8000);
        // Every tune saved the active and last channel.
        QTRY_COMPARE_WITH_TIMEOUT(f.fileLibrary().profiles.first().activeChannelID, std::optional<QUuid>(id(1)), 3000);
        QCOMPARE(f.fileLibrary().profiles.first().lastChannelID, std::optional<QUuid>(id(2)));
    }

    void retuneKeepsReconnectBookkeeping()
    {
        const QString path = newLibraryPath();
        writeLibrary(path, library(playlistChannels()));
        Fixture f(path);
        NimbTVViewModel &vm = *f.vm;
        const QUuid first = vm.library()->channels().at(0).id;
        const QUuid second = vm.library()->channels().at(1).id;
        // Two tunes in a row, so that the second channel is active and the first is remembered as
        // the last one. The retune below must not disturb that pair.
        vm.stage()->tuneChannel(first);
        vm.stage()->tuneChannel(second);
        {
            // A copy is taken, changed and set back as a whole. The values stand for a channel
            // that has already used three retries and tried one fallback address.
            auto memory = vm.stage()->failoverMemory();
            memory.reconnectAttemptCount = 3;
            memory.triedHTTPFallbackURLs.insert(QStringLiteral("https://127.0.0.1:9/x.m3u8"));
            vm.stage()->setFailoverMemory(memory);
        }

        // If tuning the active channel reset the count, each reconnect would start again from zero
        // and the retries would never run out. If it recorded a last channel, that would become
        // the channel itself and switching back would lead nowhere.
        vm.stage()->tuneChannel(second); // the reconnect policy re-tunes the same channel
        QCOMPARE(vm.stage()->failoverMemory().reconnectAttemptCount, 3);
        QCOMPARE(vm.stage()->failoverMemory().triedHTTPFallbackURLs.size(), 1);
        QCOMPARE(vm.library()->activeProfile().lastChannelID, std::optional<QUuid>(first));

        // Going to another channel is a fresh start: the count falls from 3 to 0, the tried
        // addresses are forgotten, and the channel just left becomes the last one.
        vm.stage()->tuneChannel(first);
        QCOMPARE(vm.stage()->failoverMemory().reconnectAttemptCount, 0);
        QVERIFY(vm.stage()->failoverMemory().triedHTTPFallbackURLs.isEmpty());
        QCOMPARE(vm.library()->activeProfile().lastChannelID, std::optional<QUuid>(second));

        // An id that is not in the profile changes nothing at all.
        vm.chrome()->setWorldAtlasVisible(true);
        vm.stage()->tuneChannel(QUuid::createUuid());
        QVERIFY(vm.chrome()->isWorldAtlasVisible());
        QCOMPARE(vm.stage()->activeChannelID(), std::optional<QUuid>(first));
    }

    void liveLikeStartFollowsTheClock()
    {
        const QUrl tool = makeFakeTool();
        QList<TVProgram> programs;
        // All five programmes resolve to the same stream, so the address cannot tell which one was
        // chosen. The checks below therefore compare programme ids.
        for (int i = 0; i < 5; ++i) {
            programs.append(program(QStringLiteral("loop%1").arg(i), 600));
            answer(QStringLiteral("loop%1").arg(i), m_streams.at(0));
        }
        TVLibrarySnapshot seed = library({channel(QStringLiteral("Loop"), programs)});
        seed.settings.liveLikeSyncEnabled = true;
        const QString path = newLibraryPath();
        writeLibrary(path, seed);
        Fixture f(path, tool);
        NimbTVViewModel &vm = *f.vm;
        TVSlotPlayer *slot = vm.stage()->primarySlot();
        const TVChannel loop = vm.library()->channels().first();

        // A moment at which the pseudo-broadcast is in the fourth programme.
        QDateTime moment = QDateTime::fromSecsSinceEpoch(1767225600, Qt::UTC);
        std::optional<TVGuideHelper::LiveLikePosition> position;
        // The moment is searched for in steps of one minute, up to 3000 of them, instead of being
        // worked out. The test then does not depend on where the guide helper starts its schedule.
        // If no step fits, the loop ends with the last position tried, so the index is checked
        // once more after it.
        for (int step = 0; step < 3000; ++step) {
            position = TVGuideHelper::liveLikeBroadcastPosition(loop, moment);
            if (position && position->programIndex == 3)
                break;
            moment = moment.addSecs(60);
        }
        QVERIFY(position && position->programIndex == 3);
        // The lambda holds its own copy of the moment, so the view model's clock stands still at
        // the instant the search found. With a running clock the tune could land in a later
        // programme.
        vm.setClock([moment] { return moment; });

        vm.stage()->tuneChannel(loop.id);
        QTRY_COMPARE_WITH_TIMEOUT(slot->program().value_or(TVProgram{}).id, QStringLiteral("loop3"), kPlayTimeoutMs);
        QCOMPARE(vm.stage()->activeChannel()->currentProgramIndex, qint64(3));

        // Forced from the beginning: the channel's own programme, no jump.
        vm.library()->writeBackActiveProfile([](TVProfile &profile) { profile.channels.first().currentProgramIndex = 1; });
        // The clock still says programme 3 while the profile now says 1, so seeing loop1 proves
        // that the third argument overrides the clock.
        vm.stage()->tuneChannel(loop.id, std::nullopt, true);
        QTRY_COMPARE_WITH_TIMEOUT(slot->program().value_or(TVProgram{}).id, QStringLiteral("loop1"), kPlayTimeoutMs);
        QCOMPARE(vm.stage()->activeChannel()->currentProgramIndex, qint64(1));
    }

    void liveProgrammeListGoesStaleAfterTwoHours_data()
    {
        QTest::addColumn<int>("secondsAgo");
        QTest::addColumn<bool>("kept");
        // The two rows sit on either side of the limit: a list aged 7200 seconds still counts as
        // fresh, one aged 7201 does not.
        QTest::newRow("exactly two hours") << 7200 << true;
        QTest::newRow("one second more") << 7201 << false;
    }

    void liveProgrammeListGoesStaleAfterTwoHours()
    {
        QFETCH(int, secondsAgo);
        QFETCH(bool, kept);
        const QDateTime now = QDateTime::fromSecsSinceEpoch(1767225600, Qt::UTC);
        TVChannel live = channel(QStringLiteral("News"), {program(QStringLiteral("n1"), 0, true)},
                                 TVChannelSourceKind::youtubeLive);
        // The age is taken from the same fixed instant that the view model gets as its clock. With
        // the real time the boundary rows could tip over by a second while the test starts.
        live.lastRefreshedAt = now.addSecs(-secondsAgo);
        const QString path = newLibraryPath();
        writeLibrary(path, library({live}));
        Fixture f(path); // no tool: a fetch fails
        f.vm->setClock([now] { return now; });
        // With no tool a fetch can only fail, so the result tells whether one was tried. At 7200
        // seconds the call returns true without a toast; at 7201 it tries, returns false and
        // leaves a toast.
        const bool result = nimbAwait(f.vm->stage()->populateChannelIfNeeded(f.vm->library()->channels().first().id, false)).take();
        QCOMPARE(result, kept);
        QCOMPARE(f.vm->toastMessage().has_value(), !kept);
        QCOMPARE(f.vm->library()->channels().first().programs.size(), 1); // a failed fetch keeps the list
    }

    void zapWithoutChannelsExplains()
    {
        // The path is new and nothing is written to it, so the view model has no channels and no
        // last channel. Both calls must then explain themselves instead of doing nothing silently.
        Fixture f(newLibraryPath());
        f.vm->stage()->zapChannel(1);
        QCOMPARE(f.vm->toastMessage(), std::optional<QString>(QStringLiteral("Add channels or open World IPTV to zap.")));
        f.vm->stage()->switchToLastChannel();
        QCOMPARE(f.vm->toastMessage(), std::optional<QString>(QStringLiteral("No previous channel yet.")));
    }

    void programmeSteppingWraps()
    {
        const QUrl tool = makeFakeTool();
        QList<TVProgram> programs;
        for (int i = 0; i < 4; ++i) {
            programs.append(program(QStringLiteral("step%1").arg(i), 6));
            // Four programmes share three streams: step0 and step3 both get the first one. Going
            // from one to the other leaves the address the same, so the steps are told apart by
            // programme id.
            answer(QStringLiteral("step%1").arg(i), m_streams.at(i % 3));
        }
        const QString path = newLibraryPath();
        writeLibrary(path, library({channel(QStringLiteral("Steps"), programs)}));
        Fixture f(path, tool);
        NimbTVViewModel &vm = *f.vm;
        TVSlotPlayer *slot = vm.stage()->primarySlot();
        const QUuid steps = vm.library()->channels().first().id;

        // Each step waits for the picture before the next: GStreamer 1.22's
        // playbin3 can abort when a new address arrives while the previous
        // one is still setting up its streams (a fault of the library).
        vm.stage()->tuneChannel(steps);
        QTRY_COMPARE_WITH_TIMEOUT(slot->program().value_or(TVProgram{}).id, QStringLiteral("step0"), kPlayTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(slot->isPlaying() && !slot->isBuffering(), kPlayTimeoutMs);
        vm.stage()->previousProgram(); // index 0 of 4 goes to 3
        QTRY_COMPARE_WITH_TIMEOUT(slot->program().value_or(TVProgram{}).id, QStringLiteral("step3"), kPlayTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(slot->isPlaying() && !slot->isBuffering(), kPlayTimeoutMs);
        QCOMPARE(vm.stage()->activeChannel()->currentProgramIndex, qint64(3));
        vm.stage()->nextProgram(); // and 3 wraps to 0
        QTRY_COMPARE_WITH_TIMEOUT(slot->program().value_or(TVProgram{}).id, QStringLiteral("step0"), kPlayTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(slot->isPlaying() && !slot->isBuffering(), kPlayTimeoutMs);
        // An index given to tuneChannel is clamped, unlike the stepping above, which wraps. For
        // four programmes 99 becomes 3 either way, but -3 becomes 0 by clamping, where wrapping
        // would give 1.
        vm.stage()->tuneChannel(steps, 99);
        QTRY_COMPARE_WITH_TIMEOUT(slot->program().value_or(TVProgram{}).id, QStringLiteral("step3"), kPlayTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(slot->isPlaying() && !slot->isBuffering(), kPlayTimeoutMs);
        vm.stage()->tuneChannel(steps, -3);
        QTRY_COMPARE_WITH_TIMEOUT(slot->program().value_or(TVProgram{}).id, QStringLiteral("step0"), kPlayTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(slot->isPlaying() && !slot->isBuffering(), kPlayTimeoutMs);

        // The end of a programme plays the next one; auto-zap at programme end
        // needs two channels, so with one it still steps.
        vm.chrome()->setAutoZapPreset(AutoZapPreset::endOfProgram);
        // Emptied so that finding step0 afterwards can only come from the end of the programme and
        // not from the tunes before it.
        vm.library()->setWatchedVideoIDs({});
        // Reports the end directly, so the test need not play the stream to its end. The programme
        // must be marked as watched by the time the call returns; only the next one is waited for.
        slot->onPlaybackEnded(0);
        QVERIFY(vm.library()->watchedVideoIDs().contains(QStringLiteral("step0")));
        QTRY_COMPARE_WITH_TIMEOUT(slot->program().value_or(TVProgram{}).id, QStringLiteral("step1"), kPlayTimeoutMs);
        QCOMPARE(vm.stage()->activeChannelID(), std::optional<QUuid>(steps));
    }

    void newerTuneWinsOverASlowerOne()
    {
        const QUrl tool = makeFakeTool();
        answer(QStringLiteral("slowA"), m_streams.at(0), 2.5);
        answer(QStringLiteral("fastB"), m_streams.at(1));
        const QString path = newLibraryPath();
        writeLibrary(path, library({channel(QStringLiteral("Slow"), {program(QStringLiteral("slowA"), 6)}),
                                    channel(QStringLiteral("Fast"), {program(QStringLiteral("fastB"), 6)})}));
        Fixture f(path, tool);
        NimbTVViewModel &vm = *f.vm;
        TVSlotPlayer *slot = vm.stage()->primarySlot();
        const QUuid slow = vm.library()->channels().at(0).id;
        const QUuid fast = vm.library()->channels().at(1).id;
        // Connected before the first tune, so that a toast from either tune is counted, even one
        // that has been replaced by the time the test looks.
        QSignalSpy toasts(&vm, &NimbTVViewModel::toastMessageChanged);

        vm.stage()->tuneChannel(slow);
        QTest::qWait(300); // the slow resolution is under way
        vm.stage()->tuneChannel(fast);
        QTRY_COMPARE_WITH_TIMEOUT(slot->currentStreamURL(), std::optional<QUrl>(m_streams.at(1)), kPlayTimeoutMs);
        // The marker comes just before the script prints its answer. The half second after it
        // gives a late result the chance to reach the stage, and only then does the repeated
        // comparison mean something.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(toolFile(QStringLiteral("slowA.done"))), 10000);
        QTest::qWait(500); // let the older task come back
        QCOMPARE(slot->currentStreamURL(), std::optional<QUrl>(m_streams.at(1)));
        QCOMPARE(slot->program().value_or(TVProgram{}).id, QStringLiteral("fastB"));
        QCOMPARE(vm.stage()->activeChannelID(), std::optional<QUuid>(fast));
        // The slow channel counts as the last one although it never played: the last channel is
        // recorded when a tune starts, not when a picture arrives. The watched list is different,
        // and its programme must not be in it.
        QCOMPARE(vm.library()->activeProfile().lastChannelID, std::optional<QUuid>(slow));
        QVERIFY(!vm.stage()->isTuning());
        QVERIFY(!vm.library()->watchedVideoIDs().contains(QStringLiteral("slowA")));
        QCOMPARE(toasts.count(), 0);
    }

    void olderTuneLeavesTheTuningStateAlone()
    {
        const QUrl tool = makeFakeTool();
        // The older tune answers after about 1.0 s and the newer one, started 0.2 s later, after
        // about 3.2 s. The checks made around 1.3 s therefore fall between the two.
        answer(QStringLiteral("olderC"), m_streams.at(0), 1.0);
        answer(QStringLiteral("newerD"), m_streams.at(2), 3.0);
        const QString path = newLibraryPath();
        writeLibrary(path, library({channel(QStringLiteral("C"), {program(QStringLiteral("olderC"), 6)}),
                                    channel(QStringLiteral("D"), {program(QStringLiteral("newerD"), 6)})}));
        Fixture f(path, tool);
        NimbTVViewModel &vm = *f.vm;
        TVSlotPlayer *slot = vm.stage()->primarySlot();

        vm.stage()->tuneChannel(vm.library()->channels().at(0).id);
        QTest::qWait(200);
        vm.stage()->tuneChannel(vm.library()->channels().at(1).id);
        // The older resolution comes back first: it must neither load nor end
        // the newer tune's spinner or banner.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(toolFile(QStringLiteral("olderC.done"))), 10000);
        QTest::qWait(300);
        // Guards the checks that follow: they say something about the older result only while the
        // newer resolution is still running.
        QVERIFY(!QFile::exists(toolFile(QStringLiteral("newerD.done"))));
        QVERIFY(vm.stage()->isTuning());
        QVERIFY(vm.chrome()->isOSDVisible());
        // No address at all is expected here: the older result has been dropped and the newer one
        // has not arrived.
        QVERIFY(!slot->currentStreamURL());
        QVERIFY(!vm.toastMessage());
        QTRY_COMPARE_WITH_TIMEOUT(slot->currentStreamURL(), std::optional<QUrl>(m_streams.at(2)), kPlayTimeoutMs);
        QVERIFY(!vm.stage()->isTuning());
    }

    void neighboursArePrefetchedAfterATune()
    {
        const QUrl tool = makeFakeTool();
        for (const char *id : {"nbA", "nbB1", "nbB2", "nbC", "nbD"})
            answer(QString::fromLatin1(id), m_streams.at(0));
        const QString path = newLibraryPath();
        writeLibrary(path, library({channel(QStringLiteral("A"), {program(QStringLiteral("nbA"), 6)}),
                                    channel(QStringLiteral("B"), {program(QStringLiteral("nbB1"), 6),
                                                                  program(QStringLiteral("nbB2"), 6)}),
                                    channel(QStringLiteral("C"), {program(QStringLiteral("nbC"), 6)}),
                                    channel(QStringLiteral("D"), {program(QStringLiteral("nbD"), 6)})}));
        Fixture f(path, tool);
        NimbTVViewModel &vm = *f.vm;
        // Index 1 of four, so there is a neighbour on both sides and one channel, D, that is two
        // steps away.
        vm.stage()->tuneChannel(vm.library()->channels().at(1).id);
        QTRY_COMPARE_WITH_TIMEOUT(vm.stage()->primarySlot()->program().value_or(TVProgram{}).id, QStringLiteral("nbB1"),
                                  kPlayTimeoutMs);
        // B's next programme and the current programmes of A and C are warmed;
        // D is no neighbour of B.
        for (const char *id : {"nbB2", "nbA", "nbC"})
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(toolFile(QString::fromLatin1(id) + QStringLiteral(".done"))), 10000);
        // An absence cannot be waited for, so the test gives a surplus prefetch half a second to
        // show itself before it looks for D's marker.
        QTest::qWait(500);
        QVERIFY(!QFile::exists(toolFile(QStringLiteral("nbD.done"))));
        // The answers landed in the stream cache at the channel's quality.
        QTRY_VERIFY_WITH_TIMEOUT(f.discovery->cachedStream(YouTubeDiscoveryService::cacheKey(
                                     QStringLiteral("nbC"), vm.library()->channels().at(2).filter.quality)),
                                 5000);
    }

    void failedResolutionShowsTheErrorAndHidesTheBanner()
    {
        const QUrl tool = makeFakeTool();
        const QString path = newLibraryPath();
        writeLibrary(path, library({channel(QStringLiteral("Broken"), {program(QStringLiteral("gone1"), 6)})}));
        Fixture f(path, tool);
        NimbTVViewModel &vm = *f.vm;
        QSignalSpy toasts(&vm, &NimbTVViewModel::toastMessageChanged);

        vm.stage()->tuneChannel(vm.library()->channels().first().id);
        QVERIFY(vm.chrome()->isOSDVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!vm.stage()->isTuning(), 15000);
        QVERIFY(vm.toastIsError());
        QVERIFY2(vm.toastMessage().value_or(QString()).contains(QStringLiteral("Video unavailable")),
                 qPrintable(vm.toastMessage().value_or(QStringLiteral("<none>"))));
        QCOMPARE(toasts.count(), 1); // not a live channel: no refresh notice
        QVERIFY(!vm.stage()->primarySlot()->currentStreamURL());
        // The banner is not required to vanish together with the error; it only has to be gone
        // within six seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!vm.chrome()->isOSDVisible(), 6000);
    }

    void liveChannelRetriesOnceAfterARefresh()
    {
        // Without the tool both the resolution and the forced refresh fail: the
        // refresh notice, the programme-fetch error, then the first resolution
        // error; the retry never runs.
        const QString path = newLibraryPath();
        TVChannel live = channel(QStringLiteral("News"), {program(QStringLiteral("liveX"), 0, true)},
                                 TVChannelSourceKind::youtubeLive);
        // Just refreshed, so the programme list counts as fresh under the two-hour rule. With a
        // stale list a fetch would come first, and its error would appear ahead of the refresh
        // notice.
        live.lastRefreshedAt = QDateTime::currentDateTimeUtc();
        writeLibrary(path, library({live}));
        Fixture f(path);
        NimbTVViewModel &vm = *f.vm;
        QStringList shown;
        // Each toast replaces the one before, so the texts are collected as they change; reading
        // the message at the end would show only the last. Changes that clear the toast are left
        // out of the list.
        connect(&vm, &NimbTVViewModel::toastMessageChanged, &vm, [&] {
            if (vm.toastMessage())
                shown << *vm.toastMessage();
        });
        vm.stage()->tuneChannel(vm.library()->channels().first().id);
        QTRY_VERIFY_WITH_TIMEOUT(!vm.stage()->isTuning(), 15000);
        QCOMPARE(shown.size(), 3);
        QCOMPARE(shown.first(), QStringLiteral("News: refreshing live broadcast..."));
        QVERIFY(shown.at(1).contains(QStringLiteral("yt-dlp")));
        QVERIFY(shown.last().contains(QStringLiteral("yt-dlp")));
        QVERIFY(vm.toastIsError());
        QTRY_VERIFY_WITH_TIMEOUT(!vm.chrome()->isOSDVisible(), 6000);
    }

    void failingChannelsReachTheUser_data()
    {
        QTest::addColumn<QString>("route"); // on the test server; empty: a port where nothing listens
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("reason"); // the logged issue names the failure with this; empty: any words
        QTest::addColumn<QString>("headline"); // what the toasts say happened; empty: a stall
        QTest::newRow("404") << u"/broken/gone.m3u8"_s << u"en"_s << QString()
                             << u"Stream failed to load: Not found on the server (HTTP 404)"_s;
        QTest::newRow("dead host, in Turkish") << QString() << u"tr"_s << QString()
                                               << u"Yayın yüklenemedi: Bağlantı reddedildi: 127.0.0.1"_s;
        QTest::newRow("garbage") << u"/broken/garbage.ts"_s << u"en"_s << QString() << QString();
        QTest::newRow("no answer: the start-up watchdog") << u"/broken/silent.m3u8"_s << u"en"_s
                                                          << u"Stream connection timed out"_s
                                                          << u"Stream connection timed out"_s;
    }

    // A live channel whose stream fails in real playbin3 is retried three
    // times (the pauses stepped here), then given up with an error toast and
    // marked dead; what went wrong is logged; the banner's live mark stays off.
    void failingChannelsReachTheUser()
    {
        QFETCH(QString, route);
        QFETCH(QString, language);
        QFETCH(QString, reason);
        QFETCH(QString, headline);
        m_server.route(u"/broken/gone.m3u8"_s, NimbLoopbackHttpServer::Response::withStatus(404));
        m_server.route(u"/broken/garbage.ts"_s,
                       NimbLoopbackHttpServer::Response::ok(QByteArray(64 * 1024, 'x'), "video/mp2t"));
        NimbLoopbackHttpServer::Response silent;
        // The request is accepted but gets no reply, so there is no server error to report and
        // only the start-up time limit can end the attempt.
        silent.neverAnswer = true;
        m_server.route(u"/broken/silent.m3u8"_s, silent);
        const QUrl address = route.isEmpty() ? closedPortAddress() : m_server.url(route);
        QVERIFY(address.isValid());

        const QString path = newLibraryPath();
        writeLibrary(path, library({iptvChannel(u"Broken"_s, address)}));
        Fixture f(path);
        NimbTVViewModel &vm = *f.vm;
        // Shared, because the clock lambda and the view model both hold it. Time and timers come
        // from the same object, so advancing it moves both together. It is set before the tune, so
        // that the first retry is already scheduled on it.
        auto timers = std::make_shared<NimbSteppedTimers>();
        vm.setClock([timers] { return timers->now(); }, timers);
        vm.setLanguageCode(language);
        // The language is set for the whole process. The guard puts English back even when a
        // failed comparison leaves the test early; otherwise the Turkish row would break the texts
        // expected by later tests.
        const auto english = qScopeGuard([] { NimbLanguage::setCurrent(NimbLanguage::en); });
        const bool turkish = language == u"tr"_s;
        // The log outlives a row: earlier rows' entries are counted out.
        const auto loggedIssues = [](NimbTVViewModel &model, const QString &words) {
            int count = 0;
            for (const NimbLogEntry &entry : model.logger().recentEntries(5000, NimbLogLevel::debug))
                count += entry.message.startsWith(u"Primary stream issue: "_s) && entry.message.contains(words);
            return count;
        };
        const int issuesBefore = loggedIssues(vm, reason);

        vm.stage()->tuneChannel(vm.library()->channels().first().id);
        for (int attempt = 1; attempt <= 3; ++attempt) {
            // The count goes up when a failure has been noticed and a retry is planned. Failures
            // come from the real pipeline in real time, so this is polled, while the pause before
            // the retry passes only when the test advances the timers.
            QTRY_COMPARE_WITH_TIMEOUT(vm.stage()->failoverMemory().reconnectAttemptCount, attempt, 20000);
            // A failure that is no stall says what happened, in the user's language.
            const QString reconnecting = turkish ? u" — yeniden bağlanılıyor (%1/3)..."_s.arg(attempt)
                                                 : u" — reconnecting (%1/3)..."_s.arg(attempt);
            const QString what = !headline.isEmpty() ? headline : turkish ? u"Yayın koptu"_s : u"Stream stalled"_s;
            if (headline.isEmpty()) {
                // The demuxer words unreadable bytes its own way: a failure or a stall.
                QVERIFY2(vm.toastMessage() && vm.toastMessage()->endsWith(reconnecting),
                         qPrintable(vm.toastMessage().value_or(QString())));
            } else {
                // In the second round of the watchdog row, for example, the toast must read
                // "Stream connection timed out — reconnecting (2/3)...".
                QCOMPARE(vm.toastMessage(), std::optional<QString>(what + reconnecting));
            }
            QVERIFY(!vm.toastIsError());
            QVERIFY(!vm.isStageLive());
            // Moves the time on by 2000, 4000 and then 8000, which lets the waiting retry start.
            // It has to come after the count is seen: before that no retry is planned, and the
            // step would pass without effect.
            timers->advance(1000 << attempt);
        }
        // The fourth failure finds all three retries used. Only now does the toast become an
        // error, which is what tells giving up apart from the reconnect notices before it.
        QTRY_VERIFY_WITH_TIMEOUT(vm.toastIsError() && vm.toastMessage(), 20000);
        if (!headline.isEmpty())
            QCOMPARE(*vm.toastMessage(), headline + (turkish ? u" — 3 denemeden sonra vazgeçildi."_s
                                                             : u" — gave up after 3 retries."_s));
        QCOMPARE(int(vm.library()->channels().first().healthStatus), int(TVChannelHealthStatus::dead));
        QVERIFY(!vm.isStageLive());
        QVERIFY(!vm.stage()->primarySlot()->isPlaying());
        // Given up, the stage is off the air: no live stream, only the reason.
        QVERIFY(!vm.stage()->primarySlot()->isLiveStream());
        QVERIFY(!vm.stage()->primarySlot()->isBuffering());
        QVERIFY(vm.stage()->primarySlot()->errorMessage().has_value());
        if (!headline.isEmpty())
            QCOMPARE(vm.stage()->primarySlot()->errorMessage(), std::optional<QString>(headline));

        // One issue for the first attempt and one for each of the three retries. A fifth would
        // mean that a failure was handled twice or that a retry was made after giving up.
        QCOMPARE(loggedIssues(vm, reason) - issuesBefore, 4);
    }

    void stageIsLiveOnlyWhileTheChannelPlays()
    {
        // Registered here as well as in the test above, because Qt Test can run a single test
        // function on its own.
        m_server.route(u"/broken/gone.m3u8"_s, NimbLoopbackHttpServer::Response::withStatus(404));
        const QString path = newLibraryPath();
        const TVChannel gone = iptvChannel(u"Gone"_s, m_server.url(u"/broken/gone.m3u8"_s));
        writeLibrary(path, library({playlistChannels().first(), gone}));
        Fixture f(path);
        NimbTVViewModel &vm = *f.vm;
        // Connected before the first tune so that both changes are seen: on when the good channel
        // plays, off when the second one takes over.
        QSignalSpy live(&vm, &NimbTVViewModel::isStageLiveChanged);

        vm.stage()->tuneChannel(vm.library()->channels().at(0).id);
        QVERIFY(!vm.isStageLive()); // tuning, nothing plays yet
        QTRY_VERIFY_WITH_TIMEOUT(vm.isStageLive(), kPlayTimeoutMs);
        QVERIFY(vm.stage()->primarySlot()->isPlaying());

        // The next channel fails (a reconnect is on its way): not live,
        // although a live programme is on.
        vm.stage()->tuneChannel(vm.library()->channels().at(1).id);
        // The raised count proves that the failure has been handled. Checked earlier, the stage
        // might be off the air merely because the tune was still under way.
        QTRY_COMPARE_WITH_TIMEOUT(vm.stage()->failoverMemory().reconnectAttemptCount, 1, 20000);
        QVERIFY(!vm.isStageLive());
        QVERIFY(vm.stage()->activeProgram() && vm.stage()->activeProgram()->isLive);
        QVERIFY(live.count() >= 2);
    }

    void offlineDiscoveryShowsTheNetworkMessage_data()
    {
        QTest::addColumn<bool>("typedTopic"); // else a programme's stream is resolved
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a topic typed") << true << u"en"_s
                                       << u"No internet connection: the channel could not be reached. Check the "
                                          "network and try again."_s;
        QTest::newRow("a programme tuned, in Turkish") << false << u"tr"_s
                                                       << u"İnternet bağlantısı yok: kanala ulaşılamadı. Ağ "
                                                          "bağlantınızı kontrol edip tekrar deneyin."_s;
    }

    // yt-dlp's own words stay out of the toast and go to the log.
    void offlineDiscoveryShowsTheNetworkMessage()
    {
        QFETCH(bool, typedTopic);
        QFETCH(QString, language);
        QFETCH(QString, expected);
        const QUrl tool = makeOfflineTool();
        const QString path = newLibraryPath();
        // Typing a topic starts from an empty library. The other row needs a channel with a
        // programme whose stream has to be resolved through the tool.
        writeLibrary(path, library(typedTopic ? QList<TVChannel>{}
                                              : QList<TVChannel>{channel(u"Films"_s, {program(u"film1"_s, 60)})}));
        Fixture f(path, tool);
        NimbTVViewModel &vm = *f.vm;
        vm.setLanguageCode(language);
        const auto english = qScopeGuard([] { NimbLanguage::setCurrent(NimbLanguage::en); });

        // Two different routes to the tool, a search and a stream resolution, must both end in the
        // same kind of message, each in the language of its row.
        if (typedTopic)
            vm.library()->addChannels(u"news"_s);
        else
            vm.stage()->tuneChannel(vm.library()->channels().first().id);
        QTRY_VERIFY_WITH_TIMEOUT(vm.toastIsError() && vm.toastMessage(), 15000);
        QCOMPARE(*vm.toastMessage(), expected);
        // The raw text must survive in the log, since the toast no longer says what the tool
        // reported. The tool's own error code is searched for because the translated message does
        // not contain it.
        bool logged = false;
        for (const NimbLogEntry &entry : vm.logger().recentEntries(50, NimbLogLevel::debug))
            logged = logged || entry.message.contains(u"urlopen error [Errno -3]"_s);
        QVERIFY(logged);
    }
};

// The moc file is included after this because the Q_OBJECT class is declared in a source file and
// not in a header. Without the include its meta-object code would be missing and the test would
// not link.
NIMB_TEST_GUILESS_MAIN(TestViewModelTuning)
#include "tst_view_model_tuning.moc"
