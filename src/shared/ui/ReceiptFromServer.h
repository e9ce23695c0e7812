#pragma once

#include <nlohmann/json.hpp>

// The print map of a receipt read from the server, in the shape of a locally finished sale, so
// that a receipt from history prints with the same layout.
[[nodiscard]] nlohmann::ordered_json receiptFromServer(const nlohmann::ordered_json &receipt);
