#include "TVFFmpegTool.h"

#include "NimbBinaryLocator.h"
#include "NimbText.h"
#include "TVHeaderRelay.h"
#include "TVRecorderError.h"

#include <QProcess>

#include <sys/prctl.h>
#include <unistd.h>

namespace TVFFmpegTool {

std::optional<QUrl> locate(const NimbBundle &bundle)
{
    return NimbBinaryLocator::locate(QString::fromLatin1(toolName), bundle, {});
}

QString decodeErrorText(const QByteArray &bytes)
{
    // fromUtf8 replaces every invalid sequence with U+FFFD.
    return QString::fromUtf8(bytes).trimmed();
}

QString installHint(NimbLanguage language)
{
    return TVRecorderError::ffmpegUnavailable().description(language);
}

ChildInput childInput(TVHeaderRelay &relay, const QUrl &stream, const QMap<QString, QString> &headers)
{
    const QString scheme = stream.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return {stream, {}};
    const QUrl local = relay.startForChild(stream, headers);
    if (local.isEmpty())
        return {{},
                nimbText(QStringLiteral("The stream could not be handed to ffmpeg: no local port could be opened."),
                         QStringLiteral("Yay\u0131n ffmpeg'e aktar\u0131lamad\u0131: yerel ba\u011flant\u0131 noktas\u0131 "
                                        "a\u00e7\u0131lamad\u0131."))};
    return {local, {}};
}

void prepareChildProcess(QProcess &process, int parentDeathSignal)
{
    process.setStandardOutputFile(QProcess::nullDevice());
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parentDeathSignal, parent] {
        // Runs in the child between fork and exec: only async-signal-safe calls.
        ::prctl(PR_SET_PDEATHSIG, parentDeathSignal);
        // The parent may have died before prctl took effect: then no signal
        // will ever come, so do not start an orphaned ffmpeg.
        if (::getppid() != parent)
            ::_exit(127);
    });
}

int exitStatus(const QProcess &process)
{
    if (process.error() == QProcess::FailedToStart)
        return -1;
    // Qt reports the signal number as the exit code of a child ended by a signal.
    if (process.exitStatus() == QProcess::CrashExit)
        return 128 + process.exitCode();
    return process.exitCode();
}

} // namespace TVFFmpegTool
