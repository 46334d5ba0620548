#pragma once
// What every state object of these views does with its inputs: follow one
// store (or host) at a time, and read a language code. GUI thread.

#include "NimbLanguage.h"

#include <QObject>
#include <QPointer>
#include <QString>

namespace NimbViewBinding {

// Points `current` at `next`: the receiver's connections to the old object are
// dropped and `connectSignals(next)` makes the new ones. False when `next` is
// already the current one (nothing is done then).
template <typename Source, typename Connect>
bool rebind(QPointer<Source> &current, Source *next, QObject *receiver, Connect connectSignals)
{
    if (current == next)
        return false;
    if (current)
        QObject::disconnect(current, nullptr, receiver, nullptr);
    current = next;
    if (next)
        connectSignals(next);
    return true;
}

// The language of a code ("en", "tr", ...); an unknown or empty code means the
// application's current language.
NimbLanguage languageOrCurrent(const QString &code);

} // namespace NimbViewBinding
