#pragma once

#include <QHostAddress>
#include <QString>
#include <QTcpServer>

// A loopback address where nothing listens: the port was free a moment ago and is closed again,
// so that a request fails at once as "no network".
inline QString closedBase()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
}
