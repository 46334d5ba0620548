// Many playlist files at once: how the next batch is cut from the files
// waiting (by count, and by the entries read so that one long list is not
// read beside many others), and the one sentence a batch gets, with channels
// added up across files and the files that could not be read named.

#include "TVPlaylistImportBatch.h"

#include <NimbTestMain.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {

// Writes generated M3U lists to a temporary folder and drives the two halves of a batch import
// over them: readNext, which takes paths off a waiting list and returns one read per file, and
// merge, which turns those reads into channels and a message. The first test stops after readNext
// and checks the cut and the entry counts; the second passes the reads on to merge and checks the
// channels and both languages. Each data row makes its own files through filesFor, whose counter
// runs on across rows.
const QDateTime kImportedAt(QDate(2026, 3, 1), QTime(12, 0), QTimeZone::utc());

// A list of `count` channels whose addresses start with `stem`.
QByteArray playlistOf(int count, const QByteArray &stem)
{
    // With stem "f3" and count 2 this gives channels "f3 0" and "f3 1" at /f3/0.m3u8 and
    // /f3/1.m3u8. Two lists with the same stem therefore share addresses from index 0 up to the
    // shorter count.
    QByteArray list = "#EXTM3U\n";
    for (int i = 0; i < count; ++i)
        list += "#EXTINF:-1," + stem + ' ' + QByteArray::number(i) + "\nhttp://127.0.0.1:9/" + stem + '/'
            + QByteArray::number(i) + ".m3u8\n";
    return list;
}

} // namespace

class TestPlaylistImportBatch : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Qt Test runs all rows on one object, so this is not reset between them. That keeps file
    // names, and the stems built from them, unique in the shared folder.
    int m_files = 0;

    // One file per count: a list of that many channels (each file its own
    // addresses unless `shared`), or for -1 a path where no file is.
    QStringList filesFor(const QList<int> &counts, bool shared = false)
    {
        QStringList paths;
        for (const int count : counts) {
            // The number goes up for a missing file too, so a -1 path is a fresh name that no
            // earlier row has written.
            const QString path = m_dir.filePath(u"list-%1.m3u"_s.arg(++m_files));
            if (count >= 0) {
                QFile file(path);
                // QCOMPARE cannot be used in a function that returns a value, so a failed open
                // gives an empty list and the caller's size check fails instead.
                if (!file.open(QIODevice::WriteOnly))
                    return {};
                // The file closes at the end of this block, so its data is flushed before readNext
                // opens the path.
                file.write(playlistOf(count, shared ? "same" : "f" + QByteArray::number(m_files)));
            }
            paths << path;
        }
        return paths;
    }

