#include "XtreamAndXMLTVService.h"

#include "NimbOutsideText.h"

#include <QScopeGuard>

#include "NimbHttpExchange.h"
#include "NimbReplySizeCap.h"
#include "NimbText.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QSet>
#include <QVariant>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcoronetworkreply.h>

#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcProviders, "nimbtv.providers", QtWarningMsg)

// ---------------------------------------------------------------------------
// XtreamError

namespace {

struct XtreamErrorText
{
    const char *en;
    const char *tr;
};

XtreamErrorText xtreamErrorText(XtreamError::Kind kind)
{
    switch (kind) {
    case XtreamError::Kind::invalidServerURL:
        return { "Enter a valid Xtream server URL (http:// or https://).",
            "Geçerli bir Xtream sunucu adresi girin (http:// veya https://)." };
    case XtreamError::Kind::authenticationFailed:
        return { "Could not authenticate with Xtream Codes server.", "Xtream Codes sunucusuna giriş yapılamadı." };
    case XtreamError::Kind::noChannelsReturned:
        return { "No live IPTV channels returned by this Xtream server.",
            "Bu Xtream sunucusundan canlı kanal dönmedi." };
    }
    return { "", "" };
}

} // namespace

QString XtreamError::errorDescription(NimbLanguage language) const
{
    const XtreamErrorText text = xtreamErrorText(m_kind);
    return nimbText(QString::fromUtf8(text.en), QString::fromUtf8(text.tr), language);
}

QString XtreamError::errorDescription() const
{
    return errorDescription(NimbLanguage::current());
}

const char *XtreamError::what() const noexcept
{
    return xtreamErrorText(m_kind).en;
}

size_t qHash(const XtreamError &error, size_t seed) noexcept
{
    return qHash(int(error.kind()), seed);
}

// ---------------------------------------------------------------------------
// TVNetworkError

TVNetworkError::TVNetworkError(QNetworkReply::NetworkError code, QString message)
    : m_code(code)
    , m_message(std::move(message))
    , m_what(m_message.toUtf8())
{ }

bool TVNetworkError::isTimeoutOrCancellation() const
{
    return m_code == QNetworkReply::OperationCanceledError || m_code == QNetworkReply::TimeoutError;
}

namespace {

// Qt quotes the full request address in some of its error texts: the text
// comes without the query (Xtream credentials) and user info.
TVNetworkError networkErrorFor(const QNetworkReply *reply)
{
    return TVNetworkError(reply->error(), nimbReplyErrorText(reply));
}

TVNetworkError cancelledError()
{
    return TVNetworkError(QNetworkReply::OperationCanceledError, u"Operation canceled"_s);
}

struct DeleteLater
{
    void operator()(QObject *object) const
    {
        if (object)
            object->deleteLater();
    }
};
using ReplyHandle = std::unique_ptr<QNetworkReply, DeleteLater>;

// Whether the request failed below HTTP: no answer, a time-out, a cancellation,
// or a transfer cut off after a success status. An error status (a complete
// HTTP answer) does not count: callers look at the status themselves.
bool failedBelowHTTP(const QNetworkReply *reply)
{
    if (reply->error() == QNetworkReply::NoError)
        return false;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return true;
    const int code = status.toInt();
    return code >= 200 && code <= 299;
}

bool isHTTPScheme(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == u"http"_s || scheme == u"https"_s;
}

// The body counts only as a JSON array whose every element is an object.
std::optional<QJsonArray> arrayOfObjects(const QByteArray &data)
{
    if (data.isEmpty())
        return std::nullopt;
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    const QJsonArray array = document.array();
    for (const QJsonValue &element : array) {
        if (!element.isObject())
            return std::nullopt;
    }
    return array;
}

// A string value from the server, cleaned by the rule for text from outside and
// cut to a name's length (counted in `cuts`); absent when missing, not a string
// or empty.
std::optional<QString> cleanedText(const QJsonObject &object, QLatin1StringView key, qsizetype &cuts)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    const QString text = NimbOutsideText::cleanedName(value.toString().trimmed(), &cuts);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// An address from the server, cleaned; absent when missing, not a string, empty,
// or longer than any real address (counted in `cuts`).
std::optional<QString> cleanedAddress(const QJsonObject &object, QLatin1StringView key, qsizetype &cuts)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return NimbOutsideText::cleanedAddress(value.toString(), &cuts);
}

QString trimSlashes(QString text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text.at(start) == u'/')
        ++start;
    while (end > start && text.at(end - 1) == u'/')
        --end;
    return text.mid(start, end - start);
}

} // namespace

// ---------------------------------------------------------------------------
// Pure helpers

QString XtreamAndXMLTVService::encodedComponent(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString XtreamAndXMLTVService::jsonTextForm(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return u"<null>"_s;
    case QJsonValue::Bool:
        return value.toBool() ? u"true"_s : u"false"_s;
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const QVariant variant = value.toVariant();
        if (variant.typeId() == QMetaType::LongLong)
            return QString::number(variant.toLongLong());
        const double number = value.toDouble();
        if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) < 9.0e15)
            return QString::number(qint64(number));
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Undefined:
        break;
    }
    return {};
}

