#pragma once

#include "store/DataStore.h"
#include "http/JsonText.h"
#include "domain/Values.h"

#include <httplib.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace zs {

// Who sent a request with a valid token.
struct Caller {
    int64_t userId = 0;
    int64_t companyId = 0;
    int64_t tokenId = 0;
    std::optional<int64_t> deviceId;
    std::string username;
    std::string role;
    std::string companyType;
    // Stores the user is limited to; empty means every store of the company.
    std::vector<int64_t> stores;

    [[nodiscard]] bool hasRole(std::initializer_list<const char *> roles) const;
    [[nodiscard]] bool isManager() const { return hasRole({"OWNER", "MANAGER"}); }
    [[nodiscard]] bool mayUseStore(int64_t storeId) const;
};

// 429 that tells the client when to try again (Retry-After, in seconds).
struct RetryLater : HttpError {
    RetryLater(int wait, const std::string &detail)
        : HttpError(429, Json{{"detail", detail}})
        , seconds(wait)
    {
    }
    int seconds;
};

struct Request {
    const httplib::Request &http;
    Caller caller;
    Json body;

    [[nodiscard]] std::string param(const char *name) const;
    [[nodiscard]] bool hasParam(const char *name) const { return http.has_param(name); }
    // The id captured from the path.
    [[nodiscard]] int64_t pathId(size_t index = 1) const;
};

struct Reply {
    Reply() = default;
    Reply(int s, Json b)
        : status(s)
        , body(std::move(b))
    {
    }

    int status = 200;
    Json body;
    // When set, the body is sent as this content type instead of JSON.
    std::string rawType;
    std::string raw;
    std::vector<std::pair<std::string, std::string>> headers;
};

// Paging of collections: "page" from 1, "page_size" up to 500 (100 by default).
struct Page {
    int64_t number = 1;
    int64_t size = 100;
    [[nodiscard]] int64_t offset() const { return (number - 1) * size; }
};
[[nodiscard]] Page readPage(const Request &req);
[[nodiscard]] Json pagedAnswer(const Request &req, const Page &page, int64_t total, Json results);

// Optional integer query value; 400 naming the key when it is not an integer.
[[nodiscard]] std::optional<int64_t> intParam(const Request &req, const char *name);

void requireRole(const Caller &caller, std::initializer_list<const char *> roles);

// Row readers shared by the endpoints and the pull.
extern const char *const kProductColumns;
extern const char *const kStockColumns; // from "stocks s JOIN products p"
extern const char *const kCustomerColumns;
[[nodiscard]] Json productJson(Stmt &st);
[[nodiscard]] Json stockJson(Stmt &st);
[[nodiscard]] Json customerJson(Stmt &st);
// The same rows written straight as text, for the pull feed.
void writeProduct(JsonText &out, Stmt &st);
void writeStock(JsonText &out, Stmt &st);
void writeCustomer(JsonText &out, Stmt &st);
[[nodiscard]] Json storeJson(Conn &c, int64_t storeId);
[[nodiscard]] Json userJson(Conn &c, int64_t userId);
[[nodiscard]] Json employeeJson(Conn &c, int64_t userId);
[[nodiscard]] Json companyJson(Conn &c, int64_t companyId);
[[nodiscard]] Json money(double v);
[[nodiscard]] Json quantity(double v);

// Checks that the store belongs to the caller's company; 404 otherwise.
void requireOwnStore(Conn &c, const Caller &caller, int64_t storeId);
// Checks that the caller is not limited to other stores; 403 otherwise.
void requireStoreAccess(const Caller &caller, int64_t storeId);

// Endpoint implementations, grouped by area.
Reply login(DataStore &db, Request &req);
Reply me(DataStore &db, Request &req);
Reply logout(DataStore &db, Request &req);
Reply pinUsers(DataStore &db, Request &req);
Reply pinSwitch(DataStore &db, Request &req);
Reply appVersion(DataStore &db, Request &req);

Reply companyGet(DataStore &db, Request &req);
Reply companyPatch(DataStore &db, Request &req);
Reply storesList(DataStore &db, Request &req);
Reply storeCreate(DataStore &db, Request &req);
Reply storePatch(DataStore &db, Request &req);
Reply storeRotateDisplayToken(DataStore &db, Request &req);
Reply employeesList(DataStore &db, Request &req);
Reply employeeCreate(DataStore &db, Request &req);
Reply employeeSetPin(DataStore &db, Request &req);
Reply employeeDeactivate(DataStore &db, Request &req);

Reply syncPush(DataStore &db, Request &req);
Reply syncPull(DataStore &db, Request &req);

Reply productsList(DataStore &db, Request &req);
Reply stocksList(DataStore &db, Request &req);
Reply customersList(DataStore &db, Request &req);

Reply productCreate(DataStore &db, Request &req);
Reply productPatch(DataStore &db, Request &req);
Reply productLabels(DataStore &db, Request &req);
Reply stockKirimPost(DataStore &db, Request &req);
Reply stockKorreksiya(DataStore &db, Request &req);
Reply stockPatch(DataStore &db, Request &req);
Reply suppliersList(DataStore &db, Request &req);
Reply supplierCreate(DataStore &db, Request &req);
Reply supplierPatch(DataStore &db, Request &req);
Reply supplierLedger(DataStore &db, Request &req);
Reply supplierPay(DataStore &db, Request &req);
Reply receiptsList(DataStore &db, Request &req);
Reply receiptDetail(DataStore &db, Request &req);
Reply returnCreate(DataStore &db, Request &req);
Reply returnsList(DataStore &db, Request &req);
Reply expensesList(DataStore &db, Request &req);
Reply expenseCreate(DataStore &db, Request &req);
Reply shiftsList(DataStore &db, Request &req);
Reply shiftReopen(DataStore &db, Request &req);
Reply dailyReport(DataStore &db, Request &req);
Reply movementsList(DataStore &db, Request &req);

Reply displayStatePost(DataStore &db, Request &req);
Reply displayPage(DataStore &db, Request &req);

} // namespace zs
