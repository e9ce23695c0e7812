/*
 * Handles the back office requests about customers: creating and editing them, taking top-ups and
 * debt payments, correcting amounts, and reminding debtors. Handlers that change money check the
 * caller and the body first, then inside one write look the customer up, add ledger entries, move
 * cash if any was paid, and store the new totals. Handlers given a customer id pass through
 * customerOf, which limits them to the caller's company; the later statements use the id alone.
 * The debtor list and the Telegram notice share debtorsOf, which works out the age of a debt from
 * the ledger.
 */
#include "api/CustomersApi.h"

#include "api/CustomerBook.h"
#include "api/OutsideCalls.h"
#include "api/SyncOps.h"
#include "domain/TimeZone.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zs {

namespace {

// A money member of a request body: a JSON number or a decimal text, at most two decimals kept.
std::optional<Money> amountField(const Json &body, const char *name, bool required, bool positive)
{
    // A missing member and an explicit null are treated alike. An empty result lets a caller tell
    // "not sent" from zero, which customerAdjust depends on.
    const auto it = body.find(name);
    if (it == body.end() || it->is_null()) {
        if (required)
            throw fieldError(name, "This field is required.");
        return std::nullopt;
    }
    const auto m = Money::read(*it);
    if (!m)
        throw fieldError(name, "Not an amount.");
    if (positive && !m->positive())
        throw fieldError(name, "Must be greater than zero.");
    return m;
}

// The customer's state before a change. The money handlers compute their new totals from it, so it
// is read inside the same write that stores them.
struct CustomerRow {
    Money debt;
    Money balance;
    bool active = true;
    std::string name;
};

// The customer of the caller's company; 404 for any other.
CustomerRow customerOf(Conn &c, const Caller &caller, int64_t id)
{
    auto &st = c.query("SELECT debt, balance, is_active, name FROM customers WHERE id = ? AND company_id = ?", id,
                       caller.companyId);
    if (!st.executeStep())
        throw notFound();
    CustomerRow m{st.getColumn(0).getMoney(), st.getColumn(1).getMoney(), st.getColumn(2).getInt() != 0,
                  st.getColumn(3).getString()};
    st.reset();
    return m;
}

// Filters on the id alone. Callers have either passed customerOf with this id or just inserted the
// row themselves.
Json customerById(Conn &c, int64_t id)
{
    auto &st = c.query(std::string("SELECT ") + kCustomerColumns + " FROM customers WHERE id = ?", id);
    if (!st.executeStep())
        throw notFound();
    Json j = customerJson(st);
    st.reset();
    return j;
}

// The store a cash payment goes to: "store" in the query or "store_id" in the body, else no store.
std::optional<int64_t> cashStore(Conn &c, const Request &req, bool intoDrawer = true)
{
    // The query parameter wins; the body is looked at when the query names no store.
    std::optional<int64_t> store = intParam(req, "store");
    if (!store && req.body.is_object())
        store = intField(req.body, "store_id");
    // A named store is checked even if no cash moves, because it is still recorded on the ledger
    // entries.
    if (store) {
        requireOwnStore(c, req.caller, *store);
        requireStoreAccess(req.caller, *store);
    } else if (intoDrawer && !req.caller.stores.empty()) {
        // The drawer of no store is the company's; staff limited to stores take money into theirs.
        throw fieldError("store_id", "Choose the store whose cash takes the money.");
    }
    // An empty result means the company's own drawer for a cash payment, or simply no store on the
    // entry when nothing goes into a drawer.
    return store;
}

// For entries made without a sale: the receipt id stays null and the receipt number empty. The
// call resolves to the function of CustomerBook by its arguments, not to the request handler of
// the same name below.
void ledger(Conn &c, const Caller &caller, int64_t customer, const char *type, Money amount, const std::string &note,
            std::optional<int64_t> store, const std::string &at)
{
    customerLedger(c, caller, customer, type, amount, std::nullopt, "", note, store, at);
}

// The cash is booked on the day that dayOf gives for the current moment. This moves the drawer
// only; the ledger entry and the customer's totals are separate steps of the caller.
void cashIn(Conn &c, const Caller &caller, std::optional<int64_t> store, const char *kind, Money amount,
            int64_t customer)
{
    cashMove(c, caller, store, dayOf(c, caller, nowMs()), kind, amount, customer);
}

// Cashiers may create and edit customers and take money; corrections and the debtors notice ask
// for a narrower set of roles.
void requireSeller(const Caller &caller)
{
    requireRole(caller, {"OWNER", "MANAGER", "KASSIR"});
}

// Money as the shop writes it in a message: grouped thousands, decimals only when there are any.
std::string moneyWords(Money v, const std::string &lang)
{
    // Works in tiyin without the sign, so the remainder and the digit count are those of a plain
    // number; the minus is put back later.
    const int64_t t = std::llabs(v.tiyin());
    const std::string group = lang == "en" ? "," : ".";
    const std::string point = lang == "en" ? "." : ",";
    std::string whole = std::to_string(t / 100);
    // Goes from the right so that the positions still to come are not shifted: 1234567 becomes
    // 1234.567, then 1.234.567. The loop stops above zero, so no separator lands in front of the
    // first digit.
    for (int i = static_cast<int>(whole.size()) - 3; i > 0; i -= 3)
        whole.insert(static_cast<size_t>(i), group);
    std::string text = (v.negative() ? "-" : "") + whole;
    // Two digits with a leading zero, or 5 tiyin would read as 50: 123456705 tiyin gives
    // 1,234,567.05 in English and 1.234.567,05 in the other languages.
    if (t % 100 != 0) {
        char cents[8];
        std::snprintf(cents, sizeof cents, "%02d", static_cast<int>(t % 100));
        text += point + cents;
    }
    return text;
}

// Other codes are refused here, which is why the text builders can treat whatever is not ru or en
// as Uzbek.
std::string langOf(const Request &req)
{
    const std::string lang = req.hasParam("lang") ? req.param("lang") : "uz";
    if (lang != "uz" && lang != "ru" && lang != "en")
        throw fieldError("lang", "One of uz, ru, en.");
    return lang;
}

// One line of the debtors list. The days are calendar days since the date in since, counted in the
// company's time zone.
struct Debtor {
    int64_t id = 0;
    std::string name;
    std::string phone;
    Money debt;
    int64_t days = 0;
    std::string since;
};

// Debt increases of the ledger, paid first in, first out: the oldest increase not yet paid off
// tells how long the debt has been open. Whatever the ledger cannot explain (debt from before it
// was kept) counts from the customer's own debt start.
std::vector<Debtor> debtorsOf(Conn &c, const Caller &caller, int64_t days)
{
    const auto zone = TimeZone::orDefault(
        c.scalarText("SELECT timezone FROM companies WHERE id = ?", caller.companyId).value_or(""));
    // Both ends are turned into day numbers of the same zone, so a debt from 23:50 counts as one
    // day old at 00:10.
    const int64_t today = zone->dayNumber(nowMs());
    std::vector<Debtor> open;
    // The small threshold keeps out residue below one tiyin, as the smallest real debt is 0.01.
    // The order, largest debt first, survives into the result because the filter below keeps it.
    auto &st = c.query("SELECT id, name, phone, debt, debt_since, created_at FROM customers "
                       "WHERE company_id = ? AND is_active = 1 AND debt > 0.005 ORDER BY debt DESC, id",
                       caller.companyId);
    std::vector<Debtor> rows;
    while (st.executeStep()) {
        Debtor d;
        d.id = st.getColumn(0).getInt64();
        d.name = st.getColumn(1).getString();
        d.phone = st.getColumn(2).getString();
        d.debt = st.getColumn(3).getMoney();
        // The fallback date: the recorded start of the debt, or the customer's creation when there
        // is none. The ledger walk replaces it if it can explain the whole debt.
        d.since = st.getColumn(4).isNull() ? st.getColumn(5).getString() : st.getColumn(4).getString();
        rows.push_back(std::move(d));
    }
    // The customers are read out completely and the statement reset before the ledger is queried
    // for each of them.
    st.reset();
    for (Debtor &d : rows) {
        // Walking the increases newest first, the unpaid debt is made of the newest ones.
        int64_t left = d.debt.tiyin();
        // Payments and lowering corrections are left out because the current debt already has them
        // taken off. The id settles the order of entries with the same time.
        auto &inc = c.query("SELECT amount, happened_at FROM customer_ledger WHERE customer_id = ? AND "
                            "((type IN ('QARZ_SAVDO', 'QARZ_BOSHLANGICH')) OR (type = 'KORREKSIYA_QARZ' AND amount > 0)) "
                            "ORDER BY happened_at DESC, id DESC",
                            d.id);
        // With 100 owed and increases of 60 (newest), 70 and 50, what is left goes 100, 40, -30,
        // so the date of the 70 is taken and the 50 counts as paid off. If the increases run out
        // first, the fallback date stays.
        while (left > 0 && inc.executeStep()) {
            left -= inc.getColumn(0).getMoney().tiyin();
            if (left <= 0)
                d.since = inc.getColumn(1).getString();
        }
        // The walk usually stops before the rows run out, so the statement has to be reset before
        // the next customer's turn.
        inc.reset();
        const auto sinceMs = parseIsoMs(d.since);
        // A date that cannot be parsed counts as 0 days, and so does one in the future. Such
        // customers appear only when the asked number of days is 0 or less.
        d.days = sinceMs ? std::max<int64_t>(0, today - zone->dayNumber(*sinceMs)) : 0;
        if (d.days >= days)
            open.push_back(std::move(d));
    }
    return open;
}

// A value that is not there comes back as empty text, which the callers test for, as with the chat
// id.
std::string companyText(Conn &c, int64_t companyId, const char *column)
{
    // Column names come from the callers' fixed texts, never from a request.
    return c.scalarText(std::string("SELECT ") + column + " FROM companies WHERE id = ?", companyId).value_or("");
}

// Builds the notice with HTML tags, so the shop, names and phones are escaped before they are put
// in.
std::string debtorsMessage(const std::string &shop, const std::vector<Debtor> &list, int64_t days,
                           const std::string &lang)
{
    const std::string cur = lang == "ru" ? " сум" : lang == "en" ? " soum" : " so'm";
    // Summed over the whole list, so the heading's total and count also cover debtors that do not
    // fit below.
    Money sum;
    for (const auto &d : list)
        sum += d.debt;
    std::string text;
    if (lang == "ru")
        text = "<b>Должники — " + htmlEscape(shop) + "</b>\nДолг старше " + std::to_string(days) + " дн.: "
               + std::to_string(list.size()) + " чел., всего " + moneyWords(sum, lang) + cur + "\n";
    else if (lang == "en")
        text = "<b>Debtors — " + htmlEscape(shop) + "</b>\nDebt older than " + std::to_string(days) + " days: "
               + std::to_string(list.size()) + " customers, " + moneyWords(sum, lang) + cur + " in total\n";
    else
        text = "<b>Qarzdorlar — " + htmlEscape(shop) + "</b>\n" + std::to_string(days) + " kundan oshgan qarz: "
               + std::to_string(list.size()) + " ta mijoz, jami " + moneyWords(sum, lang) + cur + "\n";
    const std::string dayWord = lang == "ru" ? " дн." : lang == "en" ? " days" : " kun";
    // A message holds at most 4096 characters; the rest is counted, not listed.
    size_t shown = 0;
    for (const auto &d : list) {
        // shown is both the count of lines written and the base of the next number, so the
        // numbering starts at 1 without gaps.
        std::string line = "\n" + std::to_string(shown + 1) + ". " + htmlEscape(d.name);
        if (!d.phone.empty())
            line += " (" + htmlEscape(d.phone) + ")";
        line += " — <b>" + moneyWords(d.debt, lang) + cur + "</b>, " + std::to_string(d.days) + dayWord;
        // size() counts bytes, and a Cyrillic letter takes two in UTF-8, so a Russian list is cut
        // after fewer characters. The line is measured before it is added, and the gap up to the
        // limit leaves room for the closing count. The list comes sorted by debt, so the smallest
        // debts are the ones cut.
        if (text.size() + line.size() > 3500)
            break;
        text += line;
        ++shown;
    }
    // With 60 debtors and 45 lines written, the closing line says 15 more.
    if (shown < list.size()) {
        const std::string more = std::to_string(list.size() - shown);
        text += lang == "ru" ? "\n… и ещё " + more : lang == "en" ? "\n… and " + more + " more" : "\n… va yana " + more + " ta";
    }
    return text;
}

// Plain text handed back to the caller, with no tags and so no escaping. The phone is the shop's;
// its sentence is left out when the shop has none.
std::string reminderText(const std::string &lang, const std::string &name, const std::string &shop,
                         const std::string &phone, Money debt)
{
    const std::string amount = moneyWords(debt, lang);
    if (lang == "ru") {
        std::string t = "Здравствуйте, " + name + "! Магазин «" + shop + "» напоминает: ваш долг составляет " + amount
                        + " сум. Пожалуйста, погасите его, когда вам будет удобно.";
        if (!phone.empty())
            t += " Если есть вопросы, звоните: " + phone + ".";
        return t + " Спасибо!";
    }
    if (lang == "en") {
        std::string t = "Hello, " + name + "! This is a friendly reminder from " + shop + ": you have an outstanding "
                        + "balance of " + amount + " soum. Please settle it at your earliest convenience.";
        if (!phone.empty())
            t += " If you have any questions, call us at " + phone + ".";
        return t + " Thank you!";
    }
    std::string t = "Assalomu alaykum, " + name + "! \"" + shop + "\" do'konidan eslatma: sizning " + amount
                    + " so'm qarzingiz bor. Iltimos, imkoningiz bo'lganda to'lab qo'ying.";
    if (!phone.empty())
        t += " Savollar bo'lsa, qo'ng'iroq qiling: " + phone + ".";
    return t + " Rahmat!";
}

} // namespace

