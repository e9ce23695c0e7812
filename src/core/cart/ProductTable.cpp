/*
 * Packs a vector of products into joined texts, offset lists and small fixed-size rows, and puts a
 * Product together again when one is asked for. The constructor does all the filling in one pass
 * over the products, then builds a hash table over the finished barcode text. byBarcode() walks
 * that table with the same start and step as the constructor, so the two have to change together.
 */
#include "core/cart/ProductTable.h"

#include <QHashFunctions>

ProductTable::ProductTable(std::vector<Product> &&products)
{
    qsizetype nameChars = 0;
    qsizetype barcodeChars = 0;
    for (const Product &p : products) {
        nameChars += p.name.size() + 1;
        barcodeChars += (p.barcode ? p.barcode->size() : 0) + 1;
    }
    names_.reserve(nameChars);
    barcodes_.reserve(barcodeChars);
    rows_.reserve(products.size());
    nameStarts_.reserve(products.size() + 1);
    barcodeStarts_.reserve(products.size() + 1);
    QHash<QString, quint32> textAt;
    // Gives the index of a text in texts_, adding it when first met. Unit, category and supplier
    // share one numbering, so equal texts get the same number whichever field they come from.
    auto intern = [&](QString &text) {
        const auto it = textAt.constFind(text);
        if (it != textAt.constEnd())
            return *it;
        const auto at = quint32(texts_.size());
        textAt.insert(text, at);
        texts_.push_back(text);
        return at;
    };
    for (size_t i = 0; i < products.size(); ++i) {
        Product &p = products[i];
        Row row;
        row.id = p.id;
        row.sellPrice = p.sellPrice;
        row.unit = intern(p.unit);
        row.category = intern(p.category);
        row.supplier = intern(p.supplier);
        // A missing barcode and an empty one leave the same bare separator in barcodes_; the flag
        // lets operator[] tell them apart.
        row.flags = quint8((p.barcode ? HasBarcode : 0) | (p.isActive ? IsActive : 0));
        rows_.push_back(row);
        nameStarts_.push_back(quint32(names_.size()));
        names_ += separator;
        names_ += p.name;
        barcodeStarts_.push_back(quint32(barcodes_.size()));
        barcodes_ += separator;
        if (p.barcode)
            barcodes_ += *p.barcode;
        if (!p.imageData.isEmpty())
            images_.insert(quint32(i), p.imageData);
        if (p.quickSlot)
            quickSlots_.insert(quint32(i), *p.quickSlot);
        // Copied: the source's blocks go now rather than all at the end.
        p = Product{};
    }
    nameStarts_.push_back(quint32(names_.size()));
    barcodeStarts_.push_back(quint32(barcodes_.size()));
    // At least twice the rows and a power of two: 10 rows give 32 slots. The mask then works as a
    // modulo, and at least half of the slots stay empty, so that a probe always comes to an end.
    size_t width = 16;
    while (width < 2 * rows_.size())
        width *= 2;
    barcodeSlots_.assign(width, 0);
    for (size_t i = 0; i < rows_.size(); ++i) {
        const QStringView code = barcodeView(i);
        if (code.isEmpty())
            continue;
        // A barcode shared by several products finds the first of them in name order.
        for (size_t at = qHash(code) & (width - 1);; at = (at + 1) & (width - 1)) {
            if (barcodeSlots_[at] == 0) {
                barcodeSlots_[at] = quint32(i + 1);
                break;
            }
            if (barcodeView(barcodeSlots_[at] - 1) == code)
                break;
        }
    }
}

Product ProductTable::operator[](size_t i) const
{
    const Row &row = rows_[i];
    Product p;
    p.id = row.id;
    p.name = name(i);
    if (row.flags & HasBarcode)
        p.barcode = barcodeView(i).toString();
    p.unit = texts_[row.unit];
    p.category = texts_[row.category];
    p.supplier = texts_[row.supplier];
    p.sellPrice = row.sellPrice;
    p.imageData = imageData(i);
    if (const auto slot = quickSlots_.constFind(quint32(i)); slot != quickSlots_.constEnd())
        p.quickSlot = *slot;
    p.isActive = (row.flags & IsActive) != 0;
    return p;
}

std::vector<Product> ProductTable::toVector() const
{
    std::vector<Product> out;
    out.reserve(size());
    for (size_t i = 0; i < size(); ++i)
        out.push_back((*this)[i]);
    return out;
}

const QString &ProductTable::imageData(size_t i) const
{
    // The method returns a reference, so rows without a picture need an empty text that outlives
    // the call.
    static const QString none;
    const auto it = images_.constFind(quint32(i));
    return it == images_.constEnd() ? none : *it;
}

int ProductTable::byBarcode(QStringView barcode) const
{
    // A default-made table has no slots; the mask would wrap around to the largest size_t and the
    // probe would read out of bounds.
    if (barcode.isEmpty() || barcodeSlots_.empty())
        return -1;
    const size_t mask = barcodeSlots_.size() - 1;
    // An empty slot proves the barcode absent, since the constructor would have filled that slot
    // before going further.
    for (size_t at = qHash(barcode) & mask; barcodeSlots_[at] != 0; at = (at + 1) & mask)
        if (barcodeView(barcodeSlots_[at] - 1) == barcode)
            return int(barcodeSlots_[at] - 1);
    return -1;
}
