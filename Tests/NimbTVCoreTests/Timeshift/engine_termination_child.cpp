// A stand-in for the application's engine at quit: runs a recording and a live
// rewind buffer of one stream and, on SIGTERM/SIGINT/SIGHUP, finishes both the
// way the application does before it exits.
//
// Usage: engine_termination_child <ffmpeg> <stream url> <recordings folder> <cache root>
// Prints to standard output, one line each:
//   READY\t<recording part file>\t<buffer session folder>  once both write data
//   FINISHED <outcome: saved|failed|none> <final file or message>
//   STOPPED                                               after the buffer stopped
// Exit status 0 after a clean finish, 2 on bad usage, 3 when the start failed.

#include "NimbTerminationSignals.h"
#include "TVRecorderError.h"
#include "TVRecorderService.h"
#include "TVTimeshiftService.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>

#include <cstdio>

namespace {
void say(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        say(QStringLiteral("USAGE engine_termination_child <ffmpeg> <stream> <recordings> <cache root>"));
        return 2;
    }
    const QString ffmpeg = args[1];
    const QUrl stream(args[2]);

    NimbTerminationSignals termination;
    if (!termination.isActive()) {
        say(QStringLiteral("ERROR termination signals unavailable"));
        return 3;
    }

    TVRecorderService recorder(QUrl::fromLocalFile(ffmpeg));
    TVTimeshiftService timeshift(ffmpeg, args[4]);

    try {
        recorder.startRecording(stream, QStringLiteral("Engine Test"), std::nullopt, 0, TVRecordingFormat::mp4,
                                TVRecordingQuality::low, QUrl::fromLocalFile(args[3]), {});
    } catch (const std::exception &error) {
        say(QStringLiteral("ERROR ") + QString::fromUtf8(error.what()));
        return 3;
    }
    timeshift.startBuffering(stream, QStringLiteral("Engine Test"), 1, 100, {});

    QObject::connect(&termination, &NimbTerminationSignals::terminationRequested, &app, [&](int) {
        const std::optional<TVRecordingOutcome> outcome = recorder.finishForTermination();
        if (!outcome)
            say(QStringLiteral("FINISHED none -"));
        else if (outcome->isSaved())
            say(QStringLiteral("FINISHED saved ") + outcome->url.toLocalFile());
        else
            say(QStringLiteral("FINISHED failed ") + outcome->message);
        timeshift.stopForTermination();
        say(QStringLiteral("STOPPED"));
        QCoreApplication::exit(0);
    });

    QTimer readiness;
    QObject::connect(&readiness, &QTimer::timeout, &app, [&] {
        const std::optional<QUrl> part = recorder.currentPartFileURL();
        const std::optional<QString> session = timeshift.sessionDirectory();
        if (!recorder.isRecording() || !part || recorder.recordedBytes() <= 4096 || !timeshift.isBuffering()
            || !session || timeshift.bufferedSeconds() <= 0)
            return;
        readiness.stop();
        say(QStringLiteral("READY\t%1\t%2").arg(part->toLocalFile(), *session));
    });
    readiness.start(200);

    return app.exec();
}
