#pragma once

#include <QByteArray>
#include <QProcess>
#include <QRandomGenerator>
#include <QString>
#include <QtGlobal>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>

// How a child process ended.
struct ChildEnd {
    // Ended by our SIGKILL; false when it had already ended on its own (or never ran).
    bool killed = false;
    bool wasRunning = false;
    int exitCode = 0;
    QProcess::ExitStatus status = QProcess::NormalExit;
    QByteArray stderrText;

    [[nodiscard]] QString describe() const
    {
        QString text = killed ? QStringLiteral("killed")
                       : status == QProcess::CrashExit ? QStringLiteral("crashed (%1)").arg(exitCode)
                                                       : QStringLiteral("exited with code %1").arg(exitCode);
        if (!killed)
            text = (wasRunning ? QStringLiteral("ended on its own: ") : QStringLiteral("had already ended: ")) + text;
        if (!stderrText.isEmpty())
            text += QStringLiteral("; stderr:\n") + QString::fromUtf8(stderrText.right(4000));
        return text;
    }
};

// Sends SIGKILL to `child` only while it is a running child with a real process id, waits for
// its end and tells how it ended. A QProcess that has exited reports process id 0, and
// kill(0, SIGKILL) would take down the whole process group, the test runner with it.
inline ChildEnd killChild(QProcess &child, int waitMs = 20000)
{
    ChildEnd end;
    // No events are processed between this check and the signal, so the child cannot be reaped
    // (and its id reused) in between: an exited child stays a zombie until QProcess waits.
    const qint64 pid = child.processId();
    if (child.state() == QProcess::Running && pid > 0) {
        end.wasRunning = true;
        siginfo_t info{};
        // Peek without reaping: has it already exited on its own?
        const int peeked = ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT | __WALL);
        const bool exited = peeked != 0 || info.si_pid == pid_t(pid);
        if (!exited)
            end.killed = ::kill(pid_t(pid), SIGKILL) == 0;
    }
    if (child.state() != QProcess::NotRunning && !child.waitForFinished(waitMs))
        end.killed = false;
    end.status = child.exitStatus();
    end.exitCode = child.exitCode();
    // A child that ended by itself in the instant before the signal reports a normal exit.
    if (end.killed && end.status == QProcess::NormalExit)
        end.killed = false;
    end.stderrText = child.readAllStandardError();
    return end;
}

// For QProcess::setChildProcessModifier: the child gets SIGKILL when the test dies, so that a
// test killed by its time-out leaves no server or till behind.
inline void diesWithParent()
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
}

// The seed of this run's random delays: ZARIVO_SEED from the environment, or one drawn now.
// Printed once, so that a failing run can be replayed.
inline quint32 testSeed()
{
    static const quint32 seed = [] {
        bool ok = false;
        quint32 s = qEnvironmentVariable("ZARIVO_SEED").toUInt(&ok);
        if (!ok)
            s = QRandomGenerator::system()->generate();
        qInfo("random seed %u (replay with ZARIVO_SEED=%u)", s, s);
        return s;
    }();
    return seed;
}

// Random numbers drawn from the printed seed, never from the global generator.
inline QRandomGenerator &testRandom()
{
    static QRandomGenerator generator(testSeed());
    return generator;
}
