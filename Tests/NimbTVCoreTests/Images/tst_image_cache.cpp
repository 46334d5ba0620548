/*
 * Checks how an image cache downloads, scales, stores and evicts pictures, using a loopback HTTP
 * server in place of real sites. A test registers a route, asks the cache for that address, waits
 * for the coroutine, and then compares the image, the cache totals and the number of requests the
 * server saw. The server is created anew before each test run, so those counts start from nothing,
 * while most tests make their own local cache. Fixture pictures are encoded in memory, so no image
 * files are needed.
 */
#include "TVImageCache.h"

#include <NimbLoopbackHttpServer.h>
#include <NimbTestMain.h>
#include <NimbTimeGuard.h>

#include <QBuffer>
#include <QColor>
#include <QElapsedTimer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTest>
#include <QThread>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Server = NimbLoopbackHttpServer;

namespace {

// The type is qint64 so that products such as 8 * MiB can be streamed into qint64 columns. QTest
// insists on the exact column type, which is also why the small rows spell out qint64(0).
constexpr qint64 MiB = 1024 * 1024;

// A fixture that cannot be encoded stops the whole run through qFatal, because an empty array
// passed on would look like a cache failure later. The high quality keeps the JPEG colours close
// to pure red and blue.
QByteArray encode(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(95);
    if (!writer.write(image))
        qFatal("cannot write %s: %s", format, qPrintable(writer.errorString()));
    return bytes;
}

// One flat colour compresses very well, so even the 1500 x 1500 fixture is a small body to send
// while its decoded size is large.
QByteArray png(int width, int height, QColor color = Qt::green)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return encode(image, "png");
}

// An 80x40 JPEG, left half red and right half blue, whose EXIF orientation (6)
// says it must be turned 90 degrees clockwise for display.
QByteArray rotatedJpeg()
{
    QImage image(80, 40, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, 40, 40, Qt::red);
    painter.fillRect(40, 0, 40, 40, Qt::blue);
    // Painting has to be finished before the image is encoded on the next line.
    painter.end();
    QByteArray jpeg = encode(image, "jpeg");

    // APP1 "Exif": big-endian TIFF header, one IFD entry 0x0112 (Orientation), SHORT, 6.
    const QByteArray exif = QByteArray::fromHex("FFE10022"
                                                "457869660000"
                                                "4D4D002A00000008"
                                                "0001"
                                                "011200030000000100060000"
                                                "00000000");
    jpeg.insert(2, exif); // right after the SOI marker
    return jpeg;
}

// QCoro::waitFor runs an event loop until the task ends, so network events are handled while the
// test waits. The guard lives for the same span and is given the limit. Tasks can be moved but not
// copied, so callers hand theirs over.
QImage await(QCoro::Task<QImage> &&task, std::chrono::milliseconds limit = 20s)
{
    NimbTimeGuard guard(limit, u"image load"_s);
    return QCoro::waitFor(std::move(task));
}

} // namespace

class TestImageCache : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void downscale_data();
    void downscale();
    void exifOrientationIsApplied();
    void pngLoadsOnceAndIsCachedUnderTheExactText();
    void cachedImageIsReturnedWhateverTheRequestedSize();
    void failuresReturnNullAndCacheNothing_data();
    void failuresReturnNullAndCacheNothing();
    void otherSchemesSendNoRequest_data();
    void otherSchemesSendNoRequest();
    void slowServerTimesOut();
    void bodySizeCap_data();
    void bodySizeCap();
    void memoryLimitFloor_data();
    void memoryLimitFloor();
    void sharedInstanceLivesOnTheApplicationThread();
    void evictsLeastRecentlyUsedByBytes();
    void evictsLeastRecentlyUsedByCount();
    void imageLargerThanTheWholeCacheIsNotStored();
    void concurrentLoadsOfOneAddress();
    void destroyingTheCacheEndsPendingLoads();

private:
    // Gives the exact text used as the cache key, so loading and looking up through this helper
    // meet the same entry. It needs the server from init().
    QString address(const QString &path) const { return m_server->url(path).toString(); }

    // Set only between init() and cleanup(). The _data functions run before init(), so they cannot
    // ask it for a port or an address.
    std::unique_ptr<Server> m_server;
};

