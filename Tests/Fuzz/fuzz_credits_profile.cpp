// The credits account profile from any JSON object: it reads or names its
// error; what reads writes back to itself, keeps a credit unit of at least 1,
// and takes any live balance without failing.
#include "NimbCreditsRecords.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!document.isObject())
        return 0;
    QString error;
    const auto profile = NimbCreditAccountProfile::fromJson(document.object(), &error);
    if (!profile) {
        if (error.isEmpty())
            std::abort();
        return 0;
    }
    if (profile->creditUnitMicros < 1)
        std::abort();
    const auto again = NimbCreditAccountProfile::fromJson(profile->toJson());
    if (!again || !(*again == *profile))
        std::abort();
    double amount = 0;
    std::memcpy(&amount, data, std::min(size, sizeof amount));
    const NimbCreditAccountProfile updated = profile->updatingBalance(amount, amount);
    if (updated.availableMicros < 0 || updated.creditUnitMicros < 1)
        std::abort();
    (void)profile->creditsAvailable();
    return 0;
}
