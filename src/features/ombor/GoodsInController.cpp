/*
 * Fills the goods-in form for one product, derives the live totals from its fields and sends the
 * result. Opening loads the supplier list first and resets the fields afterwards, so `opened`
 * arrives after that request has ended. Submitting checks the input, takes a snapshot of the form,
 * then either posts to the server or queues the operation and raises the local stock. The fields
 * stay text and are parsed at each use, so the totals on screen and the request body start from
 * the same input. `busy_` keeps a second submit out while one is running.
 */
#include "GoodsInController.h"

#include "core/db/AppDb.h"
#include "core/utils/Fmt.h"
#include "core/utils/WireText.h"
#include "shared/ui/JsonVariant.h"

GoodsInController::GoodsInController(QObject *parent)
    : OmborBase(parent)
{
}

void GoodsInController::setDb(AppDb *db)
{
    if (db_ == db)
        return;
    db_ = db;
    Q_EMIT servicesChanged();
}

bool GoodsInController::open(const QVariantMap &product, const QVariant &stock)
{
    saveKey_ = ApiClient::newIdempotencyKey();
    if (!storeId()) {
        say(strings().t(QStringLiteral("noStores")), QStringLiteral("warn"));
        return false;
    }
    // True means that opening has begun: the old field values stay until the supplier request
    // ends.
    QCoro::connect(openAsync(product, stock), this, [](bool) {});
    return true;
}

// Both arguments are taken by value because the coroutine still reads them after its first await,
// when the caller's own objects may be gone.
QCoro::Task<bool> GoodsInController::openAsync(QVariantMap product, QVariant stock)
{
    // Checked again because this coroutine is public and can be started without open().
    if (!storeId()) {
        say(strings().t(QStringLiteral("noStores")), QStringLiteral("warn"));
        co_return false;
    }
    QPointer<GoodsInController> self(this);
    QPointer<ApiClient> api = this->api();
    QVariantList active;
    try {
        if (api)
            for (const QVariant &v : jsonToVariant(co_await api->all(QStringLiteral("/suppliers/"))).toList()) {
                // An explicit boolean false drops a supplier; a row with no flag, or a flag of
                // another type, stays in the list.
                const QVariant flag = v.toMap().value(QStringLiteral("is_active"));
                if (!(flag.typeId() == QMetaType::Bool && !flag.toBool()))
                    active << v;
            }
    } catch (...) {
        // Offline without a cached list: goods in without a supplier.
    }
    // The controller may be destroyed while the request runs, so no member is touched before this
    // check.
    if (!self)
        co_return false;
    product_ = product;
    stock_ = stock.toMap();
    suppliers_ = active;
    qty_.clear();
    // With no stock row or a zero average the cost stays blank. submitAsync() refuses a blank cost
    // but would accept "0", so the user has to enter one.
    const double avg = Fmt::toDouble(stock_.value(QStringLiteral("avg_cost")));
    unitCost_ = stock_.isEmpty() || avg == 0 ? QString() : wholeText(avg);
    sellPrice_ = wholeText(Fmt::toDouble(product.value(QStringLiteral("sell_price"))));
    paidNow_.clear();
    note_.clear();
    fromCash_ = true;
    supplierIndex_ = 0;
    // Preselects the supplier named on the product by exact, case-sensitive match. Row 0 of the
    // choices is "no supplier", so a match at i = 2 gives index 3.
    const QString named = product.value(QStringLiteral("supplier")).toString();
    for (int i = 0; i < suppliers_.size(); ++i)
        if (!named.isEmpty() && suppliers_[i].toMap().value(QStringLiteral("name")).toString() == named) {
            supplierIndex_ = i + 1;
            break;
        }
    // The choices are re-read on `opened` and the index on `fieldsChanged`, so the index is
    // announced after the list it points into.
    Q_EMIT opened();
    Q_EMIT fieldsChanged();
    co_return true;
}

QString GoodsInController::heading() const
{
    const S s = strings();
    QString line = product_.value(QStringLiteral("name")).toString() + QStringLiteral(" · ")
                   + s.unit(product_.value(QStringLiteral("unit")).toString().isEmpty()
                                ? QStringLiteral("DONA")
                                : product_.value(QStringLiteral("unit")).toString());
    // Without a stock row the quantity is left out rather than shown as zero.
    if (!stock_.isEmpty())
        line += QStringLiteral(" · ") + s.t(QStringLiteral("currentStock")) + QStringLiteral(": ")
                + Fmt::qty(stock_.value(QStringLiteral("qty")));
    return line;
}

QVariantList GoodsInController::supplierChoices() const
{
    QVariantList out;
    out << QVariantMap{{QStringLiteral("value"), 0}, {QStringLiteral("label"), strings().t(QStringLiteral("noSupplier"))}};
    for (const QVariant &v : suppliers_) {
        const QVariantMap m = v.toMap();
        out << QVariantMap{{QStringLiteral("value"), m.value(QStringLiteral("id"))},
                           {QStringLiteral("label"), m.value(QStringLiteral("name"))}};
    }
    return out;
}

// For 10 pieces bought at 800 and sold at 1000 the total is 8000, the expected profit 2000 and the
// markup 25. A sale price below cost gives a negative profit.
QString GoodsInController::summary() const
{
    const S s = strings();
    const double qty = Fmt::toDouble(qty_);
    const double cost = Fmt::toDouble(unitCost_);
    const double sell = Fmt::toDouble(sellPrice_);
    QString line = s.t(QStringLiteral("kirimTotal")) + QStringLiteral(": ") + Fmt::n(qty * cost) + QStringLiteral(" · ")
                   + s.t(QStringLiteral("expectedProfit")) + QStringLiteral(": ") + Fmt::n(qty * (sell - cost));
    // The markup divides by the cost, so it is left out until both prices are above zero.
    if (sell > 0 && cost > 0)
        line += QStringLiteral(" · ") + s.t(QStringLiteral("markup")) + QLatin1Char(' ')
                + Fmt::pct((sell - cost) / cost * 100);
    return line;
}

