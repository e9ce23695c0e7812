#pragma once

#include <QString>
#include <nlohmann/json.hpp>

namespace SQLite { class Statement; }
struct LocalReceiptsCompanion;

// A row of local_receipts: a sale completed on this device.
struct LocalReceipt {
    using Companion = LocalReceiptsCompanion;
    static constexpr const char *table = "local_receipts";
    static constexpr const char *columns = R"("local_number", "server_number", "data", "created_at")";
    static constexpr const char *primaryKey = "local_number";

    QString localNumber;
    // Empty until the server has applied the sale.
    QString serverNumber;
    // The receipt as JSON text.
    QString data;
    qint64 createdAt = 0;

    bool operator==(const LocalReceipt &) const = default;

    [[nodiscard]] static LocalReceipt read(SQLite::Statement &q);
    [[nodiscard]] nlohmann::ordered_json toJson() const;
};
