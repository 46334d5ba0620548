#pragma once
// The result of a recording and of a replay-clip export: a saved file or a
// failure with its user message and the tool's error output.
//
// A saved outcome may carry a warning: the tool ended with an error after it had
// already written a usable file (stream lost, disk full, ffmpeg killed). The file
// is kept and `endedEarly` is set, `message` then holds the user warning and
// `rawStderr` the tool's error output. Value type; any thread.

#include <QString>
#include <QUrl>
#include <QtGlobal>

struct TVRecordingOutcome
{
    enum class Kind { saved, failed };

    Kind kind = Kind::failed;
    // saved: the final file, its recorded length in whole seconds and its size.
    QUrl url;
    int durationSeconds = 0;
    qint64 fileSizeBytes = 0;
    // failed: the user message. saved: the early-end warning, empty otherwise.
    QString message;
    // The tool's collected error output, empty when there was none.
    QString rawStderr;
    // saved only: the tool ended with an error before it was asked to stop.
    bool endedEarly = false;

    static TVRecordingOutcome saved(const QUrl &url, int durationSeconds, qint64 fileSizeBytes)
    {
        TVRecordingOutcome outcome;
        outcome.kind = Kind::saved;
        outcome.url = url;
        outcome.durationSeconds = durationSeconds;
        outcome.fileSizeBytes = fileSizeBytes;
        return outcome;
    }

    // A kept file whose tool ended with an error: `warning` is shown to the user.
    static TVRecordingOutcome savedEndedEarly(const QUrl &url, int durationSeconds, qint64 fileSizeBytes,
                                              const QString &warning, const QString &rawStderr)
    {
        TVRecordingOutcome outcome = saved(url, durationSeconds, fileSizeBytes);
        outcome.message = warning;
        outcome.rawStderr = rawStderr;
        outcome.endedEarly = true;
        return outcome;
    }

    static TVRecordingOutcome failed(const QString &message, const QString &rawStderr)
    {
        TVRecordingOutcome outcome;
        outcome.kind = Kind::failed;
        outcome.message = message;
        outcome.rawStderr = rawStderr;
        return outcome;
    }

    bool isSaved() const { return kind == Kind::saved; }
    bool isFailed() const { return kind == Kind::failed; }

    friend bool operator==(const TVRecordingOutcome &, const TVRecordingOutcome &) = default;
};
