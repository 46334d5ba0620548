// The suite registry: the fifty applications and the 139 command kinds with
// their styles, the command envelope's JSON form, how an application is found
// installed (desktop entries) and where its command-line tool is looked for,
// and the argument words each command becomes for its tool.

#include "NimbFakeTool.h"
#include "NimbJson.h"
#include "NimbPaths.h"
#include "NimbSuiteApp.h"
#include "NimbSuiteCLIBridge.h"
#include "NimbSuiteCommandEnvelope.h"
#include "NimbSuiteCommandKind.h"
#include "NimbTestMain.h"
#include "SuiteTestKit.h"

#include <QJsonDocument>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

using namespace SuiteTestKit;
using K = NimbSuiteCommandKind;
using A = NimbSuiteApp;
using Style = NimbSuiteCommandExecutionStyle;

// QTest::addColumn and QFETCH carry table cells as metatype values, so each of these types needs a
// declaration. It has to stand at global scope and ahead of the first table that uses the type.
Q_DECLARE_METATYPE(NimbSuiteApp)
Q_DECLARE_METATYPE(NimbSuiteCommandKind)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<qint32>)

class TestSuiteRegistry : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test finds tests through this slot list and runs them in the order written. A slot ending
    // in _data is not a test itself: it runs just before the slot it is named after and supplies
    // its rows. The two names must therefore keep matching, or the test runs without its table.
    void namedApplications_data();
    void namedApplications();
    void applicationNamesAndSymbolsAreDistinct();
    void rawValuesMatchExactly_data();
    void rawValuesMatchExactly();
    void toolNames_data();
    void toolNames();
    void kindBlocks_data();
    void kindBlocks();
    void kindTotals();
    void envelopeRoundTrips();
    void envelopeRefusesBadInput_data();
    void envelopeRefusesBadInput();
    void installedEntryPrefersTheUsersFolder();
    void toolSearchOrder();
    void desktopEntryCommands_data();
    void desktopEntryCommands();
    void invocations_data();
    void invocations();
    void invocationTotals();
    void toggleActions_data();
    void toggleActions();
    void pathAndSQL_data();
    void pathAndSQL();
};

// The position column is an index into allCases(), counted from 0. Inserting or moving an
// application ahead of one of these rows shifts its expected position.
void TestSuiteRegistry::namedApplications_data()
{
    QTest::addColumn<NimbSuiteApp>("app");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("rawValue");
    QTest::addColumn<QString>("symbol");
    QTest::newRow("process") << A::nimbSkarn << 0 << "NimbSkarn" << "xmark.octagon.fill";
    QTest::newRow("memory") << A::nimbVarro << 1 << "NimbVarro" << "memorychip.fill";
    QTest::newRow("monitor") << A::nimbTelvo << 2 << "NimbTelvo" << "waveform.path.ecg";
    QTest::newRow("focus") << A::nimbSolen << 6 << "NimbSolen" << "timer";
    QTest::newRow("tasks") << A::nimbMardel << 7 << "NimbMardel" << "checklist.checked";
    QTest::newRow("music") << A::nimbCadra << 28 << "NimbCadra" << "music.note.list";
    QTest::newRow("mixer") << A::nimbBrava << 30 << "NimbBrava" << "slider.horizontal.3";
}

// Pins the list's length, then looks the application up by value and compares its index with the
// row's.
void TestSuiteRegistry::namedApplications()
{
    QFETCH(NimbSuiteApp, app);
    QFETCH(int, position);
    QFETCH(QString, rawValue);
    QFETCH(QString, symbol);
    QCOMPARE(NimbSuiteApps::allCases().size(), 50);
    QCOMPARE(NimbSuiteApps::allCases().indexOf(app), position);
    QCOMPARE(NimbSuiteApps::rawValue(app), rawValue);
    QCOMPARE(NimbSuiteApps::symbolName(app), symbol);
    // The identifier is a fixed prefix plus the raw value in lower case, so "NimbVarro" ends in
    // "nimbvarro". Desktop entry files carry the same identifier as their name, which is why
    // installedEntryPrefersTheUsersFolder expects "com.quenvaris.nimbvarro.desktop".
    QCOMPARE(NimbSuiteApps::bundleIdentifier(app), QStringLiteral("com.quenvaris.") + rawValue.toLower());
}

// Walks the whole list and collects raw values and symbols in sets. A set drops duplicates, so a
// shared name or symbol shows up as a size below 50.
void TestSuiteRegistry::applicationNamesAndSymbolsAreDistinct()
{
    QSet<QString> names, symbols;
    for (NimbSuiteApp app : NimbSuiteApps::allCases()) {
        const QString raw = NimbSuiteApps::rawValue(app);
        // The size test has to come before raw[4], which would be out of range for a bare "Nimb".
        // Index 4 is the first letter after the prefix and must be a capital, as the "V" in
        // "NimbVarro".
        QVERIFY2(raw.startsWith(QLatin1String("Nimb")) && raw.size() > 4 && raw[4].isUpper(), qPrintable(raw));
        QCOMPARE(NimbSuiteApps::fromRawValue(raw), app);
        names.insert(raw);
        symbols.insert(NimbSuiteApps::symbolName(app));
    }
    QCOMPARE(names.size(), 50);
    QCOMPARE(symbols.size(), 50);
}

