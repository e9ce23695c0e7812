/*
 * Turns a selected kv row into a KvData, and a KvData into JSON.
 */
#include "core/db/KvData.h"

#include "core/db/ColumnRead.h"

#include <SQLiteCpp/Statement.h>

KvData KvData::read(SQLite::Statement &q)
{
    // The indexes follow the order of `columns`, so the two must change together.
    KvData k;
    k.key = readText(q.getColumn(0));
    k.value = readText(q.getColumn(1));
    k.updatedAt = q.getColumn(2).getInt64();
    return k;
}

nlohmann::ordered_json KvData::toJson() const
{
    return {{"key", jsonText(key)}, {"value", jsonText(value)}, {"updatedAt", updatedAt}};
}
