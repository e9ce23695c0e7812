#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

// Reading members of loosely typed server objects: missing texts become "", numbers may come
// as texts.
namespace JsonFields {
// The member as text: "" when absent or null; numbers and other values in their JSON form.
[[nodiscard]] QString text(const nlohmann::ordered_json &j, const char *key);
// The member as a number (a JSON number or a text in either decimal mark); 0 when absent or neither.
[[nodiscard]] double number(const nlohmann::ordered_json &j, const char *key);
// The member as an integer (a number or a text of digits); the fallback when absent or not
// an integer, or std::invalid_argument when there is no fallback.
[[nodiscard]] qint64 integer(const nlohmann::ordered_json &j, const char *key,
                             std::optional<qint64> fallback = std::nullopt);
} // namespace JsonFields
