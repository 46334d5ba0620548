#include "NimbTestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

namespace {
std::unique_ptr<QTemporaryDir> g_home;

void exportDir(const char *name, const QString &path)
{
    QDir().mkpath(path);
    ::setenv(name, QFile::encodeName(path).constData(), 1);
}
} // namespace

namespace NimbTestEnvironment {

QString install()
{
    if (g_home)
        return g_home->path();
    g_home = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/nimbtest-XXXXXX"));
    const QString root = g_home->path();
    exportDir("HOME", root);
    exportDir("XDG_DATA_HOME", root + QStringLiteral("/.local/share"));
    exportDir("XDG_CACHE_HOME", root + QStringLiteral("/.cache"));
    exportDir("XDG_CONFIG_HOME", root + QStringLiteral("/.config"));
    exportDir("XDG_RUNTIME_DIR", root + QStringLiteral("/runtime"));
    QFile::setPermissions(root + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // GLib settings in memory: no dconf, whose worker keeps a session-bus
    // connection that raises SIGTERM in this process when a test's private bus
    // ends before the process does.
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    return root;
}

QString home()
{
    return g_home ? g_home->path() : QString();
}

QString testsSourceDir()
{
    return QStringLiteral(NIMB_TESTS_SOURCE_DIR);
}

QString testData(const QString &relative)
{
    const QString folder = QDir(QStringLiteral(NIMB_TESTS_BINARY_DIR)).relativeFilePath(testOutputDir());
    return QDir(testsSourceDir()).filePath(folder + u'/' + relative);
}

QString testOutputDir()
{
    return QCoreApplication::applicationDirPath();
}

} // namespace NimbTestEnvironment
