/*
 * Creates or edits a product and, when asked, books its first goods in with the same save. Opening
 * loads suppliers, which serve both as name suggestions and for finding the supplier's id later.
 * Saving validates everything up front, writes the product, then posts the goods in with the id
 * from the server's answer. A failure in either step ends in one error toast, and success is
 * followed by a pull from the server.
 */
#include "ProductEditorController.h"

#include "core/utils/Fmt.h"
#include "core/utils/WireText.h"
#include "shared/ui/JsonVariant.h"

ProductEditorController::ProductEditorController(QObject *parent)
    : OmborBase(parent)
{
}

void ProductEditorController::open(const QVariantMap &product)
{
    // The product and its goods in are two separate creations, so each has its own key. Trying
    // again after the second step failed repeats the first under its old key.
    saveKey_ = ApiClient::newIdempotencyKey();
    goodsInKey_ = ApiClient::newIdempotencyKey();
    QCoro::connect(openAsync(product), this, [] {});
}

// The product is copied into the coroutine because it is read again after the supplier request.
QCoro::Task<> ProductEditorController::openAsync(QVariantMap product)
{
    QPointer<ProductEditorController> self(this);
    QPointer<ApiClient> api = this->api();
    QVariantList suppliers;
    try {
        if (api)
            suppliers = jsonToVariant(co_await api->all(QStringLiteral("/suppliers/"))).toList();
    } catch (...) {
        // The editor opens without suggestions.
    }
    if (!self)
        co_return;
    product_ = product;
    suppliers_ = suppliers;
    const auto text = [&](const char *key) { return product.value(QLatin1String(key)).toString(); };
    name_ = text("name");
    barcode_ = text("barcode");
    category_ = text("category");
    supplier_ = text("supplier");
    // A new product starts with a blank price, which saveAsync() refuses, rather than a "0" that
    // would pass.
    sellPrice_ = product.isEmpty() ? QString() : wholeText(Fmt::toDouble(product.value(QStringLiteral("sell_price"))));
    unit_ = text("unit").isEmpty() ? QStringLiteral("DONA") : text("unit");
    unitCost_.clear();
    qtyIn_.clear();
    paidNow_.clear();
    Q_EMIT opened();
    Q_EMIT fieldsChanged();
}

QString ProductEditorController::summary() const
{
    const S s = strings();
    const double qty = Fmt::toDouble(qtyIn_);
    const double cost = Fmt::toDouble(unitCost_);
    const double sell = Fmt::toDouble(sellPrice_);
    QString line = s.t(QStringLiteral("kirimTotal")) + QStringLiteral(": ") + Fmt::n(qty * cost) + QStringLiteral(" · ")
                   + s.t(QStringLiteral("expectedProfit")) + QStringLiteral(": ") + Fmt::n(qty * (sell - cost));
    // The markup is a share of the cost: buying at 800 and selling at 1000 gives 25. A zero cost
    // would divide by zero.
    if (cost > 0 && sell > 0)
        line += QStringLiteral(" · ") + s.t(QStringLiteral("markup")) + QLatin1Char(' ')
                + Fmt::pct((sell - cost) / cost * 100);
    return line;
}

QStringList ProductEditorController::suggestions() const
{
    QStringList out;
    const QString typed = supplier_.trimmed();
    if (typed.isEmpty())
        return out;
    for (const QVariant &v : suppliers_) {
        const QString name = v.toMap().value(QStringLiteral("name")).toString();
        // Matches the typed text anywhere in the name, ignoring case. A name equal to the field's
        // text is skipped, as there is nothing left to complete.
        if (name.contains(typed, Qt::CaseInsensitive) && name != supplier_)
            out << name;
        // Stops at five suggestions, taken in the order of the supplier list.
        if (out.size() == 5)
            break;
    }
    return out;
}

void ProductEditorController::save()
{
    QCoro::connect(saveAsync(), this, [](bool) {});
}

