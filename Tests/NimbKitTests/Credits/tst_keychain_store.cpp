// The keychain store and the account token on a real GNOME keyring, started
// unlocked on the test's own D-Bus bus with a temporary home: items are found
// by secret-tool, exist while locked, and never reach a file in the clear.

#include "CreditsTestKit.h"
#include "NimbAwait.h"
#include "NimbCreditsAccountManager.h"
#include "NimbCreditsAccountStore.h"
#include "NimbKeychainStore.h"
#include "NimbTestMain.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QProcess>
#include <QRegularExpression>

namespace {

// secret-tool's answer for an attribute search: its output and exit code.
std::pair<QByteArray, int> secretTool(const QStringList &arguments)
{
    // waitForFinished() also returns false when the program cannot be started, so a missing
    // secret-tool and one that hangs for 15 seconds both come back as -1. The QProcess destructor
    // kills a tool that is still running.
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), arguments);
    if (!tool.waitForFinished(15000))
        return {QByteArray(), -1};
    return {tool.readAllStandardOutput(), tool.exitCode()};
}

// Counts through secret-tool rather than through NimbKeychainStore, so the answer does not depend
// on the code under test. Any non-zero exit code counts as no items, including the -1 that
// secretTool() gives for a tool that did not finish.
int itemCount(const QString &service, const QString &account)
{
    // Without --all the search stops at the first match and a duplicate item would go unseen.
    // "server" and "user" are the attribute names the store has to write for its items to be found
    // here.
    const auto [out, code] = secretTool({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("server"),
                                         service, QStringLiteral("user"), account});
    if (code != 0)
        return 0;
    // One "[/<path>]" line opens each item.
    return int(QString::fromUtf8(out).split(QLatin1Char('\n')).filter(QRegularExpression(QStringLiteral("^\\[/"))).size());
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, and the tests share one
// keyring, so both the order and the leftovers matter. The tests that save work under service
// names of their own, and a new test that needs an unlocked keyring has to be declared above the
// locking one.
class TestKeychainStore : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void saveReplacesTheItem();
    void emptySecretIsStored();
    void neverSavedPair();
    void accountTokenIsAKeyringItemOnly();
    // Last: it leaves the keyring locked.
    void lockedItemExistsWithoutPrompt();

private:
    NimbPrivateSessionBus m_bus;
};

void TestKeychainStore::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("NimbTV"));
    QString why;
    // The || starts the keyring only once the bus is up, and whichever step fails leaves its
    // reason in why. A failure here makes Qt Test skip the test functions.
    if (!m_bus.start(&why) || !m_bus.startKeyring(&why))
        QFAIL(qPrintable(why));
}

void TestKeychainStore::cleanupTestCase()
{
    m_bus.stop();
}

void TestKeychainStore::saveReplacesTheItem()
{
    const QString service = QStringLiteral("com.example.test");
    nimbRun(NimbKeychainStore::save(QStringLiteral("one"), service, QStringLiteral("alice")));
    nimbRun(NimbKeychainStore::save(QStringLiteral("two"), service, QStringLiteral("alice")));
    QCOMPARE(nimbRun(NimbKeychainStore::load(service, QStringLiteral("alice"))), std::optional<QString>(QStringLiteral("two")));
    // load() could return "two" even if the first item were still there beside the second. Only
    // the count of 1 shows that the second save replaced it.
    QCOMPARE(itemCount(service, QStringLiteral("alice")), 1);
    QVERIFY(NimbKeychainStore::exists(service, QStringLiteral("alice")));
    // Another account of the same service is another item.
    QVERIFY(!NimbKeychainStore::exists(service, QStringLiteral("bob")));
    nimbRun(NimbKeychainStore::remove(service, QStringLiteral("alice")));
    QVERIFY(!NimbKeychainStore::exists(service, QStringLiteral("alice")));
    QCOMPARE(itemCount(service, QStringLiteral("alice")), 0);
}

void TestKeychainStore::emptySecretIsStored()
{
    const QString service = QStringLiteral("com.example.empty");
    nimbRun(NimbKeychainStore::save(QString(), service, QStringLiteral("a")));
    // An item with an empty secret has to load as an optional that holds an empty string;
    // std::nullopt is kept for "no such item", as neverSavedPair() checks.
    QCOMPARE(nimbRun(NimbKeychainStore::load(service, QStringLiteral("a"))), std::optional<QString>(QString()));
    QVERIFY(NimbKeychainStore::exists(service, QStringLiteral("a")));
    nimbRun(NimbKeychainStore::remove(service, QStringLiteral("a")));
}

