#pragma once

#include "support/ChildKill.h"
#include "support/ReferenceServer.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

// The reference server over a database that outlives the process: it can be killed with SIGKILL or
// stopped and started again on the same database and port, as a shop's machine would. The database
// is a data file or a postgresql:// address, which several processes may share.
class ServerProcess {
public:
    ServerProcess(QString database, QString logPath) : data_(std::move(database)), log_(std::move(logPath)) {}

    // ZARIVO_E2E_SERVER runs the harness against another build of the server.
    [[nodiscard]] static QString program()
    {
        return qEnvironmentVariable("ZARIVO_E2E_SERVER", ReferenceServer::program());
    }
    ~ServerProcess() { stop(); }

    bool seed(QString *error)
    {
        QProcess seed;
        seed.start(program(), QStringList{QStringLiteral("seed-demo")} + databaseArgs()
                                  + QStringList{QStringLiteral("--password"), ReferenceServer::password,
                                                QStringLiteral("--pin"), ReferenceServer::pin});
        if (!seed.waitForFinished(120000) || seed.exitStatus() != QProcess::NormalExit || seed.exitCode() != 0) {
            *error = QStringLiteral("seed-demo failed: ") + QString::fromUtf8(seed.readAllStandardError());
            return false;
        }
        return true;
    }

    // The first start takes a free port; every later one the same, so the till keeps its address.
    bool start(QString *error)
    {
        QElapsedTimer t;
        t.start();
        do {
            if (tryStart(error))
                return true;
            // The port of a killed server can take a moment to be free again.
            QThread::msleep(50);
        } while (port_ != 0 && t.elapsed() < 15000);
        return false;
    }

    ChildEnd kill() { return killChild(process_); }

    void stop()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        if (!process_.waitForFinished(10000))
            killChild(process_);
    }

    [[nodiscard]] bool running() const { return process_.state() == QProcess::Running; }
    [[nodiscard]] QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
    [[nodiscard]] const QString &database() const { return data_; }

private:
    bool tryStart(QString *error)
    {
        process_.setStandardErrorFile(log_, QIODevice::Append);
        process_.setChildProcessModifier(diesWithParent);
        process_.start(program(), QStringList{QStringLiteral("serve")} + databaseArgs()
                                      + QStringList{QStringLiteral("--port"), QString::number(port_)});
        if (!process_.waitForStarted(10000)) {
            *error = QStringLiteral("the server did not start: ") + process_.errorString();
            return false;
        }
        QElapsedTimer t;
        t.start();
        while (!process_.canReadLine() && process_.state() == QProcess::Running && t.elapsed() < 10000)
            process_.waitForReadyRead(100);
        const QString line = QString::fromUtf8(process_.readLine()).trimmed();
        static const QRegularExpression listening(QStringLiteral("^listening on http://[^:]+:(\\d+)$"));
        const auto match = listening.match(line);
        if (!match.hasMatch()) {
            *error = QStringLiteral("the server did not listen: ") + line;
            killChild(process_);
            return false;
        }
        port_ = match.captured(1).toInt();
        return true;
    }

    [[nodiscard]] QStringList databaseArgs() const
    {
        const bool pg = data_.startsWith(QLatin1String("postgresql:")) || data_.startsWith(QLatin1String("postgres:"));
        return {pg ? QStringLiteral("--database") : QStringLiteral("--data"), data_};
    }

    QString data_;
    QString log_;
    int port_ = 0;
    QProcess process_;
};
