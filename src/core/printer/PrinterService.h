#pragma once

#include "core/platform/BleCentral.h"
#include "core/printer/RLine.h"
#include "core/printer/UsbPrinter.h"
#include "core/printer/WinPrinter.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <optional>

class PreferencesStore;

// Owns the connection to the receipt printer: finds Bluetooth LE printers by a short scan,
// connects to one and picks the characteristic that takes data, remembers it in the
// preferences, reconnects to it at start, and sends print jobs in small chunks.
class PrinterService : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application root creates the one PrinterService")

    Q_PROPERTY(bool isConnected READ isConnected NOTIFY changed)
    // The connected printer's advertised name, else the saved printer's name.
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(bool scanning READ scanning NOTIFY changed)
    // Each as {"name", "id", "rssi"}; only devices that advertise a name.
    Q_PROPERTY(QVariantList scanResults READ scanResultList NOTIFY changed)
    Q_PROPERTY(QString savedName READ savedName NOTIFY changed)
    // A printer is remembered, even when it is not connected now.
    Q_PROPERTY(bool hasSavedPrinter READ hasSavedPrinter NOTIFY changed)
    // Empty when there is none.
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY changed)
    // The printer that gets every document: "bt", "net", "usb" or "system".
    Q_PROPERTY(QString kind READ kind NOTIFY changed)
    Q_PROPERTY(QString netHost READ netHost NOTIFY changed)
    Q_PROPERTY(int netPort READ netPort NOTIFY changed)
    Q_PROPERTY(QString usbPath READ usbPath NOTIFY changed)
    // The system print queue in use or saved; "" when none.
    Q_PROPERTY(QString systemName READ systemName NOTIFY changed)
    // A network or USB printer is being tried.
    Q_PROPERTY(bool trying READ trying NOTIFY changed)

