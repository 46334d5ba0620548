// Runtime-log lines and the secret redaction. A decoded entry must write back as
// exactly one line that reads back equal; redaction must never crash and must be
// stable (masking masked text changes nothing).
#include "NimbAppLogger.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    if (const auto entry = NimbLogEntry::fromJsonLine(bytes)) {
        const QByteArray line = entry->toJsonLine();
        if (!line.endsWith('\n') || line.count('\n') != 1)
            std::abort();
        const auto again = NimbLogEntry::fromJsonLine(line);
        if (!again || !(*again == *entry))
            std::abort();
    }

    // The same bytes as UTF-8 and as raw UTF-16 code units (stray surrogates included).
    std::u16string units(size / 2, u'\0');
    std::memcpy(units.data(), data, units.size() * sizeof(char16_t));
    const QString texts[] = {QString::fromUtf8(bytes),
                             QString(reinterpret_cast<const QChar *>(units.data()), qsizetype(units.size()))};
    for (const QString &text : texts) {
        const QString once = NimbAppLogger::redactSecrets(text);
        if (NimbAppLogger::redactSecrets(once) != once)
            std::abort();
    }
    return 0;
}
