/*
 * Builds the arguments and environment for running yt-dlp, without starting it. Resolution
 * combines a programme's web address with a format expression, while discovery turns a channel
 * into a target whose form can be checked and whose entries are then listed. Both argument lists
 * end with the end-of-options marker and the target. withPrivateTarget relies on that ending to
 * move a web address out of the arguments and into the text of a batch file.
 */
#include "TVYtDlpArguments.h"

#include "TVDiscoveryHelpers.h"

#include <QRegularExpression>
#include <QUrl>
#include <QtGlobal>

#include <algorithm>

namespace TVYtDlpArguments {

namespace {

const QString kIgnoreConfig = QStringLiteral("--ignore-config");
const QString kEndOfOptions = QStringLiteral("--");
const QString kSearchPrefix = QStringLiteral("ytsearch");

bool isAbsoluteWebAddress(const QString &text)
{
    // Strict parsing rejects malformed text instead of repairing it, and the host check refuses an
    // address that has only a scheme and a path.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace

QString formatSelector(TVQualityPreference quality, bool isLive)
{
    // Live audio-only requests skip this branch and use the video chain below with a height limit
    // of 480.
    if (quality == TVQualityPreference::audioOnly && !isLive)
        return QStringLiteral("bestaudio[ext=m4a]/bestaudio[acodec^=mp4a]/bestaudio/best");
    const int height = quality == TVQualityPreference::audioOnly ? 480 : maxHeight(quality);
    const QString h = QString::number(height);
    // yt-dlp tries the alternatives between slashes from left to right, and "+" joins separate
    // video and audio. HLS comes first, then a single MP4 with H.264. The last two alternatives
    // have no height limit, so a stream with nothing at or under the limit can still be chosen.
    return QStringLiteral("bestvideo[vcodec^=avc1][protocol^=m3u8][height<=") + h
           + QStringLiteral("]+bestaudio[protocol^=m3u8]/best[protocol^=m3u8][height<=") + h
           + QStringLiteral("]/best[ext=mp4][vcodec^=avc1][acodec!=none][height<=") + h
           + QStringLiteral("]/best[ext=mp4][acodec!=none][vcodec!=none]/best");
}

std::optional<QString> resolutionTarget(const TVProgram &program)
{
    const QString text = program.watchURL().toString(QUrl::FullyEncoded);
    if (!isAbsoluteWebAddress(text))
        return std::nullopt;
    return text;
}

QStringList resolutionArguments(const QString &formatExpression, const QString &target)
{
    // Ignoring configuration files keeps a user's own yt-dlp settings from changing the output.
    // After "--" a target that begins with a dash is still read as a target, not as an option.
    return {kIgnoreConfig,
            QStringLiteral("--no-warnings"),
            QStringLiteral("--no-playlist"),
            QStringLiteral("--socket-timeout"),
            QString::number(socketTimeoutSeconds),
            QStringLiteral("--dump-single-json"),
            QStringLiteral("-f"),
            formatExpression,
            kEndOfOptions,
            target};
}

int discoveryCount(int wanted)
{
    return std::clamp(wanted, minimumDiscoveryCount, maximumDiscoveryCount);
}

QString buildDiscoveryTarget(const TVChannel &channel, int count)
{
    // Passed on as it stands; isAcceptedDiscoveryTarget is the function that judges its form.
    if (channel.sourceKind == TVChannelSourceKind::youtubeHandleOrPlaylist)
        return channel.queryOrURL;

    const QString query = channel.filter.searchTextWithHint(channel.queryOrURL.trimmed());
    // The "ytsearch" form has no place for a filter token, so a filtered search uses the results
    // page, and the count must then come from discoveryArguments. The token is appended unencoded
    // and must be ready for a query string. Without one, count 20 and query "jazz" give
    // "ytsearch20:jazz".
    if (const auto token = channel.filter.youtubeSearchParameter(channel.sourceKind)) {
        return QStringLiteral("https://") + QLatin1String(youtubeWebHost)
               + QStringLiteral("/results?search_query=") + TVDiscoveryHelpers::encodedQueryValue(query)
               + QStringLiteral("&sp=") + *token;
    }
    return kSearchPrefix + QString::number(count) + QLatin1Char(':') + query;
}

bool isAcceptedDiscoveryTarget(const QString &target)
{
    // Allows a handle with at most one further part, so "@name" and "@name/live" pass and
    // "@name/a/b" does not. The search pattern checks only the prefix; any text may follow the
    // colon.
    static const QRegularExpression handle(QStringLiteral(R"(^@[\p{L}\p{M}\p{N}._-]+(/[\p{L}\p{N}_-]+)?$)"));
    static const QRegularExpression search(QStringLiteral(R"(^ytsearch[0-9]+:)"));
    const QString trimmed = target.trimmed();
    if (trimmed.isEmpty())
        return false;
    return isAbsoluteWebAddress(trimmed) || handle.match(trimmed).hasMatch() || search.match(trimmed).hasMatch();
}

QStringList discoveryArguments(const QString &target, int count)
{
    QStringList arguments{kIgnoreConfig,
                          QStringLiteral("--flat-playlist"),
                          QStringLiteral("--dump-single-json"),
                          QStringLiteral("--no-warnings"),
                          QStringLiteral("--ignore-errors"),
                          QStringLiteral("--socket-timeout"),
                          QString::number(socketTimeoutSeconds)};
    // A search target carries its count in its own text; any other target would be listed to its
    // end without this bound.
    if (!target.startsWith(kSearchPrefix))
        arguments << QStringLiteral("--playlist-end") << QString::number(count);
    arguments << kEndOfOptions << target;
    return arguments;
}

PrivateTarget withPrivateTarget(const QStringList &arguments, const QString &batchFilePath)
{
    const qsizetype count = arguments.size();
    // Arguments of another shape, and targets that are not web addresses, come back unchanged with
    // empty file text.
    if (count < 2 || arguments.at(count - 2) != kEndOfOptions)
        return {arguments, {}};
    const QString target = arguments.last().trimmed();
    if (!target.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        && !target.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return {arguments, {}};
    // Drops the marker along with the target, since "--batch-file" after "--" would be read as a
    // target. The file is not written here: the caller must put the returned text at batchFilePath
    // before yt-dlp starts. yt-dlp reads one address per line, hence the newline.
    QStringList privateArguments = arguments.mid(0, count - 2);
    privateArguments << QStringLiteral("--batch-file") << batchFilePath;
    return {privateArguments, target.toUtf8() + '\n'};
}

QString enrichedPath(const std::optional<QString> &currentPath)
{
    const QString system = QLatin1String(systemToolPath);
    if (!currentPath || currentPath->isEmpty())
        return system;
    // Compares whole entries, so "/opt/usr/bin" does not count as "/usr/bin". A path of "/opt/x"
    // alone gets the system path put in front, which makes the system tools win.
    if (currentPath->split(QLatin1Char(':')).contains(QLatin1String("/usr/bin")))
        return *currentPath;
    return system + QLatin1Char(':') + *currentPath;
}

QMap<QString, QString> enrichedEnvironment()
{
    // An unset PATH and an empty one both end up as the system path alone.
    std::optional<QString> path;
    if (qEnvironmentVariableIsSet("PATH"))
        path = qEnvironmentVariable("PATH");
    return {{QStringLiteral("PATH"), enrichedPath(path)}};
}

} // namespace TVYtDlpArguments
