/*
 * Loads products that run low together with the producers' offers, proposes an order for them and
 * sends it. loadAsync() builds three lists from one answer: raw_ for lookups by addToCart(),
 * suggestions_ for display, and picks_ with the cheapest offer of each product that has one. The
 * setters edit picks_, from which picks() and totalText() are worked out on every read, and
 * createOrdersAsync() posts the selected ones and loads again. addToCart() is a separate path that
 * puts one offer into the cart and leaves picks_ alone.
 */
#include "RestockController.h"

#include "B2bCart.h"
#include "core/utils/Fmt.h"
#include "core/utils/WireText.h"
#include "shared/ui/ErrorText.h"
#include "shared/ui/JsonVariant.h"

#include <algorithm>

double RestockController::wantedQty(double minQty, double lowStock, double qty)
{
    // With a minimum of 5, a low level of 10 and a stock of 4 this is max(5, 20 - 4) = 16. A stock
    // of 18 leaves a gap of 2, so the minimum 5 wins, and a stock of -3 raises the result to 23.
    return std::max(minQty, 2 * lowStock - qty);
}

QString RestockController::heading() const
{
    return strings().t(QStringLiteral("restockSuggest")) + QStringLiteral(" — ") + (auth() ? auth()->storeName() : QString());
}

void RestockController::load()
{
    QCoro::connect(loadAsync(), this, [] {});
}

QCoro::Task<> RestockController::loadAsync()
{
    QPointer<RestockController> self(this);
    QPointer<ApiClient> api = this->api();
    const auto store = storeId();
    // Counted up before the store check, so that losing the store also voids a request still on
    // its way for the earlier one.
    const quint64 generation = ++generation_;
    if (!store) {
        loading_ = false;
        Q_EMIT stateChanged();
        co_return;
    }
    loading_ = true;
    error_.clear();
    Q_EMIT stateChanged();
    std::exception_ptr failure;
    Json list;
    try {
        if (!api)
            throw std::runtime_error("no server");
        ApiQuery query;
        query.append({QStringLiteral("store"), QString::number(*store)});
        list = co_await api->get(QStringLiteral("/b2b/restock/"), query);
    } catch (...) {
        failure = std::current_exception();
    }
    // An answer overtaken by a newer load is dropped whole, and loading_ is left to that newer
    // call.
    if (!self || generation != generation_)
        co_return;
    loading_ = false;
    if (failure) {
        error_ = describeError(failure, strings());
    } else {
        // raw_ and suggestions_ are filled in the same order, so an index into the shown list also
        // finds the record in addToCart(). A failed load skips this branch and keeps the earlier
        // lists.
        raw_ = jsonToVariant(list).toList();
        suggestions_.clear();
        // Rebuilding drops quantities and choices made since the last load; fresh picks start
        // selected.
        picks_.clear();
        for (const QVariant &v : raw_) {
            const QVariantMap m = v.toMap();
            const double qty = Fmt::toDouble(m.value(QStringLiteral("qty")));
            const double low = Fmt::toDouble(m.value(QStringLiteral("low_stock")));
            const QVariantList offers = m.value(QStringLiteral("offers")).toList();
            QVariantList offerRows;
            std::optional<QVariantMap> cheapest;
            for (const QVariant &o : offers) {
                const QVariantMap om = o.toMap();
                offerRows << QVariantMap{{QStringLiteral("text"),
                                          om.value(QStringLiteral("producer_name")).toString() + QStringLiteral(" · ")
                                              + Fmt::n(om.value(QStringLiteral("wholesale_price")))
                                              + QStringLiteral(" · min ")
                                              + Fmt::n(Fmt::toDouble(om.value(QStringLiteral("min_qty"))), 3)},
                                         {QStringLiteral("record"), om}};
                // The strict comparison keeps the first of equally priced offers: prices of 900,
                // 800 and 800 pick the second.
                if (!cheapest || Fmt::toDouble(om.value(QStringLiteral("wholesale_price")))
                                     < Fmt::toDouble(cheapest->value(QStringLiteral("wholesale_price"))))
                    cheapest = om;
            }
            // A product without offers is still listed but gets no pick, so indexes into picks_
            // and suggestions_ can differ.
            if (cheapest) {
                Pick p;
                p.suggestion = m;
                p.offer = *cheapest;
                p.qty = wantedQty(Fmt::toDouble(cheapest->value(QStringLiteral("min_qty"))), low, qty);
                picks_ << p;
            }
            // A stock of 0 is still medium; a count below zero turns the pill hard.
            suggestions_ << QVariantMap{
                {QStringLiteral("name"), m.value(QStringLiteral("name"))},
                {QStringLiteral("pillText"), strings().t(QStringLiteral("stock")) + QStringLiteral(": ") + Fmt::qty(qty)
                                                 + QStringLiteral(" / ") + Fmt::qty(low)},
                {QStringLiteral("pillTone"), qty >= 0 ? QStringLiteral("medium") : QStringLiteral("hard")},
                {QStringLiteral("offers"), offerRows},
                {QStringLiteral("record"), m}};
        }
    }
    Q_EMIT stateChanged();
    Q_EMIT picksChanged();
    Q_EMIT loaded();
}