// Creates the customer and, if a debt is brought along, opens it through the same ledger and
// totals steps as later changes.
Reply customerCreate(DataStore &db, Request &req)
{
    requireSeller(req.caller);
    const Json &body = requireObject(req.body);
    const std::string name = textField(body, "name", true, 200);
    const std::string phone = textField(body, "phone", false, 40);
    // A missing opening debt becomes zero and an explicit 0 is accepted too; neither writes a
    // ledger entry.
    const Money opening = amountField(body, "opening_debt", false, false).value_or(Money());
    if (opening.negative())
        throw fieldError("opening_debt", "Must not be negative.");
    const Json answer = db.writeFor(req.caller.companyId, [&](Conn &c) {
        const std::string now = nowIso();
        c.exec("INSERT INTO customers(company_id, name, phone, created_at, updated_at, seq) VALUES (?, ?, ?, ?, ?, ?)",
               req.caller.companyId, name, phone, now, now, DataStore::nextChange(c, req.caller.companyId));
        const int64_t id = c.lastId();
        if (opening.positive()) {
            // The opening debt has a ledger type of its own, which debtorsOf counts as an
            // increase, so its age runs from this moment.
            ledger(c, req.caller, id, "QARZ_BOSHLANGICH", opening, "", std::nullopt, now);
            setCustomerMoney(c, req.caller, id, {opening, Money()}, now);
        }
        return customerById(c, id);
    });
    return {201, answer};
}

