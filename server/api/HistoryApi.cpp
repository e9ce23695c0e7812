/*
 * Answers requests about a company's past: receipts, returns, expenses, shifts, stock movements
 * and the daily report, and carries out three writes, the return of goods, a direct expense and
 * the reopening of a shift. The lists share one path: filters are checked, storeScope settles
 * which stores the caller may see, and one condition serves both the count and the page of rows.
 * Shared SELECT texts are tied to their JSON builders by column position. Money is added up in
 * whole tiyin and returned quantities in whole thousandths, and both become decimals again only
 * when stored or sent. Text filters and ids are bound, never joined into the SQL.
 */
#include "api/Api.h"
#include "api/CustomerBook.h"
#include "store/SalesSummary.h"
#include "api/SyncOps.h"
#include "domain/TimeZone.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace zs {

namespace {

// The most that one entry of a return may ask for, which in thousandths is 1e10, far within
// int64_t.
constexpr double kMaxQty = 1e7;
constexpr int64_t kDayMs = 86400000LL;

// Stored amounts are doubles, so the nearest hundredth is taken instead of cutting: 0.29 * 100
// comes out as 28.999999999999996, which must give 29 and not 28.
int64_t tiyinOf(double v)
{
    return std::llround(v * 100.0);
}

// Quantities have three decimals, so 1.235 becomes 1235 and can be compared and subtracted
// exactly.
int64_t milliOf(double q)
{
    return std::llround(q * 1000.0);
}

// The way back from tiyin to a decimal for the answer, used on computed sums; single stored
// amounts go through money() instead.
Json moneyOf(int64_t tiyin)
{
    return static_cast<double>(tiyin) / 100.0;
}

// Sums the first column of every row in whole tiyin, so that a figure never carries binary rounding.
template <class... A>
int64_t sumTiyin(Conn &c, const std::string &sql, const A &...args)
{
    auto &st = c.query(sql, args...);
    // Each row is rounded before it is added, so 0.1 and 0.2 give 10 + 20 = 30. The SQL therefore
    // has to select plain amounts and not a SUM(), which would add the doubles first. NULL counts
    // as nothing.
    int64_t sum = 0;
    while (st.executeStep())
        sum += st.getColumn(0).isNull() ? 0 : tiyinOf(st.getColumn(0).getDouble());
    // Ends the read, so the statement does not stay open after its last row.
    st.reset();
    return sum;
}

// A company without a zone is passed on as an empty name, for which orDefault picks the zone. Days
// in reports and returns follow this zone, not UTC.
std::shared_ptr<const TimeZone> zoneOf(Conn &c, const Caller &caller)
{
    return TimeZone::orDefault(
        c.scalarText("SELECT timezone FROM companies WHERE id = ?", caller.companyId).value_or(""));
}

// A "yyyy-MM-dd" query value; 400 naming the key when it is not a date.
std::optional<std::string> dateParam(const Request &req, const char *name)
{
    // An absent and an empty value both mean no filter; the empty optional is bound as NULL, which
    // switches its condition off.
    const std::string text = req.param(name);
    if (text.empty())
        return std::nullopt;
    if (!isValidDate(text))
        throw fieldError(name, "Must be a date as YYYY-MM-DD.");
    return text;
}

// The store a read is limited to: the one asked for (of the caller's company and open to the caller),
// and for an employee limited to some stores, only those.
struct StoreScope {
    // Empty when the caller asked for no particular store.
    std::optional<int64_t> store;
    // The caller's user id when that user is limited to some stores, 0 when there is no limit.
    int64_t limitedTo = 0;
};

// A store that is asked for must pass both checks before any row is read, so a wrong id is refused
// rather than answered with an empty list.
StoreScope storeScope(Conn &c, const Request &req)
{
    StoreScope scope;
    scope.store = intParam(req, "store");
    if (scope.store) {
        requireOwnStore(c, req.caller, *scope.store);
        requireStoreAccess(req.caller, *scope.store);
    }
    // An empty list of stores on the caller means no limit, not access to none.
    scope.limitedTo = req.caller.stores.empty() ? 0 : req.caller.userId;
    return scope;
}

// The condition of a StoreScope on the column `col`; binds store, store, limitedTo, limitedTo.
std::string scopeSql(const char *col)
{
    // With no store asked for and limitedTo 0 both halves are true and every row passes, including
    // rows without a store. For a limited user, say 7, a NULL store is never IN the list, so such
    // rows drop out. Each caller binds the four values in this order, so a change to the
    // placeholders must be made at every call. The column name is pasted into the SQL and has to
    // be a literal.
    return std::string(" AND (? IS NULL OR ") + col + " = ?) AND (? = 0 OR " + col
           + " IN (SELECT store_id FROM user_stores WHERE user_id = ?))";
}

// Joins first and last name with a space, leaves out whichever is empty, and falls back to the
// username when both are.
std::string personName(Stmt &st, int first, int last, int username)
{
    // The username is NULL when the outer join found no user; the name is then empty.
    if (st.getColumn(username).isNull())
        return {};
    std::string name = st.getColumn(first).getString();
    const std::string l = st.getColumn(last).getString();
    if (!l.empty())
        name += (name.empty() ? "" : " ") + l;
    return name.empty() ? st.getColumn(username).getString() : name;
}

// Keeps a missing reference as null in the answer, where reading the column as a number would turn
// it into id 0.
Json idOrNull(const Column &col)
{
    return col.isNull() ? Json(nullptr) : Json(col.getInt64());
}

// receiptJson reads these columns by number, so new ones belong at the end. The outer joins keep
// receipts whose cashier or customer is missing. Conditions appended to this text use the alias r.
const char *const kReceiptSelect =
    "SELECT r.id, r.number, r.local_number, r.store_id, r.sold_at, r.user_id, u.first_name, u.last_name, u.username, "
    "r.customer_id, cu.name, r.total, r.total_cost, r.discount, r.discount_note, r.day "
    "FROM receipts r LEFT JOIN users u ON u.id = r.user_id LEFT JOIN customers cu ON cu.id = r.customer_id ";

// Reads the receipt from the row on which st stands, then runs further queries for its lines,
// payments and returns. The caller must not step or reset st before this returns, and a list pays
// for those queries once per receipt.
Json receiptJson(Conn &c, Stmt &st)
{
    Json r;
    const int64_t id = st.getColumn(0).getInt64();
    r["id"] = id;
    r["number"] = st.getColumn(1).getString();
    r["local_number"] = st.getColumn(2).getString();
    r["store"] = idOrNull(st.getColumn(3));
    r["sold_at"] = st.getColumn(4).getString();
    r["day"] = st.getColumn(15).getString();
    r["cashier"] = idOrNull(st.getColumn(5));
    r["cashier_name"] = personName(st, 6, 7, 8);
    r["customer"] = idOrNull(st.getColumn(9));
    r["customer_name"] = st.getColumn(10).isNull() ? std::string() : st.getColumn(10).getString();
    r["total"] = money(st.getColumn(11).getDouble());
    r["total_cost"] = money(st.getColumn(12).getDouble());
    r["discount"] = money(st.getColumn(13).getDouble());
    r["discount_note"] = st.getColumn(14).getString();

    Json lines = Json::array();
    auto &ls = c.query("SELECT l.id, l.product_id, l.name_snapshot, l.unit, l.qty, l.unit_price, l.discount, "
                       "l.unit_cost, l.line_total, (SELECT SUM(rl.qty) FROM return_lines rl WHERE rl.receipt_line_id "
                       "= l.id) FROM receipt_lines l WHERE l.receipt_id = ? ORDER BY l.id",
                       id);
    while (ls.executeStep()) {
        Json l;
        l["id"] = ls.getColumn(0).getInt64();
        l["product"] = ls.getColumn(1).getInt64();
        l["name_snapshot"] = ls.getColumn(2).getString();
        l["unit"] = ls.getColumn(3).getString();
        l["qty"] = quantity(ls.getColumn(4).getDouble());
        l["unit_price"] = money(ls.getColumn(5).getDouble());
        l["discount"] = money(ls.getColumn(6).getDouble());
        l["unit_cost"] = money(ls.getColumn(7).getDouble());
        l["line_total"] = money(ls.getColumn(8).getDouble());
        // The sum over no return lines is NULL, which means that nothing has come back yet.
        l["returned_qty"] = quantity(ls.getColumn(9).isNull() ? 0.0 : ls.getColumn(9).getDouble());
        lines.push_back(std::move(l));
    }
    ls.reset();
    r["lines"] = std::move(lines);

    Json payments = Json::array();
    auto &ps = c.query("SELECT method, amount FROM receipt_payments WHERE receipt_id = ? ORDER BY id", id);
    while (ps.executeStep())
        payments.push_back(Json{{"method", ps.getColumn(0).getString()}, {"amount", money(ps.getColumn(1).getDouble())}});
    ps.reset();
    r["payments"] = std::move(payments);
    // Added up from the returns on each read, so it follows every new return without a stored
    // total to keep in step.
    r["returned_total"] = moneyOf(sumTiyin(c, "SELECT total FROM returns WHERE receipt_id = ?", id));
    return r;
}

// Column 1 is the return's own number and column 5 that of its receipt. returnJson relies on these
// positions, with the day last at 15.
const char *const kReturnSelect =
    "SELECT x.id, x.number, x.returned_at, x.store_id, x.receipt_id, r.number, x.total, x.total_cost, x.cash_refund, "
    "x.qarz_reversed, x.balans_reversed, x.note, u.first_name, u.last_name, u.username, x.day "
    "FROM returns x JOIN receipts r ON r.id = x.receipt_id LEFT JOIN users u ON u.id = x.user_id ";

Json returnJson(Conn &c, Stmt &st)
{
    Json x;
    const int64_t id = st.getColumn(0).getInt64();
    x["id"] = id;
    x["number"] = st.getColumn(1).getString();
    x["returned_at"] = st.getColumn(2).getString();
    x["day"] = st.getColumn(15).getString();
    x["store"] = idOrNull(st.getColumn(3));
    x["receipt"] = st.getColumn(4).getInt64();
    x["receipt_number"] = st.getColumn(5).getString();
    x["total"] = money(st.getColumn(6).getDouble());
    x["total_cost"] = money(st.getColumn(7).getDouble());
    x["cash_refund"] = money(st.getColumn(8).getDouble());
    x["qarz_reversed"] = money(st.getColumn(9).getDouble());
    x["balans_reversed"] = money(st.getColumn(10).getDouble());
    x["note"] = st.getColumn(11).getString();
    x["user_name"] = personName(st, 12, 13, 14);
    Json lines = Json::array();
    auto &ls = c.query("SELECT receipt_line_id, product_id, name_snapshot, qty, unit_price, amount FROM return_lines "
                       "WHERE return_id = ? ORDER BY id",
                       id);
    while (ls.executeStep()) {
        Json l;
        l["receipt_line_id"] = ls.getColumn(0).getInt64();
        l["product"] = ls.getColumn(1).getInt64();
        l["name_snapshot"] = ls.getColumn(2).getString();
        l["qty"] = quantity(ls.getColumn(3).getDouble());
        l["unit_price"] = money(ls.getColumn(4).getDouble());
        l["amount"] = money(ls.getColumn(5).getDouble());
        lines.push_back(std::move(l));
    }
    ls.reset();
    x["lines"] = std::move(lines);
    return x;
}

// Does not check the company, so it is only for an id the caller already knows to be its own;
// returnCreate passes the one it has just inserted.
Json returnById(Conn &c, int64_t id)
{
    auto &st = c.query(std::string(kReturnSelect) + "WHERE x.id = ?", id);
    if (!st.executeStep())
        throw notFound();
    // The JSON has to be finished before the reset, because returnJson still reads the current
    // row.
    Json x = returnJson(c, st);
    st.reset();
    return x;
}

// Column order is shared with expenseJson, which takes the user's names from columns 6 to 8.
const char *const kExpenseSelect = "SELECT e.id, e.store_id, e.title, e.amount, e.spent_at, e.day, u.first_name, "
                                   "u.last_name, u.username FROM expenses e LEFT JOIN users u ON u.id = e.user_id ";

// Needs no connection, since an expense has no child rows to fetch.
Json expenseJson(Stmt &st)
{
    Json e;
    e["id"] = st.getColumn(0).getInt64();
    e["store"] = idOrNull(st.getColumn(1));
    e["title"] = st.getColumn(2).getString();
    e["amount"] = money(st.getColumn(3).getDouble());
    e["spent_at"] = st.getColumn(4).getString();
    e["day"] = st.getColumn(5).getString();
    e["user_name"] = personName(st, 6, 7, 8);
    return e;
}

// The joined user is the one who closed the day, not the one who reopened it.
const char *const kShiftSelect =
    "SELECT s.id, s.store_id, s.date, s.expected_cash, s.counted_cash, s.diff, s.note, s.closed_by, s.closed_at, "
    "s.reopened_at, u.first_name, u.last_name, u.username FROM shifts s LEFT JOIN users u ON u.id = s.closed_by ";

// A closed day's later counts, which stand beside the one it keeps (the counts before a reopening are not later).
Json laterCloses(Conn &c, int64_t shiftId)
{
    // Only rows that come after the latest kept count are listed. With ids 1 kept, 2 not, 3 kept
    // and 4 not, the list holds just 4. When no row is marked kept, COALESCE gives 0 and all the
    // others are listed.
    Json list = Json::array();
    auto &st = c.query("SELECT x.counted_cash, x.expected_cash, x.note, x.closed_by, x.closed_at, u.first_name, "
                       "u.last_name, u.username FROM shift_closes x LEFT JOIN users u ON u.id = x.closed_by "
                       "WHERE x.shift_id = ? AND x.kept = 0 AND x.id > COALESCE((SELECT MAX(k.id) FROM shift_closes k "
                       "WHERE k.shift_id = ? AND k.kept = 1), 0) ORDER BY x.id",
                       shiftId, shiftId);
    while (st.executeStep()) {
        Json x;
        x["counted_cash"] = money(st.getColumn(0).getDouble());
        x["expected_cash"] = money(st.getColumn(1).getDouble());
        x["note"] = st.getColumn(2).getString();
        x["closed_by"] = idOrNull(st.getColumn(3));
        x["closed_by_name"] = personName(st, 5, 6, 7);
        x["closed_at"] = st.getColumn(4).getString();
        list.push_back(std::move(x));
    }
    st.reset();
    return list;
}

// Like receiptJson, this runs another query while st stands on its row, so the caller resets st
// only afterwards.
Json shiftJson(Conn &c, Stmt &st)
{
    Json s;
    s["id"] = st.getColumn(0).getInt64();
    s["store"] = idOrNull(st.getColumn(1));
    s["date"] = st.getColumn(2).getString();
    s["expected_cash"] = money(st.getColumn(3).getDouble());
    s["counted_cash"] = money(st.getColumn(4).getDouble());
    s["diff"] = money(st.getColumn(5).getDouble());
    s["note"] = st.getColumn(6).getString();
    s["closed_by"] = idOrNull(st.getColumn(7));
    s["closed_by_name"] = personName(st, 10, 11, 12);
    s["closed_at"] = st.getColumn(8).getString();
    // The member is left out, not sent as null, when the day has not been reopened.
    if (!st.getColumn(9).isNull())
        s["reopened_at"] = st.getColumn(9).getString();
    s["later_closes"] = laterCloses(c, s["id"].get<int64_t>());
    return s;
}

// An operation's refusal as an answer of a direct request: the text names its field first.
HttpError opRefusal(const OpError &e)
{
    const std::string text = e.what();
    // Tested before the colon is looked for, so a permission refusal that contains ": " does not
    // turn into a field error.
    if (text.rfind("permission denied", 0) == 0)
        return forbidden();
    const auto colon = text.find(": ");
    // A text such as "title: too long" becomes an error on the field title with the message "too
    // long"; without the separator the whole text is sent as a general 400.
    if (colon == std::string::npos)
        return detailError(400, text);
    return fieldError(text.substr(0, colon), text.substr(colon + 2));
}

// Writes a customer's new debt and balance; the debt's start is kept while it stays open.
struct SoldLine {
    // The id of the receipt line, which is what a request names; product says which stock the
    // goods go back to.
    int64_t id = 0;
    int64_t product = 0;
    std::string name;
    // Quantity sold, in thousandths.
    int64_t soldMilli = 0;
    // Price and cost stay as stored, because they are copied unchanged to the return line; only
    // the cost computed from them is rounded to tiyin.
    double unitPrice = 0;
    double unitCost = 0;
    // The line's total in tiyin, which serves as its weight when the receipt total is shared out.
    int64_t lineTotal = 0;
    // Thousandths brought back by earlier returns; soldMilli less this is the most that can still
    // come back.
    int64_t returnedMilli = 0;
    int64_t refunded = 0; // tiyin refunded by earlier returns
    int64_t net = 0;      // tiyin the customer paid for the line: its share of the receipt total
};

// Writes thousandths for a refusal message, with at least one decimal: 1250 becomes "1.25" and
// 2000 becomes "2.0".
std::string qtyText(int64_t milli)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", static_cast<double>(milli) / 1000.0);
    std::string s = buf;
    // Needs no test for an empty text, since the point written by the format stops it.
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.')
        s += '0';
    return s;
}

} // namespace