void TestKeychainStore::neverSavedPair()
{
    QCOMPARE(nimbRun(NimbKeychainStore::load(QStringLiteral("com.example.none"), QStringLiteral("x"))), std::nullopt);
    QVERIFY(!NimbKeychainStore::exists(QStringLiteral("com.example.none"), QStringLiteral("x")));
    // Nothing is compared afterwards: the point is that removing a pair without an item runs to
    // its end.
    nimbRun(NimbKeychainStore::remove(QStringLiteral("com.example.none"), QStringLiteral("x")));
}

void TestKeychainStore::lockedItemExistsWithoutPrompt()
{
    const QString service = QStringLiteral("com.example.locked");
    // Saved before the lock, because writing to a locked keyring would need the user as well.
    nimbRun(NimbKeychainStore::save(QStringLiteral("hidden"), service, QStringLiteral("a")));
    // Lock the keyring that holds it; reading would now need the user.
    QDBusMessage lock = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"),
                                                       QStringLiteral("/org/freedesktop/secrets"),
                                                       QStringLiteral("org.freedesktop.Secret.Service"),
                                                       QStringLiteral("Lock"));
    // Lock takes an array of object paths, so even the single collection goes in as a list,
    // wrapped in a QVariant because message arguments are variants.
    lock << QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/collection/login"))});
    const QDBusMessage reply = QDBusConnection::sessionBus().call(lock, QDBus::Block, 10000);
    // A refusal or a time-out comes back as an ErrorMessage. Stopping here keeps exists() from
    // being tried after a failed call, where its result would say nothing about locked items.
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    // The Secret Service finds items by their attributes even while they are locked, so exists()
    // can answer without reading the secret.
    QVERIFY(NimbKeychainStore::exists(service, QStringLiteral("a")));
    // Still no item for a pair never saved.
    QVERIFY(!NimbKeychainStore::exists(service, QStringLiteral("b")));
}

// Follows one token through its life: saved through the store, found by secret-tool, searched for
// in the files of the home, read by a second manager and removed by the sign-out.
void TestKeychainStore::accountTokenIsAKeyringItemOnly()
{
    FakeCreditsGateway gateway;
    const QByteArray token = "qv-token-7f3a9c1e5b2d4f60";
    gateway.acceptToken(QString::fromLatin1(token));
    NimbCreditsAccountManager manager;
    NimbCreditsAccountStore store(&manager);
    QVERIFY(nimbRun(store.saveManualToken(QString::fromLatin1(token))));
    // An empty note means the token went into the keyring; without a keyring the same sign-in
    // succeeds too, but fills the note.
    QVERIFY(store.keyringNote().isEmpty());

    const auto [found, code] = secretTool({QStringLiteral("lookup"), QStringLiteral("server"),
                                           NimbCreditsAccountManager::keychainService(), QStringLiteral("user"),
                                           manager.tokenAccount()});
    QCOMPARE(code, 0);
    QCOMPARE(found.trimmed(), token);
    // Searched while the user is still signed in, since after signOut() a clean result would not
    // show where the token had been kept. The token is a long, distinctive string, so ordinary
    // file contents will not match it by chance.
    QCOMPARE(filesHolding(NimbTestEnvironment::home(), token), QStringList());

    // Another application of the suite (a manager of its own) reads the same item.
    NimbCreditsAccountManager sibling;
    QCOMPARE(nimbRun(sibling.savedToken()), std::optional<QString>(QString::fromLatin1(token)));

    nimbRun(store.signOut());
    const auto [after, afterCode] = secretTool({QStringLiteral("lookup"), QStringLiteral("server"),
                                                NimbCreditsAccountManager::keychainService(), QStringLiteral("user"),
                                                manager.tokenAccount()});
    // With no matching item, lookup prints nothing and exits with a non-zero code. Both are
    // checked, so a printed secret fails the test whatever the code is.
    QVERIFY(afterCode != 0);
    QVERIFY(after.isEmpty());
}

NIMB_TEST_GUI_MAIN(TestKeychainStore)
#include "tst_keychain_store.moc"
