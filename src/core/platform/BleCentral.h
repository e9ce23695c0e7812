#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

// A Bluetooth LE central, as the receipt printer needs it.
class BleCentral : public QObject {
    Q_OBJECT
public:
    struct Device {
        QString id;
        QString name;
    };

    using QObject::QObject;

    // Devices seen during the scan, without filters.
    virtual QCoro::Task<QList<Device>> scan(int milliseconds) = 0;
    // Connects and picks the first characteristic that can be written. Throws PlatformError
    // on failure or time-out.
    virtual QCoro::Task<> connectTo(QString id, int timeoutMs) = 0;
    virtual void disconnectDevice() = 0;
    [[nodiscard]] virtual bool isConnected() const = 0;
    // Whether the chosen characteristic accepts writes without response.
    [[nodiscard]] virtual bool canWriteWithoutResponse() const = 0;
    // Throws PlatformError when the write fails.
    virtual QCoro::Task<> write(QByteArray chunk, bool withResponse) = 0;

Q_SIGNALS:
    void disconnected();
};
