#pragma once

#include "core/cart/CartLine.h"

#include <QList>
#include <QString>

// One open cart. Lives only in memory.
struct Cart {
    // In the order the products were first added; one line per product.
    QList<CartLine> lines;
    // "" for none, "id:<server id>" or "ref:<client reference>".
    QString customerKey;
    // On the whole cart, as money.
    double discount = 0.0;
    QString discountNote;
    // Tells this cart apart from the others while a sale of it completes, whatever carts are
    // opened or closed meanwhile.
    quint64 serial = 0;

    [[nodiscard]] double linesTotal() const;
    // What the customer pays; never below zero.
    [[nodiscard]] double total() const;
    [[nodiscard]] qsizetype indexOf(qint64 productId) const;

    bool operator==(const Cart &) const = default;
};
