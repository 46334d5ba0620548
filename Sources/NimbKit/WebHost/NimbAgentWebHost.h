#pragma once
// The kit's own in-process agent browser: one off-screen web page per agent id,
// in an off-the-record profile, driven by the web-page agent programs.
//
// Pages are untrusted ground. Only http and https addresses are opened or
// followed; downloads, file pickers, pop-ups, permission requests, protocol
// handlers, full screen and JavaScript dialogs are all refused; no file, no
// command. The programs run in the application's isolated script world, out of
// the page's reach (they share its document, not its globals).
//
// Needs a QApplication (each page renders in a hidden view that gives it a
// 1280 x 900 viewport). GUI thread.

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>

class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;
class NimbAgentWebRequestGuard;

class NimbAgentWebHost : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds loadTimeout{30000};
    static constexpr std::chrono::milliseconds scriptTimeout{30000};

    explicit NimbAgentWebHost(QObject *parent = nullptr);
    ~NimbAgentWebHost() override;

    // The process-wide host, made on first use.
    static NimbAgentWebHost *shared();
    // http and https addresses with a host.
    static bool isOpenableAddress(const QUrl &url);

    // Loads the address in the agent's page (made when it has none) and answers
    // the page's compact snapshot. Throws NimbAgentBrowserError: 400 for an
    // address that is not http(s), 502 when the page fails to load, 504 when it
    // does not load in time.
    QCoro::Task<QString> open(QString agentId, QUrl url, std::chrono::milliseconds timeout = loadTimeout);
    // The compact text of a full snapshot of the agent's page.
    QCoro::Task<QString> snapshot(QString agentId);
    // Runs one program in the isolated world and gives its text result. Throws
    // NimbAgentBrowserError: 404 without a page, 500 when the program fails.
    QCoro::Task<QString> evaluate(QString agentId, QString program);
    // Closes the agent's page; nothing when it has none.
    void release(const QString &agentId);

    bool isOpen(const QString &agentId) const;
    QStringList agentIds() const;
    QWebEnginePage *page(const QString &agentId) const;
    QWebEngineProfile *profile() const { return m_profile; }

signals:
    // A download, navigation or request the host refused.
    void downloadRefused(const QUrl &url);
    void navigationRefused(const QUrl &url);
    void requestRefused(const QUrl &url);

private:
    struct Agent
    {
        QWebEngineView *view = nullptr;
        QWebEnginePage *page = nullptr;
    };
    QWebEnginePage *pageFor(const QString &agentId);

    QWebEngineProfile *m_profile = nullptr;
    NimbAgentWebRequestGuard *m_guard = nullptr;
    QHash<QString, Agent> m_agents;
};
