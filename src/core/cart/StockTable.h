#pragma once

#include "core/db/Stock.h"

#include <QHash>
#include <optional>
#include <vector>

// One store's stock rows as the till holds them: plain figures in product order, found by a
// binary search, instead of a hash of whole rows with their (never read) change times.
class StockTable {
public:
    struct Level {
        qint64 product = 0;
        qint64 id = 0;
        double qty = 0.0;
        double avgCost = 0.0;
        double lowStock = 0.0;
    };

    StockTable() = default;
    StockTable(qint64 store, const QHash<qint64, Stock> &rows);

    [[nodiscard]] qsizetype size() const { return qsizetype(levels_.size()); }
    [[nodiscard]] bool contains(qint64 product) const { return find(product) != nullptr; }
    [[nodiscard]] const Level *find(qint64 product) const;
    [[nodiscard]] Level *find(qint64 product);
    // The whole row, or a default one when the store keeps no stock of the product.
    [[nodiscard]] Stock value(qint64 product) const;

private:
    qint64 store_ = 0;
    std::vector<Level> levels_;
};
