// Ending replies early in every state a time-out, a cap or a teardown meets
// them in: a reply that already failed but has not finished, one for a scheme
// Qt has no backend for, one still waiting for its server and one that has
// finished. None may make Qt print its "called once" internal error, and each
// must still finish with the error it really had.

#include "NimbReplyAbort.h"

#include <NimbClosedPort.h>
#include <NimbLoopbackHttpServer.h>
#include <NimbTestMain.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSignalSpy>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

class TestReplyAbort : public QObject
{
    Q_OBJECT
private slots:
    void abortsOnlyWhatStillRuns_data();
    void abortsOnlyWhatStillRuns();
};

void TestReplyAbort::abortsOnlyWhatStillRuns_data()
{
    QTest::addColumn<QString>("address"); // %1: the server's port, %2: a closed port
    QTest::addColumn<QString>("when");    // "at once", "on its error", "after it finished"
    QTest::addColumn<bool>("aborted");
    QTest::addColumn<int>("error");       // QNetworkReply::NetworkError at the end

    QTest::newRow("refused connection, inside its error")
        << u"http://127.0.0.1:%2/x"_s << u"on its error"_s << false << int(QNetworkReply::ConnectionRefusedError);
    QTest::newRow("unknown scheme, at once")
        << u"udp://@239.0.0.1:1234"_s << u"at once"_s << false << int(QNetworkReply::ProtocolUnknownError);
    QTest::newRow("unknown scheme, inside its error")
        << u"rtmp://127.0.0.1/live"_s << u"on its error"_s << false << int(QNetworkReply::ProtocolUnknownError);
    QTest::newRow("no scheme at all, at once")
        << u"logo.png"_s << u"at once"_s << false << int(QNetworkReply::ProtocolUnknownError);
    QTest::newRow("waiting for a slow server")
        << u"http://127.0.0.1:%1/slow"_s << u"at once"_s << true << int(QNetworkReply::OperationCanceledError);
    QTest::newRow("already finished")
        << u"http://127.0.0.1:%1/fast"_s << u"after it finished"_s << false << int(QNetworkReply::NoError);
}

void TestReplyAbort::abortsOnlyWhatStillRuns()
{
    QFETCH(QString, address);
    QFETCH(QString, when);
    QFETCH(bool, aborted);
    QFETCH(int, error);
    QTest::failOnWarning(QRegularExpression(u"must only be called once"_s));

    NimbLoopbackHttpServer server;
    QVERIFY(server.listen());
    NimbLoopbackHttpServer::Response slow = NimbLoopbackHttpServer::Response::ok("late");
    slow.delayMs = 60000;
    server.route(u"/slow"_s, slow);
    server.route(u"/fast"_s, NimbLoopbackHttpServer::Response::ok("here"));

    QNetworkAccessManager network;
    address.replace(u"%1"_s, QString::number(server.port()));
    address.replace(u"%2"_s, QString::number(nimbClosedLoopbackPort()));
    QNetworkReply *reply = network.get(QNetworkRequest(QUrl(address)));
    const std::unique_ptr<QNetworkReply> owner(reply);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    std::optional<bool> result;
    if (when == u"at once")
        result = NimbReplyAbort::abort(reply);
    else if (when == u"on its error")
        connect(reply, &QNetworkReply::errorOccurred, reply, [&] { result = NimbReplyAbort::abort(reply); });
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 20000);
    if (when == u"after it finished")
        result = NimbReplyAbort::abort(reply);
    QVERIFY(result);
    QCOMPARE(*result, aborted);
    QCOMPARE(int(reply->error()), error);
    QCOMPARE(finished.count(), 1);
}

NIMB_TEST_GUILESS_MAIN(TestReplyAbort)
#include "tst_reply_abort.moc"
