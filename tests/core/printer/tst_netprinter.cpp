#include "core/platform/PreferencesStore.h"
#include "core/printer/EscPos.h"
#include "core/printer/PrinterService.h"
#include "core/printer/ReportLayouts.h"
#include "core/storage/PrefKeys.h"
#include "support/AwaitTask.h"
#include "support/FakeBleCentral.h"
#include "support/FakeNetPrinter.h"
#include "support/TestPlatform.h"

#include <QFile>
#include <QSemaphore>
#include <QStandardPaths>
#include <QTimer>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

struct Rig {
    TestPlatform platform;
    FakeBleCentral central;
    std::unique_ptr<PrinterService> printer;

    Rig() { make(); }
    void make()
    {
        printer = std::make_unique<PrinterService>(platform.prefs(), &central);
        printer->setNetConnectTimeout(1500);
    }
    [[nodiscard]] PreferencesStore &prefs() const { return platform.prefs(); }
};

RLines sample()
{
    return {RLine::textLine(QStringLiteral("Zarivo do'kon"), QStringLiteral("C"), true, true), RLine::separatorLine(),
            RLine::pair(QStringLiteral("Non"), QStringLiteral("4 000")), RLine::textLine(QStringLiteral("Рахмат!")),
            RLine::cutLine()};
}

// The text lines of a job without the empty feeds, centring left to the printer.
QStringList printed(const QStringList &lines)
{
    QStringList out;
    for (const QString &l : lines)
        if (!l.trimmed().isEmpty())
            out << l.trimmed();
    return out;
}

// A port on loopback where nobody listens: the connection is refused at once.
int closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    probe.close();
    return port;
}

// A listener whose queue is full, so that further connections get no answer at all.
struct SilentHost {
    int fd = -1;
    QList<int> fillers;
    int port = 0;

    SilentHost()
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        ::listen(fd, 0);
        socklen_t len = sizeof addr;
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
        port = ntohs(addr.sin_port);
        // Never accepted: these fill the queue.
        for (int i = 0; i < 3; ++i) {
            const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(c, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
            fillers << c;
        }
        QTest::qWait(100);
    }
    ~SilentHost()
    {
        for (const int c : fillers)
            ::close(c);
        ::close(fd);
    }
};

} // namespace

