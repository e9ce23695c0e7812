#pragma once

#include "api/Api.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace zs::b2b {

// What the wholesale trade's handlers share: who may act on which side, and its values.

inline constexpr double kMaxPrice = 1e13;
inline constexpr double kMaxQty = 1e7;
inline constexpr size_t kMaxLines = 500;
inline constexpr int64_t kMaxSuggestions = 500;

// A shop sees a producer's offers when it is a partner, or when the producer is public and has not
// paused a partnership with it. Bind: the shop's company id.
inline constexpr const char *kVisibleProducer =
    "COALESCE((SELECT bp.is_active FROM b2b_partners bp WHERE bp.producer_id = c.id AND bp.store_company_id = ?), "
    "c.is_public) = 1 AND c.type = 'PRODUCER'";

// Which side of the trade the caller's company stands on decides the rows it sees.
std::string sideColumn(const Caller &caller, const char *alias);

// Shops buy with these roles, producers sell with those; both read the trade.
void requireB2bReader(const Caller &caller);
bool isProducer(const Caller &caller);
void requireShop(const Caller &caller);
void requireProducer(const Caller &caller);
std::string moneyText(double v);
std::string qtyText(double v);
double numberMember(const Json &body, const char *name, double min, double max);
Json nullableText(Stmt &st, int col);

} // namespace zs::b2b
