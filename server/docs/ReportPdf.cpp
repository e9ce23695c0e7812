/*
 * Draws a report as PDF bytes in memory, with cairo for shapes and pages and Pango for text. A
 * render call picks one page orientation for the whole document, then a Writer puts down the
 * heading, the sections in order and the closing footer. The Writer keeps a vertical position that
 * the drawing steps move down the page; when the next row would cross the bottom margin, it
 * numbers the page and starts another. The PDF bytes flow through a stream callback into a string
 * owned by the caller, which is complete only once the Writer has finished.
 */
#include "docs/ReportPdf.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace zs {

namespace {

constexpr double kMargin = 36;
constexpr double kPad = 3;
constexpr double kBody = 8.5;
// Tables wider than this many columns get landscape pages.
constexpr size_t kPortraitColumns = 8;

// Held for a whole render, so only one report is drawn at a time in the process.
std::mutex renderMutex;

// The pointer type picks the overload, so this one deleter serves all four library handles, each
// with its own release call.
struct Deleter {
    void operator()(cairo_surface_t *s) const { cairo_surface_destroy(s); }
    void operator()(cairo_t *c) const { cairo_destroy(c); }
    void operator()(PangoLayout *l) const { g_object_unref(l); }
    void operator()(PangoFontDescription *d) const { pango_font_description_free(d); }
};

// The closure is the string given to the Writer's constructor. Cairo may call this at any time
// until the surface is finished, so that string must outlive the surface.
cairo_status_t appendTo(void *closure, const unsigned char *data, unsigned int length)
{
    static_cast<std::string *>(closure)->append(reinterpret_cast<const char *>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// Money 12 gives "12" and 12.5 gives "12,50"; Qty 1.5 gives "1,5"; Percent 12 keeps its fraction
// as "12,0". Text leaves the switch and is returned as it stands.
std::string cellText(const ReportCell &cell)
{
    switch (cell.kind) {
    case ReportCell::Kind::Money:
        return ReportPdf::number(cell.number, 2, true);
    case ReportCell::Kind::Count:
        return ReportPdf::number(cell.number, 0, true);
    case ReportCell::Kind::Qty:
        return ReportPdf::number(cell.number, 3, true);
    case ReportCell::Kind::Percent:
        return ReportPdf::number(cell.number, 1, false);
    case ReportCell::Kind::Text:
        break;
    }
    return cell.text;
}

class Writer {
public:
    // Sizes are in points, A4 either way up. The output string is kept by address, not copied.
    Writer(std::string &out, bool landscape)
        : width_(landscape ? 841.89 : 595.28)
        , height_(landscape ? 595.28 : 841.89)
        , surface_(cairo_pdf_surface_create_for_stream(appendTo, &out, width_, height_))
        , cr_(cairo_create(surface_.get()))
        , layout_(pango_cairo_create_layout(cr_.get()))
        , font_(pango_font_description_new())
    {
        pango_font_description_set_family(font_.get(), "DejaVu Sans");
        y_ = kMargin;
    }

    // Draws a text in a box of width w; gives the height used.
    double text(const std::string &s, double x, double y, double w, double size, bool bold, PangoAlignment align,
                bool wrap, double grey = 0)
    {
        pango_font_description_set_weight(font_.get(), bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
        // An absolute size is taken in the surface's own units, here points, so it is not scaled
        // by a screen resolution as a plain font size would be.
        pango_font_description_set_absolute_size(font_.get(), size * PANGO_SCALE);
        pango_layout_set_font_description(layout_.get(), font_.get());
        pango_layout_set_width(layout_.get(), static_cast<int>(w * PANGO_SCALE));
        pango_layout_set_alignment(layout_.get(), align);
        pango_layout_set_wrap(layout_.get(), PANGO_WRAP_WORD_CHAR);
        // Without wrap, a text too wide for its box is cut with an ellipsis, which lets table rows
        // keep a fixed height. With wrap it grows downwards, and the caller must use the returned
        // height.
        pango_layout_set_ellipsize(layout_.get(), wrap ? PANGO_ELLIPSIZE_NONE : PANGO_ELLIPSIZE_END);
        pango_layout_set_height(layout_.get(), wrap ? -4 : -1);
        pango_layout_set_text(layout_.get(), s.c_str(), -1);
        int pw = 0, ph = 0;
        pango_layout_get_pixel_size(layout_.get(), &pw, &ph);
        cairo_set_source_rgb(cr_.get(), grey, grey, grey);
        cairo_move_to(cr_.get(), x, y);
        pango_cairo_show_layout(cr_.get(), layout_.get());
        return ph;
    }

    // Lays the text out without drawing it. Font, size, width and wrapping must stay the same as
    // in text() with wrap on, or the header band would not fit the titles drawn in it.
    double measure(const std::string &s, double w, double size, bool bold)
    {
        pango_font_description_set_weight(font_.get(), bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
        pango_font_description_set_absolute_size(font_.get(), size * PANGO_SCALE);
        pango_layout_set_font_description(layout_.get(), font_.get());
        pango_layout_set_width(layout_.get(), static_cast<int>(w * PANGO_SCALE));
        pango_layout_set_wrap(layout_.get(), PANGO_WRAP_WORD_CHAR);
        pango_layout_set_ellipsize(layout_.get(), PANGO_ELLIPSIZE_NONE);
        pango_layout_set_height(layout_.get(), -4);
        pango_layout_set_text(layout_.get(), s.c_str(), -1);
        int pw = 0, ph = 0;
        pango_layout_get_pixel_size(layout_.get(), &pw, &ph);
        return ph;
    }

    void fill(double x, double y, double w, double h, double r, double g, double b)
    {
        cairo_set_source_rgb(cr_.get(), r, g, b);
        cairo_rectangle(cr_.get(), x, y, w, h);
        cairo_fill(cr_.get());
    }

    void line(double x1, double y1, double x2, double y2, double grey, double lw)
    {
        cairo_set_source_rgb(cr_.get(), grey, grey, grey);
        cairo_set_line_width(cr_.get(), lw);
        cairo_move_to(cr_.get(), x1, y1);
        cairo_line_to(cr_.get(), x2, y2);
        cairo_stroke(cr_.get());
    }

    // The footer goes first because showing the page closes it, and the number must still be that
    // of the page being left.
    void newPage()
    {
        footer();
        cairo_show_page(cr_.get());
        ++page_;
        y_ = kMargin;
    }

    // Sits 10 points below the limit given by bottom(), inside the margin, so it cannot collide
    // with table rows. It leaves y_ alone.
    void footer()
    {
        text(std::to_string(page_), kMargin, height_ - kMargin + 10, width_ - 2 * kMargin, 8, false, PANGO_ALIGN_RIGHT,
             false, 0.45);
    }

    // Both lines may wrap; the height each one used pushes down what follows, so the first table
    // starts below a long title.
    void heading(const ReportDoc &doc)
    {
        y_ += text(doc.title, kMargin, y_, usable(), 16, true, PANGO_ALIGN_LEFT, true) + 2;
        y_ += text(doc.store + " · " + doc.period, kMargin, y_, usable(), 10, false, PANGO_ALIGN_LEFT, true, 0.35) + 6;
    }

    void section(const ReportSection &s)
    {
        const size_t n = s.columns.size();
        if (n == 0)
            return;
        double units = 0;
        for (const ReportColumn &c : s.columns)
            units += c.width;
        // Column edges: the widths are shares of the usable width, not points. On a portrait page,
        // widths 10, 20 and 20 give edges at about 36, 140.7, 350 and 559.3, the last being the
        // right margin.
        std::vector<double> xs(n + 1, kMargin);
        for (size_t i = 0; i < n; ++i)
            xs[i + 1] = xs[i] + usable() * s.columns[i].width / units;
        // The tallest wrapped title sets the height of the whole header band. It is worked out
        // once, before any drawing, since the page check below needs it.
        double headH = 0;
        for (size_t i = 0; i < n; ++i)
            headH = std::max(headH, measure(s.columns[i].title, xs[i + 1] - xs[i] - 2 * kPad, kBody, true));
        headH += 2 * kPad;
        const double rowH = kBody * 1.25 + 2 * kPad;
        const double titleH = 22;

        const auto header = [&] {
            fill(kMargin, y_, usable(), headH, 0.86, 0.90, 0.94);
            for (size_t i = 0; i < n; ++i)
                text(s.columns[i].title, xs[i] + kPad, y_ + kPad, xs[i + 1] - xs[i] - 2 * kPad, kBody, true,
                     s.columns[i].numeric ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT, true);
            y_ += headH;
        };
        // A title never stands alone at the foot of a page.
        if (y_ + titleH + headH + rowH > bottom())
            newPage();
        // The 8 points above the title and the 14 after it add up to titleH, the height the page
        // check counted on.
        y_ += 8;
        text(s.title, kMargin, y_, usable(), 12, true, PANGO_ALIGN_LEFT, false);
        y_ += titleH - 8;
        header();
        for (size_t r = 0; r < s.rows.size(); ++r) {
            // The check comes before the row is drawn, so a row is never split. The new page
            // repeats the title small and grey, then the header.
            if (y_ + rowH > bottom()) {
                newPage();
                text(s.title, kMargin, y_, usable(), 9, false, PANGO_ALIGN_LEFT, false, 0.45);
                y_ += 14;
                header();
            }
            const bool total = s.totalRow && r + 1 == s.rows.size();
            // Backgrounds must be painted before the cell texts, because later drawing covers
            // earlier. Only the last row can be the total; other rows are striped by their index
            // in the section, which does not restart on a new page.
            if (total) {
                fill(kMargin, y_, usable(), rowH, 0.95, 0.96, 0.97);
                line(kMargin, y_, kMargin + usable(), y_, 0.3, 0.8);
            } else if (r % 2 == 1) {
                fill(kMargin, y_, usable(), rowH, 0.975, 0.975, 0.975);
            }
            const auto &row = s.rows[r];
            // Stops at the shorter of row and columns, so a short row leaves blanks and surplus
            // cells are not drawn. Alignment follows the cell's kind here, while the header
            // follows the column's numeric flag.
            for (size_t i = 0; i < n && i < row.size(); ++i)
                text(cellText(row[i]), xs[i] + kPad, y_ + kPad, xs[i + 1] - xs[i] - 2 * kPad, kBody, total,
                     row[i].isNumber() ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT, false);
            y_ += rowH;
        }
        line(kMargin, y_, kMargin + usable(), y_, 0.6, 0.5);
        y_ += 10;
    }

    // Must be the last call on a Writer. The last page gets its footer here, and finishing the
    // surface writes that page and the end of the PDF, so the status is checked only afterwards.
    void finish()
    {
        footer();
        layout_.reset();
        cr_.reset();
        cairo_surface_finish(surface_.get());
        if (cairo_surface_status(surface_.get()) != CAIRO_STATUS_SUCCESS)
            throw std::runtime_error("the report document could not be drawn");
        surface_.reset();
    }

private:
    [[nodiscard]] double usable() const { return width_ - 2 * kMargin; }
    [[nodiscard]] double bottom() const { return height_ - kMargin; }

    double width_, height_;
    // The order of these members matters: each of the surface, context and layout is created from
    // the one before, and the surface needs the two sizes above. Destruction runs in reverse.
    std::unique_ptr<cairo_surface_t, Deleter> surface_;
    std::unique_ptr<cairo_t, Deleter> cr_;
    std::unique_ptr<PangoLayout, Deleter> layout_;
    std::unique_ptr<PangoFontDescription, Deleter> font_;
    double y_ = 0;
    int page_ = 1;
};

} // namespace

std::string ReportPdf::number(double v, int decimals, bool dropZeroFraction)
{
    // Keeps the scale between 1 and 1,000,000.
    decimals = std::clamp(decimals, 0, 6);
    long long scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    // Rounding the scaled value first lets a carry reach the whole part: 9.999 with 2 decimals
    // becomes 1000 units, so 10 and 00. The sign is put back later, and not for a value that
    // rounds to zero, so -0.004 shows no minus.
    const long long units = std::llround(std::fabs(v) * static_cast<double>(scale));
    const std::string whole = std::to_string(units / scale);
    std::string out = v < 0 && units != 0 ? "-" : "";
    for (size_t i = 0; i < whole.size(); ++i) {
        // A dot goes in wherever a multiple of three digits remains: in 1234567 before the 2 and
        // before the 5.
        if (i > 0 && (whole.size() - i) % 3 == 0)
            out += '.';
        out += whole[i];
    }
    // Adding the scale keeps leading zeros: 5.05 leaves 5, 5 + 100 is "105", and dropping the
    // first digit gives "05". With no decimals the result is empty.
    std::string frac = std::to_string(units % scale + scale).substr(1);
    // Only three-decimal values lose single trailing zeros: "500" becomes "5". Two-decimal ones
    // keep "50" and drop the fraction only when it is wholly zero.
    if (dropZeroFraction && decimals == 3)
        while (!frac.empty() && frac.back() == '0')
            frac.pop_back();
    if (decimals > 0 && !frac.empty() && !(dropZeroFraction && units % scale == 0))
        out += "," + frac;
    return out;
}

// One section with more than eight columns turns all pages to landscape. Without sections the
// result is a portrait page with the heading alone.
std::string ReportPdf::render(const ReportDoc &doc)
{
    std::lock_guard lock(renderMutex);
    size_t widest = 0;
    for (const ReportSection &s : doc.sections)
        widest = std::max(widest, s.columns.size());
    // Declared before the Writer so that it is destroyed after it; the surface appends to this
    // string until finish() returns.
    std::string pdf;
    Writer w(pdf, widest > kPortraitColumns);
    w.heading(doc);
    for (const ReportSection &s : doc.sections)
        w.section(s);
    w.finish();
    return pdf;
}

} // namespace zs
