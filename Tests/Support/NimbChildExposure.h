#pragma once
// What another local user can read of this process's children: every process
// below this one (children, grandchildren, ...) is looked at every 20 ms while
// a watch lives, and its command line (/proc/<pid>/cmdline, what `ps -eo args`
// shows) and environment (/proc/<pid>/environ) are kept. Tests run the real
// children and then ask whether a secret ever appeared there.
//
// Threading: the thread that creates it, which must run an event loop (the
// sampling is a timer).

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <sys/types.h>

class NimbChildExposure : public QObject
{
public:
    NimbChildExposure();

    // Every process whose chain of parents leads to this one, now.
    static QList<pid_t> descendants();

    // The command lines seen so far (arguments joined by spaces), one per process.
    QStringList commandLines() const;
    // For every secret that appeared in a command line or an environment seen
    // so far: a line naming it and where; empty when none leaked.
    QStringList leaks(const QStringList &secrets) const;

private:
    void sample();

    QTimer m_timer;
    struct Seen
    {
        QByteArray commandLine; // NULs as spaces
        QByteArray environment; // NULs as newlines
    };
    QList<Seen> m_seen;
    QSet<QByteArray> m_keys;
};
