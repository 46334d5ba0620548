#pragma once
// Connection floods for tests of servers on 127.0.0.1: processes of their own
// (nimb_connection_flood) that each keep a number of connections in flight,
// send nothing on them, and cut and remake them all at a fixed period, as
// another local user's processes would. They know the server's port and
// nothing else: none of the secrets a server hands its real client.
//
// Threading: the test's thread. The destructor ends the processes (by closing
// their input) and waits for them.

#include <QList>
#include <QString>

class QProcess;

class NimbConnectionFlood
{
public:
    NimbConnectionFlood(quint16 port, int processes, int connectionsEach, int remakeMilliseconds);
    ~NimbConnectionFlood();
    NimbConnectionFlood(const NimbConnectionFlood &) = delete;
    NimbConnectionFlood &operator=(const NimbConnectionFlood &) = delete;

    // Waits until every process has remade its connections `rounds` times
    // (the flood is in full swing); false when one ended or did not get there
    // within the time guard.
    bool waitUntilRemade(int rounds);
    // Connections made so far by all processes together.
    qint64 connectionsMade();
    QString diagnosis() const;

private:
    struct Flood
    {
        QProcess *process = nullptr;
        int rounds = 0;
        qint64 made = 0;
    };
    void readOutput(Flood &flood);
    QList<Flood> m_floods;
};
