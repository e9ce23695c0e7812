/*
 * Builds the cart and the services under it for the tests, and makes the JSON rows that fill the
 * database. The constructor initialises the storage, writes a user to the preferences if asked and
 * calls build, which creates the services from the settings up to the cart. Tests then write rows
 * with seed, which also loads the cart, and read results back through productById and outbox.
 * teardown lets the sync finish before it destroys the services, and restart follows it with a new
 * build over the same database file.
 */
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

#include <QTemporaryDir>
#include <QTest>
#include <memory>

using Json = nlohmann::ordered_json;

// QCOMPARE cannot take JSON values (its overloads make nlohmann's conversions ambiguous).
#define QCOMPARE_JSON(actual, expected)                                                                         \
    do {                                                                                                       \
        const Json actual_ = (actual);                                                                         \
        const Json expected_ = (expected);                                                                     \
        QVERIFY2(actual_ == expected_, qPrintable(QString::fromStdString(actual_.dump() + " != " + expected_.dump()))); \
    } while (false)

// The till's model as the program builds it, over a real database file and real preferences.
// Without a server: a signed-in user is restored from the preferences (no token), so nothing
// is ever pushed and every sale stays in the outbox, as on a till without network.
struct CartFixture {
    // userJson and stock share this id, so seeded stock rows belong to the store of the restored
    // user.
    static constexpr qint64 store = 7;

    // Declared ahead of the services, so it is destroyed after them: they are built on its
    // preferences and plugins.
    TestPlatform platform;
    std::unique_ptr<AppStorage> storage = std::make_unique<AppStorage>();
    QTemporaryDir dbDir;
    std::unique_ptr<SettingsController> settings;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<AuthProvider> auth;
    std::unique_ptr<AppDb> db;
    FakeConnectivity connectivity;
    std::unique_ptr<SyncService> sync;
    std::unique_ptr<CartProvider> cart;

    explicit CartFixture(const QString &base = QStringLiteral("http://127.0.0.1:9"), bool withUser = true)
    {
        storage->init(platform.plugins());
        // Must be written before build, because auth->init() runs in there and restores the user
        // from this value.
        if (withUser)
            platform.prefs().setValue(PrefKeys::me, QString::fromStdString(userJson().dump()));
        build(base);
    }

    ~CartFixture() { teardown(); }

    static Json userJson()
    {
        return Json{{"id", 3},
                    {"username", "kassir"},
                    {"role", "CASHIER"},
                    {"company", {{"id", 1}, {"name", "Baraka savdo"}, {"phone", "+998 90 123 45 67"}}},
                    {"stores", Json::array({Json{{"id", store}, {"name", "Chilonzor"}}})}};
    }

    // Builds (or, after `teardown`, rebuilds as after a restart) everything over the same files.
    void build(const QString &base)
    {
        settings = std::make_unique<SettingsController>(*storage);
        api = std::make_unique<ApiClient>(base, platform.prefs());
        // A connection attempt gives up after 2 s, well within the 30 s that teardown waits for a
        // running sync.
        api->setConnectTimeout(std::chrono::milliseconds(2000));
        auth = std::make_unique<AuthProvider>(*api, platform.prefs(), *storage, platform.plugins().packageInfo());
        awaitTask(auth->init());
        // The name stays the same within dbDir, so a rebuild opens the data the previous services
        // left.
        db = std::make_unique<AppDb>(dbDir.filePath(QStringLiteral("zarivo.sqlite")));
        sync = std::make_unique<SyncService>(*api, *auth, *db, platform.prefs(), &connectivity);
        cart = std::make_unique<CartProvider>(*auth, *db, *settings, *sync, *api, platform.prefs());
    }

    // As after a restart of the program: new preferences and services over the same files.
    void restart()
    {
        // Read before teardown destroys api; the default serves when the fixture was already torn
        // down.
        const QString base = api ? api->baseUrl() : QStringLiteral("http://127.0.0.1:9");
        teardown();
        platform.reset();
        storage = std::make_unique<AppStorage>();
        storage->init(platform.plugins());
        build(base);
    }

    void teardown()
    {
        QElapsedTimer t;
        t.start();
        // qWait runs the event loop, which lets the pending work finish; after 30 s the teardown
        // goes on regardless. With sync already null the loop is skipped, so the destructor may
        // follow an explicit teardown.
        while (sync && (sync->busy() || sync->warming()) && t.elapsed() < 30000)
            QTest::qWait(10);
        // Reverse of the order in build: the cart was constructed over the other services, so it
        // has to go first.
        cart.reset();
        sync.reset();
        db.reset();
        auth.reset();
        api.reset();
        settings.reset();
    }

    static Json product(qint64 id, const std::string &name, const std::string &barcode, double price,
                        const std::string &unit = "DONA")
    {
        Json p{{"id", id}, {"name", name}, {"unit", unit}, {"sell_price", price}, {"is_active", true}};
        // An empty barcode is stored as JSON null, not as an empty string.
        p["barcode"] = barcode.empty() ? Json(nullptr) : Json(barcode);
        return p;
    }

    static Json stock(qint64 product, double qty, double avgCost)
    {
        // The row id derives from the product, so product 3 gets stock row 1003 and two products
        // never share one.
        return Json{{"id", 1000 + product}, {"store", store}, {"product", product}, {"qty", qty}, {"avg_cost", avgCost}};
    }

    void seed(const Json &products, const Json &stocks = Json::array(), const Json &customers = Json::array())
    {
        awaitTask(db->upsertProducts(products));
        awaitTask(db->upsertStocks(stocks));
        awaitTask(db->upsertCustomers(customers));
        // Loaded last, so that the cart picks up the rows just written.
        awaitTask(cart->load());
    }

    [[nodiscard]] Product productById(qint64 id) const
    {
        const ProductTable &products = cart->products();
        for (size_t i = 0; i < products.size(); ++i)
            if (products.id(i) == id)
                return products[i];
        // Ends the test program, so a wrong id in a test shows up here and no value has to be
        // returned.
        qFatal("no product %lld", id);
    }

    static Json customer(qint64 id, const std::string &name, const std::string &phone, double debt = 0,
                         double balance = 0)
    {
        return Json{{"id", id}, {"name", name}, {"phone", phone}, {"debt", debt}, {"balance", balance}, {"is_active", true}};
    }

    void seedCustomers(const Json &customers) { seed(Json::array(), Json::array(), customers); }

    [[nodiscard]] std::vector<OutboxData> outbox(const QString &type) const
    {
        // rowid settles the order of operations created at the same moment.
        return awaitTask(db->outbox().select(Query::matching(R"("type" = ?)", {type}).orderedBy(R"("created_at", rowid)")));
    }
};
