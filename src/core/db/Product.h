#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace SQLite { class Statement; }
struct ProductsCompanion;

// A row of products: one server product.
struct Product {
    using Companion = ProductsCompanion;
    static constexpr const char *table = "products";
    static constexpr const char *columns = R"("id", "name", "barcode", "unit", "category", "supplier", "sell_price", "image_data", "quick_slot", "is_active", "updated_at")";
    static constexpr const char *primaryKey = "id";

    qint64 id = 0;
    QString name;
    std::optional<QString> barcode;
    QString unit = QStringLiteral("DONA");
    QString category;
    QString supplier;
    double sellPrice = 0.0;
    QString imageData;
    // The server's quick-slot number, kept as received; nothing reads it.
    std::optional<qint64> quickSlot;
    bool isActive = true;
    QString updatedAt;

    bool operator==(const Product &) const = default;

    // Reads the current row of a statement that selected `columns`.
    [[nodiscard]] static Product read(SQLite::Statement &q);
    [[nodiscard]] nlohmann::ordered_json toJson() const;
};
