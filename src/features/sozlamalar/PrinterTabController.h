#pragma once

#include "SettingsBase.h"

#include <QStringList>
#include <QVariantList>

// The printer tab: which printer gets the documents (Bluetooth LE, network, USB or a queue of
// the system's print service), the test
// page, the drawer, the receipt width, header and footer.
class PrinterTabController : public SettingsBase {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool connected READ connected NOTIFY changed)
    // The status pill's text.
    Q_PROPERTY(QString status READ status NOTIFY changed)
    // "bt", "net", "usb" or "system".
    Q_PROPERTY(QString kind READ kind NOTIFY changed)
    Q_PROPERTY(QString kindLabel READ kindLabel NOTIFY changed)
    Q_PROPERTY(int receiptWidth READ receiptWidth NOTIFY changed)
    Q_PROPERTY(bool autoPrint READ autoPrint NOTIFY changed)
    Q_PROPERTY(QString receiptHeader READ receiptHeader NOTIFY changed)
    Q_PROPERTY(QString receiptFooter READ receiptFooter NOTIFY changed)
    Q_PROPERTY(QString headerHint READ headerHint NOTIFY changed)
    Q_PROPERTY(QString netHost READ netHost NOTIFY changed)
    Q_PROPERTY(QString netPort READ netPort NOTIFY changed)
    Q_PROPERTY(QStringList usbDevices READ usbDevices NOTIFY devicesChanged)
    Q_PROPERTY(QStringList systemQueues READ systemQueues NOTIFY devicesChanged)

public:
    using SettingsBase::SettingsBase;

    [[nodiscard]] bool connected() const { return printer() && printer()->isConnected(); }
    [[nodiscard]] QString status() const;
    [[nodiscard]] QString kind() const { return printer() ? printer()->kind() : QStringLiteral("bt"); }
    [[nodiscard]] QString kindLabel() const;
    [[nodiscard]] int receiptWidth() const { return settings() ? settings()->receiptWidth() : 58; }
    [[nodiscard]] bool autoPrint() const { return settings() && settings()->autoPrint(); }
    [[nodiscard]] QString receiptHeader() const { return settings() ? settings()->receiptHeader() : QString(); }
    [[nodiscard]] QString receiptFooter() const { return settings() ? settings()->receiptFooter() : QString(); }
    [[nodiscard]] QString headerHint() const { return auth() ? auth()->companyName() : QString(); }
    [[nodiscard]] QString netHost() const { return printer() ? printer()->netHost() : QString(); }
    [[nodiscard]] QString netPort() const;
    [[nodiscard]] QStringList usbDevices() const { return devices_; }
    [[nodiscard]] QStringList systemQueues() const { return queues_; }

    Q_INVOKABLE void scan();
    Q_INVOKABLE void connectBluetooth(const QString &id);
    Q_INVOKABLE void forget();
    // A port that is not a number from 1 to 65535 warns and nothing is tried.
    Q_INVOKABLE void useNetwork(const QString &host, const QString &port);
    QCoro::Task<bool> useNetworkAsync(QString host, QString port);
    // USB device nodes at once, the print service's queues when it answers.
    Q_INVOKABLE void refreshDevices();
    QCoro::Task<> refreshQueues();
    Q_INVOKABLE void useUsb(const QString &path);
    QCoro::Task<bool> useUsbAsync(QString path);
    Q_INVOKABLE void useSystem(const QString &name);
    QCoro::Task<bool> useSystemAsync(QString name);
    Q_INVOKABLE void openDrawer();
    QCoro::Task<bool> openDrawerAsync();
    Q_INVOKABLE void chooseWidth(int width);
    Q_INVOKABLE void submitHeader(const QString &text);
    Q_INVOKABLE void submitFooter(const QString &text);

Q_SIGNALS:
    void changed();
    void devicesChanged();

protected:
    void servicesNotified() override { Q_EMIT changed(); }

private:
    // The toast after choosing a network, USB or system printer.
    void reportUse(bool used, const PrinterService &p);

    QStringList devices_;
    QStringList queues_;
};
