// The state objects of the suite views, without a window: which buttons the
// quick-actions strip shows and what each reports (through fake tools, desktop
// entries and the test's own D-Bus bus), the header pill, the gauge card's
// texts, colours and tiles, and the offload banner's states in both languages.

#include "NimbFakeTool.h"
#include "NimbLanguage.h"
#include "NimbOffloadProgressBannerUIState.h"
#include "NimbPaths.h"
#include "NimbPrivateSessionBus.h"
#include "NimbSuiteAppPresence.h"
#include "NimbSuiteAvailabilityCache.h"
#include "NimbSuiteCommandBus.h"
#include "NimbSuiteFolders.h"
#include "NimbSuiteQuickActionsUIState.h"
#include "NimbTestMain.h"
#include "NimbVirtualMemoryGaugeUIState.h"
#include "NimbVirtualMemoryHeaderPillUIState.h"
#include "SuiteTestKit.h"

#include <QSignalSpy>
#include <QtTest>

using namespace SuiteTestKit;
using A = NimbSuiteApp;

// QTest::addColumn and QFETCH carry values inside QVariant, so these types have to be declared as
// metatypes at global scope, before the first _data function uses them. QList<NimbSuiteApp>
// columns work because the element type is declared here.
Q_DECLARE_METATYPE(NimbSuiteApp)
Q_DECLARE_METATYPE(NimbVirtualMemorySummary)
Q_DECLARE_METATYPE(NimbVarroOffloadLiveProgress)

