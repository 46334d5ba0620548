// Local folder channels on real files in a temporary folder, with durations read
// by Debian's ffprobe from media made by ffmpeg.

#include "DiscoveryTestSupport.h"
#include "LocalFolderChannelService.h"
#include "TVDiscoveryHelpers.h"

#include <NimbTestMain.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using OptionalDouble = std::optional<double>;

// Builds one folder tree of real and fake media in initTestCase and checks how
// LocalFolderChannelService lists it, probes durations and builds its ffprobe command. Tests that
// scan go through scan(), which awaits the coroutine and ends the process if it threw. The later
// tests only read the tree, so they may run alone or in any order, but a file added to the top
// folder changes the expected titles and the count of five.
Q_DECLARE_METATYPE(OptionalDouble)

namespace {

QStringList titles(const QList<TVProgram> &programs)
{
    QStringList out;
    for (const TVProgram &p : programs)
        out << p.title;
    return out;
}

// QVERIFY returns without a value on failure, so it cannot be used in a helper that returns a
// list. A throwing scan therefore ends the whole process through qFatal.
QList<TVProgram> scan(const QString &folder, int limit, std::optional<QUrl> ffprobe)
{
    const auto result = await(LocalFolderChannelService::scanFolder(QUrl::fromLocalFile(folder), limit, ffprobe));
    if (!result.value)
        qFatal("scanFolder threw");
    return *result.value;
}

// Checks the open and the number of bytes written, so a half-made fixture stops the run here
// rather than showing up as a wrong listing later.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

} // namespace

class TestLocalFolderChannel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void listsVideosInBrowserOrder();
    void limit_data();
    void limit();
    void foldersWithoutVideos_data();
    void foldersWithoutVideos();
    void withoutFfprobe();
    void doesNotBlockTheCaller();
    void parseProbedDuration_data();
    void parseProbedDuration();
    void ffprobeArguments();

private:
    QTemporaryDir m_folder;
    // Encoded once and then copied under each fixture name. It lies in the test home and not in
    // m_folder, so it is not listed itself.
    QString m_media;
    std::optional<QUrl> m_ffprobe;
};

void TestLocalFolderChannel::initTestCase()
{
    // A failure in initTestCase makes Qt Test skip the remaining test functions, so they may take
    // m_ffprobe as set.
    m_ffprobe = LocalFolderChannelService::defaultFfprobeURL();
    QVERIFY2(m_ffprobe, "ffprobe (Debian's ffmpeg package) is needed");

    QVERIFY(m_folder.isValid());
    m_media = QDir(NimbTestEnvironment::home()).filePath(u"two-seconds.mp4"_s);
    QProcess ffmpeg;
    // Two generated inputs, a small 10 fps picture and a tone, each two seconds long. The
    // container length may differ a little from 2, which is why the duration check accepts a
    // range.
    ffmpeg.start(QStandardPaths::findExecutable(u"ffmpeg"_s),
                 {u"-v"_s, u"error"_s, u"-y"_s, u"-f"_s, u"lavfi"_s, u"-i"_s, u"testsrc=duration=2:size=160x120:rate=10"_s,
                  u"-f"_s, u"lavfi"_s, u"-i"_s, u"sine=duration=2"_s, u"-c:v"_s, u"libx264"_s, u"-c:a"_s, u"aac"_s,
                  u"-shortest"_s, m_media});
    QVERIFY(ffmpeg.waitForFinished(60000));
    QCOMPARE(ffmpeg.exitCode(), 0);

    const QDir dir(m_folder.path());
    // Each name stands for one case: 10 against 2 for numeric order, an upper-case suffix, a
    // lower-case first letter, a dot inside the title, a hidden file and a file in a sub-folder.
    // The last two must not be listed.
    for (const QString &name : {u"Episode 10.mp4"_s, u"Episode 2.MP4"_s, u"episode 1.mkv"_s, u"Clip.Final.mov"_s,
                                u".hidden.mp4"_s, u"sub/inner.mp4"_s}) {
        // Creates "sub" for the nested name. For the others the parent is the existing top folder,
        // and mkpath also returns true for that.
        QVERIFY(dir.mkpath(QFileInfo(dir.filePath(name)).path()));
        QVERIFY(QFile::copy(m_media, dir.filePath(name)));
    }
    // The only video is two levels down, so a scan of "novideo" must come back empty.
    QVERIFY(dir.mkpath(u"novideo/deeper"_s));
    QVERIFY(QFile::copy(m_media, dir.filePath(u"novideo/deeper/x.mp4"_s)));
    writeFile(dir.filePath(u"novideo/readme.txt"_s), "text");
    // The suffix alone gets a file listed. This one has no readable duration and must appear with
    // 0 seconds.
    writeFile(dir.filePath(u"broken.webm"_s), "this is no video");
    writeFile(dir.filePath(u"notes.txt"_s), "text");
    // The whole name is "mp4" with no dot before it, so it has no suffix, while "trailing." below
    // has a dot and an empty one. Neither may be listed.
    writeFile(dir.filePath(u"mp4"_s), "no extension");
    writeFile(dir.filePath(u"trailing."_s), "empty extension");
    // A folder with a video suffix must not be listed as a file. It also serves as the empty
    // folder in foldersWithoutVideos.
    QVERIFY(dir.mkpath(u"folder.mp4"_s));
    // A FIFO named like a video would block any reader: it must not be listed.
    QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath(u"pipe.ts"_s)).constData(), 0600), 0);
}

