/*
 * Checks on real files how recordings are titled, where they are stored, which ones are listed and
 * how they move to the Trash and back. Before each test row init() makes a new folder under HOME,
 * and cleanup() removes it together with the whole Trash, so no row sees what another left behind.
 * Small helpers write, read and date the files, and the tests compare the service's answers with
 * the state of the disk. The Trash tests pass the address returned by moveRecordingToTrash on to
 * restoreRecordingFromTrash. HOME, XDG_DATA_HOME and XDG_CONFIG_HOME must point to places meant
 * for tests, because files below them are deleted.
 */
#include "TVRecordedFile.h"
#include "TVRecorderError.h"
#include "TVRecorderService.h"

#include "NimbTestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Replaces whatever the file held. The data is on its way to the file system when the function
// returns, as the QFile closes in its destructor. A failed check ends only this helper: Qt Test
// records the failure, but the calling test runs on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A file that cannot be opened reads as empty, just like an empty one, so callers compare against
// non-empty content.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void setModified(const QString &path, const QDateTime &when)
{
    // ReadWrite opens without truncating, where WriteOnly alone would empty the file whose date is
    // being set. setFileTime needs the file to be open.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
}

QString trashRoot()
{
    return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash");
}

// The record is named after the item's name inside the Trash, which can differ from the original
// when that name was taken: files/clip.mp4 belongs to info/clip.mp4.trashinfo.
QString trashInfoFor(const QString &trashedPath)
{
    return trashRoot() + QStringLiteral("/info/") + QFileInfo(trashedPath).fileName() + QStringLiteral(".trashinfo");
}

// Keeps the order of the list, so comparing the names also checks the sorting.
QStringList fileNames(const QList<TVRecordedFile> &files)
{
    QStringList names;
    for (const TVRecordedFile &file : files)
        names << file.fileName;
    return names;
}

} // namespace

class TestRecordingsFolder : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void prettyTitle_data();
    void prettyTitle();
    void recordFromFile_data();
    void recordFromFile();

    void defaultFolderFollowsTheVideosDirectory();
    void resolveOutputDirectory_data();
    void resolveOutputDirectory();

    void listingKeepsOnlyRecordings();
    void listingSurvivesOddEntries();
    void listingIsNewestModificationFirst();
    void unreadableFolderListsEmpty_data();
    void unreadableFolderListsEmpty();

    void trashAndRestoreRoundTrip();
    void restoreRecreatesDeletedFolder();
    void restoreNeverReplacesAFile();
    void restoreOfAVanishedTrashEntryFails();
    void trashOfAMissingFileFails();
    void restoreAcrossFileSystems();

private:
    // A pointer, because one test object serves all rows while the directory has to be deleted and
    // made anew between them.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_folder;
};

void TestRecordingsFolder::init()
{
    // Under HOME, so the recording and the home Trash share a file system as
    // they do for a real user.
    m_dir = std::make_unique<QTemporaryDir>(QDir::homePath() + QStringLiteral("/rec-XXXXXX"));
    QVERIFY(m_dir->isValid());
    // The space in the folder name makes every path in these tests contain one. The folder itself
    // is created here because the helpers that write files do not create directories.
    m_folder = m_dir->path() + QStringLiteral("/NimbTV Recordings");
    QVERIFY(QDir().mkpath(m_folder));
}

// Runs after failed tests too. Destroying the QTemporaryDir deletes the folder; the Trash lies
// outside it and has to be removed separately. A Trash that was never created is no problem for
// removeRecursively().
void TestRecordingsFolder::cleanup()
{
    m_dir.reset();
    QDir(trashRoot()).removeRecursively();
}

