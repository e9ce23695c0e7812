/*
 * Records a payment to one supplier. Opening draws a new idempotency key and proposes the balance
 * as the amount; paying validates, posts once under that key and reports through a toast and
 * `paid`. The key stays the same until the next opening, so a repeated attempt is sent under it
 * again.
 */
#include "PaySupplierController.h"

#include "core/utils/Fmt.h"

void PaySupplierController::open(const QVariantMap &supplier)
{
    saveKey_ = ApiClient::newIdempotencyKey();
    supplier_ = supplier;
    amount_ = wholeText(Fmt::toDouble(supplier.value(QStringLiteral("balance"))));
    fromCash_ = true;
    note_.clear();
    Q_EMIT opened();
    Q_EMIT fieldsChanged();
}

QString PaySupplierController::title() const
{
    return strings().t(QStringLiteral("paySupplier")) + QStringLiteral(" — ")
           + supplier_.value(QStringLiteral("name")).toString();
}

QString PaySupplierController::balanceText() const
{
    return strings().t(QStringLiteral("supplierBalance")) + QStringLiteral(": ")
           + Fmt::money(supplier_.value(QStringLiteral("balance")));
}

void PaySupplierController::pay()
{
    QCoro::connect(payAsync(), this, [](bool) {});
}

QCoro::Task<bool> PaySupplierController::payAsync()
{
    QPointer<PaySupplierController> self(this);
    QPointer<ApiClient> api = this->api();
    const S s = strings();
    const double amount = Fmt::toDouble(amount_);
    // A supplier with a zero or negative balance opens with an amount that is refused here until
    // the user changes it.
    if (amount <= 0) {
        say(s.t(QStringLiteral("required")), QStringLiteral("warn"));
        co_return false;
    }
    if (!api || busy_)
        co_return false;
    Json body;
    body["amount"] = money2(amount).toStdString();
    // The store is optional for a payment: with none selected an explicit null is sent.
    if (const auto store = storeId())
        body["store_id"] = *store;
    else
        body["store_id"] = nullptr;
    body["from_cash"] = fromCash_;
    body["note"] = note_.trimmed().toStdString();
    // Set before the await, so a second call made while the request runs returns at the check
    // above.
    busy_ = true;
    std::exception_ptr failure;
    try {
        co_await api->postOnce(
            QStringLiteral("/suppliers/%1/pay/").arg(supplier_.value(QStringLiteral("id")).toLongLong()), body,
            saveKey_);
    } catch (...) {
        failure = std::current_exception();
    }
    // `busy_` is a member, so it may be cleared just when the controller outlived the request.
    if (!self)
        co_return false;
    busy_ = false;
    if (failure) {
        sayError(failure);
        co_return false;
    }
    say(s.t(QStringLiteral("paid")) + QStringLiteral(": ") + Fmt::money(amount), QStringLiteral("ok"));
    Q_EMIT paid();
    co_return true;
}
