#pragma once

#include "support/ChildKill.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTest>

// What a child run by `killChildAtRandom` reported and how it ended.
struct KilledChild {
    // The whole lines it printed: the work it reported complete before it died.
    QStringList lines;
    ChildEnd end;
};

// Runs this test program again as a child with `arguments` and kills it with SIGKILL after a
// random delay of up to `maxDelayMs` (after its first output line when `afterFirstLine`),
// drawn from the printed seed.
inline KilledChild killChildAtRandom(const QStringList &arguments, bool afterFirstLine, int maxDelayMs)
{
    KilledChild result;
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments(arguments);
    child.start();
    if (!child.waitForStarted()) {
        result.end.stderrText = "the child did not start: " + child.errorString().toUtf8();
        return result;
    }
    if (afterFirstLine)
        child.waitForReadyRead(20000);
    QTest::qWait(int(testRandom().bounded(0, maxDelayMs)));
    result.end = killChild(child);
    QByteArray out = child.readAllStandardOutput();
    // A line cut by the kill was never reported.
    out.truncate(out.lastIndexOf('\n') + 1);
    result.lines = QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts);
    return result;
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
