#include "NimbTVViewModelTypes.h"

#include "NimbAppLogger.h"
#include "NimbProcessRunner.h"
#include "NimbTVError.h"
#include "NimbText.h"

QString rawValue(TVSidebarTab tab)
{
    switch (tab) {
    case TVSidebarTab::channels:
        return QStringLiteral("channels");
    case TVSidebarTab::live:
        return QStringLiteral("live");
    case TVSidebarTab::recordings:
        return QStringLiteral("recordings");
    case TVSidebarTab::profiles:
        return QStringLiteral("profiles");
    case TVSidebarTab::comfort:
        return QStringLiteral("comfort");
    case TVSidebarTab::phone:
        return QStringLiteral("phone");
    }
    return QStringLiteral("channels");
}

const QList<TVSidebarTab> &allSidebarTabs()
{
    static const QList<TVSidebarTab> all{TVSidebarTab::channels, TVSidebarTab::live,    TVSidebarTab::recordings,
                                         TVSidebarTab::profiles, TVSidebarTab::comfort, TVSidebarTab::phone};
    return all;
}

std::optional<TVSidebarTab> sidebarTabFromRaw(const QString &raw)
{
    for (const TVSidebarTab tab : allSidebarTabs()) {
        if (rawValue(tab) == raw)
            return tab;
    }
    return std::nullopt;
}

QString rawValue(TVChannelsViewScope scope)
{
    return scope == TVChannelsViewScope::world ? QStringLiteral("world") : QStringLiteral("myList");
}

const QList<TVChannelsViewScope> &allChannelsViewScopes()
{
    static const QList<TVChannelsViewScope> all{TVChannelsViewScope::myList, TVChannelsViewScope::world};
    return all;
}

std::optional<TVChannelsViewScope> channelsViewScopeFromRaw(const QString &raw)
{
    for (const TVChannelsViewScope scope : allChannelsViewScopes()) {
        if (rawValue(scope) == raw)
            return scope;
    }
    return std::nullopt;
}

QString discoveryFailureText(const std::exception_ptr &error, NimbLanguage language, NimbAppLogger &logger)
{
    try {
        std::rethrow_exception(error);
    } catch (const NimbTVError &e) {
        if (!e.payload().isEmpty())
            logger.warn(QStringLiteral("Discovery failed: %1").arg(e.payload()), QStringLiteral("discovery"));
        return e.description(language);
    } catch (const NimbProcessStartError &e) {
        return e.errorDescription(language);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return nimbText(QStringLiteral("The stream could not be opened."), QStringLiteral("Yayın açılamadı."), language);
}
