#pragma once
// The agent browser's request interface answered in process by the kit's own
// web page host, so the bridge's look-ups work without a separate browser, a
// socket or a token file: "/api/health", "/api/agent/open", "/api/agent/snapshot"
// and "/api/agent/release" with the bodies and reply keys of the HTTP interface.
// GUI thread.

#include "NimbAgentBrowserBridge.h"

#include <QPointer>

class NimbAgentWebHost;

class NimbAgentWebHostTransport : public NimbAgentBrowserTransport
{
public:
    explicit NimbAgentWebHostTransport(NimbAgentWebHost *host);

    QCoro::Task<NimbAgentBrowserHealth> checkHealth() override;
    QCoro::Task<QJsonObject> call(QString path, QByteArray method, std::optional<QJsonObject> body,
                                  double timeoutSeconds) override;

private:
    QPointer<NimbAgentWebHost> m_host;
};
