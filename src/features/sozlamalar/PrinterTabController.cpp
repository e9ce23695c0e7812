/*
 * Turns the printer tab's actions into calls on the printer service and settings writes, and tells
 * the user the outcome in toasts. The plain invokables start a coroutine and return at once; the
 * Async forms give a caller that awaits them the result as a bool. The controller or the service
 * can be destroyed during an await, so both are held in QPointer and tested again before further
 * use. Network, USB and system choices take one path: trim and check the input, await the service,
 * then reportUse. Width, header and footer bypass the printer and go through the base's write.
 */
#include "PrinterTabController.h"

#include "core/printer/NetPrinter.h"
#include "core/storage/PrefKeys.h"
#include "shared/ui/ErrorText.h"

QString PrinterTabController::status() const
{
    const S s = strings();
    if (connected())
        return s.t(QStringLiteral("printerConnected")) + QStringLiteral(": ") + printer()->name();
    return s.t(QStringLiteral("printerNotConnected"));
}

// Whatever is not matched, "bt" included, ends as Bluetooth. A tab without a printer service shows
// that too, because kind() then answers "bt".
QString PrinterTabController::kindLabel() const
{
    const QString k = kind();
    if (k == QLatin1String("net"))
        return strings().t(QStringLiteral("printerNet"));
    if (k == QLatin1String("usb"))
        return QStringLiteral("USB");
    if (k == QLatin1String("system"))
        return strings().t(QStringLiteral("printerSystem"));
    return QStringLiteral("Bluetooth");
}

// Without a service this is the default port, the same one useNetworkAsync takes for an empty
// field.
QString PrinterTabController::netPort() const
{
    return QString::number(printer() ? printer()->netPort() : NetPrinter::defaultPort);
}

void PrinterTabController::scan()
{
    if (printer())
        printer()->requestScan();
}

void PrinterTabController::connectBluetooth(const QString &id)
{
    PrinterService *p = printer();
    if (!p)
        return;
    // The pointers and the id are parameters, not captures: a coroutine copies its parameters into
    // its own frame, while captures live in the lambda object, which is gone once connectBluetooth
    // returns.
    auto run = [](QPointer<PrinterTabController> self, QPointer<PrinterService> p, QString id) -> QCoro::Task<> {
        // An id that is not among the scan results is still tried, with nothing but the id filled
        // in.
        PrinterService::Device device{id, {}};
        for (const PrinterService::ScanResult &r : p->scanResults())
            if (r.device.id == id)
                device = r.device;
        const bool ok = co_await p->connect(device);
        // The service must still exist as well, since the failure text below is read from it.
        if (!self || !p)
            co_return;
        const S s = self->strings();
        if (ok)
            self->say(s.t(QStringLiteral("printerConnected")) + QStringLiteral(": ") + device.name, QStringLiteral("ok"));
        else
            self->say(p->lastErrorText().isEmpty() ? s.t(QStringLiteral("error")) : p->lastErrorText(), QStringLiteral("err"));
    };
    QCoro::connect(run(this, p, id), this, [] {});
}

void PrinterTabController::forget()
{
    PrinterService *p = printer();
    if (!p)
        return;
    auto run = [](QPointer<PrinterTabController> self, QPointer<PrinterService> p) -> QCoro::Task<> {
        co_await p->disconnect();
        if (self)
            self->say(self->strings().t(QStringLiteral("printerNotConnected")), QStringLiteral("info"));
    };
    QCoro::connect(run(this, p), this, [] {});
}

void PrinterTabController::useNetwork(const QString &host, const QString &port)
{
    QCoro::connect(useNetworkAsync(host, port), this, [](bool) {});
}

QCoro::Task<bool> PrinterTabController::useNetworkAsync(QString host, QString port)
{
    QPointer<PrinterTabController> self(this);
    QPointer<PrinterService> p = printer();
    const S s = strings();
    bool ok = false;
    // An empty port leaves ok false, so the check below tests the port text before it looks at ok.
    // " 9100 " becomes 9100 and "" the default; "abc" fails to parse and "70000" exceeds 65535, so
    // both are refused.
    const int number = port.trimmed().isEmpty() ? NetPrinter::defaultPort : port.trimmed().toInt(&ok);
    if (host.trimmed().isEmpty() || (!port.trimmed().isEmpty() && (!ok || number < 1 || number > 65535))) {
        say(s.t(QStringLiteral("required")), QStringLiteral("warn"));
        co_return false;
    }
    if (!p)
        co_return false;
    const bool used = co_await p->useNetwork(host.trimmed(), number);
    // If either object is gone only the toast is dropped; the awaiting caller still gets the
    // result.
    if (self && p)
        self->reportUse(used, *p);
    co_return used;
}

