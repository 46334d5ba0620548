/*
 * Holds what the user types and attaches in the feedback form and carries it through one send at a
 * time. Screenshots from the clipboard or from files pass through attach, which enforces the
 * limits before the list model grows. submitFeedback hands copies of the input to a coroutine that
 * awaits the service and reports back through a callback, which stores either a receipt or an
 * error text. The banner, the hint, the sending flag and the receipt share one change signal, so
 * QML reads them again together.
 */
#include "NimbFeedbackSheetModel.h"

#include "NimbAppIdentity.h"
#include "NimbFeedbackError.h"
#include "NimbFeedbackService.h"
#include "NimbText.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QPointer>

// --- screenshots ---

void NimbFeedbackScreenshotListModel::append(NimbFeedbackScreenshot screenshot)
{
    // The row is the size before the insertion: with two screenshots attached, the new one is
    // announced as row 2.
    const int row = int(m_screenshots.size());
    beginInsertRows({}, row, row);
    m_screenshots << std::move(screenshot);
    endInsertRows();
    emit countChanged();
}

bool NimbFeedbackScreenshotListModel::remove(const QUuid &id)
{
    // The loop ends at the first match, because the indexes after a removed row have shifted. An
    // unknown id changes nothing and emits nothing.
    for (int row = 0; row < m_screenshots.size(); ++row) {
        if (m_screenshots.at(row).id != id)
            continue;
        beginRemoveRows({}, row, row);
        m_screenshots.removeAt(row);
        endRemoveRows();
        emit countChanged();
        return true;
    }
    return false;
}

void NimbFeedbackScreenshotListModel::clear()
{
    // An empty list skips the reset, so views are not rebuilt and the count is not announced
    // without a change.
    if (m_screenshots.isEmpty())
        return;
    beginResetModel();
    m_screenshots.clear();
    endResetModel();
    emit countChanged();
}

int NimbFeedbackScreenshotListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is one of the rows, and rows have no children.
    return parent.isValid() ? 0 : int(m_screenshots.size());
}

QVariant NimbFeedbackScreenshotListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_screenshots.size())
        return {};
    const NimbFeedbackScreenshot &shot = m_screenshots.at(index.row());
    switch (role) {
    case IdRole:
        return shot.id.toString(QUuid::WithoutBraces);
    case FilenameRole:
    case Qt::DisplayRole:
        return shot.filename;
    case SizeTextRole:
        return shot.formattedSize();
    case ImageDataRole:
        return shot.data;
    }
    return {};
}

QHash<int, QByteArray> NimbFeedbackScreenshotListModel::roleNames() const
{
    return { { IdRole, "shotId" }, { FilenameRole, "filename" }, { SizeTextRole, "sizeText" },
        { ImageDataRole, "imageData" } };
}

// --- the sheet ---

