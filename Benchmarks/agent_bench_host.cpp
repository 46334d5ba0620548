// Helper program of bench_agent.sh (not a Google Benchmark program):
//   agent_bench_host serve <portfile> <bodydir> <seconds>
//       a zero-delay chat server on 127.0.0.1 that always answers with one tool
//       call; it keeps every request body as <bodydir>/<n>.json.
//   agent_bench_host chat <url> <steps>
//       one agent turn of <steps> (2 or more) steps against that server; prints
//       the first step's milliseconds and the mean of the others.
//   agent_bench_host callback <portfile> <count>
//       the browser sign-in's loopback listener, answering <count> callbacks
//       with the success page.
// Runs with a temporary home (set by the script).

#include "NimbAgentChatEngine.h"
#include "NimbAwait.h"
#include "NimbCreditsAccountManager.h"
#include "NimbCreditsAccountStore.h"
#include "NimbLoopbackHttpServer.h"
#include "NimbLoopbackSignIn.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

int serve(const QString &portFile, const QString &bodyDir, int seconds)
{
    NimbLoopbackHttpServer server;
    if (!server.listen())
        return 1;
    const QByteArray reply = R"({"choices":[{"message":{"role":"assistant","content":"","tool_calls":[)"
                             R"({"id":"call-1","type":"function","function":{"name":"scroll","arguments":"{\"direction\":\"down\"}"}}]}}]})";
    int count = 0;
    server.route(QStringLiteral("/v1/chat/completions"), [&](const NimbLoopbackHttpServer::Request &request) {
        QFile body(QDir(bodyDir).filePath(QStringLiteral("%1.json").arg(++count, 4, 10, QLatin1Char('0'))));
        if (body.open(QIODevice::WriteOnly))
            body.write(request.body);
        return NimbLoopbackHttpServer::Response::ok(reply, "application/json");
    });
    QFile port(portFile);
    if (!port.open(QIODevice::WriteOnly))
        return 1;
    port.write(QByteArray::number(server.port()) + '\n');
    port.close();
    QTimer::singleShot(seconds * 1000, qApp, &QCoreApplication::quit);
    return qApp->exec();
}

int chat(const QString &url, int steps)
{
    QNetworkAccessManager network;
    NimbCreditsAccountManager manager;
    NimbCreditsAccountStore store(&manager);
    const NimbAgentChatEngine engine(&network, &manager, &store);
    NimbAgentChatEngine::StepCallback onStep = [](NimbAgentStepRecord) -> QCoro::Task<void> { co_return; };
    // Each tool call ends one step: the times between them are the steps after
    // the first, which also sets the network stack up.
    QElapsedTimer clock;
    QList<qint64> stepEnds;
    NimbAgentChatEngine::ToolExecutor execute = [&](NimbAgentToolCall) -> QCoro::Task<NimbAgentToolResult> {
        stepEnds << clock.nsecsElapsed();
        co_return NimbAgentToolResult{true, QStringLiteral("Scrolled to 40%."), false};
    };
    const NimbAgentToolDefinition scroll{QStringLiteral("scroll"), QStringLiteral("Scrolls the page."),
                                         {{QStringLiteral("type"), AnySendableValue::string(QStringLiteral("object"))}}};
    const NimbAIConfig config = NimbAIConfig::make(NimbAIProvider::openAI, url, QStringLiteral("bench"));
    clock.start();
    auto settled = nimbAwait(engine.runAgentLoop(QStringLiteral("You scroll pages."), {}, QStringLiteral("Scroll down."),
                                                 {scroll}, config, QStringLiteral("sk-bench"), steps, onStep, execute));
    if (settled.error || stepEnds.size() != steps || steps < 2)
        return 1;
    // Milliseconds: the first step, then the mean of the others.
    std::printf("%.3f %.3f\n", double(stepEnds.first()) / 1e6,
                double(stepEnds.last() - stepEnds.first()) / 1e6 / (steps - 1));
    return 0;
}

int callback(const QString &portFile, int count)
{
    const NimbLoopbackHTTP::BoundListener listener = NimbLoopbackHTTP::bindEphemeralLoopback();
    QFile port(portFile);
    if (!port.open(QIODevice::WriteOnly))
        return 1;
    port.write(QByteArray::number(listener.port) + '\n');
    port.close();
    const QByteArray page = NimbLoopbackHTTP::resultPageResponse(
        200, QStringLiteral("OK"), QStringLiteral("✓ Quenvaris Account Connected"),
        QStringLiteral("Your shared credits are ready across all Quenvaris apps. You can close this browser tab."),
        QStringLiteral("#3ee6a8"));
    for (int i = 0; i < count; ++i) {
        auto signal = std::make_shared<NimbLoopbackCancelSignal>();
        auto settled = nimbAwait(NimbLoopbackHTTP::awaitCallback(listener.fd, QStringLiteral("bench-state"), 600, signal),
                                 std::chrono::seconds(700));
        if (settled.error)
            return 1;
        NimbLoopbackHTTP::writeRawResponse(settled.value->clientFD, page);
        ::close(settled.value->clientFD);
    }
    ::close(listener.fd);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    if (mode == QLatin1String("serve") && args.size() == 5)
        return serve(args[2], args[3], args[4].toInt());
    if (mode == QLatin1String("chat") && args.size() == 4)
        return chat(args[2], args[3].toInt());
    if (mode == QLatin1String("callback") && args.size() == 4)
        return callback(args[2], args[3].toInt());
    std::fprintf(stderr, "usage: agent_bench_host serve|chat|callback ...\n");
    return 2;
}
