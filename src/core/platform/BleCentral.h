#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

// A Bluetooth LE central, as the receipt printer needs it. Devices are known by their remote id
// text (an address on Linux and Windows, a system UUID on macOS). Every failure is thrown as
// PlatformError with the platform's own text.
class BleCentral : public QObject {
    Q_OBJECT
public:
    struct Device {
        QString id;
        // As advertised; may be "".
        QString name;
        friend bool operator==(const Device &, const Device &) = default;
    };
    struct ScanResult {
        Device device;
        // Signal strength in dBm.
        int rssi = 0;
        friend bool operator==(const ScanResult &, const ScanResult &) = default;
    };
    struct Characteristic {
        QString serviceUuid;
        QString uuid;
        bool write = false;
        bool writeWithoutResponse = false;
        [[nodiscard]] bool writable() const { return write || writeWithoutResponse; }
        friend bool operator==(const Characteristic &, const Characteristic &) = default;
    };
    struct Service {
        QString uuid;
        QList<Characteristic> characteristics;
    };

    using QObject::QObject;

    // Starts a scan without any filter that the platform ends by itself after `timeoutMs`.
    // The results arrive through `scanResultsChanged`, later failures through `scanFailed`.
    // Throws when the scan cannot start (no adapter, adapter off).
    virtual void startScan(int timeoutMs) = 0;
    // Ends a running scan; does nothing when none runs.
    virtual void stopScan() = 0;

    // A device object for a remote id that may not have been seen in this run; its name is
    // whatever the platform remembers, else "".
    [[nodiscard]] virtual Device deviceFromId(const QString &id) const = 0;

    // Connects without automatic reconnection and gives the device as the platform knows it
    // once connected. Throws on failure or when `timeoutMs` passes first.
    virtual QCoro::Task<Device> connectDevice(Device device, int timeoutMs) = 0;
    // The services of a connected device with their characteristics, in the platform's order.
    virtual QCoro::Task<QList<Service>> discoverServices(QString deviceId) = 0;
    // Completes when the platform has taken the data (without response) or the device has
    // acknowledged it (with response).
    virtual QCoro::Task<> write(QString deviceId, Characteristic characteristic, QByteArray data,
                                bool withoutResponse) = 0;
    virtual QCoro::Task<> disconnectDevice(QString deviceId) = 0;

Q_SIGNALS:
    // Every device seen so far by the running scan, each time the list changes.
    void scanResultsChanged(const QList<BleCentral::ScanResult> &results);
    void scanFailed(const QString &message);
};

Q_DECLARE_METATYPE(BleCentral::ScanResult)
