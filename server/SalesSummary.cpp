/*
 * Turns each receipt and return into increments on the summary tables, using upserts that create a
 * row or add to it. addReceipt loads the stored receipt and passes it to add, which writes the
 * day, payment method, hour and monthly product sums; addReturn touches only the monthly product
 * sums. Nothing records which receipts were already added, so each must be added exactly once.
 * rebuild empties the tables and replays everything through the same two methods.
 */
#include "SalesSummary.h"

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace zs {

namespace {

// Whole hundredths, rounded half away from zero: 12.5 gives 1250.
int64_t tiyinOf(double v)
{
    return std::llround(v * 100.0);
}

// Quantity in thousandths and money in hundredths, so that adding many rows stays exact.
struct ProductSum {
    int64_t qty = 0;
    int64_t revenue = 0;
    int64_t cost = 0;
};

// One row holds both sides of a product's month. A caller passes an empty ProductSum for the side
// it does not change, which adds zeros to those columns.
void addMonthProduct(Conn &c, int64_t company, int64_t store, const std::string &month, int64_t product,
                     const ProductSum &sold, int64_t receipts, const ProductSum &returned)
{
    c.exec("INSERT INTO sales_month_products(company_id, store_id, month, product_id, qty, revenue, cost, receipts, "
           "returned_qty, returned_revenue, returned_cost) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
           "ON CONFLICT (company_id, store_id, month, product_id) DO UPDATE SET "
           "qty = sales_month_products.qty + excluded.qty, "
           "revenue = sales_month_products.revenue + excluded.revenue, "
           "cost = sales_month_products.cost + excluded.cost, "
           "receipts = sales_month_products.receipts + excluded.receipts, "
           "returned_qty = sales_month_products.returned_qty + excluded.returned_qty, "
           "returned_revenue = sales_month_products.returned_revenue + excluded.returned_revenue, "
           "returned_cost = sales_month_products.returned_cost + excluded.returned_cost",
           company, store, month, product, sold.qty, sold.revenue, sold.cost, receipts, returned.qty, returned.revenue,
           returned.cost);
}

} // namespace

int64_t SalesSummary::rounded(double v, double scale)
{
    // SQLite's ROUND, and PostgreSQL's as this server writes it: half away from zero.
    const double x = v * scale;
    // The cast cuts toward zero, so half is added away from zero first: 2.5 goes to 3.0 and 3, and
    // -2.5 to -3.0 and -3.
    return static_cast<int64_t>(x < 0 ? x - 0.5 : x + 0.5);
}

void SalesSummary::addReceipt(Conn &c, int64_t receiptId)
{
    Receipt r;
    {
        // A receipt without a store is summed under store 0, because NULL does not match NULL in a
        // unique key and the upsert would insert a new row each time.
        auto &st = c.query("SELECT company_id, COALESCE(store_id, 0), day, sold_at, CAST(ROUND(total * 100) AS BIGINT), "
                           "CAST(ROUND(total_cost * 100) AS BIGINT), CAST(ROUND(discount * 100) AS BIGINT) "
                           "FROM receipts WHERE id = ?",
                           receiptId);
        const bool found = st.executeStep();
        if (found) {
            r.company = st.getColumn(0).getInt64();
            r.store = st.getColumn(1).getInt64();
            r.day = st.getColumn(2).getString();
            r.soldAt = st.getColumn(3).getString();
            r.total = st.getColumn(4).getInt64();
            r.cost = st.getColumn(5).getInt64();
            r.discount = st.getColumn(6).getInt64();
        }
        // Reset before the early return as well, so the cached statement is not left in the middle
        // of its rows.
        st.reset();
        if (!found)
            return;
    }
    {
        auto &st = c.query("SELECT product_id, qty, line_total, unit_cost, discount FROM receipt_lines "
                           "WHERE receipt_id = ? ORDER BY id",
                           receiptId);
        // Lines stay unrounded here; add rounds them after working out each share.
        while (st.executeStep())
            r.lines.push_back({st.getColumn(0).getInt64(), st.getColumn(1).getDouble(), st.getColumn(2).getDouble(),
                               st.getColumn(3).getDouble(), st.getColumn(4).getDouble()});
        st.reset();
    }
    {
        auto &st = c.query("SELECT method, CAST(ROUND(amount * 100) AS BIGINT) FROM receipt_payments "
                           "WHERE receipt_id = ?",
                           receiptId);
        // Two payments by the same method are added together, so add writes one row per method.
        while (st.executeStep())
            r.methods[st.getColumn(0).getString()] += st.getColumn(1).getInt64();
        st.reset();
    }
    add(c, r);
}

// Works from the receipt in memory and reads nothing back from the database. The receipt counts
// once in the day and hour rows, and once for each different product in the month rows.
void SalesSummary::add(Conn &c, const Receipt &r)
{
    const int64_t total = r.total;
    const int64_t discount = r.discount;
    // A line's money is its share of what the receipt took, after the receipt's own discount.
    std::map<int64_t, ProductSum> products;
    int64_t lineDiscount = 0;
    for (const Receipt::Line &line : r.lines) {
        int64_t amount = tiyinOf(line.lineTotal);
        // The sum of total and discount is the price before the receipt's discount. With a total
        // of 9000 and a discount of 1000, a line of 5000 becomes 5000 * 9000 / 10000 = 4500. The
        // test also prevents a division by zero. Lines are rounded one by one, so they can differ
        // from the total by a few hundredths.
        if (discount != 0 && total + discount > 0)
            amount = std::llround(static_cast<double>(amount) * static_cast<double>(total)
                                  / static_cast<double>(total + discount));
        // Lines of the same product merge here, so a product scanned twice still adds only 1 to
        // its receipts.
        ProductSum &p = products[line.product];
        p.qty += std::llround(line.qty * 1000.0);
        p.revenue += amount;
        // Rounded once, after multiplying: 0.5 of a product costing 12000 adds 600000.
        p.cost += std::llround(line.qty * line.unitCost * 100.0);
        lineDiscount += tiyinOf(line.discount);
    }

    c.exec("INSERT INTO sales_days(company_id, store_id, day, receipts, revenue, sold_cost, discount, line_discount) "
           "VALUES (?, ?, ?, 1, ?, ?, ?, ?) ON CONFLICT (company_id, store_id, day) DO UPDATE SET "
           "receipts = sales_days.receipts + excluded.receipts, revenue = sales_days.revenue + excluded.revenue, "
           "sold_cost = sales_days.sold_cost + excluded.sold_cost, "
           "discount = sales_days.discount + excluded.discount, "
           "line_discount = sales_days.line_discount + excluded.line_discount",
           r.company, r.store, r.day, total, r.cost, discount, lineDiscount);
    for (const auto &[method, amount] : r.methods)
        c.exec("INSERT INTO sales_day_methods(company_id, store_id, day, method, amount) VALUES (?, ?, ?, ?, ?) "
               "ON CONFLICT (company_id, store_id, day, method) DO UPDATE SET "
               "amount = sales_day_methods.amount + excluded.amount",
               r.company, r.store, r.day, method, amount);
    // The first 13 characters of an ISO time run through the hour, so the key holds the date as
    // well as the hour.
    c.exec("INSERT INTO sales_hours(company_id, store_id, day, utc_hour, receipts, revenue) VALUES (?, ?, ?, ?, 1, ?) "
           "ON CONFLICT (company_id, store_id, day, utc_hour) DO UPDATE SET "
           "receipts = sales_hours.receipts + excluded.receipts, revenue = sales_hours.revenue + excluded.revenue",
           r.company, r.store, r.day, r.soldAt.substr(0, 13), total);
    // The first seven characters of an ISO day are the year and month.
    const std::string month = r.day.substr(0, 7);
    for (const auto &[product, sum] : products)
        addMonthProduct(c, r.company, r.store, month, product, sum, 1, ProductSum{});
}

void SalesSummary::addReturn(Conn &c, int64_t returnId)
{
    int64_t company = 0, store = 0;
    std::string day;
    {
        // The day is the return's own, so goods sold in one month and brought back in the next
        // count as returned in the later month.
        auto &st = c.query("SELECT company_id, COALESCE(store_id, 0), day FROM returns WHERE id = ?", returnId);
        const bool found = st.executeStep();
        if (found) {
            company = st.getColumn(0).getInt64();
            store = st.getColumn(1).getInt64();
            day = st.getColumn(2).getString();
        }
        st.reset();
        if (!found)
            return;
    }
    std::map<int64_t, ProductSum> products;
    auto &st = c.query("SELECT product_id, CAST(ROUND(qty * 1000) AS BIGINT), CAST(ROUND(amount * 100) AS BIGINT), "
                       "CAST(ROUND((qty * unit_cost) * 100) AS BIGINT) FROM return_lines WHERE return_id = ?",
                       returnId);
    while (st.executeStep()) {
        ProductSum &p = products[st.getColumn(0).getInt64()];
        p.qty += st.getColumn(1).getInt64();
        p.revenue += st.getColumn(2).getInt64();
        p.cost += st.getColumn(3).getInt64();
    }
    st.reset();
    const std::string month = day.substr(0, 7);
    // Receipts is passed as 0: a return leaves the number of receipts and the sold figures as they
    // were.
    for (const auto &[product, sum] : products)
        addMonthProduct(c, company, store, month, product, ProductSum{}, 0, sum);
}

// Opens no transaction itself, so the caller's must cover the whole run, or readers could see
// half-filled sums.
void SalesSummary::rebuild(Conn &c)
{
    // The tables are emptied first because the replay adds to whatever is there.
    for (const char *table : {"sales_days", "sales_day_methods", "sales_hours", "sales_month_products"})
        c.run(std::string("DELETE FROM ") + table);
    // Collects the ids and finishes the query before the replay starts writing.
    const auto ids = [&c](const char *sql) {
        std::vector<int64_t> out;
        auto &st = c.query(sql);
        while (st.executeStep())
            out.push_back(st.getColumn(0).getInt64());
        st.reset();
        return out;
    };
    for (const int64_t id : ids("SELECT id FROM receipts ORDER BY id"))
        addReceipt(c, id);
    for (const int64_t id : ids("SELECT id FROM returns ORDER BY id"))
        addReturn(c, id);
}

} // namespace zs
