#pragma once

#include "core/platform/BleCentral.h"

#include <QBluetoothDeviceInfo>
#include <QHash>
#include <QPointer>

class QBluetoothDeviceDiscoveryAgent;
class QLowEnergyController;
class QLowEnergyService;

// Bluetooth LE over QtBluetooth. Without an adapter (or with it switched off) every operation
// fails at once with a readable text; nothing waits for hardware that is not there.
class QtBleCentral : public BleCentral {
    Q_OBJECT
public:
    explicit QtBleCentral(QObject *parent = nullptr);
    ~QtBleCentral() override;

    void startScan(int timeoutMs) override;
    void stopScan() override;
    [[nodiscard]] Device deviceFromId(const QString &id) const override;
    QCoro::Task<Device> connectDevice(Device device, int timeoutMs) override;
    QCoro::Task<QList<Service>> discoverServices(QString deviceId) override;
    QCoro::Task<> write(QString deviceId, Characteristic characteristic, QByteArray data, bool withoutResponse) override;
    QCoro::Task<> disconnectDevice(QString deviceId) override;

    // The remote id text of a device: its address, or its system UUID where the platform hides
    // addresses (macOS).
    [[nodiscard]] static QString idOf(const QBluetoothDeviceInfo &info);
    // A device info for a remote id text; invalid when the text is neither form.
    [[nodiscard]] static QBluetoothDeviceInfo infoFromId(const QString &id, const QString &name);
    // Throws PlatformError unless a local adapter is present and powered.
    static void requireAdapter();

private:
    struct Link {
        QPointer<QLowEnergyController> controller;
        QList<QPointer<QLowEnergyService>> services;
        // The last failure the services reported; writes without response learn of it only so.
        QString serviceError;
    };

    void onDiscovered(const QBluetoothDeviceInfo &info);
    // Forgets the link to a device at once, without waiting for the platform.
    void dropLink(const QString &id);
    [[nodiscard]] Link &liveLink(const QString &id);

    QBluetoothDeviceDiscoveryAgent *agent_ = nullptr;
    QList<ScanResult> seen_;
    // Every device seen in this run, so that a connect can use what the scan learnt.
    QHash<QString, QBluetoothDeviceInfo> known_;
    QHash<QString, Link> links_;
};