// The stamp is the last 16 characters: a hyphen, then 15 that are digits or hyphens, as in
// "-20240131-235959" (1 + 8 + 1 + 6). It is cut off and the rest trimmed, but only if something
// readable remains; otherwise the name is returned unchanged.
void TestRecordingsFolder::prettyTitle_data()
{
    QTest::addColumn<QString>("baseName");
    QTest::addColumn<QString>("title");

    QTest::newRow("recorder stamp") << "News 24-20240131-235959" << "News 24";
    QTest::newRow("Turkish channel") << "Çağrı TV-20240131-235959" << "Çağrı TV";
    QTest::newRow("space before stamp trimmed") << "News 24 -20240131-235959" << "News 24";
    QTest::newRow("one character before stamp") << "A-20240131-235959" << "A";
    QTest::newRow("emoji stem") << "📺 TV-20240131-235959" << "📺 TV";
    // Arabic-Indic digits count as digits, so the test is for Unicode digits and not just 0 to 9.
    QTest::newRow("digits of another script") << "قناة-٢٠٢٤٠١٣١-٢٣٥٩٥٩" << "قناة";
    // "-2024-01-31-1200" is also 16 characters of digits and hyphens, so it is cut although the
    // recorder's stamp groups them differently. The positions of the inner hyphens are not
    // checked.
    QTest::newRow("hyphens anywhere in the stamp") << "Match-2024-01-31-1200" << "Match";
    // Cutting the stamp would leave a blank title. The whole name is kept instead, with its
    // leading spaces.
    QTest::newRow("only spaces before stamp") << "   -20240131-235959" << "   -20240131-235959";
    QTest::newRow("stamp alone, 16 characters") << "-20240131-235959" << "-20240131-235959";
    // The T is neither a digit nor a hyphen, so this is not taken for a stamp. In the next row the
    // 16 characters start with an underscore, which fails the same way.
    QTest::newRow("letter T in stamp") << "News-20240131T235959" << "News-20240131T235959";
    QTest::newRow("no hyphen where the stamp starts") << "News_20240131-235959" << "News_20240131-235959";
    QTest::newRow("too short") << "A-2024" << "A-2024";
    QTest::newRow("plain name") << "Evening film" << "Evening film";
    QTest::newRow("empty") << "" << "";
}

void TestRecordingsFolder::prettyTitle()
{
    QFETCH(QString, baseName);
    QFETCH(QString, title);
    QCOMPARE(TVRecordedFile::prettyTitle(baseName), title);
}

void TestRecordingsFolder::recordFromFile_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<qint64>("expectedSize");

    QTest::newRow("recording") << "/v/News 24-20240131-235959.mkv" << qint64(5000)
                               << "News 24-20240131-235959.mkv" << "News 24" << "MKV" << qint64(5000);
    // Only the last dot separates the extension; the earlier ones, and ".2024" with them, stay in
    // the title.
    QTest::newRow("dots in the name") << "/v/Match.Day.2024.mp4" << qint64(1) << "Match.Day.2024.mp4"
                                      << "Match.Day.2024" << "MP4" << qint64(1);
    // A size below zero is stored as 0.
    QTest::newRow("negative size") << "/v/clip.ts" << qint64(-7) << "clip.ts" << "clip" << "TS" << qint64(0);
}

void TestRecordingsFolder::recordFromFile()
{
    QFETCH(QString, path);
    QFETCH(qint64, size);
    QFETCH(QString, fileName);
    QFETCH(QString, title);
    QFETCH(QString, extension);
    QFETCH(qint64, expectedSize);

    const QDateTime when(QDate(2024, 1, 31), QTime(23, 59, 59), Qt::UTC);
    // None of these paths is created here, so size and date have to come from the arguments and
    // the names from the address alone.
    const TVRecordedFile file(QUrl::fromLocalFile(path), size, when);
    QCOMPARE(file.id, path);
    QCOMPARE(file.url, QUrl::fromLocalFile(path));
    QCOMPARE(file.fileName, fileName);
    QCOMPARE(file.displayTitle, title);
    QCOMPARE(file.fileExtension, extension);
    QCOMPARE(file.fileSizeBytes, expectedSize);
    QCOMPARE(file.createdAt, when);
}

