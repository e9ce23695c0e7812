/*
 * Keeps a running double that addLine raises by amounts held at zero or more; less() rounds a
 * discounted copy and leaves the sum unchanged.
 */
#include "domain/TillSum.h"

#include <algorithm>

namespace zs {

void TillSum::addLine(Qty qty, Money price, Money discount)
{
    raw_ += std::max(0.0, qty.toDouble() * price.toDouble() - discount.toDouble());
}

Money TillSum::less(Money discount) const
{
    return Money::fromDouble(std::max(0.0, raw_ - discount.toDouble()));
}

bool TillSum::outOfBounds() const
{
    return raw_ > static_cast<double>(Money::kMaxTiyin) / 100.0;
}

} // namespace zs