void TestLocalFolderChannel::listsVideosInBrowserOrder()
{
    const QList<TVProgram> programs = scan(m_folder.path(), 80, m_ffprobe);
    // Letter case is ignored and digits compare as numbers. Plain character order would give
    // Clip.Final, Episode 10, Episode 2, broken, episode 1. Only the last suffix is cut, so
    // "Clip.Final.mov" becomes "Clip.Final".
    QCOMPARE(titles(programs),
             (QStringList{u"broken"_s, u"Clip.Final"_s, u"episode 1"_s, u"Episode 2"_s, u"Episode 10"_s}));

    const QString folderName = QDir(m_folder.path()).dirName();
    for (const TVProgram &p : programs) {
        const QString path = QUrl(*p.directStreamURLString).toLocalFile();
        QVERIFY(QFileInfo(path).isFile());
        QCOMPARE(QFileInfo(path).dir().path(), m_folder.path());
        // The id is hashed from the decoded local path, not from the encoded address, so it stays
        // the same while the file stays in place.
        QCOMPARE(p.id, u"local_"_s + TVDiscoveryHelpers::stableHashDigits(path));
        QCOMPARE(p.creator, folderName);
        QCOMPARE(p.isLive, false);
        QCOMPARE(p.thumbnailURLString, std::nullopt);
        QCOMPARE(p.sourceKind, TVChannelSourceKind::localFolder);
        QVERIFY(p.httpHeaders.isEmpty());
        if (p.title == u"broken"_s) {
            QCOMPARE(p.durationSeconds, 0.0);
        } else {
            QVERIFY2(p.durationSeconds > 1.5 && p.durationSeconds < 3, qPrintable(QString::number(p.durationSeconds)));
        }
    }
    // Index 3 is "Episode 2.MP4": the blank must be encoded as %20 and the suffix must keep its
    // case.
    QCOMPARE(programs.at(3).directStreamURLString,
             std::optional<QString>(QUrl::fromLocalFile(m_folder.filePath(u"Episode 2.MP4"_s)).toString(QUrl::FullyEncoded)));

    // The same files give the same ids on every scan.
    QCOMPARE(scan(m_folder.path(), 80, m_ffprobe), programs);
}