// Filters are read before the database is opened for reading, so a bad date or number is refused
// at once. The count and the page bind the same values in the same order, and a new condition has
// to be added to both calls.
Reply receiptsList(DataStore &db, Request &req)
{
    const Page page = readPage(req);
    const auto date = dateParam(req, "date");
    const auto customer = intParam(req, "customer");
    const std::string number = req.param("number");
    if (number.size() > 64)
        throw fieldError("number", "Too long.");
    // One search text is compared with both the receipt's number and its local number, hence the
    // three bindings of the same value.
    const std::optional<std::string> numberFilter = number.empty() ? std::nullopt : std::optional(number);
    const Json answer = db.read([&](Conn &c) {
        const StoreScope scope = storeScope(c, req);
        const std::string where = "WHERE r.company_id = ?" + scopeSql("r.store_id")
                                  + " AND (? IS NULL OR r.day = ?) AND (? IS NULL OR r.customer_id = ?)"
                                    " AND (? IS NULL OR r.number = ? OR r.local_number = ?)";
        const int64_t total = c.scalarInt("SELECT COUNT(*) FROM receipts r " + where, req.caller.companyId,
                                          scope.store, scope.store, scope.limitedTo, scope.limitedTo, date, date,
                                          customer, customer, numberFilter, numberFilter, numberFilter)
                                  .value_or(0);
        Json results = Json::array();
        // The id breaks ties between receipts sold at the same moment, so the order is fixed and a
        // receipt does not change pages between two requests.
        auto &st = c.query(kReceiptSelect + where + " ORDER BY r.sold_at DESC, r.id DESC LIMIT ? OFFSET ?",
                           req.caller.companyId, scope.store, scope.store, scope.limitedTo, scope.limitedTo, date,
                           date, customer, customer, numberFilter, numberFilter, numberFilter, page.size,
                           page.offset());
        while (st.executeStep())
            results.push_back(receiptJson(c, st));
        st.reset();
        return pagedAnswer(req, page, total, std::move(results));
    });
    return {200, answer};
}

