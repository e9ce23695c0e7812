#pragma once

#include "docs/ReportDoc.h"

#include <string>

namespace zs {

// The report as a PDF document on A4: title, store and period, then each section's table with right-aligned
// numbers; a table that runs over a page goes on with its header repeated. Wide tables turn the pages to
// landscape. Throws std::runtime_error when drawing fails.
class ReportPdf {
public:
    [[nodiscard]] static std::string render(const ReportDoc &doc);
    // "1.234.567,89": thousands grouped with a dot, decimals after a comma, as the program shows money.
    [[nodiscard]] static std::string number(double v, int decimals, bool dropZeroFraction);
};

} // namespace zs
