// Recording through the view model with Debian's ffmpeg on clips it made, the
// recordings list, trash and undo in the temporary home, the missing-ffmpeg
// alert and the recording settings.

#include "NimbMediaDuration.h"
#include "TVStageController.h"
#include "NimbMissingTool.h"
#include "TVServicesController.h"
#include "ViewModelOpsFixture.h"
#include "TVLibraryController.h"

#include "../../NimbTVCoreTests/Playback/PlaybackFixtures.h"
#include "NimbAppLogger.h"

#include <NimbLoopbackHttpServer.h>
#include <NimbSteppedTimers.h>
#include <NimbTestMain.h>

#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>

using namespace ops;
using namespace Qt::StringLiterals;

namespace {

// Runs ffmpeg to completion on the calling thread and reports success through exit code 0, so a
// clip must be checked before a channel is built on it. Waiting is capped at 60000 ms. An existing
// file at the path is overwritten because of -y, and the folder has to exist already.
bool makeClip(const QString &path, int seconds)
{
    QProcess ffmpeg;
    // Both inputs are synthetic, a test picture and a sine tone, so no media file has to ship with
    // the tests. At 10 frames per second a 20 second clip holds about 200 small frames, which
    // keeps the encode short. With -shortest the output ends with the shorter of the two inputs.
    ffmpeg.start(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
            QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("testsrc=duration=%1:size=160x120:rate=10").arg(seconds), QStringLiteral("-f"),
            QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=duration=%1").arg(seconds),
            QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
            QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-shortest"), path });
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0;
}

// Whether a toast starting with this text was shown: a toast hides after a
// few seconds, and another may replace it, before a busy test looks.
bool toastShownStartingWith(const Fixture &f, const QString &prefix)
{
    // Searches the fixture's history of toasts rather than the view model's current one. The match
    // is on the start of the text, because a saved toast goes on with a file name and size that
    // the test can't know beforehand.
    for (const Fixture::ShownToast &toast : f.shownToasts)
        if (toast.message.startsWith(prefix))
            return true;
    return false;
}

// A stop before ffmpeg has written its first frames keeps no file, so a test
// that wants a saved recording stops only once the part file holds some.
bool recorderHasWrittenFrames(const NimbTVViewModel &vm)
{
    // The limit is strict: 8192 bytes is still too little, 8193 is enough. The answer can be false
    // both before the first write and for a recording that never got going, so callers poll it
    // with a timeout.
    return vm.recorder()->recordedBytes() > 8 * 1024;
}

// A live HLS window that ffmpeg keeps writing in real time, served on 127.0.0.1
// under "/live/": a station whose recording runs until it is stopped.
struct LiveStation
{
    // Members are destroyed after the destructor's body has run and in reverse order, so the
    // encoder is stopped first, then the server goes, and the folder is removed last. Moving the
    // folder below the server would delete files that are still being served.
    QTemporaryDir media;
    NimbLoopbackHttpServer server;
    // Owned by this struct through a plain pointer and deleted in the destructor. It stays null
    // until start() has got the server listening.
    QProcess *encoder = nullptr;

    // Returns false if the server can't listen or the playlist doesn't fill in time. A caller has
    // to check the result before it uses address(), since the URL comes from the listening server.
    bool start()
    {
        if (!server.listen())
            return false;
        encoder = PlaybackFixtures::startLiveHLS(media.path(), 1, 4, nullptr, QStringLiteral("160x120"));
        PlaybackFixtures::serveFolder(server, QStringLiteral("live"), media.path());
        // Two listed segments are required so that a recorder opening the playlist finds media at
        // once. The wait keeps the event loop turning for up to 30 seconds, and the condition
        // reads the playlist from disk, not over HTTP.
        return QTest::qWaitFor(
            [this] { return PlaybackFixtures::listedSegments(media.filePath(QStringLiteral("index.m3u8"))) >= 2; },
            30000);
    }
    QString address() const { return server.url(QStringLiteral("/live/index.m3u8")).toString(); }
    ~LiveStation()
    {
        // The process is stopped before its object is deleted and before the members go, so ffmpeg
        // is no longer writing into the temporary folder when that folder is removed.
        PlaybackFixtures::stopProcess(encoder);
        delete encoder;
    }
};

} // namespace

// Each test builds its own Fixture and so starts from a fresh view model. Recording and list
// refreshes settle through the event loop, which is why those results are polled with QTRY macros,
// while toasts and refusals are compared directly after the call.
class TestViewModelRecordings : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() before each test function. The language is set through a static call
    // and outlives a fixture, so without this the Turkish of the first test would leak into later
    // tests that compare English toasts.
    void init() { NimbLanguage::setCurrent(NimbLanguage::en); }

