/*
 * Bounds a progress snapshot when it is built and converts it to JSON and back. Bounding happens
 * in make() alone: a snapshot filled field by field or decoded by fromJson() can hold values
 * outside those ranges.
 */
#include "NimbVarroOffloadLiveProgress.h"

#include "NimbSuiteJson.h"

#include <cmath>

NimbVarroOffloadLiveProgress NimbVarroOffloadLiveProgress::make(NimbVarroOffloadLiveProgress fields)
{
    // Lets a view divide by totalSteps. stepIndex is not held to it, so step 5 of 3 passes through
    // unchanged.
    if (fields.totalSteps < 1)
        fields.totalSteps = 1;
    // NaN compares false with everything and would slip through both range tests, hence isnan().
    // Infinity ends as 1, minus infinity as 0 and 1.2 as 1.
    if (std::isnan(fields.fractionCompleted) || fields.fractionCompleted < 0)
        fields.fractionCompleted = 0;
    else if (fields.fractionCompleted > 1)
        fields.fractionCompleted = 1;
    return fields;
}

std::optional<QByteArray> NimbVarroOffloadLiveProgress::toJson() const
{
    NimbSuiteJson::ObjectWriter out;
    out.add(QStringLiteral("timestamp"), timestamp);
    out.add(QStringLiteral("isRunning"), isRunning);
    out.add(QStringLiteral("isCompletedSummary"), isCompletedSummary);
    out.add(QStringLiteral("stepIndex"), stepIndex);
    out.add(QStringLiteral("totalSteps"), totalSteps);
    // The one floating-point field, so the one that can leave toJson() without a result; a value
    // from make() is finite.
    out.add(QStringLiteral("fractionCompleted"), fractionCompleted);
    out.add(QStringLiteral("phaseTitleEN"), phaseTitleEN);
    out.add(QStringLiteral("phaseTitleTR"), phaseTitleTR);
    out.add(QStringLiteral("detailEN"), detailEN);
    out.add(QStringLiteral("detailTR"), detailTR);
    out.add(QStringLiteral("allocatedBytes"), allocatedBytes);
    out.add(QStringLiteral("targetBytes"), targetBytes);
    out.add(QStringLiteral("frozenAppNames"), frozenAppNames);
    out.add(QStringLiteral("livePressure"), livePressure);
    return out.result();
}

std::optional<NimbVarroOffloadLiveProgress> NimbVarroOffloadLiveProgress::fromJson(const QJsonObject &object,
                                                                                   QString *error)
{
    NimbJson::Reader in(object);
    NimbVarroOffloadLiveProgress p;
    p.timestamp = NimbSuiteJson::requiredDate(in, QStringLiteral("timestamp")).value_or(QDateTime());
    p.isRunning = in.required<bool>(QStringLiteral("isRunning")).value_or(false);
    p.isCompletedSummary = in.required<bool>(QStringLiteral("isCompletedSummary")).value_or(false);
    p.stepIndex = in.required<qint64>(QStringLiteral("stepIndex")).value_or(0);
    // The fallback is a plain 0, not the minimum of make(), and a stored 0 is kept too. Check
    // totalSteps before dividing by it in a decoded snapshot.
    p.totalSteps = in.required<qint64>(QStringLiteral("totalSteps")).value_or(0);
    p.fractionCompleted = in.required<double>(QStringLiteral("fractionCompleted")).value_or(0);
    p.phaseTitleEN = in.required<QString>(QStringLiteral("phaseTitleEN")).value_or(QString());
    p.phaseTitleTR = in.required<QString>(QStringLiteral("phaseTitleTR")).value_or(QString());
    p.detailEN = in.required<QString>(QStringLiteral("detailEN")).value_or(QString());
    p.detailTR = in.required<QString>(QStringLiteral("detailTR")).value_or(QString());
    p.allocatedBytes = in.required<qint64>(QStringLiteral("allocatedBytes")).value_or(0);
    p.targetBytes = in.required<qint64>(QStringLiteral("targetBytes")).value_or(0);
    p.frozenAppNames = in.required<QStringList>(QStringLiteral("frozenAppNames")).value_or(QStringList());
    p.livePressure = in.required<QString>(QStringLiteral("livePressure")).value_or(QString());
    // The fallbacks above do not hide a missing key: the reader decides here whether the snapshot
    // or an error comes back.
    return in.finish(p, error);
}
