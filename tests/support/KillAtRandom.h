#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QStringList>
#include <QTest>

#include <csignal>

// Runs this test program again as a child with `arguments`, kills it with SIGKILL after a
// random delay of up to `maxDelayMs` (after its first output line when `afterFirstLine`), and
// returns the whole lines it printed: the work it reported complete before it died.
inline QStringList killChildAtRandom(const QStringList &arguments, bool afterFirstLine, int maxDelayMs)
{
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments(arguments);
    child.start();
    if (!child.waitForStarted())
        return {QStringLiteral("<child did not start>")};
    if (afterFirstLine)
        child.waitForReadyRead(20000);
    QTest::qWait(int(QRandomGenerator::global()->bounded(0, maxDelayMs)));
    ::kill(pid_t(child.processId()), SIGKILL);
    child.waitForFinished();
    QByteArray out = child.readAllStandardOutput();
    // A line cut by the kill was never reported.
    out.truncate(out.lastIndexOf('\n') + 1);
    return QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts);
}

// The main of a crash test: as the child ("--child" and its arguments) it runs `child` and
// prints its completed work; otherwise it runs the test object `Test`.
template <class Test>
int crashTestMain(int argc, char **argv, int (*child)(const QStringList &arguments))
{
    QCoreApplication app(argc, argv);
    if (argc >= 2 && qstrcmp(argv[1], "--child") == 0) {
        QStandardPaths::setTestModeEnabled(true);
        return child(app.arguments().mid(2));
    }
    Test test;
    return QTest::qExec(&test, argc, argv);
}
