// The browser sign-in end to end: the store opens the portal address, which the
// test catches as the desktop's browser would be asked for it, and headless
// Chromium plays the portal's redirect to the loopback listener. The pages it
// receives are checked as text (the DOM) and as pictures (the accent colour);
// set NIMB_SCREENSHOT_DIR to keep signin-success.png and signin-mismatch.png.

#include "CreditsTestKit.h"
#include "NimbAwait.h"
#include "NimbCreditsAccountManager.h"
#include "NimbCreditsAccountStore.h"
#include "NimbTestMain.h"

#include <QDesktopServices>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrlQuery>

namespace {

// Opens the redirect of the portal address in headless Chromium.
class HeadlessBrowser : public QObject
{
    Q_OBJECT
public:
    enum class State { matching, wrong, missing };
    State state = State::matching;
    QString screenshotPath; // empty: dump the DOM instead
    QByteArray output;
    bool finished = false;

public slots:
    void open(const QUrl &portal)
    {
        const QUrlQuery query(portal);
        QString target = query.queryItemValue(QStringLiteral("redirect_uri")) + QStringLiteral("/?code=portal-code");
        if (state == State::matching)
            target += QStringLiteral("&state=") + query.queryItemValue(QStringLiteral("state"));
        else if (state == State::wrong)
            target += QStringLiteral("&state=forged");
        m_profile = std::make_unique<QTemporaryDir>();
        QStringList arguments{QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                              QStringLiteral("--disable-quic"), QStringLiteral("--no-first-run"),
                              QStringLiteral("--disable-background-networking"), QStringLiteral("--disable-component-update"),
                              QStringLiteral("--disable-sync"), QStringLiteral("--no-pings"),
                              QStringLiteral("--disable-domain-reliability"), QStringLiteral("--disable-breakpad"),
                              // No name is looked up: nothing leaves 127.0.0.1.
                              QStringLiteral("--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1"),
                              QStringLiteral("--user-data-dir=") + m_profile->path(),
                              QStringLiteral("--window-size=900,560")};
        arguments << (screenshotPath.isEmpty() ? QStringLiteral("--dump-dom") : QStringLiteral("--screenshot=") + screenshotPath);
        arguments << target;
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        connect(&m_process, &QProcess::finished, this, [this] {
            output = m_process.readAllStandardOutput();
            finished = true;
        });
        m_process.start(QStringLiteral("/usr/bin/chromium"), arguments);
    }

private:
    QProcess m_process;
    std::unique_ptr<QTemporaryDir> m_profile;
};

// How many pixels lie within a small distance of the colour.
int pixelsNear(const QImage &image, QColor colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - colour.red()) < 24 && qAbs(c.green() - colour.green()) < 24
                && qAbs(c.blue() - colour.blue()) < 24)
                ++count;
        }
    }
    return count;
}

} // namespace

class TestBrowserSignIn : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void rightCodeAndStateConnect();
    void connectedPageReads();
    void wrongStateShowsTheMismatchPage();
    void missingStateIsAMismatchToo();

private:
    // Runs one sign-in with the browser set up as given; the store afterwards.
    void signIn(HeadlessBrowser::State state, const QString &screenshot);
    void keepScreenshot(const QString &path, const QString &name);

    NimbPrivateSessionBus m_bus;
    std::unique_ptr<FakeCreditsGateway> m_gateway;
    std::unique_ptr<NimbCreditsAccountManager> m_manager;
    std::unique_ptr<NimbCreditsAccountStore> m_store;
    std::unique_ptr<HeadlessBrowser> m_browser;
    QTemporaryDir m_pictures;
};

void TestBrowserSignIn::initTestCase()
{
    if (!QFile::exists(QStringLiteral("/usr/bin/chromium")))
        QFAIL("chromium is not installed (scripts/install-deps.sh installs it)");
    QCoreApplication::setApplicationName(QStringLiteral("NimbTV"));
    QString why;
    if (!m_bus.start(&why))
        QFAIL(qPrintable(why));
}

void TestBrowserSignIn::cleanupTestCase()
{
    m_bus.stop();
}

