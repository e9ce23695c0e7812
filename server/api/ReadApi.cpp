/*
 * Answers three paged lists: products, stocks and customers of the caller's company. Each reads
 * the page from the request, then counts the rows and fetches one page of them inside a single
 * db.read, and hands both to pagedAnswer. Stocks can also be narrowed to one store and to the
 * stores the caller may see.
 */
#include "api/Api.h"

#include <cmath>

namespace zs {

Reply productsList(DataStore &db, Request &req)
{
    const Page page = readPage(req);
    const Json answer = db.read([&](Conn &c) {
        const int64_t total =
            c.scalarInt("SELECT COUNT(*) FROM products WHERE company_id = ?", req.caller.companyId).value_or(0);
        Json results = Json::array();
        // The id settles the order of products with the same name. Without it a row could show up
        // on two pages, or on none, as the offset moves.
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
    const auto store = intParam(req, "store");
    const Json answer = db.read([&](Conn &c) {
        // An asked store is checked before anything is counted, first against the company and then
        // against the caller's own stores.
        if (store) {
            requireOwnStore(c, req.caller, *store);
            requireStoreAccess(req.caller, *store);
        }
        // An employee limited to some stores sees only their stock.
        const int64_t limitedTo = req.caller.stores.empty() ? 0 : req.caller.userId;
        // Both filters switch themselves off inside the SQL: a NULL store or a limitedTo of 0 lets
        // the row through. The count and the page share this text, so the total fits the rows.
        // Store and limitedTo each fill two placeholders, so both calls must bind them twice and
        // in this order.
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

} // namespace zs
