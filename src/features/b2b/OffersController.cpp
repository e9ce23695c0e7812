/*
 * Fetches the wholesale offers and turns each into a row of display texts that also carries the
 * full record. A load marks itself as running, awaits the list, then publishes either an error
 * text or a fresh set of rows. Loads may overlap; a shared counter lets only the latest one
 * publish.
 */
#include "OffersController.h"

#include "core/utils/Fmt.h"
#include "shared/ui/ErrorText.h"
#include "shared/ui/JsonVariant.h"

void OffersController::load()
{
    QCoro::connect(loadAsync(), this, [] {});
}

QCoro::Task<> OffersController::loadAsync()
{
    QPointer<OffersController> self(this);
    QPointer<ApiClient> api = this->api();
    // If a second load starts while the first is waiting, the counter goes from 1 to 2 and the
    // first, still holding 1, drops its answer.
    const quint64 generation = ++generation_;
    loading_ = true;
    error_.clear();
    Q_EMIT stateChanged();
    std::exception_ptr failure;
    Json list;
    try {
        if (!api)
            throw std::runtime_error("no server");
        list = co_await api->all(QStringLiteral("/b2b/offers/"));
    } catch (...) {
        failure = std::current_exception();
    }
    // self comes first because generation_ is itself a member. An overtaken load leaves loading_
    // alone and does not emit loaded(); the newer load does both.
    if (!self || generation != generation_)
        co_return;
    loading_ = false;
    if (failure) {
        // The rows of the last successful load stay in place beside the error.
        error_ = describeError(failure, strings());
    } else {
        const S s = strings();
        rows_.clear();
        for (const QVariant &v : jsonToVariant(list).toList()) {
            const QVariantMap m = v.toMap();
            QString unit = m.value(QStringLiteral("unit")).toString();
            if (unit.isEmpty())
                unit = QStringLiteral("DONA");
            QString subtitle;
            // Barcode and region are optional and each brings its own separator, so a missing one
            // leaves no stray dot.
            if (const QString code = m.value(QStringLiteral("barcode")).toString(); !code.isEmpty())
                subtitle = code + QStringLiteral(" · ");
            subtitle += s.t(QStringLiteral("minQty")) + QStringLiteral(": ")
                        + Fmt::n(Fmt::toDouble(m.value(QStringLiteral("min_qty"))), 3) + QLatin1Char(' ') + s.unit(unit);
            if (const QString region = m.value(QStringLiteral("region")).toString(); !region.isEmpty())
                subtitle += QStringLiteral(" · ") + region;
            const QVariant active = m.value(QStringLiteral("is_active"));
            rows_ << QVariantMap{{QStringLiteral("title"), m.value(QStringLiteral("product_name"))},
                                 {QStringLiteral("subtitle"), subtitle},
                                 {QStringLiteral("priceText"), Fmt::n(m.value(QStringLiteral("wholesale_price")))},
                                 {QStringLiteral("active"), !(active.typeId() == QMetaType::Bool && !active.toBool())},
                                 {QStringLiteral("record"), m}};
        }
    }
    Q_EMIT stateChanged();
    Q_EMIT loaded();
}
