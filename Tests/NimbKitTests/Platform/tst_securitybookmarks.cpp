// Bookmark records on real folders of the temporary home, stored in a real
// QSettings file.

#include "NimbDefaults.h"
#include "NimbSecurityBookmarkStore.h"
#include "NimbTestMain.h"

#include <QDir>
#include <QTemporaryDir>

#include <atomic>
#include <latch>
#include <stdexcept>
#include <thread>

namespace {

// makeStore(), writeRaw() and readRaw() all open this one suite, so an entry planted by hand is
// visible to a store and the other way round.
const QString kDomain = QStringLiteral("bookmark-tests");

QUrl fileUrl(const QString &path)
{
    return QUrl::fromLocalFile(path);
}

} // namespace

class TestSecurityBookmarks : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void pathKeys_data();
    void pathKeys();
    void savedPathsAreSortedAndPersist();
    void saveFailuresStoreNothing_data();
    void saveFailuresStoreNothing();
    void resolutionFollowsTheItem();
    void corruptRecordsDoNotResolve();
    void foreignValueEmptiesTheMap_data();
    void foreignValueEmptiesTheMap();
    void startAccessingOpensOnce();
    void startAccessingAllOpensTheRest();
    void concurrentStartsOpenOnce();
    void removeBookmark();
    void withScopedAccess();

private:
    // Each call builds a separate store over the same suite and key. Two stores made within one
    // test therefore share the saved records, which is how persistence is checked.
    std::unique_ptr<NimbSecurityBookmarkStore> makeStore() const
    {
        return std::make_unique<NimbSecurityBookmarkStore>(m_key, NimbDefaults::suite(kDomain));
    }
    QString makeFolder(const QString &name) const
    {
        const QString path = m_dir->path() + '/' + name;
        QDir().mkpath(path);
        return path;
    }
    // Goes around the store, so a test can plant values that saveBookmark() would not write.
    void writeRaw(const QVariant &value) const { NimbDefaults::suite(kDomain)->setValue(m_key, value); }
    // A stored value that is not a map comes back as an empty map, because toMap() cannot convert
    // it.
    QVariantMap readRaw() const { return NimbDefaults::suite(kDomain)->value(m_key).toMap(); }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_key;
    // Counts the init() calls. Qt Test runs init() before each data row as well, so every row
    // works under its own key (grants1, grants2 and so on) and does not see entries left by an
    // earlier one.
    int m_round = 0;
};

void TestSecurityBookmarks::init()
{
    // Inside the temporary home, so that tilde paths can reach the folders.
    m_dir = std::make_unique<QTemporaryDir>(NimbTestEnvironment::home() + "/bookmarks-XXXXXX");
    QVERIFY(m_dir->isValid());
    m_key = QStringLiteral("grants%1").arg(++m_round);
}

void TestSecurityBookmarks::cleanup()
{
    m_dir.reset();
}

void TestSecurityBookmarks::pathKeys_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected"); // "~" stands for the home folder

    QTest::newRow("tilde") << "~/Movies" << "~/Movies";
    QTest::newRow("trailing separator") << "~HOME/Movies/" << "~/Movies";
    QTest::newRow("single dot") << "~HOME/./Movies" << "~/Movies";
    QTest::newRow("double dot") << "~HOME/Shows/../Movies" << "~/Movies";
    QTest::newRow("doubled separators") << "~HOME//Movies" << "~/Movies";
    QTest::newRow("home itself") << "~" << "~";
    QTest::newRow("root") << "/" << "/";
    QTest::newRow("above the root") << "/../tmp" << "/tmp";
    QTest::newRow("the root's parent") << "/../.." << "/";
    QTest::newRow("tilde is only special in front") << "/srv/~/x" << "/srv/~/x";
}

