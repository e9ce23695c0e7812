/*
 * Builds the JSON of four reports: a period day by day, the payments of a day, month or year, the
 * best and worst sellers, and statistics over several months. Each takes an open connection and a
 * Scope that says which company and stores count. Most figures come from the load functions; the
 * queries made here add inScope to their WHERE clause and bind store, limitedTo, limitedTo as
 * their last values. Sums are kept as integers, and moneyOf and qtyOf are applied only when a
 * value goes into the JSON.
 */
#include "api/ReportAnswers.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <set>
#include <vector>

namespace zs::reports {

namespace {

// Joins the parts with a space only if both are there: an empty first name and "Lee" give "Lee".
// The username stands in when both are empty.
std::string personName(const std::string &first, const std::string &last, const std::string &username)
{
    std::string name = first;
    if (!last.empty())
        name += (name.empty() ? "" : " ") + last;
    return name.empty() ? username : name;
}

// Reads the day in three passes: the receipts, then their lines, then their payments. The later
// passes find their receipt through index, which maps a receipt id to its place in list, so list
// must not be sorted or shortened in between. All three use the same day and scope.
Json dayReceipts(Conn &c, const Scope &s, const std::string &day)
{
    Json list = Json::array();
    std::map<int64_t, size_t> index;
    // The outer joins keep a receipt that has no user or no customer; it then gets an empty name
    // instead of dropping out of the list.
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
            // Seconds since the shop's midnight. A sale at 20:30 UTC in a zone five hours ahead is
            // 73800 + 18000 = 91800, and the remainder of 86400 leaves 5400, printed as 01:30. A
            // time that cannot be parsed gives a receipt without the "time" key.
            const int64_t local = (*ms / 1000 + s.zone->offsetAt(*ms)) % 86400;
            char hm[8];
            std::snprintf(hm, sizeof hm, "%02d:%02d", static_cast<int>(local / 3600), static_cast<int>(local % 3600 / 60));
            r["time"] = hm;
        }
        r["total"] = moneyOf(colTiyin(st, 3));
        // A null username is taken as the sign that the join found no user.
        r["cashier"] = st.getColumn(8).isNull() ? std::string()
                                                : personName(st.getColumn(6).getString(), st.getColumn(7).getString(),
                                                             st.getColumn(8).getString());
        r["customer"] = st.getColumn(9).isNull() ? std::string() : st.getColumn(9).getString();
        // Both arrays are set up here, so a receipt without lines or payments still shows empty
        // lists and not missing keys.
        r["payments"] = Json::array();
        r["lines"] = Json::array();
        r["discount"] = moneyOf(colTiyin(st, 4));
        r["discount_note"] = st.getColumn(5).getString();
        // Must come before the push_back: the size of the list is then the place this receipt is
        // about to take.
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
        // A line whose receipt was not read in the first pass has nowhere to go and is skipped.
        if (it == index.end())
            continue;
        // colTiyin reads the quantity as well as the amounts; what differs is the writing, qtyOf
        // for quantities and moneyOf for money.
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

} // namespace

// Gives one row for each date from the first to the last, both included, and totals over the same
// rows. If from is later than to, there are no rows and the totals stay zero.
Json periodJson(Conn &c, const Scope &s, const std::string &from, const std::string &to)
{
    const auto days = loadDays(c, s, from, to);
    DayFigures all;
    Json rows = Json::array();
    // Walks over day numbers and not over the loaded days, so month ends need no care and no date
    // is missed: 2024-02-28 to 2024-03-01 gives three rows, the 29th among them.
    for (int64_t z = parseDay(from); z <= parseDay(to); ++z) {
        const std::string date = dateText(z);
        const auto it = days.find(date);
        // A date that was not loaded still gets its row, filled with zeros.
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
    // A result of exactly zero counts as profit.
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

// Gathers sales and payments into rows by label, then writes the rows and adds up the totals in
// one pass. The totals come from the rows that are listed, so a figure added to the answer must
// also be looked at by the test that leaves empty rows out.
Json paymentsJson(Conn &c, const Scope &s, const PaymentsQuery &q)
{
    const auto [from, to] = spanOf(q.period, q.date);
    const auto days = loadDays(c, s, from, to);
    const auto methods = loadMethods(c, s, from, to);
    const auto sold = loadProducts(c, s, from, to, false);

    // Rows by day, or by month for a year; a row is labelled by its first day.
    struct Row {
        DayFigures f;
        // Receipt discounts and line discounts together.
        int64_t discount = 0;
        std::map<std::string, int64_t> methods;
    };
    std::map<std::string, Row> rows;
    // For a year, "2024-05-17" becomes "2024-05-01", so all days of May fall into one row. For
    // other periods the day is its own label. The labels sort as text in date order, which gives
    // the order of the rows.
    const auto rowKey = [&](const std::string &day) { return q.period == "year" ? day.substr(0, 7) + "-01" : day; };
    // Creates the row of a single day even if nothing was loaded for it, so the answer has a row
    // of zeros and not an empty list.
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
    // Takes no cost of goods off: 1000 sold, 100 returned and 50 spent give 850, whatever the
    // goods cost.
    const auto net = [](const Row &r) { return r.f.revenue - r.f.returns - r.f.expenses; };
    for (const auto &[label, r] : rows) {
        // Days of a month or months of a year on which nothing was sold, returned or spent are left out.
        if (q.period != "day" && r.f.receipts == 0 && r.f.returns == 0 && r.f.expenses == 0 && r.methods.empty())
            continue;
        total.f += r.f;
        total.discount += r.discount;
        Json m = Json::object();
        // Goes by kMethodOrder, so a method that is not in it appears neither in the row nor in
        // by_method. Methods that come to zero are left out of the row.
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
    // Best revenue first; the name settles equal revenue, so the order does not hang on the ids.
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
    // Single receipts are listed for one day only; a month or a year gets just the sums.
    if (q.period == "day")
        r["receipts"] = dayReceipts(c, s, from);
    return r;
}

// Ranks the products sold in the last days, today included, and lists the stock that did not sell.
// The three rankings share one list of products, while never_sold looks at the receipt lines
// themselves.
Json productsJson(Conn &c, const Scope &s, int64_t days)
{
    const std::string to = todayOf(s);
    // Today is one of the days: with 7 days the period starts six days ago.
    const std::string from = dateText(parseDay(to) - (days - 1));
    std::vector<ProductSales> sold;
    // Products whose quantity comes to zero or less are left out here, so bottom_by_qty starts
    // with the least sold of those that did sell.
    for (auto &[id, p] : loadProducts(c, s, from, to, true))
        if (p.qty > 0)
            sold.push_back(p);
    const auto item = [](const ProductSales &p, const char *key, Json value) {
        return Json{{"product", p.product}, {"name_snapshot", p.name}, {key, std::move(value)}};
    };
    // Sorts a copy, because each ranking needs its own order of the same products. Then it writes
    // the first ten, or fewer if there are not that many, with the value to show under the given
    // key.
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
    // Asks the receipt lines and not sold: a product dropped above because its quantity came to
    // zero or less was still sold, and must not be listed as never sold.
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
        // The quantity is the sum over the stores in scope, so 5 in one store and -5 in another
        // come to 0 and the product is not listed. Unlike the rankings, this list has no limit of
        // ten.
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
}

// Covers the current month and the months before it, months in all. It must be at least 1: the
// current month is then in byMonth, and turnover_month relies on that entry. Days, products and
// payments are loaded once and then summed by month, year, weekday, category and method.
Json statsJson(Conn &c, const Scope &s, int64_t months)
{
    const std::string to = todayOf(s);
    const Ymd today = civil(parseDay(to));
    // Months are counted from year 0, so going back over a new year needs no special case. For
    // March 2024 and 6 months this is 2024 * 12 + 2 - 5 = 24285; divided by 12 it gives year 2023
    // with remainder 9, which is October.
    const int64_t firstMonth = today.y * 12 + (today.m - 1) - (months - 1);
    const int fy = static_cast<int>(firstMonth / 12);
    const int fm = static_cast<int>(firstMonth % 12) + 1;
    const std::string from = dateText(dayNumber(fy, fm, 1));
    // Whole years for the year comparison, so the days are read from the first January on.
    const auto days = loadDays(c, s, dateText(dayNumber(fy, 1, 1)), to);

    std::map<std::string, DayFigures> byMonth;
    // Creates each month in advance, so months without sales appear as zeros and the last entry of
    // the map is the current month.
    for (int64_t k = firstMonth; k <= today.y * 12 + today.m - 1; ++k) {
        char label[16];
        std::snprintf(label, sizeof label, "%04d-%02d", static_cast<int>(k / 12), static_cast<int>(k % 12) + 1);
        byMonth[label];
    }
    std::map<int, DayFigures> byYear;
    DayFigures span;
    std::array<std::pair<int64_t, int64_t>, 7> weekdays{}; // receipts, revenue; Monday first
    for (const auto &[day, f] : days) {
        // Must stay ahead of the test below: days before the first month of the report count for
        // their year and for nothing else. Dates of this form compare as text in date order.
        byYear[std::stoi(day.substr(0, 4))] += f;
        if (day < from)
            continue;
        byMonth[day.substr(0, 7)] += f;
        span += f;
        // Day 0 gives 3, Thursday when Monday is 0. For 2024-01-01, day 19723, the remainder is 4,
        // and (4 + 7 + 3) % 7 = 0, a Monday. The added 7 keeps days before 1970 from giving a
        // negative index.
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
        // The query starts a day early, because in a zone ahead of UTC the shop's day begins
        // before midnight UTC: at five hours ahead, 1 May starts at 19:00 on 30 April. The exact
        // limits are tested below on the shop's own day.
        auto &bq = c.query("SELECT received_at, " TIYIN("total") " FROM b2b_orders WHERE store_company_id = ? "
                           "AND status = 'RECEIVED' AND received_at >= ?"
                               + inScope("store_id", s),
                           s.company, isoFromMs((parseDay(from) - 1) * kDayMs), s.store, s.limitedTo,
                           s.limitedTo);
        while (bq.executeStep()) {
            // An order without a readable time of receipt belongs to no month and is left out.
            const auto ms = bq.getColumn(0).isNull() ? std::nullopt : parseIsoMs(bq.getColumn(0).getString());
            if (!ms)
                continue;
            const std::string day = s.zone->day(*ms);
            if (day >= from && day <= to)
                b2bByMonth[day.substr(0, 7)] += bq.getColumn(1).getInt64();
        }
        bq.reset();
    }
    // Rounds to the nearest whole unit by adding half the divisor first: 500 over 3 receipts is
    // (500 + 1) / 3 = 167. No receipts give 0 and no division. It uses the revenue before returns,
    // while "revenue" in the lists is the net one.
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
    // Each year holds all its loaded days, so the first one can be larger than the sum of its
    // months in the list above: a report from October still counts that year from January.
    Json yearList = Json::array();
    for (const auto &[year, f] : byYear)
        if (year >= fy)
            yearList.push_back(Json{{"year", year},
                                    {"receipts", f.receipts},
                                    {"revenue", moneyOf(f.netRevenue())},
                                    {"profit", moneyOf(f.grossProfit())}});
    // The current year has no entry if no day of it was loaded; its turnover is then given as 0.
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
        // Counts stock rows, so a product held in two stores counts twice.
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
    // Products with negative revenue stay in the list but add nothing to the sum behind the
    // shares: with 300, 100 and -50 the shares are taken of 400, not of 350. The sum runs over all
    // products, not only the ones shown.
    for (const auto &[id, p] : sales) {
        all.push_back(p);
        salesRevenue += std::max<int64_t>(0, p.revenue);
    }
    std::set<int64_t> chosen;
    // Adds up to twenty ids for one measure; values of zero or less do not qualify. As chosen is a
    // set, a product that is good by several measures appears once, and the three calls give at
    // most 60 products.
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
    // The ids come from the products in sales, and at() throws for an unknown one, so each entry
    // of sales must be stored under its own product id.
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
        // The twenty best by revenue are all in top, which is sorted by revenue, so its first five
        // are the best of all products. Fewer are taken if fewer have any revenue.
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
            // Goes through byMonth and not through monthProducts, so each product gets one value
            // per month, zeros included, in the same order as the "months" list.
            for (const auto &[label, f] : byMonth)
                values.push_back(qtyOf(monthQty(label, id)));
            trend.push_back(Json{{"product", id}, {"name", sales.at(id).name}, {"values", std::move(values)}});
        }
    }
    r["product_trend"] = std::move(trend);

    std::map<std::string, ProductSales> categories;
    for (const ProductSales &p : all) {
        // ProductSales serves only as a holder of sums here: quantity, revenue and cost are added
        // up, and profit() is asked on the result. The product, name and receipts of a category
        // are not filled in and must not be read.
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
        // The stored hour is completed to a full UTC time so that it can be parsed. The zone's
        // offset is asked for that very hour, so a change of clocks within the period is followed.
        const auto ms = parseIsoMs(hq.getColumn(0).getString() + ":00:00Z");
        if (!ms)
            continue;
        const int64_t local = *ms / 1000 + s.zone->offsetAt(*ms);
        // Brings the value into 0 to 86399 even if it was negative, so the index stays within 0 to
        // 23. For 20:00 UTC at five hours ahead, 90000 becomes 3600, which is hour 1.
        const auto hour = static_cast<size_t>(((local % 86400) + 86400) % 86400 / 3600);
        hours[hour].first += hq.getColumn(1).getInt64();
        hours[hour].second += colTiyin(hq, 2);
    }
    hq.reset();
    Json hourList = Json::array();
    for (size_t h = 0; h < 24; ++h)
        hourList.push_back(Json{{"hour", h}, {"receipts", hours[h].first}, {"revenue", moneyOf(hours[h].second)}});
    r["by_hour"] = std::move(hourList);
    // Weekdays are numbered from 1 for Monday to 7 for Sunday, one more than their index in the
    // array.
    Json weekdayList = Json::array();
    for (size_t d = 0; d < 7; ++d)
        weekdayList.push_back(
            Json{{"weekday", d + 1}, {"receipts", weekdays[d].first}, {"revenue", moneyOf(weekdays[d].second)}});
    r["by_weekday"] = std::move(weekdayList);

    // SQLite keeps the table order of a CROSS JOIN, so customers stay the outer loop; a plain JOIN
    // would leave the order to its planner. The company is bound twice, once for each table. The
    // ten who spent most are listed, and the id settles equal sums.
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
}

} // namespace zs::reports
