/*
 * Keeps the account token and sends the account's requests to the credits gateway. A request takes
 * its token from requireToken, goes out through send, and its reply is usually checked by classify
 * and turned into a record by decodeBody. Tokens are filed under the resolved gateway address, in
 * the keyring or, when that fails, in m_memoryTokens for this run. The methods are coroutines and
 * the manager can be destroyed while one is suspended, so throwIfGone must come before its members
 * are used again after a wait.
 */
#include "NimbCreditsAccountManager.h"

#include "NimbAppVersion.h"
#include "NimbBundle.h"
#include "NimbDefaults.h"
#include "NimbFeedbackService.h"
#include "NimbJson.h"
#include "NimbKeychainStore.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QStringDecoder>
#include <QThread>

Q_LOGGING_CATEGORY(lcCredits, "nimbkit.credits", QtWarningMsg)

namespace {

QString trimmedSlashes(QString text)
{
    text = text.trimmed();
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text.at(start) == QLatin1Char('/'))
        ++start;
    while (end > start && text.at(end - 1) == QLatin1Char('/'))
        --end;
    return text.mid(start, end - start);
}

// A blank value counts as unset, which lets resolvedGatewayURL go on to its next source instead of
// using an empty address.
std::optional<QString> nonBlank(const std::optional<QString> &value)
{
    if (value && !value->trimmed().isEmpty())
        return value->trimmed();
    return std::nullopt;
}