void TestSecurityBookmarks::pathKeys()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    const QString home = NimbTestEnvironment::home();
    // After this, "~HOME/Movies/" is an absolute path, while "~/Movies" keeps its tilde and leaves
    // the expansion to pathKey().
    input.replace("~HOME", home);
    // mid(1) drops only the tilde: "~/Movies" becomes home plus "/Movies", and a lone "~" becomes
    // home itself. "/srv/~/x" does not start with a tilde and stays as it is.
    if (expected.startsWith('~'))
        expected = home + expected.mid(1);

    QCOMPARE(NimbSecurityBookmarkStore::pathKey(input), expected);
    if (!input.startsWith('~'))
        QCOMPARE(NimbSecurityBookmarkStore::pathKey(fileUrl(input)), expected);
}

void TestSecurityBookmarks::savedPathsAreSortedAndPersist()
{
    // Saved below in the order c, a, b, so a sorted list cannot come from insertion order. The
    // trailing slash added to each path must also vanish from the key.
    const QString c = makeFolder("c");
    const QString a = makeFolder("a");
    const QString b = makeFolder("b");
    auto store = makeStore();
    for (const QString &path : {c, a, b})
        QVERIFY(store->saveBookmark(fileUrl(path + '/')));
    QVERIFY(store->saveBookmark(fileUrl(a))); // again: replaces, no second entry

    QCOMPARE(store->savedPaths(), QStringList({a, b, c}));
    // Swaps the home prefix for a tilde: with home /h, the path /h/bookmarks-1/a becomes
    // ~/bookmarks-1/a. This works only because init() puts m_dir under the home folder.
    const QString tildeForm = "~" + a.mid(NimbTestEnvironment::home().size());
    QVERIFY(store->hasBookmark(tildeForm));
    QVERIFY(store->hasBookmark(a + "/./"));
    // The parent of saved folders is not itself saved, so the lookup must match whole keys and not
    // prefixes.
    QVERIFY(!store->hasBookmark(m_dir->path()));
    QCOMPARE(store->resolveBookmark(tildeForm), std::optional<QUrl>(fileUrl(a)));

    // A new store over the same defaults key finds them.
    store.reset();
    QCOMPARE(makeStore()->savedPaths(), QStringList({a, b, c}));
    QCOMPARE(makeStore()->resolveAllBookmarks(), QList<QUrl>({fileUrl(a), fileUrl(b), fileUrl(c)}));
}

void TestSecurityBookmarks::saveFailuresStoreNothing_data()
{
    QTest::addColumn<QUrl>("location");
    QTest::addColumn<int>("code");

    QTest::newRow("nothing there") << fileUrl(NimbTestEnvironment::home() + "/no/such/folder")
                                   << int(NimbBookmarkError::Code::itemNotFound);
    // The executable is a regular file, so looking up a child of it fails with ENOTDIR where the
    // row above fails with ENOENT. Both must end as itemNotFound.
    QTest::newRow("below a file") << fileUrl(QCoreApplication::applicationFilePath() + "/child")
                                  << int(NimbBookmarkError::Code::itemNotFound);
    QTest::newRow("web address") << QUrl("https://example.invalid/folder")
                                 << int(NimbBookmarkError::Code::notAFileLocation);
}

void TestSecurityBookmarks::saveFailuresStoreNothing()
{
    QFETCH(QUrl, location);
    QFETCH(int, code);

    auto store = makeStore();
    const QString kept = makeFolder("kept");
    // One good entry is saved first, so the last check shows that a failed save neither adds an
    // entry nor disturbs an existing one.
    QVERIFY(store->saveBookmark(fileUrl(kept)));

    NimbBookmarkError error;
    QVERIFY(!store->saveBookmark(location, &error));
    QCOMPARE(int(error.code), code);
    QVERIFY(!error.description(NimbLanguage::en).isEmpty());
    QVERIFY(error.description(NimbLanguage::tr) != error.description(NimbLanguage::en));
    QCOMPARE(store->savedPaths(), QStringList({kept}));
}

