// Any local user can read the command line of every process (`ps -eo args`,
// /proc/<pid>/cmdline). A channel whose address carries credentials (an Xtream
// address: user name and password in the path, a token in the query) and whose
// headers carry Cookie and Authorization is buffered for live rewind, recorded
// and clipped with the real ffmpeg, while every process below this one is
// read the way such a user would: no secret may appear in any command line or
// environment, and each feature must still work with a source that refuses
// requests without those credentials.

#include "NimbAwait.h"
#include "NimbChildExposure.h"
#include "NimbLiveStreamSource.h"
#include "NimbLoopbackHttpServer.h"
#include "NimbMissingTool.h"
#include "NimbTestMain.h"
#include "TVRecorderService.h"
#include "TVTimeshiftService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

// Lets the enum travel through a QVariant, which addColumn and QFETCH use for the "kind" column.
Q_DECLARE_METATYPE(NimbLiveStreamSource::Kind)

namespace {

QString ffmpeg() { return QStandardPaths::findExecutable(QStringLiteral("ffmpeg")); }

// One distinctive piece from each place a credential travels: user name and password from the
// path, the token from the query, then the two header values. Bare values are listed so that a
// match does not depend on the text around them.
const QStringList kSecrets{"alice", "S3cretPass", "T0kenValue", "C00kieValue", "AuthValue"};
// Passed to the services under test. The Cookie and Authorization values must match what the
// sources demand, and User-Agent is neither demanded nor treated as a secret.
const QMap<QString, QString> kHeaders{
    {"Cookie", "session=C00kieValue"}, {"Authorization", "Bearer AuthValue"}, {"User-Agent", "NimbTV-Test/1"}};

// Describes a source whose address and required headers carry the values in kSecrets. A value
// changed here must be changed there too, or the leak search would look for text that no longer
// occurs.
NimbLiveStreamSource::Options guardedSource(NimbLiveStreamSource::Kind kind)
{
    NimbLiveStreamSource::Options options;
    options.kind = kind;
    options.path = kind == NimbLiveStreamSource::Kind::hls ? QStringLiteral("/live/alice/S3cretPass/1234.m3u8")
                                                            : QStringLiteral("/live/alice/S3cretPass/1234.ts");
    options.query = QStringLiteral("token=T0kenValue");
    options.requiredHeaders = {{"Cookie", "session=C00kieValue"}, {"Authorization", "Bearer AuthValue"}};
    return options;
}

// A plain substring search; an empty list gives false, so a run in which no process was seen
// cannot pass as a match.
bool anyContains(const QStringList &lines, const QString &text)
{
    return std::any_of(lines.begin(), lines.end(), [&](const QString &line) { return line.contains(text); });
}

} // namespace

class TestChildCommandLines : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // The programme as MPEG-TS bytes, read once in initTestCase and served from memory by
    // onDemandClip.
    QByteArray m_movie;

