#include "core/platform/PreferencesStore.h"
#include "core/printer/EscPos.h"
#include "core/printer/PrinterService.h"
#include "core/storage/PrefKeys.h"
#include "support/AwaitTask.h"
#include "support/ChildKill.h"
#include "support/FakeBleCentral.h"
#include "support/TestPlatform.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace {

// A print server of our own on loopback, in a temporary folder: its queues hand each job to a
// small backend that appends the bytes to a file, so a test reads what the printer would get.
class PrintServer {
public:
    PrintServer()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port_ = probe.serverPort();
        probe.close();

        const QString root = dir_.path();
        for (const char *sub : {"spool", "cache", "log", "state", "bin/backend", "out"})
            QDir(root).mkpath(QString::fromLatin1(sub));
        // The backend runs as the server's unprivileged user and writes here.
        QFile::setPermissions(root + QStringLiteral("/out"), QFileDevice::Permissions(0x7777));
        QFile::link(QStringLiteral("/usr/lib/cups/daemon"), root + QStringLiteral("/bin/daemon"));
        write(QStringLiteral("bin/backend/rec"),
              "#!/bin/sh\n"
              "if [ $# -eq 0 ]; then echo 'direct rec \"Unknown\" \"Recorder\"'; exit 0; fi\n"
              "out=\"${DEVICE_URI#rec:}\"\n"
              "if [ -n \"$6\" ]; then cat \"$6\" >> \"$out\"; else cat >> \"$out\"; fi\n");
        QFile::setPermissions(root + QStringLiteral("/bin/backend/rec"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                  | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                  | QFileDevice::ExeOther);
        write(QStringLiteral("cupsd.conf"), QStringLiteral("Listen 127.0.0.1:%1\n"
                                                           "LogLevel warn\nWebInterface No\nBrowsing No\n"
                                                           "DefaultAuthType None\n"
                                                           "<Location />\n  Order allow,deny\n  Allow 127.0.0.1\n</Location>\n"
                                                           "<Location /admin>\n  Order allow,deny\n  Allow 127.0.0.1\n</Location>\n"
                                                           "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n")
                                                .arg(port_)
                                                .toUtf8());
        // The server refuses to run jobs as root; as another user it runs them as that user.
        QString user = QStringLiteral("nobody");
        QString group = QStringLiteral("nogroup");
        if (::geteuid() != 0) {
            user = QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
            group = QString::fromLocal8Bit(::getgrgid(::getegid())->gr_name);
        }
        write(QStringLiteral("cups-files.conf"), QStringLiteral("ServerRoot %1\nServerBin %1/bin\nRequestRoot %1/spool\n"
                                                                "CacheDir %1/cache\nStateDir %1/state\nTempDir %1/spool\n"
                                                                "ErrorLog %1/log/error_log\nAccessLog %1/log/access_log\n"
                                                                "PageLog %1/log/page_log\nUser %2\nGroup %3\n")
                                                     .arg(root, user, group)
                                                     .toUtf8());
        start();
    }

    ~PrintServer() { stop(); }

    void start()
    {
        const QString root = dir_.path();
        daemon_.setProgram(QStringLiteral("/usr/sbin/cupsd"));
        daemon_.setArguments({QStringLiteral("-f"), QStringLiteral("-c"), root + QStringLiteral("/cupsd.conf"),
                              QStringLiteral("-s"), root + QStringLiteral("/cups-files.conf")});
        daemon_.setProcessChannelMode(QProcess::ForwardedChannels);
        daemon_.setChildProcessModifier(diesWithParent);
        daemon_.start();
        started_ = daemon_.waitForStarted(10000);
        for (int i = 0; started_ && i < 200 && !answers(); ++i)
            QTest::qWait(50);
    }

    void stop()
    {
        if (daemon_.state() == QProcess::NotRunning)
            return;
        daemon_.terminate();
        if (!daemon_.waitForFinished(10000)) {
            daemon_.kill();
            daemon_.waitForFinished(5000);
        }
    }

    [[nodiscard]] bool answers() const
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(port_));
        return socket.waitForConnected(500);
    }

    // Adds a raw queue whose jobs land in out/<name>; the error text when it fails.
    QString addQueue(const QString &name)
    {
        QProcess admin;
        admin.start(QStringLiteral("lpadmin"), {QStringLiteral("-h"), address(), QStringLiteral("-p"), name,
                                                QStringLiteral("-E"), QStringLiteral("-v"),
                                                QStringLiteral("rec:") + output(name)});
        if (!admin.waitForFinished(20000) || admin.exitCode() != 0)
            return QString::fromLocal8Bit(admin.readAllStandardError()) + QStringLiteral(" (lpadmin)");
        return {};
    }

    [[nodiscard]] QString address() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }
    [[nodiscard]] QString output(const QString &queue) const { return dir_.filePath(QStringLiteral("out/") + queue); }
    [[nodiscard]] QByteArray printed(const QString &queue) const
    {
        QFile file(output(queue));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    [[nodiscard]] bool started() const { return started_; }

private:
    void write(const QString &relative, const QByteArray &text) const
    {
        QFile file(dir_.filePath(relative));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(text);
    }

    QTemporaryDir dir_;
    QProcess daemon_;
    int port_ = 0;
    bool started_ = false;
};

