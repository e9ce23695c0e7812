#include "SupplierLedgerController.h"

#include "core/utils/Fmt.h"
#include "shared/ui/ErrorText.h"
#include "shared/ui/JsonVariant.h"

void SupplierLedgerController::open(const QVariantMap &supplier)
{
    QCoro::connect(openAsync(supplier), this, [] {});
}

void SupplierLedgerController::reload()
{
    open(supplier_);
}

QString SupplierLedgerController::balanceText() const
{
    return strings().t(QStringLiteral("supplierBalance")) + QStringLiteral(": ")
           + Fmt::money(supplier_.value(QStringLiteral("balance")));
}

bool SupplierLedgerController::owed() const
{
    return Fmt::toDouble(supplier_.value(QStringLiteral("balance"))) > 0;
}

QVariantMap SupplierLedgerController::entryRow(const QVariantMap &e, const S &s)
{
    const QString type = e.value(QStringLiteral("type")).toString();
    const QString product = e.value(QStringLiteral("product_name")).toString();
    QString title = product;
    if (!product.isEmpty()) {
        const double qty = Fmt::toDouble(e.value(QStringLiteral("qty")));
        if (qty > 0)
            title += QStringLiteral(" · ") + Fmt::n(qty, 3) + QStringLiteral(" × ")
                     + Fmt::n(e.value(QStringLiteral("unit_cost")));
    } else {
        title = e.value(QStringLiteral("note")).toString();
    }
    const auto when = Fmt::toDate(e.value(QStringLiteral("created_at")));
    QString subtitle = when ? when->toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm")) : QStringLiteral("—");
    if (const QString user = e.value(QStringLiteral("user_name")).toString(); !user.isEmpty())
        subtitle += QStringLiteral(" · ") + user;
    const bool payment = type == QLatin1String("PAYMENT");
    if (payment && e.value(QStringLiteral("from_cash")).toBool())
        subtitle += QStringLiteral(" · ") + s.t(QStringLiteral("fromCash"));
    const QString amount = Fmt::n(e.value(QStringLiteral("amount")));
    return {{QStringLiteral("typeLabel"), s.t(QStringLiteral("sup") + type)},
            {QStringLiteral("tone"), type == QLatin1String("INVOICE") ? QStringLiteral("medium")
                                     : payment                        ? QStringLiteral("easy")
                                                                      : QString()},
            {QStringLiteral("title"), title},
            {QStringLiteral("subtitle"), subtitle},
            {QStringLiteral("amountText"), (payment ? QStringLiteral("−") : QStringLiteral("+")) + amount},
            {QStringLiteral("payment"), payment}};
}

QCoro::Task<> SupplierLedgerController::openAsync(QVariantMap supplier)
{
    QPointer<SupplierLedgerController> self(this);
    QPointer<ApiClient> api = this->api();
    const quint64 generation = ++generation_;
    supplier_ = supplier;
    loading_ = true;
    error_.clear();
    rows_.clear();
    Q_EMIT opened();
    Q_EMIT stateChanged();
    std::exception_ptr failure;
    Json list;
    try {
        if (!api)
            throw std::runtime_error("no server");
        list = co_await api->get(
            QStringLiteral("/suppliers/%1/ledger/").arg(supplier.value(QStringLiteral("id")).toLongLong()));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || generation != generation_)
        co_return;
    loading_ = false;
    const S s = strings();
    if (failure)
        error_ = describeError(failure, s);
    else
        for (const QVariant &v : jsonToVariant(list).toList())
            rows_ << entryRow(v.toMap(), s);
    Q_EMIT stateChanged();
    Q_EMIT loaded();
}
