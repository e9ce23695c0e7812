/*
 * Converts a local_receipts row into a LocalReceipt and that into JSON.
 */
#include "core/db/LocalReceipt.h"

#include "core/db/ColumnRead.h"

#include <SQLiteCpp/Statement.h>

LocalReceipt LocalReceipt::read(SQLite::Statement &q)
{
    // Columns are taken by position, in the order that `columns` lists them.
    LocalReceipt r;
    r.localNumber = readText(q.getColumn(0));
    r.serverNumber = readText(q.getColumn(1));
    r.data = readText(q.getColumn(2));
    r.createdAt = q.getColumn(3).getInt64();
    return r;
}

nlohmann::ordered_json LocalReceipt::toJson() const
{
    return {{"localNumber", jsonText(localNumber)},
            {"serverNumber", jsonText(serverNumber)},
            {"data", jsonText(data)},
            {"createdAt", createdAt}};
}
