// The kit's views under Xvfb: the gallery of glass components, the
// versions-and-logs sheet over a 500-line log (filter "WARN+", both
// languages, with and without its own chrome), the feedback buttons and the
// version badge button with its sheet. Any QML warning fails the test.
// Screenshots go to NIMB_SCREENSHOT_DIR, else this build folder.
#include "KitViewsTestSupport.h"
#include "NimbDefaults.h"
#include "NimbKitQml.h"
#include "NimbLanguage.h"
#include "NimbLoopbackHttpServer.h"
#include "NimbTestMain.h"
#include "NimbUrlRecorder.h"
#include "ViewsTestSupport.h"

#include <QDesktopServices>
#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrlQuery>
#include <QtTest>

#include <memory>

using ViewsTestSupport::QmlWarningRecorder;

// All tests share one engine and one window. load() puts a single QML item into that window,
// named() and click() find and press its parts, and cleanup() removes it again, so a test starts
// without the items of the one before. Window state is not reset there: tests that maximise or go
// full screen restore it with their own scope guards.
class TestKitViews : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void gallery();
    void versionSheetFiltersA500LineLog_data();
    void versionSheetFiltersA500LineLog();
    void versionSheetChrome_data();
    void versionSheetChrome();
    void feedbackButtonsOpenTheFormInTheirLanguage_data();
    void feedbackButtonsOpenTheFormInTheirLanguage();
    void badgeButtonOpensAFreshSheet();
    void languagePickerChoosesFromItsList();
    void feedbackSheetStates_data();
    void feedbackSheetStates();
    void dragAreaDoubleClickMaximises();
    void headerBarFollowsTheWindowsTitlebar();

private:
    // Replaces the current item, so pointers from an earlier load() or named() are dead
    // afterwards. The returned item stays owned by m_item.
    QQuickItem *load(const QByteArray &qml, QSize size);
    QQuickItem *named(const char *name) { return ViewsTestSupport::itemNamed(m_window.get(), name); }
    void click(QQuickItem *item);
    void saveShot(const QString &name);

    // Members are destroyed in reverse order, so item, component, window and engine go in that
    // sequence. This holds even if a run ends before the cleanup functions did it.
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<QQmlComponent> m_component;
    std::unique_ptr<QQuickItem> m_item;
};

void TestKitViews::initTestCase()
{
    QmlWarningRecorder::install();
    m_engine = std::make_unique<QQmlEngine>();
    NimbKitQml::registerTypes(m_engine.get());
    m_window = std::make_unique<QQuickWindow>();
    m_window->setColor(Qt::black);
    m_window->resize(900, 700);
    m_window->show();
    // Grabs and simulated clicks need a window that is really on the screen, so this is waited for
    // once, before any test.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestKitViews::cleanup()
{
    // The item goes before the component that made it, and both before the warnings are read, so
    // that bindings which fail during teardown are counted too.
    m_item.reset();
    m_component.reset();
    // A copy is kept and the shared list emptied first, because a failing QVERIFY2 returns at once
    // and would leave the warnings for the next test.
    const QStringList warnings = QmlWarningRecorder::warnings();
    QmlWarningRecorder::warnings().clear();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
}

void TestKitViews::cleanupTestCase()
{
    m_window.reset();
    m_engine.reset();
    QmlWarningRecorder::uninstall();
}

// Builds the snippet, puts it into the shared window and makes window and item the same size. The
// snippet's root must be an Item, since the cast result is used without a check.
QQuickItem *TestKitViews::load(const QByteArray &qml, QSize size)
{
    // The old item must go while its component still exists; the component is replaced two lines
    // further down.
    m_item.reset();
    m_window->resize(size);
    m_component = std::make_unique<QQmlComponent>(m_engine.get());
    m_component->setData("import QtQuick\nimport NimbKit\n" + qml, QUrl(QStringLiteral("qrc:/kit-test.qml")));
    QObject *object = m_component->create();
    if (!object)
        qFatal("%s", qPrintable(m_component->errorString()));
    m_item.reset(qobject_cast<QQuickItem *>(object));
    // Until this point the item belongs to no window, so bindings that use the attached Window
    // property get their value only now. Ownership remains with m_item.
    m_item->setParentItem(m_window->contentItem());
    // Overrides any size the snippet gave its root. A test that needs the natural size has to set
    // it again afterwards.
    m_item->setSize(size);
    // Gives bindings and layout a few event loop turns, so positions are usable when the caller
    // maps or clicks items.
    QTest::qWait(50);
    return m_item.get();
}

// Presses the middle of the item in window coordinates. A hidden item fails the check, but that
// returns from this helper alone and the test goes on.
void TestKitViews::click(QQuickItem *item)
{
    QVERIFY(item->isVisible());
    const QPoint at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, at);
}

