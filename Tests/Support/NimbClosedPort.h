#pragma once
// A port on 127.0.0.1 where nothing listens: one that was free a moment ago,
// so a connection to it is refused at once. Fatal when no port can be had.

#include <QHostAddress>
#include <QTcpServer>

inline quint16 nimbClosedLoopbackPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        qFatal("no free port on 127.0.0.1");
    return probe.serverPort();
}
