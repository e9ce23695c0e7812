#pragma once

#include <QtGlobal>

// A signed change of the quantity of one product in one store.
struct StockAdjustment {
    qint64 store = 0;
    qint64 product = 0;
    double delta = 0.0;
};
