#include "../RunBenchmarks.h"
#include "SyncClient.h"
#include "core/cart/Catalogue.h"
#include "support/ReferenceServer.h"

#include <QCoreApplication>
#include <SQLiteCpp/Database.h>
#include <benchmark/benchmark.h>

#include <cstdlib>

// The till's sync service against the reference server over loopback, serving a `seed-bulk` company:
// the first catalogue of an empty device, and the follow-the-server step after a customer is edited on
// the server, beside the whole re-download that step used to be.
// ZARIVO_BENCH_PRODUCTS sets the catalogue's size (100,000 by default).

namespace {

ReferenceServer *server = nullptr;
struct Shop;
// Made by the first follow benchmark, gone before the application object.
std::unique_ptr<Shop> shop;
int products = 100000;
constexpr int customers = 2000;

// Rows of the three pulled tables in a device's file.
qint64 localRows(const SyncClient &c)
{
    SQLite::Database db(c.dbDir.filePath(QStringLiteral("zarivo.sqlite")).toStdString(), SQLite::OPEN_READONLY);
    return db.execAndGet("SELECT (SELECT COUNT(*) FROM products) + (SELECT COUNT(*) FROM stocks) "
                         "+ (SELECT COUNT(*) FROM customers)")
        .getInt64();
}

// Sign-in to the whole feed local: products, the store's stocks and the customers. With "till" 1 the
// till's catalogue follows the pull as the program wires it (reloads spaced out while pages arrive),
// and the time runs until it holds every product.
void firstCatalogue(benchmark::State &state)
{
    const bool till = state.range(0) != 0;
    qint64 rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto c = std::make_unique<SyncClient>(server->base);
        c->signIn(QStringLiteral("kassir"), ReferenceServer::password);
        std::unique_ptr<Catalogue> catalogue;
        if (till) {
            catalogue = std::make_unique<Catalogue>(*c->auth, *c->db);
            QObject::connect(c->sync.get(), &SyncService::changed, catalogue.get(), &Catalogue::requestLoad);
        }
        state.ResumeTiming();
        c->run();
        // The read at the end (one that is running is joined, and reads once more after it).
        if (catalogue)
            awaitTask(catalogue->load());
        state.PauseTiming();
        if (!c->sync->lastErrorText().isEmpty()) {
            state.SkipWithError(c->sync->lastErrorText().toStdString().c_str());
            return;
        }
        rows = localRows(*c);
        if (rows < products + customers) {
            state.SkipWithError("the catalogue did not arrive whole");
            return;
        }
        catalogue.reset();
        c.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(rows);
    state.counters["rows_per_s"] = benchmark::Counter(double(rows) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// A device holding the whole catalogue, and the owner's client that edits on the server.
struct Shop {
    std::unique_ptr<SyncClient> till;
    std::unique_ptr<SyncClient> office;
    qint64 customer = 0;
    int edits = 0;

    Shop()
    {
        till = std::make_unique<SyncClient>(server->base);
        till->signIn(QStringLiteral("kassir"), ReferenceServer::password);
        till->run();
        office = std::make_unique<SyncClient>(server->base);
        office->signIn(QStringLiteral("owner"), ReferenceServer::password);
        const auto any = awaitTask(
            till->db->customers().select(Query::matching(R"("id" IS NOT NULL)").orderedBy(R"("local_id")", 1)));
        customer = !any.empty() && any.front().id ? *any.front().id : 0;
    }

    // Renames the customer on the server; gives the new name.
    QString edit()
    {
        const QString name = QStringLiteral("Tahrir %1").arg(++edits);
        awaitTask(office->api->patch(QStringLiteral("/customers/%1/").arg(customer), Json{{"name", name.toStdString()}}));
        return name;
    }

    [[nodiscard]] bool localNameIs(const QString &name) const
    {
        const auto row = awaitTask(till->db->customers().selectOne(Query::matching(R"("id" = ?)", {customer})));
        return row && row->name == name;
    }
};

// The edit is made (untimed), then the till's follow step brings it.
void followStep(benchmark::State &state, bool redownload)
{
    if (!shop)
        shop = std::make_unique<Shop>();
    if (!shop->customer) {
        state.SkipWithError("no customer to edit");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        const QString name = shop->edit();
        state.ResumeTiming();
        awaitTask(redownload ? shop->till->sync->resyncAll() : shop->till->sync->fullPull());
        state.PauseTiming();
        if (!shop->localNameIs(name)) {
            state.SkipWithError("the edit did not arrive");
            return;
        }
        state.ResumeTiming();
    }
}

void followCustomerEdit(benchmark::State &state)
{
    followStep(state, false);
}

// The same edit followed by the whole re-download: what the follow step cost before it pulled from the cursor.
void followByRedownload(benchmark::State &state)
{
    followStep(state, true);
}

} // namespace

BENCHMARK(firstCatalogue)->ArgName("till")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(followCustomerEdit)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(followByRedownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (const char *n = std::getenv("ZARIVO_BENCH_PRODUCTS"); n && std::atoi(n) > 0)
        products = std::atoi(n);
    ReferenceServer served;
    served.seedArgs = {QStringLiteral("seed-bulk"), QStringLiteral("--products"), QString::number(products),
                       QStringLiteral("--customers"), QString::number(customers)};
    if (!served.start()) {
        std::fprintf(stderr, "the reference server did not start: %s\n", qPrintable(served.error));
        return 1;
    }
    server = &served;
    const int code = runBenchmarks(argc, argv);
    shop.reset();
    server = nullptr;
    return code;
}
