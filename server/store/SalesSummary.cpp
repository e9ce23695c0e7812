/*
 * Turns receipts and returns into additions to four tables of running sums: by day, by payment
 * method, by hour, and by product and month. Each entry point builds or receives the figures,
 * gathers them in a Pending and writes that out as upserts that add to the stored rows. Because
 * the writes add, each receipt or return must pass through once, in the transaction that stores
 * it. Rebuilding empties the tables first and replays what is stored through the same path.
 */
#include "store/SalesSummary.h"

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace zs {

namespace {

// Rounds halves away from zero, so 12.5 becomes 1250.
int64_t tiyinOf(double v)
{
    return std::llround(v * 100.0);
}

} // namespace

// The cast cuts towards zero, so half is first added on the side of the sign: 2.5 goes to 3.0 and
// gives 3, -2.5 goes to -3.0 and gives -3. The scaled value must fit in 64 bits.
int64_t SalesSummary::rounded(double v, double scale)
{
    // SQLite's ROUND, and PostgreSQL's as this server writes it: half away from zero.
    const double x = v * scale;
    return static_cast<int64_t>(x < 0 ? x - 0.5 : x + 0.5);
}

// Reads the receipt back from its three tables, so its lines and payments must be written before
// the call. An unknown id adds nothing.
void SalesSummary::addReceipt(Conn &c, int64_t receiptId)
{
    Receipt r;
    {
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
        // The row has been copied out by now, and the reset comes before the early return so that
        // neither path leaves the statement in mid-step.
        st.reset();
        if (!found)
            return;
    }
    {
        // Line figures stay unrounded here; Pending::add rounds them after its own arithmetic.
        auto &st = c.query("SELECT product_id, qty, line_total, unit_cost, discount FROM receipt_lines "
                           "WHERE receipt_id = ? ORDER BY id",
                           receiptId);
        while (st.executeStep())
            r.lines.push_back({st.getColumn(0).getInt64(), st.getColumn(1).getDouble(), st.getColumn(2).getDouble(),
                               st.getColumn(3).getDouble(), st.getColumn(4).getDouble()});
        st.reset();
    }
    {
        auto &st = c.query("SELECT method, CAST(ROUND(amount * 100) AS BIGINT) FROM receipt_payments "
                           "WHERE receipt_id = ?",
                           receiptId);
        // Added rather than assigned, since a receipt may hold two payments of the same method.
        while (st.executeStep())
            r.methods[st.getColumn(0).getString()] += st.getColumn(1).getInt64();
        st.reset();
    }
    add(c, r);
}

void SalesSummary::add(Conn &c, const Receipt &r)
{
    Pending sums;
    sums.add(r);
    sums.write(c);
}

// One receipt feeds all four maps: one entry each for its day and its hour, one for each method
// and one for each distinct product.
void SalesSummary::Pending::add(const Receipt &r)
{
    const int64_t total = r.total;
    const int64_t discount = r.discount;
    // A line's money is its share of what the receipt took, after the receipt's own discount. A product
    // on two lines counts as one receipt of it.
    std::map<int64_t, Product> lines;
    int64_t lineDiscount = 0;
    for (const Receipt::Line &line : r.lines) {
        int64_t amount = tiyinOf(line.lineTotal);
        // With lines of 6000 and 4000 tiyin and a discount of 1000, total is 9000, so the shares
        // are 6000 * 9000 / 10000 = 5400 and 3600. Each line is rounded alone, so the shares can
        // add up to a tiyin or so beside the total. The second condition prevents a division by
        // zero; the line then keeps its full amount.
        if (discount != 0 && total + discount > 0)
            amount = std::llround(static_cast<double>(amount) * static_cast<double>(total)
                                  / static_cast<double>(total + discount));
        Product &p = lines[line.product];
        p.qty += std::llround(line.qty * 1000.0);
        p.revenue += amount;
        // Quantity times cost is rounded once, at the end: 1.5 at 20.25 is 3037.5 tiyin and
        // becomes 3038. Rounding either factor first would shift the sum.
        p.cost += std::llround(line.qty * line.unitCost * 100.0);
        p.receipts = 1;
        lineDiscount += tiyinOf(line.discount);
    }

    days_[{r.company, r.store, r.day}] += Day{1, total, r.cost, discount, lineDiscount};
    for (const auto &[method, amount] : r.methods)
        methods_[{r.company, r.store, r.day, method}] += amount;
    // The first 13 characters of a text such as 2024-03-05T14:20:00 are the date and the hour,
    // 2024-03-05T14. The day stays in the key beside it, as the two come from separate columns.
    hours_[{r.company, r.store, r.day, r.soldAt.substr(0, 13)}] += Hour{1, total};
    // A day such as 2024-03-05 is cut to its month, 2024-03.
    const std::string month = r.day.substr(0, 7);
    for (const auto &[product, sum] : lines)
        products_[{r.company, r.store, month, product}] += sum;
}

// Touches only the product's month, and that is the month of the return, not of the sale. The
// amounts go in as positive numbers in columns of their own, so the sold sums and the receipt
// count stay as they were.
void SalesSummary::Pending::addReturn(int64_t company, int64_t store, const std::string &day, int64_t product,
                                      int64_t qty, int64_t revenue, int64_t cost)
{
    Product returned;
    returned.returnedQty = qty;
    returned.returnedRevenue = revenue;
    returned.returnedCost = cost;
    products_[{company, store, day.substr(0, 7), product}] += returned;
}

// An empty target takes the other's maps whole; otherwise equal keys are added together and new
// keys start from zero.
void SalesSummary::Pending::merge(Pending &&other)
{
    if (empty()) {
        *this = std::move(other);
        return;
    }
    for (const auto &[key, d] : other.days_)
        days_[key] += d;
    for (const auto &[key, amount] : other.methods_)
        methods_[key] += amount;
    for (const auto &[key, h] : other.hours_)
        hours_[key] += h;
    for (const auto &[key, p] : other.products_)
        products_[key] += p;
    // Emptied so that sums already taken in here cannot be written a second time from there.
    other = Pending{};
}

bool SalesSummary::Pending::empty() const
{
    return days_.empty() && methods_.empty() && hours_.empty() && products_.empty();
}

// Each conflict target is the primary key of its table: a new key inserts a row, a known one adds
// the excluded values to it. The maps are cleared only after the last upsert, so if a statement
// throws they still hold everything, and the caller's transaction has to be rolled back before
// they are written again.
void SalesSummary::Pending::write(Conn &c)
{
    for (const auto &[key, d] : days_)
        c.exec("INSERT INTO sales_days(company_id, store_id, day, receipts, revenue, sold_cost, discount, line_discount) "
               "VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (company_id, store_id, day) DO UPDATE SET "
               "receipts = sales_days.receipts + excluded.receipts, revenue = sales_days.revenue + excluded.revenue, "
               "sold_cost = sales_days.sold_cost + excluded.sold_cost, "
               "discount = sales_days.discount + excluded.discount, "
               "line_discount = sales_days.line_discount + excluded.line_discount",
               std::get<0>(key), std::get<1>(key), std::get<2>(key), d.receipts, d.revenue, d.cost, d.discount,
               d.lineDiscount);
    for (const auto &[key, amount] : methods_)
        c.exec("INSERT INTO sales_day_methods(company_id, store_id, day, method, amount) VALUES (?, ?, ?, ?, ?) "
               "ON CONFLICT (company_id, store_id, day, method) DO UPDATE SET "
               "amount = sales_day_methods.amount + excluded.amount",
               std::get<0>(key), std::get<1>(key), std::get<2>(key), std::get<3>(key), amount);
    for (const auto &[key, h] : hours_)
        c.exec("INSERT INTO sales_hours(company_id, store_id, day, utc_hour, receipts, revenue) VALUES (?, ?, ?, ?, ?, ?) "
               "ON CONFLICT (company_id, store_id, day, utc_hour) DO UPDATE SET "
               "receipts = sales_hours.receipts + excluded.receipts, revenue = sales_hours.revenue + excluded.revenue",
               std::get<0>(key), std::get<1>(key), std::get<2>(key), std::get<3>(key), h.receipts, h.revenue);
    // In key order, so the month's rows are met in the order of their index.
    for (const auto &[key, p] : products_)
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
               std::get<0>(key), std::get<1>(key), std::get<2>(key), std::get<3>(key), p.qty, p.revenue, p.cost,
               p.receipts, p.returnedQty, p.returnedRevenue, p.returnedCost);
    *this = Pending{};
}

