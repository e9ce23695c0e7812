#include "core/platform/PlatformError.h"
#include "core/platform/PreferencesStore.h"
#include "core/printer/EscPos.h"
#include "core/printer/PrinterService.h"
#include "core/storage/PrefKeys.h"
#include "support/AwaitTask.h"
#include "support/FakeBleCentral.h"
#include "support/TestPlatform.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

namespace {

using Device = BleCentral::Device;
using ScanResult = BleCentral::ScanResult;

const QString printerId = QStringLiteral("66:55:44:33:22:11");
const QString printerName = QStringLiteral("MPT-II");

QByteArray bytes(qsizetype n)
{
    QByteArray out(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i)
        out[i] = char(i % 251);
    return out;
}

// A temporary preferences file, a fake central and the service over both; the central is made
// first so that it outlives the service.
struct Rig {
    TestPlatform platform;
    FakeBleCentral central;
    std::unique_ptr<PrinterService> printer;

    Rig() { make(); }
    void make() { printer = std::make_unique<PrinterService>(platform.prefs(), &central); }
    [[nodiscard]] PreferencesStore &prefs() const { return platform.prefs(); }

    // Connects a printer whose one characteristic has the given properties.
    void connectPrinter(bool write, bool withoutResponse)
    {
        central.addDevice(printerId, {FakeBleCentral::characteristic(QStringLiteral("ff02"), write, withoutResponse)});
        QVERIFY(awaitTask(printer->connect(Device{printerId, printerName})));
        QVERIFY(printer->isConnected());
    }
};

} // namespace

