/*
 * Forwards a page's hidden count to the coordinator.
 */
#include "WeakAdShieldMessageHandler.h"

#include "NimbWebBroadcastCoordinator.h"

#include <algorithm>

WeakAdShieldMessageHandler::WeakAdShieldMessageHandler(NimbWebBroadcastCoordinator *target, QObject *parent)
    : QObject(parent), m_target(target)
{
}

void WeakAdShieldMessageHandler::reportHiddenCount(int hiddenCount)
{
    // A report of -5 arrives as 0; once the coordinator is destroyed, reports are dropped.
    if (m_target)
        m_target->handleAdShieldMessage(std::clamp(hiddenCount, 0, maximumCount));
}