// QtTest calls this before each test function and again for each data row, so routes and request
// counts do not carry over from one row to the next.
void TestImageCache::init()
{
    m_server = std::make_unique<Server>();
    QVERIFY(m_server->listen());
}

void TestImageCache::cleanup()
{
    m_server.reset();
}

void TestImageCache::downscale_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<int>("maxPixelSize");
    QTest::addColumn<QSize>("result");
    QTest::addColumn<qint64>("cost");

    // The longer side is brought to 64: 200 x 100 becomes 64 x 32. The cost is four bytes for each
    // pixel, 64 * 32 * 4 = 8192.
    QTest::newRow("landscape to 64") << QSize(200, 100) << 64 << QSize(64, 32) << qint64(8192);
    QTest::newRow("portrait to 64") << QSize(100, 400) << 64 << QSize(16, 64) << qint64(4096);
    // Sizes below 32 are raised to 32, so zero does not mean "no limit". The result is 32 x 16 and
    // costs 2048.
    QTest::newRow("zero means 32") << QSize(200, 100) << 0 << QSize(32, 16) << qint64(2048);
    QTest::newRow("ten means 32") << QSize(200, 100) << 10 << QSize(32, 16) << qint64(2048);
    // The requested size is an upper bound: the picture keeps its 200 x 100 pixels and costs 200 *
    // 100 * 4 = 80000.
    QTest::newRow("never enlarged") << QSize(200, 100) << 400 << QSize(200, 100) << qint64(80000);
    // Four bytes would be the plain cost, but 1024 is the least an image can count for.
    QTest::newRow("one pixel costs 1024") << QSize(1, 1) << 64 << QSize(1, 1) << qint64(1024);
    // Scaled exactly, the height would be 2 * 64 / 2000 = 0.064, which rounds to nothing. It is
    // held at one row, and the 256 bytes are raised to the least cost.
    QTest::newRow("thin strip keeps a row") << QSize(2000, 2) << 64 << QSize(64, 1) << qint64(1024);
}

void TestImageCache::downscale()
{
    QFETCH(QSize, source);
    QFETCH(int, maxPixelSize);
    QFETCH(QSize, result);
    QFETCH(qint64, cost);
    const QImage image = TVImageCache::downscaledImage(png(source.width(), source.height()), maxPixelSize);
    QCOMPARE(image.size(), result);
    QCOMPARE(TVImageCache::cost(image), cost);

    QVERIFY(TVImageCache::downscaledImage(QByteArray("not an image at all"), 64).isNull());
    // The PNG signature and header take 33 bytes, so the first 40 still announce a size but hold
    // no pixels. A readable header alone must not yield an image.
    QVERIFY(TVImageCache::downscaledImage(png(50, 50).left(40), 64).isNull()); // truncated
}

void TestImageCache::exifOrientationIsApplied()
{
    const QByteArray jpeg = rotatedJpeg();
    {
        // The fixture really is stored landscape with the rotation in its EXIF data.
        QBuffer buffer;
        buffer.setData(jpeg);
        QImageReader reader(&buffer);
        // QImageReader::size() reports the stored size and does not apply the rotation, so 80 x 40
        // is right even with the orientation tag in place.
        QCOMPARE(reader.size(), QSize(80, 40));
        QCOMPARE(reader.transformation(), QImageIOHandler::TransformationRotate90);
    }

    m_server->route(u"/rotated.jpg"_s, Server::Response::ok(jpeg, "image/jpeg"));
    TVImageCache cache;
    const QImage image = await(cache.loadImage(address(u"/rotated.jpg"_s), 32));
    // Turned upright the picture is 40 x 80, and scaled to 32 it is 16 x 32. Ignoring the tag
    // would give 32 x 16.
    QCOMPARE(image.size(), QSize(16, 32));
    // A clockwise quarter turn brings the left edge to the top, so red belongs above blue; a turn
    // the other way would swap them. Both samples lie well away from the border at row 16, and the
    // loose limits allow for JPEG and scaling losses.
    const QColor top = image.pixelColor(8, 3);
    const QColor bottom = image.pixelColor(8, 28);
    QVERIFY2(top.red() > 180 && top.blue() < 80, qPrintable(top.name()));
    QVERIFY2(bottom.blue() > 180 && bottom.red() < 80, qPrintable(bottom.name()));
}