// The company is part of the condition, so another company's receipt looks the same as one that
// does not exist.
Reply receiptDetail(DataStore &db, Request &req)
{
    const int64_t id = req.pathId();
    const Json answer = db.read([&](Conn &c) {
        auto &st = c.query(std::string(kReceiptSelect) + "WHERE r.id = ? AND r.company_id = ?", id,
                           req.caller.companyId);
        if (!st.executeStep())
            throw notFound();
        // A receipt that belongs to no store has nothing to check access against and is shown to
        // any caller of the company who reaches this point.
        if (!st.getColumn(3).isNull())
            requireStoreAccess(req.caller, st.getColumn(3).getInt64());
        Json r = receiptJson(c, st);
        st.reset();
        return r;
    });
    return {200, answer};
}

// Takes back goods from one receipt. Inside writeFor it loads what was sold, works out what was
// really paid for each line, and limits the request to what is still out. It then splits the
// refund between debt, prepaid balance and cash, and records the return, stock, ledger and cash
// move. The refusals about receipt, store access and lines come before the first change, so the
// customer's money is not touched for a request they turn down.
Reply returnCreate(DataStore &db, Request &req)
{
    requireRole(req.caller, {"OWNER", "MANAGER", "KASSIR"});
    const Json &body = requireObject(req.body);
    const auto receiptId = intField(body, "receipt");
    if (!receiptId)
        throw fieldError("receipt", "This field is required.");
    const std::string note = textField(body, "note", false, 500);
    const auto linesIt = body.find("lines");
    if (linesIt == body.end() || !linesIt->is_array() || linesIt->empty())
        throw fieldError("lines", "Choose at least one line to return.");
    if (linesIt->size() > 2000)
        throw fieldError("lines", "Too many lines.");
    // The quantities asked for, by receipt line, in thousandths; a line named twice counts once with both.
    std::map<int64_t, int64_t> asked;
    // Keeps the order in which lines were first named, because the map sorts by id; the return's
    // lines are processed and stored in this order.
    std::vector<int64_t> order;
    for (const Json &l : *linesIt) {
        if (!l.is_object())
            throw fieldError("lines", "Each line must be an object.");
        const auto lineId = l.find("receipt_line_id");
        if (lineId == l.end() || !lineId->is_number_integer())
            throw fieldError("lines", "receipt_line_id must be an integer id.");
        const auto qtyIt = l.find("qty");
        const auto qty = qtyIt == l.end() ? std::nullopt : readNumber(*qtyIt);
        if (!qty || *qty > kMaxQty)
            throw fieldError("lines", "qty must be a quantity.");
        const int64_t milli = milliOf(*qty);
        // Tested after rounding, so 0.0004, which comes to 0 thousandths, is refused just like a
        // plain zero.
        if (milli <= 0)
            throw fieldError("lines", "qty must be greater than zero.");
        const int64_t id = lineId->get<int64_t>();
        if (!asked.count(id))
            order.push_back(id);
        // Adding instead of assigning makes two entries of 1.5 for one line count as 3000, which
        // is then held against what is left of that line.
        asked[id] += milli;
    }

    const Json answer = db.writeFor(req.caller.companyId, [&](Conn &c) {
        auto &rs = c.query("SELECT store_id, customer_id, total, number FROM receipts WHERE id = ? AND company_id = ?",
                           *receiptId, req.caller.companyId);
        if (!rs.executeStep())
            throw notFound();
        const std::optional<int64_t> store =
            rs.getColumn(0).isNull() ? std::nullopt : std::optional(rs.getColumn(0).getInt64());
        const std::optional<int64_t> customer =
            rs.getColumn(1).isNull() ? std::nullopt : std::optional(rs.getColumn(1).getInt64());
        // What the customer owed for the whole receipt, in tiyin; the shares below add up to this
        // and not to the sum of the line totals.
        const int64_t receiptTotal = tiyinOf(rs.getColumn(2).getDouble());
        const std::string receiptNumber = rs.getColumn(3).getString();
        // Everything needed has been copied out by now, since the columns cannot be read after the
        // reset.
        rs.reset();
        if (store)
            requireStoreAccess(req.caller, *store);

        // Filled completely before the steps that take pointers into it; growing it later would
        // leave those pointers dangling.
        std::vector<SoldLine> sold;
        auto &ls = c.query("SELECT id, product_id, name_snapshot, qty, unit_price, unit_cost, line_total FROM "
                           "receipt_lines WHERE receipt_id = ? ORDER BY id",
                           *receiptId);
        while (ls.executeStep()) {
            SoldLine s;
            s.id = ls.getColumn(0).getInt64();
            s.product = ls.getColumn(1).getInt64();
            s.name = ls.getColumn(2).getString();
            s.soldMilli = milliOf(ls.getColumn(3).getDouble());
            s.unitPrice = ls.getColumn(4).getDouble();
            s.unitCost = ls.getColumn(5).getDouble();
            s.lineTotal = tiyinOf(ls.getColumn(6).getDouble());
            sold.push_back(std::move(s));
        }
        ls.reset();
        // What the customer paid for each line: the receipt total shared out by the line totals (they hold
        // the line discounts; the cart discount comes off in proportion), rounded so the shares add up.
        __int128 sumLines = 0;
        // A negative line total weighs nothing, so it cannot reduce the shares of the other lines.
        for (const SoldLine &s : sold)
            sumLines += std::max<int64_t>(0, s.lineTotal);
        // Two tiyin amounts are multiplied below, and 1e10 times 1e10 is already beyond 64 bits,
        // hence the 128-bit sum.
        __int128 cumulative = 0;
        int64_t given = 0;
        for (SoldLine &s : sold) {
            cumulative += std::max<int64_t>(0, s.lineTotal);
            // Rounds the running total, not each share. Three lines of 100 tiyin on a receipt of
            // 200 give 67, 133 and 200, so the shares are 67, 66 and 67 and add up to 200;
            // rounding each line by itself would give 201. If no line has a positive total, every
            // share is 0.
            const int64_t upTo =
                sumLines > 0 ? static_cast<int64_t>((cumulative * receiptTotal + sumLines / 2) / sumLines) : 0;
            s.net = upTo - given;
            given = upTo;
            // Earlier returns are added up from their own lines, so each return sees what all the
            // previous ones took.
            auto &prior = c.query("SELECT qty, amount FROM return_lines WHERE receipt_line_id = ?", s.id);
            while (prior.executeStep()) {
                s.returnedMilli += milliOf(prior.getColumn(0).getDouble());
                s.refunded += tiyinOf(prior.getColumn(1).getDouble());
            }
            prior.reset();
        }

        // One accepted line of this return: the pointer leads into sold, milli is in thousandths,
        // and amount and cost are in tiyin.
        struct Back {
            const SoldLine *line;
            int64_t milli;
            int64_t amount;
            int64_t cost;
        };
        std::vector<Back> back;
        int64_t refund = 0, cost = 0;
        for (const int64_t id : order) {
            // The search covers only this receipt's lines, so an id from another receipt is
            // refused here.
            const auto it = std::find_if(sold.begin(), sold.end(), [id](const SoldLine &s) { return s.id == id; });
            if (it == sold.end())
                throw fieldError("lines", "Line " + std::to_string(id) + " is not on this receipt.");
            const int64_t milli = asked[id];
            // Thousandths are whole numbers, so the comparison below is exact, and returning
            // precisely the rest of a line is recognised as such.
            const int64_t left = it->soldMilli - it->returnedMilli;
            if (milli > left)
                throw fieldError("lines", "\"" + it->name + "\": only " + qtyText(std::max<int64_t>(0, left))
                                              + " of " + qtyText(it->soldMilli) + " can still be returned.");
            // What has not been refunded yet of the line's paid share. With 100 tiyin paid for 3
            // pieces returned singly, the first two refund 33 each, and the third takes the open
            // 34.
            const int64_t open = it->net - it->refunded;
            // The last part of a line takes what is left of it, so a line returned in parts refunds its
            // price exactly once.
            int64_t amount = milli == left ? open
                                           : static_cast<int64_t>((static_cast<__int128>(it->net) * milli
                                                                   + it->soldMilli / 2)
                                                                  / std::max<int64_t>(1, it->soldMilli));
            // Rounded parts can run ahead of the line's share: 12 tiyin over 8 pieces rounds to 2
            // a piece, so six pieces use up everything and the seventh must get 0.
            amount = std::clamp<int64_t>(amount, 0, std::max<int64_t>(0, open));
            // Rounded for each line, so the total cost of the return is exactly the sum of its
            // lines. Half a unit bought at 1200 costs 600, or 60000 tiyin.
            const int64_t lineCost = tiyinOf(static_cast<double>(milli) / 1000.0 * it->unitCost);
            back.push_back(Back{&*it, milli, amount, lineCost});
            refund += amount;
            cost += lineCost;
        }

        // The refund undoes the sale's own payments: first what went on the debt (never below a debt of
        // zero), then what came from the prepaid balance, and the rest in cash from the drawer.
        int64_t qarzReversed = 0, balansReversed = 0;
        // Without a customer there is no debt or balance to correct, and the whole refund is paid
        // in cash.
        if (customer) {
            const int64_t qarzPaid =
                sumTiyin(c, "SELECT amount FROM receipt_payments WHERE receipt_id = ? AND method = 'QARZ'", *receiptId);
            const int64_t balansPaid = sumTiyin(
                c, "SELECT amount FROM receipt_payments WHERE receipt_id = ? AND method = 'BALANS'", *receiptId);
            // What earlier returns have already reversed is taken off below, so the part of the
            // sale put on debt or paid from the balance is undone only once.
            const int64_t qarzBefore = sumTiyin(c, "SELECT qarz_reversed FROM returns WHERE receipt_id = ?", *receiptId);
            const int64_t balansBefore =
                sumTiyin(c, "SELECT balans_reversed FROM returns WHERE receipt_id = ?", *receiptId);
            // Read inside the same write as the update below, which sets absolute figures computed
            // from these.
            const CustomerMoney held = customerMoney(c, *customer);
            const int64_t debt = held.debt.tiyin();
            const int64_t balance = held.balance.tiyin();
            // For a refund of 100000 on a sale with 60000 on debt and 30000 from the balance, by a
            // customer who now owes 40000, the debt drops by 40000, the balance regains 30000 and
            // 30000 is paid out in cash.
            qarzReversed = std::min({refund, std::max<int64_t>(0, qarzPaid - qarzBefore), std::max<int64_t>(0, debt)});
            balansReversed = std::min(refund - qarzReversed, std::max<int64_t>(0, balansPaid - balansBefore));
            // When neither figure changes, the customer's record is left alone.
            if (qarzReversed > 0 || balansReversed > 0)
                // A return only lowers the debt, so the debt's start stays as it is.
                setCustomerMoney(c, req.caller, *customer,
                                 {Money::tiyin(debt - qarzReversed), Money::tiyin(balance + balansReversed)}, nowIso());
        }
        // Cannot be negative, since each part was limited to what remained of the refund. Other
        // payment methods are not looked at, so a sale paid by card is also refunded in cash.
        const int64_t cashRefund = refund - qarzReversed - balansReversed;

        // A single clock reading serves every row written below, so the return, its stock
        // movements and its cash move all carry the same moment.
        const int64_t now = nowMs();
        const std::string at = isoFromMs(now);
        // The company's calendar day, which can differ from the date in the UTC moment: at 20:00
        // UTC a zone five hours ahead is already in the next day.
        const std::string day = zoneOf(c, req.caller)->day(now);
        // Raising the counter and reading it in one statement keeps return numbers unique within
        // the company. The result is dereferenced directly, which relies on the company's row
        // existing.
        const int64_t seq = *c.scalarInt("UPDATE companies SET return_seq = return_seq + 1 WHERE id = ? "
                                         "RETURNING return_seq",
                                         req.caller.companyId);
        const std::string number = std::to_string(seq);
        c.exec("INSERT INTO returns(company_id, store_id, receipt_id, number, returned_at, day, total, total_cost, "
               "cash_refund, qarz_reversed, balans_reversed, note, user_id, created_at) "
               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
               req.caller.companyId, store, *receiptId, number, at, day, static_cast<double>(refund) / 100.0,
               static_cast<double>(cost) / 100.0, static_cast<double>(cashRefund) / 100.0,
               static_cast<double>(qarzReversed) / 100.0, static_cast<double>(balansReversed) / 100.0, note,
               req.caller.userId, at);
        // Taken at once, because the inserts that follow would replace the last id.
        const int64_t returnId = c.lastId();

        for (const Back &b : back) {
            const double qty = static_cast<double>(b.milli) / 1000.0;
            c.exec("INSERT INTO return_lines(return_id, receipt_line_id, product_id, name_snapshot, qty, unit_price, "
                   "unit_cost, amount) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                   returnId, b.line->id, b.line->product, b.line->name, qty, b.line->unitPrice, b.line->unitCost,
                   static_cast<double>(b.amount) / 100.0);
            // A receipt without a store still gets its return lines, but there is no stock to
            // raise and no movement to record.
            if (!store)
                continue;
            // The goods come back at the cost they left with.
            auto &ss = c.query("SELECT id, qty, avg_cost FROM stocks WHERE store_id = ? AND product_id = ?", *store,
                               b.line->product);
            // Stays empty when the store has no stock row for the product, which decides between
            // the update and the insert below.
            std::optional<int64_t> stockId;
            double oldQty = 0, oldAvg = 0;
            if (ss.executeStep()) {
                stockId = ss.getColumn(0).getInt64();
                oldQty = ss.getColumn(1).getDouble();
                oldAvg = ss.getColumn(2).getDouble();
            }
            ss.reset();
            // Stock below zero has no goods whose cost could be averaged, so it weighs 0 here; a
            // negative weight would distort the mean.
            const double base = std::max(0.0, oldQty);
            // Weighted mean of the goods on hand and those coming back: 10 pieces at 500 and 2 at
            // 800 give 6600 / 12 = 550. With nothing on hand, the result is simply the cost of the
            // returned goods.
            const double avg = base + qty > 0 ? (base * oldAvg + qty * b.line->unitCost) / (base + qty) : oldAvg;
            const double newAvg = std::round(avg * 10000.0) / 10000.0;
            // Starts from the real quantity and not from base, so a shortage is reduced and not
            // forgotten: -3 plus 2 returned gives -1.
            const double newQty = round3(oldQty + qty);
            // Both branches store a new change number along with the quantity, so any other code
            // that writes stock here has to do the same.
            if (stockId)
                c.exec("UPDATE stocks SET qty = ?, avg_cost = ?, updated_at = ?, seq = ? WHERE id = ?", newQty, newAvg,
                       at, DataStore::nextChange(c, req.caller.companyId), *stockId);
            else
                c.exec("INSERT INTO stocks(company_id, store_id, product_id, qty, avg_cost, updated_at, seq) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?)",
                       req.caller.companyId, *store, b.line->product, newQty, newAvg, at,
                       DataStore::nextChange(c, req.caller.companyId));
            // The movement has a positive quantity and names the receipt both in its note and by
            // id.
            c.exec("INSERT INTO stock_movements(company_id, store_id, product_id, type, qty_delta, unit_cost, note, "
                   "user_id, receipt_id, created_at) VALUES (?, ?, ?, 'QAYTARISH', ?, ?, ?, ?, ?, ?)",
                   req.caller.companyId, *store, b.line->product, qty, b.line->unitCost, "#" + receiptNumber,
                   req.caller.userId, *receiptId, at);
        }
        // Receives only the id, so it is called once the return and all its lines have been
        // stored.
        SalesSummary::addReturn(c, returnId);
        // Dereferences customer without a test: it is called only for a reversed amount above
        // zero, and such an amount arises only when the receipt has a customer.
        const auto ledger = [&](const char *type, int64_t amount) {
            customerLedger(c, req.caller, *customer, type, Money::tiyin(amount), *receiptId, receiptNumber, note, store,
                           at);
        };
        if (qarzReversed > 0)
            ledger("QAYTARISH_QARZ", qarzReversed);
        if (balansReversed > 0)
            ledger("QAYTARISH_BALANS", balansReversed);
        // Stored as a negative amount, because money leaves the drawer and the daily report simply
        // adds up the moves. It counts towards the day of the return, not the day of the sale.
        if (cashRefund > 0)
            c.exec("INSERT INTO cash_moves(company_id, store_id, day, kind, amount, ref_id, created_at) "
                   "VALUES (?, ?, ?, 'REFUND', ?, ?, ?)",
                   req.caller.companyId, store, day, -static_cast<double>(cashRefund) / 100.0, returnId, at);
        // The answer is read back from the stored rows, so it has the same form as an entry of the
        // returns list.
        return returnById(c, returnId);
    });
    return {201, answer};
}

