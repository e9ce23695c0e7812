#include "host/plugins/QtBleCentral.h"

#include "core/platform/PlatformError.h"

#include <QBluetoothAddress>
#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothLocalDevice>
#include <QBluetoothUuid>
#include <QCoroTimer>
#include <QLowEnergyController>
#include <QLowEnergyService>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <optional>

using namespace std::chrono_literals;

namespace {

constexpr auto discoveryLimit = 20s;
constexpr auto writeLimit = 10s;
constexpr auto disconnectLimit = 3s;
// A write without response must fit one packet; 23 bytes is the smallest MTU, 3 go to the header.
constexpr int headerBytes = 3;
constexpr int smallestMtu = 23;

// Waits for the first of several signals or the time limit. The connections made with
// `context()` end with the wait.
class SignalWait {
public:
    explicit SignalWait(std::chrono::milliseconds limit)
    {
        timer_.setSingleShot(true);
        timer_.start(limit);
    }
    [[nodiscard]] QObject *context() { return &timer_; }
    void finish(std::optional<QString> error = std::nullopt)
    {
        if (done_)
            return;
        done_ = true;
        error_ = std::move(error);
        timer_.start(0);
    }
    QTimer &timer() { return timer_; }
    // After the wait: throws the failure, or `timeoutText` when nothing came in time.
    void check(const QString &timeoutText) const
    {
        if (!done_)
            throw PlatformError(timeoutText);
        if (error_)
            throw PlatformError(*error_);
    }

private:
    QTimer timer_;
    bool done_ = false;
    std::optional<QString> error_;
};

QString serviceErrorText(QLowEnergyService::ServiceError error)
{
    switch (error) {
    case QLowEnergyService::CharacteristicWriteError:
        return QStringLiteral("The printer refused the data");
    case QLowEnergyService::OperationError:
        return QStringLiteral("The printer's service is not ready for this operation");
    case QLowEnergyService::NoError:
        return {};
    default:
        return QStringLiteral("Bluetooth LE service error %1").arg(int(error));
    }
}

const QString notConnected = QStringLiteral("The printer is not connected");

} // namespace

QtBleCentral::QtBleCentral(QObject *parent) : BleCentral(parent) {}

QtBleCentral::~QtBleCentral() = default;

QString QtBleCentral::idOf(const QBluetoothDeviceInfo &info)
{
    if (!info.address().isNull())
        return info.address().toString();
    return info.deviceUuid().toString(QUuid::WithoutBraces);
}

QBluetoothDeviceInfo QtBleCentral::infoFromId(const QString &id, const QString &name)
{
    QBluetoothDeviceInfo info;
    const QBluetoothAddress address(id);
    if (!address.isNull()) {
        info = QBluetoothDeviceInfo(address, name, 0);
    } else {
        const QBluetoothUuid uuid(id);
        if (uuid.isNull())
            return {};
        info = QBluetoothDeviceInfo(uuid, name, 0);
    }
    info.setCoreConfigurations(QBluetoothDeviceInfo::LowEnergyCoreConfiguration);
    return info;
}

void QtBleCentral::requireAdapter()
{
    const QList<QBluetoothHostInfo> adapters = QBluetoothLocalDevice::allDevices();
    if (adapters.isEmpty())
        throw PlatformError(QStringLiteral("No Bluetooth adapter found"));
    QBluetoothLocalDevice local(adapters.constFirst().address());
    if (!local.isValid() || local.hostMode() == QBluetoothLocalDevice::HostPoweredOff)
        throw PlatformError(QStringLiteral("Bluetooth is switched off"));
}

void QtBleCentral::startScan(int timeoutMs)
{
    requireAdapter();
    if (!agent_) {
        agent_ = new QBluetoothDeviceDiscoveryAgent(this);
        connect(agent_, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, this, &QtBleCentral::onDiscovered);
        connect(agent_, &QBluetoothDeviceDiscoveryAgent::deviceUpdated, this,
                [this](const QBluetoothDeviceInfo &info, QBluetoothDeviceInfo::Fields) { onDiscovered(info); });
        connect(agent_, &QBluetoothDeviceDiscoveryAgent::errorOccurred, this,
                [this] { Q_EMIT scanFailed(agent_->errorString()); });
    }
    if (agent_->isActive())
        agent_->stop();
    seen_.clear();
    agent_->setLowEnergyDiscoveryTimeout(std::max(timeoutMs, 1));
    agent_->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
    if (!agent_->isActive() && agent_->error() != QBluetoothDeviceDiscoveryAgent::NoError)
        throw PlatformError(agent_->errorString());
}