void TestKitViews::saveShot(const QString &name)
{
    const QString dir = NimbTestEnvironment::screenshotDir();
    QVERIFY(m_window->grabWindow().save(QDir(dir).filePath(name)));
}

void TestKitViews::gallery()
{
    load("NimbKitGallery { language: \"en\" }", QSize(760, 520));
    // The flow gets its height once its chips are laid out, so this is waited for before any
    // position is read.
    QTRY_VERIFY(named("galleryFlow")->height() > 0);

    // The flow wraps its chips into rows inside its width.
    QQuickItem *flow = named("galleryFlow");
    // Chips of one row share the same y, so the number of distinct values is the number of rows.
    QSet<qreal> rows;
    for (QQuickItem *chip : flow->childItems()) {
        if (!chip->isVisible())
            continue;
        rows << chip->y();
        // Half a point of overshoot is allowed, the same amount that the placement in
        // NimbFlowLayoutRules tolerates before it wraps.
        QVERIFY(chip->x() + chip->width() <= flow->width() + 0.5);
    }
    QVERIFY2(rows.size() >= 2, "the chips should wrap");
    // The flow must ask for exactly the height it has, or items below it would overlap or leave a
    // gap.
    QCOMPARE(flow->implicitHeight(), flow->height());

    // One picture serves all pixel checks below. Scene coordinates are used as pixel positions,
    // which holds while the device pixel ratio is 1.
    const QImage grab = m_window->grabWindow();
    // The ground's top-left corner is the palette's first stop, the glass
    // buttons differ between active and inactive, the toasts by their symbol.
    const QColor corner = grab.pixelColor(2, 2);
    QVERIFY2(corner.blue() > corner.red() + 40 && corner.lightness() < 120, qPrintable(corner.name()));
    QVERIFY(named("galleryGlassButton")->property("isActive").toBool() == false);
    QVERIFY(named("galleryGlassButtonActive")->property("isActive").toBool());
    // Samples 3 px inside the left edge at half height, which reads the button's fill near its
    // border and not its middle.
    const auto buttonFill = [&](const char *name) {
        QQuickItem *button = named(name);
        const QPointF at = button->mapToScene(QPointF(3, button->height() / 2));
        return grab.pixelColor(at.toPoint());
    };
    QVERIFY(buttonFill("galleryGlassButtonActive").lightness() > buttonFill("galleryGlassButton").lightness());
    QQuickItem *ok = named("galleryToastOk");
    QQuickItem *error = named("galleryToastError");
    QCOMPARE(ViewsTestSupport::itemNamed(m_window.get(), "toastSymbol")->property("name").toString(),
        QStringLiteral("checkmark.circle.fill"));
    QVERIFY(ok->property("isError").toBool() == false && error->property("isError").toBool());
    saveShot(QStringLiteral("kit-gallery.png"));
}

void TestKitViews::versionSheetFiltersA500LineLog_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("emptyText");
    QTest::newRow("en") << "en"
                        << "No runtime log entries match the filter yet.";
    QTest::newRow("tr") << "tr"
                        << "Filtreye uyan çalışma logu henüz yok.";
}