// Open to callers of the company without a role check.
Reply customerGet(DataStore &db, Request &req)
{
    const int64_t id = req.pathId();
    return {200, db.read([&](Conn &c) {
                // Called for its 404 alone: customerById would return a customer of another
                // company as well.
                customerOf(c, req.caller, id);
                return customerById(c, id);
            })};
}

// Changes just the members that were sent.
Reply customerPatch(DataStore &db, Request &req)
{
    requireSeller(req.caller);
    const int64_t id = req.pathId();
    const Json &body = requireObject(req.body);
    // An unset optional means the member was absent and its column stays untouched, which an empty
    // string could not express.
    std::optional<std::string> name;
    std::optional<std::string> phone;
    if (body.contains("name"))
        name = textField(body, "name", true, 200);
    if (body.contains("phone"))
        phone = textField(body, "phone", false, 40);
    const auto active = boolField(body, "is_active");
    const Json answer = db.writeFor(req.caller.companyId, [&](Conn &c) {
        // Gives both the 404 and the current flag that the permission check compares with. A
        // cashier's form that sends is_active unchanged along with a new name therefore passes.
        const CustomerRow before = customerOf(c, req.caller, id);
        // Keeping the active flag as it is is an ordinary edit; changing it is the managers' call.
        if (active && *active != before.active && !req.caller.isManager())
            throw forbidden();
        if (name)
            c.exec("UPDATE customers SET name = ? WHERE id = ?", *name, id);
        if (phone)
            c.exec("UPDATE customers SET phone = ? WHERE id = ?", *phone, id);
        if (active)
            c.exec("UPDATE customers SET is_active = ? WHERE id = ?", *active ? 1 : 0, id);
        // The stamp and change number are taken once for the whole edit, and an empty body takes
        // none.
        if (name || phone || active)
            c.exec("UPDATE customers SET updated_at = ?, seq = ? WHERE id = ?", nowIso(),
                   DataStore::nextChange(c, req.caller.companyId), id);
        return customerById(c, id);
    });
    return {200, answer};
}

