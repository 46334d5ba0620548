/*
 * Turns a model row into the short texts and tone names of its chips. The price, memory and
 * capability functions test their cases in order and return at the first match, so the order of
 * the tests is part of the result. Nothing is stored between calls.
 */
#include "NimbModelRowRules.h"

#include "NimbCreditsUIFormatter.h"
#include "NimbText.h"

#include <cmath>

namespace NimbModelRowRules {

QString priceLabel(const NimbUnifiedModelRowItem &row, NimbLanguage language)
{
    const auto text = [language](const char *en, const char *tr) {
        return nimbText(QString::fromUtf8(en), QString::fromUtf8(tr), language);
    };
    if (row.isLocal)
        return text("Free · Local", "Ücretsiz · Yerel");
    if (row.isManagedAutoRouter)
        return text("Smart · Economical", "Akıllı · Ekonomik");
    if (!row.pricing)
        return text("Credits / API", "Kredi / Anahtar");
    const std::optional<double> input = row.pricing->inputPer1M;
    const std::optional<double> output = row.pricing->outputPer1M;
    // A missing price counts as zero here: input 0 without an output price is free, while input 0
    // with output 2 goes on to the next test.
    const bool noInput = !input || *input == 0;
    const bool noOutput = !output || *output == 0;
    if (noInput && noOutput)
        return text("Free", "Ücretsiz");
    // Testing for a missing input first keeps *input from being read while empty, here and in the
    // tests below. The limits are inclusive: 1.25 is Economical, 1.26 is Standard.
    if (!input || *input <= 0.35)
        return text("Very Economical", "Çok Ekonomik");
    if (*input <= 1.25)
        return text("Economical", "Ekonomik");
    if (*input <= 4)
        return text("Standard", "Standart");
    return text("Premium", "Üst Düzey");
}

Chip priceChip(const NimbUnifiedModelRowItem &row, NimbLanguage language)
{
    return {priceLabel(row, language), row.isLocal ? QStringLiteral("success") : QStringLiteral("textSecondary")};
}

std::optional<Chip> memoryChip(const NimbUnifiedModelRowItem &row)
{
    if (row.minRamGb && *row.minRamGb > 0) {
        const double rounded = std::round(*row.minRamGb);
        // Below 9.0e18 the value fits a qint64, so the cast is defined; a larger one is printed as
        // a double without decimals. A minimum of 7.5 gives "8+ GB RAM".
        const QString number = rounded < 9.0e18 ? QString::number(qint64(rounded)) : QString::number(rounded, 'f', 0);
        QString tone;
        switch (row.ramFit) {
        case NimbAIRamFit::comfortable:
            tone = QStringLiteral("success");
            break;
        case NimbAIRamFit::tight:
            tone = QStringLiteral("warning");
            break;
        case NimbAIRamFit::exceeds:
            tone = QStringLiteral("danger");
            break;
        case NimbAIRamFit::cloud:
            tone = QStringLiteral("textSecondary");
            break;
        }
        return Chip{number + QStringLiteral("+ GB RAM"), tone};
    }
    if (row.localSizeBytes && *row.localSizeBytes >= 1)
        return Chip{NimbCreditsUIFormatter::formatBytes(*row.localSizeBytes), QStringLiteral("success")};
    return std::nullopt;
}

std::optional<Chip> capabilityChip(const NimbUnifiedModelRowItem &row, NimbLanguage language)
{
    // The case with both must come first, or such a row would stop at vision alone.
    if (row.supportsVision && row.supportsReasoning)
        return Chip{nimbText(QStringLiteral("Vision & Deep Thinking"), QStringLiteral("Görsel & Derin Düşünme"), language),
                    QStringLiteral("accent")};
    if (row.supportsVision)
        return Chip{nimbText(QStringLiteral("Vision"), QStringLiteral("Görsel"), language), QStringLiteral("textSecondary")};
    if (row.supportsReasoning)
        return Chip{nimbText(QStringLiteral("Deep Thinking"), QStringLiteral("Derin Düşünme"), language),
                    QStringLiteral("accent")};
    return std::nullopt;
}

} // namespace NimbModelRowRules
