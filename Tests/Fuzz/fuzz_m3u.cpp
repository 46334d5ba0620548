// Feeds arbitrary bytes, read as UTF-8 text (or UTF-16 after its byte-order
// mark), to the M3U playlist parser and checks the promises of its result: only
// http(s) addresses become entries, never more entries than the text has lines,
// ids are the encoded addresses and unique, every entry has a name, country codes
// are upper case, no field holds a character the cleaning rule removes or is
// longer than its limit, bytes in an encoding the parser does not read give
// nothing, and reading the text in parts on several threads, or reading the bytes
// without decoding them first, changes nothing, nor does making the entries one
// by one from the compact list.

#include "NimbOutsideText.h"
#include "TVM3UParser.h"

#include <QSet>
#include <QStringDecoder>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const TVM3UParseResult fromBytes = TVM3UParser::parseUTF8(bytes, 2);
    if (fromBytes.unreadableEncoding) {
        if (!fromBytes.entryList.isEmpty() || fromBytes.linesWithInvalidUTF8 != 0)
            std::abort();
        return 0;
    }
    const bool utf16 = bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
    const TVDecodedText decoded = TVM3UParser::decodeUTF8(bytes);
    const QString text = utf16
        ? QString(QStringDecoder(bytes.startsWith("\xFE\xFF") ? QStringDecoder::Utf16BE : QStringDecoder::Utf16LE)
                      .decode(bytes.sliced(2)))
        : decoded.text;
    const QList<IPTVChannelEntry> entries = TVM3UParser::parse(text, 1);
    // The same text split over threads gives the same list, and so do the bytes
    // themselves, which count the same damaged lines.
    if (TVM3UParser::parse(text, 3) != entries)
        std::abort();
    if (fromBytes.entries() != entries || (!utf16 && fromBytes.linesWithInvalidUTF8 != decoded.linesWithInvalidUTF8))
        std::abort();
    // Entries made one at a time from the compact list are the same values.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (fromBytes.entryList.at(i) != entries.at(i))
            std::abort();
    }

    const qsizetype lines = text.count(u'\n') + text.count(u'\r') + 1;
    if (entries.size() > lines)
        std::abort();

    QSet<QString> ids;
    for (const IPTVChannelEntry &entry : entries) {
        if (!TVM3UParser::allowedSchemes().contains(entry.streamURL().scheme().toLower()))
            std::abort();
        if (!entry.streamURL().isValid() || entry.id != entry.streamURL().toString(QUrl::FullyEncoded))
            std::abort();
        if (!entry.id.startsWith(QLatin1String("http"), Qt::CaseInsensitive))
            std::abort();
        if (entry.name.isEmpty() || entry.name.size() > NimbOutsideText::maxNameLength
            || entry.id.size() > NimbOutsideText::maxAddressLength)
            std::abort();
        for (const QString &field : { entry.name, entry.groupTitle, entry.logoURLString.value_or(QString()),
                 entry.tvgID.value_or(QString()), entry.countryCode.value_or(QString()), entry.id }) {
            if (NimbOutsideText::needsCleaning(field))
                std::abort();
        }
        if (entry.countryCode && *entry.countryCode != entry.countryCode->toUpper())
            std::abort();
        for (auto it = entry.httpHeaders.cbegin(); it != entry.httpHeaders.cend(); ++it) {
            if ((it.key() != QLatin1String("User-Agent") && it.key() != QLatin1String("Referer"))
                || it.value().isEmpty() || NimbOutsideText::needsCleaning(it.value())
                || it.value().size() > NimbOutsideText::maxAddressLength)
                std::abort();
        }
        if (ids.contains(entry.id))
            std::abort();
        ids.insert(entry.id);
    }
    return 0;
}
