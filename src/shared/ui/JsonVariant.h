#pragma once

#include <QVariant>
#include <nlohmann/json.hpp>

// Server JSON as QML sees it: objects become maps, arrays lists, null a null variant.
[[nodiscard]] QVariant jsonToVariant(const nlohmann::ordered_json &j);