    void withoutFFmpegTheAlertOffersTheInstallCommand()
    {
        // No ffmpeg URL is passed in the options here, unlike in the recording tests, and that is
        // what leads the record command to the alert.
        Fixture f(library({ channel(QStringLiteral("A")) }));
        NimbTVViewModel &vm = *f.vm;
        vm.setLanguageCode(QStringLiteral("tr"));
        // The spies are connected before the command because the alert is raised inside the call:
        // its count is compared on the very next line, with no waiting.
        QSignalSpy alerts(&vm, &NimbTVViewModel::alertRequested);
        QSignalSpy clipboard(vm.services(), &TVServicesController::clipboardTextRequested);
        vm.services()->toggleDVRRecording(0);
        QCOMPARE(alerts.count(), 1);
        // The request carries its own callback, answered, which takes the index of the chosen
        // button. Index 0 is the copy button and index 1 is cancel, in the order of the buttons
        // list.
        const auto alert = alerts.first().first().value<TVAlertRequest>();
        QCOMPARE(alert.title, QStringLiteral("Yayın Kaydı İçin ffmpeg Gerekli"));
        QVERIFY(alert.message.endsWith(QStringLiteral("\n\nsudo apt install ffmpeg")));
        QCOMPARE(alert.buttons, QStringList({ "Kurulum Komutunu Kopyala", "Vazgeç" }));
        // Cancel is answered first, while the clipboard spy must still be empty. Answering 0 on
        // the same request afterwards shows that the copy comes from that button and not from the
        // alert having been raised.
        alert.answered(1);
        QCOMPARE(clipboard.count(), 0);
        alert.answered(0);
        QCOMPARE(clipboard.first().first().toString(), QStringLiteral("sudo apt install ffmpeg"));
        QCOMPARE(
            vm.toastMessage(), std::optional<QString>(QStringLiteral("`sudo apt install ffmpeg` panoya kopyalandı")));
    }

