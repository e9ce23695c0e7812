/*
 * Answers the report requests. A handler checks the plain query parameters, collects its figures
 * as one JSON value inside a single database read, and then returns that JSON or passes it on to
 * be made into a workbook, a PDF or a Telegram message. The role and store checks sit in scopeOf,
 * which needs the connection and so runs inside the read, before any figures are gathered.
 * Rendering and sending start only after the read has ended, under an OutsideCalls permit of the
 * caller's company.
 */
#include "api/ReportsApi.h"

#include "api/OutsideCalls.h"
#include "api/ReportAnswers.h"
#include "docs/ReportFiles.h"
#include "docs/ReportPdf.h"
#include "docs/ReportXlsx.h"

#include <algorithm>

namespace zs {

using namespace reports;

namespace {

// A missing and an empty parameter both give nullopt, which leaves the default to the handler;
// only a text that is present and malformed is refused.
std::optional<std::string> dateParam(const Request &req, const char *name)
{
    const std::string text = req.param(name);
    if (text.empty())
        return std::nullopt;
    if (!isValidDate(text))
        throw fieldError(name, "Must be a date as YYYY-MM-DD.");
    return text;
}

// Each read must call this before it touches report data, since no handler checks the role by
// itself. The role comes first, so a refused caller causes no query.
Scope scopeOf(Conn &c, const Request &req)
{
    requireRole(req.caller, {"OWNER", "MANAGER"});
    Scope s;
    s.company = req.caller.companyId;
    s.store = intParam(req, "store");
    if (s.store) {
        requireOwnStore(c, req.caller, *s.store);
        requireStoreAccess(req.caller, *s.store);
        s.storeName = c.scalarText("SELECT name FROM stores WHERE id = ?", *s.store).value_or("");
    }
    // An empty store list means the caller is not limited to certain stores, so the limit is 0;
    // otherwise the user id goes along to narrow the figures.
    s.limitedTo = req.caller.stores.empty() ? 0 : req.caller.userId;
    s.zone = TimeZone::orDefault(c.scalarText("SELECT timezone FROM companies WHERE id = ?", s.company).value_or(""));
    s.companyName = c.scalarText("SELECT name FROM companies WHERE id = ?", s.company).value_or("");
    return s;
}

// Checks "export" before any work; empty when the JSON answer is wanted.
std::string exportParam(const Request &req)
{
    const std::string format = req.param("export");
    if (!format.empty() && format != "xlsx" && format != "pdf")
        throw fieldError("export", "One of xlsx, pdf.");
    return format;
}

// Only absence gives uz; another value is refused even when the answer will be JSON and the
// language goes unused.
std::string langParam(const Request &req)
{
    const std::string lang = req.hasParam("lang") ? req.param("lang") : "uz";
    if (lang != "uz" && lang != "ru" && lang != "en")
        throw fieldError("lang", "One of uz, ru, en.");
    return lang;
}

// Treats whatever is not xlsx as a PDF, so the format must have passed exportParam. The permit is
// a local and is held until the reply is built.
Reply fileReply(const Request &req, const ReportDoc &doc, const std::string &format)
{
    const auto permit = OutsideCalls::enter(req.caller.companyId);
    Reply r;
    r.rawType = format == "xlsx" ? "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"
                                 : "application/pdf";
    r.raw = format == "xlsx" ? ReportXlsx::render(doc) : ReportPdf::render(doc);
    r.headers.emplace_back("Content-Disposition", "attachment; filename=\"" + doc.fileName + "." + format + "\"");
    return r;
}

// Needs the finished scope because the default date is today as todayOf sees it for that scope. It
// therefore runs inside the read, after the access checks.
PaymentsQuery paymentsQuery(const Request &req, const Scope &s)
{
    PaymentsQuery q;
    q.period = req.hasParam("period") ? req.param("period") : "day";
    if (q.period != "day" && q.period != "month" && q.period != "year")
        throw fieldError("period", "One of day, month, year.");
    q.date = dateParam(req, "date").value_or(todayOf(s));
    return q;
}

} // namespace

Reply periodReport(DataStore &db, Request &req)
{
    const std::string format = exportParam(req);
    const std::string lang = langParam(req);
    auto from = dateParam(req, "from");
    auto to = dateParam(req, "to");
    Json answer;
    std::string store;
    db.read([&](Conn &c) {
        const Scope s = scopeOf(c, req);
        const std::string today = todayOf(s);
        // A start date alone runs up to today, or covers just itself when it lies in the future.
        // ISO dates sort as text, so std::max and the comparison below are true date comparisons.
        if (!to)
            to = from ? std::max(*from, today) : today;
        // Both ends count, so 29 days back makes 30 days: an end of 2024-03-31 gives a start of
        // 2024-03-02.
        if (!from)
            from = dateText(parseDay(*to) - 29);
        // An inverted period means the same days.
        if (*from > *to)
            std::swap(from, to);
        // Comes after the swap, so the difference is not negative. With both ends counted, a
        // difference of kMaxPeriodDays would already be one day too many.
        if (parseDay(*to) - parseDay(*from) >= kMaxPeriodDays)
            throw fieldError("from", "The period may span at most " + std::to_string(kMaxPeriodDays) + " days.");
        answer = periodJson(c, s, *from, *to);
    });
    if (format.empty())
        return {200, answer};
    return fileReply(req, ReportFiles::period(answer, lang), format);
}

Reply productsReport(DataStore &db, Request &req)
{
    const auto daysAsked = intParam(req, "days");
    const int64_t days = daysAsked.value_or(30);
    if (days < 1 || days > 366)
        throw fieldError("days", "Must be between 1 and 366.");
    const Json answer = db.read([&](Conn &c) { return productsJson(c, scopeOf(c, req), days); });
    return {200, answer};
}

Reply paymentsReport(DataStore &db, Request &req)
{
    const std::string format = exportParam(req);
    const std::string lang = langParam(req);
    const Json answer = db.read([&](Conn &c) {
        const Scope s = scopeOf(c, req);
        return paymentsJson(c, s, paymentsQuery(req, s));
    });
    if (format.empty())
        return {200, answer};
    return fileReply(req, ReportFiles::payments(answer, lang), format);
}

// Failed delivery is still status 200, with ok false and a detail to show; only bad parameters or
// missing access become errors. The report is built before the settings are looked at, so those
// errors appear even where Telegram is not set up.
Reply paymentsReportSend(DataStore &db, Request &req, const TelegramSettings &telegram)
{
    const std::string lang = langParam(req);
    Json report;
    std::string chat;
    std::string shop;
    db.read([&](Conn &c) {
        const Scope s = scopeOf(c, req);
        report = paymentsJson(c, s, paymentsQuery(req, s));
        chat = c.scalarText("SELECT telegram_chat_id FROM companies WHERE id = ?", s.company).value_or("");
        shop = s.companyName + (s.store ? " · " + s.storeName : std::string());
    });
    if (!telegram.configured())
        return {200, Json{{"ok", false}, {"detail", "Telegram is not configured on this server."}}};
    if (chat.empty())
        return {200, Json{{"ok", false}, {"detail", "The company has no Telegram chat id."}}};
    const auto permit = OutsideCalls::enter(req.caller.companyId);
    const TelegramOutcome sent = telegramSend(telegram, chat, ReportFiles::paymentsMessage(report, shop, lang));
    if (!sent.ok)
        return {200, Json{{"ok", false}, {"detail", sent.detail}}};
    return {200, Json{{"ok", true}}};
}

Reply statsReport(DataStore &db, Request &req)
{
    const std::string format = exportParam(req);
    const std::string lang = langParam(req);
    const int64_t months = intParam(req, "months").value_or(12);
    if (months < 1 || months > 60)
        throw fieldError("months", "Must be between 1 and 60.");
    const Json answer = db.read([&](Conn &c) { return statsJson(c, scopeOf(c, req), months); });
    if (format.empty())
        return {200, answer};
    return fileReply(req, ReportFiles::stats(answer, lang), format);
}

// The figures come ready from the handler that calls this; the read only repeats the access checks
// and finds the store label, which goes into a copy because the report is const.
Reply dailyReportExport(DataStore &db, Request &req, const Json &report)
{
    const std::string format = exportParam(req);
    const std::string lang = langParam(req);
    Json named = report;
    db.read([&](Conn &c) {
        const Scope s = scopeOf(c, req);
        named["store_name"] = storeLabel(s);
    });
    return fileReply(req, ReportFiles::daily(named, lang), format);
}

} // namespace zs
