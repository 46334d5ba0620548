// Decodes arbitrary JSON as comfort settings; whatever decodes must survive
// encode -> decode unchanged, and encoding the result again gives the same JSON.

#include "NimbJson.h"
#include "TVComfortSettings.h"

#include <QByteArray>
#include <QJsonDocument>

#include <cstdint>
#include <cstdlib>

// A broken rule ends in abort(), which the fuzzer reports as a crash; returning 0 is a normal run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto object = NimbJson::parseObject(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!object)
        return 0;
    const auto first = TVComfortSettings::fromJson(*object);
    if (!first)
        return 0;

    const QByteArray encoded = QJsonDocument(first->toJson()).toJson(QJsonDocument::Compact);
    const auto reparsed = NimbJson::parseObject(encoded);
    // Unlike the raw input, this text came from toJson(), so failing to parse is a failure, not a
    // skip.
    if (!reparsed)
        std::abort();
    QString error;
    const auto second = TVComfortSettings::fromJson(*reparsed, &error);
    if (!second || !(*second == *first))
        std::abort();
    // Comparing bytes also catches differences that operator== might not cover.
    if (QJsonDocument(second->toJson()).toJson(QJsonDocument::Compact) != encoded)
        std::abort();
    // Both ends are allowed: 1 and 30 pass, 0 and 31 abort.
    if (second->timeshiftBufferMinutes < 1 || second->timeshiftBufferMinutes > 30)
        std::abort();
    // No path is fine, but one that is present can't be empty or only whitespace.
    if (second->recordingFolderPath && second->recordingFolderPath->trimmed().isEmpty())
        std::abort();
    return 0;
}
