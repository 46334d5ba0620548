#pragma once
// Small value types of the application state: the sidebar tab and channel-list
// scope, a pending profile PIN prompt, the map aliases of the published state,
// and the cancellable handle every background task of the view model is held by.
//
// Threading: plain values; a TVTaskHandle is created, cancelled and tested on
// the GUI thread.

#include "NimbLanguage.h"
#include "TVChannel.h"
#include "TVPlaybackRecords.h"
#include "WorldIPTVChannel.h"
#include "WorldIPTVCountry.h"
#include "XMLTVGuide.h"

#include <exception>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class NimbAppLogger;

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

using TVSlotWorldChannelMap = QMap<int, WorldIPTVChannel>;
using TVSlotURLMap = QMap<int, QUrl>;
using TVSlotIntMap = QMap<int, int>;
using TVSlotStringSetMap = QMap<int, QSet<QString>>;
using TVXMLTVScheduleIndex = QMap<QString, QList<XMLTVProgramEntry>>;
using TVWorldCountryMap = QMap<QString, WorldIPTVCountry>;
using TVWorldHealthOverrideMap = QMap<QString, TVChannelHealthStatus>;
using TVLatencyMap = QMap<QUuid, int>;

// The shared cancel flag of one background task. The task keeps a copy and
// tests isCancelled() after every suspension; the owner keeps the handle in a
// task property and cancels it when the task is replaced or at teardown.
class TVTaskToken
{
public:
    bool isCancelled() const { return m_cancelled; }
    void cancel() { m_cancelled = true; }

private:
    bool m_cancelled = false;
};
using TVTaskHandle = std::shared_ptr<TVTaskToken>;

inline TVTaskHandle makeTaskHandle() { return std::make_shared<TVTaskToken>(); }
// Cancels the task the handle holds, if any; the handle stays in place.
inline void cancelTask(const TVTaskHandle &handle)
{
    if (handle)
        handle->cancel();
}

// The user-facing text of what a discovery call (yt-dlp, stream resolution) threw;
// the tool's own words (which the message leaves out) go to the log.
QString discoveryFailureText(const std::exception_ptr &error, NimbLanguage language, NimbAppLogger &logger);
