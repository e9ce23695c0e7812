/*
 * Lists, creates and edits the wholesale offers that producers make to shops. Each handler checks
 * the caller first, then does its database work inside db.read or db.write and answers with JSON
 * built by offerJson. Create and patch share offerFields, which lays the request body over a set
 * of old values: the defaults for a new offer, the stored row for an edit. Both writes end by
 * reading the row back through offerById, so the answer shows what the database holds.
 */
#include "api/B2bOffersApi.h"

#include "api/B2bCommon.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

namespace zs {

using namespace b2b;

namespace {

// offerJson reads these by position, so a column added or moved here needs the same change there.
// A query using the list must name its tables o, p and c.
const char *const kOfferColumns = "o.id, o.producer_id, c.name, o.product_id, p.name, p.barcode, p.unit, o.region, "
                                  "o.min_qty, o.wholesale_price, o.is_active, o.updated_at";

// Expects st to stand on a row selected with kOfferColumns. A product without a barcode gives an
// empty string, not null.
Json offerJson(Stmt &st)
{
    Json j;
    j["id"] = st.getColumn(0).getInt64();
    j["producer"] = st.getColumn(1).getInt64();
    j["producer_name"] = st.getColumn(2).getString();
    j["product"] = st.getColumn(3).getInt64();
    j["product_name"] = st.getColumn(4).getString();
    j["barcode"] = st.getColumn(5).isNull() ? std::string() : st.getColumn(5).getString();
    j["unit"] = st.getColumn(6).getString();
    j["region"] = st.getColumn(7).getString();
    j["min_qty"] = quantity(st.getColumn(8).getDouble());
    j["wholesale_price"] = money(st.getColumn(9).getDouble());
    j["is_active"] = st.getColumn(10).getInt() != 0;
    j["updated_at"] = st.getColumn(11).getString();
    return j;
}

Json offerById(Conn &c, int64_t id)
{
    auto &st = c.query(std::string("SELECT ") + kOfferColumns
                           + " FROM b2b_offers o JOIN products p ON p.id = o.product_id"
                             " JOIN companies c ON c.id = o.producer_id WHERE o.id = ?",
                       id);
    if (!st.executeStep())
        throw notFound();
    Json j = offerJson(st);
    st.reset();
    return j;
}

// The editable part of an offer. The defaults serve a new offer: sold from a quantity of 1, and
// active unless the body says otherwise.
struct OfferFields {
    double price = 0;
    double minQty = 1;
    std::string region;
    bool active = true;
};

// Returns a full set of fields, taking from old whatever the body leaves out. With creating set,
// the price is read even when the body lacks it, so the default of 0 never stands in for a missing
// price.
OfferFields offerFields(const Json &body, const OfferFields &old, bool creating)
{
    OfferFields f = old;
    if (creating || body.contains("wholesale_price"))
        f.price = moneyField(body, "wholesale_price", Money::tiyin(1), Money::tiyin(Money::kMaxTiyin)).toDouble();
    // An explicit null counts as not sent and keeps the old minimum.
    if (body.contains("min_qty") && !body["min_qty"].is_null())
        f.minQty = qtyField(body, "min_qty", Qty::milli(1), Qty::milli(Qty::kMaxMilli)).toDouble();
    // Also covers a minimum that came from old, which has not passed the range given to qtyField.
    if (f.minQty <= 0)
        throw fieldError("min_qty", "Must be greater than zero.");
    f.region = textField(body, "region", false, 100, old.region);
    f.active = boolField(body, "is_active").value_or(old.active);
    return f;
}

} // namespace

Reply b2bOffersList(DataStore &db, Request &req)
{
    requireB2bReader(req.caller);
    const Page page = readPage(req);
    const std::string from = " FROM b2b_offers o JOIN products p ON p.id = o.product_id"
                             " JOIN companies c ON c.id = o.producer_id WHERE ";
    const Json answer = db.read([&](Conn &c) {
        Json results = Json::array();
        int64_t total = 0;
        // A producer sees all its own offers, withdrawn ones included. Other callers see only
        // active offers on active products, limited further by kVisibleProducer. In both branches
        // the count and the page share one condition, and o.id breaks ties so that pages keep a
        // fixed order.
        if (isProducer(req.caller)) {
            total = c.scalarInt("SELECT COUNT(*)" + from + "o.producer_id = ?", req.caller.companyId).value_or(0);
            auto &st = c.query(std::string("SELECT ") + kOfferColumns + from
                                   + "o.producer_id = ? ORDER BY p.name, o.id LIMIT ? OFFSET ?",
                               req.caller.companyId, page.size, page.offset());
            while (st.executeStep())
                results.push_back(offerJson(st));
        } else {
            const std::string where = std::string(kVisibleProducer) + " AND o.is_active = 1 AND p.is_active = 1";
            total = c.scalarInt("SELECT COUNT(*)" + from + where, req.caller.companyId).value_or(0);
            auto &st = c.query(std::string("SELECT ") + kOfferColumns + from + where
                                   + " ORDER BY c.name, p.name, o.id LIMIT ? OFFSET ?",
                               req.caller.companyId, page.size, page.offset());
            while (st.executeStep())
                results.push_back(offerJson(st));
        }
        return pagedAnswer(req, page, total, std::move(results));
    });
    return {200, answer};
}

Reply b2bOfferCreate(DataStore &db, Request &req)
{
    requireProducer(req.caller);
    requireRole(req.caller, {"OWNER", "MANAGER"});
    const Json &body = requireObject(req.body);
    const auto product = intField(body, "product");
    if (!product)
        throw fieldError("product", "This field is required.");
    const OfferFields f = offerFields(body, {}, true);
    const Json offer = db.write([&](Conn &c) {
        // The product must belong to the caller's own company; another company's product gets the
        // same answer as one that does not exist.
        if (!c.scalarInt("SELECT 1 FROM products WHERE id = ? AND company_id = ?", *product, req.caller.companyId))
            throw fieldError("product", "Unknown product.");
        // One offer per product. The query does not look at is_active, so a withdrawn offer also
        // blocks a new one and has to be edited instead.
        if (c.scalarInt("SELECT id FROM b2b_offers WHERE product_id = ?", *product))
            throw fieldError("product", "This product already has an offer; edit that one.");
        const std::string now = nowIso();
        c.exec("INSERT INTO b2b_offers(producer_id, product_id, wholesale_price, min_qty, region, is_active, "
               "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
               req.caller.companyId, *product, f.price, f.minQty, f.region, f.active, now, now);
        return offerById(c, c.lastId());
    });
    return {201, offer};
}

Reply b2bOfferPatch(DataStore &db, Request &req)
{
    requireProducer(req.caller);
    requireRole(req.caller, {"OWNER", "MANAGER"});
    const Json &body = requireObject(req.body);
    const int64_t id = req.pathId();
    const Json offer = db.write([&](Conn &c) {
        if (!c.scalarInt("SELECT 1 FROM b2b_offers WHERE id = ? AND producer_id = ?", id, req.caller.companyId))
            throw notFound();
        // The mere presence of the field is refused, even when it names the current product.
        if (body.contains("product"))
            throw fieldError("product", "An offer stays with its product; make a new offer for another one.");
        // The stored values become the fallback for offerFields, so the UPDATE can write all four
        // fields each time. A body with only min_qty leaves price, region and active state as they
        // were.
        const Json old = offerById(c, id);
        const OfferFields f = offerFields(body,
                                          {old["wholesale_price"].get<double>(), old["min_qty"].get<double>(),
                                           old["region"].get<std::string>(), old["is_active"].get<bool>()},
                                          false);
        c.exec("UPDATE b2b_offers SET wholesale_price = ?, min_qty = ?, region = ?, is_active = ?, updated_at = ? "
               "WHERE id = ?",
               f.price, f.minQty, f.region, f.active, nowIso(), id);
        return offerById(c, id);
    });
    return {200, offer};
}

} // namespace zs
