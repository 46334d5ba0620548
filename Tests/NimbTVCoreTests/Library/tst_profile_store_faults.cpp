// The library store against real failures: a full file system, I/O errors
// injected into a real writer process, writers killed mid-write, two writer
// processes on one library, and an unreadable library on a read-only mount.
// Mounting and tracing need root; the tests skip, saying why, when they cannot
// set their fault up.

#include "NimbTestMain.h"
#include "NimbTimeGuard.h"
#include "TVProfileStore.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <cerrno>
#include <chrono>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// The build must define LIBRARY_WRITER_HELPER as a string literal, the path of the program that
// the tests run as the separate writer process.
const QString helperPath = QStringLiteral(LIBRARY_WRITER_HELPER);

// A file that is missing or cannot be opened gives the same empty result as an empty one.
// Comparing with bytes saved earlier therefore also fails if the library has vanished.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Channel ids are random, so two calls with the same arguments give snapshots that differ. A test
// that compares a loaded library with a saved one has to keep the snapshot it saved.
TVLibrarySnapshot library(const QString &name, int channels)
{
    TVLibrarySnapshot s = TVLibrarySnapshot::cleanDefault();
    s.profiles[0].name = name;
    for (int i = 0; i < channels; ++i) {
        TVChannel::Fields f;
        f.id = QUuid::createUuid();
        f.name = QStringLiteral("%1 %2").arg(name).arg(i);
        f.queryOrURL = QStringLiteral("https://tv.example.invalid/%1/%2.m3u8").arg(name).arg(i);
        s.profiles[0].channels << TVChannel::make(f);
    }
    s.profiles[0] = TVProfile::make(s.profiles[0]);
    return s;
}

QStringList temporaryFiles(const QString &folder)
{
    // The names start with a dot, which QDir leaves out of a listing unless QDir::Hidden is given.
    // Without that flag the list would be empty and the checks for leftovers would pass whatever
    // the store did.
    return QDir(folder).entryList({QStringLiteral(".library.json.tmp-*")}, QDir::Files | QDir::Hidden);
}

// A small tmpfs mounted on a folder of ours for the life of the object.
class SmallMount
{
public:
    // Makes the folder if needed and mounts over it. A failed mount does not throw; the caller has
    // to ask mounted() before using the folder, or it would be working on the ordinary disk.
    explicit SmallMount(const QString &folder, const char *options = "size=64k,mode=0700") : m_folder(folder)
    {
        QDir().mkpath(folder);
        m_mounted = ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options) == 0;
        if (!m_mounted)
            m_error = QString::fromLocal8Bit(strerror(errno));
    }
    ~SmallMount()
    {
        // MNT_DETACH takes the mount out of the tree at once even if a file on it is still open,
        // so the temporary directory above it can be removed afterwards.
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    const QString &error() const { return m_error; }
    // Switches the mounted file system between read-only and writable with its files kept. For
    // MS_REMOUNT the kernel ignores source and type, hence the null pointers. Going read-only
    // fails while a file on the mount is open for writing.
    bool remount(bool readOnly)
    {
        const unsigned long flags = MS_REMOUNT | (readOnly ? MS_RDONLY : 0);
        return ::mount(nullptr, QFile::encodeName(m_folder).constData(), nullptr, flags, nullptr) == 0;
    }

private:
    QString m_folder;
    bool m_mounted = false;
    QString m_error;
};

// Fills the file system holding `folder` with one file until it is full.
bool fill(const QString &file)
{
    // The descriptor is used unbuffered, so a full disk shows up in the very write() that meets it
    // and not later at a flush or close.
    const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return false;
    const QByteArray block(4096, 'x');
    bool full = false;
    // The cap of 100000 blocks, about 400 MB, ends the loop on a file system too large to fill,
    // and the function then returns false. A 64 KiB tmpfs has room for at most sixteen such
    // blocks. A short write counts as success here, and the next round meets the error.
    for (int i = 0; i < 100000 && !full; ++i) {
        if (::write(fd, block.constData(), size_t(block.size())) < 0)
            full = errno == ENOSPC;
    }
    // Then byte by byte, so not even a small tail is left.
    for (int i = 0; i < 4096; ++i) {
        if (::write(fd, "x", 1) < 0)
            break;
    }
    ::close(fd);
    // True means that a block write was refused with ENOSPC. Another error, or reaching the cap,
    // gives false, so a test does not go on with a disk that is not full.
    return full;
}

