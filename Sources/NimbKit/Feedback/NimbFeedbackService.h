#pragma once
// The kit's feedback service: the address of the maker's web feedback form and
// opening it, sending a note with screenshots to the feedback endpoint, reading a
// screenshot from the clipboard, and the application-name lookup that the credits
// account and the AI client use. Stateless.
//
// Feedback travels over https only; plain http is accepted for loopback hosts
// (a local test or development server) and refused for any other host.

#include "NimbAppVersion.h"
#include "NimbBundle.h"
#include "NimbFeedbackError.h"
#include "NimbFeedbackKind.h"
#include "NimbFeedbackScreenshot.h"
#include "NimbLanguage.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;

struct NimbFeedbackService
{
    static constexpr const char *displayNameKey = "CFBundleDisplayName";
    static constexpr const char *bundleNameKey = "CFBundleName";

    static constexpr const char *siteHostName = "quenvaris.com";
    static constexpr const char *defaultBaseURL = "https://quenvaris.com";
    static constexpr const char *baseURLDefaultsKey = "com.quenvaris.feedbackBaseURL";
    static constexpr const char *baseURLEnvironmentVariable = "QUENVARIS_FEEDBACK_BASE_URL";
    static constexpr int maxScreenshots = 5;
    static constexpr qint64 maxScreenshotBytes = 5 * 1024 * 1024;

    using Fields = QList<QPair<QString, QString>>;

    // The bundle's display name, else its bundle name, else the process name
    // (the application name Qt reports, else the executable's file name), each
    // trimmed and taken when not empty; else the fallback unchanged. Any thread.
    static QString resolvedCurrentAppName(const NimbBundle &bundle, const QString &fallback);

    // The first non-blank of: the override, the environment variable, the
    // user-defaults value, trimmed of blanks and then of "/" at both ends; else
    // the default address.
    static QString resolvedBaseURL(const std::optional<QString> &override);
    // Lower case, letters, marks and digits only.
    static QString normalizedAppSlug(const QString &name);
    // "Linux " + the distribution's pretty name + " (" + the CPU architecture + ")".
    static QString currentOSDescription();

    // The web form for the language, pre-filled with the kind, the system, the
    // application's slug and version. None when the address does not parse or
    // is neither https nor http to a loopback host.
    static std::optional<QUrl> webFeedbackURL(const QString &appName, const NimbAppVersion &version,
        NimbFeedbackKind kind, NimbLanguage language, const std::optional<QString> &baseURL);
    // Opens webFeedbackURL in the default browser; nothing when there is none.
    // Main thread.
    static void openInBrowser(const QString &appName, const NimbAppVersion &version, NimbFeedbackKind kind,
        NimbLanguage language, const std::optional<QString> &baseURL);

    // The clipboard's PNG, else its TIFF or image re-encoded as PNG; none when it
    // holds no readable image. Main thread (needs a QGuiApplication).
    static std::optional<NimbFeedbackScreenshot> readScreenshotFromPasteboard();

    // Checks the note (the first failure throws NimbFeedbackError), posts it as
    // multipart form data to <base>/api/v1/feedback over `network` and returns
    // the server's receipt; throws NimbFeedbackError for a transport failure or a
    // refusal. Runs on the calling thread's event loop.
    static QCoro::Task<NimbFeedbackReceipt> submit(QString appName, NimbAppVersion version, NimbFeedbackKind kind,
        QString email, QString senderName, QString subject, QString message, QList<NimbFeedbackScreenshot> screenshots,
        NimbLanguage language, std::optional<QString> baseURL, QNetworkAccessManager *network);

    // multipart/form-data: the non-empty fields in order, then the screenshots
    // as "screenshots[]" parts, then the closing boundary.
    static QByteArray buildMultipartBody(
        const QString &boundary, const Fields &fields, const QList<NimbFeedbackScreenshot> &screenshots);
};
