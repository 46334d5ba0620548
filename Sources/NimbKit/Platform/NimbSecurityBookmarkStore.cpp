/*
 * Keeps records of files and folders in a settings map, finds the items again after a rename
 * within their folder, and counts which are in use. Saving stores path, device and inode;
 * resolving compares them with the disk and renews a record that no longer fits. Each store lists
 * its open locations in m_activeScopedURLs, while NimbScopedAccess counts them for the whole
 * process. Disk lookups and calls to NimbScopedAccess happen outside m_lock, so the two locks are
 * never held together.
 */
#include "NimbSecurityBookmarkStore.h"

#include "NimbJson.h"
#include "NimbPaths.h"
#include "NimbText.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QJsonDocument>

#include <algorithm>
#include <cerrno>

#include <sys/stat.h>

namespace {

// Record bytes: this header line, then a compact JSON object
// {"path": absolute path, "device": decimal text, "inode": decimal text}.
// Device and inode numbers are text because they may exceed a double's precision.
constexpr char recordHeader[] = "nimb-bookmark/1\n";
// Limits the whole record including its header line; decodeRecord() rejects anything longer before
// parsing it.
constexpr qsizetype maximumRecordSize = 64 * 1024;
// A renamed item is looked for among this many entries of its old folder at most.
constexpr int maximumSiblingScan = 4096;

// An inode number is unique only within one file system, so both numbers are needed to recognise
// an item.
struct Identity
{
    quint64 device = 0;
    quint64 inode = 0;
    friend bool operator==(const Identity &, const Identity &) = default;
};

struct Record
{
    QString path;
    Identity identity;
};

// stat() follows links, so a link has the identity of its target, and a dangling link has none.
// errorNumber is written only on failure.
std::optional<Identity> identityOf(const QString &path, int *errorNumber = nullptr)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        if (errorNumber)
            *errorNumber = errno;
        return std::nullopt;
    }
    return Identity{quint64(info.st_dev), quint64(info.st_ino)};
}

QByteArray encodeRecord(const Record &record)
{
    const QJsonObject object{
        {QStringLiteral("path"), record.path},
        {QStringLiteral("device"), QString::number(record.identity.device)},
        {QStringLiteral("inode"), QString::number(record.identity.inode)},
    };
    return QByteArray(recordHeader) + QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<Record> decodeRecord(const QByteArray &bytes)
{
    if (bytes.size() > maximumRecordSize || !bytes.startsWith(recordHeader))
        return std::nullopt;
    // sizeof counts the terminating zero: 17 bytes for a header of 16 characters, hence the 1
    // taken off.
    const auto object = NimbJson::parseObject(bytes.mid(qsizetype(sizeof(recordHeader) - 1)));
    if (!object)
        return std::nullopt;
    NimbJson::Reader reader(*object);
    const auto path = reader.required<QString>(QStringLiteral("path"));
    const auto device = reader.required<QString>(QStringLiteral("device"));
    const auto inode = reader.required<QString>(QStringLiteral("inode"));
    // ok() is tested before the values are dereferenced; a field that is absent has none. A
    // relative path is refused because it would depend on the working directory.
    if (!reader.ok() || !QDir::isAbsolutePath(*path))
        return std::nullopt;
    bool deviceOk = false;
    bool inodeOk = false;
    Record record{*path, {device->toULongLong(&deviceOk), inode->toULongLong(&inodeOk)}};
    // The whole text must be a number: "12x" fails instead of being read as 12.
    if (!deviceOk || !inodeOk)
        return std::nullopt;
    return record;
}

// Makes the record of a local item; the error when there is none to make.
std::optional<QByteArray> createRecord(const QUrl &location, NimbBookmarkError *error)
{
    const auto fail = [&](NimbBookmarkError::Code code, const QString &path) -> std::optional<QByteArray> {
        if (error)
            *error = NimbBookmarkError{code, path};
        return std::nullopt;
    };
    if (!location.isLocalFile())
        return fail(NimbBookmarkError::Code::notAFileLocation, location.toDisplayString());
    // The same form that saveBookmark() uses as the map key, so the stored path and its key agree.
    const QString path = NimbSecurityBookmarkStore::pathKey(location);
    int errorNumber = 0;
    const auto identity = identityOf(path, &errorNumber);
    if (!identity) {
        // ENOTDIR means that a parent in the path is not a folder, so the item cannot exist. Other
        // errors, such as a lack of permission, say nothing about its existence.
        const bool missing = errorNumber == ENOENT || errorNumber == ENOTDIR;
        return fail(missing ? NimbBookmarkError::Code::itemNotFound : NimbBookmarkError::Code::unreadable, path);
    }
    return encodeRecord(Record{path, *identity});
}

// Looks for the item among the entries of its old folder: a rename in place keeps
// the inode. Bounded, so a huge folder costs little.
std::optional<QString> findRenamed(const Record &record)
{
    const QString folder = QFileInfo(record.path).path();
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (int scanned = 0; it.hasNext() && scanned < maximumSiblingScan; ++scanned) {
        const QString candidate = it.next();
        // An entry that cannot be read yields no identity and so never matches. A hard link to the
        // same file matches as well, and the first hit is returned.
        if (identityOf(candidate) == record.identity)
            return candidate;
    }
    return std::nullopt;
}

// Empty for a location that is not a local file; start() and stop() treat that as nothing to do.
QString localKey(const QUrl &location)
{
    return location.isLocalFile() ? NimbSecurityBookmarkStore::pathKey(location) : QString();
}

// Guards the counts below, which are shared by all stores in the process. A path has an entry only
// while its count is above zero.
std::mutex g_accessLock;
QHash<QString, int> g_openAccesses;

} // namespace

