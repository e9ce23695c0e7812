/*
 * Fills and saves the form for one wholesale offer. Opening with an empty map first fetches the
 * product list and replaces the form's state only once that has succeeded; opening with an
 * existing offer copies its values without a request. Saving reads the same fields back and
 * creates or patches, depending on whether offer_ is empty. Both are coroutines that the
 * controller may not outlive, so each tests a QPointer to itself after its await before touching a
 * member.
 */
#include "OfferEditorController.h"

#include "core/utils/Fmt.h"
#include "core/utils/WireText.h"
#include "shared/ui/JsonVariant.h"

QString OfferEditorController::title() const
{
    return strings().t(isNew() ? QStringLiteral("newOffer") : QStringLiteral("editOffer"));
}

void OfferEditorController::open(const QVariantMap &offer)
{
    QCoro::connect(openAsync(offer), this, [](bool) {});
}

QCoro::Task<bool> OfferEditorController::openAsync(QVariantMap offer)
{
    QPointer<OfferEditorController> self(this);
    QPointer<ApiClient> api = this->api();
    QVariantList products;
    if (offer.isEmpty()) {
        std::exception_ptr failure;
        Json list;
        try {
            if (!api)
                throw std::runtime_error("no server");
            list = co_await api->all(QStringLiteral("/products/"));
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return false;
        // No member has been written yet, so a failed fetch leaves the previous form as it was.
        if (failure) {
            sayError(failure);
            co_return false;
        }
        for (const QVariant &v : jsonToVariant(list).toList()) {
            const QVariantMap p = v.toMap();
            const QVariant active = p.value(QStringLiteral("is_active"));
            // Only a real boolean false drops a product; a missing or null flag has another type
            // and keeps it in the list.
            if (active.typeId() == QMetaType::Bool && !active.toBool())
                continue;
            QString label = p.value(QStringLiteral("name")).toString();
            if (const QString code = p.value(QStringLiteral("barcode")).toString(); !code.isEmpty())
                label += QStringLiteral(" · ") + code;
            products << QVariantMap{{QStringLiteral("id"), p.value(QStringLiteral("id"))},
                                    {QStringLiteral("label"), label}};
        }
    }
    offer_ = offer;
    products_ = products;
    productIndex_ = -1;
    // One key for each opening of the form: pressing save again after a failed request sends the
    // same key, which lets the server recognise the repeat instead of creating a second offer.
    saveKey_ = ApiClient::newIdempotencyKey();
    if (offer.isEmpty()) {
        price_.clear();
        minQty_ = QStringLiteral("1");
        region_.clear();
        active_ = true;
    } else {
        price_ = wholeText(Fmt::toDouble(offer.value(QStringLiteral("wholesale_price"))));
        // Up to 12 significant digits without trailing zeros: 2.500 shows as "2.5" and 10.000 as
        // "10".
        minQty_ = QString::number(Fmt::toDouble(offer.value(QStringLiteral("min_qty"))), 'g', 12);
        region_ = offer.value(QStringLiteral("region")).toString();
        const QVariant active = offer.value(QStringLiteral("is_active"));
        active_ = !(active.typeId() == QMetaType::Bool && !active.toBool());
    }
    Q_EMIT opened();
    Q_EMIT fieldsChanged();
    co_return true;
}

void OfferEditorController::save()
{
    QCoro::connect(saveAsync(), this, [](bool) {});
}

QCoro::Task<bool> OfferEditorController::saveAsync()
{
    QPointer<OfferEditorController> self(this);
    QPointer<ApiClient> api = this->api();
    const S s = strings();
    // The index is a plain property that the view can set to any number, so the range test also
    // protects the lookup in products_ below. An existing offer skips it, since its product is not
    // sent.
    if (price_.trimmed().isEmpty() || (isNew() && (productIndex_ < 0 || productIndex_ >= products_.size()))) {
        say(s.t(QStringLiteral("required")), QStringLiteral("warn"));
        co_return false;
    }
    if (!api || busy_)
        co_return false;
    Json body = Json::object();
    if (isNew())
        body["product"] = products_[productIndex_].toMap().value(QStringLiteral("id")).toLongLong();
    body["wholesale_price"] = money2(Fmt::toDouble(price_)).toStdString();
    body["min_qty"] = WireText::quantity(Fmt::toDouble(minQty_)).toStdString();
    body["region"] = region_.trimmed().toStdString();
    body["is_active"] = active_;
    // Nothing suspends between the busy_ test and this line, so two quick saves cannot both get
    // through.
    busy_ = true;
    std::exception_ptr failure;
    Json answer;
    try {
        if (isNew())
            answer = co_await api->postOnce(QStringLiteral("/b2b/offers/"), body, saveKey_);
        else
            answer = co_await api->patch(
                QStringLiteral("/b2b/offers/%1/").arg(offer_.value(QStringLiteral("id")).toLongLong()), body);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    busy_ = false;
    if (failure) {
        sayError(failure);
        co_return false;
    }
    say(s.t(QStringLiteral("offerSaved")) + QStringLiteral(": ")
            + QString::fromStdString(answer.value("product_name", std::string())),
        QStringLiteral("ok"));
    Q_EMIT saved();
    co_return true;
}