// Network and USB receipt printers beside the Bluetooth one: the same jobs, chosen one at a time.
class TstNetPrinter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void networkPrinterGetsTheJob()
    {
        FakeNetPrinter fake;
        Rig rig;
        QVERIFY(awaitTask(rig.printer->useNetwork(QStringLiteral(" 127.0.0.1 "), fake.port())));
        QCOMPARE(rig.printer->kind(), QStringLiteral("net"));
        QVERIFY(rig.printer->isConnected());
        QCOMPARE(rig.printer->name(), QStringLiteral("127.0.0.1:%1").arg(fake.port()));
        QCOMPARE(rig.prefs().value(PrefKeys::printerNetHost).toString(), QStringLiteral("127.0.0.1"));
        QCOMPARE(rig.prefs().value(PrefKeys::printerNetPort).toInt(), fake.port());
        QCOMPARE(rig.prefs().value(PrefKeys::printerKind).toString(), QStringLiteral("net"));
        // The probe opened and closed a connection without a byte.
        QTRY_COMPARE(fake.finished, 1);
        QCOMPARE(fake.jobs.first(), QByteArray());

        // A job longer than one chunk arrives whole and in order, decoded back into its lines.
        RLines lines = sample();
        for (int i = 0; i < 30; ++i)
            lines << RLine::pair(QStringLiteral("Tovar %1").arg(i), QStringLiteral("%1 000").arg(i));
        const QByteArray job = EscPos::build(lines, 58);
        QVERIFY(job.size() > PrinterService::chunkSize * 3);
        QVERIFY(awaitTask(rig.printer->printLines(lines, 58)));
        QTRY_COMPARE(fake.finished, 2);
        QCOMPARE(fake.jobs[1], job);
        QCOMPARE(printed(FakeNetPrinter::lines(fake.jobs[1])), printed(EscPos::plain(lines, 58).split(u'\n')));
        QVERIFY(FakeNetPrinter::lines(fake.jobs[1]).contains(QStringLiteral("Рахмат!")));

        // After a restart the network printer is still the one in use.
        rig.make();
        QCOMPARE(rig.printer->kind(), QStringLiteral("net"));
        QVERIFY(rig.printer->isConnected());
        QVERIFY(awaitTask(rig.printer->openDrawer()));
        QTRY_COMPARE(fake.finished, 3);
        QCOMPARE(fake.jobs[2], PrinterService::drawerPulse);
    }

    void unreachablePrinterIsAPrinterError_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::newRow("refused") << false;
        QTest::newRow("silent") << true;
    }

    void unreachablePrinterIsAPrinterError()
    {
        QFETCH(bool, silent);
        std::unique_ptr<SilentHost> quiet;
        int port = 0;
        if (silent) {
            quiet = std::make_unique<SilentHost>();
            port = quiet->port;
        } else {
            port = closedPort();
        }
        Rig rig;
        // Choosing it fails and changes nothing.
        QVERIFY(!awaitTask(rig.printer->useNetwork(QStringLiteral("127.0.0.1"), port)));
        QVERIFY(!rig.printer->lastErrorText().isEmpty());
        QCOMPARE(rig.printer->kind(), QStringLiteral("bt"));
        QVERIFY(!rig.printer->isConnected());
        QVERIFY(!rig.prefs().value(PrefKeys::printerNetHost).isValid());
        if (silent)
            QVERIFY2(rig.printer->lastErrorText().contains(QStringLiteral("did not answer")), qPrintable(rig.printer->lastErrorText()));

        // A chosen printer that went away: the job fails with the printer's error, the choice stays.
        rig.prefs().setValue(PrefKeys::printerNetHost, QStringLiteral("127.0.0.1"));
        rig.prefs().setValue(PrefKeys::printerNetPort, port);
        rig.prefs().setValue(PrefKeys::printerKind, QStringLiteral("net"));
        rig.make();
        QVERIFY(rig.printer->isConnected());
        bool threw = false;
        try {
            awaitTask(rig.printer->printLines(sample(), 58));
        } catch (const std::exception &) {
            threw = true;
        }
        QVERIFY(threw);
        QVERIFY(!rig.printer->lastErrorText().isEmpty());
        QVERIFY(rig.printer->isConnected());
    }

    void forgettingTheNetworkPrinterBringsBackBluetooth()
    {
        FakeNetPrinter fake;
        Rig rig;
        rig.prefs().setValue(PrefKeys::printerBtId, QStringLiteral("66:55:44:33:22:11"));
        rig.prefs().setValue(PrefKeys::printerBtName, QStringLiteral("MPT-II"));
        rig.make();
        QVERIFY(awaitTask(rig.printer->useNetwork(QStringLiteral("127.0.0.1"), fake.port())));
        // The Bluetooth printer is not reconnected while another one prints.
        awaitTask(rig.printer->reconnect());
        QVERIFY(rig.central.connectCalls.isEmpty());
        awaitTask(rig.printer->disconnect());
        QCOMPARE(rig.printer->kind(), QStringLiteral("bt"));
        QVERIFY(!rig.prefs().value(PrefKeys::printerNetHost).isValid());
        QCOMPARE(rig.prefs().value(PrefKeys::printerBtId).toString(), QStringLiteral("66:55:44:33:22:11"));
        QCOMPARE(rig.printer->name(), QStringLiteral("MPT-II"));
    }

    void usbPrinterWritesToItsDeviceNode()
    {
        QTemporaryDir dir;
        // A file stands in for the kernel's printer node.
        const QString node = dir.filePath(QStringLiteral("lp0"));
        QFile file(node);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QCOMPARE(UsbPrinter::devices(dir.path()), QStringList{node});

        Rig rig;
        QVERIFY(!awaitTask(rig.printer->useUsb(dir.filePath(QStringLiteral("lp9")))));
        QVERIFY(!rig.printer->lastErrorText().isEmpty());
        QVERIFY(!awaitTask(rig.printer->useUsb(dir.path())));
        QCOMPARE(rig.printer->kind(), QStringLiteral("bt"));

        QVERIFY(awaitTask(rig.printer->useUsb(node)));
        QCOMPARE(rig.printer->kind(), QStringLiteral("usb"));
        QCOMPARE(rig.printer->name(), node);
        QVERIFY(awaitTask(rig.printer->openDrawer()));
        QVERIFY(awaitTask(rig.printer->printLines(sample(), 80)));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), PrinterService::drawerPulse + EscPos::build(sample(), 80));
        file.close();

        // The node went away: the job fails with its text, the printer stays chosen.
        QVERIFY(QFile::remove(node));
        bool threw = false;
        try {
            awaitTask(rig.printer->printLines(sample(), 80));
        } catch (const std::exception &) {
            threw = true;
        }
        QVERIFY(threw);
        QVERIFY(!rig.printer->lastErrorText().isEmpty());
        QCOMPARE(rig.printer->kind(), QStringLiteral("usb"));
        QVERIFY(!QFile::exists(node));
    }

    // A device that takes its bytes slowly holds the job, not the UI thread: a pipe stands in
    // for the node, and its reader waits until the event loop has run during the job.
    void usbJobLeavesTheUiThreadFree()
    {
        QTemporaryDir dir;
        const QString node = dir.filePath(QStringLiteral("lp0"));
        QCOMPARE(::mkfifo(QFile::encodeName(node).constData(), 0600), 0);

        QSemaphore uiRan;
        bool uiBlocked = false;
        QByteArray received;
        std::thread reader([&] {
            // The choice opens and closes the node; the job opens it again once the UI has run.
            for (int open = 0; open < 2; ++open) {
                if (open == 1 && !uiRan.tryAcquire(1, 20000))
                    uiBlocked = true;
                QFile pipe(node);
                if (!pipe.open(QIODevice::ReadOnly))
                    return;
                received += pipe.readAll();
            }
        });

        Rig rig;
        QVERIFY(awaitTask(rig.printer->useUsb(node)));
        QTimer::singleShot(0, [&] { uiRan.release(); });
        QVERIFY(awaitTask(rig.printer->printLines(sample(), 58)));
        reader.join();
        QVERIFY2(!uiBlocked, "the job held the UI thread");
        QCOMPARE(received, EscPos::build(sample(), 58));
    }
};

QTEST_GUILESS_MAIN(TstNetPrinter)
#include "tst_netprinter.moc"