void TestKitViews::versionSheetFiltersA500LineLog()
{
    QFETCH(QString, language);
    QFETCH(QString, emptyText);
    // The application's own logger (the sheet holds no other).
    NimbAppLogger &logger = NimbAppLogger::shared(QStringLiteral("NimbTV"));
    KitViewsTestSupport::writeLog(logger, 500,
        { NimbLogLevel::debug, NimbLogLevel::info, NimbLogLevel::info, NimbLogLevel::warn, NimbLogLevel::error });
    QQuickItem *view = load(QStringLiteral("NimbVersionAndLogsView { appName: \"NimbTV\"; language: \"%1\";"
                                           " shortVersion: \"2.4.0\"; buildNumber: \"240\" }")
                                .arg(language)
                                .toUtf8(),
        QSize(900, 700));
    QObject *model = view->property("model").value<QObject *>();
    QVERIFY(model);
    QObject *entries = model->property("entries").value<QObject *>();
    // 500 lines were written but the view holds 120, so the list is capped. The count is retried
    // because the entries need not be there right after loading.
    QTRY_COMPARE(entries->property("count").toInt(), 120);
    QCOMPARE(named("logRows")->property("count").toInt(), 120);
    QVERIFY(!named("runtimeLogsEmpty")->isVisible());
    QCOMPARE(named("versionLogFileName")->property("text").toString(), QStringLiteral("nimbtv.log"));
    saveShot(QStringLiteral("kit-version-sheet-%1.png").arg(language));

    click(named("levelSegment2")); // WARN+
    QTRY_COMPARE(model->property("minimumLevel").toString(), QStringLiteral("warn"));
    // The count stays at 120 because the matching lines still fill the cap. It cannot show by
    // itself that the filter changed, hence the checks of the level and of the active segment
    // around it.
    QCOMPARE(entries->property("count").toInt(), 120);
    QCOMPARE(named("levelSegment2")->property("text").toString(), QStringLiteral("WARN+"));
    QVERIFY(named("levelSegment2")->property("isActive").toBool());
    saveShot(QStringLiteral("kit-version-sheet-warn-%1.png").arg(language));

    // A quiet log under WARN+ shows the empty text; "All" brings the lines back.
    KitViewsTestSupport::writeLog(logger, 30, { NimbLogLevel::debug, NimbLogLevel::info });
    // The test refreshes before it expects the newly written log in the view. With nothing but
    // debug and info lines, the WARN+ filter leaves no entry.
    click(named("logsRefresh"));
    QTRY_VERIFY(named("runtimeLogsEmpty")->isVisible());
    QCOMPARE(named("runtimeLogsEmpty")->property("text").toString(), emptyText);
    click(named("levelSegment0"));
    // Exactly 30, so none of the 500 earlier lines is left in the list.
    QTRY_COMPARE(entries->property("count").toInt(), 30);
    QVERIFY(!named("runtimeLogsEmpty")->isVisible());

    // Copy switches the label, for good.
    const QString copy = named("logsCopy")->property("text").toString();
    click(named("logsCopy"));
    // Compares with the label read before the click, so the wait itself does not depend on the
    // language; the exact wording is checked afterwards.
    QTRY_VERIFY(named("logsCopy")->property("text").toString() != copy);
    QCOMPARE(named("logsCopy")->property("text").toString(),
        language == QLatin1String("tr") ? QStringLiteral("Kopyalandı") : QStringLiteral("Copied"));
}

void TestKitViews::versionSheetChrome_data()
{
    QTest::addColumn<bool>("showsChrome");
    QTest::newRow("own chrome") << true;
    QTest::newRow("in the window's sheet") << false;
}

// With its own chrome the view handles Escape and has a close button. Inside a window's sheet both
// header and ground are hidden and Escape is left to the surrounding sheet, so closes stays at 0.
void TestKitViews::versionSheetChrome()
{
    QFETCH(bool, showsChrome);
    QQuickItem *view = load(QStringLiteral("NimbVersionAndLogsView { appName: \"NimbTV\"; language: \"en\";"
                                           " showsChrome: %1; property int closes: 0;"
                                           " onCloseRequested: closes++ }")
                                .arg(showsChrome ? "true" : "false")
                                .toUtf8(),
        QSize(900, 700));
    QCOMPARE(named("versionSheetHeader")->isVisible(), showsChrome);
    QCOMPARE(named("versionSheetGround")->isVisible(), showsChrome);
    // The key press needs an active window, and earlier tests may have left the focus elsewhere.
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    QTRY_COMPARE(view->property("closes").toInt(), showsChrome ? 1 : 0);
    if (showsChrome) {
        click(named("versionSheetClose"));
        // The count goes from 1 to 2: the view merely asks to be closed and stays in place after
        // Escape, so the button can ask a second time. The owner has to do the closing.
        QTRY_COMPARE(view->property("closes").toInt(), 2);
        saveShot(QStringLiteral("kit-version-sheet-chrome.png"));
    }
}

