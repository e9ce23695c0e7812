#include "core/printer/PrinterService.h"

#include "core/platform/PlatformError.h"
#include "core/platform/PreferencesStore.h"
#include "core/printer/EscPos.h"
#include "core/printer/NetPrinter.h"
#include "core/storage/PrefKeys.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <QTimer>
#include <QVariantMap>
#include <exception>
#include <functional>

namespace {

const QString noBluetooth = QStringLiteral("Bluetooth LE is not available on this computer");

QString failureText(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const PlatformError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

// A precise pause: a coarse timer may end a few per cent early, and the printer needs the full time.
QCoro::Task<> pause(std::chrono::milliseconds duration)
{
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(duration);
    co_await timer;
}

// Blocking printer work runs on the pool and hands back its failure text, if any. The jobs are
// built outside coroutines: gcc 12 destroys lambda captures inside coroutine bodies twice.
using Failure = std::optional<QString>;

Failure guarded(const std::function<void()> &work)
{
    try {
        work();
        return std::nullopt;
    } catch (...) {
        return failureText(std::current_exception());
    }
}

QFuture<Failure> usbCheckJob(QThreadPool &pool, const QString &path)
{
    return QtConcurrent::run(&pool, [path] { return guarded([&] { UsbPrinter::check(path); }); });
}

QFuture<Failure> usbSendJob(QThreadPool &pool, const QString &path, const QByteArray &bytes)
{
    return QtConcurrent::run(&pool, [path, bytes] {
        return guarded([&] { UsbPrinter::send(path, bytes, PrinterService::chunkSize); });
    });
}

QFuture<Failure> systemCheckJob(QThreadPool &pool, const QString &name)
{
    return QtConcurrent::run(&pool, [name] { return guarded([&] { WinPrinter::check(name); }); });
}

QFuture<Failure> systemSendJob(QThreadPool &pool, const QString &name, const QByteArray &bytes)
{
    return QtConcurrent::run(&pool, [name, bytes] {
        return guarded([&] { WinPrinter::send(name, bytes, QStringLiteral("Zarivo")); });
    });
}

// Waits for the job; its failure is thrown here as a PlatformError.
QCoro::Task<> finish(QFuture<Failure> job)
{
    co_await job;
    if (const Failure failure = job.result())
        throw PlatformError(*failure);
}

bool elsewhere(const QString &kind)
{
    return kind == QLatin1String("net") || kind == QLatin1String("usb") || kind == QLatin1String("system");
}

QCoro::Task<> quietly(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
    }
}

} // namespace

PrinterService::PrinterService(PreferencesStore &prefs, BleCentral *central, QObject *parent)
    : QObject(parent), prefs_(prefs), central_(central), usb_(prefs), win_(prefs)
{
    const QVariant id = prefs_.value(PrefKeys::printerBtId);
    if (!id.toString().isEmpty())
        savedId_ = id.toString();
    savedName_ = prefs_.value(PrefKeys::printerBtName).toString();
    netHost_ = prefs_.value(PrefKeys::printerNetHost).toString();
    bool ok = false;
    const int port = prefs_.value(PrefKeys::printerNetPort).toInt(&ok);
    netPort_ = ok && port > 0 && port < 65536 ? port : NetPrinter::defaultPort;
    const QString kind = prefs_.value(PrefKeys::printerKind).toString();
    // A kind whose printer is not set up falls back to Bluetooth.
    if ((kind == QLatin1String("net") && !netHost_.isEmpty()) || (kind == QLatin1String("usb") && !usb_.path().isEmpty())
        || (kind == QLatin1String("system") && !win_.name().isEmpty()))
        kind_ = kind;
    jobs_.setMaxThreadCount(1);
}

bool PrinterService::isConnected() const
{
    if (kind_ == QLatin1String("net"))
        return !netHost_.isEmpty();
    if (kind_ == QLatin1String("usb"))
        return !usb_.path().isEmpty();
    if (kind_ == QLatin1String("system"))
        return !win_.name().isEmpty();
    return device_.has_value() && writeCharacteristic_.has_value();
}

bool PrinterService::hasSavedPrinter() const
{
    if (elsewhere(kind_))
        return isConnected();
    return savedId_.has_value();
}

void PrinterService::setKind(const QString &kind)
{
    kind_ = kind;
    prefs_.setValue(PrefKeys::printerKind, kind);
}

QStringList PrinterService::usbDevices() const
{
    return UsbPrinter::devices();
}

