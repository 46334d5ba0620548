#pragma once
// One spend line of the app budget summary (today or this month): its label,
// whether a cap applies, the share of the cap used, the amount text and the
// name of the bar's colour ("success", "warning", "danger"; empty when no cap).
// Plain value (a gadget the views read); any thread.

#include "NimbLanguage.h"

#include <QMetaType>
#include <QObject>
#include <QString>

#include <optional>

struct NimbBudgetSpendRow
{
    Q_GADGET
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(bool capped MEMBER capped)
    Q_PROPERTY(double ratio MEMBER ratio)
    Q_PROPERTY(QString amountText MEMBER amountText)
    Q_PROPERTY(QString tint MEMBER tint)
public:
    QString label;
    bool capped = false;
    double ratio = 0;
    QString amountText;
    QString tint;

    // capped = a limit above 0; ratio = the gateway's ratio when given, else
    // spent / limit when capped, else 0. Capped: "S / L cr (P%)" with P the ratio
    // in percent rounded half away from zero, at most 999, and the bar danger
    // from 1, warning from 0.8, else success. Not capped: "S cr · No cap".
    static NimbBudgetSpendRow make(const QString &label, double spent, std::optional<double> limit,
                                   std::optional<double> ratio, NimbLanguage language);

    friend bool operator==(const NimbBudgetSpendRow &, const NimbBudgetSpendRow &) = default;
};

Q_DECLARE_METATYPE(NimbBudgetSpendRow)
