/*
 * Turns stored sales, returns, expenses, cash moves and supplier entries into per-day, per-method
 * and per-product sums for the reports. A period is a pair of "YYYY-MM-DD" texts with both ends
 * included; they are compared as plain text, which gives calendar order, and become day numbers
 * when arithmetic is needed. The loaders add the company, the period and the store condition to
 * their queries, so the scope must be filled in before any of them runs. Sums stay whole numbers,
 * hundredths for money and thousandths for quantities, until they are turned into JSON. Product
 * figures flow from receipt lines or monthly sums into a map by month, then into one map by
 * product.
 */
#include "api/ReportFigures.h"

#include <algorithm>
#include <cmath>

namespace zs::reports {

// Divides only here, on the way out, so sums are added as integers before: 12345 becomes 123.45.
Json moneyOf(int64_t tiyin)
{
    return static_cast<double>(tiyin) / 100.0;
}

// Quantities carry three decimals as integers: 1500 becomes 1.5.
Json qtyOf(int64_t milli)
{
    return static_cast<double>(milli) / 1000.0;
}

// Per cent of part in whole with one decimal; 0 when the whole is not above 0.
double percent(int64_t part, int64_t whole)
{
    if (whole <= 0)
        return 0;
    // Multiplying by 1000 before rounding and dividing by 10 after keeps one decimal: 1 of 3 gives
    // 333.3, rounds to 333 and returns 33.3.
    return std::round(static_cast<double>(part) * 1000.0 / static_cast<double>(whole)) / 10.0;
}

// SUM gives NULL when it had no non-null value to add; that counts as zero here.
int64_t colTiyin(Stmt &st, int i)
{
    return st.getColumn(i).isNull() ? 0 : st.getColumn(i).getInt64();
}

// Calendar arithmetic on day numbers (days since 1970-01-01).
int64_t dayNumber(int y, int m, int d)
{
    // The year is counted from March, so January and February belong to the year before and the
    // leap day falls at its end, where it shifts no other month.
    y -= m <= 2;
    // Eras are 400 years, after which the calendar repeats. Integer division cuts toward zero, so
    // negative years are moved down by 399 first to round toward the earlier era.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // Days before the month, with March as 0: April gives (153 + 2) / 5 = 31, May (306 + 2) / 5 =
    // 61.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era has 146097 days; 719468 is the count from 0000-03-01 to 1970-01-01, so that
    // 1970-01-01 comes out as 0.
    return era * 146097 + doe - 719468;
}

// The inverse of dayNumber: the same shift, eras and March-based year, undone in reverse order.
// The two must change together.
Ymd civil(int64_t z)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Takes the leap days out before dividing by 365. The last term holds the era's final day,
    // 146096, in year 399: 146096 - 100 + 4 - 1 = 145999, just under 400 * 365.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    Ymd out;
    out.d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    out.m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February were counted with the previous March-based year, so they get one year
    // back.
    out.y = static_cast<int>(yoe + era * 400 + (out.m <= 2));
    return out;
}

// Zero padding matters beyond looks: the loaders compare these texts, and "2024-9-1" would sort
// after "2024-10-01".
std::string dateText(int64_t z)
{
    const Ymd c = civil(z);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", c.y, c.m, c.d);
    return buf;
}

// Reads fixed positions, so the text must begin as "YYYY-MM-DD"; anything after the tenth
// character is ignored. Too short a text or a part that doesn't start as a number throws.
int64_t parseDay(const std::string &text)
{
    return dayNumber(std::stoi(text.substr(0, 4)), std::stoi(text.substr(5, 2)), std::stoi(text.substr(8, 2)));
}

// The distance between the first of this month and the first of the next, so leap years need no
// case of their own: February 2024 gives 29. December steps into January of the next year.
int daysInMonth(int y, int m)
{
    return static_cast<int>(dayNumber(m == 12 ? y + 1 : y, m == 12 ? 1 : m + 1, 1) - dayNumber(y, m, 1));
}

