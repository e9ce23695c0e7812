#pragma once

#include "core/db/SqlValue.h"

#include <QStringList>

// A partial stocks record for inserts and updates.
struct StocksCompanion {
    std::optional<qint64> rowid;
    std::optional<qint64> id;
    std::optional<qint64> store;
    std::optional<qint64> product;
    std::optional<double> qty;
    std::optional<double> avgCost;
    std::optional<double> lowStock;
    std::optional<QString> updatedAt;

    [[nodiscard]] std::vector<ColumnValue> present() const
    {
        std::vector<ColumnValue> out;
        addPresent(out, "rowid", rowid);
        addPresent(out, "id", id);
        addPresent(out, "store", store);
        addPresent(out, "product", product);
        addPresent(out, "qty", qty);
        addPresent(out, "avg_cost", avgCost);
        addPresent(out, "low_stock", lowStock);
        addPresent(out, "updated_at", updatedAt);
        return out;
    }

    [[nodiscard]] QStringList missingOnInsert() const
    {
        QStringList missing;
        if (!store)
            missing << QStringLiteral("store");
        if (!product)
            missing << QStringLiteral("product");
        return missing;
    }
};
