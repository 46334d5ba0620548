// Decodes arbitrary JSON as a world catalog channel. Whatever decodes must survive
// encode -> text -> decode unchanged, keep its normalisation (upper-case country,
// stars within 1...5), and its derived values and conversions must not crash.

#include "NimbJson.h"
#include "WorldIPTVChannel.h"
#include "WorldIPTVConversion.h"

#include <QJsonDocument>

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
    const auto object = NimbJson::parseObject(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!object)
        return 0;
    const auto first = WorldIPTVChannel::fromJson(*object);
    if (!first)
        return 0;

    check(first->countryCode == first->countryCode.toUpper());
    check(!first->popularityStarsOverride || (*first->popularityStarsOverride >= 1 && *first->popularityStarsOverride <= 5));
    first->isHD();
    first->bestQualityLabel();
    first->officialWebURL();
    first->effectiveYouTubeLiveQuery();
    for (const WorldIPTVStream &stream : first->streams) {
        stream.reliabilityScore();
        stream.httpFallbackURL();
    }
    const auto program = WorldIPTVConversion::toTVProgram(*first, 0, NimbLanguage::en);
    check(program.has_value() == !first->streams.isEmpty());
    WorldIPTVConversion::toTVChannel(*first, 1, NimbLanguage::tr);

    const auto reparsed = NimbJson::parseObject(QJsonDocument(first->toJson()).toJson(QJsonDocument::Compact));
    check(reparsed.has_value());
    const auto second = WorldIPTVChannel::fromJson(*reparsed);
    check(second.has_value());
    check(*second == *first);
    return 0;
}