// Throws away the events queued so far without waiting for new ones. The zero timeout makes poll()
// return at once, and it has to come before read(), because the watch is a blocking descriptor and
// read() on an empty queue would hang.
void drainEvents(int watch)
{
    char buffer[4096];
    pollfd p{watch, POLLIN, 0};
    while (::poll(&p, 1, 0) > 0 && ::read(watch, buffer, sizeof buffer) > 0) {
    }
}

// Blocks until a file named like the store's temporary files is created.
bool waitForTemporaryFile(int watch)
{
    // The buffer is read through inotify_event pointers below, so it needs that type's alignment,
    // which a plain char array does not promise.
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        pollfd p{watch, POLLIN, 0};
        // The 20 seconds apply to each wait, not to the whole call: an event for another file
        // starts them anew. A timeout or a poll error ends the wait with false.
        if (::poll(&p, 1, 20000) <= 0)
            return false;
        const ssize_t n = ::read(watch, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        // One read() can return several events packed one after another, so the whole buffer is
        // walked before polling again.
        for (ssize_t at = 0; at < n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            if (event->len > 0 && QByteArray(event->name).startsWith(".library.json.tmp-"))
                return true;
            // The name after the fixed header is padded with null bytes, and len counts the
            // padding. With a 16-byte header and a len of 32, the next event starts 48 bytes
            // further on.
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
}

} // namespace

// Qt Test runs init() and cleanup() around each test function and around each data row, so every
// case starts in a new, empty temporary directory and no library or lock file is carried from one
// to the next.
class TestProfileStoreFaults : public QObject
{
    Q_OBJECT

    QTemporaryDir *m_dir = nullptr;

    // Root alone does not promise that a mount works, for instance inside a container, so the
    // mounting tests also check mounted() after this.
    bool requireRoot()
    {
        return ::geteuid() == 0;
    }

private slots:
    void init()
    {
        m_dir = new QTemporaryDir;
        QVERIFY(m_dir->isValid());
    }

    void cleanup()
    {
        delete m_dir;
        m_dir = nullptr;
    }

    void fullDiskKeepsTheOldLibraryAndRecovers()
    {
        if (!requireRoot())
            NIMB_SKIP_MISSING("mounting a small tmpfs needs root");
        const QString folder = m_dir->filePath("small");
        // Declared before the store, so it is destroyed after it: the store is gone before its
        // file system is unmounted, and cleanup() removes the directory last.
        SmallMount mount(folder);
        if (!mount.mounted())
            NIMB_SKIP_MISSING(qPrintable("cannot mount a tmpfs here: " + mount.error()));
        const QString path = folder + "/library.json";

        TVProfileStore store(path);
        // The first save needs free space, so it has to come before fill(). It gives the old file
        // that the failed saves must leave alone.
        QVERIFY(store.flushSync(library("old", 2)));
        const QByteArray before = readAll(path);
        QList<NimbFileWriteError> failures;
        // With this object as context, a signal emitted on another thread is queued to the test's
        // own thread. The list is then filled while QTRY_COMPARE runs the event loop, with no lock
        // needed.
        connect(&store, &TVProfileStore::writeFailed, this, [&](const NimbFileWriteError &e) { failures << e; });

        QVERIFY(fill(folder + "/filler"));
        const TVLibrarySnapshot bigger = library("new", 20);
        QVERIFY(!store.flushSync(bigger));
        QVERIFY(store.lastWriteError());
        QCOMPARE(store.lastWriteError()->step, NimbFileWriteError::Step::write);
        QCOMPARE(store.lastWriteError()->errorNumber, ENOSPC);
        QCOMPARE(store.lastWriteError()->description(NimbLanguage::en),
                 QStringLiteral("The library could not be saved: the disk is full."));
        // The old file must be the same byte for byte, and the half-written temporary file must be
        // gone, since on a full disk it would hold space that the next attempt needs.
        QCOMPARE(readAll(path), before);
        QCOMPARE(temporaryFiles(folder), QStringList());

        store.saveAsync(bigger, 0); // the writer thread meets the same full disk
        // Two failures are expected: one from the flushSync() above and one from this asynchronous
        // save.
        QTRY_COMPARE_WITH_TIMEOUT(failures.size(), 2, 3000);
        QCOMPARE(readAll(path), before);
        // The failed save must not roll back what is in memory: the store still holds the new
        // library, while the disk holds the old one.
        QCOMPARE(store.currentSnapshot(), bigger);

        QVERIFY(QFile::remove(folder + "/filler"));
        // The same snapshot is handed over again although the store already holds it. It has to be
        // written all the same, because it has not reached the disk yet.
        store.saveAsync(bigger, 0);
        // The count covers successful writes: the first save of the old library and this one make
        // two, and the two failures between them add nothing.
        QTRY_VERIFY_WITH_TIMEOUT(store.completedWriteCount() == 2, 3000);
        QVERIFY(!store.lastWriteError());
        QCOMPARE(*TVProfileStore::loadFromDisk(path).snapshot, bigger);
        QCOMPARE(temporaryFiles(folder), QStringList());
    }

    void injectedErrorsLeaveTheOldFile_data()
    {
        QTest::addColumn<QString>("syscall");
        QTest::addColumn<QString>("injection");
        // The step the helper is expected to print; empty means that the save must succeed in
        // spite of the injected error.
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("replaced"); // the failure came after the rename

        QTest::newRow("first write EIO") << "write" << "write:error=EIO:when=1" << "write" << false;
        QTest::newRow("second write ENOSPC") << "write" << "write:error=ENOSPC:when=2" << "write" << false;
        QTest::newRow("last write EDQUOT") << "write" << "write:error=EDQUOT:when=3" << "write" << false;
        // An interrupted write is no failure: the helper must report no step and the new library
        // must be in place.
        QTest::newRow("write EINTR is retried") << "write" << "write:error=EINTR:when=2" << "" << true;
        QTest::newRow("fsync EIO") << "fsync" << "fsync:error=EIO:when=1" << "sync" << false;
        QTest::newRow("rename EIO") << "rename" << "rename:error=EIO:when=1" << "rename" << false;
        QTest::newRow("rename EXDEV") << "rename" << "rename:error=EXDEV:when=1" << "rename" << false;
        // The first fsync is for the file and the second for its folder, after the rename. The
        // save is reported as failed, yet the new library is already the one under the real name.
        QTest::newRow("folder fsync EIO") << "fsync" << "fsync:error=EIO:when=2" << "syncFolder" << true;
    }

    void injectedErrorsLeaveTheOldFile()
    {
        if (!requireRoot())
            NIMB_SKIP_MISSING("tracing a child with strace needs root (or ptrace rights)");
        const QString strace = QStandardPaths::findExecutable("strace");
        if (strace.isEmpty())
            NIMB_SKIP_MISSING("strace is not installed (sudo apt install strace)");
        QFETCH(QString, syscall);
        QFETCH(QString, injection);
        QFETCH(QString, step);
        QFETCH(bool, replaced);

        const QString folder = m_dir->filePath("lib");
        const QString path = folder + "/library.json";
        // writeAtomically returns the error, if there was one, so the negation means success. It
        // also has to make the "lib" folder, which nothing has created before.
        QVERIFY(!TVProfileStore::writeAtomically(library("old", 3), path));
        const QByteArray before = readAll(path);

        QProcess child;
        // LeakSanitizer cannot run under ptrace; in the sanitizer build the traced
        // child keeps ASan and UBSan but skips the leak check at exit.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":detect_leaks=0");
        child.setProcessEnvironment(environment);
        // About 3 MiB of library: three write() calls of at most 1 MiB.
        child.start(strace, {"-f", "-qq", "-o", "/dev/null", "-e", "trace=" + syscall, "-e", "inject=" + injection,
                             helperPath, "once", path, "new", "2000"});
        {
            NimbTimeGuard guard(std::chrono::seconds(60), "strace'd library writer");
            QVERIFY(child.waitForFinished(60000));
        }
        const QString reported = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
        QCOMPARE(reported, step);
        // strace exits with the status of the program it traced, so this is the helper's own code:
        // 0 for a save that worked, 3 for a reported failure.
        QCOMPARE(child.exitCode(), step.isEmpty() ? 0 : 3);
        QCOMPARE(temporaryFiles(folder), QStringList());
        const auto loaded = TVProfileStore::loadFromDisk(path);
        QVERIFY2(loaded.snapshot, qPrintable(loaded.failure));
        if (replaced) {
            QCOMPARE(loaded.snapshot->profiles[0].name, QStringLiteral("new"));
            QCOMPARE(loaded.snapshot->profiles[0].channels.size(), 2000);
        } else {
            QCOMPARE(readAll(path), before);
        }
    }

    // Even rounds kill at a random moment; odd rounds watch the folder and kill
    // right after the writer created its temporary file, so that some kills
    // surely land in the middle of a write.
    void killedWritersAlwaysLeaveAWholeLibrary()
    {
        const QString folder = m_dir->filePath("lib");
        const QString path = folder + "/library.json";
        QVERIFY(!TVProfileStore::writeAtomically(library("start", 1), path));
        // IN_CLOEXEC keeps the descriptor out of the writer processes started below.
        const int watch = ::inotify_init1(IN_CLOEXEC);
        QVERIFY(watch >= 0);
        // IN_CREATE reports new files but not renames, so moving a finished file over library.json
        // does not add an event of this kind.
        QVERIFY(::inotify_add_watch(watch, QFile::encodeName(folder).constData(), IN_CREATE) >= 0);

        int killedMidWrite = 0;
        for (int round = 0; round < 20; ++round) {
            QProcess writer;
            writer.start(helperPath, {"loop", path, "2000"});
            QVERIFY(writer.waitForStarted());
            {
                NimbTimeGuard guard(std::chrono::seconds(30), "first write of the looping writer");
                // Once the writer has reported a write, the one-channel "start" library has been
                // replaced. The checks after the kill rely on this, as they accept only A or B
                // with 2000 channels.
                while (!writer.readAllStandardOutput().contains("wrote"))
                    QVERIFY(writer.waitForReadyRead(30000));
            }
            if (round % 2 == 0) {
                QThread::msleep(QRandomGenerator::global()->bounded(0, 200));
            } else {
                NimbTimeGuard guard(std::chrono::seconds(30), "the writer's next temporary file");
                // Events from earlier rounds and from the writes so far are still queued. Without
                // draining them the wait would return at once on an old file, and the kill would
                // no longer be tied to a write in progress.
                drainEvents(watch);
                QVERIFY(waitForTemporaryFile(watch));
                // A pause of 0 to 499 microseconds spreads the kills over different points of the
                // write.
                QThread::usleep(QRandomGenerator::global()->bounded(0, 500));
            }
            writer.kill(); // SIGKILL to our own child
            QVERIFY(writer.waitForFinished(10000));
            // CrashExit shows that the signal ended the writer, which was thus still looping and
            // had not stopped by itself.
            QCOMPARE(writer.exitStatus(), QProcess::CrashExit);
            if (!temporaryFiles(folder).isEmpty())
                ++killedMidWrite;

            const auto loaded = TVProfileStore::loadFromDisk(path);
            QVERIFY2(loaded.snapshot, qPrintable(QStringLiteral("round %1: %2").arg(round).arg(loaded.failure)));
            const QString name = loaded.snapshot->profiles[0].name;
            QVERIFY2(name == "A" || name == "B", qPrintable(name));
            QCOMPARE(loaded.snapshot->profiles[0].channels.size(), 2000);
        }
        ::close(watch);
        qInfo("%d of 20 kills left a temporary file behind", killedMidWrite);
        QVERIFY2(killedMidWrite >= 3, "too few kills landed in the middle of a write to show anything");

        // The next start clears what the killed writers left behind.
        TVProfileStore store(path);
        // The last file was whole, so the store must load it as it is and not set it aside as
        // damaged.
        QVERIFY(!store.recoveredUnreadableFile());
        QCOMPARE(temporaryFiles(folder), QStringList());
    }

    // Two real processes on one library, started together and saving as fast as
    // they can until killed: exactly one of them ever writes, the other is
    // refused from its first save on, and the file holds the owner's last
    // acknowledged save (or the one it was writing when killed). Odd rounds
    // start without the library's folder, so that the lock may be taken at the
    // first write rather than at start.
    void twoProcessesOnOneLibraryHaveOneWriter()
    {
        for (int round = 0; round < 8; ++round) {
            const QString folder = m_dir->filePath(QStringLiteral("race%1").arg(round));
            const QString path = folder + "/library.json";
            if (round % 2 == 0)
                QVERIFY(!TVProfileStore::writeAtomically(library("start", 1), path));
            QProcess writers[2];
            const QString tags[2] = {QStringLiteral("X"), QStringLiteral("Y")};
            // Both are started without waiting for either, so that their start-ups overlap and the
            // lock is really contested.
            for (int w = 0; w < 2; ++w)
                writers[w].start(helperPath, {"race", path, tags[w], "200"});
            QByteArray outputs[2];
            // Counts outcome lines by the newline before them, which leaves out the first line,
            // the one that tells how the start went. A line counts as soon as its first word has
            // arrived, even if the rest is still on the way.
            const auto outcomes = [&](int w) {
                return outputs[w].count("\nsaved ") + outputs[w].count("\nfailed ");
            };
            {
                NimbTimeGuard guard(std::chrono::seconds(60), "twenty saves or refusals from each writer");
                while (outcomes(0) < 20 || outcomes(1) < 20) {
                    for (int w = 0; w < 2; ++w) {
                        QVERIFY2(writers[w].state() != QProcess::NotRunning, outputs[w].constData());
                        // The short wait takes turns between the two pipes, so a quiet writer does
                        // not hold up reading from the other. Running into the timeout is normal
                        // here, so the result is ignored.
                        writers[w].waitForReadyRead(20);
                        outputs[w] += writers[w].readAllStandardOutput();
                    }
                }
            }
            for (QProcess &writer : writers) {
                writer.kill();
                QVERIFY(writer.waitForFinished(10000));
            }
            QList<QByteArray> lines[2];
            for (int w = 0; w < 2; ++w) {
                outputs[w] += writers[w].readAllStandardOutput();
                // A kill can cut the last line short. Cutting at the last newline drops such a
                // piece: "ready", "saved X-1" and a torn "sav" leave the first two.
                lines[w] = outputs[w].left(outputs[w].lastIndexOf('\n')).split('\n');
            }
            // The first line after the start message decides: if X's is a save, X is the owner,
            // otherwise Y is taken to be. The checks below then fail if that does not hold for the
            // rest of the output.
            const int owner = lines[0].size() > 1 && lines[0][1].startsWith("saved ") ? 0 : 1;
            const QString context = QStringLiteral("round %1: X said %2 ..., Y said %3 ...")
                                        .arg(round)
                                        .arg(QString::fromUtf8(lines[0].mid(0, 3).join(" / ")),
                                             QString::fromUtf8(lines[1].mid(0, 3).join(" / ")));
            QCOMPARE(lines[owner].first(), QByteArray("ready"));
            for (const QByteArray &line : lines[owner].mid(1))
                QVERIFY2(line.startsWith("saved "), qPrintable(context));
            // Without a folder at start, the one that comes second may still
            // start before the first write made the folder.
            const QByteArray start = lines[1 - owner].first();
            QVERIFY2(start == "refused libraryInUse" || (round % 2 == 1 && start == "ready"), qPrintable(context));
            for (const QByteArray &line : lines[1 - owner].mid(1))
                QVERIFY2(line == "failed libraryInUse", qPrintable(context));

            // No acknowledged save is lost.
            const QString last = QString::fromUtf8(lines[owner].last().mid(6));
            const qsizetype dash = last.indexOf('-');
            // The owner may be killed after its file was replaced but before it reported the save.
            // After a last line "saved X-41", last is "X-41" and next is "X-42", and the file may
            // hold either of them.
            const QString next = last.left(dash + 1) + QString::number(last.mid(dash + 1).toInt() + 1);
            const auto loaded = TVProfileStore::loadFromDisk(path);
            QVERIFY2(loaded.snapshot, qPrintable(loaded.failure));
            const QString name = loaded.snapshot->profiles[0].name;
            QVERIFY2(name == last || name == next, qPrintable(QStringLiteral("%1: file %2, last saved %3")
                                                                  .arg(context, name, last)));
        }
    }

    void unreadableFileThatCannotBeMovedIsNeverOverwritten()
    {
        if (!requireRoot())
            NIMB_SKIP_MISSING("mounting a tmpfs needs root");
        const QString folder = m_dir->filePath("ro");
        SmallMount mount(folder, "size=256k,mode=0700");
        if (!mount.mounted())
            NIMB_SKIP_MISSING(qPrintable("cannot mount a tmpfs here: " + mount.error()));
        const QString path = folder + "/library.json";
        // JSON broken off in the middle of a value, so the file can be read but not parsed.
        const QByteArray damaged = "{\"profiles\": [tru";
        {
            // The inner block closes the file before the remount, which the kernel would refuse
            // while the file is open for writing.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(damaged);
        }
        QVERIFY(mount.remount(true));

        TVProfileStore store(path);
        // On a read-only mount the damaged file cannot be moved aside, so nothing was recovered.
        // The store must give the reason and start with a single profile in memory.
        QVERIFY(!store.recoveredUnreadableFile());
        QVERIFY(!store.unreadableReason().isEmpty());
        QCOMPARE(store.currentSnapshot().profiles.size(), 1);

        QVERIFY(mount.remount(false)); // writable again: still never overwritten
        // The mount is writable now, so a refusal cannot come from the file system. It has to come
        // from the store remembering that an unreadable file is still in place, which the step
        // below confirms.
        QVERIFY(!store.flushSync());
        QCOMPARE(store.lastWriteError()->step, NimbFileWriteError::Step::unreadableFileInPlace);
        QVERIFY(!store.lastWriteError()->description(NimbLanguage::tr).isEmpty());
        QCOMPARE(readAll(path), damaged);
    }
};

// The class with Q_OBJECT is declared in this source file, so its generated moc code has to be
// included here at the end, after the full declaration.
NIMB_TEST_GUILESS_MAIN(TestProfileStoreFaults)
#include "tst_profile_store_faults.moc"
