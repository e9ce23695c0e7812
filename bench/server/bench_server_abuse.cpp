// Latency of ordinary requests while the reference server is under abuse over loopback: many slow or idle
// connections, or a flood of bogus sign-ins. Reported as p50 and p99 of the ordinary requests, in ms.

#include "../../tests/server/RawHttp.h"
#include "BenchServer.h"
#include "Seeder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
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

} // namespace

BENCHMARK_MAIN();