// Each text is tried as an application and as a command kind. The near misses differ from a real
// value by case or one leading blank, so a lookup that trims or ignores case fails here.
void TestSuiteRegistry::rawValuesMatchExactly_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isApp");
    QTest::addColumn<bool>("isKind");
    QTest::newRow("application") << "NimbVarro" << true << false;
    QTest::newRow("application lower case") << "nimbvarro" << false << false;
    QTest::newRow("application with a blank") << " NimbVarro" << false << false;
    QTest::newRow("kind") << "varroSmartOffload" << false << true;
    QTest::newRow("kind capitalised") << "VarroSmartOffload" << false << false;
    QTest::newRow("kind with a leading blank") << " varroSmartOffload" << false << false;
    QTest::newRow("empty") << "" << false << false;
}

void TestSuiteRegistry::rawValuesMatchExactly()
{
    QFETCH(QString, text);
    QFETCH(bool, isApp);
    QFETCH(bool, isKind);
    QCOMPARE(NimbSuiteApps::fromRawValue(text).has_value(), isApp);
    QCOMPARE(NimbSuiteCommandKinds::fromRawValue(text).has_value(), isKind);
    // The last argument is a constant: none of the table's texts, real application and kind names
    // included, may parse as an execution style.
    QCOMPARE(NimbSuiteCommandExecutionStyles::fromRawValue(text).has_value(), false);
}

// The lists are compared with their order, because the order is a preference. Most tools follow
// the "-cli" then bare pattern of the first row here; the other two rows cover applications that
// depart from it.
void TestSuiteRegistry::toolNames_data()
{
    QTest::addColumn<NimbSuiteApp>("app");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("memory") << A::nimbVarro << QStringList{"nimbvarro-cli", "nimbvarro"};
    QTest::newRow("virtual machines: bare name first") << A::nimbRack << QStringList{"nimbrack", "nimbrack-cli"};
    QTest::newRow("download manager: alias first") << A::nimbCrate
                                                   << QStringList{"nimbcr", "nimbcrate-cli", "nimbcrate"};
}

void TestSuiteRegistry::toolNames()
{
    QFETCH(NimbSuiteApp, app);
    QFETCH(QStringList, names);
    QCOMPARE(NimbSuiteApps::cliBinaryNames(app), names);
}

// Each row lists one application's kinds in the order they hold in allCases(), with first as the
// index of the block's opening kind. The memory block has 7 kinds from 0, so the process block
// starts at 7; its 8 kinds put the monitor block at 15. Adding a kind to a block moves the first
// value of the blocks after it.
void TestSuiteRegistry::kindBlocks_data()
{
    QTest::addColumn<NimbSuiteApp>("app");
    QTest::addColumn<int>("first");
    QTest::addColumn<QStringList>("kinds"); // "name:style" with h, o, u
    QTest::newRow("memory") << A::nimbVarro << 0
                            << QStringList{"varroSmartOffload:h", "varroBalancedOffload:h", "varroThawAll:h",
                                           "varroFreezePID:h", "varroOpenDiskLab:u", "varroOpenAppFreezer:u",
                                           "varroToggleHUD:o"};
    QTest::newRow("process") << A::nimbSkarn << 7
                             << QStringList{"skarnKillAllFrozen:h", "skarnOpenCrosshair:o", "skarnToggleQuickHUD:o",
                                            "skarnKillProcessTree:h", "skarnInspectPID:u", "skarnOpenAnalytics24h:u",
                                            "skarnOpenStartup:u", "skarnOpenPorts:u"};
    QTest::newRow("monitor") << A::nimbTelvo << 15
                             << QStringList{"telvoToggleHUD:o", "telvoOpenMemoryDisk:u", "telvoOpenThermalsPower:u",
                                            "telvoStartThermalBenchmark:u"};
    QTest::newRow("music") << A::nimbCadra << 36
                           << QStringList{"cadraTogglePlayPause:h", "cadraNextTrack:h", "cadraPreviousTrack:h",
                                          "cadraSetVolume:h"};
    QTest::newRow("mixer") << A::nimbBrava << 41
                           << QStringList{"bravaToggleAppMute:h", "bravaMuteAllActive:h", "bravaUnmuteAll:h"};
    QTest::newRow("focus") << A::nimbSolen << 121
                           << QStringList{"solenStartTaskSession:o", "solenOpenMiniHUD:o", "solenTogglePause:h",
                                          "solenStopSession:h", "solenAddFiveMinutes:h", "solenCompleteSession:h",
                                          "solenToggleHUD:o", "solenToggleShield:h", "solenToggleAmbient:h",
                                          "solenUndockFromMardel:h", "solenSyncProjectRules:h"};
    QTest::newRow("tasks") << A::nimbMardel << 132
                           << QStringList{"mardelOpenQuickCapture:u", "mardelOpenMiniCompanion:o",
                                          "mardelDockSolenHUD:o", "mardelSelectTask:u", "mardelCompleteTask:h",
                                          "mardelRefreshFromSolen:h", "mardelOpenToday:u"};
}

