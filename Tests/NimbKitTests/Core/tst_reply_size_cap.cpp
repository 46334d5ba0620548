// The download cap against a server whose body does not end, while the test's
// own thread (the GUI thread in the application) is kept busy: what the server
// managed to hand over must stay near the cap, the reply must end as too
// large, and the memory must come back. Also the body of replies within the
// cap, and the reasons of failed replies.

#include "NimbHttpExchange.h"
#include "NimbReplySizeCap.h"

#include <NimbEndlessHttpServer.h>
#include <NimbLoopbackHttpServer.h>
#include <NimbMemoryProbe.h>
#include <NimbTestMain.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <memory>

using namespace std::chrono_literals;

namespace {

constexpr qint64 MiB = 1024 * 1024;
constexpr qint64 kCap = 8 * MiB;
// One read window plus what the kernel's socket buffers hold on loopback.
constexpr qint64 kSocketSlack = 16 * MiB;

} // namespace

class TestReplySizeCap : public QObject
{
    Q_OBJECT
private slots:
    void capHoldsWhileTheThreadIsBusy_data();
    void capHoldsWhileTheThreadIsBusy();
    void announcedLengthMayWaitForTheFirstBytes_data();
    void announcedLengthMayWaitForTheFirstBytes();
    void bodiesWithinTheCapArriveWhole_data();
    void bodiesWithinTheCapArriveWhole();
    void failureReasonsAreNeverBlank();
};

void TestReplySizeCap::capHoldsWhileTheThreadIsBusy_data()
{
    QTest::addColumn<qint64>("announcedLength");
    QTest::addColumn<qint64>("bodyBytes"); // what the server really sends at most
    QTest::newRow("endless body without a length") << qint64(-1) << 256 * MiB;
    // Refused on the announcement, not on bytes that may never come.
    QTest::newRow("length announced past the cap, little sent") << (qint64(1) << 30) << 2 * MiB;
}

void TestReplySizeCap::capHoldsWhileTheThreadIsBusy()
{
    QFETCH(qint64, announcedLength);
    QFETCH(qint64, bodyBytes);
    NimbEndlessHttpServer::Options options;
    options.announcedLength = announcedLength;
    options.stopAfterBytes = bodyBytes;
    NimbEndlessHttpServer server(options);
    QVERIFY(server.start());

    const qint64 before = NimbMemoryProbe::residentBytes();
    auto network = std::make_unique<QNetworkAccessManager>();
    QNetworkReply *reply = network->get(QNetworkRequest(server.url(QStringLiteral("/guide.xml"))));
    std::shared_ptr<NimbReplySizeCap> cap = NimbReplySizeCap::attach(reply, kCap);
    QTRY_VERIFY_WITH_TIMEOUT(server.bytesSent() > 0, 10000);

    NimbMemoryProbe::busyFor(2s);
    const qint64 sentWhileBusy = server.bytesSent();
    const qint64 grownWhileBusy = NimbMemoryProbe::residentBytes() - before;

    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 30000);
    QVERIFY(cap->tooLarge());
    QVERIFY(cap->takeBody().isEmpty());
    QVERIFY2(sentWhileBusy <= kCap + kSocketSlack,
             qPrintable(QStringLiteral("%1 MiB read while the thread was busy").arg(sentWhileBusy / MiB)));
    QVERIFY2(server.bytesSent() <= kCap + kSocketSlack,
             qPrintable(QStringLiteral("%1 MiB read in all").arg(server.bytesSent() / MiB)));
    // Under ASan freed blocks wait in its quarantine and count as resident:
    // the bytes read say there what the memory says elsewhere.
    if (NimbMemoryProbe::residentMemoryIsReturned()) {
        QVERIFY2(grownWhileBusy <= kCap + kSocketSlack,
                 qPrintable(QStringLiteral("%1 MiB more memory while busy").arg(grownWhileBusy / MiB)));
    }

    cap.reset();
    reply->deleteLater();
    network.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (NimbMemoryProbe::residentMemoryIsReturned()) {
        const qint64 kept = NimbMemoryProbe::residentBytes() - before;
        QVERIFY2(kept <= kSocketSlack, qPrintable(QStringLiteral("%1 MiB kept afterwards").arg(kept / MiB)));
    }
}

void TestReplySizeCap::announcedLengthMayWaitForTheFirstBytes_data()
{
    QTest::addColumn<NimbReplySizeCap::AnnouncedLength>("announced");
    QTest::addColumn<bool>("bytesSeen"); // by a reader connected before the cap
    QTest::newRow("refused at once") << NimbReplySizeCap::AnnouncedLength::refusedAtOnce << false;
    QTest::newRow("refused after the first bytes") << NimbReplySizeCap::AnnouncedLength::refusedAfterFirstBytes
                                                   << true;
}

