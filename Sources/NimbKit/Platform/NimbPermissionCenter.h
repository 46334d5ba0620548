#pragma once
// Living with privacy controls: the permission kinds the suite deals with, code
// signature identities, the classification of paths that privacy controls
// protect, the folders a file scanner leaves out so that the user is not flooded
// with consent prompts, and a ledger of prompts already shown.
//
// Linux has no per-application privacy database for accessibility, screen
// recording or full disk access, so those checks report granted; it has no code
// signatures, so an existing file is reported unsigned; and it has no settings
// URL scheme, so settingsURL() is always absent and openSystemSettings() does
// nothing. The path classifiers are pure string functions: they apply to any home
// folder and any path text, and are used when scanning folders that were copied
// from, or mounted from, a system that has those controls.
//
// Threading: everything here may be called from any thread. The ledger's lock
// makes each check-and-record atomic within one ledger object.

#include <QDateTime>
#include <QList>
#include <QSettings>
#include <QString>
#include <QUrl>

#include <memory>
#include <mutex>
#include <optional>

class NimbSystemPermissionKind
{
public:
    // Declaration order is the order of allCases().
    enum Code : quint8 {
        accessibility,
        screenRecording,
        systemAudio,
        fullDiskAccess,
        filesAndFolders,
        automation,
        camera,
        microphone,
        localNetwork,
    };

    constexpr NimbSystemPermissionKind(Code code) : m_code(code) {}
    constexpr Code code() const { return m_code; }
    friend constexpr bool operator==(NimbSystemPermissionKind, NimbSystemPermissionKind) = default;

    // The case name ("fullDiskAccess"); also the kind's id.
    QString rawValue() const;
    QString id() const { return rawValue(); }
    // The desktop's settings page for the permission: none on Linux.
    std::optional<QUrl> settingsURL() const;

    static const QList<NimbSystemPermissionKind> &allCases();
    // Exact, case-sensitive.
    static std::optional<NimbSystemPermissionKind> fromRawValue(const QString &rawValue);

private:
    Code m_code;
};

class NimbProtectedFolderCategory
{
public:
    enum Code : quint8 {
        desktop,
        documents,
        downloads,
        removableVolume,
        networkVolume,
        libraryAppData,
        photosLibrary,
        mediaLibrary,
    };

    constexpr NimbProtectedFolderCategory(Code code) : m_code(code) {}
    constexpr Code code() const { return m_code; }
    friend constexpr bool operator==(NimbProtectedFolderCategory, NimbProtectedFolderCategory) = default;

    QString rawValue() const;
    // Exact, case-sensitive.
    static std::optional<NimbProtectedFolderCategory> fromRawValue(const QString &rawValue);

private:
    Code m_code;
};

struct NimbCodeSignatureStatus
{
    enum class Kind {
        stableCertificate, // identity anchored in a certificate: survives rebuilds
        adHocCDHash,       // identity is the hash of this very build
        unsignedCode,
        unknown,
    };

    Kind kind = Kind::unknown;
    QString requirement; // the designated requirement text; empty for the last two kinds

    static NimbCodeSignatureStatus stableCertificate(QString requirement) { return {Kind::stableCertificate, std::move(requirement)}; }
    static NimbCodeSignatureStatus adHocCDHash(QString requirement) { return {Kind::adHocCDHash, std::move(requirement)}; }
    static NimbCodeSignatureStatus unsignedCode() { return {Kind::unsignedCode, {}}; }
    static NimbCodeSignatureStatus unknown() { return {Kind::unknown, {}}; }

    bool isStableForTCC() const { return kind == Kind::stableCertificate; }
    // The requirement text, or "unsigned" / "unknown".
    QString requirementSummary() const;
    friend bool operator==(const NimbCodeSignatureStatus &, const NimbCodeSignatureStatus &) = default;
};

namespace NimbPermissionCenter {

// No Linux counterpart: always true, and never prompts.
bool isAccessibilityGranted(bool prompt);
// No Linux counterpart: always true.
bool isScreenRecordingGranted();
// No Linux counterpart: always true.
bool isFullDiskAccessGranted(const QString &homeDirectory, bool includeSystemTCCProbe);

// Linux binaries carry no code signature: unsignedCode for an existing file or
// folder, unknown for anything else.
NimbCodeSignatureStatus codeSignatureStatus(const QUrl &location);
// Classifies a designated-requirement text: certificate markers ("certificate
// root", "certificate leaf", "anchor apple") give stableCertificate, else a
// "cdhash" clause gives adHocCDHash, else unknown; any case; trimmed text kept.
NimbCodeSignatureStatus classifyRequirementText(const QString &text);

// The path form every classifier works on: tilde expanded, made absolute, "."
// and ".." resolved, no trailing separator.
QString normalizedPath(const QString &path);

// Which protected area a path lies in, or none.
std::optional<NimbProtectedFolderCategory> classifyProtectedFolder(const QString &path,
                                                                   const QString &homeDirectory);

// Whether a scanner that meets the subfolder while scanning explicitRootPath
// leaves it out, so that the scan triggers no consent prompt.
bool shouldSkipSubdirectoryToAvoidTCCPrompts(const QString &path, const QString &explicitRootPath,
                                             bool hasFullDiskAccess, const QString &homeDirectory);

// Opens the desktop's settings page of the permission: there is none on Linux,
// so this does nothing.
void openSystemSettings(NimbSystemPermissionKind kind);

} // namespace NimbPermissionCenter

// Remembers which prompts were shown, so that one-time prompts appear once. The
// ledger is a map prompt key -> seconds since 1970-01-01 UTC (a double) under
// one key of a user-defaults store; a stored value that is not such a map reads
// as empty. Any thread; owns its QSettings object.
class NimbPermissionPromptLedger
{
public:
    NimbPermissionPromptLedger(QString storageKey, std::unique_ptr<QSettings> defaults);
    NimbPermissionPromptLedger(const NimbPermissionPromptLedger &) = delete;
    NimbPermissionPromptLedger &operator=(const NimbPermissionPromptLedger &) = delete;

    bool hasPrompted(const QString &key) const;
    // The moment recorded for the key.
    std::optional<QDateTime> promptedAt(const QString &key) const;
    // Records the moment, replacing an earlier one.
    void markPrompted(const QString &key, const QDateTime &at = QDateTime::currentDateTimeUtc());
    // True, recording the moment, when the key was not recorded yet; else false
    // and nothing changes. Show the prompt only on true.
    bool claimOneTimePrompt(const QString &key, const QDateTime &at = QDateTime::currentDateTimeUtc());
    void reset(const QString &key);
    // Removes the whole ledger.
    void resetAll();

private:
    using Ledger = QMap<QString, double>;
    Ledger readLocked() const;
    void writeLocked(const Ledger &ledger);

    const QString m_storageKey;
    std::unique_ptr<QSettings> m_defaults;
    mutable std::mutex m_lock;
};