    void recordListTrashAndRestore()
    {
        // The lookup comes before any clip or fixture is made, so a machine without ffmpeg skips
        // the test instead of failing in makeClip.
        const auto ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        if (ffmpeg.isEmpty())
            NIMB_SKIP_MISSING("ffmpeg (Debian package) is needed");
        QTemporaryDir media;
        QVERIFY(QDir(media.path()).mkpath(QStringLiteral("Clips")));
        // The channel will take its name from the folder, so "Clips" is what the recording toast
        // and the recorded file name show later, not "take".
        QVERIFY(makeClip(media.filePath(QStringLiteral("Clips/take.mp4")), 20));
        Fixture f(library({ channel(QStringLiteral("A")) }), Options { .ffmpegURL = QUrl::fromLocalFile(ffmpeg) });
        NimbTVViewModel &vm = *f.vm;
        // The folder lies under the home directory, so its display name is shortened: home plus
        // "Rec" is shown as "~/Rec". The toast gives the last part alone, "Rec".
        const QString folder = QDir::home().filePath(QStringLiteral("Rec"));
        vm.services()->setRecordingFolder(QUrl::fromLocalFile(folder));
        QCOMPARE(vm.services()->recordingFolderDisplayName(), QStringLiteral("~/Rec"));
        QCOMPARE(vm.toastMessage(), std::optional<QString>(QStringLiteral("Recordings folder: Rec")));

        // Nothing on the stage yet.
        vm.services()->toggleDVRRecording(0);
        // The library does hold channel A at this point, but nothing has been tuned. The record
        // command works on what the stage plays and not on what the library lists.
        QCOMPARE(
            vm.toastMessage(), std::optional<QString>(QStringLiteral("Tune a channel first to record the broadcast.")));

        vm.library()->addLocalFolderChannel(QUrl::fromLocalFile(media.filePath(QStringLiteral("Clips"))));
        // The stream address arrives after the channel has been added, so it has to be awaited.
        // Pressing record earlier would meet the same refusal as above.
        QTRY_VERIFY_WITH_TIMEOUT(vm.stage()->primarySlot()->currentStreamURL().has_value(), 30000);
        vm.services()->toggleDVRRecording(0);
        QCOMPARE(
            vm.toastMessage(), std::optional<QString>(QStringLiteral("● Recording started: Clips (Normal · MP4)")));
        QVERIFY(vm.recorder()->isRecording());
        // A profile channel is identified to the recorder by its UUID in upper case without
        // braces, so {ab12...} becomes AB12.... A comparison with the default lower-case form
        // would fail.
        QCOMPARE(vm.recorder()->recordingChannelKey(),
            std::optional<QString>(vm.stage()->activeChannelID()->toString(QUuid::WithoutBraces).toUpper()));
        // The clip is finite and the recording may end by itself before the test looks, so the
        // wait accepts either outcome.
        QTRY_VERIFY_WITH_TIMEOUT(!vm.recorder()->isRecording() || recorderHasWrittenFrames(vm), 30000);
        // The command is a toggle. Sent after the recording had already ended, it would start a
        // second one, and the later check for exactly one file would fail.
        if (vm.recorder()->isRecording())
            vm.services()->toggleDVRRecording(0); // the second press stops it
        QTRY_VERIFY_WITH_TIMEOUT(toastShownStartingWith(f, QStringLiteral("Recording saved: ")), 30000);
        QVERIFY(!vm.recorder()->isRecording());
        QTRY_COMPARE_WITH_TIMEOUT(vm.services()->recordedFiles().size(), 1, 15000);
        QVERIFY(!vm.services()->isRefreshingRecordings());
        // A copy is kept because the list is emptied and rebuilt below, while the steps for trash,
        // undo and the missing file still need this entry's name and address.
        const TVRecordedFile saved = vm.services()->recordedFiles().first();
        QVERIFY(saved.fileName.startsWith(QStringLiteral("Clips")));
        // Reading a duration proves that the file was closed as playable media. The threshold is
        // low because the stop may come soon after the first 8 KB.
        QVERIFY(nimbMediaDuration(saved.url.toLocalFile()) > 0.5);
        // The toast names the size as the recordings list does.
        QVERIFY(toastShownStartingWith(
            f, QStringLiteral("Recording saved: ") + saved.fileName + QStringLiteral(" (") + saved.formattedSize() + u')'));

        // A played recording is not recorded again.
        vm.services()->playRecordedFile(saved);
        QCOMPARE(vm.toastMessage(), std::optional<QString>(QStringLiteral("Playing recording: ") + saved.displayTitle));
        QTRY_COMPARE_WITH_TIMEOUT(vm.stage()->primarySlot()->currentStreamURL(), std::optional<QUrl>(saved.url), 15000);
        // The stage now plays the saved file itself. The press must end in an error toast with the
        // recorder still idle.
        vm.services()->toggleDVRRecording(0);
        QVERIFY(vm.toastIsError());
        QVERIFY(!vm.recorder()->isRecording());

        // Trash with undo, into the temporary home's Trash and back.
        vm.services()->deleteRecordedFile(saved);
        // Deleting takes effect within the call, in the list as well as on disk, so neither check
        // waits. After the undo the file is back at once, but the list is refilled by a scan and
        // has to be polled.
        QVERIFY(vm.services()->recordedFiles().isEmpty());
        QVERIFY(!QFileInfo::exists(saved.url.toLocalFile()));
        QCOMPARE(vm.toastMessage(), std::optional<QString>(QStringLiteral("Deleted: ") + saved.fileName));
        vm.undoLastDeletion();
        QVERIFY(QFileInfo::exists(saved.url.toLocalFile()));
        QTRY_COMPARE_WITH_TIMEOUT(vm.services()->recordedFiles().size(), 1, 15000);

        // A missing file is reported and the list rescanned.
        QVERIFY(QFile::remove(saved.url.toLocalFile()));
        // The file was removed behind the view model's back, so the list still offers it. Playing
        // the stale entry is what brings the loss to light and starts the rescan that empties the
        // list.
        vm.services()->playRecordedFile(saved);
        QCOMPARE(vm.toastMessage(), std::optional<QString>(QStringLiteral("Recording file no longer exists.")));
        QTRY_VERIFY_WITH_TIMEOUT(vm.services()->recordedFiles().isEmpty(), 15000);
    }

