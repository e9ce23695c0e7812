/*
 * Turns one operation sent by a till (a sale, a new customer, a debt payment, goods in, an
 * expense, a day's close) into database rows. applyOperation picks the handler by type; each
 * handler checks the caller's role, reads and checks the payload through small typed readers, and
 * then writes. Values that are malformed throw OpError, while values that are merely implausible
 * are adjusted and listed under "corrected" in the answer. Handlers that move cash write signed
 * rows to cash_moves, and expectedCash sums those rows when a day is closed. Payload checks come
 * before a handler's first write.
 */
#include "api/SyncOps.h"

#include "api/CustomerBook.h"

#include "store/SalesSummary.h"
#include "domain/TillSum.h"
#include "domain/TimeZone.h"

#include <cmath>
#include <cstdio>
#include <map>

namespace zs {

// The calendar day of a moment in the company's own time zone, so the same millisecond can fall on
// different days for two companies. A company with no time zone on record gets the default one.
std::string dayOf(Conn &c, const Caller &caller, int64_t ms)
{
    const auto zone = c.scalarText("SELECT timezone FROM companies WHERE id = ?", caller.companyId);
    return TimeZone::orDefault(zone.value_or(TimeZone::defaultName))->day(ms);
}

// The amount is signed: positive is money into the drawer, negative is money out, which is why
// expenses and supplier payments are passed negated. The day is given by the caller and may differ
// from created_at, since a till can report a past event. What ref points to depends on the kind: a
// receipt, a customer, a supplier or an expense.
void cashMove(Conn &c, const Caller &caller, std::optional<int64_t> store, const std::string &day, const char *kind,
              Money amount, int64_t ref)
{
    c.exec("INSERT INTO cash_moves(company_id, store_id, day, kind, amount, ref_id, created_at) "
           "VALUES (?, ?, ?, ?, ?, ?, ?)",
           caller.companyId, store, day, kind, amount, ref, nowIso());
}

namespace {

// Moments outside these years come from a till whose clock was lost, not from the sale.
constexpr int64_t kEarliestMs = 946684800000LL; // 2000-01-01
// Two days, 172,800,000 ms. A till clock running ahead by less than this is accepted as it stands.
constexpr int64_t kFutureSlackMs = 2LL * 24 * 3600 * 1000;

// A key that is absent and a key set to null both give nullptr, so the readers below treat them
// alike. The pointer leads into the payload and is valid only as long as the payload lives
// unchanged.
const Json *member(const Json &payload, const char *name)
{
    const auto it = payload.find(name);
    return it == payload.end() || it->is_null() ? nullptr : &*it;
}

// With positive set, zero is refused; without it, zero passes and only negatives are refused. The
// fallback stands in for a missing or null value alone: a value that is present but malformed
// still throws.
Money amountOf(const Json &payload, const char *name, bool positive, std::optional<Money> fallback = std::nullopt)
{
    const Json *v = member(payload, name);
    if (!v) {
        if (fallback)
            return *fallback;
        throw OpError(std::string(name) + ": required");
    }
    const auto m = Money::read(*v);
    if (!m)
        throw OpError(std::string(name) + ": not an amount");
    if (positive ? !m->positive() : m->negative())
        throw OpError(std::string(name) + (positive ? ": must be greater than zero" : ": must not be negative"));
    return *m;
}

// Zero is refused as well as negatives, so callers may divide by the quantity or negate it without
// a check of their own.
Qty qtyOf(const Json &payload, const char *name)
{
    const Json *v = member(payload, name);
    if (!v)
        throw OpError(std::string(name) + ": required");
    const auto q = Qty::read(*v);
    if (!q)
        throw OpError(std::string(name) + ": not a quantity");
    if (!q->positive())
        throw OpError(std::string(name) + ": must be greater than zero");
    return *q;
}

// With required set the result always holds a value, because the missing case throws; callers rely
// on that when they dereference it directly. Numbers written with a fraction, such as 5.0, are
// refused.
std::optional<int64_t> idOf(const Json &payload, const char *name, bool required)
{
    const Json *v = member(payload, name);
    if (!v) {
        if (required)
            throw OpError(std::string(name) + ": required");
        return std::nullopt;
    }
    if (!v->is_number_integer())
        throw OpError(std::string(name) + ": must be an integer id");
    return v->get<int64_t>();
}

// Reads a text with its outer blanks trimmed. An optional text that is missing and one made of
// blanks both come back empty, while a required one throws in either case.
std::string textOf(const Json &payload, const char *name, bool required, size_t maxLen)
{
    const Json *v = member(payload, name);
    if (!v) {
        if (required)
            throw OpError(std::string(name) + ": required");
        return {};
    }
    if (!v->is_string())
        throw OpError(std::string(name) + ": must be a text");
    std::string text = v->get<std::string>();
    const auto first = text.find_first_not_of(" \t\r\n");
    const auto last = text.find_last_not_of(" \t\r\n");
    // For "  ab " first is 2 and last is 3, so two characters are kept. A text of blanks alone has
    // no first position, and substr with npos would throw, hence the separate case.
    text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    if (required && text.empty())
        throw OpError(std::string(name) + ": must not be empty");
    // The length is taken after trimming and counts bytes, not letters: a Cyrillic letter takes
    // two bytes in UTF-8, so a limit of 200 holds 100 of them.
    if (text.size() > maxLen)
        throw OpError(std::string(name) + ": too long");
    return text;
}

int64_t momentOf(const Json &payload, const char *name)
{
    const std::string text = textOf(payload, name, true, 40);
    const auto ms = parseIsoMs(text);
    if (!ms)
        throw OpError(std::string(name) + ": not an ISO 8601 time");
    return *ms;
}

// When something happened at the till. A time its clock cannot have meant (it lost the date, or
// runs days ahead) is replaced by the time the server receives it, and said.
int64_t happenedAt(const Json &payload, const char *name, Json &corrected)
{
    const int64_t ms = momentOf(payload, name);
    const int64_t now = nowMs();
    // Both bounds are inclusive. A text that is no time at all has already thrown in momentOf;
    // only a readable but implausible time is replaced.
    if (ms >= kEarliestMs && ms <= now + kFutureSlackMs)
        return ms;
    corrected.push_back(std::string(name) + ": " + textOf(payload, name, true, 40)
                        + " is not a time of the shop; the server's time is used");
    return now;
}

// The store must belong to the caller's company and be one the caller may work in.
int64_t storeOf(Conn &c, const Caller &caller, const Json &payload)
{
    const auto id = idOf(payload, "store_id", true);
    // The company is part of the condition, so another company's store is reported as unknown,
    // just like one that does not exist.
    if (!c.scalarInt("SELECT 1 FROM stores WHERE id = ? AND company_id = ?", *id, caller.companyId))
        throw OpError("store_id: unknown store " + std::to_string(*id));
    if (!caller.mayUseStore(*id))
        throw OpError("store_id: no access to store " + std::to_string(*id));
    return *id;
}

// No store is a valid answer here, but a store that is named goes through the full check in
// storeOf; a wrong one throws and is not dropped.
std::optional<int64_t> optionalStoreOf(Conn &c, const Caller &caller, const Json &payload)
{
    if (!member(payload, "store_id"))
        return std::nullopt;
    return storeOf(c, caller, payload);
}

// The drawer money went into or out of. The drawer of no store is the company's: what staff limited to some stores
// took or paid without naming a store happened at their own, so it is recorded there (the first of theirs) and said.
std::optional<int64_t> drawerStoreOf(Conn &c, const Caller &caller, const Json &payload, Json &corrected)
{
    // An empty caller.stores means staff not limited to particular stores; for them, naming no
    // store does mean the company's drawer.
    if (member(payload, "store_id") || caller.stores.empty())
        return optionalStoreOf(c, caller, payload);
    // The first store is the one with the lowest id, whatever order the list is in: for stores 7
    // and 3 the money goes to 3.
    const int64_t store = *std::min_element(caller.stores.begin(), caller.stores.end());
    corrected.push_back("store_id: staff of store " + std::to_string(store)
                        + " recorded into its drawer, not the company's");
    return store;
}

// Finds the customer by the server's id or by the reference the till gave it. The reference lets a
// till name a customer it created itself before it has learned the id.
int64_t customerOf(Conn &c, const Caller &caller, const Json &payload)
{
    const Json *ref = member(payload, "customer");
    if (!ref || !ref->is_object())
        throw OpError("customer: required");
    std::optional<int64_t> id;
    // The id wins when both are present, and client_ref is then not looked at. A null id counts as
    // absent and falls through to client_ref.
    if (const Json *sid = member(*ref, "id")) {
        if (!sid->is_number_integer())
            throw OpError("customer: id must be an integer");
        id = c.scalarInt("SELECT id FROM customers WHERE id = ? AND company_id = ?", sid->get<int64_t>(),
                         caller.companyId);
    } else if (const Json *cref = member(*ref, "client_ref")) {
        if (!cref->is_string())
            throw OpError("customer: client_ref must be a text");
        id = c.scalarInt("SELECT id FROM customers WHERE client_ref = ? AND company_id = ?", cref->get<std::string>(),
                         caller.companyId);
    } else {
        throw OpError("customer: id or client_ref required");
    }
    if (!id)
        throw OpError("customer: unknown customer");
    return *id;
}

void requireOpRole(const Caller &caller, std::initializer_list<const char *> roles)
{
    if (!caller.hasRole(roles))
        throw OpError("permission denied for role " + caller.role);
}

// One row of stocks: the id is that row's own key, not the product's. The quantity can be below
// zero, since a sale is recorded even when the stock does not cover it.
struct StockRow {
    int64_t id = 0;
    Qty qty;
    // The average cost: a rate kept to four decimals, finer than money.
    double avgCost = 0;
};

// The stock row of a product in a store, created with nothing in it when there is none. Despite
// reading like a lookup it can therefore write, so it must not be called while a payload is still
// being checked.
StockRow stockRow(Conn &c, const Caller &caller, int64_t store, int64_t product)
{
    auto &st = c.query("SELECT id, qty, avg_cost FROM stocks WHERE store_id = ? AND product_id = ?", store, product);
    if (st.executeStep()) {
        // The columns are copied out before the reset, which ends the read and leaves nothing to
        // fetch from.
        StockRow row{st.getColumn(0).getInt64(), st.getColumn(1).getQty(), st.getColumn(2).getDouble()};
        st.reset();
        return row;
    }
    c.exec("INSERT INTO stocks(company_id, store_id, product_id, updated_at, seq) VALUES (?, ?, ?, ?, ?)",
           caller.companyId, store, product, nowIso(), DataStore::nextChange(c, caller.companyId));
    // The change number is drawn while the insert's arguments are evaluated, before the insert
    // runs, so the last id is that of the new stock row.
    return StockRow{c.lastId(), Qty(), 0};
}

// Writes the quantity as it is to be, not a difference, so the caller must have worked it out from
// the current row. The change number also comes from the caller, because a sale reserves a run of
// them in advance.
void setStock(Conn &c, int64_t stockId, Qty qty, double avgCost, int64_t change)
{
    c.exec("UPDATE stocks SET qty = ?, avg_cost = ?, updated_at = ?, seq = ? WHERE id = ?", qty, avgCost, nowIso(),
           change, stockId);
}

// The history beside the stock row: delta is negative for goods sold and positive for goods
// received. The unit cost is the average cost for a sale and the purchase price for goods in.
void movement(Conn &c, const Caller &caller, int64_t store, int64_t product, const char *type, Qty delta,
              double unitCost, const std::string &note, std::optional<int64_t> receiptId, const std::string &at)
{
    c.exec("INSERT INTO stock_movements(company_id, store_id, product_id, type, qty_delta, unit_cost, note, user_id, "
           "receipt_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
           caller.companyId, store, product, type, delta, unitCost, note, caller.userId, receiptId, at);
}

struct ProductInfo {
    std::string name;
    std::string unit;
};

// The same with the product's stock row at `store`, when it has one there, in the same read.
ProductInfo productOf(Conn &c, const Caller &caller, int64_t id, std::optional<int64_t> store,
                      std::optional<StockRow> &stock)
{
    // The store sits in the join condition and not in WHERE, so a product without a stock row
    // there is still found, with nulls in the stock columns.
    auto &st = c.query("SELECT p.name, p.unit, s.id, s.qty, s.avg_cost FROM products p LEFT JOIN stocks s "
                       "ON s.product_id = p.id AND s.store_id = ? WHERE p.id = ? AND p.company_id = ?",
                       store.value_or(0), id, caller.companyId);
    if (!st.executeStep())
        throw OpError("product_id: unknown product " + std::to_string(id));
    ProductInfo p{st.getColumn(0).getString(), st.getColumn(1).getString()};
    stock.reset();
    // Without a store the join was made on 0 and its columns are ignored. An empty stock then
    // tells saleStockEffects that the row has yet to be created.
    if (store && !st.getColumn(2).isNull())
        stock = StockRow{st.getColumn(2).getInt64(), st.getColumn(3).getQty(), st.getColumn(4).getDouble()};
    st.reset();
    return p;
}

ProductInfo productOf(Conn &c, const Caller &caller, int64_t id)
{
    auto &st = c.query("SELECT name, unit FROM products WHERE id = ? AND company_id = ?", id, caller.companyId);
    if (!st.executeStep())
        throw OpError("product_id: unknown product " + std::to_string(id));
    ProductInfo p{st.getColumn(0).getString(), st.getColumn(1).getString()};
    st.reset();
    return p;
}

// The payment methods a sale may name, compared letter for letter. NAQD goes into the cash drawer,
// QARZ adds to the customer's debt and BALANS draws on the prepaid balance; the others are
// recorded on the receipt and in the sums only.
const char *const kMethods[] = {"NAQD", "KARTA", "TERMINAL", "OTKAZISH", "CLICK", "QARZ", "BALANS"};

// A sale as the till sent it, read and corrected where it cannot be meant, before anything is written.
struct SaleLine {
    int64_t product = 0;
    ProductInfo info;
    // The stock as it was when the lines were read; empty when the sale has no store or the
    // product has no row there yet.
    std::optional<StockRow> stock;
    Qty qty;
    Money price;
    Money discount;
    // The line's share of the receipt's rounded total.
    Money total;
};

// The whole sale after its corrections. The line totals less the discount equal the total, and the
// writing steps rely on that without checking it again.
struct Sale {
    std::optional<int64_t> store;
    std::string localNumber;
    int64_t soldMs = 0;
    // Made from soldMs after the time was corrected, so the two always name the same moment.
    std::string soldAt;
    std::vector<SaleLine> lines;
    Money discount;
    std::string discountNote;
    Money total;
    // In the order the till sent them, which matters when an excess is cut from the end. A method
    // may occur more than once.
    std::vector<std::pair<std::string, Money>> payments;
    std::optional<int64_t> customer;
    Json corrected = Json::array();

