// The AI and credits views under Xvfb over the real stores: a fake gateway and
// loopback catalog, Ollama and LM Studio servers, and a GNOME keyring on the
// test's own D-Bus bus. The test clicks and types like a user and acts as the
// browser of the sign-ins. Any QML warning fails the test. Screenshots
// (signin-block, credits-pill, wallet-popover, budget-editor, ai-card,
// ai-card-tr) go to NIMB_SCREENSHOT_DIR, else this build folder.

#include "AISettingsTestKit.h"
#include "CreditsTestKit.h"
#include "NimbAISettingsQml.h"
#include "NimbAIUnifiedSettingsUIState.h"
#include "NimbCreditsAccountManager.h"
#include "NimbTestMain.h"
#include "NimbUrlRecorder.h"
#include "ViewsTestSupport.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QJsonArray>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QtTest>

using namespace AISettingsTestKit;
using ViewsTestSupport::QmlWarningRecorder;

namespace {

// The service and account under which init() tells the host to keep its key;
// cardKeepsTheKeyInTheKeyring() reads the same entry straight from the keyring, so both sides must
// use these two constants.
const QString kKeyService = QStringLiteral("com.example.nimbtv.ai");
const QString kKeyAccount = QStringLiteral("openai-key");

// Depth first over the visual tree (childItems), with the root itself tested first, so the first
// match wins when a name occurs more than once. Hidden items are found too. Returns null when
// nothing matches; named() turns that into an abort, while direct callers use the result at once
// and so need the item to exist.
QQuickItem *findNamed(QQuickItem *root, const QString &name)
{
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findNamed(child, name))
            return found;
    }
    return nullptr;
}

// One credit is 1000 micros here, so 12500000 available reads as 12,500 credits and 1500000 held
// as 1,500. Spending 21 of the daily 25 gives the 84% that the warning text and the wallet's
// summary both show. The caps 25 and 400 are what the budget editor starts with.
QJsonObject walletProfile()
{
    return QJsonObject{
        {"user_id", "u-1"},
        {"email", "viewer@example.org"},
        {"available_micros", 12500000},
        {"held_micros", 1500000},
        {"credit_unit_micros", 1000},
        {"current_app_budget", QJsonObject{{"app", "NimbTV"}, {"daily_limit_credits", 25}, {"spent_today_credits", 21},
                                           {"monthly_limit_credits", 400}, {"spent_month_credits", 120}}},
        {"budget_warnings", QJsonArray{QJsonObject{{"kind", "daily"}, {"severity", "warning"},
                                                   {"message", "NimbTV used 84% of today's cap."}}}}};
}

} // namespace

// The bus, the browser recorder, the engine and the window live for the whole run, while init()
// builds new servers, stores and a host for each test and cleanup() drops them. A test signs in or
// sets routes first, then calls load(), then works on items by their objectName.
class TestAISettingsViews : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void progressBarFill_data();
    void progressBarFill();
    void signInThroughTheBrowser();
    void signInWithADeviceCode();
    void signInWithAPastedCode();
    void pillOpensTheWallet();
    void budgetEditorSaves_data();
    void budgetEditorSaves();
    void cardChoosesModels();
    void cardKeepsTheKeyInTheKeyring();
    void cardAdvancedFieldsRoundTrip();
    void cardInTurkish();

private:
    // The returned item stays owned by m_item and is gone after the next load() or cleanup().
    QQuickItem *load(const QByteArray &qml, int width);
    // Searches the whole window and aborts the run when the name is missing, so callers can use
    // the result without a null check.
    QQuickItem *named(const QString &name) const;
    void click(QQuickItem *target);
    void clickNamed(const QString &name) { click(named(name)); }
    void typeInto(const QString &field, const QString &text);
    void settle();
    void saveShot(QQuickItem *item, const QString &name);
    void signIn(const QJsonObject &profile);
    // An item without a "text" property gives an empty string here rather than an error.
    QString textOf(const QString &name) const { return named(name)->property("text").toString(); }
    // isVisible() is the effective state, so an item inside a hidden parent counts as not shown.
    // The item must already exist: inside QTRY_VERIFY a missing name aborts at the first look
    // instead of being retried.
    bool shown(const QString &name) const { return named(name)->isVisible(); }

    NimbPrivateSessionBus m_bus;
    NimbUrlRecorder m_browser;
    std::unique_ptr<FakeCreditsGateway> m_gateway;
    std::unique_ptr<NimbCreditsAccountManager> m_manager;
    std::unique_ptr<NimbCreditsAccountStore> m_store;
    std::unique_ptr<CatalogRig> m_catalog;
    std::unique_ptr<NimbAISettingsHost> m_host;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<QQmlContext> m_context;
    std::unique_ptr<QQmlComponent> m_component;
    std::unique_ptr<QQuickItem> m_item;
};

