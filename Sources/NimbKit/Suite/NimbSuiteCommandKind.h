#pragma once
// The 139 commands one suite application may send another, each with the way
// it is meant to run. A kind's raw value is its case name; kinds are declared in
// one contiguous block per application that carries them out (40 applications
// have commands, 10 have none), named by that application's word and the action
// ("varroSmartOffload"). Pure functions over one constant table; any thread.

#include "NimbSuiteApp.h"
#include "NimbSuiteCommandExecutionStyle.h"

#include <QList>
#include <QString>

#include <optional>

enum class NimbSuiteCommandKind : quint8 {
    varroSmartOffload,
    varroBalancedOffload,
    varroThawAll,
    varroFreezePID,
    varroOpenDiskLab,
    varroOpenAppFreezer,
    varroToggleHUD,
    skarnKillAllFrozen,
    skarnOpenCrosshair,
    skarnToggleQuickHUD,
    skarnKillProcessTree,
    skarnInspectPID,
    skarnOpenAnalytics24h,
    skarnOpenStartup,
    skarnOpenPorts,
    telvoToggleHUD,
    telvoOpenMemoryDisk,
    telvoOpenThermalsPower,
    telvoStartThermalBenchmark,
    wardenToggleFirewall,
    wardenBlockApp,
    wardenOpenRules,
    wardenShowConnections,
    aegisQuickScan,
    aegisScanPath,
    aegisOpenQuarantine,
    cipherEncryptFile,
    cipherDecryptFile,
    cipherOpenVault,
    folioOpenLibrary,
    folioNewDocument,
    folioExportAllPDF,
    diemTodayAgenda,
    diemSyncCalendars,
    diemOpenCalendar,
    diemShowMiniMonth,
    cadraTogglePlayPause,
    cadraNextTrack,
    cadraPreviousTrack,
    cadraSetVolume,
    echoToggleRecording,
    bravaToggleAppMute,
    bravaMuteAllActive,
    bravaUnmuteAll,
    ledgerMonthSummary,
    ledgerRunQuery,
    ledgerOpenBudget,
    clipCaptureScreen,
    clipToggleRecording,
    clipOpenLibrary,
    stackTidyDesktop,
    stackOpenStacks,
    postCheckMail,
    postSearchMail,
    postCompose,
    chatSendMessage,
    chatToggleDoNotDisturb,
    chatOpenConversations,
    mindSummarize,
    mindAsk,
    mindOpenChat,
    mindToggleQuickPanel,
    sketchExportPNG,
    sketchListCanvases,
    sketchNewCanvas,
    lanesAddCard,
    lanesArchiveDone,
    lanesOpenBoard,
    shelfImportBooks,
    shelfExportNotes,
    shelfOpenLibrary,
    pasteClearHistory,
    pasteCopyItem,
    pasteOpenHistory,
    codeOpenWorkspace,
    codeOpenProject,
    lumenOpenGallery,
    lumenOpenEditor,
    reelTranscode,
    reelRenderProject,
    reelOpenLibrary,
    waveOpenEditor,
    waveStartRecording,
    castStopAll,
    castOpenDevices,
    castOpenQueue,
    sentryRunAudit,
    sentryQueryEvents,
    sentryOpenDashboard,
    vaultLockAll,
    vaultOpenVault,
    vaultRevealItem,
    patchInstallUpdates,
    patchCheckUpdates,
    patchOpenUpdates,
    remoteOpenSessions,
    remoteShowToolbar,
    remoteDisconnectAll,
    diskCleanCaches,
    diskEjectVolume,
    diskOpenAnalyzer,
    crateAddDownload,
    crateTogglePause,
    crateOpenDownloads,
    voltToggleLowPower,
    voltBatteryReport,
    voltOpenBattery,
    thermoOpenSensors,
    thermoToggleFanBoost,
    shellRunScript,
    shellRunOnHost,
    shellOpenTerminal,
    syncPauseAll,
    syncOpenStatus,
    syncOpenConflicts,
    rackStartMachine,
    rackStopMachine,
    rackOpenConsole,
    seekRebuildIndex,
    seekOpenSearch,
    seekOpenIndexSettings,
    solenStartTaskSession,
    solenOpenMiniHUD,
    solenTogglePause,
    solenStopSession,
    solenAddFiveMinutes,
    solenCompleteSession,
    solenToggleHUD,
    solenToggleShield,
    solenToggleAmbient,
    solenUndockFromMardel,
    solenSyncProjectRules,
    mardelOpenQuickCapture,
    mardelOpenMiniCompanion,
    mardelDockSolenHUD,
    mardelSelectTask,
    mardelCompleteTask,
    mardelRefreshFromSolen,
    mardelOpenToday
};

namespace NimbSuiteCommandKinds {

inline constexpr int count = 139;

// The case name, exactly ("varroSmartOffload").
QString rawValue(NimbSuiteCommandKind kind);
// Exact, case-sensitive match of the whole text; nothing otherwise.
std::optional<NimbSuiteCommandKind> fromRawValue(const QString &text);
const QList<NimbSuiteCommandKind> &allCases();
NimbSuiteCommandExecutionStyle executionStyle(NimbSuiteCommandKind kind);
bool isHeadlessFeature(NimbSuiteCommandKind kind);
// The application whose block declares the kind (the one that carries it out).
NimbSuiteApp carrier(NimbSuiteCommandKind kind);

} // namespace NimbSuiteCommandKinds
