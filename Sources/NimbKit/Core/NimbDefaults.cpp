/*
 * Opens per-user settings files that share one organisation and differ by application name; every
 * call hands the caller a new object to own.
 */
#include "NimbDefaults.h"

#include <QCoreApplication>

namespace NimbDefaults {

std::unique_ptr<QSettings> standard()
{
    QString app = QCoreApplication::applicationName();
    // With an empty name QSettings would open the organisation-wide file instead.
    if (app.isEmpty())
        app = QStringLiteral("NimbKit");
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("Quenvaris"), app);
}

std::unique_ptr<QSettings> suite(const QString &name)
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("Quenvaris"), name);
}

} // namespace NimbDefaults
