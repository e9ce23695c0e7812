#pragma once

#include "core/db/SqlValue.h"

#include <string>
#include <vector>

// One statement ready to run: SQL text written by the program (never assembled from values)
// and the values bound to its parameters, in order.
struct SqlStatement {
    std::string sql;
    std::vector<SqlValue> params;
};
