// The owner's reports at a year of sales: 200,000 receipts of one store over the last 365 days (seed-bulk with
// --receipts), 2,000 products. The target is 300 ms for a period of 365 days and for a year's payments.

#include "BenchServer.h"
#include "cli/Seeder.h"
#include "domain/TimeZone.h"
#include "domain/Values.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <ctime>
#include <string>

namespace {

constexpr int kReceipts = 200000;
constexpr const char *kPassword = "bench-pass-1";

struct Year : BenchServer {
    Year()
        : BenchServer("reports", kPassword,
                      [](zs::DataStore &db) { zs::Seeder(db).seedBulk(kPassword, 2000, 500, kReceipts, 365); })
    {
    }
};

Year &year()
{
    static Year y;
    return y;
}

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

std::string today(int daysBack = 0)
{
    const auto zone = zs::TimeZone::orDefault(zs::TimeZone::defaultName);
    return zone->day(zs::nowMs() - int64_t(daysBack) * 86400000LL);
}

// Wall time per answer; "cpu_ms" is the CPU time of the whole process (server and client) per answer, which a
// busy machine does not stretch.
void report(benchmark::State &state, const std::string &path)
{
    Year &y = year();
    httplib::Client client("127.0.0.1", y.port);
    client.set_read_timeout(120, 0);
    const httplib::Headers headers = {{"Authorization", "Token " + y.token}};
    double cpu = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        const double before = processCpuSeconds();
        const auto res = client.Get("/api/v1/reports/" + path, headers);
        cpu += processCpuSeconds() - before;
        if (!res || res->status != 200) {
            state.SkipWithError("the report failed");
            return;
        }
        bytes = res->body.size();
    }
    state.counters["cpu_ms"] = cpu * 1000.0 / double(state.iterations());
    state.counters["bytes"] = double(bytes);
}

void BM_PeriodOf365Days(benchmark::State &state)
{
    report(state, "period/?store=1&from=" + today(364) + "&to=" + today());
}
BENCHMARK(BM_PeriodOf365Days)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_PaymentsOfTheYear(benchmark::State &state)
{
    report(state, "payments/?store=1&period=year&date=" + today());
}
BENCHMARK(BM_PaymentsOfTheYear)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_PaymentsOfTheMonth(benchmark::State &state)
{
    report(state, "payments/?store=1&period=month&date=" + today());
}
BENCHMARK(BM_PaymentsOfTheMonth)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_StatsOf12Months(benchmark::State &state)
{
    report(state, "stats/?store=1&months=12");
}
BENCHMARK(BM_StatsOf12Months)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_PeriodOf365DaysAsPdf(benchmark::State &state)
{
    report(state, "period/?store=1&from=" + today(364) + "&to=" + today() + "&export=pdf");
}
BENCHMARK(BM_PeriodOf365DaysAsPdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

BENCHMARK_MAIN();
