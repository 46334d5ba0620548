#pragma once
// The closed list of the suite's applications: 82 identities in a fixed order
// whose index ranges pick the emblem family (productivity 0-30, media 31-48,
// system and network 49-81). It answers which application this process is
// (current), which application a free-form name means (resolve) and the stable
// text id of each (rawValue, also its JSON form).
//
// Raw ids are lower-case ASCII letters and digits, already in the form that
// resolve() produces. Reading an identity from JSON is strict: a string that is
// no raw id fails the read; there is no default.
//
// Threading: pure functions over constant tables, any thread. current() reads
// the application's names and /proc/self/comm on every call; nothing is cached.

#include "NimbJson.h"

#include <QList>
#include <QString>

#include <optional>

enum class NimbAppIdentity {
    // Productivity (0-30).
    nimbMardel,
    nimbSolen,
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
    nimbRoster,
    nimbLanes,
    nimbShelf,
    nimbTally,
    nimbLens,
    nimbStreak,
    nimbPaste,
    nimbLingo,
    nimbPage,
    nimbOutline,
    nimbSign,
    nimbGoal,
    nimbReceipt,
    nimbGantt,
    nimbCode,
    nimbBoard,
    nimbTag,
    nimbArchive,
    // Media (31-48).
    nimbCadra,
    nimbBrava,
    nimbLumen,
    nimbReel,
    nimbEcho,
    nimbWave,
    nimbIris,
    nimbGlow,
    nimbFrame,
    nimbCaption,
    nimbTune,
    nimbVinyl,
    nimbClapper,
    nimbBeat,
    nimbVolume,
    nimbAlbum,
    nimbCast,
    nimbTV,
    // System and network (49-81).
    nimbSkarn,
    nimbVarro,
    nimbTelvo,
    nimbWarden,
    nimbAegis,
    nimbCipher,
    nimbSentry,
    nimbVault,
    nimbVeil,
    nimbPatch,
    nimbRemote,
    nimbDisk,
    nimbCrate,
    nimbGlobe,
    nimbAir,
    nimbPlug,
    nimbNimbus,
    nimbVolt,
    nimbThermo,
    nimbGauge,
    nimbLaunch,
    nimbKey,
    nimbShell,
    nimbSync,
    nimbRack,
    nimbHub,
    nimbSeek,
    nimbFolder,
    nimbBin,
    nimbPanes,
    nimbAgentBrowser,
    nimbRadar,
    nimbToggle,

    // The agent browser under its short name.
    agentBrowser = nimbAgentBrowser,
};

namespace NimbAppIdentities {

inline constexpr int count = 82;
inline constexpr int productivityFirst = 0;
inline constexpr int productivityLast = 30;
inline constexpr int mediaFirst = 31;
inline constexpr int mediaLast = 48;
inline constexpr int systemNetFirst = 49;
inline constexpr int systemNetLast = 81;

// Position in the declaration order (0 ... 81).
inline int index(NimbAppIdentity app)
{
    return int(app);
}

// "nimbtv" for nimbTV: the case name in lower case. Also the identity's id.
QString rawValue(NimbAppIdentity app);
// Exact, case-sensitive match of the whole text against the 82 raw ids; no
// normalising ("NimbTV" gives nothing).
std::optional<NimbAppIdentity> fromRawValue(const QString &raw);
// The 82 identities in declaration order; the same list on every call.
const QList<NimbAppIdentity> &allCases();

// The application a name, display name, desktop or bundle identifier or
// process name means: its last non-empty "."-separated component (the whole
// text when there is none), lower-cased, keeping only letters, marks and
// digits; then a few alias keys, then the raw ids.
std::optional<NimbAppIdentity> resolve(const QString &name);

// This process's identity: the desktop file name, the display name, the
// application name and /proc/self/comm, in that order, through resolve(); the
// first that names an identity decides.
std::optional<NimbAppIdentity> current();
// The same steps over the four given texts.
std::optional<NimbAppIdentity> current(const QString &desktopFileName, const QString &displayName,
    const QString &applicationName, const QString &processName);

// The JSON form: the raw id as a string value.
inline QJsonValue toJson(NimbAppIdentity app)
{
    return rawValue(app);
}

} // namespace NimbAppIdentities

// Strict reading through NimbJson::Reader: a string that is a raw id, else a
// failed read.
template <> struct NimbJson::Value<NimbAppIdentity>
{
    static std::optional<NimbAppIdentity> read(const QJsonValue &v)
    {
        return v.isString() ? NimbAppIdentities::fromRawValue(v.toString()) : std::nullopt;
    }
    static constexpr const char *name = "suite application id";
};