// Lists returns by their own day, not that of the sale, optionally for a single receipt. An
// unknown receipt id is not an error; it matches nothing and gives an empty page.
Reply returnsList(DataStore &db, Request &req)
{
    const Page page = readPage(req);
    const auto date = dateParam(req, "date");
    const auto receipt = intParam(req, "receipt");
    const Json answer = db.read([&](Conn &c) {
        const StoreScope scope = storeScope(c, req);
        const std::string where = "WHERE x.company_id = ?" + scopeSql("x.store_id")
                                  + " AND (? IS NULL OR x.day = ?) AND (? IS NULL OR x.receipt_id = ?)";
        const int64_t total =
            c.scalarInt("SELECT COUNT(*) FROM returns x " + where, req.caller.companyId, scope.store, scope.store,
                        scope.limitedTo, scope.limitedTo, date, date, receipt, receipt)
                .value_or(0);
        Json results = Json::array();
        // Newest first, with the id deciding between equal moments, and the same values as the
        // count with the page limits added at the end.
        auto &st = c.query(kReturnSelect + where + " ORDER BY x.returned_at DESC, x.id DESC LIMIT ? OFFSET ?",
                           req.caller.companyId, scope.store, scope.store, scope.limitedTo, scope.limitedTo, date,
                           date, receipt, receipt, page.size, page.offset());
        while (st.executeStep())
            results.push_back(returnJson(c, st));
        st.reset();
        return pagedAnswer(req, page, total, std::move(results));
    });
    return {200, answer};
}

