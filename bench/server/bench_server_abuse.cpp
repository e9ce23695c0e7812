// Latency of ordinary requests while the reference server is under abuse over loopback: many slow or idle
// connections, or a flood of bogus sign-ins. Reported as p50 and p99 of the ordinary requests, in ms.

#include "../../tests/server/RawHttp.h"
#include "BenchServer.h"
#include "http/BodyJson.h"
#include "cli/Seeder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <chrono>
#include <filesystem>
#include <memory>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char *kPassword = "bench-pass-1";
using Clock = std::chrono::steady_clock;

// Many connections at once need more open files than the default allows.
int raisedFileLimit()
{
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    return setrlimit(RLIMIT_NOFILE, &files);
}

struct Running : BenchServer {
    Running()
        : BenchServer("abuse", kPassword,
                      [](zs::DataStore &db) {
                          (void)raisedFileLimit();
                          zs::Seeder(db).seedDemo(kPassword, std::nullopt);
                      })
    {
    }
};

Running &running()
{
    static Running r;
    return r;
}

// Times ordinary signed-in requests on one kept-alive connection and reports their percentiles.
void timeOrdinaryRequests(benchmark::State &state, Running &r)
{
    RawHttp c;
    std::vector<double> ms;
    for (auto _ : state) {
        if (!c.isOpen() && !c.open(r.port)) {
            state.SkipWithError("cannot connect");
            return;
        }
        const auto start = Clock::now();
        c.send(RawHttp::get("/api/v1/auth/me/", r.token));
        const auto a = c.read(30000);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (a.status != 200) {
            c.close();
            if (a.status != 0) {
                state.SkipWithError("an ordinary request failed");
                return;
            }
        }
    }
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) { return ms.empty() ? 0.0 : ms[std::min(ms.size() - 1, size_t(q * double(ms.size())))]; };
    state.counters["p50_ms"] = at(0.50);
    state.counters["p99_ms"] = at(0.99);
    state.counters["max_ms"] = ms.empty() ? 0.0 : ms.back();
}