void TestSecurityBookmarks::resolutionFollowsTheItem()
{
    const QString gone = makeFolder("gone");
    const QString before = makeFolder("before");
    const QString stays = makeFolder("stays");
    auto store = makeStore();
    for (const QString &path : {gone, before, stays})
        QVERIFY(store->saveBookmark(fileUrl(path)));

    QVERIFY(QDir(gone).removeRecursively());
    const QString after = m_dir->path() + "/after";
    // The rename stays within one parent folder, so the folder keeps its inode and only its name
    // changes.
    QVERIFY(QDir().rename(before, after));

    // Deleted: does not resolve, but the entry stays.
    QCOMPARE(store->resolveBookmark(gone), std::nullopt);
    QVERIFY(store->hasBookmark(gone));

    // Renamed in its folder: found by identity, renewed under the new path, old entry kept.
    QCOMPARE(store->resolveBookmark(before), std::optional<QUrl>(fileUrl(after)));
    // Three entries were saved and resolving the renamed folder added a fourth. Both "after" and
    // "before" now lead to the same folder, which is why resolveAllBookmarks() below returns that
    // URL twice: results are not merged.
    QCOMPARE(store->savedPaths(), QStringList({after, before, gone, stays}));
    QCOMPARE(store->resolveBookmark(after), std::optional<QUrl>(fileUrl(after)));

    // All of them: sorted by path, the deleted one left out.
    QCOMPARE(store->resolveAllBookmarks(), QList<QUrl>({fileUrl(after), fileUrl(after), fileUrl(stays)}));
    QCOMPARE(store->resolveBookmark(m_dir->path() + "/never-saved"), std::nullopt);
}

void TestSecurityBookmarks::corruptRecordsDoNotResolve()
{
    const QString good = makeFolder("good");
    auto store = makeStore();
    QVERIFY(store->saveBookmark(fileUrl(good)));
    // Reading by the plain path works because makeFolder() returns a path already in key form. The
    // truncated, relative and badinode records are made from these valid bytes, so each differs
    // from a good record in one respect.
    const QByteArray goodBytes = readRaw().value(good).toByteArray();
    QVERIFY(!goodBytes.isEmpty());

    QVariantMap map = readRaw();
    map.insert("/x/empty", QByteArray());
    // The length has to be given: the data starts with a zero byte, and without it the array would
    // end there and repeat the empty case. Three escaped bytes and the seven letters of "garbage"
    // make 10.
    map.insert("/x/random", QByteArray("\x00\xff\x10garbage", 10));
    map.insert("/x/truncated", goodBytes.left(goodBytes.size() / 2));
    QByteArray relative = goodBytes;
    // The record holds the folder's path as text. Swapping it for a relative one leaves the rest
    // of the record as it was.
    relative.replace(good.toUtf8(), "relative/path");
    map.insert("/x/relative", relative);
    QByteArray badInode = goodBytes;
    // Puts an x in front of the digits, so the inode text no longer reads as a number.
    badInode.replace("\"inode\":\"", "\"inode\":\"x");
    map.insert("/x/badinode", badInode);
    // The first line is the right one, but 204800 blanks follow it in place of a record.
    map.insert("/x/huge", QByteArray("nimb-bookmark/1\n") + QByteArray(200 * 1024, ' '));
    // The store was created before this write, yet the checks below expect it to see the new
    // entries. A map cached by the store would fail them.
    writeRaw(map);

    for (const char *key : {"/x/empty", "/x/random", "/x/truncated", "/x/relative", "/x/badinode", "/x/huge"})
        QVERIFY2(!store->resolveBookmark(key), qPrintable(key));
    QCOMPARE(store->resolveAllBookmarks(), QList<QUrl>({fileUrl(good)}));
    QCOMPARE(store->startAccessing("/x/random"), std::nullopt);
    // Six bad records and the good one: failing to resolve must not delete an entry.
    QCOMPARE(store->savedPaths().size(), 7); // nothing was dropped
}

void TestSecurityBookmarks::foreignValueEmptiesTheMap_data()
{
    QTest::addColumn<QVariant>("stored");

    // "/a" holds bytes, the type a record has, and only "/b" is of another type. The test still
    // expects "/a" to be unknown, so one foreign value discards the whole map and not just its own
    // entry.
    QVariantMap oneText{{"/a", QByteArray("nimb-bookmark/1\n{}")}, {"/b", QString("text")}};
    QVariantMap oneNumber{{"/a", QByteArray("x")}, {"/b", 5}};
    QTest::newRow("one text value") << QVariant(oneText);
    QTest::newRow("one number value") << QVariant(oneNumber);
    QTest::newRow("not a map") << QVariant(QStringLiteral("/a"));
    QTest::newRow("a list") << QVariant(QStringList{"/a", "/b"});
}

