// The recording's ffmpeg command line, the retry decision, the user messages and
// the small formatting helpers; then the lists the builder makes, run through the
// installed ffmpeg on a real input, so an option it rejects fails here.

#include "NimbBinaryLocator.h"
#include "NimbProcessRunner.h"
#include "NimbTestMain.h"
#include "TVFFmpegTool.h"
#include "TVRecorderError.h"
#include "TVRecorderService.h"
#include "TVRecordingCommandLine.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

// Both enums have to be registered with Qt's metatype system at global scope before a table can
// use them: addColumn, the row operator<< and QFETCH store every cell as a typed value looked up
// through it.
Q_DECLARE_METATYPE(TVRecordingFormat)
Q_DECLARE_METATYPE(TVRecordingQuality)

namespace {

// The expected lists are joined from these pieces and compared element by element, so the order
// inside a piece matters as much as its content. -y makes ffmpeg overwrite an existing output
// without asking, where a question would leave an unattended run waiting.
const QStringList kHead{"-y", "-hide_banner", "-loglevel", "error"};
// Expected for http and https inputs only. -rw_timeout counts microseconds, so 4000000 is four
// seconds, while -reconnect_delay_max counts seconds. The whitelist has no "file" entry, unlike
// the one expected for a local input, so a remote playlist does not get to open local paths.
const QStringList kRemoteInput{"-rw_timeout", "4000000", "-reconnect", "1", "-reconnect_streamed", "1",
                               "-reconnect_delay_max", "2", "-protocol_whitelist",
                               "http,https,tls,tcp,crypto,httpproxy"};
// The scale only ever shrinks: a 3840 wide picture becomes 1920, a 1600 wide one stays 1600. The
// -2 keeps the aspect ratio and rounds the height to an even number, which the encoder needs for
// the usual 4:2:0 video. The single quotes are read by ffmpeg's filter parser, not by a shell;
// they keep the comma in min() from ending the filter.
const QStringList kNormalEncode{"-vf", "scale='min(1920,iw)':-2", "-c:v", "libx264", "-preset", "veryfast",
                                "-b:v", "2800k", "-maxrate", "3600k", "-bufsize", "5600k", "-c:a", "aac",
                                "-b:a", "128k"};
// With the cap at 1280, the 1600x900 source of the ffmpeg test comes out as 1280x720, the width
// its "low" rows expect.
const QStringList kLowEncode{"-vf", "scale='min(1280,iw)':-2", "-c:v", "libx264", "-preset", "veryfast",
                             "-b:v", "1200k", "-maxrate", "1600k", "-bufsize", "2400k", "-c:a", "aac",
                             "-b:a", "96k"};
// A plain mp4 gets its index at the end, so a recording cut off midway could not be played.
// empty_moov writes the header first and the data follows in fragments; -frag_duration is in
// microseconds, so 500000 asks for about one every half second.
const QStringList kFragmentedMp4{"-flush_packets", "1", "-f", "mp4", "-movflags", "+frag_keyframe+empty_moov+default_base_moof",
                                 "-frag_duration", "500000"};

// Returns an empty QUrl when no ffmpeg is found and leaves the skipping to the caller, because a
// Qt Test skip works by returning from the function it stands in.
QUrl ffmpegOrSkip()
{
    const auto url = TVFFmpegTool::locate(NimbBundle{});
    return url.value_or(QUrl());
}

} // namespace

// Qt Test pairs each slot with the table slot of the same name plus _data and runs it once per
// row, reading the cells with QFETCH by column name. The rows up to sanitizedFilename are checked
// without starting a process; installedFFmpegAcceptsTheLists runs ffmpeg and ffprobe. Q_OBJECT in
// a .cpp file needs the .moc include at the end.
class TestRecordingCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void buildArguments_data();
    void buildArguments();
    void networkInputCarriesNoHeaderOptions();
    void shouldRetry_data();
    void shouldRetry();
    void humanReadableError_data();
    void humanReadableError();
    void recorderErrorDescriptions_data();
    void recorderErrorDescriptions();
    void formatDuration_data();
    void formatDuration();
    void sanitizedFilename_data();
    void sanitizedFilename();
    void installedFFmpegAcceptsTheLists_data();
    void installedFFmpegAcceptsTheLists();
};

