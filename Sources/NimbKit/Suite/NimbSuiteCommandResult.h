#pragma once
// The outcome of a suite command by any transport, with the one line the user
// is shown. Value type; equal when all six fields are equal.

#include "NimbSuiteCommandTransport.h"

#include <QString>

struct NimbSuiteCommandResult
{
    // The command did what was asked; for a tool run, exactly when it exited 0.
    bool succeeded = false;
    // The tool's exit status; -1 when the tool did not run to its end (it could
    // not start, or the time-out or another error stopped it); 127 when no tool
    // was found. The command bus sets its own values.
    qint32 exitCode = 0;
    // The tool's standard output and error, trimmed of white space and line breaks.
    QString stdout{};
    // On a failure without a tool run: the failure text.
    QString stderr{};
    NimbSuiteCommandTransport transport{};
    QString summary{};

    friend bool operator==(const NimbSuiteCommandResult &, const NimbSuiteCommandResult &) = default;
};