public:
    using Device = BleCentral::Device;
    using ScanResult = BleCentral::ScanResult;
    using Characteristic = BleCentral::Characteristic;

    static constexpr std::chrono::milliseconds scanPeriod{6000};
    static constexpr int connectTimeoutMs = 10000;
    static constexpr qsizetype chunkSize = 180;
    // Printers that take data without response drop what comes faster than they print.
    static constexpr std::chrono::milliseconds chunkPause{20};
    // ESC p 0: a pulse on the drawer's pin 2, 50 ms on and 500 ms off.
    static inline const QByteArray drawerPulse = QByteArrayLiteral("\x1b\x70\x00\x19\xfa");
    static inline const QString noWriteCharacteristic =
        QStringLiteral("Printerda yozish xarakteristikasi topilmadi");

    // `central` may be null where the platform has no Bluetooth LE: every operation then fails
    // as without an adapter.
    PrinterService(PreferencesStore &prefs, BleCentral *central, QObject *parent = nullptr);
    ~PrinterService() override;

    // A 6 s scan without filters. Never fails: a failure is kept in `lastError`.
    QCoro::Task<> scan();
    // True when connected and a characteristic that takes data was found; the printer is then
    // saved. Never fails: false, with the failure in `lastError`, and the state as it was.
    QCoro::Task<bool> connect(Device device);
    // Connects to the saved printer, if any; failures are ignored (they stay in `lastError`).
    QCoro::Task<> reconnect();
    // Drops the connection and forgets the saved printer. Never fails.
    QCoro::Task<> disconnect();
    // False when no printer is connected. A failed write drops the connection (the printer
    // stays saved), is kept in `lastError` and is thrown on.
    QCoro::Task<bool> printBytes(QByteArray bytes);
    // printBytes of the ESC/POS job for these lines at the receipt width.
    QCoro::Task<bool> printLines(RLines lines, int width);
    // The drawer kick alone; false when no printer is in use.
    QCoro::Task<bool> openDrawer();

    // Makes the network printer at host and port the one in use when it answers; otherwise
    // false with the failure in `lastError` and the state as it was.
    QCoro::Task<bool> useNetwork(QString host, int port);
    // The same for a USB printer's device node.
    QCoro::Task<bool> useUsb(QString path);
    // The same for a queue of the system's print service.
    QCoro::Task<bool> useSystem(QString name);
    // The print service's queues to choose from; empty when it cannot be reached.
    QCoro::Task<QStringList> systemQueues();
    // The connect time-out of network printers; tests shorten it.
    void setNetConnectTimeout(int ms) { netConnectTimeout_ = ms; }

    // For QML: the same, started without waiting; the outcome shows in the properties.
    Q_INVOKABLE void requestScan();
    // A device of the last scan by its id (else a device made from the id).
    Q_INVOKABLE void requestConnect(const QString &id);
    Q_INVOKABLE void requestDisconnect();
    Q_INVOKABLE void requestReconnect();
    Q_INVOKABLE void requestUseNetwork(const QString &host, int port);
    Q_INVOKABLE void requestUseUsb(const QString &path);
    Q_INVOKABLE void requestUseSystem(const QString &name);
    // The printer device nodes to choose from.
    Q_INVOKABLE QStringList usbDevices() const;

    // Bluetooth: linked with a characteristic that takes data. Network and USB: chosen; whether
    // the printer answers shows at the next job.
    [[nodiscard]] bool isConnected() const;
    [[nodiscard]] QString kind() const { return kind_; }
    [[nodiscard]] QString netHost() const { return netHost_; }
    [[nodiscard]] int netPort() const { return netPort_; }
    [[nodiscard]] QString usbPath() const { return usb_.path(); }
    [[nodiscard]] QString systemName() const { return win_.name(); }
    [[nodiscard]] bool trying() const { return trying_; }
    [[nodiscard]] QString name() const;
    [[nodiscard]] bool scanning() const { return scanning_; }
    [[nodiscard]] const QList<ScanResult> &scanResults() const { return scanResults_; }
    [[nodiscard]] QVariantList scanResultList() const;
    [[nodiscard]] const std::optional<QString> &savedId() const { return savedId_; }
    [[nodiscard]] QString savedName() const { return savedName_; }
    [[nodiscard]] bool hasSavedPrinter() const;
    [[nodiscard]] const std::optional<Device> &device() const { return device_; }
    [[nodiscard]] const std::optional<Characteristic> &writeCharacteristic() const { return writeCharacteristic_; }
    [[nodiscard]] const std::optional<QString> &lastError() const { return lastError_; }
    [[nodiscard]] QString lastErrorText() const { return lastError_.value_or(QString()); }
    [[nodiscard]] const UsbPrinter &usbPrinter() const { return usb_; }
    [[nodiscard]] const WinPrinter &winPrinter() const { return win_; }

Q_SIGNALS:
    void changed();
    // After every `requestConnect`, with the device's advertised name.
    void connectFinished(bool connected, const QString &name);
    // After every `requestUseNetwork`, `requestUseUsb` and `requestUseSystem`, with the printer's address.
    void useFinished(bool ok, const QString &name);
    void disconnectFinished();

private:
    void onScanResults(const QList<ScanResult> &results);
    // Fire and forget; these never fail.
    void launch(QCoro::Task<> task);
    void setKind(const QString &kind);
    QCoro::Task<> sendElsewhere(QByteArray bytes);
    // The end of choosing a network ("net", host and port), USB or system printer: unless its check
    // failed, saves it and puts it in use; the outcome goes to `lastError`. True when it is in use.
    bool adopt(std::optional<QString> failure, const QString &kind, const QString &target, int port = 0);
    // Forgets the network, USB or system printer in use; throws what the preferences throw.
    void forgetElsewhere();

    PreferencesStore &prefs_;
    BleCentral *central_;
    std::optional<QString> savedId_;
    QString savedName_;
    std::optional<Device> device_;
    std::optional<Characteristic> writeCharacteristic_;
    bool scanning_ = false;
    QList<ScanResult> scanResults_;
    UsbPrinter usb_;
    WinPrinter win_;
    std::optional<QString> lastError_;
    QString kind_ = QStringLiteral("bt");
    QString netHost_;
    int netPort_ = 9100;
    int netConnectTimeout_ = 4000;
    bool trying_ = false;
    // USB and print-service jobs block while the device or server takes them: they run here, one
    // at a time and in order, never on the UI thread.
    QThreadPool jobs_;
};