void TestImageCache::pngLoadsOnceAndIsCachedUnderTheExactText()
{
    m_server->route(u"/logo.png"_s, Server::Response::ok(png(200, 100), "image/png"));
    TVImageCache cache;
    // An upper-case scheme is still http.
    const QString text = u"HTTP://127.0.0.1:%1/logo.png"_s.arg(m_server->port());

    const QImage image = await(cache.loadImage(text, 64));
    QCOMPARE(image.size(), QSize(64, 32));
    QCOMPARE(m_server->requestCount(u"/logo.png"_s), 1);
    // The server sees the header as it was sent, so changing the application's user agent text
    // means changing this line.
    QCOMPARE(m_server->requests().first().header("User-Agent"), QByteArray("NimbTV/1.2"));
    QCOMPARE(cache.count(), 1);
    QCOMPARE(cache.totalCost(), 64 * 32 * 4);

    QCOMPARE(cache.cachedImage(text), std::optional<QImage>(image));
    // Texts naming the same resource differently are different entries.
    QVERIFY(!cache.cachedImage(address(u"/logo.png"_s)));
    // The key is the text as given, not a normalised address: one added slash already misses, as
    // does the lower-case scheme above.
    QVERIFY(!cache.cachedImage(text + u'/'));

    QCOMPARE(await(cache.loadImage(text, 64)), image);
    QCOMPARE(m_server->requestCount(u"/logo.png"_s), 1); // served from memory

    // Clearing has to reset the running cost together with the entries, or later loads would be
    // evicted too early.
    cache.clearAll();
    QCOMPARE(cache.count(), 0);
    QCOMPARE(cache.totalCost(), 0);
    QVERIFY(!cache.cachedImage(text));
}

void TestImageCache::cachedImageIsReturnedWhateverTheRequestedSize()
{
    m_server->route(u"/logo.png"_s, Server::Response::ok(png(300, 300)));
    TVImageCache cache;
    QCOMPARE(await(cache.loadImage(address(u"/logo.png"_s), 40)).size(), QSize(40, 40));
    // The size is not part of the key. The first load stored 40 x 40, so asking for 200 gives that
    // same small picture and the server sees no second request.
    QCOMPARE(await(cache.loadImage(address(u"/logo.png"_s), 200)).size(), QSize(40, 40));
    QCOMPARE(m_server->requestCount(u"/logo.png"_s), 1);
}

void TestImageCache::failuresReturnNullAndCacheNothing_data()
{
    QTest::addColumn<Server::Response>("response");

    // The body is a valid PNG, so only the status can be the reason for refusing it.
    QTest::newRow("404") << Server::Response::withStatus(404, png(10, 10));
    QTest::newRow("500") << Server::Response::withStatus(500);
    // This status counts as success but brings no body, so the empty data has to be handled as a
    // failed image.
    QTest::newRow("204 empty") << Server::Response::withStatus(204);
    QTest::newRow("200 not an image") << Server::Response::ok("<html>nope</html>", "text/html");
    QTest::newRow("200 truncated png") << Server::Response::ok(png(64, 64).left(60), "image/png");
}

void TestImageCache::failuresReturnNullAndCacheNothing()
{
    QFETCH(Server::Response, response);
    m_server->route(u"/x.png"_s, response);
    TVImageCache cache;
    QVERIFY(await(cache.loadImage(address(u"/x.png"_s), 64)).isNull());
    QCOMPARE(cache.count(), 0);
    QVERIFY(!cache.cachedImage(address(u"/x.png"_s)));
    // Nothing was remembered: the next call asks again.
    QVERIFY(await(cache.loadImage(address(u"/x.png"_s), 64)).isNull());
    // Two loads must mean two requests; a count of one would show that the failure had been
    // remembered.
    QCOMPARE(m_server->requestCount(u"/x.png"_s), 2);
}

