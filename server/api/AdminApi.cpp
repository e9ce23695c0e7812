/*
 * Serves a company's settings, stores and staff to its signed-in users. The company is taken from
 * the caller and not from the request, and an id from the path is checked against that company
 * before its row is changed. Most input is checked before db.write opens; checks that depend on
 * stored rows run inside the same write as the change, so the two cannot drift apart. Changes
 * answer with the record as read back afterwards. An empty store list on a caller means every
 * store, so code here tests for emptiness before limiting anything.
 */
#include "api/Api.h"
#include "domain/Secrets.h"
#include "domain/TimeZone.h"

#include <regex>

namespace zs {

namespace {

void requireManager(const Caller &caller)
{
    if (!caller.isManager())
        throw forbidden();
}

// Checks the known members and returns the object as it came. Unknown members are kept, and the
// size limit is what bounds them.
Json validNotify(const Json &notify)
{
    if (!notify.is_object())
        throw fieldError("notify", "Must be an object.");
    if (notify.dump().size() > 4000)
        throw fieldError("notify", "Too large.");
    for (const char *key : {"daily", "low_stock", "monthly", "debt"}) {
        // A null member fails here, unlike in boolField, where null counts as not sent.
        const auto it = notify.find(key);
        if (it != notify.end() && !it->is_boolean())
            throw fieldError("notify", std::string(key) + " must be true or false.");
    }
    if (const auto it = notify.find("debt_days"); it != notify.end()) {
        if (!it->is_number_integer() || it->get<int64_t>() < 1 || it->get<int64_t>() > 3650)
            throw fieldError("notify", "debt_days must be a whole number of days from 1 to 3650.");
    }
    return notify;
}

} // namespace

Reply companyGet(DataStore &db, Request &req)
{
    return {200, db.read([&](Conn &c) { return companyJson(c, req.caller.companyId); })};
}

// Changes the members that were sent and leaves the others alone. Pairs of column and value are
// gathered first, then written one by one in a single db.write.
Reply companyPatch(DataStore &db, Request &req)
{
    requireRole(req.caller, {"OWNER"});
    const Json &body = requireObject(req.body);
    // Every member is checked before anything is written.
    std::vector<std::pair<std::string, std::string>> texts;
    // The name may not be blank, while a blank phone, address or description is accepted and
    // empties the column.
    if (body.contains("name"))
        texts.emplace_back("name", textField(body, "name", true, 200));
    if (body.contains("phone"))
        texts.emplace_back("phone", textField(body, "phone", false, 40));
    if (body.contains("address"))
        texts.emplace_back("address", textField(body, "address", false, 300));
    if (body.contains("description"))
        texts.emplace_back("description", textField(body, "description", false, 600));
    if (body.contains("telegram_chat_id")) {
        const std::string chat = textField(body, "telegram_chat_id", false, 40);
        // The minus sign is allowed, so "-100123" passes and "@shop" does not. A blank text skips
        // the pattern and clears the id.
        static const std::regex pattern(R"(^-?\d{1,20}$)");
        if (!chat.empty() && !std::regex_match(chat, pattern))
            throw fieldError("telegram_chat_id", "A chat id is a number.");
        texts.emplace_back("telegram_chat_id", chat);
    }
    if (body.contains("timezone")) {
        const std::string zone = textField(body, "timezone", true, 64);
        // Looked up now, so that a zone TimeZone cannot find is never stored.
        if (!TimeZone::find(zone))
            throw fieldError("timezone", "Not a known time zone (for example Asia/Tashkent).");
        texts.emplace_back("timezone", zone);
    }
    const auto isPublic = boolField(body, "is_public");
    // Null leaves the stored settings as they are. An object replaces them whole, so a client must
    // send the settings it wants to keep as well.
    std::optional<std::string> notify;
    if (body.contains("notify") && !body["notify"].is_null())
        notify = validNotify(body["notify"]).dump();

    const Json answer = db.write([&](Conn &c) {
        for (const auto &[column, value] : texts) {
            // Column names come from the fixed list above, never from the request.
            c.exec("UPDATE companies SET " + column + " = ? WHERE id = ?", value, req.caller.companyId);
        }
        if (isPublic)
            c.exec("UPDATE companies SET is_public = ? WHERE id = ?", *isPublic, req.caller.companyId);
        if (notify)
            c.exec("UPDATE companies SET notify = ? WHERE id = ?", *notify, req.caller.companyId);
        return companyJson(c, req.caller.companyId);
    });
    return {200, answer};
}

Reply storesList(DataStore &db, Request &req)
{
    const Page page = readPage(req);
    const Json answer = db.read([&](Conn &c) {
        // Employees limited to some stores see only those.
        const bool limited = !req.caller.stores.empty();
        // The same filter goes into the count and the page query, so the total matches what this
        // user can page through. Its placeholder comes right after the company's, and the values
        // below must be bound in that order.
        const std::string filter = limited ? " AND id IN (SELECT store_id FROM user_stores WHERE user_id = ?)" : "";
        const int64_t limiter = limited ? req.caller.userId : 0;
        const int64_t total =
            limited ? c.scalarInt("SELECT COUNT(*) FROM stores WHERE company_id = ?" + filter, req.caller.companyId,
                                  limiter)
                          .value_or(0)
                    : c.scalarInt("SELECT COUNT(*) FROM stores WHERE company_id = ?", req.caller.companyId).value_or(0);
        // Ids are gathered to the end of the query before storeJson uses the same connection.
        // Ordering by id keeps pages stable: page 3 of size 100 skips the first 200 ids.
        std::vector<int64_t> ids;
        {
            const std::string sql = "SELECT id FROM stores WHERE company_id = ?" + filter + " ORDER BY id LIMIT ? OFFSET ?";
            auto &st = limited ? c.query(sql, req.caller.companyId, limiter, page.size, page.offset())
                               : c.query(sql, req.caller.companyId, page.size, page.offset());
            while (st.executeStep())
                ids.push_back(st.getColumn(0).getInt64());
        }
        Json results = Json::array();
        for (const int64_t id : ids)
            results.push_back(storeJson(c, id));
        return pagedAnswer(req, page, total, std::move(results));
    });
    return {200, answer};
}

// Input is checked before the write opens. The new store gets its own random display token at
// once, so it needs no rotation before first use.
Reply storeCreate(DataStore &db, Request &req)
{
    requireManager(req.caller);
    const Json &body = requireObject(req.body);
    const std::string name = textField(body, "name", true, 200);
    const std::string address = textField(body, "address", false, 300);
    const std::string phone = textField(body, "phone", false, 40);
    const Json answer = db.write([&](Conn &c) {
        c.exec("INSERT INTO stores(company_id, name, address, phone, display_token, created_at) VALUES (?, ?, ?, ?, ?, ?)",
               req.caller.companyId, name, address, phone, randomHex(16), nowIso());
        // lastId must be read before another insert on this connection, or it would name a
        // different row.
        return storeJson(c, c.lastId());
    });
    return {201, answer};
}

// Fields are checked and written in turn within one write. An invalid phone is thus found after
// the name was updated, and the exception must leave the lambda so that db.write can undo that.
Reply storePatch(DataStore &db, Request &req)
{
    const int64_t id = req.pathId();
    const Json &body = requireObject(req.body);
    const Json answer = db.write([&](Conn &c) {
        // Ownership comes first: a store of another company answers 404, whatever the caller's
        // role, and only then can a 403 follow.
        requireOwnStore(c, req.caller, id);
        requireManager(req.caller);
        requireStoreAccess(req.caller, id);
        if (body.contains("name"))
            c.exec("UPDATE stores SET name = ? WHERE id = ?", textField(body, "name", true, 200), id);
        if (body.contains("address"))
            c.exec("UPDATE stores SET address = ? WHERE id = ?", textField(body, "address", false, 300), id);
        if (body.contains("phone"))
            c.exec("UPDATE stores SET phone = ? WHERE id = ?", textField(body, "phone", false, 40), id);
        // With store 1 active and store 2 inactive, switching off store 1 finds no other active
        // store and is refused. The search leaves out the store itself, which is still active at
        // this point.
        if (const auto active = boolField(body, "is_active")) {
            // A company without an active store could not sell or sign its tills in anywhere.
            if (!*active && !c.scalarInt("SELECT 1 FROM stores WHERE company_id = ? AND id <> ? AND is_active = ?",
                                         req.caller.companyId, id, true))
                throw fieldError("is_active", "The last active store cannot be deactivated.");
            c.exec("UPDATE stores SET is_active = ? WHERE id = ?", *active, id);
        }
        return storeJson(c, id);
    });
    return {200, answer};
}

Reply storeRotateDisplayToken(DataStore &db, Request &req)
{
    const int64_t id = req.pathId();
    const Json answer = db.write([&](Conn &c) {
        // The same three checks in the same order as in storePatch.
        requireOwnStore(c, req.caller, id);
        requireManager(req.caller);
        requireStoreAccess(req.caller, id);
        // The old link stops working at once: a display page asks by token on every refresh.
        c.exec("UPDATE stores SET display_token = ? WHERE id = ?", randomHex(16), id);
        return storeJson(c, id);
    });
    return {200, answer};
}

Reply employeesList(DataStore &db, Request &req)
{
    requireManager(req.caller);
    const Page page = readPage(req);
    const Json answer = db.read([&](Conn &c) {
        // The count and the list use the same condition, and deactivated employees are part of
        // both.
        const int64_t total = c.scalarInt("SELECT COUNT(*) FROM users WHERE company_id = ?", req.caller.companyId).value_or(0);
        std::vector<int64_t> ids;
        auto &st = c.query("SELECT id FROM users WHERE company_id = ? ORDER BY id LIMIT ? OFFSET ?", req.caller.companyId,
                           page.size, page.offset());
        while (st.executeStep())
            ids.push_back(st.getColumn(0).getInt64());
        Json results = Json::array();
        for (const int64_t id : ids)
            results.push_back(employeeJson(c, id));
        return pagedAnswer(req, page, total, std::move(results));
    });
    return {200, answer};
}

// Creates an employee with a hashed password and an optional list of stores. An empty list gives
// access to every store, which is why a manager limited to some stores must name at least one.
Reply employeeCreate(DataStore &db, Request &req)
{
    requireManager(req.caller);
    const Json &body = requireObject(req.body);
    const std::string username = textField(body, "username", true, 150);
    // Spaces and letters outside ASCII are refused, so a user name can be typed the same way on
    // any till.
    static const std::regex namePattern(R"(^[A-Za-z0-9@.+_-]{3,150}$)");
    if (!std::regex_match(username, namePattern))
        throw fieldError("username", "3 to 150 letters, digits or @ . + - _ characters.");
    // Read directly and not through textField, which would trim spaces that belong to the
    // password.
    const auto pw = body.find("password");
    if (pw == body.end() || !pw->is_string() || pw->get<std::string>().empty())
        throw fieldError("password", "This field is required.");
    const std::string password = pw->get<std::string>();
    if (password.size() < 6 || password.size() > 1024)
        throw fieldError("password", "At least 6 characters.");
    const std::string firstName = textField(body, "first_name", false, 150);
    const std::string lastName = textField(body, "last_name", false, 150);
    const std::string phone = textField(body, "phone", false, 40);
    const std::string role = textField(body, "role", false, 20, "KASSIR");
    // A manager may not create another manager: only the owner hands out that much power.
    const bool allowed = role == "KASSIR" || role == "OMBORCHI" || role == "AGENT"
        || (role == "MANAGER" && req.caller.role == "OWNER");
    if (!allowed)
        throw fieldError("role", "This role cannot be given here.");
    std::vector<int64_t> stores;
    if (const auto it = body.find("stores"); it != body.end() && !it->is_null()) {
        if (!it->is_array())
            throw fieldError("stores", "Must be a list of store ids.");
        for (const Json &s : *it) {
            if (!s.is_number_integer())
                throw fieldError("stores", "Must be a list of store ids.");
            stores.push_back(s.get<int64_t>());
        }
    }
    // A manager limited to some stores hires only for those; staff without a store would work in all.
    if (!req.caller.stores.empty()) {
        if (stores.empty())
            throw detailError(403, "You may only add staff to your own stores.");
        // One store outside the manager's own is enough to refuse the whole request.
        for (const int64_t s : stores)
            requireStoreAccess(req.caller, s);
    }
    // Hashed before db.write, so that the write is not held open meanwhile.
    const std::string hash = hashSecret(password);

    const Json answer = db.write([&](Conn &c) {
        // Checked in the same write that links the stores, and against the company, since an id in
        // the request may belong to another one.
        for (const int64_t s : stores)
            if (!c.scalarInt("SELECT 1 FROM stores WHERE id = ? AND company_id = ?", s, req.caller.companyId))
                throw fieldError("stores", "Unknown store " + std::to_string(s) + ".");
        // User names sign in without a company, so they are unique across companies; the answer is the
        // same wherever the name is taken and does not say which company holds it.
        if (c.scalarInt("SELECT 1 FROM users WHERE username = ?", username))
            throw fieldError("username", "This username is not available. Choose another one.");
        c.exec("INSERT INTO users(company_id, username, password_hash, first_name, last_name, phone, role, created_at) "
               "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
               req.caller.companyId, username, hash, firstName, lastName, phone, role, nowIso());
        const int64_t id = c.lastId();
        // A store listed twice, such as [3, 3], is linked once and causes no error.
        for (const int64_t s : stores)
            c.exec("INSERT INTO user_stores(user_id, store_id) VALUES (?, ?) ON CONFLICT DO NOTHING", id, s);
        return employeeJson(c, id);
    });
    return {201, answer};
}

namespace {

// The employee must be in the caller's company, and a manager acts only on staff below managers and on
// themselves; otherwise a manager could set the owner's PIN and take over the owner's account.
void requireManageable(Conn &c, const Caller &caller, int64_t userId)
{
    auto &st = c.query("SELECT company_id, role FROM users WHERE id = ?", userId);
    // An unknown id and an employee of another company get the same 404, so the answer does not
    // reveal that the id exists elsewhere.
    if (!st.executeStep() || st.getColumn(0).getInt64() != caller.companyId)
        throw notFound();
    // Taken out before the reset, after which the row can no longer be read.
    const std::string role = st.getColumn(1).getString();
    st.reset();
    requireManager(caller);
    // The exception for the caller's own id lets managers set their own PIN.
    if (caller.role == "MANAGER" && userId != caller.userId && (role == "OWNER" || role == "MANAGER"))
        throw forbidden();
    // A manager limited to some stores acts only on staff of those stores.
    if (!caller.stores.empty() && userId != caller.userId) {
        auto &st = c.query("SELECT store_id FROM user_stores WHERE user_id = ?", userId);
        // For a manager of stores 1 and 2, an employee of store 1 passes, while one of stores 1
        // and 3 is refused. An employee without stores works in all of them and is refused too,
        // which is what "any" is for.
        bool any = false;
        bool outside = false;
        while (st.executeStep()) {
            any = true;
            outside = outside || !caller.mayUseStore(st.getColumn(0).getInt64());
        }
        st.reset();
        if (!any || outside)
            throw detailError(403, "You have no access to this employee's stores.");
    }
}

} // namespace

// Sets a new PIN or, when the text is blank, removes the old one. The PIN is kept as a hash.
Reply employeeSetPin(DataStore &db, Request &req)
{
    const int64_t id = req.pathId();
    const Json &body = requireObject(req.body);
    const std::string pin = textField(body, "pin", false, 32);
    static const std::regex pinPattern(R"(^\d{4,6}$)");
    if (!pin.empty() && !std::regex_match(pin, pinPattern))
        throw fieldError("pin", "A PIN is 4 to 6 digits.");
    // Refuses the caller before the hashing is done. The check is repeated in the write below,
    // because roles or stores may have changed in between.
    db.read([&](Conn &c) { requireManageable(c, req.caller, id); });
    const std::optional<std::string> hash = pin.empty() ? std::nullopt : std::optional(hashSecret(pin));
    const Json answer = db.write([&](Conn &c) {
        requireManageable(c, req.caller, id);
        // A PIN set again is unlocked.
        c.exec("UPDATE users SET pin_hash = ?, pin_failures = 0 WHERE id = ?", hash, id);
        return employeeJson(c, id);
    });
    return {200, answer};
}

// Switches the account off and revokes its tokens in one write, so the two changes take effect
// together.
Reply employeeDeactivate(DataStore &db, Request &req)
{
    const int64_t id = req.pathId();
    const Json answer = db.write([&](Conn &c) {
        requireManageable(c, req.caller, id);
        // Needed because requireManageable lets callers act on themselves; without it an owner
        // could lock themselves out.
        if (id == req.caller.userId)
            throw detailError(400, "You cannot deactivate yourself.");
        c.exec("UPDATE users SET is_active = 0 WHERE id = ?", id);
        // Tokens revoked earlier are left out, so they keep their original time.
        c.exec("UPDATE tokens SET revoked_at = ? WHERE user_id = ? AND revoked_at IS NULL", nowIso(), id);
        return employeeJson(c, id);
    });
    return {200, answer};
}

} // namespace zs