// Takes money from a customer, splitting it between the open debt and the prepaid balance.
Reply customerTopup(DataStore &db, Request &req)
{
    requireSeller(req.caller);
    const int64_t id = req.pathId();
    const Json &body = requireObject(req.body);
    // The dereference relies on the required flag: with it set, amountField throws instead of
    // returning an empty result.
    const Money amount = *amountField(body, "amount", true, true);
    const std::string note = textField(body, "note", false, 300);
    const Json answer = db.writeFor(req.caller.companyId, [&](Conn &c) {
        const CustomerRow m = customerOf(c, req.caller, id);
        const auto store = cashStore(c, req);
        // One time for both ledger entries and the debt's start, so the parts of one payment stay
        // together.
        const std::string now = nowIso();
        // Money paid in while the customer owes pays the debt off first; only the rest is kept.
        const Money offset = std::min(amount, std::max(Money(), m.debt));
        // With 300 owed and 500 paid in, offset is 300 and rest is 200, so the debt ends at 0 and
        // the balance grows by 200. With 300 owed and 100 paid, rest is 0 and the balance stays.
        const Money rest = amount - offset;
        // A part of zero gets no entry, so a top-up leaves one or two rows in the ledger.
        if (offset.positive())
            ledger(c, req.caller, id, "QARZ_TOLOV", offset, note, store, now);
        if (rest.positive())
            ledger(c, req.caller, id, "BALANS_KIRIM", rest, note, store, now);
        // The drawer receives the whole amount, whichever way it was split above.
        cashIn(c, req.caller, store, "TOPUP", amount, id);
        setCustomerMoney(c, req.caller, id, {m.debt - offset, m.balance + rest}, now);
        Json j = customerById(c, id);
        // Tells the client how much of the money went to the debt; the rest is already in the
        // balance of the answer.
        j["offset"] = offset.toDouble();
        return j;
    });
    return {200, answer};
}

