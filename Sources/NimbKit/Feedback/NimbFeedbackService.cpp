/*
 * Builds the web form's address, turns clipboard images into attachments and posts feedback notes.
 * The web address and the posting endpoint both start from the same resolved base and pass the
 * same https-or-loopback check before use. Posting runs in a fixed order: local checks, endpoint
 * check, fields and body, one exchange, then the JSON reply, so a note that fails a check causes
 * no traffic. Nothing is kept between calls, but the base address depends on the environment and
 * user defaults at the time of each call.
 */
#include "NimbFeedbackService.h"

#include "NimbDefaults.h"
#include "NimbHttpExchange.h"
#include "NimbText.h"

#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QNetworkRequest>
#include <QSysInfo>
#include <QUrlQuery>

namespace {

// A value stored as another type, such as a number, counts as absent instead of being converted,
// so callers move on to their next source.
QString trimmedString(const QVariant &value)
{
    return value.typeId() == QMetaType::QString ? value.toString().trimmed() : QString();
}

QString processName()
{
    const QString name = QCoreApplication::applicationName().trimmed();
    if (!name.isEmpty())
        return name;
    // On Linux this link points to the running executable; the section after the last slash is the
    // file name, so /usr/bin/demo gives "demo".
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget().section(QLatin1Char('/'), -1).trimmed();
}

QString trimmedOfSlashes(QString text)
{
    while (text.startsWith(QLatin1Char('/')))
        text.remove(0, 1);
    // Callers append paths that begin with a slash, so a base ending in one would give
    // "host//api/v1/feedback".
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

// The result of save is not checked; if nothing was written the array stays empty, which the
// caller takes as no image.
QByteArray pngOf(const QImage &image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

} // namespace

QString NimbFeedbackService::resolvedCurrentAppName(const NimbBundle &bundle, const QString &fallback)
{
    for (const char *key : { displayNameKey, bundleNameKey }) {
        const QString name = trimmedString(bundle.info.value(QLatin1String(key)));
        if (!name.isEmpty())
            return name;
    }
    const QString name = processName();
    return name.isEmpty() ? fallback : name;
}

QString NimbFeedbackService::resolvedBaseURL(const std::optional<QString> &override)
{
    const QString candidates[] = {
        override.value_or(QString()),
        qEnvironmentVariable(baseURLEnvironmentVariable),
        trimmedString(NimbDefaults::standard()->value(QLatin1String(baseURLDefaultsKey))),
    };
    for (const QString &candidate : candidates) {
        const QString trimmed = candidate.trimmed();
        if (!trimmed.isEmpty())
            return trimmedOfSlashes(trimmed);
    }
    return QString::fromLatin1(defaultBaseURL);
}

QString NimbFeedbackService::normalizedAppSlug(const QString &name)
{
    QString slug;
    const QString lower = name.toLower();
    for (const QChar c : lower) {
        // Blanks and punctuation are dropped, not replaced: "My App-2" becomes "myapp2". Letters
        // are not limited to ASCII, and marks are kept so that an accented letter stored as base
        // plus combining mark stays whole.
        if (c.isLetterOrNumber() || c.isMark())
            slug.append(c);
    }
    return slug;
}

QString NimbFeedbackService::currentOSDescription()
{
    return QStringLiteral("Linux ") + QSysInfo::prettyProductName() + QStringLiteral(" (")
        + QSysInfo::currentCpuArchitecture() + QLatin1Char(')');
}

std::optional<QUrl> NimbFeedbackService::webFeedbackURL(const QString &appName, const NimbAppVersion &version,
    NimbFeedbackKind kind, NimbLanguage language, const std::optional<QString> &baseURL)
{
    const QString path = language == NimbLanguage(NimbLanguage::tr)
        ? QStringLiteral("/tr/geri-bildirim")
        : QLatin1Char('/') + language.rawValue() + QStringLiteral("/feedback");
    // Strict mode leaves a malformed address invalid instead of repairing it, so the check below
    // refuses it.
    QUrl url(resolvedBaseURL(baseURL) + path, QUrl::StrictMode);
    if (!nimbIsHttpsOrLoopbackHttp(url))
        return std::nullopt;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("type"), kind.rawValue());
    query.addQueryItem(QStringLiteral("source"), QStringLiteral("desktop_app"));
    query.addQueryItem(QStringLiteral("os"), currentOSDescription());
    const QString slug = normalizedAppSlug(appName);
    // An empty slug or version leaves its item out of the query instead of sending a blank one.
    if (!slug.isEmpty())
        query.addQueryItem(QStringLiteral("app"), slug);
    if (!version.shortVersion.isEmpty())
        query.addQueryItem(QStringLiteral("version"), version.shortVersion);
    url.setQuery(query);
    return url;
}

void NimbFeedbackService::openInBrowser(const QString &appName, const NimbAppVersion &version, NimbFeedbackKind kind,
    NimbLanguage language, const std::optional<QString> &baseURL)
{
    if (const auto url = webFeedbackURL(appName, version, kind, language, baseURL))
        QDesktopServices::openUrl(*url);
}

std::optional<NimbFeedbackScreenshot> NimbFeedbackService::readScreenshotFromPasteboard()
{
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    if (!mime)
        return std::nullopt;
    // PNG bytes are taken as they are, without decoding; the steps below run only while there are
    // none.
    QByteArray png = mime->data(QStringLiteral("image/png"));
    if (png.isEmpty()) {
        // Empty or unreadable data gives a null image, so a clipboard without TIFF simply falls
        // through to the generic image step.
        const QImage tiff = QImage::fromData(mime->data(QStringLiteral("image/tiff")), "TIFF");
        if (!tiff.isNull())
            png = pngOf(tiff);
    }
    if (png.isEmpty() && mime->hasImage()) {
        const QImage image = qvariant_cast<QImage>(mime->imageData());
        if (!image.isNull())
            png = pngOf(image);
    }
    if (png.isEmpty())
        return std::nullopt;
    NimbFeedbackScreenshot shot;
    // Two pastes within the same second share this name; the id created with the struct still
    // tells them apart.
    shot.filename = QStringLiteral("clipboard-%1.png").arg(QDateTime::currentSecsSinceEpoch());
    shot.mimeType = QStringLiteral("image/png");
    shot.data = png;
    return shot;
}

QByteArray NimbFeedbackService::buildMultipartBody(
    const QString &boundary, const Fields &fields, const QList<NimbFeedbackScreenshot> &screenshots)
{
    // With boundary X, each part opens with "--X" and the body ends with "--X--". The header sent
    // with the body must name X without these dashes.
    const QByteArray dashBoundary = "--" + boundary.toUtf8();
    QByteArray body;
    for (const auto &[name, value] : fields) {
        // An empty value removes the whole part, so a note without a sender name has no
        // sender_name field at all.
        if (value.isEmpty())
            continue;
        body += dashBoundary + "\r\n";
        // Names are written unescaped and must hold no quotes or line breaks; submit passes fixed
        // ones.
        body += "Content-Disposition: form-data; name=\"" + name.toUtf8() + "\"\r\n\r\n";
        body += value.toUtf8() + "\r\n";
    }
    for (const NimbFeedbackScreenshot &shot : screenshots) {
        QString filename = shot.filename;
        // A quote would end the quoted name early and a line break would end the header line, so
        // they are removed: a"b.png is sent as ab.png.
        filename.remove(QLatin1Char('"')).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
        body += dashBoundary + "\r\n";
        body += "Content-Disposition: form-data; name=\"screenshots[]\"; filename=\"" + filename.toUtf8() + "\"\r\n";
        body += "Content-Type: " + shot.mimeType.toUtf8() + "\r\n\r\n";
        // The line break after the data belongs to the next delimiter in multipart format, so the
        // receiver gets the image bytes unchanged.
        body += shot.data + "\r\n";
    }
    body += dashBoundary + "--\r\n";
    return body;
}

// The arguments are taken by value because the coroutine suspends at co_await and may resume after
// the caller's own variables are gone. The network pointer is not owned and must stay valid until
// the exchange ends.
QCoro::Task<NimbFeedbackReceipt> NimbFeedbackService::submit(QString appName, NimbAppVersion version,
    NimbFeedbackKind kind, QString email, QString senderName, QString subject, QString message,
    QList<NimbFeedbackScreenshot> screenshots, NimbLanguage language, std::optional<QString> baseURL,
    QNetworkAccessManager *network)
{
    const QString trimmedEmail = email.trimmed();
    if (!trimmedEmail.contains(QLatin1Char('@')) || !trimmedEmail.contains(QLatin1Char('.')) || trimmedEmail.size() < 5)
        throw NimbFeedbackError::of(NimbFeedbackError::invalidEmail);
    const QString trimmedMessage = message.trimmed();
    // Length is measured after trimming, so surrounding blanks do not count towards the 10
    // characters.
    if (trimmedMessage.size() < 10)
        throw NimbFeedbackError::of(NimbFeedbackError::messageTooShort);
    if (screenshots.size() > maxScreenshots)
        throw NimbFeedbackError::tooManyScreenshotsError(maxScreenshots);
    for (const NimbFeedbackScreenshot &shot : screenshots) {
        // A screenshot of exactly 5,242,880 bytes passes; one byte more throws, and the error
        // carries 5, the limit in units of 1024 * 1024 bytes.
        if (shot.data.size() > maxScreenshotBytes)
            throw NimbFeedbackError::screenshotTooLargeError(int(maxScreenshotBytes / (1024 * 1024)));
    }
    const QUrl endpoint(resolvedBaseURL(baseURL) + QStringLiteral("/api/v1/feedback"), QUrl::StrictMode);
    if (!nimbIsHttpsOrLoopbackHttp(endpoint))
        throw NimbFeedbackError::of(NimbFeedbackError::invalidEndpoint);

    // The body is not searched for the boundary; a fresh UUID for each note makes a clash with its
    // content practically impossible.
    const QString boundary
        = QStringLiteral("NimbFeedback-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    QString finalSubject = subject.trimmed();
    // A subject under 3 characters is replaced, not refused: for an app named Demo and a bug
    // report in English it becomes "Demo — Bug Report".
    if (finalSubject.size() < 3)
        finalSubject = appName + QStringLiteral(" \u2014 ") + kind.title(language);
    // For a new app idea the slug is fixed to "new_app", while program_name still carries appName.
    // Values may be empty here, since buildMultipartBody skips those.
    const Fields fields {
        { QStringLiteral("type"), kind.rawValue() },
        { QStringLiteral("program_slug"),
            kind == NimbFeedbackKind(NimbFeedbackKind::newApp) ? QStringLiteral("new_app")
                                                               : normalizedAppSlug(appName) },
        { QStringLiteral("program_name"), appName },
        { QStringLiteral("email"), trimmedEmail },
        { QStringLiteral("sender_name"), senderName.trimmed() },
        { QStringLiteral("subject"), finalSubject },
        { QStringLiteral("message"), trimmedMessage },
        { QStringLiteral("app_version"), version.shortVersion },
        { QStringLiteral("os_info"), currentOSDescription() },
        { QStringLiteral("locale"), language.rawValue() },
        { QStringLiteral("source"), QStringLiteral("desktop_app") },
    };

    QNetworkRequest request(endpoint);
    request.setRawHeader("Content-Type", "multipart/form-data; boundary=" + boundary.toUtf8());
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("User-Agent", "Quenvaris/" + appName.toUtf8() + " NimbKit");
    NimbHttpCall call;
    call.method = "POST";
    call.body = buildMultipartBody(boundary, fields, screenshots);
    call.timeout = std::chrono::seconds(25);

    NimbHttpReply reply;
    // Only NimbNetworkError is translated; another exception type would pass through to the
    // awaiting caller unchanged.
    try {
        reply = co_await nimbHttpSend(network, request, call);
    } catch (const NimbNetworkError &error) {
        throw NimbFeedbackError::networkFailureError(error.description());
    }

    const QJsonDocument document = QJsonDocument::fromJson(reply.body);
    // A body that is not a JSON object becomes an empty object, so the lookups below find nothing
    // and use their fallbacks: a 502 with an HTML page is reported as "HTTP 502", and a success
    // still yields a receipt.
    const QJsonObject object = document.isObject() ? document.object() : QJsonObject();
    if (!reply.isSuccess()) {
        const QJsonValue text = object.value(QStringLiteral("message"));
        if (text.isString() && !text.toString().isEmpty())
            throw NimbFeedbackError::serverRejectedError(text.toString());
        throw NimbFeedbackError::serverRejectedError(QStringLiteral("HTTP ") + QString::number(reply.status));
    }
    NimbFeedbackReceipt receipt;
    const QJsonValue code = object.value(QStringLiteral("reference_code"));
    receipt.referenceCode = code.isString() ? code.toString() : QStringLiteral("NIMB-FB-OK");
    const QJsonValue count = object.value(QStringLiteral("attachments_count"));
    // JSON numbers arrive as doubles. A count of 2 or 2.0 is accepted; 2.5, a string or a missing
    // value falls back to the number of screenshots sent.
    const bool isInteger = count.isDouble() && count.toDouble() == double(qint64(count.toDouble()));
    receipt.attachmentsCount = isInteger ? int(count.toDouble()) : int(screenshots.size());
    const QJsonValue text = object.value(QStringLiteral("message"));
    // Unlike the rejection text above, an empty string from the server is kept; the thanks stand
    // in only for a missing or non-string message.
    receipt.message = text.isString() ? text.toString()
                                      : nimbText(QStringLiteral("Thank you! Your feedback has been received."),
                                          QStringLiteral("Teşekkürler! Geri bildiriminiz bize ulaştı."), language);
    co_return receipt;
}
