/*
 * Converts a products row into a Product and that into JSON. The barcode and quick slot go through
 * the optional helpers both ways, since they may have no value; the other texts are plain strings.
 */
#include "core/db/Product.h"

#include "core/db/ColumnRead.h"

#include <SQLiteCpp/Statement.h>

Product Product::read(SQLite::Statement &q)
{
    // Each index is the column's place in `columns`, so the order there and here must stay the
    // same.
    Product p;
    p.id = q.getColumn(0).getInt64();
    p.name = readText(q.getColumn(1));
    p.barcode = readOptText(q.getColumn(2));
    p.unit = readText(q.getColumn(3));
    p.category = readText(q.getColumn(4));
    p.supplier = readText(q.getColumn(5));
    p.sellPrice = q.getColumn(6).getDouble();
    p.imageData = readText(q.getColumn(7));
    p.quickSlot = readOptInt(q.getColumn(8));
    // SQLite has no boolean type: the flag is an integer, and a value other than 0 means active.
    p.isActive = q.getColumn(9).getInt64() != 0;
    p.updatedAt = readText(q.getColumn(10));
    return p;
}

nlohmann::ordered_json Product::toJson() const
{
    // A list of pairs that each start with a string becomes a JSON object, and ordered_json keeps
    // the keys in this order.
    return {{"id", id},
            {"name", jsonText(name)},
            {"barcode", jsonOpt(barcode)},
            {"unit", jsonText(unit)},
            {"category", jsonText(category)},
            {"supplier", jsonText(supplier)},
            {"sellPrice", sellPrice},
            {"imageData", jsonText(imageData)},
            {"quickSlot", jsonOpt(quickSlot)},
            {"isActive", isActive},
            {"updatedAt", jsonText(updatedAt)}};
}
