/*
 * Keeps the latest state a till reports for a store and draws it as a plain HTML page for the
 * customer's screen. A posted state is checked, freed of the members the server keeps for itself,
 * joined with a finished sale that must stay visible, and written over the store's single display
 * row. A page request finds the store by its display token, chooses between the held sale and the
 * stored state, and renders the result. Both sides share only that stored JSON. The page runs no
 * scripts, so line selection, number formats and text widths are all settled on the server.
 */
#include "api/Api.h"
#include "http/BodyJson.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace zs {

namespace {

// Larger figures are no till's amount; they show as a dash instead of a number that could not be formatted.
constexpr double kLargestShown = 1e13;

// Money as the shop shows it: a dot between thousands and a comma before the decimals.
std::string shopNumber(double v, bool decimals)
{
    // Infinite and NaN values have to be stopped before llround, which has no defined result for
    // them. Below 1e13 the amount in hundredths stays under 1e15, which both int64_t and double
    // hold exactly.
    if (!std::isfinite(v) || std::fabs(v) >= kLargestShown)
        return "\u2014";
    // The sign is taken off first, so the division and the remainder below work on a number that
    // is not negative.
    const bool negative = v < 0;
    // Rounding happens once, to whole hundredths, and both parts are cut from that figure. For
    // example, 1234567.5 gives 123456750, whose whole part becomes 1.234.567 and whose remainder
    // becomes ",50".
    const int64_t cents = std::llround(std::fabs(v) * 100);
    const std::string digits = std::to_string(cents / 100);
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A dot goes in wherever the digits still to come form whole groups of three: in 1234567
        // that is before the 2 (six left) and before the 5 (three left). The test i > 0 keeps
        // 123456 from starting with a dot.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += '.';
        grouped += digits[i];
    }
    // Whole amounts show no decimals at all: 5000 is 5.000, while 5000.5 is 5.000,50.
    if (decimals && cents % 100 != 0) {
        char buf[8];
        std::snprintf(buf, sizeof buf, ",%02d", static_cast<int>(cents % 100));
        grouped += buf;
    }
    // The test on cents keeps a tiny negative value such as -0.001, which rounds to nothing, from
    // showing as "-0".
    return (negative && cents != 0 ? "-" : "") + grouped;
}

// Prints a quantity with up to three decimals, a comma and no trailing zeros: 1.5 goes through
// "1.500" to "1,5", and 2 ends as "2". Unlike amounts, thousands are not grouped.
std::string qtyText(double v)
{
    if (!std::isfinite(v) || std::fabs(v) >= kLargestShown)
        return "\u2014";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    std::string s = buf;
    // The format above writes three decimals, so a point stands before the whole part and stops
    // this loop: 100.000 loses only its decimals and keeps the zeros of 100.
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    for (char &ch : s)
        if (ch == '.')
            ch = ',';
    return s;
}

// A member that is missing or cannot be read as a number counts as 0, so a state with gaps can
// still be drawn.
double numberIn(const Json &obj, const char *name)
{
    const auto it = obj.find(name);
    if (it == obj.end())
        return 0;
    return readNumber(*it).value_or(0);
}

