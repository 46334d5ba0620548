/*
 * Assembles the argument list for one ffmpeg run and interprets the error text when that run
 * fails. buildFFmpegArguments writes the general options, the input options and address and the
 * time limit, then appends the tail from codecAndOutputArguments, which picks one of three codec
 * set-ups and a container. After a failure, shouldRetryWithAudioCompat searches the error text for
 * markers to decide on a second run with audioCompatFallback set, and humanReadableError turns
 * such text into a user message. Nothing about a run is remembered here, so the caller must pass
 * in whether it has already retried.
 */
#include "TVRecordingCommandLine.h"

#include "NimbText.h"

#include <algorithm>

namespace TVRecordingCommandLine {

namespace {

// The comparison is case sensitive, so the haystack must be lower-cased first, as the markers are.
// An empty needle list gives false.
bool containsAny(const QString &haystack, const QStringList &needles)
{
    return std::any_of(needles.begin(), needles.end(),
                       [&](const QString &needle) { return haystack.contains(needle); });
}

// ffmpeg reads the suffix as thousands: kbps(2500) gives "2500k", which is 2,500,000 bits per
// second.
QString kbps(int value) { return QString::number(value) + QLatin1Char('k'); }

} // namespace

QString networkProtocolWhitelist() { return QStringLiteral("http,https,tls,tcp,crypto,httpproxy"); }

// Keeps the network protocols as well, so a local playlist can still refer to segments on the
// network.
QString localProtocolWhitelist() { return QStringLiteral("file,") + networkProtocolWhitelist(); }

const QStringList &videoRetryMarkers()
{
    // Built once on the first call, so the returned reference stays valid. The entries are matched
    // as substrings of lower-cased text and must be lower case themselves; "scale", for example,
    // also matches "swscaler".
    static const QStringList markers{
        QStringLiteral("videotoolbox"),       QStringLiteral("scale"),
        QStringLiteral("filtergraph"),        QStringLiteral("error initializing"),
        QStringLiteral("cannot open video"),  QStringLiteral("invalid argument"),
        QStringLiteral("does not contain any stream"),
    };
    return markers;
}

const QStringList &audioRetryMarkers()
{
    // Consulted for MP4 only, where AAC needs a different packaging than in a transport stream.
    static const QStringList markers{
        QStringLiteral("aac_adtstoasc"),
        QStringLiteral("not supported by the bitstream filter"),
        QStringLiteral("could not find tag for codec"),
        QStringLiteral("malformed aac"),
        QStringLiteral("error initializing bitstream filter"),
        QStringLiteral("error muxing a packet"),
    };
    return markers;
}

QStringList buildFFmpegArguments(const QUrl &streamURL, const QString &outputPath, TVRecordingFormat format,
                                 TVRecordingQuality quality, int durationMinutes, bool audioCompatFallback)
{
    const QString scheme = streamURL.scheme().toLower();
    // Any other scheme takes the local branch below, where toLocalFile() gives an empty string
    // unless the scheme is "file".
    const bool isRemote = scheme == QLatin1String("http") || scheme == QLatin1String("https");

    // "-y" overwrites an existing output file instead of asking. The log level keeps the error
    // output down to real errors, which is the text the retry markers and the user messages are
    // searched in.
    QStringList args{QStringLiteral("-y"), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                     QStringLiteral("error")};

    // ffmpeg applies options to the next file named, so the input options have to stand before
    // "-i". Mind the units: the read/write time-out is in microseconds, the reconnect delay in
    // seconds.
    if (isRemote) {
        args << QStringLiteral("-rw_timeout") << QString::number(rwTimeoutMicroseconds)
             << QStringLiteral("-reconnect") << QStringLiteral("1")
             << QStringLiteral("-reconnect_streamed") << QStringLiteral("1")
             << QStringLiteral("-reconnect_delay_max") << QString::number(reconnectDelayMaxSeconds)
             << QStringLiteral("-protocol_whitelist") << networkProtocolWhitelist()
             << QStringLiteral("-i") << streamURL.toString(QUrl::FullyEncoded);
    } else {
        args << QStringLiteral("-protocol_whitelist") << localProtocolWhitelist() << QStringLiteral("-i")
             << streamURL.toLocalFile();
    }

    // Placed after the input, so it limits the output's length. Widening before the multiplication
    // keeps a large minute count from overflowing int; 90 minutes gives "5400".
    if (durationMinutes > 0)
        args << QStringLiteral("-t") << QString::number(qint64(durationMinutes) * 60);

    // Drops subtitle and data streams, which the chosen container may be unable to hold.
    args << QStringLiteral("-sn") << QStringLiteral("-dn");
    args << codecAndOutputArguments(format, quality, audioCompatFallback, outputPath);
    return args;
}

// Three codec set-ups, tested in order: compatibility, plain copy, re-encode. In the re-encode,
// min() keeps a narrow picture from being enlarged and -2 derives an even height in proportion:
// with a limit of 1920, 3840x2160 becomes 1920x1080 while 1280x720 stays as it is.
QStringList codecAndOutputArguments(TVRecordingFormat format, TVRecordingQuality quality, bool audioCompatFallback,
                                    const QString &outputPath)
{
    QStringList args;
    // Tested before the quality, so a retry copies the video even when a smaller size was chosen.
    // Without scaling or video encoding those failures cannot recur, and re-encoding the audio to
    // AAC removes the need for the bitstream filter.
    if (audioCompatFallback) {
        args << QStringLiteral("-c:v") << QStringLiteral("copy") << QStringLiteral("-c:a") << QStringLiteral("aac")
             << QStringLiteral("-b:a") << QStringLiteral("192k");
    } else if (isLosslessCopy(quality)) {
        args << QStringLiteral("-c") << QStringLiteral("copy");
        // AAC from a transport stream carries ADTS headers, which MP4 does not take; the filter
        // converts them. It rejects audio other than AAC, and audioRetryMarkers lists that
        // complaint.
        if (format == TVRecordingFormat::mp4)
            args << QStringLiteral("-bsf:a") << QStringLiteral("aac_adtstoasc");
    } else {
        // Software H.264: there is no hardware encoder to ask for, and veryfast
        // keeps a live 1080p encode near real time on a small machine.
        args << QStringLiteral("-vf")
             << QStringLiteral("scale='min(%1,iw)':-2").arg(maxWidth(quality).value_or(1920))
             << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
             << QStringLiteral("veryfast") << QStringLiteral("-b:v") << kbps(videoBitrateKbps(quality).value_or(0))
             << QStringLiteral("-maxrate") << kbps(maxRateKbps(quality).value_or(0)) << QStringLiteral("-bufsize")
             << kbps(bufSizeKbps(quality).value_or(0)) << QStringLiteral("-c:a") << QStringLiteral("aac")
             << QStringLiteral("-b:a") << kbps(audioBitrateKbps(quality).value_or(0));
    }

    // Written through at once, so what a crash or a full disk cuts short is on disk.
    args << QStringLiteral("-flush_packets") << QStringLiteral("1");
    // The container is named explicitly, so it does not depend on the extension of outputPath.
    switch (format) {
    case TVRecordingFormat::mp4:
        // Fragmented: every fragment is playable on its own, so a file whose
        // ffmpeg was killed or ran out of disk keeps what it wrote. A fragment is
        // held in memory until it is complete, and key frames may be 10 s apart
        // (x264's default, or the source's own in a copy), so fragments are also
        // cut every half second: that is the most a crash loses.
        args << QStringLiteral("-f") << QStringLiteral("mp4") << QStringLiteral("-movflags")
             << QStringLiteral("+frag_keyframe+empty_moov+default_base_moof") << QStringLiteral("-frag_duration")
             << QString::number(mp4FragmentMicroseconds);
        break;
    case TVRecordingFormat::mkv:
        args << QStringLiteral("-f") << QStringLiteral("matroska");
        break;
    case TVRecordingFormat::ts:
        args << QStringLiteral("-f") << QStringLiteral("mpegts");
        break;
    }
    // Has to come last, since the options before it apply to the output file that follows them.
    args << outputPath;
    return args;
}

bool shouldRetryWithAudioCompat(TVRecordingFormat format, TVRecordingQuality quality, qint32 exitCode,
                                const QString &stderrText, qint64 writtenBytes, bool alreadyRetried)
{
    // A run that wrote more than the limit had plainly got going, so a new start would not help.
    // Exactly 4,194,304 bytes still qualifies.
    if (alreadyRetried || exitCode == 0 || writtenBytes > retryWrittenBytesLimit)
        return false;
    const QString text = stderrText.toLower();
    // The marker "error initializing" is also the beginning of an audio marker, so at these
    // qualities a bitstream filter failure leads to a retry for every format, not just MP4.
    if (quality != TVRecordingQuality::high && containsAny(text, videoRetryMarkers()))
        return true;
    if (format != TVRecordingFormat::mp4)
        return false;
    return containsAny(text, audioRetryMarkers());
}

// The first match wins, so the order matters: the broad words "ssl" and "tls" come after the
// access and network tests, and a text with both "connection refused" and "tls" is reported as a
// network problem. The exit code appears only in the general message at the end.
QString humanReadableError(const QString &stderrText, qint32 exitCode, NimbLanguage language)
{
    const QString text = stderrText.toLower();
    const auto has = [&](std::initializer_list<const char *> needles) {
        return std::any_of(needles.begin(), needles.end(),
                           [&](const char *needle) { return text.contains(QLatin1String(needle)); });
    };

    if (has({"403 forbidden", "401 unauthorized"}))
        return nimbText(
            QStringLiteral("The broadcaster denied access to this stream (403/401). Try another mirror or source."),
            QStringLiteral("Yayıncı sunucusu kayıt bağlantısını reddetti (403/401). Farklı bir yayın kaynağı deneyin."),
            language);
    if (has({"404 not found"}))
        return nimbText(QStringLiteral("Stream address not found (404). The broadcast may have ended."),
                        QStringLiteral("Yayın akışı bulunamadı (404). Yayın sona ermiş olabilir."), language);
    if (has({"timed out", "connection refused", "failed to resolve", "name or service not known"}))
        return nimbText(QStringLiteral("Could not reach the broadcast server (network timeout)."),
                        QStringLiteral("Yayın sunucusuna bağlanılamadı (ağ zaman aşımı)."), language);
    if (has({"certificate", "ssl", "tls"}))
        return nimbText(QStringLiteral("SSL certificate error while connecting to the stream."),
                        QStringLiteral("Yayın akışına bağlanırken SSL sertifika hatası oluştu."), language);
    if (has({"no space left"}))
        return nimbText(QStringLiteral("Not enough free disk space to save the recording."),
                        QStringLiteral("Kaydı kaydetmek için diskte yeterli boş alan yok."), language);
    // The Turkish text carries no status, so the number is inserted only where
    // the chosen text has its place.
    QString message = nimbText(
        QStringLiteral("Recording could not be completed (ffmpeg status %1). Try MKV format or another stream mirror."),
        QStringLiteral("Yayın kaydı tamamlanamadı. MKV formatını veya farklı bir yayın kaynağını deneyin."), language);
    if (message.contains(QLatin1String("%1")))
        message = message.arg(exitCode);
    return message;
}

} // namespace TVRecordingCommandLine
