/*
 * Keeps one timestamped answer per application and asks the system again only once that answer is
 * older than the limit.
 */
#include "NimbSuiteAvailabilityCache.h"

NimbSuiteAvailabilityCache::NimbSuiteAvailabilityCache(qint64 maxAgeMs)
    : m_maxAgeMs(maxAgeMs)
{
    m_clock.start();
}

bool NimbSuiteAvailabilityCache::isAvailable(NimbSuiteApp app)
{
    // Taken before the lookup, so the lookup's own duration counts towards the age.
    const qint64 now = m_clock.elapsed();
    const auto found = m_answers.constFind(int(app));
    if (found != m_answers.cend() && now - found->askedAtMs <= m_maxAgeMs)
        return found->available;
    const bool available = NimbSuiteApps::isCLIAvailable(app) || NimbSuiteApps::isInstalled(app);
    m_answers.insert(int(app), Answer{available, now});
    return available;
}