void QtBleCentral::stopScan()
{
    if (agent_ && agent_->isActive())
        agent_->stop();
}

void QtBleCentral::onDiscovered(const QBluetoothDeviceInfo &info)
{
    if (!(info.coreConfigurations() & QBluetoothDeviceInfo::LowEnergyCoreConfiguration))
        return;
    const QString id = idOf(info);
    known_.insert(id, info);
    const ScanResult result{Device{id, info.name()}, int(info.rssi())};
    const auto it = std::find_if(seen_.begin(), seen_.end(), [&id](const ScanResult &r) { return r.device.id == id; });
    if (it == seen_.end())
        seen_ << result;
    else if (*it == result)
        return;
    else
        *it = result;
    Q_EMIT scanResultsChanged(seen_);
}

BleCentral::Device QtBleCentral::deviceFromId(const QString &id) const
{
    return Device{id, known_.value(id).name()};
}

void QtBleCentral::dropLink(const QString &id)
{
    const Link link = links_.take(id);
    if (link.controller) {
        link.controller->disconnectFromDevice();
        link.controller->deleteLater();
    }
}

QtBleCentral::Link &QtBleCentral::liveLink(const QString &id)
{
    const auto it = links_.find(id);
    if (it == links_.end() || !it->controller || it->controller->state() == QLowEnergyController::UnconnectedState)
        throw PlatformError(notConnected);
    return *it;
}

QCoro::Task<BleCentral::Device> QtBleCentral::connectDevice(Device device, int timeoutMs)
{
    requireAdapter();
    const QString id = device.id;
    // A link left from before (a failed print, a restart of the connection) goes first.
    dropLink(id);
    const QBluetoothDeviceInfo info = known_.contains(id) ? known_.value(id) : infoFromId(id, device.name);
    if (!info.isValid())
        throw PlatformError(QStringLiteral("Not a Bluetooth device id: %1").arg(id));

    QPointer<QtBleCentral> self(this);
    QPointer<QLowEnergyController> controller = QLowEnergyController::createCentral(info, this);
    links_[id].controller = controller;
    SignalWait wait{std::chrono::milliseconds(timeoutMs)};
    connect(controller, &QLowEnergyController::connected, wait.context(), [&wait] { wait.finish(); });
    connect(controller, &QLowEnergyController::errorOccurred, wait.context(),
            [&wait, controller] { wait.finish(controller ? controller->errorString() : notConnected); });
    connect(controller, &QLowEnergyController::disconnected, wait.context(), [&wait] { wait.finish(notConnected); });
    controller->connectToDevice();
    co_await wait.timer();
    if (!self)
        throw PlatformError(notConnected);
    try {
        wait.check(QStringLiteral("No answer from the printer within %1 s").arg(timeoutMs / 1000));
    } catch (...) {
        if (links_.value(id).controller == controller)
            dropLink(id);
        throw;
    }
    // A drop later on ends the link; the next write then fails instead of hanging.
    connect(controller, &QLowEnergyController::disconnected, this, [this, id, controller] {
        if (links_.value(id).controller == controller)
            dropLink(id);
    });
    const QString name = controller->remoteName();
    Device connected = device;
    if (!name.isEmpty())
        connected.name = name;
    co_return connected;
}

