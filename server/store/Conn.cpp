/*
 * Picks the back end by the target's prefix alone, matched case-sensitively at the start, so
 * "Postgres:x" would go to SqliteConn.
 */
#include "store/Conn.h"

#include "store/postgres/PgConn.h"
#include "store/sqlite/SqliteConn.h"

namespace zs {

bool isPostgresTarget(const std::string &target)
{
    return target.rfind("postgresql:", 0) == 0 || target.rfind("postgres:", 0) == 0;
}

std::unique_ptr<Conn> openConn(const std::string &target)
{
    if (isPostgresTarget(target))
        return std::make_unique<PgConn>(target);
    return std::make_unique<SqliteConn>(target);
}

} // namespace zs
