#include "DebtPaymentController.h"

#include "core/utils/Fmt.h"
#include "shared/ui/ErrorText.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <algorithm>

using Json = nlohmann::ordered_json;

namespace {

// What the amount field shows for a figure: no decimals.
QString whole(double value)
{
    return QString::number(value, 'f', 0);
}

} // namespace

void DebtPaymentController::setCart(CartProvider *cart)
{
    if (cart_ == cart)
        return;
    cart_ = cart;
    Q_EMIT servicesChanged();
}

void DebtPaymentController::setSync(SyncService *sync)
{
    if (sync_ == sync)
        return;
    sync_ = sync;
    Q_EMIT servicesChanged();
}

void DebtPaymentController::setAuth(AuthProvider *auth)
{
    if (auth_ == auth)
        return;
    auth_ = auth;
    Q_EMIT servicesChanged();
}

void DebtPaymentController::setSettings(SettingsController *settings)
{
    if (settings_ == settings)
        return;
    if (settings_)
        disconnect(settings_, nullptr, this, nullptr);
    settings_ = settings;
    if (settings_) {
        connect(settings_, &SettingsController::changed, this, &DebtPaymentController::changed);
        connect(settings_, &SettingsController::changed, this, &DebtPaymentController::pickerChanged);
    }
    Q_EMIT servicesChanged();
    Q_EMIT changed();
}

S DebtPaymentController::strings() const
{
    return S(settings_ ? settings_->lang() : QStringLiteral("uz"));
}

QString DebtPaymentController::customerText() const
{
    const S s = strings();
    if (!customer_)
        return s.t(QStringLiteral("chooseCustomer"));
    return customer_->name + QStringLiteral(" — ") + s.t(QStringLiteral("debtLabel")) + QStringLiteral(": ") + Fmt::n(customer_->debt);
}

void DebtPaymentController::setAmount(const QString &amount)
{
    if (amount_ == amount)
        return;
    amount_ = amount;
    Q_EMIT changed();
}

bool DebtPaymentController::balanceEnabled() const
{
    return customer_ && customer_->balance > 0;
}

void DebtPaymentController::setSearch(const QString &search)
{
    if (search_ == search)
        return;
    search_ = search;
    Q_EMIT pickerChanged();
}

bool DebtPaymentController::matchesSearch(const Customer &customer, const QString &search)
{
    if (search.isEmpty())
        return true;
    return customer.name.toLower().contains(search.toLower()) || customer.phone.contains(search);
}

QVariantList DebtPaymentController::matches() const
{
    const S s = strings();
    QVariantList out;
    for (const Customer &c : debtors_) {
        if (out.size() >= pickerLimit)
            break;
        if (!matchesSearch(c, search_))
            continue;
        out.append(QVariantMap{{QStringLiteral("localId"), c.localId},
                               {QStringLiteral("name"), c.name},
                               {QStringLiteral("subtitle"), s.t(QStringLiteral("debtLabel")) + QStringLiteral(": ") + Fmt::n(c.debt)
                                                                + QStringLiteral(" · ") + s.t(QStringLiteral("balanceLabel"))
                                                                + QStringLiteral(": ") + Fmt::n(c.balance)}});
    }
    return out;
}

void DebtPaymentController::start()
{
    QCoro::connect(startAsync(), this, [] {});
}

QCoro::Task<> DebtPaymentController::startAsync()
{
    QPointer<DebtPaymentController> self(this);
    QPointer<CartProvider> cart = cart_;
    if (cart) {
        // The debts as the last pull left them; a failed read keeps what the till already holds.
        try {
            co_await cart->load();
        } catch (const std::exception &) {
        }
    }
    if (!self)
        co_return;
    self->debtors_.clear();
    if (cart) {
        for (const Customer &c : cart->customers())
            if (c.debt > 0)
                self->debtors_.push_back(c);
    }
    self->customer_.reset();
    self->amount_.clear();
    self->source_ = QStringLiteral("cash");
    self->search_.clear();
    Q_EMIT self->changed();
    Q_EMIT self->pickerChanged();
    Q_EMIT self->ready();
}

void DebtPaymentController::pick(qint64 localId)
{
    const auto it = std::find_if(debtors_.cbegin(), debtors_.cend(), [localId](const Customer &c) { return c.localId == localId; });
    if (it == debtors_.cend())
        return;
    customer_ = *it;
    amount_ = whole(it->debt);
    if (!(it->balance > 0))
        source_ = QStringLiteral("cash");
    Q_EMIT changed();
}

void DebtPaymentController::chooseSource(const QString &source)
{
    if (source == QLatin1String("balance")) {
        if (!balanceEnabled())
            return;
        source_ = source;
        amount_ = whole(std::min(customer_->debt, customer_->balance));
    } else if (source == QLatin1String("cash")) {
        source_ = source;
    } else {
        return;
    }
    Q_EMIT changed();
}

void DebtPaymentController::pay()
{
    QCoro::connect(payAsync(), this, [](bool) {});
}

QCoro::Task<bool> DebtPaymentController::payAsync()
{
    const double value = Fmt::toDouble(amount_);
    if (!customer_ || !(value > 0)) {
        Q_EMIT toast(strings().t(QStringLiteral("required")), QStringLiteral("warn"));
        co_return false;
    }
    if (!sync_)
        co_return false;
    const Customer customer = *customer_;
    // A customer made on this device and not yet confirmed is named by its reference alone.
    Json ref = customer.id ? Json{{"id", *customer.id}} : Json{{"client_ref", customer.clientRef.value_or(QString()).toStdString()}};
    const qint64 store = auth_ ? auth_->storeIdOrZero() : 0;
    Json payload{{"customer", std::move(ref)},
                 {"amount", Fmt::fixed(value).toStdString()},
                 {"paid_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString()},
                 {"store_id", store > 0 ? Json(store) : Json(nullptr)},
                 {"source", source_.toStdString()}};
    QPointer<DebtPaymentController> self(this);
    QPointer<SyncService> sync = sync_;
    try {
        co_await sync->queueOp(QStringLiteral("customer.debt_payment"), std::move(payload));
    } catch (const std::exception &e) {
        if (self)
            Q_EMIT self->toast(describeError(e, self->strings()), QStringLiteral("err"));
        co_return false;
    }
    if (self)
        Q_EMIT self->toast(self->strings().t(QStringLiteral("debtPaid")) + QStringLiteral(": ") + customer.name + QStringLiteral(" — ")
                               + Fmt::money(value),
                           QStringLiteral("ok"));
    co_return true;
}
