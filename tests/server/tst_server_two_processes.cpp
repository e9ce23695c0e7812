#include "ServerFixture.h"

#include <QtTest>

#include <atomic>
#include <chrono>
#include <map>
#include <set>
#include <thread>

// Two server processes on one database, as behind a load balancer: the same operations pushed through both at
// once take effect once, and a till pulling the change feed from either while they are written misses no change.
class TstServerTwoProcesses : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void samePushesThroughBothApplyOnceAndPullMissesNothing();
    void companiesWriteSideBySide();

private:
    ServerFixture a_;
    ServerFixture b_;
};

void TstServerTwoProcesses::initTestCase()
{
    std::string error;
    QVERIFY2(a_.start(error), error.c_str());
    QVERIFY2(b_.startBeside(a_, error), error.c_str());
}

void TstServerTwoProcesses::cleanupTestCase()
{
    QCOMPARE(b_.stop(), 0);
    QCOMPARE(a_.stop(), 0);
}

void TstServerTwoProcesses::samePushesThroughBothApplyOnceAndPullMissesNothing()
{
    const std::string token = a_.token("owner");
    QVERIFY(!token.empty());
    // A token is the database's: the other process knows it too.
    QCOMPARE(b_.get("/auth/me/", token).status, 200);

    // One sale per product, so that each stock row changes exactly once: a change the feed skipped would
    // leave its row behind for good.
    const Json stocks = a_.all("/stocks/?store=1", token);
    QVERIFY(stocks.size() >= 120);
    std::vector<Json> ops;
    std::map<int64_t, double> expected; // stock id -> quantity after the sales
    for (size_t i = 0; i < 120; ++i) {
        const Json &s = stocks[i];
        ops.push_back(ServerFixture::saleOp("two-" + std::to_string(i), 1, s["product"].get<int64_t>(), "1.0",
                                            "1000.00", "NAQD"));
        expected[s["id"].get<int64_t>()] = s["qty"].get<double>() - 1;
    }

    // The feed as it stands before the sales.
    std::string cursor;
    for (int page = 0; page < 100; ++page) {
        const auto p = a_.get("/sync/pull/?limit=500" + (cursor.empty() ? "" : "&since=" + cursor), token);
        QCOMPARE(p.status, 200);
        cursor = p.body["next_cursor"].get<std::string>();
        if (!p.body["has_more"].get<bool>())
            break;
    }

    // Both processes get every batch of five, one in order and one from the end, while a till pulls.
    std::atomic<bool> pushing{true};
    std::map<std::string, std::vector<std::string>> statuses; // client_op_id -> statuses from both
    std::mutex statusMutex;
    std::atomic<int> failures{0};
    const auto pusher = [&](ServerFixture *server, bool reversed) {
        for (size_t k = 0; k < ops.size(); k += 5) {
            const size_t from = reversed ? ops.size() - 5 - k : k;
            Json batch = Json::array();
            for (size_t i = from; i < from + 5; ++i)
                batch.push_back(ops[i]);
            const auto r = server->post("/sync/push/", Json{{"ops", batch}}, token);
            if (r.status != 200 || !r.body.contains("results")) {
                ++failures;
                continue;
            }
            std::lock_guard lock(statusMutex);
            for (const Json &one : r.body["results"])
                statuses[one["client_op_id"].get<std::string>()].push_back(one["status"].get<std::string>());
        }
    };
    std::map<int64_t, double> pulled;
    std::atomic<int> pulls{0};
    std::thread till([&] {
        bool last = false;
        for (int n = 0; !last && n < 100000; ++n) {
            last = !pushing;
            ServerFixture &server = n % 2 ? b_ : a_;
            for (;;) {
                const auto p = server.get("/sync/pull/?limit=7&since=" + cursor, token);
                if (p.status != 200) {
                    ++failures;
                    return;
                }
                ++pulls;
                for (const Json &s : p.body["stocks"])
                    pulled[s["id"].get<int64_t>()] = s["qty"].get<double>();
                cursor = p.body["next_cursor"].get<std::string>();
                if (!p.body["has_more"].get<bool>())
                    break;
            }
        }
    });
    std::thread first(pusher, &a_, false);
    std::thread second(pusher, &b_, true);
    first.join();
    second.join();
    pushing = false;
    till.join();
    QCOMPARE(failures.load(), 0);
    QVERIFY(pulls > 1);

    // Each operation once applied and once answered as a duplicate.
    QCOMPARE(statuses.size(), ops.size());
    for (const auto &[id, got] : statuses) {
        const std::multiset<std::string> both(got.begin(), got.end());
        QVERIFY2((both == std::multiset<std::string>{"applied", "duplicate"}), id.c_str());
    }
    const auto db = a_.openDb();
    QCOMPARE(db->scalarInt("SELECT COUNT(*) FROM receipts WHERE local_number LIKE 'MAC-two-%'"),
             std::optional<int64_t>(static_cast<int64_t>(ops.size())));
    QCOMPARE(db->scalarInt("SELECT COUNT(*) FROM sync_ops WHERE client_op_id LIKE 'two-%'"),
             std::optional<int64_t>(static_cast<int64_t>(ops.size())));
    // Receipt numbers are handed out once each.
    QCOMPARE(db->scalarInt("SELECT COUNT(DISTINCT number) FROM receipts WHERE local_number LIKE 'MAC-two-%'"),
             std::optional<int64_t>(static_cast<int64_t>(ops.size())));

    // The till saw every stock row at its final quantity: no change was skipped.
    for (const auto &[id, qty] : expected) {
        QVERIFY2(pulled.count(id), std::to_string(id).c_str());
        QCOMPARE(pulled[id], qty);
    }
}