void TestImageCache::otherSchemesSendNoRequest_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("file") << u"file:///etc/hostname"_s;
    // The data address contains a whole valid PNG, so it would decode if the scheme were let
    // through. A null result shows that the scheme itself is refused.
    QTest::newRow("data") << u"data:image/png;base64,"_s + QString::fromLatin1(png(4, 4).toBase64());
    // The port is not known yet when the rows are built, so a marker stands in its place and the
    // test fills it in after init() has started the server.
    QTest::newRow("ftp") << u"ftp://127.0.0.1:%PORT%/logo.png"_s;
    QTest::newRow("no scheme") << u"127.0.0.1:%PORT%/logo.png"_s;
    QTest::newRow("garbage") << u"::not an address::"_s;
}

void TestImageCache::otherSchemesSendNoRequest()
{
    QFETCH(QString, text);
    m_server->route(u"/logo.png"_s, Server::Response::ok(png(8, 8)));
    text.replace(u"%PORT%"_s, QString::number(m_server->port()));
    TVImageCache cache;
    QVERIFY(await(cache.loadImage(text, 64)).isNull());
    // Keeps the event loop running a little longer, so a request sent by mistake has time to
    // arrive before the count is checked.
    QTest::qWait(50);
    QCOMPARE(m_server->requests().size(), 0);
    QCOMPARE(cache.count(), 0);
}

void TestImageCache::slowServerTimesOut()
{
    Server::Response silent;
    silent.neverAnswer = true;
    m_server->route(u"/slow.png"_s, silent);
    TVImageCache cache;
    QElapsedTimer timer;
    timer.start();
    // The limit is raised from the usual 20 seconds so that the cache's own time-out ends the
    // wait.
    QVERIFY(await(cache.loadImage(address(u"/slow.png"_s), 64), 60s).isNull());
    const qint64 elapsed = timer.elapsed();
    // Only a lower bound is checked: the load has to have waited for the server, and an immediate
    // error would also have returned a null image.
    QVERIFY2(elapsed >= 5500, qPrintable(QString::number(elapsed)));
    QCOMPARE(cache.count(), 0);
}

void TestImageCache::bodySizeCap_data()
{
    QTest::addColumn<qint64>("bodySize");
    QTest::addColumn<bool>("loads");

    // A valid PNG followed by padding: decoders ignore bytes after the image, so
    // only the cap can refuse the larger bodies.
    QTest::newRow("small") << qint64(0) << true;
    // The cap is inclusive: 8 MiB exactly still loads, and one more byte is refused.
    QTest::newRow("exactly 8 MiB") << 8 * MiB << true;
    QTest::newRow("one byte over") << 8 * MiB + 1 << false;
    QTest::newRow("12 MiB") << 12 * MiB << false;
}

void TestImageCache::bodySizeCap()
{
    QFETCH(qint64, bodySize);
    QFETCH(bool, loads);
    // A size of zero sends the PNG without padding. Otherwise the padding is the wanted size less
    // the PNG itself, so the whole body hits the limit to the byte.
    QByteArray body = png(40, 40);
    if (bodySize > 0)
        body.append(QByteArray(bodySize - body.size(), '\0'));
    m_server->route(u"/big.png"_s, Server::Response::ok(body, "image/png"));
    TVImageCache cache;
    const QImage image = await(cache.loadImage(address(u"/big.png"_s), 64));
    QCOMPARE(!image.isNull(), loads);
    QCOMPARE(cache.count(), loads ? 1 : 0);
}

void TestImageCache::memoryLimitFloor_data()
{
    QTest::addColumn<qint64>("requested");
    QTest::addColumn<qint64>("applied");
    // A memory limit below 8 MiB is raised to that floor. Zero and negative values are treated the
    // same way and do not switch the limit off.
    QTest::newRow("4 MiB raised") << 4 * MiB << 8 * MiB;
    QTest::newRow("24 MiB kept") << 24 * MiB << 24 * MiB;
    QTest::newRow("zero raised") << qint64(0) << 8 * MiB;
    QTest::newRow("negative raised") << qint64(-1) << 8 * MiB;
}