// The anchor's span: the day, its month or its year.
std::pair<std::string, std::string> spanOf(const std::string &period, const std::string &date)
{
    const int y = std::stoi(date.substr(0, 4));
    const int m = std::stoi(date.substr(5, 2));
    if (period == "day")
        return {date, date};
    if (period == "month")
        return {dateText(dayNumber(y, m, 1)), dateText(dayNumber(y, m, daysInMonth(y, m)))};
    // Any period other than "day" and "month" ends up here and gives the whole year.
    return {dateText(dayNumber(y, 1, 1)), dateText(dayNumber(y, 12, 31))};
}

// The store condition on `col`; binds the store, then the limited user twice. Only fixed texts go into the SQL.
std::string inScope(const char *col, const Scope &s)
{
    // Both forms keep exactly three placeholders, so callers bind the same values whether a store
    // is chosen or not. Without a store the first one tests that the bound value is NULL, which
    // holds. A limited user of 0 makes the second condition true and lifts the limit.
    const std::string c = col;
    return (s.store ? " AND " + c + " = ?" : std::string(" AND ? IS NULL")) + " AND (? = 0 OR " + c
           + " IN (SELECT store_id FROM user_stores WHERE user_id = ?))";
}

// The day is the one in the shop's time zone, not the server's; the scope's zone must be set.
std::string todayOf(const Scope &s)
{
    return s.zone->day(nowMs());
}

std::string storeLabel(const Scope &s)
{
    return s.store ? s.storeName : s.companyName;
}

