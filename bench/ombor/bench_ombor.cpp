// The warehouse's products tab over a catalogue of 100,000 products made by the server's seed-bulk:
// the time from the tab's load to its shown list, and each keystroke of its search.
#include "../RunBenchmarks.h"
#include "CartFixture.h"

#include "features/ombor/ProductsTabController.h"
#include "support/UiStallMeter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>

namespace {

constexpr int productCount = 100000;
// Seeding and the login in Tab have to use the same password.
const QString password = QStringLiteral("bench-pass-1");

struct BulkServer {
    QTemporaryDir dir;
    QProcess process;
    QString base;

    // Returns only once the server has printed its first line; a failed seeding ends the whole
    // program through qFatal, as there is nothing to measure without the catalogue.
    BulkServer()
    {
        const QString data = dir.filePath(QStringLiteral("bulk.sqlite"));
        QProcess seed;
        seed.start(QStringLiteral(ZARIVO_SERVER_BIN), {QStringLiteral("seed-bulk"), QStringLiteral("--data"), data,
                                                       QStringLiteral("--password"), password, QStringLiteral("--products"),
                                                       QString::number(productCount), QStringLiteral("--customers"),
                                                       QStringLiteral("10")});
        if (!seed.waitForFinished(600000) || seed.exitCode() != 0)
            qFatal("seed-bulk failed: %s", seed.readAllStandardError().constData());
        process.start(QStringLiteral(ZARIVO_SERVER_BIN),
                      {QStringLiteral("serve"), QStringLiteral("--data"), data, QStringLiteral("--port"), QStringLiteral("0")});
        process.waitForStarted();
        // Output may arrive in pieces, so this waits for a complete line and not just for some
        // bytes; a half-read line could cut the address short.
        while (!process.canReadLine())
            process.waitForReadyRead(100);
        base = QRegularExpression(QStringLiteral("(http://\\S+)")).match(QString::fromUtf8(process.readLine())).captured(1);
    }
    ~BulkServer()
    {
        process.terminate();
        process.waitForFinished();
    }
};

// Members are built from top to bottom: the server first, since the fixture needs its address.
// They are destroyed in reverse, so the controller goes before the objects in f whose raw pointers
// it was given, and the server goes last.
struct Tab {
    BulkServer server;
    std::unique_ptr<CartFixture> f;
    ProductsTabController tab;

    Tab()
    {
        f = std::make_unique<CartFixture>(server.base, false);
        awaitTask(f->auth->login(QStringLiteral("owner"), password));
        // Has to follow the login, and first() needs at least one store in the list.
        f->auth->setStore(f->auth->stores().first().id);
        tab.setApi(f->api.get());
        tab.setAuth(f->auth.get());
        tab.setSync(f->sync.get());
        tab.setSettings(f->settings.get());
    }
};

Tab &tab()
{
    // Built on the first call and shared by both benchmarks. They call tab() before their loops,
    // so seeding 100,000 products and signing in are not timed.
    static Tab t;
    return t;
}

// The load as the tab does it on creation: every page of products and stocks, then the rows.
void loadToList(benchmark::State &state)
{
    ProductsTabController &c = tab().tab;
    std::vector<double> wall, stall;
    for (auto _ : state) {
        UiStallMeter meter;
        meter.reset();
        QElapsedTimer clock;
        clock.start();
        awaitTask(c.loadAsync());
        // The row count is read before the clock, so the time covers the list as well as the load.
        benchmark::DoNotOptimize(c.rows()->rowCount());
        wall.push_back(double(clock.nsecsElapsed()) / 1e6);
        stall.push_back(meter.longest());
    }
    std::sort(wall.begin(), wall.end());
    std::sort(stall.begin(), stall.end());
    // With three iterations the index is 3 / 2 = 1, the middle of the sorted times. The stall
    // counter takes the last sorted value, the worst of all runs.
    state.counters["wall_median_ms"] = wall[wall.size() / 2];
    state.counters["ui_stall_max_ms"] = stall.back();
    state.counters["rows"] = c.totalCount();
}

const char *queries[] = {"s", "gur", "4780000123"};

// One keystroke: the new search text and the list's rows.
void keystroke(benchmark::State &state)
{
    ProductsTabController &c = tab().tab;
    // Loads the catalogue when this benchmark runs alone through a filter; after loadToList the
    // rows already there are reused.
    if (c.totalCount() == 0)
        awaitTask(c.loadAsync());
    const QString q = QString::fromLatin1(queries[state.range(0)]);
    std::vector<double> micros;
    for (auto _ : state) {
        // Clearing first makes each measured call go from the empty text to the query, not from
        // the query to itself. It lies outside the local clock, so median_us leaves it out while
        // the benchmark's own time includes it.
        c.setSearch(QString());
        const auto start = std::chrono::steady_clock::now();
        c.setSearch(q);
        benchmark::DoNotOptimize(c.rows()->rowCount());
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["rows"] = c.totalCount();
    state.SetLabel(queries[state.range(0)]);
}

} // namespace

BENCHMARK(loadToList)->Unit(benchmark::kMillisecond)->Iterations(3);
// The range 0 to 2 indexes queries, so a query added there needs a higher upper bound here.
BENCHMARK(keystroke)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    // Set before anything asks for a standard path, so the run uses Qt's test locations and leaves
    // the user's own settings and data alone.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
