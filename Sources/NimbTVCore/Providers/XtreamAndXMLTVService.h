#pragma once
// Channels and guides from IPTV providers.
//
// XtreamAndXMLTVService imports the live channels of an Xtream Codes server
// (server address, user name, password) as IPTVChannelEntry records, suggests the
// server's XMLTV guide address, and downloads XMLTV guides from http/https
// addresses and hands them to the guide parser (XMLTVParser).
//
// Xtream protocol (GET only):
//   <base>/player_api.php?username=U&password=P&action=get_live_categories
//   <base>/player_api.php?username=U&password=P&action=get_live_streams
//   <base>/live/U/P/<stream_id>.m3u8      the stream of one channel
//   <base>/xmltv.php?username=U&password=P the guide
// U and P (and the stream id in the path) are percent-encoded down to the
// unreserved characters (letters, digits, "-._~"), so credentials holding "&",
// "+", "=", "/", "?" or ";" reach the server as typed. The addresses carry the
// credentials because the protocol requires them; never log them unmasked.
//
// Errors (thrown by value from the coroutines; catch by const reference):
// - XtreamError: a bad server or guide address or an empty user name (no request
//   is made), a stream list answered with an HTTP status outside 200-299, or a
//   stream list that yields no channel.
// - TVNetworkError: the stream list or guide request failed below HTTP (no
//   connection, time-out, cancellation, TLS, a body cut off before its end).
// Guides come back as the guide parser's result: its index and, when the guide
// was refused, cut or yielded nothing, its XMLTVGuideError (bilingual
// description). A guide answered with an error status is still parsed (an error
// page usually gives no programme, and the error says so); a body larger than the
// parser's byte cap is not downloaded further and comes back empty with the
// parser's tooLarge error.
//
// Time-outs: every request sets a transfer time-out (Qt aborts a request that
// moves no bytes for that long): xtreamRequestTimeout for the two player_api
// requests, guideRequestTimeout for guides.
//
// Threading and ownership: a QObject living on the thread that calls it (the GUI
// thread in the application); its coroutines must be started on that thread. The
// network client is the one passed in (the application's shared client, which
// must live on the same thread and outlive the service) or one of its own. JSON
// and guide parsing run on the global thread pool and are awaited. Destroying the
// service, or abortRequests(), aborts its requests: their callers get a
// TVNetworkError (OperationCanceledError). A guide parse already started runs to
// its end.

#include "NimbLanguage.h"
#include "TVM3UParser.h"
#include "XMLTVGuide.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <optional>

class QNetworkAccessManager;

// The three ways an Xtream import or a guide address can be refused. Value type.
class XtreamError : public std::exception
{
public:
    enum class Kind {
        invalidServerURL, // not an http/https address, or an empty user name
        authenticationFailed, // the stream list was answered with a status outside 200-299
        noChannelsReturned, // the stream list held no usable channel
    };

    explicit XtreamError(Kind kind)
        : m_kind(kind)
    { }
    static XtreamError invalidServerURL() { return XtreamError(Kind::invalidServerURL); }
    static XtreamError authenticationFailed() { return XtreamError(Kind::authenticationFailed); }
    static XtreamError noChannelsReturned() { return XtreamError(Kind::noChannelsReturned); }

    Kind kind() const { return m_kind; }
    QString errorDescription(NimbLanguage language) const;
    // In NimbLanguage::current().
    QString errorDescription() const;
    // The English description.
    const char *what() const noexcept override;

    friend bool operator==(const XtreamError &a, const XtreamError &b) { return a.m_kind == b.m_kind; }

private:
    Kind m_kind;
};

size_t qHash(const XtreamError &error, size_t seed = 0) noexcept;

// A request that failed below HTTP: Qt's error code and text. The text is Qt's own
// (English), with the request's query and user info cut from any address it
// quotes, so credentials never reach the user or a log through it. Value type.
class TVNetworkError : public std::exception
{
public:
    TVNetworkError(QNetworkReply::NetworkError code, QString message);

    QNetworkReply::NetworkError code() const { return m_code; }
    QString errorDescription() const { return m_message; }
    bool isTimeoutOrCancellation() const;
    const char *what() const noexcept override { return m_what.constData(); }

    friend bool operator==(const TVNetworkError &a, const TVNetworkError &b)
    {
        return a.m_code == b.m_code && a.m_message == b.m_message;
    }

private:
    QNetworkReply::NetworkError m_code;
    QString m_message;
    QByteArray m_what;
};

struct XtreamImportResult
{
    QList<IPTVChannelEntry> entries; // in the server's order
    std::optional<QString> suggestedXMLTVURL; // always present in an import result
    qsizetype textsCut = 0; // names, groups, ids cut or addresses left out for their length

