// The suite views under Xvfb, driven like a user: the quick-actions strip's
// buttons run fake sibling tools and hand their summaries to the host, the
// header pill, the gauge card at a wide and a narrow width, and the offload
// banner's states in both languages. Any QML warning fails the test.
// Screenshots (suite-strip, vm-gauge, vm-gauge-narrow, offload-banner) go to
// NIMB_SCREENSHOT_DIR, else this build folder.

#include "NimbFakeTool.h"
#include "NimbLanguage.h"
#include "NimbOffloadProgressBannerUIState.h"
#include "NimbPaths.h"
#include "NimbPrivateSessionBus.h"
#include "NimbSuiteQml.h"
#include "NimbSuiteQuickActionsUIState.h"
#include "NimbTestEnvironment.h"
#include "NimbTestMain.h"
#include "NimbVirtualMemoryGaugeUIState.h"
#include "NimbVirtualMemoryHeaderPillUIState.h"
#include "SuiteTestKit.h"
#include "ViewsTestSupport.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

using namespace SuiteTestKit;
using ViewsTestSupport::QmlWarningRecorder;
using ViewsTestSupport::childNamed;

namespace {

QString localBin()
{
    return NimbPaths::homeDirectory() + "/.local/bin";
}

QList<QQuickItem *> allNamed(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> found;
    if (root->objectName() == name)
        found << root;
    for (QQuickItem *child : root->childItems())
        found << allNamed(child, name);
    return found;
}

// A summary with something in every tile: swap in use, a pool, a sparse disk,
// frozen applications, the memory application live.
NimbVirtualMemorySummary busySummary()
{
    return NimbVirtualMemorySummary{.physicalTotalBytes = 16'000'000'000,
                                    .physicalUsedBytes = 11'800'000'000,
                                    .compressedBytes = 900'000'000,
                                    .swapTotalBytes = 4'000'000'000,
                                    .swapUsedBytes = 1'300'000'000,
                                    .swapFileCount = 1,
                                    .pressureLevel = "warning",
                                    .isNimbVarroRunning = true,
                                    .activeDiskPoolCount = 1,
                                    .diskPoolVirtualBytes = 6'000'000'000,
                                    .diskPoolActualDiskBytes = 1'200'000'000,
                                    .diskPoolNames = {"mmap-pool-a"},
                                    .mountedSparseDiskCount = 1,
                                    .sparseDiskVirtualBytes = 8'000'000'000,
                                    .sparseDiskActualBytes = 500'000'000,
                                    .sparseDiskNames = {"NimbVarroSwapDisk"},
                                    .frozenAppCount = 2,
                                    .frozenPIDs = {4101, 4102},
                                    .reclaimedFromFrozenBytes = 700'000'000};
}

NimbVarroOffloadLiveProgress offload(bool isRunning, bool completed, qint64 step, double fraction,
                                     const QString &pressure)
{
    return NimbVarroOffloadLiveProgress::make({.isRunning = isRunning, .isCompletedSummary = completed,
                                               .stepIndex = step, .totalSteps = 4, .fractionCompleted = fraction,
                                               .phaseTitleEN = "Swap wave", .phaseTitleTR = "Swap dalgası",
                                               .detailEN = "Paging out Mail, Photos and 3 more",
                                               .detailTR = "Mail, Fotoğraflar ve 3 uygulama diske aktarılıyor",
                                               .allocatedBytes = 1'500'000'000, .targetBytes = 4'000'000'000,
                                               .livePressure = pressure});
}

} // namespace

class TestSuiteViews : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void stripClicksReportTheToolsSummary();
    void stripTakesNoSpaceWithoutTools();
    void pillRunsTheHostsAction();
    void gaugeCard_data();
    void gaugeCard();
    void bannerStates();

private:
    QQuickItem *load(const QByteArray &qml, int width);
    QQuickItem *named(const QString &name) const;
    void click(QQuickItem *target);
    void settle();
    void saveShot(QQuickItem *item, const QString &name);
    QString textOf(const QString &name) const { return named(name)->property("text").toString(); }

    NimbPrivateSessionBus m_bus;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<QQmlContext> m_context;
    std::unique_ptr<QQmlComponent> m_component;
    std::unique_ptr<QQuickItem> m_item;
    QList<QObject *> m_states; // owned by m_stateOwner
    std::unique_ptr<QObject> m_stateOwner;
};

