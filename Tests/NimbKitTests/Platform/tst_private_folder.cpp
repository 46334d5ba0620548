// Private folders: created 0700, existing ones closed to 0700, links and
// non-folders refused without touching what they point at.

#include "NimbFileMode.h"
#include "NimbPrivateFolder.h"
#include "NimbTestMain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// mkpath creates folders with a mode that the process umask has trimmed, so the chmod afterwards
// sets the exact bits a row asks for. If either step fails the result is false and the caller's
// QVERIFY stops the row.
bool makeFolder(const QString &path, int mode)
{
    return QDir().mkpath(path) && ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

} // namespace

class TestPrivateFolder : public QObject
{
    Q_OBJECT
private slots:
    void ensure_data();
    void ensure();
};

void TestPrivateFolder::ensure_data()
{
    QTest::addColumn<QString>("setup"); // what is at the path before
    QTest::addColumn<int>("error");     // 0 = success
    QTest::addColumn<int>("mode");      // the mode at the path (for a link: at its target) afterwards
    QTest::newRow("missing, with missing parents") << "none" << 0 << 0700;
    QTest::newRow("existing 0700") << "0700" << 0 << 0700;
    QTest::newRow("existing 0755") << "0755" << 0 << 0700;
    QTest::newRow("existing 0777") << "0777" << 0 << 0700;
    QTest::newRow("existing 0711") << "0711" << 0 << 0700;
    // 0500 lacks the owner's write bit, so clearing the group and other bits alone would leave
    // 0500. The row passes only if the mode ends as exactly 0700.
    QTest::newRow("existing 0500") << "0500" << 0 << 0700;
    QTest::newRow("a link to a folder") << "link" << int(ENOTDIR) << 0755;
    QTest::newRow("a file") << "file" << int(ENOTDIR) << 0644;
}

void TestPrivateFolder::ensure()
{
    QFETCH(QString, setup);
    QFETCH(int, error);
    QFETCH(int, mode);
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QString path = temp.filePath("a/b/private");
    const QString elsewhere = temp.filePath("elsewhere");
    if (setup == "link") {
        // The target gets 0755, so a chmod that followed the link would show up as 0700 in the
        // check on elsewhere.
        QVERIFY(makeFolder(elsewhere, 0755));
        QVERIFY(QDir().mkpath(temp.filePath("a/b")));
        QVERIFY(QFile::link(elsewhere, path));
    } else if (setup == "file") {
        QVERIFY(QDir().mkpath(temp.filePath("a/b")));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
    } else if (setup != "none") {
        // The setup text is itself the octal mode: base 8 turns "0755" into 0755, decimal 493.
        QVERIFY(makeFolder(path, setup.toInt(nullptr, 8)));
    }

    const std::optional<int> result = NimbPrivateFolder::ensure(path);
    // An empty result means success and counts as 0. Otherwise the value is the errno the row
    // expects, ENOTDIR for the link and the file.
    QCOMPARE(result.value_or(0), error);
    if (setup == "link") {
        QVERIFY(QFileInfo(path).isSymLink());
        QCOMPARE(nimbFileMode(elsewhere), mode); // the link's target is left alone
    } else {
        QCOMPARE(nimbFileMode(path), mode);
    }
    QCOMPARE(NimbPrivateFolder::isPrivate(path), error == 0);
}

NIMB_TEST_GUILESS_MAIN(TestPrivateFolder)
#include "tst_private_folder.moc"