void TestSecurityBookmarks::foreignValueEmptiesTheMap()
{
    QFETCH(QVariant, stored);
    writeRaw(stored);
    auto store = makeStore();
    QCOMPARE(store->savedPaths(), QStringList());
    QVERIFY(!store->hasBookmark("/a"));
    QCOMPARE(store->resolveAllBookmarks(), QList<QUrl>());

    // Saving starts a fresh map.
    const QString folder = makeFolder("fresh");
    QVERIFY(store->saveBookmark(fileUrl(folder)));
    QCOMPARE(store->savedPaths(), QStringList({folder}));
}

void TestSecurityBookmarks::startAccessingOpensOnce()
{
    const QString folder = makeFolder("shows");
    const QUrl url = fileUrl(folder);
    auto store = makeStore();
    QVERIFY(store->saveBookmark(url));

    QCOMPARE(store->startAccessing(folder), std::optional<QUrl>(url));
    // A second start under another spelling reaches the same key and returns the URL again, but
    // must not open the access twice: the count stays 1.
    QCOMPARE(store->startAccessing(folder + "/"), std::optional<QUrl>(url));
    QCOMPARE(NimbScopedAccess::openCount(url), 1);

    // One stop closes the access although start was called twice, so the store does not count its
    // starts.
    store->stopAccessing(folder + "/.");
    QCOMPARE(NimbScopedAccess::openCount(url), 0);
    store->stopAccessing(folder); // nothing left to close
    QCOMPARE(NimbScopedAccess::openCount(url), 0);

    QCOMPARE(store->startAccessing(m_dir->path() + "/unknown"), std::nullopt);
}

void TestSecurityBookmarks::startAccessingAllOpensTheRest()
{
    const QString one = makeFolder("one");
    const QString two = makeFolder("two");
    const QString missing = makeFolder("missing");
    auto store = makeStore();
    for (const QString &path : {one, two, missing})
        QVERIFY(store->saveBookmark(fileUrl(path)));
    QVERIFY(QDir(missing).removeRecursively());

    // Opened on its own first, so the call for all bookmarks meets one folder already open, one
    // still closed and one deleted. It returns the first two and leaves out the deleted one
    // without failing.
    QVERIFY(store->startAccessing(one));
    QCOMPARE(store->startAccessingAllSavedBookmarks(), QList<QUrl>({fileUrl(one), fileUrl(two)}));
    QCOMPARE(NimbScopedAccess::openCount(fileUrl(one)), 1);
    QCOMPARE(NimbScopedAccess::openCount(fileUrl(two)), 1);
    // Calling again returns the same two URLs and opens nothing more.
    QCOMPARE(store->startAccessingAllSavedBookmarks().size(), 2);
    QCOMPARE(NimbScopedAccess::openCount(fileUrl(two)), 1);

    store->stopAccessingAll();
    QCOMPARE(NimbScopedAccess::openCount(fileUrl(one)), 0);
    QCOMPARE(NimbScopedAccess::openCount(fileUrl(two)), 0);
}

void TestSecurityBookmarks::concurrentStartsOpenOnce()
{
    const QString folder = makeFolder("shared");
    const QUrl url = fileUrl(folder);
    auto store = makeStore();
    QVERIFY(store->saveBookmark(url));

    // Whether the starts really overlap is up to the scheduler, so the race is tried 20 times.
    for (int round = 0; round < 20; ++round) {
        std::vector<std::thread> threads;
        std::atomic<int> wrong{0};
        // The count must equal the number of threads started below; with fewer arrivals every
        // thread would wait here for good.
        std::latch ready(8);
        for (int i = 0; i < 8; ++i) {
            threads.emplace_back([&] {
                ready.arrive_and_wait(); // all at once, to make the starts overlap
                // An empty result differs from url too, so a failed start is counted as well. The
                // workers count instead of asserting, because a QCOMPARE here would return only
                // from the lambda.
                if (store->startAccessing(folder) != url)
                    ++wrong;
            });
        }
        // All threads are joined before the first QCOMPARE. A failing one returns from the test,
        // and destroying a thread that is still joinable ends the process.
        for (auto &t : threads)
            t.join();
        QCOMPARE(wrong.load(), 0);
        QCOMPARE(NimbScopedAccess::openCount(url), 1);
        store->stopAccessing(folder);
        QCOMPARE(NimbScopedAccess::openCount(url), 0);
    }
}