void TestBrowserSignIn::init()
{
    m_gateway = std::make_unique<FakeCreditsGateway>();
    m_gateway->server.route(QStringLiteral("/v1/connect/token"), [](const NimbLoopbackHttpServer::Request &r) {
        const QJsonObject body = QJsonDocument::fromJson(r.body).object();
        return body.value(QStringLiteral("code")) == QJsonValue(QStringLiteral("portal-code"))
                && body.value(QStringLiteral("code_verifier")).toString().size() == 43
            ? FakeCreditsGateway::json(200, QJsonObject{{QStringLiteral("access_token"), QStringLiteral("web-token")}})
            : FakeCreditsGateway::text(400, "unknown code");
    });
    m_gateway->acceptToken(QStringLiteral("web-token"));
    m_manager = std::make_unique<NimbCreditsAccountManager>();
    m_store = std::make_unique<NimbCreditsAccountStore>(m_manager.get());
    m_browser = std::make_unique<HeadlessBrowser>();
    QDesktopServices::setUrlHandler(QStringLiteral("https"), m_browser.get(), "open");
}

void TestBrowserSignIn::cleanup()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    m_store.reset();
    m_manager.reset();
    m_browser.reset();
    m_gateway.reset();
}

void TestBrowserSignIn::signIn(HeadlessBrowser::State state, const QString &screenshot)
{
    m_browser->state = state;
    m_browser->screenshotPath = screenshot;
    m_store->startOneClickSignIn();
    QTRY_VERIFY_WITH_TIMEOUT(!m_store->isSigningIn(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(m_browser->finished, 60000);
}

void TestBrowserSignIn::keepScreenshot(const QString &path, const QString &name)
{
    const QString dir = qEnvironmentVariable("NIMB_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        QFile::remove(QDir(dir).filePath(name));
        QFile::copy(path, QDir(dir).filePath(name));
    }
}

void TestBrowserSignIn::rightCodeAndStateConnect()
{
    const QString picture = m_pictures.filePath(QStringLiteral("signin-success.png"));
    signIn(HeadlessBrowser::State::matching, picture);
    QVERIFY(m_store->isSignedIn());
    QVERIFY(!m_store->lastError());
    QCOMPARE(*nimbAwait(m_manager->savedToken()).take(), QStringLiteral("web-token"));
    const QImage image(picture);
    QVERIFY2(!image.isNull(), "Chromium wrote no screenshot");
    keepScreenshot(picture, QStringLiteral("signin-success.png"));
    // The title in the success green, nothing in the failure red.
    QVERIFY(pixelsNear(image, QColor(0x3e, 0xe6, 0xa8)) > 50);
    QCOMPARE(pixelsNear(image, QColor(0xff, 0x64, 0x7c)), 0);
}

void TestBrowserSignIn::connectedPageReads()
{
    signIn(HeadlessBrowser::State::matching, QString());
    QVERIFY(m_store->isSignedIn());
    QVERIFY2(m_browser->output.contains("✓ Quenvaris Account Connected"), m_browser->output.constData());
    QVERIFY(m_browser->output.contains("You can close this browser tab."));
}

void TestBrowserSignIn::wrongStateShowsTheMismatchPage()
{
    const QString picture = m_pictures.filePath(QStringLiteral("signin-mismatch.png"));
    signIn(HeadlessBrowser::State::wrong, picture);
    QVERIFY(!m_store->isSignedIn());
    QCOMPARE(m_store->lastErrorText(), QStringLiteral("OAuth state mismatch during loopback sign-in."));
    QCOMPARE(m_gateway->server.requestCount(QStringLiteral("/v1/connect/token")), 0);
    const QImage image(picture);
    QVERIFY2(!image.isNull(), "Chromium wrote no screenshot");
    keepScreenshot(picture, QStringLiteral("signin-mismatch.png"));
    QVERIFY(pixelsNear(image, QColor(0xff, 0x64, 0x7c)) > 50);
    QCOMPARE(pixelsNear(image, QColor(0x3e, 0xe6, 0xa8)), 0);
}

void TestBrowserSignIn::missingStateIsAMismatchToo()
{
    signIn(HeadlessBrowser::State::missing, QString());
    QVERIFY(!m_store->isSignedIn());
    QVERIFY2(m_browser->output.contains("Connection verification failed"), m_browser->output.constData());
    QCOMPARE(m_gateway->server.requestCount(QStringLiteral("/v1/connect/token")), 0);
    QVERIFY(!nimbAwait(m_manager->savedToken()).take());
}

NIMB_TEST_GUI_MAIN(TestBrowserSignIn)
#include "tst_browser_signin.moc"
