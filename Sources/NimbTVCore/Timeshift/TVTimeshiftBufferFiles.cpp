// The buffer's files: ffmpeg's argument list, the playlist reading, the
// measurement, the orphan pruning, the disk cap and the clean-up of old sessions.
// All stateless; the file operations tolerate files that ffmpeg adds or removes
// while they run.

#include "TVTimeshiftService.h"

#include "NimbPaths.h"
#include "TimeshiftLoopbackServer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

// ffmpeg fills a session folder with numbered segments and rewrites a playlist naming the current
// ones; the code here builds that command and then judges the folder by what the playlist says.
// The parsed playlist is the shared truth: its names protect segments from pruning, and its
// durations give the buffered time. A measuring pass reads the playlist first, then prunes, then
// lists the folder, then applies the size cap, so each step works on what the previous one left.
// Nothing is kept between calls.
const QString TVTimeshiftService::playlistFileName = QStringLiteral("live.m3u8");
const QString TVTimeshiftService::segmentFilePattern = QStringLiteral("seg_%06d.ts");

namespace {

bool isNetworkScheme(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace

QString TVTimeshiftService::defaultCacheRootDirectory()
{
    return NimbPaths::cacheDirectory() + QStringLiteral("/Quenvaris/NimbTV/Timeshift");
}

int TVTimeshiftService::clampedBufferMinutes(int minutes)
{
    return std::clamp(minutes, minBufferMinutes, maxBufferMinutesLimit);
}

// The playlist length that covers the wanted time, rounded up so the window is never shorter than
// asked. With 30 minutes inside the limits and 7-second segments, 1800 / 7 = 257.14 gives 258
// entries. Very short buffers still get 15.
int TVTimeshiftService::segmentListSize(int bufferMinutes, int segmentSeconds)
{
    const double seconds = double(clampedBufferMinutes(bufferMinutes)) * 60.0;
    const double entries = std::ceil(seconds / double(std::max(segmentSeconds, 2)));
    return std::max(15, int(entries));
}

// Order matters to ffmpeg: options ahead of -i govern the input, those after it the output, and
// the playlist path must come last. The 2-second floor on the segment length matches the one in
// segmentListSize; changing only one of them would make the list cover a different time than
// intended.
QStringList TVTimeshiftService::buildHLSBufferArguments(const QUrl &streamURL, const QString &playlistPath,
                                                        const QString &segmentPattern, int bufferMinutes,
                                                        int segmentSeconds)
{
    QStringList args{QStringLiteral("-y"), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                     QStringLiteral("error")};
    if (isNetworkScheme(streamURL)) {
        args << QStringLiteral("-rw_timeout") << QString::number(readWriteTimeoutMicroseconds)
             << QStringLiteral("-reconnect") << QStringLiteral("1") << QStringLiteral("-reconnect_streamed")
             << QStringLiteral("1") << QStringLiteral("-reconnect_delay_max") << QStringLiteral("5")
             << QStringLiteral("-protocol_whitelist") << QStringLiteral("http,https,tls,tcp,crypto,httpproxy")
             << QStringLiteral("-i") << QString::fromUtf8(streamURL.toEncoded());
    } else {
        // Local input: only the file protocol is allowed.
        args << QStringLiteral("-protocol_whitelist") << QStringLiteral("file") << QStringLiteral("-i")
             << (streamURL.isLocalFile() ? streamURL.toLocalFile() : streamURL.path());
    }
    // The streams are copied, not encoded, so segments can only be cut at key frames and may run
    // longer than -hls_time. delete_segments removes files that have left the playlist, keeping 5
    // of them for readers that are a little behind, and omit_endlist keeps players from taking the
    // playlist as finished.
    args << QStringLiteral("-sn") << QStringLiteral("-dn") << QStringLiteral("-c") << QStringLiteral("copy")
         << QStringLiteral("-f") << QStringLiteral("hls") << QStringLiteral("-hls_time")
         << QString::number(std::max(segmentSeconds, 2)) << QStringLiteral("-hls_list_size")
         << QString::number(segmentListSize(bufferMinutes, segmentSeconds)) << QStringLiteral("-hls_delete_threshold")
         << QStringLiteral("5") << QStringLiteral("-hls_flags")
         << QStringLiteral("delete_segments+independent_segments+omit_endlist")
         << QStringLiteral("-hls_segment_filename") << segmentPattern << playlistPath;
    return args;
}

// Pairs each #EXTINF duration with the next line that is not a tag. "#EXTINF:4.000," followed by
// "seg_000007.ts" yields that name with 4.0 seconds. Other tags between the two are passed over
// without losing the duration, and Windows line ends only produce empty pieces, which are skipped.
QList<TVTimeshiftSegment> TVTimeshiftService::parseHLSPlaylistSegments(const QString &text)
{
    static const QRegularExpression lineBreaks(QStringLiteral("[\\n\\r\\x{000B}\\x{000C}\\x{0085}\\x{2028}\\x{2029}]"));
    QList<TVTimeshiftSegment> segments;
    double pending = 0; // 0 = no usable duration pending
    const QStringList pieces = text.split(lineBreaks);
    for (const QString &raw : pieces) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1String("#EXTINF:"))) {
            const QStringList parts = line.mid(8).split(QLatin1Char(','), Qt::SkipEmptyParts);
            if (parts.isEmpty())
                continue;
            bool ok = false;
            const double value = parts.first().toDouble(&ok);
            if (ok && std::isfinite(value) && value > 0)
                pending = value;
            continue;
        }
        if (line.startsWith(QLatin1Char('#')) || pending <= 0)
            continue;
        segments.append({line, pending});
        // A duration serves one segment only: a second name without its own #EXTINF finds nothing
        // pending and is left out. Every returned segment therefore has a finite duration above
        // zero, which the clip export relies on when it divides by their sum.
        pending = 0;
    }
    return segments;
}

