#pragma once

#include "domain/Money.h"

namespace zs {

// A cart's sum as the till makes it: the lines' unrounded amounts added in binary floating point and rounded
// once. A pushed sale is summed the same way, so that its total is the one its receipt printed; everything
// after that is whole tiyin.
class TillSum {
public:
    // A line of qty × price less its discount, never below zero (a discount left from before the quantity or
    // price was lowered counts only up to the amount).
    void addLine(Qty qty, Money price, Money discount);
    // The sum so far, rounded as the till prints it.
    [[nodiscard]] Money rounded() const { return Money::fromDouble(raw_); }
    // The sum less the cart's discount, never below zero.
    [[nodiscard]] Money less(Money discount) const;
    // Beyond what any sale can mean.
    [[nodiscard]] bool outOfBounds() const;

private:
    double raw_ = 0;
};

} // namespace zs
