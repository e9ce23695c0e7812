#include "core/cart/ProductSearchIndex.h"

ProductSearchIndex::ProductSearchIndex(const std::vector<Product> &products)
{
    qsizetype nameChars = 0;
    qsizetype barcodeChars = 0;
    for (const Product &p : products) {
        nameChars += p.name.size() + 1;
        barcodeChars += (p.barcode ? p.barcode->size() : 0) + 1;
    }
    names_.reserve(nameChars);
    barcodes_.reserve(barcodeChars);
    nameStarts_.reserve(products.size() + 1);
    barcodeStarts_.reserve(products.size() + 1);
    barcodeIndex_.reserve(qsizetype(products.size()));
    for (size_t i = 0; i < products.size(); ++i) {
        const Product &p = products[i];
        nameStarts_.push_back(names_.size());
        names_ += separator;
        names_ += p.name.toLower();
        barcodeStarts_.push_back(barcodes_.size());
        barcodes_ += separator;
        if (p.barcode)
            barcodes_ += *p.barcode;
        // The first product in name order keeps a shared barcode.
        if (p.barcode && !p.barcode->isEmpty() && !barcodeIndex_.contains(*p.barcode))
            barcodeIndex_.insert(*p.barcode, int(i));
    }
    nameStarts_.push_back(names_.size());
    barcodeStarts_.push_back(barcodes_.size());
}

QStringView ProductSearchIndex::name(size_t i) const
{
    return QStringView(names_).mid(nameStarts_[i] + 1, nameStarts_[i + 1] - nameStarts_[i] - 1);
}

int ProductSearchIndex::byBarcode(const QString &barcode) const
{
    return barcodeIndex_.value(barcode, -1);
}