void TestRecordingsFolder::defaultFolderFollowsTheVideosDirectory()
{
    const QString userDirs = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/user-dirs.dirs");
    // Without this file Qt falls back to ~/Videos, the case checked first; a leftover file would
    // hide it.
    QFile::remove(userDirs);
    QCOMPARE(TVRecorderService::defaultRecordingsDirectory().toLocalFile(),
             QDir::homePath() + QStringLiteral("/Videos/NimbTV Recordings"));

    // A desktop in Turkish keeps its videos in a folder of another name.
    writeFile(userDirs, "XDG_VIDEOS_DIR=\"$HOME/Filmler\"\n");
    // $HOME is written to the file literally and expanded when it is read. The second call has to
    // notice the new file within the same process, so the folder must not be remembered from the
    // first.
    const QString expected = QDir::homePath() + QStringLiteral("/Filmler/NimbTV Recordings");
    QCOMPARE(TVRecorderService::defaultRecordingsDirectory().toLocalFile(), expected);
    QVERIFY2(!QFileInfo::exists(expected), "the default folder is made by the recorder, not here");
    // Removed so that later tests get the ~/Videos fallback again.
    QFile::remove(userDirs);
}

// No value and a value of nothing but white space both mean the default folder. Other text is only
// trimmed: "~" is not expanded, and a folder that does not exist is accepted, with no fallback to
// the default.
void TestRecordingsFolder::resolveOutputDirectory_data()
{
    QTest::addColumn<std::optional<QString>>("custom");
    QTest::addColumn<QString>("expected"); // empty: the default folder

    QTest::newRow("none") << std::optional<QString>() << QString();
    QTest::newRow("blank") << std::optional<QString>(QStringLiteral("   ")) << QString();
    QTest::newRow("line breaks only") << std::optional<QString>(QStringLiteral("\n\t ")) << QString();
    QTest::newRow("trimmed") << std::optional<QString>(QStringLiteral("  /media/tv/Rec  ")) << "/media/tv/Rec";
    QTest::newRow("tilde kept") << std::optional<QString>(QStringLiteral("~/Rec")) << "~/Rec";
    QTest::newRow("missing folder kept") << std::optional<QString>(QStringLiteral("/no/such/folder"))
                                         << "/no/such/folder";
}

void TestRecordingsFolder::resolveOutputDirectory()
{
    QFETCH(std::optional<QString>, custom);
    QFETCH(QString, expected);
    const QUrl resolved = TVRecorderService::resolveOutputDirectory(custom);
    // The default is asked for here and not written into the table, as it depends on the HOME of
    // the run.
    if (expected.isEmpty())
        QCOMPARE(resolved, TVRecorderService::defaultRecordingsDirectory());
    else
        QCOMPARE(resolved.toLocalFile(), expected);
}

// Left out are the unfinished .part file, the foreign extension, the empty file and the hidden
// one. The extension is matched without regard to case, so b.MKV is listed.
void TestRecordingsFolder::listingKeepsOnlyRecordings()
{
    writeFile(m_folder + "/a.mp4", "ab");
    writeFile(m_folder + "/b.MKV", "0123456789");
    writeFile(m_folder + "/c.mp4.part", "still being written");
    writeFile(m_folder + "/d.txt", "notes");
    writeFile(m_folder + "/e.mp4", "");
    writeFile(m_folder + "/.f.mp4", "hidden");
    writeFile(m_folder + "/Gece Haberleri-20240131-235959.mov", "xyz");
    // The dates are set explicitly, 60 seconds apart, so the order does not depend on how fast the
    // files were written or how finely the file system stores times.
    const QDateTime base = QDateTime::currentDateTimeUtc().addSecs(-600);
    setModified(m_folder + "/a.mp4", base);
    setModified(m_folder + "/b.MKV", base.addSecs(60));
    setModified(m_folder + "/Gece Haberleri-20240131-235959.mov", base.addSecs(120));

    const QList<TVRecordedFile> files = TVRecorderService::scanRecordings(QUrl::fromLocalFile(m_folder));
    QCOMPARE(fileNames(files),
             QStringList({"Gece Haberleri-20240131-235959.mov", "b.MKV", "a.mp4"}));

    QCOMPARE(files[0].displayTitle, QStringLiteral("Gece Haberleri"));
    QCOMPARE(files[0].fileExtension, QStringLiteral("MOV"));
    QCOMPARE(files[1].fileExtension, QStringLiteral("MKV"));
    QCOMPARE(files[1].fileSizeBytes, qint64(10));
    QCOMPARE(files[2].fileSizeBytes, qint64(2));
    QCOMPARE(files[2].id, m_folder + "/a.mp4");
    // Compared in whole seconds, since a file system may not keep the full fraction.
    QCOMPARE(files[2].createdAt.toSecsSinceEpoch(), base.toSecsSinceEpoch());
}