// Reads the return and its lines back, with SQL doing the rounding of each line. An unknown id, or
// a return without lines, writes nothing.
void SalesSummary::addReturn(Conn &c, int64_t returnId)
{
    int64_t company = 0, store = 0;
    std::string day;
    {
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
    Pending sums;
    auto &st = c.query("SELECT product_id, CAST(ROUND(qty * 1000) AS BIGINT), CAST(ROUND(amount * 100) AS BIGINT), "
                       "CAST(ROUND((qty * unit_cost) * 100) AS BIGINT) FROM return_lines WHERE return_id = ?",
                       returnId);
    while (st.executeStep())
        sums.addReturn(company, store, day, st.getColumn(0).getInt64(), st.getColumn(1).getInt64(),
                       st.getColumn(2).getInt64(), st.getColumn(3).getInt64());
    // The select is finished before the upserts begin on the same connection.
    st.reset();
    sums.write(c);
}

// The tables are emptied first because every write adds to what is there; without that, a second
// run would double the sums. Run it inside a write transaction, or readers could meet half-filled
// sums.
void SalesSummary::rebuild(Conn &c)
{
    for (const char *table : {"sales_days", "sales_day_methods", "sales_hours", "sales_month_products"})
        c.run(std::string("DELETE FROM ") + table);
    // Collects the ids before any is used, so no select over receipts or returns is still open
    // while addReceipt and addReturn run queries of their own.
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
