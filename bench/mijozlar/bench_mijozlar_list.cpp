// The customers page with 2,000 customers: loading every page from the reference server over
// loopback with the totals and the shown list, and redrawing the list for a search.
#include "../RunBenchmarks.h"
#include "core/api/ApiClient.h"
#include "features/mijozlar/MijozlarController.h"
#include "host/plugins/JsonPreferencesStore.h"
#include "support/AwaitTask.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

using Json = nlohmann::ordered_json;

// The same number goes to the seeder and to the check in BM_LoadCustomerList, so a load that
// brings fewer customers ends as an error instead of passing for a fast one.
constexpr int kCustomers = 2000;

// The destructor body stops the process before the members go, and dir, declared first, is removed
// last. prefs stands before api because api is built from it and has to be destroyed first.
struct BulkServer {
    QTemporaryDir dir;
    QProcess process;
    QString base;
    std::unique_ptr<JsonPreferencesStore> prefs;
    std::unique_ptr<ApiClient> api;

    // Each step needs the one before: the seeded file, the running server, its address, then the
    // token. False means that seeding, starting or reading the address failed.
    bool start()
    {
        const QString data = dir.filePath(QStringLiteral("bulk.sqlite"));
        QProcess seed;
        seed.start(QStringLiteral(ZARIVO_SERVER_BIN),
                   {QStringLiteral("seed-bulk"), QStringLiteral("--data"), data, QStringLiteral("--password"),
                    QStringLiteral("bench-pass-1"), QStringLiteral("--products"), QStringLiteral("10"),
                    QStringLiteral("--customers"), QString::number(kCustomers)});
        if (!seed.waitForFinished(120000) || seed.exitCode() != 0)
            return false;
        process.start(QStringLiteral(ZARIVO_SERVER_BIN),
                      {QStringLiteral("serve"), QStringLiteral("--data"), data, QStringLiteral("--port"), QStringLiteral("0")});
        // A started process is not yet listening, so the first output is awaited too. Port 0 lets
        // the system pick a free port, which is known only from that output.
        if (!process.waitForStarted(10000) || !process.waitForReadyRead(20000))
            return false;
        const auto m = QRegularExpression(QStringLiteral("listening on (\\S+)")).match(QString::fromUtf8(process.readLine()));
        if (!m.hasMatch())
            return false;
        base = m.captured(1);
        prefs = std::make_unique<JsonPreferencesStore>(dir.filePath(QStringLiteral("preferences.json")));
        api = std::make_unique<ApiClient>(base, *prefs);
        const Json answer = awaitTask(api->post(
            QStringLiteral("/auth/login/"),
            Json{{"username", "owner"},
                 {"password", "bench-pass-1"},
                 {"device", {{"name", "bench"}, {"fingerprint", "bench"}, {"platform", "linux"}, {"app_version", "1.0.0"}}}}));
        api->setToken(QString::fromStdString(answer["token"].get<std::string>()));
        return true;
    }
    ~BulkServer()
    {
        // terminate() only asks the process to exit; the wait gives it up to ten seconds to close
        // its files before dir is deleted.
        process.terminate();
        process.waitForFinished(10000);
    }
};

BulkServer *server = nullptr;

// What opening the page costs: every page of the list, the totals and the shown rows.
void BM_LoadCustomerList(benchmark::State &state)
{
    MijozlarController page;
    page.setApi(server->api.get());
    for (auto _ : state) {
        awaitTask(page.loadAsync());
        if (page.shown().size() != kCustomers) {
            state.SkipWithError("not every customer arrived");
            return;
        }
    }
    state.counters["customers"] = double(page.shown().size());
}
// The work is shared with the server process, whose time this process's CPU clock would leave out,
// so real time is reported.
BENCHMARK(BM_LoadCustomerList)->Unit(benchmark::kMillisecond)->UseRealTime();

// One keystroke in the search field: the shown list filtered and sorted again.
void BM_SearchRedraw(benchmark::State &state)
{
    // Fetched once before the loop, so the network stays out of the measured time and every pass
    // filters the same unchanged list.
    const Json list = awaitTask(server->api->all(QStringLiteral("/customers/"), {{QStringLiteral("page_size"), 500}}));
    for (auto _ : state)
        benchmark::DoNotOptimize(MijozlarController::shownOf(list, QStringLiteral("mijoz 1"), false, false));
}
BENCHMARK(BM_SearchRedraw)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Declared after app, so the server is stopped while the application object still exists.
    BulkServer bulk;
    if (!bulk.start()) {
        fprintf(stderr, "the bulk server did not start\n");
        return 1;
    }
    server = &bulk;
    return runBenchmarks(argc, argv);
}
