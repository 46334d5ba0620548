/*
 * Sends a system and a user prompt to a chat endpoint and hands back the answer, either whole or
 * piece by piece. Both ways begin in buildRequest, which settles the credential and the address
 * before anything is sent, and turn a bad status into an error through parseHTTPError. A whole
 * answer is parsed as one JSON object. A streamed one is carried by a detached task that fills a
 * shared NimbAIStreamState, using the network access manager for https and a plain exchange for
 * http. Both transports feed one StreamReading, which needs the head before the body because the
 * status decides what the body means.
 */
#include "NimbAIClient.h"

#include "NimbAIStream.h"
#include "NimbAIStreamReader.h"
#include "NimbAIStreamState.h"
#include "NimbCreditsAccountManager.h"
#include "NimbCreditsAccountStore.h"
#include "NimbGraphemes.h"
#include "NimbJson.h"
#include "NimbPlainHttpExchange.h"
#include "NimbReplyAbort.h"

#include <qcoro/qcoronetworkreply.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>
#include <QScopeGuard>

#include <cmath>
#include <limits>

namespace {

// A missing key, a null and a value of another type all come back as nothing. An empty string
// still counts as a value, so callers that mind it must test for it.
std::optional<QString> stringAt(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// The C locale keeps the decimal point a dot whatever the user's settings are. " 12.50 " gives
// 12.5; empty text gives nothing, and so does "nan", which parses as a number but is not finite.
std::optional<double> finiteText(const QString &text)
{
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// buildRequest sets these as Qt's transfer timeout, which runs out when no bytes move for that
// long. A stream that keeps sending may therefore last far longer than its 180 seconds.
constexpr std::chrono::milliseconds kWholeIdleTimeout{90000};
constexpr std::chrono::milliseconds kStreamIdleTimeout{180000};

// A usable own key: present and not blank.
std::optional<QString> usableKey(const std::optional<QString> &apiKey)
{
    if (!apiKey)
        return std::nullopt;
    // The trimmed form is what gets sent, so a line break pasted along with the key does not end
    // up in the Authorization header.
    const QString trimmed = apiKey->trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

// Makes a left-out port equal to the written default: an https address without a port and one
// ending in :443 both give 443.
int effectivePort(const QUrl &url)
{
    return url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
}

// Decides whether the account token may go to an address, so scheme, host and port must all agree;
// the path plays no part. The scheme can be compared exactly because QUrl stores it in lower case.
bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
        && effectivePort(a) == effectivePort(b);
}

// A transfer that failed below HTTP, as nimbHttpSend reports it: a transfer
// time-out surfaces from Qt as an aborted reply.
NimbNetworkError transportError(const QNetworkReply *reply)
{
    // Qt uses this one code for a time-out and for an abort of our own. Callers must therefore
    // sort out cancellation and deliberate stops before they trust this result, as produceStream
    // does.
    if (reply->error() == QNetworkReply::OperationCanceledError)
        return NimbNetworkError(QNetworkReply::TimeoutError, QStringLiteral("The request timed out."));
    return NimbNetworkError(reply->error(), reply->errorString());
}

} // namespace

// The callback may be empty; balances then go to the shared account store instead.
NimbAIClient::NimbAIClient(QNetworkAccessManager *session, NimbCreditsAccountManager *accountManager,
                           BillingCallback onBillingUpdate)
    : m_session(session)
    , m_accountManager(accountManager)
    , m_onBillingUpdate(std::move(onBillingUpdate))
{
}

// Takes its arguments by value because it can suspend while the saved token is read, and the
// client may be gone when it resumes. Refusals are thrown, so a caller that gets a Prepared back
// holds a request that passed the checks for its provider.
QCoro::Task<NimbAIClient::Prepared> NimbAIClient::buildRequest(QPointer<NimbCreditsAccountManager> accountManager,
                                                               QString systemPrompt, QString userPrompt,
                                                               NimbAIConfig config, std::optional<QString> apiKey,
                                                               bool stream)
{
    // Only an absolute http(s) address with a host is something to send to.
    const QUrl url(config.endpointURL, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()
        || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        throw NimbAIClientError::invalidEndpoint();

    const std::optional<QString> ownKey = usableKey(apiKey);
    std::optional<QString> bearer;
    const NimbAIProvider provider = config.provider;
    // OpenAI needs the user's own key. The credits provider prefers that key and falls back to the
    // account token. Other providers get no Authorization header, even when a key was passed in.
    if (provider == NimbAIProvider::openAI) {
        if (!ownKey)
            throw NimbAIClientError::missingAPIKey();
        if (!nimbIsHttpsOrLoopbackHttp(url))
            throw NimbAIClientError::invalidEndpoint();
        bearer = ownKey;
    } else if (provider == NimbAIProvider::quenvarisCredits) {
        if (ownKey) {
            if (!nimbIsHttpsOrLoopbackHttp(url))
                throw NimbAIClientError::invalidEndpoint();
            bearer = ownKey;
        } else {
            // The account token belongs to the gateway: its own origin only,
            // never in the clear; anywhere else there is no credential to send.
            if (!accountManager)
                throw NimbAIClientError::missingAPIKey();
            // Resolved anew for each request, so the one origin that may receive the token follows
            // the account manager's current override.
            const QUrl gateway(NimbCreditsAccountManager::resolvedGatewayURL(accountManager->gatewayURLOverride()));
            if (!nimbIsHttpsOrLoopbackHttp(url) || !sameOrigin(url, gateway))
                throw NimbAIClientError::missingAPIKey();
            // The token is read only after the origin check has passed. The account manager is not
            // touched after this wait, since the guarded pointer may have become null by then.
            const std::optional<QString> saved = co_await accountManager->savedToken();
            if (!saved || saved->isEmpty())
                throw NimbAIClientError::missingAPIKey();
            bearer = saved;
        }
    }

    Prepared prepared;
    prepared.request = QNetworkRequest(url);
    prepared.request.setTransferTimeout(int((stream ? kStreamIdleTimeout : kWholeIdleTimeout).count()));
    // Redirects are not followed, so the Authorization header is not carried on to another
    // address. On a stream a 3xx status lies outside 200..299 and ends as an HTTP error.
    prepared.request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    prepared.request.setRawHeader("Content-Type", "application/json");
    // Ollama streams plain JSON lines rather than server-sent events, so it is not asked for an
    // event stream.
    if (stream && provider != NimbAIProvider::ollamaLocal)
        prepared.request.setRawHeader("Accept", "text/event-stream");
    if (bearer)
        prepared.request.setRawHeader("Authorization", "Bearer " + bearer->toUtf8());
    if (provider == NimbAIProvider::quenvarisCredits)
        prepared.request.setRawHeader("X-Quenvar-App", NimbCreditsAccountManager::currentAppHeader().toUtf8());

    QJsonObject body;
    body.insert(QStringLiteral("model"), config.model);
    body.insert(QStringLiteral("messages"),
                QJsonArray{QJsonObject{{QStringLiteral("role"), QStringLiteral("system")},
                                       {QStringLiteral("content"), systemPrompt}},
                           QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                                       {QStringLiteral("content"), userPrompt}}});
    // Ollama streams unless told not to, so false has to be written out for it. For the other
    // providers leaving the field out already means a whole answer.
    if (stream)
        body.insert(QStringLiteral("stream"), true);
    else if (provider == NimbAIProvider::ollamaLocal)
        body.insert(QStringLiteral("stream"), false);
    prepared.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    co_return prepared;
}

// A callback replaces the shared store rather than adding to it: when one is set, the store is not
// updated from here.
QCoro::Task<void> NimbAIClient::notifyBillingUpdate(BillingCallback callback, NimbBillingBalance balance)
{
    if (callback) {
        co_await callback(balance.availableUSD, balance.creditsAvailable);
        co_return;
    }
    NimbCreditsAccountStore *store = NimbCreditsAccountStore::shared();
    // The store is changed on its own thread. When already there the call must be direct, because
    // a blocking queued call to the current thread would deadlock.
    if (QThread::currentThread() == store->thread()) {
        store->applyLiveBillingBalance(balance.availableUSD, balance.creditsAvailable);
        co_return;
    }
    // Blocks until the store has taken the balance, which is why the lambda may run on the other
    // thread while this one waits. The store's thread must be running its event loop and must not
    // itself be waiting for this one.
    QMetaObject::invokeMethod(
        store, [store, balance] { store->applyLiveBillingBalance(balance.availableUSD, balance.creditsAvailable); },
        Qt::BlockingQueuedConnection);
}

// Both answer paths await this, so a slow callback delays the end of the answer although a failing
// one does not spoil it.
QCoro::Task<void> NimbAIClient::reportBalance(BillingCallback callback, NimbBillingBalance balance)
{
    try {
        co_await notifyBillingUpdate(std::move(callback), balance);
    } catch (...) {
        // Reporting the balance never fails the answer.
    }
}

QCoro::Task<QString> NimbAIClient::complete(QString systemPrompt, QString userPrompt, NimbAIConfig config,
                                            std::optional<QString> apiKey)
{
    // The call owns copies of what it needs: the client may go meanwhile.
    const QPointer<QNetworkAccessManager> session = m_session;
    const BillingCallback onBillingUpdate = m_onBillingUpdate;
    const Prepared prepared = co_await buildRequest(m_accountManager, systemPrompt, userPrompt, config, apiKey, false);
    // Tested after buildRequest, since the session may have been destroyed while the token was
    // being read.
    if (!session)
        throw NimbNetworkError(QNetworkReply::OperationCanceledError, QStringLiteral("The network session is gone."));

    NimbHttpCall call;
    call.method = "POST";
    call.body = prepared.body;
    call.timeout = kWholeIdleTimeout;
    call.maxReplyBytes = kMaxReplyBytes;
    const NimbHttpReply reply = co_await nimbHttpSend(session, prepared.request, call);
    if (!reply.isSuccess())
        throw parseHTTPError(reply.status, reply.body);

    const std::optional<QJsonObject> object = NimbJson::parseObject(reply.body);
    // The balance is taken before the text is looked for, so a successful reply without a usable
    // answer still updates it. If the body was not a JSON object, the headers can still supply the
    // figures.
    if (config.provider == NimbAIProvider::quenvarisCredits) {
        const NimbBillingBalance balance = extractBillingBalance(&reply, object);
        if (!balance.isEmpty())
            co_await reportBalance(onBillingUpdate, balance);
    }
    if (object) {
        if (std::optional<QString> text = extractNonStreamingContent(*object))
            co_return *text;
    }
    // Reached when no known field held text. A field that holds an empty string counts as found
    // and is returned as an empty answer.
    throw NimbAIClientError::emptyResponse();
}

// Tries three shapes in turn: choices[0].message.content, then message.content, then response. A
// shape that does not fit falls through to the next one, so {"choices":[],"response":" hi "} gives
// "hi".
std::optional<QString> NimbAIClient::extractNonStreamingContent(const QJsonObject &object)
{
    const QJsonValue choices = object.value(QStringLiteral("choices"));
    const QJsonArray choiceList = choices.toArray();
    // One entry that is not an object disqualifies the whole list. all_of is also true for an
    // empty list, so the separate isEmpty test below is what protects first().
    const bool choicesAreObjects = std::all_of(choiceList.begin(), choiceList.end(),
                                               [](const QJsonValue &v) { return v.isObject(); });
    if (choices.isArray() && !choiceList.isEmpty() && choicesAreObjects) {
        const QJsonValue message = choiceList.first().toObject().value(QStringLiteral("message"));
        if (message.isObject()) {
            const QJsonValue content = message.toObject().value(QStringLiteral("content"));
            if (content.isString())
                return content.toString().trimmed();
            const QJsonArray parts = content.toArray();
            const bool partsAreObjects = std::all_of(parts.begin(), parts.end(),
                                                     [](const QJsonValue &v) { return v.isObject(); });
            // The array test is needed because toArray turns any other type into an empty list,
            // which would pass partsAreObjects.
            if (content.isArray() && partsAreObjects) {
                QStringList texts;
                for (const QJsonValue &part : parts) {
                    const QJsonValue text = part.toObject().value(QStringLiteral("text"));
                    if (text.isString())
                        texts << text.toString();
                }
                // Parts without a text string are skipped: "a", an image part and "b" give "a", a
                // line break and "b". If nothing is left, the later shapes still get their chance.
                const QString joined = texts.join(u'\n');
                if (!joined.isEmpty())
                    return joined.trimmed();
            }
        }
    }
    const QJsonValue local = object.value(QStringLiteral("message"));
    if (local.isObject()) {
        const QJsonValue content = local.toObject().value(QStringLiteral("content"));
        if (content.isString())
            return content.toString().trimmed();
    }
    const QJsonValue response = object.value(QStringLiteral("response"));
    if (response.isString())
        return response.toString().trimmed();
    return std::nullopt;
}

// Throws none of the request errors itself: a missing key or a bad address reaches the consumer
// through the stream. A QCoro task starts at once, so the producer has already run to its first
// wait, or even to its end, when this returns. Dropping the task object does not stop it.
NimbAIStream NimbAIClient::completeStreaming(QString systemPrompt, QString userPrompt, NimbAIConfig config,
                                             std::optional<QString> apiKey)
{
    auto state = std::make_shared<NimbAIStreamState>();
    // Runs on its own from here; it keeps the state until the sequence ends.
    (void)produceStream(state, m_session, m_accountManager, m_onBillingUpdate, std::move(systemPrompt),
                  std::move(userPrompt), std::move(config), std::move(apiKey));
    return NimbAIStream(std::move(state));
}

namespace {

// What the reading of one streamed body has found so far. Shared between the
// producing task and the transfer's handlers, whichever carries it.
struct StreamReading
{
    StreamReading(NimbAIProvider provider, std::shared_ptr<NimbAIStreamState> state)
        : provider(provider)
        , reader(provider)
        , state(std::move(state))
    {
    }

    // The status is 0 until the head arrives, which also counts as failed. Body bytes taken before
    // takeHead would thus be stored as an error body.
    bool failed() const { return status < 200 || status > 299; }

    // The final head is in: its status, and for the credits gateway the
    // balance its headers carry.
    void takeHead(int headStatus, const QList<QPair<QByteArray, QByteArray>> &headers)
    {
        headDone = true;
        status = headStatus;
        if (!failed() && provider == NimbAIProvider::quenvarisCredits) {
            NimbHttpReply head;
            head.status = status;
            head.headers = headers;
            // Replaces the reader to give it the balance from the headers, which discards its
            // earlier progress. That is harmless only because the head comes before the first
            // line.
            reader = NimbAIStreamReader(provider, NimbAIClient::extractBillingBalance(&head, std::nullopt));
        }
    }

    // Body bytes: a failed status keeps its body up to the cap, a good one is
    // cut into lines and its pieces pushed. Sets stoppedByUs once nothing more
    // is wanted.
    void takeBody(QByteArrayView bytes)
    {
        if (stoppedByUs || state->isCancelled())
            return;
        if (failed()) {
            // Takes no more than the room left: with 10 bytes to go and 50 arriving, the first 10
            // are kept. The size never passes the cap, so the difference cannot turn negative.
            errorBody += bytes.first(std::min(bytes.size(), NimbAIClient::kMaxStreamErrorBytes - errorBody.size()));
            if (errorBody.size() >= NimbAIClient::kMaxStreamErrorBytes)
                stoppedByUs = true;
            return;
        }
        splitter.forEachLine(bytes, [this](QByteArrayView line) {
            if (reader.isFinished())
                return; // lines after the end marker are not the answer's
            if (std::optional<QString> piece = reader.readLine(line))
                state->push(std::move(*piece));
        });
        // An over-long line stops the transfer just as the end marker does; produceStream tells
        // the two apart later by asking the splitter.
        if (reader.isFinished() || splitter.overflowed())
            stoppedByUs = true;
    }

    NimbAIProvider provider;
    // Keeps an unfinished last line, which produceStream collects with finish() once the transfer
    // is over.
    NimbAIStreamLineSplitter splitter;
    NimbAIStreamReader reader;
    std::shared_ptr<NimbAIStreamState> state;
    int status = 0;
    // Still false at the end means that no HTTP head was ever taken.
    bool headDone = false;
    QByteArray errorBody; // of a failed status, up to the cap
    // Also set when a line outgrew the splitter. Once true, a transport error is expected, because
    // stopping means aborting.
    bool stoppedByUs = false; // the end marker came, or enough of an error body
};

// How a transfer ended below HTTP; nothing when it ran to its end.
using TransportFailure = std::optional<NimbNetworkError>;

// A good body is read this much at a time, handing the event loop back in
// between, so the consumer sees the first pieces while the rest is still read.
constexpr qint64 kStreamReadSlice = 64 * 1024;

// Reads what a network access manager's reply has. Stops the transfer (from
// the event loop) once nothing more is wanted. `drain`: read everything now
// (the reply has finished).
void readArrived(QNetworkReply *reply, const std::shared_ptr<StreamReading> &shared, bool drain)
{
    StreamReading &reading = *shared;
    if (reading.stoppedByUs || reading.state->isCancelled())
        return;
    if (!reading.headDone) {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // No status yet means the head is not in. The bytes stay in the reply for a later call.
        if (!status.isValid())
            return;
        reading.takeHead(status.toInt(), reply->rawHeaderPairs());
    }
    // Without drain this reads a single slice: 200 KiB waiting under a good status take four
    // calls, of 64, 64, 64 and 8 KiB. With drain the loop goes on until the reply is empty or
    // nothing more is wanted.
    do {
        const QByteArray bytes = reply->read(reading.failed() ? NimbAIClient::kMaxStreamErrorBytes : kStreamReadSlice);
        if (bytes.isEmpty())
            break;
        reading.takeBody(bytes);
    } while (drain && !reading.stoppedByUs);
    // Qt does not signal again for bytes that are already buffered, so the rest needs a call of
    // its own. With the reply as context, that call is dropped if the reply is deleted first.
    if (!drain && !reading.stoppedByUs && reply->bytesAvailable() > 0)
        QMetaObject::invokeMethod(reply, [reply, shared] { readArrived(reply, shared, false); }, Qt::QueuedConnection);
    // Aborting can emit finished() on the spot, which must not happen inside the reply's own
    // readyRead handler.
    if (reading.stoppedByUs)
        QTimer::singleShot(0, reply, [reply] { NimbReplyAbort::abort(reply); });
}

// https: through the network access manager.
QCoro::Task<TransportFailure> transferManaged(QNetworkAccessManager *session, QNetworkRequest request, QByteArray body,
                                              std::shared_ptr<StreamReading> reading)
{
    QNetworkReply *reply = session->post(request, body);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, reading] { readArrived(reply, reading, false); });
    // The hook stays in the state and can outlive the reply, hence the guarded pointer.
    reading->state->setAbortHook([guard = QPointer<QNetworkReply>(reply)] {
        if (guard)
            guard->abort();
    });
    if (!reply->isFinished())
        co_await reply;
    // Slices that were still queued may not have run yet. Draining before the error is examined
    // also delivers what arrived ahead of a broken connection.
    readArrived(reply, reading, true);
    QObject::disconnect(reply, &QNetworkReply::readyRead, nullptr, nullptr);
    // Deletion waits for the event loop, so the error can still be read from the reply below.
    reply->deleteLater();
    if (reply->error() == QNetworkReply::NoError)
        co_return std::nullopt;
    co_return transportError(reply);
}

// Lets a coroutine wait for the exchange. One that has already finished does not suspend at all;
// otherwise the finish handler resumes it, so the exchange has to live until then or the coroutine
// would never go on.
struct PlainStreamDone
{
    NimbPlainHttpExchange *exchange;
    bool await_ready() const { return exchange->isFinished(); }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        // Resumed from the event loop: the exchange may end inside its own read.
        exchange->setOnFinished([waiting] { QTimer::singleShot(0, [waiting] { waiting.resume(); }); });
    }
    void await_resume() const {}
};

