// Sign-in on a desktop without a Secret Service keyring: the token is kept in
// memory for this run only, nothing is written to any file, and the store shows
// the bilingual note. The test's own D-Bus bus has no keyring on it.

#include "CreditsTestKit.h"
#include "NimbAwait.h"
#include "NimbCreditsAccountManager.h"
#include "NimbCreditsAccountStore.h"
#include "NimbTestMain.h"

#include <QSignalSpy>

// Both tests run on one private bus where no keyring is started, so a keyring on the developer's
// own desktop cannot answer in its place. Each test builds its own gateway, manager and store,
// which keeps a token held in memory by one test out of the other.
class TestKeyringUnavailable : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void pastedTokenWorksForThisRunOnly();
    void deviceSignInWorksForThisRunOnly();

private:
    NimbPrivateSessionBus m_bus;
};

void TestKeyringUnavailable::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("NimbTV"));
    QString why;
    // Only the bus is started here; a call to startKeyring() would turn both tests into the
    // ordinary keyring case.
    if (!m_bus.start(&why))
        QFAIL(qPrintable(why));
}

void TestKeyringUnavailable::cleanupTestCase()
{
    m_bus.stop();
}

void TestKeyringUnavailable::pastedTokenWorksForThisRunOnly()
{
    FakeCreditsGateway gateway;
    const QByteArray token = "qv-memory-only-0c4e81b7";
    gateway.acceptToken(QString::fromLatin1(token));
    NimbCreditsAccountManager manager;
    NimbCreditsAccountStore store(&manager);
    // Attached before the sign-in so that it catches the note's one change, from empty to filled.
    QSignalSpy note(&store, &NimbCreditsAccountStore::keyringNoteChanged);
    QVERIFY(store.keyringNote().isEmpty());

    QVERIFY(nimbRun(store.saveManualToken(QString::fromLatin1(token))));
    QVERIFY(store.isSignedIn());
    QVERIFY(manager.tokenKeptInMemory());
    QCOMPARE(note.count(), 1);
    // The note already exists when the language changes, so its text has to follow the current
    // language each time it is read. English stays the current language after this test.
    NimbLanguage::setCurrent(NimbLanguage::tr);
    QCOMPARE(store.keyringNote(), QStringLiteral("Sistem anahtarlığı yok: NimbTV kapanınca oturumunuz kapanır. Bağlı "
                                                 "kalmak için bir tane kurun (sudo apt install gnome-keyring)."));
    NimbLanguage::setCurrent(NimbLanguage::en);
    QCOMPARE(store.keyringNote(), QStringLiteral("No system keyring is available: you will be signed out when NimbTV "
                                                 "quits. Install one (sudo apt install gnome-keyring) to stay signed in."));
    QCOMPARE(filesHolding(NimbTestEnvironment::home(), token), QStringList());

    // The next run (a fresh manager) finds nothing.
    NimbCreditsAccountManager nextRun;
    // The second manager lives in the same process as the first, which still holds the token.
    // Finding nothing shows that the memory copy belongs to one manager and is not shared between
    // them.
    QCOMPARE(nimbRun(nextRun.savedToken()), std::nullopt);

    // Signing out has to drop the memory copy and clear the note with it; otherwise savedToken()
    // would go on returning the token.
    nimbRun(store.signOut());
    QVERIFY(!manager.tokenKeptInMemory());
    QVERIFY(store.keyringNote().isEmpty());
    QCOMPARE(nimbRun(manager.savedToken()), std::nullopt);
}

void TestKeyringUnavailable::deviceSignInWorksForThisRunOnly()
{
    FakeCreditsGateway gateway;
    const QByteArray token = "qv-device-memory-91d2";
    gateway.server.route(QStringLiteral("/v1/device/code"),
                         FakeCreditsGateway::text(200, R"({"device_code":"d","user_code":"U","verification_uri":"https://p/d",
        "verification_uri_complete":"https://p/d?u=U","expires_in":600,"interval":1})"));
    // The token route grants the token on the very first poll, so no pending answer is played
    // here.
    gateway.server.route(QStringLiteral("/v1/device/token"),
                         FakeCreditsGateway::json(200, QJsonObject{{QStringLiteral("access_token"), QString::fromLatin1(token)}}));
    gateway.acceptToken(QString::fromLatin1(token));
    NimbCreditsAccountManager manager;
    NimbCreditsAccountStore store(&manager);
    // The time is real but the sleep returns at once, so the one-second polling interval given
    // above costs the test no time.
    store.setClock({[] { return QDateTime::currentDateTimeUtc(); },
                    [](std::chrono::milliseconds, NimbCancelHandle) -> QCoro::Task<void> { co_return; }});
    store.startDeviceSignIn();
    // The sign-in goes on after startDeviceSignIn() returns, so QTRY_VERIFY keeps the event loop
    // turning until it ends. The end alone may also be a failure, which is why isSignedIn() is
    // checked next.
    QTRY_VERIFY(!store.isSigningIn());
    QVERIFY(store.isSignedIn());
    QVERIFY(!store.keyringNote().isEmpty());
    QCOMPARE(filesHolding(NimbTestEnvironment::home(), token), QStringList());
}

NIMB_TEST_GUI_MAIN(TestKeyringUnavailable)
#include "tst_keyring_unavailable.moc"