// Each row spells out the complete argument list, so an added, dropped or moved option fails the
// comparison, even one that ffmpeg itself would accept.
void TestRecordingCommandLine::buildArguments_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<TVRecordingFormat>("format");
    QTest::addColumn<TVRecordingQuality>("quality");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<bool>("compat");
    QTest::addColumn<QStringList>("expected");

    // The %20 in the token shows that the address must reach ffmpeg fully encoded: a decoded "a b"
    // would be a different request.
    const QUrl remote("https://cdn.example.org/live/index.m3u8?token=a%20b");
    // ffmpeg normally guesses the container from the file extension, and ".part" tells it nothing.
    // That is why every expected list names the container with -f.
    const QString out = "/rec/News-20260101-101010.mp4.part";

    // 30 minutes become 30 * 60 = 1800 seconds. -t stands after -i and so limits what is written;
    // before -i it would limit what is read. -sn and -dn leave out subtitle and data streams.
    QTest::newRow("remote, 30 min, mp4 normal")
        << remote << TVRecordingFormat::mp4 << TVRecordingQuality::normal << 30 << false
        << kHead + kRemoteInput + QStringList{"-i", remote.toString(QUrl::FullyEncoded), "-t", "1800", "-sn", "-dn"}
               + kNormalEncode + kFragmentedMp4 + QStringList{out};

    // A local input is passed as a plain path with its space unescaped, not as a file: URL. Zero
    // minutes means no limit, so there is no -t, and the fragment options are absent because they
    // belong to mp4.
    QTest::newRow("file input has no reconnection")
        << QUrl::fromLocalFile("/media/clip one.ts") << TVRecordingFormat::mkv << TVRecordingQuality::low << 0
        << false
        << kHead
               + QStringList{"-protocol_whitelist", "file,http,https,tls,tcp,crypto,httpproxy", "-i",
                             "/media/clip one.ts", "-sn", "-dn"}
               + kLowEncode + QStringList{"-flush_packets", "1", "-f", "matroska", out};

    // QUrl lower-cases the scheme when it parses, so the expected address starts with "http". High
    // quality copies both streams with -c copy and therefore has no filter or bit rate options.
    QTest::newRow("upper-case HTTP is remote; negative minutes give no limit")
        << QUrl("HTTP://h/x.ts") << TVRecordingFormat::ts << TVRecordingQuality::high << -5 << false
        << kHead + kRemoteInput + QStringList{"-i", "http://h/x.ts", "-sn", "-dn", "-c", "copy", "-flush_packets", "1", "-f", "mpegts", out};

    // With compat set, the low quality's scale and libx264 options disappear: video is copied, and
    // only the audio is encoded again, at 192k instead of the 96k that low would give.
    QTest::newRow("compatibility line copies video whatever the quality")
        << QUrl::fromLocalFile("/in.ts") << TVRecordingFormat::mp4 << TVRecordingQuality::low << 0 << true
        << kHead
               + QStringList{"-protocol_whitelist", "file,http,https,tls,tcp,crypto,httpproxy", "-i", "/in.ts", "-sn",
                             "-dn", "-c:v", "copy", "-c:a", "aac", "-b:a", "192k"}
               + kFragmentedMp4 + QStringList{out};
}

void TestRecordingCommandLine::buildArguments()
{
    QFETCH(QUrl, url);
    QFETCH(TVRecordingFormat, format);
    QFETCH(TVRecordingQuality, quality);
    QFETCH(int, minutes);
    QFETCH(bool, compat);
    QFETCH(QStringList, expected);

    // The output path must stay identical to the one the table uses as the last element of its
    // expected lists.
    const QStringList args = TVRecorderService::buildFFmpegArguments(url, "/rec/News-20260101-101010.mp4.part",
                                                                     format, quality, minutes, compat);
    QCOMPARE(args, expected);
}

