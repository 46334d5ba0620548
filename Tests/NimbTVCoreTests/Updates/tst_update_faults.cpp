// Installer behaviour under faults: a target file system with no room left and
// an install process killed at arbitrary moments.

#include "NimbTVUpdateInstaller.h"
#include "NimbTVUpdateSignature.h"
#include "NimbTestMain.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <openssl/evp.h>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// An Ed25519 key pair made for this test run.
struct TestKey
{
    EVP_PKEY *key = nullptr;
    TestKey() { key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"); }
    ~TestKey() { EVP_PKEY_free(key); }
    TestKey(const TestKey &) = delete;
    TestKey &operator=(const TestKey &) = delete;

    QString publicBase64() const
    {
        unsigned char raw[32];
        size_t len = sizeof raw;
        EVP_PKEY_get_raw_public_key(key, raw, &len);
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(raw), int(len)).toBase64());
    }

    QByteArray signRelease(const QString &version, const QByteArray &image) const
    {
        const QByteArray digest = QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex();
        const QByteArray message = NimbTVUpdateSignature::signedStatement(version, digest);
        EVP_MD_CTX *ctx = EVP_MD_CTX_new();
        QByteArray signature(64, '\0');
        size_t len = 64;
        EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key);
        EVP_DigestSign(ctx, reinterpret_cast<unsigned char *>(signature.data()), &len,
                       reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()));
        EVP_MD_CTX_free(ctx);
        return signature.toBase64();
    }
};

// A runnable image whose bytes differ throughout from an image made with another
// word, so a file mixing two images never compares equal to either.
QByteArray testImage(const QByteArray &word, int size)
{
    QByteArray image = "#!/bin/sh\necho " + word + "\nexit 0\n#";
    const char fill = word.isEmpty() ? 'x' : word.back();
    image += QByteArray(size - image.size() - 1, fill);
    image += '\n';
    return image;
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size() && f.flush();
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every entry of a flat folder (hidden ones too) with its permissions and bytes.
QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> entries;
    const QFileInfoList infos =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &info : infos)
        entries.insert(info.fileName(), QByteArray::number(int(info.permissions()), 16) + ':' + readAll(info.filePath()));
    return entries;
}

// A tmpfs mounted on a folder for the lifetime of the object.
struct TmpfsMount
{
    QByteArray path;
    bool mounted = false;
    TmpfsMount(const QString &folder, const QByteArray &options) : path(QFile::encodeName(folder))
    {
        mounted = ::mount("tmpfs", path.constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~TmpfsMount()
    {
        if (mounted && ::umount(path.constData()) != 0)
            ::umount2(path.constData(), MNT_DETACH);
    }
    TmpfsMount(const TmpfsMount &) = delete;
    TmpfsMount &operator=(const TmpfsMount &) = delete;
};

constexpr int kImageSize = 4 * 1024 * 1024;

} // namespace

class TestUpdateFaults : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void fullTargetLeavesEverythingUntouched_data();
    void fullTargetLeavesEverythingUntouched();
    void killedInstallLeavesAWholeExecutable();

private:
    // Starts the install helper for target; the caller waits or kills.
    void startChild(QProcess &child, const QString &target);

    TestKey m_key;
    QTemporaryDir m_root;
    QString m_staged;
    QByteArray m_old;
    QByteArray m_new;
};

void TestUpdateFaults::initTestCase()
{
    QVERIFY(m_key.key);
    QVERIFY(m_root.isValid());
    m_old = testImage("old", kImageSize);
    m_new = testImage("new", kImageSize);
    m_staged = m_root.filePath(QStringLiteral("NimbTV-2.0.0.AppImage"));
    QVERIFY(writeFile(m_staged, m_new));
    QVERIFY(writeFile(m_staged + ".sig", m_key.signRelease("2.0.0", m_new)));
}

void TestUpdateFaults::startChild(QProcess &child, const QString &target)
{
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(NIMB_INSTALL_CHILD), {m_staged, QStringLiteral("2.0.0"), target, m_key.publicBase64()});
}

