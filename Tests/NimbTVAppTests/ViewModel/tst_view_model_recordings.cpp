// Recording through the view model with Debian's ffmpeg on clips it made, the
// recordings list, trash and undo in the temporary home, the missing-ffmpeg
// alert and the recording settings.

#include "ViewModelOpsFixture.h"

#include <NimbTestMain.h>

#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>

using namespace ops;

namespace {

bool makeClip(const QString &path, int seconds)
{
    QProcess ffmpeg;
    ffmpeg.start(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
            QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("testsrc=duration=%1:size=160x120:rate=10").arg(seconds), QStringLiteral("-f"),
            QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=duration=%1").arg(seconds),
            QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
            QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-shortest"), path });
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0;
}

double probedSeconds(const QString &path)
{
    QProcess ffprobe;
    ffprobe.start(QStandardPaths::findExecutable(QStringLiteral("ffprobe")),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
            QStringLiteral("format=duration"), QStringLiteral("-of"), QStringLiteral("default=nw=1:nk=1"), path });
    ffprobe.waitForFinished(30000);
    return QString::fromUtf8(ffprobe.readAllStandardOutput()).trimmed().toDouble();
}

// Whether a toast starting with this text was shown: a toast hides after a
// few seconds, and another may replace it, before a busy test looks.
bool toastShownStartingWith(const Fixture &f, const QString &prefix)
{
    for (const Fixture::ShownToast &toast : f.shownToasts)
        if (toast.message.startsWith(prefix))
            return true;
    return false;
}

// A stop before ffmpeg has written its first frames keeps no file, so a test
// that wants a saved recording stops only once the part file holds some.
bool recorderHasWrittenFrames(const NimbTVViewModel &vm)
{
    return vm.recorder()->recordedBytes() > 8 * 1024;
}

} // namespace

class TestViewModelRecordings : public QObject
{
    Q_OBJECT

private slots:
    void init() { NimbLanguage::setCurrent(NimbLanguage::en); }

    void withoutFFmpegTheAlertOffersTheInstallCommand()
    {
        Fixture f(library({ channel(QStringLiteral("A")) }));
        NimbTVViewModel &vm = *f.vm;
        vm.setLanguageCode(QStringLiteral("tr"));
        QSignalSpy alerts(&vm, &NimbTVViewModel::alertRequested);
        QSignalSpy clipboard(&vm, &NimbTVViewModel::clipboardTextRequested);
        vm.toggleDVRRecording(0);
        QCOMPARE(alerts.count(), 1);
        const auto alert = alerts.first().first().value<TVAlertRequest>();
        QCOMPARE(alert.title, QStringLiteral("Yayın Kaydı İçin ffmpeg Gerekli"));
        QVERIFY(alert.message.endsWith(QStringLiteral("\n\nsudo apt install ffmpeg")));
        QCOMPARE(alert.buttons, QStringList({ "Kurulum Komutunu Kopyala", "Vazgeç" }));
        alert.answered(1);
        QCOMPARE(clipboard.count(), 0);
        alert.answered(0);
        QCOMPARE(clipboard.first().first().toString(), QStringLiteral("sudo apt install ffmpeg"));
        QCOMPARE(
            vm.toastMessage(), std::optional<QString>(QStringLiteral("`sudo apt install ffmpeg` panoya kopyalandı")));
    }

