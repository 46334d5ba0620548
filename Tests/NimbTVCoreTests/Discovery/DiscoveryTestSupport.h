#pragma once
// Helpers for the discovery tests: awaiting a coroutine with a time limit while
// keeping what it threw, and a stand-in yt-dlp that records its command lines.

#include <NimbTimeGuard.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include "NimbAwait.h"
#include "NimbFakeTool.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <optional>

template <typename T> using Settled = NimbSettled<T>;

// Runs the task's event loop until it ends; aborts the test process after `limit`.
template <typename T>
Settled<T> await(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(40))
{
    return nimbAwait(std::move(task), limit, QStringLiteral("awaited discovery task"));
}

// A shell script in a temporary folder that logs its working folder, PATH,
// arguments and the text of a batch file, then prints the files "stderr" and "stdout" of its folder and exits
// with the number in "exit" (0 when absent), after "delay" seconds when set.
class FakeYtDlp
{
public:
    struct Call
    {
        QString workingFolder;
        QString path;
        QStringList arguments;
        QString batch; // the batch file's text, when "--batch-file" was given

        // The command line as yt-dlp understands it: "--batch-file" and its
        // file stand for "--" and the file's one address.
        QStringList effectiveArguments() const
        {
            const qsizetype at = arguments.indexOf(QStringLiteral("--batch-file"));
            if (at < 0 || at + 2 != arguments.size())
                return arguments;
            return arguments.mid(0, at) + QStringList{QStringLiteral("--"), batch};
        }
    };

    FakeYtDlp()
    {
        const QString script = QStringLiteral(
                                   "dir='%1'\n"
                                   "{ echo CALL; echo \"CWD $(pwd)\"; echo \"PATH $PATH\";"
                                   " prev=; for a in \"$@\"; do printf 'ARG %s\\n' \"$a\";"
                                   " [ \"$prev\" = --batch-file ] && printf 'BATCH %s\\n' \"$(cat \"$a\")\"; prev=$a;"
                                   " done; } >> \"$dir/calls.log\"\n"
                                   "[ -f \"$dir/delay\" ] && sleep \"$(cat \"$dir/delay\")\"\n"
                                   "[ -f \"$dir/stderr\" ] && cat \"$dir/stderr\" >&2\n"
                                   "[ -f \"$dir/stdout\" ] && cat \"$dir/stdout\"\n"
                                   "exit \"$(cat \"$dir/exit\" 2>/dev/null || echo 0)\"")
                                   .arg(m_dir.path());
        nimbWriteTool(m_dir.path(), QStringLiteral("yt-dlp"), script.toUtf8());
    }

    QUrl url() const { return QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("yt-dlp"))); }

    void reply(const QByteArray &stdoutBytes, int exitCode = 0, const QByteArray &stderrBytes = {})
    {
        write(QStringLiteral("stdout"), stdoutBytes);
        write(QStringLiteral("stderr"), stderrBytes);
        write(QStringLiteral("exit"), QByteArray::number(exitCode));
    }

    void setDelaySeconds(double seconds) { write(QStringLiteral("delay"), QByteArray::number(seconds)); }

    QList<Call> calls() const
    {
        QFile file(m_dir.filePath(QStringLiteral("calls.log")));
        QList<Call> calls;
        if (!file.open(QIODevice::ReadOnly))
            return calls;
        for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
            if (line == QLatin1String("CALL"))
                calls.append(Call{});
            else if (calls.isEmpty())
                continue;
            else if (line.startsWith(QLatin1String("CWD ")))
                calls.last().workingFolder = line.mid(4);
            else if (line.startsWith(QLatin1String("PATH ")))
                calls.last().path = line.mid(5);
            else if (line.startsWith(QLatin1String("ARG ")))
                calls.last().arguments.append(line.mid(4));
            else if (line.startsWith(QLatin1String("BATCH ")))
                calls.last().batch = line.mid(6);
        }
        return calls;
    }

    qsizetype callCount() const { return calls().size(); }

private:
    void write(const QString &name, const QByteArray &bytes) { nimbWriteFile(m_dir.path(), name, bytes); }

    QTemporaryDir m_dir;
};
