#pragma once
// Helpers shared by the web player's view tests (tst_web_broadcast_view,
// tst_web_broadcast_stage): the stored switches, the application log and
// scripts run in a page.

#include "NimbAppLogger.h"
#include "NimbDefaults.h"
#include "NimbWebBroadcastCoordinator.h"

#include <QString>
#include <QTest>
#include <QVariant>

#include <algorithm>
#include <memory>

namespace WebBroadcastTestSupport {

// Stores a value under the key (an invalid value removes it) and writes it out.
inline void store(const QString &key, const QVariant &value)
{
    auto defaults = NimbDefaults::standard();
    if (value.isValid())
        defaults->setValue(key, value);
    else
        defaults->remove(key);
    defaults->sync();
}

// Whether a recent warning (or worse) of the application log holds the text.
inline bool logHas(const QString &needle)
{
    const auto entries = NimbAppLogger::shared(QStringLiteral("NimbTV")).recentEntries(200, NimbLogLevel::warn);
    return std::any_of(entries.begin(), entries.end(),
                       [&](const NimbLogEntry &entry) { return entry.message.contains(needle); });
}

// The page's answer to a script run through its coordinator; invalid (and
// logged) when none came within 10 s. An answer that comes later lands in
// state the callback shares, not in this call's finished frame.
inline QVariant evaluate(NimbWebBroadcastCoordinator *coordinator, const QString &script)
{
    struct Answer
    {
        bool done = false;
        QVariant value;
    };
    const auto answer = std::make_shared<Answer>();
    if (!coordinator) {
        qWarning("no page to run: %s", qPrintable(script));
        return {};
    }
    coordinator->evaluate(script, [answer](const QVariant &result) {
        answer->value = result;
        answer->done = true;
    });
    if (!QTest::qWaitFor([&] { return answer->done; }, 10000))
        qWarning("no answer from the page to: %s", qPrintable(script));
    return answer->value;
}

} // namespace WebBroadcastTestSupport
