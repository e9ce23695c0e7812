/*
 * Serves the partnership requests between producers and shops: listing them, changing a shop's
 * terms, recording a payment and reading the ledger. The two lists filter on the caller's own side
 * of the pair through sideColumn, then turn joined rows into JSON with partnerJson and ledgerJson.
 * A payment touches two tables in one write: a row in b2b_ledger explains it, and the running
 * balance in b2b_partners moves by the same amount. Code that adds another kind of entry has to
 * keep those two in step.
 */
#include "api/B2bPartnersApi.h"

#include "api/B2bCommon.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

namespace zs {

using namespace b2b;

namespace {

// The order here is a contract with ledgerJson, which reads the columns by position 0 to 10. The
// aliases l, pc, sc and o come from the joins in b2bLedger.
const char *const kLedgerColumns = "l.id, l.type, l.producer_id, pc.name, l.store_company_id, sc.name, l.amount, "
                                   "l.order_id, o.number, l.note, l.created_at";

// Reads the current row without stepping or resetting the statement, so the caller's loop keeps
// control of it.
Json ledgerJson(Stmt &st)
{
    Json j;
    j["id"] = st.getColumn(0).getInt64();
    j["type"] = st.getColumn(1).getString();
    j["producer"] = st.getColumn(2).getInt64();
    j["producer_name"] = st.getColumn(3).getString();
    j["store_company"] = st.getColumn(4).getInt64();
    j["store_company_name"] = st.getColumn(5).getString();
    j["amount"] = money(st.getColumn(6).getDouble());
    // Entries without an order, such as payments, leave out both order members instead of sending
    // nulls. An order whose number is null gives an empty text.
    if (!st.getColumn(7).isNull()) {
        j["order"] = st.getColumn(7).getInt64();
        j["order_number"] = st.getColumn(8).isNull() ? std::string() : st.getColumn(8).getString();
    }
    j["note"] = st.getColumn(9).getString();
    j["created_at"] = st.getColumn(10).getString();
    return j;
}

// partnerJson reads these by position 0 to 8, so a new column belongs at the end or needs its
// indexes changed too.
const char *const kPartnerColumns = "bp.id, bp.producer_id, pc.name, bp.store_company_id, sc.name, bp.credit_limit, "
                                    "bp.payment_days, bp.is_active, bp.balance";

Json partnerJson(Stmt &st)
{
    Json j;
    j["id"] = st.getColumn(0).getInt64();
    j["producer"] = st.getColumn(1).getInt64();
    j["producer_name"] = st.getColumn(2).getString();
    j["store_company"] = st.getColumn(3).getInt64();
    j["store_company_name"] = st.getColumn(4).getString();
    j["credit_limit"] = money(st.getColumn(5).getDouble());
    j["payment_days"] = st.getColumn(6).getInt64();
    j["is_active"] = st.getColumn(7).getInt() != 0;
    j["balance"] = money(st.getColumn(8).getDouble());
    return j;
}

// Both company joins are needed for the names. The alias bp is also what the WHERE clauses of the
// callers rely on.
const char *const kPartnerFrom = " FROM b2b_partners bp JOIN companies pc ON pc.id = bp.producer_id"
                                 " JOIN companies sc ON sc.id = bp.store_company_id";

} // namespace

Reply b2bPartnersList(DataStore &db, Request &req)
{
    requireB2bReader(req.caller);
    const Page page = readPage(req);
    // One condition serves the count and the page, so the total describes the same rows the pages
    // are cut from.
    const std::string where = " WHERE " + sideColumn(req.caller, "bp") + " = ?";
    const Json answer = db.read([&](Conn &c) {
        const int64_t total =
            c.scalarInt("SELECT COUNT(*) FROM b2b_partners bp" + where, req.caller.companyId).value_or(0);
        Json results = Json::array();
        // Names can repeat, so bp.id ends the sort. Without it rows of equal names could change
        // places between pages and be shown twice or missed.
        auto &st = c.query(std::string("SELECT ") + kPartnerColumns + kPartnerFrom + where
                               + " ORDER BY pc.name, sc.name, bp.id LIMIT ? OFFSET ?",
                           req.caller.companyId, page.size, page.offset());
        while (st.executeStep())
            results.push_back(partnerJson(st));
        return pagedAnswer(req, page, total, std::move(results));
    });
    return {200, answer};
}

// The producer sets each shop's terms.
Reply b2bPartnerPatch(DataStore &db, Request &req)
{
    // The caller has to pass both checks, the company's kind and the person's role, before the
    // body is looked at.
    requireProducer(req.caller);
    requireRole(req.caller, {"OWNER", "MANAGER"});
    const Json &body = requireObject(req.body);
    const int64_t id = req.pathId();
    const Json partner = db.write([&](Conn &c) {
        // This is where ownership is checked: the updates below filter on the id alone. A
        // partnership of another producer answers 404, the same as one that does not exist.
        if (!c.scalarInt("SELECT 1 FROM b2b_partners WHERE id = ? AND producer_id = ?", id, req.caller.companyId))
            throw notFound();
        // Members are written one by one when present, so a body with only payment_days leaves the
        // credit limit and the active flag as they were.
        if (body.contains("credit_limit"))
            c.exec("UPDATE b2b_partners SET credit_limit = ? WHERE id = ?",
                   moneyField(body, "credit_limit", Money(), Money::tiyin(Money::kMaxTiyin)), id);
        if (body.contains("payment_days"))
            c.exec("UPDATE b2b_partners SET payment_days = ? WHERE id = ?",
                   static_cast<int64_t>(numberMember(body, "payment_days", 0, 365)), id);
        if (const auto active = boolField(body, "is_active"))
            c.exec("UPDATE b2b_partners SET is_active = ? WHERE id = ?", *active, id);
        // Read back after the updates and inside the same write, so the answer shows what was
        // stored.
        auto &st = c.query(std::string("SELECT ") + kPartnerColumns + kPartnerFrom + " WHERE bp.id = ?", id);
        st.executeStep();
        Json j = partnerJson(st);
        // The row is turned into JSON before the reset, which ends the statement's hold on it.
        st.reset();
        return j;
    });
    return {200, partner};
}

// A payment the shop made is recorded as made: it is not limited to the debt (beyond it is an advance).
Reply b2bPay(DataStore &db, Request &req)
{
    requireShop(req.caller);
    requireRole(req.caller, {"OWNER", "MANAGER"});
    const Json &body = requireObject(req.body);
    const auto producer = intField(body, "producer_id");
    if (!producer)
        throw fieldError("producer_id", "This field is required.");
    const auto it = body.find("amount");
    // The iterator is compared with end() first, because a missing member has nothing to
    // dereference. Missing and unreadable amounts then fail the same check below.
    const auto amount = it == body.end() ? std::nullopt : readNumber(*it);
    // The sign is tested after rounding: 0.004 is above zero but rounds to 0.00 and is refused.
    // The finite test comes first, so infinities and NaN never reach round2.
    if (!amount || !std::isfinite(*amount) || round2(*amount) <= 0 || *amount > kMaxPrice)
        throw fieldError("amount", "Must be an amount greater than zero.");
    // The ledger and the balance both take this rounded value; using the raw amount in one of them
    // would let them drift apart.
    const double paid = round2(*amount);
    const std::string note = textField(body, "note", false, 500);
    const Json result = db.write([&](Conn &c) {
        // Without a partnership row the balance update below would match nothing, leaving a ledger
        // entry with no balance behind it.
        if (!c.scalarInt("SELECT id FROM b2b_partners WHERE producer_id = ? AND store_company_id = ?", *producer,
                         req.caller.companyId))
            throw fieldError("producer_id", "No partnership with this producer.");
        // The amount is stored positive, and the type PAYMENT tells that it lowers the balance.
        c.exec("INSERT INTO b2b_ledger(producer_id, store_company_id, type, amount, note, user_id, created_at) "
               "VALUES (?, ?, 'PAYMENT', ?, ?, ?, ?)",
               *producer, req.caller.companyId, paid, note, req.caller.userId, nowIso());
        // Taken straight after the insert, before another statement can change what the last id
        // refers to.
        const int64_t entry = c.lastId();
        // The subtraction is done in SQL on the stored value and rounded to two decimals to drop
        // floating point residue. A balance of 50 with 80 paid becomes -30, the shop's advance.
        c.exec("UPDATE b2b_partners SET balance = round(balance - ?, 2) WHERE producer_id = ? AND "
               "store_company_id = ?",
               paid, *producer, req.caller.companyId);
        const double balance = c.scalarDouble("SELECT balance FROM b2b_partners WHERE producer_id = ? AND "
                                              "store_company_id = ?",
                                              *producer, req.caller.companyId)
                                   .value_or(0);
        return Json{{"id", entry}, {"producer_id", *producer}, {"amount", money(paid)}, {"balance", money(balance)}};
    });
    return {201, result};
}

Reply b2bLedger(DataStore &db, Request &req)
{
    requireB2bReader(req.caller);
    const Page page = readPage(req);
    const std::string where = " WHERE " + sideColumn(req.caller, "l") + " = ?";
    const Json answer = db.read([&](Conn &c) {
        const int64_t total = c.scalarInt("SELECT COUNT(*) FROM b2b_ledger l" + where, req.caller.companyId).value_or(0);
        Json results = Json::array();
        // Orders are joined with LEFT JOIN because an inner join would drop entries that have no
        // order. Ids are unique, so the newest-first order is also stable from page to page.
        auto &st = c.query(std::string("SELECT ") + kLedgerColumns
                               + " FROM b2b_ledger l JOIN companies pc ON pc.id = l.producer_id"
                                 " JOIN companies sc ON sc.id = l.store_company_id"
                                 " LEFT JOIN b2b_orders o ON o.id = l.order_id"
                               + where + " ORDER BY l.id DESC LIMIT ? OFFSET ?",
                           req.caller.companyId, page.size, page.offset());
        while (st.executeStep())
            results.push_back(ledgerJson(st));
        return pagedAnswer(req, page, total, std::move(results));
    });
    return {200, answer};
}

} // namespace zs
