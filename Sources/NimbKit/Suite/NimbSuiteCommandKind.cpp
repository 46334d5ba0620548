/*
 * Holds the fixed facts about each command kind in one constant table and answers lookups from it.
 * A kind's integer value is its row index, so going from kind to name, carrier or style is a plain
 * array access, while going from name to kind is a scan. The envelope uses the names as its JSON
 * form, and the command bus uses the style to choose between the tool-first route and window
 * dispatch. Since the table is constant and the list of kinds is built once, callers share no
 * changing state.
 */
#include "NimbSuiteCommandKind.h"

namespace {

using S = NimbSuiteCommandExecutionStyle;

// One table row. It holds only a literal pointer and two enum values, which lets the whole table
// be constexpr and need no construction at start-up.
struct KindEntry
{
    // The text that travels in the envelope's "kind" key. Changing it makes sender and receiver
    // disagree if only one of them is rebuilt, and a receiver that does not know the name rejects
    // the whole envelope. It must be unique, because the name lookup stops at the first match.
    const char *rawValue;
    // Stored explicitly and not derived from the name, which may mention two applications:
    // solenUndockFromMardel belongs to nimbSolen, while mardelDockSolenHUD belongs to nimbMardel.
    // The command bus delivers to the target named in the request and does not compare it with
    // this value.
    NimbSuiteApp carrier;
    // Decides the delivery route, and cannot be read off the verb in the name. For example,
    // solenToggleHUD is an overlay but solenToggleShield is headless, and pasteOpenHistory is an
    // overlay where shelfOpenLibrary is a full window. A wrong style here sends a command down the
    // wrong route without any error.
    NimbSuiteCommandExecutionStyle style;
};

// One row per kind, in declaration order.
constexpr KindEntry kKinds[] = {
    {"varroSmartOffload", NimbSuiteApp::nimbVarro, S::headlessFeature},
    {"varroBalancedOffload", NimbSuiteApp::nimbVarro, S::headlessFeature},
    {"varroThawAll", NimbSuiteApp::nimbVarro, S::headlessFeature},
    {"varroFreezePID", NimbSuiteApp::nimbVarro, S::headlessFeature},
    {"varroOpenDiskLab", NimbSuiteApp::nimbVarro, S::openUI},
    {"varroOpenAppFreezer", NimbSuiteApp::nimbVarro, S::openUI},
    {"varroToggleHUD", NimbSuiteApp::nimbVarro, S::overlayOrMiniUI},
    {"skarnKillAllFrozen", NimbSuiteApp::nimbSkarn, S::headlessFeature},
    {"skarnOpenCrosshair", NimbSuiteApp::nimbSkarn, S::overlayOrMiniUI},
    {"skarnToggleQuickHUD", NimbSuiteApp::nimbSkarn, S::overlayOrMiniUI},
    {"skarnKillProcessTree", NimbSuiteApp::nimbSkarn, S::headlessFeature},
    {"skarnInspectPID", NimbSuiteApp::nimbSkarn, S::openUI},
    {"skarnOpenAnalytics24h", NimbSuiteApp::nimbSkarn, S::openUI},
    {"skarnOpenStartup", NimbSuiteApp::nimbSkarn, S::openUI},
    {"skarnOpenPorts", NimbSuiteApp::nimbSkarn, S::openUI},
    {"telvoToggleHUD", NimbSuiteApp::nimbTelvo, S::overlayOrMiniUI},
    {"telvoOpenMemoryDisk", NimbSuiteApp::nimbTelvo, S::openUI},
    {"telvoOpenThermalsPower", NimbSuiteApp::nimbTelvo, S::openUI},
    {"telvoStartThermalBenchmark", NimbSuiteApp::nimbTelvo, S::openUI},
    {"wardenToggleFirewall", NimbSuiteApp::nimbWarden, S::headlessFeature},
    {"wardenBlockApp", NimbSuiteApp::nimbWarden, S::headlessFeature},
    {"wardenOpenRules", NimbSuiteApp::nimbWarden, S::openUI},
    {"wardenShowConnections", NimbSuiteApp::nimbWarden, S::overlayOrMiniUI},
    {"aegisQuickScan", NimbSuiteApp::nimbAegis, S::headlessFeature},
    {"aegisScanPath", NimbSuiteApp::nimbAegis, S::headlessFeature},
    {"aegisOpenQuarantine", NimbSuiteApp::nimbAegis, S::openUI},
    {"cipherEncryptFile", NimbSuiteApp::nimbCipher, S::headlessFeature},
    {"cipherDecryptFile", NimbSuiteApp::nimbCipher, S::headlessFeature},
    {"cipherOpenVault", NimbSuiteApp::nimbCipher, S::openUI},
    {"folioOpenLibrary", NimbSuiteApp::nimbFolio, S::openUI},
    {"folioNewDocument", NimbSuiteApp::nimbFolio, S::openUI},
    {"folioExportAllPDF", NimbSuiteApp::nimbFolio, S::headlessFeature},
    {"diemTodayAgenda", NimbSuiteApp::nimbDiem, S::headlessFeature},
    {"diemSyncCalendars", NimbSuiteApp::nimbDiem, S::headlessFeature},
    {"diemOpenCalendar", NimbSuiteApp::nimbDiem, S::openUI},
    {"diemShowMiniMonth", NimbSuiteApp::nimbDiem, S::overlayOrMiniUI},
    {"cadraTogglePlayPause", NimbSuiteApp::nimbCadra, S::headlessFeature},
    {"cadraNextTrack", NimbSuiteApp::nimbCadra, S::headlessFeature},
    {"cadraPreviousTrack", NimbSuiteApp::nimbCadra, S::headlessFeature},
    {"cadraSetVolume", NimbSuiteApp::nimbCadra, S::headlessFeature},
    {"echoToggleRecording", NimbSuiteApp::nimbEcho, S::headlessFeature},
    {"bravaToggleAppMute", NimbSuiteApp::nimbBrava, S::headlessFeature},
    {"bravaMuteAllActive", NimbSuiteApp::nimbBrava, S::headlessFeature},
    {"bravaUnmuteAll", NimbSuiteApp::nimbBrava, S::headlessFeature},
    {"ledgerMonthSummary", NimbSuiteApp::nimbLedger, S::headlessFeature},
    {"ledgerRunQuery", NimbSuiteApp::nimbLedger, S::headlessFeature},
    {"ledgerOpenBudget", NimbSuiteApp::nimbLedger, S::openUI},
    {"clipCaptureScreen", NimbSuiteApp::nimbClip, S::headlessFeature},
    {"clipToggleRecording", NimbSuiteApp::nimbClip, S::headlessFeature},
    {"clipOpenLibrary", NimbSuiteApp::nimbClip, S::openUI},
    {"stackTidyDesktop", NimbSuiteApp::nimbStack, S::headlessFeature},
    {"stackOpenStacks", NimbSuiteApp::nimbStack, S::openUI},
    {"postCheckMail", NimbSuiteApp::nimbPost, S::headlessFeature},
    {"postSearchMail", NimbSuiteApp::nimbPost, S::headlessFeature},
    {"postCompose", NimbSuiteApp::nimbPost, S::openUI},
    {"chatSendMessage", NimbSuiteApp::nimbChat, S::headlessFeature},
    {"chatToggleDoNotDisturb", NimbSuiteApp::nimbChat, S::headlessFeature},
    {"chatOpenConversations", NimbSuiteApp::nimbChat, S::openUI},
    {"mindSummarize", NimbSuiteApp::nimbMind, S::headlessFeature},
    {"mindAsk", NimbSuiteApp::nimbMind, S::headlessFeature},
    {"mindOpenChat", NimbSuiteApp::nimbMind, S::openUI},
    {"mindToggleQuickPanel", NimbSuiteApp::nimbMind, S::overlayOrMiniUI},
    {"sketchExportPNG", NimbSuiteApp::nimbSketch, S::headlessFeature},
    {"sketchListCanvases", NimbSuiteApp::nimbSketch, S::headlessFeature},
    {"sketchNewCanvas", NimbSuiteApp::nimbSketch, S::openUI},
    {"lanesAddCard", NimbSuiteApp::nimbLanes, S::headlessFeature},
    {"lanesArchiveDone", NimbSuiteApp::nimbLanes, S::headlessFeature},
    {"lanesOpenBoard", NimbSuiteApp::nimbLanes, S::openUI},
    {"shelfImportBooks", NimbSuiteApp::nimbShelf, S::headlessFeature},
    {"shelfExportNotes", NimbSuiteApp::nimbShelf, S::headlessFeature},
    {"shelfOpenLibrary", NimbSuiteApp::nimbShelf, S::openUI},
    {"pasteClearHistory", NimbSuiteApp::nimbPaste, S::headlessFeature},
    {"pasteCopyItem", NimbSuiteApp::nimbPaste, S::headlessFeature},
    {"pasteOpenHistory", NimbSuiteApp::nimbPaste, S::overlayOrMiniUI},
    {"codeOpenWorkspace", NimbSuiteApp::nimbCode, S::openUI},
    {"codeOpenProject", NimbSuiteApp::nimbCode, S::openUI},
    {"lumenOpenGallery", NimbSuiteApp::nimbLumen, S::openUI},
    {"lumenOpenEditor", NimbSuiteApp::nimbLumen, S::openUI},
    {"reelTranscode", NimbSuiteApp::nimbReel, S::headlessFeature},
    {"reelRenderProject", NimbSuiteApp::nimbReel, S::headlessFeature},
    {"reelOpenLibrary", NimbSuiteApp::nimbReel, S::openUI},
    {"waveOpenEditor", NimbSuiteApp::nimbWave, S::openUI},
    {"waveStartRecording", NimbSuiteApp::nimbWave, S::headlessFeature},
    {"castStopAll", NimbSuiteApp::nimbCast, S::headlessFeature},
    {"castOpenDevices", NimbSuiteApp::nimbCast, S::openUI},
    {"castOpenQueue", NimbSuiteApp::nimbCast, S::openUI},
    {"sentryRunAudit", NimbSuiteApp::nimbSentry, S::headlessFeature},
    {"sentryQueryEvents", NimbSuiteApp::nimbSentry, S::headlessFeature},
    {"sentryOpenDashboard", NimbSuiteApp::nimbSentry, S::openUI},
    {"vaultLockAll", NimbSuiteApp::nimbVault, S::headlessFeature},
    {"vaultOpenVault", NimbSuiteApp::nimbVault, S::openUI},
    {"vaultRevealItem", NimbSuiteApp::nimbVault, S::openUI},
    {"patchInstallUpdates", NimbSuiteApp::nimbPatch, S::headlessFeature},
    {"patchCheckUpdates", NimbSuiteApp::nimbPatch, S::headlessFeature},
    {"patchOpenUpdates", NimbSuiteApp::nimbPatch, S::openUI},
    {"remoteOpenSessions", NimbSuiteApp::nimbRemote, S::openUI},
    {"remoteShowToolbar", NimbSuiteApp::nimbRemote, S::overlayOrMiniUI},
    {"remoteDisconnectAll", NimbSuiteApp::nimbRemote, S::headlessFeature},
    {"diskCleanCaches", NimbSuiteApp::nimbDisk, S::headlessFeature},
    {"diskEjectVolume", NimbSuiteApp::nimbDisk, S::headlessFeature},
    {"diskOpenAnalyzer", NimbSuiteApp::nimbDisk, S::openUI},
    {"crateAddDownload", NimbSuiteApp::nimbCrate, S::headlessFeature},
    {"crateTogglePause", NimbSuiteApp::nimbCrate, S::headlessFeature},
    {"crateOpenDownloads", NimbSuiteApp::nimbCrate, S::openUI},
    {"voltToggleLowPower", NimbSuiteApp::nimbVolt, S::headlessFeature},
    {"voltBatteryReport", NimbSuiteApp::nimbVolt, S::headlessFeature},
    {"voltOpenBattery", NimbSuiteApp::nimbVolt, S::openUI},
    {"thermoOpenSensors", NimbSuiteApp::nimbThermo, S::openUI},
    {"thermoToggleFanBoost", NimbSuiteApp::nimbThermo, S::headlessFeature},
    {"shellRunScript", NimbSuiteApp::nimbShell, S::headlessFeature},
    {"shellRunOnHost", NimbSuiteApp::nimbShell, S::headlessFeature},
    {"shellOpenTerminal", NimbSuiteApp::nimbShell, S::openUI},
    {"syncPauseAll", NimbSuiteApp::nimbSync, S::headlessFeature},
    {"syncOpenStatus", NimbSuiteApp::nimbSync, S::openUI},
    {"syncOpenConflicts", NimbSuiteApp::nimbSync, S::openUI},
    {"rackStartMachine", NimbSuiteApp::nimbRack, S::headlessFeature},
    {"rackStopMachine", NimbSuiteApp::nimbRack, S::headlessFeature},
    {"rackOpenConsole", NimbSuiteApp::nimbRack, S::openUI},
    {"seekRebuildIndex", NimbSuiteApp::nimbSeek, S::headlessFeature},
    {"seekOpenSearch", NimbSuiteApp::nimbSeek, S::openUI},
    {"seekOpenIndexSettings", NimbSuiteApp::nimbSeek, S::openUI},
    {"solenStartTaskSession", NimbSuiteApp::nimbSolen, S::overlayOrMiniUI},
    {"solenOpenMiniHUD", NimbSuiteApp::nimbSolen, S::overlayOrMiniUI},
    {"solenTogglePause", NimbSuiteApp::nimbSolen, S::headlessFeature},
    {"solenStopSession", NimbSuiteApp::nimbSolen, S::headlessFeature},
    {"solenAddFiveMinutes", NimbSuiteApp::nimbSolen, S::headlessFeature},
    {"solenCompleteSession", NimbSuiteApp::nimbSolen, S::headlessFeature},
    {"solenToggleHUD", NimbSuiteApp::nimbSolen, S::overlayOrMiniUI},
    {"solenToggleShield", NimbSuiteApp::nimbSolen, S::headlessFeature},
    {"solenToggleAmbient", NimbSuiteApp::nimbSolen, S::headlessFeature},
    {"solenUndockFromMardel", NimbSuiteApp::nimbSolen, S::headlessFeature},
    {"solenSyncProjectRules", NimbSuiteApp::nimbSolen, S::headlessFeature},
    {"mardelOpenQuickCapture", NimbSuiteApp::nimbMardel, S::openUI},
    {"mardelOpenMiniCompanion", NimbSuiteApp::nimbMardel, S::overlayOrMiniUI},
    {"mardelDockSolenHUD", NimbSuiteApp::nimbMardel, S::overlayOrMiniUI},
    {"mardelSelectTask", NimbSuiteApp::nimbMardel, S::openUI},
    {"mardelCompleteTask", NimbSuiteApp::nimbMardel, S::headlessFeature},
    {"mardelRefreshFromSolen", NimbSuiteApp::nimbMardel, S::headlessFeature},
    {"mardelOpenToday", NimbSuiteApp::nimbMardel, S::openUI},
};
// Catches a row that was added or dropped without its counterpart, but compares only the number of
// rows. Two swapped rows still compile, and each of the two kinds would then carry the other's
// name, carrier and style. A new kind therefore needs its enum value, its row at the same position
// and a matching count.
static_assert(std::size(kKinds) == NimbSuiteCommandKinds::count);

} // namespace

