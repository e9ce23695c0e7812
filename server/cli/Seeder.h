#pragma once

#include "store/DataStore.h"

#include <optional>
#include <string>

namespace zs {

// Fills a new data file. Both refuse a file that already holds a company.
class Seeder {
public:
    explicit Seeder(DataStore &db);

    // The demo store network, its two stores, five employees, catalogue, stock, customers and suppliers,
    // and a producer company with its owner.
    void seedDemo(const std::string &password, const std::optional<std::string> &pin);
    // The same store network with `products` products (stocked in its first store) and `customers` customers,
    // and, when `receipts` is above 0, that many receipts spread over the last `days` days of its first store.
    void seedBulk(const std::string &password, int products, int customers, int receipts = 0, int days = 365);

private:
    struct Network {
        int64_t company = 0;
        int64_t store1 = 0;
        int64_t store2 = 0;
    };
    Network createNetwork(Conn &c, const std::string &password, const std::optional<std::string> &pin);
    void requireEmpty(Conn &c);
    // Sales, expenses, a debt payment, closed shifts and a return over the last days.
    void seedHistory();

    DataStore &db_;
};

} // namespace zs
