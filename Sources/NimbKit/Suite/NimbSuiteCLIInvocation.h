#pragma once
// The command-line form of one suite command: whose tool runs and the argument
// words handed to it (without the tool's own path). Value type.

#include "NimbSuiteApp.h"

#include <QStringList>

struct NimbSuiteCLIInvocation
{
    NimbSuiteApp targetApp = NimbSuiteApp::nimbSkarn;
    QStringList arguments{};

    friend bool operator==(const NimbSuiteCLIInvocation &, const NimbSuiteCLIInvocation &) = default;
};