// Checks name, style and carrier of each listed kind by position, then looks one kind past the
// block. For the memory row that is index 7, which must have another carrier, so a kind added to
// the block but not to the row is noticed.
void TestSuiteRegistry::kindBlocks()
{
    QFETCH(NimbSuiteApp, app);
    QFETCH(int, first);
    QFETCH(QStringList, kinds);
    // QHash::value returns a default Style for a letter that is not in this table, not an error,
    // so rows must keep to h, o and u.
    const QHash<QChar, Style> styles{{'h', Style::headlessFeature}, {'o', Style::overlayOrMiniUI}, {'u', Style::openUI}};
    const QList<NimbSuiteCommandKind> &all = NimbSuiteCommandKinds::allCases();
    for (int i = 0; i < kinds.size(); ++i) {
        // Splits an item at the colon: "varroThawAll:h" gives the name "varroThawAll" and the
        // style text "h", whose first character is the key into styles.
        const auto [name, style] = std::pair{kinds[i].section(':', 0, 0), kinds[i].section(':', 1)};
        // QList::at needs an index inside the list, so first plus the number of listed kinds may
        // not exceed the length of allCases().
        const NimbSuiteCommandKind kind = all.at(first + i);
        QCOMPARE(NimbSuiteCommandKinds::rawValue(kind), name);
        QCOMPARE(NimbSuiteCommandKinds::executionStyle(kind), styles.value(style[0]));
        QCOMPARE(NimbSuiteCommandKinds::carrier(kind), app);
    }
    // The block ends where the listed kinds end.
    if (first + kinds.size() < all.size())
        QVERIFY(NimbSuiteCommandKinds::carrier(all.at(first + kinds.size())) != app);
}

// Checks rules that hold across the whole list without fixing its length, so it keeps working when
// kinds are added. One pass gathers the style counts, the names and the runs of equal carriers,
// and the checks after the loop compare these totals.
void TestSuiteRegistry::kindTotals()
{
    const QList<NimbSuiteCommandKind> &all = NimbSuiteCommandKinds::allCases();
    QVERIFY(!all.isEmpty());
    QHash<Style, int> styles;
    // A run-length list: one entry per stretch of neighbouring kinds with the same carrier, with
    // the stretch's length. An application whose kinds were split into two stretches would get two
    // entries.
    QList<std::pair<NimbSuiteApp, int>> blocks;
    QSet<QString> names;
    for (NimbSuiteCommandKind kind : all) {
        const Style style = NimbSuiteCommandKinds::executionStyle(kind);
        styles[style] += 1;
        // The shortcut must agree with the style itself for each kind, in both directions.
        QCOMPARE(NimbSuiteCommandKinds::isHeadlessFeature(kind), style == Style::headlessFeature);
        const QString name = NimbSuiteCommandKinds::rawValue(kind);
        names.insert(name);
        QCOMPARE(NimbSuiteCommandKinds::fromRawValue(name), kind);
        // Named by the carrying application's word.
        const NimbSuiteApp carrier = NimbSuiteCommandKinds::carrier(kind);
        // mid(4) drops the "nimb" prefix from the lower-case application name, leaving for example
        // "varro", which "varroThawAll" must begin with.
        QVERIFY2(name.startsWith(NimbSuiteApps::lowerName(carrier).mid(4)), qPrintable(name));
        // The isEmpty() test comes first because last() on an empty list is not allowed. After
        // this step the last entry belongs to the current carrier, so the increment below counts
        // towards the right block.
        if (blocks.isEmpty() || blocks.last().first != carrier)
            blocks.append({carrier, 0});
        blocks.last().second += 1;
    }
    // No two kinds share a name; every kind has one of the three styles, and
    // each style is used.
    QCOMPARE(names.size(), all.size());
    // value() reads a count without inserting the key, and gives 0 for a style that never
    // occurred.
    for (const Style style : {Style::headlessFeature, Style::overlayOrMiniUI, Style::openUI})
        QVERIFY(styles.value(style) > 0);
    // If a kind had a style outside these three, it would be counted under another key and this
    // sum would fall short of the list's size.
    QCOMPARE(styles.value(Style::headlessFeature) + styles.value(Style::overlayOrMiniUI) + styles.value(Style::openUI),
             all.size());
    // One contiguous block per application: no application appears twice.
    QSet<NimbSuiteApp> seen;
    // Entries were opened only when the carrier changed, so meeting an application a second time
    // means that another one's kinds stand between its own.
    for (const auto &[app, size] : blocks) {
        QVERIFY2(!seen.contains(app), qPrintable(NimbSuiteApps::rawValue(app)));
        seen.insert(app);
        QVERIFY(size >= 1);
    }
    // Guards against a carrier() that gives the same answer for all kinds, which would pass the
    // contiguity check with a single block.
    QVERIFY(seen.size() > 1);
}

