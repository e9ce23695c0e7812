#pragma once

#include "store/Conn.h"

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace zs {

// Running sums of the sales by store and day, hour and month, kept in the transaction of each receipt and
// return: a report of a month or a year reads a few rows a day or a product instead of every line sold.
// Money is in whole tiyin and quantities in thousandths, rounded as the reports round each row.
class SalesSummary {
public:
    // A receipt as its rows hold it.
    struct Receipt {
        int64_t company = 0;
        int64_t store = 0; // 0 for a sale without a store
        std::string day;
        std::string soldAt;
        // Tiyin, as the receipt's columns round to them.
        int64_t total = 0;
        int64_t cost = 0;
        int64_t discount = 0;
        struct Line {
            int64_t product = 0;
            double qty = 0;
            double lineTotal = 0;
            double unitCost = 0;
            double discount = 0;
        };
        // In the order written.
        std::vector<Line> lines;
        // Tiyin paid by each method.
        std::map<std::string, int64_t> methods;
    };

    // Sums gathered over many receipts and returns, then written with one upsert for each row they touch:
    // a push of a hundred sales of one day adds to that day's row once, not a hundred times.
    class Pending {
    public:
        void add(const Receipt &r);
        void addReturn(int64_t company, int64_t store, const std::string &day, int64_t product, int64_t qty,
                       int64_t revenue, int64_t cost);
        // Takes in what `other` gathered (an operation's own, once its savepoint is released).
        void merge(Pending &&other);
        // Writes everything gathered and empties it.
        void write(Conn &c);
        [[nodiscard]] bool empty() const;

    private:
        struct Day {
            int64_t receipts = 0, revenue = 0, cost = 0, discount = 0, lineDiscount = 0;
            Day &operator+=(const Day &o)
            {
                receipts += o.receipts;
                revenue += o.revenue;
                cost += o.cost;
                discount += o.discount;
                lineDiscount += o.lineDiscount;
                return *this;
            }
        };
        struct Hour {
            int64_t receipts = 0, revenue = 0;
            Hour &operator+=(const Hour &o)
            {
                receipts += o.receipts;
                revenue += o.revenue;
                return *this;
            }
        };
        struct Product {
            int64_t qty = 0, revenue = 0, cost = 0, receipts = 0;
            int64_t returnedQty = 0, returnedRevenue = 0, returnedCost = 0;
            Product &operator+=(const Product &o)
            {
                qty += o.qty;
                revenue += o.revenue;
                cost += o.cost;
                receipts += o.receipts;
                returnedQty += o.returnedQty;
                returnedRevenue += o.returnedRevenue;
                returnedCost += o.returnedCost;
                return *this;
            }
        };
        // company, store, day (or month) and what else the table keys on
        using DayKey = std::tuple<int64_t, int64_t, std::string>;
        using TextKey = std::tuple<int64_t, int64_t, std::string, std::string>;
        using ProductKey = std::tuple<int64_t, int64_t, std::string, int64_t>;
        std::map<DayKey, Day> days_;
        std::map<TextKey, int64_t> methods_;
        std::map<TextKey, Hour> hours_;
        std::map<ProductKey, Product> products_;
    };

    // Adds a receipt written in this transaction (with its lines and payments).
    static void addReceipt(Conn &c, int64_t receiptId);
    // The same for a receipt its writer still holds, without reading it back.
    static void add(Conn &c, const Receipt &r);
    // A money or quantity column times `scale`, rounded as CAST(ROUND(x * scale) AS BIGINT) rounds it.
    static int64_t rounded(double v, double scale);
    // Adds a return written in this transaction (with its lines).
    static void addReturn(Conn &c, int64_t returnId);
    // Sums every receipt and return again: for a data file that held sales before the sums existed.
    static void rebuild(Conn &c);
};

} // namespace zs