XtreamRequestPlan XtreamAndXMLTVService::xtreamRequestPlan(
    const QString &serverURL, const QString &username, const QString &password)
{
    XtreamRequestPlan plan;
    plan.baseURL = trimSlashes(serverURL.trimmed());
    const QUrl base(plan.baseURL);
    if (plan.baseURL.isEmpty() || !base.isValid() || !isHTTPScheme(base) || base.host().isEmpty())
        throw XtreamError::invalidServerURL();

    plan.username = username.trimmed();
    if (plan.username.isEmpty())
        throw XtreamError::invalidServerURL();
    plan.password = password.trimmed();

    const QString credentials
        = u"username="_s + encodedComponent(plan.username) + u"&password="_s + encodedComponent(plan.password);
    const QString api = plan.baseURL + u"/player_api.php?"_s + credentials;
    plan.categoriesURL = QUrl(api + u"&action=get_live_categories"_s);
    plan.streamsURL = QUrl(api + u"&action=get_live_streams"_s);
    if (!plan.categoriesURL.isValid() || !plan.streamsURL.isValid())
        throw XtreamError::invalidServerURL();
    plan.suggestedXMLTVURL = plan.baseURL + u"/xmltv.php?"_s + credentials;
    return plan;
}

QList<IPTVChannelEntry> XtreamAndXMLTVService::parseXtreamLiveJSON(const QByteArray &categoriesData,
    const QByteArray &streamsData, const QString &baseURL, const QString &username, const QString &password, int limit,
    qsizetype *textsCut)
{
    qsizetype cuts = 0;
    const auto done = qScopeGuard([&] {
        if (textsCut)
            *textsCut = cuts;
    });
    QHash<QString, QString> categoryNames;
    if (const auto categories = arrayOfObjects(categoriesData)) {
        for (const QJsonValue &element : *categories) {
            const QJsonObject object = element.toObject();
            const QString key = jsonTextForm(object.value("category_id"_L1));
            const std::optional<QString> name = cleanedText(object, "category_name"_L1, cuts);
            if (!key.isEmpty() && name)
                categoryNames.insert(key, *name);
        }
    }

    const auto streams = arrayOfObjects(streamsData);
    if (!streams)
        return {};

    const QString prefix
        = baseURL + u"/live/"_s + encodedComponent(username) + u'/' + encodedComponent(password) + u'/';
    const qsizetype count = std::min<qsizetype>(streams->size(), std::max(limit, 1));

    QList<IPTVChannelEntry> entries;
    QSet<QString> seen;
    for (qsizetype index = 0; index < count; ++index) {
        const QJsonObject object = streams->at(index).toObject();
        const QString streamID = jsonTextForm(object.value("stream_id"_L1));
        if (streamID.isEmpty() || streamID == u"<null>"_s)
            continue;

        // A stream id longer than any real one would make an address longer
        // than any real one: the channel is left out.
        const QString address = prefix + encodedComponent(streamID) + u".m3u8"_s;
        if (address.size() > NimbOutsideText::maxAddressLength) {
            ++cuts;
            continue;
        }
        const QUrl streamURL(address);
        if (!streamURL.isValid())
            continue;

        const QJsonValue nameValue = object.value("name"_L1);
        const QString name = NimbOutsideText::cleanedName(
            nameValue.isString() ? nameValue.toString().trimmed() : u"Channel "_s + streamID, &cuts);
        const QString group = categoryNames.value(jsonTextForm(object.value("category_id"_L1)));

        IPTVChannelEntry entry(name, streamURL, group, cleanedAddress(object, "stream_icon"_L1, cuts),
            cleanedText(object, "epg_channel_id"_L1, cuts), std::nullopt, {});
        if (seen.contains(entry.id))
            continue;
        seen.insert(entry.id);
        entries.append(std::move(entry));
    }
    return entries;
}

// ---------------------------------------------------------------------------
// Service

XtreamAndXMLTVService::XtreamAndXMLTVService(QNetworkAccessManager *network, QObject *parent)
    : QObject(parent)
    , m_network(network ? network : new QNetworkAccessManager(this))
{ }

XtreamAndXMLTVService::~XtreamAndXMLTVService()
{
    // Aborting finishes each reply at once; the waiting coroutines resume inside
    // abort(), see m_destroying and fail with a cancellation error.
    m_destroying = true;
    abortRequests();
}

void XtreamAndXMLTVService::setRequestTimeouts(std::chrono::milliseconds xtream, std::chrono::milliseconds guide)
{
    m_xtreamTimeout = xtream;
    m_guideTimeout = guide;
}

void XtreamAndXMLTVService::abortRequests()
{
    const QSet<QNetworkReply *> replies = m_inflight;
    for (QNetworkReply *reply : replies) {
        if (m_inflight.contains(reply))
            reply->abort();
    }
}