// Plain http: over a socket of this thread, so the request carries exactly the
// headers it was given (no added encodings, language or agent), and the body is
// read as it is decoded.
QCoro::Task<TransportFailure> transferPlain(QNetworkRequest request, QByteArray body, std::shared_ptr<StreamReading> reading)
{
    NimbPlainHttpExchange::Headers headers;
    const QList<QByteArray> names = request.rawHeaderList();
    for (const QByteArray &name : names)
        headers.append({name, request.rawHeader(name)});
    QPointer<NimbPlainHttpExchange> exchange = new NimbPlainHttpExchange(
        request.url(), "POST", headers, body, request.transferTimeout(),
        std::numeric_limits<qint64>::max());
    // Runs however the coroutine leaves, after the result has been built from the exchange. The
    // deletion is deferred so that the exchange is not destroyed beneath its own callbacks.
    const auto release = qScopeGuard([exchange] {
        if (exchange)
            exchange->deleteLater();
    });
    NimbPlainHttpExchange *raw = exchange.data();
    raw->setOnHead([raw, reading] { reading->takeHead(raw->headStatus(), raw->headers()); });
    raw->setOnBody([exchange, reading](QByteArrayView bytes) {
        // More body bytes may come in before the timer fires; comparing with the earlier flag
        // schedules the abort just once.
        const bool wasStopped = reading->stoppedByUs;
        reading->takeBody(bytes);
        if (reading->stoppedByUs && !wasStopped) {
            QTimer::singleShot(0, exchange.data(), [exchange] {
                if (exchange)
                    exchange->abort();
            });
        }
    });
    reading->state->setAbortHook([exchange] {
        if (exchange)
            exchange->abort();
    });
    // Starts after the handlers and the abort hook are in place, so neither an early head nor an
    // early cancellation is missed.
    raw->start();
    co_await PlainStreamDone{raw};
    // The error is used only when the exchange ended without a status; otherwise produceStream
    // judges by the head and the body.
    if (raw->status() != 0)
        co_return std::nullopt;
    co_return NimbNetworkError(raw->error(), raw->errorText());
}

} // namespace