namespace NimbScopedAccess {

bool start(const QUrl &location)
{
    const QString key = localKey(location);
    // The item must exist when access starts. The disk is asked before the lock is taken, so a
    // slow file system does not hold up other threads.
    if (key.isEmpty() || !identityOf(key))
        return false;
    std::lock_guard guard(g_accessLock);
    ++g_openAccesses[key];
    return true;
}

// Existence is not checked here, so access to an item deleted meanwhile can still be closed. A
// stop without a matching start changes nothing.
void stop(const QUrl &location)
{
    const QString key = localKey(location);
    if (key.isEmpty())
        return;
    std::lock_guard guard(g_accessLock);
    const auto it = g_openAccesses.find(key);
    if (it == g_openAccesses.end())
        return;
    // After two starts the count goes 2, 1, 0, and the entry disappears with the second stop.
    if (--*it <= 0)
        g_openAccesses.erase(it);
}

int openCount(const QUrl &location)
{
    const QString key = localKey(location);
    std::lock_guard guard(g_accessLock);
    // value() does not insert a missing key, so asking leaves the table unchanged.
    return g_openAccesses.value(key, 0);
}

} // namespace NimbScopedAccess

QString NimbBookmarkError::description(NimbLanguage language) const
{
    switch (code) {
    case Code::notAFileLocation:
        return nimbText(QStringLiteral("“%1” is not a file location."),
                        QStringLiteral("“%1” bir dosya konumu değil."), language)
            .arg(path);
    case Code::itemNotFound:
        return nimbText(QStringLiteral("No file or folder exists at “%1”."),
                        QStringLiteral("“%1” konumunda dosya ya da klasör yok."), language)
            .arg(path);
    case Code::unreadable:
        // Shares the text after the switch, which also serves as the fallback for a code outside
        // the enum.
        break;
    }
    return nimbText(QStringLiteral("The item at “%1” cannot be read."),
                    QStringLiteral("“%1” konumundaki öğe okunamıyor."), language)
        .arg(path);
}

QString NimbBookmarkError::description() const
{
    return description(NimbLanguage::current());
}

// Takes over the settings object, which must not be null, as reading and writing use it unchecked.
NimbSecurityBookmarkStore::NimbSecurityBookmarkStore(QString storageKey, std::unique_ptr<QSettings> defaults)
    : m_storageKey(std::move(storageKey))
    , m_defaults(std::move(defaults))
{
}

QString NimbSecurityBookmarkStore::pathKey(const QString &path)
{
    return NimbPaths::standardizedPath(path);
}

QString NimbSecurityBookmarkStore::pathKey(const QUrl &location)
{
    if (location.isLocalFile())
        return NimbPaths::standardizedPath(location.toLocalFile());
    // Only the path part of a non-local location is used; scheme and host do not enter the key.
    return QDir::cleanPath(location.path());
}

