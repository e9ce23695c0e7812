/*
 * Converts the parsed lists of a pull page into plain rows that share one text buffer.
 * PulledRows::read() runs readList() once for each list, which has product(), stock() or
 * customer() convert its elements, and these store their texts through a single Reader. A text is
 * kept as a position and a length, not a pointer, so earlier rows stay valid when the buffer grows
 * or the page is moved. A bad element ends its own list only.
 */
#include "core/db/PulledRows.h"

#include "core/db/ServerJson.h"

namespace {

using Json = PulledRows::Json;
using Text = PulledRows::Text;

// Appends texts to a buffer it does not own, which must outlive it.
class Reader {
public:
    explicit Reader(std::string &out)
        : out_(out)
    {
    }

    Text put(std::string_view s)
    {
        // The position is taken before the append, and the length leaves out the closing zero
        // byte. In an empty buffer "Tea" gives {0, 3}, and the next text starts at 4.
        const Text t{out_.size(), s.size()};
        out_.append(s);
        out_.push_back('\0');
        return t;
    }

    // ServerJson's lenient text: `fallback` when there is none.
    Text text(const Json &o, const char *key, std::string_view fallback = "")
    {
        const std::string *s = ServerJson::textOf(o, key, scratch_);
        return put(s ? std::string_view(*s) : fallback);
    }

    // The same, null when there is none.
    Text nullableText(const Json &o, const char *key)
    {
        const std::string *s = ServerJson::textOf(o, key, scratch_);
        return s ? put(*s) : Text{};
    }

private:
    std::string &out_;
    // Lent to ServerJson::textOf() on each call; put() copies the text out before the next call
    // can change it.
    std::string scratch_;
};

PulledRows::Product product(Reader &r, const Json &o, ServerJson::Place at)
{
    PulledRows::Product p;
    p.id = ServerJson::requiredInt(o, "id", at);
    p.name = r.put(ServerJson::requiredText(o, "name", at));
    p.barcode = r.nullableText(o, "barcode");
    p.unit = r.text(o, "unit", "DONA");
    p.category = r.text(o, "category");
    p.supplier = r.text(o, "supplier");
    p.sellPrice = ServerJson::number(ServerJson::member(o, "sell_price"));
    p.imageData = r.text(o, "image_data");
    p.quickSlot = ServerJson::nullableInt(o, "quick_slot");
    p.isActive = ServerJson::flag(o, "is_active");
    p.updatedAt = r.text(o, "updated_at");
    return p;
}

PulledRows::Stock stock(Reader &r, const Json &o, ServerJson::Place at)
{
    PulledRows::Stock s;
    s.id = ServerJson::requiredInt(o, "id", at);
    s.store = ServerJson::requiredInt(o, "store", at);
    s.product = ServerJson::requiredInt(o, "product", at);
    s.qty = ServerJson::number(ServerJson::member(o, "qty"));
    s.avgCost = ServerJson::number(ServerJson::member(o, "avg_cost"));
    s.lowStock = ServerJson::number(o, "low_stock", 5.0);
    s.updatedAt = r.text(o, "updated_at");
    return s;
}

PulledRows::Customer customer(Reader &r, const Json &o, ServerJson::Place at)
{
    PulledRows::Customer c;
    // Unlike products and stocks, a customer may come without an id.
    c.id = ServerJson::optionalInt(o, "id", at);
    if (const std::string *ref = ServerJson::optionalText(o, "client_ref", at))
        c.clientRef = r.put(*ref);
    c.name = r.put(ServerJson::requiredText(o, "name", at));
    c.phone = r.text(o, "phone");
    c.debt = ServerJson::number(ServerJson::member(o, "debt"));
    c.balance = ServerJson::number(ServerJson::member(o, "balance"));
    c.isActive = ServerJson::flag(o, "is_active");
    c.updatedAt = r.text(o, "updated_at");
    return c;
}

// Does not throw on bad input: the exception is kept in `failure` beside the rows read before it.
// If the third of five elements fails, `rows` holds two and the last two are not read. A null list
// gives no rows and no failure.
template <class Row, class Read>
PulledRows::List<Row> readList(Reader &r, const Json *list, const char *what, Read read)
{
    PulledRows::List<Row> out;
    if (!list)
        return out;
    try {
        // Inside the try, so that a value of the wrong shape is also recorded as this list's
        // failure.
        ServerJson::requireList(*list, what);
        out.rows.reserve(list->size());
        for (std::size_t i = 0; i < list->size(); ++i)
            out.rows.push_back(read(r, (*list)[i], ServerJson::Place{what, i}));
    } catch (...) {
        out.failure = std::current_exception();
    }
    return out;
}

} // namespace

PulledRows PulledRows::read(const Json *products, const Json *stocks, const Json *customers)
{
    PulledRows page;
    // Other JSON types have a size() too, so only arrays count here; readList() reports the wrong
    // type later. With 100 products and 50 stocks the reserve is 96 * 100 + 32 * 50 = 11200 bytes.
    const auto count = [](const Json *list) { return list && list->is_array() ? list->size() : 0; };
    // About what the texts of such rows take, so that the buffer is rarely copied as it grows.
    page.text.reserve(96 * count(products) + 32 * count(stocks) + 96 * count(customers));
    Reader r(page.text);
    page.products = readList<Product>(r, products, "products", product);
    page.stocks = readList<Stock>(r, stocks, "stocks", stock);
    page.customers = readList<Customer>(r, customers, "customers", customer);
    return page;
}
