/*
 * Decides which side of the wholesale trade a caller is on, and reads and formats its numbers. The
 * company type alone picks the side, and the guards and row filter all rest on that one test, so
 * they cannot disagree.
 */
#include "api/B2bCommon.h"

#include <cmath>
#include <cstdio>

namespace zs::b2b {

// Shops buy with these roles, producers sell with those; both read the trade.
void requireB2bReader(const Caller &caller)
{
    requireRole(caller, {"OWNER", "MANAGER", "OMBORCHI", "AGENT"});
}

// Every type other than PRODUCER counts as a shop.
bool isProducer(const Caller &caller)
{
    return caller.companyType == "PRODUCER";
}

void requireShop(const Caller &caller)
{
    if (isProducer(caller))
        throw detailError(403, "Producers take orders; shops place them.");
}

void requireProducer(const Caller &caller)
{
    if (!isProducer(caller))
        throw detailError(403, "Only a producer company has offers.");
}

std::string moneyText(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", round2(v));
    return buf;
}

std::string qtyText(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", round3(v));
    std::string s = buf;
    // The loop stops at the point, so zeros of the whole part survive: "100.000" becomes "100."
    // and then "100", while "2.500" becomes "2.5".
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    return s;
}

double numberMember(const Json &body, const char *name, double min, double max)
{
    const auto it = body.find(name);
    if (it == body.end() || it->is_null())
        throw fieldError(name, "This field is required.");
    const auto n = readNumber(*it);
    // NaN must be caught here, since both range comparisons below are false for it. The bounds
    // themselves are allowed.
    if (!n || !std::isfinite(*n))
        throw fieldError(name, "Must be a number.");
    if (*n < min || *n > max)
        throw fieldError(name, "Out of range.");
    return *n;
}

Json nullableText(Stmt &st, int col)
{
    return st.getColumn(col).isNull() ? Json(nullptr) : Json(st.getColumn(col).getString());
}

// Which side of the trade the caller's company stands on decides the rows it sees.
std::string sideColumn(const Caller &caller, const char *alias)
{
    // The alias goes into the SQL name unchanged: "o" gives "o.producer_id" for a producer.
    return std::string(alias) + (isProducer(caller) ? ".producer_id" : ".store_company_id");
}

} // namespace zs::b2b
