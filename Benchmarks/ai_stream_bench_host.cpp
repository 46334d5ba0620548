// The AI client's streamed reply over loopback, for bench_ai.sh.
//   ai_stream_bench_host serve <port file> <events>
//     answers every POST to /v1/chat/completions with that many server-sent
//     events (batches of 100 written back to back), then "data: [DONE]"; runs
//     until killed.
//   ai_stream_bench_host stream <url> <runs>
//     streams the reply through NimbAIClient; one line per run:
//     "first_ms=<x> total_ms=<y> pieces=<n>", from the call to the first piece
//     and to the end of the sequence. One unreported request comes first: an
//     application's network session is set up long before its first prompt.

#include "NimbAIClient.h"
#include "NimbAIStream.h"
#include "NimbLoopbackHttpServer.h"

#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTimer>

#include <cstdio>

namespace {

QList<NimbLoopbackHttpServer::Response::Piece> events(int count)
{
    QList<NimbLoopbackHttpServer::Response::Piece> pieces;
    QByteArray batch;
    for (int i = 0; i < count; ++i) {
        batch += "data: {\"id\":\"chatcmpl-bench\",\"object\":\"chat.completion.chunk\",\"choices\":[{\"index\":0,"
                 "\"delta\":{\"content\":\"token"
            + QByteArray::number(i) + " \"},\"finish_reason\":null}]}\n\n";
        if (i % 100 == 99 || i + 1 == count) {
            pieces.append({batch, 0});
            batch.clear();
        }
    }
    pieces.append({QByteArray("data: [DONE]\n\n"), 0});
    return pieces;
}

QCoro::Task<int> streamRuns(QString url, int runs)
{
    QNetworkAccessManager session;
    NimbAIClient client(&session, nullptr, [](std::optional<double>, std::optional<double>) -> QCoro::Task<void> {
        co_return;
    });
    const NimbAIConfig config = NimbAIConfig::make(NimbAIProvider::openAI, url, QStringLiteral("bench"));
    for (int run = -1; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        qint64 firstNs = -1;
        int count = 0;
        NimbAIStream stream = client.completeStreaming(QStringLiteral("s"), QStringLiteral("u"), config, QStringLiteral("sk-bench"));
        auto pieces = stream.pieces();
        for (auto it = co_await pieces.begin(); it != pieces.end(); co_await ++it) {
            if (firstNs < 0)
                firstNs = timer.nsecsElapsed();
            ++count;
        }
        if (run < 0)
            continue;
        std::printf("first_ms=%.3f total_ms=%.3f pieces=%d\n", double(firstNs) / 1e6, double(timer.nsecsElapsed()) / 1e6, count);
        std::fflush(stdout);
    }
    co_return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args.at(1) == QLatin1String("serve")) {
        NimbLoopbackHttpServer server;
        if (!server.listen())
            return 1;
        server.route(QStringLiteral("/v1/chat/completions"),
                     NimbLoopbackHttpServer::Response::streamed(events(args.at(3).toInt())));
        QFile portFile(args.at(2));
        if (!portFile.open(QIODevice::WriteOnly))
            return 1;
        portFile.write(QByteArray::number(server.port()));
        portFile.close();
        return app.exec();
    }
    if (args.size() == 4 && args.at(1) == QLatin1String("stream")) {
        int result = 1;
        QTimer::singleShot(0, &app, [&] {
            QCoro::connect(streamRuns(args.at(2), args.at(3).toInt()), &app, [&](int r) {
                result = r;
                app.quit();
            });
        });
        app.exec();
        return result;
    }
    std::fprintf(stderr, "usage: %s serve <port file> <events> | stream <url> <runs>\n", argv[0]);
    return 2;
}
