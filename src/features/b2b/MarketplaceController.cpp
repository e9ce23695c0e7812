/*
 * Loads the wholesale offers, filters them for display, and carries the shop's choices through the
 * cart to an order. Loading fills the offers and the list of their producers; rows() then filters
 * on each read, so changing the search or the producer needs no new request. Chosen offers go into
 * a B2bCart that is made on first use and kept in the preferences. Creating an order sends the
 * cart's lines and empties the cart only after the server has answered. Failures end in error_ for
 * a load and in a toast for the cart and order actions.
 */
#include "MarketplaceController.h"

#include "core/utils/Fmt.h"
#include "core/utils/WireText.h"
#include "shared/ui/ErrorText.h"
#include "shared/ui/JsonVariant.h"

void MarketplaceController::load()
{
    QCoro::connect(loadAsync(), this, [] {});
}

QCoro::Task<> MarketplaceController::loadAsync()
{
    QPointer<MarketplaceController> self(this);
    QPointer<ApiClient> api = this->api();
    // Numbers this load so that a newer one wins: if load 2 starts while load 1 waits, load 1
    // returns with 1 against generation_ 2 and leaves the list and loading_ to load 2.
    const quint64 generation = ++generation_;
    loading_ = true;
    error_.clear();
    Q_EMIT stateChanged();
    std::exception_ptr failure;
    Json list;
    try {
        // Thrown inside the try so that a missing client takes the same path as a failed request
        // and loading_ is reset.
        if (!api)
            throw std::runtime_error("no server");
        list = co_await api->all(QStringLiteral("/b2b/offers/"));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || generation != generation_)
        co_return;
    loading_ = false;
    if (failure) {
        // Offers and producers of an earlier load stay in place when this one fails.
        error_ = describeError(failure, strings());
    } else {
        offers_.clear();
        producers_.clear();
        QSet<qint64> seen;
        for (const QVariant &v : jsonToVariant(list).toList()) {
            const QVariantMap m = v.toMap();
            const QVariant active = m.value(QStringLiteral("is_active"));
            // Only an explicit false hides an offer; one with the field missing or of another type
            // is kept.
            if (active.typeId() == QMetaType::Bool && !active.toBool())
                continue;
            offers_ << m;
            const qint64 producer = m.value(QStringLiteral("producer")).toLongLong();
            // Each producer is listed once, in the order of its first active offer; the filter's
            // indexes rely on that order.
            if (!seen.contains(producer)) {
                seen.insert(producer);
                producers_ << QVariantMap{{QStringLiteral("id"), producer},
                                          {QStringLiteral("name"), m.value(QStringLiteral("producer_name"))}};
            }
        }
    }
    Q_EMIT stateChanged();
    Q_EMIT filterChanged();
    // Raised after a failure as well, so a listener has to look at the error to tell the two
    // apart.
    Q_EMIT loaded();
}

void MarketplaceController::setSearch(const QString &text)
{
    if (search_ == text)
        return;
    search_ = text;
    Q_EMIT filterChanged();
}

void MarketplaceController::setProducerFilter(qint64 id)
{
    if (producerFilter_ == id)
        return;
    producerFilter_ = id;
    Q_EMIT filterChanged();
}

QVariantList MarketplaceController::rows() const
{
    const S s = strings();
    // Trimmed and lower-cased like the text it is compared with; blanks alone filter nothing.
    const QString needle = search_.trimmed().toLower();
    QVariantList out;
    for (const QVariant &v : offers_) {
        const QVariantMap m = v.toMap();
        // 0 stands for all producers.
        if (producerFilter_ != 0 && m.value(QStringLiteral("producer")).toLongLong() != producerFilter_)
            continue;
        const QString region = m.value(QStringLiteral("region")).toString();
        // Product, producer and region are joined into one text, so a search can hit any of them.
        const QString hay = (m.value(QStringLiteral("product_name")).toString() + QLatin1Char(' ')
                             + m.value(QStringLiteral("producer_name")).toString() + QLatin1Char(' ') + region)
                                .toLower();
        if (!needle.isEmpty() && !hay.contains(needle))
            continue;
        QString unit = m.value(QStringLiteral("unit")).toString();
        if (unit.isEmpty())
            unit = QStringLiteral("DONA");
        QString subtitle = m.value(QStringLiteral("producer_name")).toString();
        if (!region.isEmpty())
            subtitle += QStringLiteral(" · ") + region;
        subtitle += QLatin1Char('\n') + s.t(QStringLiteral("minQty")) + QStringLiteral(": ")
                    + Fmt::qty(m.value(QStringLiteral("min_qty"))) + QLatin1Char(' ') + s.unit(unit);
        // The whole offer travels with its row as "record", in the form that startQty and add
        // read.
        out << QVariantMap{{QStringLiteral("title"), m.value(QStringLiteral("product_name"))},
                           {QStringLiteral("subtitle"), subtitle},
                           {QStringLiteral("priceText"), Fmt::n(m.value(QStringLiteral("wholesale_price")))},
                           {QStringLiteral("record"), m}};
    }
    return out;
}

