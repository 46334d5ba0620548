#pragma once
// The one error type of the credits account, thrown by value out of the
// manager's and the sign-in's coroutines, with its text in English and Turkish.
// A reply body that does not decode is NimbCreditsDecodingError instead. Value
// types; any thread.

#include "NimbLanguage.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>

class NimbCreditsError : public std::exception
{
public:
    enum class Kind {
        insufficientCredits, // available micros when known
        serverError,         // status (0 without an HTTP answer) and message
        signInFailed,        // a ready-made message
        invalidGatewayURL,
        notSignedIn,
        unauthorized,   // HTTP 401
        signInTimedOut, // the browser sign-in was not completed in time
        signInCancelled,
    };

    static NimbCreditsError insufficientCredits(std::optional<qint64> availableMicros);
    static NimbCreditsError serverError(int status, QString message);
    static NimbCreditsError signInFailed(QString message);
    static NimbCreditsError invalidGatewayURL();
    static NimbCreditsError notSignedIn();
    static NimbCreditsError unauthorized();
    static NimbCreditsError signInTimedOut();
    static NimbCreditsError signInCancelled();

    Kind kind() const { return m_kind; }
    int status() const { return m_status; }
    QString message() const { return m_message; }
    std::optional<qint64> availableMicros() const { return m_availableMicros; }

    // serverError reads "HTTP <status>: <message>" and signInFailed its message
    // in every language; the other cases are translated.
    QString errorDescription(NimbLanguage language) const;
    // In NimbLanguage::current().
    QString errorDescription() const;
    // The English description.
    const char *what() const noexcept override { return m_what.constData(); }

    friend bool operator==(const NimbCreditsError &a, const NimbCreditsError &b)
    {
        return a.m_kind == b.m_kind && a.m_status == b.m_status && a.m_message == b.m_message
            && a.m_availableMicros == b.m_availableMicros;
    }

private:
    NimbCreditsError(Kind kind, int status = 0, QString message = {}, std::optional<qint64> micros = {});

    Kind m_kind;
    int m_status = 0;
    QString m_message;
    std::optional<qint64> m_availableMicros;
    QByteArray m_what;
};

// A 2xx reply whose body is not the record the call expects; names the key.
class NimbCreditsDecodingError : public std::exception
{
public:
    explicit NimbCreditsDecodingError(QString message)
        : m_message(std::move(message))
        , m_what(m_message.toUtf8())
    {
    }
    QString message() const { return m_message; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QByteArray m_what;
};
