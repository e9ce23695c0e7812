/*
 * Fetches the partner list, turns each record into a row ready for display and reports through two
 * signals. load() starts loadAsync() and returns at once; the coroutine raises loading_, awaits
 * the server, then fills either error_ or rows_. Overlapping calls are told apart by generation_,
 * so a result is written by the newest call alone. After a failed load the earlier rows stay in
 * place next to the error text.
 */
#include "PartnersController.h"

#include "core/utils/Fmt.h"
#include "shared/ui/ErrorText.h"
#include "shared/ui/JsonVariant.h"

QString PartnersController::tone(double balance, double creditLimit)
{
    // A balance of 500 with a limit of 300 is hard; with a limit of 0, which counts as no limit
    // here, it is medium, and so is 300 against a limit of 300.
    if (balance <= 0)
        return QStringLiteral("easy");
    if (creditLimit > 0 && balance > creditLimit)
        return QStringLiteral("hard");
    return QStringLiteral("medium");
}

void PartnersController::load()
{
    QCoro::connect(loadAsync(), this, [] {});
}

QCoro::Task<> PartnersController::loadAsync()
{
    QPointer<PartnersController> self(this);
    QPointer<ApiClient> api = this->api();
    const quint64 generation = ++generation_;
    loading_ = true;
    error_.clear();
    Q_EMIT stateChanged();
    std::exception_ptr failure;
    Json list;
    try {
        if (!api)
            throw std::runtime_error("no server");
        list = co_await api->all(QStringLiteral("/b2b/partners/"));
    } catch (...) {
        failure = std::current_exception();
    }
    // The order matters: self is tested before generation_, a member that is gone once the
    // controller is. A superseded call leaves loading_ for the newer call to clear.
    if (!self || generation != generation_)
        co_return;
    loading_ = false;
    if (failure) {
        error_ = describeError(failure, strings());
    } else {
        const S s = strings();
        const bool isProducer = producer();
        rows_.clear();
        for (const QVariant &v : jsonToVariant(list).toList()) {
            const QVariantMap m = v.toMap();
            const double balance = Fmt::toDouble(m.value(QStringLiteral("balance")));
            const double limit = Fmt::toDouble(m.value(QStringLiteral("credit_limit")));
            QString subtitle = s.t(QStringLiteral("creditLimit")) + QStringLiteral(": ") + Fmt::n(limit)
                               + QStringLiteral(" · ") + s.t(QStringLiteral("paymentDays")) + QStringLiteral(": ")
                               + m.value(QStringLiteral("payment_days")).toString();
            const QVariant active = m.value(QStringLiteral("is_active"));
            // A missing or non-boolean is_active counts as active.
            if (active.typeId() == QMetaType::Bool && !active.toBool())
                subtitle += QStringLiteral(" · ") + s.t(QStringLiteral("inactive"));
            rows_ << QVariantMap{
                {QStringLiteral("name"),
                 m.value(isProducer ? QStringLiteral("store_company_name") : QStringLiteral("producer_name"))},
                {QStringLiteral("subtitle"), subtitle},
                {QStringLiteral("pillText"), s.t(isProducer ? QStringLiteral("theirDebt") : QStringLiteral("ourDebt"))
                                                 + QStringLiteral(": ") + Fmt::n(balance)},
                {QStringLiteral("pillTone"), tone(balance, limit)},
                {QStringLiteral("payable"), !isProducer && manager() && balance > 0},
                {QStringLiteral("record"), m}};
        }
    }
    Q_EMIT stateChanged();
    Q_EMIT loaded();
}
