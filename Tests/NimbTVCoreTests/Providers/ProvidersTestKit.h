#pragma once
// Shared pieces of the provider tests: gzip fixtures, a fake Xtream Codes server
// on the loopback HTTP server, a small XMLTV guide, and awaiting a service call
// with its outcome (value or one of the two errors).

#include "XtreamAndXMLTVService.h"

#include <NimbLoopbackHttpServer.h>
#include <NimbAwait.h>
#include <NimbTimeGuard.h>

#include <QDateTime>
#include <QUrlQuery>

#include <qcoro/qcorotask.h>

#include <zlib.h>

#include <chrono>
#include <optional>

namespace ProvidersTestKit {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Server = NimbLoopbackHttpServer;

// A gzip member (RFC 1952) of `data`.
inline QByteArray gzip(const QByteArray &data)
{
    z_stream stream {};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        qFatal("deflateInit2 failed");
    QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size()))) + 64, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END)
        qFatal("deflate failed");
    out.truncate(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// "yyyyMMddHHmmss +0000" of a UTC instant.
inline QString xmltvTime(const QDateTime &utc)
{
    return utc.toUTC().toString(u"yyyyMMddHHmmss"_s) + u" +0000"_s;
}

// A programme element; times in UTC.
inline QString programme(const QString &channel, const QDateTime &start, const QDateTime &stop, const QString &title)
{
    return u"  <programme start=\"%1\" stop=\"%2\" channel=\"%3\"><title>%4</title></programme>\n"_s.arg(
        xmltvTime(start), xmltvTime(stop), channel, title);
}

inline QByteArray guideDocument(const QString &body)
{
    return (u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n"_s + body + u"</tv>\n"_s).toUtf8();
}

// Awaits a service coroutine and keeps what came out of it.
template <typename T> struct Outcome
{
    std::optional<T> value;
    std::optional<XtreamError> xtreamError;
    std::optional<TVNetworkError> networkError;

    QByteArray describe() const
    {
        if (value)
            return "a value";
        if (xtreamError)
            return QByteArray("XtreamError: ") + xtreamError->what();
        if (networkError)
            return "TVNetworkError " + QByteArray::number(int(networkError->code())) + ": "
                + networkError->errorDescription().toUtf8();
        return "nothing";
    }
};

template <typename T> Outcome<T> await(QCoro::Task<T> &&task, std::chrono::milliseconds limit = 30s)
{
    NimbSettled<T> settled = nimbAwait(std::move(task), limit, u"provider service call"_s);
    Outcome<T> outcome;
    outcome.value = std::move(settled.value);
    outcome.xtreamError = settled.template errorAs<XtreamError>();
    outcome.networkError = settled.template errorAs<TVNetworkError>();
    if (settled.error && !outcome.xtreamError && !outcome.networkError)
        std::rethrow_exception(settled.error);
    return outcome;
}

// A fake Xtream Codes panel: player_api.php answers by its "action" parameter,
// xmltv.php with the guide response. Answers can be replaced per test.
class FakeXtreamServer
{
public:
    FakeXtreamServer()
    {
        if (!server.listen())
            qFatal("loopback server cannot listen");
        server.route(u"/player_api.php"_s, [this](const Server::Request &request) {
            const QString action = QUrlQuery(request.query).queryItemValue(u"action"_s);
            if (action == u"get_live_categories"_s)
                return categories;
            if (action == u"get_live_streams"_s)
                return streams;
            return Server::Response::withStatus(400);
        });
        server.route(u"/xmltv.php"_s, [this](const Server::Request &) { return guide; });
    }

    QString baseURL() const { return server.url(u""_s).toString(); }

    // The requests to `path`, in arrival order.
    QList<Server::Request> requestsTo(const QString &path) const
    {
        QList<Server::Request> matching;
        for (const Server::Request &request : server.requests()) {
            if (request.path == path)
                matching << request;
        }
        return matching;
    }

    Server server;
    Server::Response categories = Server::Response::ok(
        R"([{"category_id": "1", "category_name": "Haber"}, {"category_id": "2", "category_name": "Spor"}])",
        "application/json");
    Server::Response streams = Server::Response::ok(
        R"([{"num": 1, "stream_id": 101, "name": "Haber 24", "category_id": "1", "epg_channel_id": "haber24.tr",
             "stream_icon": "http://logos.example/h24.png"},
            {"num": 2, "stream_id": 102, "name": "Spor Kanalı HD", "category_id": "2", "epg_channel_id": ""},
            {"num": 3, "stream_id": 103, "name": "Belgesel", "category_id": "9"}])",
        "application/json");
    Server::Response guide = Server::Response::ok(guideDocument({}), "application/xml");
};

// A decoded query parameter as the server received it.
inline QString queryValue(const Server::Request &request, const QString &key)
{
    return QUrlQuery(request.query).queryItemValue(key, QUrl::FullyDecoded);
}

} // namespace ProvidersTestKit
