#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

// One store of the company.
struct StoreBrief {
    qint64 id = 0;
    QString name;
    // The key of the store's customer display link; an empty text counts as none.
    std::optional<QString> displayToken;

    // Throws std::invalid_argument when "id" is missing or no integer.
    [[nodiscard]] static StoreBrief fromJson(const nlohmann::ordered_json &j);
    // Exactly "id", "name", "display_token", as the saved list keeps them.
    [[nodiscard]] nlohmann::ordered_json toJson() const;
};
