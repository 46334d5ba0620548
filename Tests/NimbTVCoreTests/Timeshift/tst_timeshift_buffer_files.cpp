// The buffer's stateless pieces: ffmpeg argument lists, playlist reading, the
// measurement with its pruning and disk cap, the session clean-up and the clip
// helpers. File cases run on real folders in a temporary directory.

#include "NimbTestMain.h"
#include "TVRecorderService.h"
#include "TVTimeshiftService.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Makes a file of `size` bytes, all 'x', and sets its modification time only when `modified` is
// valid. A QVERIFY that fails here returns from this helper alone, so the calling test records the
// failure but runs on.
void writeFile(const QString &path, qint64 size, const QDateTime &modified = {})
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(size, 'x'));
    f.close();
    if (modified.isValid()) {
        // The time is set in a second open, after close has flushed the data, because a later
        // write would move it to now again. ReadWrite keeps the contents, where WriteOnly would
        // cut the file back to zero bytes.
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(modified, QFileDevice::FileModificationTime));
    }
}

// Builds a media playlist with one EXTINF line per name, all of the same duration: 4.0 and
// seg_000003.ts give "#EXTINF:4.000000," and then the name. No end tag is written, which matches
// the omit_endlist flag in the buffer's ffmpeg arguments.
QString playlistOf(const QStringList &names, double duration = 4.0)
{
    QString text = QStringLiteral("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:4\n#EXT-X-MEDIA-SEQUENCE:0\n");
    for (const QString &n : names)
        text += QStringLiteral("#EXTINF:%1,\n%2\n").arg(duration, 0, 'f', 6).arg(n);
    return text;
}

// Both ends are included, so (0, 9) gives ten names, and an end below the start gives an empty
// list, which trailingSegments uses for a count of 0. The six-digit padding makes name order equal
// to number order, so these lists can be compared directly with filesIn.
QStringList segNames(int from, int to)
{
    QStringList out;
    for (int i = from; i <= to; ++i)
        out << QStringLiteral("seg_%1.ts").arg(i, 6, 10, QLatin1Char('0'));
    return out;
}

