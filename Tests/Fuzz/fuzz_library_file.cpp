// Reads arbitrary bytes as a library file. Whatever decodes must be repaired into
// a library with an active profile, encode to a file that decodes to the same
// library, and encode to the same bytes again (the codec is stable); the text
// written straight from the records is that of their JSON tree.

#include "TVJsonText.h"
#include "TVPinHash.h"
#include "TVProfileStore.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Legacy clear PINs are hashed on reading; keep that cheap here.
    TVPinHash::setDefaultIterations(TVPinHash::minimumIterations);

    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto decoded = TVProfileStore::decode(bytes);
    if (!decoded)
        return 0;

    const TVLibrarySnapshot library = TVProfileStore::repaired(*decoded);
    check(!library.profiles.isEmpty());
    check(std::any_of(library.profiles.cbegin(), library.profiles.cend(),
                      [&](const TVProfile &p) { return p.id == library.activeProfileID; }));
    for (const TVProfile &profile : library.profiles) {
        check(!profile.pinCode || TVPinHash::isHashText(*profile.pinCode));
        for (qsizetype i = 0; i < profile.channels.size(); ++i)
            check(profile.channels[i].channelNumber == i + 1);
    }

    const QByteArray first = TVProfileStore::encode(library);
    check(first == TVJsonText::document(library.toJson()));
    const auto again = TVProfileStore::decode(first);
    check(again.has_value());
    check(*again == library);
    check(TVProfileStore::encode(*again) == first);
    return 0;
}
