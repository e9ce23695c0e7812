#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

// A receipt printer on the network that takes raw ESC/POS on a TCP port (9100 by custom).
// Each job opens its own connection, sends the bytes in the printer service's chunks and closes
// it; a printer that keeps the line open blocks other tills.
class NetPrinter {
public:
    static constexpr int defaultPort = 9100;
    static constexpr int connectTimeoutMs = 4000;
    static constexpr int writeTimeoutMs = 10000;

    // Throws PlatformError with the socket's failure text, or a time-out text.
    static QCoro::Task<> send(QString host, int port, QByteArray bytes, int connectTimeout = connectTimeoutMs);
    // Only connects and closes: is the printer there?
    static QCoro::Task<> probe(QString host, int port, int connectTimeout = connectTimeoutMs);

    // "host:port", the port left out when it is the default.
    [[nodiscard]] static QString address(const QString &host, int port);
};