namespace {

// The parameters are taken by value on purpose: a coroutine keeps its own copies across the
// co_await, whereas references could outlive the caller's temporaries.
QCoro::Task<> runSubmit(QPointer<NimbFeedbackSheetModel> self, QString appName, NimbAppVersion version,
    NimbFeedbackKind kind, QString email, QString senderName, QString subject, QString message,
    QList<NimbFeedbackScreenshot> screenshots, NimbLanguage language, std::optional<QString> baseURL,
    QNetworkAccessManager *network, std::function<void(std::optional<NimbFeedbackReceipt>, QString)> done)
{
    std::optional<NimbFeedbackReceipt> receipt;
    QString error;
    try {
        // The service reports failure by throwing. Both handlers turn the exception into text, so
        // the callback gets either a receipt or an error description.
        receipt = co_await NimbFeedbackService::submit(
            appName, version, kind, email, senderName, subject, message, screenshots, language, baseURL, network);
    } catch (const NimbFeedbackError &e) {
        error = e.description();
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    // The model may have been destroyed during the wait; the guarded pointer is then null and the
    // result is dropped.
    if (self)
        done(receipt, error);
}

// The sheet's HTTP client: shared and living as long as the application, so
// closing a sheet does not cut a send in flight.
QNetworkAccessManager *sharedNetwork()
{
    // The application object owns the client. The QPointer turns null if the client is destroyed,
    // so a later call makes a new one instead of returning a dangling pointer.
    static QPointer<QNetworkAccessManager> network;
    if (!network)
        network = new QNetworkAccessManager(QCoreApplication::instance());
    return network;
}

} // namespace

NimbFeedbackSheetModel::NimbFeedbackSheetModel(QObject *parent)
    : QObject(parent)
    , m_language(NimbLanguage::current())
{ }

void NimbFeedbackSheetModel::setLanguageCode(const QString &code)
{
    const NimbLanguage language = NimbLanguage::fromRawValue(code).value_or(NimbLanguage::current());
    if (language == m_language)
        return;
    m_language = language;
    emit languageChanged();
}

void NimbFeedbackSheetModel::setKind(const QString &raw)
{
    const auto kind = NimbFeedbackKind::fromRawValue(raw);
    // An unknown kind leaves the current one in place, and setting the same kind again emits
    // nothing, which keeps two-way bindings quiet.
    if (!kind || kind->code() == m_kind.code())
        return;
    m_kind = *kind;
    emit kindChanged();
}

QVariantList NimbFeedbackSheetModel::kinds() const
{
    QVariantList result;
    // The titles depend on m_language, which is why the property is announced with
    // languageChanged.
    for (const NimbFeedbackKind &kind : NimbFeedbackKind::allCases())
        result << QVariantMap { { QStringLiteral("kind"), kind.rawValue() },
            { QStringLiteral("title"), kind.title(m_language) } };
    return result;
}

QString NimbFeedbackSheetModel::brandApp() const
{
    const auto identity = NimbAppIdentities::resolve(m_appName);
    return identity ? NimbAppIdentities::rawValue(*identity) : QString();
}

void NimbFeedbackSheetModel::setError(std::optional<QString> text)
{
    m_errorMessage = std::move(text);
    emit stateChanged();
}

void NimbFeedbackSheetModel::clearError()
{
    setError(std::nullopt);
}

bool NimbFeedbackSheetModel::attach(NimbFeedbackScreenshot screenshot)
{
    // The count is checked before the size, so a full list reports the count even for a screenshot
    // that is also too large.
    if (m_screenshots.rowCount() >= NimbFeedbackService::maxScreenshots) {
        setError(NimbFeedbackError::tooManyScreenshotsError(NimbFeedbackService::maxScreenshots).description());
        return false;
    }
    if (screenshot.data.size() > NimbFeedbackService::maxScreenshotBytes) {
        // The message takes whole mebibytes: a limit of 5 x 1024 x 1024 bytes gives 5.
        setError(
            NimbFeedbackError::screenshotTooLargeError(int(NimbFeedbackService::maxScreenshotBytes / (1024 * 1024)))
                .description());
        return false;
    }
    m_screenshots.append(std::move(screenshot));
    return true;
}

void NimbFeedbackSheetModel::pasteFromClipboard()
{
    setError(std::nullopt);
    // Checked here as well as in attach, so a full list is refused before the clipboard is read.
    if (m_screenshots.rowCount() >= NimbFeedbackService::maxScreenshots) {
        setError(NimbFeedbackError::tooManyScreenshotsError(NimbFeedbackService::maxScreenshots).description());
        return;
    }
    std::optional<NimbFeedbackScreenshot> shot = NimbFeedbackService::readScreenshotFromPasteboard();
    if (!shot) {
        m_statusHint = nimbText(
            QStringLiteral("No image found on the clipboard right now. Take a screenshot first, then click Paste."),
            QStringLiteral("Panoda görsel bulunamadı. Önce ekran görüntüsü alıp ardından Panodan Yapıştır'a tıklayın."),
            m_language);
        emit stateChanged();
        return;
    }
    // attach has already put the reason in the banner, so the success hint must not follow.
    if (!attach(std::move(*shot)))
        return;
    m_statusHint = nimbText(QStringLiteral("Screenshot pasted from clipboard."),
        QStringLiteral("Panodaki ekran görüntüsü eklendi."), m_language);
    emit stateChanged();
}

QString NimbFeedbackSheetModel::mimeTypeForFileName(const QString &fileName)
{
    // suffix() is the part after the last dot, so "shot.final.JPG" gives "jpg". The type follows
    // the name alone; the content is not examined.
    const QString ext = QFileInfo(fileName).suffix().toLower();
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg"))
        return QStringLiteral("image/jpeg");
    if (ext == QLatin1String("webp"))
        return QStringLiteral("image/webp");
    if (ext == QLatin1String("gif"))
        return QStringLiteral("image/gif");
    return QStringLiteral("image/png");
}

void NimbFeedbackSheetModel::attachFiles(const QList<QUrl> &files)
{
    setError(std::nullopt);
    for (const QUrl &url : files) {
        // Tested for each file, since every successful attach fills a place. With four of five
        // places taken and three files chosen, the first attaches, the second raises the banner
        // and the third is never opened.
        if (m_screenshots.rowCount() >= NimbFeedbackService::maxScreenshots) {
            setError(NimbFeedbackError::tooManyScreenshotsError(NimbFeedbackService::maxScreenshots).description());
            return;
        }
        const QString path = url.isLocalFile() ? url.toLocalFile() : url.toString();
        QFile file(path);
        // Bounded read: one byte over the limit is enough to refuse the file.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // The extra byte lets attach tell a file exactly at the limit, which is accepted, from a
        // larger one, which reads as limit + 1 and is refused.
        const QByteArray data = file.read(NimbFeedbackService::maxScreenshotBytes + 1);
        if (data.isEmpty())
            continue;
        NimbFeedbackScreenshot shot;
        shot.filename = QFileInfo(path).fileName();
        shot.mimeType = mimeTypeForFileName(shot.filename);
        shot.data = data;
        // The result is ignored so that a refusal does not stop the loop. A later success does not
        // clear the banner, so the refusal stays readable.
        attach(std::move(shot));
    }
}

void NimbFeedbackSheetModel::removeScreenshot(const QString &id)
{
    m_screenshots.remove(QUuid::fromString(id));
}

void NimbFeedbackSheetModel::submitFeedback()
{
    // One send at a time: a second click while sending does nothing.
    if (m_isSubmitting)
        return;
    m_errorMessage.reset();
    // The flag is set before the coroutine starts, because it runs at once up to its first
    // suspension and may even finish there; setting it afterwards could leave the form stuck in
    // sending.
    m_isSubmitting = true;
    emit stateChanged();
    QPointer<NimbFeedbackSheetModel> self(this);
    runSubmit(self, m_appName, NimbAppVersion { m_shortVersion, m_buildNumber }, m_kind, m_email, m_senderName,
        m_subject, m_message, m_screenshots.screenshots(), m_language,
        m_baseURL.isEmpty() ? std::nullopt : std::optional<QString>(m_baseURL), sharedNetwork(),
        [self](std::optional<NimbFeedbackReceipt> receipt, QString error) {
            if (!self)
                return;
            self->m_isSubmitting = false;
            // On failure the typed input and the screenshots stay as they are, so the user can
            // send again.
            if (receipt)
                self->m_receipt = std::move(receipt);
            else
                self->m_errorMessage = error;
            emit self->stateChanged();
        });
}

void NimbFeedbackSheetModel::sendAnotherNote()
{
    // Only the note itself is emptied. The kind, e-mail and sender name stay for the next one.
    m_receipt.reset();
    m_subject.clear();
    m_message.clear();
    m_screenshots.clear();
    m_errorMessage.reset();
    emit inputChanged();
    emit stateChanged();
}

void NimbFeedbackSheetModel::openInBrowser() const
{
    // The browser form receives the application, version, kind and language; the typed text and
    // the screenshots are not passed along.
    NimbFeedbackService::openInBrowser(m_appName, NimbAppVersion { m_shortVersion, m_buildNumber }, m_kind, m_language,
        m_baseURL.isEmpty() ? std::nullopt : std::optional<QString>(m_baseURL));
}