// The date filter compares the stored day column, so no time zone is applied when reading.
Reply expensesList(DataStore &db, Request &req)
{
    const Page page = readPage(req);
    const auto date = dateParam(req, "date");
    const Json answer = db.read([&](Conn &c) {
        const StoreScope scope = storeScope(c, req);
        const std::string where =
            "WHERE e.company_id = ?" + scopeSql("e.store_id") + " AND (? IS NULL OR e.day = ?)";
        const int64_t total = c.scalarInt("SELECT COUNT(*) FROM expenses e " + where, req.caller.companyId,
                                          scope.store, scope.store, scope.limitedTo, scope.limitedTo, date, date)
                                  .value_or(0);
        Json results = Json::array();
        auto &st = c.query(kExpenseSelect + where + " ORDER BY e.spent_at DESC, e.id DESC LIMIT ? OFFSET ?",
                           req.caller.companyId, scope.store, scope.store, scope.limitedTo, scope.limitedTo, date,
                           date, page.size, page.offset());
        while (st.executeStep())
            results.push_back(expenseJson(st));
        st.reset();
        return pagedAnswer(req, page, total, std::move(results));
    });
    return {200, answer};
}

// Runs the "expense.create" operation for a direct request, so the rules for an expense stay in
// that operation; only the default time, the store check and the form of the answer are added
// here.
Reply expenseCreate(DataStore &db, Request &req)
{
    // A copy, because the time may have to be filled in and the request's own body stays as it was
    // sent.
    Json payload = requireObject(req.body);
    // Written now unless the caller says when it was spent.
    if (!payload.contains("spent_at") || payload["spent_at"].is_null())
        payload["spent_at"] = nowIso();
    // The store is settled before the operation runs. A caller limited to some stores has to name
    // one, while a caller without such a limit may leave it out.
    const Json answer = db.writeFor(req.caller.companyId, [&](Conn &c) {
        // A store of another company is not found, as everywhere else.
        if (const auto it = payload.find("store_id"); it != payload.end() && it->is_number_integer())
            requireOwnStore(c, req.caller, it->get<int64_t>());
        else if (!req.caller.stores.empty())
            throw fieldError("store_id", "Choose the store whose cash pays.");
        Json result;
        try {
            result = applyOperation(c, req.caller, "expense.create", payload);
        } catch (const OpError &e) {
            throw opRefusal(e);
        }
        // Read back by the id the operation reports, so the answer shows the expense as stored and
        // in the same form as in the list.
        auto &st = c.query(std::string(kExpenseSelect) + "WHERE e.id = ?", result["expense_id"].get<int64_t>());
        st.executeStep();
        Json e = expenseJson(st);
        st.reset();
        // Passed on only when the operation reports it; otherwise the member is absent.
        if (result.contains("corrected"))
            e["corrected"] = result["corrected"];
        return e;
    });
    return {201, answer};
}

