// Feeds arbitrary bytes, read as UTF-8 text, to the YouTube subscriptions CSV
// reader and checks the promises of its result: every entry has a trimmed,
// non-empty id and title, an http(s) address ending in "/videos", and no id
// appears twice.

#include "TVSubscriptionsImport.h"

#include <QSet>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<YouTubeSubscriptionEntry> entries = YouTubeSubscriptionsParser::parseCSV(text);

    QSet<QString> ids;
    for (const YouTubeSubscriptionEntry &entry : entries) {
        if (entry.channelID.isEmpty() || entry.channelID != entry.channelID.trimmed())
            std::abort();
        if (entry.title.isEmpty() || entry.title != entry.title.trimmed())
            std::abort();
        if (!entry.channelURL.toLower().startsWith(QLatin1String("http"))
            || !entry.channelURL.endsWith(QLatin1String("/videos")))
            std::abort();
        if (entry.channelID.contains(QChar(0xFEFF)) || entry.title.contains(QLatin1Char('\n')))
            std::abort();
        if (ids.contains(entry.channelID))
            std::abort();
        ids.insert(entry.channelID);
    }
    return 0;
}
