#pragma once

#include "core/db/Product.h"

#include <QHash>
#include <QString>
#include <QStringView>
#include <cstddef>
#include <iterator>
#include <vector>

// The till's products in name order, held compactly: 100,000 of them as `Product` values would
// take tens of megabytes in small string blocks. Every name sits in one text and every barcode in
// another, unit, category and supplier are numbers into one table of the few distinct texts, and
// the rare picture and quick slot are kept beside the rows. A `Product` is made on demand for the
// row a caller wants.
class ProductTable {
public:
    static constexpr QChar separator = u'\x01';

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Product;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = Product;

        const_iterator() = default;
        const_iterator(const ProductTable *table, size_t at) : table_(table), at_(at) {}
        Product operator*() const { return (*table_)[at_]; }
        const_iterator &operator++()
        {
            ++at_;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator was = *this;
            ++at_;
            return was;
        }
        bool operator==(const const_iterator &other) const { return at_ == other.at_; }

    private:
        const ProductTable *table_ = nullptr;
        size_t at_ = 0;
    };

    ProductTable() = default;
    // Takes the rows in name order; their texts are emptied as they are copied in.
    explicit ProductTable(std::vector<Product> &&products);

    [[nodiscard]] size_t size() const { return rows_.size(); }
    [[nodiscard]] bool empty() const { return rows_.empty(); }
    // The whole product of row `i`.
    [[nodiscard]] Product operator[](size_t i) const;
    [[nodiscard]] Product front() const { return (*this)[0]; }
    [[nodiscard]] const_iterator begin() const { return {this, 0}; }
    [[nodiscard]] const_iterator end() const { return {this, rows_.size()}; }
    // Every row as products, for comparisons in tests and tools.
    [[nodiscard]] std::vector<Product> toVector() const;

    [[nodiscard]] qint64 id(size_t i) const { return rows_[i].id; }
    [[nodiscard]] double sellPrice(size_t i) const { return rows_[i].sellPrice; }
    [[nodiscard]] QStringView nameView(size_t i) const { return entry(names_, nameStarts_, i); }
    [[nodiscard]] QString name(size_t i) const { return nameView(i).toString(); }
    // The barcode, empty when the product has none.
    [[nodiscard]] QStringView barcodeView(size_t i) const { return entry(barcodes_, barcodeStarts_, i); }
    [[nodiscard]] const QString &unit(size_t i) const { return texts_[rows_[i].unit]; }
    [[nodiscard]] const QString &imageData(size_t i) const;

    // Every barcode in one text, each led by the separator, and the offsets of the entries plus the end.
    [[nodiscard]] const QString &barcodes() const { return barcodes_; }
    [[nodiscard]] const std::vector<quint32> &barcodeStarts() const { return barcodeStarts_; }

    // The first row (in name order) that carries the barcode, or -1.
    [[nodiscard]] int byBarcode(QStringView barcode) const;

private:
    enum Flag : quint8 { HasBarcode = 1, IsActive = 2 };
    struct Row {
        qint64 id = 0;
        double sellPrice = 0.0;
        quint32 unit = 0;
        quint32 category = 0;
        quint32 supplier = 0;
        quint8 flags = 0;
    };

    [[nodiscard]] static QStringView entry(const QString &text, const std::vector<quint32> &starts, size_t i)
    {
        return QStringView(text).mid(starts[i] + 1, starts[i + 1] - starts[i] - 1);
    }

    std::vector<Row> rows_;
    QString names_;
    QString barcodes_;
    std::vector<quint32> nameStarts_;
    std::vector<quint32> barcodeStarts_;
    // The distinct units, categories and suppliers.
    std::vector<QString> texts_;
    // Open addressing over the barcodes: row + 1 per slot, 0 for an empty one; a power of two long.
    std::vector<quint32> barcodeSlots_;
    QHash<quint32, QString> images_;
    QHash<quint32, qint64> quickSlots_;
};
