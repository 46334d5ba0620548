// The thumbnail tile under Xvfb against a loopback image server (PNG, JPEG,
// 404, bytes that are no image, answers held back): the picture and its plate,
// the fallback symbol, the size asked of the cache, the former picture kept
// until the new one arrives, and a late result for an address no longer wanted
// dropped. Each test uses addresses of its own, as the image cache is shared.
// Any QML warning fails the test.

#include "NimbLoopbackHttpServer.h"
#include "NimbTVViews.h"
#include "TVCachedThumbnailItem.h"
#include "ViewsTestSupport.h"

#include <NimbTestMain.h>

#include <QBuffer>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

QByteArray encoded(QSize size, QColor color, const char *format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

NimbLoopbackHttpServer::Response delayed(NimbLoopbackHttpServer::Response response, int ms)
{
    response.delayMs = ms;
    return response;
}

constexpr int slowMs = 1500;

} // namespace

class TestCachedThumbnail : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void loadsOrFallsBack_data();
    void loadsOrFallsBack();
    void keepsThePictureUntilTheNextArrives();
    void dropsALateResult();
    void clearingTheAddressShowsTheSymbol();
    void comingBackOnScreenRetriesOnlyWithoutAPicture();
    void anAddressPassedOverBeforeTheFrameIsNeverFetched();

private:
    QQuickItem *tile(const QString &url, QSizeF size, const QString &fitMode = u"fitLogo"_s);
    QString address(const QString &path, const char *test) const;
    static QQuickItem *part(QQuickItem *tile, const char *name);

    NimbLoopbackHttpServer m_server;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<QQmlComponent> m_component;
    QQuickItem *m_tile = nullptr;
};

void TestCachedThumbnail::initTestCase()
{
    ViewsTestSupport::QmlWarningRecorder::install();
    QVERIFY(m_server.listen());
    // Wide and tall pictures, so the size shown tells which one it is.
    m_server.route(u"/wide.png"_s, NimbLoopbackHttpServer::Response::ok(encoded({900, 450}, Qt::red, "PNG"), "image/png"));
    m_server.route(u"/tall.jpg"_s,
                   NimbLoopbackHttpServer::Response::ok(encoded({450, 900}, Qt::blue, "JPEG"), "image/jpeg"));
    m_server.route(u"/slow-tall.jpg"_s,
                   delayed(NimbLoopbackHttpServer::Response::ok(encoded({450, 900}, Qt::blue, "JPEG"), "image/jpeg"),
                           slowMs));
    m_server.route(u"/slow-wide.png"_s,
                   delayed(NimbLoopbackHttpServer::Response::ok(encoded({900, 450}, Qt::red, "PNG"), "image/png"),
                           slowMs));
    m_server.route(u"/slow-missing.png"_s, delayed(NimbLoopbackHttpServer::Response::withStatus(404), slowMs));
    m_server.route(u"/missing.png"_s, NimbLoopbackHttpServer::Response::withStatus(404));
    m_server.route(u"/garbage.png"_s, NimbLoopbackHttpServer::Response::ok("not a picture at all", "image/png"));

    m_engine = std::make_unique<QQmlEngine>();
    NimbTVViews::registerTypes(m_engine.get());
    m_window = std::make_unique<QQuickWindow>();
    m_window->resize(300, 200);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestCachedThumbnail::cleanup()
{
    delete m_tile;
    m_tile = nullptr;
    m_component.reset();
    QVERIFY2(ViewsTestSupport::QmlWarningRecorder::warnings().isEmpty(),
             qPrintable(ViewsTestSupport::QmlWarningRecorder::warnings().join(QLatin1Char('\n'))));
}

void TestCachedThumbnail::cleanupTestCase()
{
    m_window.reset();
    m_engine.reset();
    ViewsTestSupport::QmlWarningRecorder::uninstall();
}

QString TestCachedThumbnail::address(const QString &path, const char *test) const
{
    return m_server.url(path).toString() + u"?t="_s + QLatin1String(test);
}

QQuickItem *TestCachedThumbnail::tile(const QString &url, QSizeF size, const QString &fitMode)
{
    m_component = std::make_unique<QQmlComponent>(m_engine.get());
    m_component->setData("import QtQuick\nimport NimbTV\nCachedTVThumbnailView { accent: \"#38E8FF\"; "
                         "fallbackSymbol: \"globe\" }",
                         QUrl(u"qrc:/test/Tile.qml"_s));
    if (!m_component->isReady())
        qFatal("%s", qPrintable(m_component->errorString()));
    QObject *made = m_component->beginCreate(m_engine->rootContext());
    made->setProperty("urlString", url);
    made->setProperty("fitMode", fitMode);
    m_tile = qobject_cast<QQuickItem *>(made);
    m_tile->setSize(size);
    m_tile->setParentItem(m_window->contentItem());
    m_component->completeCreate();
    return m_tile;
}

QQuickItem *TestCachedThumbnail::part(QQuickItem *tile, const char *name)
{
    for (QQuickItem *child : tile->childItems())
        if (child->objectName() == QLatin1String(name))
            return child;
    qFatal("no part %s", name);
    return nullptr;
}

void TestCachedThumbnail::loadsOrFallsBack_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<QString>("fitMode");
    QTest::addColumn<QSize>("shown"); // empty: the fallback symbol
    QTest::addColumn<QColor>("plate");
    const QColor accentPlate = QColor::fromRgbF(56 / 255.0f, 232 / 255.0f, 1.0f, 0.18f);
    const QColor logoPlate = QColor::fromRgbF(1, 1, 1, 0.96f);
    // A 120 x 68 tile asks for 360 pixels, a 40 x 26 one for 144.
    QTest::newRow("PNG logo, large tile") << u"/wide.png"_s << QSizeF(120, 68) << u"fitLogo"_s << QSize(360, 180)
                                          << logoPlate;
    QTest::newRow("JPEG cover, small tile") << u"/tall.jpg"_s << QSizeF(40, 26) << u"fillCover"_s << QSize(72, 144)
                                            << accentPlate;
    QTest::newRow("404") << u"/missing.png"_s << QSizeF(40, 26) << u"fitLogo"_s << QSize() << accentPlate;
    QTest::newRow("no picture in the bytes") << u"/garbage.png"_s << QSizeF(40, 26) << u"fitLogo"_s << QSize()
                                             << accentPlate;
    QTest::newRow("not http") << u"ftp://127.0.0.1/x.png"_s << QSizeF(40, 26) << u"fitLogo"_s << QSize()
                              << accentPlate;
}

