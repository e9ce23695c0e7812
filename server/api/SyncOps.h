#pragma once

#include "api/Api.h"
#include "store/SalesSummary.h"

namespace zs {

// Applies one synchronisation operation inside the caller's open write transaction and gives its
// result; throws OpError when the operation is invalid (the transaction is then rolled back). With
// `sums`, a sale's running sums are gathered there for the caller to write, not written at once.
Json applyOperation(Conn &c, const Caller &caller, const std::string &type, const Json &payload,
                    SalesSummary::Pending *sums = nullptr);

// The company's own calendar day of a moment.
[[nodiscard]] std::string dayOf(Conn &c, const Caller &caller, int64_t ms);

// Money into (positive) or out of (negative) a store's drawer on a day; the shift's expected cash sums them.
void cashMove(Conn &c, const Caller &caller, std::optional<int64_t> store, const std::string &day, const char *kind,
              Money amount, int64_t ref);

// Cash that should be in a store's drawer at the end of a day (no store: the drawer of a company
// without stores).
Money expectedCash(Conn &c, int64_t companyId, std::optional<int64_t> storeId, const std::string &day);

} // namespace zs
