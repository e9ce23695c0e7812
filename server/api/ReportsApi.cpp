#include "api/ReportsApi.h"

#include "docs/ReportFiles.h"
#include "docs/ReportPdf.h"
#include "docs/ReportXlsx.h"
#include "domain/TimeZone.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <unordered_map>

namespace zs {

namespace {

// Money is summed in whole tiyin inside the query, so no figure ever carries binary rounding.
#define TIYIN(x) "CAST(ROUND((" x ") * 100) AS BIGINT)"
#define MILLI(x) "CAST(ROUND((" x ") * 1000) AS BIGINT)"

constexpr int64_t kDayMs = 86400000LL;
// A period longer than this is not a report anyone reads, and would only load the server.
constexpr int64_t kMaxPeriodDays = 3700;

const char *const kMethodOrder[] = {"NAQD", "KARTA", "TERMINAL", "OTKAZISH", "CLICK", "QARZ", "BALANS"};

Json moneyOf(int64_t tiyin)
{
    return static_cast<double>(tiyin) / 100.0;
}

Json qtyOf(int64_t milli)
{
    return static_cast<double>(milli) / 1000.0;
}

// Per cent of part in whole with one decimal; 0 when the whole is not above 0.
double percent(int64_t part, int64_t whole)
{
    if (whole <= 0)
        return 0;
    return std::round(static_cast<double>(part) * 1000.0 / static_cast<double>(whole)) / 10.0;
}

int64_t colTiyin(Stmt &st, int i)
{
    return st.getColumn(i).isNull() ? 0 : st.getColumn(i).getInt64();
}

// Calendar arithmetic on day numbers (days since 1970-01-01).
int64_t dayNumber(int y, int m, int d)
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

struct Ymd {
    int y = 1970, m = 1, d = 1;
};

Ymd civil(int64_t z)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    Ymd out;
    out.d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    out.m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    out.y = static_cast<int>(yoe + era * 400 + (out.m <= 2));
    return out;
}

std::string dateText(int64_t z)
{
    const Ymd c = civil(z);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", c.y, c.m, c.d);
    return buf;
}

int64_t parseDay(const std::string &text)
{
    return dayNumber(std::stoi(text.substr(0, 4)), std::stoi(text.substr(5, 2)), std::stoi(text.substr(8, 2)));
}

int daysInMonth(int y, int m)
{
    return static_cast<int>(dayNumber(m == 12 ? y + 1 : y, m == 12 ? 1 : m + 1, 1) - dayNumber(y, m, 1));
}

std::optional<std::string> dateParam(const Request &req, const char *name)
{
    const std::string text = req.param(name);
    if (text.empty())
        return std::nullopt;
    if (!isValidDate(text))
        throw fieldError(name, "Must be a date as YYYY-MM-DD.");
    return text;
}

// Reports are the owner's and the managers'; a store of another company is not found.
struct Scope {
    std::optional<int64_t> store;
    int64_t limitedTo = 0;
    std::shared_ptr<const TimeZone> zone;
    int64_t company = 0;
    std::string storeName;
    std::string companyName;
};

Scope scopeOf(Conn &c, const Request &req)
{
    requireRole(req.caller, {"OWNER", "MANAGER"});
    Scope s;
    s.company = req.caller.companyId;
    s.store = intParam(req, "store");
    if (s.store) {
        requireOwnStore(c, req.caller, *s.store);
        requireStoreAccess(req.caller, *s.store);
        s.storeName = c.scalarText("SELECT name FROM stores WHERE id = ?", *s.store).value_or("");
    }
    s.limitedTo = req.caller.stores.empty() ? 0 : req.caller.userId;
    s.zone = TimeZone::orDefault(c.scalarText("SELECT timezone FROM companies WHERE id = ?", s.company).value_or(""));
    s.companyName = c.scalarText("SELECT name FROM companies WHERE id = ?", s.company).value_or("");
    return s;
}

// The store condition on `col`; binds the store, then the limited user twice. Only fixed texts go into the SQL.
std::string inScope(const char *col, const Scope &s)
{
    const std::string c = col;
    return (s.store ? " AND " + c + " = ?" : std::string(" AND ? IS NULL")) + " AND (? = 0 OR " + c
           + " IN (SELECT store_id FROM user_stores WHERE user_id = ?))";
}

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

// Every figure of the days from..to, each counted on the shop's day it happened: a return on the day of
// the return, not of the sale.
std::map<std::string, DayFigures> loadDays(Conn &c, const Scope &s, const std::string &from, const std::string &to)
{
    std::map<std::string, DayFigures> days;
    {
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
        const int64_t toMs = (parseDay(to) + 2) * kDayMs;
        auto &st = c.query("SELECT type, " TIYIN("amount") ", happened_at FROM supplier_ledger WHERE company_id = ? "
                           "AND type IN ('INVOICE', 'PAYMENT') AND happened_at >= ? AND happened_at < ?"
                               + inScope("store_id", s),
                           s.company, isoFromMs(fromMs), isoFromMs(toMs), s.store, s.limitedTo, s.limitedTo);
        while (st.executeStep()) {
            const auto ms = parseIsoMs(st.getColumn(2).getString());
            if (!ms)
                continue;
            const std::string day = s.zone->day(*ms);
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
    while (st.executeStep())
        if (const int64_t v = st.getColumn(2).getInt64(); v != 0)
            out[st.getColumn(0).getString()][st.getColumn(1).getString()] += v;
    st.reset();
    return out;
}

Json methodList(const std::map<std::string, int64_t> &methods)
{
    Json list = Json::array();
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

// What the lines of from..to sold, per product; `withReturns` takes off what came back from..to. For a few
// days of a month: whole months are read from the running sums.
ProductMap loadLines(Conn &c, const Scope &s, const std::string &from, const std::string &to, bool withReturns)
{
    ProductMap byId;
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
    for (int64_t k = first.y * 12 + first.m - 1; k <= last.y * 12 + last.m - 1; ++k) {
        const int y = static_cast<int>(k / 12);
        const int m = static_cast<int>(k % 12) + 1;
        const std::string monthFirst = dateText(dayNumber(y, m, 1));
        const std::string monthLast = dateText(dayNumber(y, m, daysInMonth(y, m)));
        const std::string month = monthFirst.substr(0, 7);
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
        if (receipts == 0 && !withReturns)
            continue;
        ProductSales &p = out[st.getColumn(0).getString()][st.getColumn(1).getInt64()];
        p.product = st.getColumn(1).getInt64();
        p.qty = st.getColumn(2).getInt64();
        p.revenue = st.getColumn(3).getInt64();
        p.cost = st.getColumn(4).getInt64();
        p.receipts = receipts;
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
            sum.receipts += p.receipts;
        }
    if (out.empty())
        return out;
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

std::string storeLabel(const Scope &s)
{
    return s.store ? s.storeName : s.companyName;
}

// Checks "export" before any work; empty when the JSON answer is wanted.
std::string exportParam(const Request &req)
{
    const std::string format = req.param("export");
    if (!format.empty() && format != "xlsx" && format != "pdf")
        throw fieldError("export", "One of xlsx, pdf.");
    return format;
}

std::string langParam(const Request &req)
{
    const std::string lang = req.hasParam("lang") ? req.param("lang") : "uz";
    if (lang != "uz" && lang != "ru" && lang != "en")
        throw fieldError("lang", "One of uz, ru, en.");
    return lang;
}

Reply fileReply(const ReportDoc &doc, const std::string &format)
{
    Reply r;
    r.rawType = format == "xlsx" ? "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"
                                 : "application/pdf";
    r.raw = format == "xlsx" ? ReportXlsx::render(doc) : ReportPdf::render(doc);
    r.headers.emplace_back("Content-Disposition", "attachment; filename=\"" + doc.fileName + "." + format + "\"");
    return r;
}

std::string todayOf(const Scope &s)
{
    return s.zone->day(nowMs());
}

Json periodJson(Conn &c, const Scope &s, const std::string &from, const std::string &to)
{
    const auto days = loadDays(c, s, from, to);
    DayFigures all;
    Json rows = Json::array();
    for (int64_t z = parseDay(from); z <= parseDay(to); ++z) {
        const std::string date = dateText(z);
        const auto it = days.find(date);
        const DayFigures d = it == days.end() ? DayFigures{} : it->second;
        all += d;
        rows.push_back(Json{{"date", date},
                            {"receipts_count", d.receipts},
                            {"revenue", moneyOf(d.revenue)},
                            {"returns_total", moneyOf(d.returns)},
                            {"net_revenue", moneyOf(d.netRevenue())},
                            {"cost", moneyOf(d.cost())},
                            {"gross_profit", moneyOf(d.grossProfit())},
                            {"expenses", moneyOf(d.expenses)},
                            {"net_profit", moneyOf(d.netProfit())},
                            {"cash_in", moneyOf(d.cashIn)},
                            {"cash_out", moneyOf(d.cashOut)},
                            {"supplier_purchases", moneyOf(d.supplierPurchases)},
                            {"supplier_payments", moneyOf(d.supplierPayments)}});
    }
    Json r;
    r["store"] = s.store ? Json(*s.store) : Json(nullptr);
    r["store_name"] = storeLabel(s);
    r["date_from"] = from;
    r["date_to"] = to;
    r["result"] = all.netProfit() >= 0 ? "profit" : "loss";
    r["receipts_count"] = all.receipts;
    r["revenue"] = moneyOf(all.revenue);
    r["returns_total"] = moneyOf(all.returns);
    r["net_revenue"] = moneyOf(all.netRevenue());
    r["cost"] = moneyOf(all.cost());
    r["gross_profit"] = moneyOf(all.grossProfit());
    r["expenses"] = moneyOf(all.expenses);
    r["net_profit"] = moneyOf(all.netProfit());
    r["cash_in"] = moneyOf(all.cashIn);
    r["cash_out"] = moneyOf(all.cashOut);
    r["cash_net"] = moneyOf(all.cashIn - all.cashOut);
    r["supplier_purchases"] = moneyOf(all.supplierPurchases);
    r["supplier_payments"] = moneyOf(all.supplierPayments);
    r["days"] = std::move(rows);
    return r;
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
    return {dateText(dayNumber(y, 1, 1)), dateText(dayNumber(y, 12, 31))};
}

struct PaymentsQuery {
    std::string period;
    std::string date;
};

PaymentsQuery paymentsQuery(const Request &req, const Scope &s)
{
    PaymentsQuery q;
    q.period = req.hasParam("period") ? req.param("period") : "day";
    if (q.period != "day" && q.period != "month" && q.period != "year")
        throw fieldError("period", "One of day, month, year.");
    q.date = dateParam(req, "date").value_or(todayOf(s));
    return q;
}

std::string personName(const std::string &first, const std::string &last, const std::string &username)
{
    std::string name = first;
    if (!last.empty())
        name += (name.empty() ? "" : " ") + last;
    return name.empty() ? username : name;
}

Json dayReceipts(Conn &c, const Scope &s, const std::string &day)
{
    Json list = Json::array();
    std::map<int64_t, size_t> index;
    auto &st = c.query("SELECT r.id, r.number, r.sold_at, " TIYIN("r.total") ", " TIYIN("r.discount") ", "
                       "r.discount_note, u.first_name, u.last_name, u.username, cu.name FROM receipts r "
                       "LEFT JOIN users u ON u.id = r.user_id LEFT JOIN customers cu ON cu.id = r.customer_id "
                       "WHERE r.company_id = ? AND r.day = ?"
                           + inScope("r.store_id", s) + " ORDER BY r.sold_at, r.id",
                       s.company, day, s.store, s.limitedTo, s.limitedTo);
    while (st.executeStep()) {
        Json r;
        r["id"] = st.getColumn(0).getInt64();
        r["number"] = st.getColumn(1).getString();
        r["at"] = st.getColumn(2).getString();
        // The shop's clock time of the sale, as the receipt printed it.
        if (const auto ms = parseIsoMs(st.getColumn(2).getString())) {
            const int64_t local = (*ms / 1000 + s.zone->offsetAt(*ms)) % 86400;
            char hm[8];
            std::snprintf(hm, sizeof hm, "%02d:%02d", static_cast<int>(local / 3600), static_cast<int>(local % 3600 / 60));
            r["time"] = hm;
        }
        r["total"] = moneyOf(colTiyin(st, 3));
        r["cashier"] = st.getColumn(8).isNull() ? std::string()
                                                : personName(st.getColumn(6).getString(), st.getColumn(7).getString(),
                                                             st.getColumn(8).getString());
        r["customer"] = st.getColumn(9).isNull() ? std::string() : st.getColumn(9).getString();
        r["payments"] = Json::array();
        r["lines"] = Json::array();
        r["discount"] = moneyOf(colTiyin(st, 4));
        r["discount_note"] = st.getColumn(5).getString();
        index[st.getColumn(0).getInt64()] = list.size();
        list.push_back(std::move(r));
    }
    st.reset();
    if (list.empty())
        return list;
    auto &ls = c.query("SELECT l.receipt_id, l.name_snapshot, " MILLI("l.qty") ", " TIYIN("l.unit_price") ", " TIYIN(
                           "l.line_total") ", " TIYIN("l.discount") " FROM receipts r JOIN receipt_lines l ON "
                           "l.receipt_id = r.id WHERE r.company_id = ? AND r.day = ?"
                           + inScope("r.store_id", s) + " ORDER BY l.id",
                       s.company, day, s.store, s.limitedTo, s.limitedTo);
    while (ls.executeStep()) {
        const auto it = index.find(ls.getColumn(0).getInt64());
        if (it == index.end())
            continue;
        list[it->second]["lines"].push_back(Json{{"name", ls.getColumn(1).getString()},
                                                 {"qty", qtyOf(colTiyin(ls, 2))},
                                                 {"price", moneyOf(colTiyin(ls, 3))},
                                                 {"total", moneyOf(colTiyin(ls, 4))},
                                                 {"discount", moneyOf(colTiyin(ls, 5))}});
    }
    ls.reset();
    auto &ps = c.query("SELECT p.receipt_id, p.method, " TIYIN("p.amount") " FROM receipts r JOIN receipt_payments p "
                       "ON p.receipt_id = r.id WHERE r.company_id = ? AND r.day = ?"
                           + inScope("r.store_id", s) + " ORDER BY p.id",
                       s.company, day, s.store, s.limitedTo, s.limitedTo);
    while (ps.executeStep()) {
        const auto it = index.find(ps.getColumn(0).getInt64());
        if (it != index.end())
            list[it->second]["payments"].push_back(
                Json{{"method", ps.getColumn(1).getString()}, {"amount", moneyOf(colTiyin(ps, 2))}});
    }
    ps.reset();
    return list;
}

Json paymentsJson(Conn &c, const Scope &s, const PaymentsQuery &q)
{
    const auto [from, to] = spanOf(q.period, q.date);
    const auto days = loadDays(c, s, from, to);
    const auto methods = loadMethods(c, s, from, to);
    const auto sold = loadProducts(c, s, from, to, false);

    // Rows by day, or by month for a year; a row is labelled by its first day.
    struct Row {
        DayFigures f;
        int64_t discount = 0;
        std::map<std::string, int64_t> methods;
    };
    std::map<std::string, Row> rows;
    const auto rowKey = [&](const std::string &day) { return q.period == "year" ? day.substr(0, 7) + "-01" : day; };
    if (q.period == "day")
        rows[from];
    for (const auto &[day, f] : days) {
        Row &r = rows[rowKey(day)];
        r.f += f;
        r.discount += f.discount + f.lineDiscount;
    }
    for (const auto &[day, byMethod] : methods)
        for (const auto &[m, v] : byMethod)
            rows[rowKey(day)].methods[m] += v;

    Row total;
    Json rowList = Json::array();
    const auto net = [](const Row &r) { return r.f.revenue - r.f.returns - r.f.expenses; };
    for (const auto &[label, r] : rows) {
        // Days of a month or months of a year on which nothing was sold, returned or spent are left out.
        if (q.period != "day" && r.f.receipts == 0 && r.f.returns == 0 && r.f.expenses == 0 && r.methods.empty())
            continue;
        total.f += r.f;
        total.discount += r.discount;
        Json m = Json::object();
        for (const char *code : kMethodOrder) {
            const auto it = r.methods.find(code);
            if (it != r.methods.end() && it->second != 0) {
                m[code] = moneyOf(it->second);
                total.methods[code] += it->second;
            }
        }
        rowList.push_back(Json{{"label", label},
                               {"receipts_count", r.f.receipts},
                               {"revenue", moneyOf(r.f.revenue)},
                               {"discount", moneyOf(r.discount)},
                               {"returns_total", moneyOf(r.f.returns)},
                               {"expenses", moneyOf(r.f.expenses)},
                               {"net", moneyOf(net(r))},
                               {"methods", std::move(m)}});
    }

    std::vector<ProductSales> products;
    for (const auto &[id, p] : sold)
        products.push_back(p);
    std::sort(products.begin(), products.end(), [](const ProductSales &a, const ProductSales &b) {
        return a.revenue != b.revenue ? a.revenue > b.revenue : a.name < b.name;
    });
    Json productList = Json::array();
    for (const ProductSales &p : products)
        productList.push_back(Json{{"product", p.product},
                                   {"name", p.name},
                                   {"qty", qtyOf(p.qty)},
                                   {"receipts_count", p.receipts},
                                   {"total", moneyOf(p.revenue)}});

    Json r;
    r["store"] = s.store ? Json(*s.store) : Json(nullptr);
    r["store_name"] = storeLabel(s);
    r["period"] = q.period;
    r["date"] = q.date;
    r["date_from"] = from;
    r["date_to"] = to;
    r["totals"] = Json{{"revenue", moneyOf(total.f.revenue)},
                       {"receipts_count", total.f.receipts},
                       {"returns_total", moneyOf(total.f.returns)},
                       {"expenses", moneyOf(total.f.expenses)},
                       {"net", moneyOf(net(total))},
                       {"discount", moneyOf(total.discount)}};
    r["by_method"] = methodList(total.methods);
    r["rows"] = std::move(rowList);
    r["products"] = std::move(productList);
    if (q.period == "day")
        r["receipts"] = dayReceipts(c, s, from);
    return r;
}

} // namespace

Reply periodReport(DataStore &db, Request &req)
{
    const std::string format = exportParam(req);
    const std::string lang = langParam(req);
    auto from = dateParam(req, "from");
    auto to = dateParam(req, "to");
    Json answer;
    std::string store;
    db.read([&](Conn &c) {
        const Scope s = scopeOf(c, req);
        const std::string today = todayOf(s);
        if (!to)
            to = from ? std::max(*from, today) : today;
        if (!from)
            from = dateText(parseDay(*to) - 29);
        // An inverted period means the same days.
        if (*from > *to)
            std::swap(from, to);
        if (parseDay(*to) - parseDay(*from) >= kMaxPeriodDays)
            throw fieldError("from", "The period may span at most " + std::to_string(kMaxPeriodDays) + " days.");
        answer = periodJson(c, s, *from, *to);
    });
    if (format.empty())
        return {200, answer};
    return fileReply(ReportFiles::period(answer, lang), format);
}

Reply productsReport(DataStore &db, Request &req)
{
    const auto daysAsked = intParam(req, "days");
    const int64_t days = daysAsked.value_or(30);
    if (days < 1 || days > 366)
        throw fieldError("days", "Must be between 1 and 366.");
    const Json answer = db.read([&](Conn &c) {
        const Scope s = scopeOf(c, req);
        const std::string to = todayOf(s);
        const std::string from = dateText(parseDay(to) - (days - 1));
        std::vector<ProductSales> sold;
        for (auto &[id, p] : loadProducts(c, s, from, to, true))
            if (p.qty > 0)
                sold.push_back(p);
        const auto item = [](const ProductSales &p, const char *key, Json value) {
            return Json{{"product", p.product}, {"name_snapshot", p.name}, {key, std::move(value)}};
        };
        const auto list = [&](auto less, const char *key, auto value) {
            std::vector<ProductSales> v = sold;
            std::sort(v.begin(), v.end(), less);
            Json out = Json::array();
            for (size_t i = 0; i < v.size() && i < 10; ++i)
                out.push_back(item(v[i], key, value(v[i])));
            return out;
        };
        const auto byName = [](const ProductSales &a, const ProductSales &b) { return a.name < b.name; };
        Json r;
        r["store"] = s.store ? Json(*s.store) : Json(nullptr);
        r["days"] = days;
        r["date_from"] = from;
        r["date_to"] = to;
        r["top_by_qty"] = list(
            [&](const ProductSales &a, const ProductSales &b) { return a.qty != b.qty ? a.qty > b.qty : byName(a, b); },
            "qty", [](const ProductSales &p) { return qtyOf(p.qty); });
        r["top_by_profit"] = list(
            [&](const ProductSales &a, const ProductSales &b) {
                return a.profit() != b.profit() ? a.profit() > b.profit() : byName(a, b);
            },
            "profit", [](const ProductSales &p) { return moneyOf(p.profit()); });
        r["bottom_by_qty"] = list(
            [&](const ProductSales &a, const ProductSales &b) { return a.qty != b.qty ? a.qty < b.qty : byName(a, b); },
            "qty", [](const ProductSales &p) { return qtyOf(p.qty); });

        // In stock and not sold once in the period, the most stock first.
        std::set<int64_t> anySale;
        auto &st = c.query("SELECT DISTINCT l.product_id FROM receipts r JOIN receipt_lines l ON l.receipt_id = r.id "
                           "WHERE r.company_id = ? AND r.day >= ? AND r.day <= ?"
                               + inScope("r.store_id", s),
                           s.company, from, to, s.store, s.limitedTo, s.limitedTo);
        while (st.executeStep())
            anySale.insert(st.getColumn(0).getInt64());
        st.reset();
        struct Idle {
            int64_t id;
            std::string name;
            int64_t qty;
        };
        std::vector<Idle> idle;
        auto &ss = c.query("SELECT p.id, p.name, SUM(" MILLI("k.qty") ") FROM stocks k JOIN products p ON p.id = "
                           "k.product_id WHERE k.company_id = ? AND p.is_active = 1"
                               + inScope("k.store_id", s) + " GROUP BY p.id, p.name",
                           s.company, s.store, s.limitedTo, s.limitedTo);
        while (ss.executeStep()) {
            const int64_t qty = colTiyin(ss, 2);
            if (qty > 0 && !anySale.count(ss.getColumn(0).getInt64()))
                idle.push_back({ss.getColumn(0).getInt64(), ss.getColumn(1).getString(), qty});
        }
        ss.reset();
        std::sort(idle.begin(), idle.end(),
                  [](const Idle &a, const Idle &b) { return a.qty != b.qty ? a.qty > b.qty : a.name < b.name; });
        Json never = Json::array();
        for (const Idle &i : idle)
            never.push_back(Json{{"product", i.id}, {"name", i.name}, {"qty", qtyOf(i.qty)}});
        r["never_sold"] = std::move(never);
        return r;
    });
    return {200, answer};
}

Reply paymentsReport(DataStore &db, Request &req)
{
    const std::string format = exportParam(req);
    const std::string lang = langParam(req);
    const Json answer = db.read([&](Conn &c) {
        const Scope s = scopeOf(c, req);
        return paymentsJson(c, s, paymentsQuery(req, s));
    });
    if (format.empty())
        return {200, answer};
    return fileReply(ReportFiles::payments(answer, lang), format);
}

Reply paymentsReportSend(DataStore &db, Request &req, const TelegramSettings &telegram)
{
    const std::string lang = langParam(req);
    Json report;
    std::string chat;
    std::string shop;
    db.read([&](Conn &c) {
        const Scope s = scopeOf(c, req);
        report = paymentsJson(c, s, paymentsQuery(req, s));
        chat = c.scalarText("SELECT telegram_chat_id FROM companies WHERE id = ?", s.company).value_or("");
        shop = s.companyName + (s.store ? " · " + s.storeName : std::string());
    });
    if (!telegram.configured())
        return {200, Json{{"ok", false}, {"detail", "Telegram is not configured on this server."}}};
    if (chat.empty())
        return {200, Json{{"ok", false}, {"detail", "The company has no Telegram chat id."}}};
    const TelegramOutcome sent = telegramSend(telegram, chat, ReportFiles::paymentsMessage(report, shop, lang));
    if (!sent.ok)
        return {200, Json{{"ok", false}, {"detail", sent.detail}}};
    return {200, Json{{"ok", true}}};
}

Reply statsReport(DataStore &db, Request &req)
{
    const std::string format = exportParam(req);
    const std::string lang = langParam(req);
    const int64_t months = intParam(req, "months").value_or(12);
    if (months < 1 || months > 60)
        throw fieldError("months", "Must be between 1 and 60.");
    const Json answer = db.read([&](Conn &c) {
        const Scope s = scopeOf(c, req);
        const std::string to = todayOf(s);
        const Ymd today = civil(parseDay(to));
        const int64_t firstMonth = today.y * 12 + (today.m - 1) - (months - 1);
        const int fy = static_cast<int>(firstMonth / 12);
        const int fm = static_cast<int>(firstMonth % 12) + 1;
        const std::string from = dateText(dayNumber(fy, fm, 1));
        // Whole years for the year comparison, so the days are read from the first January on.
        const auto days = loadDays(c, s, dateText(dayNumber(fy, 1, 1)), to);

        std::map<std::string, DayFigures> byMonth;
        for (int64_t k = firstMonth; k <= today.y * 12 + today.m - 1; ++k) {
            char label[16];
            std::snprintf(label, sizeof label, "%04d-%02d", static_cast<int>(k / 12), static_cast<int>(k % 12) + 1);
            byMonth[label];
        }
        std::map<int, DayFigures> byYear;
        DayFigures span;
        std::array<std::pair<int64_t, int64_t>, 7> weekdays{}; // receipts, revenue; Monday first
        for (const auto &[day, f] : days) {
            byYear[std::stoi(day.substr(0, 4))] += f;
            if (day < from)
                continue;
            byMonth[day.substr(0, 7)] += f;
            span += f;
            const int64_t wd = ((parseDay(day) % 7) + 7 + 3) % 7; // 1970-01-01 was a Thursday
            weekdays[static_cast<size_t>(wd)].first += f.receipts;
            weekdays[static_cast<size_t>(wd)].second += f.revenue;
        }
        const auto monthProducts = loadMonths(c, s, from, to, true);
        const auto sales = sumMonths(c, s, monthProducts);
        const int64_t discount = span.discount + span.lineDiscount;

        // Goods received from producers, on the shop's day each order came in.
        std::map<std::string, int64_t> b2bByMonth;
        {
            auto &bq = c.query("SELECT received_at, " TIYIN("total") " FROM b2b_orders WHERE store_company_id = ? "
                               "AND status = 'RECEIVED' AND received_at >= ?"
                                   + inScope("store_id", s),
                               s.company, isoFromMs((parseDay(from) - 1) * kDayMs), s.store, s.limitedTo,
                               s.limitedTo);
            while (bq.executeStep()) {
                const auto ms = bq.getColumn(0).isNull() ? std::nullopt : parseIsoMs(bq.getColumn(0).getString());
                if (!ms)
                    continue;
                const std::string day = s.zone->day(*ms);
                if (day >= from && day <= to)
                    b2bByMonth[day.substr(0, 7)] += bq.getColumn(1).getInt64();
            }
            bq.reset();
        }
        const auto avg = [](const DayFigures &f) { return f.receipts > 0 ? (f.revenue + f.receipts / 2) / f.receipts : 0; };

        Json monthList = Json::array();
        for (const auto &[label, f] : byMonth)
            monthList.push_back(Json{{"label", label},
                                     {"receipts", f.receipts},
                                     {"revenue", moneyOf(f.netRevenue())},
                                     {"cost", moneyOf(f.cost())},
                                     {"profit", moneyOf(f.grossProfit())},
                                     {"expenses", moneyOf(f.expenses)},
                                     {"net_profit", moneyOf(f.netProfit())},
                                     {"avg_receipt", moneyOf(avg(f))},
                                     {"purchases", moneyOf(f.supplierPurchases)},
                                     {"b2b_purchases", moneyOf(b2bByMonth[label])}});
        Json yearList = Json::array();
        for (const auto &[year, f] : byYear)
            if (year >= fy)
                yearList.push_back(Json{{"year", year},
                                        {"receipts", f.receipts},
                                        {"revenue", moneyOf(f.netRevenue())},
                                        {"profit", moneyOf(f.grossProfit())}});
        const auto yearIt = byYear.find(today.y);

        Json r;
        r["store"] = s.store ? Json(*s.store) : Json(nullptr);
        r["store_name"] = storeLabel(s);
        r["months_count"] = months;
        r["date_from"] = from;
        r["date_to"] = to;
        r["months"] = std::move(monthList);
        r["kpi"] = Json{{"turnover_month", moneyOf(byMonth.rbegin()->second.netRevenue())},
                        {"turnover_year", moneyOf(yearIt == byYear.end() ? 0 : yearIt->second.netRevenue())},
                        {"revenue", moneyOf(span.netRevenue())},
                        {"receipts", span.receipts},
                        {"avg_receipt", moneyOf(avg(span))},
                        {"profit", moneyOf(span.grossProfit())},
                        {"net_profit", moneyOf(span.netProfit())},
                        {"discount", moneyOf(discount)},
                        {"return_rate", percent(span.returns, span.revenue)},
                        {"purchases", moneyOf(span.supplierPurchases)}};

        // The stock on hand at its average cost and at the selling price; stock below zero is worth nothing.
        int64_t items = 0, units = 0, cost = 0, sell = 0;
        auto &inv = c.query("SELECT " MILLI("k.qty") ", " TIYIN("k.qty * k.avg_cost") ", " TIYIN("k.qty * p.sell_price")
                            " FROM stocks k JOIN products p ON p.id = k.product_id WHERE k.company_id = ? "
                            "AND p.is_active = 1 AND k.qty > 0"
                                + inScope("k.store_id", s),
                            s.company, s.store, s.limitedTo, s.limitedTo);
        while (inv.executeStep()) {
            ++items;
            units += colTiyin(inv, 0);
            cost += colTiyin(inv, 1);
            sell += colTiyin(inv, 2);
        }
        inv.reset();
        r["inventory"] = Json{{"items", items},
                              {"units", qtyOf(units)},
                              {"cost", moneyOf(cost)},
                              {"sell", moneyOf(sell)},
                              {"expected_profit", moneyOf(sell - cost)}};
        r["years"] = std::move(yearList);

        // Products: the twenty best by each measure.
        int64_t salesRevenue = 0;
        std::vector<ProductSales> all;
        for (const auto &[id, p] : sales) {
            all.push_back(p);
            salesRevenue += std::max<int64_t>(0, p.revenue);
        }
        std::set<int64_t> chosen;
        const auto pick = [&](auto measure) {
            std::vector<ProductSales> v = all;
            std::sort(v.begin(), v.end(), [&](const ProductSales &a, const ProductSales &b) {
                return measure(a) != measure(b) ? measure(a) > measure(b) : a.name < b.name;
            });
            for (size_t i = 0; i < v.size() && i < 20; ++i)
                if (measure(v[i]) > 0)
                    chosen.insert(v[i].product);
        };
        pick([](const ProductSales &p) { return p.revenue; });
        pick([](const ProductSales &p) { return p.qty; });
        pick([](const ProductSales &p) { return p.profit(); });
        std::vector<ProductSales> top;
        for (const int64_t id : chosen)
            top.push_back(sales.at(id));
        std::sort(top.begin(), top.end(), [](const ProductSales &a, const ProductSales &b) {
            return a.revenue != b.revenue ? a.revenue > b.revenue : a.name < b.name;
        });
        Json topList = Json::array();
        for (const ProductSales &p : top)
            topList.push_back(Json{{"product", p.product},
                                   {"name", p.name},
                                   {"qty", qtyOf(p.qty)},
                                   {"revenue", moneyOf(p.revenue)},
                                   {"profit", moneyOf(p.profit())},
                                   {"share", percent(p.revenue, salesRevenue)}});
        r["top_products"] = std::move(topList);

        // The monthly quantities of the five best by revenue.
        Json trend = Json::array();
        {
            std::vector<int64_t> ids;
            for (size_t i = 0; i < top.size() && ids.size() < 5; ++i)
                if (top[i].revenue > 0)
                    ids.push_back(top[i].product);
            const auto monthQty = [&](const std::string &month, int64_t id) -> int64_t {
                const auto m = monthProducts.find(month);
                if (m == monthProducts.end())
                    return 0;
                const auto p = m->second.find(id);
                return p == m->second.end() ? 0 : p->second.qty;
            };
            for (const int64_t id : ids) {
                Json values = Json::array();
                for (const auto &[label, f] : byMonth)
                    values.push_back(qtyOf(monthQty(label, id)));
                trend.push_back(Json{{"product", id}, {"name", sales.at(id).name}, {"values", std::move(values)}});
            }
        }
        r["product_trend"] = std::move(trend);

        std::map<std::string, ProductSales> categories;
        for (const ProductSales &p : all) {
            ProductSales &cat = categories[p.category];
            cat.qty += p.qty;
            cat.revenue += p.revenue;
            cat.cost += p.cost;
        }
        std::vector<std::pair<std::string, ProductSales>> catList(categories.begin(), categories.end());
        std::sort(catList.begin(), catList.end(),
                  [](const auto &a, const auto &b) { return a.second.revenue > b.second.revenue; });
        Json catJson = Json::array();
        for (const auto &[name, p] : catList)
            catJson.push_back(Json{{"category", name},
                                   {"revenue", moneyOf(p.revenue)},
                                   {"qty", qtyOf(p.qty)},
                                   {"profit", moneyOf(p.profit())}});
        r["categories"] = std::move(catJson);

        std::map<std::string, int64_t> methodTotals;
        for (const auto &[day, byMethod] : loadMethods(c, s, from, to))
            for (const auto &[m, v] : byMethod)
                methodTotals[m] += v;
        r["payments"] = methodList(methodTotals);

        // Receipts by the shop's hour: grouped by the UTC hour, which falls into one local hour in
        // every zone whose offset is whole hours.
        std::array<std::pair<int64_t, int64_t>, 24> hours{};
        auto &hq = c.query("SELECT utc_hour, SUM(receipts), SUM(revenue) FROM sales_hours "
                           "WHERE company_id = ? AND day >= ? AND day <= ?"
                               + inScope("store_id", s) + " GROUP BY utc_hour",
                           s.company, from, to, s.store, s.limitedTo, s.limitedTo);
        while (hq.executeStep()) {
            const auto ms = parseIsoMs(hq.getColumn(0).getString() + ":00:00Z");
            if (!ms)
                continue;
            const int64_t local = *ms / 1000 + s.zone->offsetAt(*ms);
            const auto hour = static_cast<size_t>(((local % 86400) + 86400) % 86400 / 3600);
            hours[hour].first += hq.getColumn(1).getInt64();
            hours[hour].second += colTiyin(hq, 2);
        }
        hq.reset();
        Json hourList = Json::array();
        for (size_t h = 0; h < 24; ++h)
            hourList.push_back(Json{{"hour", h}, {"receipts", hours[h].first}, {"revenue", moneyOf(hours[h].second)}});
        r["by_hour"] = std::move(hourList);
        Json weekdayList = Json::array();
        for (size_t d = 0; d < 7; ++d)
            weekdayList.push_back(
                Json{{"weekday", d + 1}, {"receipts", weekdays[d].first}, {"revenue", moneyOf(weekdays[d].second)}});
        r["by_weekday"] = std::move(weekdayList);

        Json customers = Json::array();
        // From the customers to their receipts: most receipts of a year have no customer, and are not read.
        auto &cq = c.query("SELECT r.customer_id, cu.name, COUNT(*), SUM(" TIYIN("r.total") ") AS spent FROM customers cu "
                           "CROSS JOIN receipts r WHERE cu.company_id = ? AND r.customer_id = cu.id AND r.company_id = ? "
                           "AND r.day >= ? AND r.day <= ?"
                               + inScope("r.store_id", s)
                               + " GROUP BY r.customer_id, cu.name ORDER BY spent DESC, r.customer_id LIMIT 10",
                           s.company, s.company, from, to, s.store, s.limitedTo, s.limitedTo);
        while (cq.executeStep())
            customers.push_back(Json{{"customer", cq.getColumn(0).getInt64()},
                                     {"name", cq.getColumn(1).getString()},
                                     {"receipts", cq.getColumn(2).getInt64()},
                                     {"total", moneyOf(colTiyin(cq, 3))}});
        cq.reset();
        r["customers_top"] = std::move(customers);
        return r;
    });
    if (format.empty())
        return {200, answer};
    return fileReply(ReportFiles::stats(answer, lang), format);
}

Reply dailyReportExport(DataStore &db, Request &req, const Json &report)
{
    const std::string format = exportParam(req);
    const std::string lang = langParam(req);
    Json named = report;
    db.read([&](Conn &c) {
        const Scope s = scopeOf(c, req);
        named["store_name"] = storeLabel(s);
    });
    return fileReply(ReportFiles::daily(named, lang), format);
}

} // namespace zs
