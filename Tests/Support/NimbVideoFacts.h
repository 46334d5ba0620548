#pragma once
// The first video stream of a media file as the installed ffprobe reads it:
// codec, profile, size and the rate of its packets. Tests use it to tell a
// stream copy (the source's codec, profile, size and rate) from an encode.
//
// Blocking (up to 30 s per file); any thread; needs no event loop.

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <optional>

struct NimbVideoFacts
{
    QString codec; // "h264"
    QString profile; // "High", "Constrained Baseline"
    int width = 0;
    int height = 0;
    qint64 packetBytes = 0; // all video packets together
    double seconds = 0; // the container's duration
    double kilobitsPerSecond() const { return seconds > 0 ? double(packetBytes) * 8.0 / 1000.0 / seconds : 0; }
    // "h264 High 640x360 812 kb/s", for failure messages.
    QString text() const
    {
        return QStringLiteral("%1 %2 %3x%4 %5 kb/s")
            .arg(codec, profile)
            .arg(width)
            .arg(height)
            .arg(kilobitsPerSecond(), 0, 'f', 0);
    }
};

namespace NimbVideoFactsDetail {
inline std::optional<QByteArray> ffprobe(const QStringList &arguments)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    if (tool.isEmpty())
        return std::nullopt;
    QProcess probe;
    probe.start(tool, arguments);
    if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        return std::nullopt;
    return probe.readAllStandardOutput();
}
} // namespace NimbVideoFactsDetail

// None when ffprobe is missing, fails or finds no video stream.
inline std::optional<NimbVideoFacts> nimbVideoFacts(const QString &path)
{
    using NimbVideoFactsDetail::ffprobe;
    const auto stream = ffprobe(
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), QStringLiteral("v:0"),
            QStringLiteral("-show_entries"), QStringLiteral("stream=codec_name,profile,width,height:format=duration"),
            QStringLiteral("-of"), QStringLiteral("default=noprint_wrappers=1"), path });
    const auto packets = ffprobe({ QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
        QStringLiteral("v:0"), QStringLiteral("-show_entries"), QStringLiteral("packet=size"), QStringLiteral("-of"),
        QStringLiteral("csv=p=0"), path });
    if (!stream || !packets)
        return std::nullopt;
    NimbVideoFacts facts;
    for (const QByteArray &line : stream->split('\n')) {
        const qsizetype at = line.indexOf('=');
        if (at < 0)
            continue;
        const QByteArray key = line.left(at).trimmed();
        const QString value = QString::fromUtf8(line.mid(at + 1).trimmed());
        if (key == "codec_name")
            facts.codec = value;
        else if (key == "profile")
            facts.profile = value;
        else if (key == "width")
            facts.width = value.toInt();
        else if (key == "height")
            facts.height = value.toInt();
        else if (key == "duration")
            facts.seconds = value.toDouble();
    }
    for (const QByteArray &line : packets->split('\n')) // "7571," (a field, then side data)
        facts.packetBytes += line.split(',').first().trimmed().toLongLong();
    if (facts.codec.isEmpty())
        return std::nullopt;
    return facts;
}