// Pays off debt either with cash or from the prepaid balance. Unlike a top-up, an amount above the
// debt is refused rather than kept.
Reply customerPayDebt(DataStore &db, Request &req)
{
    requireSeller(req.caller);
    const int64_t id = req.pathId();
    const Json &body = requireObject(req.body);
    const Money amount = *amountField(body, "amount", true, true);
    const std::string note = textField(body, "note", false, 300);
    const std::string source = textField(body, "source", false, 20, "cash");
    if (source != "cash" && source != "balance")
        throw fieldError("source", "One of cash, balance.");
    const Json answer = db.writeFor(req.caller.companyId, [&](Conn &c) {
        const CustomerRow m = customerOf(c, req.caller, id);
        // Paying from the balance puts nothing into a drawer, so staff limited to stores need not
        // name one for it.
        const auto store = cashStore(c, req, source == "cash");
        // Checked before the comparison below, so a customer without debt gets this message and
        // not one about an amount of zero.
        if (!m.debt.positive())
            throw fieldError("amount", "This customer has no debt.");
        if (amount > m.debt)
            throw fieldError("amount", "More than the debt of " + moneyWords(m.debt, "en") + ".");
        // The balance limits the payment only if it is the source; a cash payment ignores it.
        if (source == "balance" && amount > m.balance)
            throw fieldError("amount", "More than the balance of " + moneyWords(m.balance, "en") + ".");
        const std::string now = nowIso();
        Money balance = m.balance;
        // A payment from the balance leaves two entries, one for the balance used and one for the
        // debt paid, and no cash move. Paying 200 from a balance of 300 against a debt of 500
        // leaves 100 and 300.
        if (source == "balance") {
            ledger(c, req.caller, id, "BALANS_ISHLATILDI", amount, note, store, now);
            balance -= amount;
        } else {
            cashIn(c, req.caller, store, "DEBT_PAYMENT", amount, id);
        }
        ledger(c, req.caller, id, "QARZ_TOLOV", amount, note, store, now);
        setCustomerMoney(c, req.caller, id, {m.debt - amount, balance}, now);
        return customerById(c, id);
    });
    return {200, answer};
}