// Missing, null and non-text members all come back as an empty string, which callers test for
// instead of handling each case.
std::string textIn(const Json &obj, const char *name)
{
    const auto it = obj.find(name);
    return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The three language tables fill these fields by position. As every field has the same type, a
// text added or moved in one table but not in the others would compile and show under the wrong
// label.
struct PageTexts {
    const char *welcome, *total, *discount, *given, *change, *paid, *thanks, *items, *more;
};

// The page speaks the language its address asks for ("lang"), Uzbek by default.
const PageTexts &pageTexts(const std::string &lang)
{
    // Being static, the tables outlive the call, so renderPage may hold the returned reference for
    // as long as it needs.
    static const PageTexts uz{"Xush kelibsiz!", "Jami", "Chegirma", "Berildi", "Qaytim", "To'landi",
                              "Xaridingiz uchun rahmat!", "Mahsulotlar", "… yana {n} ta"};
    static const PageTexts ru{"Добро пожаловать!", "Итого", "Скидка", "Получено", "Сдача", "Оплачено",
                              "Спасибо за покупку!", "Позиций", "… и ещё {n}"};
    static const PageTexts en{"Welcome!", "Total", "Discount", "Given", "Change", "Paid",
                              "Thank you for your purchase!", "Items", "… and {n} more"};
    if (lang == "ru")
        return ru;
    if (lang == "en")
        return en;
    return uz;
}

// Replaces the first "{n}", which is three characters long, with the count; a pattern without it
// comes back unchanged.
std::string withCount(const char *pattern, size_t n)
{
    std::string s = pattern;
    const auto at = s.find("{n}");
    if (at != std::string::npos)
        s.replace(at, 3, std::to_string(n));
    return s;
}

// Widths in em of an amount in the page's bold face, so that the server can size it to fit its panel
// (the page runs no scripts that could measure it).
double amountEms(const std::string &text)
{
    // The loop goes over bytes, so the continuation bytes of a UTF-8 character (top bits 10) must
    // add nothing; a dash then counts once, as 0.72. For "1.234,50" the sum is 6 × 0.72 + 2 × 0.4
    // = 5.12.
    double ems = 0;
    for (unsigned char ch : text)
        ems += (ch >= '0' && ch <= '9') ? 0.72 : (ch == '.' || ch == ',') ? 0.4 : (ch & 0xC0) == 0x80 ? 0 : 0.72;
    // The style sheet divides a width by this figure, so the floor of 3 keeps a short amount such
    // as "0" from being given an oversized font.
    return std::max(ems, 3.0);
}

// Hands the estimated width to the style sheet as --ems, where the .amount rule turns it into a
// font size: at 5.12 the landscape limit is 34vw / 5.12, about 6.6vw. Text and id go in unescaped,
// so pass only formatted numbers and literal ids.
std::string amountDiv(const std::string &text, const char *id = nullptr)
{
    char ems[16];
    std::snprintf(ems, sizeof ems, "%.2f", amountEms(text));
    return std::string("<div class=\"amount\"") + (id ? std::string(" id=\"") + id + "\"" : std::string())
        + " style=\"--ems:" + ems + "\">" + text + "</div>";
}

// Lines that fit above the total: ten beside it on a landscape screen, five above it on a portrait one.
constexpr size_t kLinesLandscape = 10;
// Must not exceed kLinesLandscape: the page carries at most that many lines, and a portrait screen
// only hides some of them.
constexpr size_t kLinesPortrait = 5;

// One document serves both orientations: the aspect-ratio query at the end hides .line.old and
// swaps .more.land for .more.port. On landscape the heights fill the screen exactly, ten lines of
// 8.4vh, 5vh for the count, 2vh of padding and the 9vh header making 100vh, so changing one of
// them or kLinesLandscape means changing the others. The html.light and html.dark rules outrank
// :root, which lets a chosen theme win over the browser's preference.
constexpr const char *kStyle =
    ":root{--bg:#f3f5f8;--fg:#12161b;--muted:#5a6470;--line:#dce1e7;--panel:#ffffff;--good:#11703a;--goodbg:#e3f4e8}"
    "@media (prefers-color-scheme:dark){:root{--bg:#0e1115;--fg:#eef1f5;--muted:#9aa5b1;--line:#2a313a;"
    "--panel:#181d24;--good:#74e09a;--goodbg:#123322}}"
    "html.light{--bg:#f3f5f8;--fg:#12161b;--muted:#5a6470;--line:#dce1e7;--panel:#ffffff;--good:#11703a;--goodbg:#e3f4e8}"
    "html.dark{--bg:#0e1115;--fg:#eef1f5;--muted:#9aa5b1;--line:#2a313a;--panel:#181d24;--good:#74e09a;--goodbg:#123322}"
    "html,body{height:100%;margin:0}"
    "body{display:flex;flex-direction:column;overflow:hidden;background:var(--bg);color:var(--fg);"
    "font-family:'DejaVu Sans','Segoe UI',Roboto,Arial,sans-serif}"
    "header{flex:none;height:9vh;box-sizing:border-box;display:flex;align-items:center;gap:2vw;padding:0 3vw;"
    "border-bottom:1px solid var(--line)}"
    "h1{flex:1;min-width:0;margin:0;font-size:4.4vh;white-space:nowrap;overflow:hidden;text-overflow:ellipsis}"
    "nav{flex:none;font-size:2.2vh;opacity:.55}nav a{color:var(--muted);text-decoration:none;margin-left:1vw}"
    "nav a.on{color:var(--fg);font-weight:700}"
    "main{flex:1;min-height:0;display:flex}"
    ".lines{flex:1.45;min-width:0;box-sizing:border-box;padding:1vh 3vw;overflow:hidden}"
    ".line{height:8.4vh;box-sizing:border-box;display:flex;align-items:center;gap:2vw;border-bottom:1px solid var(--line)}"
    ".what{flex:1;min-width:0}"
    ".name{font-size:3.6vh;white-space:nowrap;overflow:hidden;text-overflow:ellipsis}"
    ".qty{font-size:2.7vh;color:var(--muted);white-space:nowrap;overflow:hidden;text-overflow:ellipsis}"
    ".sum{flex:none;font-size:3.6vh;font-weight:700;white-space:nowrap}"
    ".more{height:5vh;display:flex;align-items:center;font-size:2.7vh;color:var(--muted)}.more.port{display:none}"
    "aside{flex:1;min-width:0;box-sizing:border-box;display:flex;flex-direction:column;justify-content:center;"
    "gap:2vh;padding:3vh 3vw;background:var(--panel);border-left:1px solid var(--line)}"
    ".count{font-size:3vh;color:var(--muted)}"
    ".row{display:flex;justify-content:space-between;align-items:baseline;gap:1vw;font-size:3.6vh;white-space:nowrap}"
    ".row b{font-size:4.4vh}"
    ".label{display:flex;justify-content:space-between;font-size:3.6vh;color:var(--muted)}"
    ".amount{font-weight:800;line-height:1.1;white-space:nowrap;text-align:right;"
    "font-size:min(16vh,calc(34vw / var(--ems)))}"
    ".paid{font-size:4.4vh;font-weight:700;color:var(--good)}"
    ".change{background:var(--goodbg);color:var(--good);border-radius:2vh;padding:1.5vh 1.5vw}"
    ".change .label{color:var(--good);font-weight:700}"
    ".change .amount{font-size:min(16vh,calc(31vw / var(--ems)))}"
    ".thanks{font-size:3.8vh;font-weight:600;text-align:center}"
    ".welcome{flex:1;display:flex;align-items:center;justify-content:center;padding:0 5vw;text-align:center;"
    "font-size:min(11vh,8vw);font-weight:700}"
    "@media (max-aspect-ratio:1/1){main{flex-direction:column}"
    ".lines{flex:1}.line.old{display:none}.more.land{display:none}.more.port{display:flex}"
    "aside{flex:none;border-left:0;border-top:1px solid var(--line)}"
    "h1{font-size:5.5vw}nav{font-size:3vw}.name,.sum{font-size:4.6vw}.qty{font-size:3.4vw}"
    ".amount{font-size:min(12vh,calc(86vw / var(--ems)))}.change .amount{font-size:min(12vh,calc(80vw / var(--ems)))}}";

// Builds the complete document from a state. Store name, product names, units, currency and token
// are escaped here, but lang and theme are written as they come, so the caller has to reduce them
// to its fixed values first, as displayPage does.
std::string renderPage(const std::string &storeName, const Json &state, const std::string &token,
                       const std::string &lang, const std::string &theme)
{
    const PageTexts &t = pageTexts(lang);
    const std::string currency = htmlEscape(textIn(state, "currency").empty() ? "so'm" : textIn(state, "currency"));
    const std::string kind = textIn(state, "state");
    std::string body;
    if (kind == "cart" || kind == "paid") {
        // Holds pointers into state, which outlives this function. Entries that are not objects
        // are left out here, so the counts below cover only lines that can be drawn.
        std::vector<const Json *> lines;
        if (const auto all = state.find("lines"); all != state.end() && all->is_array())
            for (const Json &line : *all)
                if (line.is_object())
                    lines.push_back(&line);
        // The newest lines stay in view next to the total; the older ones are counted above them.
        const size_t shown = std::min(lines.size(), kLinesLandscape);
        // With 13 lines, shown is 10 and first is 3: the landscape note then says 3 more, and the
        // portrait note 13 - 5 = 8 more.
        const size_t first = lines.size() - shown;
        body += "<main><section class=\"lines\">";
        if (first > 0)
            body += "<div class=\"more land\">" + withCount(t.more, first) + "</div>";
        // Both notes may be in the page at once, and the style sheet shows the one that suits the
        // screen. With 6 to 10 lines only this one is written, since a landscape screen still fits
        // them all.
        if (lines.size() > kLinesPortrait)
            body += "<div class=\"more port\">" + withCount(t.more, lines.size() - kLinesPortrait) + "</div>";
        for (size_t i = first; i < lines.size(); ++i) {
            const Json &line = *lines[i];
            const std::string unit = textIn(line, "unit");
            // Counted from the newest line: of 13 lines, indexes 3 to 7 are marked old and 8 to 12
            // stay visible on a portrait screen.
            const bool old = lines.size() - i > kLinesPortrait;
            body += std::string("<div class=\"line") + (old ? " old" : "") + "\"><div class=\"what\"><div class=\"name\">"
                + htmlEscape(textIn(line, "name")) + "</div><div class=\"qty\">" + qtyText(numberIn(line, "qty"))
                + (unit.empty() ? "" : " " + htmlEscape(unit)) + " × " + shopNumber(numberIn(line, "price"), true)
                + "</div></div><div class=\"sum\">" + shopNumber(numberIn(line, "total"), true) + "</div></div>";
        }
        body += "</section><aside>";
        const std::string total = shopNumber(numberIn(state, "total"), true);
        const double discount = numberIn(state, "discount");
        // Built once for all three layouts below. Without a discount it is empty, so appending it
        // adds no row.
        const std::string discountRow = discount > 0 ? "<div class=\"row\"><span>" + std::string(t.discount)
                + "</span><span>-" + shopNumber(discount, true) + " " + currency + "</span></div>"
                                                      : std::string();
        const double given = numberIn(state, "given");
        if (kind == "paid") {
            body += "<div class=\"paid\">✓ " + std::string(t.paid) + "</div>";
            // When money was handed over, the change takes the large figure and the total shrinks
            // to a row; otherwise the total keeps the large figure. Either way the page has
            // exactly one element with the id "total".
            if (given > 0) {
                body += discountRow;
                body += "<div class=\"row\"><span>" + std::string(t.total) + "</span><b id=\"total\">" + total + " "
                    + currency + "</b></div>";
                body += "<div class=\"row\"><span>" + std::string(t.given) + "</span><b>" + shopNumber(given, true)
                    + " " + currency + "</b></div>";
                body += "<div class=\"change\"><div class=\"label\"><span>" + std::string(t.change) + "</span><span>"
                    + currency + "</span></div>" + amountDiv(shopNumber(numberIn(state, "change"), true), "change")
                    + "</div>";
            } else {
                body += discountRow;
                body += "<div class=\"label\"><span>" + std::string(t.total) + "</span><span>" + currency
                    + "</span></div>";
                body += amountDiv(total, "total");
            }
            body += "<div class=\"thanks\">" + std::string(t.thanks) + "</div>";
        } else {
            body += "<div class=\"count\">" + std::string(t.items) + ": " + std::to_string(lines.size()) + "</div>";
            body += discountRow;
            body += "<div class=\"label\"><span>" + std::string(t.total) + "</span><span>" + currency + "</span></div>";
            body += amountDiv(total, "total");
        }
        body += "</aside></main>";
    } else {
        // Every other kind ends up here, including a missing one, so a store that has no state yet
        // greets the customer.
        body += "<div class=\"welcome\">" + std::string(t.welcome) + "</div>";
    }

    // Small links for whoever sets the screen up: its language and, where the browser does not say, its theme.
    const std::string base = "?token=" + htmlEscape(token);
    // Builds a link that differs from the current address in one setting. The token is already
    // escaped in base, and an empty theme is left out, so a language link does not override the
    // browser's colour preference.
    const auto link = [&](const std::string &l, const std::string &th, const std::string &label, bool on) {
        std::string href = base + "&amp;lang=" + l;
        if (!th.empty())
            href += "&amp;theme=" + th;
        return "<a href=\"" + href + "\"" + (on ? " class=\"on\"" : "") + ">" + label + "</a>";
    };
    std::string nav = "<nav>";
    for (const char *l : {"uz", "ru", "en"}) {
        std::string label = l;
        for (char &ch : label)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        nav += link(l, theme, label, l == lang);
    }
    // Theme links carry the current language, and the language links above carry the current
    // theme, so changing one keeps the other.
    nav += link(lang, "light", "☀", theme == "light") + link(lang, "dark", "☾", theme == "dark") + "</nav>";

    // The refresh tag names no address, so the browser reloads the current one every two seconds
    // and token, language and theme survive the reload.
    return "<!DOCTYPE html><html lang=\"" + lang + "\"" + (theme.empty() ? "" : " class=\"" + theme + "\"")
        + "><head><meta charset=\"utf-8\">"
          "<meta http-equiv=\"refresh\" content=\"2\">"
          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
          "<meta name=\"color-scheme\" content=\"light dark\">"
          "<title>"
        + htmlEscape(storeName) + "</title><style>" + kStyle + "</style></head><body><header><h1>"
        + htmlEscape(storeName) + "</h1>" + nav + "</header>" + body + "</body></html>";
}

// The till turns to an empty cart 400 ms after a sale, long before the customer has read the change:
// an empty state that follows a sale keeps the sale on the page for a while, or until the next goods.
constexpr int64_t kPaidHoldMs = 30'000;
// The moment a paid state arrived, in milliseconds by the server's clock. displayStatePost removes
// this name and the next two from whatever a till sends, so their values come from the server
// alone.
constexpr const char *kPaidAt = "server_paid_at";
// The finished sale, kept whole inside the empty state that replaced it.
constexpr const char *kHeld = "server_held";
// The moment, in milliseconds, from which the held sale is no longer shown.
constexpr const char *kHeldUntil = "server_held_until";

// Moves a sale worth keeping from the row about to be replaced into the new empty state. The
// stored row may be the paid sale itself or an earlier empty state that already holds one. A
// stored cart has neither, so nothing is carried over once new goods have been shown.
void holdPaid(Json &idle, const std::string &storedText, int64_t now)
{
    Json stored;
    try {
        // A stored text that cannot be parsed only means there is nothing to hold; the new state
        // must still be written.
        stored = parseBody(storedText);
    } catch (const HttpError &) {
        return;
    }
    if (!stored.is_object())
        return;
    if (textIn(stored, "state") == "paid") {
        const auto paidAt = stored.find(kPaidAt);
        if (paidAt == stored.end() || !paidAt->is_number_integer())
            return;
        // The time runs from the payment, not from the arrival of the empty cart: a sale stamped
        // 1000000 is held until 1030000 whenever the till turns idle. It is computed before the
        // erase below, which invalidates paidAt.
        const int64_t until = paidAt->get<int64_t>() + kPaidHoldMs;
        if (until <= now)
            return;
        stored.erase(kPaidAt);
        idle[kHeldUntil] = until;
        idle[kHeld] = std::move(stored);
        return;
    }
    // Further empty states (a cart switched, customers reloaded) keep the sale held until its time is up.
    const auto until = stored.find(kHeldUntil);
    const auto held = stored.find(kHeld);
    // The end time is copied unchanged, so repeated empty states cannot prolong the hold, and one
    // that has run out is simply not copied.
    if (until != stored.end() && until->is_number_integer() && until->get<int64_t>() > now && held != stored.end()
        && held->is_object()) {
        idle[kHeldUntil] = *until;
        idle[kHeld] = *held;
    }
}

// What the page shows of a stored state: a sale held over an empty cart, else the state itself.
const Json &shownState(const Json &stored, int64_t now)
{
    // A missing kind is treated like "idle". The returned reference points into stored, so the
    // caller must keep that object alive while using it.
    const std::string kind = textIn(stored, "state");
    if (kind != "idle" && !kind.empty())
        return stored;
    const auto until = stored.find(kHeldUntil);
    const auto held = stored.find(kHeld);
    // The time is compared again on every page load, because the till may send nothing more after
    // its empty state; the hold then ends by itself.
    if (until != stored.end() && until->is_number_integer() && until->get<int64_t>() > now && held != stored.end()
        && held->is_object())
        return *held;
    return stored;
}

// The state a till sends: what the page shows is checked member by member, so that a stored state can
// always be drawn. Other members are kept as they are, within the size limit.
void checkDisplayState(const Json &state)
{
    // Returns the error instead of throwing it, so that the throw stands visibly at each place of
    // refusal.
    const auto bad = [](const std::string &what) { return fieldError("payload", what); };
    const auto text = [&](const Json &obj, const char *name, size_t maxLen) {
        const auto it = obj.find(name);
        if (it == obj.end() || it->is_null())
            return;
        // The type has to be tested first, since get_ref throws on anything but a string. Length
        // is counted in bytes: 300 bytes hold 150 Cyrillic letters in UTF-8.
        if (!it->is_string() || it->get_ref<const std::string &>().size() > maxLen)
            throw bad(std::string(name) + " must be a text of at most " + std::to_string(maxLen) + " bytes.");
    };
    const auto number = [&](const Json &obj, const char *name) {
        const auto it = obj.find(name);
        if (it == obj.end() || it->is_null())
            return;
        const auto v = readNumber(*it);
        // The limit is the one the formatters use: 1e13 itself is refused here, because the page
        // could only show it as a dash.
        if (!v || std::fabs(*v) >= kLargestShown)
            throw bad(std::string(name) + " must be a number below 10^13.");
    };
    text(state, "state", 20);
    text(state, "currency", 20);
    text(state, "store", 200);
    for (const char *name : {"discount", "total", "given", "change"})
        number(state, name);
    // A state without lines is accepted, and a cart of that kind is drawn with a count of 0.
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

// Takes a till's state. Shape and size are checked before writeFor, so a malformed request is
// refused without touching the database; ownership and store access follow inside it, ahead of the
// write.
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
    Json state = *payload;
    for (const char *name : {kPaidAt, kHeld, kHeldUntil})
        state.erase(name);
    // Measured after the server's names are removed and before a held sale is added, so the limit
    // covers only what the till sent and the stored text can be longer.
    if (state.dump().size() > 256 * 1024)
        throw fieldError("payload", "Too large.");
    const int64_t now = nowMs();
    // Each posting of a paid state gets a new stamp, so sending the same sale again restarts its
    // 30 seconds.
    if (textIn(state, "state") == "paid")
        state[kPaidAt] = now;
    db.writeFor(req.caller.companyId, [&](Conn &c) {
        requireOwnStore(c, req.caller, *storeId);
        requireStoreAccess(req.caller, *storeId);
        if (textIn(state, "state") == "idle") {
            // The old payload must be read before the upsert, which overwrites the only copy of
            // the sale to be held.
            auto &st = c.query("SELECT payload FROM display_states WHERE store_id = ?", *storeId);
            if (st.executeStep() && !st.getColumn(0).isNull())
                holdPaid(state, st.getColumn(0).getString(), now);
        }
        const std::string text = state.dump();
        // Each store has one row, replaced on every post; earlier states are not kept.
        c.exec("INSERT INTO display_states(store_id, payload, updated_at) VALUES (?, ?, ?) "
               "ON CONFLICT(store_id) DO UPDATE SET payload = excluded.payload, updated_at = excluded.updated_at",
               *storeId, text, nowIso());
    });
    return {200, Json{{"ok", true}}};
}

// Finds the store by the token alone, without consulting a caller. A missing, overlong or unknown
// token and an inactive store all get the same empty 404, sent with the headers set below.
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
    if (token.empty() || token.size() > 128) {
        reply.status = 404;
        return reply;
    }
    struct Found {
        std::string name;
        Json state;
    };
    const auto found = db.read([&](Conn &c) -> std::optional<Found> {
        // The outer join keeps a store that has never posted a state, so its screen shows the
        // welcome instead of a 404.
        auto &st = c.query("SELECT s.name, d.payload FROM stores s LEFT JOIN display_states d ON d.store_id = s.id "
                           "WHERE s.display_token = ? AND s.is_active = 1",
                           token);
        if (!st.executeStep())
            return std::nullopt;
        Found f{st.getColumn(0).getString(), Json::object()};
        if (!st.getColumn(1).isNull()) {
            // A state stored before the checks above may be of any shape; such a state shows as empty.
            try {
                f.state = parseBody(st.getColumn(1).getString());
            } catch (const HttpError &) {
            }
        }
        // Valid JSON may still be a list or a number; it is replaced by an empty object because
        // the drawing code looks members up by name.
        if (!f.state.is_object())
            f.state = Json::object();
        return f;
    });
    if (!found) {
        reply.status = 404;
        return reply;
    }
    // Every unknown value falls back to uz, which also limits what renderPage writes unescaped
    // into the page.
    std::string lang = req.param("lang");
    if (lang != "ru" && lang != "en")
        lang = "uz";
    std::string theme = req.param("theme");
    // An empty theme means that the browser's own preference decides.
    if (theme != "light" && theme != "dark")
        theme.clear();
    // shownState returns a reference into found->state, which lives until the end of this function
    // and so outlasts the rendering.
    reply.raw = renderPage(found->name, shownState(found->state, nowMs()), token, lang, theme);
    return reply;
}

} // namespace zs
