#pragma once
// How NimbTV finds and runs ffmpeg (Debian's package).
//
// The application locates "ffmpeg" once at start-up and hands the result (or
// nothing) to the recorder and to the timeshift service; without it recording,
// live rewind and clips are off. ffmpeg always runs directly with an argument
// list, never through a shell, with the application's environment and working
// folder and standard output on the null device.
//
// Stateless helpers; any thread unless noted.

#include "NimbBundle.h"
#include "NimbLanguage.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

class QProcess;
class TVHeaderRelay;

namespace TVFFmpegTool {

// The tool's file name for the locator.
inline constexpr const char *toolName = "ffmpeg";
// The Debian command that installs it, quoted in user hints.
inline constexpr const char *installCommand = "sudo apt install ffmpeg";

// A recording's tool is asked to finish by these bytes on standard input, then
// its input is closed; after this grace period it gets a terminate request.
inline constexpr const char *stopRequest = "q\n";
inline constexpr std::chrono::milliseconds stopGracePeriod{3500};
// How much of a recording's error output is kept (the newest bytes).
inline constexpr qsizetype recordingStderrLimit = 8192;

// The first executable "ffmpeg" of the kit's tool locator for `bundle`, no extra
// folders; none when absent.
std::optional<QUrl> locate(const NimbBundle &bundle);

// Error output as text: UTF-8 with invalid sequences replaced by U+FFFD, trimmed
// of white space and line breaks.
QString decodeErrorText(const QByteArray &bytes);

// "ffmpeg was not found. Install it with `sudo apt install ffmpeg` ..." in
// `language`; the same text as TVRecorderError::ffmpegUnavailable.
QString installHint(NimbLanguage language);

// The address ffmpeg reads `stream` from, so that nothing secret reaches its
// command line (which every local user can read): a network stream goes
// through `relay`, in a session for a child (ffmpeg sees only a loopback
// address; the stream's address, user info, tokens and headers stay in NimbTV),
// a local file is read directly. ffmpeg's argument builders take no header
// fields at all. When the relay cannot listen, `url` is empty and `error` says so
// in the current language. GUI thread (the relay's).
struct ChildInput
{
    QUrl url;
    QString error;
};
ChildInput childInput(TVHeaderRelay &relay, const QUrl &stream, const QMap<QString, QString> &headers);

// Prepares a QProcess that will run ffmpeg as a long-lived child: standard output
// to the null device, and the child is sent `parentDeathSignal` when the thread
// that started it (the GUI thread, so in practice NimbTV itself) goes away, so a
// crashed or killed NimbTV leaves no ffmpeg behind. SIGTERM lets a recording's
// ffmpeg finish its file; the buffer may prefer SIGKILL. Call before start();
// GUI thread (QProcess is thread-affine).
void prepareChildProcess(QProcess &process, int parentDeathSignal);

// The exit status of a finished QProcess in the shells' convention: the exit code
// of a normal exit, 128 + the signal number of a child ended by a signal (SIGKILL
// gives 137), -1 for a child that never started.
int exitStatus(const QProcess &process);

} // namespace TVFFmpegTool