// Sets the debt, the balance or both to given values, by hand. No cash move is made, since no
// money changes hands.
Reply customerAdjust(DataStore &db, Request &req)
{
    requireRole(req.caller, {"OWNER", "MANAGER"});
    const int64_t id = req.pathId();
    const Json &body = requireObject(req.body);
    const auto balance = amountField(body, "balance", false, false);
    const auto debt = amountField(body, "debt", false, false);
    const std::string note = textField(body, "note", false, 300);
    if (debt && debt->negative())
        throw fieldError("debt", "Must not be negative.");
    // Zero counts as given: the test is whether a member was sent, so a debt of 0 is a valid way
    // to write it off.
    if (!balance && !debt)
        throw detailError(400, "Give balance, debt or both.");
    const Json answer = db.writeFor(req.caller.companyId, [&](Conn &c) {
        const CustomerRow m = customerOf(c, req.caller, id);
        const std::string now = nowIso();
        // Each correction keeps the difference (signed) and who made it, so the ledger still adds up.
        const Money debtDiff = debt ? *debt - m.debt : Money();
        // A member that was not sent gives a difference of zero and so changes nothing. A debt
        // corrected from 500 to 300 is kept as -200.
        const Money balanceDiff = balance ? *balance - m.balance : Money();
        // The sign matters later: debtorsOf counts a positive debt correction as new debt and
        // skips a negative one.
        if (!debtDiff.isZero())
            ledger(c, req.caller, id, "KORREKSIYA_QARZ", debtDiff, note, std::nullopt, now);
        if (!balanceDiff.isZero())
            ledger(c, req.caller, id, "KORREKSIYA_BALANS", balanceDiff, note, std::nullopt, now);
        // Sending the values already stored writes no entry and takes no change number.
        if (!debtDiff.isZero() || !balanceDiff.isZero())
            setCustomerMoney(c, req.caller, id, {m.debt + debtDiff, m.balance + balanceDiff}, now);
        return customerById(c, id);
    });
    return {200, answer};
}