namespace {

// Advisory locks that some session of the database waits for.
int64_t waitingLocks(zs::Conn &db)
{
    return db.scalarInt("SELECT COUNT(*) FROM pg_locks WHERE locktype = 'advisory' AND NOT granted").value_or(0);
}

bool waitForWaiting(zs::Conn &db, int64_t count)
{
    for (int i = 0; i < 600; ++i) {
        if (waitingLocks(db) >= count)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

Json firstSaleOf(ServerFixture &server, const std::string &token, const std::string &id)
{
    const int64_t store = server.get("/stores/", token).body["results"][0]["id"].get<int64_t>();
    const Json stock = server.all("/stocks/?store=" + std::to_string(store), token).at(0);
    return ServerFixture::saleOp(id, store, stock["product"].get<int64_t>(), "1.0", "1000.00", "NAQD");
}

} // namespace

// On PostgreSQL a write takes its company's lock: one company's long write holds up that company's writers in
// every process, not another company's; a write of everything (here a wholesale partnership's change) waits for
// the company writes it would cross, and company writes resume after it.
void TstServerTwoProcesses::companiesWriteSideBySide()
{
    if (!ServerFixture::onPostgres())
        QSKIP("one writer at a time on SQLite: runs as tst_server_two_processes_pg");
    const std::string shop = a_.token("owner");
    const std::string producer = a_.token("producer");
    const int64_t shopCompany = a_.get("/auth/me/", shop).body["company"]["id"].get<int64_t>();
    const Json shopSale = firstSaleOf(a_, shop, "side-shop");
    const Json producerSale = firstSaleOf(a_, producer, "side-producer");
    const Json partner = a_.all("/b2b/partners/", producer).at(0);
    const std::string partnerPath = "/b2b/partners/" + std::to_string(partner["id"].get<int64_t>()) + "/";

    const auto watcher = a_.openDb();
    const auto holder = a_.openDb();
    QCOMPARE(waitingLocks(*watcher), int64_t(0));
    // The shop's lock held from outside, as by a long write of the shop.
    holder->beginCompanyWrite({shopCompany});

    std::atomic<int> shopStatus{-1};
    std::string shopResult;
    std::thread shopPush([&] {
        const auto r = b_.post("/sync/push/", Json{{"ops", Json::array({shopSale})}}, shop);
        if (r.status == 200)
            shopResult = r.body["results"][0]["status"].get<std::string>();
        shopStatus = r.status;
    });
    QVERIFY(waitForWaiting(*watcher, 1));

    // The producer writes through either process meanwhile.
    const auto producerPush = a_.post("/sync/push/", Json{{"ops", Json::array({producerSale})}}, producer);
    QCOMPARE(producerPush.status, 200);
    QCOMPARE(producerPush.body["results"][0]["status"].get<std::string>(), std::string("applied"));
    QCOMPARE(shopStatus.load(), -1);

    std::atomic<int> partnerStatus{-1};
    std::thread partnerPatch([&] {
        partnerStatus = b_.patch(partnerPath, Json{{"payment_days", 30}}, producer).status;
    });
    QVERIFY(waitForWaiting(*watcher, 2));
    QCOMPARE(partnerStatus.load(), -1);
    QCOMPARE(shopStatus.load(), -1);

    holder->rollback();
    shopPush.join();
    partnerPatch.join();
    QCOMPARE(shopStatus.load(), 200);
    QCOMPARE(shopResult, std::string("applied"));
    QCOMPARE(partnerStatus.load(), 200);
    QCOMPARE(waitingLocks(*watcher), int64_t(0));
}

QTEST_GUILESS_MAIN(TstServerTwoProcesses)
#include "tst_server_two_processes.moc"
