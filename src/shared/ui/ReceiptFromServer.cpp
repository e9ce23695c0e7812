/*
 * Renames the fields of a server receipt to the keys the print layout reads, for example sold_at
 * to at and unit_price to price. Every value goes through member, so null and missing are treated
 * alike.
 */
#include "shared/ui/ReceiptFromServer.h"

namespace {

using Json = nlohmann::ordered_json;

// The member, or `fallback` when it is missing or null (or the receipt is no object).
Json member(const Json &object, const char *key, const Json &fallback = nullptr)
{
    if (!object.is_object())
        return fallback;
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? fallback : *it;
}

} // namespace

nlohmann::ordered_json receiptFromServer(const nlohmann::ordered_json &receipt)
{
    Json lines = Json::array();
    const Json serverLines = member(receipt, "lines", Json::array());
    if (serverLines.is_array()) {
        for (const auto &line : serverLines) {
            // An entry that is no object has no fields to map, so it is skipped and the others
            // keep their order.
            if (!line.is_object())
                continue;
            lines.push_back(Json{{"name", member(line, "name_snapshot")},
                                 {"qty", member(line, "qty")},
                                 {"price", member(line, "unit_price")},
                                 {"discount", member(line, "discount", 0)}});
        }
    }
    // A key without a fallback is written as null, not left out, so the map has the same keys for
    // every receipt, even when the input is no object.
    return Json{{"number", member(receipt, "number")},
                {"at", member(receipt, "sold_at")},
                {"customer", member(receipt, "customer_name", "")},
                {"cashier", member(receipt, "cashier_name")},
                {"lines", std::move(lines)},
                {"payments", member(receipt, "payments", Json::array())},
                {"discount", member(receipt, "discount", 0)},
                {"discount_note", member(receipt, "discount_note", "")},
                {"total", member(receipt, "total")}};
}