void TestRecordingsFolder::listingSurvivesOddEntries()
{
    writeFile(m_folder + "/real.mp4", "video bytes");
    QVERIFY(QDir().mkpath(m_folder + "/folder.mp4"));
    writeFile(m_folder + "/folder.mp4/inner.mp4", "not listed: subfolders are not entered");
    // Opening a pipe for reading blocks until someone writes to it, so a scan that opened every
    // entry with a fitting name would hang here.
    QCOMPARE(::mkfifo(QFile::encodeName(m_folder + "/pipe.ts").constData(), 0600), 0);
    // The link leads to a real recording and its name has a fitting extension, yet it must not be
    // listed; otherwise real.mp4 would appear twice. The second link has no target at all.
    QVERIFY(QFile::link(m_folder + "/real.mp4", m_folder + "/link.mov"));
    QVERIFY(QFile::link(m_folder + "/nowhere.mp4", m_folder + "/dangling.mkv"));
    // A name that is not valid UTF-8.
    const QByteArray rawName = QFile::encodeName(m_folder) + "/\xff\xfe broken.mp4";
    // Made with the POSIX call because these bytes are not valid UTF-8 and might not survive the
    // way through a QString.
    const int fd = ::open(rawName.constData(), O_CREAT | O_WRONLY, 0600);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, "abc", 3), ssize_t(3));
    ::close(fd);
    // Deleted by its raw bytes for the same reason: the directory's own clean-up works with
    // decoded names and might miss it. The guard runs on every way out, including a failed check
    // below.
    const auto removeRaw = qScopeGuard([rawName] { ::unlink(rawName.constData()); });
    // A name without a dot has no extension, and that includes one that consists of nothing but
    // "mp4".
    writeFile(m_folder + "/noextension", "data");
    writeFile(m_folder + "/mp4", "data");

    const QList<TVRecordedFile> files = TVRecorderService::scanRecordings(QUrl::fromLocalFile(m_folder));
    const QStringList names = fileNames(files);
    QVERIFY2(names.contains(QStringLiteral("real.mp4")), qPrintable(names.join(", ")));
    // real.mp4 is required, while the undecodable name may or may not be listed. What counts is
    // that the scan gets past it and reports nothing else.
    for (const QString &name : names) {
        QVERIFY2(name == QLatin1String("real.mp4") || name.endsWith(QLatin1String(" broken.mp4")),
                 qPrintable(QStringLiteral("unexpected entry: ") + name));
    }
}

