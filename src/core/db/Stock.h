#pragma once

#include <QString>
#include <nlohmann/json.hpp>

namespace SQLite { class Statement; }
struct StocksCompanion;

// A row of stocks: the stock level of one product in one store.
struct Stock {
    using Companion = StocksCompanion;
    static constexpr const char *table = "stocks";
    static constexpr const char *columns = R"("id", "store", "product", "qty", "avg_cost", "low_stock", "updated_at")";
    static constexpr const char *primaryKey = "id";

    qint64 id = 0;
    qint64 store = 0;
    qint64 product = 0;
    double qty = 0.0;
    double avgCost = 0.0;
    double lowStock = 5.0;
    QString updatedAt;

    bool operator==(const Stock &) const = default;

    [[nodiscard]] static Stock read(SQLite::Statement &q);
    [[nodiscard]] nlohmann::ordered_json toJson() const;
};
