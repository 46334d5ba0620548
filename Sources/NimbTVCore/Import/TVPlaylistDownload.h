#pragma once
// Downloading a channel list (M3U/M3U8) from an address the user typed, and
// telling such a list from a single stream at the same kind of address.
//
// The address comes from outside, so the download is bounded: only http and
// https addresses with a host are fetched (never file:, ftp: or a bare path),
// the whole transfer must finish within `Limits::timeout`, a body larger than
// `Limits::maxBytes` is abandoned as soon as it is announced or received (the
// cap holds at the socket even while the GUI thread is busy, NimbReplySizeCap), and
// only a 2xx answer (after redirects, which Qt follows only to equally safe
// addresses) counts: an error page is a failure, not a playlist. The body is
// handed over as the bytes that came, never decoded here: the playlist reader
// reads them as UTF-8 and counts the lines that are not (TVPlaylistImport).
//
// Why 512 MiB (defaultMaxBytes, the one place the cap is set): the 2,000 entries
// an import reads fit in well under 1 MiB, but providers serve their whole
// line-up with the on-demand catalogue in one list, and such lists reach a
// million entries (about 270 MB). The body is held in memory until it is parsed,
// so the cap also keeps a hostile or broken server from filling memory: 512 MiB
// takes the largest real lists and stops an endless body at a size a desktop
// survives. A local file has no such cap (TVPlaylistImport maps it).
//
// Errors: fetch() never throws; every failure is a TVPlaylistDownloadError with
// an English and Turkish description.
// Threading: fetch() must be started on a thread with a running Qt event loop
// (the GUI thread); it makes and owns its own network client for the one
// download, so it does not depend on the lifetime of whoever started it.

#include "NimbLanguage.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

struct TVPlaylistDownloadLimits
{
    static constexpr qint64 defaultMaxBytes = qint64(512) * 1024 * 1024;

    std::chrono::milliseconds timeout{30000}; // the whole transfer, redirects included
    qint64 maxBytes = defaultMaxBytes;

    friend bool operator==(const TVPlaylistDownloadLimits &, const TVPlaylistDownloadLimits &) = default;
};

struct TVPlaylistDownloadError
{
    enum class Kind {
        invalidAddress, // not an http(s) address with a host
        timedOut,       // the transfer did not finish within the time-out
        tooLarge,       // the body is larger than the size cap
        httpStatus,     // the server answered with a status outside 200...299
        network,        // connection refused, host unknown, TLS failure, ...
    };

    Kind kind = Kind::network;
    int httpStatus = 0; // for httpStatus
    qint64 maxBytes = 0; // for tooLarge
    QString detail{}; // for network: Qt's own words (English, for the log; no credentials)

    // One sentence explaining the failure to the user.
    QString description(NimbLanguage language) const;

    friend bool operator==(const TVPlaylistDownloadError &, const TVPlaylistDownloadError &) = default;
};

struct TVPlaylistDownloadResult
{
    std::optional<QByteArray> bytes{}; // the body as it came
    std::optional<TVPlaylistDownloadError> error{};
    // Only when the caller asked to stop at media: the body began as audio or
    // video bytes, and the download stopped there (neither bytes nor error).
    bool isMedia = false;

    bool ok() const { return bytes.has_value(); }
};

namespace TVPlaylistDownload {

// The typed text, trimmed, as an http or https address with a host; none for
// anything else (another scheme, no scheme, no host, unparsable).
std::optional<QUrl> validatedAddress(const QString &typed);

// Downloads the address (which must have passed validatedAddress; anything else
// fails with invalidAddress without a request). With `stopAtMedia`, an answer
// that is audio or video (by its type, or by bytes no text has at its start) is
// not read further: a live stream has no end to wait for.
QCoro::Task<TVPlaylistDownloadResult> fetch(QUrl url, TVPlaylistDownloadLimits limits = {}, bool stopAtMedia = false);

// Whether the start of a body is audio or video rather than text: an audio or
// video type that is not a playlist type, or a NUL byte or invalid UTF-8 in the
// bytes (a sequence cut at the end of `head` does not count). A body that
// begins with "#EXTM3U" is a playlist whatever bytes follow.
bool looksLikeMedia(const QByteArray &head, const QString &contentType);
// Whether the body is an HLS media or master playlist: one stream, not a list
// of channels.
bool isStreamPlaylist(QByteArrayView body);

} // namespace TVPlaylistDownload