// Every figure of the days from..to, each counted on the shop's day it happened: a return on the day of
// the return, not of the sale.
std::map<std::string, DayFigures> loadDays(Conn &c, const Scope &s, const std::string &from, const std::string &to)
{
    // A day gets an entry when one of the queries below yields a row for it, so days where nothing
    // happened are absent and callers must not expect an unbroken run.
    std::map<std::string, DayFigures> days;
    {
        // These sums are read as integers straight away, without TIYIN, unlike the tables below.
        auto &st = c.query("SELECT day, SUM(receipts), SUM(revenue), SUM(sold_cost), SUM(discount), SUM(line_discount) "
                           "FROM sales_days WHERE company_id = ? AND day >= ? AND day <= ?"
                               + inScope("store_id", s) + " GROUP BY day",
                           s.company, from, to, s.store, s.limitedTo, s.limitedTo);
        while (st.executeStep()) {
            DayFigures &d = days[st.getColumn(0).getString()];
            d.receipts = st.getColumn(1).getInt64();
            d.revenue = st.getColumn(2).getInt64();
            d.soldCost = st.getColumn(3).getInt64();
            d.discount = st.getColumn(4).getInt64();
            d.lineDiscount = st.getColumn(5).getInt64();
        }
        st.reset();
    }
    {
        auto &st = c.query("SELECT day, SUM(" TIYIN("total") "), SUM(" TIYIN("total_cost") ") FROM returns "
                           "WHERE company_id = ? AND day >= ? AND day <= ?"
                               + inScope("store_id", s) + " GROUP BY day",
                           s.company, from, to, s.store, s.limitedTo, s.limitedTo);
        while (st.executeStep()) {
            DayFigures &d = days[st.getColumn(0).getString()];
            d.returns = colTiyin(st, 1);
            d.returnedCost = colTiyin(st, 2);
        }
        st.reset();
    }
    {
        auto &st = c.query("SELECT day, SUM(" TIYIN("amount") ") FROM expenses WHERE company_id = ? AND day >= ? "
                           "AND day <= ?" + inScope("store_id", s) + " GROUP BY day",
                           s.company, from, to, s.store, s.limitedTo, s.limitedTo);
        while (st.executeStep())
            days[st.getColumn(0).getString()].expenses = colTiyin(st, 1);
        st.reset();
    }
    {
        // Splits the moves by sign; money taken out is negated, so cashOut is a positive figure.
        // Moves of 100 and -30 give 100 in and 30 out.
        auto &st = c.query("SELECT day, SUM(CASE WHEN amount > 0 THEN " TIYIN("amount") " ELSE 0 END), "
                           "SUM(CASE WHEN amount < 0 THEN " TIYIN("-amount") " ELSE 0 END) FROM cash_moves "
                           "WHERE company_id = ? AND day >= ? AND day <= ?"
                               + inScope("store_id", s) + " GROUP BY day",
                           s.company, from, to, s.store, s.limitedTo, s.limitedTo);
        while (st.executeStep()) {
            DayFigures &d = days[st.getColumn(0).getString()];
            d.cashIn = colTiyin(st, 1);
            d.cashOut = colTiyin(st, 2);
        }
        st.reset();
    }
    {
        // The supplier's ledger keeps moments: read a margin around the period and keep what falls on its days.
        const int64_t fromMs = parseDay(from) * kDayMs - kDayMs;
        // Midnight two days after `to` leaves a full day of margin past its end. For the single
        // day 2024-03-10 the rows read run from the start of the 9th up to the start of the 12th.
        const int64_t toMs = (parseDay(to) + 2) * kDayMs;
        auto &st = c.query("SELECT type, " TIYIN("amount") ", happened_at FROM supplier_ledger WHERE company_id = ? "
                           "AND type IN ('INVOICE', 'PAYMENT') AND happened_at >= ? AND happened_at < ?"
                               + inScope("store_id", s),
                           s.company, isoFromMs(fromMs), isoFromMs(toMs), s.store, s.limitedTo, s.limitedTo);
        while (st.executeStep()) {
            const auto ms = parseIsoMs(st.getColumn(2).getString());
            // An entry whose moment can't be parsed has no day to be counted on and is left out.
            if (!ms)
                continue;
            const std::string day = s.zone->day(*ms);
            // The exact cut: the margin brought in neighbouring days, and only the shop's own
            // calendar day decides.
            if (day < from || day > to)
                continue;
            DayFigures &d = days[day];
            (st.getColumn(0).getString() == "INVOICE" ? d.supplierPurchases : d.supplierPayments) += colTiyin(st, 1);
        }
        st.reset();
    }
    return days;
}

// Payments by day and method.
std::map<std::string, std::map<std::string, int64_t>> loadMethods(Conn &c, const Scope &s, const std::string &from,
                                                                   const std::string &to)
{
    std::map<std::string, std::map<std::string, int64_t>> out;
    auto &st = c.query("SELECT day, method, SUM(amount) FROM sales_day_methods WHERE company_id = ? AND day >= ? "
                       "AND day <= ?" + inScope("store_id", s) + " GROUP BY day, method",
                       s.company, from, to, s.store, s.limitedTo, s.limitedTo);
    // Sums of zero are left out, so a day with nothing but zero sums has no entry.
    while (st.executeStep())
        if (const int64_t v = st.getColumn(2).getInt64(); v != 0)
            out[st.getColumn(0).getString()][st.getColumn(1).getString()] += v;
    st.reset();
    return out;
}

Json methodList(const std::map<std::string, int64_t> &methods)
{
    Json list = Json::array();
    // The whole takes in methods that kMethodOrder doesn't name; they are not listed, and the
    // shares shown then add up to less than 100.
    int64_t all = 0;
    for (const auto &[m, v] : methods)
        all += v;
    for (const char *m : kMethodOrder) {
        const auto it = methods.find(m);
        if (it != methods.end() && it->second != 0)
            list.push_back(Json{{"method", m}, {"total", moneyOf(it->second)}, {"share", percent(it->second, all)}});
    }
    return list;
}

