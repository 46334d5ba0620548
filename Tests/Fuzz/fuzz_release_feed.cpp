// Feeds arbitrary bytes to the release-feed parser, the os-release reader and the
// catalog manifest decoder. None may crash; every release chosen as newest must
// have a non-blank version and run on the system it was chosen for, and a decoded
// manifest must survive encoding unchanged.

#include "NimbTVCatalogManifest.h"
#include "TVReleaseFeed.h"

#include <QJsonDocument>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto items = NimbTVAppcastParser::parseItems(bytes);
    for (const auto &item : items) {
        (void)item.semVer();
        (void)item.numericBuild();
        (void)item.isNewer(NimbAppVersion{QStringLiteral("1.0.0"), QStringLiteral("1")});
    }
    const NimbTVDistribution system{QStringLiteral("debian"), QStringLiteral("12")};
    if (const auto best = NimbTVAppcastParser::latestCompatibleRelease(bytes, system)) {
        if (best->shortVersion.trimmed().isEmpty()
            || !NimbTVAppcastParser::isCompatibleSystem(best->operatingSystem, best->minimumSystemVersion, system))
            std::abort();
    }
    const NimbTVDistribution read = NimbTVAppcastParser::parseOSRelease(bytes);
    if (read.id != read.id.toLower())
        std::abort();
    if (const auto manifest = NimbTVCatalogManifest::fromJson(bytes)) {
        const auto again = NimbTVCatalogManifest::fromJson(QJsonDocument(manifest->toJson()).toJson());
        if (!again || *again != *manifest)
            std::abort();
    }
    return 0;
}