    friend bool operator==(const XtreamImportResult &, const XtreamImportResult &) = default;
};

// The addresses of one Xtream import, before any request.
struct XtreamRequestPlan
{
    QString baseURL; // the cleaned server address
    QString username; // trimmed, not encoded
    QString password; // trimmed, not encoded
    QUrl categoriesURL;
    QUrl streamsURL;
    QString suggestedXMLTVURL;

    friend bool operator==(const XtreamRequestPlan &, const XtreamRequestPlan &) = default;
};

class XtreamAndXMLTVService : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds xtreamRequestTimeout { 30000 };
    static constexpr std::chrono::milliseconds guideRequestTimeout { 20000 };

    // `network`: the shared client (not owned); nullptr makes one of its own.
    explicit XtreamAndXMLTVService(QNetworkAccessManager *network = nullptr, QObject *parent = nullptr);
    ~XtreamAndXMLTVService() override;

    // For tests and settings: replaces the two transfer time-outs.
    void setRequestTimeouts(std::chrono::milliseconds xtream, std::chrono::milliseconds guide);
    // For tests: the guide parser's limits; maxGuideBytes also caps the download.
    void setGuideLimits(const XMLTVParser::Limits &limits);

    // Imports the server's live channels: both player_api requests run side by
    // side; at most max(limit, 1) stream objects are read. A failed category
    // request only leaves the group titles empty. Throws XtreamError or
    // TVNetworkError (see the top of this file).
    QCoro::Task<XtreamImportResult> fetchXtreamLiveChannels(
        QString serverURL, QString username, QString password, int limit);

    // Downloads the guide at an http/https address (trimmed) and parses it on the
    // thread pool; gzip bodies are inflated by the parser. The HTTP status is not
    // looked at. Throws XtreamError::invalidServerURL for any other address and
    // TVNetworkError when the request fails.
    QCoro::Task<XMLTVGuideParseResult> fetchXMLTV(QString urlString);

    // Aborts every request in flight; their callers get a cancellation error.
    void abortRequests();

    // The cleaned addresses of an import: the server address trimmed of white
    // space and of "/" at both ends, which must be an http/https address with a
    // host; the user name trimmed and not empty; the password trimmed. Throws
    // XtreamError::invalidServerURL otherwise.
    static XtreamRequestPlan xtreamRequestPlan(
        const QString &serverURL, const QString &username, const QString &password);

    // Reads the two player_api answers into entries (pure, never fails): each body
    // counts only as a JSON array of objects. Categories map "category_id" to the
    // "category_name". Of the first max(limit, 1) stream objects, each with a
    // "stream_id" becomes <base>/live/<user>/<password>/<id>.m3u8, named by its
    // string "name" or "Channel <id>", grouped by its category, with
    // "stream_icon" and "epg_channel_id" (strings; empty = absent). Every text is
    // cleaned by the rule for text from outside (NimbOutsideText) and names,
    // groups and ids are cut to NimbOutsideText::maxNameLength; an icon address,
    // or a stream address, longer than maxAddressLength is left out (the stream's
    // channel with it). `textsCut`, when given, gets how many texts were cut or
    // left out. A stream id repeating an earlier one adds nothing. `baseURL` is
    // the cleaned server address; `username` and `password` are trimmed, not
    // encoded.
    static QList<IPTVChannelEntry> parseXtreamLiveJSON(const QByteArray &categoriesData, const QByteArray &streamsData,
        const QString &baseURL, const QString &username, const QString &password, int limit,
        qsizetype *textsCut = nullptr);

    // Percent-encoding of one query value or path segment: everything except
    // ASCII letters, digits and "-._~" becomes %XX of its UTF-8 bytes.
    static QString encodedComponent(const QString &text);

    // The text form of a JSON value used for ids: integers in plain decimal digits,
    // other numbers in their shortest form, strings unchanged, null "<null>",
    // booleans "true"/"false", a missing value the empty text.
    static QString jsonTextForm(const QJsonValue &value);

private:
    QNetworkReply *startGet(const QUrl &url, std::chrono::milliseconds timeout);
    void finishReply(QNetworkReply *reply);

    QNetworkAccessManager *m_network;
    QSet<QNetworkReply *> m_inflight;
    std::chrono::milliseconds m_xtreamTimeout = xtreamRequestTimeout;
    std::chrono::milliseconds m_guideTimeout = guideRequestTimeout;
    XMLTVParser::Limits m_guideLimits;
    bool m_destroying = false;
};