QString GoodsInController::paymentLine() const
{
    if (!withSupplier())
        return {};
    const S s = strings();
    const double total = Fmt::toDouble(qty_) * Fmt::toDouble(unitCost_);
    const double paid = Fmt::toDouble(paidNow_);
    // With a total of 8000, paying 8000 or more reads as paid in full, while 3000 leaves 5000
    // unpaid. The test for a positive total keeps an empty form, where 0 >= 0, from reading as
    // paid.
    if (paid >= total && total > 0)
        return s.t(QStringLiteral("paidFull"));
    if (paid > 0)
        return s.t(QStringLiteral("partlyPaid")) + QStringLiteral(": ") + Fmt::n(paid) + QStringLiteral(" · ")
               + s.t(QStringLiteral("unpaid")) + QStringLiteral(": ") + Fmt::n(total - paid);
    return s.t(QStringLiteral("unpaid")) + QStringLiteral(": ") + Fmt::n(total);
}

GoodsInController::Json GoodsInController::body() const
{
    Json b;
    // submitAsync() stops earlier when there is no store, so the 0 can appear just when body() is
    // called on its own.
    b["store_id"] = storeId().value_or(0);
    b["product_id"] = product_.value(QStringLiteral("id")).toLongLong();
    // The quantity travels as a JSON number, parsed from its formatted text, while money is sent
    // as a string.
    b["qty"] = Json::parse(WireText::quantity(Fmt::toDouble(qty_)).toStdString());
    b["unit_cost"] = money2(Fmt::toDouble(unitCost_)).toStdString();
    b["note"] = note_.trimmed().toStdString();
    if (withSupplier()) {
        // withSupplier() guarantees an index from 1 to the list size, so subtracting the "no
        // supplier" row stays in range.
        b["supplier_id"] = suppliers_[supplierIndex_ - 1].toMap().value(QStringLiteral("id")).toLongLong();
        b["paid_amount"] = money2(Fmt::toDouble(paidNow_)).toStdString();
        b["from_cash"] = fromCash_;
    }
    return b;
}

void GoodsInController::submit()
{
    QCoro::connect(submitAsync(), this, [](bool) {});
}

QCoro::Task<bool> GoodsInController::submitAsync()
{
    QPointer<GoodsInController> self(this);
    QPointer<ApiClient> api = this->api();
    QPointer<SyncService> sync = this->sync();
    QPointer<AppDb> db = db_;
    const S s = strings();
    const double qty = Fmt::toDouble(qty_);
    // A cost of "0" passes, as just a blank one is refused; the quantity must be above zero.
    if (qty <= 0 || unitCost_.trimmed().isEmpty()) {
        say(s.t(QStringLiteral("required")), QStringLiteral("warn"));
        co_return false;
    }
    const auto store = storeId();
    if (!store) {
        say(s.t(QStringLiteral("noStores")), QStringLiteral("warn"));
        co_return false;
    }
    if (!api || !sync || busy_)
        co_return false;
    // Everything the request and the message need is read before the first await, since the fields
    // stay editable while it runs.
    const Json payload = body();
    const qint64 productId = product_.value(QStringLiteral("id")).toLongLong();
    const QString productName = product_.value(QStringLiteral("name")).toString();
    const double newPrice = Fmt::toDouble(sellPrice_);
    const bool priceChanged = newPrice != Fmt::toDouble(product_.value(QStringLiteral("sell_price")));
    busy_ = true;
    Q_EMIT busyChanged();
    std::exception_ptr failure;
    QString message;
    // Read once, so that the branch taken here and the pull at the end agree even if the
    // connection changes in between.
    const bool online = sync->online();
    try {
        if (online) {
            // The price goes first: if this call throws, the goods in are not posted.
            if (priceChanged) {
                // Built before the await: gcc 12 cannot keep a braced JSON literal across it.
                Json price = Json::object();
                price["sell_price"] = money2(newPrice).toStdString();
                co_await api->patch(QStringLiteral("/products/%1/").arg(productId), price);
            }
            const Json answer = co_await api->postOnce(QStringLiteral("/stock/kirim/"), payload,
                                                       saveKey_);
            message = s.t(QStringLiteral("kirimDone")) + QStringLiteral(": ") + productName + QStringLiteral(" → ")
                      + Fmt::qty(jsonToVariant(answer.value("qty", Json()))) + QStringLiteral(" (")
                      + s.t(QStringLiteral("avgCost")) + QLatin1Char(' ')
                      + Fmt::n(jsonToVariant(answer.value("avg_cost", Json()))) + QLatin1Char(')');
        } else {
            // Queued before the local stock is raised, so a failure to queue leaves the stock as
            // it was.
            co_await sync->queueOp(QStringLiteral("stock.kirim"), payload);
            // The till sells from the local copy: the goods are there at once.
            if (db)
                co_await db->adjustStock(*store, productId, WireText::round3(qty));
            message = s.t(QStringLiteral("kirimDone")) + s.t(QStringLiteral("offlineSuffix"));
        }
    } catch (...) {
        // Kept for later so that success and failure share the same path, which checks `self` and
        // clears `busy_` before anything is shown.
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    busy_ = false;
    Q_EMIT busyChanged();
    if (failure) {
        sayError(failure);
        co_return false;
    }
    say(message, QStringLiteral("ok"));
    Q_EMIT done();
    if (online)
        co_await follow();
    co_return true;
}