void TestUpdateFaults::fullTargetLeavesEverythingUntouched_data()
{
    QTest::addColumn<QByteArray>("options");
    QTest::addColumn<bool>("exhaustInodes");
    // No bytes left for the staging copy.
    QTest::newRow("no space") << QByteArray("size=6m,mode=0755") << false;
    // Room for the bytes but no file can be created beside the target.
    QTest::newRow("no inodes") << QByteArray("size=16m,nr_inodes=16,mode=0755") << true;
}

void TestUpdateFaults::fullTargetLeavesEverythingUntouched()
{
    QFETCH(QByteArray, options);
    QFETCH(bool, exhaustInodes);
    if (::geteuid() != 0)
        NIMB_SKIP_MISSING("mounting a small file system needs the superuser");

    QTemporaryDir mountDir;
    QVERIFY(mountDir.isValid());
    const QString folder = mountDir.path();
    TmpfsMount mount(folder, options);
    if (!mount.mounted)
        NIMB_SKIP_MISSING(qPrintable(QStringLiteral("cannot mount a tmpfs here: ") + QString::fromLocal8Bit(std::strerror(errno))));

    const QString target = folder + QStringLiteral("/NimbTV.AppImage");
    QVERIFY(writeFile(target, m_old));
    QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    QVERIFY(writeFile(folder + QStringLiteral("/settings.ini"), "[a]\nb=1\n"));

    if (exhaustInodes) {
        for (int i = 0; i < 1000; ++i) {
            QFile f(folder + QStringLiteral("/empty-%1").arg(i));
            if (!f.open(QIODevice::WriteOnly))
                break;
        }
        QFile probe(folder + QStringLiteral("/probe"));
        QVERIFY2(!probe.open(QIODevice::WriteOnly), "the inode limit was not reached");
    } else {
        // Fill the rest of the space; the last short write marks it full.
        QFile filler(folder + QStringLiteral("/filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size()) {
        }
        filler.close();
        QVERIFY(QFileInfo(folder + QStringLiteral("/filler")).size() > 0);
    }

    const QMap<QString, QByteArray> before = snapshot(folder);
    const QByteArray stagedBefore = readAll(m_staged);

    const auto error = NimbTVUpdateInstaller::install(m_staged, QStringLiteral("2.0.0"), target, m_key.publicBase64());
    QVERIFY2(error, "an install onto a full file system reported success");
    QCOMPARE(error->kind, NimbTVUpdateError::Kind::installFailed);
    QVERIFY(!error->message.isEmpty());
    qInfo("install refused: %s", qPrintable(error->message));

    const QMap<QString, QByteArray> after = snapshot(folder);
    QCOMPARE(after.keys(), before.keys());
    QVERIFY2(after == before, "a file on the full target changed");
    QCOMPARE(readAll(target), m_old);
    QCOMPARE(readAll(m_staged), stagedBefore);
}

void TestUpdateFaults::killedInstallLeavesAWholeExecutable()
{
    QTemporaryDir work;
    QVERIFY(work.isValid());

    // One undisturbed run: the helper works and gives the span to kill within.
    const QString calmFolder = work.filePath(QStringLiteral("calm"));
    QVERIFY(QDir().mkpath(calmFolder));
    const QString calmTarget = calmFolder + QStringLiteral("/NimbTV.AppImage");
    QVERIFY(writeFile(calmTarget, m_old));
    QElapsedTimer clock;
    clock.start();
    {
        QProcess child;
        startChild(child, calmTarget);
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
    }
    const qint64 spanUs = qMax<qint64>(clock.nsecsElapsed() / 1000, 1000);
    QCOMPARE(readAll(calmTarget), m_new);
    QCOMPARE(readAll(calmTarget + ".previous"), m_old);

    const quint32 seed = QRandomGenerator::global()->generate();
    qInfo("kill timing seed %u, undisturbed install %lld us", seed, spanUs);
    QRandomGenerator random(seed);

    int sawOld = 0;
    int sawNew = 0;
    constexpr int kRounds = 24;
    for (int round = 0; round < kRounds; ++round) {
        const QString folder = work.filePath(QStringLiteral("round-%1").arg(round));
        QVERIFY(QDir().mkpath(folder));
        const QString target = folder + QStringLiteral("/NimbTV.AppImage");
        QVERIFY(writeFile(target, m_old));
        QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));

        // A third of the rounds kill at a random moment of the whole run, a third
        // right after the first file appears beside the target (the copy has
        // begun) and a third right after the staging file got its name (the copy
        // is complete and being checked or swapped in).
        const int mode = round % 3;
        const int inotifyFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        QVERIFY(inotifyFd >= 0);
        QVERIFY(::inotify_add_watch(inotifyFd, QFile::encodeName(folder).constData(), IN_CREATE | IN_MOVED_TO) >= 0);

        QProcess child;
        startChild(child, target);
        QVERIFY(child.waitForStarted(10000));
        if (mode == 0) {
            ::usleep(useconds_t(random.bounded(spanUs * 3 / 2)));
        } else {
            const QByteArray wanted = mode == 1 ? QByteArray() : QByteArray(".NimbTV.update-");
            bool seen = false;
            QElapsedTimer waited;
            waited.start();
            while (!seen && waited.elapsed() < 20000 && child.state() != QProcess::NotRunning) {
                pollfd pfd{inotifyFd, POLLIN, 0};
                if (::poll(&pfd, 1, 5) <= 0)
                    continue;
                alignas(inotify_event) char buffer[4096];
                const ssize_t got = ::read(inotifyFd, buffer, sizeof buffer);
                for (ssize_t at = 0; got > 0 && at < got;) {
                    const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                    if (event->len > 0 && QByteArray(event->name).startsWith(wanted))
                        seen = true;
                    at += ssize_t(sizeof(inotify_event) + event->len);
                }
            }
            // Checking and swapping a few MiB takes some milliseconds.
            ::usleep(useconds_t(random.bounded(mode == 1 ? 3000 : 30000)));
        }
        ::close(inotifyFd);
        child.kill();
        QVERIFY(child.waitForFinished(10000));

        // The target is always a whole file, the old or the new one, and runnable.
        const QByteArray now = readAll(target);
        QVERIFY2(now == m_old || now == m_new,
                 qPrintable(QStringLiteral("round %1: the target is neither the old nor the new file (%2 bytes)")
                                .arg(round)
                                .arg(now.size())));
        (now == m_old ? sawOld : sawNew) += 1;
        QVERIFY(QFileInfo(target).isExecutable());
        // A kept backup is always the whole old file.
        if (QFile::exists(target + ".previous"))
            QCOMPARE(readAll(target + ".previous"), m_old);
        if (now == m_new)
            QCOMPARE(readAll(target + ".previous"), m_old);

        // Whatever the killed run left behind, a new attempt completes the update.
        QProcess retry;
        startChild(retry, target);
        QVERIFY(retry.waitForFinished(60000));
        QCOMPARE(retry.exitCode(), 0);
        QCOMPARE(readAll(target), m_new);
        // ...and clears the staging copies that killed runs left in the folder.
        const QStringList leftovers = QDir(QFileInfo(target).absolutePath())
                                          .entryList({QStringLiteral(".NimbTV.update-*")}, QDir::Files | QDir::Hidden);
        QVERIFY2(leftovers.isEmpty(), qPrintable(leftovers.join(QLatin1Char(' '))));
    }
    qInfo("killed installs left the old file %d times and the new file %d times", sawOld, sawNew);
    // The kills landed before the swap at least once; otherwise the rounds tested nothing.
    QVERIFY(sawOld > 0);
}

NIMB_TEST_GUILESS_MAIN(TestUpdateFaults)
#include "tst_update_faults.moc"
