#pragma once
// What a sender asks of the command bus: the command, who sends it to whom, its
// optional process, name and argument text, and whether the target may be
// launched and brought to the front. Value type.

#include "NimbSuiteApp.h"
#include "NimbSuiteCommandKind.h"

#include <QString>

#include <optional>

struct NimbSuiteCommandRequest
{
    NimbSuiteCommandKind kind = NimbSuiteCommandKind::varroSmartOffload;
    NimbSuiteApp source = NimbSuiteApp::nimbSkarn;
    NimbSuiteApp target = NimbSuiteApp::nimbSkarn;
    std::optional<qint32> targetPID = std::nullopt;
    std::optional<QString> targetName = std::nullopt;
    std::optional<QString> payload = std::nullopt;
    bool launchIfNeeded = false;
    bool bringToFront = false;
};