void TestLocalFolderChannel::limit_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<QStringList>("expected");
    // The limit cuts the sorted list, so 2 keeps the first two titles and not the first two files
    // the file system returns.
    QTest::newRow("2") << 2 << QStringList{u"broken"_s, u"Clip.Final"_s};
    QTest::newRow("0 keeps one") << 0 << QStringList{u"broken"_s};
    QTest::newRow("negative keeps one") << -3 << QStringList{u"broken"_s};
}

void TestLocalFolderChannel::limit()
{
    QFETCH(int, limit);
    QFETCH(QStringList, expected);
    QCOMPARE(titles(scan(m_folder.path(), limit, std::nullopt)), expected);
}

void TestLocalFolderChannel::foldersWithoutVideos_data()
{
    QTest::addColumn<QString>("relative");
    QTest::newRow("missing") << u"does-not-exist"_s;
    QTest::newRow("a file") << u"notes.txt"_s;
    QTest::newRow("empty folder") << u"folder.mp4"_s;
    QTest::newRow("videos only in a sub-folder") << u"novideo"_s;
}

void TestLocalFolderChannel::foldersWithoutVideos()
{
    QFETCH(QString, relative);
    QVERIFY(scan(m_folder.filePath(relative), 80, m_ffprobe).isEmpty());
    // An address that is not a local file also gives an empty list and no exception. This check
    // does not depend on the row, so it repeats for each one.
    const auto notLocal = await(LocalFolderChannelService::scanFolder(QUrl(u"https://example.invalid/videos"_s), 80));
    QVERIFY(notLocal.value && notLocal.value->isEmpty());
}

void TestLocalFolderChannel::withoutFfprobe()
{
    const QList<TVProgram> programs = scan(m_folder.path(), 80, std::nullopt);
    QCOMPARE(programs.size(), 5);
    for (const TVProgram &p : programs)
        QCOMPARE(p.durationSeconds, 0.0);
}

void TestLocalFolderChannel::doesNotBlockTheCaller()
{
    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, this, [&ticks] { ++ticks; });
    // Ticks are counted only while this thread's event loop turns, so a scan that blocked the
    // thread would leave the count at 0.
    timer.start(1);
    QCOMPARE(scan(m_folder.path(), 80, m_ffprobe).size(), 5);
    QVERIFY2(ticks > 0, "the event loop of the awaiting thread kept running");
}

void TestLocalFolderChannel::parseProbedDuration_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<OptionalDouble>("expected");
    // The line break that ffprobe prints must not spoil the number.
    QTest::newRow("seconds") << QByteArray("2.043000\n") << OptionalDouble(2.043);
    QTest::newRow("not available") << QByteArray("N/A\n") << OptionalDouble();
    QTest::newRow("zero") << QByteArray("0.000000") << OptionalDouble();
    QTest::newRow("negative") << QByteArray("-1") << OptionalDouble();
    // "inf" and "nan" can be read as floating-point values, so a successful conversion is not
    // enough: the result must also be finite and above zero.
    QTest::newRow("infinite") << QByteArray("inf") << OptionalDouble();
    QTest::newRow("not a number") << QByteArray("nan") << OptionalDouble();
    QTest::newRow("empty") << QByteArray() << OptionalDouble();
}

void TestLocalFolderChannel::parseProbedDuration()
{
    QFETCH(QByteArray, output);
    QFETCH(OptionalDouble, expected);
    QCOMPARE(LocalFolderChannelService::parseProbedDuration(output), expected);
}

void TestLocalFolderChannel::ffprobeArguments()
{
    // The path stays one argument despite its blank and "-i". The "file:" prefix names the
    // protocol, so ffprobe takes the rest as a file name.
    QCOMPARE(LocalFolderChannelService::ffprobeArguments(u"/videos/-i x.mp4"_s),
             (QStringList{u"-v"_s, u"error"_s, u"-show_entries"_s, u"format=duration"_s, u"-of"_s,
                          u"default=noprint_wrappers=1:nokey=1"_s, u"file:/videos/-i x.mp4"_s}));
}

NIMB_TEST_GUILESS_MAIN(TestLocalFolderChannel)
#include "tst_local_folder_channel.moc"
