#pragma once
// Test media for the playback tests: HLS made by a real ffmpeg in a temporary
// folder, served by the loopback HTTP fixture (every file of the folder under
// "/<prefix>/<name>", read from disk at request time so a live window that ffmpeg
// keeps rewriting is served as it stands).

#include "NimbLoopbackHttpServer.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <optional>

#include <csignal>
#include <sys/prctl.h>

namespace PlaybackFixtures {

inline QString ffmpegPath() { return QStandardPaths::findExecutable(QStringLiteral("ffmpeg")); }

// A lavfi picture with a 440 Hz tone.
inline QStringList pictureSourceArguments(const QString &picture)
{
    return {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), picture, QStringLiteral("-f"),
            QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=frequency=440")};
}

// Common input: 640x360 test picture at 25 fps with a 440 Hz tone.
inline QStringList testSourceArguments(const QString &size = QStringLiteral("640x360"))
{
    return pictureSourceArguments(QStringLiteral("testsrc2=size=%1:rate=25").arg(size));
}

inline QStringList hlsOutputArguments(const QString &folder, int segmentSeconds, const QStringList &extra)
{
    QStringList args{QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                     QStringLiteral("ultrafast"), QStringLiteral("-g"), QStringLiteral("25"),
                     QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-f"), QStringLiteral("hls"),
                     QStringLiteral("-hls_time"), QString::number(segmentSeconds),
                     QStringLiteral("-hls_segment_filename"), folder + QStringLiteral("/seg%d.ts")};
    args += extra;
    args << folder + QStringLiteral("/index.m3u8");
    return args;
}

// Writes a finished on-demand HLS of `seconds` length; true on success.
inline bool makeVodHLS(const QString &folder, int seconds, int segmentSeconds = 1,
                       const QString &size = QStringLiteral("640x360"))
{
    QStringList args = testSourceArguments(size);
    args << QStringLiteral("-t") << QString::number(seconds);
    args += hlsOutputArguments(folder, segmentSeconds,
                               {QStringLiteral("-hls_playlist_type"), QStringLiteral("vod")});
    QProcess p;
    p.start(ffmpegPath(), args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Writes a short audio-only file (no picture at all).
inline bool makeAudioOnlyFile(const QString &path)
{
    QProcess p;
    p.start(ffmpegPath(), {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                           QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("sine=frequency=440:duration=3"), QStringLiteral("-c:a"),
                           QStringLiteral("aac"), QStringLiteral("-y"), path});
    return p.waitForFinished(30000) && p.exitCode() == 0;
}

// A live sliding window of `input` written in real time; the process runs
// until the returned QProcess is killed (by the test that started it) or the
// test process dies: a crashed test must not leave its encoders running.
inline QProcess *startLiveWindow(const QStringList &input, const QString &folder, int segmentSeconds, int listSize,
                                 QObject *parent)
{
    QStringList args{QStringLiteral("-re")};
    args += input;
    args += hlsOutputArguments(folder, segmentSeconds,
                               {QStringLiteral("-hls_list_size"), QString::number(listSize),
                                QStringLiteral("-hls_flags"), QStringLiteral("delete_segments")});
    auto *p = new QProcess(parent);
    p->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    p->start(ffmpegPath(), args);
    return p;
}

// A live sliding window of the test picture.
inline QProcess *startLiveHLS(const QString &folder, int segmentSeconds, int listSize, QObject *parent,
                              const QString &size = QStringLiteral("640x360"))
{
    return startLiveWindow(testSourceArguments(size), folder, segmentSeconds, listSize, parent);
}

// A live sliding window (1 s segments, 6 listed) of one solid colour: the
// picture tells which station a screen shows.
inline QProcess *startColourStation(const QString &folder, const QString &colour, QObject *parent)
{
    return startLiveWindow(pictureSourceArguments(QStringLiteral("color=c=%1:size=320x180:rate=25").arg(colour)),
                           folder, 1, 6, parent);
}

// A picture that shows its own running time: 16 blocks (two rows of eight,
// 20 x 48 pixels each, lowest bit first) that are white for the set bits of
// the quarter seconds since the picture began. Robust to any encoder: one
// frame tells the moment of the stream it shows.
constexpr int kClockWidth = 160;
constexpr int kClockHeight = 96;
inline QString clockPictureFilter()
{
    QString filter = QStringLiteral("color=c=black:s=%1x%2:r=25").arg(kClockWidth).arg(kClockHeight);
    for (int bit = 0; bit < 16; ++bit)
        filter += QStringLiteral(",drawbox=x=%1:y=%2:w=20:h=48:color=white:t=fill:enable='mod(floor(t*4/%3),2)'")
                      .arg((bit % 8) * 20)
                      .arg((bit / 8) * 48)
                      .arg(1 << bit);
    return filter;
}

// The running time in seconds (to a quarter second) a clock picture shows,
// read at the middle of each block; none for a frame of another size.
inline std::optional<double> readClockPicture(const QImage &frame)
{
    if (frame.width() != kClockWidth || frame.height() != kClockHeight)
        return std::nullopt;
    int quarters = 0;
    for (int bit = 0; bit < 16; ++bit)
        if (qGray(frame.pixel((bit % 8) * 20 + 10, (bit / 8) * 48 + 24)) > 128)
            quarters |= 1 << bit;
    return quarters / 4.0;
}

// A live sliding window of the clock picture.
inline QProcess *startLiveClockHLS(const QString &folder, int segmentSeconds, int listSize, QObject *parent)
{
    return startLiveWindow(pictureSourceArguments(clockPictureFilter()), folder, segmentSeconds, listSize, parent);
}

inline void stopProcess(QProcess *p)
{
    if (!p)
        return;
    if (p->state() != QProcess::NotRunning) {
        p->kill(); // our own child, by its handle
        p->waitForFinished(5000);
    }
}

// Serves index.m3u8 and seg<N>.ts of `folder` under "/<prefix>/".
inline void serveFolder(NimbLoopbackHttpServer &server, const QString &prefix, const QString &folder,
                        int maxSegments = 2000)
{
    auto fileHandler = [folder](const QString &name, const QByteArray &type) {
        return [folder, name, type](const NimbLoopbackHttpServer::Request &) {
            QFile f(folder + QLatin1Char('/') + name);
            if (!f.open(QIODevice::ReadOnly))
                return NimbLoopbackHttpServer::Response::withStatus(404);
            return NimbLoopbackHttpServer::Response::ok(f.readAll(), type);
        };
    };
    server.route(QStringLiteral("/%1/index.m3u8").arg(prefix),
                 fileHandler(QStringLiteral("index.m3u8"), "application/vnd.apple.mpegurl"));
    for (int i = 0; i < maxSegments; ++i) {
        const QString name = QStringLiteral("seg%1.ts").arg(i);
        server.route(QStringLiteral("/%1/%2").arg(prefix, name), fileHandler(name, "video/mp2t"));
    }
}

// Number of segments listed in a playlist file right now.
inline int listedSegments(const QString &playlistPath)
{
    QFile f(playlistPath);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return int(f.readAll().count(".ts"));
}

} // namespace PlaybackFixtures