private slots:
    void batchesAreCutByFilesAndEntries_data()
    {
        QTest::addColumn<QList<int>>("files");
        QTest::addColumn<int>("fileLimit");
        QTest::addColumn<int>("taken");

        QTest::newRow("a hundred small files, 64 at a time") << QList<int>(100, 1) << 64 << 64;
        QTest::newRow("fewer than a batch: all") << QList<int>{3, 2, 1} << 64 << 3;
        QTest::newRow("a long list first ends the batch")
            << QList<int>{int(TVChannelImport::playlistEntryLimit) + 10, 1, 1} << 64 << 1;
        // 1500 entries leave room for another file, 1500 + 600 = 2100 do not. The row holds only
        // while the batch's entry limit is above 1500 and at most 2100.
        QTest::newRow("the file that reaches the entry limit is the last")
            << QList<int>{1500, 600, 1} << 64 << 2;
        // The three places go to -1, -1 and 1; the last missing path stays waiting.
        QTest::newRow("missing files are read as failures and counted as files")
            << QList<int>{-1, -1, 1, -1} << 3 << 3;
    }
    void batchesAreCutByFilesAndEntries()
    {
        QFETCH(QList<int>, files);
        QFETCH(int, fileLimit);
        QFETCH(int, taken);
        const QStringList paths = filesFor(files);
        // readNext removes what it takes from this list, so paths keeps the full order for the
        // comparison below.
        QStringList waiting = paths;
        const QList<TVPlaylistRead> reads = TVPlaylistImportBatch::readNext(waiting, fileLimit);
        // A failed QCOMPARE returns from the test, which keeps the indexing in the loop within
        // range.
        QCOMPARE(reads.size(), taken);
        QCOMPARE(waiting, paths.mid(taken));
        for (int i = 0; i < taken; ++i) {
            QCOMPARE(reads[i].ok(), files[i] >= 0);
            // Made up to the import's limit, the rest counted.
            const qsizetype entries = std::max(files[i], 0);
            // For the row with 10 entries over the limit, entries stops at the limit and
            // entriesBeyondLimit is 10. A missing file has 0 in both.
            QCOMPARE(reads[i].entries.size(), std::min(entries, TVChannelImport::playlistEntryLimit));
            QCOMPARE(reads[i].entries.size() + reads[i].entriesBeyondLimit, entries);
        }
    }

    void oneSentencePerBatch_data()
    {
        QTest::addColumn<QList<int>>("files");
        QTest::addColumn<bool>("shared"); // every file lists the same addresses
        QTest::addColumn<int>("added");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("turkish");
        QTest::addColumn<bool>("isError");

        QTest::newRow("one file says what its own import says")
            << QList<int>{3} << false << 3 << u"Imported 3 live IPTV channels."_s
            << u"3 canlı IPTV kanalı eklendi."_s << false;
        QTest::newRow("channels of several files add up")
            << QList<int>{3, 2, 1} << false << 6 << u"Imported 6 live IPTV channels."_s
            << u"6 canlı IPTV kanalı eklendi."_s << false;
        // Four entries, two addresses: duplicates are found between files of one batch, although
        // the merge starts from an empty list.
        QTest::newRow("the same list twice: the second adds nothing")
            << QList<int>{2, 2} << true << 2 << u"Imported 2 live IPTV channels (2 already in the list)."_s
            << u"2 canlı IPTV kanalı eklendi (2 kanal zaten listedeydi)."_s << false;
        // One unreadable file does not make the message an error when another file added channels.
        QTest::newRow("a file that cannot be read is named")
            << QList<int>{2, -1} << false << 2 << u"Imported 2 live IPTV channels. 1 file could not be read."_s
            << u"2 canlı IPTV kanalı eklendi. 1 dosya okunamadı."_s << false;
        QTest::newRow("and several")
            << QList<int>{-1, 1, -1} << false << 1 << u"Imported 1 live IPTV channels. 2 files could not be read."_s
            << u"1 canlı IPTV kanalı eklendi. 2 dosya okunamadı."_s << false;
        QTest::newRow("nothing readable: why, as for one file")
            << QList<int>{-1, -1} << false << 0 << u"Could not read M3U playlist file."_s
            << u"M3U dosyası okunamadı."_s << true;
    }
    void oneSentencePerBatch()
    {
        QFETCH(QList<int>, files);
        QFETCH(bool, shared);
        QFETCH(int, added);
        QFETCH(QString, english);
        QFETCH(QString, turkish);
        QFETCH(bool, isError);
        QStringList paths = filesFor(files, shared);
        const QList<TVPlaylistRead> reads = TVPlaylistImportBatch::readNext(paths);
        const TVPlaylistImportResult result = TVPlaylistImportBatch::merge({}, reads, kImportedAt);
        QCOMPARE(result.merge.added, qsizetype(added));
        // The total equals the number added only because merge is given an empty list to start
        // from.
        QCOMPARE(result.merge.channels.size(), qsizetype(added));
        QCOMPARE(result.message.en, english);
        QCOMPARE(result.message.tr, turkish);
        QCOMPARE(result.message.isError, isError);
        QCOMPARE(result.merge.firstNewChannelID.has_value(), added > 0);
        // With nothing added the optional is empty and must not be dereferenced.
        if (added > 0)
            QCOMPARE(*result.merge.firstNewChannelID, result.merge.channels.first().id);
    }
};

NIMB_TEST_GUILESS_MAIN(TestPlaylistImportBatch)
#include "tst_playlist_import_batch.moc"
