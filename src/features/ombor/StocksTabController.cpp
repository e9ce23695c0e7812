/*
 * Loads the stock records of the selected store along with the product catalogue, and builds tiles
 * and display rows from them on demand. The stock records give quantity, level and average cost;
 * the product, looked up by id, adds the selling price, supplier, image and active flag. Nothing
 * derived is stored: setters change a filter and emit signals, and figures, tiles and rows compute
 * afresh from stock_ and products_ when called. The mode "lowstock" narrows the rows and figures
 * to low stock and changes the texts; other modes share the full view.
 */
#include "StocksTabController.h"

#include "ProductsTabController.h"
#include "core/utils/Fmt.h"
#include "shared/ui/ErrorText.h"
#include "shared/ui/JsonVariant.h"

#include <algorithm>

void StocksTabController::load()
{
    QCoro::connect(loadAsync(), this, [] {});
}

QCoro::Task<> StocksTabController::loadAsync()
{
    QPointer<StocksTabController> self(this);
    QPointer<ApiClient> api = this->api();
    // The newest load owns the result; an older one finds a higher number after its awaits and
    // leaves without changing anything.
    const quint64 generation = ++generation_;
    loading_ = true;
    error_.clear();
    Q_EMIT stateChanged();
    const auto store = storeId();
    std::exception_ptr failure;
    Json stocks, products;
    try {
        // A store is required here, as there are no stock rows to list without one. The throw
        // joins the path of network errors, so the text ends up in error_.
        if (!store)
            throw std::runtime_error(strings().t(QStringLiteral("noStores")).toStdString());
        if (!api)
            throw std::runtime_error("no server");
        ApiQuery stocksQuery;
        stocksQuery.append({QStringLiteral("store"), *store});
        stocksQuery.append({QStringLiteral("page_size"), pageSize});
        ApiQuery productsQuery;
        productsQuery.append({QStringLiteral("page_size"), pageSize});
        // Both requests are started before the first await, so the second does not wait for the
        // first to finish.
        auto stocksTask = api->all(QStringLiteral("/stocks/"), stocksQuery);
        auto productsTask = api->all(QStringLiteral("/products/"), productsQuery);
        stocks = co_await std::move(stocksTask);
        products = co_await std::move(productsTask);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || generation != generation_)
        co_return;
    loading_ = false;
    // A failed load sets the error and keeps the rows of the last good one.
    if (failure) {
        error_ = describeError(failure, strings());
    } else {
        products_.clear();
        for (const QVariant &v : jsonToVariant(products).toList()) {
            const QVariantMap m = v.toMap();
            // Keyed by id for the lookups by stock rows; a repeated id keeps the last record.
            products_.insert(m.value(QStringLiteral("id")).toLongLong(), m);
        }
        stock_.clear();
        for (const QVariant &v : jsonToVariant(stocks).toList()) {
            const QVariantMap m = v.toMap();
            Row r;
            r.id = m.value(QStringLiteral("id")).toLongLong();
            r.product = m.value(QStringLiteral("product")).toLongLong();
            r.name = m.value(QStringLiteral("product_name")).toString();
            r.qty = Fmt::toDouble(m.value(QStringLiteral("qty")));
            r.low = Fmt::toDouble(m.value(QStringLiteral("low_stock")));
            r.avg = Fmt::toDouble(m.value(QStringLiteral("avg_cost")));
            r.raw = m;
            stock_ << r;
        }
    }
    Q_EMIT stateChanged();
    Q_EMIT filterChanged();
    Q_EMIT loaded();
}

// A product missing from the catalogue counts as active, so its stock stays visible. Only a
// boolean false hides a row; a missing flag or a text such as "false" does not.
bool StocksTabController::activeProduct(qint64 id) const
{
    const auto it = products_.constFind(id);
    if (it == products_.constEnd())
        return true;
    const QVariant flag = it->value(QStringLiteral("is_active"));
    return !(flag.typeId() == QMetaType::Bool && !flag.toBool());
}

