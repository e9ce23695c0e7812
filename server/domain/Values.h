#pragma once

#include "domain/Money.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace zs {

using Json = nlohmann::ordered_json;

// An answer other than success: the status and the JSON body the client's error reader understands.
struct HttpError : std::runtime_error {
    HttpError(int status, Json body);
    int status;
    Json body;
};

[[nodiscard]] HttpError detailError(int status, const std::string &detail);
// 400 with {"field": ["message"]}.
[[nodiscard]] HttpError fieldError(const std::string &field, const std::string &message);
[[nodiscard]] HttpError notFound();
[[nodiscard]] HttpError forbidden();

// A failed business rule inside one synchronisation operation; its text goes into "error".
struct OpError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Money and quantity values arrive as decimal texts ("12.50", "1.0") or as JSON numbers.
[[nodiscard]] std::optional<double> readNumber(const Json &v);
[[nodiscard]] double round2(double v);
[[nodiscard]] double round3(double v);

// Current time as UTC ISO 8601 with milliseconds and "Z".
[[nodiscard]] std::string nowIso();
[[nodiscard]] int64_t nowMs();
[[nodiscard]] std::string isoFromMs(int64_t ms);
// Milliseconds since the epoch of an ISO 8601 moment with "Z" or an offset; nothing when unreadable.
[[nodiscard]] std::optional<int64_t> parseIsoMs(const std::string &text);
[[nodiscard]] bool isValidDate(const std::string &text);

// Typed members of a JSON object; these throw HttpError 400 naming the field.
[[nodiscard]] const Json &requireObject(const Json &body);
[[nodiscard]] std::string textField(const Json &body, const char *name, bool required, size_t maxLen,
                                    const std::string &fallback = {});
[[nodiscard]] std::optional<bool> boolField(const Json &body, const char *name);
[[nodiscard]] std::optional<int64_t> intField(const Json &body, const char *name);
// A required money or quantity member, read once into whole tiyin or thousandths and kept within [min, max].
[[nodiscard]] Money moneyField(const Json &body, const char *name, Money min, Money max);
[[nodiscard]] Qty qtyField(const Json &body, const char *name, Qty min, Qty max);

[[nodiscard]] std::string htmlEscape(const std::string &text);

} // namespace zs