namespace {

// Where the fake command-line tools go. init() deletes this directory with everything in it, so
// homeDirectory() must already point at a throwaway home when the first test starts.
QString localBin()
{
    return NimbPaths::homeDirectory() + "/.local/bin";
}

// With the default script the tool is found and succeeds without printing anything. Tests that
// look at messages pass a script that prints JSON or ends with another exit code.
void installTool(const QString &name, const QByteArray &script = "exit 0")
{
    nimbWriteTool(localBin(), name, script);
}

// Makes an application count as installed through its desktop entry alone, with no command-line
// tool. The default program starts and ends at once; stripDeliversAndReports passes a path that
// does not exist to get a launch that fails.
void installEntry(A app, const QString &program = QStringLiteral("/bin/true"))
{
    nimbWriteFile(NimbPaths::applicationSupportDirectory() + "/applications",
                  NimbSuiteApps::bundleIdentifier(app) + ".desktop",
              "[Desktop Entry]\nType=Application\nExec=" + program.toUtf8());
}

// The order of the ids is kept, since the tests compare the whole strip and not just its members.
QStringList chipIds(const NimbSuiteQuickActionsUIState &state)
{
    QStringList ids;
    for (const NimbSuiteActionChip &chip : state.chips())
        ids << chip.id;
    return ids;
}

// Gives nullptr when no chip has the id, and the callers dereference the result at once, so they
// may only name a chip that is on the strip. Use the pointer within the same expression: it points
// into the state's chips and must not be kept across a setter that rebuilds them.
const NimbSuiteActionChip *chip(const NimbSuiteQuickActionsUIState &state, const QString &id)
{
    for (const NimbSuiteActionChip &c : state.chips()) {
        if (c.id == id)
            return &c;
    }
    return nullptr;
}

// A running offload of four steps whose texts differ per language, so a mix-up of the two shows.
// The byte counts read "1.50 GB / 4.00 GB" because sizes are shown in decimal units. Values that
// make() should not touch, such as a fraction of 1.5, are assigned to the field of the result
// afterwards.
NimbVarroOffloadLiveProgress running(qint64 step, double fraction, const QString &pressure = QStringLiteral("normal"))
{
    return NimbVarroOffloadLiveProgress::make({.isRunning = true, .stepIndex = step, .totalSteps = 4,
                                               .fractionCompleted = fraction, .phaseTitleEN = "Swap wave",
                                               .phaseTitleTR = "Swap dalgası", .detailEN = "Paging out Mail",
                                               .detailTR = "Mail diske aktarılıyor", .allocatedBytes = 1'500'000'000,
                                               .targetBytes = 4'000'000'000, .livePressure = pressure});
}

} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot ending in _data fills
// the table for the slot of the same name, which then runs once per row, with init() before each
// row.
class TestSuiteViewStates : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void stripGroups_data();
    void stripGroups();
    void stripCountsAndTurkish();
    void stripExecutesAndReports();
    void stripExecutedMessages_data();
    void stripExecutedMessages();
    void stripDeliversAndReports_data();
    void stripDeliversAndReports();
    void stripReportsAfterItIsGone();
    void availabilityCache();
    void followsTheApplicationLanguage();
    void pillLooks_data();
    void pillLooks();
    void pillClick();
    void cardHeader_data();
    void cardHeader();
    void cardButtons();
    void cardTiles_data();
    void cardTiles();
    void cardGauges();
    void cardLayoutRules();
    void cardExecutesAndReports();
    void bannerStates_data();
    void bannerStates();
    void bannerPills_data();
    void bannerPills();
    void bannerFill_data();
    void bannerFill();
    void bannerButtons();

private:
    // One bus for the whole run: handed to startSuiteTest() before the first test and stopped
    // after the last one.
    NimbPrivateSessionBus m_bus;
};

// A failure or a skip here keeps every test function from running. The fake tools are shell
// scripts, hence the check for sh.
void TestSuiteViewStates::initTestCase()
{
    QString why;
    if (!startSuiteTest(m_bus, &why))
        QFAIL(qPrintable(why));
    if (const QByteArray missing = missingTool({"sh"}); !missing.isEmpty())
        NIMB_SKIP_MISSING(missing.constData());
}

// Runs before every test function and every data row. Without it the tools and entries of one row
// would leak into the next: "installed only" expects just the NimbSkarn buttons, although the row
// before it installed NimbVarro and NimbTelvo.
void TestSuiteViewStates::init()
{
    NimbLanguage::setCurrent(NimbLanguage::en);
    QDir(localBin()).removeRecursively();
    QDir(NimbPaths::applicationSupportDirectory() + "/applications").removeRecursively();
    // stripDeliversAndReports checks whether a command file exists, so one left over from an
    // earlier row would make a row that writes nothing fail.
    QDir(NimbSuiteFolders::commandsDirectory()).removeRecursively();
}

void TestSuiteViewStates::cleanupTestCase()
{
    m_bus.stop();
}

// A group of buttons shows when its application can be reached, either by a tool in localBin() or
// by a desktop entry. No row sets a frozen count, which is why "thawApps" appears in none of the
// lists.
void TestSuiteViewStates::stripGroups_data()
{
    QTest::addColumn<NimbSuiteApp>("host");
    QTest::addColumn<QStringList>("tools");
    QTest::addColumn<QList<NimbSuiteApp>>("installed");
    QTest::addColumn<bool>("compact");
    QTest::addColumn<QStringList>("chips");
    using L = QList<NimbSuiteApp>;
    QTest::newRow("nothing reachable") << A::nimbTV << QStringList() << L() << false << QStringList();
    // No desktop entry at all, so the tools alone must bring up all three groups. NimbSkarn is
    // found here as "nimbskarn" and in stripDeliversAndReports as "nimbskarn-cli": either name is
    // enough.
    QTest::newRow("all three by tool") << A::nimbTV << QStringList{"nimbvarro-cli", "nimbskarn", "nimbtelvo-cli"}
                                       << L() << false
                                       << QStringList{"smartOffload", "diskLab", "killFrozen", "targetWindow",
                                                      "quickKillHUD", "usage24h", "telvoHUD", "thermals"};
    // The same three groups as above, now reached by their entries. Compact drops "diskLab",
    // "usage24h" and "thermals", which takes eight buttons down to five.
    QTest::newRow("compact leaves the full screens out")
        << A::nimbTV << QStringList() << L{A::nimbVarro, A::nimbSkarn, A::nimbTelvo} << true
        << QStringList{"smartOffload", "killFrozen", "targetWindow", "quickKillHUD", "telvoHUD"};
    // NimbVarro is reachable both by tool and by entry, yet inside NimbVarro itself "smartOffload"
    // and "diskLab" stay away. Only the NimbTelvo group is left.
    QTest::newRow("host's own group never shows") << A::nimbVarro << QStringList{"nimbvarro-cli"}
                                                  << L{A::nimbVarro, A::nimbTelvo} << false
                                                  << QStringList{"telvoHUD", "thermals"};
    QTest::newRow("installed only") << A::nimbCadra << QStringList() << L{A::nimbSkarn} << false
                                    << QStringList{"killFrozen", "targetWindow", "quickKillHUD", "usage24h"};
}

// Tools and entries are put in place before the state is built, so the strip finds them without a
// refresh().
void TestSuiteViewStates::stripGroups()
{
    QFETCH(NimbSuiteApp, host);
    QFETCH(QStringList, tools);
    QFETCH(QList<NimbSuiteApp>, installed);
    QFETCH(bool, compact);
    QFETCH(QStringList, chips);
    for (const QString &tool : tools)
        installTool(tool);
    for (A app : installed)
        installEntry(app);
    NimbSuiteQuickActionsUIState state(host);
    state.setCompact(compact);
    QCOMPARE(chipIds(state), chips);
    // A strip without buttons hides itself; the "nothing reachable" row covers that side.
    QCOMPARE(state.isShown(), !chips.isEmpty());
}

// The counts from the two status feeds change the strip in different ways: a frozen count adds a
// button, a problematic count only changes one that is already there. No language is set at first,
// so the English texts come from the application language that init() chose.
void TestSuiteViewStates::stripCountsAndTurkish()
{
    installEntry(A::nimbVarro);
    installEntry(A::nimbSkarn);
    NimbSuiteQuickActionsUIState state;
    QSignalSpy changed(&state, &NimbSuiteQuickActionsUIState::contentChanged);
    // "thawApps" exists only while the frozen count is above zero. "killFrozen" is there from the
    // start and merely lacks the number and the emphasis.
    QVERIFY(!chipIds(state).contains("thawApps"));
    QCOMPARE(chip(state, "killFrozen")->title, QStringLiteral("Kill Frozen"));
    QVERIFY(!chip(state, "killFrozen")->emphasized);
    state.setVmSummary(NimbVirtualMemorySummary{.frozenAppCount = 3});
    state.setSkarnStatus(NimbSkarnLiveStatus{.problematicCount = 2});
    // Each setter brought a real change and announced it exactly once, so two calls give two
    // signals.
    QCOMPARE(changed.size(), 2);
    // The new button goes between "smartOffload" and "diskLab", not to the end of its group.
    QCOMPARE(chipIds(state).mid(0, 3), (QStringList{"smartOffload", "thawApps", "diskLab"}));
    QCOMPARE(chip(state, "thawApps")->title, QStringLiteral("Thaw Apps (3)"));
    QCOMPARE(chip(state, "thawApps")->tint, QStringLiteral("warning"));
    QCOMPARE(chip(state, "killFrozen")->title, QStringLiteral("Kill Frozen (2)"));
    QVERIFY(chip(state, "killFrozen")->emphasized);
    QCOMPARE(state.headerTitle(), QStringLiteral("Suite Actions"));
    // Compact keeps the thaw button.
    state.setCompact(true);
    QVERIFY(chipIds(state).contains("thawApps"));
    state.setCompact(false);
    // Setting the language rebuilds the titles with the counts still in them, so 3 and 2 must
    // survive the switch.
    state.setLanguageCode("tr");
    QCOMPARE(state.headerTitle(), QStringLiteral("Suite Hızlı İşlemler"));
    QCOMPARE(chip(state, "thawApps")->title, QStringLiteral("Donukları Uyandır (3)"));
    QCOMPARE(chip(state, "killFrozen")->title, QStringLiteral("Donmuşları Öldür (2)"));
    QCOMPARE(chip(state, "targetWindow")->help,
             QStringLiteral("Herhangi bir donmuş pencereyi tıklayıp öldürmek için NimbSkarn nişangahını aç"));
    // Nothing changed: nothing announced.
    changed.clear();
    // The spy is cleared first because the compact and language setters above may have signalled
    // too. After that, a refresh that finds the same tools, entries and counts has to stay silent,
    // or views would redraw for nothing.
    state.refresh();
    QCOMPARE(changed.size(), 0);
}

// Runs real processes: the message is the "summary" from the tool's JSON output or, when the tool
// fails without output, a sentence with its exit code.
void TestSuiteViewStates::stripExecutesAndReports()
{
    installTool("nimbvarro-cli", R"(echo '{"summary":"Freed 1.20 GB from 3 apps"}')");
    installTool("nimbskarn-cli", "exit 4");
    NimbSuiteQuickActionsUIState state;
    QStringList messages;
    // Every message goes out twice, once to this callback and once as the feedback signal. The two
    // counters must agree at the end.
    state.setOnFeedback([&](const QString &message) { messages << message; });
    QSignalSpy signalled(&state, &NimbSuiteViewState::feedback);
    // Two quick taps: two commands, two messages.
    state.trigger("smartOffload");
    state.trigger("smartOffload");
    state.trigger("killFrozen");
    // The commands run side by side and may finish in any order, so the test waits for the number
    // of messages and then checks by count and content, never by position. The 20 seconds are an
    // upper limit, not a delay.
    QVERIFY(QTest::qWaitFor([&] { return messages.size() == 3; }, 20000));
    QCOMPARE(messages.count("Freed 1.20 GB from 3 apps"), 2);
    QVERIFY(messages.contains("nimbskarn-cli exited with code 4."));
    QCOMPARE(signalled.size(), 3);
    // An unknown id must do nothing at all. The short wait gives a stray message time to arrive
    // before the count is checked again.
    state.trigger("noSuchButton");
    QTest::qWait(200);
    QCOMPARE(messages.size(), 3);
}

// The four combinations of success or failure with and without a summary. A summary wins in both
// cases; the fallback text is chosen by the outcome only when the summary is empty.
void TestSuiteViewStates::stripExecutedMessages_data()
{
    QTest::addColumn<bool>("succeeded");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("message");
    QTest::newRow("success with summary") << true << "Thawed 3" << "Thawed 3";
    QTest::newRow("success without summary") << true << "" << "success";
    QTest::newRow("failure with summary") << false << "pool busy" << "pool busy";
    QTest::newRow("failure without summary") << false << "" << "unavailable";
}

// Checks the strip and the gauge card on the same result. They part on one row: for a failure
// without a summary the strip says "unavailable", while the card returns the empty text.
void TestSuiteViewStates::stripExecutedMessages()
{
    QFETCH(bool, succeeded);
    QFETCH(QString, summary);
    QFETCH(QString, message);
    NimbSuiteCommandResult result;
    result.succeeded = succeeded;
    result.summary = summary;
    QCOMPARE(NimbSuiteQuickActionsUIState::executedMessage(result, "success", "unavailable"), message);
    // The card passes a failure's summary on unchanged, also an empty one.
    QCOMPARE(NimbVirtualMemoryGaugeUIState::executedMessage(result, "success"),
             succeeded && summary.isEmpty() ? QString("success") : summary);
}

// "situation" is a keyword that stripDeliversAndReports turns into a bus presence, a desktop entry
// or a blocked mailbox. Each failure has its own text, so a user can tell a missing application
// from one that does not start.
void TestSuiteViewStates::stripDeliversAndReports_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("message");
    QTest::newRow("running target") << "running" << "en" << "NimbSkarn window targeter activated";
    QTest::newRow("installed, started") << "installed" << "en" << "NimbSkarn window targeter activated";
    QTest::newRow("installed, started, Turkish") << "installed" << "tr" << "NimbSkarn pencere hedefleme nişangahı açıldı";
    QTest::newRow("not installed") << "none" << "en" << "NimbSkarn is not installed";
    QTest::newRow("not installed, Turkish") << "none" << "tr" << "NimbSkarn kurulu değil";
    QTest::newRow("mailbox not written") << "blocked" << "en" << "Could not hand the command to NimbSkarn";
    QTest::newRow("program does not start") << "broken" << "tr" << "NimbSkarn başlatılamadı";
}

