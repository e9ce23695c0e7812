#pragma once

#include "core/db/Product.h"

#include <QHash>
#include <QString>
#include <QStringView>
#include <vector>

// The till's search structures over a product list in name order: every lower-cased name in
// one text and every barcode in another, each entry led by the separator, so that a keystroke
// is one substring search over each instead of 100,000 small ones; and the barcode lookup.
// Built off the UI thread, since lower-casing 100,000 names takes tens of milliseconds.
class ProductSearchIndex {
public:
    static constexpr QChar separator = u'\x01';

    ProductSearchIndex() = default;
    explicit ProductSearchIndex(const std::vector<Product> &products);

    [[nodiscard]] const QString &names() const { return names_; }
    [[nodiscard]] const QString &barcodes() const { return barcodes_; }
    // Offsets of each product's entry, plus the end.
    [[nodiscard]] const std::vector<qsizetype> &nameStarts() const { return nameStarts_; }
    [[nodiscard]] const std::vector<qsizetype> &barcodeStarts() const { return barcodeStarts_; }
    // The lower-cased name of product `i`.
    [[nodiscard]] QStringView name(size_t i) const;
    // Index of the first product (in name order) that carries the barcode, or -1.
    [[nodiscard]] int byBarcode(const QString &barcode) const;

private:
    QString names_;
    QString barcodes_;
    std::vector<qsizetype> nameStarts_;
    std::vector<qsizetype> barcodeStarts_;
    QHash<QString, int> barcodeIndex_;
};