// The caller must hold m_lock. A missing value or one that is not a map reads as empty.
NimbSecurityBookmarkStore::StoredMap NimbSecurityBookmarkStore::readMapLocked() const
{
    const QVariant stored = m_defaults->value(m_storageKey);
    if (stored.typeId() != QMetaType::QVariantMap)
        return {};
    const QVariantMap variants = stored.toMap();
    StoredMap map;
    for (auto it = variants.cbegin(); it != variants.cend(); ++it) {
        if (it->typeId() != QMetaType::QByteArray)
            return {}; // one foreign value spoils the whole map
        map.insert(it.key(), it->toByteArray());
    }
    return map;
}

// The caller must hold m_lock. All records form one settings value, so changing one entry means
// writing the map from readMapLocked() back in full.
void NimbSecurityBookmarkStore::writeMapLocked(const StoredMap &map)
{
    QVariantMap variants;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        variants.insert(it.key(), it.value());
    m_defaults->setValue(m_storageKey, variants);
    m_defaults->sync();
}

// Reading, changing and writing stay under one lock; otherwise two saves at the same time could
// each write a map that lacks the other's entry.
void NimbSecurityBookmarkStore::storeRecord(const QString &key, const QByteArray &bytes)
{
    std::lock_guard guard(m_lock);
    StoredMap map = readMapLocked();
    map.insert(key, bytes);
    writeMapLocked(map);
}

bool NimbSecurityBookmarkStore::saveBookmark(const QUrl &location, NimbBookmarkError *error)
{
    // Runs without the lock because it goes to the disk. On failure the stored map is not touched,
    // and an earlier record for the path remains.
    const auto bytes = createRecord(location, error);
    if (!bytes)
        return false;
    storeRecord(pathKey(location), *bytes);
    return true;
}

bool NimbSecurityBookmarkStore::hasBookmark(const QString &path) const
{
    const QString key = pathKey(path);
    std::lock_guard guard(m_lock);
    return readMapLocked().contains(key);
}

QStringList NimbSecurityBookmarkStore::savedPaths() const
{
    std::lock_guard guard(m_lock);
    return readMapLocked().keys(); // QMap keeps its keys in ascending order
}

// Must be called without m_lock held, since storeRecord() takes it when a record is renewed. For a
// record of "/d/a.txt" that was renamed to "/d/b.txt", the result is "/d/b.txt", and a record is
// added under that key. If "/d/a.txt" is now a different file, the path is kept and its record is
// renewed.
std::optional<QUrl> NimbSecurityBookmarkStore::resolveBytes(const QByteArray &bytes)
{
    const auto record = decodeRecord(bytes);
    if (!record)
        return std::nullopt;

    QString resolvedPath = record->path;
    bool stale = false;
    if (const auto identity = identityOf(record->path)) {
        // Another item now at the same path: follow the path, renew the identity.
        stale = *identity != record->identity;
    } else if (const auto renamed = findRenamed(*record)) {
        resolvedPath = *renamed;
        stale = true;
    } else {
        return std::nullopt;
    }

    const QUrl location = QUrl::fromLocalFile(resolvedPath);
    // Renewal is an extra: if the item vanishes before createRecord() reads it, the location found
    // is still returned.
    if (stale) {
        // The old entry is left alone: a renamed item gains a second entry.
        if (const auto renewed = createRecord(location, nullptr))
            storeRecord(pathKey(location), *renewed);
    }
    return location;
}

std::optional<QUrl> NimbSecurityBookmarkStore::resolveKey(const QString &key)
{
    // Copied out so that the lock is released before resolveBytes(), which may lock again.
    QByteArray bytes;
    {
        std::lock_guard guard(m_lock);
        const StoredMap map = readMapLocked();
        const auto it = map.constFind(key);
        if (it == map.constEnd())
            return std::nullopt;
        bytes = *it;
    }
    return resolveBytes(bytes);
}

std::optional<QUrl> NimbSecurityBookmarkStore::resolveBookmark(const QString &path)
{
    return resolveKey(pathKey(path));
}

