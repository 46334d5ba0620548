/*
 * Builds one spend line from an amount, an optional cap and an optional ratio, settling the ratio
 * first because both the percentage and the tint come from it.
 */
#include "NimbBudgetSpendRow.h"

#include "NimbCreditsUIFormatter.h"
#include "NimbText.h"

#include <algorithm>
#include <cmath>

NimbBudgetSpendRow NimbBudgetSpendRow::make(const QString &label, double spent, std::optional<double> limit,
                                            std::optional<double> ratio, NimbLanguage language)
{
    NimbBudgetSpendRow row;
    row.label = label;
    row.capped = limit && *limit > 0;
    double r = ratio ? *ratio : row.capped ? spent / *limit : 0.0;
    // NaN would pass through the clamp below, and casting it to an integer is undefined.
    if (!std::isfinite(r))
        r = 0;
    row.ratio = r;
    const QString unit = NimbCreditsUIFormatter::unitWord(language);
    const QString spentText = NimbCreditsUIFormatter::formatCredits(spent, language);
    if (!row.capped) {
        row.amountText = spentText + QLatin1Char(' ') + unit + QStringLiteral(" · ")
                         + nimbText(QStringLiteral("No cap"), QStringLiteral("Limitsiz"), language);
        return row;
    }
    const double percent = std::clamp(std::round(r * 100.0), -999.0, 999.0);
    row.amountText = spentText + QStringLiteral(" / ") + NimbCreditsUIFormatter::formatCredits(*limit, language)
                     + QLatin1Char(' ') + unit + QStringLiteral(" (") + QString::number(qint64(percent))
                     + QStringLiteral("%)");
    // Compares the unrounded ratio: 0.796 prints as 80% but stays "success", while 45 of 60 gives
    // 0.75, 75% and "success".
    row.tint = r >= 1 ? QStringLiteral("danger") : r >= 0.8 ? QStringLiteral("warning") : QStringLiteral("success");
    return row;
}
