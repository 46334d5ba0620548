#pragma once
// One snapshot of the memory application's smart offload run: step, fraction
// done, phase title and detail in English and Turkish, bytes allocated against
// a target, the applications frozen by the run and the memory pressure word of
// the moment. It travels inside NimbVarroLiveStatus.
//
// make() is the initialiser: it holds totalSteps to at least 1 and
// fractionCompleted to 0...1 (NaN gives 0). Decoding stores every value as read
// (all 14 keys required). Value type; any thread.

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

struct NimbVarroOffloadLiveProgress
{
    QDateTime timestamp{};
    bool isRunning = false;
    bool isCompletedSummary = false;
    // Counted from 1.
    qint64 stepIndex = 0;
    qint64 totalSteps = 1;
    double fractionCompleted = 0;
    QString phaseTitleEN{};
    QString phaseTitleTR{};
    QString detailEN{};
    QString detailTR{};
    qint64 allocatedBytes = 0;
    qint64 targetBytes = 0;
    QStringList frozenAppNames{};
    // "normal", "warning" or "critical"; carried unchanged.
    QString livePressure{};

    static NimbVarroOffloadLiveProgress make(NimbVarroOffloadLiveProgress fields);

    // Compact JSON in field order; none when a number is not finite.
    std::optional<QByteArray> toJson() const;
    static std::optional<NimbVarroOffloadLiveProgress> fromJson(const QJsonObject &object, QString *error = nullptr);

    friend bool operator==(const NimbVarroOffloadLiveProgress &, const NimbVarroOffloadLiveProgress &) = default;
};
