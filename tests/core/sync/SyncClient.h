#pragma once

#include "core/api/ApiClient.h"
#include "core/auth/AuthProvider.h"
#include "core/db/AppDb.h"
#include "core/db/Query.h"
#include "core/storage/AppStorage.h"
#include "core/sync/SyncService.h"
#include "support/AwaitTask.h"
#include "support/FakeConnectivity.h"
#include "support/TestPlatform.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using Json = nlohmann::ordered_json;

// The client side of synchronisation as the program builds it: preferences, API client,
// authentication, a real database file and the sync service, with connectivity under the
// test's control.
struct SyncClient {
    TestPlatform platform;
    AppStorage storage;
    QTemporaryDir dbDir;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<AuthProvider> auth;
    std::unique_ptr<AppDb> db;
    FakeConnectivity connectivity;
    std::unique_ptr<SyncService> sync;

    explicit SyncClient(const QString &base)
    {
        storage.init(platform.plugins());
        api = std::make_unique<ApiClient>(base, platform.prefs());
        api->setConnectTimeout(std::chrono::milliseconds(3000));
        api->cache().setPersistDelay(std::chrono::milliseconds(0));
        auth = std::make_unique<AuthProvider>(*api, platform.prefs(), storage, platform.plugins().packageInfo());
        db = std::make_unique<AppDb>(dbDir.filePath(QStringLiteral("zarivo.sqlite")));
        sync = std::make_unique<SyncService>(*api, *auth, *db, platform.prefs(), &connectivity);
    }

    ~SyncClient()
    {
        // Nothing may still be running on the service when it goes.
        settle();
        sync.reset();
    }

    // Waits until no run and no warm-up is in progress.
    bool settle(int timeoutMs = 60000) const
    {
        QElapsedTimer t;
        t.start();
        while ((sync->busy() || sync->warming()) && t.elapsed() < timeoutMs)
            QTest::qWait(10);
        return !sync->busy() && !sync->warming();
    }

    void signIn(const QString &user, const QString &password)
    {
        awaitTask(auth->login(user, password));
        if (!auth->stores().isEmpty())
            auth->setStore(auth->stores().first().id);
    }

    void run() const { awaitTask(sync->syncNow()); }

    [[nodiscard]] std::vector<OutboxData> outbox(const QString &status = {}) const
    {
        if (status.isEmpty())
            return awaitTask(db->outbox().select(Query{}.orderedBy(R"("created_at", rowid)")));
        return awaitTask(
            db->outbox().select(Query::matching(R"("status" = ?)", {status}).orderedBy(R"("created_at", rowid)")));
    }

    [[nodiscard]] std::optional<OutboxData> op(const QString &id) const
    {
        return awaitTask(db->outbox().selectOne(Query::matching(R"("client_op_id" = ?)", {id})));
    }

    // An operation written straight into the outbox, with its queue time chosen by the test.
    QString insertOp(const QString &type, const Json &payload, qint64 createdAt, const QString &status = {}) const
    {
        OutboxCompanion c;
        c.clientOpId = SyncService::newOpId();
        c.type = type;
        c.payload = QString::fromStdString(payload.dump());
        c.createdAt = createdAt;
        if (!status.isEmpty())
            c.status = status;
        awaitTask(db->insertOutbox(c));
        return *c.clientOpId;
    }
};

// Payloads the reference server applies.
namespace Payloads {

inline std::string utcNow()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
}

inline Json expense(Json store, const std::string &title = "Non", const std::string &amount = "1000.00")
{
    return Json{{"store_id", store}, {"title", title}, {"amount", amount}, {"spent_at", utcNow()}};
}

// One piece of `product` sold for 1000.00 in cash.
inline Json sale(qint64 store, qint64 product, const std::string &localNumber)
{
    Json p{{"store_id", store}, {"local_number", localNumber}, {"sold_at", utcNow()}};
    p["lines"] = Json::array({Json{{"product_id", product}, {"qty", "1.0"}, {"unit_price", "1000.00"}, {"discount", "0.00"}}});
    p["payments"] = Json::array({Json{{"method", "NAQD"}, {"amount", "1000.00"}}});
    p["discount"] = "0.00";
    p["discount_note"] = "";
    return p;
}

} // namespace Payloads