QNetworkReply *XtreamAndXMLTVService::startGet(const QUrl &url, std::chrono::milliseconds timeout)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(int(timeout.count()));
    QNetworkReply *reply = m_network->get(request);
    m_inflight.insert(reply);
    // A reply also leaves the set when it is destroyed (the shared client may be
    // torn down first).
    connect(reply, &QObject::destroyed, this, [this, reply] { m_inflight.remove(reply); });
    return reply;
}

void XtreamAndXMLTVService::finishReply(QNetworkReply *reply)
{
    m_inflight.remove(reply);
}

QCoro::Task<XtreamImportResult> XtreamAndXMLTVService::fetchXtreamLiveChannels(
    QString serverURL, QString username, QString password, int limit)
{
    const XtreamRequestPlan plan = xtreamRequestPlan(serverURL, username, password);
    qCDebug(lcProviders) << "Xtream import from" << QUrl(plan.baseURL).adjusted(QUrl::RemoveUserInfo).toString();

    QPointer<XtreamAndXMLTVService> self(this);
    ReplyHandle categoriesReply(startGet(plan.categoriesURL, m_xtreamTimeout));
    ReplyHandle streamsReply(startGet(plan.streamsURL, m_xtreamTimeout));

    co_await categoriesReply.get();
    if (!self || m_destroying)
        throw cancelledError();
    finishReply(categoriesReply.get());
    // The category list is optional: a transport failure counts as an empty body;
    // an HTTP error status is not looked at.
    QByteArray categoriesData;
    if (!failedBelowHTTP(categoriesReply.get()))
        categoriesData = categoriesReply->readAll();
    categoriesReply.reset();

    co_await streamsReply.get();
    if (!self || m_destroying)
        throw cancelledError();
    finishReply(streamsReply.get());
    // The status is the only test of the credentials.
    const QVariant status = streamsReply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299))
        throw XtreamError::authenticationFailed();
    if (streamsReply->error() != QNetworkReply::NoError)
        throw networkErrorFor(streamsReply.get());
    const QByteArray streamsData = streamsReply->readAll();
    streamsReply.reset();

    // No temporaries inside co_await or co_return expressions: GCC 12 frees parts
    // of them (here a lambda's captured copies) while the frame still uses them.
    QFuture<XtreamImportResult> parsing = QtConcurrent::run([categoriesData, streamsData, plan, limit] {
        XtreamImportResult read;
        read.entries = parseXtreamLiveJSON(
            categoriesData, streamsData, plan.baseURL, plan.username, plan.password, limit, &read.textsCut);
        return read;
    });
    XtreamImportResult result = co_await parsing;
    if (result.entries.isEmpty())
        throw XtreamError::noChannelsReturned();
    result.suggestedXMLTVURL = plan.suggestedXMLTVURL;
    co_return result;
}

void XtreamAndXMLTVService::setGuideLimits(const XMLTVParser::Limits &limits)
{
    m_guideLimits = limits;
}

QCoro::Task<XMLTVGuideParseResult> XtreamAndXMLTVService::fetchXMLTV(QString urlString)
{
    const QUrl url(urlString.trimmed());
    if (!url.isValid() || !isHTTPScheme(url) || url.host().isEmpty())
        throw XtreamError::invalidServerURL();
    qCDebug(lcProviders) << "guide download from" << url.adjusted(QUrl::RemoveQuery | QUrl::RemoveUserInfo);

    const XMLTVParser::Limits limits = m_guideLimits;
    QPointer<XtreamAndXMLTVService> self(this);
    ReplyHandle reply(startGet(url, m_guideTimeout));

    // A body past the parser's cap is abandoned as soon as it is announced or
    // received, instead of being held in memory only to be refused; the cap
    // holds at the socket even while this thread is busy.
    QNetworkReply *raw = reply.get();
    const std::shared_ptr<NimbReplySizeCap> cap = NimbReplySizeCap::attach(raw, limits.maxGuideBytes);

    co_await raw;
    if (!self || m_destroying)
        throw cancelledError();
    finishReply(raw);

    // The HTTP status is not looked at: an error page simply parses into nothing.
    const QByteArray body = cap->tooLarge() || failedBelowHTTP(raw) ? QByteArray() : cap->takeBody();
    if (cap->tooLarge()) {
        qCInfo(lcProviders) << "guide refused: larger than" << limits.maxGuideBytes << "bytes";
        XMLTVGuideParseResult refused;
        refused.error = XMLTVGuideError { XMLTVGuideError::Kind::tooLarge, limits.maxGuideBytes };
        co_return refused;
    }
    if (failedBelowHTTP(raw))
        throw networkErrorFor(raw);
    reply.reset();
    // The parse runs to its end even when the caller goes away meanwhile.
    QFuture<XMLTVGuideParseResult> parsing
        = QtConcurrent::run([body, limits] { return XMLTVParser::parseGuide(body, limits); });
    XMLTVGuideParseResult result = co_await parsing;
    co_return result;
}
