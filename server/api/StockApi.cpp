/*
 * Writes the company's products and the stock levels of its stores. Handlers check the role and
 * what they can of the body first, then open one company write in which the checks against stored
 * rows and the change itself happen together. Each product or stock row changed here also takes a
 * fresh number from DataStore::nextChange into seq. syncPull sends rows by that number, so an
 * update that left seq alone would never reach a device whose cursor is already past it. Goods
 * received go through applyOperation, the same path as operations pushed by the tills.
 */
#include "api/Api.h"
#include "api/SyncOps.h"

#include <algorithm>
#include <cmath>

namespace zs {

namespace {

// A picture travels inside the product as text; beyond this it is not a thumbnail.
constexpr size_t kMaxImageData = 512 * 1024;
// Upper bounds for the money and quantity fields; a correction also uses the negative of kMaxQty
// as its lower bound.
const Money kMaxPrice = Money::tiyin(Money::kMaxTiyin);
const Qty kMaxQty = Qty::milli(Qty::kMaxMilli);

void requireStockWriter(const Caller &caller)
{
    requireRole(caller, {"OWNER", "MANAGER", "OMBORCHI"});
}

// Barcodes are what a scanner types: printable characters without spaces.
std::optional<std::string> barcodeField(const Json &body)
{
    const std::string code = textField(body, "barcode", false, 64);
    // No barcode is nullopt and not an empty text, so requireFreeBarcode skips it and many
    // products can be without one.
    if (code.empty())
        return std::nullopt;
    // The bytes are read as unsigned because with a signed char those from 0x80 up would be
    // negative and fail the test as control characters.
    for (const unsigned char ch : code)
        if (ch <= 0x20 || ch == 0x7f)
            throw fieldError("barcode", "A barcode has no spaces or control characters.");
    return code;
}

// Must run in the same write as the INSERT or UPDATE it guards, or another product could take the
// barcode in between. The row named by except is left out: productPatch passes its own id so that
// a product may keep its barcode, productCreate passes 0 as it has no row yet.
void requireFreeBarcode(Conn &c, const Caller &caller, const std::optional<std::string> &barcode, int64_t except)
{
    if (!barcode)
        return;
    if (c.scalarInt("SELECT id FROM products WHERE company_id = ? AND barcode = ? AND id <> ?", caller.companyId,
                    *barcode, except))
        throw fieldError("barcode", "Another product already has this barcode.");
}

// The fallback is DONA for a new product and the stored unit for a patch; it goes through the same
// check as a sent value.
std::string unitField(const Json &body, const std::string &fallback)
{
    const std::string unit = textField(body, "unit", false, 8, fallback);
    if (unit != "DONA" && unit != "KG")
        throw fieldError("unit", "Must be DONA or KG.");
    return unit;
}

// Absent and null both keep the fallback, so a patch without a picture leaves the old one. An
// empty text is returned as it is and clears the picture.
std::string imageField(const Json &body, const std::string &fallback)
{
    const auto it = body.find("image_data");
    if (it == body.end() || it->is_null())
        return fallback;
    if (!it->is_string())
        throw fieldError("image_data", "Must be a text.");
    // The limit counts bytes of the text as sent, 524288 at most; get_ref measures it without
    // copying it.
    if (it->get_ref<const std::string &>().size() > kMaxImageData)
        throw fieldError("image_data", "The picture is larger than " + std::to_string(kMaxImageData / 1024)
                                           + " KiB.");
    return it->get<std::string>();
}

// Does not look at the company, so the id must be one just inserted or already checked against the
// caller's company.
Json productById(Conn &c, int64_t id)
{
    auto &st = c.query(std::string("SELECT ") + kProductColumns + " FROM products WHERE id = ?", id);
    if (!st.executeStep())
        throw notFound();
    Json j = productJson(st);
    // The statement is held by reference from the connection, so it is reset once the row has been
    // copied into the JSON and not before.
    st.reset();
    return j;
}

// "field: message" of an operation error becomes the field error the screens show.
HttpError opFailure(const OpError &e)
{
    const std::string text = e.what();
    const auto colon = text.find(": ");
    // A field name has no spaces, so a space before the colon means a plain sentence. "qty: too
    // large" becomes an error of the field qty, while "Unknown product: 7" has its space at 7 and
    // its colon at 15 and stays a whole message.
    if (colon == std::string::npos || colon == 0 || text.find(' ') < colon)
        return detailError(400, text);
    return fieldError(text.substr(0, colon), text.substr(colon + 2));
}

// Call it inside the write, as the ownership check needs the connection. It tells a store of
// another company apart from one of this company that the caller may not use.
int64_t stockStore(Conn &c, const Caller &caller, const Json &body)
{
    const auto store = intField(body, "store_id");
    if (!store)
        throw fieldError("store_id", "This field is required.");
    requireOwnStore(c, caller, *store);
    requireStoreAccess(caller, *store);
    return *store;
}

} // namespace

Reply productCreate(DataStore &db, Request &req)
{
    requireStockWriter(req.caller);
    const Json &body = requireObject(req.body);
    const std::string name = textField(body, "name", true, 200);
    const auto barcode = barcodeField(body);
    const std::string unit = unitField(body, "DONA");
    const std::string category = textField(body, "category", false, 100);
    const std::string supplier = textField(body, "supplier", false, 200);
    const Money price = moneyField(body, "sell_price", Money(), kMaxPrice);
    const std::string image = imageField(body, "");
    const bool active = boolField(body, "is_active").value_or(true);
    const Json product = db.writeFor(req.caller.companyId, [&](Conn &c) {
        requireFreeBarcode(c, req.caller, barcode, 0);
        const std::string now = nowIso();
        c.exec("INSERT INTO products(company_id, name, barcode, unit, category, supplier, sell_price, image_data, "
               "is_active, updated_at, seq) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
               req.caller.companyId, name, barcode, unit, category, supplier, price, image, active, now,
               DataStore::nextChange(c, req.caller.companyId));
        // nextChange is an argument of the INSERT and has finished before it runs, so lastId is
        // the id of the new product. Another insert placed between the two would break this.
        return productById(c, c.lastId());
    });
    return {201, product};
}

Reply productPatch(DataStore &db, Request &req)
{
    requireStockWriter(req.caller);
    const Json &body = requireObject(req.body);
    const int64_t id = req.pathId();
    const Json product = db.writeFor(req.caller.companyId, [&](Conn &c) {
        if (!c.scalarInt("SELECT 1 FROM products WHERE id = ? AND company_id = ?", id, req.caller.companyId))
            throw notFound();
        // The old row is read inside the write, so fields missing from the body are filled with
        // current values and not with ones a parallel patch has just replaced.
        Json old = productById(c, id);
        const std::string name = body.contains("name") ? textField(body, "name", true, 200) : old["name"].get<std::string>();
        std::optional<std::string> barcode;
        // A barcode key with an empty text removes the barcode; without the key the stored one
        // stays. A stored empty text counts as none, so it cannot clash with others.
        if (body.contains("barcode"))
            barcode = barcodeField(body);
        else if (old["barcode"].is_string() && !old["barcode"].get<std::string>().empty())
            barcode = old["barcode"].get<std::string>();
        const std::string unit = unitField(body, old["unit"].get<std::string>());
        const std::string category = textField(body, "category", false, 100, old["category"].get<std::string>());
        const std::string supplier = textField(body, "supplier", false, 200, old["supplier"].get<std::string>());
        // moneyField gets only bounds here and no fallback, so the stored price has to be chosen
        // by hand when the key is absent.
        const Money price = body.contains("sell_price") ? moneyField(body, "sell_price", Money(), kMaxPrice)
                                                        : Money::fromDouble(old["sell_price"].get<double>());
        const std::string image = imageField(body, old["image_data"].get<std::string>());
        const bool active = boolField(body, "is_active").value_or(old["is_active"].get<bool>());
        requireFreeBarcode(c, req.caller, barcode, id);
        c.exec("UPDATE products SET name = ?, barcode = ?, unit = ?, category = ?, supplier = ?, sell_price = ?, "
               "image_data = ?, is_active = ?, updated_at = ?, seq = ? WHERE id = ?",
               name, barcode, unit, category, supplier, price, image, active, nowIso(),
               DataStore::nextChange(c, req.caller.companyId), id);
        return productById(c, id);
    });
    return {200, product};
}

// The same goods in as the outbox operation "stock.kirim", answered at once.
Reply stockKirimPost(DataStore &db, Request &req)
{
    requireStockWriter(req.caller);
    const Json &body = requireObject(req.body);
    const Json result = db.writeFor(req.caller.companyId, [&](Conn &c) {
        // Called for its refusals only; the operation reads the store from the body again.
        stockStore(c, req.caller, body);
        try {
            return applyOperation(c, req.caller, "stock.kirim", body);
        } catch (const OpError &e) {
            // Translated inside the write, so the write is still left by an exception and nothing
            // of the operation is kept.
            throw opFailure(e);
        }
    });
    return {201, result};
}

// Changes a stock by a signed amount and records the movement in the same write, so the level and
// its history agree. With 10 in stock, a delta of -2.5 leaves 7.5.
Reply stockKorreksiya(DataStore &db, Request &req)
{
    requireStockWriter(req.caller);
    const Json &body = requireObject(req.body);
    const Qty delta = qtyField(body, "qty_delta", -kMaxQty, kMaxQty);
    if (delta == Qty())
        throw fieldError("qty_delta", "A correction changes the quantity.");
    const std::string note = textField(body, "note", false, 500);
    const auto product = intField(body, "product_id");
    if (!product)
        throw fieldError("product_id", "This field is required.");
    const Json result = db.writeFor(req.caller.companyId, [&](Conn &c) {
        const int64_t store = stockStore(c, req.caller, body);
        if (!c.scalarInt("SELECT 1 FROM products WHERE id = ? AND company_id = ?", *product, req.caller.companyId))
            throw fieldError("product_id", "Unknown product.");
        const std::string now = nowIso();
        auto id = c.scalarInt("SELECT id FROM stocks WHERE store_id = ? AND product_id = ?", store, *product);
        // A product never stocked in this store has no row yet. One is made without quantity or
        // cost, and the steps below then treat it like an existing row.
        if (!id) {
            c.exec("INSERT INTO stocks(company_id, store_id, product_id, updated_at, seq) VALUES (?, ?, ?, ?, ?)",
                   req.caller.companyId, store, *product, now, DataStore::nextChange(c, req.caller.companyId));
            id = c.lastId();
        }
        const Qty qty = Qty::fromDouble(c.scalarDouble("SELECT qty FROM stocks WHERE id = ?", *id).value_or(0)) + delta;
        const double avg = c.scalarDouble("SELECT avg_cost FROM stocks WHERE id = ?", *id).value_or(0);
        // A correction moves goods at their average cost and leaves that cost as it is.
        c.exec("UPDATE stocks SET qty = ?, updated_at = ?, seq = ? WHERE id = ?", qty, now,
               DataStore::nextChange(c, req.caller.companyId), *id);
        // The movement stores the change and not the new level, valued at the average cost in
        // force at that moment.
        c.exec("INSERT INTO stock_movements(company_id, store_id, product_id, type, qty_delta, unit_cost, note, "
               "user_id, created_at) VALUES (?, ?, ?, 'KORREKSIYA', ?, ?, ?, ?, ?)",
               req.caller.companyId, store, *product, delta, avg, note, req.caller.userId, now);
        return Json{{"stock_id", *id}, {"qty", qty.toDouble()}, {"avg_cost", money(avg)}};
    });
    return {201, result};
}

// Changes only the low-stock level. The store comes from the row and not from the body, so it is
// looked up first, together with the company; a row of another company is simply not found.
Reply stockPatch(DataStore &db, Request &req)
{
    requireStockWriter(req.caller);
    const Json &body = requireObject(req.body);
    const Qty level = qtyField(body, "low_stock", Qty(), kMaxQty);
    const int64_t id = req.pathId();
    const Json result = db.writeFor(req.caller.companyId, [&](Conn &c) {
        const auto store = c.scalarInt("SELECT store_id FROM stocks WHERE id = ? AND company_id = ?", id,
                                       req.caller.companyId);
        if (!store)
            throw notFound();
        requireStoreAccess(req.caller, *store);
        c.exec("UPDATE stocks SET low_stock = ?, updated_at = ?, seq = ? WHERE id = ?", level, nowIso(),
               DataStore::nextChange(c, req.caller.companyId), id);
        auto &st = c.query(std::string("SELECT ") + kStockColumns
                               + " FROM stocks s JOIN products p ON p.id = s.product_id WHERE s.id = ?",
                           id);
        st.executeStep();
        Json j = stockJson(st);
        st.reset();
        return j;
    });
    return {200, result};
}

} // namespace zs
