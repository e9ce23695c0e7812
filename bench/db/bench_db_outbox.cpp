/*
 * Measures how long queueing one sale takes when many are already waiting. A temporary database is
 * filled in one batch, then sales are inserted one by one, each awaited before the next, and the
 * median and 99th percentile of the single inserts are published.
 */
#include "../RunBenchmarks.h"
#include "core/db/AppDb.h"

#include "support/AwaitTask.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>

namespace {

// The queue grows while it is measured, from 10,000 rows to 12,000 after one pass of 2,000
// samples.
constexpr int existing = 10000;
constexpr int samples = 2000;

// Each call makes a new id, so no two rows share one. The payload is a consistent sale: 1 x 12500
// + 0.25 x 88000 = 34500, the amount paid.
OutboxCompanion saleOp()
{
    OutboxCompanion op;
    op.clientOpId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    op.type = QStringLiteral("sale.create");
    op.payload = QStringLiteral(
        R"({"store_id":1,"local_number":"LIN-1","sold_at":"2025-03-01T10:00:00.000Z","lines":[)"
        R"({"product_id":101,"qty":"1.0","unit_price":"12500.00","discount":"0.00"},)"
        R"({"product_id":202,"qty":"0.25","unit_price":"88000.00","discount":"0.00"}],)"
        R"("payments":[{"method":"NAQD","amount":"34500.00"}],"discount":"0.00","discount_note":""})");
    op.createdAt = QDateTime::currentMSecsSinceEpoch();
    return op;
}

// Inserting one operation into an outbox that already holds 10,000, each insert on disk before
// it completes; with `count` the two counters that queueOp refreshes afterwards.
void queueOp(benchmark::State &state)
{
    const bool count = state.range(0) != 0;
    QTemporaryDir dir;
    AppDb db(dir.filePath(QStringLiteral("zarivo.sqlite")));
    std::vector<SqlStatement> fill;
    for (int i = 0; i < existing; ++i)
        fill.push_back(DbTable<OutboxData>::insertStatement(saleOp()));
    awaitTask(db.batch(fill));

    std::vector<double> micros;
    for (auto _ : state) {
        micros.clear();
        for (int i = 0; i < samples; ++i) {
            // Built before the clock starts, so creating the id and the text is not counted.
            OutboxCompanion op = saleOp();
            const auto start = std::chrono::steady_clock::now();
            awaitTask(db.insertOutbox(std::move(op)));
            // Inside the sample on purpose: the difference between the two runs is the price of
            // the counters.
            if (count)
                benchmark::DoNotOptimize(awaitTask(db.outboxCounts()));
            micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        }
    }
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    // Index 1980 of 2,000 sorted samples, so 19 inserts were slower.
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
}

} // namespace

// One iteration already holds all 2,000 inserts, so the library's time is for the whole series,
// while the counters describe single inserts.
BENCHMARK(queueOp)->Arg(0)->Arg(1)->ArgName("with_counts")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    return runBenchmarks(argc, argv);
}