// Deletes segment files the playlist does not name once they have reached the grace age, and
// returns how many really went. The age test protects the segment ffmpeg is still writing, which
// is not listed until it is complete.
int TVTimeshiftService::pruneUnusedSegments(const QString &folder, const QSet<QString> &activePlaylistFilenames,
                                            double graceAgeSeconds, const QDateTime &now)
{
    QDir dir(folder);
    if (!dir.exists())
        return 0;
    int deleted = 0;
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &info : entries) {
        const QString name = info.fileName();
        if (!name.startsWith(QLatin1String("seg_")) || !name.endsWith(QLatin1String(".ts")))
            continue;
        if (activePlaylistFilenames.contains(name))
            continue;
        const QDateTime modified = info.lastModified();
        // An unknown time counts as extremely old, so such a file is deleted. A time later than
        // now gives a negative age and keeps the file for any grace of zero or more.
        const double age = modified.isValid() ? double(modified.msecsTo(now)) / 1000.0 : 1e300;
        if (age >= graceAgeSeconds && QFile::remove(info.absoluteFilePath()))
            ++deleted;
    }
    return deleted;
}

TVTimeshiftBufferMetrics TVTimeshiftService::readBufferMetrics(const QString &sessionDir,
                                                               const QString &playlistFile, bool pruneOrphans,
                                                               qint64 maxCacheBytes)
{
    QList<TVTimeshiftSegment> segments;
    QFile playlist(playlistFile);
    if (playlist.open(QIODevice::ReadOnly))
        segments = parseHLSPlaylistSegments(QString::fromUtf8(playlist.readAll()));

    QSet<QString> names;
    for (const TVTimeshiftSegment &s : segments)
        names.insert(s.filename);

    // An empty name set would make every segment look like an orphan. A playlist that is missing,
    // unreadable or still without entries therefore prunes nothing.
    if (pruneOrphans && !names.isEmpty())
        pruneUnusedSegments(sessionDir, names, orphanGraceSeconds, QDateTime::currentDateTimeUtc());

    struct Entry
    {
        QString path;
        QString name;
        qint64 size;
        QDateTime modified;
    };
    QList<Entry> files;
    qint64 total = 0;
    QDir dir(sessionDir);
    if (dir.exists()) {
        const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo &info : entries) {
            if (info.suffix() != QLatin1String("ts") || !info.exists())
                continue;
            files.append({info.absoluteFilePath(), info.fileName(), std::max<qint64>(info.size(), 0),
                          info.lastModified()});
            total += std::max<qint64>(info.size(), 0);
        }
    }

    QSet<QString> removed;
    // The size cap only acts when there are more files than the newest ones it must keep, so the
    // total can stay above the cap.
    if (pruneOrphans && maxCacheBytes > 0 && total > maxCacheBytes && files.size() > capKeepsNewestSegments) {
        // The listing came sorted by name and the sort is stable, so files with equal times stay
        // in name order, which for the zero-padded numbers is the order of writing.
        QList<Entry> byAge = files;
        std::stable_sort(byAge.begin(), byAge.end(), [](const Entry &a, const Entry &b) {
            // A missing time counts as the distant past.
            if (!a.modified.isValid())
                return b.modified.isValid();
            if (!b.modified.isValid())
                return false;
            return a.modified < b.modified;
        });
        // Cuts the newest files off the list, leaving only candidates. With a cap of 1000, four
        // files of 400 and two to be kept, the oldest goes (1200 left), then the second (800
        // left), and the loop stops.
        byAge.resize(byAge.size() - capKeepsNewestSegments);
        for (const Entry &e : std::as_const(byAge)) {
            if (total <= maxCacheBytes)
                break;
            if (QFile::remove(e.path)) {
                total = std::max<qint64>(total - e.size, 0);
                removed.insert(e.name);
            }
        }
    }

    // Only segments whose files still exist count as buffered: the cap (or
    // anything else) may have deleted entries the playlist still lists, and the
    // server leaves those out of the playlist it hands to the player.
    QSet<QString> present;
    for (const Entry &e : std::as_const(files)) {
        if (!removed.contains(e.name))
            present.insert(e.name);
    }
    double seconds = 0;
    for (const TVTimeshiftSegment &s : std::as_const(segments)) {
        if (present.contains(s.filename))
            seconds += s.durationSeconds;
    }
    return {seconds, total};
}

void TVTimeshiftService::removeStaleSessions(const QString &folder, const QSet<QString> &spared)
{
    QDir dir(folder);
    // An empty path must be refused here, because QDir reads it as the current directory, whose
    // contents would then be deleted.
    if (folder.isEmpty() || !dir.exists())
        return;
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &info : entries) {
        if (spared.contains(info.fileName()))
            continue;
        // A symbolic link to a folder is removed as a link; following it would empty a folder
        // outside the cache.
        if (info.isDir() && !info.isSymLink())
            QDir(info.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(info.absoluteFilePath());
    }
}

// Forwards to the loopback server, so the clip export accepts exactly the segment names the server
// does.
bool TVTimeshiftService::isValidTimeshiftFilename(const QString &name)
{
    return TimeshiftLoopbackServer::isValidTimeshiftFilename(name);
}
