#pragma once
// Whether a sibling application's command-line tool is found or the
// application is installed, remembered for a short while. The strip redraws
// often (every frame of an animation) and each fresh answer costs dozens of
// file-system lookups; an answer younger than the maximum age is reused, so a
// tool installed or removed shows at the latest that much later.
//
// Threading: the thread that owns it. Errors: none (a lookup that fails is
// "not available").

#include "NimbSuiteApp.h"

#include <QElapsedTimer>
#include <QHash>

class NimbSuiteAvailabilityCache
{
public:
    explicit NimbSuiteAvailabilityCache(qint64 maxAgeMs = 1000);

    // isCLIAvailable(app) || isInstalled(app) (the second asked only when the
    // first is false), from an answer at most maxAgeMs old.
    bool isAvailable(NimbSuiteApp app);
    // The next question for any application is answered afresh.
    void forget() { m_answers.clear(); }

private:
    struct Answer
    {
        bool available = false;
        qint64 askedAtMs = 0;
    };
    qint64 m_maxAgeMs;
    QElapsedTimer m_clock;
    QHash<int, Answer> m_answers;
};