namespace NimbSuiteCommandKinds {

// The kind must be a declared enum value, as the index is not range-checked. The first row, index
// 0, gives "varroSmartOffload", and index 4 gives "varroOpenDiskLab".
QString rawValue(NimbSuiteCommandKind kind)
{
    return QString::fromLatin1(kKinds[int(kind)].rawValue);
}

// The inverse of rawValue, used when an envelope is decoded. The comparison is exact and
// case-sensitive, so "varroThawAll" gives the kind at index 2, while "varrothawall" or an empty
// text gives nothing.
std::optional<NimbSuiteCommandKind> fromRawValue(const QString &text)
{
    // A linear scan over a small table. The loop index doubles as the enum value, which again
    // relies on the rows following the declaration order.
    for (int i = 0; i < count; ++i) {
        if (text == QLatin1String(kKinds[i].rawValue))
            return NimbSuiteCommandKind(i);
    }
    // Left to the caller to treat as an error; envelope decoding reports it as an unknown command
    // kind.
    return std::nullopt;
}

// Returns a reference to one list that lives until the program ends, so callers may keep the
// reference and iterate over it without copying. The order is that of the table.
const QList<NimbSuiteCommandKind> &allCases()
{
    // The lambda runs on the first call only, and the language makes that initialisation
    // thread-safe. Later calls return the finished list.
    static const QList<NimbSuiteCommandKind> kinds = [] {
        QList<NimbSuiteCommandKind> out;
        // Casting every index from 0 to count - 1 is valid only while the enum values run without
        // gaps from zero.
        for (int i = 0; i < count; ++i)
            out.append(NimbSuiteCommandKind(i));
        return out;
    }();
    return kinds;
}

// The bus asks this for window kinds to decide about raising the target: only openUI may come to
// the front, so varroOpenDiskLab can be raised on request and varroToggleHUD cannot.
NimbSuiteCommandExecutionStyle executionStyle(NimbSuiteCommandKind kind)
{
    return kKinds[int(kind)].style;
}

// The first branch in both deliver() and execute(). True means that a tool is tried first and that
// a target which is not running is left closed; false covers both overlays and full windows, which
// may start the target when the request allows it.
bool isHeadlessFeature(NimbSuiteCommandKind kind)
{
    return executionStyle(kind) == NimbSuiteCommandExecutionStyle::headlessFeature;
}

// Gives the application a kind belongs to, by the same unchecked index as the other lookups;
// skarnKillAllFrozen, at index 7, gives nimbSkarn. It is a property of the kind alone and says
// nothing about whether that application is installed or running.
NimbSuiteApp carrier(NimbSuiteCommandKind kind)
{
    return kKinds[int(kind)].carrier;
}

} // namespace NimbSuiteCommandKinds