void TestImageCache::memoryLimitFloor()
{
    QFETCH(qint64, requested);
    QFETCH(qint64, applied);
    TVImageCache cache;
    QCOMPARE(cache.costLimit(), 32 * MiB);
    QCOMPARE(cache.countLimit(), 180);
    cache.updateMemoryLimit(requested);
    QCOMPARE(cache.costLimit(), applied);
    // Changing the byte limit leaves the limit on the number of entries as it was.
    QCOMPARE(cache.countLimit(), 180);
}

void TestImageCache::sharedInstanceLivesOnTheApplicationThread()
{
    // First use from a worker thread must still give a cache that the GUI thread can drive.
    TVImageCache *fromWorker = nullptr;
    // The lambda writes a local variable by reference, so the wait() below has to succeed before
    // the pointer is read or the variable goes out of scope.
    std::unique_ptr<QThread> worker(QThread::create([&fromWorker] { fromWorker = TVImageCache::shared(); }));
    worker->start();
    QVERIFY(worker->wait(5000));
    QVERIFY(fromWorker);
    QCOMPARE(TVImageCache::shared(), fromWorker);
    // A QObject belongs to the thread that created it. Left on the worker, which has ended by now,
    // the cache would have no event loop to deliver its network events.
    QCOMPARE(fromWorker->thread(), QCoreApplication::instance()->thread());
    QCOMPARE(fromWorker->countLimit(), 180);
    QCOMPARE(fromWorker->costLimit(), 32 * MiB);

    m_server->route(u"/shared.png"_s, Server::Response::ok(png(10, 10)));
    QCOMPARE(await(fromWorker->loadImage(address(u"/shared.png"_s), 64)).size(), QSize(10, 10));
    // The shared cache outlives this test, so its entry is removed here.
    fromWorker->clearAll();
}

void TestImageCache::evictsLeastRecentlyUsedByBytes()
{
    // 1024 x 1024 decoded images cost 4 MiB each.
    for (const QString &name : {u"a"_s, u"b"_s, u"c"_s, u"d"_s})
        m_server->route(u"/"_s + name, Server::Response::ok(png(1024, 1024)));
    TVImageCache cache;
    // The limit starts high enough for all three images, 12 MiB together, so nothing is evicted
    // before the order of use has been set up.
    cache.updateMemoryLimit(24 * MiB);
    for (const QString &name : {u"a"_s, u"b"_s, u"c"_s})
        QVERIFY(!await(cache.loadImage(address(u"/"_s + name), 1024)).isNull());
    QCOMPARE(cache.totalCost(), 12 * MiB);

    // Looking an entry up counts as using it. The order from oldest to newest changes from a, b, c
    // to b, c, a, which is why b goes next.
    QVERIFY(cache.cachedImage(address(u"/a"_s))); // a is now the most recently used
    cache.updateMemoryLimit(4 * MiB);             // floor 8 MiB: one entry must go
    QCOMPARE(cache.costLimit(), 8 * MiB);
    QCOMPARE(cache.count(), 2);
    QVERIFY(!cache.cachedImage(address(u"/b"_s)));

    // This lookup is also a step of the test: it makes a the oldest, so storing d pushes out a and
    // keeps c.
    QVERIFY(cache.cachedImage(address(u"/c"_s)));
    QVERIFY(!await(cache.loadImage(address(u"/d"_s), 1024)).isNull());
    QCOMPARE(cache.count(), 2);
    QCOMPARE(cache.totalCost(), 8 * MiB);
    QVERIFY(!cache.cachedImage(address(u"/a"_s)));
    QVERIFY(cache.cachedImage(address(u"/c"_s)));
    QVERIFY(cache.cachedImage(address(u"/d"_s)));
}

