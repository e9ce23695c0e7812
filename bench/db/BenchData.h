/*
 * Builds a fixed set of pull pages in memory, so that the pull benchmarks parse and store
 * identical data in every run. Three makers derive an object purely from its number, addPages
 * groups such objects into JSON text, and pullPages joins the three kinds into one list that is
 * built once and then shared.
 */
#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// Pull answers as the server sends them: pages of 500 objects of one kind, as JSON text.
struct BenchData {
    static constexpr int pageSize = 500;

    // Multiplying by 7919 scatters the names, so that order by name differs from order by id:
    // product 1 is "Mahsulot 7919 1" and product 2 is "Mahsulot 15838 2". The product fits an int
    // up to i = 271181. Every fiftieth product is inactive, 2,000 of 100,000.
    static nlohmann::ordered_json product(int i)
    {
        return {{"id", i},
                {"name", "Mahsulot " + std::to_string((i * 7919) % 100000) + " " + std::to_string(i)},
                {"barcode", "478" + std::to_string(1000000000 + i)},
                {"unit", i % 10 == 0 ? "KG" : "DONA"},
                {"category", "Kategoriya " + std::to_string(i % 40)},
                {"supplier", "Yetkazuvchi " + std::to_string(i % 25)},
                {"sell_price", std::to_string(1000 + i % 90000) + ".00"},
                {"image_data", ""},
                {"quick_slot", nullptr},
                {"is_active", i % 50 != 0},
                {"updated_at", "2025-03-01T10:00:00.123456Z"}};
    }

    // One row per product, with odd products in store 2 and even ones in store 1. Amounts are
    // decimal text, so a reader has to convert them.
    static nlohmann::ordered_json stock(int i)
    {
        return {{"id", i},
                {"store", 1 + i % 2},
                {"product", i},
                {"qty", std::to_string(i % 300) + ".500"},
                {"avg_cost", std::to_string(800 + i % 9000) + ".00"},
                {"low_stock", "5.000"},
                {"updated_at", "2025-03-01T10:00:00.123456Z"}};
    }

    static nlohmann::ordered_json customer(int i)
    {
        // Every fifth customer has a reference and the others null, so both cases get exercised.
        // Each branch is wrapped in the JSON type because the conditional needs one common type.
        return {{"id", i},
                {"client_ref", i % 5 == 0 ? nlohmann::ordered_json("c0ffee00-0000-4000-8000-" + std::to_string(100000000000 + i))
                                          : nlohmann::ordered_json(nullptr)},
                {"name", "Mijoz " + std::to_string(i)},
                {"phone", "+99890" + std::to_string(1000000 + i)},
                {"debt", std::to_string(i % 1000) + "000.00"},
                {"balance", "0.00"},
                {"is_active", true},
                {"updated_at", "2025-03-01T10:00:00.123456Z"}};
    }

    // Pages of `count` objects made by `make`, under `key`, the other lists empty.
    template <class Make>
    static void addPages(std::vector<std::string> &pages, const char *key, int count, Make make)
    {
        // The last page takes what is left: a count of 1200 gives pages starting at 1, 501 and
        // 1001, with 500, 500 and 200 objects. Cursors are numbered by the shared list, so they
        // stay unique across the kinds.
        for (int first = 1; first <= count; first += pageSize) {
            nlohmann::ordered_json page{{"products", nlohmann::ordered_json::array()},
                                        {"stocks", nlohmann::ordered_json::array()},
                                        {"customers", nlohmann::ordered_json::array()},
                                        {"next_cursor", "cursor-" + std::to_string(pages.size())},
                                        {"has_more", true}};
            for (int i = first; i < first + pageSize && i <= count; ++i)
                page[key].push_back(make(i));
            pages.push_back(page.dump());
        }
    }

    // 100,000 products, 100,000 stocks, 20,000 customers.
    static const std::vector<std::string> &pullPages()
    {
        // Gives 200 + 200 + 40 = 440 pages, products first.
        static const std::vector<std::string> pages = [] {
            std::vector<std::string> p;
            addPages(p, "products", 100000, product);
            addPages(p, "stocks", 100000, stock);
            addPages(p, "customers", 20000, customer);
            return p;
        }();
        return pages;
    }

    // The sum of the three counts in pullPages, and the basis of the rows per second, so it must
    // change with them.
    static constexpr int pullRows = 220000;
};
