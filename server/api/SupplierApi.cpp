/*
 * Keeps the suppliers, what the shop owes each of them and the payments made. The balance is
 * stored on the supplier row: creating and patching leave it out, and supplierPay lowers it in the
 * same write that adds the ledger entry. supplierLedger works back from that stored balance to
 * show what each entry left, so an amount changed in one place without the other would shift the
 * whole history. Supplier rows take no change number, as syncPull does not send them.
 */
#include "api/Api.h"
#include "api/SyncOps.h"

#include <cmath>

namespace zs {

namespace {

// The ledger answers with the newest entries; older ones stay in the running balance.
constexpr int64_t kLedgerEntries = 1000;

// supplierJson reads these columns by position, 0 to 8, so a new one belongs at the end or every
// later index has to move.
const char *const kSupplierColumns = "id, name, category, phone, address, note, balance, is_active, created_at";

Json supplierJson(Stmt &st)
{
    Json j;
    j["id"] = st.getColumn(0).getInt64();
    j["name"] = st.getColumn(1).getString();
    j["category"] = st.getColumn(2).getString();
    j["phone"] = st.getColumn(3).getString();
    j["address"] = st.getColumn(4).getString();
    j["note"] = st.getColumn(5).getString();
    j["balance"] = money(st.getColumn(6).getDouble());
    j["is_active"] = st.getColumn(7).getInt() != 0;
    j["created_at"] = st.getColumn(8).getString();
    return j;
}

// The company is part of the condition, so a supplier of another company gives the same not-found
// answer as a missing one. Handlers rely on this as their ownership check.
Json supplierById(Conn &c, const Caller &caller, int64_t id)
{
    auto &st = c.query(std::string("SELECT ") + kSupplierColumns + " FROM suppliers WHERE id = ? AND company_id = ?",
                       id, caller.companyId);
    if (!st.executeStep())
        throw notFound();
    Json j = supplierJson(st);
    st.reset();
    return j;
}

// Suppliers and what the shop owes them are the back office's business.
void requireSupplierRole(const Caller &caller)
{
    requireRole(caller, {"OWNER", "MANAGER", "OMBORCHI"});
}

// supplierPatch fills this by position, and since all members are strings, a changed order would
// still compile and quietly swap the values.
struct SupplierFields {
    std::string name, category, phone, address, note;
};

// A name is required when creating; in a patch it may be absent, but once sent it passes the same
// required check. The other fields fall back to old, which is empty for a new supplier.
SupplierFields supplierFields(const Json &body, const SupplierFields &old, bool creating)
{
    SupplierFields f;
    f.name = creating || body.contains("name") ? textField(body, "name", true, 200) : old.name;
    f.category = textField(body, "category", false, 200, old.category);
    f.phone = textField(body, "phone", false, 40, old.phone);
    f.address = textField(body, "address", false, 300, old.address);
    f.note = textField(body, "note", false, 1000, old.note);
    return f;
}

} // namespace

Reply suppliersList(DataStore &db, Request &req)
{
    requireSupplierRole(req.caller);
    const Page page = readPage(req);
    const Json answer = db.read([&](Conn &c) {
        const int64_t total =
            c.scalarInt("SELECT COUNT(*) FROM suppliers WHERE company_id = ?", req.caller.companyId).value_or(0);
        Json results = Json::array();
        // The id breaks ties between equal names; without it the order among them could differ
        // from page to page, and a supplier could be repeated or skipped.
        auto &st = c.query(std::string("SELECT ") + kSupplierColumns
                               + " FROM suppliers WHERE company_id = ? ORDER BY name, id LIMIT ? OFFSET ?",
                           req.caller.companyId, page.size, page.offset());
        while (st.executeStep())
            results.push_back(supplierJson(st));
        return pagedAnswer(req, page, total, std::move(results));
    });
    return {200, answer};
}

Reply supplierCreate(DataStore &db, Request &req)
{
    requireSupplierRole(req.caller);
    const Json &body = requireObject(req.body);
    const SupplierFields f = supplierFields(body, {}, true);
    const bool active = boolField(body, "is_active").value_or(true);
    const Json supplier = db.writeFor(req.caller.companyId, [&](Conn &c) {
        // The balance is not set, so a new supplier starts with the default of the column.
        c.exec("INSERT INTO suppliers(company_id, name, category, phone, address, note, is_active, created_at) "
               "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
               req.caller.companyId, f.name, f.category, f.phone, f.address, f.note, active, nowIso());
        return supplierById(c, req.caller, c.lastId());
    });
    return {201, supplier};
}

Reply supplierPatch(DataStore &db, Request &req)
{
    requireSupplierRole(req.caller);
    const Json &body = requireObject(req.body);
    const int64_t id = req.pathId();
    const Json supplier = db.writeFor(req.caller.companyId, [&](Conn &c) {
        // Besides giving the old values, this refuses a supplier of another company, which is why
        // the UPDATE can go by id alone.
        const Json old = supplierById(c, req.caller, id);
        const SupplierFields f = supplierFields(
            body,
            {old["name"].get<std::string>(), old["category"].get<std::string>(), old["phone"].get<std::string>(),
             old["address"].get<std::string>(), old["note"].get<std::string>()},
            false);
        const bool active = boolField(body, "is_active").value_or(old["is_active"].get<bool>());
        c.exec("UPDATE suppliers SET name = ?, category = ?, phone = ?, address = ?, note = ?, is_active = ? "
               "WHERE id = ?",
               f.name, f.category, f.phone, f.address, f.note, active, id);
        return supplierById(c, req.caller, id);
    });
    return {200, supplier};
}

// Goods received and payments made, newest first, each with the balance it left. A balance the supplier
// had before its first entry (carried over from elsewhere) opens the running sum.
Reply supplierLedger(DataStore &db, Request &req)
{
    requireSupplierRole(req.caller);
    const int64_t id = req.pathId();
    const Json list = db.read([&](Conn &c) {
        const Json supplier = supplierById(c, req.caller, id);
        // Here cents is the signed effect on the debt and not the amount: a payment of 30.00 is
        // held as -3000.
        struct Entry {
            Json json;
            int64_t cents;
        };
        std::vector<Entry> entries;
        int64_t sum = 0;
        // Read oldest first because the balances are summed forwards; the id settles entries of
        // the same moment. The joins are LEFT so that an entry without a product, such as a
        // payment, or without a known user still counts in the sum.
        auto &st = c.query(
            "SELECT l.id, l.type, l.amount, l.store_id, l.from_cash, l.note, l.happened_at, l.qty, l.unit_cost, "
            "COALESCE(p.name, ''), COALESCE(u.first_name, ''), COALESCE(u.last_name, ''), COALESCE(u.username, '') "
            "FROM supplier_ledger l LEFT JOIN products p ON p.id = l.product_id "
            "LEFT JOIN users u ON u.id = l.user_id WHERE l.supplier_id = ? AND l.company_id = ? "
            "ORDER BY l.happened_at, l.id",
            id, req.caller.companyId);
        while (st.executeStep()) {
            const std::string type = st.getColumn(1).getString();
            // Summed in whole cents so that long ledgers do not drift. Rounding matters because
            // 0.29 * 100 is slightly below 29 in a double and a plain cast would give 28.
            const int64_t cents = std::llround(st.getColumn(2).getDouble() * 100);
            // Goods raise what the shop owes, payments lower it; corrections carry their own sign.
            const int64_t effect = type == "PAYMENT" ? -cents : cents;
            sum += effect;
            Json e;
            e["id"] = st.getColumn(0).getInt64();
            e["type"] = type;
            e["amount"] = money(st.getColumn(2).getDouble());
            e["store_id"] = st.getColumn(3).isNull() ? Json(nullptr) : Json(st.getColumn(3).getInt64());
            e["from_cash"] = st.getColumn(4).getInt() != 0;
            e["note"] = st.getColumn(5).getString();
            e["created_at"] = st.getColumn(6).getString();
            e["product_name"] = st.getColumn(9).getString();
            e["qty"] = quantity(st.getColumn(7).getDouble());
            e["unit_cost"] = money(st.getColumn(8).getDouble());
            std::string user = st.getColumn(10).getString();
            const std::string last = st.getColumn(11).getString();
            if (!last.empty())
                user += (user.empty() ? "" : " ") + last;
            // The username stands in only when both first and last name are empty.
            e["user_name"] = user.empty() ? st.getColumn(12).getString() : user;
            entries.push_back({std::move(e), effect});
        }
        st.reset();
        // What was owed before the first entry is the stored balance less all effects. With a
        // balance of 150.00, goods of 100.00 and then a payment of 30.00, the sum is 7000 and the
        // start 8000; the entries show 180.00 and 150.00. The newest entry thus ends on the stored
        // balance.
        int64_t running = std::llround(supplier["balance"].get<double>() * 100) - sum;
        for (Entry &e : entries) {
            running += e.cents;
            e.json["balance"] = money(static_cast<double>(running) / 100.0);
        }
        Json out = Json::array();
        // The cut comes after the balances are worked out. Of 1200 entries the newest 1000 are
        // returned, and the oldest 200 are still counted in their balances.
        for (auto it = entries.rbegin(); it != entries.rend() && static_cast<int64_t>(out.size()) < kLedgerEntries;
             ++it)
            out.push_back(std::move(it->json));
        return out;
    });
    return {200, list};
}

// Money paid to a supplier lowers what the shop owes (below zero it is an advance). Taken from the cash
// drawer, it leaves the store's cash of the day like an expense.
Reply supplierPay(DataStore &db, Request &req)
{
    requireSupplierRole(req.caller);
    const Json &body = requireObject(req.body);
    const int64_t id = req.pathId();
    const auto it = body.find("amount");
    // A missing amount and one that Money cannot read both end as nullopt and get the same refusal
    // as zero or a negative amount.
    const auto amount = it == body.end() ? std::nullopt : Money::read(*it);
    if (!amount || !amount->positive())
        throw fieldError("amount", "Must be an amount greater than zero.");
    const Money paid = *amount;
    const bool fromCash = boolField(body, "from_cash").value_or(false);
    const std::string note = textField(body, "note", false, 500);
    const auto store = intField(body, "store_id");
    const Json result = db.writeFor(req.caller.companyId, [&](Conn &c) {
        // The result is dropped; the call stops the payment when the supplier is not the
        // company's.
        supplierById(c, req.caller, id);
        // A store is checked whenever it is given, even if no cash is taken. Without one, a
        // payment that is not from the drawer is accepted from limited staff too.
        if (store) {
            requireOwnStore(c, req.caller, *store);
            requireStoreAccess(req.caller, *store);
        } else if (fromCash && !req.caller.stores.empty()) {
            // The drawer of no store is the company's; staff limited to stores pay from theirs.
            throw fieldError("store_id", "Choose the store whose cash pays.");
        }
        const std::string now = nowIso();
        // The amount is stored positive and the type carries the direction: supplierLedger
        // subtracts entries of type PAYMENT. The cash movement below has no such rule and is given
        // the negative amount.
        c.exec("INSERT INTO supplier_ledger(company_id, supplier_id, type, amount, store_id, from_cash, note, user_id, "
               "happened_at) VALUES (?, ?, 'PAYMENT', ?, ?, ?, ?, ?, ?)",
               req.caller.companyId, id, paid, store, fromCash, note, req.caller.userId, now);
        if (fromCash)
            cashMove(c, req.caller, store, dayOf(c, req.caller, nowMs()), "SUPPLIER_PAYMENT", -paid, id);
        // Subtracted in the database from the current value and rounded to cents, so fractions do
        // not pile up. Paying 80.00 on a debt of 50.00 leaves -30.00, an advance.
        c.exec("UPDATE suppliers SET balance = round(balance - ?, 2) WHERE id = ?", paid, id);
        // Read again after the UPDATE, so the answer carries the new balance.
        return supplierById(c, req.caller, id);
    });
    return {201, Json{{"supplier_id", id}, {"balance", result["balance"]}}};
}

} // namespace zs