    // Adds up repeated payments of one method: two NAQD payments of 100 and 50 give 150. A method
    // that was not used gives zero.
    [[nodiscard]] Money paidBy(const char *method) const
    {
        Money sum;
        for (const auto &[m, amount] : payments)
            if (m == method)
                sum += amount;
        return sum;
    }
};

// The lines, each with its share of the sum the till rounded once, so that the lines always add up to it.
Money readSaleLines(Conn &c, const Caller &caller, const Json &p, Sale &sale, TillSum &sum)
{
    const Json *lines = member(p, "lines");
    if (!lines || !lines->is_array() || lines->empty())
        throw OpError("lines: at least one line is required");
    if (lines->size() > 2000)
        throw OpError("lines: too many lines");
    Money allotted;
    for (const Json &l : *lines) {
        if (!l.is_object())
            throw OpError("lines: each line must be an object");
        SaleLine line;
        line.product = *idOf(l, "product_id", true);
        // Needs sale.store to be set already, since the stock row is fetched together with the
        // name and unit.
        line.info = productOf(c, caller, line.product, sale.store, line.stock);
        line.qty = qtyOf(l, "qty");
        line.price = amountOf(l, "unit_price", false);
        line.discount = amountOf(l, "discount", false, Money());
        const Money gross = line.price.times(line.qty);
        // Checked for each line before its price and discount enter the running sum; the sum as a
        // whole is checked after the loop.
        if (gross.tiyin() > Money::kMaxTiyin)
            throw OpError("lines: " + std::to_string(line.product) + " is not an amount of money any sale can mean");
        sum.addLine(line.qty, line.price, line.discount);
        // A discount equal to the line amount is left alone, so a line may be given away free.
        if (line.discount > gross) {
            sale.corrected.push_back("lines: discount " + line.discount.text() + " of product "
                                     + std::to_string(line.product) + " cut to the line amount");
            line.discount = gross;
        }
        // A line gets the growth of the rounded running sum, not its own rounded amount. Three
        // lines of 0.4 tiyin run 0.4, 0.8, 1.2, rounded 0, 1, 1, so they get 0, 1 and 0 and add up
        // to 1; rounded one by one they would add up to 0.
        line.total = sum.rounded() - allotted;
        allotted += line.total;
        sale.lines.push_back(std::move(line));
    }
    if (sum.outOfBounds())
        throw OpError("lines: the sum is not an amount of money any sale can mean");
    return allotted;
}

// The cart's discount and the total as the till printed it.
void applySaleDiscount(const Json &p, Sale &sale, const TillSum &sum, Money linesTotal)
{
    sale.discount = amountOf(p, "discount", false, Money());
    // A discount larger than the lines would make the total negative. It is cut to their sum,
    // which leaves a total of exactly zero and nothing to round.
    if (sale.discount > linesTotal) {
        sale.corrected.push_back("discount: " + sale.discount.text() + " cut to the sum of the lines");
        sale.discount = linesTotal;
        sale.total = Money();
        return;
    }
    // A half tiyin that rounds the other way goes to the last line, so that the lines less the discount still
    // make the total.
    sale.total = sum.less(sale.discount);
    // Usually adds nothing. With lines of 1001 tiyin, a discount of 200 and a total rounded to
    // 800, the last line changes by 800 + 200 - 1001 = -1. There is a last line because
    // readSaleLines refuses an empty list.
    sale.lines.back().total += sale.total + sale.discount - linesTotal;
}

// The payments. The till pays exactly the total; a tiyin either way is rounding. More than the total cannot be
// meant (no till takes it), so the excess comes off the last payments; less is recorded as it happened and said.
void readSalePayments(const Json &p, Sale &sale)
{
    const Json *payments = member(p, "payments");
    // The list must be there but may be empty: a sale with no payments is then recorded as paid
    // less than its total.
    if (!payments || !payments->is_array())
        throw OpError("payments: a list is required");
    if (payments->size() > 50)
        throw OpError("payments: too many payments");
    Money paid;
    for (const Json &pay : *payments) {
        if (!pay.is_object())
            throw OpError("payments: each payment must be an object");
        const std::string method = textOf(pay, "method", true, 20);
        if (std::find(std::begin(kMethods), std::end(kMethods), method) == std::end(kMethods))
            throw OpError("payments: unknown method " + method);
        const Money amount = amountOf(pay, "amount", false);
        // A payment of nothing changes nothing.
        if (amount.isZero())
            continue;
        paid += amount;
        sale.payments.emplace_back(method, amount);
    }
    const Money tiyin = Money::tiyin(1);
    // One tiyin over is kept as paid. Beyond that the cut goes down to the total itself, not to
    // the total plus a tiyin.
    if (paid > sale.total + tiyin) {
        Money excess = paid - sale.total;
        sale.corrected.push_back("payments: " + paid.text() + " cut to the total " + sale.total.text());
        // For a total of 1000 and payments of 900, 150 and 250 the excess is 300: the last payment
        // drops to 0, the one before it to 100, and the first stays whole.
        for (auto it = sale.payments.rbegin(); it != sale.payments.rend() && excess.positive(); ++it) {
            const Money cut = std::min(excess, it->second);
            it->second -= cut;
            excess -= cut;
        }
        // Payments cut down to nothing are removed, so that no empty payment row is written.
        std::erase_if(sale.payments, [](const auto &pay) { return pay.second.isZero(); });
    } else if (paid < sale.total - tiyin) {
        sale.corrected.push_back("payments: " + paid.text() + " are less than the total " + sale.total.text());
    }
}

// Reads and checks the sale without writing anything, so a refused sale takes no receipt number
// and leaves no stock row. The order matters: the store is needed by the lines, their sum by the
// discount, and the total by the payments.
Sale readSale(Conn &c, const Caller &caller, const Json &p)
{
    Sale sale;
    // A company without stores sells too: such a sale has no stock effects.
    sale.store = optionalStoreOf(c, caller, p);
    sale.localNumber = textOf(p, "local_number", false, 64);
    sale.soldMs = happenedAt(p, "sold_at", sale.corrected);
    sale.soldAt = isoFromMs(sale.soldMs);
    TillSum sum;
    const Money linesTotal = readSaleLines(c, caller, p, sale, sum);
    applySaleDiscount(p, sale, sum, linesTotal);
    sale.discountNote = textOf(p, "discount_note", false, 500);
    readSalePayments(p, sale);
    if (member(p, "customer"))
        sale.customer = customerOf(c, caller, p);
    // Tested after the payments were cut, so a QARZ payment that was wholly excess no longer calls
    // for a customer.
    if ((sale.paidBy("QARZ").positive() || sale.paidBy("BALANS").positive()) && !sale.customer)
        throw OpError("customer: required for QARZ and BALANS payments");
    return sale;
}

// The receipt's number, the company's day of the sale and the first of the stock rows' change numbers, taken in
// one step with the company's zone.
struct SaleNumbers {
    std::string number;
    std::string day;
    int64_t change = 0;
};

SaleNumbers takeSaleNumbers(Conn &c, const Caller &caller, const Sale &sale)
{
    // One change number for each line, even when two lines share a product, because writeReceipt
    // updates the stock row once per line.
    const int64_t changes = sale.store ? static_cast<int64_t>(sale.lines.size()) : 0;
    auto &counters = c.query("UPDATE companies SET receipt_seq = receipt_seq + 1, change_seq = change_seq + ? "
                             "WHERE id = ? RETURNING receipt_seq, change_seq, timezone",
                             changes, caller.companyId);
    if (!counters.executeStep())
        throw std::runtime_error("unknown company");
    SaleNumbers n;
    n.number = std::to_string(counters.getColumn(0).getInt64());
    // The counter comes back already raised, so the first reserved number lies behind it: from 40,
    // three lines raise it to 43, and 43 - 3 + 1 = 41 starts the run 41, 42, 43.
    n.change = counters.getColumn(1).getInt64() - changes + 1;
    const std::string zone = counters.getColumn(2).getString();
    counters.reset();
    // The day follows the time of the sale, not of its arrival, so a sale synced after midnight
    // still counts for the day it was made.
    n.day = TimeZone::orDefault(zone)->day(sale.soldMs);
    return n;
}

// What each line does to its stock row. A product on two lines meets what its first line left, as the stock
// row itself would show it.
struct StockEffect {
    int64_t stockId = 0;
    Qty qtyAfter;
    // The row's average cost, which selling leaves as it is; only goods in change it.
    double unitCost = 0;
};

// Works out each line's effect in line order without updating quantities, though it does create
// stock rows that are missing. The result has one entry per line even without a store, so
// writeReceipt can index it; those entries carry a cost of zero.
std::vector<StockEffect> saleStockEffects(Conn &c, const Caller &caller, const Sale &sale)
{
    std::vector<StockEffect> effects(sale.lines.size());
    if (!sale.store)
        return effects;
    std::map<int64_t, size_t> lastLine; // product -> the last line that moved it
    for (size_t i = 0; i < sale.lines.size(); ++i) {
        const SaleLine &line = sale.lines[i];
        const auto earlier = lastLine.find(line.product);
        // With 10 in stock and two lines of 3 and 4 of one product, both lines were read with 10.
        // The second starts from the first's 7 and leaves 3; starting from 10 again would lose the
        // first sale. A missing row is likewise created once, not twice.
        const StockRow row = earlier != lastLine.end()
            ? StockRow{effects[earlier->second].stockId, effects[earlier->second].qtyAfter,
                       effects[earlier->second].unitCost}
            : line.stock ? *line.stock : stockRow(c, caller, *sale.store, line.product);
        lastLine[line.product] = i;
        effects[i] = StockEffect{row.id, row.qty - line.qty, row.avgCost};
    }
    return effects;
}

// The receipt with its lines and payments, the stock rows and movements, and the running sums.
int64_t writeReceipt(Conn &c, const Caller &caller, const Sale &sale, const SaleNumbers &n,
                     const std::vector<StockEffect> &effects, SalesSummary::Pending *sums)
{
    std::vector<std::pair<Qty, double>> costs;
    for (size_t i = 0; i < sale.lines.size(); ++i)
        costs.emplace_back(sale.lines[i].qty, effects[i].unitCost);
    const Money totalCost = Money::atRates(costs);
    const int64_t receiptId =
        *c.scalarInt("INSERT INTO receipts(company_id, store_id, number, local_number, sold_at, day, user_id, customer_id, "
                     "total, total_cost, discount, discount_note, created_at) "
                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id",
                     caller.companyId, sale.store, n.number, sale.localNumber, sale.soldAt, n.day, caller.userId,
                     sale.customer, sale.total, totalCost, sale.discount, sale.discountNote, nowIso());

    SalesSummary::Receipt summary;
    summary.company = caller.companyId;
    // The summary marks a sale without a store with 0, while the receipt itself is written with no
    // store.
    summary.store = sale.store.value_or(0);
    summary.day = n.day;
    summary.soldAt = sale.soldAt;
    summary.total = sale.total.tiyin();
    summary.cost = totalCost.tiyin();
    summary.discount = sale.discount.tiyin();
    int64_t change = n.change;
    for (size_t i = 0; i < sale.lines.size(); ++i) {
        const SaleLine &line = sale.lines[i];
        const StockEffect &effect = effects[i];
        if (sale.store) {
            // Uses up the reserved change numbers in line order. For a product on two lines the
            // later update overwrites the earlier one, which is right because its quantity already
            // includes both.
            setStock(c, effect.stockId, effect.qtyAfter, effect.unitCost, change++);
            movement(c, caller, *sale.store, line.product, "SOTUV", -line.qty, effect.unitCost, "#" + n.number,
                     receiptId, sale.soldAt);
        }
        // The name and unit are copied into the line, so renaming the product later does not alter
        // past receipts.
        c.exec("INSERT INTO receipt_lines(receipt_id, product_id, name_snapshot, unit, qty, unit_price, discount, "
               "unit_cost, line_total) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
               receiptId, line.product, line.info.name, line.info.unit, line.qty, line.price, line.discount,
               effect.unitCost, line.total);
        summary.lines.push_back(
            {line.product, line.qty.toDouble(), line.total.toDouble(), effect.unitCost, line.discount.toDouble()});
    }
    for (const auto &[method, amount] : sale.payments) {
        c.exec("INSERT INTO receipt_payments(receipt_id, method, amount) VALUES (?, ?, ?)", receiptId, method, amount);
        summary.methods[method] += amount.tiyin();
    }
    // Given a collector, the sums are only added to it and are not written here; whoever passed it
    // must see to that. Without one they are written at once.
    if (sums)
        sums->add(summary);
    else
        SalesSummary::add(c, summary);
    return receiptId;
}

// Credit and prepaid balance of the sale's customer. The sale already happened at the till, so it is recorded
// even if the balance goes below zero.
void chargeSaleCustomer(Conn &c, const Caller &caller, const Sale &sale, const std::string &number, int64_t receiptId)
{
    const Money qarz = sale.paidBy("QARZ");
    const Money balans = sale.paidBy("BALANS");
    if (!sale.customer || (!qarz.positive() && !balans.positive()))
        return;
    CustomerMoney m = customerMoney(c, *sale.customer);
    if (qarz.positive())
        customerLedger(c, caller, *sale.customer, "QARZ_SAVDO", qarz, receiptId, number, "", sale.store, sale.soldAt);
    if (balans.positive())
        customerLedger(c, caller, *sale.customer, "BALANS_ISHLATILDI", balans, receiptId, number, "", sale.store,
                       sale.soldAt);
    m.debt += qarz;
    m.balance -= balans;
    setCustomerMoney(c, caller, *sale.customer, m, sale.soldAt);
}

// Runs the sale's steps in a fixed order: read, take numbers, work out stock, write the receipt,
// then cash and customer. The last two come after the receipt because they refer to its id.
Json saleCreate(Conn &c, const Caller &caller, const Json &p, SalesSummary::Pending *sums)
{
    requireOpRole(caller, {"OWNER", "MANAGER", "KASSIR"});
    Sale sale = readSale(c, caller, p);
    const SaleNumbers numbers = takeSaleNumbers(c, caller, sale);
    // The stock rows first, so that the receipt is written once, with its cost.
    const std::vector<StockEffect> effects = saleStockEffects(c, caller, sale);
    const int64_t receiptId = writeReceipt(c, caller, sale, numbers, effects, sums);
    // Only the NAQD part reaches the drawer, after any excess was cut off, so it never exceeds the
    // total by more than a tiyin.
    const Money cash = sale.paidBy("NAQD");
    if (!cash.isZero())
        cashMove(c, caller, sale.store, numbers.day, "SALE", cash, receiptId);
    chargeSaleCustomer(c, caller, sale, numbers.number, receiptId);

    Json result;
    result["receipt_id"] = receiptId;
    result["number"] = numbers.number;
    result["total"] = sale.total.toDouble();
    if (!sale.corrected.empty())
        result["corrected"] = std::move(sale.corrected);
    return result;
}

// Sending the same reference again gives back the first customer's id and changes nothing: a
// different name or phone in the repeat is checked but not stored. This lets a till repeat the
// operation without making a second customer.
Json customerCreate(Conn &c, const Caller &caller, const Json &p)
{
    requireOpRole(caller, {"OWNER", "MANAGER", "KASSIR"});
    const std::string ref = textOf(p, "client_ref", true, 64);
    const std::string name = textOf(p, "name", true, 200);
    const std::string phone = textOf(p, "phone", false, 40);
    // The reference names one customer: a second create with it refers to the first one.
    if (const auto existing = c.scalarInt("SELECT id FROM customers WHERE company_id = ? AND client_ref = ?",
                                          caller.companyId, ref))
        return Json{{"id", *existing}, {"client_ref", ref}};
    const std::string now = nowIso();
    c.exec("INSERT INTO customers(company_id, client_ref, name, phone, created_at, updated_at, seq) "
           "VALUES (?, ?, ?, ?, ?, ?, ?)",
           caller.companyId, ref, name, phone, now, now, DataStore::nextChange(c, caller.companyId));
    return Json{{"id", c.lastId()}, {"client_ref", ref}};
}

Json debtPayment(Conn &c, const Caller &caller, const Json &p)
{
    requireOpRole(caller, {"OWNER", "MANAGER", "KASSIR"});
    const int64_t customer = customerOf(c, caller, p);
    const Money amount = amountOf(p, "amount", true);
    Json corrected = Json::array();
    const int64_t paidMs = happenedAt(p, "paid_at", corrected);
    const std::string paidAt = isoFromMs(paidMs);
    // A missing source means cash; one that is sent must be one of the two known words.
    const std::string source = member(p, "source") ? textOf(p, "source", true, 20) : "cash";
    if (source != "cash" && source != "balance")
        throw OpError("source: must be cash or balance");
    // Only cash touches a drawer, so only cash falls back to the staff's own store. For a payment
    // from the balance the store is just noted in the ledger.
    const std::optional<int64_t> store =
        source == "cash" ? drawerStoreOf(c, caller, p, corrected) : optionalStoreOf(c, caller, p);

    CustomerMoney m = customerMoney(c, customer);
    if (source == "balance") {
        // Paying more debt than is owed cannot be meant; the payment already happened at the till,
        // so it is recorded up to the debt even when the balance goes below zero, as a sale would.
        Money moved = amount;
        // For an amount of 500 with a debt of 300 and a balance of 100, 300 is moved: the debt
        // becomes 0 and the balance -200. With no debt nothing is moved, and the ledger gets no
        // entry.
        if (moved > m.debt) {
            moved = std::max(Money(), m.debt);
            corrected.push_back("amount: " + amount.text() + " cut to the debt " + moved.text());
        }
        if (moved > m.balance)
            corrected.push_back("amount: larger than the balance " + m.balance.text() + "; recorded as paid");
        if (moved.positive()) {
            // Two entries for one payment, as it changes two figures: the balance is used and the
            // debt is paid.
            customerLedger(c, caller, customer, "BALANS_ISHLATILDI", moved, std::nullopt, "", "", store, paidAt);
            customerLedger(c, caller, customer, "QARZ_TOLOV", moved, std::nullopt, "", "", store, paidAt);
        }
        m.debt -= moved;
        m.balance -= moved;
    } else {
        // Cash beyond the debt is kept as the customer's prepaid balance.
        const Money toDebt = std::min(amount, std::max(Money(), m.debt));
        const Money toBalance = amount - toDebt;
        if (toDebt.positive())
            customerLedger(c, caller, customer, "QARZ_TOLOV", toDebt, std::nullopt, "", "", store, paidAt);
        if (toBalance.positive())
            customerLedger(c, caller, customer, "BALANS_KIRIM", toBalance, std::nullopt, "", "", store, paidAt);
        m.debt -= toDebt;
        m.balance += toBalance;
        // The drawer received the whole amount, however it was split between debt and balance.
        cashMove(c, caller, store, dayOf(c, caller, paidMs), "DEBT_PAYMENT", amount, customer);
    }
    setCustomerMoney(c, caller, customer, m, paidAt);
    Json result{{"customer_id", customer}, {"debt", m.debt.toDouble()}, {"balance", m.balance.toDouble()}};
    if (!corrected.empty())
        result["corrected"] = std::move(corrected);
    return result;
}

Json stockKirim(Conn &c, const Caller &caller, const Json &p)
{
    requireOpRole(caller, {"OWNER", "MANAGER", "OMBORCHI"});
    const int64_t store = storeOf(c, caller, p);
    const int64_t product = *idOf(p, "product_id", true);
    // Called only to refuse a product that is not the company's; the name and unit are not needed
    // here.
    productOf(c, caller, product);
    const Qty qty = qtyOf(p, "qty");
    const Money unitCost = amountOf(p, "unit_cost", false);
    const Money value = unitCost.times(qty);
    if (value.tiyin() > Money::kMaxTiyin)
        throw OpError("unit_cost: the goods' value is not an amount of money any goods-in can mean");
    const std::string note = textOf(p, "note", false, 500);
    const auto supplier = idOf(p, "supplier_id", false);
    // The paid amount and the cash flag are read only when a supplier is named; without one they
    // are ignored and no money is recorded.
    Money paidAmount;
    bool fromCash = false;
    if (supplier) {
        if (!c.scalarInt("SELECT 1 FROM suppliers WHERE id = ? AND company_id = ?", *supplier, caller.companyId))
            throw OpError("supplier_id: unknown supplier " + std::to_string(*supplier));
        paidAmount = amountOf(p, "paid_amount", false, Money());
        if (const Json *fc = member(p, "from_cash")) {
            if (!fc->is_boolean())
                throw OpError("from_cash: must be true or false");
            fromCash = fc->get<bool>();
        }
    }
    const std::string now = nowIso();

    const StockRow row = stockRow(c, caller, store, product);
    // Stock below zero (sold before it was received) carries no cost, so it does not weigh in the average. The
    // average is a rate kept to four decimals.
    const double base = std::max(0.0, row.qty.toDouble());
    const double q = qty.toDouble();
    const double avg = base + q > 0 ? (base * row.avgCost + q * unitCost.toDouble()) / (base + q) : unitCost.toDouble();
    const Qty newQty = row.qty + qty;
    const double newAvg = std::round(avg * 10000.0) / 10000.0;
    setStock(c, row.id, newQty, newAvg, DataStore::nextChange(c, caller.companyId));
    // The movement keeps this delivery's own price, not the new average.
    movement(c, caller, store, product, "KIRIM", qty, unitCost.toDouble(), note, std::nullopt, now);

    if (supplier) {
        // The ledger gets the full value as an invoice and what was paid as an entry of its own,
        // so a part payment shows both figures. The invoice never carries the cash flag.
        c.exec("INSERT INTO supplier_ledger(company_id, supplier_id, type, amount, store_id, from_cash, note, user_id, "
               "happened_at, product_id, qty, unit_cost) VALUES (?, ?, 'INVOICE', ?, ?, 0, ?, ?, ?, ?, ?, ?)",
               caller.companyId, *supplier, value, store, note, caller.userId, now, product, qty, unitCost);
        if (paidAmount.positive()) {
            c.exec("INSERT INTO supplier_ledger(company_id, supplier_id, type, amount, store_id, from_cash, note, "
                   "user_id, happened_at) VALUES (?, ?, 'PAYMENT', ?, ?, ?, ?, ?, ?)",
                   caller.companyId, *supplier, paidAmount, store, fromCash, note, caller.userId, now);
            if (fromCash)
                cashMove(c, caller, store, dayOf(c, caller, nowMs()), "SUPPLIER_PAYMENT", -paidAmount, *supplier);
        }
        // The balance grows by what is still unpaid: goods for 1000 with 400 paid add 600. Paying
        // more than the goods' value lowers it.
        c.exec("UPDATE suppliers SET balance = round(balance + ?, 2) WHERE id = ?", value - paidAmount, *supplier);
    }
    // The answer shows the average cost rounded to money, 33.33 for a stored 33.3333, so it must
    // not be used to work out the next average.
    return Json{{"stock_id", row.id}, {"qty", newQty.toDouble()}, {"avg_cost", Money::fromDouble(newAvg).toDouble()}};
}

Json expenseCreate(Conn &c, const Caller &caller, const Json &p)
{
    requireOpRole(caller, {"OWNER", "MANAGER", "KASSIR", "OMBORCHI"});
    Json corrected = Json::array();
    const std::optional<int64_t> store = drawerStoreOf(c, caller, p, corrected);
    const std::string title = textOf(p, "title", true, 200);
    const Money amount = amountOf(p, "amount", true);
    const int64_t spentMs = happenedAt(p, "spent_at", corrected);
    // One day is used for both the expense and its cash move, so the two cannot fall on different
    // days.
    const std::string day = dayOf(c, caller, spentMs);
    c.exec("INSERT INTO expenses(company_id, store_id, title, amount, spent_at, day, user_id, created_at) "
           "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
           caller.companyId, store, title, amount, isoFromMs(spentMs), day, caller.userId, nowIso());
    // Taken before cashMove, which inserts a row of its own and would change the last id.
    const int64_t id = c.lastId();
    cashMove(c, caller, store, day, "EXPENSE", -amount, id);
    Json result{{"expense_id", id}};
    if (!corrected.empty())
        result["corrected"] = std::move(corrected);
    return result;
}

// Closes a drawer's day by comparing the counted cash with the sum of its moves. The first close
// writes the shift, a close after reopening overwrites it, and a count for a day still closed
// leaves it untouched.
Json shiftClose(Conn &c, const Caller &caller, const Json &p)
{
    requireOpRole(caller, {"OWNER", "MANAGER", "KASSIR"});
    const std::optional<int64_t> store = optionalStoreOf(c, caller, p);
    // The company's drawer is closed by staff of every store.
    if (!store && !caller.stores.empty())
        throw OpError("store_id: staff of some stores close their own stores' days");
    const std::string date = textOf(p, "date", true, 10);
    if (!isValidDate(date))
        throw OpError("date: must be a date as YYYY-MM-DD");
    const Money counted = amountOf(p, "counted_cash", false);
    const std::string note = textOf(p, "note", false, 500);
    // Summed at the moment of closing. A sale that arrives later with this day does not change the
    // figure stored in the shift.
    const Money expected = expectedCash(c, caller.companyId, store, date);
    // A day closed and not reopened keeps the count it was closed with: a later count (another till's, say) is
    // recorded beside it and said. A reopened day is closed anew. A company without stores closes its one drawer,
    // kept under no store.
    auto &found = store ? c.query("SELECT id, reopened_at, counted_cash, expected_cash, closed_at FROM shifts "
                                  "WHERE company_id = ? AND store_id = ? AND date = ?",
                                  caller.companyId, *store, date)
                        : c.query("SELECT id, reopened_at, counted_cash, expected_cash, closed_at FROM shifts "
                                  "WHERE company_id = ? AND store_id IS NULL AND date = ?",
                                  caller.companyId, date);
    std::optional<int64_t> id;
    bool closed = false;
    Money keptCount, keptExpected;
    std::string keptAt;
    if (found.executeStep()) {
        id = found.getColumn(0).getInt64();
        // A shift with no reopening time is closed. Closing again after a reopening clears that
        // time, which puts the shift back into this state.
        closed = found.getColumn(1).isNull();
        keptCount = found.getColumn(2).getMoney();
        keptExpected = found.getColumn(3).getMoney();
        keptAt = found.getColumn(4).getString();
    }
    found.reset();
    const std::string now = nowIso();
    Json corrected = Json::array();
    if (closed) {
        corrected.push_back("date: " + date + " was closed at " + keptAt + " with " + keptCount.text()
                            + " counted; this count of " + counted.text() + " is kept beside it");
    } else if (id) {
        c.exec("UPDATE shifts SET expected_cash = ?, counted_cash = ?, diff = ?, note = ?, closed_by = ?, "
               "closed_at = ?, reopened_at = NULL WHERE id = ?",
               expected, counted, counted - expected, note, caller.userId, now, *id);
    } else {
        c.exec("INSERT INTO shifts(company_id, store_id, date, expected_cash, counted_cash, diff, note, closed_by, "
               "closed_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
               caller.companyId, store, date, expected, counted, counted - expected, note, caller.userId, now);
        id = c.lastId();
    }
    // Every count is logged here, with kept set to 1 when it became the shift's figures and 0 when
    // the day was already closed. By this point id is set in each of the three cases.
    c.exec("INSERT INTO shift_closes(shift_id, expected_cash, counted_cash, note, closed_by, closed_at, kept) "
           "VALUES (?, ?, ?, ?, ?, ?, ?)",
           *id, expected, counted, note, caller.userId, now, closed ? 0 : 1);
    // The answer shows the figures that stand. If the day was closed with 950 and a second till
    // counts 980, counted_cash is 950 and later_count is 980.
    const Money shownCount = closed ? keptCount : counted;
    const Money shownExpected = closed ? keptExpected : expected;
    Json result;
    result["shift_id"] = *id;
    result["date"] = date;
    result["expected_cash"] = shownExpected.toDouble();
    result["counted_cash"] = shownCount.toDouble();
    result["diff"] = (shownCount - shownExpected).toDouble();
    if (closed)
        result["later_count"] = counted.toDouble();
    if (!corrected.empty())
        result["corrected"] = std::move(corrected);
    return result;
}

} // namespace

// What a drawer should hold from one day's moves; nothing is carried over from the day before, and
// a day without moves gives zero. No store means the company's own drawer, not all stores
// together.
Money expectedCash(Conn &c, int64_t companyId, std::optional<int64_t> storeId, const std::string &day)
{
    // Summed in whole tiyin: the drawer's figure is exact however many moves the day has.
    auto &st = storeId ? c.query("SELECT amount FROM cash_moves WHERE company_id = ? AND store_id = ? AND day = ?",
                                 companyId, *storeId, day)
                       : c.query("SELECT amount FROM cash_moves WHERE company_id = ? AND store_id IS NULL AND day = ?",
                                 companyId, day);
    Money sum;
    while (st.executeStep())
        sum += st.getColumn(0).getMoney();
    st.reset();
    return sum;
}

// The single way in to the handlers. The payload must be an object, since they look up its members
// by name; an unknown type throws and writes nothing. The collector for running sums matters only
// to sales.
Json applyOperation(Conn &c, const Caller &caller, const std::string &type, const Json &payload,
                    SalesSummary::Pending *sums)
{
    if (!payload.is_object())
        throw OpError("payload: must be an object");
    if (type == "sale.create")
        return saleCreate(c, caller, payload, sums);
    if (type == "customer.create")
        return customerCreate(c, caller, payload);
    if (type == "customer.debt_payment")
        return debtPayment(c, caller, payload);
    if (type == "stock.kirim")
        return stockKirim(c, caller, payload);
    if (type == "expense.create")
        return expenseCreate(c, caller, payload);
    if (type == "shift.close")
        return shiftClose(c, caller, payload);
    throw OpError("unknown operation type " + type);
}

} // namespace zs
