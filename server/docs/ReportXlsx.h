#pragma once

#include "docs/ReportDoc.h"

#include <string>

namespace zs {

// The report as an Excel workbook: one sheet per section with the title, the store and period, a frozen
// header row, column widths and grouped number formats. Throws std::runtime_error when it cannot be written.
class ReportXlsx {
public:
    [[nodiscard]] static std::string render(const ReportDoc &doc);
};

} // namespace zs
