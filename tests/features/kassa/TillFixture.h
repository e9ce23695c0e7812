#pragma once

#include "core/api/ApiClient.h"
#include "core/auth/AuthProvider.h"
#include "core/cart/CartProvider.h"
#include "core/db/AppDb.h"
#include "core/db/Query.h"
#include "core/settings/SettingsController.h"
#include "core/storage/AppStorage.h"
#include "core/storage/PrefKeys.h"
#include "core/sync/SyncService.h"
#include "support/AwaitTask.h"
#include "support/FakeConnectivity.h"
#include "support/TestPlatform.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// The till's model over real preferences and a real database file. A signed-in user comes from
// the preferences without a token, so nothing is ever pushed: what is queued stays in the outbox.
struct TillFixture {
    using Json = nlohmann::ordered_json;

    TestPlatform platform;
    AppStorage storage;
    QTemporaryDir dbDir;
    std::unique_ptr<SettingsController> settings;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<AuthProvider> auth;
    std::unique_ptr<AppDb> db;
    FakeConnectivity connectivity;
    std::unique_ptr<SyncService> sync;
    std::unique_ptr<CartProvider> cart;

    // `dbPath` empty: a fresh file in a temporary folder.
    explicit TillFixture(QString dbPath = {})
    {
        storage.init(platform.plugins());
        const Json me{{"id", 3},
                      {"username", "kassir"},
                      {"role", "KASSIR"},
                      {"company", {{"id", 1}, {"name", "Baraka savdo"}, {"type", "STORE_NETWORK"}}}};
        platform.prefs().setValue(PrefKeys::me, QString::fromStdString(me.dump()));
        platform.prefs().setValue(PrefKeys::stores, QStringLiteral(R"([{"id":7,"name":"Chilonzor"}])"));
        settings = std::make_unique<SettingsController>(storage);
        api = std::make_unique<ApiClient>(QStringLiteral("http://127.0.0.1:9"), platform.prefs());
        auth = std::make_unique<AuthProvider>(*api, platform.prefs(), storage, platform.plugins().packageInfo());
        awaitTask(auth->init());
        if (dbPath.isEmpty())
            dbPath = dbDir.filePath(QStringLiteral("zarivo.sqlite"));
        db = std::make_unique<AppDb>(dbPath);
        sync = std::make_unique<SyncService>(*api, *auth, *db, platform.prefs(), &connectivity);
        cart = std::make_unique<CartProvider>(*auth, *db, *settings, *sync, *api, platform.prefs());
    }

    ~TillFixture()
    {
        QElapsedTimer t;
        t.start();
        while ((sync->busy() || sync->warming()) && t.elapsed() < 30000)
            QTest::qWait(10);
        cart.reset();
        sync.reset();
    }

    static Json customer(qint64 id, const std::string &name, const std::string &phone, double debt = 0,
                         double balance = 0)
    {
        return Json{{"id", id}, {"name", name}, {"phone", phone}, {"debt", debt}, {"balance", balance}, {"is_active", true}};
    }

    void seedCustomers(const Json &customers)
    {
        awaitTask(db->upsertCustomers(customers));
        awaitTask(cart->load());
    }

    [[nodiscard]] std::vector<OutboxData> outbox(const QString &type) const
    {
        return awaitTask(db->outbox().select(Query::matching(R"("type" = ?)", {type}).orderedBy(R"("created_at", rowid)")));
    }
};
