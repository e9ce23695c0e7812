/*
 * Holds one store's stock levels in a vector sorted by product, which both find() methods search
 * and value() turns back into a Stock.
 */
#include "core/cart/StockTable.h"

#include <algorithm>

StockTable::StockTable(qint64 store, const QHash<qint64, Stock> &rows) : store_(store)
{
    levels_.reserve(size_t(rows.size()));
    for (const Stock &s : rows)
        levels_.push_back({s.product, s.id, s.qty, s.avgCost, s.lowStock});
    // A QHash has no set order, and the binary search needs one.
    std::sort(levels_.begin(), levels_.end(), [](const Level &a, const Level &b) { return a.product < b.product; });
}

const StockTable::Level *StockTable::find(qint64 product) const
{
    const auto it = std::lower_bound(levels_.begin(), levels_.end(), product,
                                     [](const Level &l, qint64 p) { return l.product < p; });
    // lower_bound stops at the first product not below the wanted one: with 3 and 7 held, 5 lands
    // on 7, hence the equality test.
    return it != levels_.end() && it->product == product ? &*it : nullptr;
}

StockTable::Level *StockTable::find(qint64 product)
{
    // Callers may change the figures through this pointer but not `product`, or the order breaks.
    return const_cast<Level *>(std::as_const(*this).find(product));
}

Stock StockTable::value(qint64 product) const
{
    Stock s;
    if (const Level *l = find(product)) {
        s.id = l->id;
        s.store = store_;
        s.product = l->product;
        s.qty = l->qty;
        s.avgCost = l->avgCost;
        s.lowStock = l->lowStock;
    }
    return s;
}