void TestRecordingCommandLine::networkInputCarriesNoHeaderOptions()
{
    // Any local user can read a command line: header fields (cookies, tokens)
    // reach the source through the relay, never as ffmpeg options. The address
    // is always the value of -i, after every input option.
    const QUrl address("http://127.0.0.1:8080/relay/0123abcd");
    // Both values of compat are tried, since each leads to its own set of codec options and
    // neither may bring header options back.
    for (const bool compat : {false, true}) {
        const QStringList args = TVRecordingCommandLine::buildFFmpegArguments(
            address, "/o.ts", TVRecordingFormat::ts, TVRecordingQuality::high, 0, compat);
        QVERIFY(!args.contains("-headers"));
        QVERIFY(!args.contains("-user_agent"));
        QVERIFY(!args.contains("-cookies"));
        // Checked before the index is used: with exactly one -i, the positions relative to it
        // below are unambiguous.
        QCOMPARE(args.count("-i"), 1);
        const qsizetype input = args.indexOf("-i");
        QCOMPARE(args.at(input + 1), address.toString());
        // The whitelist's value is at input - 1 and its name at input - 2, so this pins the
        // whitelist as the last option before -i.
        QCOMPARE(args.at(input - 2), QString("-protocol_whitelist"));
    }
}

// A retry needs several conditions at once: a failing exit status, a fitting message, little data
// written and no earlier retry. The refusing rows show what happens when one of them is not met.
void TestRecordingCommandLine::shouldRetry_data()
{
    QTest::addColumn<TVRecordingFormat>("format");
    QTest::addColumn<TVRecordingQuality>("quality");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("written");
    QTest::addColumn<bool>("retried");
    QTest::addColumn<bool>("expected");

    const auto mp4 = TVRecordingFormat::mp4;
    const auto mkv = TVRecordingFormat::mkv;
    const auto normal = TVRecordingQuality::normal;
    const auto high = TVRecordingQuality::high;
    // 4 * 1024 * 1024 bytes. The limit is inclusive: 4194304 written bytes still allow a retry,
    // 4194305 do not.
    const qint64 limit = 4194304;

    QTest::newRow("encoder complaint") << mp4 << normal << 1 << "Error initializing output stream" << qint64(0)
                                       << false << true;
    // The exit status is decisive: a run that ended with 0 is not repeated, whatever it printed.
    QTest::newRow("exit 0 never") << mp4 << normal << 0 << "videotoolbox scale" << qint64(0) << false << false;
    // Once retried is true the answer is no, so a recording that also fails with the compatibility
    // line cannot go round in a loop.
    QTest::newRow("already retried") << mp4 << normal << 1 << "VideoToolbox failed" << qint64(0) << true << false;
    QTest::newRow("exactly 4 MiB still retried") << mp4 << normal << 1 << "filtergraph" << limit << false << true;
    QTest::newRow("one byte over 4 MiB") << mp4 << normal << 1 << "filtergraph" << limit + 1 << false << false;
    QTest::newRow("audio marker for mkv") << mkv << high << 1 << "Malformed AAC bitstream" << qint64(0) << false
                                          << false;
    // The message is matched without regard to case, and the 10 bytes already written are far
    // below the limit. The mkv row before it has an audio message too, but there it does not lead
    // to a retry.
    QTest::newRow("audio marker for mp4") << mp4 << high << 1 << "ERROR MUXING A PACKET" << qint64(10) << false
                                          << true;
    // High quality already copies the video, and so does the compatibility line. Trying again
    // changes nothing but the audio, so a video complaint is no reason for it.
    QTest::newRow("high ignores video markers") << mp4 << high << 1 << "Invalid argument" << qint64(0) << false
                                                << false;
    QTest::newRow("unrelated text") << mp4 << normal << 1 << "Server returned 404 Not Found" << qint64(0) << false
                                    << false;
}

void TestRecordingCommandLine::shouldRetry()
{
    QFETCH(TVRecordingFormat, format);
    QFETCH(TVRecordingQuality, quality);
    QFETCH(int, exitCode);
    QFETCH(QString, text);
    QFETCH(qint64, written);
    QFETCH(bool, retried);
    QFETCH(bool, expected);
    QCOMPARE(TVRecorderService::shouldRetryWithAudioCompat(format, quality, exitCode, text, written, retried),
             expected);
}

