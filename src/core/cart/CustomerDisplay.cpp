/*
 * Sends the till's cart as JSON to the server for the customer's screen. show() puts the newest
 * payload into the one pending_ slot and restarts a single-shot timer, whose timeout hands the
 * slot to post(). showPaid() stops that timer and calls post() directly. Both ask enabled() first
 * and do nothing when it says no.
 */
#include "core/cart/CustomerDisplay.h"

#include "core/api/ApiClient.h"
#include "core/auth/AuthProvider.h"
#include "core/settings/SettingsController.h"
#include "core/sync/SyncService.h"

#include <QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <utility>

namespace {

std::string stdText(const QString &text)
{
    return text.toStdString();
}

} // namespace

CustomerDisplay::CustomerDisplay(AuthProvider &auth, SettingsController &settings, SyncService &sync, ApiClient &api,
                                 QObject *parent)
    : QObject(parent), auth_(auth), settings_(settings), sync_(sync), api_(api)
{
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    timer_->setInterval(delayMs);
    // The exchange leaves a null Json behind, so a waiting payload goes out once; post() drops
    // whatever isn't an object.
    connect(timer_, &QTimer::timeout, this, [this] { post(std::exchange(pending_, Json())); });
}

bool CustomerDisplay::enabled() const
{
    return settings_.displayRemote() && auth_.storeId().has_value() && sync_.online();
}

CustomerDisplay::Json CustomerDisplay::payloadOf(const Cart &c, const QString &state, std::optional<double> given,
                                                 std::optional<double> change) const
{
    Json lines = Json::array();
    for (const CartLine &line : c.lines)
        lines.push_back({{"name", stdText(line.name)},
                         {"qty", line.qty},
                         {"unit", line.byWeight() ? "kg" : ""},
                         {"price", line.price},
                         {"total", line.amount()}});
    Json out{{"state", stdText(state)}, {"lines", std::move(lines)}, {"discount", c.discount}, {"total", c.total()}};
    if (given)
        out["given"] = *given;
    if (change)
        out["change"] = *change;
    out["store"] = stdText(auth_.storeName());
    out["currency"] = stdText(settings_.currency());
    out["at"] = QDateTime::currentMSecsSinceEpoch();
    return out;
}

void CustomerDisplay::show(const Cart &cart)
{
    if (!enabled())
        return;
    timer_->stop();
    // Built now, not at the timeout, so "at" is the time of the cart change. Three changes 100 ms
    // apart lead to one send, 400 ms after the last.
    pending_ = payloadOf(cart, cart.lines.isEmpty() ? QStringLiteral("idle") : QStringLiteral("cart"));
    timer_->start();
}

void CustomerDisplay::showPaid(const Cart &cart, double given, double change)
{
    if (!enabled())
        return;
    // A cart still waiting would otherwise be posted up to 400 ms after the paid state.
    timer_->stop();
    post(payloadOf(cart, QStringLiteral("paid"), given, change));
}

void CustomerDisplay::post(Json state)
{
    // Asked again, since the store may have gone while the timer ran.
    const auto store = auth_.storeId();
    if (!store || !state.is_object())
        return;
    const QString name = QString::fromStdString(state.value("state", std::string()));
    // The lambda captures nothing: parameters are kept in the coroutine's frame, while captures
    // would die with the lambda object at the first suspension.
    auto send = [](QPointer<CustomerDisplay> self, ApiClient *api, Json body) -> QCoro::Task<> {
        const QString path = QStringLiteral("/display/state/");
        try {
            co_await api->post(path, std::move(body));
        } catch (...) {
            // The display is a courtesy; it never stands in the way of a sale.
        }
        Q_UNUSED(self);
    };
    Json body{{"store_id", *store}, {"payload", std::move(state)}};
    QCoro::connect(send(QPointer<CustomerDisplay>(this), &api_, std::move(body)), this, [] {});
    // Emitted without waiting for the server's answer, so also when the post fails.
    Q_EMIT sent(name);
}

