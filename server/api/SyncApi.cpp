#include "api/Api.h"
#include "api/SyncOps.h"

#include <algorithm>


namespace zs {

namespace {

constexpr size_t kMaxOps = 500;

struct Op {
    std::string clientOpId;
    std::string type;
    const Json *payload = nullptr;
    // Who queued the operation at the till; absent in operations queued before it was sent.
    const Json *userId = nullptr;
};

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
        const auto user = op.find("user_id");
        ops.push_back(Op{id->get<std::string>(), type->get<std::string>(), &*payload,
                         user == op.end() || user->is_null() ? nullptr : &*user});
    }
    return ops;
}

// First member of an error body as one readable line.
std::string describeBody(const Json &body)
{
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
    Caller acting = pusher;
    acting.userId = id;
    acting.username = st.getColumn(0).getString();
    acting.role = st.getColumn(1).getString();
    st.reset();
    if (!pusher.deviceId
        || !c.scalarInt("SELECT 1 FROM tokens WHERE user_id = ? AND device_id = ? LIMIT 1", id, *pusher.deviceId))
        throw OpError("user_id: user " + std::to_string(id) + " has not signed in on this device");
    acting.stores.clear();
    auto &stores = c.query("SELECT store_id FROM user_stores WHERE user_id = ?", id);
    while (stores.executeStep())
        acting.stores.push_back(stores.getColumn(0).getInt64());
    return acting;
}

// A savepoint step. SQLite keeps it prepared instead of parsing it for every operation; PostgreSQL
// takes it as a plain command.
void savepoint(Conn &c, const char *sql)
{
    if (c.postgres())
        c.run(sql);
    else
        c.exec(sql);
}

// Inside the batch's transaction: the operation under its own savepoint, so that a refused one
// leaves no trace and the others keep their effect. The running sums of an applied one join the batch's.
Json applyOne(Conn &c, const Caller &pusher, const Op &op, SalesSummary::Pending &batchSums)
{
    Json answer;
    answer["client_op_id"] = op.clientOpId;
    if (auto first = recorded(c, pusher, op.clientOpId)) {
        answer["status"] = "duplicate";
        answer["result"] = std::move(*first);
        return answer;
    }
    savepoint(c, "SAVEPOINT op");
    try {
        const Caller acting = actingCaller(c, pusher, op.userId);
        SalesSummary::Pending sums;
        Json result = applyOperation(c, acting, op.type, *op.payload, &sums);
        // The UNIQUE (company, client_op_id) constraint is the last guard against a second effect.
        c.exec("INSERT INTO sync_ops(company_id, client_op_id, type, user_id, pushed_by, result, applied_at) "
               "VALUES (?, ?, ?, ?, ?, ?, ?)",
               pusher.companyId, op.clientOpId, op.type, acting.userId, pusher.userId, result.dump(), nowIso());
        c.resetAll();
        savepoint(c, "RELEASE op");
        batchSums.merge(std::move(sums));
        answer["status"] = "applied";
        answer["result"] = std::move(result);
        return answer;
    } catch (const OpError &e) {
        answer["status"] = "error";
        answer["error"] = e.what();
    } catch (const HttpError &e) {
        answer["status"] = "error";
        answer["error"] = describeBody(e.body);
    }
    c.resetAll();
    savepoint(c, "ROLLBACK TO op");
    savepoint(c, "RELEASE op");
    return answer;
}

struct Cursor {
    int64_t seq = 0;
};

Cursor readCursor(const DataStore &db, const std::string &text)
{
    Cursor cursor;
    if (text.empty())
        return cursor;
    const auto dot = text.find('.');
    const std::string seq = dot == std::string::npos ? std::string() : text.substr(dot + 1);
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
    // One durable commit for the batch, in the order sent: a failure that is not the operation's
    // own (the disk, a crash) leaves none of it, and the client sends the same batch again.
    Json results = db.writeFor(req.caller.companyId, [&](Conn &c) {
        Json list = Json::array();
        SalesSummary::Pending sums;
        for (const Op &op : ops)
            list.push_back(applyOne(c, req.caller, op, sums));
        sums.write(c);
        return list;
    });
    return {200, Json{{"results", std::move(results)}}};
}

