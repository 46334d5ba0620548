// Decodes arbitrary JSON as a channel record. Whatever decodes must survive
// encode -> text -> decode unchanged (the refresh time kept to whole seconds),
// encode to the same text again, and hold the decoder's normalisation.

#include "NimbJson.h"
#include "TVChannel.h"

#include <QByteArray>
#include <QJsonDocument>

#include <cmath>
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
    const auto first = TVChannel::fromJson(*object);
    if (!first)
        return 0;

    check(first->channelNumber >= 1);
    check(first->programs.isEmpty() ? first->currentProgramIndex == 0
                                    : first->currentProgramIndex >= 0 && first->currentProgramIndex < first->programs.size());
    check(!first->countryCode || *first->countryCode == first->countryCode->toUpper());
    for (const TVProgram &program : first->programs)
        check(std::isfinite(program.durationSeconds) && program.durationSeconds >= 0);
    // Derived values must not crash on anything that decodes.
    first->formattedNumber();
    first->flagEmoji();
    first->isLiveChannel();
    for (const TVProgram &program : first->programs) {
        program.formattedDuration();
        program.watchURL();
    }

    const QByteArray encoded = QJsonDocument(first->toJson()).toJson(QJsonDocument::Compact);
    const auto reparsed = NimbJson::parseObject(encoded);
    check(reparsed.has_value());
    QString error;
    const auto second = TVChannel::fromJson(*reparsed, &error);
    check(second.has_value());

    TVChannel expected = *first;
    if (expected.lastRefreshedAt) {
        // The calendar second as written, also before 1970.
        QDateTime utc = expected.lastRefreshedAt->toUTC();
        const QTime time = utc.time();
        utc.setTime(QTime(time.hour(), time.minute(), time.second()));
        expected.lastRefreshedAt = utc;
    }
    check(*second == expected);
    check(QJsonDocument(second->toJson()).toJson(QJsonDocument::Compact) == encoded);
    return 0;
}