// The texts are compared in full because they are shown to users; a changed wording has to be
// changed here as well.
void TestRecordingCommandLine::humanReadableError_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<NimbLanguage>("language");
    QTest::addColumn<QString>("expected");

    const QString denied = "The broadcaster denied access to this stream (403/401). Try another mirror or source.";
    const QString notFound = "Stream address not found (404). The broadcast may have ended.";
    const QString network = "Could not reach the broadcast server (network timeout).";
    const QString ssl = "SSL certificate error while connecting to the stream.";
    const QString disk = "Not enough free disk space to save the recording.";

    // The NimbLanguage(...) wrapper gives the cell the exact type of its column; Qt Test checks
    // each value's type against the column and does not convert it.
    QTest::newRow("401") << "HTTP error 401 Unauthorized" << 1 << NimbLanguage(NimbLanguage::en) << denied;
    // Both the 404 and the timeout would match, so this row fixes the order of the checks: the
    // more specific 404 has to be tested before the network causes.
    QTest::newRow("404 wins over timeout") << "Server returned 404 Not Found\nConnection timed out" << 1
                                           << NimbLanguage(NimbLanguage::en) << notFound;
    QTest::newRow("refused") << "tcp://127.0.0.1:9: Connection refused" << 1 << NimbLanguage(NimbLanguage::en)
                             << network;
    QTest::newRow("resolve") << "Failed to resolve hostname nowhere.invalid" << 1
                             << NimbLanguage(NimbLanguage::en) << network;
    QTest::newRow("TLS upper case") << "TLS handshake failed" << 1 << NimbLanguage(NimbLanguage::en) << ssl;
    QTest::newRow("disk full") << "av_interleaved_write_frame(): No space left on device" << 1
                               << NimbLanguage(NimbLanguage::en) << disk;
    // Text that matches nothing, here no text at all, falls through to the generic message. The
    // English one includes the exit status; the Turkish one below leaves it out, so 137 does not
    // appear there.
    QTest::newRow("empty output, generic with status")
        << "" << 1 << NimbLanguage(NimbLanguage::en)
        << "Recording could not be completed (ffmpeg status 1). Try MKV format or another stream mirror.";
    QTest::newRow("Turkish 404") << "404 NOT FOUND" << 8 << NimbLanguage(NimbLanguage::tr)
                                 << "Yayın akışı bulunamadı (404). Yayın sona ermiş olabilir.";
    QTest::newRow("Turkish generic has no status")
        << "weird" << 137 << NimbLanguage(NimbLanguage::tr)
        << "Yayın kaydı tamamlanamadı. MKV formatını veya farklı bir yayın kaynağını deneyin.";
}

void TestRecordingCommandLine::humanReadableError()
{
    QFETCH(QString, text);
    QFETCH(int, exitCode);
    QFETCH(NimbLanguage, language);
    QFETCH(QString, expected);
    QCOMPARE(TVRecorderService::humanReadableError(text, exitCode, language), expected);
}

// kind is an index into the errors array of recorderErrorDescriptions(), so the numbers 0 to 4 and
// the order of that array have to change together.
void TestRecordingCommandLine::recorderErrorDescriptions_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("turkish");

    QTest::newRow("web player") << 0
                                << "Kanal 7 is playing inside the Official Web Player without a direct stream URL."
                                << "Kanal 7 resmi web oynatıcıda çalışıyor; doğrudan akış adresi bulunamadı.";
    QTest::newRow("ffmpeg missing names the Debian command")
        << 1 << "ffmpeg was not found. Install it with `sudo apt install ffmpeg` to record live broadcasts."
        << "ffmpeg bulunamadı. Canlı yayın kaydı için Terminal'de `sudo apt install ffmpeg` kurun.";
    QTest::newRow("already") << 2 << "A broadcast recording is already active."
                             << "Zaten aktif bir yayın kaydı sürüyor.";
    QTest::newRow("invalid") << 3 << "Tune a channel first to record the broadcast."
                             << "Yayını kaydetmek için önce bir kanal açın.";
    QTest::newRow("scheme") << 4 << "This stream address cannot be recorded directly."
                            << "Bu yayın adresi doğrudan kaydedilemiyor.";
}

void TestRecordingCommandLine::recorderErrorDescriptions()
{
    QFETCH(int, kind);
    QFETCH(QString, english);
    QFETCH(QString, turkish);
    // The position of each error is the kind number of its row. Only webPlayerOnly takes an
    // argument, the channel name, which has to appear in both languages.
    const TVRecorderError errors[] = {TVRecorderError::webPlayerOnly("Kanal 7"), TVRecorderError::ffmpegUnavailable(),
                                      TVRecorderError::alreadyRecording(), TVRecorderError::invalidStreamURL(),
                                      TVRecorderError::unsupportedScheme()};
    const TVRecorderError &error = errors[kind];
    QCOMPARE(error.description(NimbLanguage::en), english);
    QCOMPARE(error.description(NimbLanguage::tr), turkish);
    // what() has no language parameter; it must give the English text, encoded as UTF-8.
    QCOMPARE(QString::fromUtf8(error.what()), english);
}