// A caller that tells a live stream (which announces a length it never ends
// at) from a file looks at the first bytes; the cap still refuses the reply,
// and reads no further than its window.
void TestReplySizeCap::announcedLengthMayWaitForTheFirstBytes()
{
    QFETCH(NimbReplySizeCap::AnnouncedLength, announced);
    QFETCH(bool, bytesSeen);
    NimbEndlessHttpServer::Options options;
    options.announcedLength = qint64(1) << 32;
    options.stopAfterBytes = 256 * MiB;
    NimbEndlessHttpServer server(options);
    QVERIFY(server.start());

    QNetworkAccessManager network;
    QNetworkReply *reply = network.get(QNetworkRequest(server.url(QStringLiteral("/stream"))));
    QByteArray firstBytes;
    connect(reply, &QNetworkReply::readyRead, reply, [reply, &firstBytes] {
        if (firstBytes.isEmpty())
            firstBytes = reply->peek(64);
    });
    const std::shared_ptr<NimbReplySizeCap> cap = NimbReplySizeCap::attach(reply, kCap, announced);
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 20000);
    QVERIFY(cap->tooLarge());
    QVERIFY(cap->takeBody().isEmpty());
    QCOMPARE(firstBytes.startsWith(options.fill.left(firstBytes.size())) && !firstBytes.isEmpty(), bytesSeen);
    QVERIFY2(server.bytesSent() <= kCap + kSocketSlack,
             qPrintable(QStringLiteral("%1 MiB read in all").arg(server.bytesSent() / MiB)));
    reply->deleteLater();
}

void TestReplySizeCap::bodiesWithinTheCapArriveWhole_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("cap");
    QTest::addColumn<bool>("tooLarge");
    QTest::newRow("empty") << qint64(0) << qint64(16) << false;
    QTest::newRow("small") << qint64(100) << qint64(1000) << false;
    QTest::newRow("exactly the cap") << qint64(3 * MiB) << qint64(3 * MiB) << false;
    QTest::newRow("one byte past the cap") << qint64(3 * MiB + 1) << qint64(3 * MiB) << true;
    QTest::newRow("many read windows") << qint64(5 * MiB + 17) << qint64(6 * MiB) << false;
}

void TestReplySizeCap::bodiesWithinTheCapArriveWhole()
{
    QFETCH(qint64, size);
    QFETCH(qint64, cap);
    QFETCH(bool, tooLarge);
    QByteArray body(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        body[i] = char('a' + i % 23);
    NimbLoopbackHttpServer server;
    QVERIFY(server.listen());
    server.route(QStringLiteral("/body"), NimbLoopbackHttpServer::Response::ok(body));

    QNetworkAccessManager network;
    QNetworkReply *reply = network.get(QNetworkRequest(server.url(QStringLiteral("/body"))));
    const std::shared_ptr<NimbReplySizeCap> sizeCap = NimbReplySizeCap::attach(reply, cap);
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 20000);
    const QByteArray taken = sizeCap->takeBody();
    QCOMPARE(sizeCap->tooLarge(), tooLarge);
    if (!tooLarge)
        QVERIFY(taken == body);
    else
        QVERIFY(taken.isEmpty());
    QCOMPARE(reply->bytesAvailable(), qint64(0));
    reply->deleteLater();
}

// Qt leaves the reason of a body whose Content-Encoding cannot be undone
// blank ("Decompression failed: "); the address it quotes may carry
// credentials.
void TestReplySizeCap::failureReasonsAreNeverBlank()
{
    NimbLoopbackHttpServer server;
    QVERIFY(server.listen());
    server.route(QStringLiteral("/damaged.xml.gz"),
                 NimbLoopbackHttpServer::Response{200, {{"Content-Encoding", "gzip"}}, "this is not gzip at all"});

    QNetworkAccessManager network;
    QUrl damaged = server.url(QStringLiteral("/damaged.xml.gz"));
    damaged.setQuery(QStringLiteral("username=viewer&password=hunter2"));
    QNetworkReply *reply = network.get(QNetworkRequest(damaged));
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 20000);
    QVERIFY(reply->error() != QNetworkReply::NoError);
    const QString text = nimbReplyErrorText(reply);
    QVERIFY2(!text.trimmed().endsWith(QLatin1Char(':')), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("damaged")), qPrintable(text));
    reply->deleteLater();

    // A refused connection keeps Qt's words, with the address made safe.
    QUrl refused(QStringLiteral("http://user:secret@127.0.0.1:9/list.m3u?token=hunter2"));
    QNetworkReply *unreachable = network.get(QNetworkRequest(refused));
    QTRY_VERIFY_WITH_TIMEOUT(unreachable->isFinished(), 20000);
    const QString refusedText = nimbReplyErrorText(unreachable);
    QVERIFY(!refusedText.isEmpty());
    QVERIFY2(!refusedText.contains(QStringLiteral("hunter2")) && !refusedText.contains(QStringLiteral("secret")),
             qPrintable(refusedText));
    unreachable->deleteLater();
}

NIMB_TEST_GUILESS_MAIN(TestReplySizeCap)
#include "tst_reply_size_cap.moc"
