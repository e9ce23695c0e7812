#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace SQLite { class Statement; }
struct CustomersCompanion;

// A row of customers: a server customer, or one created on this device and not yet
// confirmed (then `id` is absent and `clientRef` identifies it).
struct Customer {
    using Companion = CustomersCompanion;
    static constexpr const char *table = "customers";
    static constexpr const char *columns = R"("id", "client_ref", "name", "phone", "debt", "balance", "is_active", "updated_at", "local_id")";
    static constexpr const char *primaryKey = "local_id";

    std::optional<qint64> id;
    std::optional<QString> clientRef;
    QString name;
    QString phone;
    double debt = 0.0;
    double balance = 0.0;
    bool isActive = true;
    QString updatedAt;
    qint64 localId = 0;

    bool operator==(const Customer &) const = default;

    [[nodiscard]] static Customer read(SQLite::Statement &q);
    [[nodiscard]] nlohmann::ordered_json toJson() const;
};