B2bCart *MarketplaceController::cart()
{
    // The cart needs the preferences held by auth, so it cannot be made earlier. Until auth is set
    // this answers null, and callers must check for it.
    if (!cart_ && auth())
        cart_ = std::make_unique<B2bCart>(auth()->prefs());
    return cart_.get();
}

QString MarketplaceController::startQty(const QVariantMap &offer)
{
    return wholeText(Fmt::toDouble(offer.value(QStringLiteral("min_qty"))));
}

bool MarketplaceController::add(const QVariantMap &offer, const QString &qtyText)
{
    const S s = strings();
    B2bCart *c = cart();
    const double qty = Fmt::toDouble(qtyText);
    if (!c)
        return false;
    // Zero and negative quantities stop here, before the cart is touched.
    if (qty <= 0) {
        say(s.t(QStringLiteral("required")), QStringLiteral("warn"));
        return false;
    }
    const qint64 producer = offer.value(QStringLiteral("producer")).toLongLong();
    // Must come before the cart's own add, which would take over the new producer without asking.
    if (!c->accepts(producer)) {
        say(s.t(QStringLiteral("oneProducer")) + QStringLiteral(" — ") + c->producerName(), QStringLiteral("warn"));
        return false;
    }
    const double minQty = Fmt::toDouble(offer.value(QStringLiteral("min_qty")));
    // Too small a quantity warns but does not stop: with a minimum of 10, adding 4 still puts the
    // line in the cart and returns true.
    if (qty < minQty)
        say(s.t(QStringLiteral("minQtyWarn")) + QStringLiteral(": ") + Fmt::qty(minQty), QStringLiteral("warn"));
    const QString name = offer.value(QStringLiteral("product_name")).toString();
    try {
        c->add(producer, offer.value(QStringLiteral("producer_name")).toString(),
               offer.value(QStringLiteral("id")).toLongLong(), name,
               Fmt::toDouble(offer.value(QStringLiteral("wholesale_price"))), qty,
               offer.value(QStringLiteral("unit")).toString());
    } catch (...) {
        // The failure comes from saving, when the line is already in memory, so cartChanged is
        // raised here too and the view shows what the cart holds.
        sayError(std::current_exception());
        Q_EMIT cartChanged();
        return false;
    }
    // Skipped below the minimum, where the warning has already been shown, so one add gives one
    // toast.
    if (qty >= minQty)
        say(name + QLatin1Char(' ') + s.t(QStringLiteral("addedToCart")), QStringLiteral("ok"));
    Q_EMIT cartChanged();
    return true;
}

void MarketplaceController::removeLine(int index)
{
    if (B2bCart *c = cart()) {
        try {
            // An index outside the lines is ignored by the cart; taking out the last line also
            // frees it for another producer.
            c->removeAt(index);
        } catch (...) {
            sayError(std::current_exception());
        }
    }
    Q_EMIT cartChanged();
}

void MarketplaceController::clearCart()
{
    if (B2bCart *c = cart()) {
        try {
            // Memory is emptied before the save, so the view shows an empty cart even when the
            // save fails.
            c->clear();
        } catch (...) {
            sayError(std::current_exception());
        }
    }
    Q_EMIT cartChanged();
}

QVariantList MarketplaceController::cartLines()
{
    QVariantList out;
    if (B2bCart *c = cart())
        for (const QVariant &v : c->lines()) {
            const QVariantMap l = v.toMap();
            // The second text reads quantity × price, without the product of the two.
            out << QVariantMap{{QStringLiteral("name"), l.value(QStringLiteral("name"))},
                               {QStringLiteral("line"), Fmt::n(Fmt::toDouble(l.value(QStringLiteral("qty"))), 3)
                                                            + QStringLiteral(" × ")
                                                            + Fmt::n(l.value(QStringLiteral("price")))}};
        }
    return out;
}

int MarketplaceController::cartCount()
{
    B2bCart *c = cart();
    return c ? static_cast<int>(c->lines().size()) : 0;
}

QString MarketplaceController::cartHeading()
{
    B2bCart *c = cart();
    return c ? strings().t(QStringLiteral("producer")) + QStringLiteral(": ") + c->producerName() : QString();
}

QString MarketplaceController::cartTotalText()
{
    B2bCart *c = cart();
    return Fmt::money(c ? c->total() : 0.0);
}

QString MarketplaceController::orderTitle()
{
    B2bCart *c = cart();
    return strings().t(QStringLiteral("createOrder")) + QStringLiteral(" — ") + (c ? c->producerName() : QString());
}