// Takes a minimal and a full envelope through toJson() and fromJson() and compares the result with
// the start. The JSON is also read on its own, because a mistake made alike in writing and reading
// would survive a round trip.
void TestSuiteRegistry::envelopeRoundTrips()
{
    NimbSuiteCommandEnvelope minimal = envelope(K::varroSmartOffload);
    const QByteArray json = minimal.toJson();
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    // QJsonObject returns its keys sorted, so this checks which keys exist, not the order they
    // were written in. Payload, target name and process id are unset here and must be left out
    // altogether, not written as null.
    QCOMPARE(object.keys(), (QStringList{"id", "kind", "sourceApp", "targetApp", "timestamp"}));
    // The written order can only be seen in the raw bytes: the id comes first and the timestamp
    // directly after it.
    QVERIFY(json.startsWith("{\"id\":\"" + NimbJson::uuidText(minimal.id).toUtf8() + "\",\"timestamp\":"));
    QCOMPARE(object.value("timestamp").toString(), QStringLiteral("2026-03-01T09:15:02Z"));
    QCOMPARE(object.value("sourceApp").toString(), QStringLiteral("NimbTV"));
    QCOMPARE(NimbSuiteCommandEnvelope::fromJson(json), minimal);

    // The helper takes payload, name and process id in that order after the kind, so "gentle" is
    // the payload and "Safari" the target name.
    NimbSuiteCommandEnvelope full = envelope(K::varroFreezePID, QStringLiteral("gentle"), QStringLiteral("Safari"), 4242);
    const QJsonObject fullObject = QJsonDocument::fromJson(full.toJson()).object();
    QCOMPARE(fullObject.value("targetPID").toInt(), 4242);
    QCOMPARE(fullObject.value("targetName").toString(), QStringLiteral("Safari"));
    QCOMPARE(NimbSuiteCommandEnvelope::fromJson(full.toJson()), full);

    // A timestamp with a fraction keeps whole seconds only.
    NimbSuiteCommandEnvelope fractional = minimal;
    // With 400 ms added, the text still says 09:15:02. The envelope read back therefore differs
    // from the fractional one but has the minimal one's timestamp. Equality of envelopes thus
    // takes milliseconds into account.
    fractional.timestamp = fractional.timestamp.addMSecs(400);
    const auto back = NimbSuiteCommandEnvelope::fromJson(fractional.toJson());
    // Testing back first keeps the dereference valid, and since QVERIFY leaves the function on
    // failure, the next line may use back freely.
    QVERIFY(back && *back != fractional);
    QCOMPARE(back->timestamp, minimal.timestamp);
}

// Each row has one defect, so a refusal can be put down to that defect. New rows should keep the
// rest of the envelope valid.
void TestSuiteRegistry::envelopeRefusesBadInput_data()
{
    QTest::addColumn<QByteArray>("json");
    // The shared fields without braces and without a kind. Rows add "{" in front and the kind and
    // "}" behind, and with a known kind the result would be complete.
    const QByteArray base = R"("id":"6F1C2A34-8B0D-4E52-9A77-2B1E0C3D4F5A","timestamp":"2026-03-01T09:15:02Z",)"
                            R"("sourceApp":"NimbTV","targetApp":"NimbVarro")";
    QTest::newRow("no kind") << "{" + base + "}";
    QTest::newRow("unknown kind") << "{" + base + R"(,"kind":"varroFly"})";
    // Written out in full because the defect sits in a field of base: the target is in lower case,
    // and application names are matched exactly here too.
    QTest::newRow("unknown application") << QByteArray(R"({"id":"6F1C2A34-8B0D-4E52-9A77-2B1E0C3D4F5A",)"
                                                       R"("timestamp":"2026-03-01T09:15:02Z","sourceApp":"NimbTV",)"
                                                       R"("targetApp":"nimbvarro","kind":"varroThawAll"})");
    // Reading is stricter than writing: toJson() cuts a fraction off, while fromJson() refuses a
    // text that has one. QByteArray(base) makes a copy for replace() to change, as base is const
    // and shared by the rows.
    QTest::newRow("fractional seconds") << QByteArray(base).replace("09:15:02Z", "09:15:02.250Z").prepend("{")
                                                  + R"(,"kind":"varroThawAll"})";
    QTest::newRow("date without zone") << QByteArray(base).replace("09:15:02Z", "09:15:02").prepend("{")
                                                 + R"(,"kind":"varroThawAll"})";
    // A number in quotes is not converted; the process id must be a JSON number.
    QTest::newRow("process id as text") << "{" + base + R"(,"kind":"varroThawAll","targetPID":"12"})";
    // 4294967296 is 2 to the power of 32. Cut down to 32 bits it would become 0, so the range has
    // to be checked before the value is narrowed.
    QTest::newRow("process id beyond 32 bits") << "{" + base + R"(,"kind":"varroThawAll","targetPID":4294967296})";
    QTest::newRow("not an object") << QByteArray("[1,2]");
}

