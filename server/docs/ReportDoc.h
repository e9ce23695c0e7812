#pragma once

#include <string>
#include <vector>

namespace zs {

// A report laid out as titled tables, ready for the workbook and the PDF writers; it holds texts and numbers
// only, so that neither writer needs to know the reports.
struct ReportCell {
    enum class Kind { Text, Money, Count, Qty, Percent };
    Kind kind = Kind::Text;
    std::string text;
    double number = 0;

    static ReportCell of(std::string t) { return {Kind::Text, std::move(t), 0}; }
    static ReportCell money(double v) { return {Kind::Money, {}, v}; }
    static ReportCell count(double v) { return {Kind::Count, {}, v}; }
    static ReportCell qty(double v) { return {Kind::Qty, {}, v}; }
    static ReportCell percent(double v) { return {Kind::Percent, {}, v}; }
    [[nodiscard]] bool isNumber() const { return kind != Kind::Text; }
};

struct ReportColumn {
    std::string title;
    // Width in characters of the workbook; the PDF shares its page width in the same proportions.
    double width = 14;
    bool numeric = true;
};

struct ReportSection {
    std::string title;
    // The workbook's sheet name: at most 31 characters and none of []:*?/\.
    std::string sheet;
    std::vector<ReportColumn> columns;
    std::vector<std::vector<ReportCell>> rows;
    // The last row sums the others and is set apart.
    bool totalRow = false;
};

struct ReportDoc {
    std::string title;
    std::string store;
    std::string period;
    // Without extension; ASCII only, as it goes into a header.
    std::string fileName;
    std::vector<ReportSection> sections;
};

} // namespace zs
