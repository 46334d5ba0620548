#pragma once
// The recording's ffmpeg command line and the reading of ffmpeg's failures.
//
// Four pure functions, used by the recorder, the replay-clip export and the
// buffer's on-demand clips; TVRecorderService offers them under the same names as
// statics. They need neither the tool nor the file system; any thread.
//
// The services hand these builders our loopback relay's address
// (TVFFmpegTool::childInput), and the builders take no header fields: a command
// line is readable by every local user, so a stream's own address and headers
// never go on one.
//
// Choices in the list worth knowing, and why:
// - Video is encoded with libx264 "-preset veryfast" (no hardware encoder here)
//   at the quality's bit rates; audio with aac.
// - Network inputs get "-rw_timeout" (see rwTimeoutMicroseconds) and a protocol
//   allow-list, so a playlist cannot make ffmpeg open local files or other
//   protocols; local inputs add "file". The address is always the value of "-i".
// - MP4 is written fragmented, in fragments of at most half a second, so a
//   killed ffmpeg or a full disk leaves a file that plays up to its last fragment;
//   every container is flushed to disk packet by packet ("-flush_packets 1")
//   instead of in ffmpeg's 256 KiB write buffer, which a crash would lose.

#include "NimbLanguage.h"
#include "TVComfortSettings.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtGlobal>

namespace TVRecordingCommandLine {

// Read/write time-out of network inputs (ffmpeg has none by default, so a source
// that keeps its connection open but stops sending would hold a recording
// forever). Debian's ffmpeg 5.1 reconnects a stalled live input after waits of
// 0, 1, 3, 7 ... s while the wait stays within reconnectDelayMaxSeconds, and each
// attempt again waits one time-out. With 4 s and a maximum wait of 2 s that is
// the first time-out plus two attempts: 4 + (0 + 4) + (1 + 4) = 13 s, and with
// the one-second tick and the file's finishing a stall ends the recording within
// about 15 s, under 17 s. (The 15 s time-out and 5 s maximum wait one might pick
// would take 4 x 15 + 4 = 64 s.) Four seconds without a byte is already a stall
// for a live stream; the two reconnects keep short drops harmless.
inline constexpr qint64 rwTimeoutMicroseconds = 4'000'000;
inline constexpr int reconnectDelayMaxSeconds = 2;
// Longest MP4 fragment: what a killed ffmpeg or a full disk can lose at most.
inline constexpr qint64 mp4FragmentMicroseconds = 500'000;
// The retry decision's limit: more written than this is never retried.
inline constexpr qint64 retryWrittenBytesLimit = 4 * 1024 * 1024;

// Protocols a network input may use (and those it may open from a playlist).
QString networkProtocolWhitelist();
// Protocols of a local-file input.
QString localProtocolWhitelist();

// The markers of encoder, filter and input complaints (lower case).
const QStringList &videoRetryMarkers();
// The markers of complaints about putting the audio into MP4 (lower case).
const QStringList &audioRetryMarkers();

// The whole argument list of a recording (without the program name).
// durationMinutes <= 0 means no time limit.
QStringList buildFFmpegArguments(const QUrl &streamURL, const QString &outputPath, TVRecordingFormat format,
                                 TVRecordingQuality quality, int durationMinutes, bool audioCompatFallback);

// The codec and container tail of the list.
QStringList codecAndOutputArguments(TVRecordingFormat format, TVRecordingQuality quality, bool audioCompatFallback,
                                    const QString &outputPath);

// Whether an early failure deserves one relaunch with the compatibility tail.
bool shouldRetryWithAudioCompat(TVRecordingFormat format, TVRecordingQuality quality, qint32 exitCode,
                                const QString &stderrText, qint64 writtenBytes, bool alreadyRetried);

// ffmpeg's error output and exit status as a user message in `language`.
QString humanReadableError(const QString &stderrText, qint32 exitCode, NimbLanguage language);

} // namespace TVRecordingCommandLine