void TestSecurityBookmarks::removeBookmark()
{
    const QString folder = makeFolder("recordings");
    const QString other = makeFolder("other");
    auto store = makeStore();
    QVERIFY(store->saveBookmark(fileUrl(folder)));
    QVERIFY(store->saveBookmark(fileUrl(other)));
    // Opened before the removal, because removeBookmark() must also close the access: the count
    // below drops to 0 with no call to stopAccessing().
    QVERIFY(store->startAccessing(folder));

    const QString tildeForm = "~" + folder.mid(NimbTestEnvironment::home().size());
    store->removeBookmark(tildeForm);
    QCOMPARE(store->savedPaths(), QStringList({other}));
    QCOMPARE(NimbScopedAccess::openCount(fileUrl(folder)), 0);

    // An entry stored under a non-canonical key goes when that exact text is given.
    QVariantMap map = readRaw();
    // This text normalises to other, so the map then holds two entries for one folder. The empty
    // list after the removal means that both the exact text and its normalised key are dropped.
    const QString raw = other + "/./";
    map.insert(raw, map.value(other));
    writeRaw(map);
    store->removeBookmark(raw);
    QCOMPARE(store->savedPaths(), QStringList());

    store->removeBookmark("/never/saved"); // harmless
    QCOMPARE(store->savedPaths(), QStringList());
}

void TestSecurityBookmarks::withScopedAccess()
{
    const QString folder = makeFolder("library");
    const QUrl url = fileUrl(folder);
    auto store = makeStore();

    // The operation's result is passed through. One open access gives 1 * 10 + 2 = 12; with none
    // it would be 2, with two 22.
    const int value = store->withScopedAccess(url, [&] { return NimbScopedAccess::openCount(url) * 10 + 2; });
    QCOMPARE(value, 12); // open while the operation ran
    QCOMPARE(NimbScopedAccess::openCount(url), 0);

    // A failing operation: the failure passes through and the access still closes.
    int openDuringFailure = -1;
    // openDuringFailure starts at -1, so a lambda that never ran cannot pass for a count. The
    // explicit int is needed because the body has no return statement to deduce a type from.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, store->withScopedAccess(url, [&]() -> int {
        openDuringFailure = NimbScopedAccess::openCount(url);
        throw std::runtime_error("operation failed");
    }));
    QCOMPARE(openDuringFailure, 1);
    QCOMPARE(NimbScopedAccess::openCount(url), 0);

    // Access that cannot start (the item is gone) is not closed afterwards: an
    // access opened elsewhere for the same path survives.
    QVERIFY(NimbScopedAccess::start(url));
    // Removed only after the access above was opened, so the count is 1 while a new start for the
    // same path fails. The operation must run all the same, and a stop without a matching start
    // would bring the count to 0.
    QVERIFY(QDir(folder).removeRecursively());
    bool ran = false;
    store->withScopedAccess(url, [&] { ran = true; });
    QVERIFY(ran);
    QCOMPARE(NimbScopedAccess::openCount(url), 1);
    NimbScopedAccess::stop(url);
    QCOMPARE(NimbScopedAccess::openCount(url), 0);

    // The operation touches neither the stored map nor the store's open accesses.
    QCOMPARE(store->savedPaths(), QStringList());
}

NIMB_TEST_GUILESS_MAIN(TestSecurityBookmarks)
#include "tst_securitybookmarks.moc"
