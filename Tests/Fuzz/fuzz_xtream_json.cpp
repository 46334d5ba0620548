// Feeds arbitrary bytes to the Xtream player_api readers. The input holds the
// category answer and the stream answer separated by the first NUL byte (no NUL:
// everything is the stream answer); the first byte also picks the stream limit.
// Checks the promises of the result: at most `limit` entries, no address twice,
// every address an http address under the panel's /live/ folder whose user and
// password segments decode to the credentials, ids equal to the addresses, and
// no text holding a character the cleaning rule removes or longer than its limit.

#include "NimbOutsideText.h"
#include "XtreamAndXMLTVService.h"

#include <QSet>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype separator = input.indexOf('\0');
    const QByteArray categories = separator < 0 ? QByteArray() : input.left(separator);
    const QByteArray streams = separator < 0 ? input : input.mid(separator + 1);
    const int limit = size > 0 ? int(data[0] % 64) - 8 : 10; // includes limits below 1

    const QString base = QStringLiteral("http://panel.example:8080/x");
    const QString username = QStringLiteral("us er");
    const QString password = QStringLiteral("p&+/w?;");
    const QList<IPTVChannelEntry> entries
        = XtreamAndXMLTVService::parseXtreamLiveJSON(categories, streams, base, username, password, limit);

    if (entries.size() > std::max(limit, 1))
        std::abort();
    const QString prefix = QStringLiteral("http://panel.example:8080/x/live/us%20er/p%26%2B%2Fw%3F%3B/");
    QSet<QString> ids;
    for (const IPTVChannelEntry &entry : entries) {
        if (entry.id != entry.streamURL().toString(QUrl::FullyEncoded))
            std::abort();
        if (!entry.id.startsWith(prefix) || !entry.id.endsWith(QLatin1String(".m3u8")))
            std::abort();
        // The stream id stays one path segment.
        if (entry.id.mid(prefix.size()).contains(QLatin1Char('/')) || entry.streamURL().hasQuery()
            || entry.streamURL().hasFragment())
            std::abort();
        if (entry.countryCode || !entry.httpHeaders.isEmpty())
            std::abort();
        if ((entry.logoURLString && entry.logoURLString->trimmed().isEmpty())
            || (entry.tvgID && entry.tvgID->trimmed().isEmpty()))
            std::abort();
        if (entry.name.size() > NimbOutsideText::maxNameLength
            || entry.groupTitle.size() > NimbOutsideText::maxNameLength
            || entry.tvgID.value_or(QString()).size() > NimbOutsideText::maxNameLength
            || entry.logoURLString.value_or(QString()).size() > NimbOutsideText::maxAddressLength
            || entry.id.size() > NimbOutsideText::maxAddressLength)
            std::abort();
        for (const QString &text : { entry.name, entry.groupTitle, entry.logoURLString.value_or(QString()),
                 entry.tvgID.value_or(QString()) }) {
            if (NimbOutsideText::needsCleaning(text))
                std::abort();
        }
        if (ids.contains(entry.id))
            std::abort();
        ids.insert(entry.id);
    }
    return 0;
}
