#pragma once

#include "domain/TimeZone.h"
#include "domain/Values.h"
#include "store/Conn.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

// Money is summed in whole tiyin inside the query, so no figure ever carries binary rounding.
#define TIYIN(x) "CAST(ROUND((" x ") * 100) AS BIGINT)"
#define MILLI(x) "CAST(ROUND((" x ") * 1000) AS BIGINT)"

namespace zs::reports {

// The figures the reports are made of, read from the running sums and the rows of one store or of every store
// open to the caller: days, payment methods and products, with the calendar they are counted on.

inline constexpr int64_t kDayMs = 86400000LL;
// A period longer than this is not a report anyone reads, and would only load the server.
inline constexpr int64_t kMaxPeriodDays = 3700;

inline constexpr const char *kMethodOrder[] = {"NAQD", "KARTA", "TERMINAL", "OTKAZISH", "CLICK", "QARZ", "BALANS"};

// Reports are the owner's and the managers'; a store of another company is not found.
struct Scope {
    std::optional<int64_t> store;
    int64_t limitedTo = 0;
    std::shared_ptr<const TimeZone> zone;
    int64_t company = 0;
    std::string storeName;
    std::string companyName;
};

struct Ymd {
    int y = 1970, m = 1, d = 1;
};

// The figures of one day of the shop, in tiyin.
struct DayFigures {
    int64_t receipts = 0;
    int64_t revenue = 0;
    int64_t soldCost = 0;
    int64_t discount = 0; // the receipts' own discounts
    int64_t lineDiscount = 0;
    int64_t returns = 0;
    int64_t returnedCost = 0;
    int64_t expenses = 0;
    int64_t cashIn = 0;
    int64_t cashOut = 0;
    int64_t supplierPurchases = 0;
    int64_t supplierPayments = 0;

    [[nodiscard]] int64_t netRevenue() const { return revenue - returns; }
    [[nodiscard]] int64_t cost() const { return soldCost - returnedCost; }
    [[nodiscard]] int64_t grossProfit() const { return netRevenue() - cost(); }
    [[nodiscard]] int64_t netProfit() const { return grossProfit() - expenses; }

    DayFigures &operator+=(const DayFigures &o)
    {
        receipts += o.receipts;
        revenue += o.revenue;
        soldCost += o.soldCost;
        discount += o.discount;
        lineDiscount += o.lineDiscount;
        returns += o.returns;
        returnedCost += o.returnedCost;
        expenses += o.expenses;
        cashIn += o.cashIn;
        cashOut += o.cashOut;
        supplierPurchases += o.supplierPurchases;
        supplierPayments += o.supplierPayments;
        return *this;
    }
};

// What sold, per product: quantities in thousandths, money in tiyin.
struct ProductSales {
    int64_t product = 0;
    std::string name;
    std::string category;
    int64_t qty = 0;
    int64_t revenue = 0;
    int64_t cost = 0;
    int64_t receipts = 0;

    [[nodiscard]] int64_t profit() const { return revenue - cost; }
};

using ProductMap = std::unordered_map<int64_t, ProductSales>;

Json moneyOf(int64_t tiyin);
Json qtyOf(int64_t milli);
// Per cent of part in whole with one decimal; 0 when the whole is not above 0.
double percent(int64_t part, int64_t whole);
int64_t colTiyin(Stmt &st, int i);
// Calendar arithmetic on day numbers (days since 1970-01-01).
int64_t dayNumber(int y, int m, int d);
Ymd civil(int64_t z);
std::string dateText(int64_t z);
int64_t parseDay(const std::string &text);
int daysInMonth(int y, int m);
// The anchor's span: the day, its month or its year.
std::pair<std::string, std::string> spanOf(const std::string &period, const std::string &date);
// The store condition on `col`; binds the store, then the limited user twice. Only fixed texts go into the SQL.
std::string inScope(const char *col, const Scope &s);
std::string todayOf(const Scope &s);
std::string storeLabel(const Scope &s);
// Every figure of the days from..to, each counted on the shop's day it happened: a return on the day of
// the return, not of the sale.
std::map<std::string, DayFigures> loadDays(Conn &c, const Scope &s, const std::string &from, const std::string &to);
// Payments by day and method.
std::map<std::string, std::map<std::string, int64_t>> loadMethods(Conn &c, const Scope &s, const std::string &from,
                                                                   const std::string &to);
Json methodList(const std::map<std::string, int64_t> &methods);
// What the lines of from..to sold, per product; `withReturns` takes off what came back from..to. For a few
// days of a month: whole months are read from the running sums.
ProductMap loadLines(Conn &c, const Scope &s, const std::string &from, const std::string &to, bool withReturns);
// What sold from..to per month ("YYYY-MM") and product. The whole months inside the span come from the running
// sums; a month the span only touches is read from its lines.
std::map<std::string, ProductMap> loadMonths(Conn &c, const Scope &s, const std::string &from, const std::string &to,
                                             bool withReturns);
// The products of every month together, with their names and categories.
std::map<int64_t, ProductSales> sumMonths(Conn &c, const Scope &s, const std::map<std::string, ProductMap> &months);
std::map<int64_t, ProductSales> loadProducts(Conn &c, const Scope &s, const std::string &from, const std::string &to,
                                             bool withReturns);

} // namespace zs::reports