void TestSuiteViews::initTestCase()
{
    QString why;
    if (!startSuiteTest(m_bus, &why))
        QFAIL(qPrintable(why));
    if (const QByteArray missing = missingTool({"sh"}); !missing.isEmpty())
        NIMB_SKIP_MISSING(missing.constData());
    QmlWarningRecorder::install();
    m_engine = std::make_unique<QQmlEngine>();
    NimbSuiteQml::registerTypes(m_engine.get());
    m_window = std::make_unique<QQuickWindow>();
    m_window->setColor(QColor(18, 21, 40));
    m_window->resize(1000, 760);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestSuiteViews::init()
{
    NimbLanguage::setCurrent(NimbLanguage::en);
    QDir(localBin()).removeRecursively();
    m_stateOwner = std::make_unique<QObject>();
}

void TestSuiteViews::cleanup()
{
    m_item.reset();
    m_component.reset();
    m_context.reset();
    m_stateOwner.reset();
    const QStringList warnings = QmlWarningRecorder::warnings();
    QmlWarningRecorder::warnings().clear();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
}

void TestSuiteViews::cleanupTestCase()
{
    m_window.reset();
    m_engine.reset();
    QmlWarningRecorder::uninstall();
    m_bus.stop();
}

// The QML `qml` on the window's ground at (16, 16), `width` wide; the state
// objects are the context's properties set before the call.
QQuickItem *TestSuiteViews::load(const QByteArray &qml, int width)
{
    m_component = std::make_unique<QQmlComponent>(m_engine.get());
    m_component->setData("import QtQuick\nimport NimbKit\nimport NimbSuite\n" + qml,
                         QUrl(QStringLiteral("qrc:/suite-views-test.qml")));
    QObject *object = m_component->create(m_context.get());
    if (!object)
        qFatal("%s", qPrintable(m_component->errorString()));
    m_item.reset(qobject_cast<QQuickItem *>(object));
    m_item->setParentItem(m_window->contentItem());
    m_item->setPosition(QPointF(16, 16));
    m_item->setWidth(width);
    settle();
    return m_item.get();
}

QQuickItem *TestSuiteViews::named(const QString &name) const
{
    return ViewsTestSupport::itemNamed(m_window.get(), qPrintable(name));
}

void TestSuiteViews::settle()
{
    QVERIFY(ViewsTestSupport::waitForFrame(m_window.get()));
}

void TestSuiteViews::click(QQuickItem *target)
{
    QVERIFY2(target->isVisible(), qPrintable(target->objectName()));
    settle();
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(m_window.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

// On the window's ground, with a margin, as the view is seen.
void TestSuiteViews::saveShot(QQuickItem *item, const QString &name)
{
    settle();
    const QImage shot = ViewsTestSupport::grabOnGround(item, QColor(18, 21, 40), 16);
    QVERIFY(!shot.isNull());
    QVERIFY(shot.save(QDir(NimbTestEnvironment::screenshotDir()).filePath(name)));
}

void TestSuiteViews::stripClicksReportTheToolsSummary()
{
    nimbWriteTool(localBin(), "nimbvarro-cli",
              R"(case "$*" in *thaw*) echo '{"summary":"Thawed 3 apps"}' ;; *) echo '{"summary":"Freed 1.20 GB from 3 apps"}' ;; esac)");
    nimbWriteTool(localBin(), "nimbskarn-cli", "echo 'no frozen app found' >&2; exit 4");
    nimbWriteTool(localBin(), "nimbtelvo-cli", "exit 0");
    auto *strip = new NimbSuiteQuickActionsUIState(NimbSuiteApp::nimbTV, m_stateOwner.get());
    strip->setVmSummary(NimbVirtualMemorySummary{.frozenAppCount = 3});
    strip->setSkarnStatus(NimbSkarnLiveStatus{.problematicCount = 2});
    auto *compact = new NimbSuiteQuickActionsUIState(NimbSuiteApp::nimbTV, m_stateOwner.get());
    compact->setCompact(true);
    compact->setLanguageCode("tr");
    compact->setVmSummary(NimbVirtualMemorySummary{.frozenAppCount = 3});
    QStringList messages;
    strip->setOnFeedback([&](const QString &message) { messages << message; });

    auto *pills = new QObject(m_stateOwner.get());
    const QList<std::pair<NimbVirtualMemorySummary, QString>> pillCases = {
        {NimbVirtualMemorySummary{.pressureLevel = "normal"}, "en"},
        {NimbVirtualMemorySummary{.swapUsedBytes = 1'300'000'000, .pressureLevel = "warning"}, "en"},
        {NimbVirtualMemorySummary{.pressureLevel = "warning", .activeDiskPoolCount = 1,
                                  .diskPoolVirtualBytes = 6'000'000'000},
         "tr"},
        {NimbVirtualMemorySummary{.swapUsedBytes = 2, .pressureLevel = "critical"}, "en"}};
    m_context = std::make_unique<QQmlContext>(m_engine->rootContext());
    for (int i = 0; i < pillCases.size(); ++i) {
        auto *pill = new NimbVirtualMemoryHeaderPillUIState(pills);
        pill->setLanguageCode(pillCases[i].second);
        pill->setSummary(pillCases[i].first);
        m_context->setContextProperty(QStringLiteral("testPill%1").arg(i), pill);
    }
    m_context->setContextProperty(QStringLiteral("testStrip"), strip);
    m_context->setContextProperty(QStringLiteral("testCompactStrip"), compact);
    QQuickItem *root = load(R"(
Column {
    spacing: 14
    NimbSuiteQuickActionsStrip { objectName: "strip"; width: parent.width; uiState: testStrip }
    NimbSuiteQuickActionsStrip { objectName: "compactStrip"; width: parent.width; uiState: testCompactStrip }
    Row {
        spacing: 8
        NimbVirtualMemoryHeaderPill { uiState: testPill0 }
        NimbVirtualMemoryHeaderPill { uiState: testPill1 }
        NimbVirtualMemoryHeaderPill { uiState: testPill2 }
        NimbVirtualMemoryHeaderPill { uiState: testPill3 }
    }
})",
                            940);

    // All three groups, the counts in the titles; the compact strip leaves out
    // the buttons that open a full screen and speaks Turkish.
    QCOMPARE(named("chip-thawApps")->findChild<QQuickItem *>("chipTitle")->property("text").toString(),
             QStringLiteral("Thaw Apps (3)"));
    QCOMPARE(named("chip-killFrozen")->findChild<QQuickItem *>("chipTitle")->property("text").toString(),
             QStringLiteral("Kill Frozen (2)"));
    QVERIFY(named("chip-thermals")->isVisible());
    QQuickItem *compactStrip = named("compactStrip");
    QVERIFY(!childNamed(compactStrip, "chip-thermals"));
    QVERIFY(!childNamed(compactStrip, "stripBackground")->isVisible());
    QCOMPARE(childNamed(compactStrip, "chip-thawApps")->findChild<QQuickItem *>("chipTitle")->property("text"),
             QVariant(QStringLiteral("Donukları Uyandır (3)")));
    QVERIFY(compactStrip->height() < named("strip")->height());
    saveShot(root, "suite-strip.png");

    // A click runs the tool and the host hears its summary; a failing tool's
    // exit is reported as such, not as success.
    click(named("chip-smartOffload"));
    QVERIFY(QTest::qWaitFor([&] { return messages.size() == 1; }, 20000));
    QCOMPARE(messages.last(), QStringLiteral("Freed 1.20 GB from 3 apps"));
    click(named("chip-thawApps"));
    QVERIFY(QTest::qWaitFor([&] { return messages.size() == 2; }, 20000));
    QCOMPARE(messages.last(), QStringLiteral("Thawed 3 apps"));
    click(named("chip-killFrozen"));
    QVERIFY(QTest::qWaitFor([&] { return messages.size() == 3; }, 20000));
    QCOMPARE(messages.last(), QStringLiteral("no frozen app found")); // the failing tool's own words
}

void TestSuiteViews::stripTakesNoSpaceWithoutTools()
{
    auto *strip = new NimbSuiteQuickActionsUIState(NimbSuiteApp::nimbTV, m_stateOwner.get());
    m_context = std::make_unique<QQmlContext>(m_engine->rootContext());
    m_context->setContextProperty(QStringLiteral("testStrip"), strip);
    load(R"(
Column {
    NimbSuiteQuickActionsStrip { objectName: "strip"; width: parent.width; uiState: testStrip }
    Rectangle { objectName: "below"; width: 10; height: 10 }
})",
         600);
    QVERIFY(!named("strip")->isVisible());
    QCOMPARE(named("below")->y(), 0.0);
    // A tool appears: a redraw shows its group once the last answer has aged
    // out (answers are reused for up to a second).
    nimbWriteTool(localBin(), "nimbtelvo-cli", "exit 0");
    QVERIFY(QTest::qWaitFor([&] {
        strip->refresh();
        return named("strip")->isVisible();
    }, 10000));
    settle();
    QVERIFY(named("chip-telvoHUD")->isVisible());
    QVERIFY(named("below")->y() > 0);
}

void TestSuiteViews::pillRunsTheHostsAction()
{
    auto *pill = new NimbVirtualMemoryHeaderPillUIState(m_stateOwner.get());
    pill->setSummary(NimbVirtualMemorySummary{.swapUsedBytes = 1'300'000'000, .pressureLevel = "warning"});
    int taps = 0;
    pill->setOnTap([&] { ++taps; });
    m_context = std::make_unique<QQmlContext>(m_engine->rootContext());
    m_context->setContextProperty(QStringLiteral("testPill"), pill);
    QQuickItem *view = load("NimbVirtualMemoryHeaderPill { uiState: testPill }", 200);
    QCOMPARE(childNamed(view, "pillTitle")->property("text").toString(), QStringLiteral("VM: Swap 1.30 GB"));
    click(view);
    QTRY_COMPARE(taps, 1);
}

void TestSuiteViews::gaugeCard_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("gaugeColumns");
    QTest::addColumn<bool>("buttonsBeside");
    QTest::addColumn<QString>("shot");
    QTest::newRow("wide") << 900 << "en" << 2 << true << "vm-gauge.png";
    QTest::newRow("narrow, Turkish") << 340 << "tr" << 1 << false << "vm-gauge-narrow.png";
}

void TestSuiteViews::gaugeCard()
{
    QFETCH(int, width);
    QFETCH(QString, language);
    QFETCH(int, gaugeColumns);
    QFETCH(bool, buttonsBeside);
    QFETCH(QString, shot);
    nimbWriteTool(localBin(), "nimbvarro-cli", R"(echo '{"summary":"Offloaded 2.10 GB to the pool"}')");
    auto *card = new NimbVirtualMemoryGaugeUIState(NimbSuiteApp::nimbTV, m_stateOwner.get());
    card->setLanguageCode(language);
    card->setSummary(busySummary());
    QStringList messages;
    card->setOnFeedback([&](const QString &message) { messages << message; });
    m_context = std::make_unique<QQmlContext>(m_engine->rootContext());
    m_context->setContextProperty(QStringLiteral("testCard"), card);
    QQuickItem *view = load("NimbVirtualMemoryGaugeCard { uiState: testCard }", width);
    const double inner = width - 28;

    QCOMPARE(named("gaugeGrid")->property("columns").toInt(), gaugeColumns);
    QCOMPARE(named("tileGrid")->property("columns").toInt(), NimbVirtualMemoryGaugeUIState::tileColumns(inner));
    QCOMPARE(allNamed(view, "tileValue").size(), 4);
    // The buttons sit beside the title group when both fit, else under it; both
    // stay inside the card.
    QQuickItem *buttons = named("cardButtons");
    QQuickItem *titleGroup = named("titleGroup");
    QCOMPARE(buttons->y() >= titleGroup->y() + titleGroup->height(), !buttonsBeside);
    QVERIFY(buttons->x() + buttons->width() <= inner + 0.5);
    QVERIFY(titleGroup->width() <= inner + 0.5);
    QVERIFY(named("thawButton")->isVisible());
    QVERIFY(!named("diskLabButton")->isVisible()); // the memory application is not installed
    QVERIFY(named("liveBadge")->isVisible());
    QCOMPARE(named("stateBadge")->property("text").toString(),
             language == "tr" ? QStringLiteral("AÇIK") : QStringLiteral("ACTIVE"));
    // The physical gauge's fill is its share of the bar.
    QQuickItem *physical = named("physicalGauge");
    QQuickItem *fill = childNamed(physical, "gaugeFill");
    QVERIFY(qAbs(fill->width() - physical->width() * 11.8 / 16) < 0.5);
    saveShot(view, shot);

    click(named("offloadButton"));
    QVERIFY(QTest::qWaitFor([&] { return !messages.isEmpty(); }, 20000));
    QCOMPARE(messages, QStringList{"Offloaded 2.10 GB to the pool"});
}

void TestSuiteViews::bannerStates()
{
    int cancels = 0, dismissals = 0;
    struct Case
    {
        const char *name;
        NimbVarroOffloadLiveProgress progress;
        const char *language;
        bool compact;
    };
    auto beyond = offload(true, false, 4, 1, "warning");
    beyond.fractionCompleted = 1.5; // as decoded: not held
    const QList<Case> cases = {
        {"running", offload(true, false, 2, 0.42, "normal"), "en", false},
        {"runningTr", offload(true, false, 3, 0.61, "critical"), "tr", false},
        {"beyond", beyond, "en", false},
        {"doneTr", offload(false, true, 4, 1, "normal"), "tr", false},
        {"stopped", offload(false, false, 2, 0.37, "warning"), "en", true},
    };
    m_context = std::make_unique<QQmlContext>(m_engine->rootContext());
    QByteArray qml = "Column {\n    spacing: 12\n";
    for (const Case &c : cases) {
        auto *banner = new NimbOffloadProgressBannerUIState(m_stateOwner.get());
        banner->setLanguageCode(QString::fromLatin1(c.language));
        banner->setCompact(c.compact);
        banner->setProgress(c.progress);
        banner->setOnCancel([&] { ++cancels; });
        banner->setOnDismiss([&] { ++dismissals; });
        m_context->setContextProperty(QStringLiteral("test_") + c.name, banner);
        qml += QByteArray("    NimbOffloadProgressBanner { objectName: \"") + c.name +
               "\"; width: parent.width; uiState: test_" + c.name + " }\n";
    }
    qml += "}";
    QQuickItem *root = load(qml, 620);

    auto part = [&](const char *banner, const char *name) { return childNamed(named(banner), name); };
    auto text = [&](const char *banner, const char *name) { return part(banner, name)->property("text").toString(); };
    QCOMPARE(text("running", "stepBadge"), QStringLiteral("STEP 2/4"));
    QCOMPARE(text("running", "byteCounts"), QStringLiteral("1.50 GB / 4.00 GB"));
    QCOMPARE(text("running", "percent"), QStringLiteral("42%"));
    QVERIFY(part("running", "spinner")->isVisible());
    QVERIFY(part("running", "cancelButton")->isVisible());
    QVERIFY(!part("running", "closeButton")->isVisible());
    QCOMPARE(text("runningTr", "stepBadge"), QStringLiteral("ADIM 3/4"));
    QCOMPARE(text("runningTr", "phaseTitle"), QStringLiteral("Swap dalgası"));
    QCOMPARE(part("runningTr", "cancelButton")->property("text").toString(), QStringLiteral("İptal"));
    QCOMPARE(text("doneTr", "stepBadge"), QStringLiteral("TAMAMLANDI"));
    QVERIFY(part("doneTr", "doneSeal")->isVisible());
    QVERIFY(!part("doneTr", "byteCounts")->isVisible());
    QVERIFY(part("doneTr", "closeButton")->isVisible());
    QVERIFY(!part("stopped", "stepPills")->isVisible());
    // The fill is its share of the track, and past the end it stops at the track's end.
    const double track = part("running", "progressTrack")->width();
    QVERIFY(qAbs(part("running", "progressFill")->width() - track * 0.42) < 0.5);
    QCOMPARE(text("beyond", "percent"), QStringLiteral("150%"));
    QCOMPARE(part("beyond", "progressFill")->width(), part("beyond", "progressTrack")->width());
    // Four step pills: done, active, pending, pending while at step 2.
    QCOMPARE(allNamed(named("running"), "pill-done").size(), 1);
    QCOMPARE(allNamed(named("running"), "pill-active").size(), 1);
    QCOMPARE(allNamed(named("running"), "pill-pending").size(), 2);
    saveShot(root, "offload-banner.png");

    click(part("running", "cancelButton"));
    QTRY_COMPARE(cancels, 1);
    click(part("doneTr", "closeButton"));
    QTRY_COMPARE(dismissals, 1);
}

NIMB_TEST_GUI_MAIN(TestSuiteViews)
#include "tst_suite_views.moc"
