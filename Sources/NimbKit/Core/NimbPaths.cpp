/*
 * Resolves per-user folders from environment variables and turns user-style paths into absolute
 * ones. The data, cache and config lookups share one filter for their variable and fall back to a
 * subfolder of home. Home itself falls back to the password database, then to the root, so it is
 * never an empty string.
 */
#include "NimbPaths.h"

#include <QDir>
#include <QtGlobal>

#include <pwd.h>
#include <unistd.h>

namespace {

QString absoluteEnv(const char *name)
{
    const QString value = qEnvironmentVariable(name);
    // An unset, empty or relative value gives an empty string, which callers take as the signal to
    // fall back.
    return QDir::isAbsolutePath(value) ? QDir::cleanPath(value) : QString();
}

} // namespace

namespace NimbPaths {

QString homeDirectory()
{
    const QString home = absoluteEnv("HOME");
    if (!home.isEmpty())
        return home;
    if (const passwd *pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
        return QDir::cleanPath(QString::fromLocal8Bit(pw->pw_dir));
    return QStringLiteral("/");
}

QString applicationSupportDirectory()
{
    const QString xdg = absoluteEnv("XDG_DATA_HOME");
    return xdg.isEmpty() ? homeDirectory() + QStringLiteral("/.local/share") : xdg;
}

QString cacheDirectory()
{
    const QString xdg = absoluteEnv("XDG_CACHE_HOME");
    return xdg.isEmpty() ? homeDirectory() + QStringLiteral("/.cache") : xdg;
}

QString configDirectory()
{
    const QString xdg = absoluteEnv("XDG_CONFIG_HOME");
    return xdg.isEmpty() ? homeDirectory() + QStringLiteral("/.config") : xdg;
}

QString suiteDirectory()
{
    return applicationSupportDirectory() + QStringLiteral("/Quenvaris");
}

QString expandTilde(const QString &path)
{
    if (path == QLatin1String("~"))
        return homeDirectory();
    if (path.startsWith(QLatin1String("~/")))
        return homeDirectory() + path.mid(1);
    return path;
}

QString standardizedPath(const QString &path)
{
    QString expanded = expandTilde(path);
    // Stays empty; going on would turn it into the current directory.
    if (expanded.isEmpty())
        return expanded;
    if (!QDir::isAbsolutePath(expanded))
        expanded = QDir::currentPath() + QLatin1Char('/') + expanded;
    QString clean = QDir::cleanPath(expanded);
    // cleanPath keeps ".." components that climb above the root; the root is its own parent.
    while (clean.startsWith(QLatin1String("/../")))
        clean.remove(0, 3);
    // The loop needs a slash after the dots, so "/../.." leaves it as "/.." and becomes "/" here.
    if (clean == QLatin1String("/.."))
        clean = QStringLiteral("/");
    return clean;
}

} // namespace NimbPaths