void PrinterService::requestUseNetwork(const QString &host, int port)
{
    auto run = [](PrinterService *self, QString host, int port) -> QCoro::Task<> {
        QPointer<PrinterService> guard(self);
        const bool ok = co_await self->useNetwork(host, port);
        if (guard)
            Q_EMIT guard->useFinished(ok, NetPrinter::address(host.trimmed(), port));
    };
    launch(run(this, host, port));
}

void PrinterService::requestUseUsb(const QString &path)
{
    auto run = [](PrinterService *self, QString path) -> QCoro::Task<> {
        QPointer<PrinterService> guard(self);
        const bool ok = co_await self->useUsb(path);
        if (guard)
            Q_EMIT guard->useFinished(ok, path);
    };
    launch(run(this, path));
}

QCoro::Task<bool> PrinterService::useNetwork(QString host, int port)
{
    QPointer<PrinterService> self(this);
    host = host.trimmed();
    trying_ = true;
    Q_EMIT changed();
    std::optional<QString> failure;
    try {
        co_await NetPrinter::probe(host, port, netConnectTimeout_);
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    co_return self && adopt(failure, QStringLiteral("net"), host, port);
}

void PrinterService::requestUseSystem(const QString &name)
{
    auto run = [](PrinterService *self, QString name) -> QCoro::Task<> {
        QPointer<PrinterService> guard(self);
        const bool ok = co_await self->useSystem(name);
        if (guard)
            Q_EMIT guard->useFinished(ok, name);
    };
    launch(run(this, name));
}

QCoro::Task<bool> PrinterService::useSystem(QString name)
{
    QPointer<PrinterService> self(this);
    name = name.trimmed();
    trying_ = true;
    Q_EMIT changed();
    std::optional<QString> failure;
    try {
        co_await finish(systemCheckJob(jobs_, name));
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    co_return self && adopt(failure, QStringLiteral("system"), name);
}

QCoro::Task<QStringList> PrinterService::systemQueues()
{
    co_return co_await QtConcurrent::run(&jobs_, &WinPrinter::queues);
}

QCoro::Task<bool> PrinterService::useUsb(QString path)
{
    QPointer<PrinterService> self(this);
    std::optional<QString> failure;
    try {
        co_await finish(usbCheckJob(jobs_, path));
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    co_return self && adopt(failure, QStringLiteral("usb"), path);
}

bool PrinterService::adopt(std::optional<QString> failure, const QString &kind, const QString &target, int port)
{
    trying_ = false;
    if (!failure) {
        try {
            if (kind == QLatin1String("net")) {
                prefs_.setValue(PrefKeys::printerNetHost, target);
                prefs_.setValue(PrefKeys::printerNetPort, port);
            } else if (kind == QLatin1String("system")) {
                prefs_.setValue(PrefKeys::printerWinName, target);
            } else {
                prefs_.setValue(PrefKeys::printerUsbPath, target);
            }
            setKind(kind);
            if (kind == QLatin1String("net")) {
                netHost_ = target;
                netPort_ = port;
            } else if (kind == QLatin1String("system")) {
                win_.setName(target);
            } else {
                usb_.setPath(target);
            }
        } catch (...) {
            failure = failureText(std::current_exception());
        }
    }
    lastError_ = failure;
    Q_EMIT changed();
    return !failure;
}

QCoro::Task<> PrinterService::sendElsewhere(QByteArray bytes)
{
    if (kind_ == QLatin1String("net")) {
        co_await NetPrinter::send(netHost_, netPort_, bytes, netConnectTimeout_);
    } else if (kind_ == QLatin1String("system")) {
        co_await finish(systemSendJob(jobs_, win_.name(), bytes));
    } else {
        co_await finish(usbSendJob(jobs_, usb_.path(), bytes));
    }
}

void PrinterService::forgetElsewhere()
{
    if (kind_ == QLatin1String("net")) {
        prefs_.remove(PrefKeys::printerNetHost);
        prefs_.remove(PrefKeys::printerNetPort);
        netHost_.clear();
    } else if (kind_ == QLatin1String("system")) {
        prefs_.remove(PrefKeys::printerWinName);
        win_.setName({});
    } else {
        prefs_.remove(PrefKeys::printerUsbPath);
        usb_.setPath({});
    }
}

QCoro::Task<bool> PrinterService::openDrawer()
{
    co_return co_await printBytes(drawerPulse);
}

PrinterService::~PrinterService() = default;

QString PrinterService::name() const
{
    if (kind_ == QLatin1String("net"))
        return NetPrinter::address(netHost_, netPort_);
    if (kind_ == QLatin1String("usb"))
        return usb_.path();
    if (kind_ == QLatin1String("system"))
        return win_.name();
    if (isConnected() && !device_->name.isEmpty())
        return device_->name;
    return savedName_;
}

QVariantList PrinterService::scanResultList() const
{
    QVariantList out;
    out.reserve(scanResults_.size());
    for (const ScanResult &r : scanResults_)
        out << QVariantMap{{QStringLiteral("name"), r.device.name},
                           {QStringLiteral("id"), r.device.id},
                           {QStringLiteral("rssi"), r.rssi}};
    return out;
}

void PrinterService::launch(QCoro::Task<> task)
{
    QCoro::connect(quietly(std::move(task)), this, [] {});
}

void PrinterService::requestScan() { launch(scan()); }
void PrinterService::requestReconnect() { launch(reconnect()); }

void PrinterService::requestConnect(const QString &id)
{
    Device device{id, {}};
    bool seen = false;
    for (const ScanResult &r : scanResults_)
        if (r.device.id == id) {
            device = r.device;
            seen = true;
            break;
        }
    if (!seen && central_)
        device = central_->deviceFromId(id);
    auto run = [](PrinterService *self, Device device) -> QCoro::Task<> {
        QPointer<PrinterService> guard(self);
        const bool ok = co_await self->connect(device);
        if (guard)
            Q_EMIT guard->connectFinished(ok, device.name);
    };
    launch(run(this, device));
}

void PrinterService::requestDisconnect()
{
    auto run = [](PrinterService *self) -> QCoro::Task<> {
        QPointer<PrinterService> guard(self);
        co_await self->disconnect();
        if (guard)
            Q_EMIT guard->disconnectFinished();
    };
    launch(run(this));
}

void PrinterService::onScanResults(const QList<ScanResult> &results)
{
    QList<ScanResult> named;
    for (const ScanResult &r : results)
        if (!r.device.name.isEmpty())
            named << r;
    scanResults_ = named;
    Q_EMIT changed();
}

QCoro::Task<> PrinterService::scan()
{
    // A second scan would only restart the first one and end its period early.
    if (scanning_)
        co_return;
    QPointer<PrinterService> self(this);
    QPointer<BleCentral> central(central_);
    scanning_ = true;
    scanResults_.clear();
    lastError_.reset();
    Q_EMIT changed();

    std::optional<QString> failure;
    if (!central) {
        failure = noBluetooth;
    } else {
        QTimer period;
        period.setSingleShot(true);
        const auto results = QObject::connect(central, &BleCentral::scanResultsChanged, this, &PrinterService::onScanResults);
        // A failure ends the scan; there is nothing left to wait for.
        const auto failed = QObject::connect(central, &BleCentral::scanFailed, &period, [&failure, &period](const QString &message) {
            if (!failure)
                failure = message;
            period.start(0);
        });
        try {
            period.start(scanPeriod);
            central->startScan(int(scanPeriod.count()));
            co_await period;
        } catch (...) {
            failure = failureText(std::current_exception());
        }
        QObject::disconnect(results);
        QObject::disconnect(failed);
        if (central) {
            try {
                central->stopScan();
            } catch (...) {
                if (!failure)
                    failure = failureText(std::current_exception());
            }
        }
    }
    if (!self)
        co_return;
    if (failure)
        lastError_ = failure;
    scanning_ = false;
    Q_EMIT changed();
}

QCoro::Task<bool> PrinterService::connect(Device device)
{
    QPointer<PrinterService> self(this);
    QPointer<BleCentral> central(central_);
    std::optional<QString> failure;
    bool linked = false;
    Device connected = device;
    std::optional<Characteristic> found;
    try {
        if (!central)
            throw PlatformError(noBluetooth);
        const int timeout = connectTimeoutMs;
        connected = co_await central->connectDevice(device, timeout);
        linked = true;
        if (!self || !central)
            co_return false;
        const QString id = device.id;
        const QList<BleCentral::Service> services = co_await central->discoverServices(id);
        if (!self)
            co_return false;
        for (const BleCentral::Service &service : services) {
            for (const Characteristic &c : service.characteristics)
                if (c.writable()) {
                    found = c;
                    break;
                }
            if (found)
                break;
        }
        if (!found)
            throw PlatformError(QStringLiteral("Exception: ") + noWriteCharacteristic);
        // The name the scan saw; a device made from a bare id learns its name on connecting.
        if (device.name.isEmpty())
            device.name = connected.name;
        // Saved before the state changes, so that a refused write leaves everything as it was.
        prefs_.setValue(PrefKeys::printerBtId, device.id);
        prefs_.setValue(PrefKeys::printerBtName, device.name);
        // The printer just chosen is the one that prints.
        setKind(QStringLiteral("bt"));
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    if (!self)
        co_return false;

    if (failure) {
        // A link this attempt opened is of no use; the printer in use keeps its own.
        if (linked && central && !(device_ && device_->id == device.id)) {
            const QString id = device.id;
            co_await quietly(central->disconnectDevice(id));
            if (!self)
                co_return false;
        }
        lastError_ = failure;
        Q_EMIT changed();
        co_return false;
    }

    device_ = device;
    writeCharacteristic_ = found;
    savedId_ = device.id;
    savedName_ = device.name;
    lastError_.reset();
    Q_EMIT changed();
    co_return true;
}

QCoro::Task<> PrinterService::reconnect()
{
    if (!savedId_ || kind_ != QLatin1String("bt"))
        co_return;
    Device device = central_ ? central_->deviceFromId(*savedId_) : Device{*savedId_, {}};
    // After a restart the platform may not know the name yet; the saved one stays until it does.
    if (device.name.isEmpty())
        device.name = savedName_;
    co_await connect(device);
}

QCoro::Task<> PrinterService::disconnect()
{
    QPointer<PrinterService> self(this);
    if (kind_ != QLatin1String("bt")) {
        // Forgets the network, USB or system printer in use; a saved Bluetooth printer comes back.
        try {
            forgetElsewhere();
            setKind(QStringLiteral("bt"));
        } catch (...) {
            lastError_ = failureText(std::current_exception());
        }
        kind_ = QStringLiteral("bt");
        Q_EMIT changed();
        requestReconnect();
        co_return;
    }
    if (device_ && central_) {
        const QString id = device_->id;
        co_await quietly(central_->disconnectDevice(id));
        if (!self)
            co_return;
    }
    device_.reset();
    writeCharacteristic_.reset();
    savedId_.reset();
    savedName_.clear();
    try {
        prefs_.remove(PrefKeys::printerBtId);
        prefs_.remove(PrefKeys::printerBtName);
    } catch (...) {
        // Forgotten for this run in any case; the next start may find it saved again.
        lastError_ = failureText(std::current_exception());
    }
    Q_EMIT changed();
}

QCoro::Task<bool> PrinterService::printBytes(QByteArray bytes)
{
    if (!isConnected())
        co_return false;
    QPointer<PrinterService> self(this);
    if (kind_ != QLatin1String("bt")) {
        std::exception_ptr failed;
        try {
            co_await sendElsewhere(bytes);
        } catch (...) {
            failed = std::current_exception();
        }
        if (!failed) {
            if (self && lastError_) {
                lastError_.reset();
                Q_EMIT changed();
            }
            co_return true;
        }
        // The printer stays chosen: the next job tries it again.
        if (self) {
            lastError_ = failureText(failed);
            Q_EMIT changed();
        }
        std::rethrow_exception(failed);
    }
    QPointer<BleCentral> central(central_);
    const Device device = *device_;
    const Characteristic characteristic = *writeCharacteristic_;
    const bool withoutResponse = characteristic.writeWithoutResponse;

    std::exception_ptr failure;
    try {
        for (qsizetype at = 0; at < bytes.size(); at += chunkSize) {
            if (!central)
                throw PlatformError(noBluetooth);
            const QByteArray chunk = bytes.mid(at, chunkSize);
            co_await central->write(device.id, characteristic, chunk, withoutResponse);
            if (withoutResponse)
                co_await pause(chunkPause);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return true;

    if (self) {
        lastError_ = failureText(failure);
        // A connect that came in meanwhile keeps its printer.
        if (device_ && device_->id == device.id) {
            device_.reset();
            writeCharacteristic_.reset();
        }
        Q_EMIT changed();
        // Drop the link too, so that a reconnect starts clean.
        if (central)
            launch(central->disconnectDevice(device.id));
    }
    std::rethrow_exception(failure);
}

QCoro::Task<bool> PrinterService::printLines(RLines lines, int width)
{
    const QByteArray bytes = EscPos::build(lines, width);
    co_return co_await printBytes(bytes);
}
