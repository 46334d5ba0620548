#pragma once
// NimbFeedbackSheetModel: the in-app feedback form's state and actions. The
// form collects a kind, e-mail, optional name, title, details and up to five
// screenshots (each at most 5 MiB, held in memory), sends them through
// NimbFeedbackService::submit and then holds the receipt. Attach-time limits
// are checked here; everything else is checked by the service, whose error
// text is shown in the banner. A new sheet gets a new model; nothing is kept.
//
// States: composing (no receipt, not submitting), sending (isSubmitting) and
// received (hasReceipt). A send copies the input as it is at that moment;
// later edits do not reach it. Closing the sheet does not cancel a send.
//
// Threading: GUI thread; the send runs on the GUI thread's event loop.

#include "NimbFeedbackKind.h"
#include "NimbFeedbackScreenshot.h"
#include "NimbLanguage.h"

#include <QAbstractListModel>
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The attached screenshots in the order they were attached.
class NimbFeedbackScreenshotListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role { IdRole = Qt::UserRole + 1, FilenameRole, SizeTextRole, ImageDataRole };

    explicit NimbFeedbackScreenshotListModel(QObject *parent = nullptr)
        : QAbstractListModel(parent)
    { }

    const QList<NimbFeedbackScreenshot> &screenshots() const { return m_screenshots; }
    void append(NimbFeedbackScreenshot screenshot);
    bool remove(const QUuid &id);
    void clear();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    QList<NimbFeedbackScreenshot> m_screenshots;
};

class NimbFeedbackSheetModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString appName MEMBER m_appName NOTIFY inputChanged)
    Q_PROPERTY(QString shortVersion MEMBER m_shortVersion NOTIFY inputChanged)
    Q_PROPERTY(QString buildNumber MEMBER m_buildNumber NOTIFY inputChanged)
    Q_PROPERTY(QString language READ languageCode WRITE setLanguageCode NOTIFY languageChanged)
    Q_PROPERTY(bool isRightToLeft READ isRightToLeft NOTIFY languageChanged)
    // Empty: the service resolves the address.
    Q_PROPERTY(QString baseURL MEMBER m_baseURL NOTIFY inputChanged)
    Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(QString email MEMBER m_email NOTIFY inputChanged)
    Q_PROPERTY(QString senderName MEMBER m_senderName NOTIFY inputChanged)
    Q_PROPERTY(QString subject MEMBER m_subject NOTIFY inputChanged)
    Q_PROPERTY(QString message MEMBER m_message NOTIFY inputChanged)
    Q_PROPERTY(NimbFeedbackScreenshotListModel *screenshots READ screenshots CONSTANT)
    Q_PROPERTY(bool isSubmitting READ isSubmitting NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged)
    Q_PROPERTY(QString statusHint READ statusHint NOTIFY stateChanged)
    Q_PROPERTY(bool hasReceipt READ hasReceipt NOTIFY stateChanged)
    Q_PROPERTY(QString receiptReference READ receiptReference NOTIFY stateChanged)
    Q_PROPERTY(QString receiptMessage READ receiptMessage NOTIFY stateChanged)
    Q_PROPERTY(int receiptAttachments READ receiptAttachments NOTIFY stateChanged)
    // The kinds in order, with their titles in the sheet's language.
    Q_PROPERTY(QVariantList kinds READ kinds NOTIFY languageChanged)
    // The raw id of the suite application named appName, or "".
    Q_PROPERTY(QString brandApp READ brandApp NOTIFY inputChanged)

public:
    explicit NimbFeedbackSheetModel(QObject *parent = nullptr);

    QString languageCode() const { return m_language.rawValue(); }
    void setLanguageCode(const QString &code);
    bool isRightToLeft() const { return m_language.isRTL(); }
    QString kind() const { return m_kind.rawValue(); }
    void setKind(const QString &raw);
    NimbFeedbackScreenshotListModel *screenshots() { return &m_screenshots; }
    bool isSubmitting() const { return m_isSubmitting; }
    QString errorMessage() const { return m_errorMessage.value_or(QString()); }
    QString statusHint() const { return m_statusHint.value_or(QString()); }
    bool hasReceipt() const { return m_receipt.has_value(); }
    QString receiptReference() const { return m_receipt ? m_receipt->referenceCode : QString(); }
    QString receiptMessage() const { return m_receipt ? m_receipt->message : QString(); }
    int receiptAttachments() const { return m_receipt ? m_receipt->attachmentsCount : 0; }
    QVariantList kinds() const;
    QString brandApp() const;

    // Attaches one screenshot under the count and size limits (the banner
    // tells a refusal); false when refused.
    bool attach(NimbFeedbackScreenshot screenshot);

    Q_INVOKABLE void pasteFromClipboard();
    // Attaches the chosen files in order: unreadable or empty files are
    // skipped silently, a too large one is refused with the banner and the
    // next ones still attach; at the count limit the rest are ignored.
    Q_INVOKABLE void attachFiles(const QList<QUrl> &files);
    // The picker was cancelled: only the banner is cleared.
    Q_INVOKABLE void clearError();
    Q_INVOKABLE void removeScreenshot(const QString &id);
    Q_INVOKABLE void submitFeedback();
    Q_INVOKABLE void sendAnotherNote();
    Q_INVOKABLE void openInBrowser() const;

    // The MIME type for a file name's extension (lower-cased): jpg/jpeg,
    // webp and gif by name, everything else image/png.
    static QString mimeTypeForFileName(const QString &fileName);

signals:
    void inputChanged();
    void languageChanged();
    void kindChanged();
    void stateChanged();

private:
    void setError(std::optional<QString> text);

    QString m_appName;
    QString m_shortVersion;
    QString m_buildNumber;
    NimbLanguage m_language;
    QString m_baseURL;
    NimbFeedbackKind m_kind = NimbFeedbackKind::feature;
    QString m_email;
    QString m_senderName;
    QString m_subject;
    QString m_message;
    NimbFeedbackScreenshotListModel m_screenshots;
    bool m_isSubmitting = false;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_statusHint;
    std::optional<NimbFeedbackReceipt> m_receipt;
};