// The service's own error text is preferred; the general `error` string stands in when that text
// is empty.
void PrinterTabController::reportUse(bool used, const PrinterService &p)
{
    const S s = strings();
    if (used)
        say(s.t(QStringLiteral("printerConnected")) + QStringLiteral(": ") + p.name(), QStringLiteral("ok"));
    else
        say(p.lastErrorText().isEmpty() ? s.t(QStringLiteral("error")) : p.lastErrorText(), QStringLiteral("err"));
}

void PrinterTabController::refreshDevices()
{
    // This first devicesChanged goes out with the queues of the last refresh still in place;
    // refreshQueues sends another once the new ones are in.
    devices_ = printer() ? printer()->usbDevices() : QStringList();
    Q_EMIT devicesChanged();
    QCoro::connect(refreshQueues(), this, [] {});
}

QCoro::Task<> PrinterTabController::refreshQueues()
{
    QPointer<PrinterTabController> self(this);
    QPointer<PrinterService> p = printer();
    if (!p)
        co_return;
    const QStringList queues = co_await p->systemQueues();
    if (!self)
        co_return;
    queues_ = queues;
    Q_EMIT devicesChanged();
}

void PrinterTabController::useUsb(const QString &path)
{
    QCoro::connect(useUsbAsync(path), this, [](bool) {});
}

QCoro::Task<bool> PrinterTabController::useUsbAsync(QString path)
{
    QPointer<PrinterTabController> self(this);
    QPointer<PrinterService> p = printer();
    const S s = strings();
    // The input is checked before the service, so an empty path warns even when no printer service
    // is set.
    if (path.trimmed().isEmpty()) {
        say(s.t(QStringLiteral("required")), QStringLiteral("warn"));
        co_return false;
    }
    if (!p)
        co_return false;
    const bool used = co_await p->useUsb(path.trimmed());
    if (self && p)
        self->reportUse(used, *p);
    co_return used;
}

void PrinterTabController::useSystem(const QString &name)
{
    QCoro::connect(useSystemAsync(name), this, [](bool) {});
}

QCoro::Task<bool> PrinterTabController::useSystemAsync(QString name)
{
    QPointer<PrinterTabController> self(this);
    QPointer<PrinterService> p = printer();
    const S s = strings();
    if (name.trimmed().isEmpty()) {
        say(s.t(QStringLiteral("required")), QStringLiteral("warn"));
        co_return false;
    }
    if (!p)
        co_return false;
    const bool used = co_await p->useSystem(name.trimmed());
    if (self && p)
        self->reportUse(used, *p);
    co_return used;
}

void PrinterTabController::openDrawer()
{
    QCoro::connect(openDrawerAsync(), this, [](bool) {});
}

QCoro::Task<bool> PrinterTabController::openDrawerAsync()
{
    QPointer<PrinterTabController> self(this);
    QPointer<PrinterService> p = printer();
    const S s = strings();
    if (!p || !p->isConnected()) {
        say(s.t(QStringLiteral("printerNotConnected")), QStringLiteral("warn"));
        co_return false;
    }
    // The exception is kept until after the self check, because showing it touches the controller,
    // which may no longer exist. An answer of false without an exception shows no toast here.
    std::exception_ptr failure;
    bool sent = false;
    try {
        sent = co_await p->openDrawer();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return sent;
    if (failure)
        sayError(failure);
    else if (sent)
        say(s.t(QStringLiteral("drawerOpened")), QStringLiteral("ok"));
    co_return sent;
}

void PrinterTabController::chooseWidth(int width)
{
    // A width other than 58 or 80 is ignored without a toast and the stored one stays.
    if (width != 58 && width != 80)
        return;
    // write shows its own error toast when the store refuses, so `saved` must depend on its
    // result.
    if (write(PrefKeys::receiptWidth, width))
        say(strings().t(QStringLiteral("saved")), QStringLiteral("ok"));
}

void PrinterTabController::submitHeader(const QString &text)
{
    if (write(PrefKeys::receiptHeader, text.trimmed()))
        say(strings().t(QStringLiteral("saved")), QStringLiteral("ok"));
}

void PrinterTabController::submitFooter(const QString &text)
{
    if (write(PrefKeys::receiptFooter, text.trimmed()))
        say(strings().t(QStringLiteral("saved")), QStringLiteral("ok"));
}
