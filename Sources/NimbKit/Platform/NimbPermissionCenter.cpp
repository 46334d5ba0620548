/*
 * Answers permission questions with fixed Linux results, sorts paths into protected areas by their
 * text alone, and records which prompts were shown. Both path functions first normalise their
 * input and then compare whole path components through isAtOrInside(), sharing one list of Library
 * subfolders. The ledger is independent of them: each call takes its lock, reads the whole map
 * from the settings and, for a change, writes the whole map back. No copy is kept between calls.
 */
#include "NimbPermissionCenter.h"

#include "NimbPaths.h"

#include <QDesktopServices>
#include <QFileInfo>

#include <array>
#include <cmath>

namespace {

// Subfolders of ~/Library whose mere listing makes the other platform ask the user
// for consent. Order matters only for reading.
const std::array<QLatin1String, 20> tccTrapLibrarySubpaths = {
    QLatin1String("Accounts"),
    QLatin1String("Application Support/AddressBook"),
    QLatin1String("Application Support/CallHistoryDB"),
    QLatin1String("Application Support/MobileSync"),
    QLatin1String("Application Support/com.apple.TCC"),
    QLatin1String("Biome"),
    QLatin1String("Calendars"),
    QLatin1String("CloudStorage"),
    QLatin1String("Contacts"),
    QLatin1String("Containers"),
    QLatin1String("Cookies"),
    QLatin1String("Group Containers"),
    QLatin1String("HomeKit"),
    QLatin1String("Mail"),
    QLatin1String("Messages"),
    QLatin1String("Mobile Documents"),
    QLatin1String("PersonalizationPortrait"),
    QLatin1String("Reminders"),
    QLatin1String("Safari"),
    QLatin1String("Suggestions"),
};

// P equals F, or lies below it. Below the root folder means any other absolute path.
bool isAtOrInside(const QString &path, const QString &folder)
{
    if (path == folder)
        return true;
    // The general test below would look for a slash at index 1, where "/home" has an "h", so the
    // root folder needs its own rule.
    if (folder == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    // The character after the prefix must be a slash: "/home/u/Desktop2" starts with
    // "/home/u/Desktop" but has a "2" there, so it is outside. Neither argument may end in a
    // slash, apart from the root folder.
    return path.size() > folder.size() && path.startsWith(folder) && path.at(folder.size()) == QLatin1Char('/');
}

bool isStrictlyInside(const QString &path, const QString &folder)
{
    return path != folder && isAtOrInside(path, folder);
}

// Expects a lower-case path. "/p/a.photoslibrary/db" matches through ".photoslibrary/", while
// "/p/a.photoslibrary-old" matches neither test.
bool isPackageOrInside(const QString &lowerPath, QLatin1String extension)
{
    return lowerPath.endsWith(extension) || lowerPath.contains(extension + QLatin1Char('/'));
}

// Indexed by NimbSystemPermissionKind::Code, so the order must follow that enum; a new case needs
// its name at the same position. allCases() and fromRawValue() turn positions back into codes.
constexpr std::array<const char *, 9> permissionNames = {
    "accessibility", "screenRecording", "systemAudio", "fullDiskAccess", "filesAndFolders",
    "automation",    "camera",          "microphone",  "localNetwork",
};

// Indexed by NimbProtectedFolderCategory::Code under the same rule of equal order.
constexpr std::array<const char *, 8> folderCategoryNames = {
    "desktop", "documents", "downloads", "removableVolume", "networkVolume", "libraryAppData", "photosLibrary",
    "mediaLibrary",
};

} // namespace

QString NimbSystemPermissionKind::rawValue() const
{
    // The code is used as an index without a range check, so it must be one of the declared cases.
    return QLatin1String(permissionNames[m_code]);
}

std::optional<QUrl> NimbSystemPermissionKind::settingsURL() const
{
    return std::nullopt;
}

const QList<NimbSystemPermissionKind> &NimbSystemPermissionKind::allCases()
{
    // Built on first use; the language makes that initialisation thread-safe, and the returned
    // reference stays valid from then on.
    static const QList<NimbSystemPermissionKind> cases = [] {
        QList<NimbSystemPermissionKind> list;
        for (size_t i = 0; i < permissionNames.size(); ++i)
            list.append(NimbSystemPermissionKind(Code(i)));
        return list;
    }();
    return cases;
}

std::optional<NimbSystemPermissionKind> NimbSystemPermissionKind::fromRawValue(const QString &rawValue)
{
    for (size_t i = 0; i < permissionNames.size(); ++i) {
        if (rawValue == QLatin1String(permissionNames[i]))
            return NimbSystemPermissionKind(Code(i));
    }
    return std::nullopt;
}

QString NimbProtectedFolderCategory::rawValue() const
{
    return QLatin1String(folderCategoryNames[m_code]);
}

std::optional<NimbProtectedFolderCategory> NimbProtectedFolderCategory::fromRawValue(const QString &rawValue)
{
    for (size_t i = 0; i < folderCategoryNames.size(); ++i) {
        if (rawValue == QLatin1String(folderCategoryNames[i]))
            return NimbProtectedFolderCategory(Code(i));
    }
    return std::nullopt;
}

QString NimbCodeSignatureStatus::requirementSummary() const
{
    switch (kind) {
    case Kind::stableCertificate:
    case Kind::adHocCDHash:
        return requirement;
    case Kind::unsignedCode:
        return QStringLiteral("unsigned");
    case Kind::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

namespace NimbPermissionCenter {

bool isAccessibilityGranted(bool)
{
    return true;
}

bool isScreenRecordingGranted()
{
    return true;
}

bool isFullDiskAccessGranted(const QString &, bool)
{
    return true;
}

NimbCodeSignatureStatus codeSignatureStatus(const QUrl &location)
{
    // exists() follows links, so a link whose target is gone counts as unknown.
    if (!location.isLocalFile() || !QFileInfo::exists(location.toLocalFile()))
        return NimbCodeSignatureStatus::unknown();
    return NimbCodeSignatureStatus::unsignedCode();
}

NimbCodeSignatureStatus classifyRequirementText(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return NimbCodeSignatureStatus::unknown();
    const QString lower = trimmed.toLower();
    // Certificate markers are tested first, so a text that also holds "cdhash" is still stable.
    // The lower-case copy serves only the search; the result keeps the original case.
    if (lower.contains(QLatin1String("certificate root")) || lower.contains(QLatin1String("certificate leaf"))
        || lower.contains(QLatin1String("anchor apple")))
        return NimbCodeSignatureStatus::stableCertificate(trimmed);
    if (lower.contains(QLatin1String("cdhash")))
        return NimbCodeSignatureStatus::adHocCDHash(trimmed);
    return NimbCodeSignatureStatus::unknown();
}

QString normalizedPath(const QString &path)
{
    QString normalized = NimbPaths::standardizedPath(path);
    // The length test keeps the root folder "/" from becoming an empty string.
    if (normalized.size() >= 2 && normalized.endsWith(QLatin1Char('/')))
        normalized.chop(1);
    return normalized;
}

// The first match wins, from package types through the home folders to Library. removableVolume
// and networkVolume are never returned, because path text alone does not select them here.
std::optional<NimbProtectedFolderCategory> classifyProtectedFolder(const QString &path, const QString &homeDirectory)
{
    const QString p = normalizedPath(path);
    const QString lower = p.toLower();
    const QString home = normalizedPath(homeDirectory);

    // Packages come before folders: "/home/u/Documents/a.photoslibrary/db" is photosLibrary, not
    // documents. Extensions match in any case, whereas the folder names below are case-sensitive.
    if (isPackageOrInside(lower, QLatin1String(".photoslibrary")))
        return NimbProtectedFolderCategory::photosLibrary;
    if (isPackageOrInside(lower, QLatin1String(".musiclibrary")) || isPackageOrInside(lower, QLatin1String(".tvlibrary")))
        return NimbProtectedFolderCategory::mediaLibrary;

    if (isAtOrInside(p, home + QLatin1String("/Desktop")))
        return NimbProtectedFolderCategory::desktop;
    if (isAtOrInside(p, home + QLatin1String("/Documents")))
        return NimbProtectedFolderCategory::documents;
    if (isAtOrInside(p, home + QLatin1String("/Downloads")))
        return NimbProtectedFolderCategory::downloads;

    const QString library = home + QLatin1String("/Library");
    // Other places under Library, such as "Library/Fonts", match no entry of the list and stay
    // unclassified.
    if (isAtOrInside(p, library)) {
        for (QLatin1String sub : tccTrapLibrarySubpaths) {
            if (isAtOrInside(p, library + QLatin1Char('/') + sub))
                return NimbProtectedFolderCategory::libraryAppData;
        }
    }
    return std::nullopt;
}

// An ordered list of rules: the early ones let a folder through, the later ones leave it out, and
// what no rule matches is scanned. Moving a skip rule above the root checks could block the very
// folder the user chose.
bool shouldSkipSubdirectoryToAvoidTCCPrompts(const QString &path, const QString &explicitRootPath,
                                             bool hasFullDiskAccess, const QString &homeDirectory)
{
    if (hasFullDiskAccess)
        return false;
    const QString p = normalizedPath(path);
    const QString root = normalizedPath(explicitRootPath);
    const QString home = normalizedPath(homeDirectory);
    const QString library = home + QLatin1String("/Library");

    // A root chosen explicitly is scanned even when it is itself a protected folder.
    if (p == root)
        return false;
    if (isStrictlyInside(root, p))
        return false; // an ancestor of the root: the scan has to pass through it

    const QString lower = p.toLower();
    // Only the package folder itself is tested, not what lies inside. Once it is skipped a scanner
    // does not get further down, and a scan started at the package can still enter its subfolders.
    if (lower.endsWith(QLatin1String(".photoslibrary")) || lower.endsWith(QLatin1String(".musiclibrary"))
        || lower.endsWith(QLatin1String(".tvlibrary")))
        return true;

    // A scan from outside leaves out Library as a whole; the list of subfolders below matters for
    // scans that start within it.
    if (!isAtOrInside(root, library) && p == library)
        return true;

    // Applies when the scan starts at the home folder or above it, for example at "/home" or "/".
    if (root == home || isStrictlyInside(home, root)) {
        for (const char *name : {"/Desktop", "/Documents", "/Downloads", "/.Trash"}) {
            if (p == home + QLatin1String(name))
                return true;
        }
    }

    // With "/home/u/Library" as root, "Mail" is skipped and "Fonts" is scanned. "Application
    // Support" is entered too, and only its listed subfolders, such as "AddressBook", are left
    // out.
    if (isAtOrInside(p, library)) {
        for (QLatin1String sub : tccTrapLibrarySubpaths) {
            const QString trap = library + QLatin1Char('/') + sub;
            if (p == trap && !isAtOrInside(root, trap))
                return true;
        }
    }
    return false;
}

void openSystemSettings(NimbSystemPermissionKind kind)
{
    // settingsURL() is absent on Linux, so there is nothing to open; the request's
    // own result would be ignored anyway.
    if (const auto url = kind.settingsURL())
        QDesktopServices::openUrl(*url);
}

} // namespace NimbPermissionCenter

// Takes ownership of the settings object, which must not be null: the methods use it without a
// check.
NimbPermissionPromptLedger::NimbPermissionPromptLedger(QString storageKey, std::unique_ptr<QSettings> defaults)
    : m_storageKey(std::move(storageKey))
    , m_defaults(std::move(defaults))
{
}

// The caller must hold m_lock. The mutex is not recursive, so locking here again would hang.
NimbPermissionPromptLedger::Ledger NimbPermissionPromptLedger::readLocked() const
{
    const QVariant stored = m_defaults->value(m_storageKey);
    if (stored.typeId() != QMetaType::QVariantMap)
        return {};
    const QVariantMap variants = stored.toMap();
    Ledger ledger;
    for (auto it = variants.cbegin(); it != variants.cend(); ++it) {
        switch (it->typeId()) {
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            break;
        default:
            return {}; // one value that is not a number spoils the whole ledger
        }
        const double seconds = it->toDouble();
        // Infinity or NaN could not be turned into a moment by promptedAt().
        if (!std::isfinite(seconds))
            return {};
        ledger.insert(it.key(), seconds);
    }
    return ledger;
}

// The caller must hold m_lock. The map replaces the stored value as a whole, and sync() writes it
// out at once instead of at some later moment.
void NimbPermissionPromptLedger::writeLocked(const Ledger &ledger)
{
    QVariantMap variants;
    for (auto it = ledger.cbegin(); it != ledger.cend(); ++it)
        variants.insert(it.key(), it.value());
    m_defaults->setValue(m_storageKey, variants);
    m_defaults->sync();
}

bool NimbPermissionPromptLedger::hasPrompted(const QString &key) const
{
    std::lock_guard guard(m_lock);
    return readLocked().contains(key);
}

std::optional<QDateTime> NimbPermissionPromptLedger::promptedAt(const QString &key) const
{
    std::lock_guard guard(m_lock);
    const Ledger ledger = readLocked();
    const auto it = ledger.constFind(key);
    if (it == ledger.constEnd())
        return std::nullopt;
    // Rounds instead of cutting off: a fraction such as .123 has no exact double, and truncation
    // could lose a millisecond.
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(*it * 1000.0)), Qt::UTC);
}

void NimbPermissionPromptLedger::markPrompted(const QString &key, const QDateTime &at)
{
    std::lock_guard guard(m_lock);
    // A spoiled ledger reads as empty, so the write below replaces it with a map of this one key.
    Ledger ledger = readLocked();
    // Milliseconds become fractional seconds: 1500 is stored as 1.5.
    ledger.insert(key, double(at.toMSecsSinceEpoch()) / 1000.0);
    writeLocked(ledger);
}

// Test and record happen under one lock, so of two threads claiming the same key through this
// object only one gets true. Calling hasPrompted() and then markPrompted() would leave a gap in
// which both could pass.
bool NimbPermissionPromptLedger::claimOneTimePrompt(const QString &key, const QDateTime &at)
{
    std::lock_guard guard(m_lock);
    Ledger ledger = readLocked();
    if (ledger.contains(key))
        return false;
    ledger.insert(key, double(at.toMSecsSinceEpoch()) / 1000.0);
    writeLocked(ledger);
    return true;
}

void NimbPermissionPromptLedger::reset(const QString &key)
{
    std::lock_guard guard(m_lock);
    Ledger ledger = readLocked();
    // Removing an absent key is harmless; the ledger is then written back with the same content.
    ledger.remove(key);
    writeLocked(ledger);
}

void NimbPermissionPromptLedger::resetAll()
{
    std::lock_guard guard(m_lock);
    // Drops the settings key itself instead of storing an empty map, which also clears a value
    // that readLocked() rejects.
    m_defaults->remove(m_storageKey);
    m_defaults->sync();
}
