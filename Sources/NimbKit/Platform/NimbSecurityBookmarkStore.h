#pragma once
// Remembered grants to files and folders, kept across launches.
//
// Linux has no sandbox, so a "bookmark" here is a small record of the item's
// canonical path with its device and inode numbers. Resolving a record gives the
// path while it still exists; an item renamed inside its folder is found again by
// its inode (the record is then stale and is renewed under the new path, the old
// entry stays). A record whose item is gone does not resolve; its entry stays.
//
// Scoped access: NimbScopedAccess models the platform's per-location access
// grant. Nothing has to be opened on Linux, so starting access succeeds for every
// existing local item and fails for anything else; the process keeps a count of
// open accesses per location so that every start is paired with one stop.
//
// NimbSecurityBookmarkStore keeps the map path key -> record bytes under one key
// of a user-defaults store, and remembers which locations it has opened so that
// each path key is opened once and closed once. Threading: every member may be
// called from any thread; one lock guards the stored map and the open-access
// table, and no file-system work happens while it is held. Ownership: the store
// owns its QSettings object. Destroying the store does not end the accesses it
// opened: owners call stopAccessingAll() first. Errors: saveBookmark reports a
// NimbBookmarkError; every other member answers with nothing or leaves entries
// out. A stored value that is not a map of byte strings reads as an empty map.

#include "NimbLanguage.h"

#include <QList>
#include <QMap>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace NimbScopedAccess {

// Opens access to a local item that exists; false for anything else.
bool start(const QUrl &location);
// Closes one access opened by start(); does nothing when none is open.
void stop(const QUrl &location);
// How many accesses to the location are open in this process.
int openCount(const QUrl &location);

} // namespace NimbScopedAccess

struct NimbBookmarkError
{
    enum class Code {
        notAFileLocation, // the location is not a local file or folder
        itemNotFound,     // nothing exists at the path
        unreadable,       // the item exists but its identity cannot be read
    };

    Code code = Code::itemNotFound;
    QString path;

    QString description(NimbLanguage language) const;
    QString description() const;
    friend bool operator==(const NimbBookmarkError &, const NimbBookmarkError &) = default;
};

class NimbSecurityBookmarkStore
{
public:
    // Reads nothing yet.
    NimbSecurityBookmarkStore(QString storageKey, std::unique_ptr<QSettings> defaults);
    NimbSecurityBookmarkStore(const NimbSecurityBookmarkStore &) = delete;
    NimbSecurityBookmarkStore &operator=(const NimbSecurityBookmarkStore &) = delete;

    // The canonical form of a path: leading tilde expanded, made absolute, "." and
    // ".." components, doubled and trailing separators resolved.
    static QString pathKey(const QString &path);
    static QString pathKey(const QUrl &location);

    // Records the item under its path key, replacing an earlier record. On failure
    // nothing is stored, the error is written to *error and false is returned.
    bool saveBookmark(const QUrl &location, NimbBookmarkError *error = nullptr);
    bool hasBookmark(const QString &path) const;
    // Stored path keys, ascending.
    QStringList savedPaths() const;

    // The location the record resolves to, renewing a stale record; nothing when
    // there is no record or it does not resolve.
    std::optional<QUrl> resolveBookmark(const QString &path);
    // Every record that resolves, sorted by path.
    QList<QUrl> resolveAllBookmarks();

    // Opens access to the path's resolved location once; a second call returns the
    // location already open. The location is returned even when access could not
    // be opened (nothing is then recorded); nothing when the record does not resolve.
    std::optional<QUrl> startAccessing(const QString &path);
    // Opens every resolvable record not yet open; returns all resolved locations.
    QList<QUrl> startAccessingAllSavedBookmarks();
    // Closes the access this store opened for the path, if any.
    void stopAccessing(const QString &path);
    void stopAccessingAll();
    // Closes the path's access and deletes its record, stored under the path as
    // given or under its key.
    void removeBookmark(const QString &path);

    // Runs the operation inside scoped access to the location and returns its
    // result; an exception passes through. Access is closed afterwards if, and
    // only if, it was opened here. Touches neither the stored map nor the table
    // of accesses opened by startAccessing.
    template <typename Operation>
    std::invoke_result_t<Operation> withScopedAccess(const QUrl &location, Operation &&operation)
    {
        struct Scope
        {
            QUrl location;
            bool started;
            ~Scope()
            {
                if (started)
                    NimbScopedAccess::stop(location);
            }
        } scope{location, NimbScopedAccess::start(location)};
        return std::forward<Operation>(operation)();
    }

private:
    using StoredMap = QMap<QString, QByteArray>;
    struct Resolution
    {
        QUrl location;
        bool stale = false;
    };

    StoredMap readMapLocked() const;
    void writeMapLocked(const StoredMap &map);
    void storeRecord(const QString &key, const QByteArray &bytes);
    std::optional<QUrl> resolveBytes(const QByteArray &bytes);
    std::optional<QUrl> resolveKey(const QString &key);
    std::optional<QUrl> openAccess(const QString &key, const QUrl &location);

    const QString m_storageKey;
    std::unique_ptr<QSettings> m_defaults;
    mutable std::mutex m_lock;
    QMap<QString, QUrl> m_activeScopedURLs;
};
