/*
 * Carries one failed AI request as a plain value: a kind, and beside it only the fields that kind
 * fills in. Errors are made through the named static functions, as the constructor is private,
 * which is how each gets its what() text.
 */
#pragma once
// The error of every AI request of the kit (AI client, agent engine), with its
// text in the user's language. Thrown by value; any thread.

#include "NimbLanguage.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>

class NimbAIClientError : public std::exception
{
public:
    enum class Kind { appBudgetExceeded, insufficientCredits, httpError, invalidEndpoint, missingAPIKey, emptyResponse };

    static NimbAIClientError appBudgetExceeded(std::optional<QString> app, std::optional<QString> detail);
    static NimbAIClientError insufficientCredits(std::optional<QString> detail);
    static NimbAIClientError httpError(int statusCode, QString message);
    static NimbAIClientError invalidEndpoint();
    static NimbAIClientError missingAPIKey();
    static NimbAIClientError emptyResponse();

    Kind kind() const { return m_kind; }
    const std::optional<QString> &app() const { return m_app; }
    const std::optional<QString> &detail() const { return m_detail; }
    int statusCode() const { return m_statusCode; }
    QString message() const { return m_message; }

    QString localizedDescription(NimbLanguage language) const;
    // In NimbLanguage::current().
    QString errorDescription() const;
    const char *what() const noexcept override { return m_what.constData(); }

    // m_what is left out, being only a rendering of the compared fields.
    friend bool operator==(const NimbAIClientError &a, const NimbAIClientError &b)
    {
        return a.m_kind == b.m_kind && a.m_app == b.m_app && a.m_detail == b.m_detail
            && a.m_statusCode == b.m_statusCode && a.m_message == b.m_message;
    }

private:
    explicit NimbAIClientError(Kind kind);

    Kind m_kind;
    std::optional<QString> m_app;
    std::optional<QString> m_detail;
    // Stays 0 unless the error came from httpError.
    int m_statusCode = 0;
    QString m_message;
    // UTF-8 text owned by the error, so the pointer from what() is good only while this object
    // lives unchanged.
    QByteArray m_what;
};
