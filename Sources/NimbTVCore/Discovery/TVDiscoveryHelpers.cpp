#include "TVDiscoveryHelpers.h"

#include <QByteArray>
#include <QUrl>

namespace TVDiscoveryHelpers {

QString stableHashDigits(const QString &text)
{
    constexpr quint64 offsetBasis = 14695981039346656037ULL;
    constexpr quint64 prime = 1099511628211ULL;
    quint64 hash = offsetBasis;
    for (const char byte : text.toUtf8()) {
        hash ^= quint64(quint8(byte));
        hash *= prime;
    }
    // Magnitude of the two's-complement value; computed unsigned so that the
    // most negative value does not overflow.
    const bool negative = (hash >> 63) != 0;
    const quint64 magnitude = negative ? (~hash + 1) : hash;
    return QString::number(magnitude);
}

QString encodedQueryValue(const QString &text)
{
    // toPercentEncoding keeps the unreserved characters (letters, digits, -._~)
    // and those listed here.
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!$'()*,;:@/?")));
}

bool isNetworkFailureText(const QString &text)
{
    // What yt-dlp (Python's urllib, requests and socket errors) prints when the
    // network is down or a host cannot be reached.
    static const char *const markers[] = {
        "urlopen error",
        "temporary failure in name resolution",
        "name or service not known",
        "nodename nor servname",
        "getaddrinfo failed",
        "failed to resolve",
        "no address associated with hostname",
        "network is unreachable",
        "no route to host",
        "connection refused",
        "connection reset",
        "connection aborted",
        "failed to establish a new connection",
        "timed out",
    };
    for (const char *marker : markers) {
        if (text.contains(QLatin1String(marker), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace TVDiscoveryHelpers