// Nobody awaits this task, so failures go into the state, and each way out calls finish() to let
// the consumer's sequence end. The checks after the transfer run in a fixed order, since a single
// stop can look like several kinds of failure.
QCoro::Task<void> NimbAIClient::produceStream(std::shared_ptr<NimbAIStreamState> state,
                                              QPointer<QNetworkAccessManager> session,
                                              QPointer<NimbCreditsAccountManager> accountManager,
                                              BillingCallback onBillingUpdate, QString systemPrompt, QString userPrompt,
                                              NimbAIConfig config, std::optional<QString> apiKey)
{
    std::optional<Prepared> prepared;
    std::exception_ptr failure;
    try {
        Prepared built = co_await buildRequest(accountManager, systemPrompt, userPrompt, config, apiKey, true);
        prepared = std::move(built);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        state->finish(failure);
        co_return;
    }
    // The consumer may have cancelled while the token was being read. Nothing has been sent yet,
    // and a cancellation ends the sequence without an error.
    if (state->isCancelled()) {
        state->finish();
        co_return;
    }
    const bool plain = prepared->request.url().scheme() == QLatin1String("http");
    // Plain http uses its own socket, so a lost session matters only for https.
    if (!plain && !session) {
        state->finish(std::make_exception_ptr(
            NimbNetworkError(QNetworkReply::OperationCanceledError, QStringLiteral("The network session is gone."))));
        co_return;
    }

    auto reading = std::make_shared<StreamReading>(config.provider, state);
    // Two statements, not one conditional expression: GCC destroys the
    // result of a co_await inside ?: twice.
    TransportFailure transport;
    if (plain)
        transport = co_await transferPlain(prepared->request, prepared->body, reading);
    else
        transport = co_await transferManaged(session, prepared->request, prepared->body, reading);

    // Comes first because cancelling aborts the transfer, which transportError would otherwise
    // report as a time-out.
    if (state->isCancelled()) {
        state->finish();
        co_return;
    }
    const bool stoppedByUs = reading->stoppedByUs;
    if (!reading->headDone) {
        if (transport)
            state->finish(std::make_exception_ptr(*transport));
        else
            state->finish(std::make_exception_ptr(NimbAIClientError::emptyResponse()));
        co_return;
    }
    // Comes before the transport test because Qt also reports a 4xx or 5xx status as a reply
    // error, which would hide the server's own message.
    if (reading->failed()) {
        state->finish(std::make_exception_ptr(parseHTTPError(reading->status, reading->errorBody)));
        co_return;
    }
    // An overflow also sets stoppedByUs, so the next test would let it pass and a cut answer would
    // end as a complete one.
    if (reading->splitter.overflowed()) {
        state->finish(std::make_exception_ptr(NimbNetworkError(
            QNetworkReply::UnknownContentError, QStringLiteral("A line of the reply is larger than %1 bytes.").arg(kMaxReplyBytes))));
        co_return;
    }
    // After a deliberate stop the transport error is just the echo of our abort. A real break is
    // passed on, following the pieces already pushed.
    if (!stoppedByUs && transport) {
        state->finish(std::make_exception_ptr(*transport));
        co_return;
    }
    // A body may end without a line break, which leaves its last line in the splitter. It is read
    // here so that the end of the answer is not lost.
    if (!reading->reader.isFinished()) {
        if (const std::optional<QByteArray> last = reading->splitter.finish()) {
            if (std::optional<QString> piece = reading->reader.readLine(*last))
                state->push(std::move(*piece));
        }
    }
    // Asked after the last line has been read, and reported before finish(), so a consumer that
    // sees the end finds the report already attempted.
    const NimbBillingBalance balance = reading->reader.balance();
    if (!balance.isEmpty() && !state->isCancelled())
        co_await reportBalance(onBillingUpdate, balance);
    state->finish();
}

