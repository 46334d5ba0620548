#include "NimbTestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QHostAddress>
#include <QNetworkProxyFactory>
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

// 127.0.0.0/8, ::1 (bracketed or not), "localhost" and the names below it.
bool isLoopbackHost(const QString &host)
{
    QString bare = host;
    if (bare.startsWith(QLatin1Char('[')) && bare.endsWith(QLatin1Char(']')))
        bare = bare.mid(1, bare.size() - 2);
    const QHostAddress address(bare);
    if (!address.isNull())
        return address.isLoopback();
    const QString name = bare.toLower();
    return name == QLatin1String("localhost") || name.endsWith(QLatin1String(".localhost"));
}

// A closed port on this machine: what a test must not reach is sent there.
constexpr char kRefusingProxyHost[] = "127.0.0.1";
constexpr quint16 kRefusingProxyPort = 9;

// Every socket and request Qt makes in the test process asks this factory: a
// loopback peer is reached directly, any other one through a proxy that refuses
// at once, with a warning that names it. Listening sockets are left alone.
class LoopbackOnlyProxyFactory : public QNetworkProxyFactory
{
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override
    {
        const auto type = query.queryType();
        if (type != QNetworkProxyQuery::TcpSocket && type != QNetworkProxyQuery::UrlRequest)
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        const QString host = query.peerHostName();
        if (host.isEmpty() || isLoopbackHost(host))
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        qWarning("test network guard: %s is beyond loopback; refused",
                 qPrintable(type == QNetworkProxyQuery::UrlRequest ? query.url().toString() : host));
        return {QNetworkProxy(QNetworkProxy::HttpProxy, QString::fromLatin1(kRefusingProxyHost), kRefusingProxyPort)};
    }
};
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

    // GStreamer's plugin registry describes the installed plugins, not the
    // user: every test of the build shares one file beside the tests, written
    // once (atomically, by rename), instead of each test's fresh cache folder
    // making GStreamer scan every plugin again in a child process.
    if (qEnvironmentVariableIsEmpty("GST_REGISTRY"))
        ::setenv("GST_REGISTRY", NIMB_TESTS_BINARY_DIR "/gstreamer-registry.bin", 1);

    // Nothing beyond loopback: Qt's sockets through the guard above; child tools
    // (yt-dlp, curl, GLib's resolver) through proxy variables that refuse every
    // https or other address except this machine's. http_proxy stays unset:
    // GStreamer's HTTP source would send loopback streams through it too.
    QNetworkProxyFactory::setApplicationProxyFactory(new LoopbackOnlyProxyFactory);
    const QByteArray refusing = QByteArrayLiteral("http://") + kRefusingProxyHost + ':'
        + QByteArray::number(kRefusingProxyPort);
    for (const char *name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        ::setenv(name, refusing.constData(), 1);
    for (const char *name : {"no_proxy", "NO_PROXY"})
        ::setenv(name, "127.0.0.1,localhost,::1", 1);
    ::unsetenv("http_proxy");
    ::unsetenv("HTTP_PROXY");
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

QString screenshotDir()
{
    QString dir = qEnvironmentVariable("NIMB_SCREENSHOT_DIR");
    if (dir.isEmpty())
        dir = testOutputDir();
    QDir().mkpath(dir);
    return dir;
}

} // namespace NimbTestEnvironment
