#pragma once

#include <QString>
#include <nlohmann/json.hpp>

// One line of a cart: one product, its quantity, its own unit price and discount.
struct CartLine {
    qint64 productId = 0;
    QString name;
    // "KG" for goods sold by weight.
    QString unit;
    double qty = 0.0;
    double price = 0.0;
    // On the whole line, as money.
    double discount = 0.0;

    [[nodiscard]] bool byWeight() const { return unit == QLatin1String("KG"); }
    // Never below zero.
    [[nodiscard]] double amount() const;
    // {"id", "name", "unit", "qty", "price", "discount"}, as the local receipt keeps it.
    [[nodiscard]] nlohmann::ordered_json toJson() const;

    bool operator==(const CartLine &) const = default;
};
