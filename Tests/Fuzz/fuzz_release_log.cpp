// Release-log text: decoding must never crash, a filter by application can only
// drop records, and every decoded record must survive a write and a read.
#include "NimbReleaseLog.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<NimbReleaseLogRecord> all = NimbReleaseLogReader::parse(bytes, std::nullopt);
    const QList<NimbReleaseLogRecord> mine = NimbReleaseLogReader::parse(bytes, QStringLiteral("NimbTV"));
    if (mine.size() > all.size())
        std::abort();
    for (const NimbReleaseLogRecord &record : all) {
        const auto again = NimbReleaseLogRecord::fromJson(record.toJson());
        if (!again || !(*again == record))
            std::abort();
        if (record.shortDate().size() > record.timestamp.size())
            std::abort();
        (void)record.id();
        (void)record.localizedSummary(NimbLanguage::ptPT);
        (void)record.localizedDetails(NimbLanguage::zhHant);
    }
    return 0;
}
