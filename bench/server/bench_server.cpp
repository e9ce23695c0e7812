// Push and pull throughput of the reference server over loopback, on a file made by seed-bulk
// (100,000 products stocked in one store, 1,000 customers).

#include "BenchServer.h"
#include "Seeder.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

namespace {

constexpr int kProducts = 100000;
constexpr int kCustomers = 1000;
constexpr const char *kPassword = "bench-pass-1";

struct Running : BenchServer {
    Running()
        : BenchServer("bench", kPassword,
                      [](zs::DataStore &db) { zs::Seeder(db).seedBulk(kPassword, kProducts, kCustomers); })
    {
    }
};

Running &running()
{
    static Running r;
    return r;
}

httplib::Headers headers()
{
    return {{"Authorization", "Token " + running().token}, {"Accept", "application/json"}};
}

void BM_PushSales(benchmark::State &state)
{
    Running &r = running();
    httplib::Client client("127.0.0.1", r.port);
    client.set_keep_alive(true);
    static int64_t next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        zs::Json ops = zs::Json::array();
        for (int i = 0; i < 100; ++i) {
            const int64_t n = ++next;
            const int64_t product = 1 + (n * 7919) % kProducts;
            ops.push_back({{"client_op_id", "bench-" + std::to_string(n)},
                           {"type", "sale.create"},
                           {"payload",
                            {{"store_id", 1},
                             {"local_number", "MAC-" + std::to_string(n)},
                             {"sold_at", "2024-05-01T10:00:00.000Z"},
                             {"lines", {{{"product_id", product}, {"qty", "1.0"}, {"unit_price", "1000.00"},
                                         {"discount", "0.00"}}}},
                             {"payments", {{{"method", "NAQD"}, {"amount", "1000.00"}}}},
                             {"discount", "0.00"},
                             {"discount_note", ""}}}});
        }
        const std::string body = zs::Json{{"ops", ops}}.dump();
        state.ResumeTiming();
        const auto res = client.Post("/api/v1/sync/push/", headers(), body, "application/json");
        if (!res || res->status != 200) {
            state.SkipWithError("push failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * 100);
    state.counters["ops_per_s"] = benchmark::Counter(static_cast<double>(state.iterations() * 100),
                                                     benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PushSales)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PullEverything(benchmark::State &state)
{
    Running &r = running();
    httplib::Client client("127.0.0.1", r.port);
    client.set_keep_alive(true);
    int64_t rows = 0;
    int64_t pages = 0;
    for (auto _ : state) {
        std::string cursor;
        for (;;) {
            const std::string path = "/api/v1/sync/pull/?limit=500" + (cursor.empty() ? "" : "&since=" + cursor);
            const auto res = client.Get(path, headers());
            if (!res || res->status != 200) {
                state.SkipWithError("pull failed");
                return;
            }
            const zs::Json page = zs::Json::parse(res->body);
            rows += static_cast<int64_t>(page["products"].size() + page["stocks"].size() + page["customers"].size());
            ++pages;
            cursor = page["next_cursor"].get<std::string>();
            if (!page["has_more"].get<bool>())
                break;
        }
    }
    state.SetItemsProcessed(rows);
    state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
    state.counters["pages"] = static_cast<double>(pages) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PullEverything)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

BENCHMARK_MAIN();