// Hidden files and folders are listed too, so that anything left behind shows up in a comparison.
// The result is sorted by name, and a folder that does not exist gives an empty list.
QStringList filesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class TestTimeshiftBufferFiles : public QObject
{
    Q_OBJECT

private slots:
    // The list size is the clamped minutes in seconds divided by the segment length, rounded up,
    // with segments shorter than 2 s counted as 2 s. Five minutes of 7 s segments is 300 / 7 =
    // 42.9, so 43.
    void bufferLengths_data()
    {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<int>("segmentSeconds");
        QTest::addColumn<int>("clamped");
        QTest::addColumn<int>("listSize");
        QTest::newRow("zero") << 0 << 4 << 1 << 15;
        QTest::newRow("negative") << -7 << 4 << 1 << 15;
        QTest::newRow("one") << 1 << 4 << 1 << 15;
        QTest::newRow("five") << 5 << 4 << 5 << 75;
        QTest::newRow("thirty") << 30 << 4 << 30 << 450;
        QTest::newRow("forty-five") << 45 << 4 << 30 << 450;
        QTest::newRow("1 s segments divide by 2") << 1 << 1 << 1 << 30;
        // 60 / 7 rounds up to only 9, yet 15 is expected: a short buffer with long segments is
        // held up by a lower bound on the list size.
        QTest::newRow("7 s segments round up") << 1 << 7 << 1 << 15;
        QTest::newRow("7 s segments, 5 min") << 5 << 7 << 5 << 43;
    }
    void bufferLengths()
    {
        QFETCH(int, minutes);
        QFETCH(int, segmentSeconds);
        QFETCH(int, clamped);
        QFETCH(int, listSize);
        QCOMPARE(TVTimeshiftService::clampedBufferMinutes(minutes), clamped);
        // The raw minutes go in here, not the clamped ones, so segmentListSize has to clamp by
        // itself: 45 minutes must give 30 * 60 / 4 = 450 and not 675.
        QCOMPARE(TVTimeshiftService::segmentListSize(minutes, segmentSeconds), listSize);
    }

    // Compares the whole list because the order carries meaning: ffmpeg applies an option to the
    // next input or output named after it. The network options must stand before -i, the codec and
    // HLS options between -i and the playlist path. The list size of 75 is 5 * 60 / 4.
    void httpArgumentsInFull()
    {
        const QStringList args = TVTimeshiftService::buildHLSBufferArguments(
            QUrl(QStringLiteral("http://example.test/live/stream.m3u8?x=1")), QStringLiteral("/s/live.m3u8"),
            QStringLiteral("/s/seg_%06d.ts"), 5);
        const QStringList expected{
            "-y", "-hide_banner", "-loglevel", "error", "-rw_timeout", "15000000", "-reconnect", "1",
            "-reconnect_streamed", "1", "-reconnect_delay_max", "5", "-protocol_whitelist",
            "http,https,tls,tcp,crypto,httpproxy", "-i", "http://example.test/live/stream.m3u8?x=1", "-sn", "-dn",
            "-c", "copy", "-f", "hls", "-hls_time", "4", "-hls_list_size", "75", "-hls_delete_threshold", "5",
            "-hls_flags", "delete_segments+independent_segments+omit_endlist", "-hls_segment_filename",
            "/s/seg_%06d.ts", "/s/live.m3u8"};
        QCOMPARE(args, expected);
    }

    // Any local user can read a command line: header fields reach the source
    // through the relay, never as ffmpeg options, in the buffer's list and the
    // on-demand clip's; the address is the one value of -i.
    void networkInputCarriesNoHeaderOptions_data()
    {
        QTest::addColumn<QStringList>("args");
        const QUrl address(QStringLiteral("http://127.0.0.1:8080/relay/0123abcd"));
        QTest::newRow("buffer") << TVTimeshiftService::buildHLSBufferArguments(
            address, QStringLiteral("/p"), QStringLiteral("/s"), 5);
        // The two clip rows cover both values of the last flag as well as two containers and
        // qualities, since each of these can change the argument list while the input part must
        // stay the same.
        QTest::newRow("on-demand clip") << TVTimeshiftService::buildVODTailArguments(
            address, QStringLiteral("/o/x.ts.part"), 10, 20, TVRecordingFormat::ts, TVRecordingQuality::high, false);
        QTest::newRow("on-demand clip, compatibility") << TVTimeshiftService::buildVODTailArguments(
            address, QStringLiteral("/o/x.mp4.part"), 10, 20, TVRecordingFormat::mp4, TVRecordingQuality::low, true);
    }
    void networkInputCarriesNoHeaderOptions()
    {
        QFETCH(QStringList, args);
        for (const char *option : {"-headers", "-user_agent", "-cookies", "-referer"})
            QVERIFY2(!args.contains(QLatin1String(option)), option);
        // The count comes first because the next line depends on it: without any -i, indexOf would
        // return -1 and the comparison would look at the first argument instead.
        QCOMPARE(args.count(QStringLiteral("-i")), 1);
        QCOMPARE(args.at(args.indexOf(QStringLiteral("-i")) + 1), QStringLiteral("http://127.0.0.1:8080/relay/0123abcd"));
    }

    // A file address gets a protocol whitelist of "file" alone and is passed as a plain path, not
    // as a file URL. The space in the name needs no quoting, since each argument reaches the
    // process as it is, without a shell.
    void localInputArguments()
    {
        const QStringList args = TVTimeshiftService::buildHLSBufferArguments(
            QUrl::fromLocalFile(QStringLiteral("/media/a b.ts")), QStringLiteral("/p"), QStringLiteral("/s"), 1);
        const QStringList head{"-y", "-hide_banner", "-loglevel", "error", "-protocol_whitelist", "file",
                               "-i", "/media/a b.ts", "-sn"};
        // Comparing the head as one block also proves that no timeout or reconnect option slipped
        // in before -i. Those belong to the HTTP input, and ffmpeg stops with an error on an
        // option its input does not know.
        QCOMPARE(args.mid(0, head.size()), head);
        QVERIFY(!args.contains(QStringLiteral("-reconnect")));
        QVERIFY(!args.contains(QStringLiteral("-user_agent")));
        QVERIFY(!args.contains(QStringLiteral("-headers")));
        QCOMPARE(args.at(args.indexOf(QStringLiteral("-hls_list_size")) + 1), QStringLiteral("15"));
    }

    // The rows describe a small state machine: a valid EXTINF stores a duration, the next name
    // takes it and clears it, and a name that finds no stored duration is dropped.
    void playlistParsing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<TVTimeshiftSegment>>("segments");
        using L = QList<TVTimeshiftSegment>;
        QTest::newRow("ffmpeg style") << playlistOf({"seg_000001.ts", "seg_000002.ts"}, 4.0)
                                      << L{{"seg_000001.ts", 4.0}, {"seg_000002.ts", 4.0}};
        QTest::newRow("CRLF like LF") << "#EXTM3U\r\n#EXTINF:4.000000,\r\nseg_1.ts\r\n#EXTINF:3.5,\r\nseg_2.ts\r\n"
                                      << L{{"seg_1.ts", 4.0}, {"seg_2.ts", 3.5}};
        QTest::newRow("zero duration skips the name") << "#EXTINF:0,\nseg_1.ts\n#EXTINF:4,\nseg_2.ts\n"
                                                      << L{{"seg_2.ts", 4.0}};
        // A duration that is not a positive number is ignored and does not reset the stored one,
        // so seg_1.ts still gets the 2.5 of the first tag.
        QTest::newRow("negative and text keep the earlier duration")
            << "#EXTINF:2.5,\n#EXTINF:-1,\n#EXTINF:abc,\nseg_1.ts\n" << L{{"seg_1.ts", 2.5}};
        // seg_0.ts comes before any duration and seg_2.ts after seg_1.ts has used up the only one,
        // so just the middle name is kept.
        QTest::newRow("name without EXTINF skipped") << "seg_0.ts\n#EXTINF:4,\nseg_1.ts\nseg_2.ts\n"
                                                     << L{{"seg_1.ts", 4.0}};
        // The empty field before the comma is passed over, so the 4 after it becomes the duration.
        QTest::newRow("leading comma") << "#EXTINF:,4\nseg_1.ts\n" << L{{"seg_1.ts", 4.0}};
        // Text after the duration is a title and has no effect, and the spaces around the name are
        // trimmed off, as they would otherwise become part of the file name.
        QTest::newRow("title after comma") << "#EXTINF:6.006,News\n  seg_9.ts  \n" << L{{"seg_9.ts", 6.006}};
        QTest::newRow("tags between") << "#EXTINF:4,\n#EXT-X-DISCONTINUITY\nseg_1.ts\n" << L{{"seg_1.ts", 4.0}};
        // Qt's number parsing accepts "inf" as a valid double, so the parser needs a check of its
        // own for finite values. One infinite entry would make the whole buffered sum infinite.
        QTest::newRow("infinite rejected") << "#EXTINF:inf,\nseg_1.ts\n" << L{};
        // The line still starts with '#', so it is not taken for a file name either, and seg_1.ts
        // is left without a duration.
        QTest::newRow("lower-case tag is not EXTINF") << "#extinf:4,\nseg_1.ts\n" << L{};
        QTest::newRow("empty") << QString() << L{};
    }
    void playlistParsing()
    {
        QFETCH(QString, text);
        QFETCH(QList<TVTimeshiftSegment>, segments);
        QCOMPARE(TVTimeshiftService::parseHLSPlaylistSegments(text), segments);
    }

    // Ten listed 4 s segments measure 40 s; a listed segment whose file is gone
    // does not count; nothing is deleted without pruning.
    void metricsCountOnlyExistingSegments()
    {
        QTemporaryDir dir;
        const QStringList names = segNames(0, 9);
        for (const QString &n : names)
            writeFile(dir.filePath(n), 1000);
        const QString playlist = dir.filePath(QStringLiteral("live.m3u8"));
        QFile f(playlist);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(playlistOf(names).toUtf8());
        f.close();
        writeFile(dir.filePath(QStringLiteral("other.txt")), 5000); // not a segment: not counted

        // The cap of 1 byte is far below the 10000 on disk. With pruning off it must have no
        // effect, so a plain measurement can be taken without risk to the files.
        auto m = TVTimeshiftService::readBufferMetrics(dir.path(), playlist, false, 1);
        QCOMPARE(m.bufferedSeconds, 40.0);
        QCOMPARE(m.diskBytes, 10000);
        // Ten segments, the playlist and other.txt. The last two are on disk but not in diskBytes,
        // which is exactly 10 * 1000.
        QCOMPARE(filesIn(dir.path()).size(), 12);

        // The playlist still lists ten names after this, so 8 * 4 = 32 s can only come from
        // checking each listed file on disk.
        QVERIFY(QFile::remove(dir.filePath(names.at(0))));
        QVERIFY(QFile::remove(dir.filePath(names.at(1))));
        m = TVTimeshiftService::readBufferMetrics(dir.path(), playlist, false, 0);
        QCOMPARE(m.bufferedSeconds, 32.0);
        QCOMPARE(m.diskBytes, 8000);
    }

    // The cap deletes the oldest segments until the total fits, never the 4
    // newest, and the measured seconds drop with the deleted entries.
    void diskCapDeletesOldestFirst()
    {
        QTemporaryDir dir;
        const QStringList names = segNames(0, 9);
        // The base lies 100 s back so that every file time below is in the past: seg_0 to seg_8
        // follow one second apart and seg_9 is 50 s older than the base.
        const QDateTime base = QDateTime::currentDateTimeUtc().addSecs(-100);
        // Listing order differs from age order: seg_9 is the oldest file.
        for (int i = 0; i < names.size(); ++i)
            writeFile(dir.filePath(names[i]), 1000, base.addSecs(i == 9 ? -50 : i));
        const QString playlist = dir.filePath(QStringLiteral("live.m3u8"));
        QFile f(playlist);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(playlistOf(names).toUtf8());
        f.close();

        // The total goes 10000, 9000, 8000, 7000, 6000 and stops at the first value that is not
        // above 6500. Six files remain, so the rule that protects the 4 newest does not come into
        // play here.
        const auto m = TVTimeshiftService::readBufferMetrics(dir.path(), playlist, true, 6500);
        QCOMPARE(m.diskBytes, 6000);
        QStringList left = filesIn(dir.path());
        left.removeAll(QStringLiteral("live.m3u8"));
        // seg_9 went first (oldest by time), then seg_0...seg_2 until 6000 <= 6500.
        QCOMPARE(left, names.mid(3, 6));
        // The playlist text still holds ten entries. The seconds are counted after the deletions,
        // so six surviving files give 6 * 4 = 24.
        QCOMPARE(m.bufferedSeconds, 24.0);

        // Four huge files: the cap deletes nothing.
        QTemporaryDir few;
        for (const QString &n : segNames(0, 3))
            writeFile(few.filePath(n), 100000);
        // All four files count as newest, so the total stays at 400000 although the cap is 10. The
        // protection wins over the cap, which keeps the current end of the buffer playable.
        const auto m2 = TVTimeshiftService::readBufferMetrics(few.path(), few.filePath("live.m3u8"), true, 10);
        QCOMPARE(m2.diskBytes, 400000);
        QCOMPARE(filesIn(few.path()).size(), 4);
    }

    // A file is pruned only when it is named seg_*.ts, is not in the given list and is older than
    // the given age in seconds. Each of the five files below fails a different one of these tests,
    // except the old orphan, which meets them all.
    void orphanPruning()
    {
        QTemporaryDir dir;
        // One fixed time serves both for the file ages and as the `now` argument, so the time the
        // test itself takes cannot shift an age across the 20 s limit.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        writeFile(dir.filePath("seg_000001.ts"), 10, now.addSecs(-60)); // listed
        writeFile(dir.filePath("seg_000002.ts"), 10, now.addSecs(-60)); // old orphan
        writeFile(dir.filePath("seg_000003.ts"), 10, now.addSecs(-5));  // fresh orphan
        writeFile(dir.filePath("x_000004.ts"), 10, now.addSecs(-60));   // not a seg_ name
        writeFile(dir.filePath("seg_000005.tsx"), 10, now.addSecs(-60));
        // The return value is the number of files deleted. With a limit of 20 s the 60 s old
        // orphan goes, while the 5 s old one stays, as ffmpeg may have written it without having
        // listed it yet.
        QCOMPARE(TVTimeshiftService::pruneUnusedSegments(dir.path(), {"seg_000001.ts"}, 20, now), 1);
        QCOMPARE(filesIn(dir.path()),
                 (QStringList{"seg_000001.ts", "seg_000003.ts", "seg_000005.tsx", "x_000004.ts"}));
        QCOMPARE(TVTimeshiftService::pruneUnusedSegments(dir.filePath("missing"), {}, 0, now), 0);

        // A missing playlist never prunes orphans, even on a pruning pass.
        const auto m = TVTimeshiftService::readBufferMetrics(dir.path(), dir.filePath("live.m3u8"), true, 0);
        QCOMPARE(m.bufferedSeconds, 0.0);
        // Measuring uses a wider rule than pruning: x_000004.ts counts here by its suffix although
        // pruning ignores it, and the .tsx file counts in neither.
        QCOMPARE(m.diskBytes, 30); // the three ".ts" files
        QCOMPARE(filesIn(dir.path()).size(), 4);

        // A folder that does not exist gives default metrics rather than an error, also on a
        // pruning pass with a cap.
        const auto none = TVTimeshiftService::readBufferMetrics(dir.filePath("gone"), dir.filePath("gone/l"), true, 1);
        QCOMPARE(none, TVTimeshiftBufferMetrics{});
    }

    // Everything directly under the root goes unless its name is in the keep list: whole session
    // folders with their contents, loose files and hidden files.
    void staleSessionsRemoval()
    {
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath("A/export-1"));
        QVERIFY(QDir(root.path()).mkpath("KEEP"));
        writeFile(root.filePath("A/export-1/seg_1.ts"), 10);
        writeFile(root.filePath("KEEP/live.m3u8"), 10);
        writeFile(root.filePath(".hidden"), 10);
        writeFile(root.filePath("loose.ts"), 10);
        TVTimeshiftService::removeStaleSessions(root.path(), {"KEEP"});
        QCOMPARE(filesIn(root.path()), QStringList{"KEEP"});
        QVERIFY(QFile::exists(root.filePath("KEEP/live.m3u8")));
        // Without a keep list the session kept before goes as well. The root itself must survive,
        // as the last check shows.
        TVTimeshiftService::removeStaleSessions(root.path());
        QCOMPARE(filesIn(root.path()), QStringList{});
        TVTimeshiftService::removeStaleSessions(root.filePath("does-not-exist")); // harmless
        QVERIFY(QDir(root.path()).exists());
    }

    // ffmpeg emptied the playlist on a full disk: the last good text comes back
    // and the files it does not list go; a playlist that still lists segments
    // is left alone.
    void playlistRestoredAfterFullDisk()
    {
        QTemporaryDir dir;
        const QStringList good = segNames(3, 5);
        for (const QString &n : good)
            writeFile(dir.filePath(n), 100);
        // What a full disk leaves behind: a segment that was created but got no data, and below it
        // one that was cut off. Neither is in the last good playlist, so both must go with the
        // restore.
        writeFile(dir.filePath("seg_000006.ts"), 0);
        writeFile(dir.filePath("seg_000007.ts"), 40);
        const QString playlist = dir.filePath("live.m3u8");
        writeFile(playlist, 0);
        const QString text = playlistOf(good);

        QVERIFY(TVTimeshiftService::restorePlaylistAfterFullDisk(dir.path(), playlist, text));
        QFile f(playlist);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(f.readAll()), text);
        // The folder holds exactly the playlist and the segments it lists. The expected order
        // works because "live" sorts before "seg_".
        QCOMPARE(filesIn(dir.path()), QStringList{"live.m3u8"} + good);
        // The same QFile is opened again further down, and open() fails on a file that is still
        // open.
        f.close();

        // The playlist now lists seg_3 to seg_5, so the call must refuse and leave the text as it
        // is, even when it is handed a different good text.
        QVERIFY(!TVTimeshiftService::restorePlaylistAfterFullDisk(dir.path(), playlist, playlistOf(segNames(0, 1))));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(f.readAll()), text);
        QVERIFY(!TVTimeshiftService::restorePlaylistAfterFullDisk(dir.path(), dir.filePath("none.m3u8"), QString()));
    }

    // Segments are taken from the newest end until their sum reaches the target, so the clip can
    // be longer than asked: 30 s needs 8 segments of 4 s, which is 32 s. A target of zero is
    // reached before the first one is taken.
    void trailingSegments_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("target");
        QTest::addColumn<int>("chosen");
        QTest::addColumn<double>("total");
        QTest::newRow("4 s takes the newest") << 10 << 4.0 << 1 << 4.0;
        QTest::newRow("30 s takes 8") << 10 << 30.0 << 8 << 32.0;
        QTest::newRow("short buffer takes all") << 3 << 30.0 << 3 << 12.0;
        QTest::newRow("exactly reached") << 10 << 8.0 << 2 << 8.0;
        QTest::newRow("zero target") << 10 << 0.0 << 0 << 0.0;
        QTest::newRow("empty list") << 0 << 10.0 << 0 << 0.0;
    }
    void trailingSegments()
    {
        QFETCH(int, count);
        QFETCH(double, target);
        QFETCH(int, chosen);
        QFETCH(double, total);
        QList<TVTimeshiftSegment> segments;
        for (const QString &n : segNames(0, count - 1))
            segments.append({n, 4.0});
        const auto selection = TVTimeshiftService::selectTrailingSegments(segments, target);
        // The selection keeps playing order although it is gathered from the end: with 10 segments
        // and 8 chosen this is seg_2 to seg_9. A reversed list would join the clip backwards.
        QCOMPARE(selection.segments, segments.mid(count - chosen, chosen));
        QCOMPARE(selection.totalSeconds, total);
    }

    // Values below 1 become 1, a zero seconds part is left out, and minutes never roll over into
    // hours, so 3600 s reads 60m.
    void clipBadges_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("badge");
        QTest::newRow("negative") << -3 << "1s";
        QTest::newRow("zero") << 0 << "1s";
        QTest::newRow("45") << 45 << "45s";
        QTest::newRow("59") << 59 << "59s";
        QTest::newRow("60") << 60 << "1m";
        QTest::newRow("90") << 90 << "1m30s";
        QTest::newRow("3599") << 3599 << "59m59s";
        QTest::newRow("3600") << 3600 << "60m";
    }
    void clipBadges()
    {
        QFETCH(int, seconds);
        QFETCH(QString, badge);
        QCOMPARE(TVTimeshiftService::formatClipDurationBadge(seconds), badge);
    }

    // A fixed local time makes the stamp in the name predictable. An empty title falls back to
    // NimbTV, so the name never starts with the dash.
    void clipNamesAndConcatLines()
    {
        const QDateTime t(QDate(2026, 3, 7), QTime(9, 5, 2));
        QCOMPARE(TVTimeshiftService::clipFileName(QStringLiteral("News 24"), 90, t, TVRecordingFormat::mp4),
                 QStringLiteral("News 24-Replay-1m30s-20260307-090502.mp4"));
        QCOMPARE(TVTimeshiftService::clipFileName(QString(), 4, t, TVRecordingFormat::mkv),
                 QStringLiteral("NimbTV-Replay-4s-20260307-090502.mkv"));
        // A single-quoted string in ffmpeg's list format cannot contain a quote, so the quote is
        // written as: close the string, an escaped quote, open it again.
        QCOMPARE(TVTimeshiftService::concatListLine(QStringLiteral("/tmp/it's/seg_1.ts")),
                 QStringLiteral("file '/tmp/it'\\''s/seg_1.ts'"));
    }

    void concatArguments()
    {
        const QStringList args = TVTimeshiftService::buildConcatClipArguments(
            QStringLiteral("/e/concat.txt"), QStringLiteral("/o/c.mp4.part"), TVRecordingFormat::mp4,
            TVRecordingQuality::normal, false);
        // The concat reader refuses absolute paths unless -safe is 0, and the list holds such
        // paths. Both options describe the input, so they must stand before -i.
        const QStringList head{"-y", "-hide_banner", "-loglevel", "error", "-f", "concat", "-safe", "0"};
        QCOMPARE(args.mid(0, head.size()), head);
        QCOMPARE(args.at(args.indexOf("-i") + 1), QStringLiteral("/e/concat.txt"));
        QCOMPARE(args.last(), QStringLiteral("/o/c.mp4.part"));
        // Placed before -i, -sn would be read as an option of the input and not of the clip that
        // is written.
        QVERIFY(args.indexOf("-sn") > args.indexOf("-i"));
        // All that follows -dn must be what the recorder builds for the same format and quality,
        // so clips and recordings cannot drift apart. If -dn were missing, the whole list would be
        // compared and the check would fail.
        QCOMPARE(args.mid(args.indexOf("-dn") + 1),
                 TVRecorderService::codecAndOutputArguments(TVRecordingFormat::mp4, TVRecordingQuality::normal,
                                                            false, QStringLiteral("/o/c.mp4.part")));
    }

    void vodTailArguments_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("duration");
        QTest::addColumn<QString>("ss");
        QTest::addColumn<QString>("t");
        QTest::newRow("from zero") << 0.0 << 20.5 << "0.00" << "20.50";
        QTest::newRow("tail of 5") << 95.0 << 5.0 << "95.00" << "5.00";
        // Times are written with two decimals, and 1.005 gives 1.00 because the nearest double
        // lies just below 1.005.
        QTest::newRow("two decimals") << 1.005 << 95.254 << "1.00" << "95.25";
    }
    void vodTailArguments()
    {
        QFETCH(double, start);
        QFETCH(double, duration);
        QFETCH(QString, ss);
        QFETCH(QString, t);
        const QUrl source(QStringLiteral("https://vod.test/a.mp4"));
        const QStringList args = TVTimeshiftService::buildVODTailArguments(
            source, QStringLiteral("/o/x.mkv.part"), start, duration, TVRecordingFormat::mkv,
            TVRecordingQuality::low, false);
        const qsizetype i = args.indexOf(QStringLiteral("-i"));
        // Guards the two reads before the input: indexOf gives -1 when -i is missing, and at()
        // with a negative index would stop the test program.
        QVERIFY(i >= 2);
        // Before -i, -ss makes ffmpeg seek in the source instead of reading and dropping
        // everything up to the start. The -t after the address then limits the length of the clip.
        QCOMPARE(args.at(i - 2), QStringLiteral("-ss"));
        QCOMPARE(args.at(i - 1), ss);
        QCOMPARE(args.at(i + 1), source.toString());
        QCOMPARE(args.at(i + 2), QStringLiteral("-t"));
        QCOMPARE(args.at(i + 3), t);
        QCOMPARE(args.last(), QStringLiteral("/o/x.mkv.part"));
    }

    // A retry needs all of these: a non-zero exit, little or nothing written, a known marker in
    // the error text in any letter case, and a format and quality for which the fallback would
    // change something.
    void retryDecision_data()
    {
        QTest::addColumn<int>("exit");
        // Row values must have exactly the column's type, which is why the sizes below carry the
        // LL suffix.
        QTest::addColumn<qint64>("size"); // -1 = unreadable
        QTest::addColumn<QString>("stderrText");
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("quality");
        QTest::addColumn<bool>("retry");
        const int mp4 = int(TVRecordingFormat::mp4), mkv = int(TVRecordingFormat::mkv);
        const int normal = int(TVRecordingQuality::normal), high = int(TVRecordingQuality::high);
        QTest::newRow("video marker, normal") << 1 << 0LL << "Error Initializing output stream" << mkv << normal << true;
        // The same marker as above but at high quality, where there is no video encoder to
        // replace, so a second run would fail in the same way.
        QTest::newRow("video marker, high mkv") << 1 << 0LL << "error initializing output" << mkv << high << false;
        // An unreadable size does not block the retry; it is treated like a file without useful
        // content.
        QTest::newRow("audio marker, mp4 high") << 1 << -1LL << "Malformed AAC bitstream" << mp4 << high << true;
        QTest::newRow("audio marker, mkv high") << 1 << 0LL << "malformed aac" << mkv << high << false;
        // This much output means that ffmpeg got well past its start, so the marker no longer
        // explains the failure.
        QTest::newRow("5 MiB written") << 1 << 5LL * 1024 * 1024 << "error initializing" << mp4 << normal << false;
        QTest::newRow("success") << 0 << 0LL << "error initializing" << mp4 << normal << false;
        QTest::newRow("no marker") << 1 << 0LL << "Connection refused" << mp4 << normal << false;
    }
    void retryDecision()
    {
        QFETCH(int, exit);
        QFETCH(qint64, size);
        QFETCH(QString, stderrText);
        QFETCH(int, format);
        QFETCH(int, quality);
        QFETCH(bool, retry);
        // The -1 of the table becomes an empty optional here, which is how the service is told
        // that the size could not be read.
        QCOMPARE(TVTimeshiftService::shouldRetryWithFallback(exit, size < 0 ? std::nullopt : std::optional(size),
                                                             stderrText, TVRecordingFormat(format),
                                                             TVRecordingQuality(quality)),
                 retry);
    }
};

// The .moc include below is needed because a class with Q_OBJECT is defined in this .cpp and not
// in a header; without it the test would not link.
NIMB_TEST_GUILESS_MAIN(TestTimeshiftBufferFiles)
#include "tst_timeshift_buffer_files.moc"
