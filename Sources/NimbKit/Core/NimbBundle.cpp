/*
 * Picks the folder that the application reads its resources from and builds paths into it. The
 * choice is made once, when the bundle value is created; each later lookup only joins a name to
 * that folder and tests the disk again.
 */
#include "NimbBundle.h"

#include "NimbBuildInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

NimbBundle NimbBundle::main()
{
    NimbBundle bundle;
    QStringList candidates;
    const QString fromEnv = qEnvironmentVariable("NIMB_RESOURCE_DIR");
    if (!fromEnv.isEmpty())
        candidates << fromEnv;
    // applicationDirPath() needs an application object, so before one exists only the environment
    // variable can supply a folder.
    if (QCoreApplication::instance()) {
        const QString exeDir = QCoreApplication::applicationDirPath();
        candidates << exeDir + QStringLiteral("/../share/nimbtv") << exeDir + QStringLiteral("/Resources");
    }
    for (const QString &dir : candidates) {
        if (QFileInfo(dir).isDir()) {
            // Stored absolute, so that a later change of working directory does not move it;
            // "bin/../share/nimbtv" is shortened to "share/nimbtv".
            bundle.resourceDirectory = QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
            break;
        }
    }
    bundle.info.insert(QLatin1String(shortVersionKey), QStringLiteral(NIMB_APP_SHORT_VERSION));
    bundle.info.insert(QLatin1String(buildNumberKey), QStringLiteral(NIMB_APP_BUILD_NUMBER));
    return bundle;
}

std::optional<QString> NimbBundle::pathForResource(const QString &name, const QString &extension) const
{
    if (!resourceDirectory)
        return std::nullopt;
    const QString file = extension.isEmpty() ? name : name + QLatin1Char('.') + extension;
    const QString path = *resourceDirectory + QLatin1Char('/') + file;
    if (QFileInfo(path).isFile())
        return path;
    return std::nullopt;
}
