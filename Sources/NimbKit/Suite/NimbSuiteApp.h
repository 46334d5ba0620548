#pragma once
// The suite's fifty sibling applications: their names, identifiers and symbols,
// how one is found on this computer and how it is brought to the user.
//
// Value queries (rawValue, bundleIdentifier, symbolName, cliBinaryNames) are pure
// functions over constant tables. The system queries ask anew on every call and
// cache nothing, so an application installed, removed, started or quit is seen by
// the next question:
// - installed: a desktop entry named after the bundle identifier
//   ("com.quenvaris.nimbvarro.desktop") in the user's applications folder
//   ($XDG_DATA_HOME/applications), else in the first system data folder that has
//   one ($XDG_DATA_DIRS, default /usr/local/share:/usr/share, + "/applications");
// - running: a connection on the D-Bus session bus owns the bundle identifier as
//   its name (compared without regard to letter case);
// - command-line tool: see cliExecutableURL.
//
// Threading: everything but launch() may be called from any thread; launch()
// belongs to the GUI thread. Errors: none are raised; a failed query answers
// "none" or false.

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// Declaration order is the order of allCases(); the positions of the seven
// applications the suite integration addresses by name are fixed.
enum class NimbSuiteApp : quint8 {
    nimbSkarn, // 0: process application
    nimbVarro, // 1: memory application
    nimbTelvo, // 2: system monitor
    nimbWarden,
    nimbAegis,
    nimbCipher,
    nimbSolen, // 6: focus application
    nimbMardel, // 7: task application
    nimbFolio,
    nimbDiem,
    nimbLedger,
    nimbSlate,
    nimbQuill,
    nimbClip,
    nimbStack,
    nimbPost,
    nimbChat,
    nimbMind,
    nimbSketch,
    nimbLanes,
    nimbShelf,
    nimbPaste,
    nimbLingo,
    nimbCode,
    nimbArchive,
    nimbLumen,
    nimbReel,
    nimbEcho,
    nimbCadra, // 28: music player
    nimbWave,
    nimbBrava, // 30: per-application audio mixer
    nimbCaption,
    nimbTune,
    nimbCast,
    nimbTV,
    nimbSentry,
    nimbVault,
    nimbVeil,
    nimbPatch,
    nimbRemote,
    nimbDisk,
    nimbCrate, // download manager
    nimbGlobe,
    nimbVolt,
    nimbThermo,
    nimbLaunch,
    nimbShell,
    nimbSync,
    nimbRack, // virtual machines
    nimbSeek,
};

namespace NimbSuiteApps {

inline constexpr int count = 50;

// "NimbVarro": the case name with its first letter upper-cased. Also the
// application's file and process name and its JSON form.
QString rawValue(NimbSuiteApp app);
// Exact, case-sensitive match of the whole text; nothing otherwise.
std::optional<NimbSuiteApp> fromRawValue(const QString &text);
const QList<NimbSuiteApp> &allCases();
// The raw value in lower case ("nimbvarro"), the form used in file and signal names.
QString lowerName(NimbSuiteApp app);
// "com.quenvaris." + the raw value in lower case; also its D-Bus name.
QString bundleIdentifier(NimbSuiteApp app);
// The application's symbol name; no two applications share one.
QString symbolName(NimbSuiteApp app);

// The command-line tool's file names to try, in order: "<lower>-cli", "<lower>";
// the virtual-machine application tries "<lower>" first; the download manager
// tries its short alias "nimbcr" before both.
QStringList cliBinaryNames(NimbSuiteApp app);

// The installed application's desktop entry (see the header comment), or none.
std::optional<QUrl> installedURL(NimbSuiteApp app);
bool isInstalled(NimbSuiteApp app);
// A session-bus connection owns the bundle identifier (any letter case).
bool isRunning(NimbSuiteApp app);

// The application's command-line tool, searched afresh on every call. Candidates,
// folders outermost and names innermost:
//  1. each absolute folder of `extraSearchDirectories`, in order;
//  2. when the application is installed and its desktop entry starts an absolute
//     program: that program's folder;
//  3. ~/.local/bin;
// the first executable file wins; otherwise NimbBinaryLocator for each name in
// turn (the main bundle's tools, the system folders and $PATH).
std::optional<QUrl> cliExecutableURL(NimbSuiteApp app, const QStringList &extraSearchDirectories = {});
bool isCLIAvailable(NimbSuiteApp app);

// Brings the application up: a running instance is asked to activate itself
// (org.freedesktop.Application.Activate on its bus name) and true is answered;
// otherwise the installed desktop entry's program is started (not awaited),
// answering whether it could be started; false when not installed. GUI thread.
bool launch(NimbSuiteApp app);
// Starts the installed desktop entry's program without looking for a running
// instance; false when not installed or the program cannot be started. The
// desktop decides where the new window appears.
bool startInstalled(NimbSuiteApp app);

// The program and arguments of a desktop entry's Exec line (field codes removed,
// quoting undone), or none when the file has no usable [Desktop Entry] Exec.
std::optional<QStringList> desktopEntryCommand(const QString &desktopFilePath);

} // namespace NimbSuiteApps
