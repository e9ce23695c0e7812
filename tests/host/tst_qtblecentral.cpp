#include "core/platform/PlatformError.h"
#include "core/printer/PrinterService.h"
#include "host/plugins/QtBleCentral.h"
#include "support/AwaitTask.h"
#include "support/TestPlatform.h"

#include <QBluetoothLocalDevice>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTest>

// The Bluetooth LE plug-in on a machine without a usable adapter: every step fails at once
// with a text, and the printer service stays usable.
class TstQtBleCentral : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        try {
            QtBleCentral::requireAdapter();
            QSKIP("this machine has a Bluetooth adapter");
        } catch (const PlatformError &) {
        }
    }

    void remoteIds_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("valid");
        QTest::addRow("address") << "66:55:44:33:22:11" << true;
        QTest::addRow("system uuid") << "0f9e3c4a-8d2b-4c51-9a7e-3b2d1c0e5f6a" << true;
        QTest::addRow("rubbish") << "not a device" << false;
        QTest::addRow("empty") << "" << false;
    }

    void remoteIds()
    {
        QFETCH(QString, id);
        QFETCH(bool, valid);
        const QBluetoothDeviceInfo info = QtBleCentral::infoFromId(id, QStringLiteral("MPT-II"));
        QCOMPARE(info.isValid(), valid);
        if (!valid)
            return;
        QCOMPARE(QtBleCentral::idOf(info), id);
        QCOMPARE(info.name(), QStringLiteral("MPT-II"));
        QVERIFY(info.coreConfigurations() & QBluetoothDeviceInfo::LowEnergyCoreConfiguration);
        QtBleCentral central;
        // Never seen in this run: no name yet.
        QCOMPARE(central.deviceFromId(id), (BleCentral::Device{id, QString()}));
    }

    void everyStepFailsAtOnce()
    {
        QtBleCentral central;
        QElapsedTimer clock;
        clock.start();
        QVERIFY_THROWS_EXCEPTION(PlatformError, central.startScan(6000));
        central.stopScan();
        const BleCentral::Device device{QStringLiteral("66:55:44:33:22:11"), QStringLiteral("MPT-II")};
        QVERIFY_THROWS_EXCEPTION(PlatformError, awaitTask(central.connectDevice(device, 10000)));
        QVERIFY_THROWS_EXCEPTION(PlatformError, awaitTask(central.discoverServices(device.id)));
        QVERIFY_THROWS_EXCEPTION(PlatformError, awaitTask(central.write(device.id, {}, QByteArray("x"), true)));
        awaitTask(central.disconnectDevice(device.id));
        QVERIFY(clock.elapsed() < 3000);
    }

    void printerServiceOverThePlugin()
    {
        TestPlatform platform;
        QtBleCentral central;
        PrinterService printer(platform.prefs(), &central);
        QElapsedTimer clock;
        clock.start();
        awaitTask(printer.scan());
        QVERIFY(!printer.scanning());
        QVERIFY(printer.scanResults().isEmpty());
        QVERIFY(!printer.lastErrorText().isEmpty());
        QVERIFY(!awaitTask(printer.connect(BleCentral::Device{QStringLiteral("66:55:44:33:22:11"), QString()})));
        QVERIFY(!printer.lastErrorText().isEmpty());
        QVERIFY(!printer.isConnected());
        QVERIFY(!awaitTask(printer.printBytes(QByteArray(10, 'x'))));
        QVERIFY(clock.elapsed() < 3000);
    }
};

QTEST_GUILESS_MAIN(TstQtBleCentral)
#include "tst_qtblecentral.moc"
