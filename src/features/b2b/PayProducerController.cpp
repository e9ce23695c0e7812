/*
 * Holds the payment form for one producer and sends it to the server. open() fills the form from a
 * partner record and must come before pay(), since the producer id, the suggested amount and the
 * request key are set there. payAsync() checks the amount, posts one request at a time behind
 * busy_, then reports success through say() and paid(), or failure through sayError(). The amount
 * and note stay as they are after either outcome.
 */
#include "PayProducerController.h"

#include "core/utils/Fmt.h"

void PayProducerController::open(const QVariantMap &partner)
{
    partner_ = partner;
    // The key belongs to the opened form, not to one attempt: pressing pay again after a failure
    // sends the same key, so the repeat can be recognised as the same payment.
    saveKey_ = ApiClient::newIdempotencyKey();
    amount_ = wholeText(Fmt::toDouble(partner.value(QStringLiteral("balance"))));
    note_.clear();
    Q_EMIT opened();
    Q_EMIT fieldsChanged();
}

QString PayProducerController::title() const
{
    return strings().t(QStringLiteral("payProducer")) + QStringLiteral(" — ")
           + partner_.value(QStringLiteral("producer_name")).toString();
}

QString PayProducerController::debtText() const
{
    return strings().t(QStringLiteral("ourDebt")) + QStringLiteral(": ") + Fmt::money(partner_.value(QStringLiteral("balance")));
}

void PayProducerController::pay()
{
    QCoro::connect(payAsync(), this, [](bool) {});
}

QCoro::Task<bool> PayProducerController::payAsync()
{
    QPointer<PayProducerController> self(this);
    QPointer<ApiClient> api = this->api();
    const S s = strings();
    const double amount = Fmt::toDouble(amount_);
    if (amount <= 0) {
        say(s.t(QStringLiteral("required")), QStringLiteral("warn"));
        co_return false;
    }
    if (!api || busy_)
        co_return false;
    Json body;
    body["producer_id"] = partner_.value(QStringLiteral("producer")).toLongLong();
    body["amount"] = money2(amount).toStdString();
    body["note"] = note_.trimmed().toStdString();
    busy_ = true;
    std::exception_ptr failure;
    Json answer;
    try {
        answer = co_await api->postOnce(QStringLiteral("/b2b/pay/"), body, saveKey_);
    } catch (...) {
        failure = std::current_exception();
    }
    // The controller may have been destroyed while the request ran, so busy_ can be touched only
    // after this test.
    if (!self)
        co_return false;
    busy_ = false;
    if (failure) {
        sayError(failure);
        co_return false;
    }
    const double balance = answer.contains("balance") && answer["balance"].is_number() ? answer["balance"].get<double>()
                                                                                       : 0.0;
    say(s.t(QStringLiteral("paymentDone")) + QStringLiteral(": ") + Fmt::money(amount) + QStringLiteral(" — ")
            + s.t(QStringLiteral("ourDebt")) + QLatin1Char(' ') + Fmt::n(balance),
        QStringLiteral("ok"));
    Q_EMIT paid(balance);
    co_return true;
}