// The path must begin with a slash, since the slashes at the end of the base are removed first.
std::optional<QUrl> portalPage(const QString &portalBase, const QString &path)
{
    const QUrl url(trimmedSlashes(portalBase) + path, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

} // namespace

// A session passed in stays the caller's and must outlive the manager's requests; one made here is
// a child and goes with the manager.
NimbCreditsAccountManager::NimbCreditsAccountManager(std::optional<QString> gatewayURLOverride,
                                                     QNetworkAccessManager *session, QObject *parent)
    : QObject(parent)
    , m_gatewayURLOverride(std::move(gatewayURLOverride))
    , m_session(session ? session : new QNetworkAccessManager(this))
{
}

NimbCreditsAccountManager::~NimbCreditsAccountManager() = default;

NimbCreditsAccountManager *NimbCreditsAccountManager::shared()
{
    // Built once, even when several threads ask at the same time, and never deleted. If the first
    // call comes from another thread, the manager moves to the application's thread; that works
    // because it has no parent, and its network manager moves along as its child.
    static NimbCreditsAccountManager *instance = [] {
        auto *manager = new NimbCreditsAccountManager();
        if (QCoreApplication::instance() && manager->thread() != QCoreApplication::instance()->thread())
            manager->moveToThread(QCoreApplication::instance()->thread());
        return manager;
    }();
    return instance;
}

QString NimbCreditsAccountManager::defaultGatewayURL()
{
    return NimbCreditsDefaults::gatewayURL();
}

QString NimbCreditsAccountManager::defaultPortalURL()
{
    return NimbCreditsDefaults::portalURL();
}

QString NimbCreditsAccountManager::gatewayURLDefaultsKey()
{
    return QStringLiteral("com.quenvaris.creditsGatewayURL");
}

QString NimbCreditsAccountManager::keychainService()
{
    return QStringLiteral("com.quenvaris.credits");
}

// The first source with text wins: the override, then the environment variable, then the stored
// setting, then the built-in default. It is worked out again on each call, so a changed setting
// takes effect with the next request.
QString NimbCreditsAccountManager::resolvedGatewayURL(const std::optional<QString> &override)
{
    std::optional<QString> chosen = nonBlank(override);
    if (!chosen && qEnvironmentVariableIsSet("QUENVARIS_API_URL"))
        chosen = nonBlank(qEnvironmentVariable("QUENVARIS_API_URL"));
    if (!chosen) {
        const QVariant stored = NimbDefaults::standard()->value(gatewayURLDefaultsKey());
        // A stored value of another type is passed over rather than converted, and the default is
        // used.
        if (stored.typeId() == QMetaType::QString)
            chosen = nonBlank(stored.toString());
    }
    return chosen ? trimmedSlashes(*chosen) : defaultGatewayURL();
}

QString NimbCreditsAccountManager::currentAppName()
{
    return NimbFeedbackService::resolvedCurrentAppName(NimbBundle::main(), QStringLiteral("Quenvaris"));
}

// For an app named "Demo" at version 2.1.0 this gives "Demo/2.1.0 Linux".
QString NimbCreditsAccountManager::currentAppHeader()
{
    const NimbAppVersion version
        = NimbAppVersion::current(NimbBundle::main(), QStringLiteral("1.0.0"), QStringLiteral("100"));
    return currentAppName() + QLatin1Char('/') + version.shortVersion + QStringLiteral(" Linux");
}

std::optional<QUrl> NimbCreditsAccountManager::topUpURL(const QString &portalBase, NimbLanguage language)
{
    return portalPage(portalBase, language == NimbLanguage::tr ? QStringLiteral("/kredi") : QStringLiteral("/en/credits"));
}

std::optional<QUrl> NimbCreditsAccountManager::budgetsURL(const QString &portalBase, NimbLanguage language)
{
    return portalPage(portalBase, language == NimbLanguage::tr ? QStringLiteral("/kullanim") : QStringLiteral("/en/usage"));
}

// Only an https address with a host is opened; for others it returns false without asking the
// desktop.
bool NimbCreditsAccountManager::openInDefaultBrowser(const QUrl &url)
{
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return false;
    return QDesktopServices::openUrl(url);
}

// The gateway address is part of the name, so switching gateways looks up another entry and a
// token saved for one gateway is not found for the other.
QString NimbCreditsAccountManager::tokenAccount() const
{
    return QStringLiteral("account-token ") + resolvedGatewayURL(m_gatewayURLOverride);
}

bool NimbCreditsAccountManager::tokenKeptInMemory() const
{
    return m_memoryTokens.contains(tokenAccount());
}

// ---- token ----

QCoro::Task<std::optional<QString>> NimbCreditsAccountManager::savedToken()
{
    const QString account = tokenAccount();
    // Memory is looked at first: an entry there means the keyring refused the latest save, so a
    // token in the keyring could be older.
    const auto memory = m_memoryTokens.constFind(account);
    if (memory != m_memoryTokens.constEnd())
        co_return *memory;
    const std::optional<QString> stored = co_await NimbKeychainStore::load(keychainService(), account);
    // A blank keyring entry counts as no token, which requireToken reports as not signed in.
    if (stored && !stored->trimmed().isEmpty())
        co_return stored->trimmed();
    co_return std::nullopt;
}

QCoro::Task<void> NimbCreditsAccountManager::saveToken(QString token)
{
    token = token.trimmed();
    if (token.isEmpty())
        co_return;
    // Fixed before the wait, so that a gateway setting changed during the save cannot file the
    // token under another address.
    const QString account = tokenAccount();
    const QPointer<NimbCreditsAccountManager> self(this);
    bool inKeyring = true;
    try {
        co_await NimbKeychainStore::save(token, keychainService(), account);
    } catch (const NimbKeychainError &error) {
        qCWarning(lcCredits) << "no keyring took the account token; it is kept for this run only:" << error.code();
        inKeyring = false;
    }
    throwIfGone(self);
    const bool wasInMemory = m_memoryTokens.contains(account);
    // Once the keyring has the token, the memory entry must go, because savedToken would keep
    // returning it in place of the new one.
    if (inKeyring)
        m_memoryTokens.remove(account);
    else
        m_memoryTokens.insert(account, token);
    // Signals only a change of place. A first save that the keyring refuses compares false with
    // true and emits; a second refused save compares true with true and stays silent.
    if (wasInMemory != !inKeyring)
        emit tokenStorageChanged();
}

QCoro::Task<void> NimbCreditsAccountManager::clearLocalToken()
{
    const QString account = tokenAccount();
    // Done before the wait, so no member is touched after it and no further check for a destroyed
    // manager is needed.
    if (m_memoryTokens.remove(account) > 0)
        emit tokenStorageChanged();
    co_await NimbKeychainStore::remove(keychainService(), account);
}

// ---- requests ----

QUrl NimbCreditsAccountManager::gatewayURL(const QString &path, bool carriesToken) const
{
    // Strict parsing rejects malformed addresses instead of repairing them. The path is appended
    // as given, so callers must encode its variable parts themselves.
    const QUrl url(resolvedGatewayURL(m_gatewayURLOverride) + path, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()
        || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        throw NimbCreditsError::invalidGatewayURL();
    // A bearer token never travels in the clear to another machine.
    if (carriesToken && !nimbIsHttpsOrLoopbackHttp(url))
        throw NimbCreditsError::invalidGatewayURL();
    return url;
}

// The parameters are taken by value because the coroutine uses them after the caller's expression
// may have ended.
QCoro::Task<NimbHttpReply> NimbCreditsAccountManager::send(QByteArray method, QString path,
                                                           std::chrono::milliseconds timeout,
                                                           std::optional<QJsonObject> body, std::optional<QString> token,
                                                           NimbCancelHandle cancel)
{
    QNetworkRequest http(gatewayURL(path, token.has_value()));
    // The app header goes out only together with a token, so sign-in requests carry neither.
    if (token) {
        http.setRawHeader("Authorization", "Bearer " + token->toUtf8());
        http.setRawHeader("X-Quenvar-App", currentAppHeader().toUtf8());
    }
    NimbHttpCall call;
    call.method = method;
    call.timeout = timeout;
    // The limit is 4 MiB, or 4194304 bytes.
    call.maxReplyBytes = 4 * 1024 * 1024;
    call.cancel = cancel;
    if (body) {
        http.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        call.body = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    }
    co_return co_await nimbHttpSend(m_session, http, call);
}

// An override is returned as it is, without trimming and without a look at the stored token.
QCoro::Task<QString> NimbCreditsAccountManager::requireToken(std::optional<QString> tokenOverride)
{
    if (tokenOverride)
        co_return *tokenOverride;
    const QPointer<NimbCreditsAccountManager> self(this);
    const std::optional<QString> saved = co_await savedToken();
    // The caller goes on to send with this manager.
    throwIfGone(self);
    if (!saved)
        throw NimbCreditsError::notSignedIn();
    co_return *saved;
}

namespace {

// Bytes that are not valid UTF-8 give an empty text rather than one with replacement characters.
// Stateless decoding makes a character cut off at the end count as an error too, instead of being
// held back for more input.
QString utf8OrEmpty(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion to QString is what runs the decoder, so hasError can only be asked
    // afterwards.
    const QString text = decoder.decode(bytes);
    return decoder.hasError() ? QString() : text;
}

// Needs a record type whose static fromJson takes an object and an error text. Broken JSON and a
// well-formed object that does not fit the record both throw the same decoding error, with the
// text telling them apart.
template <typename T>
T decodeBody(const QByteArray &body)
{
    QString error;
    const auto object = NimbJson::parseObject(body, &error);
    if (!object)
        throw NimbCreditsDecodingError(error);
    auto record = T::fromJson(*object, &error);
    if (!record)
        throw NimbCreditsDecodingError(error);
    return *record;
}

// An empty token counts as missing, so the sign-in methods go on to their error handling instead
// of saving it.
std::optional<QString> accessTokenOf(const QJsonObject &object)
{
    const QJsonValue token = object.value(QStringLiteral("access_token"));
    if (token.isString() && !token.toString().isEmpty())
        return token.toString();
    return std::nullopt;
}

// A body that is no JSON object, such as a proxy's HTML page, becomes an empty object, in which
// later lookups simply find nothing.
QJsonObject objectOrEmpty(const QByteArray &body)
{
    return NimbJson::parseObject(body).value_or(QJsonObject());
}

} // namespace

// The pointer turns null when the manager is destroyed, and the waiting operation then ends as
// cancelled. Call it after a wait and before using members.
void NimbCreditsAccountManager::throwIfGone(const QPointer<NimbCreditsAccountManager> &self)
{
    if (!self)
        throw NimbTaskCancelled();
}

void NimbCreditsAccountManager::classify(const NimbHttpReply &reply)
{
    // Must come before the general test, which would otherwise report 401 as an ordinary server
    // error.
    if (reply.status == 401)
        throw NimbCreditsError::unauthorized();
    if (!reply.isSuccess())
        throw NimbCreditsError::serverError(reply.status, utf8OrEmpty(reply.body));
}

QCoro::Task<NimbCreditAccountProfile> NimbCreditsAccountManager::fetchProfile(std::optional<QString> tokenOverride)
{
    const QString token = co_await requireToken(tokenOverride);
    const NimbHttpReply reply
        = co_await send("GET", QStringLiteral("/v1/me"), std::chrono::seconds(12), std::nullopt, token, NimbCancelHandle());
    classify(reply);
    co_return decodeBody<NimbCreditAccountProfile>(reply.body);
}

QCoro::Task<NimbGatewayAIModelsResponse>
NimbCreditsAccountManager::fetchAvailableAIProviders(std::optional<QString> tokenOverride)
{
    const QString token = co_await requireToken(tokenOverride);
    const NimbHttpReply reply
        = co_await send("GET", QStringLiteral("/v1/ai/models"), std::chrono::seconds(12), std::nullopt, token, NimbCancelHandle());
    classify(reply);
    co_return decodeBody<NimbGatewayAIModelsResponse>(reply.body);
}

QCoro::Task<std::optional<NimbAppBudgetStatus>>
NimbCreditsAccountManager::saveAppBudget(QString app, std::optional<double> daily, std::optional<double> monthly,
                                         std::optional<double> threshold, std::optional<QString> tokenOverride)
{
    // Fetched before the app name is checked, so a caller who is not signed in gets that error
    // even with a blank name.
    const QString token = co_await requireToken(tokenOverride);
    app = app.trimmed();
    if (app.isEmpty())
        throw NimbCreditsError::serverError(400, QStringLiteral("Missing app identifier."));
    // A missing, zero or negative limit is sent as null: 25 stays 25, while 0 and -5 become null.
    auto capOrNull = [](std::optional<double> value) {
        return value && *value > 0 ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
    };
    QJsonObject body{{QStringLiteral("app"), app},
                     {QStringLiteral("daily_limit_credits"), capOrNull(daily)},
                     {QStringLiteral("monthly_limit_credits"), capOrNull(monthly)}};
    // Unlike the two limits, a threshold that was not given is left out of the body altogether,
    // while one of 0 is sent as null.
    if (threshold)
        body.insert(QStringLiteral("low_balance_threshold_credits"), capOrNull(threshold));
    const NimbHttpReply reply
        = co_await send("PUT", QStringLiteral("/v1/app-budgets"), std::chrono::seconds(15), body, token, NimbCancelHandle());
    classify(reply);

    // The request has already succeeded here, so a body that cannot be read gives an empty result,
    // not an error.
    const auto object = NimbJson::parseObject(reply.body);
    if (!object)
        co_return std::nullopt;
    // The record may be the reply itself or sit under a key, so the outer object is tried first.
    if (auto status = NimbAppBudgetStatus::fromJson(*object))
        co_return status;
    // The first key present decides: with "budget" set to null, the result is empty even if
    // "app_budget" holds a record.
    for (const QLatin1String key : {QLatin1String("budget"), QLatin1String("app_budget")}) {
        const QJsonValue nested = object->value(key);
        if (nested.isUndefined())
            continue;
        if (nested.isObject())
            co_return NimbAppBudgetStatus::fromJson(nested.toObject());
        co_return std::nullopt;
    }
    co_return std::nullopt;
}

QCoro::Task<void> NimbCreditsAccountManager::deleteAppBudget(QString app, std::optional<QString> tokenOverride)
{
    const QString token = co_await requireToken(tokenOverride);
    app = app.trimmed();
    if (app.isEmpty())
        throw NimbCreditsError::serverError(400, QStringLiteral("Missing app identifier."));
    // The characters listed may stand unencoded in a path segment. A slash or question mark is
    // encoded, so the name stays one segment: "my app/x" becomes "my%20app%2Fx".
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(app, "!$&'()*+,;=:@"));
    const NimbHttpReply reply = co_await send("DELETE", QStringLiteral("/v1/app-budgets/") + encoded, std::chrono::seconds(15), std::nullopt, token, NimbCancelHandle());
    classify(reply);
}

// The gateway is told first because that request needs the token; clearing comes last and also
// runs when no token was found.
QCoro::Task<void> NimbCreditsAccountManager::signOut()
{
    const QPointer<NimbCreditsAccountManager> self(this);
    const std::optional<QString> token = co_await savedToken();
    throwIfGone(self);
    if (token) {
        try {
            // The reply is not classified, so an error status from the gateway does not stop the
            // sign-out either.
            co_await send("POST", QStringLiteral("/v1/logout"), std::chrono::seconds(8), std::nullopt, *token, NimbCancelHandle());
        } catch (const std::exception &) {
            // Logging out at the gateway is a courtesy; the local token goes anyway.
        }
    }
    throwIfGone(self);
    co_await clearLocalToken();
}

// ---- sign-in requests ----

QCoro::Task<NimbDeviceSignInStart> NimbCreditsAccountManager::startDeviceSignIn(QString clientName,
                                                                                NimbCancelHandle cancel)
{
    const QJsonObject body{{QStringLiteral("client"), clientName + QStringLiteral(" Linux")}};
    const NimbHttpReply reply = co_await send("POST", QStringLiteral("/v1/device/code"), std::chrono::seconds(15), body, std::nullopt, cancel);
    // Not passed to classify: no token was sent, so a 401 here is reported as a server error with
    // its text.
    if (!reply.isSuccess())
        throw NimbCreditsError::serverError(reply.status, utf8OrEmpty(reply.body));
    co_return decodeBody<NimbDeviceSignInStart>(reply.body);
}

// Makes a single poll; repeating it, and waiting longer after slowDown, is up to the caller.
QCoro::Task<NimbDevicePollResult> NimbCreditsAccountManager::pollDeviceSignIn(QString deviceCode,
                                                                              NimbCancelHandle cancel)
{
    const QJsonObject body{{QStringLiteral("device_code"), deviceCode}};
    const QPointer<NimbCreditsAccountManager> self(this);
    const NimbHttpReply reply = co_await send("POST", QStringLiteral("/v1/device/token"), std::chrono::seconds(15), body, std::nullopt, cancel);
    const QJsonObject object = objectOrEmpty(reply.body);
    if (reply.isSuccess()) {
        if (const auto token = accessTokenOf(object)) {
            throwIfGone(self);
            // Saved before approval is reported, so a caller that sees approved can already use
            // savedToken.
            co_await saveToken(*token);
            co_return NimbDevicePollResult::approved(*token);
        }
    }
    // Read whatever the status, since the pending and slow-down answers normally come with an
    // error status.
    const QJsonValue error = object.value(QStringLiteral("error"));
    if (error.isString()) {
        const QString code = error.toString();
        if (code == QLatin1String("authorization_pending"))
            co_return NimbDevicePollResult::pending();
        if (code == QLatin1String("slow_down"))
            co_return NimbDevicePollResult::slowDown();
        if (code == QLatin1String("access_denied"))
            co_return NimbDevicePollResult::denied();
        if (code == QLatin1String("expired_token") || code == QLatin1String("invalid_grant"))
            co_return NimbDevicePollResult::expired();
    }
    // Also reached by a success reply with neither a token nor a known error, which is then
    // reported with its own status, such as 200.
    throw NimbCreditsError::serverError(reply.status, utf8OrEmpty(reply.body));
}

QCoro::Task<QString> NimbCreditsAccountManager::redeemConnectCode(QString code, QString codeVerifier,
                                                                  NimbCancelHandle cancel)
{
    // The verifier must be the one whose hash went out as the challenge, so the gateway can match
    // this request to the one that opened the page.
    const QJsonObject body{{QStringLiteral("code"), code}, {QStringLiteral("code_verifier"), codeVerifier}};
    const QPointer<NimbCreditsAccountManager> self(this);
    const NimbHttpReply reply = co_await send("POST", QStringLiteral("/v1/connect/token"), std::chrono::seconds(15), body, std::nullopt, cancel);
    if (reply.isSuccess()) {
        if (const auto token = accessTokenOf(objectOrEmpty(reply.body))) {
            // Checked before saveToken, which reads members as soon as it starts.
            throwIfGone(self);
            co_await saveToken(*token);
            co_return *token;
        }
    }
    throw NimbCreditsError::serverError(reply.status, utf8OrEmpty(reply.body));
}
