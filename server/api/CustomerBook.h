#pragma once

#include "api/Api.h"

#include <optional>
#include <string>

namespace zs {

// A customer's debt and prepaid balance, and the ledger that explains every change of them: the push's sales and
// payments and the back office's top-ups, payments and corrections write them the same way.
struct CustomerMoney {
    Money debt;
    Money balance;
};

[[nodiscard]] CustomerMoney customerMoney(Conn &c, int64_t customer);

void customerLedger(Conn &c, const Caller &caller, int64_t customer, const char *type, Money amount,
                    std::optional<int64_t> receiptId, const std::string &receiptNumber, const std::string &note,
                    std::optional<int64_t> store, const std::string &at);

// Writes a customer's new debt and balance; the debt's start is kept while it stays open.
void setCustomerMoney(Conn &c, const Caller &caller, int64_t customer, CustomerMoney m, const std::string &at);

} // namespace zs