// Takes 2.5 and "2.5" alike. A missing value, null or a boolean gives nothing rather than 0, so an
// unknown balance is not mistaken for an empty one.
std::optional<double> NimbAIClient::parseFiniteDouble(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double number = value.toDouble();
        return std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
    }
    if (value.isString())
        return finiteText(value.toString());
    return std::nullopt;
}

NimbAIClientError NimbAIClient::parseHTTPError(int statusCode, const QByteArray &data)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString bodyText = decoder.decode(data);
    // A body that is not valid UTF-8 counts as empty text instead of being shown with replacement
    // characters.
    bodyText = decoder.hasError() ? QString() : bodyText.trimmed();

    const QJsonObject root = NimbJson::parseObject(data).value_or(QJsonObject());
    const QJsonValue errorValue = root.value(QStringLiteral("error"));
    const QJsonObject errorObject = errorValue.isObject() ? errorValue.toObject() : QJsonObject();

    // The first string found wins: error itself, error.code, error.type, then the top-level code.
    // A numeric error.code is passed over, so {"error":{"code":7,"type":"busy"}} gives "busy".
    std::optional<QString> code = errorValue.isString() ? std::optional<QString>(errorValue.toString()) : std::nullopt;
    if (!code)
        code = stringAt(errorObject, QStringLiteral("code"));
    if (!code)
        code = stringAt(errorObject, QStringLiteral("type"));
    if (!code)
        code = stringAt(root, QStringLiteral("code"));
    // Here the top level goes before the error object, the reverse of the order used for the code.
    std::optional<QString> message = stringAt(root, QStringLiteral("message"));
    if (!message)
        message = stringAt(errorObject, QStringLiteral("message"));
    std::optional<QString> app = stringAt(root, QStringLiteral("app"));
    if (!app)
        app = stringAt(errorObject, QStringLiteral("app"));

    if (statusCode == 402) {
        const QLatin1String budget("app_budget_exceeded");
        // Searching the raw text as well finds the marker when it sits in another field or the
        // body is not JSON.
        if ((code && code->toLower() == budget) || bodyText.toLower().contains(budget))
            return NimbAIClientError::appBudgetExceeded(app, message);
        return NimbAIClientError::insufficientCredits(message);
    }
    // The message is preferred, then the code, then the raw body; empty strings are passed over.
    // The cut at 300 counts graphemes, so it does not split a visible character.
    QString text = bodyText;
    if (message && !message->isEmpty())
        text = *message;
    else if (code && !code->isEmpty())
        text = *code;
    return NimbAIClientError::httpError(statusCode, nimbGraphemePrefix(text, 300));
}

