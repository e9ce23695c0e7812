#include "ServerFixture.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtTest>

#include <future>

// The server's PostgreSQL sessions ended under it (a restart of the database, an administrator's
// pg_terminate_backend): the next requests get fresh connections and succeed, and a request whose
// transaction was cut off gets a 503 and leaves nothing behind.
class TstServerDbLost : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void requestsAfterTheSessionsEndedSucceed_data();
    void requestsAfterTheSessionsEndedSucceed();
    void aTransactionCutOffLeavesNothingAndTheRetryApplies();
    void requestsAfterTheDatabaseCrashedSucceed();

private:
    // Ends every session of the server's database except the test's own; gives how many.
    int64_t terminateServerSessions(const std::string &where = {});

    ServerFixture server_;
    std::unique_ptr<zs::Conn> db_;
    std::string token_;
    int64_t product_ = 0;
};

void TstServerDbLost::initTestCase()
{
    if (!ServerFixture::onPostgres())
        QSKIP("about PostgreSQL sessions: runs as tst_server_db_lost_pg");
    std::string error;
    QVERIFY2(server_.start(error), error.c_str());
    db_ = server_.openDb();
    token_ = server_.token("owner");
    QVERIFY(!token_.empty());
    const Json stocks = server_.all("/stocks/?store=1", token_);
    QVERIFY(!stocks.empty());
    product_ = stocks[0]["product"].get<int64_t>();
}

void TstServerDbLost::cleanupTestCase()
{
    if (ServerFixture::onPostgres())
        QCOMPARE(server_.stop(), 0);
}

int64_t TstServerDbLost::terminateServerSessions(const std::string &where)
{
    return db_->scalarInt("SELECT COUNT(pg_terminate_backend(pid)) FROM pg_stat_activity "
                          "WHERE datname = current_database() AND pid <> pg_backend_pid()"
                          + where)
        .value_or(0);
}

void TstServerDbLost::requestsAfterTheSessionsEndedSucceed_data()
{
    QTest::addColumn<QString>("request");
    QTest::newRow("read") << "GET /auth/me/";
    QTest::newRow("pull") << "GET /sync/pull/";
    QTest::newRow("push") << "POST /sync/push/";
}

void TstServerDbLost::requestsAfterTheSessionsEndedSucceed()
{
    QFETCH(QString, request);
    // Warm: every worker of the server has a session to lose.
    for (int i = 0; i < 8; ++i)
        QCOMPARE(server_.get("/auth/me/", token_).status, 200);
    QVERIFY(terminateServerSessions() > 0);
    // Several in a row, so that they meet several of the server's workers, each with a dead session.
    for (int i = 0; i < 8; ++i) {
        ServerFixture::Answer a;
        if (request.startsWith("POST")) {
            const std::string id = "lost-" + std::string(QTest::currentDataTag()) + "-" + std::to_string(i);
            a = server_.post("/sync/push/", Json{{"ops", Json::array({ServerFixture::saleOp(id, 1, product_, "1", "100.00", "NAQD")})}},
                             token_);
            QCOMPARE(a.status, 200);
            QCOMPARE(a.body["results"][0]["status"].get<std::string>(), std::string("applied"));
        } else {
            a = server_.get(request.mid(4).toStdString(), token_);
            QCOMPARE(a.status, 200);
        }
    }
}

