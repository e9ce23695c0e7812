#pragma once

#include "core/db/SqlValue.h"

#include <optional>
#include <string>
#include <vector>

// The condition, ordering and limit of a select, update or delete. `where` and `orderBy` are
// SQL fragments written in code with "?" for every value; the values go into `params`.
struct Query {
    std::string where;
    std::vector<SqlValue> params;
    std::string orderBy;
    std::optional<qint64> limit;

    [[nodiscard]] static Query matching(std::string where, std::vector<SqlValue> params = {})
    {
        Query q;
        q.where = std::move(where);
        q.params = std::move(params);
        return q;
    }

    [[nodiscard]] Query orderedBy(std::string order, std::optional<qint64> max = std::nullopt) &&
    {
        orderBy = std::move(order);
        limit = max;
        return std::move(*this);
    }
};