// A refusal must give both signs: no envelope, and a text in error for the caller to show or log.
void TestSuiteRegistry::envelopeRefusesBadInput()
{
    QFETCH(QByteArray, json);
    QString error;
    QVERIFY(!NimbSuiteCommandEnvelope::fromJson(json, &error));
    QVERIFY(!error.isEmpty());
}

// Goes from no entry, to a system entry, to a user entry beside it, so that each lookup shows
// which of the files present wins.
void TestSuiteRegistry::installedEntryPrefersTheUsersFolder()
{
    QTemporaryDir system;
    // Points the system data folders into the temporary directory, so entries installed on the
    // machine running the tests cannot affect the result.
    ScopedEnv dataDirs("XDG_DATA_DIRS", (system.path() + "/share").toUtf8());
    const QString userEntry
        = NimbPaths::applicationSupportDirectory() + QStringLiteral("/applications/com.quenvaris.nimbvarro.desktop");
    const QString systemEntry = system.path() + QStringLiteral("/share/applications/com.quenvaris.nimbvarro.desktop");
    // The user entry lies outside the temporary directory and can survive an earlier run that
    // stopped halfway, so it is removed before the first check.
    QFile::remove(userEntry);
    QVERIFY(!NimbSuiteApps::isInstalled(A::nimbVarro));
    // An empty file is enough: being installed depends on the entry's existence, not on its
    // contents.
    nimbWriteFile(QFileInfo(systemEntry).absolutePath(), QFileInfo(systemEntry).fileName(), "");
    QCOMPARE(NimbSuiteApps::installedURL(A::nimbVarro), QUrl::fromLocalFile(systemEntry));
    nimbWriteFile(QFileInfo(userEntry).absolutePath(), QFileInfo(userEntry).fileName(), "");
    QCOMPARE(NimbSuiteApps::installedURL(A::nimbVarro), QUrl::fromLocalFile(userEntry));
    // Entries for one application must not make another count as installed.
    QVERIFY(!NimbSuiteApps::isInstalled(A::nimbSkarn));
    // The temporary directory does not cover this file, and if left behind it would still count as
    // an installed application for later tests.
    QFile::remove(userEntry);
}

// Builds the search order from its weakest place to its strongest: PATH, then ~/.local/bin, then
// the installed program's folder, then the caller's extra folders. Earlier tools stay in place, so
// each new result proves that the new place comes before the ones already filled. The steps can't
// be reordered without losing that.
void TestSuiteRegistry::toolSearchOrder()
{
    QTemporaryDir root;
    const QString first = root.path() + "/first", second = root.path() + "/second", onPath = root.path() + "/path";
    const QString program = root.path() + "/opt/bin", local = NimbPaths::homeDirectory() + "/.local/bin";
    // PATH holds the test's own folder and the basic system folders only, so a tool installed
    // elsewhere on the machine is not picked up.
    ScopedEnv path("PATH", (onPath + ":/usr/bin:/bin").toUtf8());
    ScopedEnv dataDirs("XDG_DATA_DIRS", (root.path() + "/share").toUtf8());
    // Turns "not found" into an empty string, so that each step can be compared as plain text.
    const auto found = [](const QStringList &extra) {
        const auto url = NimbSuiteApps::cliExecutableURL(A::nimbVarro, extra);
        return url ? url->toLocalFile() : QString();
    };
    QCOMPARE(found({}), QString());
    nimbWriteTool(onPath, "nimbvarro", "exit 0");
    QCOMPARE(found({}), onPath + "/nimbvarro");
    nimbWriteTool(local, "nimbvarro", "exit 0");
    QCOMPARE(found({}), local + "/nimbvarro");
    // The installed program's own folder comes before ~/.local/bin.
    nimbWriteTool(program, "nimbvarro-cli", "exit 0");
    // Only the folder of the Exec program counts here. The file "nimbvarro" that the entry names
    // is never created in it; the lookup takes that folder and finds "nimbvarro-cli" there.
    nimbWriteFile(root.path() + "/share/applications", "com.quenvaris.nimbvarro.desktop",
              "[Desktop Entry]\nType=Application\nExec=" + program.toUtf8() + "/nimbvarro %U");
    QCOMPARE(found({}), program + "/nimbvarro-cli");
    // Extra folders first, folders outermost: a bare name in the first folder
    // beats a "-cli" tool in the second.
    nimbWriteTool(second, "nimbvarro-cli", "exit 0");
    nimbWriteTool(first, "nimbvarro", "exit 0");
    // The outer loop must run over folders and the inner one over names. The other way round,
    // "nimbvarro-cli" would be tried in both folders first and second would win.
    QCOMPARE(found({first, second}), first + "/nimbvarro");
    QCOMPARE(found({second, first}), second + "/nimbvarro-cli");
    // A file that may not run is no tool; a relative folder is never searched.
    QFile::setPermissions(first + "/nimbvarro", QFile::ReadOwner | QFile::WriteOwner);
    // With its execute permission gone, the file in first is passed over and the search goes on to
    // second instead of stopping.
    QCOMPARE(found({first, second}), second + "/nimbvarro-cli");
    // Makes "second" a relative path that really leads to a runnable tool. The next result is then
    // the program's folder because relative folders are refused, not because nothing was there.
    QDir::setCurrent(root.path());
    QCOMPARE(found({"second"}), program + "/nimbvarro-cli");
    // This tool was written under the home directory, not under root, so it does not vanish with
    // the temporary directory.
    QFile::remove(local + "/nimbvarro");
}

