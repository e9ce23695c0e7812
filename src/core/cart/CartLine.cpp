#include "core/cart/CartLine.h"

#include <algorithm>

double CartLine::amount() const
{
    return std::max(0.0, qty * price - discount);
}

nlohmann::ordered_json CartLine::toJson() const
{
    return {{"id", productId}, {"name", name.toStdString()}, {"unit", unit.toStdString()},
            {"qty", qty},      {"price", price},            {"discount", discount}};
}