// Sorted by the shift's date and not by its closing moment, so a day closed late still stands in
// its calendar place.
Reply shiftsList(DataStore &db, Request &req)
{
    const Page page = readPage(req);
    const Json answer = db.read([&](Conn &c) {
        const StoreScope scope = storeScope(c, req);
        const std::string where = "WHERE s.company_id = ?" + scopeSql("s.store_id");
        const int64_t total = c.scalarInt("SELECT COUNT(*) FROM shifts s " + where, req.caller.companyId,
                                          scope.store, scope.store, scope.limitedTo, scope.limitedTo)
                                  .value_or(0);
        Json results = Json::array();
        auto &st = c.query(kShiftSelect + where + " ORDER BY s.date DESC, s.id DESC LIMIT ? OFFSET ?",
                           req.caller.companyId, scope.store, scope.store, scope.limitedTo, scope.limitedTo,
                           page.size, page.offset());
        while (st.executeStep())
            results.push_back(shiftJson(c, st));
        st.reset();
        return pagedAnswer(req, page, total, std::move(results));
    });
    return {200, answer};
}

// Marks a closed day as open again without changing its counted figures. Only owners and managers
// may do so.
Reply shiftReopen(DataStore &db, Request &req)
{
    requireRole(req.caller, {"OWNER", "MANAGER"});
    const int64_t id = req.pathId();
    const Json answer = db.writeFor(req.caller.companyId, [&](Conn &c) {
        // The company is checked first, so a shift of another company is reported as not found
        // before its store is looked at.
        if (!c.scalarInt("SELECT 1 FROM shifts WHERE id = ? AND company_id = ?", id, req.caller.companyId))
            throw notFound();
        if (const auto storeId = c.scalarInt("SELECT store_id FROM shifts WHERE id = ?", id))
            requireStoreAccess(req.caller, *storeId);
        // Reopening again keeps the first moment: the day stays open until it is closed once more.
        c.exec("UPDATE shifts SET reopened_at = COALESCE(reopened_at, ?) WHERE id = ?", nowIso(), id);
        // Read after the update, so the answer already carries reopened_at, be it the new moment
        // or the earlier one that was kept.
        auto &st = c.query(std::string(kShiftSelect) + "WHERE s.id = ?", id);
        st.executeStep();
        Json s = shiftJson(c, st);
        st.reset();
        return s;
    });
    return {200, answer};
}

