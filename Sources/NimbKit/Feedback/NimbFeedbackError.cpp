/*
 * Carries one kind of feedback failure with a number and a text, and builds the user's message
 * from them only when asked. What the two values mean depends on the kind, and several kinds use
 * neither. description() gives the message as a QString; what() offers the same message as UTF-8
 * for code that handles standard exceptions.
 */
#include "NimbFeedbackError.h"

#include "NimbFeedbackService.h"
#include "NimbText.h"

NimbFeedbackError::NimbFeedbackError(Case kind, int number, QString text)
    : m_case(kind)
    , m_number(number)
    , m_text(std::move(text))
{ }

QString NimbFeedbackError::description() const
{
    // The number is a count of screenshots in one message and a size in MB in another: 5 gives "up
    // to 5 screenshots" or "smaller than 5 MB".
    const QString n = QString::number(m_number);
    const QString host = QString::fromLatin1(NimbFeedbackService::siteHostName);
    switch (m_case) {
    case tooManyScreenshots:
        return nimbText(QStringLiteral("You can attach up to ") + n + QStringLiteral(" screenshots."),
            QStringLiteral("En fazla ") + n + QStringLiteral(" ekran görüntüsü ekleyebilirsiniz."));
    case screenshotTooLarge:
        return nimbText(QStringLiteral("Each screenshot must be smaller than ") + n + QStringLiteral(" MB."),
            QStringLiteral("Her ekran görüntüsü en fazla ") + n + QStringLiteral(" MB olabilir."));
    case serverRejected:
        // The stored text is the whole message here, passed on without translation; for a network
        // failure it is only the detail in brackets.
        return m_text;
    case networkFailure:
        return nimbText(QStringLiteral("Could not reach ") + host + QStringLiteral(" (") + m_text
                + QStringLiteral("). You can open the feedback page in your browser instead."),
            host + QStringLiteral(" adresine ulaşılamadı (") + m_text
                + QStringLiteral("). Dilerseniz tarayıcıdan göndermeyi deneyebilirsiniz."));
    case invalidEndpoint:
        return nimbText(QStringLiteral("Feedback server address could not be resolved."),
            QStringLiteral("Geri bildirim sunucu adresi çözümlenemedi."));
    case invalidEmail:
        return nimbText(QStringLiteral("Please enter a valid email address."),
            QStringLiteral("Lütfen geçerli bir e-posta adresi girin."));
    case messageTooShort:
        return nimbText(QStringLiteral("Please write a bit more detail (at least 10 characters)."),
            QStringLiteral("Lütfen en az 10 karakterlik kısa bir açıklama yazın."));
    }
    // Reached only by a value outside the cases above. With no default label, compilers can warn
    // when a new kind has no message.
    return {};
}

const char *NimbFeedbackError::what() const noexcept
{
    // The bytes are kept in the object because the returned pointer must outlive this call. It is
    // good until the next what() call, which replaces them, or until the error is destroyed.
    m_what = description().toUtf8();
    return m_what.constData();
}