void TstServerDbLost::aTransactionCutOffLeavesNothingAndTheRetryApplies()
{
    // The test holds the product's stock row, so that the server's push stops mid-way, after the receipt
    // was written, waiting for it.
    const auto blocker = server_.openDb();
    blocker->run("BEGIN");
    QCOMPARE(blocker->exec("UPDATE stocks SET qty = qty WHERE product_id = ? AND store_id = 1", product_), 1);

    const Json op = ServerFixture::saleOp("cut-1", 1, product_, "2", "150.00", "NAQD");
    auto pushed = std::async(std::launch::async, [&] { return server_.post("/sync/push/", Json{{"ops", Json::array({op})}}, token_); });
    // Its session waits for the row lock.
    QElapsedTimer t;
    t.start();
    int64_t ended = 0;
    while (ended == 0 && t.elapsed() < 30000) {
        QThread::msleep(20);
        ended = terminateServerSessions(" AND wait_event_type = 'Lock'");
    }
    QCOMPARE(ended, int64_t(1));
    const ServerFixture::Answer cut = pushed.get();
    blocker->run("ROLLBACK");
    QCOMPARE(cut.status, 503);
    QVERIFY(cut.body.contains("detail"));

    QCOMPARE(db_->scalarInt("SELECT COUNT(*) FROM receipts WHERE local_number = 'MAC-cut-1'"), std::optional<int64_t>(0));
    QCOMPARE(db_->scalarInt("SELECT COUNT(*) FROM sync_ops WHERE client_op_id = 'cut-1'"), std::optional<int64_t>(0));

    // The till sends it again: applied once.
    const auto again = server_.post("/sync/push/", Json{{"ops", Json::array({op})}}, token_);
    QCOMPARE(again.status, 200);
    QCOMPARE(again.body["results"][0]["status"].get<std::string>(), std::string("applied"));
    QCOMPARE(db_->scalarInt("SELECT COUNT(*) FROM receipts WHERE local_number = 'MAC-cut-1'"), std::optional<int64_t>(1));
}

// A database that crashed (or lost its power) and came back closed every session without a word: each
// worker's first request after it still succeeds, on a fresh connection. On a cluster of the test's own, so
// that the other tests' databases stay up.
void TstServerDbLost::requestsAfterTheDatabaseCrashedSucceed()
{
    QTemporaryDir dir(QDir::tempPath() + "/zpg-crash-XXXXXX");
    QVERIFY(dir.isValid());
    // The cluster runs as another user when the tests run as root: it must reach its folder.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                          | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                          | QFileDevice::ExeOther);
    const QString cluster = dir.path() + "/c";
    const auto script = [&](const char *action) {
        QProcess p;
        p.start(ZARIVO_PG_CLUSTER, {action, cluster});
        return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    };
    QVERIFY(script("start"));
    // Stopped and removed however the test ends.
    const std::shared_ptr<void> removal(nullptr, [&](void *) { script("stop"); });
    const QByteArray shared = qgetenv("ZARIVO_TEST_PG");
    qputenv("ZARIVO_TEST_PG", cluster.toUtf8());
    ServerFixture crashing;
    std::string error;
    const bool started = crashing.start(error);
    qputenv("ZARIVO_TEST_PG", shared);
    QVERIFY2(started, error.c_str());
    const std::string token = crashing.token("owner");
    QVERIFY(!token.empty());
    const Json stocks = crashing.all("/stocks/?store=1", token);
    QVERIFY(!stocks.empty());
    // Warm: every worker of the server has a session to lose.
    for (int i = 0; i < 20; ++i)
        QCOMPARE(crashing.get("/auth/me/", token).status, 200);

    QVERIFY(script("crash-restart"));
    for (int i = 0; i < 20; ++i) {
        const auto read = crashing.get("/auth/me/", token);
        QCOMPARE(read.status, 200);
        const std::string id = "crash-" + std::to_string(i);
        const auto pushed = crashing.post(
            "/sync/push/",
            Json{{"ops", Json::array({ServerFixture::saleOp(id, 1, stocks[0]["product"].get<int64_t>(), "1", "100.00", "NAQD")})}},
            token);
        QCOMPARE(pushed.status, 200);
        QCOMPARE(pushed.body["results"][0]["status"].get<std::string>(), std::string("applied"));
    }
    QCOMPARE(crashing.stop(), 0);
}

QTEST_GUILESS_MAIN(TstServerDbLost)
#include "tst_server_db_lost.moc"