// What the lines of from..to sold, per product; `withReturns` takes off what came back from..to. For a few
// days of a month: whole months are read from the running sums.
ProductMap loadLines(Conn &c, const Scope &s, const std::string &from, const std::string &to, bool withReturns)
{
    ProductMap byId;
    // The last receipt counted for each product, so that a product on two successive lines of one
    // receipt counts as one receipt.
    std::unordered_map<int64_t, int64_t> lastReceipt;
    auto &st = c.query("SELECT r.id, " TIYIN("r.total") ", " TIYIN("r.discount") ", l.product_id, l.qty, l.line_total, "
                       "l.unit_cost FROM receipts r JOIN receipt_lines l ON l.receipt_id = r.id "
                       "WHERE r.company_id = ? AND r.day >= ? AND r.day <= ?"
                           + inScope("r.store_id", s),
                       s.company, from, to, s.store, s.limitedTo, s.limitedTo);
    while (st.executeStep()) {
        const int64_t receipt = st.getColumn(0).getInt64();
        const int64_t total = st.getColumn(1).getInt64();
        const int64_t discount = st.getColumn(2).getInt64();
        const int64_t product = st.getColumn(3).getInt64();
        const double qty = st.getColumn(4).getDouble();
        // The line total becomes tiyin first. With a receipt total of 9000 and a discount of 1000,
        // a line of 5000 keeps 5000 * 9000 / 10000 = 4500. Lines are rounded one by one, so
        // together they may differ slightly from the receipt's total.
        int64_t amount = std::llround(st.getColumn(5).getDouble() * 100.0);
        // A line's money is its share of what the receipt took, after the receipt's own discount.
        if (discount != 0 && total + discount > 0)
            amount = std::llround(static_cast<double>(amount) * static_cast<double>(total)
                                  / static_cast<double>(total + discount));
        ProductSales &p = byId[product];
        p.product = product;
        p.qty += std::llround(qty * 1000.0);
        p.revenue += amount;
        p.cost += std::llround(qty * st.getColumn(6).getDouble() * 100.0);
        auto &last = lastReceipt[product];
        if (last != receipt) {
            ++p.receipts;
            last = receipt;
        }
    }
    st.reset();
    if (withReturns) {
        // Returns are picked by their own day, so the sale may lie before `from`. A product that
        // only came back gets an entry with negative figures and no receipts; returns never lower
        // the receipt count.
        auto &rt = c.query("SELECT l.product_id, SUM(" MILLI("l.qty") "), SUM(" TIYIN("l.amount") "), SUM(" TIYIN(
                               "l.qty * l.unit_cost") ") FROM returns x JOIN return_lines l ON l.return_id = x.id "
                               "WHERE x.company_id = ? AND x.day >= ? AND x.day <= ?"
                               + inScope("x.store_id", s) + " GROUP BY l.product_id",
                           s.company, from, to, s.store, s.limitedTo, s.limitedTo);
        while (rt.executeStep()) {
            ProductSales &p = byId[rt.getColumn(0).getInt64()];
            p.product = rt.getColumn(0).getInt64();
            p.qty -= rt.getColumn(1).getInt64();
            p.revenue -= rt.getColumn(2).getInt64();
            p.cost -= rt.getColumn(3).getInt64();
        }
        rt.reset();
    }
    return byId;
}

