#pragma once
// TVServicesControllerTestAccess: what tests set up inside the services
// controller that no operation reaches directly: the once-per-launch flag of
// the start-up update check, the update check's task handle, and published
// state a fixture puts in place (the phone remote's address shown, answer
// times, a staged update image).
//
// Threading: GUI thread, as the controller. Ownership: none (static helpers).

#include "TVServicesController.h"

struct TVServicesControllerTestAccess
{
    static bool &hasRunStartupUpdateCheck(TVServicesController &services)
    {
        return services.m_hasRunStartupUpdateCheck;
    }
    static TVTaskHandle &updateCheckTask(TVServicesController &services) { return services.m_updateCheckTask; }
    static void showPhoneRemote(TVServicesController &services, const std::optional<QString> &address,
                                const QString &pin)
    {
        services.setIsPhoneRemoteRunning(true);
        services.setPhoneRemoteURL(address);
        services.setPhoneRemotePIN(pin);
    }
    static void setIptvLatenciesMs(TVServicesController &services, const TVLatencyMap &latencies)
    {
        services.setIptvLatenciesMs(latencies);
    }
    static void setDownloadedAppUpdateFileURL(TVServicesController &services, const std::optional<QUrl> &url)
    {
        services.setDownloadedAppUpdateFileURL(url);
    }
};