    // The phone's "rec" answers with the recorder's flag as the call returns;
    // the stop settles later and the next state shows it.
    void phoneRecordCommandTogglesTheRecorder()
    {
        const auto ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        if (ffmpeg.isEmpty())
            NIMB_SKIP_MISSING("ffmpeg (Debian package) is needed");
        QTemporaryDir media;
        QVERIFY(QDir(media.path()).mkpath(QStringLiteral("Clips")));
        // This clip is longer than the one in the list test, 30 seconds against 20, because here
        // the recording must still be running once frames have been written: that is verified
        // without allowing for an early end.
        QVERIFY(makeClip(media.filePath(QStringLiteral("Clips/take.mp4")), 30));
        Fixture f(library({ channel(QStringLiteral("A")) }), Options { .ffmpegURL = QUrl::fromLocalFile(ffmpeg) });
        NimbTVViewModel &vm = *f.vm;
        vm.services()->setRecordingFolder(QUrl::fromLocalFile(QDir::home().filePath(QStringLiteral("PhoneRec"))));
        vm.library()->addLocalFolderChannel(QUrl::fromLocalFile(media.filePath(QStringLiteral("Clips"))));
        QTRY_VERIFY_WITH_TIMEOUT(vm.stage()->primarySlot()->currentStreamURL().has_value(), 30000);

        PhoneRemoteCommand rec;
        rec.action = QStringLiteral("rec");
        // The returned snapshot is taken inside the call, so its flag and message show the start
        // without any wait.
        const PhoneRemoteStateSnapshot started = vm.services()->executePhoneRemoteCommand(rec);
        QCOMPARE(started.message, std::optional<QString>(QStringLiteral("● REC")));
        QVERIFY(started.isRecording);
        // ffmpeg starts and encodes slowly on a busy two-core machine.
        QTRY_VERIFY_WITH_TIMEOUT(recorderHasWrittenFrames(vm), 90000);
        QVERIFY(vm.recorder()->isRecording());
        vm.services()->executePhoneRemoteCommand(rec);
        // A newly built snapshot is asked for on each poll. The one returned by the stop command
        // may still say that recording is on, which is why that return value is not looked at.
        QTRY_VERIFY_WITH_TIMEOUT(!vm.services()->buildPhoneRemoteSnapshot(std::nullopt).isRecording, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(toastShownStartingWith(f, QStringLiteral("Recording saved: ")), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(vm.services()->recordedFiles().size(), 1, 15000);
    }

    // World and profile channels are recorded whether they play or not: a
    // world channel's first stream not marked dead, with its own headers; a
    // profile channel never tuned, its programme found first. One at a time;
    // the stage is left alone.
    void channelsRecordedWhetherTheyPlayOrNot()
    {
        if (PlaybackFixtures::ffmpegPath().isEmpty())
            NIMB_SKIP_MISSING("ffmpeg (Debian package) is needed");
        LiveStation station;
        QVERIFY(station.start());
        NimbLoopbackHttpServer &server = station.server;
        const QString address = station.address();

        const TVChannel relay = channel(u"Relay"_s, TVChannelSourceKind::iptvStream, {}, address);
        Fixture f(library({ relay }), Options { .ffmpegURL = QUrl::fromLocalFile(PlaybackFixtures::ffmpegPath()) });
        NimbTVViewModel &vm = *f.vm;
        vm.services()->setRecordingFolder(QUrl::fromLocalFile(QDir::home().filePath(u"Rec"_s)));

        // The dead stream stands first in the list on purpose. Its path is not served, and the
        // server's request count of 0 below proves that it was passed over and not merely tried
        // and given up.
        WorldIPTVStream dead;
        dead.url = server.url(u"/gone/index.m3u8"_s).toString();
        dead.healthStatus = u"dead"_s;
        WorldIPTVStream working;
        working.url = address;
        working.userAgent = u"NimbTest/1.0"_s;
        working.referrer = u"http://127.0.0.1/guide"_s;
        const WorldIPTVChannel world = WorldIPTVChannel::make(u"tr.kanalw"_s, u"Kanal W"_s, {}, u"TR"_s, {},
            std::nullopt, std::nullopt, { dead, working }, std::nullopt, std::nullopt, std::nullopt, false,
            std::nullopt, std::nullopt);
        // The second argument is a length in minutes. With 0 the toast names no length, "(Normal ·
        // MP4)", while the 30 used further down gives "(30m · Normal · MP4)".
        vm.services()->startRecordingWorldChannel(world, 0);
        QCOMPARE(vm.toastMessage(), std::optional<QString>(u"● Recording started: Kanal W (Normal · MP4)"_s));
        // A world channel goes by its own text id, unlike a profile channel, whose key is the
        // upper-case UUID.
        QCOMPARE(vm.recorder()->recordingChannelKey(), std::optional<QString>(u"tr.kanalw"_s));
        QTRY_VERIFY_WITH_TIMEOUT(server.requestCount(u"/live/index.m3u8"_s) > 0, 15000);
        // A live playlist is fetched again and again during a recording, so the headers are
        // checked on each request for it seen so far. HTTP spells the second one "Referer",
        // although the field is called referrer.
        for (const NimbLoopbackHttpServer::Request &request : server.requests()) {
            if (request.path != u"/live/index.m3u8"_s)
                continue;
            QCOMPARE(request.header("User-Agent"), QByteArray("NimbTest/1.0"));
            QCOMPARE(request.header("Referer"), QByteArray("http://127.0.0.1/guide"));
        }
        QCOMPARE(server.requestCount(u"/gone/index.m3u8"_s), 0);

        // The world recording is still running, so this request must be refused and must not
        // replace it. The saved file further down still carries the name Kanal W.
        vm.services()->startRecordingProfileChannel(vm.library()->channels().first(), 0);
        QCOMPARE(vm.toastMessage(), std::optional<QString>(u"A broadcast recording is already active."_s));
        QVERIFY(vm.toastIsError());
        QTRY_VERIFY_WITH_TIMEOUT(recorderHasWrittenFrames(vm), 30000);
        vm.services()->toggleDVRRecording(0);
        QTRY_VERIFY_WITH_TIMEOUT(toastShownStartingWith(f, u"Recording saved: Kanal W"_s), 30000);

        vm.services()->startRecordingProfileChannel(vm.library()->channels().first(), 30);
        // The stream of a channel with a programme may resolve at once, and the
        // started toast then replaces this one within the call.
        QCOMPARE(f.toastShown(u"Starting recording for Relay..."_s), std::optional<bool>(false));
        // Here it is enough that the toast has appeared at some time. The comparison above is
        // stricter: it wants a toast that was shown and whose stored flag is false, so a missing
        // toast fails it too.
        QTRY_VERIFY_WITH_TIMEOUT(f.toastShown(u"● Recording started: Relay (30m · Normal · MP4)"_s), 15000);
        QCOMPARE(vm.recorder()->recordingChannelKey(),
            std::optional<QString>(relay.id.toString(QUuid::WithoutBraces).toUpper()));
        QVERIFY(!vm.stage()->activeChannelID());
        QVERIFY(!vm.stage()->primarySlot()->currentStreamURL());
        QTRY_VERIFY_WITH_TIMEOUT(recorderHasWrittenFrames(vm), 30000);
        vm.services()->toggleDVRRecording(0);
        QTRY_VERIFY_WITH_TIMEOUT(toastShownStartingWith(f, u"Recording saved: Relay"_s), 30000);
        // One file from Kanal W and one from Relay. The refused attempt in between must not have
        // left a file of its own.
        QTRY_COMPARE_WITH_TIMEOUT(vm.services()->recordedFiles().size(), 2, 15000);
    }

    // A world channel with no stream and no tool to find its live broadcast
    // cannot be recorded, and says so.
    void worldChannelWithoutAStreamSaysSo()
    {
        // An ffmpeg path is given so that the missing-ffmpeg alert doesn't answer first. The
        // program needs no abilities, because the refusal comes before any recording, and so this
        // test runs without ffmpeg.
        Fixture f(library({}), Options { .ffmpegURL = QUrl::fromLocalFile(u"/usr/bin/true"_s) });
        NimbTVViewModel &vm = *f.vm;
        // The stream list is empty, and only a search text and an official page are set. Neither
        // is a stream address that could be recorded.
        const WorldIPTVChannel world = WorldIPTVChannel::make(u"tr.web"_s, u"Web TV"_s, {}, u"TR"_s, {},
            std::nullopt, std::nullopt, {}, u"web tv canlı"_s, u"https://example.invalid/live"_s, std::nullopt, false,
            std::nullopt, std::nullopt);
        vm.services()->startRecordingWorldChannel(world, 0);
        QCOMPARE(vm.toastMessage(),
            std::optional<QString>(u"Web TV is playing inside the Official Web Player without a direct stream URL."_s));
        QVERIFY(vm.toastIsError());
        QVERIFY(!vm.recorder()->isRecording());
    }

    // A due scheduled recording records its channel without touching the stage;
    // a rule of the same minute finds the recorder taken and is skipped for the
    // day; neither fires again in that minute.
    void scheduledRecordingsShareTheRecorder()
    {
        if (PlaybackFixtures::ffmpegPath().isEmpty())
            NIMB_SKIP_MISSING("ffmpeg (Debian package) is needed");
        LiveStation station;
        QVERIFY(station.start());
        const TVChannel relay = channel(u"Relay"_s, TVChannelSourceKind::iptvStream, {}, station.address());
        const TVChannel other = channel(u"Other"_s);
        Fixture f(library({ relay, other }),
            Options { .ffmpegURL = QUrl::fromLocalFile(PlaybackFixtures::ffmpegPath()) });
        NimbTVViewModel &vm = *f.vm;
        vm.services()->setRecordingFolder(QUrl::fromLocalFile(QDir::home().filePath(u"Rec"_s)));
        // Five seconds past 14:05 in local time, ten days ahead. Rules are compared by local hour
        // and minute, so the moment is built locally and only then turned into UTC.
        const QDateTime at = QDateTime(QDate::currentDate().addDays(10), QTime(14, 5, 5)).toUTC();
        auto timers = std::make_shared<NimbSteppedTimers>(at);
        // The clock function and the timers share one object, so advancing it moves both the time
        // read and the timers due. The lambda holds its own shared pointer and keeps that object
        // alive.
        vm.setClock([timers] { return timers->now(); }, timers);

        // The rule's minute is the current one, so it fires without the clock being moved. A
        // length of 0 is raised to the minimum of 5, hence "(5m)" in the toast.
        vm.library()->addScheduledDVR(14, 5, 0, relay.id);
        QTRY_VERIFY_WITH_TIMEOUT(f.toastShown(u"● Scheduled DVR Started: Relay (5m)"_s), 15000);
        QVERIFY(vm.recorder()->isRecording());
        QCOMPARE(vm.recorder()->recordingChannelKey(),
            std::optional<QString>(relay.id.toString(QUuid::WithoutBraces).toUpper()));
        QVERIFY(!vm.stage()->activeChannelID());

        vm.library()->addScheduledDVR(14, 5, 10, other.id);
        // The toast still confirms that the rule was stored. That it couldn't record is told in
        // the log alone, so the last toast is not about the skip.
        QCOMPARE(vm.toastMessage(), std::optional<QString>(u"DVR Scheduled: 14:05 · Other (10m)"_s));
        QCOMPARE(vm.recorder()->recordingChannelName(), u"Relay"_s);
        bool skipped = false;
        for (const NimbLogEntry &entry : vm.logger().recentEntries(50, NimbLogLevel::debug))
            skipped = skipped || entry.message == u"Scheduled DVR skipped for Other at 14:05: a recording is already running"_s;
        QVERIFY(skipped);

        QTRY_VERIFY_WITH_TIMEOUT(recorderHasWrittenFrames(vm), 30000);
        // Stopping frees the recorder while the rule for Other is still in its minute. If a skip
        // didn't count as handled, that rule could now start.
        vm.services()->toggleDVRRecording(0);
        QTRY_VERIFY_WITH_TIMEOUT(toastShownStartingWith(f, u"Recording saved: Relay"_s), 30000);
        // From 14:05:05 this leads to 14:05:35, still inside the same minute. The stepped clock
        // doesn't move real work along, so a short real wait follows in which a wrongly started
        // recording would show up.
        timers->advanceSeconds(30);
        QTest::qWait(200);
        QVERIFY(!vm.recorder()->isRecording());
    }

    void settingsChangeOnlyWhenTheyDiffer()
    {
        Fixture f(library({ channel(QStringLiteral("A")) }));
        NimbTVViewModel &vm = *f.vm;
        // Each setter is given the value already in force. No toast may follow, so a toast stands
        // for a real change.
        vm.services()->setRecordingFormat(TVRecordingFormat::mp4);
        vm.services()->setRecordingQuality(vm.services()->settings().recordingQuality);
        vm.services()->setPerformanceProfile(vm.services()->settings().performanceProfile);
        vm.services()->setPauseVideoWhenMinimized(vm.services()->settings().pauseVideoWhenMinimized);
        QVERIFY(!vm.toastMessage());

        vm.services()->setRecordingFormat(TVRecordingFormat::mkv);
        QCOMPARE(vm.toastMessage(), std::optional<QString>(QStringLiteral("Recording format: MKV")));
        vm.services()->setPerformanceProfile(TVPerformanceProfile::eco);
        QVERIFY(vm.toastMessage()->startsWith(QStringLiteral("Performance mode: ")));
        vm.services()->setPauseVideoWhenMinimized(true);
        QCOMPARE(vm.toastMessage(),
            std::optional<QString>(QStringLiteral("Will pause video when minimized (saves CPU/battery)")));
        // Read back from the stored library, so the three changes must have been saved and not
        // just held in memory.
        const TVComfortSettings saved = f.savedLibrary().settings;
        QCOMPARE(saved.recordingFormat, TVRecordingFormat::mkv);
        QCOMPARE(saved.performanceProfile, TVPerformanceProfile::eco);
        QVERIFY(saved.pauseVideoWhenMinimized);

        // The reset names the real default folder.
        vm.services()->setRecordingFolder(QUrl::fromLocalFile(QStringLiteral("/tmp/elsewhere")));
        // A folder outside the home directory is shown with its full path, without the "~/" form.
        QCOMPARE(vm.services()->recordingFolderDisplayName(), QStringLiteral("/tmp/elsewhere"));
        vm.services()->resetRecordingFolderToDefault();
        const QString shown = vm.services()->recordingFolderDisplayName();
        // Only the two ends are compared, because the folder between them depends on the system's
        // user directories.
        QVERIFY(shown.startsWith(QStringLiteral("~/")) && shown.endsWith(QStringLiteral("/NimbTV Recordings")));
        QCOMPARE(vm.toastMessage(), std::optional<QString>(QStringLiteral("Recordings folder reset to ") + shown));
        // The reset clears the stored path instead of writing the default one into it, so the
        // library holds no fixed folder afterwards.
        QVERIFY(!f.savedLibrary().settings.recordingFolderPath);
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is declared in this source
// file and not in a header.
NIMB_TEST_GUILESS_MAIN(TestViewModelRecordings)
#include "tst_view_model_recordings.moc"
