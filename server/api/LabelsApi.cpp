/*
 * Checks a request for price labels, collects one item per product and copy, and answers with the
 * rendered PDF. The ids, the sheet size and the copies are all checked before the database is
 * read, and the read has ended before rendering starts. Rendering counts against the company's
 * share of OutsideCalls, so it may be refused for the moment.
 */
#include "api/Api.h"
#include "api/OutsideCalls.h"
#include "docs/LabelPdf.h"

#include <set>

namespace zs {

namespace {

constexpr size_t kMaxLabelIds = 200;
// Together with kMaxLabelIds this limits one request to 200 * 20 = 4000 labels.
constexpr int64_t kMaxCopies = 20;

std::vector<int64_t> idsParam(const Request &req)
{
    const std::string text = req.param("ids");
    std::vector<int64_t> ids;
    std::set<int64_t> seen;
    size_t start = 0;
    while (start <= text.size() && !text.empty()) {
        const size_t comma = std::min(text.find(',', start), text.size());
        const std::string part = text.substr(start, comma - start);
        // Fifteen digits fit into int64_t, so std::stoll cannot overflow. A comma at the end is
        // refused too: after "3," start is 2, the size of the text, and one more round finds an
        // empty part.
        if (part.empty() || part.size() > 15 || part.find_first_not_of("0123456789") != std::string::npos)
            throw fieldError("ids", "Product ids separated by commas.");
        const int64_t id = std::stoll(part);
        // The set drops repeats while the vector keeps the order asked: "12,5,12" gives 12, 5. The
        // limit below therefore counts different ids.
        if (seen.insert(id).second)
            ids.push_back(id);
        if (ids.size() > kMaxLabelIds)
            throw fieldError("ids", "At most 200 products at a time.");
        start = comma + 1;
    }
    if (ids.empty())
        throw fieldError("ids", "This field is required.");
    return ids;
}

} // namespace

// Price labels of some products as a PDF: one label per product and copy, in the order asked.
Reply productLabels(DataStore &db, Request &req)
{
    const std::vector<int64_t> ids = idsParam(req);
    const std::string size = req.hasParam("size") && !req.param("size").empty() ? req.param("size") : "A4-40";
    const auto sheet = LabelSheet::byCode(size);
    if (!sheet)
        throw fieldError("size", "One of A4-40, A4-24, A4-65, 58mm.");
    const int64_t copies = intParam(req, "copies").value_or(1);
    if (copies < 1 || copies > kMaxCopies)
        throw fieldError("copies", "From 1 to " + std::to_string(kMaxCopies) + ".");

    std::vector<LabelItem> items;
    db.read([&](Conn &c) {
        const std::string shop =
            c.scalarText("SELECT name FROM companies WHERE id = ?", req.caller.companyId).value_or("");
        for (const int64_t id : ids) {
            auto &st = c.query("SELECT name, sell_price, COALESCE(barcode, '') FROM products "
                               "WHERE id = ? AND company_id = ?",
                               id, req.caller.companyId);
            // A product that is not found is left out, and the others still get their labels.
            if (!st.executeStep()) {
                st.reset();
                continue;
            }
            const LabelItem item{shop, st.getColumn(0).getString(), st.getColumn(1).getDouble(),
                                 st.getColumn(2).getString()};
            st.reset();
            for (int64_t k = 0; k < copies; ++k)
                items.push_back(item);
        }
    });
    // Ids of other companies are not told apart from ids that do not exist.
    if (items.empty())
        throw fieldError("ids", "None of these products exists.");

    Reply reply;
    reply.rawType = "application/pdf";
    // The permit needs a name: a temporary would be given back before the rendering starts. Taken
    // this late, it is not used up by a request that fails its checks.
    const auto permit = OutsideCalls::enter(req.caller.companyId);
    reply.raw = renderLabelPdf(*sheet, items);
    reply.headers.emplace_back("Content-Disposition", "attachment; filename=\"labels-" + size + ".pdf\"");
    return reply;
}

} // namespace zs