Reply syncPull(DataStore &db, Request &req)
{
    const Cursor cursor = readCursor(db, req.param("since"));
    int64_t limit = 500;
    if (const auto l = intParam(req, "limit"))
        limit = std::clamp<int64_t>(*l, 1, 500);

    // A page is written straight as text: building it as objects first took most of the time.
    std::string body = db.read([&](Conn &c) {
        // Every change of the three tables has its own number in one company-wide sequence. The first
        // `limit` numbers after the cursor are found from the indexes alone (up to `limit` + 1 per table),
        // then only the rows up to the last of them are read in full.
        const char *const tables[] = {"products", "stocks", "customers"};
        std::vector<int64_t> seqs;
        for (const char *table : tables) {
            auto &st = c.query(std::string("SELECT seq FROM ") + table
                                   + " WHERE company_id = ? AND seq > ? ORDER BY seq LIMIT ?",
                               req.caller.companyId, cursor.seq, limit + 1);
            while (st.executeStep())
                seqs.push_back(st.getColumn(0).getInt64());
        }
        std::sort(seqs.begin(), seqs.end());
        const bool more = static_cast<int64_t>(seqs.size()) > limit;
        const int64_t last = seqs.empty() ? cursor.seq : seqs[static_cast<size_t>(std::min<int64_t>(limit, static_cast<int64_t>(seqs.size())) - 1)];

        JsonText out;
        out.reserve(static_cast<size_t>(limit) * 300 + 256);
        out.beginObject();
        out.key("products").beginArray();
        if (!seqs.empty()) {
            auto &p = c.query(std::string("SELECT ") + kProductColumns
                                  + " FROM products WHERE company_id = ? AND seq > ? AND seq <= ? ORDER BY seq",
                              req.caller.companyId, cursor.seq, last);
            while (p.executeStep())
                writeProduct(out, p);
        }
        out.endArray();
        out.key("stocks").beginArray();
        if (!seqs.empty()) {
            auto &s = c.query(std::string("SELECT ") + kStockColumns
                                  + " FROM stocks s JOIN products p ON p.id = s.product_id "
                                    "WHERE s.company_id = ? AND s.seq > ? AND s.seq <= ? ORDER BY s.seq",
                              req.caller.companyId, cursor.seq, last);
            // Staff limited to some stores follow only those stores' stock.
            while (s.executeStep())
                if (req.caller.mayUseStore(s.getColumn(1).getInt64()))
                    writeStock(out, s);
        }
        out.endArray();
        out.key("customers").beginArray();
        if (!seqs.empty()) {
            auto &k = c.query(std::string("SELECT ") + kCustomerColumns
                                  + " FROM customers WHERE company_id = ? AND seq > ? AND seq <= ? ORDER BY seq",
                              req.caller.companyId, cursor.seq, last);
            while (k.executeStep())
                writeCustomer(out, k);
        }
        out.endArray();
        out.key("next_cursor").string(db.fileId() + "." + std::to_string(last));
        out.key("has_more").boolean(more);
        // Asked for once by a pull of many pages: counting walks the rest of the feed.
        if (more && req.hasParam("count")) {
            int64_t remaining = 0;
            for (const char *table : tables)
                remaining += c.scalarInt(std::string("SELECT COUNT(*) FROM ") + table + " WHERE company_id = ? AND seq > ?",
                                         req.caller.companyId, last).value_or(0);
            out.key("remaining").integer(remaining);
        }
        out.endObject();
        return out.take();
    });
    Reply reply;
    reply.rawType = "application/json; charset=utf-8";
    reply.raw = std::move(body);
    return reply;
}

} // namespace zs
