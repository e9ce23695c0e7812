/*
 * Builds a report as an Excel workbook and returns its bytes. Each section becomes a worksheet
 * with a title, a subtitle, a header row and the data rows; the cells take their look from a set
 * of formats made once per workbook and chosen by cell kind and total row. Since the library works
 * on a path, the data goes through a temporary file: it is created first, filled when the workbook
 * is closed, read back, and removed on the way out, also when an exception is thrown.
 */
#include "docs/ReportXlsx.h"

#include <xlsxwriter.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <stdexcept>

namespace zs {

namespace {

// A sheet name Excel accepts: no []:*?/\, at most 31 characters, unique in the workbook.
std::string sheetName(const std::string &wanted, std::set<std::string> &taken)
{
    std::string clean;
    size_t chars = 0;
    // Counts characters, not bytes. Stopping at 28 leaves three of Excel's 31 for a suffix such as
    // " 99".
    for (size_t i = 0; i < wanted.size() && chars < 28;) {
        const auto c = static_cast<unsigned char>(wanted[i]);
        // The first byte of a UTF-8 character tells its length: 110 in the top bits means two
        // bytes, 1110 three. A Cyrillic letter is thus copied whole and counted once; cutting by
        // bytes could split it.
        const size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
        const std::string ch = wanted.substr(i, len);
        clean += (ch.size() == 1 && std::string("[]:*?/\\").find(ch[0]) != std::string::npos) ? " " : ch;
        i += len;
        ++chars;
    }
    // Excel refuses an empty name and one that starts with an apostrophe, so both get a word in
    // front.
    if (clean.empty() || clean.front() == '\'')
        clean = "Sheet" + clean;
    std::string name = clean;
    // The first user of a name keeps it plain; a second "Sales" becomes "Sales 2", the next "Sales
    // 3".
    for (int n = 2; taken.count(name); ++n)
        name = clean + " " + std::to_string(n);
    taken.insert(name);
    return name;
}

// The workbook owns these formats and frees them when it is closed, so the pointers must not be
// used after that.
struct Formats {
    lxw_format *title, *subtitle, *header, *headerNumber, *text, *money, *count, *qty, *percent;
    lxw_format *totalText, *totalMoney, *totalCount, *totalQty, *totalPercent;
};

// The bold variant is the total row's look. Its thin top line must be set after the border call,
// which sets all four sides and would otherwise overwrite it.
lxw_format *numberFormat(lxw_workbook *wb, const char *pattern, bool bold)
{
    lxw_format *f = workbook_add_format(wb);
    format_set_num_format(f, pattern);
    format_set_border(f, LXW_BORDER_HAIR);
    if (bold) {
        format_set_bold(f);
        format_set_top(f, LXW_BORDER_THIN);
        format_set_bg_color(f, 0xF2F4F7);
    }
    return f;
}

Formats makeFormats(lxw_workbook *wb)
{
    Formats f{};
    f.title = workbook_add_format(wb);
    format_set_bold(f.title);
    format_set_font_size(f.title, 14);
    f.subtitle = workbook_add_format(wb);
    format_set_font_color(f.subtitle, 0x555555);
    f.header = workbook_add_format(wb);
    format_set_bold(f.header);
    format_set_bg_color(f.header, 0xDCE6F0);
    format_set_border(f.header, LXW_BORDER_THIN);
    format_set_text_wrap(f.header);
    format_set_align(f.header, LXW_ALIGN_VERTICAL_CENTER);
    f.headerNumber = workbook_add_format(wb);
    format_set_bold(f.headerNumber);
    format_set_bg_color(f.headerNumber, 0xDCE6F0);
    format_set_border(f.headerNumber, LXW_BORDER_THIN);
    format_set_text_wrap(f.headerNumber);
    format_set_align(f.headerNumber, LXW_ALIGN_RIGHT);
    // Horizontal and vertical alignment are stored apart, so this second call does not undo the
    // one before.
    format_set_align(f.headerNumber, LXW_ALIGN_VERTICAL_CENTER);
    f.text = numberFormat(wb, "@", false);
    f.money = numberFormat(wb, "#,##0.00", false);
    f.count = numberFormat(wb, "#,##0", false);
    f.qty = numberFormat(wb, "#,##0.000", false);
    // The pattern has no percent sign, because with one Excel would multiply the value by 100:
    // 12.5 shows as 12.5.
    f.percent = numberFormat(wb, "0.0", false);
    f.totalText = numberFormat(wb, "@", true);
    f.totalMoney = numberFormat(wb, "#,##0.00", true);
    f.totalCount = numberFormat(wb, "#,##0", true);
    f.totalQty = numberFormat(wb, "#,##0.000", true);
    f.totalPercent = numberFormat(wb, "0.0", true);
    return f;
}

lxw_format *cellFormat(const Formats &f, ReportCell::Kind kind, bool total)
{
    switch (kind) {
    case ReportCell::Kind::Money:
        return total ? f.totalMoney : f.money;
    case ReportCell::Kind::Count:
        return total ? f.totalCount : f.count;
    case ReportCell::Kind::Qty:
        return total ? f.totalQty : f.qty;
    case ReportCell::Kind::Percent:
        return total ? f.totalPercent : f.percent;
    case ReportCell::Kind::Text:
        break;
    }
    return total ? f.totalText : f.text;
}

// Removes the file when it goes out of scope, so each return or throw after its creation cleans
// up.
struct FileGone {
    std::string path;
    ~FileGone() { std::remove(path.c_str()); }
};

} // namespace

std::string ReportXlsx::render(const ReportDoc &doc)
{
    // This libxlsxwriter writes to a file only: a private temporary one, read back and removed.
    std::string pattern = (std::filesystem::temp_directory_path() / "zarivo-report-XXXXXX").string();
    // Replaces the X's in the pattern itself and creates the file, so from here on pattern holds
    // the real path. The descriptor is closed at once, as the library opens the path on its own.
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        throw std::runtime_error("no temporary file for the workbook");
    close(fd);
    const FileGone gone{pattern};

    lxw_workbook_options options{};
    options.constant_memory = 0;
    lxw_workbook *wb = workbook_new_opt(pattern.c_str(), &options);
    if (!wb)
        throw std::runtime_error("the workbook could not be started");
    const Formats f = makeFormats(wb);
    std::set<std::string> taken;
    for (const ReportSection &section : doc.sections) {
        lxw_worksheet *ws = workbook_add_worksheet(wb, sheetName(section.sheet, taken).c_str());
        worksheet_write_string(ws, 0, 0, (doc.title + " — " + section.title).c_str(), f.title);
        worksheet_write_string(ws, 1, 0, (doc.store + " · " + doc.period).c_str(), f.subtitle);
        // Rows count from zero: title in 0, subtitle in 1, 2 left blank, header in 3. Data row r
        // lands in 4 + r.
        constexpr lxw_row_t head = 3;
        for (size_t c = 0; c < section.columns.size(); ++c) {
            const ReportColumn &col = section.columns[c];
            const auto cc = static_cast<lxw_col_t>(c);
            worksheet_set_column(ws, cc, cc, col.width, nullptr);
            worksheet_write_string(ws, head, cc, col.title.c_str(), col.numeric ? f.headerNumber : f.header);
        }
        for (size_t r = 0; r < section.rows.size(); ++r) {
            const bool total = section.totalRow && r + 1 == section.rows.size();
            const auto rr = static_cast<lxw_row_t>(head + 1 + r);
            // Cells beyond the section's columns are left out, and a short row leaves the rest of
            // its cells unwritten.
            for (size_t c = 0; c < section.rows[r].size() && c < section.columns.size(); ++c) {
                const ReportCell &cell = section.rows[r][c];
                const auto cc = static_cast<lxw_col_t>(c);
                // Numbers are stored in full and the format rounds only what is shown: 1.234 as
                // money reads 1.23 but still sums as 1.234.
                if (cell.isNumber())
                    worksheet_write_number(ws, rr, cc, cell.number, cellFormat(f, cell.kind, total));
                else
                    worksheet_write_string(ws, rr, cc, cell.text.c_str(), cellFormat(f, cell.kind, total));
            }
        }
        // Everything down to the header stays in view while the data scrolls; no column is frozen.
        worksheet_freeze_panes(ws, head + 1, 0);
    }
    // A workbook needs at least one sheet to open in Excel; the null name lets the library choose
    // its default.
    if (doc.sections.empty())
        workbook_add_worksheet(wb, nullptr);
    // Closing is what writes the file, so it must come before the read below. It also frees the
    // workbook, which is not to be touched afterwards.
    if (workbook_close(wb) != LXW_NO_ERROR)
        throw std::runtime_error("the workbook could not be written");

    std::ifstream in(pattern, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that could not be opened also ends up here, since reading from a failed stream gives
    // no bytes.
    if (bytes.empty())
        throw std::runtime_error("the workbook is empty");
    return bytes;
}

} // namespace zs
