/*
 * Carries a wholesale order from a shop's draft to receipt or cancellation, and suggests what a
 * shop could reorder. createOrders makes the drafts: it prices the requested lines from current
 * offers and splits them by producer. After that b2bOrderAction finds the step in kTransitions,
 * moves the status and runs the step's side effect: a credit check, stock leaving or returning to
 * the producer, or stock entering the shop together with an invoice. These stock changes go
 * through stockMove, which keeps quantity, average cost and the movement log in step. Answers are
 * read back through orderById.
 */
#include "api/B2bOrdersApi.h"

#include "api/B2bCommon.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

namespace zs {

using namespace b2b;

namespace {



// orderJson reads these by position, so the list and that function change together. kOrderFrom
// supplies the aliases: pc is the producer's company, sc the shop's.
const char *const kOrderColumns =
    "o.id, o.number, o.status, o.producer_id, pc.name, o.store_company_id, sc.name, o.store_id, s.name, o.note, "
    "o.total, o.created_at, o.submitted_at, o.confirmed_at, o.shipped_at, o.received_at, o.cancelled_at";
const char *const kOrderFrom = " FROM b2b_orders o JOIN companies pc ON pc.id = o.producer_id"
                               " JOIN companies sc ON sc.id = o.store_company_id JOIN stores s ON s.id = o.store_id";

// Returns the lines in the order they were inserted. Names, units and prices come from the order
// line itself, not from the product or offer, so later edits there do not change an existing
// order.
Json orderLines(Conn &c, int64_t orderId)
{
    Json lines = Json::array();
    auto &st = c.query("SELECT id, offer_id, product_id, product_name, barcode, unit, qty, unit_price, line_total "
                       "FROM b2b_order_lines WHERE order_id = ? ORDER BY id",
                       orderId);
    while (st.executeStep()) {
        Json l;
        l["id"] = st.getColumn(0).getInt64();
        // The offer may be null in the table and is passed on as null; the product id is read as
        // always present.
        l["offer"] = st.getColumn(1).isNull() ? Json(nullptr) : Json(st.getColumn(1).getInt64());
        l["product"] = st.getColumn(2).getInt64();
        l["product_name"] = st.getColumn(3).getString();
        l["barcode"] = st.getColumn(4).getString();
        l["unit"] = st.getColumn(5).getString();
        l["qty"] = quantity(st.getColumn(6).getDouble());
        l["unit_price"] = money(st.getColumn(7).getDouble());
        l["line_total"] = money(st.getColumn(8).getDouble());
        lines.push_back(std::move(l));
    }
    st.reset();
    return lines;
}

// Fills the header only; callers add "lines" themselves. The moments from submitted_at on may be
// null, because each is set by its own step and an order can end without passing through all of
// them.
Json orderJson(Stmt &st)
{
    Json j;
    j["id"] = st.getColumn(0).getInt64();
    j["number"] = st.getColumn(1).getString();
    j["status"] = st.getColumn(2).getString();
    j["producer"] = st.getColumn(3).getInt64();
    j["producer_name"] = st.getColumn(4).getString();
    j["store_company"] = st.getColumn(5).getInt64();
    j["store_company_name"] = st.getColumn(6).getString();
    j["store"] = st.getColumn(7).getInt64();
    j["store_name"] = st.getColumn(8).getString();
    j["note"] = st.getColumn(9).getString();
    j["total"] = money(st.getColumn(10).getDouble());
    j["created_at"] = st.getColumn(11).getString();
    j["submitted_at"] = nullableText(st, 12);
    j["confirmed_at"] = nullableText(st, 13);
    j["shipped_at"] = nullableText(st, 14);
    j["received_at"] = nullableText(st, 15);
    j["cancelled_at"] = nullableText(st, 16);
    return j;
}

// Does not check who is asking. Callers must have settled that the order belongs to the caller's
// company, or have just created it. Throws notFound when there is no such order.
Json orderById(Conn &c, int64_t id)
{
    auto &st = c.query(std::string("SELECT ") + kOrderColumns + kOrderFrom + " WHERE o.id = ?", id);
    if (!st.executeStep())
        throw notFound();
    Json j = orderJson(st);
    st.reset();
    j["lines"] = orderLines(c, id);
    return j;
}

struct LineIn {
    int64_t offer = 0;
    double qty = 0;
};

// Turns the "lines" array into offers with quantities rounded to three decimals, each offer at
// most once. Prices and availability are left to createOrders, as they need the database.
std::vector<LineIn> readLines(const Json &body)
{
    const auto it = body.find("lines");
    if (it == body.end() || !it->is_array() || it->empty())
        throw fieldError("lines", "An order needs at least one line.");
    // Counts the lines as sent, before repeated offers are merged.
    if (it->size() > kMaxLines)
        throw fieldError("lines", "An order has at most " + std::to_string(kMaxLines) + " lines.");
    std::vector<LineIn> lines;
    for (const Json &l : *it) {
        if (!l.is_object())
            throw fieldError("lines", "Each line is an object with offer_id and qty.");
        const auto offer = intField(l, "offer_id");
        if (!offer)
            throw fieldError("lines", "Each line names its offer_id.");
        const auto q = l.contains("qty") ? readNumber(l["qty"]) : std::nullopt;
        // The zero test is made on the rounded value: 0.0004 is above zero but rounds to 0.000 and
        // is refused.
        if (!q || !std::isfinite(*q) || round3(*q) <= 0 || *q > kMaxQty)
            throw fieldError("lines", "Each line has a quantity greater than zero.");
        // The same offer twice is one line with both quantities.
        const auto same = std::find_if(lines.begin(), lines.end(), [&](const LineIn &x) { return x.offer == *offer; });
        // Merging comes before the minimum quantity is checked in createOrders. Two lines of 3 for
        // one offer become one line of 6, which meets a minimum of 6 that neither line would meet
        // alone.
        if (same != lines.end())
            same->qty = round3(same->qty + round3(*q));
        else
            lines.push_back({*offer, round3(*q)});
    }
    return lines;
}

// A line with the offer's details copied at the moment of ordering; createOrders writes these
// copies to b2b_order_lines.
struct PricedLine {
    int64_t offer = 0;
    int64_t product = 0;
    std::string name, barcode, unit;
    double qty = 0, price = 0;
};

// Makes the partner row only if the pair has none, so existing credit terms and balance are left
// alone. A new row takes the table's defaults for the columns not named here.
void ensurePartnership(Conn &c, int64_t producer, int64_t shop)
{
    if (!c.scalarInt("SELECT id FROM b2b_partners WHERE producer_id = ? AND store_company_id = ?", producer, shop))
        c.exec("INSERT INTO b2b_partners(producer_id, store_company_id, created_at) VALUES (?, ?, ?)", producer, shop,
               nowIso());
}

// Prices the lines from the offers as they stand now and makes one draft order per producer, in the order
// the producers first appear. With `onlyProducer` every line must be that producer's.
std::vector<int64_t> createOrders(Conn &c, const Caller &caller, int64_t store, const std::vector<LineIn> &lines,
                                  const std::string &note, std::optional<int64_t> onlyProducer)
{
    // The map is sorted by producer id, so this vector keeps the order of first appearance. Lines
    // from producers 7, 3, 7 give two orders: first the one for 7 with two lines, then the one for
    // 3.
    std::vector<int64_t> producers;
    std::map<int64_t, std::vector<PricedLine>> byProducer;
    for (const LineIn &in : lines) {
        auto &st = c.query(std::string("SELECT o.producer_id, o.product_id, p.name, p.barcode, p.unit, "
                                       "o.wholesale_price, o.min_qty FROM b2b_offers o "
                                       "JOIN products p ON p.id = o.product_id JOIN companies c ON c.id = o.producer_id "
                                       "WHERE o.id = ? AND o.is_active = 1 AND p.is_active = 1 AND ")
                               + kVisibleProducer,
                           in.offer, caller.companyId);
        // An offer that does not exist, is withdrawn, has an inactive product or comes from a
        // producer this shop may not see gets the same message.
        if (!st.executeStep()) {
            st.reset();
            throw fieldError("lines", "Offer " + std::to_string(in.offer) + " is not available.");
        }
        PricedLine line;
        const int64_t producer = st.getColumn(0).getInt64();
        line.offer = in.offer;
        line.product = st.getColumn(1).getInt64();
        line.name = st.getColumn(2).getString();
        line.barcode = st.getColumn(3).isNull() ? std::string() : st.getColumn(3).getString();
        line.unit = st.getColumn(4).getString();
        line.price = st.getColumn(5).getDouble();
        const double minQty = st.getColumn(6).getDouble();
        st.reset();
        line.qty = in.qty;
        // Checked for each line before any order is inserted. The single-order call passes its
        // producer here; restock passes nothing and accepts a mix.
        if (onlyProducer && producer != *onlyProducer)
            throw fieldError("lines", "All lines of one order come from one producer; \"" + line.name
                                          + "\" is another producer's.");
        // The small margin keeps a quantity equal to the minimum from failing on floating-point
        // noise.
        if (line.qty + 1e-9 < minQty)
            throw fieldError("lines", "\"" + line.name + "\" is sold from " + qtyText(minQty) + "; "
                                          + qtyText(line.qty) + " was asked.");
        // Limits the amount of a line before it is turned into whole tiyin below.
        if (line.qty * line.price > kMaxPrice)
            throw fieldError("lines", "\"" + line.name + "\": the quantity is beyond any order.");
        if (!byProducer.count(producer))
            producers.push_back(producer);
        byProducer[producer].push_back(std::move(line));
    }
    std::vector<int64_t> ids;
    const std::string now = nowIso();
    for (const int64_t producer : producers) {
        // The row has to exist before the pause check; a first order with a producer opens the
        // partnership. checkCredit repeats the pause check at submit, since the producer may pause
        // while the order is still a draft.
        ensurePartnership(c, producer, caller.companyId);
        if (c.scalarInt("SELECT is_active FROM b2b_partners WHERE producer_id = ? AND store_company_id = ?", producer,
                        caller.companyId)
                .value_or(1)
            == 0)
            throw detailError(400, "The producer has paused the partnership with your company.");
        // Tiyin sums, so that the lines add up to the total exactly.
        int64_t totalTiyin = 0;
        // Each line is rounded before adding, with the same formula as line_total below. Three
        // lines of 0.333 at 1000.50 come to 333.17 each and a total of 999.51; rounding only the
        // sum would give 999.50 and no longer match the lines. Change both places together.
        for (const PricedLine &l : byProducer[producer])
            totalTiyin += std::llround(l.qty * l.price * 100.0);
        // The number is built from the row's id, which is known only after the insert, so the row
        // starts with a blank number and is updated right after.
        c.exec("INSERT INTO b2b_orders(number, producer_id, store_company_id, store_id, status, note, total, "
               "created_by, created_at, updated_at) VALUES ('', ?, ?, ?, 'DRAFT', ?, ?, ?, ?, ?)",
               producer, caller.companyId, store, note, static_cast<double>(totalTiyin) / 100.0, caller.userId, now,
               now);
        const int64_t id = c.lastId();
        char number[32];
        // Id 42 becomes B-000042. The width is a minimum: ids of more than six digits are written
        // in full, and the buffer holds the longest 64-bit value.
        std::snprintf(number, sizeof number, "B-%06lld", static_cast<long long>(id));
        c.exec("UPDATE b2b_orders SET number = ? WHERE id = ?", std::string(number), id);
        for (const PricedLine &l : byProducer[producer])
            c.exec("INSERT INTO b2b_order_lines(order_id, offer_id, product_id, product_name, barcode, unit, qty, "
                   "unit_price, line_total) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                   id, l.offer, l.product, l.name, l.barcode, l.unit, l.qty, l.price,
                   static_cast<double>(std::llround(l.qty * l.price * 100.0)) / 100.0);
        ids.push_back(id);
    }
    return ids;
}

// Returns the store the goods are ordered for. It must be an active store of the caller's company,
// and the caller must also pass requireStoreAccess for it.
int64_t orderStore(Conn &c, const Caller &caller, const Json &body)
{
    const auto store = intField(body, "store_id");
    if (!store)
        throw fieldError("store_id", "This field is required.");
    if (!c.scalarInt("SELECT 1 FROM stores WHERE id = ? AND company_id = ? AND is_active = 1", *store,
                     caller.companyId))
        throw fieldError("store_id", "Unknown store.");
    requireStoreAccess(caller, *store);
    return *store;
}

// The raw values the steps work with, as opposed to the JSON for answers. shipStore stays empty
// until ship has taken goods from a warehouse.
struct OrderRow {
    int64_t producer = 0, shop = 0, store = 0;
    std::optional<int64_t> shipStore;
    std::string status, number;
    double total = 0;
};

// Reads the order without regard to who asks; b2bOrderDetail and b2bOrderAction compare producer
// and shop with the caller's company themselves.
OrderRow orderRow(Conn &c, int64_t id)
{
    auto &st = c.query("SELECT producer_id, store_company_id, store_id, ship_store_id, status, number, total "
                       "FROM b2b_orders WHERE id = ?",
                       id);
    if (!st.executeStep()) {
        st.reset();
        throw notFound();
    }
    OrderRow r;
    r.producer = st.getColumn(0).getInt64();
    r.shop = st.getColumn(1).getInt64();
    r.store = st.getColumn(2).getInt64();
    if (!st.getColumn(3).isNull())
        r.shipStore = st.getColumn(3).getInt64();
    r.status = st.getColumn(4).getString();
    r.number = st.getColumn(5).getString();
    r.total = st.getColumn(6).getDouble();
    st.reset();
    return r;
}

// Changes one product's stock in one store by delta and logs the movement. Give unitCost when
// goods come in at a known price, which moves the average cost. Without it the average stays and
// the movement is logged at that average. It does not refuse to go below zero, so a caller that
// cares must check first, as ship does.
void stockMove(Conn &c, int64_t company, int64_t store, int64_t product, double delta, std::optional<double> unitCost,
               const char *type, const std::string &note, int64_t user)
{
    const std::string now = nowIso();
    auto id = c.scalarInt("SELECT id FROM stocks WHERE store_id = ? AND product_id = ?", store, product);
    // The first movement of a product in a store creates its stock row. The quantity and cost are
    // then read back with a fallback of 0.
    if (!id) {
        c.exec("INSERT INTO stocks(company_id, store_id, product_id, updated_at, seq) VALUES (?, ?, ?, ?, ?)", company,
               store, product, now, DataStore::nextChange(c, company));
        id = c.lastId();
    }
    const double qty = c.scalarDouble("SELECT qty FROM stocks WHERE id = ?", *id).value_or(0);
    const double avg = c.scalarDouble("SELECT avg_cost FROM stocks WHERE id = ?", *id).value_or(0);
    double newAvg = avg;
    double cost = avg;
    if (unitCost) {
        // Goods in: the weighted average, where stock below zero carries no cost.
        const double base = std::max(0.0, qty);
        // With 10 in stock at 100, receiving 5 at 130 gives (1000 + 650) / 15 = 110. With -4 in
        // stock, receiving 10 at 130 counts the base as 0, so the average is 130 while the
        // quantity becomes 6. The fallback to the unit cost avoids dividing by zero when base and
        // delta add up to nothing.
        newAvg = base + delta > 0 ? (base * avg + delta * *unitCost) / (base + delta) : *unitCost;
        newAvg = std::round(newAvg * 10000.0) / 10000.0;
        cost = *unitCost;
    }
    // The quantity uses the real stock, negative or not; only the average is worked out from the
    // base cut off at zero.
    c.exec("UPDATE stocks SET qty = ?, avg_cost = ?, updated_at = ?, seq = ? WHERE id = ?", round3(qty + delta),
           newAvg, now, DataStore::nextChange(c, company), *id);
    c.exec("INSERT INTO stock_movements(company_id, store_id, product_id, type, qty_delta, unit_cost, note, user_id, "
           "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
           company, store, product, std::string(type), round3(delta), cost, note, user, now);
}

struct LineRow {
    int64_t product = 0;
    std::string name, barcode, unit;
    double qty = 0, price = 0;
};

// The same lines as orderLines, but as plain numbers for the stock steps. All rows are collected
// and the statement reset before the caller runs further queries for each line.
std::vector<LineRow> lineRows(Conn &c, int64_t order)
{
    std::vector<LineRow> rows;
    auto &st = c.query("SELECT product_id, product_name, barcode, unit, qty, unit_price FROM b2b_order_lines "
                       "WHERE order_id = ? ORDER BY id",
                       order);
    while (st.executeStep())
        rows.push_back({st.getColumn(0).getInt64(), st.getColumn(1).getString(), st.getColumn(2).getString(),
                        st.getColumn(3).getString(), st.getColumn(4).getDouble(), st.getColumn(5).getDouble()});
    st.reset();
    return rows;
}

// Refuses the submit when the partnership is paused or the debt would pass the credit limit. No
// partner row reads as active and without a limit. The pause is tested first, so it also stops
// shops that have no limit.
void checkCredit(Conn &c, const OrderRow &o, int64_t id)
{
    auto &st = c.query("SELECT credit_limit, balance, is_active FROM b2b_partners WHERE producer_id = ? AND "
                       "store_company_id = ?",
                       o.producer, o.shop);
    double limit = 0, balance = 0;
    bool active = true;
    if (st.executeStep()) {
        limit = st.getColumn(0).getDouble();
        balance = st.getColumn(1).getDouble();
        active = st.getColumn(2).getInt() != 0;
    }
    st.reset();
    if (!active)
        throw detailError(400, "The producer has paused the partnership with your company.");
    // A limit of zero or less means that no limit applies.
    if (limit <= 0)
        return;
    // Orders on their way count as owed already.
    const double open = c.scalarDouble("SELECT SUM(total) FROM b2b_orders WHERE producer_id = ? AND "
                                       "store_company_id = ? AND id <> ? AND status IN ('SUBMITTED', 'CONFIRMED', "
                                       "'SHIPPED')",
                                       o.producer, o.shop, id)
                            .value_or(0);
    const double after = round2(balance + open + o.total);
    // Reaching the limit exactly is allowed. With a limit of 1,000,000, a balance of 400,000 and
    // 300,000 on the way, an order of 300,000 passes and one of 350,000 is refused at 1,050,000.
    // The half tiyin absorbs floating-point error.
    if (after > limit + 0.005)
        throw detailError(400, "Order " + o.number + " would take the debt to this producer to " + moneyText(after)
                                   + ", past the credit limit of " + moneyText(limit) + ". Pay part of the debt first.");
}

// Takes the ordered goods from the producer's active store with the lowest id and records that
// store on the order. The goods leave at the warehouse's average cost, not at the wholesale price.
void ship(Conn &c, const Caller &caller, int64_t id, OrderRow &o)
{
    const auto store =
        c.scalarInt("SELECT MIN(id) FROM stores WHERE company_id = ? AND is_active = 1", o.producer);
    if (!store)
        return; // a producer without a warehouse keeps no stock to take from
    // Each line is checked and taken before the next one is looked at, so a product that appears
    // on two lines is checked the second time against what the first has left.
    for (const LineRow &l : lineRows(c, id)) {
        const double have =
            c.scalarDouble("SELECT qty FROM stocks WHERE store_id = ? AND product_id = ?", *store, l.product)
                .value_or(0);
        if (have + 1e-9 < l.qty)
            throw detailError(400, "Not enough \"" + l.name + "\" in stock to ship: " + qtyText(have) + " left, "
                                       + qtyText(l.qty) + " ordered.");
        stockMove(c, o.producer, *store, l.product, -l.qty, std::nullopt, "SOTUV", "B2B " + o.number, caller.userId);
    }
    // Recorded so that unship returns the goods to this same store, even if another one has become
    // the lowest active store by then.
    c.exec("UPDATE b2b_orders SET ship_store_id = ? WHERE id = ?", *store, id);
}

// Shipped goods that never arrive go back to the producer's warehouse.
void unship(Conn &c, const Caller &caller, int64_t id, const OrderRow &o)
{
    // Nothing was taken from stock when the order was shipped, so there is nothing to return.
    if (!o.shipStore)
        return;
    // No unit cost is passed: the goods come back at the warehouse's current average and do not
    // shift it.
    for (const LineRow &l : lineRows(c, id))
        stockMove(c, o.producer, *o.shipStore, l.product, l.qty, std::nullopt, "QAYTARISH",
                  "B2B " + o.number + " bekor qilindi", caller.userId);
}

// Books the goods into the shop's stock and the order's total into its debt. Lines are matched to
// the shop's own products by barcode, because the product id on a line belongs to the producer.
void receive(Conn &c, const Caller &caller, int64_t id, const OrderRow &o)
{
    const std::string producerName =
        c.scalarText("SELECT name FROM companies WHERE id = ?", o.producer).value_or("");
    const std::string note = "B2B " + o.number + " · " + producerName;
    for (const LineRow &l : lineRows(c, id)) {
        std::optional<int64_t> product;
        // Among several products with the same barcode an active one is preferred, then the lowest
        // id. A line without a barcode skips the search and gets a new product.
        if (!l.barcode.empty())
            product = c.scalarInt("SELECT id FROM products WHERE company_id = ? AND barcode = ? ORDER BY is_active "
                                  "DESC, id LIMIT 1",
                                  o.shop, l.barcode);
        if (!product) {
            // New to the shop: it sells at the wholesale price until the shop sets its own.
            std::optional<std::string> barcode;
            if (!l.barcode.empty())
                barcode = l.barcode;
            c.exec("INSERT INTO products(company_id, name, barcode, unit, category, supplier, sell_price, updated_at, "
                   "seq) VALUES (?, ?, ?, ?, '', ?, ?, ?, ?)",
                   o.shop, l.name, barcode, l.unit, producerName, l.price, nowIso(), DataStore::nextChange(c, o.shop));
            product = c.lastId();
        }
        // The wholesale price is passed as the unit cost, so the receipt moves the shop's average
        // cost.
        stockMove(c, o.shop, o.store, *product, l.qty, l.price, "KIRIM", note, caller.userId);
    }
    // The balance update below changes nothing if the pair has no row, which would leave the
    // invoice in the ledger but not in the balance.
    ensurePartnership(c, o.producer, o.shop);
    // The ledger entry and the balance grow by the same amount, the order's stored total, so the
    // two have to be written together.
    c.exec("INSERT INTO b2b_ledger(producer_id, store_company_id, type, amount, order_id, note, user_id, created_at) "
           "VALUES (?, ?, 'INVOICE', ?, ?, ?, ?, ?)",
           o.producer, o.shop, o.total, id, o.number, caller.userId, nowIso());
    c.exec("UPDATE b2b_partners SET balance = round(balance + ?, 2) WHERE producer_id = ? AND store_company_id = ?",
           o.total, o.producer, o.shop);
}

// One step of an order's life: the statuses it may start from, the one it leads to, and which side
// may take it.
struct Transition {
    const char *action;
    std::vector<const char *> from;
    const char *to;
    const char *stamp; // the moment column the step sets
    bool shop, producer;
};

// RECEIVED and CANCELLED appear in no "from" list, so they are final. Only cancel is open to both
// sides, and it is possible until the goods are received. A new step that touches stock or money
// also needs its branch in b2bOrderAction.
const Transition kTransitions[] = {
    {"submit", {"DRAFT"}, "SUBMITTED", "submitted_at", true, false},
    {"confirm", {"SUBMITTED"}, "CONFIRMED", "confirmed_at", false, true},
    {"ship", {"CONFIRMED"}, "SHIPPED", "shipped_at", false, true},
    {"receive", {"SHIPPED"}, "RECEIVED", "received_at", true, false},
    {"cancel", {"DRAFT", "SUBMITTED", "CONFIRMED", "SHIPPED"}, "CANCELLED", "cancelled_at", true, true},
};

// The values accepted by the status filter of the list; a status added to kTransitions has to be
// added here too.
const char *const kStatuses[] = {"DRAFT", "SUBMITTED", "CONFIRMED", "SHIPPED", "RECEIVED", "CANCELLED"};

} // namespace

Reply b2bOrdersList(DataStore &db, Request &req)
{
    requireB2bReader(req.caller);
    const Page page = readPage(req);
    const std::string status = req.hasParam("status") ? req.param("status") : std::string();
    if (!status.empty() && std::none_of(std::begin(kStatuses), std::end(kStatuses),
                                        [&](const char *s) { return status == s; }))
        throw fieldError("status", "Unknown status.");
    // The status is bound twice: a request without the filter makes the first test true for every
    // row, otherwise the second one compares. The count and the page both use this text and bind
    // its three values in the same order.
    const std::string where = " WHERE " + sideColumn(req.caller, "o") + " = ? AND (? = '' OR o.status = ?)";
    const Json answer = db.read([&](Conn &c) {
        const int64_t total =
            c.scalarInt("SELECT COUNT(*) FROM b2b_orders o" + where, req.caller.companyId, status, status).value_or(0);
        std::vector<Json> rows;
        auto &st = c.query(std::string("SELECT ") + kOrderColumns + kOrderFrom + where
                               + " ORDER BY o.id DESC LIMIT ? OFFSET ?",
                           req.caller.companyId, status, status, page.size, page.offset());
        while (st.executeStep())
            rows.push_back(orderJson(st));
        st.reset();
        Json results = Json::array();
        // The headers are collected and their statement reset first; then the lines are fetched
        // with one query for each order on the page.
        for (Json &o : rows) {
            o["lines"] = orderLines(c, o["id"].get<int64_t>());
            results.push_back(std::move(o));
        }
        return pagedAnswer(req, page, total, std::move(results));
    });
    return {200, answer};
}

Reply b2bOrderDetail(DataStore &db, Request &req)
{
    requireB2bReader(req.caller);
    const int64_t id = req.pathId();
    const Json order = db.read([&](Conn &c) {
        const OrderRow o = orderRow(c, id);
        // Only the two sides of an order may see it. Anyone else gets the same answer as for an id
        // that does not exist.
        if (o.producer != req.caller.companyId && o.shop != req.caller.companyId)
            throw notFound();
        return orderById(c, id);
    });
    return {200, order};
}

Reply b2bOrderCreate(DataStore &db, Request &req)
{
    requireShop(req.caller);
    requireRole(req.caller, {"OWNER", "MANAGER", "OMBORCHI"});
    const Json &body = requireObject(req.body);
    const auto producer = intField(body, "producer_id");
    if (!producer)
        throw fieldError("producer_id", "This field is required.");
    const std::string note = textField(body, "note", false, 500);
    // The body is checked before the write begins, so a malformed request never gets that far.
    const std::vector<LineIn> lines = readLines(body);
    const Json order = db.write([&](Conn &c) {
        const int64_t store = orderStore(c, req.caller, body);
        const auto ids = createOrders(c, req.caller, store, lines, note, *producer);
        // readLines guarantees at least one line and the producer argument allows only one
        // producer, so there is exactly one id here.
        return orderById(c, ids.front());
    });
    return {201, order};
}

// Checks run from identity to state: unknown action, order of another company, wrong side, role,
// and last the current status. Only then is the status moved and the side effect run, all within
// one db.write.
Reply b2bOrderAction(DataStore &db, Request &req)
{
    requireB2bReader(req.caller);
    const int64_t id = req.pathId();
    // The action is the second captured group of the route. If the group is absent the text is
    // empty, matches no step and ends as notFound.
    const std::string action = req.http.matches.size() > 2 ? req.http.matches[2].str() : std::string();
    const auto step = std::find_if(std::begin(kTransitions), std::end(kTransitions),
                                   [&](const Transition &t) { return action == t.action; });
    if (step == std::end(kTransitions))
        throw notFound();
    const Json order = db.write([&](Conn &c) {
        OrderRow o = orderRow(c, id);
        const bool asShop = o.shop == req.caller.companyId;
        const bool asProducer = o.producer == req.caller.companyId;
        if (!asShop && !asProducer)
            throw notFound();
        if (asShop && !step->shop)
            throw detailError(403, "Only the producer may " + action + " order " + o.number + ".");
        if (asProducer && !step->producer)
            throw detailError(403, "Only the shop that placed order " + o.number + " may " + action + " it.");
        // The shop side also needs access to the store the order is for; the producer side is
        // checked by role alone, with AGENT in place of OMBORCHI.
        if (asShop) {
            requireRole(req.caller, {"OWNER", "MANAGER", "OMBORCHI"});
            requireStoreAccess(req.caller, o.store);
        } else {
            requireRole(req.caller, {"OWNER", "MANAGER", "AGENT"});
        }
        if (std::none_of(step->from.begin(), step->from.end(), [&](const char *s) { return o.status == s; }))
            throw detailError(400, "Order " + o.number + " is " + o.status + "; " + action + " is not possible now.");
        const std::string previous = o.status;
        // The status moves only from the one it was read in, so that of two requests racing on one order
        // exactly one takes effect.
        const std::string now = nowIso();
        // The column name is joined into the SQL text because it cannot be bound as a value; it
        // comes from kTransitions, not from the request.
        const int changed = c.exec(std::string("UPDATE b2b_orders SET status = ?, ") + step->stamp
                                       + " = ?, updated_at = ? WHERE id = ? AND status = ?",
                                   std::string(step->to), now, now, id, previous);
        if (changed != 1)
            throw detailError(400, "Order " + o.number + " has just changed; look at it again.");
        // Confirm has no side effect, nor does cancelling an order that was not shipped. The test
        // uses previous because the row already reads CANCELLED by now, and only a shipped order
        // has goods to return.
        if (action == "submit")
            checkCredit(c, o, id);
        else if (action == "ship")
            ship(c, req.caller, id, o);
        else if (action == "receive")
            receive(c, req.caller, id, o);
        else if (action == "cancel" && previous == "SHIPPED")
            unship(c, req.caller, id, o);
        return orderById(c, id);
    });
    return {200, order};
}

// Lists the active products of one store that are at or below their low-stock level, each with the
// offers the shop could order from. It writes nothing; b2bRestockOrders takes the chosen lines.
Reply b2bRestock(DataStore &db, Request &req)
{
    requireShop(req.caller);
    requireB2bReader(req.caller);
    const auto store = intParam(req, "store");
    if (!store)
        throw fieldError("store", "This field is required.");
    const Json answer = db.read([&](Conn &c) {
        requireOwnStore(c, req.caller, *store);
        requireStoreAccess(req.caller, *store);
        struct Low {
            int64_t product;
            std::string name, barcode, unit;
            double qty, low;
        };
        // Collected in full before the offers are looked up, as each product needs a query of its
        // own. The limit follows the name order, not how short a product is.
        std::vector<Low> lows;
        auto &st = c.query("SELECT s.product_id, p.name, p.barcode, p.unit, s.qty, s.low_stock FROM stocks s "
                           "JOIN products p ON p.id = s.product_id WHERE s.store_id = ? AND p.is_active = 1 "
                           "AND s.qty <= s.low_stock ORDER BY p.name, p.id LIMIT ?",
                           *store, kMaxSuggestions);
        while (st.executeStep())
            lows.push_back({st.getColumn(0).getInt64(), st.getColumn(1).getString(),
                            st.getColumn(2).isNull() ? std::string() : st.getColumn(2).getString(),
                            st.getColumn(3).getString(), st.getColumn(4).getDouble(), st.getColumn(5).getDouble()});
        st.reset();
        Json out = Json::array();
        for (const Low &l : lows) {
            Json offers = Json::array();
            // Offers are matched by barcode alone, so a product without one is still listed but
            // with an empty offers array.
            if (!l.barcode.empty()) {
                auto &o = c.query(std::string("SELECT o.id, o.producer_id, c.name, o.wholesale_price, o.min_qty, p.unit "
                                              "FROM b2b_offers o JOIN products p ON p.id = o.product_id "
                                              "JOIN companies c ON c.id = o.producer_id WHERE p.barcode = ? "
                                              "AND o.is_active = 1 AND p.is_active = 1 AND ")
                                      + kVisibleProducer + " ORDER BY o.wholesale_price, o.id",
                                  l.barcode, req.caller.companyId);
                while (o.executeStep()) {
                    const double minQty = o.getColumn(4).getDouble();
                    // Enough to reach twice the low-stock level, and never below what the producer sells.
                    const double want = std::max(minQty, round3(2 * l.low - l.qty));
                    offers.push_back(Json{{"offer_id", o.getColumn(0).getInt64()},
                                          {"producer_id", o.getColumn(1).getInt64()},
                                          {"producer_name", o.getColumn(2).getString()},
                                          {"wholesale_price", money(o.getColumn(3).getDouble())},
                                          {"min_qty", quantity(minQty)},
                                          {"unit", o.getColumn(5).getString()},
                                          {"suggested_qty", quantity(want)}});
                }
                o.reset();
            }
            out.push_back(Json{{"product", l.product},
                               {"name", l.name},
                               {"barcode", l.barcode},
                               {"unit", l.unit},
                               {"qty", quantity(l.qty)},
                               {"low_stock", quantity(l.low)},
                               {"offers", std::move(offers)}});
        }
        return out;
    });
    return {200, answer};
}

Reply b2bRestockOrders(DataStore &db, Request &req)
{
    requireShop(req.caller);
    requireRole(req.caller, {"OWNER", "MANAGER", "OMBORCHI"});
    const Json &body = requireObject(req.body);
    const std::string note = textField(body, "note", false, 500);
    const std::vector<LineIn> lines = readLines(body);
    const Json orders = db.write([&](Conn &c) {
        const int64_t store = orderStore(c, req.caller, body);
        Json out = Json::array();
        // No producer is fixed, so a mixed basket becomes one draft per producer, and the answer
        // is an array even when there is only one order.
        for (const int64_t id : createOrders(c, req.caller, store, lines, note, std::nullopt))
            out.push_back(orderById(c, id));
        return out;
    });
    return {201, orders};
}

// Fills a demo database with offers, a partnership and one submitted order between the given shop
// and producer. It expects both companies, their stores and the shop's stocked products to exist.
// It does not look for rows from an earlier run, so it is meant to be called once per pair.
void seedB2bDemo(Conn &c, int64_t shopCompany, int64_t shopStore, int64_t producer, int64_t producerStore)
{
    const std::string now = nowIso();
    struct Pick {
        std::string name, barcode, unit;
        double sell, cost;
    };
    std::vector<Pick> picks;
    // Some goods the shop runs short of, and some it still has: both come from the producer with the same
    // barcodes, so that restock finds them and the receipt lands on the shop's own products.
    for (const char *cond : {"s.qty <= s.low_stock", "s.qty > s.low_stock"}) {
        // Takes up to 6 products that run short, then up to 4 that do not. If the first pass finds
        // none, the second may take 6.
        auto &st = c.query(std::string("SELECT p.name, p.barcode, p.unit, p.sell_price, s.avg_cost FROM products p "
                                       "JOIN stocks s ON s.product_id = p.id WHERE p.company_id = ? AND s.store_id = ? "
                                       "AND p.unit = 'DONA' AND length(p.barcode) = 13 AND ")
                               + cond + " ORDER BY p.id LIMIT ?",
                           shopCompany, shopStore, static_cast<int64_t>(picks.empty() ? 6 : 4));
        while (st.executeStep())
            picks.push_back({st.getColumn(0).getString(), st.getColumn(1).getString(), st.getColumn(2).getString(),
                             st.getColumn(3).getDouble(), st.getColumn(4).getDouble()});
        st.reset();
    }
    std::vector<int64_t> offers;
    for (size_t i = 0; i < picks.size(); ++i) {
        const Pick &p = picks[i];
        // Ten percent below the shop's average cost, rounded to whole hundreds and at least 100. A
        // cost of 4250 gives 3825 and then 3800; a cost of 30 would round to 0 and becomes 100.
        const double wholesale = std::max(100.0, std::round(p.cost * 0.9 / 100.0) * 100.0);
        c.exec("INSERT INTO products(company_id, name, barcode, unit, category, sell_price, updated_at, seq) "
               "VALUES (?, ?, ?, ?, 'Ulgurji', ?, ?, ?)",
               producer, p.name, p.barcode, p.unit, p.sell, now, DataStore::nextChange(c, producer));
        const int64_t product = c.lastId();
        // The first product starts with 400 in stock and each next one with 50 more. The
        // producer's cost is 70 percent of the wholesale price, so 3800 is stocked at 2660.
        c.exec("INSERT INTO stocks(company_id, store_id, product_id, qty, avg_cost, low_stock, updated_at, seq) "
               "VALUES (?, ?, ?, ?, ?, 50, ?, ?)",
               producer, producerStore, product, 400.0 + 50.0 * static_cast<double>(i),
               std::round(wholesale * 0.7), now, DataStore::nextChange(c, producer));
        // Minimum quantities alternate between 6 and 12, starting with 6; the order below relies
        // on this.
        c.exec("INSERT INTO b2b_offers(producer_id, product_id, wholesale_price, min_qty, region, is_active, "
               "created_at, updated_at) VALUES (?, ?, ?, ?, ?, 1, ?, ?)",
               producer, product, wholesale, i % 2 == 0 ? 6.0 : 12.0, std::string("Toshkent"), now, now);
        offers.push_back(c.lastId());
    }
    // The producer's own goods, one of them withdrawn for now.
    auto &own = c.query("SELECT id, sell_price FROM products WHERE company_id = ? AND category = 'Ishlab chiqarish' "
                        "ORDER BY id",
                        producer);
    std::vector<std::pair<int64_t, double>> goods;
    while (own.executeStep())
        goods.emplace_back(own.getColumn(0).getInt64(), own.getColumn(1).getDouble());
    own.reset();
    // The price is 80 percent of the selling price in whole hundreds: 9900 gives 7920 and then
    // 7900. The active flag is false only for the last product, so a single product would be the
    // withdrawn one.
    for (size_t i = 0; i < goods.size(); ++i)
        c.exec("INSERT INTO b2b_offers(producer_id, product_id, wholesale_price, min_qty, region, is_active, "
               "created_at, updated_at) VALUES (?, ?, ?, 10, ?, ?, ?, ?)",
               producer, goods[i].first, std::max(100.0, std::round(goods[i].second * 0.8 / 100.0) * 100.0),
               std::string("Toshkent viloyati"), i + 1 < goods.size(), now, now);
    // Inserted before createOrders runs, so that ensurePartnership finds this row and the demo's
    // credit terms stay in place.
    c.exec("INSERT INTO b2b_partners(producer_id, store_company_id, credit_limit, payment_days, created_at) "
           "VALUES (?, ?, 5000000, 14, ?)",
           producer, shopCompany, now);
    // One order already waits for the producer.
    if (offers.size() >= 2) {
        // There is no request here, so the caller is put together by hand. createOrders takes the
        // company and the user id from it.
        Caller owner;
        owner.companyId = shopCompany;
        owner.companyType = "STORE_NETWORK";
        owner.role = "OWNER";
        owner.userId =
            c.scalarInt("SELECT id FROM users WHERE company_id = ? AND role = 'OWNER' ORDER BY id", shopCompany)
                .value_or(0);
        // 12 and 24 are above the minimums of 6 and 12 that the first two offers were given, so
        // both lines pass the quantity check.
        const auto ids = createOrders(c, owner, shopStore, {{offers[0], 12}, {offers[1], 24}},
                                      "Haftalik buyurtma", producer);
        // Set directly and not through b2bOrderAction, so no credit check is made; the status and
        // its moment have to be written together here.
        c.exec("UPDATE b2b_orders SET status = 'SUBMITTED', submitted_at = ? WHERE id = ?", now, ids.front());
    }
}

} // namespace zs