// The rows pair each language with its own path, which is translated for Turkish and not just
// given another prefix.
void TestKitViews::feedbackButtonsOpenTheFormInTheirLanguage_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("path");
    QTest::newRow("pill, Turkish in an English interface") << "labeledPill"
                                                           << "tr"
                                                           << "/tr/geri-bildirim";
    QTest::newRow("chip, English") << "compactIcon"
                                   << "en"
                                   << "/en/feedback";
    QTest::newRow("chip, Arabic") << "compactIcon"
                                  << "ar"
                                  << "/ar/feedback";
}

void TestKitViews::feedbackButtonsOpenTheFormInTheirLanguage()
{
    QFETCH(QString, style);
    QFETCH(QString, language);
    QFETCH(QString, path);
    NimbUrlRecorder browser;
    // Sends https links to the recorder's "open" slot, so a click starts no real browser and the
    // address can be inspected.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
    // Declared after the recorder and therefore run before it is destroyed, so the handler never
    // points at a dead object. It also runs when a check returns early.
    auto unset = qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); });

    QQuickItem *button = load(QStringLiteral("NimbFeedbackButton { appName: \"NimbTV\"; shortVersion: \"2.4.0\";"
                                             " buildNumber: \"240\"; kind: \"bug\"; language: \"%1\";"
                                             " buttonStyle: \"%2\"; width: implicitWidth; height: implicitHeight }")
                                  .arg(language, style)
                                  .toUtf8(),
        QSize(320, 80));
    // load() stretched the button to 320 by 80 and thereby replaced its width and height bindings.
    // The natural size is put back so that the click hits the button as it would really appear.
    m_item->setSize(QSizeF(button->implicitWidth(), button->implicitHeight()));
    QQuickItem *target = named(style == QLatin1String("labeledPill") ? "feedbackPill" : "feedbackChip");
    if (style == QLatin1String("labeledPill"))
        QCOMPARE(target->property("text").toString(),
            language == QLatin1String("tr") ? QStringLiteral("Geri Bildirim & Fikir Gönder")
                                            : QStringLiteral("Send Feedback & Ideas"));
    click(target);
    // Exactly one address per click. The wait also ensures that first() below has an element to
    // return.
    QTRY_COMPARE(browser.urls.size(), 1);
    const QUrl url = browser.urls.first();
    QCOMPARE(url.host(), QStringLiteral("quenvaris.com"));
    QCOMPARE(url.path(), path);
    const QUrlQuery query(url);
    QCOMPARE(query.queryItemValue(QStringLiteral("type")), QStringLiteral("bug"));
    QCOMPARE(query.queryItemValue(QStringLiteral("version")), QStringLiteral("2.4.0"));
}

// Opens the sheet, changes its state, closes it and opens it again. The second sheet must show
// none of the first one's state.
void TestKitViews::badgeButtonOpensAFreshSheet()
{
    QQuickItem *badge = load("NimbVersionBadgeButton { appName: \"NimbTV\"; shortVersion: \"2.4.0\";"
                             " buildNumber: \"240\"; language: \"en\"; showBuild: false; showFeedbackButton: false }",
        QSize(900, 700));
    QCOMPARE(named("versionBadgeText")->property("text").toString(), QStringLiteral("v2.4.0"));
    // The help text names the build in brackets although showBuild is false; that setting affects
    // just the badge's own label, checked above.
    QVERIFY(badge->property("helpText").toString().startsWith(QStringLiteral("Version v2.4.0 (240) — ")));
    QVERIFY(!named("versionBadgeFeedback")->isVisible());
    QCOMPARE(named("versionBadge")->property("activeFocusOnTab").toBool(), false);

    click(named("versionBadge"));
    QTRY_VERIFY(badge->property("isPresented").toBool());
    QTRY_VERIFY(named("versionSheetHeader")->isVisible());
    // Leaves a mark on the first sheet: its label now reads "Copied" and would still do so if the
    // sheet were reused.
    click(named("logsCopy"));
    QTRY_COMPARE(named("logsCopy")->property("text").toString(), QStringLiteral("Copied"));
    saveShot(QStringLiteral("kit-version-badge-sheet.png"));

    click(named("versionSheetClose"));
    QTRY_VERIFY(!badge->property("isPresented").toBool());
    // Leaves the closing sheet time to get out of the way before the badge is clicked again.
    QTest::qWait(300);
    click(named("versionBadge"));
    QTRY_VERIFY(badge->property("isPresented").toBool());
    // A new sheet: "Copy" again, filter "All".
    QTRY_COMPARE(named("logsCopy")->property("text").toString(), QStringLiteral("Copy"));
    QVERIFY(named("levelSegment0")->property("isActive").toBool());
    click(named("versionSheetClose"));
    QTRY_VERIFY(!badge->property("isPresented").toBool());
}

