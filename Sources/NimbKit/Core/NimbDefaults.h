#pragma once
// The user-defaults store: QSettings under the organisation "Quenvaris" and the
// running application's name (NimbKit when none is set). QSettings objects are
// reentrant, so every call gets its own object and any thread may use it; all of
// them share one file, so a value written through one is seen by the next.

#include <QSettings>
#include <memory>

namespace NimbDefaults {

// The application's standard store.
std::unique_ptr<QSettings> standard();

// A store of its own, in a named file beside the standard one (tests and kit
// services that keep a separate domain).
std::unique_ptr<QSettings> suite(const QString &name);

} // namespace NimbDefaults