void StocksTabController::setMode(const QString &mode)
{
    if (mode_ == mode)
        return;
    // The mode decides both which rows pass and which tiles are built, so both signals follow,
    // where the search and low-only setters need just one.
    mode_ = mode;
    Q_EMIT filterChanged();
    Q_EMIT stateChanged();
}

void StocksTabController::setSearch(const QString &text)
{
    if (search_ == text)
        return;
    search_ = text;
    Q_EMIT filterChanged();
}

void StocksTabController::setLowOnly(bool on)
{
    if (lowOnly_ == on)
        return;
    lowOnly_ = on;
    Q_EMIT filterChanged();
}

// The totals cover active products and, in "lowstock" mode, only the low ones. The search text and
// the low-only switch do not affect them.
StocksTabController::Figures StocksTabController::figures() const
{
    Figures f;
    for (const Row &r : stock_) {
        if (!activeProduct(r.product))
            continue;
        // A quantity equal to its level is already low, the same test that rows and rowMap use.
        const bool low = r.qty <= r.low;
        if (mode_ == QLatin1String("lowstock") && !low)
            continue;
        ++f.count;
        // A negative quantity counts as none, so -3 at an average cost of 100 adds 0 and does not
        // take 300 off the stock of other products.
        const double counted = std::max(r.qty, 0.0);
        f.cost += counted * r.avg;
        const auto p = products_.constFind(r.product);
        // A product missing from the catalogue adds its cost but no selling value, which lowers
        // the expected profit.
        f.value += counted * (p == products_.constEnd() ? 0.0 : Fmt::toDouble(p->value(QStringLiteral("sell_price"))));
        // The three counters overlap: a quantity of -2 with a level of 5 is low, negative and out
        // at once.
        f.low += low ? 1 : 0;
        f.negative += r.qty < 0 ? 1 : 0;
        f.out += r.qty <= 0 ? 1 : 0;
    }
    return f;
}

QVariantList StocksTabController::tiles() const
{
    const S s = strings();
    const Figures f = figures();
    const auto tile = [](const QString &label, const QString &value, const QString &note, const QString &color) {
        return QVariantMap{{QStringLiteral("label"), label},
                           {QStringLiteral("value"), value},
                           {QStringLiteral("note"), note},
                           {QStringLiteral("color"), color}};
    };
    if (mode_ == QLatin1String("lowstock"))
        return {tile(s.t(QStringLiteral("lowStockTab")), QString::number(f.count), {},
                     f.count > 0 ? QStringLiteral("warn") : QStringLiteral("ok")),
                tile(s.t(QStringLiteral("outOfStock")), QString::number(f.out), {},
                     f.out > 0 ? QStringLiteral("err") : QStringLiteral("ok"))};
    // Ten pieces bought at 100 and sold at 150 give a cost of 1000, a value of 1500, a profit of
    // 500 and a markup of 50 percent. The markup note is left out at zero cost, where the division
    // has no result.
    const double profit = f.value - f.cost;
    return {tile(s.t(QStringLiteral("products")), QString::number(f.count), {}, {}),
            tile(s.t(QStringLiteral("stockCost")), Fmt::shortNum(f.cost), s.t(QStringLiteral("avgCost")),
                 QStringLiteral("info")),
            tile(s.t(QStringLiteral("expectedProfit")), Fmt::shortNum(profit),
                 f.cost > 0 ? s.t(QStringLiteral("avgMarkup")) + QStringLiteral(": ") + Fmt::pct(profit / f.cost * 100)
                            : QString(),
                 profit >= 0 ? QStringLiteral("ok") : QStringLiteral("err")),
            tile(s.t(QStringLiteral("lowStock")), QString::number(f.low),
                 f.negative >= 1 ? QString::number(f.negative) + QStringLiteral(" < 0") : QString(),
                 f.low == 0 ? QStringLiteral("ok") : QStringLiteral("warn"))};
}