void TestKitViews::languagePickerChoosesFromItsList()
{
    // Fixes the system language to en-GB, so that following the system gives English on any
    // machine. The guard below removes the override even when a check fails.
    NimbLanguage::setSystemPreferredLanguagesOverride(QStringList { QStringLiteral("en-GB") });
    NimbDefaults::standard()->setValue(NimbLanguage::defaultsKey(), QStringLiteral("tr"));
    auto restore = qScopeGuard([] { NimbLanguage::setSystemPreferredLanguagesOverride(std::nullopt); });
    // The handler writes the chosen code back into lang, and the picker is bound to lang. A choice
    // thus makes the full round trip: signal, owner, then the picker's own label.
    QQuickItem *root
        = load("Item { property string chosen; property string lang: \"tr\"\n"
               " NimbLanguagePicker { objectName: \"picker\"; x: 10; y: 10; language: parent.lang;"
               " showTitle: false; onSelected: (code) => { parent.chosen = code; parent.lang = code } }\n"
               " NimbLanguageMenuButton { objectName: \"menuButton\"; x: 400; y: 10; language: parent.lang } }",
            QSize(700, 500));
    QQuickItem *button = named("languagePickerButton");
    QVERIFY(button->width() >= 190 && button->width() <= 260);
    QVERIFY2(named("languagePickerText")->property("text").toString().startsWith(QStringLiteral("Türkçe")),
        qPrintable(named("languagePickerText")->property("text").toString()));
    QCOMPARE(named("languageCode")->property("text").toString(), QStringLiteral("TR"));

    click(button);
    QQuickItem *list = nullptr;
    // The lookup is part of the retried expression, so the list is searched for again on each
    // attempt until it is visible, and list then holds the item found last.
    QTRY_VERIFY((list = ViewsTestSupport::itemNamed(m_window.get(), "languageList"))->isVisible());
    saveShot(QStringLiteral("kit-language-picker.png"));
    // The list opens at the chosen language; back at the top, the first row is
    // the follow-system entry: choosing it hands on English.
    QMetaObject::invokeMethod(list, "positionViewAtBeginning");
    // The point (40, 12) within the list falls on its first row once the view is back at the top.
    QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, list->mapToScene(QPointF(40, 12)).toPoint());
    QTRY_COMPARE(root->property("chosen").toString(), QStringLiteral("en"));
    QTRY_COMPARE(named("languageCode")->property("text").toString(), QStringLiteral("EN"));
    QVERIFY(named("languagePickerText")->property("text").toString().startsWith(QStringLiteral("System Language")));
    // Two values differ on purpose: the signal hands on the resolved code "en", while the stored
    // preference keeps "system", so a later change of the system language is still followed.
    QCOMPARE(NimbLanguage::storedPreferenceCode(), QStringLiteral("system"));
}

void TestKitViews::feedbackSheetStates_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("sending");
    QTest::newRow("en") << "en"
                        << "Sending…";
    // Arabic is expected to show the English "Sending…", so this text has no Arabic version in the
    // sheet, while the layout is still mirrored.
    QTest::newRow("ar, right to left") << "ar"
                                       << "Sending…";
    QTest::newRow("tr") << "tr"
                        << "Gönderiliyor…";
}

