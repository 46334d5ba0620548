/*
 * Starts the flood processes and follows them through the lines they print. readOutput() turns
 * each "made" line into a round and a total in that process's Flood entry, and both
 * waitUntilRemade() and connectionsMade() call it before they use those numbers. diagnosis()
 * reports the numbers as last read.
 */
#include "NimbConnectionFlood.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QStringList>

NimbConnectionFlood::NimbConnectionFlood(quint16 port, int processes, int connectionsEach, int remakeMilliseconds)
{
    for (int i = 0; i < processes; ++i) {
        Flood flood;
        flood.process = new QProcess;
        // Standard output carries the counts, so just the error channel is passed through to the
        // test's own.
        flood.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        flood.process->start(QStringLiteral(NIMB_CONNECTION_FLOOD),
            { QString::number(port), QString::number(connectionsEach), QString::number(remakeMilliseconds) });
        m_floods.append(flood);
    }
}

NimbConnectionFlood::~NimbConnectionFlood()
{
    // All inputs are closed before the first wait, so the processes wind down side by side and not
    // one after another.
    for (Flood &flood : m_floods)
        flood.process->closeWriteChannel();
    for (Flood &flood : m_floods) {
        if (!flood.process->waitForFinished(10000)) {
            flood.process->kill(); // our own child, by its handle
            flood.process->waitForFinished(5000);
        }
        delete flood.process;
    }
}

void NimbConnectionFlood::readOutput(Flood &flood)
{
    while (flood.process->canReadLine()) {
        const QByteArray line = flood.process->readLine().trimmed();
        if (line.startsWith("made ")) {
            ++flood.rounds;
            // The number is a running total, so it replaces the old one: "made 40" then "made 80"
            // leaves made at 80 and rounds at 2.
            flood.made = line.mid(5).toLongLong();
        }
    }
}

bool NimbConnectionFlood::waitUntilRemade(int rounds)
{
    // A failure bound, not an expected duration: the floods remake their
    // connections a few times a second.
    QDeadlineTimer deadline(60000);
    for (Flood &flood : m_floods) {
        for (;;) {
            // Output is read before the state is checked, so rounds printed by a process that has
            // since ended still count.
            readOutput(flood);
            if (flood.rounds >= rounds)
                break;
            if (flood.process->state() == QProcess::NotRunning || deadline.hasExpired())
                return false;
            flood.process->waitForReadyRead(100);
        }
    }
    return true;
}

qint64 NimbConnectionFlood::connectionsMade()
{
    qint64 total = 0;
    for (Flood &flood : m_floods) {
        readOutput(flood);
        total += flood.made;
    }
    return total;
}

QString NimbConnectionFlood::diagnosis() const
{
    QStringList parts;
    for (const Flood &flood : m_floods)
        parts.append(QStringLiteral("%1 rounds, %2 made, %3")
                         .arg(flood.rounds)
                         .arg(flood.made)
                         .arg(flood.process->state() == QProcess::Running ? QStringLiteral("running")
                                                                          : flood.process->errorString()));
    return parts.join(QStringLiteral("; "));
}
