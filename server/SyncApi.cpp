/*
 * Applies batches of operations queued on tills and hands out the changes a client has not seen
 * yet. A push is checked whole by readOps; applyOne then runs each operation as the user who
 * queued it and stores the result in sync_ops under the company and client_op_id, so a repeated
 * push gets the stored result and not a second effect. A pull walks one company-wide number
 * sequence shared by products, stocks and customers, and the cursor it returns is sent back as
 * "since" next time.
 */
#include "Api.h"
#include "SyncOps.h"

#include <algorithm>

#include <sqlite3.h>

namespace zs {

namespace {

constexpr size_t kMaxOps = 500;

// The pointers lead into the request body, so the body must stay alive and unchanged as long as an
// Op is in use.
struct Op {
    std::string clientOpId;
    std::string type;
    const Json *payload = nullptr;
    // Who queued the operation at the till; absent in operations queued before it was sent.
    const Json *userId = nullptr;
};

// Checks the whole list before returning, so a malformed entry fails the request while nothing has
// been applied yet. Messages count from 1: index 0 is reported as Operation 1.
std::vector<Op> readOps(const Json &body)
{
    (void)requireObject(body);
    const auto it = body.find("ops");
    if (it == body.end() || !it->is_array())
        throw fieldError("ops", "A list of operations is required.");
    if (it->size() > kMaxOps)
        throw fieldError("ops", "At most " + std::to_string(kMaxOps) + " operations per request.");
    std::vector<Op> ops;
    for (size_t i = 0; i < it->size(); ++i) {
        const Json &op = (*it)[i];
        const std::string where = "Operation " + std::to_string(i + 1) + ": ";
        if (!op.is_object())
            throw fieldError("ops", where + "must be an object.");
        const auto id = op.find("client_op_id");
        if (id == op.end() || !id->is_string() || id->get<std::string>().empty() || id->get<std::string>().size() > 100)
            throw fieldError("ops", where + "client_op_id must be a text of 1 to 100 characters.");
        const auto type = op.find("type");
        if (type == op.end() || !type->is_string() || type->get<std::string>().size() > 60)
            throw fieldError("ops", where + "type must be a text.");
        const auto payload = op.find("payload");
        if (payload == op.end() || !payload->is_object())
            throw fieldError("ops", where + "payload must be an object.");
        // A missing user_id and a null both become nullptr. Its type is checked later by
        // actingCaller, so a wrong one fails that operation and not the request.
        const auto user = op.find("user_id");
        ops.push_back(Op{id->get<std::string>(), type->get<std::string>(), &*payload,
                         user == op.end() || user->is_null() ? nullptr : &*user});
    }
    return ops;
}

// First member of an error body as one readable line.
std::string describeBody(const Json &body)
{
    // detailError's text is returned as it is; fieldError's body becomes the field and its first
    // message, such as "is_active: Must be true or false."
    if (body.contains("detail") && body["detail"].is_string())
        return body["detail"].get<std::string>();
    for (const auto &[key, value] : body.items()) {
        if (value.is_array() && !value.empty() && value[0].is_string())
            return key + ": " + value[0].get<std::string>();
    }
    return "invalid operation";
}

std::optional<Json> recorded(Conn &c, const Caller &caller, const std::string &clientOpId)
{
    const auto text = c.scalarText("SELECT result FROM sync_ops WHERE company_id = ? AND client_op_id = ?",
                                   caller.companyId, clientOpId);
    if (!text)
        return std::nullopt;
    // Parsing is told not to throw: unreadable text gives a discarded value, and the operation
    // still counts as done.
    return Json::parse(*text, nullptr, false);
}

// The user an operation is applied as: the one who queued it at the till (a cashier's sale pushed
// after a PIN switch is still that cashier's), who must be of the pusher's company and have signed
// in on the pushing device, so that a token cannot borrow the rights of someone never at that till.
Caller actingCaller(Conn &c, const Caller &pusher, const Json *userId)
{
    if (!userId)
        return pusher;
    if (!userId->is_number_integer())
        throw OpError("user_id: must be an integer id");
    const int64_t id = userId->get<int64_t>();
    if (id == pusher.userId)
        return pusher;
    auto &st = c.query("SELECT username, role FROM users WHERE id = ? AND company_id = ?", id, pusher.companyId);
    if (!st.executeStep())
        throw OpError("user_id: unknown user " + std::to_string(id));
    // Company, token and device stay those of the pusher. Name, role and stores must each be
    // replaced, or the operation would run with the pusher's rights.
    Caller acting = pusher;
    acting.userId = id;
    acting.username = st.getColumn(0).getString();
    acting.role = st.getColumn(1).getString();
    st.reset();
    // A pusher without a device can act for nobody else, as there is no till to match the sign-in
    // against.
    if (!pusher.deviceId
        || !c.scalarInt("SELECT 1 FROM tokens WHERE user_id = ? AND device_id = ? LIMIT 1", id, *pusher.deviceId))
        throw OpError("user_id: user " + std::to_string(id) + " has not signed in on this device");
    acting.stores.clear();
    auto &stores = c.query("SELECT store_id FROM user_stores WHERE user_id = ?", id);
    while (stores.executeStep())
        acting.stores.push_back(stores.getColumn(0).getInt64());
    return acting;
}

// Errors that belong to the operation become an answer with status "error", and the batch goes on.
// Other exceptions end the push; operations finished by then are recorded, so sending the batch
// again reports them as duplicates.
Json applyOne(DataStore &db, const Caller &pusher, const Op &op)
{
    const Caller &caller = pusher;
    Json answer;
    answer["client_op_id"] = op.clientOpId;
    try {
        return db.write([&](Conn &c) {
            // Comes before the user check, so a repeat gets its first result even if that user
            // would be refused by now.
            if (auto first = recorded(c, caller, op.clientOpId)) {
                answer["status"] = "duplicate";
                answer["result"] = std::move(*first);
                return answer;
            }
            const Caller acting = actingCaller(c, pusher, op.userId);
            // A throw here skips the record below, so the same client_op_id can be sent again and
            // is tried afresh.
            Json result = applyOperation(c, acting, op.type, *op.payload);
            // The UNIQUE (company, client_op_id) constraint is the last guard against a second effect.
            c.exec("INSERT INTO sync_ops(company_id, client_op_id, type, user_id, pushed_by, result, applied_at) "
                   "VALUES (?, ?, ?, ?, ?, ?, ?)",
                   caller.companyId, op.clientOpId, op.type, acting.userId, pusher.userId, result.dump(), nowIso());
            answer["status"] = "applied";
            answer["result"] = std::move(result);
            return answer;
        });
    } catch (const OpError &e) {
        answer["status"] = "error";
        answer["error"] = e.what();
    } catch (const HttpError &e) {
        answer["status"] = "error";
        answer["error"] = describeBody(e.body);
    } catch (const SQLite::Exception &e) {
        if (e.getExtendedErrorCode() != SQLITE_CONSTRAINT_UNIQUE)
            throw;
        // The violation may also come from a table the operation itself writes. A record under
        // this id proves a duplicate; without one the exception goes on.
        const auto first = db.read([&](Conn &c) { return recorded(c, caller, op.clientOpId); });
        if (!first)
            throw;
        answer["status"] = "duplicate";
        answer["result"] = *first;
    }
    return answer;
}

struct Cursor {
    int64_t seq = 0;
};

// Reads a cursor made of the file id, a dot and a number. If this file's id is f1, "f1.42"
// continues after 42 and "f2.42" starts from 0, as does empty text.
Cursor readCursor(const DataStore &db, const std::string &text)
{
    Cursor cursor;
    if (text.empty())
        return cursor;
    const auto dot = text.find('.');
    const std::string seq = dot == std::string::npos ? std::string() : text.substr(dot + 1);
    // Up to 18 digits fit in int64_t, so stoll below cannot overflow.
    if (dot == std::string::npos || seq.empty() || seq.size() > 18
        || !std::all_of(seq.begin(), seq.end(), ::isdigit))
        throw fieldError("since", "Not a cursor of this server.");
    // A cursor of another data file starts over from the beginning.
    if (text.substr(0, dot) == db.fileId())
        cursor.seq = std::stoll(seq);
    return cursor;
}

} // namespace

Reply syncPush(DataStore &db, Request &req)
{
    const std::vector<Op> ops = readOps(req.body);
    Json results = Json::array();
    // Each operation in its own transaction, in the order sent.
    for (const Op &op : ops)
        results.push_back(applyOne(db, req.caller, op));
    return {200, Json{{"results", std::move(results)}}};
}

Reply syncPull(DataStore &db, Request &req)
{
    const Cursor cursor = readCursor(db, req.param("since"));
    int64_t limit = 500;
    // A limit out of range is moved into it, not refused: 0 becomes 1 and 9000 becomes 500.
    if (const auto l = intParam(req, "limit"))
        limit = std::clamp<int64_t>(*l, 1, 500);

    const Json answer = db.read([&](Conn &c) {
        // Every change of the three tables has its own number in one company-wide sequence. The first
        // `limit` numbers after the cursor are found from the indexes alone (up to `limit` + 1 per table),
        // then only the rows up to the last of them are read in full.
        const char *const tables[] = {"products", "stocks", "customers"};
        std::vector<int64_t> seqs;
        for (const char *table : tables) {
            // One number beyond the limit shows that more follows, even when the changes all lie
            // in one table.
            auto &st = c.query(std::string("SELECT seq FROM ") + table
                                   + " WHERE company_id = ? AND seq > ? ORDER BY seq LIMIT ?",
                               req.caller.companyId, cursor.seq, limit + 1);
            while (st.executeStep())
                seqs.push_back(st.getColumn(0).getInt64());
        }
        std::sort(seqs.begin(), seqs.end());
        const bool more = static_cast<int64_t>(seqs.size()) > limit;
        // With cursor 10 and limit 2, let products have 11 and 14, stocks 12 and customers 13.
        // Sorted, that is 11, 12, 13, 14: more is true and last is the second number, 12, so
        // product 11 and stock 12 are sent. Without changes the cursor stays where it was.
        const int64_t last = seqs.empty() ? cursor.seq : seqs[static_cast<size_t>(std::min<int64_t>(limit, static_cast<int64_t>(seqs.size())) - 1)];

        Json products = Json::array(), stocks = Json::array(), customers = Json::array();
        if (!seqs.empty()) {
            auto &p = c.query(std::string("SELECT ") + kProductColumns
                                  + " FROM products WHERE company_id = ? AND seq > ? AND seq <= ? ORDER BY seq",
                              req.caller.companyId, cursor.seq, last);
            while (p.executeStep())
                products.push_back(productJson(p));
            // Column 1 of kStockColumns must be the store id, which the filter below reads.
            // Withheld rows still count toward the limit and move the cursor, so a page can be
            // empty while has_more is true.
            auto &s = c.query(std::string("SELECT ") + kStockColumns
                                  + " FROM stocks s JOIN products p ON p.id = s.product_id "
                                    "WHERE s.company_id = ? AND s.seq > ? AND s.seq <= ? ORDER BY s.seq",
                              req.caller.companyId, cursor.seq, last);
            // Staff limited to some stores follow only those stores' stock.
            while (s.executeStep())
                if (req.caller.mayUseStore(s.getColumn(1).getInt64()))
                    stocks.push_back(stockJson(s));
            auto &k = c.query(std::string("SELECT ") + kCustomerColumns
                                  + " FROM customers WHERE company_id = ? AND seq > ? AND seq <= ? ORDER BY seq",
                              req.caller.companyId, cursor.seq, last);
            while (k.executeStep())
                customers.push_back(customerJson(k));
        }
        Json out;
        out["products"] = std::move(products);
        out["stocks"] = std::move(stocks);
        out["customers"] = std::move(customers);
        out["next_cursor"] = db.fileId() + "." + std::to_string(last);
        out["has_more"] = more;
        return out;
    });
    return {200, answer};
}

} // namespace zs
