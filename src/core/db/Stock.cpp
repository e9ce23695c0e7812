#include "core/db/Stock.h"

#include "core/db/ColumnRead.h"

#include <SQLiteCpp/Statement.h>

Stock Stock::read(SQLite::Statement &q)
{
    Stock s;
    s.id = q.getColumn(0).getInt64();
    s.store = q.getColumn(1).getInt64();
    s.product = q.getColumn(2).getInt64();
    s.qty = q.getColumn(3).getDouble();
    s.avgCost = q.getColumn(4).getDouble();
    s.lowStock = q.getColumn(5).getDouble();
    s.updatedAt = readText(q.getColumn(6));
    return s;
}

nlohmann::ordered_json Stock::toJson() const
{
    return {{"id", id},
            {"store", store},
            {"product", product},
            {"qty", qty},
            {"avgCost", avgCost},
            {"lowStock", lowStock},
            {"updatedAt", jsonText(updatedAt)}};
}
