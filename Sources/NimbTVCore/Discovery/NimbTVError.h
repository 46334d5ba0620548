#pragma once
// The errors of programme discovery and stream resolution (YouTubeDiscoveryService).
//
// Thrown by value out of the service's coroutines; catch by const reference. The
// description is worded on demand, in the language asked for (or the current one),
// English and Turkish written at the point of use; the payload text is inserted
// unchanged. Value type; any thread.

#include "NimbLanguage.h"

#include <QByteArray>
#include <QString>

#include <exception>

class NimbTVError : public std::exception
{
public:
    enum class Kind {
        discoveryFailed,        // payload: the tool's failure text
        noProgramsFound,        // payload: the channel's name
        streamResolutionFailed, // payload: the tool's failure text or a fixed detail
        ytDlpUnavailable,       // no payload
        networkUnavailable,     // payload: the tool's failure text, for the log only
    };

    static NimbTVError discoveryFailed(const QString &detail);
    static NimbTVError noProgramsFound(const QString &channelName);
    static NimbTVError streamResolutionFailed(const QString &detail);
    static NimbTVError ytDlpUnavailable();
    // The tool could not reach the network (offline, name resolution, refused or
    // timed-out connections). The description says so without the tool's text.
    static NimbTVError networkUnavailable(const QString &detail);

    Kind kind() const { return m_kind; }
    QString payload() const { return m_payload; }

    QString description(NimbLanguage language) const;
    // In NimbLanguage::current().
    QString description() const;

    // The English description.
    const char *what() const noexcept override { return m_what.constData(); }

    friend bool operator==(const NimbTVError &a, const NimbTVError &b)
    {
        return a.m_kind == b.m_kind && a.m_payload == b.m_payload;
    }

private:
    NimbTVError(Kind kind, QString payload);

    Kind m_kind;
    QString m_payload;
    QByteArray m_what;
};
