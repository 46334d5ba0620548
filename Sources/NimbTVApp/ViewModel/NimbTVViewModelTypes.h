#pragma once
// Small value types of the application state: the sidebar tab and channel-list
// scope, a pending profile PIN prompt, the map aliases of the published state,
// and the cancellable handle every background task of the view model is held by.
//
// Threading: plain values; a TVTaskHandle is created, cancelled and tested on
// the GUI thread.

#include "NimbLanguage.h"
#include "NimbTVBundleDocument.h"
#include "TVChannel.h"
#include "TVPlaybackRecords.h"
#include "WorldIPTVChannel.h"
#include "WorldIPTVCountry.h"
#include "XMLTVGuide.h"

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

// The six tabs of the sidebar, in the order they are listed.
enum class TVSidebarTab { channels, live, recordings, profiles, comfort, phone };
QString rawValue(TVSidebarTab tab);
// Exact, case-sensitive match of the raw values; none for any other text.
std::optional<TVSidebarTab> sidebarTabFromRaw(const QString &raw);
const QList<TVSidebarTab> &allSidebarTabs();

// What the channels tab lists: the active profile's channels or the world catalog.
enum class TVChannelsViewScope { myList, world };
QString rawValue(TVChannelsViewScope scope);
std::optional<TVChannelsViewScope> channelsViewScopeFromRaw(const QString &raw);
const QList<TVChannelsViewScope> &allChannelsViewScopes();

// A profile PIN request waiting for the user; `onUnlocked` runs on the GUI
// thread after the right PIN was entered.
struct PendingPINPrompt
{
    QUuid id{};
    QString title{};
    QString expectedPIN{};
    std::function<void()> onUnlocked{};
};

// A file or folder chooser, or a save panel, that the view model asks the shell
// to show. `chosen` is called with the location the user picked, or never.
struct TVFilePanelRequest
{
    enum class Kind { openFile, openFolder, saveFile };
    Kind kind = Kind::openFile;
    QString title{};
    QStringList nameFilters{};     // "Channel packs (*.nimbtv)"; empty: every file
    QString proposedFileName{};    // save panels
    QString startFolder{};         // empty: the home folder
    bool canCreateFolders = false; // folder choosers
    std::function<void(const QUrl &)> chosen{};
};

// A modal alert: a title, a plain-text message and its buttons, the first one
// the default. `answered` gets the index of the button chosen (-1 when the
// alert was closed another way).
struct TVAlertRequest
{
    QString title{};
    QString message{};
    QStringList buttons{};
    std::function<void(int)> answered{};
};
Q_DECLARE_METATYPE(TVFilePanelRequest)
Q_DECLARE_METATYPE(TVAlertRequest)

// What a channel pack would add to the library now, for the question asked
// before a pack opened from outside is merged.
struct TVPackImportPreview
{
    QString fileName{};
    qint64 addedProfiles = 0;
    qint64 addedChannels = 0;
    qint64 addedMosaics = 0;
    qint64 addedRules = 0;
    qint64 droppedUnsafeEntries = 0;

    // "Merge NimbTV-Pack.nimbtv? +2 profiles, +140 channels, 1 mosaic, 3 daily rules."
    QString question(NimbLanguage language) const;
    friend bool operator==(const TVPackImportPreview &, const TVPackImportPreview &) = default;
};

// What checking a channel pack found: what importing it would add now, or why
// it cannot be imported.
struct TVPackCheck
{
    std::optional<TVPackImportPreview> preview{};
    NimbTVBundleError error{}; // when there is no preview

    // "Invalid .nimbtv package file. The file is larger than 64 MB."
    static QString refusal(const NimbTVBundleError &error, NimbLanguage language);
};

using TVSlotWorldChannelMap = QMap<int, WorldIPTVChannel>;
using TVSlotURLMap = QMap<int, QUrl>;
using TVSlotIntMap = QMap<int, int>;
using TVSlotStringSetMap = QMap<int, QSet<QString>>;
using TVXMLTVScheduleIndex = XMLTVGuideIndex;
using TVWorldCountryMap = QMap<QString, WorldIPTVCountry>;
using TVWorldHealthOverrideMap = QMap<QString, TVChannelHealthStatus>;
using TVLatencyMap = QMap<QUuid, int>;

// The shared cancel flag of one background task. The task keeps a copy and
// tests isCancelled() after every suspension; the owner keeps the handle in a
// task property and cancels it when the task is replaced or at teardown.
// A task suspended on a timed wait (TVTimerWait) leaves a wake action here:
// cancel() runs it at once, so the task resumes inside cancel(), sees the
// flag and ends.
class TVTaskToken
{
public:
    bool isCancelled() const { return m_cancelled; }
    void cancel()
    {
        if (m_cancelled)
            return;
        m_cancelled = true;
        if (auto wake = std::exchange(m_wake, {}))
            wake();
    }
    // One wait at a time; an empty action clears it.
    void setWake(std::function<void()> wake) { m_wake = std::move(wake); }

private:
    bool m_cancelled = false;
    std::function<void()> m_wake;
};
using TVTaskHandle = std::shared_ptr<TVTaskToken>;

inline TVTaskHandle makeTaskHandle() { return std::make_shared<TVTaskToken>(); }
// Cancels the task the handle holds, if any; the handle stays in place.
inline void cancelTask(const TVTaskHandle &handle)
{
    if (handle)
        handle->cancel();
}
