#pragma once
// The suite's shared folder on disk: "$XDG_DATA_HOME/Quenvaris/SuiteTelemetry"
// (the telemetry board, owned by NimbSuiteTelemetryBus) with its "Commands"
// subfolder (the mailbox, owned by NimbSuiteCommandBus). Folders made here are
// private to the user (mode 0700); files are written by NimbAtomicFile (0600).
//
// Threading: any thread; paths are read from the environment on every call.

#include <QByteArray>
#include <QString>

namespace NimbSuiteFolders {

QString telemetryDirectory();
QString commandsDirectory();

// Creates `path` and its missing parents, each new one with mode 0700; true
// when the folder exists afterwards.
bool ensurePrivateFolder(const QString &path);
// Creates the file's folder as above and replaces the file atomically (0600).
bool writePrivateFile(const QString &path, const QByteArray &bytes);

} // namespace NimbSuiteFolders
