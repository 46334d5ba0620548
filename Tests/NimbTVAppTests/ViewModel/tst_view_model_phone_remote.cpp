// The phone remote as the computer shows it: when the server switches itself
// off after a run of wrong codes (sent over TCP on 127.0.0.1), the view model
// stops showing the address and code and says why in an error toast.

#include "ViewModelOpsFixture.h"

#include <NimbTestMain.h>

#include <QTcpSocket>
#include <QTest>

class TestViewModelPhoneRemote : public QObject
{
    Q_OBJECT

private slots:
    void switchedOffRemoteIsShown_data();
    void switchedOffRemoteIsShown();
};

void TestViewModelPhoneRemote::switchedOffRemoteIsShown_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("message");
    QTest::newRow("English") << QStringLiteral("en")
                             << QStringLiteral("Phone remote turned off after too many wrong codes.");
    QTest::newRow("Turkish") << QStringLiteral("tr")
                             << QStringLiteral("Çok fazla yanlış kod denendiği için telefon kumandası kapatıldı.");
}

void TestViewModelPhoneRemote::switchedOffRemoteIsShown()
{
    QFETCH(QString, language);
    QFETCH(QString, message);
    NimbLanguage::setCurrent(*NimbLanguage::fromRawValue(language));
    ops::Fixture fx(ops::library({ ops::channel(QStringLiteral("Haber")) }));
    fx.phone->setListenAddress(QHostAddress::LocalHost, QStringLiteral("127.0.0.1"));
    std::optional<PhoneRemoteReadyResult> ready;
    fx.phone->start(0, {}, {}, [&](const PhoneRemoteReadyResult &r) { ready = r; });
    QVERIFY(ready && ready->address);
    // What the screen shows while the remote runs.
    fx.vm->setIsPhoneRemoteRunning(true);
    fx.vm->setPhoneRemoteURL(ready->address);
    fx.vm->setPhoneRemotePIN(fx.phone->currentPIN());

    const QByteArray host = "127.0.0.1:" + QByteArray::number(fx.phone->port());
    const QByteArray wrong = fx.phone->currentPIN() == QLatin1String("1000") ? "1001" : "1000";
    for (int i = 0; i < PhoneRemoteServer::kWrongCodesBeforeSwitchOff && fx.phone->isRunning(); ++i) {
        QTcpSocket socket;
        // A few guesses per address, so no address is locked out first.
        socket.bind(QHostAddress(QStringLiteral("127.0.6.%1").arg(1 + i / 4)));
        socket.connectToHost(QHostAddress::LocalHost, fx.phone->port());
        QVERIFY(socket.waitForConnected(5000));
        socket.write("GET /api/state?token=" + wrong + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
        QTRY_VERIFY_WITH_TIMEOUT(
            socket.state() == QAbstractSocket::UnconnectedState || socket.bytesAvailable() > 0, 10000);
    }
    QVERIFY(!fx.phone->isRunning());
    QCOMPARE(fx.vm->toastMessage(), std::optional<QString>(message));
    QVERIFY(fx.vm->toastIsError());
    QVERIFY(!fx.vm->isPhoneRemoteRunning());
    QVERIFY(!fx.vm->phoneRemoteURL());
    QVERIFY(fx.vm->phoneRemotePIN().isEmpty());
}

NIMB_TEST_GUILESS_MAIN(TestViewModelPhoneRemote)
#include "tst_view_model_phone_remote.moc"