// "targetWindow" hands a command to NimbSkarn through a file and, if the application is not
// running, starts it. The test sets up one situation per row, triggers the button once and checks
// both the message and the file.
void TestSuiteViewStates::stripDeliversAndReports()
{
    QFETCH(QString, situation);
    QFETCH(QString, language);
    QFETCH(QString, message);
    // The tool only makes the button show. It does not count as an installation for this command:
    // the "none" rows have it too and still report that NimbSkarn is not installed.
    installTool("nimbskarn-cli"); // the group shows whatever else holds
    // Stands in for a running NimbSkarn. It is declared at function level so that it is still
    // present when the button is triggered.
    std::unique_ptr<NimbSuiteAppPresence> presence;
    if (situation == "running" || situation == "blocked")
        presence = std::make_unique<NimbSuiteAppPresence>(A::nimbSkarn);
    if (situation == "installed")
        installEntry(A::nimbSkarn);
    if (situation == "broken")
        installEntry(A::nimbSkarn, NimbPaths::homeDirectory() + "/no/such/program");
    // Puts a plain file where the commands directory should be, so the directory cannot be created
    // and the command cannot be written. This works only while the last part of
    // commandsDirectory() is "Commands".
    if (situation == "blocked") {
        QDir().mkpath(QFileInfo(NimbSuiteFolders::commandsDirectory()).absolutePath());
        nimbWriteFile(QFileInfo(NimbSuiteFolders::commandsDirectory()).absolutePath(), "Commands", "");
    }
    NimbSuiteQuickActionsUIState state;
    state.setLanguageCode(language);
    QStringList messages;
    state.setOnFeedback([&](const QString &text) { messages << text; });
    state.trigger("targetWindow");
    // Checked without waiting: unlike the buttons that run a tool, a delivery reports before
    // trigger() returns. Comparing the whole list also proves there was just one message.
    QCOMPARE(messages, QStringList{message});
    // "broken" belongs here because the command is written even though the program then fails to
    // start. With "none" nothing is written, as there is nobody to read it.
    const bool written = situation == "running" || situation == "installed" || situation == "broken";
    QCOMPARE(QFile::exists(NimbSuiteCommandBus::shared().commandFilePath(A::nimbSkarn)), written);
    // Clears the plain file of the "blocked" row, which the removeRecursively() in init() would
    // leave in place because it is not a directory. In the other rows the path is a directory or
    // absent, and this call changes nothing.
    QFile::remove(NimbSuiteFolders::commandsDirectory());
}

