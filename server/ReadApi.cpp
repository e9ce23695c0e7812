/*
 * Answers the list requests for products, stocks, customers and debtors, limited to the caller's
 * company. Each handler runs its queries inside one db.read, so the figures in an answer come from
 * the same snapshot. The first three count the rows, read one page and wrap both with pagedAnswer;
 * the debtors list filters by age in code and returns everything that is left.
 */
#include "Api.h"
#include "TimeZone.h"

#include <cmath>

namespace zs {

Reply productsList(DataStore &db, Request &req)
{
    const Page page = readPage(req);
    const Json answer = db.read([&](Conn &c) {
        const int64_t total =
            c.scalarInt("SELECT COUNT(*) FROM products WHERE company_id = ?", req.caller.companyId).value_or(0);
        Json results = Json::array();
        // Names can repeat, so id settles the order; without it a row could show up on two pages
        // or on none.
        auto &st = c.query(std::string("SELECT ") + kProductColumns
                               + " FROM products WHERE company_id = ? ORDER BY name, id LIMIT ? OFFSET ?",
                           req.caller.companyId, page.size, page.offset());
        while (st.executeStep())
            results.push_back(productJson(st));
        return pagedAnswer(req, page, total, std::move(results));
    });
    return {200, answer};
}

Reply stocksList(DataStore &db, Request &req)
{
    const Page page = readPage(req);
    // Stays empty when no store is asked for, and is then bound as NULL, which switches the store
    // filter off.
    const auto store = intParam(req, "store");
    const Json answer = db.read([&](Conn &c) {
        if (store) {
            requireOwnStore(c, req.caller, *store);
            requireStoreAccess(req.caller, *store);
        }
        // An employee limited to some stores sees only their stock.
        const int64_t limitedTo = req.caller.stores.empty() ? 0 : req.caller.userId;
        // Shared by the count and the page query, so the total is counted with the same filters.
        // Store and limitedTo are each bound twice because each fills two placeholders.
        const std::string from = " FROM stocks s JOIN products p ON p.id = s.product_id WHERE s.company_id = ?"
                                 " AND (? IS NULL OR s.store_id = ?)"
                                 " AND (? = 0 OR s.store_id IN (SELECT store_id FROM user_stores WHERE user_id = ?))";
        const int64_t total =
            c.scalarInt("SELECT COUNT(*)" + from, req.caller.companyId, store, store, limitedTo, limitedTo).value_or(0);
        Json results = Json::array();
        auto &st = c.query(std::string("SELECT ") + kStockColumns + from + " ORDER BY p.name, s.id LIMIT ? OFFSET ?",
                           req.caller.companyId, store, store, limitedTo, limitedTo, page.size, page.offset());
        while (st.executeStep())
            results.push_back(stockJson(st));
        return pagedAnswer(req, page, total, std::move(results));
    });
    return {200, answer};
}

Reply customersList(DataStore &db, Request &req)
{
    const Page page = readPage(req);
    const Json answer = db.read([&](Conn &c) {
        const int64_t total =
            c.scalarInt("SELECT COUNT(*) FROM customers WHERE company_id = ?", req.caller.companyId).value_or(0);
        Json results = Json::array();
        auto &st = c.query(std::string("SELECT ") + kCustomerColumns
                               + " FROM customers WHERE company_id = ? ORDER BY name, id LIMIT ? OFFSET ?",
                           req.caller.companyId, page.size, page.offset());
        while (st.executeStep())
            results.push_back(customerJson(st));
        return pagedAnswer(req, page, total, std::move(results));
    });
    return {200, answer};
}

Reply debtorsList(DataStore &db, Request &req)
{
    int64_t days = 14;
    if (const auto d = intParam(req, "days")) {
        if (*d < 0 || *d > 36500)
            throw fieldError("days", "Must be between 0 and 36500.");
        days = *d;
    }
    // Active customers whose debt has been open at least `days` days, largest debt first. The debtors card
    // reads the answer as one list, so it is not paged.
    const int64_t now = nowMs();
    Json list = Json::array();
    db.read([&](Conn &c) {
        // Days are counted on the shop's calendar: a debt of last evening is one day old this morning.
        const auto zone = TimeZone::orDefault(
            c.scalarText("SELECT timezone FROM companies WHERE id = ?", req.caller.companyId).value_or(""));
        const int64_t today = zone->dayNumber(now);
        // Debts up to 0.005, less than a hundredth after rounding, are left out as remainders of
        // floating-point sums.
        auto &st = c.query("SELECT id, name, phone, debt, debt_since FROM customers "
                           "WHERE company_id = ? AND is_active = 1 AND debt > 0.005 ORDER BY debt DESC, id",
                           req.caller.companyId);
        while (st.executeStep()) {
            const std::string since = st.getColumn(4).isNull() ? std::string() : st.getColumn(4).getString();
            const auto sinceMs = parseIsoMs(since);
            // Day numbers are subtracted, not hours: a debt from 23:00 yesterday gives 1 at 08:00
            // today. A start in the future counts as 0, and so does a missing or unreadable one,
            // which is then listed only when days is 0.
            const int64_t open = sinceMs ? std::max<int64_t>(0, today - zone->dayNumber(*sinceMs)) : 0;
            if (open < days)
                continue;
            Json d;
            d["id"] = st.getColumn(0).getInt64();
            d["name"] = st.getColumn(1).getString();
            d["phone"] = st.getColumn(2).getString();
            d["days"] = open;
            d["debt"] = money(st.getColumn(3).getDouble());
            d["debt_since"] = since.empty() ? Json(nullptr) : Json(since);
            list.push_back(std::move(d));
        }
    });
    return {200, list};
}

} // namespace zs