QVariantList RestockController::picks() const
{
    const S s = strings();
    QVariantList out;
    for (const Pick &p : picks_) {
        out << QVariantMap{
            {QStringLiteral("name"), p.suggestion.value(QStringLiteral("name"))},
            {QStringLiteral("line"), s.t(QStringLiteral("stock")) + QStringLiteral(": ")
                                         + Fmt::n(Fmt::toDouble(p.suggestion.value(QStringLiteral("qty"))), 3)
                                         + QStringLiteral(" / ")
                                         + Fmt::n(Fmt::toDouble(p.suggestion.value(QStringLiteral("low_stock"))), 3)
                                         + QStringLiteral(" · ") + p.offer.value(QStringLiteral("producer_name")).toString()
                                         + QStringLiteral(" — ") + Fmt::n(p.offer.value(QStringLiteral("wholesale_price")))},
            {QStringLiteral("qtyText"), wholeText(p.qty)},
            {QStringLiteral("qty"), p.qty},
            {QStringLiteral("selected"), p.selected}};
    }
    return out;
}

QString RestockController::totalText() const
{
    double sum = 0;
    for (const Pick &p : picks_)
        if (p.selected)
            sum += p.qty * Fmt::toDouble(p.offer.value(QStringLiteral("wholesale_price")));
    return strings().t(QStringLiteral("total")) + QStringLiteral(": ") + Fmt::money(sum);
}

void RestockController::setPickSelected(int index, bool selected)
{
    // An unchanged choice returns without a signal, which spares the view a needless re-read of
    // the picks.
    if (index < 0 || index >= picks_.size() || picks_[index].selected == selected)
        return;
    picks_[index].selected = selected;
    Q_EMIT picksChanged();
}

void RestockController::setPickQty(int index, const QString &text)
{
    if (index < 0 || index >= picks_.size())
        return;
    Pick &p = picks_[index];
    // With a minimum of 6, typing 2 stores 6 and typing 9 stores 9. The signal goes out even when
    // the stored number is unchanged, so a view can replace the typed text with qtyText.
    p.qty = std::max(Fmt::toDouble(text), Fmt::toDouble(p.offer.value(QStringLiteral("min_qty"))));
    Q_EMIT picksChanged();
}

void RestockController::createOrders()
{
    QCoro::connect(createOrdersAsync(), this, [](bool) {});
}

QCoro::Task<bool> RestockController::createOrdersAsync()
{
    QPointer<RestockController> self(this);
    QPointer<ApiClient> api = this->api();
    const S s = strings();
    const auto store = storeId();
    Json lines = Json::array();
    for (const Pick &p : picks_)
        if (p.selected && p.qty > 0)
        {
            Json line;
            line["offer_id"] = p.offer.value(QStringLiteral("offer_id")).toLongLong();
            line["qty"] = WireText::quantity(p.qty).toStdString();
            lines.push_back(std::move(line));
        }
    if (lines.empty()) {
        say(s.t(QStringLiteral("nothingSelected")), QStringLiteral("warn"));
        co_return false;
    }
    if (!store || !api || busy_)
        co_return false;
    Json body;
    body["store_id"] = *store;
    body["lines"] = std::move(lines);
    // No co_await lies between the test of busy_ and this line, so two calls cannot both pass it.
    busy_ = true;
    std::exception_ptr failure;
    Json answer;
    try {
        answer = co_await api->postOnce(QStringLiteral("/b2b/restock/orders/"), body, ApiClient::newIdempotencyKey());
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
    const QVariantList orders = jsonToVariant(answer).toList();
    QStringList numbers;
    for (const QVariant &o : orders)
        numbers << o.toMap().value(QStringLiteral("number")).toString();
    say(s.t(QStringLiteral("ordersCreated")) + QStringLiteral(": ") + numbers.join(QStringLiteral(", ")),
        QStringLiteral("ok"));
    Q_EMIT ordersCreated(orders);
    // The new load rebuilds picks_ from fresh stock. After a failure above they are left as they
    // were, so the user's edits survive for another try.
    load();
    co_return true;
}

bool RestockController::addToCart(int suggestion, int offer)
{
    const S s = strings();
    // Both indexes come from the caller and are checked, here and below, before raw_ or its offers
    // are read.
    if (!auth() || suggestion < 0 || suggestion >= raw_.size())
        return false;
    const QVariantMap m = raw_[suggestion].toMap();
    const QVariantList offers = m.value(QStringLiteral("offers")).toList();
    if (offer < 0 || offer >= offers.size())
        return false;
    const QVariantMap o = offers[offer].toMap();
    B2bCart cart(auth()->prefs());
    const qint64 producer = o.value(QStringLiteral("producer_id")).toLongLong();
    // The cart may refuse a second producer; the warning then names the one it already holds.
    if (!cart.accepts(producer)) {
        say(s.t(QStringLiteral("oneProducer")) + QStringLiteral(" — ") + cart.producerName(), QStringLiteral("warn"));
        return false;
    }
    // Worked out afresh for the chosen offer, so a quantity typed into a pick has no effect here.
    const double qty = wantedQty(Fmt::toDouble(o.value(QStringLiteral("min_qty"))),
                                 Fmt::toDouble(m.value(QStringLiteral("low_stock"))),
                                 Fmt::toDouble(m.value(QStringLiteral("qty"))));
    const QString name = m.value(QStringLiteral("name")).toString();
    // An exception from the cart is shown to the user and turned into false, so it does not reach
    // the QML caller.
    try {
        cart.add(producer, o.value(QStringLiteral("producer_name")).toString(),
                 o.value(QStringLiteral("offer_id")).toLongLong(), name,
                 Fmt::toDouble(o.value(QStringLiteral("wholesale_price"))), qty, QStringLiteral("DONA"));
    } catch (...) {
        sayError(std::current_exception());
        return false;
    }
    say(name + QStringLiteral(" × ") + Fmt::qty(qty) + QLatin1Char(' ') + s.t(QStringLiteral("addedToCart")),
        QStringLiteral("ok"));
    return true;
}
