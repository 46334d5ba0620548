#pragma once
// One command on its way from one suite application to another: a value with
// equality field by field and a JSON form whose keys are the field names
// ("id" as canonical upper-case UUID text, "timestamp" as ISO-8601 UTC with
// whole seconds, the applications and the kind as their raw values; the three
// optional fields are left out when absent). Decoding is strict: the five
// required keys must be present with the right types and known raw values, or
// the whole envelope fails; unknown keys are ignored. Any thread.

#include "NimbSuiteApp.h"
#include "NimbSuiteCommandKind.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

struct NimbSuiteCommandEnvelope
{
    QUuid id{};
    QDateTime timestamp{};
    NimbSuiteApp sourceApp = NimbSuiteApp::nimbSkarn;
    NimbSuiteApp targetApp = NimbSuiteApp::nimbSkarn;
    NimbSuiteCommandKind kind = NimbSuiteCommandKind::varroSmartOffload;
    // The process the command concerns (the one to freeze, to inspect).
    std::optional<qint32> targetPID{};
    // A name that goes with it.
    std::optional<QString> targetName{};
    // The command's argument text.
    std::optional<QString> payload{};

    QByteArray toJson() const;
    static std::optional<NimbSuiteCommandEnvelope> fromJson(const QJsonObject &object, QString *error = nullptr);
    static std::optional<NimbSuiteCommandEnvelope> fromJson(const QByteArray &bytes, QString *error = nullptr);

    friend bool operator==(const NimbSuiteCommandEnvelope &, const NimbSuiteCommandEnvelope &) = default;
};