// A view can close while its command is still running, and the outcome must still reach the
// callback. The feedback path therefore may not depend on the state object being alive.
void TestSuiteViewStates::stripReportsAfterItIsGone()
{
    // The pause keeps the tool busy until after reset() below, so the answer really arrives when
    // the state has gone.
    installTool("nimbvarro-cli", R"(sleep 0.3; echo '{"summary":"Thawed everything"}')");
    QStringList messages;
    auto state = std::make_unique<NimbSuiteQuickActionsUIState>();
    // One frozen application is needed for the strip to have a "thawApps" button.
    state->setVmSummary(NimbVirtualMemorySummary{.frozenAppCount = 1});
    state->setOnFeedback([&](const QString &message) { messages << message; });
    state->trigger("thawApps");
    state.reset();
    QVERIFY(QTest::qWaitFor([&] { return !messages.isEmpty(); }, 20000));
    QCOMPARE(messages, QStringList{"Thawed everything"});
}

// Looking for tools and entries is cached per application, and a "no" is cached just like a "yes".
// The first cache shows that answers stay put, the second that they expire.
void TestSuiteViewStates::availabilityCache()
{
    // A long maximum age: the first answer stands until forgotten.
    NimbSuiteAvailabilityCache cache(3'600'000);
    QVERIFY(!cache.isAvailable(A::nimbSkarn));
    installTool("nimbskarn-cli");
    installEntry(A::nimbTelvo);
    // The tool is there by now, but the earlier "no" is still young enough and is repeated.
    QVERIFY(!cache.isAvailable(A::nimbSkarn));
    QVERIFY(cache.isAvailable(A::nimbTelvo)); // never asked before: asked now
    // Drops the remembered answers, so the next question looks at the disk again and finds the
    // tool.
    cache.forget();
    QVERIFY(cache.isAvailable(A::nimbSkarn));
    // An answer older than the maximum age is asked again.
    NimbSuiteAvailabilityCache young(0);
    QVERIFY(young.isAvailable(A::nimbSkarn));
    QFile::remove(localBin() + "/nimbskarn-cli");
    // With a maximum age of 0 an answer expires once any time has passed. Without the pause both
    // questions could fall into the same instant and the old "yes" could still stand.
    QTest::qWait(20);
    QVERIFY(!young.isAvailable(A::nimbSkarn));
}

// A state without a language of its own follows NimbLanguage at once, with no refresh() from the
// caller. One that was given a code keeps it: the banner still says "STEP 2/4" and not "ADIM 2/4"
// after the switch to Turkish.
void TestSuiteViewStates::followsTheApplicationLanguage()
{
    installEntry(A::nimbTelvo);
    NimbSuiteQuickActionsUIState strip;
    NimbOffloadProgressBannerUIState banner;
    banner.setProgress(running(2, 0.5));
    banner.setLanguageCode("en"); // its own language stays
    QCOMPARE(strip.headerTitle(), QStringLiteral("Suite Actions"));
    NimbLanguage::setCurrent(NimbLanguage::tr);
    QCOMPARE(strip.headerTitle(), QStringLiteral("Suite Hızlı İşlemler"));
    QCOMPARE(banner.badgeText(), QStringLiteral("STEP 2/4"));
    NimbLanguage::setCurrent(NimbLanguage::en);
    QCOMPARE(strip.headerTitle(), QStringLiteral("Suite Actions"));
}

