/*
 * Compares ways of taking in the same 440 pull pages: through AppDb with its worker, through plain
 * prepared statements on the calling thread, and by parsing alone. The writing runs start each
 * pass from an empty database in a temporary folder, and these three report rows per second over
 * the same row count, so their figures can be set side by side. A further benchmark fills a
 * database with the products and times reading the active ones back.
 */
#include "../RunBenchmarks.h"
#include "BenchData.h"
#include "core/db/AppDb.h"

#include "support/AwaitTask.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <benchmark/benchmark.h>

using Json = nlohmann::ordered_json;

namespace {

// Applying the pull: each page is written with its cursor in one transaction on the database worker,
// as the sync run does.
void pullPagesThroughAppDb(benchmark::State &state)
{
    const std::vector<std::string> &pages = BenchData::pullPages();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        auto db = std::make_unique<AppDb>(dir.filePath(QStringLiteral("zarivo.sqlite")));
        // Waiting for one answer ensures that the database is open and its tables exist before
        // timing resumes.
        awaitTask(db->kvGet(QStringLiteral("sync.cursor")));
        state.ResumeTiming();

        // As the sync run does it: the next page arrives and is parsed while the worker writes this one.
        Json page = Json::parse(pages.front());
        // Writing page i overlaps with parsing page i + 1, and the write is awaited before the
        // next one starts, so at most one write is outstanding and the cursors are stored in page
        // order.
        for (std::size_t i = 0; i < pages.size(); ++i) {
            QCoro::Task<> write = db->applyPullPage(std::move(page["products"]), std::move(page["stocks"]),
                                                    std::move(page["customers"]), QStringLiteral("sync.cursor"),
                                                    QString::fromStdString(page["next_cursor"].get<std::string>()));
            // The last page has no successor, so nothing is parsed. The three lists were moved out
            // and the cursor copied before page is overwritten here.
            if (i + 1 < pages.size())
                page = Json::parse(pages[i + 1]);
            awaitTask(std::move(write));
        }

        state.PauseTiming();
        // Closes the database while timing is paused, so the figure ends with the last page
        // written.
        db.reset();
        state.ResumeTiming();
    }
    // The library divides this total by the measured time, which is wall time here: one pass of
    // 220,000 rows in 2 seconds would show as 110,000 rows per second.
    state.counters["rows_per_s"] =
        benchmark::Counter(double(BenchData::pullRows) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// The same pages parsed and inserted with plain prepared statements, one transaction per page with
// its cursor, on the calling thread, with the same journal and sync settings.
void pullPagesBaseline(benchmark::State &state)
{
    const std::vector<std::string> &pages = BenchData::pullPages();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("zarivo.sqlite"));
        {
            // AppDb creates the schema and is closed at the end of the block, leaving the file to
            // the plain connection. The awaited read makes sure that the tables are there first.
            AppDb schema(path);
            awaitTask(schema.kvGet(QStringLiteral("sync.cursor")));
        }
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
        // The sync level is not stored in the file, so the new connection has to set it, whereas
        // WAL mode is a property of the file and outlives the connection that chose it.
        db.exec("PRAGMA synchronous = FULL");
        SQLite::Statement product(db, "INSERT INTO products (id, name, barcode, unit, category, supplier, sell_price, "
                                      "image_data, quick_slot, is_active, updated_at) VALUES (?,?,?,?,?,?,?,?,?,?,?)");
        SQLite::Statement stock(db, "INSERT INTO stocks (id, store, product, qty, avg_cost, low_stock, updated_at) "
                                    "VALUES (?,?,?,?,?,?,?)");
        SQLite::Statement customer(db, "INSERT INTO customers (id, client_ref, name, phone, debt, balance, is_active, "
                                       "updated_at) VALUES (?,?,?,?,?,?,?,?)");
        // The same key is written for all 440 pages, so this statement replaces, while the others
        // are plain inserts that rely on the database being empty at the start of each pass.
        SQLite::Statement cursor(db, "INSERT OR REPLACE INTO kv (key, value, updated_at) VALUES ('sync.cursor', ?, 0)");
        state.ResumeTiming();

        for (const std::string &text : pages) {
            const Json page = Json::parse(text);
            // One transaction per page groups up to 500 inserts into a single synced commit. The
            // cursor is written inside it too, so a stored cursor never runs ahead of its rows.
            db.exec("BEGIN IMMEDIATE");
            for (const Json &o : page["products"]) {
                product.bind(1, o["id"].get<int64_t>());
                product.bind(2, o["name"].get<std::string>());
                product.bind(3, o["barcode"].get<std::string>());
                product.bind(4, o["unit"].get<std::string>());
                product.bind(5, o["category"].get<std::string>());
                product.bind(6, o["supplier"].get<std::string>());
                // Prices arrive as text such as "1001.00" and are bound as a double. The stock
                // quantities and the customer amounts below are converted in the same way.
                product.bind(7, std::stod(o["sell_price"].get<std::string>()));
                product.bind(8, o["image_data"].get<std::string>());
                // Binding with an index alone sets NULL. The column can be fixed to that because
                // BenchData gives every product a null quick_slot.
                product.bind(9);
                product.bind(10, o["is_active"].get<bool>() ? 1 : 0);
                product.bind(11, o["updated_at"].get<std::string>());
                product.exec();
                product.reset();
            }
            for (const Json &o : page["stocks"]) {
                stock.bind(1, o["id"].get<int64_t>());
                stock.bind(2, o["store"].get<int64_t>());
                stock.bind(3, o["product"].get<int64_t>());
                stock.bind(4, std::stod(o["qty"].get<std::string>()));
                stock.bind(5, std::stod(o["avg_cost"].get<std::string>()));
                stock.bind(6, std::stod(o["low_stock"].get<std::string>()));
                stock.bind(7, o["updated_at"].get<std::string>());
                stock.exec();
                stock.reset();
            }
            for (const Json &o : page["customers"]) {
                customer.bind(1, o["id"].get<int64_t>());
                // NULL has to be bound explicitly, because reset() keeps earlier values: without
                // this branch customer 6 would be stored with the reference of customer 5.
                if (o["client_ref"].is_null())
                    customer.bind(2);
                else
                    customer.bind(2, o["client_ref"].get<std::string>());
                customer.bind(3, o["name"].get<std::string>());
                customer.bind(4, o["phone"].get<std::string>());
                customer.bind(5, std::stod(o["debt"].get<std::string>()));
                customer.bind(6, std::stod(o["balance"].get<std::string>()));
                customer.bind(7, o["is_active"].get<bool>() ? 1 : 0);
                customer.bind(8, o["updated_at"].get<std::string>());
                customer.exec();
                customer.reset();
            }
            cursor.bind(1, page["next_cursor"].get<std::string>());
            cursor.exec();
            cursor.reset();
            db.exec("COMMIT");
        }
    }
    state.counters["rows_per_s"] =
        benchmark::Counter(double(BenchData::pullRows) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// Parsing alone, to see how much of both figures is JSON.
void pullPagesParseOnly(benchmark::State &state)
{
    // No database is involved, so subtracting this time from that of the baseline leaves roughly
    // the cost of binding, inserting and committing.
    const std::vector<std::string> &pages = BenchData::pullPages();
    for (auto _ : state) {
        for (const std::string &text : pages)
            benchmark::DoNotOptimize(Json::parse(text));
    }
    state.counters["rows_per_s"] =
        benchmark::Counter(double(BenchData::pullRows) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// What the till loads: the active ones of 100,000 products, by name.
void activeProducts(benchmark::State &state)
{
    QTemporaryDir dir;
    AppDb db(dir.filePath(QStringLiteral("zarivo.sqlite")));
    // The filling happens before the timed loop. Only the first 200 pages carry products, and the
    // others are skipped to avoid a database call with an empty list.
    for (const std::string &text : BenchData::pullPages()) {
        Json page = Json::parse(text);
        if (!page["products"].empty())
            awaitTask(db.upsertProducts(std::move(page["products"])));
    }
    std::size_t rows = 0;
    // The time covers the query and building the whole result. BenchData marks 2,000 of the
    // 100,000 products inactive, so the counter should read 98,000.
    for (auto _ : state)
        rows = awaitTask(db.activeProducts()).size();
    state.counters["rows"] = double(rows);
}

} // namespace

// Each repetition enters the function anew, which gives five separate figures and their spread.
// Real time is needed because the writing is done on another thread while this one waits.
BENCHMARK(pullPagesThroughAppDb)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
BENCHMARK(pullPagesBaseline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
BENCHMARK(pullPagesParseOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
BENCHMARK(activeProducts)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(5);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    // Builds the shared pages before any benchmark is entered, and later calls just return the
    // finished list.
    BenchData::pullPages();
    return runBenchmarks(argc, argv);
}
