// Reads arbitrary bytes as a channel pack. Whatever decodes must survive
// encode -> decode unchanged; merged into an empty library it must give
// profiles with distinct ids and names, and merging that library's own export
// into it must add nothing and change nothing but channel numbers.

#include "NimbTVBundleDocument.h"
#include "TVGuideHelper.h"
#include "TVPinHash.h"

#include <QByteArray>
#include <QSet>

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

QList<TVProfile> renumbered(QList<TVProfile> profiles)
{
    for (TVProfile &p : profiles)
        p.channels = TVGuideHelper::renumbered(p.channels);
    return profiles;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TVPinHash::setDefaultIterations(TVPinHash::minimumIterations);

    NimbTVBundleError error;
    const auto pack = NimbTVBundleDocument::decodeJSON(
        QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)), &error);
    if (!pack) {
        check(!error.description(NimbLanguage::en).isEmpty());
        return 0;
    }

    const auto again = NimbTVBundleDocument::decodeJSON(pack->encodeJSON());
    check(again.has_value());
    check(again->profiles == pack->profiles && again->mosaicPresets == pack->mosaicPresets
          && again->scheduleRules == pack->scheduleRules);

    const NimbTVBundleMergeResult merged = NimbTVBundleDocument::merge(*pack, {}, {}, {});
    QSet<QUuid> ids;
    QSet<QString> names;
    for (const TVProfile &p : merged.profiles) {
        ids.insert(p.id);
        names.insert(p.name.toCaseFolded());
    }
    check(ids.size() == merged.profiles.size());
    check(names.size() == merged.profiles.size());
    check(merged.addedProfiles == merged.profiles.size());

    const auto exported = NimbTVBundleDocument::decodeJSON(
        NimbTVBundleDocument::forExport(merged.profiles, merged.mosaics, merged.rules).encodeJSON());
    check(exported.has_value());
    const NimbTVBundleMergeResult self =
        NimbTVBundleDocument::merge(*exported, merged.profiles, merged.mosaics, merged.rules);
    check(self.addedProfiles == 0 && self.addedChannels == 0);
    check(self.profiles == renumbered(merged.profiles));
    check(self.mosaics == merged.mosaics);
    check(self.rules == merged.rules);
    return 0;
}
