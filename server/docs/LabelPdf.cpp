/*
 * Draws price labels into a PDF with Cairo, Pango and ZXing. LabelSheet::byCode gives the page
 * geometry in millimetres; renderLabelPdf walks the items, works out the cell of each and lets
 * drawLabel fill it from top to bottom with shop, name, price and barcode. Cairo passes the
 * finished bytes to appendTo, which collects them in the returned string. A mutex lets one
 * document be drawn at a time.
 */
#include "docs/LabelPdf.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace zs {

namespace {

// PDF units are 1/72 inch and an inch is 25.4 mm, so a 210 mm page is about 595.3 points wide.
constexpr double kPtPerMm = 72.0 / 25.4;
// Modules of white kept on each side of the bars, so that a scanner finds where they start.
constexpr int kQuietModules = 10;

bool digitsOnly(const std::string &s)
{
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

// GS1 check digit: weights 3 and 1 from the right, the check digit excluded.
bool gs1CheckOk(const std::string &code)
{
    // For 96385074 the sum is 7*3 + 0 + 5*3 + 8 + 3*3 + 6 + 9*3 = 86, and 10 - 6 gives the check
    // digit 4. The outer % 10 turns 10 into 0 when the sum ends in 0.
    int sum = 0;
    // Needs a non-empty text of digits; barcodeFormatFor tests digitsOnly first, which is false
    // for an empty one.
    const size_t n = code.size() - 1;
    for (size_t i = 0; i < n; ++i)
        sum += (code[n - 1 - i] - '0') * (i % 2 == 0 ? 3 : 1);
    return (10 - sum % 10) % 10 == code[n] - '0';
}

ZXing::BarcodeFormat zxingFormat(const std::string &name)
{
    if (name == "EAN13")
        return ZXing::BarcodeFormat::EAN13;
    if (name == "EAN8")
        return ZXing::BarcodeFormat::EAN8;
    if (name == "UPCA")
        return ZXing::BarcodeFormat::UPCA;
    return ZXing::BarcodeFormat::Code128;
}

struct CairoDeleter {
    void operator()(cairo_surface_t *s) const { cairo_surface_destroy(s); }
    void operator()(cairo_t *c) const { cairo_destroy(c); }
    void operator()(PangoLayout *l) const { g_object_unref(l); }
    void operator()(PangoFontDescription *d) const { pango_font_description_free(d); }
};

cairo_status_t appendTo(void *closure, const unsigned char *data, unsigned int length)
{
    static_cast<std::string *>(closure)->append(reinterpret_cast<const char *>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// Draws text centred in a box of width `w` from (x, y), at most `lines` lines, and gives its height.
double drawText(cairo_t *cr, const std::string &text, double x, double y, double w, double size, bool bold,
                int lines)
{
    std::unique_ptr<PangoLayout, CairoDeleter> layout(pango_cairo_create_layout(cr));
    std::unique_ptr<PangoFontDescription, CairoDeleter> font(pango_font_description_new());
    pango_font_description_set_family(font.get(), "DejaVu Sans");
    pango_font_description_set_weight(font.get(), bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_absolute_size(font.get(), size * PANGO_SCALE);
    pango_layout_set_font_description(layout.get(), font.get());
    pango_layout_set_width(layout.get(), static_cast<int>(w * PANGO_SCALE));
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_END);
    // A negative height is a number of lines for Pango, not a length; text beyond it ends in an
    // ellipsis.
    pango_layout_set_height(layout.get(), -lines);
    pango_layout_set_alignment(layout.get(), PANGO_ALIGN_CENTER);
    pango_layout_set_text(layout.get(), text.c_str(), -1);
    int pw = 0, ph = 0;
    pango_layout_get_pixel_size(layout.get(), &pw, &ph);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout.get());
    return ph;
}

void drawBars(cairo_t *cr, const std::string &code, const std::string &format, double x, double y, double w, double h)
{
    ZXing::MultiFormatWriter writer(zxingFormat(format));
    writer.setMargin(0);
    // Width 0 makes the writer use its natural size, one column per module, so the scaling is left
    // to the code below.
    const ZXing::BitMatrix bits = writer.encode(code, 0, 1);
    const int modules = bits.width();
    if (modules <= 0)
        return;
    // An EAN13 has 95 modules, 115 with both quiet zones; on an A4-40 label with 48.5 mm inside
    // the padding a module is about 0.42 mm wide.
    const double unit = w / (modules + 2 * kQuietModules);
    const double start = x + kQuietModules * unit;
    // Runs of dark modules as one rectangle each, so that no hairline seams split a bar.
    for (int i = 0; i < modules;) {
        if (!bits.get(i, 0)) {
            ++i;
            continue;
        }
        int j = i;
        while (j < modules && bits.get(j, 0))
            ++j;
        cairo_rectangle(cr, start + i * unit, y, (j - i) * unit, h);
        i = j;
    }
    // Paints all the collected rectangles at once in the black that drawLabel has set.
    cairo_fill(cr);
}

void drawLabel(cairo_t *cr, const LabelSheet &sheet, const LabelItem &item, double x, double y)
{
    const double pad = sheet.padding * kPtPerMm;
    const double w = sheet.cellWidth * kPtPerMm - 2 * pad;
    const double h = sheet.cellHeight * kPtPerMm - 2 * pad;
    x += pad;
    y += pad;
    const std::string format = barcodeFormatFor(item.barcode);
    const bool bars = !format.empty();
    // Type sizes follow the cell's height so that the smallest sheet still reads.
    const double small = std::max(4.5, h * 0.075);
    // The floors matter on A4-65: the inner height is 18.8 mm, about 53.3 points, so 10% would be
    // 5.3 and 5.5 is used.
    const double nameSize = std::max(5.5, h * 0.10);
    const double priceSize = std::max(8.0, h * (bars ? 0.16 : 0.22));

    cairo_set_source_rgb(cr, 0, 0, 0);
    double cy = y;
    cy += drawText(cr, item.shop, x, cy, w, small, false, 1);
    cy += drawText(cr, item.name, x, cy, w, nameSize, true, 2);
    cy += drawText(cr, labelPrice(item.price), x, cy + h * 0.01, w, priceSize, true, 1) + h * 0.02;

    if (item.barcode.empty())
        return;
    const double digits = small * 1.25;
    const double barsTop = cy;
    // The digits are anchored to the bottom and the bars take what is left, so a name of two lines
    // makes them shorter. With 4 points or less they are dropped and the text alone is printed.
    const double barsHeight = y + h - barsTop - digits;
    if (bars && barsHeight > 4)
        drawBars(cr, item.barcode, format, x, barsTop, w, barsHeight);
    drawText(cr, item.barcode, x, y + h - digits, w, small, false, 1);
}

std::mutex renderMutex;

} // namespace

std::optional<LabelSheet> LabelSheet::byCode(const std::string &code)
{
    LabelSheet s;
    s.code = code;
    s.pageWidth = 210;
    s.pageHeight = 297;
    if (code == "A4-40") {
        s.columns = 4;
        s.rows = 10;
        s.cellWidth = 52.5;
        s.cellHeight = 29.7;
    } else if (code == "A4-24") {
        s.columns = 3;
        s.rows = 8;
        s.cellWidth = 70;
        s.cellHeight = 37.125;
    } else if (code == "A4-65") {
        // 38.1 × 21.2 mm stickers with gaps between the columns.
        s.columns = 5;
        s.rows = 13;
        s.cellWidth = 38.1;
        s.cellHeight = 21.2;
        // The grid is centred: 4.75 + 4 * 40.6 + 38.1 + 4.75 = 210 across and 10.7 + 13 * 21.2 +
        // 10.7 = 297 down.
        s.left = 4.75;
        s.top = 10.7;
        s.pitchX = 40.6;
        s.padding = 1.2;
    } else if (code == "58mm") {
        s.pageWidth = 58;
        s.pageHeight = 40;
        s.cellWidth = 58;
        s.cellHeight = 40;
        s.padding = 2.5;
    } else {
        return std::nullopt;
    }
    // A pitch of 0 means not set: the cells then touch, as the rows of A4-65 do.
    if (s.pitchX == 0)
        s.pitchX = s.cellWidth;
    if (s.pitchY == 0)
        s.pitchY = s.cellHeight;
    return s;
}

std::string barcodeFormatFor(const std::string &code)
{
    // Digits of another length or with a wrong check digit go on to the CODE128 rules below.
    if (digitsOnly(code) && gs1CheckOk(code)) {
        if (code.size() == 13)
            return "EAN13";
        if (code.size() == 8)
            return "EAN8";
        if (code.size() == 12)
            return "UPCA";
    }
    if (code.empty() || code.size() > 48)
        return {};
    for (const unsigned char ch : code)
        if (ch < 0x20 || ch > 0x7e)
            return {};
    return "CODE128";
}

std::string labelPrice(double price)
{
    // Rounding to whole cents first carries properly: 1999.999 becomes 200000 cents and prints as
    // "2.000 so'm".
    const auto cents = static_cast<long long>(std::llround(std::fabs(price) * 100));
    std::string whole = std::to_string(cents / 100);
    // Works from the right so that earlier positions stay valid: 1234567 gets dots at 4 and then
    // 1, giving 1.234.567.
    for (int i = static_cast<int>(whole.size()) - 3; i > 0; i -= 3)
        whole.insert(static_cast<size_t>(i), ".");
    // A value such as -0.001 rounds to 0 cents and gets no minus sign.
    std::string out = (price < 0 && cents != 0 ? "-" : "") + whole;
    if (cents % 100 != 0) {
        char frac[8];
        std::snprintf(frac, sizeof frac, ",%02lld", cents % 100);
        out += frac;
    }
    return out + " so'm";
}

std::string renderLabelPdf(const LabelSheet &sheet, const std::vector<LabelItem> &items)
{
    std::lock_guard lock(renderMutex);
    std::string pdf;
    // The surface writes into pdf until it is finished, so the string is declared first and
    // outlives it.
    std::unique_ptr<cairo_surface_t, CairoDeleter> surface(cairo_pdf_surface_create_for_stream(
        appendTo, &pdf, sheet.pageWidth * kPtPerMm, sheet.pageHeight * kPtPerMm));
    std::unique_ptr<cairo_t, CairoDeleter> cr(cairo_create(surface.get()));
    for (size_t i = 0; i < items.size(); ++i) {
        // On A4-40 the item with index 40 gets slot 0 and opens page two. The page is turned
        // before an item, not after, so a full last page leaves no blank one behind.
        const int slot = static_cast<int>(i % static_cast<size_t>(sheet.perPage()));
        if (slot == 0 && i > 0)
            cairo_show_page(cr.get());
        const double x = (sheet.left + (slot % sheet.columns) * sheet.pitchX) * kPtPerMm;
        const double y = (sheet.top + (slot / sheet.columns) * sheet.pitchY) * kPtPerMm;
        // A clip can only shrink, so without save and restore the next cell would be cut to its
        // overlap with this one.
        cairo_save(cr.get());
        cairo_rectangle(cr.get(), x, y, sheet.cellWidth * kPtPerMm, sheet.cellHeight * kPtPerMm);
        cairo_clip(cr.get());
        drawLabel(cr.get(), sheet, items[i], x, y);
        cairo_restore(cr.get());
    }
    cr.reset();
    // Finishing writes the rest of the document, so it must come before the status check and
    // before pdf is returned.
    cairo_surface_finish(surface.get());
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error("the label document could not be drawn");
    surface.reset();
    return pdf;
}

} // namespace zs