void TestRecordingsFolder::listingIsNewestModificationFirst()
{
    // "first" is created first (older birth) but modified last.
    writeFile(m_folder + "/first.mp4", "1111");
    // The pauses give the files clearly different creation times, so sorting by creation would
    // produce another order than the expected one.
    QTest::qWait(20);
    writeFile(m_folder + "/second.mp4", "2222");
    QTest::qWait(20);
    writeFile(m_folder + "/third.mp4", "3333");
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Resulting order: first at +10 s, third at -60 s, second at -3600 s. By creation, newest
    // first, it would be third, second, first.
    setModified(m_folder + "/first.mp4", now.addSecs(10));
    setModified(m_folder + "/second.mp4", now.addSecs(-3600));
    setModified(m_folder + "/third.mp4", now.addSecs(-60));

    const QList<TVRecordedFile> files = TVRecorderService::scanRecordings(QUrl::fromLocalFile(m_folder));
    QCOMPARE(fileNames(files), QStringList({"first.mp4", "third.mp4", "second.mp4"}));
}

void TestRecordingsFolder::unreadableFolderListsEmpty_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing folder") << "missing";
    QTest::newRow("a file, not a folder") << "file";
    QTest::newRow("not a local address") << "remote";
}

void TestRecordingsFolder::unreadableFolderListsEmpty()
{
    QFETCH(QString, kind);
    // The folder does contain a recording, so an empty list comes from the address being refused
    // and not from there being nothing to find.
    writeFile(m_folder + "/a.mp4", "ab");
    QUrl folder;
    // The remote address carries the real folder as its path. A scan that ignored the scheme and
    // used only the path would find a.mp4.
    if (kind == QLatin1String("missing"))
        folder = QUrl::fromLocalFile(m_folder + "/gone");
    else if (kind == QLatin1String("file"))
        folder = QUrl::fromLocalFile(m_folder + "/a.mp4");
    else
        folder = QUrl(QStringLiteral("http://127.0.0.1/") + m_folder);
    QVERIFY(TVRecorderService::scanRecordings(folder).isEmpty());
}

void TestRecordingsFolder::trashAndRestoreRoundTrip()
{
    const QString path = m_folder + "/News 24-20240131-235959.mp4";
    writeFile(path, "recorded broadcast");
    // Two days back, so a date renewed on the way to the Trash or back would show at the end.
    const QDateTime modified = QDateTime::currentDateTimeUtc().addDays(-2);
    setModified(path, modified);

    // The returned address is the only reliable way to the trashed file, as the Trash may choose
    // another name for it.
    const std::optional<QUrl> inTrash = TVRecorderService::moveRecordingToTrash(QUrl::fromLocalFile(path));
    QVERIFY(inTrash.has_value());
    const QString trashedPath = inTrash->toLocalFile();
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY2(trashedPath.startsWith(trashRoot() + "/files/"), qPrintable(trashedPath));
    QCOMPARE(readFile(trashedPath), QByteArray("recorded broadcast"));
    // Without its record a desktop's Trash could not show where the file came from. The restore
    // has to remove the record along with the file, which is checked further down.
    QVERIFY(QFileInfo::exists(trashInfoFor(trashedPath)));
    QVERIFY(TVRecorderService::scanRecordings(QUrl::fromLocalFile(m_folder)).isEmpty());

    TVRecorderService::restoreRecordingFromTrash(*inTrash, QUrl::fromLocalFile(path));
    QCOMPARE(readFile(path), QByteArray("recorded broadcast"));
    QVERIFY(!QFileInfo::exists(trashedPath));
    QVERIFY2(!QFileInfo::exists(trashInfoFor(trashedPath)), "the Trash still lists the restored file");

    const QList<TVRecordedFile> files = TVRecorderService::scanRecordings(QUrl::fromLocalFile(m_folder));
    QCOMPARE(files.size(), 1);
    QCOMPARE(files[0].displayTitle, QStringLiteral("News 24"));
    QCOMPARE(files[0].createdAt.toSecsSinceEpoch(), modified.toSecsSinceEpoch());
}