class TstPrinterService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void startsFromTheSavedKeys()
    {
        Rig rig;
        rig.prefs().setValue(PrefKeys::printerBtId, printerId);
        rig.prefs().setValue(PrefKeys::printerBtName, printerName);
        rig.prefs().setValue(PrefKeys::printerUsbVid, 1208);
        rig.prefs().setValue(PrefKeys::printerUsbPid, 514);
        rig.prefs().setValue(PrefKeys::printerWinName, QStringLiteral("POS-80"));
        rig.make();
        QCOMPARE(rig.printer->savedId(), std::optional<QString>(printerId));
        QCOMPARE(rig.printer->savedName(), printerName);
        QCOMPARE(rig.printer->name(), printerName);
        QVERIFY(!rig.printer->isConnected());
        QCOMPARE(rig.printer->usbPrinter().vendorId(), std::optional<int>(1208));
        QCOMPARE(rig.printer->usbPrinter().productId(), std::optional<int>(514));
        QCOMPARE(rig.printer->winPrinter().name(), QStringLiteral("POS-80"));
        // Nothing is sent anywhere by merely starting.
        QVERIFY(rig.central.connectCalls.isEmpty());

        Rig empty;
        QCOMPARE(empty.printer->savedId(), std::nullopt);
        QCOMPARE(empty.printer->name(), QString());
        QCOMPARE(empty.printer->usbPrinter().vendorId(), std::nullopt);
        QCOMPARE(empty.printer->winPrinter().name(), QString());
    }

    void connectPicksTheFirstWritableCharacteristic()
    {
        Rig rig;
        BleCentral::Service info{QStringLiteral("180a"), {{QStringLiteral("180a"), QStringLiteral("2a29"), false, false}}};
        BleCentral::Service data{QStringLiteral("18f0"),
                                 {{QStringLiteral("18f0"), QStringLiteral("2af1"), false, false},
                                  {QStringLiteral("18f0"), QStringLiteral("2af2"), true, false},
                                  {QStringLiteral("18f0"), QStringLiteral("2af3"), true, true}}};
        rig.central.devices.insert(printerId, {info, data});
        QSignalSpy changed(rig.printer.get(), &PrinterService::changed);

        QVERIFY(awaitTask(rig.printer->connect(Device{printerId, printerName})));
        QCOMPARE(rig.central.connectTimeouts, QList<int>{10000});
        QVERIFY(rig.printer->isConnected());
        QCOMPARE(rig.printer->writeCharacteristic()->uuid, QStringLiteral("2af2"));
        QCOMPARE(rig.printer->name(), printerName);
        QCOMPARE(rig.prefs().value(PrefKeys::printerBtId).toString(), printerId);
        QCOMPARE(rig.prefs().value(PrefKeys::printerBtName).toString(), printerName);
        QCOMPARE(rig.printer->lastError(), std::nullopt);
        QCOMPARE(changed.count(), 1);
    }

    void connectFailuresLeaveTheStateAsItWas_data()
    {
        QTest::addColumn<bool>("writable");
        QTest::addColumn<QString>("platformFailure");
        QTest::addColumn<QString>("error");
        QTest::addRow("no writable characteristic")
            << false << QString() << QStringLiteral("Exception: Printerda yozish xarakteristikasi topilmadi");
        QTest::addRow("platform failure") << true << QStringLiteral("Connection timed out")
                                          << QStringLiteral("Connection timed out");
    }

    void connectFailuresLeaveTheStateAsItWas()
    {
        QFETCH(bool, writable);
        QFETCH(QString, platformFailure);
        QFETCH(QString, error);
        Rig rig;
        rig.connectPrinter(true, false);
        const QString otherId = QStringLiteral("00:11:22:33:44:55");
        rig.central.addDevice(otherId, {FakeBleCentral::characteristic(QStringLiteral("2a00"), false, false),
                                        FakeBleCentral::characteristic(QStringLiteral("2a01"), writable, false)});
        if (!platformFailure.isEmpty())
            rig.central.connectFailure = platformFailure;

        QVERIFY(!awaitTask(rig.printer->connect(Device{otherId, QStringLiteral("Other")})));
        QCOMPARE(rig.printer->lastErrorText(), error);
        // The printer in use stays connected and saved.
        QVERIFY(rig.printer->isConnected());
        QCOMPARE(rig.printer->device()->id, printerId);
        QCOMPARE(rig.printer->name(), printerName);
        QCOMPARE(rig.prefs().value(PrefKeys::printerBtId).toString(), printerId);
        QCOMPARE(rig.prefs().value(PrefKeys::printerBtName).toString(), printerName);
        // A link opened for nothing is closed again; the one in use is not touched.
        QVERIFY(!rig.central.linked.contains(otherId));
        QVERIFY(!rig.central.disconnects.contains(printerId));
    }

    void chunks_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QList<int>>("chunks");
        QTest::addRow("empty") << 0 << QList<int>{};
        QTest::addRow("one byte") << 1 << QList<int>{1};
        QTest::addRow("exactly one chunk") << 180 << QList<int>{180};
        QTest::addRow("one more") << 181 << QList<int>{180, 1};
        QTest::addRow("1500") << 1500 << QList<int>{180, 180, 180, 180, 180, 180, 180, 180, 60};
    }

    void chunks()
    {
        QFETCH(int, size);
        QFETCH(QList<int>, chunks);
        Rig rig;
        rig.connectPrinter(true, false);
        const QByteArray data = bytes(size);
        QVERIFY(awaitTask(rig.printer->printBytes(data)));
        QList<int> sizes;
        for (const auto &w : rig.central.writes) {
            sizes << int(w.data.size());
            QCOMPARE(w.deviceId, printerId);
            QCOMPARE(w.characteristic, QStringLiteral("ff02"));
        }
        QCOMPARE(sizes, chunks);
        QCOMPARE(rig.central.written(), data);
    }

    void withResponseSendsWithoutPauses()
    {
        Rig rig;
        rig.connectPrinter(true, false);
        auto task = rig.printer->printBytes(bytes(1500));
        // Every write finished at once and nothing waited for a timer: all nine are out before
        // the event loop ran even once.
        QCOMPARE(rig.central.writes.size(), 9);
        for (const auto &w : rig.central.writes)
            QVERIFY(!w.withoutResponse);
        QVERIFY(awaitTask(std::move(task)));
    }

    void withoutResponsePausesAfterEveryChunk()
    {
        Rig rig;
        // Both properties: without response wins.
        rig.connectPrinter(true, true);
        QElapsedTimer clock;
        clock.start();
        const qint64 startNs = rig.central.clock.nsecsElapsed();
        auto task = rig.printer->printBytes(bytes(400));
        QCOMPARE(rig.central.writes.size(), 1);
        QVERIFY(awaitTask(std::move(task)));
        const qint64 tookNs = clock.nsecsElapsed();

        const auto &writes = rig.central.writes;
        QCOMPARE(writes.size(), 3);
        qint64 previous = startNs;
        for (qsizetype i = 0; i < writes.size(); ++i) {
            QVERIFY(writes[i].withoutResponse);
            if (i > 0)
                QVERIFY2(writes[i].atNs - previous >= 20'000'000, qPrintable(QString::number(writes[i].atNs - previous)));
            previous = writes[i].atNs;
        }
        // The last chunk is followed by its pause too.
        QVERIFY(tookNs >= 3 * 20'000'000);
    }

    void writeFailureDropsTheConnectionButKeepsThePrinter()
    {
        Rig rig;
        rig.connectPrinter(true, false);
        rig.central.failWriteAt = 1;
        QSignalSpy changed(rig.printer.get(), &PrinterService::changed);
        try {
            awaitTask(rig.printer->printBytes(bytes(500)));
            QFAIL("the write failure must reach the caller");
        } catch (const PlatformError &e) {
            QCOMPARE(e.message(), QStringLiteral("GATT write failed"));
        }
        QCOMPARE(rig.central.writes.size(), 2);
        QVERIFY(!rig.printer->isConnected());
        QCOMPARE(rig.printer->device(), std::nullopt);
        QCOMPARE(rig.printer->writeCharacteristic(), std::nullopt);
        QCOMPARE(rig.printer->lastErrorText(), QStringLiteral("GATT write failed"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(rig.printer->name(), printerName);
        QCOMPARE(rig.prefs().value(PrefKeys::printerBtId).toString(), printerId);
        QCOMPARE(rig.prefs().value(PrefKeys::printerBtName).toString(), printerName);
        // Not connected now: the next job is refused without a write.
        QVERIFY(!awaitTask(rig.printer->printBytes(bytes(10))));
        QCOMPARE(rig.central.writes.size(), 2);
    }

    void printLinesSendsTheEncodedJob()
    {
        Rig rig;
        const RLines lines{RLine::textLine(QStringLiteral("Sinov"), QStringLiteral("C"), true), RLine::cutLine()};
        QVERIFY(!awaitTask(rig.printer->printLines(lines, 58)));
        QVERIFY(rig.central.writes.isEmpty());
        rig.connectPrinter(true, false);
        QVERIFY(awaitTask(rig.printer->printLines(lines, 80)));
        QCOMPARE(rig.central.written(), EscPos::build(lines, 80));
    }

    void disconnectForgetsThePrinter_data()
    {
        QTest::addColumn<bool>("platformFails");
        QTest::addRow("clean") << false;
        QTest::addRow("platform failure ignored") << true;
    }

    void disconnectForgetsThePrinter()
    {
        QFETCH(bool, platformFails);
        Rig rig;
        rig.connectPrinter(true, false);
        if (platformFails)
            rig.central.disconnectFailure = QStringLiteral("Device busy");
        QSignalSpy changed(rig.printer.get(), &PrinterService::changed);
        awaitTask(rig.printer->disconnect());
        QCOMPARE(rig.central.disconnects, QStringList{printerId});
        QVERIFY(!rig.printer->isConnected());
        QVERIFY(!rig.printer->hasSavedPrinter());
        QCOMPARE(rig.printer->name(), QString());
        QCOMPARE(rig.printer->savedName(), QString());
        QVERIFY(!rig.prefs().contains(PrefKeys::printerBtId));
        QVERIFY(!rig.prefs().contains(PrefKeys::printerBtName));
        QCOMPARE(changed.count(), 1);

        // Without a connection it only forgets the saved one.
        rig.prefs().setValue(PrefKeys::printerBtId, printerId);
        rig.make();
        awaitTask(rig.printer->disconnect());
        QCOMPARE(rig.central.disconnects.size(), 1);
        QVERIFY(!rig.prefs().contains(PrefKeys::printerBtId));
    }

    void reconnect_data()
    {
        QTest::addColumn<QString>("savedId");
        QTest::addColumn<QString>("platformName");
        QTest::addColumn<QString>("name");
        QTest::addRow("no saved printer") << QString() << QString() << QString();
        QTest::addRow("saved, name unknown to the platform") << printerId << QString() << printerName;
        QTest::addRow("saved, platform knows a name") << printerId << QStringLiteral("MPT-III") << QStringLiteral("MPT-III");
    }

    void reconnect()
    {
        QFETCH(QString, savedId);
        QFETCH(QString, platformName);
        QFETCH(QString, name);
        Rig rig;
        rig.central.addDevice(printerId, {FakeBleCentral::characteristic(QStringLiteral("ff02"), true, false)});
        if (!platformName.isEmpty())
            rig.central.knownNames.insert(printerId, platformName);
        if (!savedId.isEmpty()) {
            rig.prefs().setValue(PrefKeys::printerBtId, savedId);
            rig.prefs().setValue(PrefKeys::printerBtName, printerName);
            rig.make();
        }
        awaitTask(rig.printer->reconnect());
        if (savedId.isEmpty()) {
            QVERIFY(rig.central.connectCalls.isEmpty());
            QVERIFY(!rig.printer->isConnected());
            QCOMPARE(rig.printer->lastError(), std::nullopt);
            return;
        }
        QCOMPARE(rig.central.connectCalls.size(), 1);
        QCOMPARE(rig.central.connectCalls[0].id, savedId);
        QVERIFY(rig.printer->isConnected());
        QCOMPARE(rig.printer->name(), name);
        QCOMPARE(rig.prefs().value(PrefKeys::printerBtName).toString(), name);
    }

    void reconnectToAnAbsentPrinterKeepsItSaved()
    {
        Rig rig;
        rig.prefs().setValue(PrefKeys::printerBtId, printerId);
        rig.prefs().setValue(PrefKeys::printerBtName, printerName);
        rig.make();
        rig.central.connectFailure = QStringLiteral("Timed out after 10s");
        awaitTask(rig.printer->reconnect());
        QVERIFY(!rig.printer->isConnected());
        QVERIFY(rig.printer->hasSavedPrinter());
        QCOMPARE(rig.printer->name(), printerName);
        QCOMPARE(rig.printer->lastErrorText(), QStringLiteral("Timed out after 10s"));
    }

    void scanKeepsNamedDevicesOnly()
    {
        Rig rig;
        QSignalSpy changed(rig.printer.get(), &PrinterService::changed);
        auto task = rig.printer->scan();
        QVERIFY(rig.printer->scanning());
        QCOMPARE(rig.central.scanTimeouts, QList<int>{6000});
        QVERIFY(rig.central.scanning);

        const ScanResult a{Device{QStringLiteral("a"), QStringLiteral("Printer A")}, -60};
        const ScanResult nameless{Device{QStringLiteral("b"), QString()}, -40};
        const ScanResult c{Device{QStringLiteral("c"), QStringLiteral("Printer C")}, -75};
        rig.central.showResults({a, nameless});
        QCOMPARE(rig.printer->scanResults(), QList<ScanResult>{a});
        rig.central.showResults({a, nameless, c});
        QCOMPARE(rig.printer->scanResults(), (QList<ScanResult>{a, c}));
        const QVariantList shown = rig.printer->scanResultList();
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[1].toMap().value(QStringLiteral("name")).toString(), QStringLiteral("Printer C"));
        QCOMPARE(shown[1].toMap().value(QStringLiteral("id")).toString(), QStringLiteral("c"));
        QCOMPARE(shown[1].toMap().value(QStringLiteral("rssi")).toInt(), -75);

        QElapsedTimer clock;
        clock.start();
        awaitTask(std::move(task));
        // The scan runs its full period (less what passed before the clock started).
        QVERIFY(clock.elapsed() >= 5500);
        QVERIFY(!rig.printer->scanning());
        QVERIFY(!rig.central.scanning);
        QCOMPARE(rig.central.stops, 1);
        QCOMPARE(rig.printer->lastError(), std::nullopt);
        QCOMPARE(rig.printer->scanResults().size(), 2);
        // Start, two updates, end.
        QCOMPARE(changed.count(), 4);
        // Results from after the scan no longer count.
        rig.central.showResults({a});
        QCOMPARE(rig.printer->scanResults().size(), 2);
    }

    void scanFailures_data()
    {
        QTest::addColumn<bool>("atStart");
        QTest::addRow("cannot start") << true;
        QTest::addRow("fails while scanning") << false;
    }

    void scanFailures()
    {
        QFETCH(bool, atStart);
        Rig rig;
        const ScanResult a{Device{QStringLiteral("a"), QStringLiteral("Printer A")}, -60};
        QElapsedTimer clock;
        clock.start();
        if (atStart) {
            rig.central.scanStartFailure = QStringLiteral("No Bluetooth adapter found");
            awaitTask(rig.printer->scan());
            QVERIFY(rig.printer->scanResults().isEmpty());
            QCOMPARE(rig.printer->lastErrorText(), QStringLiteral("No Bluetooth adapter found"));
        } else {
            auto task = rig.printer->scan();
            rig.central.showResults({a});
            rig.central.failScan(QStringLiteral("Adapter was switched off"));
            awaitTask(std::move(task));
            // The results stay as they were when it failed.
            QCOMPARE(rig.printer->scanResults(), QList<ScanResult>{a});
            QCOMPARE(rig.printer->lastErrorText(), QStringLiteral("Adapter was switched off"));
        }
        QVERIFY(!rig.printer->scanning());
        // A failed scan has nothing left to wait for.
        QVERIFY(clock.elapsed() < 3000);

        // The next scan starts clean.
        rig.central.scanStartFailure.reset();
        auto again = rig.printer->scan();
        QCOMPARE(rig.printer->lastError(), std::nullopt);
        QVERIFY(rig.printer->scanResults().isEmpty());
        rig.central.failScan(QStringLiteral("stop"));
        awaitTask(std::move(again));
    }

    void withoutBluetoothEverythingFailsCleanly()
    {
        TestPlatform platform;
        platform.prefs().setValue(PrefKeys::printerBtId, printerId);
        PrinterService printer(platform.prefs(), nullptr);
        awaitTask(printer.scan());
        QVERIFY(!printer.scanning());
        QVERIFY(!printer.lastErrorText().isEmpty());
        QVERIFY(!awaitTask(printer.connect(Device{printerId, printerName})));
        awaitTask(printer.reconnect());
        QVERIFY(!awaitTask(printer.printBytes(bytes(10))));
        awaitTask(printer.disconnect());
        QVERIFY(!platform.prefs().contains(PrefKeys::printerBtId));
    }

    void requestsForQml()
    {
        Rig rig;
        rig.central.addDevice(printerId, {FakeBleCentral::characteristic(QStringLiteral("ff02"), true, false)});
        rig.central.knownNames.insert(printerId, printerName);
        QSignalSpy connected(rig.printer.get(), &PrinterService::connectFinished);
        QSignalSpy disconnected(rig.printer.get(), &PrinterService::disconnectFinished);
        rig.printer->requestConnect(printerId);
        QTRY_COMPARE(connected.count(), 1);
        QCOMPARE(connected[0][0].toBool(), true);
        QCOMPARE(connected[0][1].toString(), printerName);
        QVERIFY(rig.printer->property("isConnected").toBool());
        QCOMPARE(rig.printer->property("name").toString(), printerName);
        rig.printer->requestDisconnect();
        QTRY_COMPARE(disconnected.count(), 1);
        QVERIFY(!rig.printer->property("hasSavedPrinter").toBool());
    }
};

QTEST_GUILESS_MAIN(TstPrinterService)
#include "tst_printerservice.moc"
