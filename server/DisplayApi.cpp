/*
 * Stores the state a till sends for a store's customer display and serves it as a web page found
 * by the store's display token. displayStatePost checks the payload and keeps it as JSON text;
 * displayPage reads it back in a snapshot and hands it to renderPage once the transaction has
 * ended. The page reloads itself and so picks up the next stored state. Members that are missing
 * or cannot be read fall back to empty text or zero.
 */
#include "Api.h"
#include "BodyJson.h"

#include <cmath>
#include <cstdio>

namespace zs {

namespace {

// Larger figures are no till's amount; they show as a dash instead of a number that could not be formatted.
constexpr double kLargestShown = 1e13;

// Money as the shop shows it: a dot between thousands and a comma before the decimals.
std::string shopNumber(double v, bool decimals)
{
    // The bound also keeps the product with 100 below 1e15, well within int64_t for llround.
    if (!std::isfinite(v) || std::fabs(v) >= kLargestShown)
        return "\u2014";
    const bool negative = v < 0;
    // Rounding happens once, on the absolute value in hundredths: 1234567.5 becomes 123456750 and
    // prints as 1.234.567,50.
    const int64_t cents = std::llround(std::fabs(v) * 100);
    const std::string digits = std::to_string(cents / 100);
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A dot goes in where a multiple of three digits remains: 1234567 has six left at i = 1
        // and three left at i = 4.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += '.';
        grouped += digits[i];
    }
    // Whole amounts show no decimals; the padding turns 5 hundredths into ,05.
    if (decimals && cents % 100 != 0) {
        char buf[8];
        std::snprintf(buf, sizeof buf, ",%02d", static_cast<int>(cents % 100));
        grouped += buf;
    }
    // An amount that rounds to zero, such as -0.001, loses its minus sign.
    return (negative && cents != 0 ? "-" : "") + grouped;
}

// Keeps up to three decimals: 1.250 is trimmed and shown as 1,25, while 2.000 loses its zeros and
// then its point and shows as 2.
std::string qtyText(double v)
{
    if (!std::isfinite(v) || std::fabs(v) >= kLargestShown)
        return "\u2014";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    std::string s = buf;
    // Trimming stops at the point at the latest, so 100.000 keeps the zeros of 100.
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    for (char &ch : s)
        if (ch == '.')
            ch = ',';
    return s;
}

double numberIn(const Json &obj, const char *name)
{
    const auto it = obj.find(name);
    if (it == obj.end())
        return 0;
    return readNumber(*it).value_or(0);
}

// A member of another type counts as missing; get would throw on it.
std::string textIn(const Json &obj, const char *name)
{
    const auto it = obj.find(name);
    return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Cart and paid both list the lines and the total, and paid adds the money given, the change and
// the thanks. Any other state, also a missing one, draws the welcome text, so an empty object is
// valid input.
std::string renderPage(const std::string &storeName, const Json &state)
{
    // Escaped once here, so the rows below join it to the markup as it is.
    const std::string currency = htmlEscape(textIn(state, "currency").empty() ? "so'm" : textIn(state, "currency"));
    const std::string kind = textIn(state, "state");
    std::string body;
    if (kind == "cart" || kind == "paid") {
        body += "<table><tbody>";
        if (const auto lines = state.find("lines"); lines != state.end() && lines->is_array()) {
            for (const Json &line : *lines) {
                // One entry of the wrong shape is passed over without losing the rest of the list.
                if (!line.is_object())
                    continue;
                const std::string unit = textIn(line, "unit");
                body += "<tr><td class=\"name\">" + htmlEscape(textIn(line, "name")) + "</td><td class=\"qty\">"
                    + qtyText(numberIn(line, "qty")) + (unit.empty() ? "" : " " + htmlEscape(unit)) + " × "
                    + shopNumber(numberIn(line, "price"), true) + "</td><td class=\"sum\">"
                    + shopNumber(numberIn(line, "total"), true) + "</td></tr>";
            }
        }
        body += "</tbody></table>";
        const double discount = numberIn(state, "discount");
        if (discount > 0)
            body += "<div class=\"row\"><span>Chegirma</span><span>-" + shopNumber(discount, true) + " " + currency
                + "</span></div>";
        body += "<div class=\"row total\"><span>Jami</span><span>" + shopNumber(numberIn(state, "total"), true) + " "
            + currency + "</span></div>";
        if (kind == "paid") {
            const double given = numberIn(state, "given");
            // Change is shown only beside an amount given; with given missing or zero, both rows
            // are left out.
            if (given > 0) {
                body += "<div class=\"row\"><span>Berildi</span><span>" + shopNumber(given, true) + " " + currency
                    + "</span></div>";
                body += "<div class=\"row change\"><span>Qaytim</span><span>"
                    + shopNumber(numberIn(state, "change"), true) + " " + currency + "</span></div>";
            }
            body += "<p class=\"thanks\">Xaridingiz uchun rahmat!</p>";
        }
    } else {
        body += "<p class=\"welcome\">Xush kelibsiz!</p>";
    }
    // The refresh tag reloads the page every 2 seconds without a script, which the policy set in
    // displayPage would block. That policy allows the inline style but no outside style sheet.
    return "<!DOCTYPE html><html lang=\"uz\"><head><meta charset=\"utf-8\">"
           "<meta http-equiv=\"refresh\" content=\"2\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
           "<title>"
        + htmlEscape(storeName)
        + "</title><style>"
          "body{font-family:sans-serif;margin:0;padding:24px;background:#f6f7f9;color:#1b1f24}"
          "h1{font-size:28px;margin:0 0 16px}table{width:100%;border-collapse:collapse;font-size:22px}"
          "td{padding:8px 4px;border-bottom:1px solid #dde1e6}.qty{color:#5b6470;white-space:nowrap}"
          ".sum{text-align:right;white-space:nowrap;font-weight:600}"
          ".row{display:flex;justify-content:space-between;font-size:24px;margin-top:12px}"
          ".total{font-size:40px;font-weight:700}.change{font-size:32px;font-weight:700;color:#1a7f37}"
          ".welcome,.thanks{font-size:36px;text-align:center;margin-top:48px}"
          "</style></head><body><h1>"
        + htmlEscape(storeName) + "</h1>" + body + "</body></html>";
}

// The state a till sends: what the page shows is checked member by member, so that a stored state can
// always be drawn. Other members are kept as they are, within the size limit.
void checkDisplayState(const Json &state)
{
    // Only builds the error, and the caller throws it. Each one is reported under the payload
    // field, with the member named in the text.
    const auto bad = [](const std::string &what) { return fieldError("payload", what); };
    const auto text = [&](const Json &obj, const char *name, size_t maxLen) {
        const auto it = obj.find(name);
        // Members are optional: missing and null both pass.
        if (it == obj.end() || it->is_null())
            return;
        // The limit counts bytes, not letters: a Cyrillic letter takes two in UTF-8.
        if (!it->is_string() || it->get_ref<const std::string &>().size() > maxLen)
            throw bad(std::string(name) + " must be a text of at most " + std::to_string(maxLen) + " bytes.");
    };
    const auto number = [&](const Json &obj, const char *name) {
        const auto it = obj.find(name);
        if (it == obj.end() || it->is_null())
            return;
        const auto v = readNumber(*it);
        // This is the bound shopNumber and qtyText use, so an accepted figure does not turn into a
        // dash. It applies to the absolute value, so negative figures pass too.
        if (!v || std::fabs(*v) >= kLargestShown)
            throw bad(std::string(name) + " must be a number below 10^13.");
    };
    text(state, "state", 20);
    text(state, "currency", 20);
    text(state, "store", 200);
    for (const char *name : {"discount", "total", "given", "change"})
        number(state, name);
    const auto lines = state.find("lines");
    if (lines == state.end() || lines->is_null())
        return;
    if (!lines->is_array() || lines->size() > 1000)
        throw bad("lines must be a list of at most 1000 lines.");
    for (const Json &line : *lines) {
        if (!line.is_object())
            throw bad("Each line must be an object.");
        text(line, "name", 300);
        text(line, "unit", 20);
        for (const char *name : {"qty", "price", "total"})
            number(line, name);
    }
}

} // namespace

Reply displayStatePost(DataStore &db, Request &req)
{
    const Json &body = requireObject(req.body);
    const auto storeId = intField(body, "store_id");
    if (!storeId)
        throw fieldError("store_id", "This field is required.");
    const auto payload = body.find("payload");
    if (payload == body.end() || !payload->is_object())
        throw fieldError("payload", "Must be an object.");
    checkDisplayState(*payload);
    const std::string text = payload->dump();
    // Measured on the serialised text that gets stored, so members that checkDisplayState does not
    // look at count as well.
    if (text.size() > 256 * 1024)
        throw fieldError("payload", "Too large.");
    db.write([&](Conn &c) {
        // Both checks come before the upsert, and an exception from either rolls the transaction
        // back.
        requireOwnStore(c, req.caller, *storeId);
        requireStoreAccess(req.caller, *storeId);
        // A conflict on store_id overwrites the row, so a new post replaces the store's previous
        // state.
        c.exec("INSERT INTO display_states(store_id, payload, updated_at) VALUES (?, ?, ?) "
               "ON CONFLICT(store_id) DO UPDATE SET payload = excluded.payload, updated_at = excluded.updated_at",
               *storeId, text, nowIso());
    });
    return {200, Json{{"ok", true}}};
}

Reply displayPage(DataStore &db, Request &req)
{
    const std::string token = req.param("token");
    Reply reply;
    reply.rawType = "text/html; charset=utf-8";
    // The page shows what cashiers typed: no scripts, no outside resources, never cached.
    reply.headers = {{"Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; frame-ancestors 'none'"},
                     {"Referrer-Policy", "no-referrer"},
                     {"Cache-Control", "no-store"},
                     {"X-Content-Type-Options", "nosniff"}};
    // The headers are already set, so the 404 answers carry them too.
    if (token.empty() || token.size() > 128) {
        reply.status = 404;
        return reply;
    }
    struct Found {
        std::string name;
        Json state;
    };
    const auto found = db.read([&](Conn &c) -> std::optional<Found> {
        // The LEFT JOIN keeps a store that has no state yet: its payload is null, the state stays
        // an empty object and the page shows the welcome text.
        auto &st = c.query("SELECT s.name, d.payload FROM stores s LEFT JOIN display_states d ON d.store_id = s.id "
                           "WHERE s.display_token = ? AND s.is_active = 1",
                           token);
        if (!st.executeStep())
            return std::nullopt;
        // Copied out here because column data is valid only until the statement is stepped or
        // reset.
        Found f{st.getColumn(0).getString(), Json::object()};
        if (!st.getColumn(1).isNull()) {
            // A state stored before the checks above may be of any shape; such a state shows as empty.
            try {
                f.state = parseBody(st.getColumn(1).getString());
            } catch (const HttpError &) {
            }
        }
        // Text that parses can still be a list or a number, which has no members to look up.
        if (!f.state.is_object())
            f.state = Json::object();
        return f;
    });
    if (!found) {
        reply.status = 404;
        return reply;
    }
    reply.raw = renderPage(found->name, found->state);
    return reply;
}

} // namespace zs