// Pages through one customer's entries, newest first.
Reply customerLedger(DataStore &db, Request &req)
{
    const int64_t id = req.pathId();
    const Page page = readPage(req);
    const Json answer = db.read([&](Conn &c) {
        // The queries below filter on the customer alone, so this lookup is what keeps other
        // companies' ledgers out.
        customerOf(c, req.caller, id);
        const int64_t total = c.scalarInt("SELECT COUNT(*) FROM customer_ledger WHERE customer_id = ?", id).value_or(0);
        Json results = Json::array();
        // A top-up can write two entries with the same time, so the id is needed to fix their
        // order across pages. The LEFT JOIN keeps entries whose user is not found.
        auto &st = c.query(
            "SELECT l.id, l.type, l.amount, l.receipt_id, l.receipt_number, l.note, l.happened_at, l.store_id, "
            "u.username, u.first_name, u.last_name FROM customer_ledger l LEFT JOIN users u ON u.id = l.user_id "
            "WHERE l.customer_id = ? ORDER BY l.happened_at DESC, l.id DESC LIMIT ? OFFSET ?",
            id, page.size, page.offset());
        while (st.executeStep()) {
            Json e;
            e["id"] = st.getColumn(0).getInt64();
            e["type"] = st.getColumn(1).getString();
            e["amount"] = money(st.getColumn(2).getDouble());
            e["receipt_id"] = st.getColumn(3).isNull() ? Json(nullptr) : Json(st.getColumn(3).getInt64());
            const std::string number = st.getColumn(4).getString();
            // Entries made without a receipt store an empty number, which is answered as null.
            e["receipt_number"] = number.empty() ? Json(nullptr) : Json(number);
            e["note"] = st.getColumn(5).getString();
            e["happened_at"] = st.getColumn(6).getString();
            e["store_id"] = st.getColumn(7).isNull() ? Json(nullptr) : Json(st.getColumn(7).getInt64());
            std::string user;
            // A null username means no user was joined, and the name is answered as null.
            // Otherwise it is first and last name, with a space only if both exist, or the
            // username when both are empty.
            if (!st.getColumn(8).isNull()) {
                user = st.getColumn(9).getString();
                const std::string last = st.getColumn(10).getString();
                if (!last.empty())
                    user += (user.empty() ? "" : " ") + last;
                if (user.empty())
                    user = st.getColumn(8).getString();
            }
            e["user_name"] = user.empty() ? Json(nullptr) : Json(user);
            results.push_back(std::move(e));
        }
        return pagedAnswer(req, page, total, std::move(results));
    });
    return {200, answer};
}

// Prepares the reminder text for the client and sends nothing itself.
Reply customerReminder(DataStore &db, Request &req)
{
    const int64_t id = req.pathId();
    const std::string lang = langOf(req);
    const Json answer = db.read([&](Conn &c) {
        const CustomerRow m = customerOf(c, req.caller, id);
        // Checked before the texts are read, so no reminder about a zero debt can be built.
        if (!m.debt.positive())
            throw detailError(400, "This customer has no debt.");
        const std::string shop = companyText(c, req.caller.companyId, "name");
        const std::string phone = companyText(c, req.caller.companyId, "phone");
        return Json{{"text", reminderText(lang, m.name, shop, phone, m.debt)}, {"lang", lang}};
    });
    return {200, answer};
}

// Lists customers whose debt is at least the given number of days old, 14 if not asked otherwise;
// 0 lists every active debtor.
Reply debtorsList(DataStore &db, Request &req)
{
    int64_t days = 14;
    if (const auto d = intParam(req, "days")) {
        if (*d < 0 || *d > 36500)
            throw fieldError("days", "Must be between 0 and 36500.");
        days = *d;
    }
    // Largest debt first. The debtors card reads the answer as one list, so it is not paged.
    Json list = Json::array();
    db.read([&](Conn &c) {
        for (const Debtor &d : debtorsOf(c, req.caller, days)) {
            Json j;
            j["id"] = d.id;
            j["name"] = d.name;
            j["phone"] = d.phone;
            j["days"] = d.days;
            j["debt"] = d.debt.toDouble();
            j["debt_since"] = d.since.empty() ? Json(nullptr) : Json(d.since);
            list.push_back(std::move(j));
        }
    });
    return {200, list};
}

