// The owner of a loopback connection's far end: this user for our own
// connections, the other user for a process that runs as somebody else, and
// nobody for a socket that is not connected.

#include "NimbLoopbackPeer.h"
#include "NimbNobodyClient.h"
#include "NimbTestMain.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

class TestLoopbackPeer : public QObject
{
    Q_OBJECT
private slots:
    void ownConnection();
    void anotherUsersConnection();
    void unconnectedSocketHasNoPeer();
};

void TestLoopbackPeer::ownConnection()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    QVERIFY(client.waitForConnected(5000));
    QVERIFY(server.waitForNewConnection(5000));
    QTcpSocket *accepted = server.nextPendingConnection();
    QVERIFY(accepted);
    QCOMPARE(NimbLoopbackPeer::peerUser(int(accepted->socketDescriptor())), std::optional<uid_t>(::geteuid()));
    QVERIFY(NimbLoopbackPeer::peerIsThisUser(int(accepted->socketDescriptor())));
    QVERIFY(NimbLoopbackPeer::peerIsThisUser(int(client.socketDescriptor())));
}

// A process of another user connects: its socket is that user's.
void TestLoopbackPeer::anotherUsersConnection()
{
    if (::geteuid() != 0)
        QSKIP("acting as another user needs root");
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    int hold[2];
    QVERIFY(::pipe(hold) == 0);
    NimbNobodyClient client;
    client.port = server.serverPort();
    client.holdFd = hold[0]; // the connection stays open until the parent is done
    client.closeFd = hold[1];
    const pid_t child = client.start();
    QVERIFY(child >= 0);
    ::close(hold[0]);
    const bool connected = server.waitForNewConnection(5000);
    QTcpSocket *accepted = connected ? server.nextPendingConnection() : nullptr;
    const std::optional<uid_t> owner = accepted ? NimbLoopbackPeer::peerUser(int(accepted->socketDescriptor()))
                                                : std::nullopt;
    const bool thisUser = accepted && NimbLoopbackPeer::peerIsThisUser(int(accepted->socketDescriptor()));
    ::close(hold[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    QVERIFY(accepted);
    QCOMPARE(owner, std::optional<uid_t>(NimbNobodyClient::nobody));
    QVERIFY(!thisUser);
}

void TestLoopbackPeer::unconnectedSocketHasNoPeer()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    QCOMPARE(NimbLoopbackPeer::peerUser(int(server.socketDescriptor())), std::nullopt);
    QCOMPARE(NimbLoopbackPeer::peerUser(-1), std::nullopt);
    QVERIFY(!NimbLoopbackPeer::peerIsThisUser(-1));
}

NIMB_TEST_GUILESS_MAIN(TestLoopbackPeer)
#include "tst_loopback_peer.moc"
