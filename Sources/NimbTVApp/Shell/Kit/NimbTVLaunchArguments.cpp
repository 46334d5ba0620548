/*
 * Turns command-line words into URLs, and URLs back into words for another launch. A launch reads
 * its own words with parse and writes the resulting URLs as strings with toForwarded; the
 * receiving process reads those with fromForwarded, which has no working folder to resolve
 * against. Both readers try a word as a link first and as a path second.
 */
#include "NimbTVLaunchArguments.h"

#include <QDir>

namespace {
// Equals NimbSingleInstance::maxArgumentLength; raising only this one would let parse keep
// documents that the hand-over leaves out.
constexpr int maxArgumentLength = 4096;

// A URL with a scheme of at least two letters ("C:" style drive letters do not
// exist here, but "a:b" file names should stay file names).
std::optional<QUrl> asSchemeUrl(const QString &text)
{
    const int colon = text.indexOf(QLatin1Char(':'));
    // Also covers a missing colon (-1). "a:b" has its colon at 1 and stays a file name; "nimbtv:x"
    // has it at 6 and goes on.
    if (colon < 2)
        return std::nullopt;
    for (int i = 0; i < colon; ++i) {
        const QChar c = text.at(i);
        const bool ok = c.isLetter() || (i > 0 && (c.isDigit() || c == QLatin1Char('+') || c == QLatin1Char('-')
                                                  || c == QLatin1Char('.')));
        // isLetter() accepts letters of every script, but a URL scheme is ASCII only.
        if (!ok || c.unicode() > 127)
            return std::nullopt;
    }
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    return url;
}
} // namespace

NimbTVLaunchArguments NimbTVLaunchArguments::parse(const QStringList &arguments, const QString &workingDirectory)
{
    NimbTVLaunchArguments result;
    bool onlyDocuments = false;
    for (const QString &argument : arguments) {
        // An empty word would otherwise resolve to the working folder itself.
        if (argument.isEmpty() || argument.size() > maxArgumentLength)
            continue;
        // After "--" a word such as "-list.m3u" is a file name.
        if (!onlyDocuments && argument.startsWith(QLatin1Char('-'))) {
            if (argument == QLatin1String("--"))
                onlyDocuments = true;
            else if (argument == QLatin1String("--version") || argument == QLatin1String("-v"))
                result.showVersion = true;
            else if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
                result.showHelp = true;
            else
                result.unknownOptions << argument;
            continue;
        }
        if (const auto url = asSchemeUrl(argument)) {
            result.urls << *url;
            continue;
        }
        // From /home/u/tv, "../a.m3u" becomes /home/u/a.m3u.
        const QString path = QDir::isAbsolutePath(argument) ? argument : QDir(workingDirectory).filePath(argument);
        result.urls << QUrl::fromLocalFile(QDir::cleanPath(path));
    }
    return result;
}

QList<QUrl> NimbTVLaunchArguments::fromForwarded(const QStringList &arguments)
{
    QList<QUrl> urls;
    for (const QString &argument : arguments) {
        if (argument.isEmpty() || argument.size() > maxArgumentLength)
            continue;
        if (const auto url = asSchemeUrl(argument)) {
            urls << *url;
        } else if (QDir::isAbsolutePath(argument)) {
            // A relative path matches neither branch and is dropped, since the sender's folder is
            // unknown here.
            urls << QUrl::fromLocalFile(QDir::cleanPath(argument));
        }
    }
    return urls;
}

QStringList NimbTVLaunchArguments::toForwarded(const QList<QUrl> &urls)
{
    QStringList list;
    // An absolute path begins with "/", so asSchemeUrl cannot take "/tv/a:b.m3u" for a link; links
    // go fully encoded because the receiver parses them strictly.
    for (const QUrl &url : urls)
        list << (url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded));
    return list;
}

QString NimbTVLaunchArguments::usage()
{
    return QStringLiteral("Usage: nimbtv [--version] [--help] [playlist.m3u | playlist.m3u8 | https://host/playlist.m3u | pack.nimbtv | nimbtv:link]...\n");
}