QCoro::Task<QList<BleCentral::Service>> QtBleCentral::discoverServices(QString deviceId)
{
    QPointer<QtBleCentral> self(this);
    QPointer<QLowEnergyController> controller = liveLink(deviceId).controller;
    if (controller->state() != QLowEnergyController::DiscoveredState) {
        SignalWait wait{discoveryLimit};
        connect(controller, &QLowEnergyController::discoveryFinished, wait.context(), [&wait] { wait.finish(); });
        connect(controller, &QLowEnergyController::errorOccurred, wait.context(),
                [&wait, controller] { wait.finish(controller ? controller->errorString() : notConnected); });
        connect(controller, &QLowEnergyController::disconnected, wait.context(), [&wait] { wait.finish(notConnected); });
        controller->discoverServices();
        co_await wait.timer();
        if (!self || !controller)
            throw PlatformError(notConnected);
        wait.check(QStringLiteral("The printer did not list its services in time"));
    }

    QList<Service> out;
    QList<QPointer<QLowEnergyService>> objects;
    for (const QBluetoothUuid &uuid : controller->services()) {
        QPointer<QLowEnergyService> service = controller->createServiceObject(uuid, controller);
        if (!service)
            continue;
        if (service->state() != QLowEnergyService::RemoteServiceDiscovered) {
            SignalWait wait{discoveryLimit};
            connect(service, &QLowEnergyService::stateChanged, wait.context(), [&wait](QLowEnergyService::ServiceState s) {
                if (s == QLowEnergyService::RemoteServiceDiscovered)
                    wait.finish();
            });
            connect(service, &QLowEnergyService::errorOccurred, wait.context(),
                    [&wait](QLowEnergyService::ServiceError e) { wait.finish(serviceErrorText(e)); });
            connect(controller, &QLowEnergyController::disconnected, wait.context(), [&wait] { wait.finish(notConnected); });
            service->discoverDetails(QLowEnergyService::SkipValueDiscovery);
            co_await wait.timer();
            if (!self || !controller || !service)
                throw PlatformError(notConnected);
            wait.check(QStringLiteral("The printer did not describe its services in time"));
        }
        Service entry;
        entry.uuid = uuid.toString(QUuid::WithoutBraces);
        for (const QLowEnergyCharacteristic &c : service->characteristics()) {
            const auto properties = c.properties();
            entry.characteristics << Characteristic{entry.uuid, c.uuid().toString(QUuid::WithoutBraces),
                                                    bool(properties & QLowEnergyCharacteristic::Write),
                                                    bool(properties & QLowEnergyCharacteristic::WriteNoResponse)};
        }
        connect(service, &QLowEnergyService::errorOccurred, this, [this, deviceId](QLowEnergyService::ServiceError e) {
            const auto it = links_.find(deviceId);
            if (it != links_.end())
                it->serviceError = serviceErrorText(e);
        });
        objects << service;
        out << entry;
    }
    liveLink(deviceId).services = objects;
    co_return out;
}

QCoro::Task<> QtBleCentral::write(QString deviceId, Characteristic characteristic, QByteArray data, bool withoutResponse)
{
    QPointer<QtBleCentral> self(this);
    Link &link = liveLink(deviceId);
    QPointer<QLowEnergyController> controller = link.controller;
    QPointer<QLowEnergyService> service;
    for (const auto &s : std::as_const(link.services))
        if (s && s->serviceUuid() == QBluetoothUuid(characteristic.serviceUuid))
            service = s;
    if (!service)
        throw PlatformError(notConnected);
    const QLowEnergyCharacteristic target = service->characteristic(QBluetoothUuid(characteristic.uuid));
    if (!target.isValid())
        throw PlatformError(notConnected);

    if (withoutResponse) {
        // One packet each; the platform queues them in order.
        const int piece = std::max(controller->mtu(), smallestMtu) - headerBytes;
        link.serviceError.clear();
        for (qsizetype at = 0; at < data.size(); at += piece) {
            service->writeCharacteristic(target, data.mid(at, piece), QLowEnergyService::WriteWithoutResponse);
            const auto it = links_.constFind(deviceId);
            if (it == links_.constEnd() || !it->controller || !it->serviceError.isEmpty())
                throw PlatformError(it == links_.constEnd() || it->serviceError.isEmpty() ? notConnected : it->serviceError);
        }
        co_return;
    }

    SignalWait wait{writeLimit};
    connect(service, &QLowEnergyService::characteristicWritten, wait.context(),
            [&wait, target](const QLowEnergyCharacteristic &c, const QByteArray &) {
                if (c.uuid() == target.uuid())
                    wait.finish();
            });
    connect(service, &QLowEnergyService::errorOccurred, wait.context(),
            [&wait](QLowEnergyService::ServiceError e) { wait.finish(serviceErrorText(e)); });
    connect(controller, &QLowEnergyController::disconnected, wait.context(), [&wait] { wait.finish(notConnected); });
    service->writeCharacteristic(target, data, QLowEnergyService::WriteWithResponse);
    co_await wait.timer();
    if (!self)
        throw PlatformError(notConnected);
    wait.check(QStringLiteral("The printer did not confirm the data in time"));
}

QCoro::Task<> QtBleCentral::disconnectDevice(QString deviceId)
{
    QPointer<QtBleCentral> self(this);
    const Link link = links_.take(deviceId);
    QPointer<QLowEnergyController> controller = link.controller;
    if (!controller)
        co_return;
    if (controller->state() != QLowEnergyController::UnconnectedState) {
        SignalWait wait{disconnectLimit};
        connect(controller, &QLowEnergyController::disconnected, wait.context(), [&wait] { wait.finish(); });
        controller->disconnectFromDevice();
        co_await wait.timer();
    }
    if (controller)
        controller->deleteLater();
}
