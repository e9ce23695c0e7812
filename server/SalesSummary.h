#pragma once

#include "Conn.h"

#include <cstdint>

namespace zs {

// Running sums of the sales by store and day, hour and month, kept in the transaction of each receipt and
// return: a report of a month or a year reads a few rows a day or a product instead of every line sold.
// Money is in whole tiyin and quantities in thousandths, rounded as the reports round each row.
class SalesSummary {
public:
    // Adds a receipt written in this transaction (with its lines and payments).
    static void addReceipt(Conn &c, int64_t receiptId);
    // Adds a return written in this transaction (with its lines).
    static void addReturn(Conn &c, int64_t returnId);
    // Sums every receipt and return again: for a data file that held sales before the sums existed.
    static void rebuild(Conn &c);
};

} // namespace zs
