/*
 * Holds the columns to write to products. DbTable takes the set ones from present() to build
 * inserts and updates, and refuses an insert when missingOnInsert() returns a name.
 */
#pragma once

#include "core/db/SqlValue.h"

#include <QStringList>

// A partial products record for inserts and updates: absent columns are left out of the
// statement (an insert then takes their defaults).
struct ProductsCompanion {
    std::optional<qint64> rowid;
    std::optional<qint64> id;
    std::optional<QString> name;
    // Two levels, because the column can hold NULL: the outer optional says whether the column is
    // written, the inner one whether it gets a value or NULL. With a single level, an update could
    // not clear a barcode.
    std::optional<std::optional<QString>> barcode;
    std::optional<QString> unit;
    std::optional<QString> category;
    std::optional<QString> supplier;
    std::optional<double> sellPrice;
    std::optional<QString> imageData;
    std::optional<std::optional<qint64>> quickSlot;
    std::optional<bool> isActive;
    std::optional<QString> updatedAt;

    [[nodiscard]] std::vector<ColumnValue> present() const
    {
        std::vector<ColumnValue> out;
        addPresent(out, "rowid", rowid);
        addPresent(out, "id", id);
        addPresent(out, "name", name);
        addPresent(out, "barcode", barcode);
        addPresent(out, "unit", unit);
        addPresent(out, "category", category);
        addPresent(out, "supplier", supplier);
        addPresent(out, "sell_price", sellPrice);
        addPresent(out, "image_data", imageData);
        addPresent(out, "quick_slot", quickSlot);
        addPresent(out, "is_active", isActive);
        addPresent(out, "updated_at", updatedAt);
        return out;
    }

    // Only the name is demanded. An insert without an id passes this check too, and the id column
    // is then left out of the statement.
    [[nodiscard]] QStringList missingOnInsert() const
    {
        QStringList missing;
        if (!name)
            missing << QStringLiteral("name");
        return missing;
    }
};