// Each row is the text of a desktop entry and the words its Exec line should become. An empty list
// stands for an entry that yields no command.
void TestSuiteRegistry::desktopEntryCommands_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QStringList>("command");
    QTest::newRow("plain") << QByteArray("[Desktop Entry]\nExec=/opt/nimbvarro/bin/nimbvarro\n")
                           << QStringList{"/opt/nimbvarro/bin/nimbvarro"};
    // %U and %f are placeholders for files or addresses handed over by a launcher. None are given
    // here, so they disappear instead of becoming empty words.
    QTest::newRow("field codes dropped") << QByteArray("[Desktop Entry]\nExec=nimbvarro --new %U %f\n")
                                         << QStringList{"nimbvarro", "--new"};
    // After the C++ escapes, the file holds "say \"hi\"" with backslashes. Quotes keep blanks
    // inside one word, a backslash keeps the inner quotes, and %% stands for one percent sign, so
    // 100%% becomes 100%.
    QTest::newRow("quoted words") << QByteArray("[Desktop Entry]\nExec=\"/opt/Nimb Varro/run\" \"say \\\"hi\\\"\" 100%%\n")
                                  << QStringList{"/opt/Nimb Varro/run", "say \"hi\"", "100%"};
    // The first Exec line belongs to an action group and must be skipped, so the reader has to
    // follow group headers and can't take the first match.
    QTest::newRow("other groups ignored")
        << QByteArray("[Desktop Action New]\nExec=wrong\n[Desktop Entry]\nName=Varro\nExec=right --x\n")
        << QStringList{"right", "--x"};
    QTest::newRow("localised key is not Exec") << QByteArray("[Desktop Entry]\nExecX=nope\n") << QStringList{};
    // A quote that never closes makes the whole line unusable; no partial command is returned.
    QTest::newRow("unclosed quote") << QByteArray("[Desktop Entry]\nExec=\"/opt/x\n") << QStringList{};
}