// What sold from..to per month ("YYYY-MM") and product. The whole months inside the span come from the running
// sums; a month the span only touches is read from its lines.
std::map<std::string, ProductMap> loadMonths(Conn &c, const Scope &s, const std::string &from, const std::string &to,
                                             bool withReturns)
{
    std::map<std::string, ProductMap> out;
    const Ymd first = civil(parseDay(from));
    const Ymd last = civil(parseDay(to));
    std::string wholeFrom, wholeTo;
    // Months are numbered in one run, so the year turns by itself: December 2024 is 24299, and
    // 24300 divides back into 2025 and month 1.
    for (int64_t k = first.y * 12 + first.m - 1; k <= last.y * 12 + last.m - 1; ++k) {
        const int y = static_cast<int>(k / 12);
        const int m = static_cast<int>(k % 12) + 1;
        const std::string monthFirst = dateText(dayNumber(y, m, 1));
        const std::string monthLast = dateText(dayNumber(y, m, daysInMonth(y, m)));
        const std::string month = monthFirst.substr(0, 7);
        // From 2024-01-15 to 2024-03-31, January is read from its lines for the 15th to the 31st,
        // while February and March count as whole. Only the first and last month can be partial,
        // so the whole ones form one unbroken range for a single query.
        if (from <= monthFirst && monthLast <= to) {
            if (wholeFrom.empty())
                wholeFrom = month;
            wholeTo = month;
        } else {
            out[month] = loadLines(c, s, std::max(from, monthFirst), std::min(to, monthLast), withReturns);
        }
    }
    if (wholeFrom.empty())
        return out;
    auto &st = c.query("SELECT month, product_id, SUM(qty), SUM(revenue), SUM(cost), SUM(receipts), SUM(returned_qty), "
                       "SUM(returned_revenue), SUM(returned_cost) FROM sales_month_products WHERE company_id = ? "
                       "AND month >= ? AND month <= ?"
                           + inScope("store_id", s) + " GROUP BY month, product_id",
                       s.company, wholeFrom, wholeTo, s.store, s.limitedTo, s.limitedTo);
    while (st.executeStep()) {
        const int64_t receipts = st.getColumn(5).getInt64();
        // Without returns, a product that had no receipts in the month would only add an empty
        // entry.
        if (receipts == 0 && !withReturns)
            continue;
        // Plain assignment is enough: the grouping gives one row per month and product, and
        // partial months lie outside the range queried.
        ProductSales &p = out[st.getColumn(0).getString()][st.getColumn(1).getInt64()];
        p.product = st.getColumn(1).getInt64();
        p.qty = st.getColumn(2).getInt64();
        p.revenue = st.getColumn(3).getInt64();
        p.cost = st.getColumn(4).getInt64();
        p.receipts = receipts;
        // The running sums hold sales and returns apart, so the same rows serve both kinds of
        // figure.
        if (withReturns) {
            p.qty -= st.getColumn(6).getInt64();
            p.revenue -= st.getColumn(7).getInt64();
            p.cost -= st.getColumn(8).getInt64();
        }
    }
    st.reset();
    return out;
}

// The products of every month together, with their names and categories.
std::map<int64_t, ProductSales> sumMonths(Conn &c, const Scope &s, const std::map<std::string, ProductMap> &months)
{
    std::map<int64_t, ProductSales> out;
    for (const auto &[month, products] : months)
        for (const auto &[id, p] : products) {
            ProductSales &sum = out[id];
            sum.product = id;
            sum.qty += p.qty;
            sum.revenue += p.revenue;
            sum.cost += p.cost;
            // Receipts can be added across months because a receipt has one day and so falls in
            // one month.
            sum.receipts += p.receipts;
        }
    if (out.empty())
        return out;
    // Reads the company's whole product list once and picks out what is needed. A product not
    // found there keeps its figures, with an empty name and category.
    auto &names = c.query("SELECT id, name, category FROM products WHERE company_id = ?", s.company);
    while (names.executeStep()) {
        const auto it = out.find(names.getColumn(0).getInt64());
        if (it != out.end()) {
            it->second.name = names.getColumn(1).getString();
            it->second.category = names.getColumn(2).getString();
        }
    }
    names.reset();
    return out;
}

std::map<int64_t, ProductSales> loadProducts(Conn &c, const Scope &s, const std::string &from, const std::string &to,
                                             bool withReturns)
{
    return sumMonths(c, s, loadMonths(c, s, from, to, withReturns));
}

} // namespace zs::reports
