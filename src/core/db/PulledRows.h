#pragma once

#include <QtGlobal>
#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The lists of a pull page read into plain rows, on the thread that parsed the page. The parsed
// page is freed there too: freeing its thousands of nodes on the database worker fought the
// parsing thread over the allocator's locks and made the worker the slow half of a pull. The
// worker binds plain values and frees a few blocks per page.
//
// Objects are read as ServerJson describes. A list stops at its first malformed object and keeps
// the failure; the worker raises it when it reaches that list, so the rows before it are written
// or not exactly as when the worker read the objects itself.
struct PulledRows {
    using Json = nlohmann::ordered_json;

    // A text of the page: `size` bytes at `at` in `text`, followed there by a NUL; or null.
    struct Text {
        static constexpr std::size_t null = std::size_t(-1);
        std::size_t at = 0;
        std::size_t size = null;
        [[nodiscard]] bool isNull() const { return size == null; }
    };

    struct Product {
        qint64 id = 0;
        Text name, barcode, unit, category, supplier;
        double sellPrice = 0.0;
        Text imageData;
        std::optional<qint64> quickSlot;
        bool isActive = true;
        Text updatedAt;
    };

    struct Stock {
        qint64 id = 0;
        qint64 store = 0;
        qint64 product = 0;
        double qty = 0.0;
        double avgCost = 0.0;
        double lowStock = 5.0;
        Text updatedAt;
    };

    struct Customer {
        std::optional<qint64> id;
        Text clientRef, name, phone;
        double debt = 0.0;
        double balance = 0.0;
        bool isActive = true;
        Text updatedAt;
    };

    template <class Row>
    struct List {
        // The objects before the first malformed one; all of them when `failure` is empty.
        std::vector<Row> rows;
        std::exception_ptr failure;
        // Throws the failure, if any.
        void check() const
        {
            if (failure)
                std::rethrow_exception(failure);
        }
    };

    List<Product> products;
    List<Stock> stocks;
    List<Customer> customers;
    // Every text of the rows, end to end, each ended by a NUL.
    std::string text;

    // Any list may be null: then it is read as empty.
    [[nodiscard]] static PulledRows read(const Json *products, const Json *stocks, const Json *customers);

    [[nodiscard]] std::string_view view(Text t) const { return {text.data() + t.at, t.isNull() ? 0 : t.size}; }
    [[nodiscard]] std::optional<std::string_view> optionalView(Text t) const
    {
        if (t.isNull())
            return std::nullopt;
        return view(t);
    }
};