void TestSuiteRegistry::desktopEntryCommands()
{
    QFETCH(QByteArray, entry);
    QFETCH(QStringList, command);
    QTemporaryDir folder;
    QFile file(folder.filePath("x.desktop"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(entry);
    // Closing writes buffered data to disk before desktopEntryCommand opens the same file by name.
    file.close();
    // value_or makes a missing command and an empty one look the same, so this test does not tell
    // the two apart.
    QCOMPARE(NimbSuiteApps::desktopEntryCommand(file.fileName()).value_or(QStringList()), command);
}

// Rows give the envelope's optional parts and the exact words for the tool. They cover which part
// wins when several are set, what stands in for a missing part, and when no invocation may result.
void TestSuiteRegistry::invocations_data()
{
    QTest::addColumn<NimbSuiteCommandKind>("kind");
    QTest::addColumn<std::optional<qint32>>("pid");
    QTest::addColumn<std::optional<QString>>("name");
    QTest::addColumn<std::optional<QString>>("payload");
    QTest::addColumn<NimbSuiteApp>("tool");
    QTest::addColumn<QStringList>("words"); // empty: no invocation
    const std::optional<qint32> noPID;
    const std::optional<QString> none;
    using S = std::optional<QString>;
    QTest::newRow("smart offload") << K::varroSmartOffload << noPID << none << none << A::nimbVarro
                                   << QStringList{"offload", "--mode", "gentle", "--json"};
    QTest::newRow("balanced offload") << K::varroBalancedOffload << noPID << none << none << A::nimbVarro
                                      << QStringList{"offload", "--mode", "balanced", "--json"};
    QTest::newRow("thaw") << K::varroThawAll << noPID << none << none << A::nimbVarro
                          << QStringList{"thaw", "--all", "--json"};
    QTest::newRow("freeze pid 2 with name") << K::varroFreezePID << std::optional<qint32>(2) << S("Safari") << none
                                            << A::nimbVarro
                                            << QStringList{"freeze", "2", "--json", "--name", "Safari"};
    // Process id 1 is refused and 2, in the row above, is accepted, so the lower limit is 2. A
    // name does not replace the id for freezing.
    QTest::newRow("freeze pid 1") << K::varroFreezePID << std::optional<qint32>(1) << S("Safari") << none
                                  << A::nimbVarro << QStringList{};
    QTest::newRow("freeze without pid") << K::varroFreezePID << noPID << none << none << A::nimbVarro << QStringList{};
    QTest::newRow("kill tree by pid") << K::skarnKillProcessTree << std::optional<qint32>(4711) << S("x") << none
                                      << A::nimbSkarn << QStringList{"kill-tree", "4711", "--json"};
    // Killing a tree tries the process id, then the name, then the payload. Id 1 does not count as
    // usable, so "Mail" is taken and the payload ignored.
    QTest::newRow("kill tree pid 1 by name") << K::skarnKillProcessTree << std::optional<qint32>(1) << S("Mail")
                                             << S("ignored") << A::nimbSkarn
                                             << QStringList{"kill-tree", "Mail", "--json"};
    QTest::newRow("kill tree by payload") << K::skarnKillProcessTree << noPID << none << S("Notes") << A::nimbSkarn
                                          << QStringList{"kill-tree", "Notes", "--json"};
    // Id 0 is no more usable than an absent one, and with neither name nor payload there is
    // nothing to aim at, so no command is formed.
    QTest::newRow("kill tree with nothing") << K::skarnKillProcessTree << std::optional<qint32>(0) << none << none
                                            << A::nimbSkarn << QStringList{};
    QTest::newRow("shield enabled") << K::solenToggleShield << noPID << none << S("Enabled") << A::nimbSolen
                                    << QStringList{"shield", "on", "--json"};
    QTest::newRow("complete task, payload trimmed") << K::mardelCompleteTask << noPID << none << S("  T-12 \n")
                                                    << A::nimbMardel << QStringList{"done", "T-12"};
    // A payload of blanks, tabs and line breaks is empty after trimming and counts as missing, so
    // the tool is not started without a task.
    QTest::newRow("complete task, blank payload") << K::mardelCompleteTask << noPID << none << S(" \n\t ")
                                                  << A::nimbMardel << QStringList{};
    QTest::newRow("focus status") << K::mardelRefreshFromSolen << noPID << none << none << A::nimbMardel
                                  << QStringList{"status", "--json"};
    QTest::newRow("summarize with title") << K::mindSummarize << noPID << S("Notes") << S("notes.md") << A::nimbMind
                                          << QStringList{"summarize", "notes.md", "--json", "--title", "Notes"};
    // Without a payload the clipboard is the source, and the title is then left out even though a
    // name is set.
    QTest::newRow("summarize the clipboard") << K::mindSummarize << noPID << S("Notes") << none << A::nimbMind
                                             << QStringList{"summarize", "--clipboard", "--json"};
    QTest::newRow("message to a name") << K::chatSendMessage << noPID << S("Ada") << S("hello") << A::nimbChat
                                       << QStringList{"send", "Ada", "hello"};
    // Some commands have a default operand instead of being refused: "/" here, and "all" for
    // installing updates in the next row.
    QTest::newRow("scan default root") << K::aegisScanPath << noPID << none << none << A::nimbAegis
                                       << QStringList{"scan", "/", "--json"};
    QTest::newRow("install all") << K::patchInstallUpdates << noPID << none << none << A::nimbPatch
                                 << QStringList{"install", "all"};
    QTest::newRow("copy item, name first") << K::pasteCopyItem << noPID << S("last") << S("3") << A::nimbPaste
                                           << QStringList{"copy", "last", "--json"};
    QTest::newRow("capture without operand") << K::clipCaptureScreen << noPID << none << none << A::nimbClip
                                             << QStringList{"capture", "--json"};
    // The pair follows the rules that pathAndSQL tests: the payload is neither JSON nor split by
    // "::", so the name is the path and the payload the SQL.
    QTest::newRow("query from name and payload") << K::ledgerRunQuery << noPID << S("/tmp/l.db") << S("select 1")
                                                 << A::nimbLedger
                                                 << QStringList{"query", "/tmp/l.db", "select 1", "--json"};
    QTest::newRow("run everything") << K::shellRunScript << noPID << none << none << A::nimbShell
                                    << QStringList{"run", "--all"};
    QTest::newRow("a window command") << K::varroOpenDiskLab << noPID << none << none << A::nimbVarro << QStringList{};
    // This kind is headless and still has no tool form, so being headless is necessary for an
    // invocation but not sufficient.
    QTest::newRow("mixer has no tool") << K::bravaMuteAllActive << noPID << none << none << A::nimbBrava
                                       << QStringList{};
}

void TestSuiteRegistry::invocations()
{
    QFETCH(NimbSuiteCommandKind, kind);
    QFETCH(std::optional<qint32>, pid);
    QFETCH(std::optional<QString>, name);
    QFETCH(std::optional<QString>, payload);
    QFETCH(NimbSuiteApp, tool);
    QFETCH(QStringList, words);
    // The envelope's target is not what picks the tool.
    const auto form = NimbSuiteCLIBridge::invocation(envelope(kind, payload, name, pid, A::nimbTelvo));
    // An empty words column means that no invocation may exist. In those rows the tool column is
    // not compared. No row expects nimbTelvo, the target passed above, so a tool picked from the
    // target would fail.
    QCOMPARE(form.has_value(), !words.isEmpty());
    if (form) {
        QCOMPARE(form->targetApp, tool);
        QCOMPARE(form->arguments, words);
    }
}

// Runs the whole kind list through the bridge and checks rules shared by all resulting forms,
// where invocations checks exact words for chosen kinds.
void TestSuiteRegistry::invocationTotals()
{
    int forms = 0, json = 0;
    QSet<NimbSuiteApp> apps;
    for (NimbSuiteCommandKind kind : NimbSuiteCommandKinds::allCases()) {
        // The envelope fills payload, name and process id, so kinds that need an operand are not
        // dropped for lack of one. The payload also splits at "::" into "/tmp/a.db" and "select
        // 1", which serves commands that want a path and SQL.
        const auto form = NimbSuiteCLIBridge::invocation(envelope(kind, QStringLiteral("/tmp/a.db::select 1"),
                                                                  QStringLiteral("name"), 4242));
        if (!form)
            continue;
        ++forms;
        apps.insert(form->targetApp);
        // contains() gives a bool, which adds 1 for a form with the flag and 0 otherwise.
        json += form->arguments.contains(QStringLiteral("--json"));
        // Every tool form runs a headless command of its own application.
        QVERIFY(NimbSuiteCommandKinds::isHeadlessFeature(kind));
        QCOMPARE(form->targetApp, NimbSuiteCommandKinds::carrier(kind));
    }
    // Tool forms exist for several applications, and only some ask for JSON.
    QVERIFY(forms > 0);
    QVERIFY(apps.size() > 1);
    // Fails if the flag were added to all forms or to none; "done" and "send", for example, go
    // without it.
    QVERIFY(json > 0 && json < forms);
}

// On and off words are matched without regard to case. Anything else, a missing payload included,
// means "toggle", so an unknown word is not an error.
void TestSuiteRegistry::toggleActions_data()
{
    QTest::addColumn<std::optional<QString>>("payload");
    QTest::addColumn<QString>("action");
    using S = std::optional<QString>;
    QTest::newRow("absent") << S() << "toggle";
    for (const char *on : {"on", "Enabled", "TRUE", "1", "enable"})
        QTest::newRow(on) << S(on) << "on";
    for (const char *off : {"off", "DISABLED", "false", "0", "disable"})
        QTest::newRow(off) << S(off) << "off";
    QTest::newRow("other word") << S("maybe") << "toggle";
    // The payload is not trimmed before matching, so " on" is an unknown word and gives "toggle",
    // unlike the task payload in invocations, which is trimmed.
    QTest::newRow("padded") << S(" on") << "toggle";
}

void TestSuiteRegistry::toggleActions()
{
    QFETCH(std::optional<QString>, payload);
    QFETCH(QString, action);
    QCOMPARE(NimbSuiteCLIBridge::normalizeToggleAction(payload), action);
}

// Rows follow the order in which the sources are tried: a JSON object, then a payload split at
// "::", then the name as path with the payload as SQL.
void TestSuiteRegistry::pathAndSQL_data()
{
    QTest::addColumn<std::optional<QString>>("payload");
    QTest::addColumn<std::optional<QString>>("name");
    QTest::addColumn<QString>("path"); // empty: no pair
    QTest::addColumn<QString>("sql");
    using S = std::optional<QString>;
    QTest::newRow("json path and sql") << S(R"({"path":" /a.db ","sql":"select 1"})") << S() << "/a.db" << "select 1";
    // "file" and "query" are accepted as other names for "path" and "sql".
    QTest::newRow("json file and query") << S(R"({"file":"/b.db","query":"select 2"})") << S() << "/b.db"
                                         << "select 2";
    QTest::newRow("json with empty sql, nothing else") << S(R"({"path":"/c.db","sql":""})") << S() << "" << "";
    // Blank SQL makes the JSON form unusable, and the text has no "::", so the last rule applies:
    // the name becomes the path and the whole JSON text is passed on unchanged as the SQL.
    QTest::newRow("json with empty sql falls to the name") << S(R"({"path":"/c.db","sql":" "})") << S("/n.db")
                                                           << "/n.db" << R"({"path":"/c.db","sql":" "})";
    // Only the first "::" separates, and both sides are trimmed; a later "::" stays part of the
    // SQL.
    QTest::newRow("split") << S("/d.db :: select 3 :: more") << S() << "/d.db" << "select 3 :: more";
    QTest::newRow("split with empty side, no name") << S("::select 4") << S() << "" << "";
    QTest::newRow("name and payload") << S("select 5") << S("/e.db") << "/e.db" << "select 5";
    // A name alone gives no pair, because there would be no SQL to run.
    QTest::newRow("no payload") << S() << S("/f.db") << "" << "";
}

void TestSuiteRegistry::pathAndSQL()
{
    QFETCH(std::optional<QString>, payload);
    QFETCH(std::optional<QString>, name);
    QFETCH(QString, path);
    QFETCH(QString, sql);
    const auto pair = NimbSuiteCLIBridge::parsePathAndSQL(payload, name);
    // A pair never has an empty path, so an empty path column can mark the rows where none is
    // expected. The sql column is then not compared.
    QCOMPARE(pair.has_value(), !path.isEmpty());
    if (pair) {
        QCOMPARE(pair->first, path);
        QCOMPARE(pair->second, sql);
    }
}

// The class with Q_OBJECT is declared in this source file and not in a header, so the generated
// moc file has to be included here, after the class.
NIMB_TEST_GUILESS_MAIN(TestSuiteRegistry)
#include "tst_suite_registry.moc"
