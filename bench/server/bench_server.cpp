// Push and pull throughput of the reference server over loopback, on a file made by seed-bulk
// (100,000 products stocked in one store, 1,000 customers).

#include "BenchServer.h"
#include "Seeder.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>
#include <algorithm>
#include <chrono>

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

// CPU seconds of the whole process (server threads and client): on a busy machine the wall time
// follows the other programs, this follows the work.
double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

httplib::Headers headers()
{
    return {{"Authorization", "Token " + running().token}, {"Accept", "application/json"}};
}

// `count` sales of three lines each, numbered on from `next`.
std::string saleBatch(int count, const std::string &prefix, int64_t &next)
{
    zs::Json ops = zs::Json::array();
    for (int i = 0; i < count; ++i) {
        const int64_t n = ++next;
        const int64_t product = 1 + (n * 7919) % kProducts;
        ops.push_back({{"client_op_id", prefix + std::to_string(n)},
                       {"type", "sale.create"},
                       {"payload",
                        {{"store_id", 1},
                         {"local_number", prefix + "MAC-" + std::to_string(n)},
                         {"sold_at", "2024-05-01T10:00:00.000Z"},
                         {"lines", {{{"product_id", product}, {"qty", "1.0"}, {"unit_price", "1000.00"},
                                     {"discount", "0.00"}},
                                    {{"product_id", 1 + (product + 1) % kProducts}, {"qty", "2.0"},
                                     {"unit_price", "500.00"}, {"discount", "0.00"}},
                                    {{"product_id", 1 + (product + 2) % kProducts}, {"qty", "0.5"},
                                     {"unit_price", "2000.00"}, {"discount", "0.00"}}}},
                         {"payments", {{{"method", "NAQD"}, {"amount", "3000.00"}}}},
                         {"discount", "0.00"},
                         {"discount_note", ""}}}});
    }
    return zs::Json{{"ops", ops}}.dump();
}

void BM_PushSales(benchmark::State &state)
{
    Running &r = running();
    httplib::Client client("127.0.0.1", r.port);
    client.set_keep_alive(true);
    static int64_t next = 0;
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string body = saleBatch(100, "bench-", next);
        state.ResumeTiming();
        const double before = processCpuSeconds();
        const auto res = client.Post("/api/v1/sync/push/", headers(), body, "application/json");
        cpu += processCpuSeconds() - before;
        if (!res || res->status != 200) {
            state.SkipWithError("push failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * 100);
    state.counters["ops_per_s"] = benchmark::Counter(static_cast<double>(state.iterations() * 100),
                                                     benchmark::Counter::kIsRate);
    state.counters["ops_per_cpu_s"] = double(state.iterations() * 100) / cpu;
}
BENCHMARK(BM_PushSales)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole feed in pages of 500. With "parsed" 0 only the server's cost counts: rows are counted and
// the cursor found in the text. With 1 every page is parsed here too, as earlier runs measured it.
void BM_PullEverything(benchmark::State &state)
{
    Running &r = running();
    const bool parsed = state.range(0) != 0;
    httplib::Client client("127.0.0.1", r.port);
    client.set_keep_alive(true);
    int64_t rows = 0;
    int64_t pages = 0;
    const double cpuBefore = processCpuSeconds();
    for (auto _ : state) {
        std::string cursor;
        bool more = true;
        while (more) {
            const std::string path = "/api/v1/sync/pull/?limit=500" + (cursor.empty() ? "" : "&since=" + cursor);
            const auto res = client.Get(path, headers());
            if (!res || res->status != 200) {
                state.SkipWithError("pull failed");
                return;
            }
            ++pages;
            const std::string &body = res->body;
            if (parsed) {
                const zs::Json page = zs::Json::parse(body);
                rows += static_cast<int64_t>(page["products"].size() + page["stocks"].size() + page["customers"].size());
                cursor = page["next_cursor"].get<std::string>();
                more = page["has_more"].get<bool>();
                continue;
            }
            for (size_t at = body.find("{\"id\":"); at != std::string::npos; at = body.find("{\"id\":", at + 6))
                ++rows;
            const size_t c = body.find("\"next_cursor\":\"");
            if (c == std::string::npos) {
                state.SkipWithError("no cursor");
                return;
            }
            const size_t from = c + 15;
            cursor = body.substr(from, body.find('"', from) - from);
            more = body.find("\"has_more\":true") != std::string::npos;
        }
    }
    state.SetItemsProcessed(rows);
    state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
    state.counters["rows_per_cpu_s"] = double(rows) / (processCpuSeconds() - cpuBefore);
    state.counters["pages"] = static_cast<double>(pages) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PullEverything)->ArgName("parsed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// 20 tills at once, each pushing batches of 10 sales and pulling a page after each, for a bounded
// number of rounds: every operation must come back applied, and the push latency's p99 is reported.
// With two server processes (ZARIVO_BENCH_PROCESSES=2) the tills are spread over both.
void BM_TwentyTillsAtOnce(benchmark::State &state)
{
    Running &r = running();
    constexpr int kTills = 20;
    constexpr int kRounds = 10;
    int64_t ops = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto began = std::chrono::steady_clock::now();
        std::vector<std::vector<double>> latencies(kTills);
        std::vector<std::string> failures(kTills);
        std::vector<std::thread> tills;
        static int64_t round = 0;
        const int64_t run = ++round;
        for (int t = 0; t < kTills; ++t) {
            tills.emplace_back([&, t] {
                httplib::Client client("127.0.0.1", r.ports[size_t(t) % r.ports.size()]);
                client.set_keep_alive(true);
                client.set_read_timeout(60, 0);
                int64_t next = 0;
                const std::string prefix = "till" + std::to_string(run) + "-" + std::to_string(t) + "-";
                std::string cursor;
                for (int i = 0; i < kRounds && failures[size_t(t)].empty(); ++i) {
                    const std::string body = saleBatch(10, prefix, next);
                    const auto start = std::chrono::steady_clock::now();
                    const auto res = client.Post("/api/v1/sync/push/", headers(), body, "application/json");
                    latencies[size_t(t)].push_back(
                        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
                    if (!res || res->status != 200) {
                        failures[size_t(t)] = "push failed";
                        break;
                    }
                    for (const auto &result : zs::Json::parse(res->body)["results"])
                        if (result["status"] != "applied")
                            failures[size_t(t)] = "not applied: " + result.dump();
                    const auto page = client.Get("/api/v1/sync/pull/?limit=500" + (cursor.empty() ? "" : "&since=" + cursor),
                                                 headers());
                    if (!page || page->status != 200) {
                        failures[size_t(t)] = "pull failed";
                        break;
                    }
                    cursor = zs::Json::parse(page->body)["next_cursor"].get<std::string>();
                }
            });
        }
        for (std::thread &t : tills)
            t.join();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        ops += kTills * kRounds * 10;
        for (const std::string &f : failures)
            if (!f.empty()) {
                state.SkipWithError(f.c_str());
                return;
            }
        std::vector<double> all;
        for (const auto &l : latencies)
            all.insert(all.end(), l.begin(), l.end());
        std::sort(all.begin(), all.end());
        state.counters["push_p50_ms"] = all[all.size() / 2];
        state.counters["push_p99_ms"] = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    }
    state.counters["ops_per_s"] = static_cast<double>(ops) / seconds;
    state.counters["server_processes"] = static_cast<double>(r.ports.size());
}
BENCHMARK(BM_TwentyTillsAtOnce)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

} // namespace

BENCHMARK_MAIN();
