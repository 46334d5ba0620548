#pragma once
// Errors of the recorder.
//
// TVRecorderError: the refusals of a recording start (and the two refusals the
// view model raises itself: webPlayerOnly, invalidStreamURL). Thrown by value out
// of TVRecorderService::startRecording; catch by const reference.
//
// TVRecordingSystemError: a start that failed in the system rather than by
// refusal: the target folder could not be created, or ffmpeg could not be
// launched. Its description is the system's reason, worded bilingually.
//
// Descriptions are chosen with nimbText in the language asked for (or the current
// one). Value types; any thread.

#include "NimbLanguage.h"

#include <QByteArray>
#include <QString>

#include <exception>

class TVRecorderError : public std::exception
{
public:
    enum class Kind {
        webPlayerOnly,     // payload: the channel name
        ffmpegUnavailable,
        alreadyRecording,
        invalidStreamURL,
        unsupportedScheme,
    };

    static TVRecorderError webPlayerOnly(const QString &channelName);
    static TVRecorderError ffmpegUnavailable();
    static TVRecorderError alreadyRecording();
    static TVRecorderError invalidStreamURL();
    static TVRecorderError unsupportedScheme();

    Kind kind() const { return m_kind; }
    QString channelName() const { return m_channelName; }

    QString description(NimbLanguage language) const;
    QString description() const;

    // The English description.
    const char *what() const noexcept override { return m_what.constData(); }

    friend bool operator==(const TVRecorderError &a, const TVRecorderError &b)
    {
        return a.m_kind == b.m_kind && a.m_channelName == b.m_channelName;
    }

private:
    TVRecorderError(Kind kind, QString channelName);

    Kind m_kind;
    QString m_channelName;
    QByteArray m_what;
};

class TVRecordingSystemError : public std::exception
{
public:
    enum class Kind {
        folderCreation, // path: the folder that could not be created
        launch,         // path: the executable; detail: the process error text
        fileSystem,     // path: the file involved; detail: the system's reason
    };

    TVRecordingSystemError(Kind kind, QString path, QString detail = {});

    Kind kind() const { return m_kind; }
    QString path() const { return m_path; }
    QString detail() const { return m_detail; }

    QString description(NimbLanguage language) const;
    QString description() const;
    const char *what() const noexcept override { return m_what.constData(); }

    friend bool operator==(const TVRecordingSystemError &a, const TVRecordingSystemError &b)
    {
        return a.m_kind == b.m_kind && a.m_path == b.m_path && a.m_detail == b.m_detail;
    }

private:
    Kind m_kind;
    QString m_path;
    QString m_detail;
    QByteArray m_what;
};
