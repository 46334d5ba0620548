// The AI catalog's sync metadata from any bytes: it reads or names its error,
// and what reads is written as the cache file holds it and reads back equal.
#include "NimbAIModelCatalog.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    const auto meta = NimbAIModelSyncMeta::decode(bytes, &error);
    if (!meta) {
        if (error.isEmpty())
            std::abort();
        return 0;
    }
    const auto again = NimbAIModelSyncMeta::decode(meta->encoded());
    if (!again || !(*again == *meta))
        std::abort();
    if (nimbAICatalogOriginFromRawValue(nimbAICatalogOriginRawValue(meta->origin)) != meta->origin)
        std::abort();
    return 0;
}