// Critical pressure decides the tint before anything else. A pool or a RAM disk comes next and
// outranks a warning, which colours the pill only when nothing is active. The drive symbol appears
// with a pool or a RAM disk, not with swap.
void TestSuiteViewStates::pillLooks_data()
{
    QTest::addColumn<NimbVirtualMemorySummary>("summary");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("tint");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("title");
    QTest::newRow("critical with a pool") << NimbVirtualMemorySummary{.pressureLevel = "critical",
                                                                      .activeDiskPoolCount = 1,
                                                                      .diskPoolVirtualBytes = 2'000'000'000}
                                          << "en" << "danger" << "externaldrive.badge.timemachine"
                                          << "VM: Pool 2.00 GB";
    QTest::newRow("warning, nothing active") << NimbVirtualMemorySummary{.pressureLevel = "warning"} << "en"
                                             << "warning" << "memorychip" << "VM ON";
    QTest::newRow("normal, nothing active") << NimbVirtualMemorySummary{.pressureLevel = "normal"} << "tr"
                                            << "accentCyan" << "memorychip" << "Sanal Bellek ON";
    // The RAM disk hides the warning: the tint is "accentViolet", whereas the same pressure with
    // nothing active gives "warning" two rows above.
    QTest::newRow("warning with a RAM disk") << NimbVirtualMemorySummary{.pressureLevel = "warning",
                                                                         .mountedRAMDiskCount = 1,
                                                                         .ramDiskTotalBytes = 1'000'000'000}
                                             << "tr" << "accentViolet" << "externaldrive.badge.timemachine"
                                             << "Sanal Bellek: RAMDisk 1.00 GB";
    // Pressure words are compared exactly. "Critical" is not "critical", so the pill keeps its
    // ordinary cyan, and the 5 bytes of swap supply the title without changing the symbol.
    QTest::newRow("pressure word in another case")
        << NimbVirtualMemorySummary{.swapUsedBytes = 5, .pressureLevel = "Critical"} << "en" << "accentCyan"
        << "memorychip" << "VM: Swap 5 B";
}

// The tooltip depends on the language alone, which is why it has no column and is compared with
// the same text for every summary.
void TestSuiteViewStates::pillLooks()
{
    QFETCH(NimbVirtualMemorySummary, summary);
    QFETCH(QString, language);
    QFETCH(QString, tint);
    QFETCH(QString, symbol);
    QFETCH(QString, title);
    NimbVirtualMemoryHeaderPillUIState pill;
    pill.setLanguageCode(language);
    pill.setSummary(summary);
    QCOMPARE(pill.tint(), tint);
    QCOMPARE(pill.symbol(), symbol);
    QCOMPARE(pill.title(), title);
    QCOMPARE(pill.tooltip(), language == "tr" ? QStringLiteral("Sanal Bellek aktif — NimbVarro ile yönetmek için tıklayın")
                                              : QStringLiteral("Virtual Memory active — click to open NimbVarro"));
}

// A tap action set by the host replaces the default of bringing NimbVarro forward; it does not run
// in addition to it. Setting an empty function brings the default back.
void TestSuiteViewStates::pillClick()
{
    NimbSuiteAppPresence varro(A::nimbVarro);
    QSignalSpy activated(&varro, &NimbSuiteAppPresence::activationRequested);
    NimbVirtualMemoryHeaderPillUIState pill;
    int taps = 0;
    pill.setOnTap([&] { ++taps; });
    pill.click();
    QCOMPARE(taps, 1);
    // An activation would come over the bus with some delay, so the zero below means something
    // only after a pause.
    QTest::qWait(300);
    QCOMPARE(activated.size(), 0); // the host's action only
    pill.setOnTap({});
    pill.click();
    // wait() counts only signals that arrive after it has begun. That fits because the activation
    // comes through the event loop and not inside click().
    QVERIFY(activated.wait(5000));
}

// The effective capacity is physical memory plus swap plus the pools' virtual size, and the badge
// is empty while none of the extra memory is in use. In standby the tint is "success" whatever the
// warning level says.
void TestSuiteViewStates::cardHeader_data()
{
    QTest::addColumn<NimbVirtualMemorySummary>("summary");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("badge");
    QTest::addColumn<QString>("tint");
    QTest::addColumn<bool>("live");
    QTest::addColumn<QString>("capacity");
    // More swap is in use than its stated size, so the larger figure counts: 16 GB + max(1 GB, 3
    // GB) = 19 GB.
    QTest::newRow("only swap in use") << NimbVirtualMemorySummary{.physicalTotalBytes = 16'000'000'000,
                                                                  .swapTotalBytes = 1'000'000'000,
                                                                  .swapUsedBytes = 3'000'000'000}
                                      << "en" << "ACTIVE" << "accentCyan" << false << "Effective: 19.00 GB";
    QTest::newRow("nothing in use, warning") << NimbVirtualMemorySummary{.physicalTotalBytes = 8'000'000'000,
                                                                         .pressureLevel = "warning"}
                                             << "en" << "STANDBY" << "success" << false << "";
    // 8 GB of memory and a 2 GB pool make 10 GB. The live badge comes from isNimbVarroRunning, not
    // from the pool.
    QTest::newRow("pool, memory application live")
        << NimbVirtualMemorySummary{.physicalTotalBytes = 8'000'000'000, .isNimbVarroRunning = true,
                                    .activeDiskPoolCount = 1, .diskPoolVirtualBytes = 2'000'000'000}
        << "tr" << "AÇIK" << "accentViolet" << true << "Efektif: 10.00 GB";
    // A single byte of swap is enough to leave standby, and with no physical size known the
    // capacity is just that byte.
    QTest::newRow("critical") << NimbVirtualMemorySummary{.swapUsedBytes = 1, .pressureLevel = "critical"} << "tr"
                              << "AÇIK" << "danger" << false << "Efektif: 1 B";
    QTest::newRow("standby, Turkish") << NimbVirtualMemorySummary{} << "tr" << "HAZIR" << "success" << false << "";
}

void TestSuiteViewStates::cardHeader()
{
    QFETCH(NimbVirtualMemorySummary, summary);
    QFETCH(QString, language);
    QFETCH(QString, badge);
    QFETCH(QString, tint);
    QFETCH(bool, live);
    QFETCH(QString, capacity);
    NimbVirtualMemoryGaugeUIState card;
    card.setLanguageCode(language);
    card.setSummary(summary);
    QCOMPARE(card.stateBadge(), badge);
    QCOMPARE(card.statusTint(), tint);
    QCOMPARE(card.showsLiveBadge(), live);
    QCOMPARE(card.capacityBadge(), capacity);
    QCOMPARE(card.title(), language == "tr" ? QStringLiteral("Sanal Bellek & NimbVarro Havuzları")
                                            : QStringLiteral("Virtual Memory & NimbVarro Pools"));
}

// The buttons need NimbVarro in some form: the tool is enough for offload and thaw, while Disk Lab
// needs the installed application because it opens a screen there. The thaw button also needs a
// frozen count above zero.
void TestSuiteViewStates::cardButtons()
{
    NimbVirtualMemoryGaugeUIState card;
    card.setSummary({.frozenAppCount = 2});
    QVERIFY(!card.showsButtons() && !card.showsThaw() && !card.showsDiskLab());
    installTool("nimbvarro-cli");
    // The tool appeared after the card had looked for it, so the card has to be told to look
    // again.
    card.refresh();
    QVERIFY(card.showsButtons() && card.showsThaw() && !card.showsDiskLab());
    QCOMPARE(card.thawTitle(), QStringLiteral("Thaw (2)"));
    card.setSummary({.frozenAppCount = 0});
    QVERIFY(!card.showsThaw());
    // Swaps the tool for the desktop entry. No refresh() follows, since the setters below already
    // make the card look again.
    QDir(localBin()).removeRecursively();
    installEntry(A::nimbVarro);
    card.setLanguageCode("tr");
    card.setSummary({.frozenAppCount = 5});
    QVERIFY(card.showsButtons() && card.showsDiskLab());
    QCOMPARE(card.thawTitle(), QStringLiteral("Uyandır (5)"));
    QCOMPARE(card.offloadTitle(), QStringLiteral("Akıllı RAM Aç"));
}

// Four tiles in a fixed order: swap, disk pools, sparse disk, RAM disk with frozen applications.
// The swap tile always shows its two sizes, while the others say "Off" or "0 frozen" when empty.
void TestSuiteViewStates::cardTiles_data()
{
    QTest::addColumn<NimbVirtualMemorySummary>("summary");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("tiles"); // "label|value|detail|tint", four of them
    QTest::newRow("nothing") << NimbVirtualMemorySummary{} << "en"
                             << QStringList{"Linux Swap|0 B / 0 B||textSecondary", "mmap Disk Pools|Off||textMuted",
                                            "Virtual Sparse Disk|Off||textMuted",
                                            "RAM-Disk / Frozen|0 frozen||textMuted"};
    // 3 GB used of 2 GB would be 150%, but the tile stops at 100% and still shows the true sizes.
    // The "(2)" in the label is the number of swap files.
    QTest::newRow("swap beyond its size, encrypted")
        << NimbVirtualMemorySummary{.swapTotalBytes = 2'000'000'000, .swapUsedBytes = 3'000'000'000,
                                    .swapFileCount = 2, .swapEncrypted = true}
        << "en" << QStringList{"Linux Swap (2)|3.00 GB / 2.00 GB|100% • dm-crypt|accentCyan",
                               "mmap Disk Pools|Off||textMuted", "Virtual Sparse Disk|Off||textMuted",
                               "RAM-Disk / Frozen|0 frozen||textMuted"};
    // With a total of 0 no percentage can be worked out, so the detail stays empty, yet the tile
    // still takes the colour for swap in use.
    QTest::newRow("swap used without size")
        << NimbVirtualMemorySummary{.swapUsedBytes = 500} << "en"
        << QStringList{"Linux Swap|500 B / 0 B||accentCyan", "mmap Disk Pools|Off||textMuted",
                       "Virtual Sparse Disk|Off||textMuted", "RAM-Disk / Frozen|0 frozen||textMuted"};
    // 1 GB of 4 GB gives 25%. Pools and disks show the space really taken against the virtual
    // size, with their names as the detail. In the last tile the reclaimed 1500 bytes, "↓ 1.5 KB",
    // take the place of the RAM disk's name "scratch".
    QTest::newRow("pools, disks, RAM disk, reclaimed")
        << NimbVirtualMemorySummary{.swapTotalBytes = 4'000'000'000, .swapUsedBytes = 1'000'000'000,
                                    .activeDiskPoolCount = 2, .diskPoolVirtualBytes = 8'000'000'000,
                                    .diskPoolActualDiskBytes = 1'500'000'000, .diskPoolNames = {"alpha", "beta"},
                                    .mountedSparseDiskCount = 1, .sparseDiskVirtualBytes = 20'000'000'000,
                                    .sparseDiskActualBytes = 750'000, .sparseDiskNames = {"lab"},
                                    .mountedRAMDiskCount = 1, .ramDiskTotalBytes = 2'000'000'000,
                                    .ramDiskNames = {"scratch"}, .frozenAppCount = 0,
                                    .reclaimedFromFrozenBytes = 1500}
        << "tr" << QStringList{"Linux Swap|1.00 GB / 4.00 GB|25% • Plain|accentCyan",
                               "Disk Bellek Havuzu|1.50 GB / 8.00 GB|alpha, beta|accentViolet",
                               "Sanal Seyrek Disk|750.0 KB / 20.00 GB|lab|emerald",
                               "RAM-Disk / Donuk|2.00 GB|↓ 1.5 KB|warning"};
    // Without a mounted RAM disk the value turns into the number of frozen applications. With
    // nothing reclaimed the detail falls back to the RAM disk names, even though none is counted
    // as mounted.
    QTest::newRow("frozen without RAM disk")
        << NimbVirtualMemorySummary{.ramDiskNames = {"gone"}, .frozenAppCount = 3} << "tr"
        << QStringList{"Linux Swap|0 B / 0 B||textSecondary", "Disk Bellek Havuzu|Kapalı||textMuted",
                       "Sanal Seyrek Disk|Kapalı||textMuted", "RAM-Disk / Donuk|3 donuk|gone|warning"};
}

// Joins each tile into the "label|value|detail|tint" form of the table, so a failure prints the
// whole tile at once.
void TestSuiteViewStates::cardTiles()
{
    QFETCH(NimbVirtualMemorySummary, summary);
    QFETCH(QString, language);
    QFETCH(QStringList, tiles);
    NimbVirtualMemoryGaugeUIState card;
    card.setLanguageCode(language);
    card.setSummary(summary);
    QStringList actual;
    for (const NimbVirtualMemoryTile &tile : card.tiles())
        actual << QStringList{tile.label, tile.value, tile.detail, tile.tint}.join('|');
    QCOMPARE(actual, tiles);
    QCOMPARE(card.tileValues().size(), 4);
}

// Virtual memory here is swap and pools together: used is 1.5 GB of swap plus the pool's 0.5 GB on
// disk, the total is 2 GB plus 2 GB, so the text says "2.00 GB / 4.00 GB (50%)".
void TestSuiteViewStates::cardGauges()
{
    NimbVirtualMemoryGaugeUIState card;
    card.setSummary({.physicalTotalBytes = 16'000'000'000, .physicalUsedBytes = 10'000'000'000,
                     .swapTotalBytes = 2'000'000'000, .swapUsedBytes = 1'500'000'000, .activeDiskPoolCount = 1,
                     .diskPoolVirtualBytes = 2'000'000'000, .diskPoolActualDiskBytes = 500'000'000});
    QCOMPARE(card.physicalTitle(), QStringLiteral("Physical RAM"));
    QCOMPARE(card.physicalValue(), QStringLiteral("10.00 GB / 16.00 GB (63%)")); // 62.5 rounds away from zero
    // Only the text is rounded; the bar gets the exact 0.625.
    QCOMPARE(card.physicalFraction(), 0.625);
    QCOMPARE(card.virtualValue(), QStringLiteral("2.00 GB / 4.00 GB (50%)"));
    QCOMPARE(card.virtualFraction(), 0.5);
    // An empty summary has zero totals. The fractions must come out as 0 rather than as a division
    // by zero, and the virtual gauge names its standby state instead of a percentage.
    card.setSummary({});
    QCOMPARE(card.physicalValue(), QStringLiteral("0 B / 0 B (0%)"));
    QCOMPARE(card.physicalFraction(), 0.0);
    QCOMPARE(card.virtualValue(), QStringLiteral("0 B (Standby)"));
    card.setLanguageCode("tr");
    QCOMPARE(card.virtualValue(), QStringLiteral("0 B (Boşta)"));
    QCOMPARE(card.virtualTitle(), QStringLiteral("Sanal RAM Alanı (Swap + NimbVarro)"));
}

// Pins the limits at which the layout changes, one point on either side, so that a changed margin
// or minimum width shows up here.
void TestSuiteViewStates::cardLayoutRules()
{
    using G = NimbVirtualMemoryGaugeUIState;
    QCOMPARE(G::barFillWidth(0, 300), 0.0);
    // 0.001 of 300 is 0.3, too thin to see, so any use above zero is drawn at least 4 wide.
    // Exactly zero stays empty, and values outside 0 to 1 are held to the track.
    QCOMPARE(G::barFillWidth(0.001, 300), 4.0);
    QCOMPARE(G::barFillWidth(0.5, 300), 150.0);
    QCOMPARE(G::barFillWidth(1.7, 300), 300.0);
    QCOMPARE(G::barFillWidth(-0.2, 300), 0.0);
    QCOMPARE(G::gaugeColumns(533), 1);
    QCOMPARE(G::gaugeColumns(534), 2);
    QCOMPARE(G::tileColumns(100), 1);
    QCOMPARE(G::tileColumns(317), 1);
    QCOMPARE(G::tileColumns(318), 2);
    QCOMPARE(G::tileColumns(644), 4);
    // 300 and 200 need 508, so 8 are kept free between the two parts. When the second part is 0
    // wide the gap goes too, and 300 fits into 300.
    QVERIFY(G::headerFitsOneRow(300, 200, 508));
    QVERIFY(!G::headerFitsOneRow(300, 200, 507));
    QVERIFY(G::headerFitsOneRow(300, 0, 300));
}

// The fake tool answers by its first argument: "offload" prints a JSON "message", "thaw" succeeds
// in silence and gets the general sentence about the tool. That sentence is in English even though
// the card is set to Turkish.
void TestSuiteViewStates::cardExecutesAndReports()
{
    installTool("nimbvarro-cli", R"(case "$1" in offload) echo '{"message":"Offload done"}';; thaw) exit 0;; esac)");
    NimbVirtualMemoryGaugeUIState card(A::nimbSolen);
    card.setLanguageCode("tr");
    QStringList messages;
    card.setOnFeedback([&](const QString &message) { messages << message; });
    card.smartOffload();
    // Waiting for the first answer before starting the second command fixes the order, so the list
    // can be compared as a whole below.
    QVERIFY(QTest::qWaitFor([&] { return messages.size() == 1; }, 20000));
    card.thawAll();
    QVERIFY(QTest::qWaitFor([&] { return messages.size() == 2; }, 20000));
    QCOMPARE(messages, (QStringList{"Offload done", "nimbvarro-cli completed."}));
    // Disk Lab reports nothing, delivered or not.
    card.openDiskLab();
    QTest::qWait(200);
    QCOMPARE(messages.size(), 2);
}

// Each row changes one thing about a running offload. A completed one is always "success" in
// colour, whatever the pressure; the byte counts show only while it runs and has a target.
void TestSuiteViewStates::bannerStates_data()
{
    QTest::addColumn<NimbVarroOffloadLiveProgress>("progress");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("accent");
    QTest::addColumn<QString>("badge");
    QTest::addColumn<QString>("bytes");
    QTest::addColumn<QString>("percent");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("detail");
    auto completed = running(4, 1);
    completed.isRunning = false;
    completed.isCompletedSummary = true;
    // Set on purpose to prove that completion outranks critical pressure: both rows that use it
    // expect "success", not "danger".
    completed.livePressure = "critical";
    // Ended without a completed summary. It keeps its step badge and its 37% but loses the byte
    // counts.
    auto stopped = running(2, 0.37);
    stopped.isRunning = false;
    auto noTarget = running(1, 0);
    noTarget.targetBytes = 0;
    auto emptyEnglishDetail = running(1, 0.1);
    emptyEnglishDetail.detailEN = "";
    auto beyond = running(4, 1, "warning");
    beyond.fractionCompleted = 1.5; // as decoded: not held
    QTest::newRow("running") << running(2, 0.42) << "en" << "accentViolet" << "STEP 2/4" << "1.50 GB / 4.00 GB"
                             << "42%" << "Swap wave" << "Paging out Mail";
    // 0.005 is 0.5%, which rounds up to "1%"; the next row's 0.004 is 0.4% and gives "0%".
    QTest::newRow("running, critical, Turkish") << running(3, 0.005, "critical") << "tr" << "danger" << "ADIM 3/4"
                                                << "1.50 GB / 4.00 GB" << "1%" << "Swap dalgası"
                                                << "Mail diske aktarılıyor";
    QTest::newRow("pressure word in another case") << running(3, 0.004, "Critical") << "en" << "accentViolet"
                                                   << "STEP 3/4" << "1.50 GB / 4.00 GB" << "0%" << "Swap wave"
                                                   << "Paging out Mail";
    // The percentage is not held at 100: 1.5 reads "150%". Only the bar is held to its track, see
    // bannerFill().
    QTest::newRow("warning beyond the end") << beyond << "en" << "warning" << "STEP 4/4"
                                            << "1.50 GB / 4.00 GB" << "150%" << "Swap wave" << "Paging out Mail";
    QTest::newRow("completed") << completed << "en" << "success" << "DONE" << "" << "100%" << "Swap wave"
                               << "Paging out Mail";
    QTest::newRow("completed, Turkish") << completed << "tr" << "success" << "TAMAMLANDI" << "" << "100%"
                                        << "Swap dalgası" << "Mail diske aktarılıyor";
    QTest::newRow("stopped") << stopped << "tr" << "accentViolet" << "ADIM 2/4" << "" << "37%" << "Swap dalgası"
                             << "Mail diske aktarılıyor";
    QTest::newRow("running without a target") << noTarget << "en" << "accentViolet" << "STEP 1/4" << "" << "0%"
                                               << "Swap wave" << "Paging out Mail";
    // In English an empty detail stays empty; the Turkish text never steps in for it.
    QTest::newRow("English detail empty") << emptyEnglishDetail << "en" << "accentViolet" << "STEP 1/4"
                                          << "1.50 GB / 4.00 GB" << "10%" << "Swap wave" << "";
    // An empty Turkish text falls back to the English one.
    QTest::newRow("English detail empty, Turkish") << emptyEnglishDetail << "tr" << "accentViolet" << "ADIM 1/4"
                                                   << "1.50 GB / 4.00 GB" << "10%" << "Swap dalgası"
                                                   << "Mail diske aktarılıyor";
}

void TestSuiteViewStates::bannerStates()
{
    QFETCH(NimbVarroOffloadLiveProgress, progress);
    QFETCH(QString, language);
    QFETCH(QString, accent);
    QFETCH(QString, badge);
    QFETCH(QString, bytes);
    QFETCH(QString, percent);
    QFETCH(QString, title);
    QFETCH(QString, detail);
    NimbOffloadProgressBannerUIState banner;
    banner.setLanguageCode(language);
    banner.setProgress(progress);
    QCOMPARE(banner.accentTint(), accent);
    QCOMPARE(banner.badgeText(), badge);
    QCOMPARE(banner.bytesText(), bytes);
    QCOMPARE(banner.percentText(), percent);
    QCOMPARE(banner.phaseTitle(), title);
    QCOMPARE(banner.detailText(), detail);
    // The spinner depends on isRunning alone, so both the completed and the stopped rows expect
    // none.
    QCOMPARE(banner.showsSpinner(), progress.isRunning);
    QCOMPARE(banner.cancelTitle(), language == "tr" ? QStringLiteral("İptal") : QStringLiteral("Cancel"));
}

// Steps before the current one are done, the current one is active, later ones are pending. The
// fill follows the state, 0.14, 0.22 or 0.06, except in the last row.
void TestSuiteViewStates::bannerPills_data()
{
    QTest::addColumn<bool>("isRunning");
    QTest::addColumn<bool>("completed");
    QTest::addColumn<int>("step");
    QTest::addColumn<QStringList>("states"); // state:fill for the four pills
    QTest::newRow("running at step 2") << true << false << 2
                                       << QStringList{"done:0.14", "active:0.22", "pending:0.06", "pending:0.06"};
    // Steps count from 1, so at step 0 none has begun and all four are pending.
    QTest::newRow("running at step 0") << true << false << 0
                                       << QStringList{"pending:0.06", "pending:0.06", "pending:0.06", "pending:0.06"};
    QTest::newRow("running at step 5") << true << false << 5
                                       << QStringList{"done:0.14", "done:0.14", "done:0.14", "done:0.14"};
    // Step 3 itself is pending and not active: a pill is active only while the offload runs.
    QTest::newRow("stopped at step 3") << false << false << 3
                                       << QStringList{"done:0.14", "done:0.14", "pending:0.06", "pending:0.06"};
    // Completion turns every pill to done, but the fill still looks at the running step, so the
    // second pill keeps 0.22.
    QTest::newRow("completed, still running") << true << true << 2
                                              << QStringList{"done:0.14", "done:0.22", "done:0.14", "done:0.14"};
}

// The pressure is "warning" so that the accent differs from the usual violet; an active pill with
// a fixed colour would then fail.
void TestSuiteViewStates::bannerPills()
{
    QFETCH(bool, isRunning);
    QFETCH(bool, completed);
    QFETCH(int, step);
    QFETCH(QStringList, states);
    auto progress = running(step, 0.5, "warning");
    progress.isRunning = isRunning;
    progress.isCompletedSummary = completed;
    NimbOffloadProgressBannerUIState banner;
    banner.setProgress(progress);
    QStringList actual;
    for (const NimbOffloadStepPill &pill : banner.pills()) {
        actual << pill.state + ':' + QString::number(pill.fillOpacity);
        if (pill.state == "done")
            QCOMPARE(pill.symbol, QStringLiteral("checkmark.circle.fill"));
        if (pill.state == "active")
            QCOMPARE(pill.tint, banner.accentTint());
        QCOMPARE(pill.semibold, pill.state != "pending");
    }
    QCOMPARE(actual, states);
    // at(3) needs four pills, which the comparison above has just confirmed.
    QCOMPARE(banner.pills().at(3).title, QStringLiteral("4. Release & Verify"));
    banner.setLanguageCode("tr");
    QCOMPARE(banner.pills().at(3).title, QStringLiteral("4. İade & Sonuç"));
}

// Widths on a track of 400. 0.004 of it is 1.6, which is raised to 6; 0.5 gives 200; 1.5 would be
// 600 and is cut to 400.
void TestSuiteViewStates::bannerFill_data()
{
    QTest::addColumn<double>("fraction");
    QTest::addColumn<double>("width");
    QTest::newRow("nothing") << 0.0 << 0.0;
    QTest::newRow("a sliver shows 6 points") << 0.004 << 6.0;
    QTest::newRow("half") << 0.5 << 200.0;
    QTest::newRow("beyond the end stays on the track") << 1.5 << 400.0;
}

void TestSuiteViewStates::bannerFill()
{
    QFETCH(double, fraction);
    QFETCH(double, width);
    NimbOffloadProgressBannerUIState banner;
    auto progress = running(1, 0);
    progress.fractionCompleted = fraction; // as decoded: not held
    banner.setProgress(progress);
    QCOMPARE(banner.fillWidth(400), width);
    // Column counts do not depend on the progress. The pair 275 and 276 marks the exact width at
    // which a second column fits.
    QCOMPARE(NimbOffloadProgressBannerUIState::pillColumns(570), 4);
    QCOMPARE(NimbOffloadProgressBannerUIState::pillColumns(275), 1);
    QCOMPARE(NimbOffloadProgressBannerUIState::pillColumns(276), 2);
}

// The banner offers at most one button: cancel while the offload runs, close once it does not, and
// none when the matching action was never given.
void TestSuiteViewStates::bannerButtons()
{
    NimbOffloadProgressBannerUIState banner;
    banner.setProgress(running(2, 0.3));
    QCOMPARE(banner.button(), QString()); // no cancel action given
    int cancels = 0, dismissals = 0;
    banner.setOnCancel([&] { ++cancels; });
    banner.setOnDismiss([&] { ++dismissals; });
    QCOMPARE(banner.button(), QStringLiteral("cancel"));
    banner.cancel();
    QCOMPARE(cancels, 1);
    // isCompletedSummary is left unset, so no longer running is enough for the close button, even
    // with a cancel action still in place.
    auto done = running(4, 1);
    done.isRunning = false;
    banner.setProgress(done);
    QCOMPARE(banner.button(), QStringLiteral("close"));
    banner.dismiss();
    QCOMPARE(dismissals, 1);
    // An empty function counts as no action and takes the button away again.
    banner.setOnDismiss({});
    QCOMPARE(banner.button(), QString());
}

// The test class with its Q_OBJECT lives in this source file, so the generated .moc has to be
// included below it, under a name that matches this file's.
NIMB_TEST_GUILESS_MAIN(TestSuiteViewStates)
#include "tst_suite_view_states.moc"