struct Rig {
    TestPlatform platform;
    FakeBleCentral central;
    std::unique_ptr<PrinterService> printer;

    Rig() { make(); }
    void make() { printer = std::make_unique<PrinterService>(platform.prefs(), &central); }
    [[nodiscard]] PreferencesStore &prefs() const { return platform.prefs(); }
};

RLines sample()
{
    return {RLine::textLine(QStringLiteral("Zarivo do'kon"), QStringLiteral("C"), true, true), RLine::separatorLine(),
            RLine::pair(QStringLiteral("Non"), QStringLiteral("4 000")), RLine::textLine(QStringLiteral("Рахмат!")),
            RLine::cutLine()};
}

// Every byte value: a raw queue must pass the job through untouched.
QByteArray everyByte()
{
    QByteArray out;
    for (int i = 0; i < 256; ++i)
        out.append(char(i));
    return out;
}

} // namespace

class TstSystemPrinter : public QObject {
    Q_OBJECT

    std::unique_ptr<PrintServer> server_;

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY2(QFile::exists(QStringLiteral("/usr/sbin/cupsd")), "the print server is missing: run scripts/setup");
        server_ = std::make_unique<PrintServer>();
        QVERIFY(server_->started());
        QVERIFY(server_->answers());
        // The print client library reads its server from here on first use.
        qputenv("CUPS_SERVER", server_->address().toUtf8());
        QCOMPARE(server_->addQueue(QStringLiteral("till-80")), QString());
        QCOMPARE(server_->addQueue(QStringLiteral("kitchen")), QString());
    }

    void queuesAreListed()
    {
        Rig rig;
        QCOMPARE(awaitTask(rig.printer->systemQueues()), (QStringList{QStringLiteral("kitchen"), QStringLiteral("till-80")}));
    }

    void jobsGoToTheChosenQueueRaw()
    {
        Rig rig;
        QVERIFY(!awaitTask(rig.printer->useSystem(QStringLiteral("no-such-queue"))));
        QVERIFY(rig.printer->lastErrorText().contains(QStringLiteral("no-such-queue")));
        QCOMPARE(rig.printer->kind(), QStringLiteral("bt"));
        QVERIFY(!awaitTask(rig.printer->useSystem(QStringLiteral("  "))));
        QCOMPARE(rig.printer->kind(), QStringLiteral("bt"));

        QVERIFY(awaitTask(rig.printer->useSystem(QStringLiteral(" till-80 "))));
        QCOMPARE(rig.printer->kind(), QStringLiteral("system"));
        QVERIFY(rig.printer->isConnected());
        QCOMPARE(rig.printer->name(), QStringLiteral("till-80"));
        QVERIFY(rig.printer->lastErrorText().isEmpty());
        QCOMPARE(rig.prefs().value(PrefKeys::printerWinName).toString(), QStringLiteral("till-80"));
        QCOMPARE(rig.prefs().value(PrefKeys::printerKind).toString(), QStringLiteral("system"));

        QVERIFY(awaitTask(rig.printer->openDrawer()));
        QVERIFY(awaitTask(rig.printer->printBytes(everyByte())));
        QVERIFY(awaitTask(rig.printer->printLines(sample(), 58)));
        // The server prints in the background, in the order it took the jobs.
        const QByteArray expected = PrinterService::drawerPulse + everyByte() + EscPos::build(sample(), 58);
        QTRY_COMPARE_WITH_TIMEOUT(server_->printed(QStringLiteral("till-80")).size(), expected.size(), 20000);
        QCOMPARE(server_->printed(QStringLiteral("till-80")), expected);
        QCOMPARE(server_->printed(QStringLiteral("kitchen")), QByteArray());

        // After a restart the same queue is in use.
        rig.make();
        QCOMPARE(rig.printer->kind(), QStringLiteral("system"));
        QCOMPARE(rig.printer->name(), QStringLiteral("till-80"));

        // Forgetting it brings back Bluetooth and clears the saved queue.
        awaitTask(rig.printer->disconnect());
        QCOMPARE(rig.printer->kind(), QStringLiteral("bt"));
        QVERIFY(!rig.prefs().value(PrefKeys::printerWinName).isValid());
    }

    // Last: the server goes away. The job fails with a text, and the queue stays chosen.
    void aServerThatIsDownFailsTheJob()
    {
        Rig rig;
        QVERIFY(awaitTask(rig.printer->useSystem(QStringLiteral("kitchen"))));
        server_->stop();
        bool threw = false;
        try {
            awaitTask(rig.printer->printLines(sample(), 80));
        } catch (const std::exception &) {
            threw = true;
        }
        QVERIFY(threw);
        QVERIFY(!rig.printer->lastErrorText().isEmpty());
        QCOMPARE(rig.printer->kind(), QStringLiteral("system"));
        QCOMPARE(awaitTask(rig.printer->systemQueues()), QStringList());
    }
};

QTEST_GUILESS_MAIN(TstSystemPrinter)
#include "tst_systemprinter.moc"
