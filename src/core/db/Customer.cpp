/*
 * Builds a customer from a result row and writes one out as a JSON object.
 */
#include "core/db/Customer.h"

#include "core/db/ColumnRead.h"

#include <SQLiteCpp/Statement.h>

Customer Customer::read(SQLite::Statement &q)
{
    // Columns are read by position, so these indexes must follow the order of Customer::columns: 0
    // is id, 8 is local_id.
    Customer c;
    c.id = readOptInt(q.getColumn(0));
    c.clientRef = readOptText(q.getColumn(1));
    c.name = readText(q.getColumn(2));
    c.phone = readText(q.getColumn(3));
    c.debt = q.getColumn(4).getDouble();
    c.balance = q.getColumn(5).getDouble();
    c.isActive = q.getColumn(6).getInt64() != 0;
    c.updatedAt = readText(q.getColumn(7));
    c.localId = q.getColumn(8).getInt64();
    return c;
}

nlohmann::ordered_json Customer::toJson() const
{
    // An absent id or clientRef stays in the object as null.
    return {{"id", jsonOpt(id)},
            {"clientRef", jsonOpt(clientRef)},
            {"name", jsonText(name)},
            {"phone", jsonText(phone)},
            {"debt", debt},
            {"balance", balance},
            {"isActive", isActive},
            {"updatedAt", jsonText(updatedAt)},
            {"localId", localId}};
}