void TestCachedThumbnail::loadsOrFallsBack()
{
    QFETCH(QString, path);
    QFETCH(QSizeF, size);
    QFETCH(QString, fitMode);
    QFETCH(QSize, shown);
    QFETCH(QColor, plate);
    const QString url = path.startsWith(u'/') ? address(path, QTest::currentDataTag()) : path;
    QQuickItem *t = tile(url, size, fitMode);
    QQuickItem *picture = part(t, "thumbnailPicture");
    QQuickItem *fallback = part(t, "thumbnailFallback");
    if (shown.isValid()) {
        QTRY_VERIFY_WITH_TIMEOUT(picture->property("hasImage").toBool(), 10000);
        QCOMPARE(picture->property("imageSize").toSize(), shown);
        QVERIFY(!fallback->isVisible());
    } else {
        // The request is answered (or refused) and the symbol stays.
        if (url.startsWith(u"http"_s))
            QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount(path), 1, 10000);
        QTest::qWait(300);
        QVERIFY(!picture->property("hasImage").toBool());
        QVERIFY(fallback->isVisible());
    }
    const QColor actual = part(t, "thumbnailPlate")->property("color").value<QColor>();
    QCOMPARE(actual.rgba(), plate.rgba());
}

void TestCachedThumbnail::keepsThePictureUntilTheNextArrives()
{
    QQuickItem *t = tile(address(u"/wide.png"_s, "keep"), {120, 68});
    QQuickItem *picture = part(t, "thumbnailPicture");
    QTRY_VERIFY_WITH_TIMEOUT(picture->property("hasImage").toBool(), 10000);
    QCOMPARE(picture->property("imageSize").toSize(), QSize(360, 180));

    // B is held back: A stays on the tile meanwhile, the symbol never shows.
    t->setProperty("urlString", address(u"/slow-tall.jpg"_s, "keep"));
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < slowMs / 2) {
        QCOMPARE(picture->property("imageSize").toSize(), QSize(360, 180));
        QVERIFY(!part(t, "thumbnailFallback")->isVisible());
        QTest::qWait(50);
    }
    QTRY_COMPARE_WITH_TIMEOUT(picture->property("imageSize").toSize(), QSize(180, 360), 10000);

    // C fails after a while: B stays until then, the symbol replaces it after;
    // the tile tells the view which address failed (B, which came, is not told).
    QSignalSpy failures(t, SIGNAL(loadFailed(QString)));
    QVERIFY(failures.isValid());
    t->setProperty("urlString", address(u"/slow-missing.png"_s, "keep"));
    QTest::qWait(slowMs / 2);
    QCOMPARE(picture->property("imageSize").toSize(), QSize(180, 360));
    QCOMPARE(failures.count(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!picture->property("hasImage").toBool(), 10000);
    QVERIFY(part(t, "thumbnailFallback")->isVisible());
    QCOMPARE(failures.count(), 1);
    QCOMPARE(failures.at(0).at(0).toString(), address(u"/slow-missing.png"_s, "keep"));
}

