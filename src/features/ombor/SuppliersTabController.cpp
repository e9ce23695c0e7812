#include "SuppliersTabController.h"

#include "core/utils/Fmt.h"
#include "shared/ui/ErrorText.h"
#include "shared/ui/JsonVariant.h"

void SuppliersTabController::load()
{
    QCoro::connect(loadAsync(), this, [] {});
}

QCoro::Task<> SuppliersTabController::loadAsync()
{
    QPointer<SuppliersTabController> self(this);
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
        list = co_await api->all(QStringLiteral("/suppliers/"));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || generation != generation_)
        co_return;
    loading_ = false;
    if (failure) {
        error_ = describeError(failure, strings());
    } else {
        const S s = strings();
        rows_.clear();
        double cents = 0;
        for (const QVariant &v : jsonToVariant(list).toList()) {
            const QVariantMap m = v.toMap();
            const double balance = Fmt::toDouble(m.value(QStringLiteral("balance")));
            cents += std::max(0.0, std::round(balance * 100));
            QStringList parts;
            for (const char *key : {"category", "phone"})
                if (const QString t = m.value(QLatin1String(key)).toString(); !t.isEmpty())
                    parts << t;
            const QVariant active = m.value(QStringLiteral("is_active"));
            if (active.typeId() == QMetaType::Bool && !active.toBool())
                parts << s.t(QStringLiteral("inactive"));
            QString pill, tone;
            if (balance > 0) {
                pill = s.t(QStringLiteral("unpaid")) + QStringLiteral(": ") + Fmt::n(balance);
                tone = QStringLiteral("hard");
            } else if (balance < 0) {
                pill = QLatin1Char('+') + Fmt::n(-balance);
                tone = QStringLiteral("easy");
            }
            rows_ << QVariantMap{{QStringLiteral("id"), m.value(QStringLiteral("id"))},
                                 {QStringLiteral("name"), m.value(QStringLiteral("name"))},
                                 {QStringLiteral("subtitle"), parts.join(QStringLiteral(" · "))},
                                 {QStringLiteral("pillText"), pill},
                                 {QStringLiteral("pillTone"), tone},
                                 {QStringLiteral("record"), m}};
        }
        debt_ = cents / 100.0;
    }
    Q_EMIT stateChanged();
    Q_EMIT loaded();
}

QString SuppliersTabController::debtText() const
{
    return Fmt::money(debt_);
}
