#pragma once

#include "core/cart/ProductTable.h"

#include <QString>
#include <QStringView>
#include <vector>

// The till's name search over a product table: every lower-cased name in one text, each entry
// led by the separator, so that a keystroke is one substring search instead of 100,000 small
// ones (the barcodes already sit in one such text in the table). Built off the UI thread, since
// lower-casing 100,000 names takes tens of milliseconds.
class ProductSearchIndex {
public:
    static constexpr QChar separator = ProductTable::separator;

    ProductSearchIndex() = default;
    explicit ProductSearchIndex(const ProductTable &products);

    [[nodiscard]] const QString &names() const { return names_; }
    // Offsets of each product's entry, plus the end.
    [[nodiscard]] const std::vector<quint32> &nameStarts() const { return nameStarts_; }
    // The lower-cased name of product `i`.
    [[nodiscard]] QStringView name(size_t i) const;

private:
    QString names_;
    std::vector<quint32> nameStarts_;
};
