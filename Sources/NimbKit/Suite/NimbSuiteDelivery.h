#pragma once
// How the command bus's fire-and-forget delivery ended (NimbSuiteCommandBus::
// deliver; send() answers whether it was handed over). Pure; any thread.

#include <QString>

enum class NimbSuiteDelivery : quint8 {
    toolRunStarted,     // a headless command's tool was found and started in the background
    handedOver,         // written to the running target's mailbox and announced
    launched,           // written to the mailbox and the installed target started
    invalidProcess,     // a process id of 0, 1 or below was given
    noToolNotRunning,   // headless: no tool form or tool, and the target does not run
    notInstalled,       // a window command for a target neither running nor installed
    notRunning,         // a window command for an installed target that may not be launched
    mailboxWriteFailed, // the command file could not be written
    launchFailed,       // the installed target's program could not be started
};

namespace NimbSuiteDeliveries {

inline bool wasHandedOver(NimbSuiteDelivery delivery)
{
    return delivery == NimbSuiteDelivery::toolRunStarted || delivery == NimbSuiteDelivery::handedOver
           || delivery == NimbSuiteDelivery::launched;
}

} // namespace NimbSuiteDeliveries
