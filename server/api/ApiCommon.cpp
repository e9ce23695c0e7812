/*
 * Turns request input into checked values and database rows into the JSON the API answers with.
 * Path ids, integers and page settings are parsed first, and a bad one throws an HTTP error before
 * a handler can use it. Role and store checks also work by throwing, so a caller goes on only when
 * they return. Rows take one of two ways: products, stock and customers are streamed by index from
 * a shared column list, while stores, companies and users are looked up by id and throw not found
 * when the row is missing.
 */
#include "api/Api.h"

#include <algorithm>
#include <cstring>

namespace zs {

// An empty role list matches nobody, since any_of over nothing is false.
bool Caller::hasRole(std::initializer_list<const char *> roles) const
{
    return std::any_of(roles.begin(), roles.end(), [this](const char *r) { return role == r; });
}

// An empty store list means no limit, so every id passes. The caller's company is not looked at
// here; requireOwnStore answers that.
bool Caller::mayUseStore(int64_t storeId) const
{
    return stores.empty() || std::find(stores.begin(), stores.end(), storeId) != stores.end();
}

// A missing parameter and one sent empty both come back as an empty string; hasParam tells them
// apart.
std::string Request::param(const char *name) const
{
    return http.has_param(name) ? http.get_param_value(name) : std::string();
}

// Index 0 is the whole matched path, so the route's own groups start at 1. A missing or empty
// group gives not found, as an unknown id would.
int64_t Request::pathId(size_t index) const
{
    if (index >= http.matches.size())
        throw notFound();
    const std::string text = http.matches[index].str();
    // Fifteen digits stay far below the int64_t limit, so stoll cannot overflow.
    if (text.empty() || text.size() > 15)
        throw notFound();
    return std::stoll(text);
}

// Absent and empty parameters both give nullopt, leaving the default to the caller; anything else
// must be a whole number or the request is refused.
std::optional<int64_t> intParam(const Request &req, const char *name)
{
    if (!req.hasParam(name))
        return std::nullopt;
    const std::string text = req.param(name);
    if (text.empty())
        return std::nullopt;
    // The length limit counts the sign, so a negative number has at most 14 digits. A lone "-"
    // needs its own test: with the sign skipped, all_of sees an empty range and is true.
    if (text.size() > 15 || !std::all_of(text.begin() + (text[0] == '-' ? 1 : 0), text.end(), ::isdigit)
        || text == "-")
        throw fieldError(name, "Must be an integer.");
    return std::stoll(text);
}

// A page below 1 is refused, but a page size out of range is pulled in quietly: 0 becomes 1 and
// 9000 becomes 500. Without the parameters, Page's own defaults stay.
Page readPage(const Request &req)
{
    Page page;
    if (const auto n = intParam(req, "page")) {
        if (*n < 1)
            throw fieldError("page", "Pages are counted from 1.");
        page.number = *n;
    }
    if (const auto n = intParam(req, "page_size"))
        page.size = std::clamp<int64_t>(*n, 1, 500);
    return page;
}

namespace {

std::string encodeQuery(const std::string &text)
{
    static const char *hex = "0123456789ABCDEF";
    std::string out;
    // The bytes are taken as unsigned because a negative char would be invalid for isalnum and
    // would index outside the hex digits. A space (0x20) becomes %20, and a two-byte UTF-8 letter
    // becomes two such groups.
    for (const unsigned char c : text) {
        if (std::isalnum(c) || std::strchr("-_.~", c))
            out += static_cast<char>(c);
        else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

} // namespace

// Wraps one page of results with the total and links to its neighbours. The links repeat the
// request's other parameters, so filters and page size survive from page to page.
Json pagedAnswer(const Request &req, const Page &page, int64_t total, Json results)
{
    Json answer;
    answer["count"] = total;
    const auto link = [&](int64_t number) -> Json {
        std::string url = req.http.path + "?page=" + std::to_string(number);
        // The old page is skipped because the new number already opens the query string.
        for (const auto &[key, value] : req.http.params)
            if (key != "page")
                url += "&" + encodeQuery(key) + "=" + encodeQuery(value);
        return url;
    };
    // The comparison is strict so that an exactly filled last page has no next: offset 50 with
    // size 50 and a total of 100 gives null.
    answer["next"] = page.offset() + page.size < total ? link(page.number + 1) : Json(nullptr);
    answer["previous"] = page.number > 1 ? link(page.number - 1) : Json(nullptr);
    answer["results"] = std::move(results);
    return answer;
}

void requireRole(const Caller &caller, std::initializer_list<const char *> roles)
{
    if (!caller.hasRole(roles))
        throw forbidden();
}

Json money(double v)
{
    return round2(v);
}

Json quantity(double v)
{
    return round3(v);
}

// The order of these names is a contract with writeProduct, which reads columns by index. Adding
// or moving a name means changing the indexes there too.
const char *const kProductColumns =
    "id, name, barcode, unit, category, supplier, sell_price, image_data, quick_slot, is_active, updated_at";
// Read by index in writeStock. The query must name its tables s for stock and p for products.
const char *const kStockColumns =
    "s.id, s.store_id, s.product_id, p.name, p.barcode, p.unit, s.qty, s.avg_cost, s.low_stock, p.sell_price, "
    "s.updated_at";
// writeCustomer reads indexes 0 to 7; debt_since, at 8, does not appear in its output.
const char *const kCustomerColumns =
    "id, client_ref, name, phone, debt, balance, is_active, updated_at, debt_since";

namespace {

Json textOrNull(const Column &col)
{
    return col.isNull() ? Json(nullptr) : Json(col.getString());
}

void textOrNull(JsonText &out, const Column &col)
{
    if (col.isNull())
        out.null();
    else
        out.string(col.text());
}

// The view does not own its text, so it must be used before the statement steps or is reset.
std::string_view textOf(const Column &col)
{
    return col.text();
}

Json parsed(const JsonText &text)
{
    return Json::parse(text.text());
}

} // namespace

// Writes the statement's current row; the caller must already have stepped onto one. The statement
// is neither stepped nor reset here, so the same call serves a loop over many rows.
void writeProduct(JsonText &out, Stmt &st)
{
    out.beginObject();
    out.key("id").integer(st.getColumn(0).getInt64());
    out.key("name").string(textOf(st.getColumn(1)));
    out.key("barcode");
    textOrNull(out, st.getColumn(2));
    out.key("unit").string(textOf(st.getColumn(3)));
    out.key("category").string(textOf(st.getColumn(4)));
    out.key("supplier").string(textOf(st.getColumn(5)));
    out.key("sell_price").number(round2(st.getColumn(6).getDouble()));
    out.key("image_data").string(textOf(st.getColumn(7)));
    out.key("quick_slot");
    // Null is kept apart from 0, which getInt64 would give for both.
    if (st.getColumn(8).isNull())
        out.null();
    else
        out.integer(st.getColumn(8).getInt64());
    out.key("is_active").boolean(st.getColumn(9).getInt() != 0);
    out.key("updated_at").string(textOf(st.getColumn(10)));
    out.endObject();
}

void writeStock(JsonText &out, Stmt &st)
{
    out.beginObject();
    out.key("id").integer(st.getColumn(0).getInt64());
    out.key("store").integer(st.getColumn(1).getInt64());
    out.key("product").integer(st.getColumn(2).getInt64());
    out.key("product_name").string(textOf(st.getColumn(3)));
    out.key("barcode");
    textOrNull(out, st.getColumn(4));
    out.key("unit").string(textOf(st.getColumn(5)));
    out.key("qty").number(round3(st.getColumn(6).getDouble()));
    out.key("avg_cost").number(round2(st.getColumn(7).getDouble()));
    out.key("low_stock").number(round3(st.getColumn(8).getDouble()));
    out.key("sell_price").number(round2(st.getColumn(9).getDouble()));
    out.key("updated_at").string(textOf(st.getColumn(10)));
    out.endObject();
}

void writeCustomer(JsonText &out, Stmt &st)
{
    out.beginObject();
    out.key("id").integer(st.getColumn(0).getInt64());
    out.key("client_ref");
    textOrNull(out, st.getColumn(1));
    out.key("name").string(textOf(st.getColumn(2)));
    out.key("phone").string(textOf(st.getColumn(3)));
    out.key("debt").number(round2(st.getColumn(4).getDouble()));
    out.key("balance").number(round2(st.getColumn(5).getDouble()));
    out.key("is_active").boolean(st.getColumn(6).getInt() != 0);
    out.key("updated_at").string(textOf(st.getColumn(7)));
    out.endObject();
}

// Goes through the text writer and parses the result, so a single product has the same fields and
// rounding as one in a streamed list.
Json productJson(Stmt &st)
{
    JsonText out;
    writeProduct(out, st);
    return parsed(out);
}

Json stockJson(Stmt &st)
{
    JsonText out;
    writeStock(out, st);
    return parsed(out);
}

Json customerJson(Stmt &st)
{
    JsonText out;
    writeCustomer(out, st);
    return parsed(out);
}

Json storeJson(Conn &c, int64_t storeId)
{
    auto &st = c.query("SELECT id, name, address, phone, is_active, display_token FROM stores WHERE id = ?", storeId);
    if (!st.executeStep())
        throw notFound();
    Json j;
    j["id"] = st.getColumn(0).getInt64();
    j["name"] = st.getColumn(1).getString();
    j["address"] = st.getColumn(2).getString();
    j["phone"] = st.getColumn(3).getString();
    j["is_active"] = st.getColumn(4).getInt() != 0;
    j["display_token"] = textOrNull(st.getColumn(5));
    // The columns are copied out first, because a reset statement has no current row.
    st.reset();
    return j;
}

Json companyJson(Conn &c, int64_t companyId)
{
    auto &st = c.query("SELECT id, name, type, phone, address, description, is_public, telegram_chat_id, notify, "
                       "timezone FROM companies WHERE id = ?",
                       companyId);
    if (!st.executeStep())
        throw notFound();
    Json j;
    j["id"] = st.getColumn(0).getInt64();
    j["name"] = st.getColumn(1).getString();
    j["type"] = st.getColumn(2).getString();
    j["phone"] = st.getColumn(3).getString();
    j["address"] = st.getColumn(4).getString();
    j["description"] = st.getColumn(5).getString();
    j["is_public"] = st.getColumn(6).getInt() != 0;
    j["telegram_chat_id"] = st.getColumn(7).getString();
    // With exceptions turned off, broken text yields a discarded value instead of a throw. That
    // value is not an object, so it ends as {} below, as would a stored "[1]".
    j["notify"] = Json::parse(st.getColumn(8).getString(), nullptr, false);
    if (!j["notify"].is_object())
        j["notify"] = Json::object();
    j["timezone"] = st.getColumn(9).getString();
    st.reset();
    return j;
}

namespace {

// Collects the ids into a vector, so callers can run further queries for each one without a
// half-read statement. No rows gives an empty list, which mayUseStore takes as every store.
std::vector<int64_t> userStoreIds(Conn &c, int64_t userId)
{
    std::vector<int64_t> ids;
    auto &st = c.query("SELECT store_id FROM user_stores WHERE user_id = ? ORDER BY store_id", userId);
    while (st.executeStep())
        ids.push_back(st.getColumn(0).getInt64());
    return ids;
}

} // namespace

// Only whether a PIN hash exists is selected, so the hash itself does not reach the answer.
Json employeeJson(Conn &c, int64_t userId)
{
    auto &st = c.query("SELECT id, username, first_name, last_name, phone, role, is_active, pin_hash IS NOT NULL "
                       "FROM users WHERE id = ?",
                       userId);
    if (!st.executeStep())
        throw notFound();
    Json j;
    j["id"] = st.getColumn(0).getInt64();
    j["username"] = st.getColumn(1).getString();
    j["first_name"] = st.getColumn(2).getString();
    j["last_name"] = st.getColumn(3).getString();
    j["phone"] = st.getColumn(4).getString();
    j["role"] = st.getColumn(5).getString();
    // These two are held in locals because the statement is reset before the store list is
    // queried.
    const bool active = st.getColumn(6).getInt() != 0;
    const bool hasPin = st.getColumn(7).getInt() != 0;
    st.reset();
    j["stores"] = userStoreIds(c, userId);
    j["is_active"] = active;
    j["has_pin"] = hasPin;
    return j;
}

Json userJson(Conn &c, int64_t userId)
{
    auto &st = c.query("SELECT id, username, first_name, last_name, phone, role, is_active, company_id "
                       "FROM users WHERE id = ?",
                       userId);
    if (!st.executeStep())
        throw notFound();
    Json j;
    j["id"] = st.getColumn(0).getInt64();
    j["username"] = st.getColumn(1).getString();
    j["first_name"] = st.getColumn(2).getString();
    j["last_name"] = st.getColumn(3).getString();
    j["phone"] = st.getColumn(4).getString();
    j["role"] = st.getColumn(5).getString();
    j["is_active"] = st.getColumn(6).getInt() != 0;
    // Saved before the reset, as companyJson runs its own query and needs the id.
    const int64_t companyId = st.getColumn(7).getInt64();
    st.reset();
    const Json company = companyJson(c, companyId);
    j["company"] = {{"id", company["id"]}, {"name", company["name"]}, {"type", company["type"]},
                    {"phone", company["phone"]}};
    Json stores = Json::array();
    // Each store costs one query. A store id without its row would make storeJson throw and fail
    // the whole answer.
    for (const int64_t id : userStoreIds(c, userId)) {
        const Json s = storeJson(c, id);
        stores.push_back({{"id", s["id"]}, {"name", s["name"]}, {"display_token", s["display_token"]}});
    }
    j["stores"] = std::move(stores);
    return j;
}

// A store of another company gives the same not found as one that does not exist, so the answer
// does not reveal which ids are taken.
void requireOwnStore(Conn &c, const Caller &caller, int64_t storeId)
{
    if (!c.scalarInt("SELECT 1 FROM stores WHERE id = ? AND company_id = ?", storeId, caller.companyId))
        throw notFound();
}

// Checks only the caller's store list and answers 403; it does not ask whose company the store
// belongs to.
void requireStoreAccess(const Caller &caller, int64_t storeId)
{
    if (!caller.mayUseStore(storeId))
        throw detailError(403, "You have no access to this store.");
}

} // namespace zs
