#include "core/printer/NetPrinter.h"

#include "core/platform/PlatformError.h"
#include "core/printer/PrinterService.h"

#include <QCoroAbstractSocket>
#include <QPointer>
#include <QTcpSocket>
#include <memory>

namespace {

QString timedOut(const QString &host, int port)
{
    return QStringLiteral("Printer %1 did not answer").arg(NetPrinter::address(host, port));
}

QCoro::Task<> open(QTcpSocket &socket, const QString &host, int port, int connectTimeout)
{
    if (host.trimmed().isEmpty() || port < 1 || port > 65535)
        throw PlatformError(QStringLiteral("No printer address"));
    socket.connectToHost(host.trimmed(), quint16(port));
    const bool connected = co_await qCoro(socket).waitForConnected(connectTimeout);
    if (!connected) {
        const bool silent = socket.error() == QAbstractSocket::SocketTimeoutError
                            || socket.error() == QAbstractSocket::UnknownSocketError;
        const QString text = silent ? timedOut(host, port) : socket.errorString();
        socket.abort();
        throw PlatformError(text);
    }
}

} // namespace

QString NetPrinter::address(const QString &host, int port)
{
    return port == defaultPort ? host : QStringLiteral("%1:%2").arg(host).arg(port);
}

QCoro::Task<> NetPrinter::probe(QString host, int port, int connectTimeout)
{
    auto socket = std::make_unique<QTcpSocket>();
    co_await open(*socket, host, port, connectTimeout);
    socket->disconnectFromHost();
}

QCoro::Task<> NetPrinter::send(QString host, int port, QByteArray bytes, int connectTimeout)
{
    auto socket = std::make_unique<QTcpSocket>();
    co_await open(*socket, host, port, connectTimeout);
    for (qsizetype at = 0; at < bytes.size(); at += PrinterService::chunkSize) {
        const QByteArray chunk = bytes.mid(at, PrinterService::chunkSize);
        if (socket->write(chunk) != chunk.size())
            throw PlatformError(socket->errorString());
        while (socket->bytesToWrite() > 0) {
            const auto written = co_await qCoro(*socket).waitForBytesWritten(writeTimeoutMs);
            if (!written) {
                const QString text = socket->state() == QAbstractSocket::ConnectedState ? timedOut(host, port)
                                                                                        : socket->errorString();
                socket->abort();
                throw PlatformError(text);
            }
        }
    }
    // Closed only after the last byte left, so the printer sees the whole job.
    socket->disconnectFromHost();
    if (socket->state() != QAbstractSocket::UnconnectedState)
        co_await qCoro(*socket).waitForDisconnected(writeTimeoutMs);
}