QStringList MarketplaceController::producerChoices() const
{
    // The entry for all comes first, so each producer sits one place later here than in
    // producers_.
    QStringList out{strings().t(QStringLiteral("all"))};
    for (const QVariant &p : producers_)
        out << p.toMap().value(QStringLiteral("name")).toString();
    return out;
}

int MarketplaceController::producerFilterIndex() const
{
    // The reverse of chooseProducerAt: the producer at position 2 of producers_ answers 3, and no
    // match answers 0, the entry for all.
    for (qsizetype i = 0; i < producers_.size(); ++i)
        if (producers_[i].toMap().value(QStringLiteral("id")).toLongLong() == producerFilter_)
            return int(i) + 1;
    return 0;
}

void MarketplaceController::chooseProducerAt(int index)
{
    // Index 3 picks producers_[2]; 0, negative or too large an index takes the filter away.
    setProducerFilter(index <= 0 || index > producers_.size()
                          ? 0
                          : producers_[index - 1].toMap().value(QStringLiteral("id")).toLongLong());
}

QStringList MarketplaceController::storeNames() const
{
    QStringList out;
    if (auth())
        for (const QVariant &s : auth()->storeList())
            out << s.toMap().value(QStringLiteral("name")).toString();
    return out;
}

int MarketplaceController::currentStoreIndex() const
{
    if (!auth())
        return 0;
    const QVariantList stores = auth()->storeList();
    // The first store marked as selected wins; with none marked the answer is 0, even for an empty
    // list.
    for (qsizetype i = 0; i < stores.size(); ++i)
        if (stores[i].toMap().value(QStringLiteral("selected")).toBool())
            return int(i);
    return 0;
}

void MarketplaceController::createOrderAt(int storeIndex, const QString &note)
{
    const QVariantList stores = auth() ? auth()->storeList() : QVariantList();
    // The store list is read again at this moment, so the index is checked against its present
    // length; without auth the list is empty and nothing is sent.
    if (storeIndex < 0 || storeIndex >= stores.size())
        return;
    createOrder(stores[storeIndex].toMap().value(QStringLiteral("id")).toLongLong(), note);
}

void MarketplaceController::createOrder(qint64 storeId, const QString &note)
{
    // The result is dropped here; the user learns of it through the toast and orderCreated.
    QCoro::connect(createOrderAsync(storeId, note), this, [](bool) {});
}

QCoro::Task<bool> MarketplaceController::createOrderAsync(qint64 storeId, QString note)
{
    QPointer<MarketplaceController> self(this);
    QPointer<ApiClient> api = this->api();
    B2bCart *c = cart();
    // Returns without a toast when something needed is absent or an order is still on its way;
    // busy_ keeps a second press from sending the cart twice.
    if (storeId <= 0 || !c || !c->producerId() || c->lines().isEmpty() || !api || busy_)
        co_return false;
    Json body;
    body["producer_id"] = *c->producerId();
    body["store_id"] = storeId;
    body["note"] = note.trimmed().toStdString();
    Json lines = Json::array();
    for (const QVariant &v : c->lines()) {
        const QVariantMap l = v.toMap();
        Json line;
        line["offer_id"] = l.value(QStringLiteral("offer_id")).toLongLong();
        // Quantities go out as text, the ids as numbers. Prices are not sent.
        line["qty"] = WireText::quantity(Fmt::toDouble(l.value(QStringLiteral("qty")))).toStdString();
        lines.push_back(std::move(line));
    }
    body["lines"] = std::move(lines);
    // Set only after the last early return, so no path leaves it on while this object lives.
    busy_ = true;
    std::exception_ptr failure;
    Json answer;
    try {
        // Each call makes its own idempotency key, so trying again after a failure counts as a new
        // request.
        answer = co_await api->postOnce(QStringLiteral("/b2b/orders/"), body, ApiClient::newIdempotencyKey());
    } catch (...) {
        failure = std::current_exception();
    }
    // The controller may have been destroyed during the wait; busy_ and the cart may be touched
    // only after this check.
    if (!self)
        co_return false;
    busy_ = false;
    if (failure) {
        sayError(failure);
        // The cart is left as it was, so the user can send it again.
        co_return false;
    }
    const QVariantMap order = jsonToVariant(answer).toMap();
    try {
        // The order already exists on the server, so a failure to save the emptied cart is only
        // reported and the result stays true.
        cart()->clear();
    } catch (...) {
        sayError(std::current_exception());
    }
    Q_EMIT cartChanged();
    say(strings().t(QStringLiteral("orderCreated")) + QStringLiteral(": ") + order.value(QStringLiteral("number")).toString()
            + QStringLiteral(" — ") + Fmt::money(order.value(QStringLiteral("total"))),
        QStringLiteral("ok"));
    // Comes last, so listeners already find the cart empty and busy_ off.
    Q_EMIT orderCreated(order);
    co_return true;
}