// Walks one sheet through its states: composing, refused, sending, received and composing again. A
// local server stands in for the feedback service, so the test needs no network.
void TestKitViews::feedbackSheetStates()
{
    QFETCH(QString, language);
    QFETCH(QString, sending);
    NimbLoopbackHttpServer server;
    QVERIFY(server.listen());
    NimbLoopbackHttpServer::Response reply = NimbLoopbackHttpServer::Response::ok(
        R"({"reference_code":"FB-2040","attachments_count":1,"message":"Thanks, we read every note."})",
        "application/json");
    // Holds the answer back for 1.5 s, so the sending state lasts long enough for the checks and
    // the screenshot below.
    reply.delayMs = 1500;
    server.route(QStringLiteral("/api/v1/feedback"), reply);

    QQuickItem *sheet = load(QStringLiteral("NimbFeedbackSheet { appName: \"NimbTV\"; shortVersion: \"2.4.0\";"
                                            " buildNumber: \"240\"; language: \"%1\"; baseURL: \"%2\";"
                                            " showsClose: true }")
                                 .arg(language, server.url(QString()).toString())
                                 .toUtf8(),
        QSize(620, 760));
    QObject *form = sheet->property("model").value<QObject *>();
    QVERIFY(form);
    const bool rtl = language == QLatin1String("ar");
    // Right to left: the mark sits at the right edge, the close button at the left.
    QQuickItem *mark = named("feedbackBrandMark");
    QQuickItem *close = named("feedbackClose");
    // One comparison covers both directions: the mark must be to the right of the close button
    // exactly when the language is Arabic.
    QCOMPARE(mark->mapToScene(QPointF(0, 0)).x() > close->mapToScene(QPointF(0, 0)).x(), rtl);
    QVERIFY(named("feedbackKind_feature")->property("chosen").toBool());
    saveShot(QStringLiteral("kit-feedback-composing-%1.png").arg(language));

    // A refused send: the banner shows, the input stays.
    form->setProperty("email", QStringLiteral("nope"));
    form->setProperty("subject", QStringLiteral("Guide"));
    form->setProperty("message", QStringLiteral("The guide skips a row after midnight."));
    click(named("feedbackKind_bug"));
    QTRY_COMPARE(form->property("kind").toString(), QStringLiteral("bug"));
    // The address "nope" is not a valid one, so this send ends in the error banner and the form
    // stays open for correction.
    click(named("feedbackSend"));
    QTRY_VERIFY(named("feedbackError")->isVisible());
    QCOMPARE(named("feedbackSubject")->property("text").toString(), QStringLiteral("Guide"));
    saveShot(QStringLiteral("kit-feedback-error-%1.png").arg(language));

    // Sending, then received.
    form->setProperty("email", QStringLiteral("me@example.com"));
    // A real image file is written, so the attachment goes the same way as one picked by a user.
    QImage image(64, 40, QImage::Format_RGB32);
    image.fill(QColor(80, 120, 220));
    const QString file = QDir::temp().filePath(QStringLiteral("kit-feedback-shot.png"));
    QVERIFY(image.save(file));
    QMetaObject::invokeMethod(form, "attachFiles", Q_ARG(QList<QUrl>, { QUrl::fromLocalFile(file) }));
    QTRY_VERIFY(named("feedbackTiles")->isVisible());
    click(named("feedbackSend"));
    QTRY_VERIFY(form->property("isSubmitting").toBool());
    // The button is disabled while a send is running, so a second click cannot submit the same
    // note twice.
    QVERIFY(!named("feedbackSend")->isEnabled());
    QCOMPARE(named("feedbackSend")->property("text").toString(), sending);
    QVERIFY(named("feedbackProgress")->isVisible());
    // The banner of the refused attempt must have gone once a new send is under way.
    QVERIFY(!named("feedbackError")->isVisible());
    saveShot(QStringLiteral("kit-feedback-sending-%1.png").arg(language));
    // Allows 10 s instead of the usual 5, as the reply is itself delayed by 1.5 s and grabbing the
    // screenshot takes time as well.
    QTRY_VERIFY_WITH_TIMEOUT(named("feedbackReceipt")->isVisible(), 10000);
    QVERIFY(!named("feedbackForm")->isVisible());
    // Only the ending is compared, because the label in front of the code depends on the language.
    QVERIFY(named("feedbackReference")->property("text").toString().endsWith(QStringLiteral(": FB-2040")));
    QVERIFY(named("feedbackAttachmentsBadge")->isVisible());
    saveShot(QStringLiteral("kit-feedback-received-%1.png").arg(language));

    click(named("feedbackSendAnother"));
    QTRY_VERIFY(named("feedbackForm")->isVisible());
    // Another note keeps the sender's address but starts with an empty subject.
    QCOMPARE(named("feedbackEmail")->property("text").toString(), QStringLiteral("me@example.com"));
    QVERIFY(named("feedbackSubject")->property("text").toString().isEmpty());
    // Nothing is compared after this key press, but a QML warning raised by it would still fail
    // the test in cleanup().
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
}

