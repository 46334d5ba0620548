#include "NimbFeedbackService.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

QString trimmedString(const QVariant &value)
{
    return value.typeId() == QMetaType::QString ? value.toString().trimmed() : QString();
}

QString processName()
{
    const QString name = QCoreApplication::applicationName().trimmed();
    if (!name.isEmpty())
        return name;
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget().section(QLatin1Char('/'), -1).trimmed();
}

} // namespace

QString NimbFeedbackService::resolvedCurrentAppName(const NimbBundle &bundle, const QString &fallback)
{
    for (const char *key : {displayNameKey, bundleNameKey}) {
        const QString name = trimmedString(bundle.info.value(QLatin1String(key)));
        if (!name.isEmpty())
            return name;
    }
    const QString name = processName();
    return name.isEmpty() ? fallback : name;
}