private slots:
    void initTestCase()
    {
        if (ffmpeg().isEmpty())
            NIMB_SKIP_MISSING("ffmpeg is needed (sudo apt install ffmpeg)");
        QVERIFY(m_dir.isValid());
        // A 12-second programme for the on-demand clip.
        const QString movie = m_dir.filePath("movie.ts");
        QProcess make;
        // Sets the length on both inputs, since these generated sources would otherwise run
        // without end and ffmpeg would not finish.
        make.start(ffmpeg(), {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25:duration=12",
                              "-f", "lavfi", "-i", "sine=duration=12", "-c:v", "libx264", "-preset", "ultrafast",
                              "-c:a", "aac", "-f", "mpegts", movie});
        QVERIFY(make.waitForFinished(60000) && make.exitCode() == 0);
        QFile file(movie);
        QVERIFY(file.open(QIODevice::ReadOnly));
        m_movie = file.readAll();
    }

    // Crosses two stream kinds with two features, giving four rows.
    void liveChildren_data()
    {
        QTest::addColumn<NimbLiveStreamSource::Kind>("kind");
        QTest::addColumn<bool>("recording"); // else live rewind
        QTest::newRow("live rewind, MPEG-TS") << NimbLiveStreamSource::Kind::mpegts << false;
        QTest::newRow("live rewind, HLS") << NimbLiveStreamSource::Kind::hls << false;
        QTest::newRow("recording, MPEG-TS") << NimbLiveStreamSource::Kind::mpegts << true;
        QTest::newRow("recording, HLS") << NimbLiveStreamSource::Kind::hls << true;
    }

    // Runs one feature until it has real data, stops it, and only then looks at what was exposed,
    // so the child's whole life is covered.
    void liveChildren()
    {
        QFETCH(NimbLiveStreamSource::Kind, kind);
        QFETCH(bool, recording);
        NimbLiveStreamSource source(guardedSource(kind));
        QVERIFY(source.listen());
        // Created before the child is started and questioned after it has ended, so even the first
        // moments of the child fall within its watch.
        NimbChildExposure exposure;

        QString childMarker; // a piece of the child's own command line
        if (recording) {
            TVRecorderService recorder(QUrl::fromLocalFile(ffmpeg()));
            recorder.startRecording(source.streamURL(), "Xtream", std::nullopt, 0, TVRecordingFormat::ts,
                                    TVRecordingQuality::high, QUrl::fromLocalFile(m_dir.filePath("recordings")),
                                    kHeaders);
            childMarker = recorder.currentPartFileURL()->toLocalFile();
            // 200 * 1024 is 204800 bytes, enough to show that media is arriving and not just a
            // file header.
            QTRY_VERIFY_WITH_TIMEOUT(recorder.recordedBytes() > 200 * 1024, 40000);
            // stopRecording answers asynchronously; the test waits up to 30 seconds for the
            // outcome, so that the finished file can be measured below.
            const TVRecordingOutcome outcome = nimbAwait(recorder.stopRecording(), std::chrono::seconds(30)).take();
            QVERIFY2(outcome.isSaved(), qPrintable(outcome.message + " | " + outcome.rawStderr));
            QVERIFY(QFileInfo(outcome.url.toLocalFile()).size() > 200 * 1024);
        } else {
            TVTimeshiftService buffer(ffmpeg(), m_dir.filePath("cache"));
            buffer.startBuffering(source.streamURL(), "Xtream", 1, 300, kHeaders);
            QVERIFY2(buffer.isBuffering(), qPrintable(buffer.lastErrorMessage().value_or(QString())));
            childMarker = *buffer.sessionDirectory();
            QTRY_VERIFY_WITH_TIMEOUT(buffer.bufferedSeconds() >= 4, 40000);
            // Looks for segment files on disk while the buffer is still running, so the reported
            // seconds are backed by data.
            QVERIFY(!QDir(childMarker).entryList({"seg_*.ts"}, QDir::Files).isEmpty());
            buffer.tearDownSync();
        }
        // Zero refusals mean that the requests did carry the credentials. Without this check, a
        // feature that simply dropped them could pass the leak test.
        QCOMPARE(source.refusedRequests(), 0);
        // Guards against an empty success: if the child had not been observed, the leak list would
        // be empty too. The marker is a path that belongs to this run's child.
        QVERIFY2(anyContains(exposure.commandLines(), childMarker), qPrintable(exposure.commandLines().join('\n')));
        const QStringList leaks = exposure.leaks(kSecrets);
        QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join('\n')));
    }

    // The same check for a clip cut from an on-demand address, where the test's own handler
    // enforces the credentials.
    void onDemandClip()
    {
        NimbLoopbackHttpServer server;
        QVERIFY(server.listen());
        const QString path = QStringLiteral("/movie/alice/S3cretPass/42.ts");
        // All three must match exactly: cookie, authorization and query. A request missing one
        // gets 403 and no media, so a saved clip proves that they arrived.
        server.route(path, [this](const NimbLoopbackHttpServer::Request &request) {
            if (request.header("Cookie") != "session=C00kieValue" || request.header("Authorization") != "Bearer AuthValue"
                || request.query != "token=T0kenValue")
                return NimbLoopbackHttpServer::Response::withStatus(403);
            NimbLoopbackHttpServer::Response response = NimbLoopbackHttpServer::Response::ok(m_movie, "video/mp2t");
            response.delayMs = 300; // long enough to be seen running
            return response;
        });
        QUrl address = server.url(path);
        address.setQuery("token=T0kenValue");

        TVTimeshiftService service(ffmpeg(), m_dir.filePath("cache-vod"));
        NimbChildExposure exposure;
        const QString out = m_dir.filePath("clips");
        const TVRecordingOutcome outcome =
            nimbAwait(service.exportVODTailClip(address, 10.0, 4, TVRecordingFormat::mkv, TVRecordingQuality::high,
                                                out, "Movie", kHeaders),
                      std::chrono::seconds(60))
                .take();
        QVERIFY2(outcome.isSaved(), qPrintable(outcome.message + " | " + outcome.rawStderr));
        // The output folder serves as the marker here; finding it shows that the exporting process
        // was seen before its command line is judged.
        QVERIFY2(anyContains(exposure.commandLines(), out), qPrintable(exposure.commandLines().join('\n')));
        const QStringList leaks = exposure.leaks(kSecrets);
        QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join('\n')));
    }
};

NIMB_TEST_GUILESS_MAIN(TestChildCommandLines)
#include "tst_child_command_lines.moc"