void TestRecordingsFolder::restoreRecreatesDeletedFolder()
{
    const QString path = m_folder + "/clip.mkv";
    writeFile(path, "clip");
    const std::optional<QUrl> inTrash = TVRecorderService::moveRecordingToTrash(QUrl::fromLocalFile(path));
    QVERIFY(inTrash.has_value());
    QVERIFY(QDir(m_folder).removeRecursively());
    // The parent goes as well, so the restore has to create two levels of folders and not just the
    // last one.
    QVERIFY(QDir(m_dir->path()).removeRecursively());

    TVRecorderService::restoreRecordingFromTrash(*inTrash, QUrl::fromLocalFile(path));
    QCOMPARE(readFile(path), QByteArray("clip"));
}

void TestRecordingsFolder::restoreNeverReplacesAFile()
{
    const QString path = m_folder + "/clip.mp4";
    writeFile(path, "the trashed recording");
    const std::optional<QUrl> inTrash = TVRecorderService::moveRecordingToTrash(QUrl::fromLocalFile(path));
    QVERIFY(inTrash.has_value());
    // Takes the old name while the first recording is in the Trash, so the restore finds its
    // destination occupied.
    writeFile(path, "a newer recording under the same name");

    try {
        TVRecorderService::restoreRecordingFromTrash(*inTrash, QUrl::fromLocalFile(path));
        // Reached only if nothing was thrown; QFAIL then ends the test.
        QFAIL("restoring onto an existing file must fail");
    } catch (const TVRecordingSystemError &error) {
        QCOMPARE(error.kind(), TVRecordingSystemError::Kind::fileSystem);
        QCOMPARE(error.path(), path);
        // The detail has to be the system's text for "file exists", which shows that the restore
        // failed because of the taken name and not for some other reason.
        QCOMPARE(error.detail(), QString::fromLocal8Bit(std::strerror(EEXIST)));
        QVERIFY(!error.description(NimbLanguage::en).isEmpty());
        QVERIFY(!error.description(NimbLanguage::tr).isEmpty());
    }
    // After the refusal both recordings must still have their own content, one in the folder and
    // one in the Trash.
    QCOMPARE(readFile(path), QByteArray("a newer recording under the same name"));
    QCOMPARE(readFile(inTrash->toLocalFile()), QByteArray("the trashed recording"));
    QVERIFY2(QFileInfo::exists(trashInfoFor(inTrash->toLocalFile())), "a failed restore must keep the Trash record");
}

void TestRecordingsFolder::restoreOfAVanishedTrashEntryFails()
{
    const QString path = m_folder + "/clip.ts";
    writeFile(path, "clip");
    const std::optional<QUrl> inTrash = TVRecorderService::moveRecordingToTrash(QUrl::fromLocalFile(path));
    QVERIFY(inTrash.has_value());
    // Only the file goes; its .trashinfo record stays, so the restore meets a record without
    // content.
    QVERIFY(QFile::remove(inTrash->toLocalFile())); // the user emptied the Trash

    QVERIFY_THROWS_EXCEPTION(TVRecordingSystemError,
                             TVRecorderService::restoreRecordingFromTrash(*inTrash, QUrl::fromLocalFile(path)));
    // A failed restore must not leave an empty or partial file under the recording's name.
    QVERIFY(!QFileInfo::exists(path));
}

void TestRecordingsFolder::trashOfAMissingFileFails()
{
    const QString path = m_folder + "/never-recorded.mp4";
    try {
        TVRecorderService::moveRecordingToTrash(QUrl::fromLocalFile(path));
        QFAIL("trashing a missing file must fail");
    } catch (const TVRecordingSystemError &error) {
        QCOMPARE(error.kind(), TVRecordingSystemError::Kind::fileSystem);
        QCOMPARE(error.path(), path);
    }
    // A record is customarily written before the file is moved, so a failed move could leave one
    // pointing at nothing. cleanup() emptied the Trash earlier, so anything found here would come
    // from this call.
    QVERIFY(!QDir(trashRoot() + "/info").exists() || QDir(trashRoot() + "/info").isEmpty());
}

