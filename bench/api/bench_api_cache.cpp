// The cost on the UI thread of keeping the read cache: encoding the whole cache and writing it
// to the preferences file, once per stored answer or once per burst of answers.
#include "../RunBenchmarks.h"
#include "core/api/ApiCache.h"
#include "host/plugins/JsonPreferencesStore.h"

#include <QCoreApplication>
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
    std::unique_ptr<JsonPreferencesStore> prefs;
    std::unique_ptr<ApiCache> cache;

    Fixture(int chars, std::chrono::milliseconds delay)
    {
        prefs = std::make_unique<JsonPreferencesStore>(dir.filePath(QStringLiteral("preferences.json")));
        cache = std::make_unique<ApiCache>(*prefs);
        cache->setPersistDelay(delay);
        for (int i = 0; i < ApiCache::maxEntries; ++i)
            cache->store(QStringLiteral("/reports/daily/?store=%1&date=%2").arg(i % 7).arg(i), reportAnswer(i, chars));
        cache->flush();
    }
};

void setCounters(benchmark::State &state, const Fixture &f)
{
    state.counters["cacheChars"] = double(f.prefs->value(QStringLiteral("api.cache")).toString().size());
}

// Encoding and writing the whole cache: what one persist costs.
void BM_PersistFullCache(benchmark::State &state)
{
    Fixture f(int(state.range(0)), 1h);
    const Json answer = reportAnswer(1, int(state.range(0)));
    int i = 0;
    for (auto _ : state) {
        f.cache->store(QStringLiteral("/reports/daily/?store=1&date=%1").arg(i++ % ApiCache::maxEntries), answer);
        f.cache->flush();
    }
    setCounters(state, f);
}
BENCHMARK(BM_PersistFullCache)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// One stored answer, written at once (the unbatched form).
void BM_StoreAnswer_WriteEach(benchmark::State &state)
{
    Fixture f(int(state.range(0)), 0ms);
    const Json answer = reportAnswer(1, int(state.range(0)));
    int i = 0;
    for (auto _ : state)
        f.cache->store(QStringLiteral("/reports/daily/?store=2&date=%1").arg(i++ % ApiCache::maxEntries), answer);
    setCounters(state, f);
}
BENCHMARK(BM_StoreAnswer_WriteEach)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// One stored answer with the write deferred to the end of the burst.
void BM_StoreAnswer_Coalesced(benchmark::State &state)
{
    Fixture f(int(state.range(0)), ApiCache::defaultPersistDelay);
    const Json answer = reportAnswer(1, int(state.range(0)));
    int i = 0;
    for (auto _ : state)
        f.cache->store(QStringLiteral("/reports/daily/?store=2&date=%1").arg(i++ % ApiCache::maxEntries), answer);
    setCounters(state, f);
}
BENCHMARK(BM_StoreAnswer_Coalesced)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// A paged read of 20 pages (`all`): every page written, or one write after the burst.
void BM_Burst20(benchmark::State &state)
{
    const bool coalesced = state.range(1) != 0;
    Fixture f(int(state.range(0)), coalesced ? ApiCache::defaultPersistDelay : 0ms);
    const Json answer = reportAnswer(1, int(state.range(0)));
    for (auto _ : state) {
        for (int page = 1; page <= 20; ++page)
            f.cache->store(QStringLiteral("/receipts/?store=1&page=%1").arg(page), answer);
        f.cache->flush(); // what the timer does once the burst is over
    }
    setCounters(state, f);
}
BENCHMARK(BM_Burst20)->ArgsProduct({{1000, 10000}, {0, 1}})->ArgNames({"chars", "coalesced"})->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv); // the persist timer needs a thread with an event dispatcher
    return runBenchmarks(argc, argv);
}