void TestAISettingsViews::initTestCase()
{
    // The same application name stands in walletProfile()'s budget and in the request body that
    // budgetEditorSaves() expects.
    QCoreApplication::setApplicationName(QStringLiteral("NimbTV"));
    QString why;
    // The keyring runs on the private bus, so the bus has to be up first; the || stops at the
    // first failure and leaves its reason in `why`. A failure here keeps the test functions from
    // running.
    if (!m_bus.start(&why) || !m_bus.startKeyring(&why))
        QFAIL(qPrintable(why));
    // From here on QDesktopServices hands https addresses to m_browser's "open" slot, so the tests
    // can count and read the pages instead of starting a real browser.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_browser, "open");
    NimbLanguage::setCurrent(NimbLanguage::en);
    // Installed before the engine exists, so that warnings are recorded from the engine's first
    // moment.
    QmlWarningRecorder::install();
    m_engine = std::make_unique<QQmlEngine>();
    NimbAISettingsQml::registerTypes(m_engine.get());
    m_window = std::make_unique<QQuickWindow>();
    // saveShot() paints the same colour behind its pictures; change both together.
    m_window->setColor(QColor(18, 21, 40));
    // Clicks are sent at window coordinates, so the window has to hold the widest view, the 640
    // wide card at offset 16, and be tall enough for the items that get clicked.
    m_window->resize(760, 1400);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_window->requestActivate();
    // An item gets active focus only in an active window, and typeInto() waits for exactly that.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

void TestAISettingsViews::init()
{
    // The order matters: the store is built on the manager, and cleanup() takes the objects down
    // again in reverse.
    m_gateway = std::make_unique<FakeCreditsGateway>();
    m_manager = std::make_unique<NimbCreditsAccountManager>();
    // Clears a token left by an earlier test before the store is built, so that the test begins
    // signed out.
    nimbRun(m_manager->clearLocalToken());
    m_store = std::make_unique<NimbCreditsAccountStore>(m_manager.get());
    // The device sign-in's waits pass quickly.
    NimbCreditsClock quick = NimbCreditsClock::system();
    // The requested time is ignored: a poll interval of 5 seconds passes in 30 milliseconds. The
    // cancel handle is still handed on, so a cancelled sign-in can end its wait. The rest of the
    // clock stays the system's.
    quick.sleep = [](std::chrono::milliseconds, NimbCancelHandle cancel) {
        return nimbSleep(std::chrono::milliseconds(30), cancel);
    };
    m_store->setClock(quick);
    m_catalog = std::make_unique<CatalogRig>();
    // The host begins with the credits provider; tests that need another one call setConfig()
    // before they load the card.
    m_host = std::make_unique<NimbAISettingsHost>(NimbAIConfig::make(NimbAIProvider::quenvarisCredits));
    keepKeysInTheKeyring(*m_host, kKeyService, kKeyAccount);
    // The recorder outlives the single test, and the tests compare the size of this list starting
    // from zero.
    m_browser.urls.clear();
}

void TestAISettingsViews::cleanup()
{
    // The view goes first. Its bindings read the store, the catalog and the host, and deleting
    // those under a living view would make the bindings run on null and raise QML warnings, which
    // fail the test.
    m_item.reset();
    m_component.reset();
    m_context.reset();
    // Done once the view is gone, so that no loaded view reacts to the change.
    NimbLanguage::setCurrent(NimbLanguage::en);
    // Users go before what they use: the store holds a pointer to the manager, so it must be
    // destroyed earlier.
    m_host.reset();
    m_catalog.reset();
    m_store.reset();
    m_manager.reset();
    m_gateway.reset();
    // Read after the teardown, so warnings raised while the view is destroyed count as well.
    const QStringList warnings = QmlWarningRecorder::warnings();
    // warnings() hands out the live list, hence the copy above. It is emptied before the check
    // because a failing QVERIFY2 returns at once, and the leftovers would then fail the next test
    // too.
    QmlWarningRecorder::warnings().clear();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
}

void TestAISettingsViews::cleanupTestCase()
{
    // By now cleanup() has destroyed the last view, so neither the window nor the engine has an
    // item left to look after.
    m_window.reset();
    m_engine.reset();
    QmlWarningRecorder::uninstall();
    // The handler points at m_browser, a member of this object, so it is taken out before the
    // object goes.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    m_bus.stop();
}

// The view on the window's ground, `width` wide, its height its own; the test's
// stores and host are the context's testStore, testCatalog and testHost.
QQuickItem *TestAISettingsViews::load(const QByteArray &qml, int width)
{
    // The old item is destroyed before its component and before the assignment below replaces its
    // context, so a second load() in one test does not leave bindings on a dead context.
    m_item.reset();
    m_component.reset();
    m_context = std::make_unique<QQmlContext>(m_engine->rootContext());
    // Set before create(), because the snippet's bindings look these names up as soon as they
    // first run.
    m_context->setContextProperty(QStringLiteral("testStore"), m_store.get());
    m_context->setContextProperty(QStringLiteral("testCatalog"), m_catalog->store.get());
    m_context->setContextProperty(QStringLiteral("testHost"), m_host.get());
    m_component = std::make_unique<QQmlComponent>(m_engine.get());
    m_component->setData("import QtQuick\nimport NimbKit\nimport NimbAISettings\n" + qml,
                         QUrl(QStringLiteral("qrc:/ai-settings-test.qml")));
    // A null result means that the snippet did not compile or could not be created. qFatal is used
    // since QVERIFY returns without a value and does not fit a method that returns a pointer.
    QObject *object = m_component->create(m_context.get());
    if (!object)
        qFatal("%s", qPrintable(m_component->errorString()));
    // The root of a snippet must be an Item type, as the cast gives null for anything else. m_item
    // takes ownership here; the parent item set next is the visual parent and does not own it.
    m_item.reset(qobject_cast<QQuickItem *>(object));
    m_item->setParentItem(m_window->contentItem());
    m_item->setPosition(QPointF(16, 16));
    m_item->setWidth(width);
    // Lets one frame pass, so that sizes and positions are laid out before the caller reads them.
    settle();
    return m_item.get();
}

QQuickItem *TestAISettingsViews::named(const QString &name) const
{
    QQuickItem *found = findNamed(m_window->contentItem(), name);
    if (!found)
        qFatal("no item named %s", qPrintable(name));
    return found;
}

void TestAISettingsViews::settle()
{
    // The spy is connected before the frame is asked for. update() requests one even when nothing
    // has changed; without it a still scene would swap no frame and the wait would run into its 15
    // seconds.
    QSignalSpy framed(m_window.get(), &QQuickWindow::frameSwapped);
    m_window->update();
    QVERIFY(framed.wait(15000));
}

void TestAISettingsViews::click(QQuickItem *target)
{
    // A click on a hidden or disabled item would simply do nothing, and the test would fail later
    // at an unrelated check. These two lines stop it here with the item's name.
    QVERIFY(target->isVisible());
    QVERIFY2(target->isEnabled(), qPrintable(target->objectName()));
    QList<QQuickItem *> chain;
    // Prepending while walking up puts the outermost ancestor first, so the polish below settles
    // parents before the children they place.
    for (QQuickItem *it = target; it; it = it->parentItem())
        chain.prepend(it);
    // Click where the target rests: a reflow above it (a list appearing, a
    // scroll bar) can still move it a frame after it shows.
    QPointF centre;
    // Stops when two successive frames give the same centre. The first frame has nothing to
    // compare with, since `centre` still holds its initial 0,0, so at least two frames pass. A
    // target that keeps moving is clicked where it was in the twentieth frame.
    for (int frame = 0; frame < 20; ++frame) {
        settle();
        for (QQuickItem *it : chain)
            it->ensurePolished();
        const QPointF now = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        if (frame > 0 && now == centre)
            break;
        centre = now;
    }
    // The event goes to the window and not to the item, so whatever lies on top at that point
    // receives it, as with a real mouse.
    QTest::mouseClick(m_window.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

// Replaces the field's content: Ctrl+A and Backspace empty it before the new text goes in. An
// empty text therefore just clears the field, which cardAdvancedFieldsRoundTrip() uses.
void TestAISettingsViews::typeInto(const QString &field, const QString &text)
{
    click(named(field));
    // Keys go to the item that has the focus, so typing must wait until the click has moved it
    // here.
    QTRY_VERIFY(named(field)->hasActiveFocus());
    QTest::keyClick(m_window.get(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(m_window.get(), Qt::Key_Backspace);
    // Each character is sent as a Latin-1 key. Letters outside that set, such as "ğ", become 0 and
    // cannot be typed this way.
    for (const QChar c : text)
        QTest::keyClick(m_window.get(), c.toLatin1());
}

void TestAISettingsViews::saveShot(QQuickItem *item, const QString &name)
{
    settle();
    // The grab is asynchronous. The shared pointer keeps the result alive until `ready` comes, and
    // it is null when the grab could not be started.
    QSharedPointer<QQuickItemGrabResult> grab = item->grabToImage();
    QVERIFY(grab);
    QSignalSpy ready(grab.data(), &QQuickItemGrabResult::ready);
    QVERIFY(ready.wait(15000));
    // On the window's ground, as the view is seen.
    QImage shot(grab->image().size(), QImage::Format_ARGB32_Premultiplied);
    // The grab holds just the item and leaves uncovered parts transparent, so the window's colour
    // is laid underneath.
    shot.fill(QColor(18, 21, 40));
    QPainter painter(&shot);
    painter.drawImage(0, 0, grab->image());
    // Ends the painting before the image is saved, so that the file holds the finished picture.
    painter.end();
    QVERIFY(shot.save(QDir(NimbTestEnvironment::screenshotDir()).filePath(name)));
}

// Registers the token at the gateway together with its profile before saving it, because the save
// is checked against the gateway. Tests call this before load(), so their view starts signed in.
void TestAISettingsViews::signIn(const QJsonObject &profile)
{
    m_gateway->acceptToken(QStringLiteral("qv-view-token"), profile);
    QVERIFY(nimbRun(m_store->saveManualToken(QStringLiteral("qv-view-token"))));
}

// The bar is loaded 200 wide, so a ratio of 0.5 fills 100. A ratio of 0.001 would fill 0.2 and is
// raised to the minimum of 4, while 1.7 is held at 200 and -0.2 at 0. The minimum applies above
// zero only.
void TestAISettingsViews::progressBarFill_data()
{
    QTest::addColumn<double>("ratio");
    QTest::addColumn<double>("fill");
    QTest::newRow("below zero: bare track") << -0.2 << 0.0;
    QTest::newRow("zero") << 0.0 << 0.0;
    QTest::newRow("a sliver shows four points") << 0.001 << 4.0;
    QTest::newRow("half") << 0.5 << 100.0;
    QTest::newRow("over full") << 1.7 << 200.0;
}

void TestAISettingsViews::progressBarFill()
{
    QFETCH(double, ratio);
    QFETCH(double, fill);
    // arg() writes the number with a dot whatever the locale, which is what QML needs to read it.
    QQuickItem *bar = load(QStringLiteral("NimbCompactProgressBar { ratio: %1; tint: NimbTheme.warning }")
                               .arg(ratio)
                               .toUtf8(),
                           200);
    QCOMPARE(bar->height(), 5.0);
    QQuickItem *filled = findNamed(bar, QStringLiteral("progressFill"));
    QCOMPARE(filled->width(), fill);
    // At zero the fill is hidden as well as having no width.
    QCOMPARE(filled->isVisible(), fill > 0);
}

void TestAISettingsViews::signInThroughTheBrowser()
{
    // Both the token exchange and the profile behind its token must be in place before the button
    // is clicked, as the sign-in runs through to the end by itself.
    m_gateway->server.route(QStringLiteral("/v1/connect/token"),
                            FakeCreditsGateway::json(200, QJsonObject{{"access_token", "qv-browser-token"}}));
    m_gateway->acceptToken(QStringLiteral("qv-browser-token"), walletProfile());
    load("NimbCreditsAuthBlock { store: testStore; language: \"en\" }", 440);
    QVERIFY(!shown("switchAccountToggle"));
    QVERIFY(!shown("waitingRow"));

    clickNamed("browserSignInButton");
    QTRY_VERIFY(shown("waitingRow"));
    QCOMPARE(textOf("waitingText"), QStringLiteral("Complete sign-in in your browser…"));
    QVERIFY(!named("browserSignInButton")->isEnabled());
    QVERIFY(shown("browserSignInSpinner"));
    QVERIFY(shown("cancelSignInButton"));
    // The portal page opened in the browser; "Open Browser ↗" opens it again.
    QTRY_VERIFY(shown("openBrowserButton"));
    // One address without a click on "Open Browser" shows that the sign-in opened the page by
    // itself.
    QTRY_COMPARE(m_browser.urls.size(), 1);
    clickNamed("openBrowserButton");
    QTRY_COMPARE(m_browser.urls.size(), 2);
    // The same address means the same state and redirect, so it does not matter which of the two
    // pages the user finishes in.
    QCOMPARE(m_browser.urls[1], m_browser.urls[0]);

    // The test is the browser: the portal sends it back to the loopback listener.
    const QUrlQuery query(m_browser.urls[0]);
    // The address names the port the sign-in is listening on, so the test takes it from there
    // instead of assuming one.
    const QUrl redirect(query.queryItemValue(QStringLiteral("redirect_uri")));
    // The state is sent back exactly as the portal page received it, which is how the sign-in
    // knows that the answer belongs to it.
    auto browser = loopbackExchange(quint16(redirect.port()),
                                    loopbackGet("/?code=portal-code&state=" + query.queryItemValue("state").toUtf8()));
    // This polling also turns the event loop. The browser's answer is collected after it, since
    // waiting for that first would hold up the thread in which the store and the views work.
    QTRY_VERIFY(m_store->isSignedIn());
    QVERIFY(browser.get().contains("Quenvaris Account Connected"));
    // Being signed in and having finished the sign-in are two separate changes, so the second is
    // waited for before the block's final layout is checked.
    QTRY_VERIFY(!m_store->isSigningIn());
    QVERIFY(shown("switchAccountToggle"));
    QVERIFY(!shown("signInArea"));
    // Signed in, "Switch Account" opens the same three ways.
    clickNamed("switchAccountToggle");
    QTRY_VERIFY(shown("signInArea"));
    QVERIFY(named("browserSignInButton")->isEnabled());
}

void TestAISettingsViews::signInWithADeviceCode()
{
    const QString verification = QStringLiteral("https://quenvaris.com/cihaz");
    // The interval of 5 seconds shrinks to 30 milliseconds through the clock set in init(). The
    // empty complete address makes the block fall back to the plain one further down.
    m_gateway->server.route(QStringLiteral("/v1/device/code"),
                            FakeCreditsGateway::json(200, QJsonObject{{"device_code", "dc-7"}, {"user_code", "KQ4M-81ZT"},
                                                                      {"verification_uri", verification},
                                                                      {"verification_uri_complete", ""},
                                                                      {"expires_in", 600}, {"interval", 5}}));
    // Pending until the test approves.
    auto approved = std::make_shared<bool>(false);
    // Runs again for each poll. The flag is shared rather than a plain local because the route
    // stays with the gateway until cleanup(), after this method has returned. A 400 with
    // authorization_pending is the standard device flow answer for "ask again".
    m_gateway->server.route(QStringLiteral("/v1/device/token"), [approved](const NimbLoopbackHttpServer::Request &) {
        return *approved ? FakeCreditsGateway::json(200, QJsonObject{{"access_token", "qv-device-token"}})
                         : FakeCreditsGateway::json(400, QJsonObject{{"error", "authorization_pending"}});
    });
    m_gateway->acceptToken(QStringLiteral("qv-device-token"), walletProfile());
    QQuickItem *block = load("NimbCreditsAuthBlock { store: testStore; language: \"en\"; accentColor: NimbTheme.accentCyan }",
                             440);
    QVERIFY(!shown("otherOptions"));
    clickNamed("otherOptionsToggle");
    QTRY_VERIFY(shown("otherOptions"));
    clickNamed("deviceCodeButton");
    QTRY_VERIFY(shown("deviceCodeRow"));
    QCOMPARE(textOf("deviceUserCode"), QStringLiteral("KQ4M-81ZT"));
    QCOMPARE(textOf("waitingText"), QStringLiteral("Waiting for device approval in browser…"));
    // During a device sign-in the browser button keeps its symbol and the
    // connection code stays usable.
    QVERIFY(!named("browserSignInButton")->isEnabled());
    QVERIFY(!shown("browserSignInSpinner"));
    QVERIFY(!named("deviceCodeButton")->isEnabled());
    // A user may turn to pasting a code while the device sign-in is still waiting, so this button
    // must not be locked with the other two.
    QVERIFY(named("connectionCodeButton")->isEnabled());
    QVERIFY(!shown("openBrowserButton"));

    QCOMPARE(textOf("copyCodeButton"), QStringLiteral("Copy"));
    clickNamed("copyCodeButton");
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("KQ4M-81ZT"));
    QCOMPARE(textOf("copyCodeButton"), QStringLiteral("Copied"));
    // The complete address is empty, so "Open ↗" opens the plain one.
    m_browser.urls.clear();
    clickNamed("openVerificationButton");
    // Comparing the whole list also proves that one page was opened and no more.
    QTRY_COMPARE(m_browser.urls, QList<QUrl>{QUrl(verification)});
    // Taken while the approval is still pending, as the code row disappears after it.
    saveShot(block, QStringLiteral("signin-block.png"));

    *approved = true;
    // Longer than the default QTRY limit of five seconds, as a further poll, the token and the
    // profile all have to come through first.
    QTRY_VERIFY_WITH_TIMEOUT(m_store->isSignedIn(), 20000);
    QTRY_VERIFY(!shown("deviceCodeRow"));
    QVERIFY(!shown("waitingRow"));
}

void TestAISettingsViews::signInWithAPastedCode()
{
    // The gateway knows just this token, so "qv-wrong" below is refused without a route of its
    // own.
    m_gateway->acceptToken(QStringLiteral("qv-pasted"), walletProfile());
    // The error row stands outside the sign-in block and is bound to the store's lastError, which
    // lets the test see the error appear and go.
    load("Column { width: 440; spacing: 8\n"
         "  NimbCreditsAuthBlock { width: parent.width; store: testStore; language: \"tr\" }\n"
         "  NimbCreditsErrorRow { objectName: \"testError\"; width: parent.width; text: testStore.lastError } }",
         440);
    clickNamed("otherOptionsToggle");
    QTRY_VERIFY(shown("connectionCodeButton"));
    QCOMPARE(textOf("connectionCodeButton"), QStringLiteral("Bağlantı Kodu Gir"));
    clickNamed("connectionCodeButton");
    QTRY_VERIFY(shown("connectionCodeRow"));
    QCOMPARE(named("connectionCodeField")->property("placeholderText").toString(),
             QStringLiteral("quenvaris.com bağlantı kodunu yapıştırın (qv-…)…"));
    QVERIFY(!named("saveConnectionCodeButton")->isEnabled());
    // Blanks alone do not count as a code, so the button stays disabled.
    typeInto(QStringLiteral("connectionCodeField"), QStringLiteral("   "));
    QVERIFY(!named("saveConnectionCodeButton")->isEnabled());

    // A code the gateway refuses leaves the field as it was; the error shows.
    typeInto(QStringLiteral("connectionCodeField"), QStringLiteral(" qv-wrong "));
    clickNamed("saveConnectionCodeButton");
    QTRY_VERIFY(shown("testError"));
    QVERIFY(!m_store->isSignedIn());
    QVERIFY(shown("connectionCodeRow"));
    // The text keeps its outer blanks: whatever trimming is done for the request does not touch
    // the field, and the user can correct what was typed.
    QCOMPARE(named("connectionCodeField")->property("text").toString(), QStringLiteral(" qv-wrong "));

    // The gateway knows "qv-pasted" without blanks, so the sign-in below also proves that they
    // were trimmed.
    typeInto(QStringLiteral("connectionCodeField"), QStringLiteral("  qv-pasted  "));
    clickNamed("saveConnectionCodeButton");
    QTRY_VERIFY(m_store->isSignedIn());
    QTRY_VERIFY(!shown("connectionCodeRow"));
    QVERIFY(!shown("otherOptions"));
    QVERIFY(!shown("signInArea"));
    QCOMPARE(textOf("switchAccountToggle"), QStringLiteral("Hesap Değiştir"));
    // A successful sign-in clears the earlier error.
    QVERIFY(!shown("testError"));
}

void TestAISettingsViews::pillOpensTheWallet()
{
    signIn(walletProfile());
    // The sign-in has already fetched the profile, so later counts are compared with this base and
    // not with zero.
    const int profileCalls = m_gateway->server.requestCount(QStringLiteral("/v1/me"));
    QQuickItem *header = load("Rectangle { height: 40; color: \"#1b2040\"\n"
                              "  NimbCreditsHeaderPill { objectName: \"pill\"; x: 10; anchors.verticalCenter: parent.verticalCenter;"
                              " store: testStore; language: \"en\" } }",
                              420);
    // 12500000 micros at 1000 a credit, grouped the English way.
    QCOMPARE(textOf("pillLabel"), QStringLiteral("12,500 cr"));
    QVERIFY(shown("pillWarning"));
    // The colour for a budget warning; the profile carries one of severity "warning".
    QCOMPARE(named("pillDot")->property("color").value<QColor>(), QColor(255, 184, 77));
    QObject *pillState = named("pill")->property("uiState").value<QObject *>();
    QCOMPARE(pillState->property("tooltipText").toString(),
             QStringLiteral("12,500 cr · viewer@example.org — NimbTV used 84% of today's cap."));
    saveShot(header, QStringLiteral("credits-pill.png"));

    clickNamed("pill");
    QTRY_VERIFY(shown("pillWalletPopover"));
    QQuickItem *wallet = named("pillWalletPopover");
    QCOMPARE(textOf("walletBalance"), QStringLiteral("12,500 cr"));
    QCOMPARE(textOf("walletDollars"), QStringLiteral("≈ $12.50"));
    QCOMPARE(textOf("walletHeld"), QStringLiteral("· Held: 1,500"));
    QCOMPARE(textOf("walletEmail"), QStringLiteral("viewer@example.org"));
    QCOMPARE(findNamed(wallet, "summaryToday")->property("visible").toBool(), true);
    // The search begins inside the "today" summary, because findNamed() would otherwise return the
    // first spendAmount it meets. 21 of 25 is 84%.
    QCOMPARE(findNamed(findNamed(wallet, "summaryToday"), "spendAmount")->property("text").toString(),
             QStringLiteral("21 / 25 cr (84%)"));
    QVERIFY(!shown("walletIntro"));
    // Shown within five minutes of the sign-in's refresh: no new profile call.
    QCOMPARE(m_gateway->server.requestCount(QStringLiteral("/v1/me")), profileCalls);
    saveShot(wallet, QStringLiteral("wallet-popover.png"));

    clickNamed("walletRefresh");
    // A refresh asked for by hand does fetch again, although the profile is still fresh enough for
    // opening the popover.
    QTRY_COMPARE(m_gateway->server.requestCount(QStringLiteral("/v1/me")), profileCalls + 1);
    clickNamed("walletTopUp");
    QTRY_COMPARE(m_browser.urls.size(), 1);
    // The language in the path follows the view's `language` property.
    QCOMPARE(m_browser.urls[0].toString(), QStringLiteral("https://quenvaris.com/en/credits"));

    // Signing out turns the popover to its signed-out content in place.
    clickNamed("walletSignOut");
    QTRY_VERIFY(!m_store->isSignedIn());
    QTRY_VERIFY(shown("walletIntro"));
    QVERIFY(shown("pillWalletPopover"));
    QCOMPARE(textOf("pillLabel"), QStringLiteral("Credits"));
    QVERIFY(!shown("pillWarning"));
    // Signed out, the dot is half transparent. The tolerance allows for rounding in the colour's
    // channels: 128 of 255, for example, is 0.502.
    QVERIFY(qAbs(named("pillDot")->property("color").value<QColor>().alphaF() - 0.5) < 0.01);
}

// How a separator is read depends on the language and on the digits after it. English "1,000" is a
// thousand, yet "7,5" is 7.5, because one digit cannot be a thousands group. Turkish "1.000" is a
// thousand and "12,5" is 12.5.
void TestAISettingsViews::budgetEditorSaves_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("daily");
    QTest::addColumn<QString>("monthly");
    QTest::addColumn<double>("sentDaily");
    QTest::addColumn<double>("sentMonthly");
    QTest::addColumn<QString>("notice");
    QTest::newRow("English") << "en" << "1,000" << "7,5" << 1000.0 << 7.5 << "App limits updated.";
    QTest::newRow("Turkish") << "tr" << "1.000" << "12,5" << 1000.0 << 12.5 << "Uygulama limitleri güncellendi.";
}

void TestAISettingsViews::budgetEditorSaves()
{
    QFETCH(QString, language);
    QFETCH(QString, daily);
    QFETCH(QString, monthly);
    QFETCH(double, sentDaily);
    QFETCH(double, sentMonthly);
    QFETCH(QString, notice);
    // Signed in before the view loads, so the fields open with the profile's caps.
    signIn(walletProfile());
    m_gateway->server.route(QStringLiteral("/v1/app-budgets"), FakeCreditsGateway::json(200, QJsonObject{}));
    QQuickItem *block = load(QStringLiteral("Column { width: 380; spacing: 12\n"
                                            "  NimbAppBudgetSummaryBlock { width: parent.width; appName: testStore.currentAppName;"
                                            " budget: testStore.currentAppBudget; warnings: testStore.budgetWarnings; language: \"%1\" }\n"
                                            "  NimbAppBudgetEditorBlock { width: parent.width; store: testStore; language: \"%1\" } }")
                                 .arg(language)
                                 .toUtf8(),
                             380);
    QVERIFY(!shown("budgetEditorPanel"));
    clickNamed("budgetEditorToggle");
    QTRY_VERIFY(shown("budgetEditorPanel"));
    QCOMPARE(named("dailyCapField")->property("text").toString(), QStringLiteral("25"));
    QCOMPARE(named("monthlyCapField")->property("text").toString(), QStringLiteral("400"));
    QVERIFY(shown("clearCapsButton"));

    // Something that reads two ways is refused first.
    typeInto(QStringLiteral("dailyCapField"), language == "en" ? QStringLiteral("2.500") : QStringLiteral("2,500"));
    // English "2.500" could mean 2.5 or 2500, and the same holds for Turkish "2,500". Guessing
    // could set a cap a thousand times off, so the editor asks again.
    clickNamed("saveCapsButton");
    QTRY_VERIFY(shown("budgetEditorMessage"));
    QVERIFY(textOf("budgetEditorMessage").startsWith(language == "en" ? QStringLiteral("Enter valid") : QStringLiteral("Geçerli")));
    // The refusal happens in the editor; nothing has reached the gateway.
    QCOMPARE(m_gateway->server.requestCount(QStringLiteral("/v1/app-budgets")), 0);

    typeInto(QStringLiteral("dailyCapField"), daily);
    typeInto(QStringLiteral("monthlyCapField"), monthly);
    clickNamed("saveCapsButton");
    QTRY_COMPARE(textOf("budgetEditorMessage"), notice);
    // Exactly one, so the refused attempt was not sent later and the save was not doubled.
    QCOMPARE(m_gateway->server.requestCount(QStringLiteral("/v1/app-budgets")), 1);
    QJsonObject body;
    // Keeps the last matching request, which is the only one after the count above.
    for (const auto &request : m_gateway->server.requests()) {
        if (request.path == QStringLiteral("/v1/app-budgets"))
            body = QJsonDocument::fromJson(request.body).object();
    }
    // The caps go out as numbers, not as typed text: "7,5" is sent as 7.5.
    QCOMPARE(body, (QJsonObject{{"app", "NimbTV"}, {"daily_limit_credits", sentDaily}, {"monthly_limit_credits", sentMonthly}}));
    // Both rows would write to the same file, so just the English one takes the picture.
    if (language == "en")
        saveShot(block, QStringLiteral("budget-editor.png"));
}

void TestAISettingsViews::cardChoosesModels()
{
    signIn(walletProfile());
    QQuickItem *card = load("NimbAIUnifiedSettingsCard { host: testHost; creditsStore: testStore;"
                            " catalogStore: testCatalog; language: \"en\"; accentColor: NimbTheme.accentViolet }",
                            640);
    // The card's state object gives the test the number of catalog rows without opening the model
    // browser.
    auto *state = qobject_cast<NimbAIUnifiedSettingsUIState *>(card->property("uiState").value<QObject *>());
    QVERIFY(state);
    // Shown, the card refreshed the catalog and asked the local servers.
    QTRY_COMPARE(state->rowCount(), 10);
    // Exactly one request to each local server: showing the card must not ask twice.
    QCOMPARE(m_catalog->ollama.requestCount(QStringLiteral("/api/tags")), 1);
    QCOMPARE(m_catalog->lmStudio.requestCount(QStringLiteral("/v1/models")), 1);
    QTRY_VERIFY(shown("quickPick_local"));
    QCOMPARE(textOf("activeModelPill"), QStringLiteral("Active: Quenvaris Auto (Smart Cost Router)"));
    // quickPickBadge occurs in more than one quick pick, so the search starts inside the pick that
    // is meant.
    QCOMPARE(findNamed(named("quickPick_auto"), "quickPickBadge")->property("text").toString(), QStringLiteral("✓ Selected"));
    QCOMPARE(findNamed(named("quickPick_local"), "quickPickModel")->property("text").toString(),
             QStringLiteral("qwen2.5-coder:7b (Ollama)"));
    QCOMPARE(textOf("accountBalance"), QStringLiteral("12,500 cr"));
    QVERIFY(shown("accountSummary"));

    // Quick pick in credits mode: the gateway, the catalog id.
    clickNamed("quickPick_capable");
    QTRY_COMPARE(m_host->config().model, QStringLiteral("anthropic/claude-sonnet-4-5"));
    QCOMPARE(m_host->config().provider, NimbAIProvider(NimbAIProvider::quenvarisCredits));
    QTRY_COMPARE(textOf("activeModelPill"), QStringLiteral("Active: Claude Sonnet 4.5"));

    // The browser: every row, in its bands, filtered by chip and search.
    QVERIFY(!shown("modelList"));
    // The card's sections share the name disclosureHeader, so the header is looked up within its
    // own section.
    click(findNamed(named("modelBrowserSection"), "disclosureHeader"));
    QTRY_VERIFY(shown("modelList"));
    QCOMPARE(findNamed(named("modelBrowserSection"), "disclosureHeader")->property("text").toString(),
             QStringLiteral("Browse & search all models (10 models)"));
    QTRY_COMPARE(named("modelList")->property("count").toInt(), 10);
    clickNamed("filterChip_local");
    // The local chip leaves 4 of the 10 models and the cloud chip further down the other 6.
    QTRY_COMPARE(named("modelList")->property("count").toInt(), 4);
    // named() aborts on a row that the list has not built, so this relies on the row being near
    // the top.
    QVERIFY(findNamed(named("modelRow_lmstudio/phi-4-mini"), "readyChip")->isVisible());
    QCOMPARE(findNamed(named("modelRow_ollama/llama3.2"), "memoryChip")->property("text").toString(),
             QStringLiteral("4+ GB RAM"));
    saveShot(card, QStringLiteral("ai-card.png"));
    // The list builds what it shows: the last row after a scroll.
    QMetaObject::invokeMethod(named("modelList"), "positionViewAtEnd");
    // The delegates at the new position are created while the next frame is prepared; before that,
    // named() would not find the last row.
    settle();
    // This model is in the catalog but not installed, so it is listed without the ready mark.
    QVERIFY(!findNamed(named("modelRow_ollama/gemma3:12b"), "readyChip")->isVisible());
    QCOMPARE(findNamed(named("modelRow_ollama/gemma3:12b"), "priceChip")->property("text").toString(),
             QStringLiteral("Free · Local"));

    typeInto(QStringLiteral("modelSearchField"), QStringLiteral("QWEN"));
    // The search ignores case and works on top of the chip: one of the 4 local models matches.
    QTRY_COMPARE(named("modelList")->property("count").toInt(), 1);
    clickNamed("modelRow_ollama/qwen2.5-coder:7b");
    // Picking a local model moves provider, endpoint and model together, so the configuration does
    // not mix two services.
    QTRY_COMPARE(m_host->config(), (NimbAIConfig{NimbAIProvider::ollamaLocal, QStringLiteral("http://127.0.0.1:11434/api/chat"),
                                                 QStringLiteral("qwen2.5-coder:7b")}));
    QTRY_VERIFY(findNamed(named("modelRow_ollama/qwen2.5-coder:7b"), "selectedMark")->isVisible());
    // The quick pick names the same model, so choosing it in the browser marks it here too.
    QVERIFY(findNamed(named("quickPick_local"), "quickPickBadge")->property("text").toString().startsWith("✓"));
    clickNamed("clearSearchButton");
    // Back to 4 and not to 10, as clearing the search leaves the local chip on.
    QTRY_COMPARE(named("modelList")->property("count").toInt(), 4);
    clickNamed("filterChip_cloud");
    QTRY_COMPARE(named("modelList")->property("count").toInt(), 6);
    typeInto(QStringLiteral("modelSearchField"), QStringLiteral("nothing like this"));
    QTRY_VERIFY(shown("noModelsText"));
    QCOMPARE(textOf("noModelsText"), QStringLiteral("No models match this filter."));
}

void TestAISettingsViews::cardKeepsTheKeyInTheKeyring()
{
    // Removes a key an earlier test or run may have left, so that the card starts without a saved
    // one.
    nimbRun(NimbKeychainStore::remove(kKeyService, kKeyAccount));
    QQuickItem *card = load("NimbAIUnifiedSettingsCard { host: testHost; creditsStore: testStore;"
                            " catalogStore: testCatalog; language: \"en\" }",
                            640);
    Q_UNUSED(card);
    click(findNamed(named("ownKeySection"), "disclosureHeader"));
    QTRY_VERIFY(shown("providerTile_openAI"));
    // Credits configured and signed out: the hint asks for the sign-in.
    QVERIFY(shown("creditsHint"));
    QCOMPARE(named("creditsHintSymbol")->property("name").toString(), QStringLiteral("info.circle"));
    QVERIFY(!shown("keyBlock"));
    // This test sets no connect action on the host; cardAdvancedFieldsRoundTrip() sets one and
    // finds the button shown.
    QVERIFY(!shown("connectNimbMind"));

    clickNamed("providerTile_openAI");
    QTRY_VERIFY(shown("keyBlock"));
    // Changing the provider also brings in its own default endpoint and model.
    QCOMPARE(m_host->config(), (NimbAIConfig{NimbAIProvider::openAI, QStringLiteral("https://api.openai.com/v1/chat/completions"),
                                             QStringLiteral("gpt-4o-mini")}));
    QCOMPARE(textOf("keyDestination"), QStringLiteral("Your key is sent only to api.openai.com."));
    QCOMPARE(named("apiKeyField")->property("placeholderText").toString(), QStringLiteral("sk-…"));
    QVERIFY(!shown("savedMark"));
    QVERIFY(!shown("clearKeyButton"));
    // Nothing has been typed yet, so there is nothing to save.
    QVERIFY(!named("saveKeyButton")->isEnabled());

    typeInto(QStringLiteral("apiKeyField"), QStringLiteral("  sk-live-4f2a  "));
    clickNamed("saveKeyButton");
    QTRY_COMPARE(textOf("keyFeedback"), QStringLiteral("API key saved."));
    // Read straight from the keyring, past the card: the key was stored there, and without the
    // blanks typed around it.
    QCOMPARE(nimbRun(NimbKeychainStore::load(kKeyService, kKeyAccount)), std::optional<QString>(QStringLiteral("sk-live-4f2a")));
    QTRY_VERIFY(shown("savedMark"));
    // The field is emptied after saving, so the key does not stay on screen; the placeholder alone
    // tells that one is stored.
    QCOMPARE(named("apiKeyField")->property("text").toString(), QString());
    QCOMPARE(named("apiKeyField")->property("placeholderText").toString(),
             QStringLiteral("Saved in the system keyring — enter a new key to replace…"));

    clickNamed("clearKeyButton");
    QTRY_COMPARE(textOf("keyFeedback"), QStringLiteral("API key removed."));
    // The entry itself is gone, rather than holding an empty key.
    QCOMPARE(nimbRun(NimbKeychainStore::load(kKeyService, kKeyAccount)), std::nullopt);
    QTRY_VERIFY(!shown("savedMark"));

    // Back to credits: the feedback goes, the hint comes back.
    clickNamed("providerTile_quenvarisCredits");
    QTRY_VERIFY(shown("creditsHint"));
    // Going back to credits brings back that provider's default model as well.
    QCOMPARE(m_host->config().model, QStringLiteral("quenvaris-auto"));
}

void TestAISettingsViews::cardAdvancedFieldsRoundTrip()
{
    m_host->setConfig(NimbAIConfig::make(NimbAIProvider::openAI));
    bool nimbMindAsked = false;
    // The flag is captured by reference, so the action may run only while this test method does;
    // the host itself lives until cleanup().
    m_host->setConnectNimbMindAction([&nimbMindAsked] { nimbMindAsked = true; });
    load("NimbAIUnifiedSettingsCard { host: testHost; creditsStore: testStore; catalogStore: testCatalog; language: \"en\" }",
         640);
    click(findNamed(named("advancedSection"), "disclosureHeader"));
    QTRY_VERIFY(shown("endpointField"));
    // The 10 models are 6 cloud and 4 local ones, and 3 of the local ones are installed.
    QTRY_COMPARE(textOf("catalogStatus"), QStringLiteral("2026.12.9-test · 10 models · 3 local installed"));
    QCOMPARE(textOf("endpointField"), QStringLiteral("https://api.openai.com/v1/chat/completions"));

    typeInto(QStringLiteral("endpointField"), QStringLiteral("http://127.0.0.1:8080/v1/chat/completions"));
    typeInto(QStringLiteral("modelField"), QStringLiteral("my-local-model"));
    // Both edits reach the host's configuration, and the provider stays OpenAI although the
    // endpoint now points to this machine.
    QTRY_COMPARE(m_host->config(), (NimbAIConfig{NimbAIProvider::openAI, QStringLiteral("http://127.0.0.1:8080/v1/chat/completions"),
                                                 QStringLiteral("my-local-model")}));
    // An emptied field stores the empty text; the placeholder shows the default.
    typeInto(QStringLiteral("modelField"), QString());
    // The default is not written into the configuration in place of the empty text.
    QTRY_COMPARE(m_host->config().model, QString());
    QCOMPARE(named("modelField")->property("placeholderText").toString(), QStringLiteral("gpt-4o-mini"));
    // What the host sets, the fields show.
    m_host->setConfig({NimbAIProvider::ollamaLocal, QStringLiteral("http://127.0.0.1:11434/api/chat"), QStringLiteral("llama3.2")});
    // The fields follow the host even after the user has typed in them.
    QTRY_COMPARE(textOf("modelField"), QStringLiteral("llama3.2"));
    QCOMPARE(textOf("endpointField"), QStringLiteral("http://127.0.0.1:11434/api/chat"));

    // A forced re-sync asks the catalog and the local servers again.
    const int catalogCalls = m_catalog->catalog.requestCount(QStringLiteral("/models.json"));
    clickNamed("updateModelList");
    // Compared with "greater than", as the test does not fix how many catalog requests one re-sync
    // makes.
    QTRY_VERIFY(m_catalog->catalog.requestCount(QStringLiteral("/models.json")) > catalogCalls);
    // Goes on once the button can be used again.
    QTRY_VERIFY(named("updateModelList")->isEnabled());

    click(findNamed(named("ownKeySection"), "disclosureHeader"));
    QTRY_VERIFY(shown("connectNimbMind"));
    clickNamed("connectNimbMind");
    QTRY_VERIFY(nimbMindAsked);
}

void TestAISettingsViews::cardInTurkish()
{
    signIn(walletProfile());
    // Signed in to credits while the card uses an OpenAI key: the balance still has to show, and
    // the key block appears next to it.
    m_host->setConfig(NimbAIConfig::make(NimbAIProvider::openAI));
    QQuickItem *card = load("NimbAIUnifiedSettingsCard { host: testHost; creditsStore: testStore;"
                            " catalogStore: testCatalog; language: \"tr\"; accentColor: NimbTheme.accentCyan }",
                            640);
    auto *state = qobject_cast<NimbAIUnifiedSettingsUIState *>(card->property("uiState").value<QObject *>());
    QTRY_COMPARE(state->rowCount(), 10);
    // The same 12500000 micros as in the English tests, now with a dot for the thousands and the
    // Turkish unit.
    QCOMPARE(textOf("accountBalance"), QStringLiteral("12.500 kr"));
    QCOMPARE(textOf("activeModelPill"), QStringLiteral("Aktif: gpt-4o-mini"));
    QCOMPARE(findNamed(named("modelBrowserSection"), "disclosureHeader")->property("text").toString(),
             QStringLiteral("Tüm modelleri gör ve ara (10 model)"));
    click(findNamed(named("ownKeySection"), "disclosureHeader"));
    QTRY_VERIFY(shown("keyBlock"));
    QCOMPARE(textOf("keyDestination"), QStringLiteral("Anahtarınız yalnızca api.openai.com adresine gönderilir."));
    clickNamed("budgetEditorDisclosure");
    QTRY_VERIFY(shown("accountBudgetEditor"));
    saveShot(card, QStringLiteral("ai-card-tr.png"));
    // The application's language does not move a card with its own.
    NimbLanguage::setCurrent(NimbLanguage::en);
    QTest::qWait(50);
    QCOMPARE(textOf("accountBalance"), QStringLiteral("12.500 kr"));
}

// The Q_OBJECT class is defined in this .cpp file and not in a header, so moc's output has to be
// included at its end.
NIMB_TEST_GUI_MAIN(TestAISettingsViews)
#include "tst_ai_settings_views.moc"