void BM_OthersAmongSlowConnections(benchmark::State &state)
{
    Running &r = running();
    const int count = static_cast<int>(state.range(0));
    // From twenty addresses, below the per-address cap: a third drip header bytes, a third promise a body that
    // never comes, a third say nothing.
    std::vector<RawHttp> slow(static_cast<size_t>(count));
    int opened = 0;
    for (int i = 0; i < count; ++i) {
        RawHttp &c = slow[static_cast<size_t>(i)];
        if (!c.open(r.port, "127.0.0." + std::to_string(2 + i % 20)))
            continue;
        ++opened;
        if (i % 3 == 0)
            c.send("GET /api/v1/app/version/?platform=ios HTTP/1.1\r\nX-Slow: ");
        else if (i % 3 == 1)
            c.send("POST /api/v1/auth/login/ HTTP/1.1\r\nContent-Length: 1000000\r\n\r\n{");
    }
    std::atomic<bool> done{false};
    std::thread drip([&] {
        while (!done) {
            for (size_t i = 0; i < slow.size(); i += 3)
                if (slow[i].isOpen())
                    slow[i].send("a");
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
    timeOrdinaryRequests(state, r);
    done = true;
    drip.join();
    state.counters["slow_connections"] = opened;
}
BENCHMARK(BM_OthersAmongSlowConnections)->Arg(1000)->Iterations(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OthersDuringLoginFlood(benchmark::State &state)
{
    Running &r = running();
    const int flooders = static_cast<int>(state.range(0));
    std::atomic<bool> done{false};
    std::atomic<int64_t> refused{0};
    std::atomic<int64_t> checked{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < flooders; ++t) {
        threads.emplace_back([&, t] {
            // The attacker's own processor time is not the server's: on this one machine it runs at the lowest
            // priority, so that what is measured is the server's share.
            setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
            for (int n = 0; !done; ++n) {
                // A new name each time, so that no lockout cuts the hashing short.
                const std::string body =
                    zs::Json{{"username", "flood-" + std::to_string(t) + "-" + std::to_string(n)}, {"password", "bogus-pass"}}
                        .dump();
                const auto a = RawHttp::request(r.port, RawHttp::post("/api/v1/auth/login/", body),
                                                "127.0.1." + std::to_string(1 + t), 30000);
                (a.status == 429 ? refused : checked)++;
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    timeOrdinaryRequests(state, r);
    done = true;
    for (std::thread &t : threads)
        t.join();
    state.counters["logins_refused_429"] = static_cast<double>(refused);
    state.counters["logins_checked"] = static_cast<double>(checked);
}
BENCHMARK(BM_OthersDuringLoginFlood)->Arg(64)->Iterations(300)->Unit(benchmark::kMillisecond)->UseRealTime();

// The largest body the front accepts, in the shapes that cost the parser most per byte or per value while
// still passing the body checks, and the till's own push batch for comparison. Reports the parse time of one body, or
// refused=1 when the checks turn it away before parsing.
std::string bodyOfShape(int shape)
{
    const size_t size = 4 * 1024 * 1024 - 64;
    std::string s = "{\"ops\": [";
    bool first = true;
    const auto add = [&](const std::string &item) {
        s += first ? "" : ",";
        s += item;
        first = false;
    };
    std::string item;
    switch (shape) {
    case 0: // arrays of as many numbers as an array may hold (a one-digit number is over the memory bound)
        item = "[10";
        for (int i = 1; i < 9999; ++i)
            item += ",10";
        item += "]";
        break;
    case 1: { // objects of as many one-letter members as an object may hold
        item = "{";
        for (int i = 0; i < 63; ++i)
            item += std::string(i ? "," : "") + "\"" + std::to_string(i) + "\":0";
        item += "}";
        break;
    }
    case 2: // arrays of strings just long enough to leave the short-string buffer
        item = "[\"abcdefghijklmnop\"";
        for (int i = 1; i < 9999; ++i)
            item += ",\"abcdefghijklmnop\"";
        item += "]";
        break;
    default: // a sale as the till queues it
        item = R"({"op_id":"3f1c2a9e-5d7b-4c1a-9e2f-0a1b2c3d4e5f","type":"sale.create","created_at":"2026-12-15T10:00:00+05:00","payload":{"store_id":1,"shift_id":12,"customer_id":null,"local_number":"K1-000123","sold_at":"2026-12-15T10:00:00+05:00","discount":"0","total":"45000","lines":[{"product_id":101,"qty":"2","price":"12500","discount":"0","amount":"25000"},{"product_id":202,"qty":"1","price":"20000","discount":"0","amount":"20000"}],"payments":[{"method":"CASH","amount":"45000"}]}})";
        break;
    }
    // As many items as fit both the size and the count of values a body may hold.
    const std::function<size_t(const zs::Json &)> values = [&](const zs::Json &j) {
        size_t n = 1;
        for (const auto &v : j)
            n += j.is_structured() ? values(v) : 0;
        return n;
    };
    const size_t perItem = values(zs::Json::parse(item));
    size_t total = 2;
    while (s.size() + item.size() + 3 < size && total + perItem <= zs::BodyLimits::kMaxValues) {
        add(item);
        total += perItem;
    }
    s += "]}";
    return s;
}

void BM_ParseLargestBody(benchmark::State &state)
{
    const std::string body = bodyOfShape(static_cast<int>(state.range(0)));
    bool refused = false;
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(zs::parseBody(body));
        } catch (const zs::HttpError &) {
            refused = true;
        }
    }
    state.counters["body_MiB"] = static_cast<double>(body.size()) / (1024.0 * 1024.0);
    state.counters["refused"] = refused ? 1 : 0;
}
BENCHMARK(BM_ParseLargestBody)
    ->ArgName("shape")
    ->DenseRange(0, 3)
    ->Iterations(5)
    ->Repetitions(3)
    ->ReportAggregatesOnly()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