// Hours appear only from 3600 seconds on and are not padded, while minutes and seconds always have
// two digits: 3661 = 1 * 3600 + 1 * 60 + 1 gives "1:01:01". Negative input counts as zero.
void TestRecordingCommandLine::formatDuration_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("expected");
    QTest::newRow("zero") << 0 << "00:00";
    QTest::newRow("negative") << -5 << "00:00";
    QTest::newRow("59") << 59 << "00:59";
    QTest::newRow("3599") << 3599 << "59:59";
    QTest::newRow("3600") << 3600 << "1:00:00";
    QTest::newRow("36000") << 36000 << "10:00:00";
    QTest::newRow("3661") << 3661 << "1:01:01";
}

void TestRecordingCommandLine::formatDuration()
{
    QFETCH(int, seconds);
    QFETCH(QString, expected);
    QCOMPARE(TVRecorderService::formatDuration(seconds), expected);
}

// Letters, digits, combining marks and spaces stay; other characters become one underscore each.
// The result is cut to 40 characters, and a name with nothing left after trimming becomes
// "NimbTV". "***" does not fall back, as its underscores remain.
void TestRecordingCommandLine::sanitizedFilename_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("punctuation") << "News: Live/24" << "News_ Live_24";
    QTest::newRow("Turkish letters") << "Çağrı TV" << "Çağrı TV";
    QTest::newRow("trimmed") << " Haber " << "Haber";
    QTest::newRow("stars") << "***" << "___";
    QTest::newRow("only spaces") << "   " << "NimbTV";
    QTest::newRow("empty") << "" << "NimbTV";
    // The emoji takes two UTF-16 units but yields one underscore, so replacement works on whole
    // code points. The flag in the next row is two code points and yields two.
    QTest::newRow("one scalar outside the BMP") << "A😀" << "A_";
    QTest::newRow("flag of two scalars") << "🇹🇷 TV" << "__ TV";
    // The C++ literal holds two dots, a slash, two dots, a backslash and an x: six replaced
    // characters, then the x. Neither a separator nor ".." is left to lead out of the recordings
    // folder.
    QTest::newRow("path tricks") << "../..\\x" << "______x";
    QTest::newRow("other scripts and combining marks") << "Новости e\u0301 ١٢" << "Новости e\u0301 ١٢";
    QTest::newRow("50 letters keep 40") << QString(50, 'a') << QString(40, 'a');
    // The trailing space shows the order of the steps: trimming comes before the cut, and the
    // result is not trimmed again.
    QTest::newRow("40th character a space stays") << QString(39, 'b') + " cdef" << QString(39, 'b') + " ";
    // A letter with a combining accent is one character of the 40.
    QTest::newRow("combining marks counted as one")
        << QString(39, 'c') + "e\u0301xyz" << QString(39, 'c') + "e\u0301";
}

void TestRecordingCommandLine::sanitizedFilename()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(TVRecorderService::sanitizedFilename(name), expected);
}

// videoCodec tells the two paths apart: h264 means the video was encoded, mpeg4 that the source
// stream was copied. Widths follow from the 1600 wide source: low shrinks it to 1280, normal's cap
// of 1920 leaves it alone, and -1 switches the width check off.
void TestRecordingCommandLine::installedFFmpegAcceptsTheLists_data()
{
    QTest::addColumn<TVRecordingFormat>("format");
    QTest::addColumn<TVRecordingQuality>("quality");
    QTest::addColumn<bool>("compat");
    QTest::addColumn<QString>("videoCodec");
    QTest::addColumn<int>("width");

    QTest::newRow("mp4 low") << TVRecordingFormat::mp4 << TVRecordingQuality::low << false << "h264" << 1280;
    QTest::newRow("mkv normal") << TVRecordingFormat::mkv << TVRecordingQuality::normal << false << "h264" << 1600;
    QTest::newRow("ts low") << TVRecordingFormat::ts << TVRecordingQuality::low << false << "h264" << 1280;
    QTest::newRow("mp4 high copies") << TVRecordingFormat::mp4 << TVRecordingQuality::high << false << "mpeg4"
                                     << 1600;
    // ffprobe cannot tell the size of a copied MPEG-4 part 2 stream in a short TS.
    QTest::newRow("ts high copies") << TVRecordingFormat::ts << TVRecordingQuality::high << false << "mpeg4" << -1;
    QTest::newRow("mp4 compatibility") << TVRecordingFormat::mp4 << TVRecordingQuality::normal << true << "mpeg4"
                                       << 1600;
}

