// The process-wide agent browser bridge drives the kit's own web page host in
// process; it lives here, beside the host, so that the bridge's HTTP side needs
// no web engine.

#include "NimbAgentBrowserBridge.h"

#include "NimbAgentWebHost.h"
#include "NimbAgentWebHostTransport.h"

NimbAgentBrowserBridge *NimbAgentBrowserBridge::shared()
{
    static NimbAgentBrowserBridge *instance = [] {
        NimbAgentWebHost *host = NimbAgentWebHost::shared();
        auto *bridge = new NimbAgentBrowserBridge(std::make_shared<NimbAgentWebHostTransport>(host));
        if (bridge->thread() != host->thread())
            bridge->moveToThread(host->thread());
        return bridge;
    }();
    return instance;
}
