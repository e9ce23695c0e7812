#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zs {

// One price label: what the shop prints on a shelf or sticks on a product.
struct LabelItem {
    std::string shop;
    std::string name;
    double price = 0;
    std::string barcode;
};

// A sheet of labels in millimetres: a grid of cells on a page, filled row by row.
struct LabelSheet {
    std::string code;
    double pageWidth = 0, pageHeight = 0;
    int columns = 1, rows = 1;
    double cellWidth = 0, cellHeight = 0;
    double left = 0, top = 0;
    double pitchX = 0, pitchY = 0;
    double padding = 2;

    [[nodiscard]] int perPage() const { return columns * rows; }
    // The sheets offered: "A4-40", "A4-24", "A4-65" and the 58 mm label roll ("58mm").
    [[nodiscard]] static std::optional<LabelSheet> byCode(const std::string &code);
};

// The symbology a barcode text is drawn in: "EAN13", "EAN8" or "UPCA" when the digits and check digit
// fit, "CODE128" for other printable ASCII, "" when it cannot be drawn (then only the text is printed).
[[nodiscard]] std::string barcodeFormatFor(const std::string &code);

// "12.500 so'm", "1.250,50 so'm": thousands grouped with a dot, decimals after a comma.
[[nodiscard]] std::string labelPrice(double price);

// The PDF document of the labels, one cell per item in order. Throws std::runtime_error if drawing fails.
[[nodiscard]] std::string renderLabelPdf(const LabelSheet &sheet, const std::vector<LabelItem> &items);

} // namespace zs
