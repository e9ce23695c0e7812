#pragma once

#include "api/ReportFigures.h"

namespace zs::reports {

// The answers of the reports, as JSON: what the pages show and what the report files are made from.

struct PaymentsQuery {
    std::string period;
    std::string date;
};

Json periodJson(Conn &c, const Scope &s, const std::string &from, const std::string &to);
Json paymentsJson(Conn &c, const Scope &s, const PaymentsQuery &q);
// The best and worst products of the last `days` days and the stock that did not sell.
Json productsJson(Conn &c, const Scope &s, int64_t days);
// The statistics of the last `months` months.
Json statsJson(Conn &c, const Scope &s, int64_t months);

} // namespace zs::reports
