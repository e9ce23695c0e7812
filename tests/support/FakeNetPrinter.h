#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

// A receipt printer on loopback that takes raw ESC/POS on a TCP port and keeps the bytes of
// every job (one connection, one job).
class FakeNetPrinter : public QObject {
public:
    FakeNetPrinter()
    {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server_.nextPendingConnection()) {
                const qsizetype index = jobs.size();
                jobs << QByteArray();
                ++open;
                QObject::connect(socket, &QTcpSocket::readyRead, this,
                                 [this, socket, index] { jobs[index] += socket->readAll(); });
                QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket, index] {
                    jobs[index] += socket->readAll();
                    --open;
                    ++finished;
                    socket->deleteLater();
                });
            }
        });
    }

    [[nodiscard]] int port() const { return server_.serverPort(); }
    [[nodiscard]] QByteArray all() const { return jobs.join(); }

    // The printed text lines of a job: control sequences dropped, code page 866 read back.
    [[nodiscard]] static QStringList lines(const QByteArray &job)
    {
        QStringList out;
        QString line;
        for (qsizetype i = 0; i < job.size(); ++i) {
            const auto b = quint8(job[i]);
            if (b == 0x1B || b == 0x1D) {
                const auto cmd = i + 1 < job.size() ? quint8(job[i + 1]) : 0;
                // ESC @ has no argument, ESC p has three, the others one.
                i += cmd == 0x40 ? 1 : cmd == 0x70 ? 4 : 2;
                continue;
            }
            if (b == 0x0A) {
                out << line;
                line.clear();
            } else if (b >= 0x80 && b <= 0xAF) {
                line += QChar(0x0410 + (b - 0x80));
            } else if (b >= 0xE0 && b <= 0xEF) {
                line += QChar(0x0440 + (b - 0xE0));
            } else if (b == 0xF0) {
                line += QChar(0x0401);
            } else if (b == 0xF1) {
                line += QChar(0x0451);
            } else {
                line += QChar(b);
            }
        }
        if (!line.isEmpty())
            out << line;
        return out;
    }

    QList<QByteArray> jobs;
    int open = 0;
    int finished = 0;

private:
    QTcpServer server_;
};