// Records a generated one-second clip with the builder's own arguments, then asks ffprobe what the
// output really contains. This covers what the list comparison cannot: whether the installed
// ffmpeg accepts the options and acts on them.
void TestRecordingCommandLine::installedFFmpegAcceptsTheLists()
{
    QFETCH(TVRecordingFormat, format);
    QFETCH(TVRecordingQuality, quality);
    QFETCH(bool, compat);
    QFETCH(QString, videoCodec);
    QFETCH(int, width);

    const QUrl ffmpeg = ffmpegOrSkip();
    if (ffmpeg.isEmpty())
        NIMB_SKIP_MISSING("ffmpeg is not installed (sudo apt install ffmpeg)");
    // ffprobe normally comes with ffmpeg, so once ffmpeg has been found a missing ffprobe counts
    // as a failure, not as a reason to skip.
    const auto ffprobe = NimbBinaryLocator::locate("ffprobe", NimbBundle{});
    QVERIFY(ffprobe);

    // The source is wider than the low cap, so the scale filter must act there,
    // and its video is MPEG-4 part 2, so a copy is told apart from an encode.
    static QTemporaryDir dir;
    // The directory is static, so all rows share it: the first row generates the source and later
    // rows find it there. It is removed when the program ends.
    const QString source = dir.filePath("source.mkv");
    if (!QFile::exists(source)) {
        const auto made = NimbProcessRunner::run(
            ffmpeg, {"-y", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=1600x900:rate=10:duration=1", "-f",
                     "lavfi", "-i", "sine=frequency=440:duration=1", "-c:v", "mpeg4", "-c:a", "aac", "-shortest",
                     source});
        QCOMPARE(made.exitCode, 0);
    }

    // The row name goes into the file name so that rows with the same format do not write over
    // each other's output.
    const QString output = dir.filePath(QString("out-%1.%2").arg(QTest::currentDataTag()).arg(fileExtension(format)));
    const QStringList args = TVRecorderService::buildFFmpegArguments(QUrl::fromLocalFile(source), output, format,
                                                                     quality, 0, compat);
    const auto run = NimbProcessRunner::run(ffmpeg, args);
    // On failure the message shows ffmpeg's own error output, which -loglevel error in the
    // arguments keeps down to the actual errors.
    QVERIFY2(run.exitCode == 0, qPrintable(run.stderrString()));

    const auto probe = NimbProcessRunner::run(
        *ffprobe, {"-v", "error", "-show_entries", "stream=codec_type,codec_name,width", "-of", "json", output});
    QCOMPARE(probe.exitCode, 0);
    const QJsonArray streams = QJsonDocument::fromJson(probe.stdout).object().value("streams").toArray();
    // These start out empty and zero, so an output lacking a video or audio stream fails the
    // comparisons below instead of passing unnoticed.
    QString video;
    QString audio;
    int videoWidth = 0;
    for (const QJsonValue &s : streams) {
        const QJsonObject o = s.toObject();
        if (o.value("codec_type").toString() == "video") {
            video = o.value("codec_name").toString();
            videoWidth = o.value("width").toInt();
        } else if (o.value("codec_type").toString() == "audio") {
            audio = o.value("codec_name").toString();
        }
    }
    QCOMPARE(video, videoCodec);
    // Holds for every row: audio is either encoded to AAC or copied from a source whose audio is
    // AAC already.
    QCOMPARE(audio, QString("aac"));
    if (width > 0)
        QCOMPARE(videoWidth, width);
}

NIMB_TEST_GUILESS_MAIN(TestRecordingCommandLine)
#include "tst_recording_command_line.moc"