// Works out one day's figures from the stored rows on every request, all within a single read and
// for the same stores. Every sum is kept in tiyin until the answer is put together.
Reply dailyReport(DataStore &db, Request &req)
{
    const auto dateAsked = dateParam(req, "date");
    const Json answer = db.read([&](Conn &c) {
        const StoreScope scope = storeScope(c, req);
        const auto zone = zoneOf(c, req.caller);
        // Without a date the report covers today in the company's zone, which near midnight is not
        // the UTC date.
        const std::string date = dateAsked.value_or(zone->day(nowMs()));
        const std::string inScope = scopeSql("store_id");
        // The SQL passed in must have exactly two placeholders, company and day in that order, and
        // must end inside its WHERE clause, because the scope's condition and its four values are
        // added after them.
        const auto sum = [&](const std::string &sql) {
            return sumTiyin(c, sql + inScope, req.caller.companyId, date, scope.store, scope.store, scope.limitedTo,
                            scope.limitedTo);
        };
        const int64_t count =
            c.scalarInt("SELECT COUNT(*) FROM receipts WHERE company_id = ? AND day = ?" + inScope,
                        req.caller.companyId, date, scope.store, scope.store, scope.limitedTo, scope.limitedTo)
                .value_or(0);
        const int64_t revenue = sum("SELECT total FROM receipts WHERE company_id = ? AND day = ?");
        const int64_t soldCost = sum("SELECT total_cost FROM receipts WHERE company_id = ? AND day = ?");
        const int64_t returns = sum("SELECT total FROM returns WHERE company_id = ? AND day = ?");
        const int64_t returnedCost = sum("SELECT total_cost FROM returns WHERE company_id = ? AND day = ?");
        const int64_t expenses = sum("SELECT amount FROM expenses WHERE company_id = ? AND day = ?");
        // Moves carry their sign, so a plain sum gives the cash that should be in the drawer: 500
        // taken in and a refund stored as -120 leave 380.
        const int64_t cashExpected = sum("SELECT amount FROM cash_moves WHERE company_id = ? AND day = ?");
        const int64_t cashDebtPayments =
            sum("SELECT amount FROM cash_moves WHERE company_id = ? AND day = ? AND kind = 'DEBT_PAYMENT'");
        // Refunds are stored as negative amounts; the sign is turned so that the report shows them
        // as a positive figure.
        const int64_t cashRefunds = -sum("SELECT amount FROM cash_moves WHERE company_id = ? AND day = ? AND kind = 'REFUND'");

        // Supplier payments carry a moment, not a day: those of the neighbouring UTC days are read and
        // kept when they fall on the asked day of the company.
        const int64_t noon = *parseIsoMs(date + "T12:00:00Z");
        int64_t supplierPayments = 0;
        // The moments are compared as text, which follows time order because ISO texts of one form
        // sort by date.
        auto &sp = c.query("SELECT amount, happened_at FROM supplier_ledger WHERE company_id = ? AND type = 'PAYMENT' "
                           "AND happened_at >= ? AND happened_at < ?"
                               + inScope,
                           req.caller.companyId, isoFromMs(noon - 2 * kDayMs), isoFromMs(noon + 2 * kDayMs),
                           scope.store, scope.store, scope.limitedTo, scope.limitedTo);
        while (sp.executeStep()) {
            const auto ms = parseIsoMs(sp.getColumn(1).getString());
            // The range above is wider than a day, so this test decides; a moment that cannot be
            // parsed is left out.
            if (ms && zone->day(*ms) == date)
                supplierPayments += tiyinOf(sp.getColumn(0).getDouble());
        }
        sp.reset();

        std::map<std::string, int64_t> methods;
        auto &pm = c.query("SELECT p.method, p.amount FROM receipt_payments p JOIN receipts r ON r.id = p.receipt_id "
                           "WHERE r.company_id = ? AND r.day = ?"
                               + scopeSql("r.store_id"),
                           req.caller.companyId, date, scope.store, scope.store, scope.limitedTo, scope.limitedTo);
        while (pm.executeStep())
            methods[pm.getColumn(0).getString()] += tiyinOf(pm.getColumn(1).getDouble());
        pm.reset();
        Json byMethod = Json::array();
        // This list sets the order of the answer, since the map would sort by name. Methods with
        // no money are left out, and one not named here would not appear at all.
        for (const char *m : {"NAQD", "KARTA", "TERMINAL", "OTKAZISH", "CLICK", "QARZ", "BALANS"}) {
            const auto it = methods.find(m);
            if (it != methods.end() && it->second != 0)
                byMethod.push_back(Json{{"method", m}, {"total", moneyOf(it->second)}});
        }

        // Returns reduce the revenue and also give back their cost: 1000 sold at a cost of 700
        // with 200 returned at a cost of 140 leaves 800 net and a gross profit of 800 - 560 = 240.
        // Expenses of 50 then bring the net profit to 190. Supplier payments are reported
        // separately and do not lower the profit.
        const int64_t netRevenue = revenue - returns;
        const int64_t grossProfit = netRevenue - (soldCost - returnedCost);
        Json r;
        r["date"] = date;
        // Null tells the client that the figures cover all the stores the caller may see.
        r["store"] = scope.store ? Json(*scope.store) : Json(nullptr);
        r["receipts_count"] = count;
        r["revenue"] = moneyOf(revenue);
        r["returns_total"] = moneyOf(returns);
        r["net_revenue"] = moneyOf(netRevenue);
        r["cost"] = moneyOf(soldCost - returnedCost);
        r["gross_profit"] = moneyOf(grossProfit);
        r["expenses"] = moneyOf(expenses);
        r["net_profit"] = moneyOf(grossProfit - expenses);
        r["supplier_payments"] = moneyOf(supplierPayments);
        r["by_method"] = std::move(byMethod);
        r["cash_debt_payments"] = moneyOf(cashDebtPayments);
        r["cash_refunds"] = moneyOf(cashRefunds);
        r["cash_expected"] = moneyOf(cashExpected);
        return r;
    });
    return {200, answer};
}

