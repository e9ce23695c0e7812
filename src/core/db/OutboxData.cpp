/*
 * Converts an outbox row into an OutboxData and that into JSON, keeping an operation without a
 * user distinct from one with a user id in both directions.
 */
#include "core/db/OutboxData.h"

#include "core/db/ColumnRead.h"

#include <SQLiteCpp/Statement.h>

OutboxData OutboxData::read(SQLite::Statement &q)
{
    // Indexes 0 to 8 follow the order of `columns`; a column added in the middle there shifts the
    // later ones here.
    OutboxData o;
    o.clientOpId = readText(q.getColumn(0));
    o.type = readText(q.getColumn(1));
    o.payload = readText(q.getColumn(2));
    o.status = readText(q.getColumn(3));
    o.error = readText(q.getColumn(4));
    o.result = readText(q.getColumn(5));
    o.attempts = q.getColumn(6).getInt64();
    o.createdAt = q.getColumn(7).getInt64();
    // SQLite reads NULL as 0 through getInt64(), which would look like a real user id, so NULL is
    // tested first.
    if (!q.getColumn(8).isNull())
        o.userId = q.getColumn(8).getInt64();
    return o;
}

nlohmann::ordered_json OutboxData::toJson() const
{
    return {{"clientOpId", jsonText(clientOpId)},
            {"type", jsonText(type)},
            {"payload", jsonText(payload)},
            {"status", jsonText(status)},
            {"error", jsonText(error)},
            {"result", jsonText(result)},
            {"attempts", attempts},
            {"createdAt", createdAt},
            {"userId", userId ? nlohmann::ordered_json(*userId) : nlohmann::ordered_json(nullptr)}};
}