    void recordListTrashAndRestore()
    {
        const auto ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        QVERIFY2(!ffmpeg.isEmpty(), "ffmpeg (Debian package) is needed");
        QTemporaryDir media;
        QVERIFY(QDir(media.path()).mkpath(QStringLiteral("Clips")));
        QVERIFY(makeClip(media.filePath(QStringLiteral("Clips/take.mp4")), 20));
        Fixture f(library({ channel(QStringLiteral("A")) }), Options { .ffmpegURL = QUrl::fromLocalFile(ffmpeg) });
        NimbTVViewModel &vm = *f.vm;
        const QString folder = QDir::home().filePath(QStringLiteral("Rec"));
        vm.setRecordingFolder(QUrl::fromLocalFile(folder));
        QCOMPARE(vm.recordingFolderDisplayName(), QStringLiteral("~/Rec"));
        QCOMPARE(vm.toastMessage(), std::optional<QString>(QStringLiteral("Recordings folder: Rec")));

        // Nothing on the stage yet.
        vm.toggleDVRRecording(0);
        QCOMPARE(
            vm.toastMessage(), std::optional<QString>(QStringLiteral("Tune a channel first to record the broadcast.")));

        vm.addLocalFolderChannel(QUrl::fromLocalFile(media.filePath(QStringLiteral("Clips"))));
        QTRY_VERIFY_WITH_TIMEOUT(vm.primarySlot()->currentStreamURL().has_value(), 30000);
        vm.toggleDVRRecording(0);
        QCOMPARE(
            vm.toastMessage(), std::optional<QString>(QStringLiteral("● Recording started: Clips (Normal · MP4)")));
        QVERIFY(vm.recorder()->isRecording());
        QCOMPARE(vm.recorder()->recordingChannelKey(),
            std::optional<QString>(vm.activeChannelID()->toString(QUuid::WithoutBraces).toUpper()));
        QTRY_VERIFY_WITH_TIMEOUT(!vm.recorder()->isRecording() || recorderHasWrittenFrames(vm), 30000);
        if (vm.recorder()->isRecording())
            vm.toggleDVRRecording(0); // the second press stops it
        QTRY_VERIFY_WITH_TIMEOUT(toastShownStartingWith(f, QStringLiteral("Recording saved: ")), 30000);
        QVERIFY(!vm.recorder()->isRecording());
        QTRY_COMPARE_WITH_TIMEOUT(vm.recordedFiles().size(), 1, 15000);
        QVERIFY(!vm.isRefreshingRecordings());
        const TVRecordedFile saved = vm.recordedFiles().first();
        QVERIFY(saved.fileName.startsWith(QStringLiteral("Clips")));
        QVERIFY(probedSeconds(saved.url.toLocalFile()) > 0.5);

        // A played recording is not recorded again.
        vm.playRecordedFile(saved);
        QCOMPARE(vm.toastMessage(), std::optional<QString>(QStringLiteral("Playing recording: ") + saved.displayTitle));
        QTRY_COMPARE_WITH_TIMEOUT(vm.primarySlot()->currentStreamURL(), std::optional<QUrl>(saved.url), 15000);
        vm.toggleDVRRecording(0);
        QVERIFY(vm.toastIsError());
        QVERIFY(!vm.recorder()->isRecording());

        // Trash with undo, into the temporary home's Trash and back.
        vm.deleteRecordedFile(saved);
        QVERIFY(vm.recordedFiles().isEmpty());
        QVERIFY(!QFileInfo::exists(saved.url.toLocalFile()));
        QCOMPARE(vm.toastMessage(), std::optional<QString>(QStringLiteral("Deleted: ") + saved.fileName));
        vm.undoLastDeletion();
        QVERIFY(QFileInfo::exists(saved.url.toLocalFile()));
        QTRY_COMPARE_WITH_TIMEOUT(vm.recordedFiles().size(), 1, 15000);

        // A missing file is reported and the list rescanned.
        QVERIFY(QFile::remove(saved.url.toLocalFile()));
        vm.playRecordedFile(saved);
        QCOMPARE(vm.toastMessage(), std::optional<QString>(QStringLiteral("Recording file no longer exists.")));
        QTRY_VERIFY_WITH_TIMEOUT(vm.recordedFiles().isEmpty(), 15000);
    }