void TestImageCache::evictsLeastRecentlyUsedByCount()
{
    for (int i = 1; i <= 4; ++i)
        m_server->route(u"/%1"_s.arg(i), Server::Response::ok(png(8, 8)));
    // The argument is the entry limit, 3 in place of the default 180. The tiny images stay far
    // below the byte limit, so only the count can cause an eviction.
    TVImageCache cache(3);
    for (int i = 1; i <= 3; ++i)
        QVERIFY(!await(cache.loadImage(address(u"/%1"_s.arg(i)), 64)).isNull());
    // Using entry 1 leaves entry 2 as the oldest, so the fourth load has to remove 2.
    QVERIFY(cache.cachedImage(address(u"/1"_s)));
    QVERIFY(!await(cache.loadImage(address(u"/4"_s), 64)).isNull());
    QCOMPARE(cache.count(), 3);
    // An 8 x 8 image takes 256 bytes but counts as 1024, and three of them make 3072.
    QCOMPARE(cache.totalCost(), 3 * 1024);
    QVERIFY(cache.cachedImage(address(u"/1"_s)));
    QVERIFY(!cache.cachedImage(address(u"/2"_s)));
    QVERIFY(cache.cachedImage(address(u"/3"_s)));
}

void TestImageCache::imageLargerThanTheWholeCacheIsNotStored()
{
    m_server->route(u"/small"_s, Server::Response::ok(png(16, 16)));
    m_server->route(u"/huge"_s, Server::Response::ok(png(1500, 1500))); // 9 MB decoded
    TVImageCache cache;
    // Lowered from the default of 32 MiB, which would have room for the large image: 1500 * 1500 *
    // 4 = 9000000 bytes against a limit of 8388608.
    cache.updateMemoryLimit(8 * MiB);
    QVERIFY(!await(cache.loadImage(address(u"/small"_s), 64)).isNull());
    // The caller still receives the picture in full; only storing it is skipped. The requested
    // 2000 is above 1500, so no scaling brings it under the limit.
    QCOMPARE(await(cache.loadImage(address(u"/huge"_s), 2000)).size(), QSize(1500, 1500));
    QVERIFY(!cache.cachedImage(address(u"/huge"_s)));
    QVERIFY(cache.cachedImage(address(u"/small"_s))); // not flushed out by it
}

void TestImageCache::concurrentLoadsOfOneAddress()
{
    Server::Response late = Server::Response::ok(png(100, 100));
    // The delay keeps the first load open while the second starts. Without it the second might be
    // answered from the cache and come back as 64 x 64.
    late.delayMs = 150;
    m_server->route(u"/same.png"_s, late);
    TVImageCache cache;
    // Both loads are started before either is awaited, and each has to keep its own requested
    // size.
    auto first = cache.loadImage(address(u"/same.png"_s), 64);
    auto second = cache.loadImage(address(u"/same.png"_s), 50);
    const QImage a = await(std::move(first));
    const QImage b = await(std::move(second));
    QCOMPARE(a.size(), QSize(64, 64));
    QCOMPARE(b.size(), QSize(50, 50));
    // Loads are not merged; the last one to finish holds the entry.
    QCOMPARE(m_server->requestCount(u"/same.png"_s), 2);
    QCOMPARE(cache.count(), 1);
    // Replacing an entry has to take the old cost off the total. The two images cost 16384 and
    // 10000, so adding both would give 26384 for a single entry.
    QCOMPARE(cache.totalCost(), TVImageCache::cost(*cache.cachedImage(address(u"/same.png"_s))));
}

void TestImageCache::destroyingTheCacheEndsPendingLoads()
{
    Server::Response silent;
    silent.neverAnswer = true;
    m_server->route(u"/pending.png"_s, silent);
    // A plain pointer, because the cache has to be destroyed in the middle of the test while its
    // task is still held here.
    auto *cache = new TVImageCache;
    auto task = cache->loadImage(address(u"/pending.png"_s), 64);
    // Waits until the server has received the request, so that the delete below meets a load that
    // is really under way.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->requestCount(u"/pending.png"_s), 1, 5000);
    delete cache;
    // Three seconds is less than the 5.5 seconds that slowServerTimesOut requires as a minimum, so
    // the network time-out cannot be what ends this load; the destruction has to.
    QVERIFY(await(std::move(task), 3s).isNull());
}

NIMB_TEST_GUILESS_MAIN(TestImageCache)
#include "tst_image_cache.moc"