// Either source may be absent. The body wins and the headers fill gaps field by field, so the
// dollar amount may come from a header while the credits come from the JSON.
NimbBillingBalance NimbAIClient::extractBillingBalance(const NimbHttpReply *http,
                                                       const std::optional<QJsonObject> &jsonObject)
{
    NimbBillingBalance balance;
    if (jsonObject) {
        const QJsonValue billing = jsonObject->value(QStringLiteral("quenvaris_billing"));
        if (billing.isObject()) {
            const QJsonObject object = billing.toObject();
            balance.availableUSD = parseFiniteDouble(object.value(QStringLiteral("available_usd")));
            // An amount of 0 is a value and stops the search here. Otherwise millionths are
            // converted: 2500000 becomes 2.5.
            if (!balance.availableUSD) {
                if (const auto micros = parseFiniteDouble(object.value(QStringLiteral("available_micros"))))
                    balance.availableUSD = *micros / 1000000.0;
            }
            balance.creditsAvailable = parseFiniteDouble(object.value(QStringLiteral("credits_available")));
        }
    }
    if (http) {
        if (!balance.availableUSD) {
            if (const auto header = http->header("X-Quenvar-Available-Usd"))
                balance.availableUSD = finiteText(QString::fromUtf8(*header));
        }
        if (!balance.creditsAvailable) {
            if (const auto header = http->header("X-Quenvar-Credits-Available"))
                balance.creditsAvailable = finiteText(QString::fromUtf8(*header));
        }
    }
    return balance;
}
