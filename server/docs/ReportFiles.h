#pragma once

#include "docs/ReportDoc.h"
#include "domain/Values.h"

#include <string>

namespace zs {

// The reports' JSON answers laid out for the files, in the asked language ("uz", "ru" or "en"): every figure
// in a file is the figure of the answer.
class ReportFiles {
public:
    [[nodiscard]] static ReportDoc period(const Json &report, const std::string &lang);
    [[nodiscard]] static ReportDoc daily(const Json &report, const std::string &lang);
    [[nodiscard]] static ReportDoc payments(const Json &report, const std::string &lang);
    [[nodiscard]] static ReportDoc stats(const Json &report, const std::string &lang);
    // The payments report as a Telegram message with HTML formatting.
    [[nodiscard]] static std::string paymentsMessage(const Json &report, const std::string &shop,
                                                     const std::string &lang);
};

} // namespace zs
