/*
 * Carries one feedback failure as a comparable value: a case, plus a number for the two limits or
 * a text for the two failures that bring their own wording. The constructor is private, so outside
 * code builds new errors through the static factories, which set the unused part to 0 or empty.
 */
#pragma once
// Why a feedback note was not sent. The description is built in the kit's
// current language.

#include <QByteArray>
#include <QString>

#include <exception>

class NimbFeedbackError : public std::exception
{
public:
    enum Case : quint8 {
        tooManyScreenshots,
        screenshotTooLarge,
        serverRejected,
        networkFailure,
        invalidEndpoint,
        invalidEmail,
        messageTooShort
    };

    static NimbFeedbackError tooManyScreenshotsError(int max) { return { tooManyScreenshots, max, {} }; }
    // Takes whole megabytes, not bytes; submit divides its byte limit first and passes 5.
    static NimbFeedbackError screenshotTooLargeError(int maxMB) { return { screenshotTooLarge, maxMB, {} }; }
    static NimbFeedbackError serverRejectedError(QString text) { return { serverRejected, 0, std::move(text) }; }
    static NimbFeedbackError networkFailureError(QString cause) { return { networkFailure, 0, std::move(cause) }; }
    // Leaves number 0 and text empty, so it suits the cases that carry neither.
    static NimbFeedbackError of(Case kind) { return { kind, 0, {} }; }

    Case kind() const { return m_case; }
    int number() const { return m_number; }
    QString text() const { return m_text; }
    QString description() const;
    const char *what() const noexcept override;

    friend bool operator==(const NimbFeedbackError &a, const NimbFeedbackError &b)
    {
        return a.m_case == b.m_case && a.m_number == b.m_number && a.m_text == b.m_text;
    }

private:
    NimbFeedbackError(Case kind, int number, QString text);

    Case m_case;
    int m_number;
    QString m_text;
    // Mutable so that const methods may write it; equality leaves it out.
    mutable QByteArray m_what;
};