    // The phone's "rec" answers with the recorder's flag as the call returns;
    // the stop settles later and the next state shows it.
    void phoneRecordCommandTogglesTheRecorder()
    {
        const auto ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        QVERIFY2(!ffmpeg.isEmpty(), "ffmpeg (Debian package) is needed");
        QTemporaryDir media;
        QVERIFY(QDir(media.path()).mkpath(QStringLiteral("Clips")));
        QVERIFY(makeClip(media.filePath(QStringLiteral("Clips/take.mp4")), 30));
        Fixture f(library({ channel(QStringLiteral("A")) }), Options { .ffmpegURL = QUrl::fromLocalFile(ffmpeg) });
        NimbTVViewModel &vm = *f.vm;
        vm.setRecordingFolder(QUrl::fromLocalFile(QDir::home().filePath(QStringLiteral("PhoneRec"))));
        vm.addLocalFolderChannel(QUrl::fromLocalFile(media.filePath(QStringLiteral("Clips"))));
        QTRY_VERIFY_WITH_TIMEOUT(vm.primarySlot()->currentStreamURL().has_value(), 30000);

        PhoneRemoteCommand rec;
        rec.action = QStringLiteral("rec");
        const PhoneRemoteStateSnapshot started = vm.executePhoneRemoteCommand(rec);
        QCOMPARE(started.message, std::optional<QString>(QStringLiteral("● REC")));
        QVERIFY(started.isRecording);
        QTRY_VERIFY_WITH_TIMEOUT(recorderHasWrittenFrames(vm), 30000);
        QVERIFY(vm.recorder()->isRecording());
        vm.executePhoneRemoteCommand(rec);
        QTRY_VERIFY_WITH_TIMEOUT(!vm.buildPhoneRemoteSnapshot(std::nullopt).isRecording, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(toastShownStartingWith(f, QStringLiteral("Recording saved: ")), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(vm.recordedFiles().size(), 1, 15000);
    }

    void settingsChangeOnlyWhenTheyDiffer()
    {
        Fixture f(library({ channel(QStringLiteral("A")) }));
        NimbTVViewModel &vm = *f.vm;
        vm.setRecordingFormat(TVRecordingFormat::mp4);
        vm.setRecordingQuality(vm.settings().recordingQuality);
        vm.setPerformanceProfile(vm.settings().performanceProfile);
        vm.setPauseVideoWhenMinimized(vm.settings().pauseVideoWhenMinimized);
        QVERIFY(!vm.toastMessage());

        vm.setRecordingFormat(TVRecordingFormat::mkv);
        QCOMPARE(vm.toastMessage(), std::optional<QString>(QStringLiteral("Recording format: MKV")));
        vm.setPerformanceProfile(TVPerformanceProfile::eco);
        QVERIFY(vm.toastMessage()->startsWith(QStringLiteral("Performance mode: ")));
        vm.setPauseVideoWhenMinimized(true);
        QCOMPARE(vm.toastMessage(),
            std::optional<QString>(QStringLiteral("Will pause video when minimized (saves CPU/battery)")));
        const TVComfortSettings saved = f.savedLibrary().settings;
        QCOMPARE(saved.recordingFormat, TVRecordingFormat::mkv);
        QCOMPARE(saved.performanceProfile, TVPerformanceProfile::eco);
        QVERIFY(saved.pauseVideoWhenMinimized);

        // The reset names the real default folder.
        vm.setRecordingFolder(QUrl::fromLocalFile(QStringLiteral("/tmp/elsewhere")));
        QCOMPARE(vm.recordingFolderDisplayName(), QStringLiteral("/tmp/elsewhere"));
        vm.resetRecordingFolderToDefault();
        const QString shown = vm.recordingFolderDisplayName();
        QVERIFY(shown.startsWith(QStringLiteral("~/")) && shown.endsWith(QStringLiteral("/NimbTV Recordings")));
        QCOMPARE(vm.toastMessage(), std::optional<QString>(QStringLiteral("Recordings folder reset to ") + shown));
        QVERIFY(!f.savedLibrary().settings.recordingFolderPath);
    }
};

NIMB_TEST_GUILESS_MAIN(TestViewModelRecordings)
#include "tst_view_model_recordings.moc"