QList<QUrl> NimbSecurityBookmarkStore::resolveAllBookmarks()
{
    StoredMap map;
    {
        std::lock_guard guard(m_lock);
        // The loop works on this snapshot, so records renewed on the way do not disturb it.
        // Records that no longer resolve are left out of the result but stay stored.
        map = readMapLocked();
    }
    QList<QUrl> locations;
    for (const QByteArray &bytes : std::as_const(map)) {
        if (auto location = resolveBytes(bytes))
            locations.append(*location);
    }
    // The map is ordered by stored key, which may differ from the path an item has now, so the
    // results need their own sorting. Two records that lead to the same item give two entries.
    std::sort(locations.begin(), locations.end(),
              [](const QUrl &a, const QUrl &b) { return a.path() < b.path(); });
    return locations;
}

// Starts the process-wide access first and registers it afterwards, because m_lock is not held
// while NimbScopedAccess is called. The result is never empty.
std::optional<QUrl> NimbSecurityBookmarkStore::openAccess(const QString &key, const QUrl &location)
{
    if (!NimbScopedAccess::start(location))
        return location; // handed out without an open scope; nothing recorded
    bool duplicate = false;
    QUrl recorded;
    {
        std::lock_guard guard(m_lock);
        const auto it = m_activeScopedURLs.constFind(key);
        if (it != m_activeScopedURLs.constEnd()) {
            // Another thread opened the same key while we were starting: keep its
            // scope, close ours, so that the key stays open exactly once.
            duplicate = true;
            recorded = *it;
        } else {
            m_activeScopedURLs.insert(key, location);
        }
    }
    if (duplicate) {
        NimbScopedAccess::stop(location);
        return recorded;
    }
    return location;
}

// The scope is recorded under the requested path even when the item was found under a new name.
// Pass that same path to stopAccessing() to close it.
std::optional<QUrl> NimbSecurityBookmarkStore::startAccessing(const QString &path)
{
    const QString key = pathKey(path);
    {
        std::lock_guard guard(m_lock);
        const auto it = m_activeScopedURLs.constFind(key);
        // A repeated start returns the recorded location without counting again, so one
        // stopAccessing() closes the key however often it was started.
        if (it != m_activeScopedURLs.constEnd())
            return *it;
    }
    const auto location = resolveKey(key);
    if (!location)
        return std::nullopt;
    return openAccess(key, *location);
}

QList<QUrl> NimbSecurityBookmarkStore::startAccessingAllSavedBookmarks()
{
    // Returned in full, including locations whose access could not be started.
    const QList<QUrl> locations = resolveAllBookmarks();
    for (const QUrl &location : locations) {
        // Uses the path of the item as found, so a renamed item is registered under its new name,
        // unlike in startAccessing().
        const QString key = pathKey(location);
        bool open = false;
        {
            std::lock_guard guard(m_lock);
            open = m_activeScopedURLs.contains(key);
        }
        // The lock was released after the test, so another thread may get in between; openAccess()
        // settles that case.
        if (!open)
            openAccess(key, location);
    }
    return locations;
}

void NimbSecurityBookmarkStore::stopAccessing(const QString &path)
{
    const QString key = pathKey(path);
    std::optional<QUrl> removed;
    {
        std::lock_guard guard(m_lock);
        const auto it = m_activeScopedURLs.find(key);
        if (it != m_activeScopedURLs.end()) {
            // Copied before erase(), which invalidates the iterator; the copy is needed for the
            // stop after the lock is released.
            removed = *it;
            m_activeScopedURLs.erase(it);
        }
    }
    if (removed)
        NimbScopedAccess::stop(*removed);
}

void NimbSecurityBookmarkStore::stopAccessingAll()
{
    QMap<QString, QUrl> open;
    {
        std::lock_guard guard(m_lock);
        // Empties the table in one step. A scope opened by another thread from here on goes into
        // the new table and is not closed by the loop below.
        open.swap(m_activeScopedURLs);
    }
    for (const QUrl &location : std::as_const(open))
        NimbScopedAccess::stop(location);
}

void NimbSecurityBookmarkStore::removeBookmark(const QString &path)
{
    const QString key = pathKey(path);
    // Comes before the guard because stopAccessing() takes m_lock itself. Only a scope recorded
    // under this key is closed.
    stopAccessing(key);
    std::lock_guard guard(m_lock);
    StoredMap map = readMapLocked();
    // The text as given is removed too, in case an entry is stored under a form that was not
    // normalised.
    map.remove(path);
    map.remove(key);
    writeMapLocked(map);
}
