#include "core/cart/Cart.h"

#include <algorithm>

double Cart::linesTotal() const
{
    double sum = 0.0;
    for (const CartLine &line : lines)
        sum += line.amount();
    return sum;
}

double Cart::total() const
{
    return std::max(0.0, linesTotal() - discount);
}

qsizetype Cart::indexOf(qint64 productId) const
{
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].productId == productId)
            return i;
    return -1;
}
