#pragma once

#include "core/platform/BleCentral.h"
#include "core/platform/PlatformError.h"

#include <QElapsedTimer>
#include <QHash>
#include <QStringList>
#include <optional>

// Stands in for Bluetooth LE, which this machine lacks: devices list the services a test gives
// them, every write is recorded with the moment it came, and failures come when a test asks.
class FakeBleCentral : public BleCentral {
public:
    struct Write {
        QString deviceId;
        QString characteristic;
        QByteArray data;
        bool withoutResponse = false;
        // Since the fake was made.
        qint64 atNs = 0;
    };

    FakeBleCentral() { clock.start(); }

    // A characteristic of the printer's usual shape.
    static Characteristic characteristic(const QString &uuid, bool write, bool withoutResponse)
    {
        return Characteristic{QStringLiteral("svc-") + uuid, uuid, write, withoutResponse};
    }
    // A device with one service holding these characteristics.
    void addDevice(const QString &id, const QList<Characteristic> &characteristics)
    {
        Service service;
        service.uuid = QStringLiteral("svc-") + id;
        for (Characteristic c : characteristics) {
            c.serviceUuid = service.uuid;
            service.characteristics << c;
        }
        devices.insert(id, {service});
    }

    void startScan(int timeoutMs) override
    {
        scanTimeouts << timeoutMs;
        if (scanStartFailure)
            throw PlatformError(*scanStartFailure);
        scanning = true;
    }
    void stopScan() override
    {
        scanning = false;
        ++stops;
    }
    [[nodiscard]] Device deviceFromId(const QString &id) const override { return Device{id, knownNames.value(id)}; }

    QCoro::Task<Device> connectDevice(Device device, int timeoutMs) override
    {
        connectCalls << device;
        connectTimeouts << timeoutMs;
        if (connectFailure)
            throw PlatformError(*connectFailure);
        if (!devices.contains(device.id))
            throw PlatformError(QStringLiteral("Device not found"));
        linked << device.id;
        if (device.name.isEmpty())
            device.name = nameOnConnect.value(device.id);
        co_return device;
    }
    QCoro::Task<QList<Service>> discoverServices(QString deviceId) override
    {
        if (!linked.contains(deviceId))
            throw PlatformError(QStringLiteral("Device is not connected"));
        co_return devices.value(deviceId);
    }
    QCoro::Task<> write(QString deviceId, Characteristic c, QByteArray data, bool withoutResponse) override
    {
        const bool fail = failWriteAt == writes.size();
        writes << Write{deviceId, c.uuid, data, withoutResponse, clock.nsecsElapsed()};
        if (fail)
            throw PlatformError(writeFailure);
        co_return;
    }
    QCoro::Task<> disconnectDevice(QString deviceId) override
    {
        disconnects << deviceId;
        linked.removeAll(deviceId);
        if (disconnectFailure)
            throw PlatformError(*disconnectFailure);
        co_return;
    }

    void showResults(const QList<ScanResult> &results) { Q_EMIT scanResultsChanged(results); }
    void failScan(const QString &message) { Q_EMIT scanFailed(message); }

    [[nodiscard]] QByteArray written() const
    {
        QByteArray all;
        for (const Write &w : writes)
            all += w.data;
        return all;
    }

    QHash<QString, QList<Service>> devices;
    // What deviceFromId finds, and what a connect learns when the device came without a name.
    QHash<QString, QString> knownNames;
    QHash<QString, QString> nameOnConnect;
    std::optional<QString> scanStartFailure;
    std::optional<QString> connectFailure;
    std::optional<QString> disconnectFailure;
    // The index of the write that fails; -1 for none.
    int failWriteAt = -1;
    QString writeFailure = QStringLiteral("GATT write failed");

    QList<Write> writes;
    QList<Device> connectCalls;
    QList<int> connectTimeouts;
    QList<int> scanTimeouts;
    QStringList linked;
    QStringList disconnects;
    bool scanning = false;
    int stops = 0;
    QElapsedTimer clock;
};