// The type is only limited in length and then compared as it is, so an unknown one gives an empty
// page, not an error.
Reply movementsList(DataStore &db, Request &req)
{
    const Page page = readPage(req);
    const std::string type = req.param("type");
    if (type.size() > 20)
        throw fieldError("type", "Unknown type.");
    const std::optional<std::string> typeFilter = type.empty() ? std::nullopt : std::optional(type);
    const Json answer = db.read([&](Conn &c) {
        const StoreScope scope = storeScope(c, req);
        const std::string where =
            "WHERE m.company_id = ?" + scopeSql("m.store_id") + " AND (? IS NULL OR m.type = ?)";
        const int64_t total = c.scalarInt("SELECT COUNT(*) FROM stock_movements m " + where, req.caller.companyId,
                                          scope.store, scope.store, scope.limitedTo, scope.limitedTo, typeFilter,
                                          typeFilter)
                                  .value_or(0);
        Json results = Json::array();
        // Name and unit come from the product as it is now, unlike receipt lines, which keep the
        // name they were sold under. The outer join keeps movements that have no user.
        auto &st = c.query("SELECT m.id, m.type, m.store_id, m.product_id, p.name, p.unit, m.qty_delta, m.unit_cost, "
                           "m.note, m.user_id, u.first_name, u.last_name, u.username, m.receipt_id, m.created_at "
                           "FROM stock_movements m JOIN products p ON p.id = m.product_id "
                           "LEFT JOIN users u ON u.id = m.user_id "
                               + where + " ORDER BY m.created_at DESC, m.id DESC LIMIT ? OFFSET ?",
                           req.caller.companyId, scope.store, scope.store, scope.limitedTo, scope.limitedTo,
                           typeFilter, typeFilter, page.size, page.offset());
        while (st.executeStep()) {
            Json m;
            m["id"] = st.getColumn(0).getInt64();
            m["type"] = st.getColumn(1).getString();
            m["store"] = st.getColumn(2).getInt64();
            m["product"] = st.getColumn(3).getInt64();
            m["product_name"] = st.getColumn(4).getString();
            m["unit"] = st.getColumn(5).getString();
            // The sign is kept: goods coming in are positive, as returnCreate writes them.
            m["qty_delta"] = quantity(st.getColumn(6).getDouble());
            m["unit_cost"] = money(st.getColumn(7).getDouble());
            m["note"] = st.getColumn(8).getString();
            m["user"] = idOrNull(st.getColumn(9));
            m["user_name"] = personName(st, 10, 11, 12);
            m["receipt"] = idOrNull(st.getColumn(13));
            m["created_at"] = st.getColumn(14).getString();
            results.push_back(std::move(m));
        }
        // The rows are complete by now, and resetting ends the read before the answer is
        // assembled.
        st.reset();
        return pagedAnswer(req, page, total, std::move(results));
    });
    return {200, answer};
}

} // namespace zs
