// The cost of keeping the read cache: on the UI thread (storing an answer and handing the cache to
// the writer) and in all (until the file is written), against the baseline of writing the whole
// cache into the preferences file on the UI thread, as earlier versions did.
#include "../RunBenchmarks.h"
#include "core/api/ApiCache.h"
#include "host/plugins/JsonPreferencesStore.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

using Json = ApiCache::Json;
using namespace std::chrono_literals;

namespace {

// A daily report answer of roughly `chars` characters of JSON, like "/reports/daily/" gives.
Json reportAnswer(int seed, int chars)
{
    Json answer = {{"date", "2024-05-01"},
                   {"store", seed % 7 + 1},
                   {"receipts", 140 + seed},
                   {"revenue", "18450000.00"},
                   {"profit", "3120500.50"},
                   {"payments", Json::array({{{"method", "NAQD"}, {"amount", "9200000.00"}},
                                             {{"method", "KARTA"}, {"amount", "7250000.00"}},
                                             {{"method", "QARZ"}, {"amount", "2000000.00"}}})},
                   {"top_products", Json::array()}};
    for (int i = 0; int(answer.dump().size()) < chars; ++i)
        answer["top_products"].push_back({{"id", 1000 + i},
                                          {"name", "Non \"Samarqand\" 0,5 kg #" + std::to_string(i)},
                                          {"qty", "124.500"},
                                          {"sum", "1494000.00"}});
    return answer;
}

struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<ApiCache> cache;

    Fixture(int chars, std::chrono::milliseconds delay)
    {
        cache = std::make_unique<ApiCache>(dir.filePath(QStringLiteral("api-cache.json")));
        cache->setPersistDelay(delay);
        for (int i = 0; i < ApiCache::maxEntries; ++i)
            cache->store(QStringLiteral("/reports/daily/?store=%1&date=%2").arg(i % 7).arg(i), reportAnswer(i, chars));
        cache->flush();
        cache->waitForWrites();
    }
};

void setCounters(benchmark::State &state, const Fixture &f)
{
    state.counters["fileBytes"] = double(QFileInfo(f.cache->filePath()).size());
}

// The UI thread's part of one persist: storing an answer and handing the cache to the writer.
void BM_StoreAndHandOver(benchmark::State &state)
{
    Fixture f(int(state.range(0)), 1h);
    const Json answer = reportAnswer(1, int(state.range(0)));
    int i = 0;
    for (auto _ : state) {
        f.cache->store(QStringLiteral("/reports/daily/?store=1&date=%1").arg(i++ % ApiCache::maxEntries), answer);
        f.cache->flush();
        state.PauseTiming();
        f.cache->waitForWrites(); // one write at a time, as in use
        state.ResumeTiming();
    }
    setCounters(state, f);
}
BENCHMARK(BM_StoreAndHandOver)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The whole of one persist, until the file is replaced on disk.
void BM_StoreAndWrite(benchmark::State &state)
{
    Fixture f(int(state.range(0)), 1h);
    const Json answer = reportAnswer(1, int(state.range(0)));
    int i = 0;
    for (auto _ : state) {
        f.cache->store(QStringLiteral("/reports/daily/?store=1&date=%1").arg(i++ % ApiCache::maxEntries), answer);
        f.cache->flush();
        f.cache->waitForWrites();
    }
    setCounters(state, f);
}
BENCHMARK(BM_StoreAndWrite)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Baseline: the same cache encoded whole and written into the preferences file on the UI thread.
void BM_Baseline_WholeCacheInPreferences(benchmark::State &state)
{
    QTemporaryDir dir;
    JsonPreferencesStore prefs(dir.filePath(QStringLiteral("preferences.json")));
    Json entries = Json::object();
    for (int i = 0; i < ApiCache::maxEntries; ++i)
        entries["/reports/daily/?store=" + std::to_string(i % 7) + "&date=" + std::to_string(i)] =
            Json{{"t", 1700000000000LL + i}, {"d", reportAnswer(i, int(state.range(0)))}};
    const Json answer = reportAnswer(1, int(state.range(0)));
    int i = 0;
    for (auto _ : state) {
        entries["/reports/daily/?store=1&date=" + std::to_string(i++ % ApiCache::maxEntries)] =
            Json{{"t", 1700000000000LL + i}, {"d", answer}};
        prefs.setValue(QStringLiteral("api.cache"),
                       QString::fromStdString(entries.dump(-1, ' ', false, Json::error_handler_t::replace)));
    }
}
BENCHMARK(BM_Baseline_WholeCacheInPreferences)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// A paged read of 20 pages (`all`), then the one write after the burst, until it is on disk.
void BM_Burst20(benchmark::State &state)
{
    Fixture f(int(state.range(0)), ApiCache::defaultPersistDelay);
    const Json answer = reportAnswer(1, int(state.range(0)));
    for (auto _ : state) {
        for (int page = 1; page <= 20; ++page)
            f.cache->store(QStringLiteral("/receipts/?store=1&page=%1").arg(page), answer);
        f.cache->flush(); // what the timer does once the burst is over
        f.cache->waitForWrites();
    }
    setCounters(state, f);
}
BENCHMARK(BM_Burst20)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv); // the persist timer needs a thread with an event dispatcher
    return runBenchmarks(argc, argv);
}
