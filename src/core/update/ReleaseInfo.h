#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

// What the server says of the program's releases, judged against the running version.
struct ReleaseInfo {
    std::optional<QString> latest;
    std::optional<QString> minSupported;
    QString url;
    QString storeUrl;
    QString notes;
    bool required = false;
    bool available = false;

    [[nodiscard]] static ReleaseInfo fromJson(const nlohmann::ordered_json &j, const QString &current);
};
