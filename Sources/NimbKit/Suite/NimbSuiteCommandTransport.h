#pragma once
// How a suite command was carried: through a command-line tool (with the tool's
// file name), silently to the running target, by launching the target, or not
// at all. Equal when the same case and, for cli, the same tool name. Value type.

#include <QString>

struct NimbSuiteCommandTransport
{
    enum class Kind : quint8 { cli, liveDaemonSilentIPC, guiLaunch, unavailable };

    Kind kind = Kind::unavailable;
    // cli only: the last path component of the executable that ran ("nimbvarro-cli").
    QString binaryName;

    static NimbSuiteCommandTransport cli(const QString &binaryName) { return {Kind::cli, binaryName}; }
    static NimbSuiteCommandTransport liveDaemonSilentIPC() { return {Kind::liveDaemonSilentIPC, {}}; }
    static NimbSuiteCommandTransport guiLaunch() { return {Kind::guiLaunch, {}}; }
    static NimbSuiteCommandTransport unavailable() { return {Kind::unavailable, {}}; }

    friend bool operator==(const NimbSuiteCommandTransport &a, const NimbSuiteCommandTransport &b)
    {
        return a.kind == b.kind && (a.kind != Kind::cli || a.binaryName == b.binaryName);
    }
};
