#pragma once
// The command lines NimbTV gives yt-dlp, built without the tool or the file
// system: pure functions, any thread.
//
// Every list starts with "--ignore-config" (a user's or the working folder's
// yt-dlp configuration could otherwise add options such as "--exec") and ends
// with "--" and the target, so that a target can never be read as an option.
// Targets are checked before use: a stream is resolved only from an absolute
// http(s) address, and a programme list only from an absolute http(s) address,
// an "@handle" or the "ytsearchN:" form that buildDiscoveryTarget makes.

#include "TVChannel.h"
#include "TVChannelFilter.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace TVYtDlpArguments {

// Bounds every network wait inside the tool, in seconds.
inline constexpr int socketTimeoutSeconds = 12;
// The entry count asked of a discovery run is the wanted count clamped to this.
inline constexpr int minimumDiscoveryCount = 5;
inline constexpr int maximumDiscoveryCount = 24;

// Hosts of the YouTube pages and images NimbTV builds addresses on.
inline constexpr char youtubeWebHost[] = "www.youtube.com";
inline constexpr char youtubeThumbnailHost[] = "i.ytimg.com";

// The format expression for a quality. Sound only for a programme that is not
// live asks for the best audio; every other case prefers H.264 from an HLS
// manifest with HLS audio, then any HLS format, then a progressive MP4 with both
// tracks, capped at the quality's height (480 for sound only when live), then any
// MP4 with both tracks, then yt-dlp's best.
QString formatSelector(TVQualityPreference quality, bool isLive);

// The programme's watch address as encoded text when it is an absolute http or
// https address with a host; none otherwise (the programme cannot be resolved).
std::optional<QString> resolutionTarget(const TVProgram &program);

// "--ignore-config", "--no-warnings", "--no-playlist", "--socket-timeout", "12",
// "--dump-single-json", "-f", <format>, "--", <target>.
QStringList resolutionArguments(const QString &formatExpression, const QString &target);

// The wanted count clamped to 5...24.
int discoveryCount(int wanted);

// What yt-dlp lists for a channel: a handle or playlist channel's stored text,
// unchanged (surrounding spaces included); else the trimmed query with the
// filter's language word appended when missing, as the address of YouTube's
// results page with the filter's "sp" token, or as "ytsearch<count>:<query>" when
// the filter has no token.
QString buildDiscoveryTarget(const TVChannel &channel, int count);

// True for an absolute http(s) address with a host, an "@handle" (letters,
// digits, ".", "_" and "-", optionally one "/tab" after it) or "ytsearch<digits>:"
// followed by anything; leading and trailing white space is ignored for the check.
bool isAcceptedDiscoveryTarget(const QString &target);

// "--ignore-config", "--flat-playlist", "--dump-single-json", "--no-warnings",
// "--ignore-errors", "--socket-timeout", "12", then "--playlist-end" <count>
// unless the target is a "ytsearch" form, then "--", <target>.
QStringList discoveryArguments(const QString &target, int count);

// A command line and the batch file that keep a web address off it: every
// local user can read a command line (/proc/<pid>/cmdline), and an address may
// carry user info, tokens or credentials in its path or query.
struct PrivateTarget
{
    QStringList arguments;
    QByteArray batchFileText; // empty: no batch file is needed
};
// When `arguments` ends with "--" and a web address (http or https, surrounding
// white space ignored), those two become "--batch-file" and `batchFilePath`,
// and the address, trimmed, is the file's one line; yt-dlp reads it as if it
// stood after "--". Any other list (a handle, a search) is returned unchanged.
PrivateTarget withPrivateTarget(const QStringList &arguments, const QString &batchFilePath);

// PATH for the tool: when `currentPath` is absent or empty, the system tool
// folders; when it lacks "/usr/bin", those folders followed by ":" and it;
// otherwise unchanged. A desktop launcher may start NimbTV with a bare PATH, and
// yt-dlp looks up ffmpeg and its interpreter through it.
QString enrichedPath(const std::optional<QString> &currentPath);
inline constexpr char systemToolPath[] = "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin";

// The environment entries set over the inherited ones for every run (PATH).
QMap<QString, QString> enrichedEnvironment();

} // namespace TVYtDlpArguments
