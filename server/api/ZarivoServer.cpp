/*
 * Binds URL patterns to handler functions and turns what a handler returns or throws into one HTTP
 * answer. The constructor sets limits, fallback answers and the route table; route() wraps a
 * handler in a lambda that calls serve(), which checks the token, parses the body, runs the
 * handler and writes the reply. TLS, binding, listening and stopping are passed on to front_,
 * which works on the same http_ engine as the routes. The registered lambdas capture this object,
 * so it has to stay at its address while the engine can still call them.
 */
#include "api/ZarivoServer.h"

#include "api/B2bOffersApi.h"
#include "api/B2bOrdersApi.h"
#include "api/B2bPartnersApi.h"
#include "http/BodyJson.h"
#include "api/CustomersApi.h"
#include "api/ReportsApi.h"
#include "domain/Secrets.h"

#include <cstdio>
#include <thread>

namespace zs {

namespace {

// Bytes that are not valid UTF-8 are replaced while dumping instead of raising an exception. That
// matters in serve(), where this also runs inside the catch blocks: a throw there would skip the
// remaining handlers.
void sendJson(httplib::Response &out, int status, const Json &body)
{
    out.status = status;
    out.set_content(body.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json; charset=utf-8");
}

} // namespace

// front_ receives a reference to http_, and idempotent_ is initialised from db_, so the
// declaration order in the class (db_, idempotent_, http_, front_) has to be kept.
ZarivoServer::ZarivoServer(DataStore &db, FrontLimits limits)
    : db_(db)
    , front_(http_, limits)
{
    // The front reads whole requests within these limits before httplib parses them.
    http_.set_payload_max_length(limits.maxBody);
    http_.set_keep_alive_max_count(limits.maxRequestsPerConnection);
    // The cast cuts to whole seconds: 2500 ms becomes 2, and anything under a second becomes 0.
    http_.set_keep_alive_timeout(std::chrono::duration_cast<std::chrono::seconds>(limits.keepAlive).count());

    // httplib calls this for answers with an error status, including those serve() has already
    // written. A body that is present is therefore left alone, and only bare errors from httplib
    // itself, such as an unmatched path, get a JSON text.
    http_.set_error_handler([](const httplib::Request &, httplib::Response &res) {
        if (!res.body.empty())
            return;
        if (res.status == 413)
            sendJson(res, 413, Json{{"detail", "The request body is too large."}});
        else if (res.status == 404)
            sendJson(res, 404, Json{{"detail", "Not found."}});
        else if (res.status == 405)
            sendJson(res, 405, Json{{"detail", "Method not allowed."}});
        else if (res.status >= 400)
            sendJson(res, res.status, Json{{"detail", "HTTP " + std::to_string(res.status)}});
    });
    // Last resort for what leaves serve(): a thrown object not derived from std::exception, or a
    // throw from inside one of its catch blocks. The client gets a fixed text without the cause.
    http_.set_exception_handler([](const httplib::Request &, httplib::Response &res, std::exception_ptr) {
        sendJson(res, 500, Json{{"detail", "Internal server error."}});
    });

    // Patterns have to match the whole path, so the closing slash counts: /api/v1/stores without
    // it finds no route and ends as 404. Groups such as (\d+) are handed to the handler as
    // captures of the match.
    const std::string v1 = "/api/v1";
    route("POST", v1 + "/auth/login/", Access::Public, login);
    route("GET", v1 + "/auth/me/", Access::Token, me);
    route("POST", v1 + "/auth/logout/", Access::Token, logout);
    route("GET", v1 + "/auth/pin-users/", Access::Token, pinUsers);
    route("POST", v1 + "/auth/pin-switch/", Access::TokenMinting, pinSwitch);
    route("GET", v1 + "/auth/company/", Access::Token, companyGet);
    route("PATCH", v1 + "/auth/company/", Access::Token, companyPatch);
    // The lambda captures this rather than a copy of telegram_, because the routes are registered
    // in the constructor, before setTelegram() can have been called.
    route("POST", v1 + "/auth/company/telegram-test/", Access::Token,
          [this](DataStore &db, Request &req) { return telegramTest(db, req, telegram_); });
    route("GET", v1 + "/app/version/", Access::Public, appVersion);

    route("GET", v1 + "/stores/", Access::Token, storesList);
    route("POST", v1 + "/stores/", Access::Token, storeCreate);
    route("PATCH", v1 + R"(/stores/(\d+)/)", Access::Token, storePatch);
    route("POST", v1 + R"(/stores/(\d+)/rotate-display-token/)", Access::Token, storeRotateDisplayToken);
    route("GET", v1 + "/employees/", Access::Token, employeesList);
    route("POST", v1 + "/employees/", Access::Token, employeeCreate);
    route("POST", v1 + R"(/employees/(\d+)/set-pin/)", Access::Token, employeeSetPin);
    route("POST", v1 + R"(/employees/(\d+)/deactivate/)", Access::Token, employeeDeactivate);

    route("POST", v1 + "/sync/push/", Access::Token, syncPush);
    route("GET", v1 + "/sync/pull/", Access::Token, syncPull);

    route("GET", v1 + "/products/", Access::Token, productsList);
    route("GET", v1 + "/stocks/", Access::Token, stocksList);
    route("GET", v1 + "/customers/", Access::Token, customersList);
    route("POST", v1 + "/customers/", Access::Token, customerCreate);
    route("GET", v1 + "/customers/debtors/", Access::Token, debtorsList);
    route("POST", v1 + "/customers/debtors/notify/", Access::Token,
          [this](DataStore &db, Request &req) { return debtorsNotify(db, req, telegram_); });
    // Letters cannot match \d+, so /customers/debtors/ is never taken for a customer number, and
    // the order of these registrations does not matter.
    route("GET", v1 + R"(/customers/(\d+)/)", Access::Token, customerGet);
    route("PATCH", v1 + R"(/customers/(\d+)/)", Access::Token, customerPatch);
    route("POST", v1 + R"(/customers/(\d+)/topup/)", Access::Token, customerTopup);
    route("POST", v1 + R"(/customers/(\d+)/pay_debt/)", Access::Token, customerPayDebt);
    route("POST", v1 + R"(/customers/(\d+)/adjust/)", Access::Token, customerAdjust);
    route("GET", v1 + R"(/customers/(\d+)/ledger/)", Access::Token, customerLedger);
    route("GET", v1 + R"(/customers/(\d+)/reminder/)", Access::Token, customerReminder);

    route("POST", v1 + "/products/", Access::Token, productCreate);
    route("PATCH", v1 + R"(/products/(\d+)/)", Access::Token, productPatch);
    route("GET", v1 + "/products/labels/", Access::Token, productLabels);
    route("POST", v1 + "/stock/kirim/", Access::Token, stockKirimPost);
    route("POST", v1 + "/stock/korreksiya/", Access::Token, stockKorreksiya);
    route("PATCH", v1 + R"(/stocks/(\d+)/)", Access::Token, stockPatch);
    route("GET", v1 + "/suppliers/", Access::Token, suppliersList);
    route("POST", v1 + "/suppliers/", Access::Token, supplierCreate);
    route("PATCH", v1 + R"(/suppliers/(\d+)/)", Access::Token, supplierPatch);
    route("GET", v1 + R"(/suppliers/(\d+)/ledger/)", Access::Token, supplierLedger);
    route("POST", v1 + R"(/suppliers/(\d+)/pay/)", Access::Token, supplierPay);
    route("GET", v1 + "/receipts/", Access::Token, receiptsList);
    route("GET", v1 + R"(/receipts/(\d+)/)", Access::Token, receiptDetail);
    route("GET", v1 + "/returns/", Access::Token, returnsList);
    route("POST", v1 + "/returns/", Access::Token, returnCreate);
    route("GET", v1 + "/expenses/", Access::Token, expensesList);
    route("POST", v1 + "/expenses/", Access::Token, expenseCreate);
    route("GET", v1 + "/shifts/", Access::Token, shiftsList);
    route("POST", v1 + R"(/shifts/(\d+)/reopen/)", Access::Token, shiftReopen);
    // The plain report is built in both cases and its body handed to the export, so both forms
    // show the same figures, and an error in the report ends the request before any export starts.
    route("GET", v1 + "/reports/daily/", Access::Token, [](DataStore &db, Request &req) {
        Reply daily = dailyReport(db, req);
        return req.hasParam("export") ? dailyReportExport(db, req, daily.body) : daily;
    });
    route("GET", v1 + "/reports/period/", Access::Token, periodReport);
    route("GET", v1 + "/reports/products/", Access::Token, productsReport);
    route("GET", v1 + "/reports/payments/", Access::Token, paymentsReport);
    route("POST", v1 + "/reports/payments/send/", Access::Token,
          [this](DataStore &db, Request &req) { return paymentsReportSend(db, req, telegram_); });
    route("GET", v1 + "/reports/stats/", Access::Token, statsReport);
    route("GET", v1 + "/stock/movements/", Access::Token, movementsList);

    route("GET", v1 + "/b2b/offers/", Access::Token, b2bOffersList);
    route("POST", v1 + "/b2b/offers/", Access::Token, b2bOfferCreate);
    route("PATCH", v1 + R"(/b2b/offers/(\d+)/)", Access::Token, b2bOfferPatch);
    route("GET", v1 + "/b2b/orders/", Access::Token, b2bOrdersList);
    route("POST", v1 + "/b2b/orders/", Access::Token, b2bOrderCreate);
    route("GET", v1 + R"(/b2b/orders/(\d+)/)", Access::Token, b2bOrderDetail);
    // The second capture names the action. A word outside this list matches no route, so the
    // handler meets just these five; a new action has to be added here as well as in the handler.
    route("POST", v1 + R"(/b2b/orders/(\d+)/(submit|confirm|ship|receive|cancel)/)", Access::Token, b2bOrderAction);
    route("GET", v1 + "/b2b/partners/", Access::Token, b2bPartnersList);
    route("PATCH", v1 + R"(/b2b/partners/(\d+)/)", Access::Token, b2bPartnerPatch);
    route("POST", v1 + "/b2b/pay/", Access::Token, b2bPay);
    route("GET", v1 + "/b2b/ledger/", Access::Token, b2bLedger);
    route("GET", v1 + "/b2b/restock/", Access::Token, b2bRestock);
    route("POST", v1 + "/b2b/restock/orders/", Access::Token, b2bRestockOrders);

    route("POST", v1 + "/display/state/", Access::Token, displayStatePost);
    // The display link is the server's base address plus this path; it is also answered below the API root.
    route("GET", "/app/display/", Access::Public, displayPage);
    route("GET", v1 + "/app/display/", Access::Public, displayPage);
}

// Knows GET, POST and PATCH. Another method needs its own branch below, since without one nothing
// is registered for it.
void ZarivoServer::route(const char *method, const std::string &pattern, Access access, Handler handler)
{
    // The handler is moved into the lambda and httplib keeps a copy of that, so it lives as long
    // as the route does. The access level travels with it, because serve() has no other way to
    // know the route.
    auto fn = [this, access, handler = std::move(handler)](const httplib::Request &in, httplib::Response &out) {
        serve(in, out, access, handler);
    };
    // Compared as a std::string, since == on two char pointers would compare addresses.
    const std::string m = method;
    if (m == "GET")
        http_.Get(pattern, fn);
    else if (m == "POST")
        http_.Post(pattern, fn);
    else if (m == "PATCH")
        http_.Patch(pattern, fn);
}

// Looks the token up by its digest and builds the caller from the database for this request, so a
// revoked token or a changed role counts from a later request on. Unknown, revoked and inactive
// all give the same 401 text, which tells the client nothing about which it was.
Caller ZarivoServer::authenticate(const httplib::Request &in)
{
    const std::string header = in.get_header_value("Authorization");
    const std::string scheme = "Token ";
    if (header.empty())
        throw detailError(401, "Authentication credentials were not provided.");
    // rfind with position 0 tests the start of the header alone: "Token abc" passes and leaves
    // "abc", while "token abc" fails because case counts. The length limit is checked before the
    // digest is computed.
    if (header.rfind(scheme, 0) != 0 || header.size() > 200)
        throw detailError(401, "Invalid token.");
    const std::string digest = tokenDigest(header.substr(scheme.size()));
    return db_.read([&](Conn &c) {
        auto &st = c.query("SELECT t.id, t.token_hash, t.device_id, u.id, u.company_id, u.username, u.role, c.type "
                           "FROM tokens t JOIN users u ON u.id = t.user_id JOIN companies c ON c.id = u.company_id "
                           "WHERE t.token_hash = ? AND t.revoked_at IS NULL AND u.is_active = 1",
                           digest);
        // The step comes first, as column 1 can be read only when there is a row.
        if (!st.executeStep() || !equalConstantTime(st.getColumn(1).getString(), digest))
            throw detailError(401, "Invalid token.");
        Caller caller;
        caller.tokenId = st.getColumn(0).getInt64();
        if (!st.getColumn(2).isNull())
            caller.deviceId = st.getColumn(2).getInt64();
        caller.userId = st.getColumn(3).getInt64();
        caller.companyId = st.getColumn(4).getInt64();
        caller.username = st.getColumn(5).getString();
        caller.role = st.getColumn(6).getString();
        caller.companyType = st.getColumn(7).getString();
        // Everything needed was copied out of the row above; the reset ends this statement before
        // the next query starts on the same connection.
        st.reset();
        // A user without rows here gets an empty list; what that permits is left to the handlers.
        auto &stores = c.query("SELECT store_id FROM user_stores WHERE user_id = ?", caller.userId);
        while (stores.executeStep())
            caller.stores.push_back(stores.getColumn(0).getInt64());
        return caller;
    });
}

// The order is fixed: the token is checked before the body is parsed, so a caller who is not
// signed in gets 401 even with a malformed body. The whole path lies inside the try, so a failure
// at any step ends in one of the answers below.
void ZarivoServer::serve(const httplib::Request &in, httplib::Response &out, Access access, const Handler &handler)
{
    try {
        Request req{in, {}, Json::object()};
        if (access != Access::Public)
            req.caller = authenticate(in);
        if (in.method == "POST" || in.method == "PATCH") {
            // A body of nothing but whitespace counts as absent. req.body then stays the empty
            // object, so a POST that needs no fields can be sent without a body.
            const bool blank = in.body.find_first_not_of(" \t\r\n") == std::string::npos;
            if (!blank)
                req.body = parseBody(in.body);
        }
        const bool keyed = access == Access::Token && (in.method == "POST" || in.method == "PATCH")
                           && in.has_header(IdempotentReplies::header);
        // The handler goes in as a callback, so run() decides whether it is executed. Both ways
        // give a Reply, written out by the same code below.
        Reply reply = keyed ? idempotent_.run(req, in.get_header_value(IdempotentReplies::header),
                                              [&] { return handler(db_, req); })
                            : handler(db_, req);
        for (const auto &[name, value] : reply.headers)
            out.set_header(name, value);
        // A non-empty rawType marks an answer that is not JSON and is sent as it stands. It is
        // tested before 204, so it wins if both are set.
        if (!reply.rawType.empty()) {
            out.status = reply.status;
            out.set_content(reply.raw, reply.rawType.c_str());
        } else if (reply.status == 204) {
            out.status = 204;
        } else {
            sendJson(out, reply.status, reply.body);
        }
    } catch (const HttpError &e) {
        // HTTP requires a 401 answer to name the scheme the client should use.
        if (e.status == 401)
            out.set_header("WWW-Authenticate", "Token");
        // The cast on a pointer gives null for an ordinary HttpError instead of throwing. It works
        // because the exception is caught by reference, which keeps its real type.
        if (const auto *later = dynamic_cast<const RetryLater *>(&e))
            out.set_header("Retry-After", std::to_string(later->seconds));
        sendJson(out, e.status, e.body);
    } catch (const HashBusy &) {
        out.set_header("Retry-After", "1");
        sendJson(out, 429, Json{{"detail", "The server is busy. Try again in a moment."}});
    } catch (const DbLost &e) {
        // Nothing of the request stays: the database dropped its transaction with the connection.
        std::fprintf(stderr, "error in %s %s: %s\n", in.method.c_str(), in.path.c_str(), e.what());
        // As nothing was stored, repeating the request is in order; 503 with Retry-After says so,
        // while the 500 below makes no such promise.
        out.set_header("Retry-After", "1");
        sendJson(out, 503, Json{{"detail", "The database is not reachable. Try again in a moment."}});
    } catch (const std::exception &e) {
        // Details go to stderr and the client gets a fixed text. Catch blocks are tried from top
        // to bottom, so this general one has to stay last.
        std::fprintf(stderr, "error in %s %s: %s\n", in.method.c_str(), in.path.c_str(), e.what());
        sendJson(out, 500, Json{{"detail", "Internal server error."}});
    }
}

std::string ZarivoServer::useTls(const std::string &certFile, const std::string &keyFile)
{
    return front_.useTls(certFile, keyFile);
}

int ZarivoServer::bind(const std::string &host, int port)
{
    return front_.bind(host, port);
}

bool ZarivoServer::listen()
{
    return front_.listen();
}

void ZarivoServer::stop()
{
    front_.stop();
}

} // namespace zs
