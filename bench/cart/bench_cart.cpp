/*
 * Measures a till's work on a catalogue of 100,000 products: searching, scanning, loading, holding
 * it in memory and finishing sales. Except for the bare commit baseline, the benchmarks run on one
 * shop built on first use, so database rows, cache entries and cart contents left by one are there
 * for the next, in the order of registration. Most time the interesting call with their own steady
 * clock, collect a sample per pass, sort the samples and publish a median, because the library's
 * own figure is a mean that also covers the work around that call.
 */
#include "../RunBenchmarks.h"
#include "CartFixture.h"

#include "core/api/ApiCache.h"
#include "core/db/DbTable.h"
#include "core/db/OutboxData.h"
#include "core/utils/Fmt.h"
#include "support/UiStallMeter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <malloc.h>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>

namespace {

// Product ids run from 1 to this number, and the index arithmetic below wraps on it, so barcodes
// and stock rows stay in step with the products when it changes.
constexpr int productCount = 100000;

// Shop-like names: a kind, a maker and a size, so that queries match a realistic share.
Json makeProduct(int i)
{
    // The kind changes with each id and the maker every 20 ids, so the pairs repeat after 200
    // products. Product 123 takes kind 3 and maker 6 and becomes "Guruch Fargona 123 ml #123",
    // with the unit "DONA".
    static const char *kinds[] = {"Non", "Sut", "Choy", "Guruch", "Shakar", "Yog'", "Olma", "Banan", "Kolbasa", "Pishloq",
                                  "Makaron", "Tuxum", "Sovun", "Shampun", "Qahva", "Sharbat", "Suv", "Pechenye", "Konfet",
                                  "Un"};
    static const char *makers[] = {"Nestle", "Lactel", "Baraka", "Samarqand", "Zarafshon", "Toshkent", "Fargona", "Orzu",
                                   "Bahor", "Oltin"};
    const std::string name = std::string(kinds[i % 20]) + ' ' + makers[(i / 20) % 10] + ' ' + std::to_string(i % 997) +
                             (i % 3 ? " g" : " ml") + " #" + std::to_string(i);
    // The barcode is "478" followed by 1000000000 + i, which scan rebuilds from a number and the
    // third query spells out for product 123: 4781000000123. Prices run from 1000 to 90999.
    return CartFixture::product(i, name, "478" + std::to_string(1000000000 + i), 1000 + i % 90000, i % 10 ? "DONA" : "KG");
}

double megabytes(size_t bytes)
{
    return double(bytes) / (1024 * 1024);
}

// Declared ahead of its body because the constructor of Shop measures the heap.
size_t heapInUse();

// The filled database and loaded cart that the benchmarks share. Building it is slow, so it is
// done once, through shop().
struct Shop {
    CartFixture f;
    // Heap the loaded catalogue holds: products, stocks and search index.
    double catalogueMb = 0;

