#pragma once

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// The project's reference server on a free loopback port over a freshly seeded demo company.
// Demo users: owner, manager, kassir (PIN `pin`), omborchi, agent, producer; all with `password`.
class ReferenceServer {
public:
    static inline const QString password = QStringLiteral("demo-pass-123");
    static inline const QString pin = QStringLiteral("4321");

    [[nodiscard]] static QString program()
    {
#ifdef ZARIVO_SERVER_BIN
        return QStringLiteral(ZARIVO_SERVER_BIN);
#else
        return {};
#endif
    }
    [[nodiscard]] static bool available() { return !program().isEmpty() && QFileInfo(program()).isExecutable(); }

    ~ReferenceServer() { stop(); }

    // Seeds (once) and starts the server; false with `error` set on failure.
    bool start()
    {
        if (!dir_.isValid()) {
            error = QStringLiteral("no temporary folder");
            return false;
        }
        const QString data = dir_.filePath(QStringLiteral("server.sqlite"));
        if (!QFileInfo::exists(data)) {
            QProcess seed;
            const QStringList args = seedArgs.isEmpty() ? QStringList{QStringLiteral("seed-demo"), QStringLiteral("--pin"), pin}
                                                        : seedArgs;
            seed.start(program(), args + QStringList{QStringLiteral("--data"), data, QStringLiteral("--password"), password});
            if (!seed.waitForFinished(120000) || seed.exitCode() != 0) {
                error = QString::fromUtf8(seed.readAllStandardError());
                return false;
            }
        }
        // The same port again after a restart, so a client keeps its address.
        const QString port = base.isEmpty() ? QStringLiteral("0") : QString::number(QUrl(base).port());
        process_.start(program(), {QStringLiteral("serve"), QStringLiteral("--data"), data, QStringLiteral("--port"), port});
        if (!process_.waitForStarted(10000))
            return false;
        for (int i = 0; i < 200 && !process_.canReadLine(); ++i)
            process_.waitForReadyRead(100);
        const QString line = QString::fromUtf8(process_.readLine()).trimmed();
        const auto match = QRegularExpression(QStringLiteral("^listening on (http://\\S+)$")).match(line);
        if (!match.hasMatch()) {
            error = line + QString::fromUtf8(process_.readAllStandardError());
            return false;
        }
        base = match.captured(1);
        return true;
    }

    void stop()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        if (!process_.waitForFinished(10000))
            process_.kill();
        process_.waitForFinished(5000);
    }

    QString base; // e.g. http://127.0.0.1:41234
    // The seeding command and its options before --data and --password; empty for the demo company.
    QStringList seedArgs;
    QString error;

private:
    QTemporaryDir dir_;
    QProcess process_;
};
