#pragma once
// Whether a session-bus sender may command this application: its process runs
// as this user and its executable is a suite program: a file named like a suite
// application ("nimbvarro") or one of its command-line tools ("nimbvarro-cli"),
// in any letter case, or this process's own executable. The peer's user and
// process come from the bus daemon (GetConnectionCredentials), its executable
// from /proc/<pid>/exe; a sender that has already gone cannot be checked and is
// refused.
//
// Threading: any thread; makes one blocking call to the bus daemon.
// Errors: none raised; every doubt refuses, with the reason in *why.

#include <QString>

namespace NimbSuiteSenderCheck {

bool isTrusted(const QString &uniqueBusName, QString *why = nullptr);
// Whether an executable's path names a suite program (the file-name rule above).
bool isSuiteProgram(const QString &executablePath);

} // namespace NimbSuiteSenderCheck