    Shop()
    {
        {
            // The inner block frees both JSON arrays before the heap is first read. If they were
            // still alive then and freed during the measurement, the catalogue would seem smaller
            // than it is.
            Json products = Json::array();
            Json stocks = Json::array();
            for (int i = 1; i <= productCount; ++i) {
                products.push_back(makeProduct(i));
                stocks.push_back(CartFixture::stock(i, 1000000, 500));
            }
            // Both lists must be in the database before the cart loads, since load() is what the
            // heap figure is taken around.
            awaitTask(f.db->upsertProducts(products));
            awaitTask(f.db->upsertStocks(stocks));
        }
        const size_t before = heapInUse();
        awaitTask(f.cart->load());
        catalogueMb = megabytes(heapInUse() - before);
    }

};

// Bytes in use according to glibc: blocks handed out from the arenas plus those mapped directly.
// Large arrays are usually mapped, so without the second term a big vector could be missing from
// the figures.
size_t heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

Shop &shop()
{
    // Built on the first call rather than at program start, so that main has already created the
    // application object and switched the paths to test mode.
    static Shop s;
    return s;
}

// A letter, a word's start and one product's whole barcode.
const char *queries[] = {"s", "gur", "4781000000123"};

// One keystroke: the new search text and the grid's list.
void visibleProducts(benchmark::State &state)
{
    CartProvider &cart = *shop().f.cart;
    const QString q = QString::fromLatin1(queries[state.range(0)]);
    std::vector<double> micros;
    for (auto _ : state) {
        // The clock covers setting the text and asking for the list, so the figure holds whether
        // the search runs in the first call or in the second.
        const auto start = std::chrono::steady_clock::now();
        cart.setQuery(q);
        benchmark::DoNotOptimize(cart.visibleIndices());
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        // Puts the empty text back after the sample is taken, so that each pass measures a change
        // from no query to q and not the same text set twice.
        cart.setQuery(QString());
    }
    std::sort(micros.begin(), micros.end());
    // With 200 passes this is the sample at index 100, the upper of the two middle ones.
    state.counters["median_us"] = micros[micros.size() / 2];
    state.SetLabel(queries[state.range(0)]);
}

// Baseline: the same search done plainly over names lower-cased once at load, stopping at the same
// 200 results, as a simple till would.
void plainScan(benchmark::State &state)
{
    // The copy and the lower-cased names are static, so the three query runs share them and their
    // cost stays outside the samples. Both vectors keep the same order, as the loop reads one
    // index from both.
    static const std::vector<Product> products = shop().f.cart->products().toVector();
    static const std::vector<QString> lowered = [&] {
        std::vector<QString> names;
        names.reserve(products.size());
        for (const Product &p : products)
            names.push_back(p.name.toLower());
        return names;
    }();
    const QString q = QString::fromLatin1(queries[state.range(0)]);
    std::vector<double> micros;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<int> hits;
        // A frequent query stops early at maxVisible hits, while the full barcode matches a single
        // product and so walks all 100,000 names. The queries are already in lower case, which the
        // case-sensitive contains() relies on.
        for (size_t i = 0; i < products.size() && hits.size() < size_t(CartProvider::maxVisible); ++i)
            if (lowered[i].contains(q) || (products[i].barcode && products[i].barcode->startsWith(q)))
                hits.push_back(int(i));
        benchmark::DoNotOptimize(hits);
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.SetLabel(queries[state.range(0)]);
}

void scan(benchmark::State &state)
{
    CartProvider &cart = *shop().f.cart;
    int i = 0;
    std::vector<double> micros;
    for (auto _ : state) {
        // Steps through the catalogue by 7919, which shares no factor with 100,000, so no product
        // repeats within the 2,000 passes. The first codes belong to products 1, 7920 and 15839.
        // The extra 1 is there because ids start at 1 while the remainder starts at 0.
        const QString code = QStringLiteral("478") + QString::number(1000000000 + 1 + (i++ * 7919) % productCount);
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(cart.scan(code));
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        // Empties the cart after every hundredth scan, outside the sample, so that the cost of a
        // long cart does not creep into the figure. The clear after the loop leaves the shared
        // cart empty for the benchmarks that follow.
        if (i % 100 == 0)
            cart.clear();
    }
    cart.clear();
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
}

// Where the held catalogue's bytes go: each part built afresh from the same database, measured as
// the heap it keeps; beside them the plain forms a load reads first (a vector of products, a hash
// of stock rows), which the till held until it packed them.
void catalogueParts(benchmark::State &state)
{
    CartFixture &f = shop().f;
    for (auto _ : state) {
        // The minimum keeps the unsigned subtraction from wrapping when the heap has shrunk: with
        // 500 bytes before and 400 now it gives 400 - 400 = 0 instead of a huge number.
        auto since = [](size_t before) { return megabytes(heapInUse() - std::min(before, heapInUse())); };
        size_t at = heapInUse();
        std::vector<Product> rows = awaitTask(f.db->activeProducts());
        state.counters["plain_products_MB"] = since(at);
        const ProductTable table(std::move(rows));
        // Releases whatever storage the moved-from vector may still hold, so that products_MB,
        // taken from the same starting point as the plain figure, counts the table alone.
        std::vector<Product>().swap(rows);
        state.counters["products_MB"] = since(at);
        at = heapInUse();
        QHash<qint64, Stock> stockRows = awaitTask(f.db->stockMap(CartFixture::store));
        state.counters["plain_stocks_MB"] = since(at);
        // The hash is still alive here, as the table is built from it, so the packed stocks are
        // measured from a second starting point that already includes it.
        const size_t withHash = heapInUse();
        const StockTable stocks(CartFixture::store, stockRows);
        state.counters["stocks_MB"] = since(withHash);
        // Drops the hash before the next starting point is read. Freed later, it would be
        // subtracted from the size of the index.
        stockRows = {};
        at = heapInUse();
        const ProductSearchIndex index(table);
        state.counters["index_MB"] = since(at);
    }
    state.counters["catalogue_MB"] = shop().catalogueMb;
}

// What a load does besides reading the database: lower-casing and indexing every name.
void indexBuild(benchmark::State &state)
{
    const ProductTable &products = shop().f.cart->products();
    std::vector<double> millis;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // The temporary index is destroyed at the end of this statement, so the sample includes
        // freeing it as well as building it.
        benchmark::DoNotOptimize(ProductSearchIndex(products));
        millis.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(millis.begin(), millis.end());
    state.counters["median_ms"] = millis[millis.size() / 2];
}

// A reload of 100,000 products and their stocks after one stock row changed, as after a pull
// (range 1), or with nothing changed, as after most sync notifications (range 0): its wall time,
// and the longest the UI thread was blocked meanwhile, seen as the longest gap of a 1 ms heartbeat.
void reload(benchmark::State &state)
{
    CartFixture &f = shop().f;
    CartProvider &cart = *f.cart;
    const bool changed = state.range(0) == 1;
    std::vector<double> wall;
    std::vector<double> stall;
    for (auto _ : state) {
        if (changed) {
            state.PauseTiming();
            // The stock write is awaited to its end before the clocks start, so the reload neither
            // competes with it nor includes it.
            awaitTask(f.db->adjustStock(CartFixture::store, 1, 0));
            state.ResumeTiming();
        }
        UiStallMeter meter;
        // Reset just before the load, so that a gap from setting up the pass is not taken for a
        // stall caused by the load.
        meter.reset();
        QElapsedTimer clock;
        clock.start();
        awaitTask(cart.load());
        wall.push_back(double(clock.nsecsElapsed()) / 1e6);
        stall.push_back(meter.longest());
    }
    std::sort(wall.begin(), wall.end());
    std::sort(stall.begin(), stall.end());
    state.counters["wall_median_ms"] = wall[wall.size() / 2];
    state.counters["ui_stall_median_ms"] = stall[stall.size() / 2];
    // Sorting has put the longest stall last. The maximum is reported beside the median because a
    // single long freeze is noticeable at the till even when the typical reload is smooth.
    state.counters["ui_stall_max_ms"] = stall.back();
    state.counters["catalogue_MB"] = shop().catalogueMb;
    state.SetLabel(changed ? "one stock row changed" : "nothing changed");
}

// A three-line sale with 100,000 products, their stock rows and 10,000 queued operations.
void finishSale(benchmark::State &state)
{
    CartFixture &f = shop().f;
    // The queue is filled in one batch before timing. Each entry into this function adds another
    // 10,000 rows, which is one reason for the fixed iteration count: the library would otherwise
    // call the function repeatedly while looking for a suitable count.
    std::vector<SqlStatement> fill;
    for (int i = 0; i < 10000; ++i) {
        OutboxCompanion op;
        op.clientOpId = SyncService::newOpId();
        op.type = QStringLiteral("sale.create");
        op.payload = QStringLiteral(R"({"store_id":7,"local_number":"LIN-0","lines":[]})");
        op.createdAt = QDateTime::currentMSecsSinceEpoch();
        fill.push_back(DbTable<OutboxData>::insertStatement(op));
    }
    awaitTask(f.db->batch(fill));
    // A full read cache, as after a day of back-office reading.
    for (int i = 0; i < ApiCache::maxEntries; ++i)
        f.api->cache().store(QStringLiteral("/receipts/?page=%1").arg(i),
                             Json{{"results", Json::array({Json{{"number", std::string(9000, 'x')}}})}});
    CartProvider &cart = *f.cart;
    std::vector<double> millis;
    int n = 0;
    for (auto _ : state) {
        // Three different products with quantities 1, 2 and 3: positions 0, 7 and 14 for the first
        // sale, then 31, 38 and 45. Nothing here clears the cart between passes, so three lines
        // per sale depend on finishSale leaving it empty.
        for (int k = 0; k < 3; ++k)
            cart.add(cart.products()[size_t((n * 31 + k * 7) % productCount)], 1 + k);
        ++n;
        // Taken after the lines are added, so that the single payment equals the total of this
        // sale.
        const Json payments = Json::array({Json{{"method", "NAQD"}, {"amount", Fmt::fixed(cart.total()).toStdString()}}});
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(awaitTask(cart.finishSale(payments, std::nullopt, std::nullopt)));
        millis.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(millis.begin(), millis.end());
    state.counters["median_ms"] = millis[millis.size() / 2];
    // For 200 samples this is index 198, the second slowest sale.
    state.counters["p99_ms"] = millis[millis.size() * 99 / 100];
}

// A sale made while the till reads its whole catalogue again, as it does while a pull brings pages.
void finishSaleDuringARead(benchmark::State &state)
{
    // Runs on the same shop as finishSale, so when both are run the queue and the read cache are
    // already filled here.
    CartFixture &f = shop().f;
    CartProvider &cart = *f.cart;
    std::vector<double> millis;
    int n = 0;
    for (auto _ : state) {
        for (int k = 0; k < 3; ++k)
            cart.add(cart.products()[size_t((n * 37 + k * 11) % productCount)], 1 + k);
        ++n;
        const Json payments = Json::array({Json{{"method", "NAQD"}, {"amount", Fmt::fixed(cart.total()).toStdString()}}});
        // Sent to the database before the sale, as a reload already running would be.
        QCoro::Task<std::vector<Product>> reading = f.db->activeProducts();
        // The clock starts with the read already under way, so the sample shows how long the sale
        // has to wait because of it.
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(awaitTask(cart.finishSale(payments, std::nullopt, std::nullopt)));
        millis.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        state.PauseTiming();
        // Waits for the read outside the library's timing. Left unfinished, it would overlap with
        // the next pass and put two reads in front of that sale.
        benchmark::DoNotOptimize(awaitTask(std::move(reading)).size());
        state.ResumeTiming();
    }
    std::sort(millis.begin(), millis.end());
    state.counters["median_ms"] = millis[millis.size() / 2];
    // With only 20 samples the index is 19, so this figure is simply the slowest sale.
    state.counters["p99_ms"] = millis[millis.size() * 99 / 100];
}

// Baseline: one durable commit of the rows a three-line sale writes (the operation, three stock
// changes with their unsent copies, the receipt), on a file of the same schema and settings.
void oneDurableCommit(benchmark::State &state)
{
    // Declared before the connection, so it is destroyed after it and the folder is removed only
    // once the file is closed.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("zarivo.sqlite"));
    {
        // AppDb is used only to create the tables and the stock rows. The block closes it before
        // the plain connection opens, so the two never compete for the file.
        AppDb schema(path);
        Json stocks = Json::array();
        for (int i = 1; i <= productCount; ++i)
            stocks.push_back(CartFixture::stock(i, 1000000, 500));
        awaitTask(schema.upsertStocks(stocks));
    }
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
    db.exec("PRAGMA journal_mode = WAL");
    // This setting belongs to the connection and has to be given here. In WAL mode, FULL syncs the
    // log at every commit, which is the cost this baseline is meant to show.
    db.exec("PRAGMA synchronous = FULL");
    // The statements are prepared once, so the samples hold binding, execution and commit but no
    // SQL parsing.
    SQLite::Statement op(db, R"(INSERT INTO "outbox" ("client_op_id", "type", "payload", "created_at") VALUES (?, 'sale.create', ?, ?))");
    SQLite::Statement stock(db, R"(UPDATE "stocks" SET "qty" = "qty" + ? WHERE "store" = ? AND "product" = ?)");
    SQLite::Statement pending(db, R"(INSERT INTO "outbox_stock" ("client_op_id", "store", "product", "delta") VALUES (?, ?, ?, ?))");
    SQLite::Statement receipt(db, R"(INSERT INTO "local_receipts" ("local_number", "data", "created_at") VALUES (?, ?, ?))");
    const std::string payload(600, 'p');
    const std::string data(900, 'r');
    std::vector<double> millis;
    int n = 0;
    for (auto _ : state) {
        const std::string id = "op-" + std::to_string(++n);
        const auto start = std::chrono::steady_clock::now();
        // Takes the write lock at the start instead of at the first insert, and makes the eight
        // row changes share one commit.
        db.exec("BEGIN IMMEDIATE");
        op.bind(1, id);
        op.bind(2, payload);
        op.bind(3, int64_t(n));
        op.exec();
        // A statement that has been run must be reset before it can be bound again. The reset
        // keeps the bound values, so each pass overwrites all of them.
        op.reset();
        for (int k = 0; k < 3; ++k) {
            // Ids start at 1, so the remainder is shifted by one; the first sale, with n = 1,
            // changes products 32, 39 and 46. An id without a stock row would make the update
            // succeed while changing nothing.
            const int product = 1 + (n * 31 + k * 7) % productCount;
            stock.bind(1, -1.0);
            stock.bind(2, int64_t(CartFixture::store));
            stock.bind(3, int64_t(product));
            stock.exec();
            stock.reset();
            pending.bind(1, id);
            pending.bind(2, int64_t(CartFixture::store));
            pending.bind(3, int64_t(product));
            pending.bind(4, -1.0);
            pending.exec();
            pending.reset();
        }
        receipt.bind(1, "LIN-" + std::to_string(n));
        receipt.bind(2, data);
        receipt.bind(3, int64_t(n));
        receipt.exec();
        receipt.reset();
        db.exec("COMMIT");
        millis.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(millis.begin(), millis.end());
    state.counters["median_ms"] = millis[millis.size() / 2];
    state.counters["p99_ms"] = millis[millis.size() * 99 / 100];
}

} // namespace

// The range is an index into queries, so its upper end has to follow the length of that array.
BENCHMARK(visibleProducts)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(plainScan)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond)->Iterations(50);
BENCHMARK(scan)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(catalogueParts)->Iterations(1);
BENCHMARK(indexBuild)->Unit(benchmark::kMillisecond)->Iterations(20);
// Real time is used here and for the sales because the main thread mostly waits for the database,
// and its CPU time would leave that wait out.
BENCHMARK(reload)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(finishSale)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);
BENCHMARK(finishSaleDuringARead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(oneDurableCommit)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Makes QStandardPaths give test locations, and has to come before the first benchmark builds
    // the shop.
    QStandardPaths::setTestModeEnabled(true);
    return runBenchmarks(argc, argv);
}
