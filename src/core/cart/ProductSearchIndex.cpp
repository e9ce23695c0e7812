/*
 * Joins the lower-cased product names into one text, notes where each entry starts, and cuts
 * single names back out by those offsets.
 */
#include "core/cart/ProductSearchIndex.h"

ProductSearchIndex::ProductSearchIndex(const ProductTable &products)
{
    qsizetype nameChars = 0;
    for (size_t i = 0; i < products.size(); ++i)
        nameChars += products.nameView(i).size() + 1;
    // An estimate, as lower-casing may change a name's length; squeeze() returns what is left
    // over.
    names_.reserve(nameChars);
    nameStarts_.reserve(products.size() + 1);
    for (size_t i = 0; i < products.size(); ++i) {
        nameStarts_.push_back(quint32(names_.size()));
        names_ += separator;
        // Lower-cased one by one: a whole text at once would briefly double the names.
        names_ += products.nameView(i).toString().toLower();
    }
    // The end offset closes the last entry: names "ab" and "c" give 0, 3, 5.
    nameStarts_.push_back(quint32(names_.size()));
    names_.squeeze();
}

QStringView ProductSearchIndex::name(size_t i) const
{
    return QStringView(names_).mid(nameStarts_[i] + 1, nameStarts_[i + 1] - nameStarts_[i] - 1);
}