void TestCachedThumbnail::dropsALateResult()
{
    QQuickItem *t = tile(address(u"/slow-wide.png"_s, "late"), {120, 68});
    QQuickItem *picture = part(t, "thumbnailPicture");
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount(u"/slow-wide.png"_s), 1, 10000);
    // B arrives first; A's answer comes later and is never shown.
    t->setProperty("urlString", address(u"/tall.jpg"_s, "late"));
    QTRY_COMPARE_WITH_TIMEOUT(picture->property("imageSize").toSize(), QSize(180, 360), 10000);
    QTest::qWait(slowMs + 500);
    QCOMPARE(picture->property("imageSize").toSize(), QSize(180, 360));
}

void TestCachedThumbnail::clearingTheAddressShowsTheSymbol()
{
    QQuickItem *t = tile(address(u"/wide.png"_s, "clear"), {40, 26});
    QQuickItem *picture = part(t, "thumbnailPicture");
    QTRY_VERIFY_WITH_TIMEOUT(picture->property("hasImage").toBool(), 10000);
    t->setProperty("urlString", QString());
    QVERIFY(!picture->property("hasImage").toBool());
    QVERIFY(part(t, "thumbnailFallback")->isVisible());
    // The same address again is a cache hit: shown at once.
    t->setProperty("urlString", address(u"/wide.png"_s, "clear"));
    QVERIFY(picture->property("hasImage").toBool());
}

void TestCachedThumbnail::comingBackOnScreenRetriesOnlyWithoutAPicture()
{
    // A failed picture is asked for again when the tile shows again.
    m_server.clearLog();
    QQuickItem *failed = tile(m_server.url(u"/missing.png"_s).toString() + u"?t=again"_s, {40, 26});
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount(u"/missing.png"_s), 1, 10000);
    QTest::qWait(300);
    failed->setVisible(false);
    failed->setVisible(true);
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount(u"/missing.png"_s), 2, 10000);
    delete m_tile;
    m_tile = nullptr;

    // A shown picture is not downloaded again when the tile shows again.
    m_server.clearLog();
    QQuickItem *shownTile = tile(address(u"/wide.png"_s, "again"), {40, 26});
    QQuickItem *picture = part(shownTile, "thumbnailPicture");
    QTRY_VERIFY_WITH_TIMEOUT(picture->property("hasImage").toBool(), 10000);
    QCOMPARE(m_server.requestCount(u"/wide.png"_s), 1);
    shownTile->setVisible(false);
    shownTile->setVisible(true);
    QTest::qWait(500);
    QCOMPARE(m_server.requestCount(u"/wide.png"_s), 1);
    QVERIFY(picture->property("hasImage").toBool());
}


void TestCachedThumbnail::anAddressPassedOverBeforeTheFrameIsNeverFetched()
{
    // A grid refilled twice before it is drawn: only the address the tile
    // holds when the frame is drawn is downloaded.
    m_server.clearLog();
    QQuickItem *t = tile(address(u"/wide.png"_s, "passed"), {120, 68});
    t->setProperty("urlString", address(u"/tall.jpg"_s, "passed"));
    QQuickItem *picture = part(t, "thumbnailPicture");
    QTRY_COMPARE_WITH_TIMEOUT(picture->property("imageSize").toSize(), QSize(180, 360), 10000);
    QTest::qWait(300);
    QCOMPARE(m_server.requestCount(u"/wide.png"_s), 0);
    QCOMPARE(m_server.requestCount(u"/tall.jpg"_s), 1);
}

NIMB_TEST_GUI_MAIN(TestCachedThumbnail)
#include "tst_cached_thumbnail.moc"