QVariantMap StocksTabController::rowMap(const Row &r) const
{
    const S s = strings();
    const auto p = products_.constFind(r.product);
    const bool known = p != products_.constEnd();
    // Without a product record the selling price shows as 0 and the image is empty; "known" tells
    // the view which case it has.
    const double sell = known ? Fmt::toDouble(p->value(QStringLiteral("sell_price"))) : 0.0;
    QVariantMap m{{QStringLiteral("stockId"), r.id},
                  {QStringLiteral("productId"), r.product},
                  {QStringLiteral("name"), r.name},
                  {QStringLiteral("image"), known ? p->value(QStringLiteral("image_data")).toString() : QString()},
                  {QStringLiteral("qtyText"), Fmt::n(r.qty, 3)},
                  {QStringLiteral("tone"), ProductsTabController::tone(r.qty, r.low)},
                  {QStringLiteral("known"), known},
                  {QStringLiteral("low"), r.qty <= r.low}};
    if (mode_ == QLatin1String("lowstock")) {
        m[QStringLiteral("line1")] = (known ? p->value(QStringLiteral("supplier")).toString() : QString())
                                     + QStringLiteral(" · ") + s.t(QStringLiteral("lowStockLevel")) + QStringLiteral(": ")
                                     + Fmt::n(r.low, 3);
        m[QStringLiteral("line2")] = QString();
        // Zero and negative quantities both read as out of stock; anything above zero is called
        // low, since only low rows are listed in this mode.
        m[QStringLiteral("stateText")] = s.t(r.qty > 0 ? QStringLiteral("lowLeft") : QStringLiteral("outOfStock"));
    } else {
        m[QStringLiteral("line1")] = Fmt::n(r.avg) + QStringLiteral(" → ") + Fmt::n(sell);
        // The row multiplies the quantity as it is, so -3 at 100 shows -300 here while the tiles
        // count that row as 0.
        m[QStringLiteral("line2")] =
            s.t(QStringLiteral("stockValue")) + QStringLiteral(": ") + Fmt::n(r.qty * r.avg);
        m[QStringLiteral("stateText")] = QString();
    }
    return m;
}

QVariantList StocksTabController::rows() const
{
    // Pointers into stock_ avoid copying whole records while filtering and sorting; they are used
    // only within this call, which does not change the list.
    QList<const Row *> shown;
    const QString needle = search_.toLower();
    const bool lowTab = mode_ == QLatin1String("lowstock");
    for (const Row &r : stock_) {
        if (!activeProduct(r.product))
            continue;
        const bool low = r.qty <= r.low;
        if ((lowTab || lowOnly_) && !low)
            continue;
        // The search applies to the full view only and looks at the name alone, ignoring case.
        if (!lowTab && !needle.isEmpty() && !r.name.toLower().contains(needle))
            continue;
        shown << &r;
    }
    if (lowTab)
        std::stable_sort(shown.begin(), shown.end(), [](const Row *a, const Row *b) { return a->qty < b->qty; });
    else
        // Plain character-code order: upper case before lower case.
        std::stable_sort(shown.begin(), shown.end(), [](const Row *a, const Row *b) { return a->name < b->name; });
    QVariantList out;
    for (const Row *r : shown)
        out << rowMap(*r);
    return out;
}

// An unknown product gives an empty map.
QVariantMap StocksTabController::product(qint64 productId) const
{
    return products_.value(productId);
}

// The search goes by the id of the stock record, not of the product, and an unknown id gives an
// empty map.
QVariantMap StocksTabController::stockRow(qint64 stockId) const
{
    for (const Row &r : stock_)
        if (r.id == stockId)
            return r.raw;
    return {};
}

// Takes a stock record id, unlike the products tab's method of the same name, which takes a
// product id. An unknown id gives an empty text.
QString StocksTabController::sheetLine(qint64 stockId) const
{
    const S s = strings();
    for (const Row &r : stock_)
        if (r.id == stockId)
            return s.t(QStringLiteral("stock")) + QStringLiteral(": ") + Fmt::n(r.qty, 3) + QStringLiteral(" · ")
                   + s.t(QStringLiteral("lowStockLevel")) + QStringLiteral(": ") + Fmt::n(r.low, 3);
    return {};
}