QCoro::Task<bool> ProductEditorController::saveAsync()
{
    QPointer<ProductEditorController> self(this);
    QPointer<ApiClient> api = this->api();
    const S s = strings();
    // Both modes are fixed before the first await, so edits made during the requests cannot switch
    // the path halfway.
    const bool creating = isNew();
    const bool goodsIn = withGoodsIn();
    const QString name = name_.trimmed();
    if (name.isEmpty() || sellPrice_.trimmed().isEmpty()) {
        say(s.t(QStringLiteral("required")), QStringLiteral("warn"));
        co_return false;
    }
    const double qty = Fmt::toDouble(qtyIn_);
    // Checked before anything is sent; a refusal after the first request would leave the product
    // saved without its goods.
    if (goodsIn && (unitCost_.trimmed().isEmpty() || qty <= 0)) {
        say(s.t(QStringLiteral("required")) + QStringLiteral(": ") + s.t(QStringLiteral("unitCost")) + QStringLiteral(", ")
                + s.t(QStringLiteral("qtyIn")),
            QStringLiteral("warn"));
        co_return false;
    }
    if (!api || busy_)
        co_return false;
    Json body;
    body["name"] = name.toStdString();
    body["barcode"] = barcode_.trimmed().toStdString();
    body["category"] = category_.trimmed().toStdString();
    body["unit"] = unit_.toStdString();
    body["sell_price"] = money2(Fmt::toDouble(sellPrice_)).toStdString();
    body["supplier"] = supplier_.trimmed().toStdString();
    body["image_data"] = product_.value(QStringLiteral("image_data")).toString().toStdString();
    const auto store = storeId();
    // A supplier is matched by name only, ignoring case and outer spaces.
    std::optional<qint64> supplierId;
    // The first match wins. An empty supplier field matches nothing, even a supplier whose own
    // name is blank; without a match the goods in are posted with no supplier or payment.
    for (const QVariant &v : suppliers_) {
        const QVariantMap m = v.toMap();
        if (m.value(QStringLiteral("name")).toString().trimmed().compare(supplier_.trimmed(), Qt::CaseInsensitive) == 0
            && !supplier_.trimmed().isEmpty()) {
            supplierId = m.value(QStringLiteral("id")).toLongLong();
            break;
        }
    }
    const double cost = Fmt::toDouble(unitCost_);
    const double paid = Fmt::toDouble(paidNow_);
    const qint64 oldId = product_.value(QStringLiteral("id")).toLongLong();
    busy_ = true;
    Q_EMIT busyChanged();
    std::exception_ptr failure;
    QString message;
    try {
        Json answer;
        if (creating)
            answer = co_await api->postOnce(QStringLiteral("/products/"), body, saveKey_);
        else
            answer = co_await api->patch(QStringLiteral("/products/%1/").arg(oldId), body);
        // The name is taken from the answer, so the toast shows what the server stored.
        const QString savedName = QString::fromStdString(answer.value("name", std::string()));
        message = s.t(QStringLiteral("productSaved")) + QStringLiteral(": ") + savedName;
        // The message set above stands when this step is skipped.
        if (goodsIn && qty > 0 && store) {
            Json kirim;
            kirim["store_id"] = *store;
            // A new product has no id until the server has answered, which is why the two requests
            // run in this order. An answer without an id throws and ends as a failure.
            kirim["product_id"] = answer.at("id").get<qint64>();
            kirim["qty"] = Json::parse(WireText::quantity(qty).toStdString());
            kirim["unit_cost"] = money2(cost).toStdString();
            kirim["note"] = s.t(QStringLiteral("newProduct")).toStdString();
            if (supplierId) {
                kirim["supplier_id"] = *supplierId;
                kirim["paid_amount"] = money2(paid).toStdString();
            }
            const Json in = co_await api->postOnce(QStringLiteral("/stock/kirim/"), kirim, goodsInKey_);
            message = s.t(QStringLiteral("productSaved")) + QStringLiteral(": ") + name + QStringLiteral(" · ")
                      + s.t(QStringLiteral("goodsIn")) + QLatin1Char(' ')
                      + Fmt::qty(jsonToVariant(in.value("qty", Json()))) + QStringLiteral(" × ")
                      + Fmt::n(jsonToVariant(in.value("avg_cost", Json())));
        }
    } catch (...) {
        // An exception from either request lands here, so an error does not prove that the product
        // was left unsaved.
        failure = std::current_exception();
    }
    // The controller may have been destroyed during the requests; the members and signals below
    // need it alive.
    if (!self)
        co_return false;
    busy_ = false;
    Q_EMIT busyChanged();
    if (failure) {
        sayError(failure);
        co_return false;
    }
    say(message, QStringLiteral("ok"));
    // Listeners hear of the save before the pull starts, so they do not wait for it.
    Q_EMIT saved();
    co_await follow();
    co_return true;
}
