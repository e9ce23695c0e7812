// Push and pull throughput of the reference server over loopback, on a file made by seed-bulk
// (100,000 products stocked in one store, 1,000 customers).

#include "BenchServer.h"
#include "cli/Seeder.h"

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

// Where a till sells: its company's store and products, and the server process it talks to.
struct Till {
    int port = 0;
    std::string token;
    int64_t store = 1;
    // The company's product ids: 1 to kProducts for the seeded one.
    const std::vector<int64_t> *products = nullptr;
};

// `count` sales of three lines each, numbered on from `next`, at the store of the seeded company or
// of `till`.
std::string saleBatch(int count, const std::string &prefix, int64_t &next, const Till *till = nullptr)
{
    const auto product = [till](int64_t k) {
        if (!till || !till->products)
            return 1 + k % kProducts;
        return (*till->products)[static_cast<size_t>(k) % till->products->size()];
    };
    zs::Json ops = zs::Json::array();
    for (int i = 0; i < count; ++i) {
        const int64_t n = ++next;
        const int64_t k = (n * 7919) % kProducts;
        ops.push_back({{"client_op_id", prefix + std::to_string(n)},
                       {"type", "sale.create"},
                       {"payload",
                        {{"store_id", till ? till->store : 1},
                         {"local_number", prefix + "MAC-" + std::to_string(n)},
                         {"sold_at", "2024-05-01T10:00:00.000Z"},
                         {"lines", {{{"product_id", product(k)}, {"qty", "1.0"}, {"unit_price", "1000.00"},
                                     {"discount", "0.00"}},
                                    {{"product_id", product(k + 1)}, {"qty", "2.0"},
                                     {"unit_price", "500.00"}, {"discount", "0.00"}},
                                    {{"product_id", product(k + 2)}, {"qty", "0.5"},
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
    // As the till's own HTTP stack does: otherwise a request's body waits on the server's delayed ACK.
    client.set_tcp_nodelay(true);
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
    client.set_tcp_nodelay(true);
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

// A second company beside the seeded one, as on a central server: its own store, owner and 10,000 of the
// products, with stock. Gives the till that sells there.
Till secondCompany()
{
    static Till till;
    static std::vector<int64_t> products;
    if (till.port)
        return till;
    Running &r = running();
    const std::string now = "2024-05-01T09:00:00.000Z";
    int64_t store = 0;
    r.db->write([&](zs::Conn &c) {
        c.exec("INSERT INTO companies(name, type, created_at) VALUES ('Ikkinchi tarmoq', 'STORE_NETWORK', ?)", now);
        const int64_t company = c.lastId();
        c.exec("INSERT INTO stores(company_id, name, created_at) VALUES (?, 'Markaz', ?)", company, now);
        store = c.lastId();
        c.exec("INSERT INTO users(company_id, username, password_hash, role, created_at) VALUES (?, 'owner2', ?, 'OWNER', ?)",
               company, zs::hashSecret(kPassword), now);
        c.exec("INSERT INTO products(company_id, name, barcode, unit, category, supplier, sell_price, updated_at, seq) "
               "SELECT ?, name, barcode, unit, category, supplier, sell_price, updated_at, seq FROM products "
               "WHERE company_id = 1 AND id <= 10000",
               company);
        c.exec("INSERT INTO stocks(company_id, store_id, product_id, qty, avg_cost, updated_at, seq) "
               "SELECT company_id, ?, id, 100000, 500, updated_at, seq + 10000 FROM products WHERE company_id = ?",
               store, company);
        c.exec("UPDATE companies SET change_seq = 20000 WHERE id = ?", company);
        auto &p = c.query("SELECT id FROM products WHERE company_id = ? ORDER BY id", company);
        while (p.executeStep())
            products.push_back(p.getColumn(0).getInt64());
        p.reset();
    });
    till.port = r.port;
    till.token = r.signIn("owner2", kPassword);
    till.store = store;
    till.products = &products;
    return till;
}

// Tills at once, each pushing batches of 10 sales and pulling a page after each, for a bounded number of
// rounds: every operation must come back applied; reports the push latency's p50 and p99 and the throughput.
void runTills(benchmark::State &state, const std::vector<Till> &spec)
{
    constexpr int kRounds = 10;
    const size_t kTills = spec.size();
    int64_t ops = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto began = std::chrono::steady_clock::now();
        std::vector<std::vector<double>> latencies(kTills);
        std::vector<std::string> failures(kTills);
        std::vector<std::thread> tills;
        static int64_t round = 0;
        const int64_t run = ++round;
        for (size_t t = 0; t < kTills; ++t) {
            tills.emplace_back([&, t] {
                const Till &till = spec[t];
                httplib::Client client("127.0.0.1", till.port);
                client.set_keep_alive(true);
                client.set_tcp_nodelay(true);
                client.set_read_timeout(60, 0);
                const httplib::Headers auth{{"Authorization", "Token " + till.token}, {"Accept", "application/json"}};
                int64_t next = 0;
                const std::string prefix = "till" + std::to_string(run) + "-" + std::to_string(t) + "-";
                std::string cursor;
                for (int i = 0; i < kRounds && failures[t].empty(); ++i) {
                    const std::string body = saleBatch(10, prefix, next, &till);
                    const auto start = std::chrono::steady_clock::now();
                    const auto res = client.Post("/api/v1/sync/push/", auth, body, "application/json");
                    latencies[t].push_back(
                        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
                    if (!res || res->status != 200) {
                        failures[t] = "push failed";
                        break;
                    }
                    for (const auto &result : zs::Json::parse(res->body)["results"])
                        if (result["status"] != "applied")
                            failures[t] = "not applied: " + result.dump();
                    const auto page = client.Get("/api/v1/sync/pull/?limit=500" + (cursor.empty() ? "" : "&since=" + cursor),
                                                 auth);
                    if (!page || page->status != 200) {
                        failures[t] = "pull failed";
                        break;
                    }
                    cursor = zs::Json::parse(page->body)["next_cursor"].get<std::string>();
                }
            });
        }
        for (std::thread &t : tills)
            t.join();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        ops += static_cast<int64_t>(kTills) * kRounds * 10;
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
}

// 20 tills of the seeded company at once. With two server processes (ZARIVO_BENCH_PROCESSES=2) the tills
// are spread over both.
void BM_TwentyTillsAtOnce(benchmark::State &state)
{
    Running &r = running();
    std::vector<Till> spec(20);
    for (size_t t = 0; t < spec.size(); ++t) {
        spec[t].port = r.ports[t % r.ports.size()];
        spec[t].token = r.token;
    }
    runTills(state, spec);
    state.counters["server_processes"] = static_cast<double>(r.ports.size());
}
BENCHMARK(BM_TwentyTillsAtOnce)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

// The same 20 tills, half of them in a second company: on PostgreSQL the two companies write side by side,
// on SQLite one writer still takes every write, so the figure matches the one above.
void BM_TwoCompaniesAtOnce(benchmark::State &state)
{
    Running &r = running();
    const Till second = secondCompany();
    std::vector<Till> spec(20);
    for (size_t t = 0; t < spec.size(); ++t) {
        if (t % 2) {
            spec[t] = second;
        } else {
            spec[t].token = r.token;
        }
        spec[t].port = r.ports[(t / 2) % r.ports.size()];
    }
    runTills(state, spec);
    state.counters["server_processes"] = static_cast<double>(r.ports.size());
}
BENCHMARK(BM_TwoCompaniesAtOnce)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

} // namespace

BENCHMARK_MAIN();
