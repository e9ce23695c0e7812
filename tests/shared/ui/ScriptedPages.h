#pragma once

#include <QHash>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <functional>

// A loopback HTTP server whose answers a test scripts per request target, for the answers and
// failures that the reference server does not give on demand.
class ScriptedPages : public QObject {
public:
    struct Answer {
        int status = 200;
        QByteArray body = "{}";
        int delayMs = 0;
    };

    // Given the request target (path and query), what to answer.
    std::function<Answer(const QByteArray &target)> answer = [](const QByteArray &) { return Answer{}; };
    QList<QByteArray> targets;

    ScriptedPages()
    {
        server_.listen(QHostAddress::LocalHost);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server_.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    [[nodiscard]] QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }

    // The value of one query item of a request target.
    [[nodiscard]] static QString param(const QByteArray &target, const QString &name)
    {
        return QUrlQuery(QUrl(QString::fromLatin1(target)).query()).queryItemValue(name);
    }

private:
    void read(QTcpSocket *socket)
    {
        QByteArray &buffer = buffers_[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray target = buffer.left(buffer.indexOf("\r\n")).split(' ').value(1);
        buffers_.remove(socket);
        targets << target;
        const Answer a = answer(target);
        const QByteArray bytes = "HTTP/1.1 " + QByteArray::number(a.status) + " Scripted\r\n"
                                 + "Content-Type: application/json\r\nContent-Length: "
                                 + QByteArray::number(a.body.size()) + "\r\nConnection: close\r\n\r\n" + a.body;
        QTimer::singleShot(a.delayMs, socket, [socket, bytes] {
            socket->write(bytes);
            socket->disconnectFromHost();
        });
    }

    QTcpServer server_;
    QHash<QTcpSocket *, QByteArray> buffers_;
};