void TestRecordingsFolder::restoreAcrossFileSystems()
{
    // A Trash on another file system than the destination (a recording kept on
    // an external drive is trashed into that drive's own Trash): the plain
    // rename fails there and the file must be copied, still without replacing
    // anything.
    const QString otherMount = QStringLiteral("/dev/shm");
    struct stat home {}, other {};
    // Equal st_dev values mean one file system, where a plain rename succeeds and the copying
    // would never run. The test is then skipped, as it is when either path cannot be examined.
    if (::stat(QFile::encodeName(m_folder).constData(), &home) != 0
        || ::stat(QFile::encodeName(otherMount).constData(), &other) != 0 || home.st_dev == other.st_dev)
        NIMB_SKIP_MISSING("needs /dev/shm on a file system of its own");

    QTemporaryDir drive(otherMount + QStringLiteral("/nimbtrash-XXXXXX"));
    QVERIFY(drive.isValid());
    // A drive's own Trash lies at its top as .Trash-<user id>, with the same files and info
    // folders as the home Trash. The record therefore has to be found next to the given file and
    // not below XDG_DATA_HOME.
    const QString trashFiles = drive.path() + "/.Trash-0/files";
    const QString trashInfo = drive.path() + "/.Trash-0/info";
    QVERIFY(QDir().mkpath(trashFiles));
    QVERIFY(QDir().mkpath(trashInfo));
    // 3145745 bytes: big enough to need several rounds in a copy with an ordinary buffer, and the
    // extra 17 make the last piece a short one.
    const QByteArray payload(3 * 1024 * 1024 + 17, 'v');
    writeFile(trashFiles + "/match.mkv", payload);
    // Path is relative here, as usual for a Trash on a drive. The file goes to the destination
    // passed by the caller, which lies on another file system than this path.
    writeFile(trashInfo + "/match.mkv.trashinfo",
              "[Trash Info]\nPath=match.mkv\nDeletionDate=2024-01-31T23:59:59\n");
    // A copy gets the current time unless the old one is set again; five days make the difference
    // plain.
    const QDateTime modified = QDateTime::currentDateTimeUtc().addDays(-5);
    setModified(trashFiles + "/match.mkv", modified);

    // Taken name first: nothing moves.
    const QString destination = m_folder + "/match.mkv";
    writeFile(destination, "someone else's file");
    QVERIFY_THROWS_EXCEPTION(TVRecordingSystemError,
                             TVRecorderService::restoreRecordingFromTrash(QUrl::fromLocalFile(trashFiles + "/match.mkv"),
                                                                          QUrl::fromLocalFile(destination)));
    QCOMPARE(readFile(destination), QByteArray("someone else's file"));
    QCOMPARE(readFile(trashFiles + "/match.mkv"), payload);
    // Hidden entries are included because a temporary copy could well have a name starting with a
    // dot.
    QCOMPARE(QDir(m_folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"match.mkv"}); // no temporary copy left behind

    // Frees the name, so the same call can now succeed with the Trash entry that the refused
    // attempt left in place.
    QVERIFY(QFile::remove(destination));
    TVRecorderService::restoreRecordingFromTrash(QUrl::fromLocalFile(trashFiles + "/match.mkv"),
                                                 QUrl::fromLocalFile(destination));
    QCOMPARE(readFile(destination), payload);
    // The copy has to end up as a move: once the content is at its destination, both the trashed
    // file and its record are gone.
    QVERIFY(!QFileInfo::exists(trashFiles + "/match.mkv"));
    QVERIFY(!QFileInfo::exists(trashInfo + "/match.mkv.trashinfo"));
    QCOMPARE(QFileInfo(destination).lastModified().toUTC().toSecsSinceEpoch(), modified.toSecsSinceEpoch());
    QCOMPARE(QDir(m_folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"match.mkv"});
}

NIMB_TEST_GUILESS_MAIN(TestRecordingsFolder)
#include "tst_recordings_folder.moc"