// Sends the debtors list to the company's Telegram chat. Bad parameters and roles are errors,
// while missing settings or a failed send answer 200 with ok false and a detail to show.
Reply debtorsNotify(DataStore &db, Request &req, const TelegramSettings &telegram)
{
    requireRole(req.caller, {"OWNER", "MANAGER"});
    const std::string lang = langOf(req);
    // Kept optional until the company's settings are read, because only then is it known what an
    // absent value falls back to.
    std::optional<int64_t> askedDays = intParam(req, "days");
    if (askedDays && (*askedDays < 0 || *askedDays > 36500))
        throw fieldError("days", "Must be between 0 and 36500.");
    if (!telegram.configured())
        return {200, Json{{"ok", false}, {"detail", "Telegram is not configured on this server."}}};
    std::string chat;
    std::string text;
    size_t count = 0;
    // Everything the message needs is copied out here, so the network call below runs after the
    // read has ended.
    db.read([&](Conn &c) {
        chat = companyText(c, req.caller.companyId, "telegram_chat_id");
        // Without a number of days the company's own notice setting decides, else two weeks.
        int64_t days = 14;
        // With these arguments the parser returns a discarded value instead of throwing on bad
        // text. That is not an object, so the two weeks stay in force.
        const Json notify = Json::parse(companyText(c, req.caller.companyId, "notify"), nullptr, false);
        if (notify.is_object() && notify.contains("debt_days") && notify["debt_days"].is_number_integer())
            days = notify["debt_days"].get<int64_t>();
        // The number in the request comes last and so overrides the company's setting.
        if (askedDays)
            days = *askedDays;
        const auto list = debtorsOf(c, req.caller, days);
        count = list.size();
        text = debtorsMessage(companyText(c, req.caller.companyId, "name"), list, days, lang);
    });
    if (chat.empty())
        return {200, Json{{"ok", false}, {"detail", "The company has no Telegram chat id."}}};
    // With no debtors there is nothing to send, and the answer is still a success with a count of
    // 0.
    if (count == 0)
        return {200, Json{{"ok", true}, {"count", 0}}};
    // Held in a named local so that it lasts until the function returns, covering the whole send.
    const auto permit = OutsideCalls::enter(req.caller.companyId);
    const TelegramOutcome sent = telegramSend(telegram, chat, text);
    if (!sent.ok)
        return {200, Json{{"ok", false}, {"detail", sent.detail}}};
    // The count is that of the whole list, including debtors the message had no room for.
    return {200, Json{{"ok", true}, {"count", count}}};
}

// Sends a short fixed message so a company can see that its chat id works. It goes through the
// same steps as the debtors notice: settings, chat id, permit, send.
Reply telegramTest(DataStore &db, Request &req, const TelegramSettings &telegram)
{
    if (!telegram.configured())
        return {200, Json{{"ok", false}, {"detail", "Telegram is not configured on this server."}}};
    std::string chat;
    std::string shop;
    db.read([&](Conn &c) {
        chat = companyText(c, req.caller.companyId, "telegram_chat_id");
        shop = companyText(c, req.caller.companyId, "name");
    });
    if (chat.empty())
        return {200, Json{{"ok", false}, {"detail", "The company has no Telegram chat id."}}};
    const auto permit = OutsideCalls::enter(req.caller.companyId);
    // The shop's name stands between HTML tags, so it is escaped like the names in the debtors
    // notice.
    const TelegramOutcome sent =
        telegramSend(telegram, chat, "✅ <b>" + htmlEscape(shop) + "</b>: Zarivo xabarlari shu chatga keladi.");
    if (!sent.ok)
        return {200, Json{{"ok", false}, {"detail", sent.detail}}};
    return {200, Json{{"ok", true}, {"count", 1}}};
}

} // namespace zs