void TestKitViews::dragAreaDoubleClickMaximises()
{
    load("NimbWindowDragArea { objectName: \"dragArea\" }", QSize(400, 200));
    // The window is shared by all tests, so it is brought back to normal even if a check fails
    // while it is maximised.
    auto restore = qScopeGuard([this] { m_window->showNormal(); });
    const QPoint at = named("dragArea")->mapToScene(QPointF(50, 20)).toPoint();
    QVERIFY(!m_window->windowStates().testFlag(Qt::WindowMaximized));
    QTest::mouseDClick(m_window.get(), Qt::LeftButton, {}, at);
    QTRY_VERIFY(m_window->windowStates().testFlag(Qt::WindowMaximized));
    // Gives the window time to settle in its maximised state before the second double-click.
    QTest::qWait(400);
    // The same point still hits the drag area: load() gave the item a fixed size of 400 by 200,
    // which does not grow with the window.
    QTest::mouseDClick(m_window.get(), Qt::LeftButton, {}, at);
    QTRY_VERIFY(!m_window->windowStates().testFlag(Qt::WindowMaximized));
}

void TestKitViews::headerBarFollowsTheWindowsTitlebar()
{
    load(R"(Item {
        id: page
        NimbTitlebarMetricsWatcher { id: titlebar; objectName: "watcher"; window: page.Window.window }
        NimbUnifiedHeaderBar {
            objectName: "header"
            width: parent.width
            metrics: titlebar
            backgroundColor: "#202a38"
            Text { objectName: "headerTitle"; text: "NimbTV"; color: "white"; font.pixelSize: 16 }
        }
    })",
         QSize(600, 120));
    auto restore = qScopeGuard([this] { m_window->showNormal(); });
    // Searched for among the QObject children, as this lookup works for objects that are not
    // visual items too.
    QObject *watcher = m_item->findChild<QObject *>(QStringLiteral("watcher"));
    QVERIFY(watcher);
    // The watcher's window is bound to the page's window, which is empty until load() has parented
    // the page. Waiting here keeps that first change out of the spy created next.
    QTRY_COMPARE(watcher->property("window").value<QWindow *>(), static_cast<QWindow *>(m_window.get()));
    // The watcher is known here just as a QObject, so the signal is given by its name in text
    // form.
    QSignalSpy changed(watcher, SIGNAL(metricsChanged()));
    QQuickItem *header = named("header");
    QQuickItem *title = named("headerTitle");

    // Windowed under the desktop's decorations: no clearance.
    QCOMPARE(watcher->property("leadingClearance").toReal(), 0.0);
    QCOMPARE(watcher->property("isFullScreen").toBool(), false);
    QCOMPARE(header->height(), 52.0);
    QCOMPARE(title->mapToItem(header, QPointF(0, 0)).x(), 0.0);
    saveShot(QStringLiteral("kit-header-bar.png"));

    // A resize is no change.
    m_window->resize(640, 160);
    QTest::qWait(100);
    // Windowed at any size the metrics are the same, and signalling on a resize would make the
    // header lay itself out again for nothing.
    QCOMPARE(changed.count(), 0);

    m_window->showFullScreen();
    QTRY_VERIFY(watcher->property("isFullScreen").toBool());
    QCOMPARE(watcher->property("leadingClearance").toReal(), 16.0);
    QCOMPARE(watcher->property("sidebarTopClearance").toReal(), 16.0);
    // The title moves in by the leading clearance, from 0 to 16, which shows that the header takes
    // its metrics from the watcher.
    QTRY_COMPARE(title->mapToItem(header, QPointF(0, 0)).x(), 16.0);
    // The full-screen flag and both clearances change together but are announced by a single
    // signal. Going back to normal below adds one more, which makes 2.
    QCOMPARE(changed.count(), 1);

    m_window->showNormal();
    QTRY_VERIFY(!watcher->property("isFullScreen").toBool());
    QCOMPARE(watcher->property("leadingClearance").toReal(), 0.0);
    QCOMPARE(changed.count(), 2);
}

NIMB_TEST_GUI_MAIN(TestKitViews)
#include "tst_kit_views.moc"
