// Wholesale trade between the demo producer and the demo shop: offers, orders through their status flow
// with stock on both sides, the ledger and payments, the credit limit, restock split per producer, racing
// actions, and who may see and do what.

#include "ServerFixture.h"

#include "domain/Secrets.h"

#include <cmath>

#include <QtTest>

#include <atomic>
#include <set>
#include <thread>

// The slots share one server and one database, and orders, stock and ledger rows pile up from one
// to the next. For that reason most checks read a value just before an action and compare the
// difference, and a test that changes a shared setting puts it back.
class TstServerB2b : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void offersVisibility();
    void offerWrites_data();
    void offerWrites();
    void orderCreationRefusals_data();
    void orderCreationRefusals();
    void wholeFlowMovesStockAndLedger();
    void transitions_data();
    void transitions();
    void shippedThenCancelledGoesBackToProducer();
    void creditLimitRefusesSubmit();
    void restockSuggestsAndSplitsPerProducer();
    void concurrentActionsTakeEffectOnce_data();
    void concurrentActionsTakeEffectOnce();
    void thirdCompanySeesNothing();

private:
    std::string tok(const char *user) { return server_.token(user); }
    // all gives the rows themselves, where a plain get of a list gives an answer with the rows
    // under results.
    Json offers(const std::string &token) { return server_.all("/b2b/offers/", token); }
    // An active offer of the demo producer whose barcode the shop also sells.
    Json matchingOffer(size_t index = 0);
    // A draft order of the shop, then driven through the given actions by the side each needs.
    Json orderAt(const std::string &status, double qty = 12);
    // This and the next two helpers return -1e9 when there is no matching row, so that a missing
    // row cannot be mistaken for a quantity or balance of 0.
    double stockQty(const std::string &token, int64_t store, const std::string &barcode);
    double producerStock(int64_t product);
    double partnerBalance();
    // A second producer (public, with its own user) selling one of the shop's low goods cheaper.
    void addSecondProducer();

    ServerFixture server_;
    // The ids from here to secondProducer_ are filled in initTestCase and stay fixed afterwards.
    int64_t shopStore_ = 0;
    int64_t producerStore_ = 0;
    int64_t producer_ = 0;
    int64_t secondProducer_ = 0;
    // Barcodes of the shop's own products. matchingOffer needs them to tell goods the shop already
    // sells from goods new to it.
    std::set<std::string> shopBarcodes_;
    // Numbers the products made by offerWrites, so that each has its own name.
    int serial_ = 0;
};

void TstServerB2b::initTestCase()
{
    std::string error;
    QVERIFY2(server_.start(error), error.c_str());
    shopStore_ = server_.get("/stores/", tok("owner")).body["results"][0]["id"].get<int64_t>();
    producerStore_ = server_.get("/stores/", tok("producer")).body["results"][0]["id"].get<int64_t>();
    producer_ = server_.get("/auth/me/", tok("producer")).body["company"]["id"].get<int64_t>();
    // Has to come after producer_ is known, because it copies one of that producer's offers.
    addSecondProducer();
    for (const Json &p : server_.all("/products/", tok("owner")))
        if (p["barcode"].is_string())
            shopBarcodes_.insert(p["barcode"].get<std::string>());
    // No credit limit while the flows run; the credit test sets its own.
    const Json partner = server_.all("/b2b/partners/", tok("producer"))[0];
    // Confirms the limit the demo data starts with before it is taken away, so a change in that
    // data shows up here and not as odd refusals later.
    QCOMPARE(partner["credit_limit"].get<double>(), 5000000.0);
    QCOMPARE(server_.patch("/b2b/partners/" + std::to_string(partner["id"].get<int64_t>()) + "/",
                           Json{{"credit_limit", 0}}, tok("producer"))
                 .status,
             200);
}

void TstServerB2b::cleanupTestCase()
{
    QCOMPARE(server_.stop(), 0);
}

void TstServerB2b::addSecondProducer()
{
    const auto db = server_.openDb();
    const std::string now = "2026-01-01T00:00:00.000Z";
    // The producer, its user, its product and its offer are written in one transaction, so the
    // running server sees the whole of it or nothing.
    db->beginWrite();
    db->exec("INSERT INTO companies(name, type, is_public, created_at) VALUES ('Ikkinchi zavod', 'PRODUCER', 1, ?)",
             now);
    // Read straight after the insert, because the insert of the user that follows would replace
    // the last id.
    secondProducer_ = db->lastId();
    // The password is stored hashed, as the server expects it, so that tok("zavod2") can sign in
    // over HTTP like the demo users.
    db->exec("INSERT INTO users(company_id, username, password_hash, role, created_at) VALUES (?, 'zavod2', ?, 'OWNER', ?)",
             static_cast<int64_t>(secondProducer_), zs::hashSecret(ServerFixture::kPassword), now);
    // The shop's first low good that the demo producer also offers, sold here at 1 so'm less.
    auto &low = db->query("SELECT p.name, p.barcode, o.wholesale_price FROM b2b_offers o JOIN products p "
                          "ON p.id = o.product_id WHERE o.producer_id = ? AND o.is_active = 1 ORDER BY o.id LIMIT 1",
                          static_cast<int64_t>(producer_));
    QVERIFY(low.executeStep());
    // The same barcode under another company is what makes this the same good: products have their
    // own id in each company and are matched by barcode.
    db->exec("INSERT INTO products(company_id, name, barcode, sell_price, updated_at, seq) VALUES (?, ?, ?, 0, ?, 1)",
             static_cast<int64_t>(secondProducer_), low.getColumn(0).getString(), low.getColumn(1).getString(), now);
    const int64_t product = db->lastId();
    // A price of 1500 would become 1499 here, which makes this the cheapest offer for the good.
    // The minimum of 1 lets later tests order small quantities from it.
    db->exec("INSERT INTO b2b_offers(producer_id, product_id, wholesale_price, min_qty, created_at, updated_at) "
             "VALUES (?, ?, ?, 1, ?, ?)",
             static_cast<int64_t>(secondProducer_), product, low.getColumn(2).getDouble() - 1, now, now);
    db->commit();
}

// Index 0 is the first match in the order the server lists them, 1 the second. The second
// producer's offer is passed over although its barcode matches too. With too few matches the
// result is null, so callers check for an object or fail on the first field they read.
Json TstServerB2b::matchingOffer(size_t index)
{
    size_t seen = 0;
    for (const Json &o : offers(tok("owner"))) {
        if (o["producer"] != producer_ || !shopBarcodes_.count(o["barcode"].get<std::string>()))
            continue;
        if (seen++ == index)
            return o;
    }
    return nullptr;
}

// Creates a draft and posts the actions one by one until the wanted status is reached. For
// CONFIRMED the shop submits, the producer confirms, and the third round stops before shipping.
// The result is null when the order could not be created or did not get there.
Json TstServerB2b::orderAt(const std::string &status, double qty)
{
    // The second matching offer, while the tests that look at single lines use the first.
    const Json offer = matchingOffer(1);
    const auto made = server_.post("/b2b/orders/",
                                   Json{{"producer_id", producer_}, {"store_id", shopStore_}, {"note", "test"},
                                        {"lines", Json::array({Json{{"offer_id", offer["id"]}, {"qty", qty}}})}},
                                   tok("owner"));
    if (made.status != 201)
        return nullptr;
    const std::string id = std::to_string(made.body["id"].get<int64_t>());
    const std::vector<std::pair<std::string, const char *>> path = {{"SUBMITTED", "submit"},
                                                                    {"CONFIRMED", "confirm"},
                                                                    {"SHIPPED", "ship"},
                                                                    {"RECEIVED", "receive"}};
    // Not a station on the path above, so the shop cancels the order straight from draft.
    if (status == "CANCELLED")
        return server_.post("/b2b/orders/" + id + "/cancel/", nullptr, tok("owner")).body;
    Json order = made.body;
    for (const auto &[reached, action] : path) {
        // Checked before the action, so a wanted DRAFT posts nothing at all.
        if (order["status"] == status)
            break;
        // Confirming and shipping are the producer's steps, submitting and receiving the shop's;
        // the wrong side would get 403.
        const bool producerStep = std::string(action) == "confirm" || std::string(action) == "ship";
        order = server_.post("/b2b/orders/" + id + "/" + action + "/", nullptr, tok(producerStep ? "producer" : "owner"))
                    .body;
    }
    // Reached after the fourth action as well, when the loop ends by itself for RECEIVED. If an
    // action was refused, its error answer has no such status and the result is null.
    return order["status"] == status ? order : Json(nullptr);
}

// Looks up by barcode, since the shop's product has another id than the producer's product named
// in offers and orders.
double TstServerB2b::stockQty(const std::string &token, int64_t store, const std::string &barcode)
{
    for (const Json &s : server_.all("/stocks/?store=" + std::to_string(store), token))
        if (s["barcode"] == barcode)
            return s["qty"].get<double>();
    return -1e9;
}

// Looks up by product id, which works on this side because offers and order lines carry the
// producer's own product.
double TstServerB2b::producerStock(int64_t product)
{
    for (const Json &s : server_.all("/stocks/?store=" + std::to_string(producerStore_), tok("producer")))
        if (s["product"] == product)
            return s["qty"].get<double>();
    return -1e9;
}

// What the shop owes the demo producer, as the shop sees it; invoices raise it and payments lower
// it.
double TstServerB2b::partnerBalance()
{
    for (const Json &p : server_.all("/b2b/partners/", tok("owner")))
        if (p["producer"] == producer_)
            return p["balance"].get<double>();
    return -1e9;
}

void TstServerB2b::offersVisibility()
{
    const Json mine = offers(tok("producer"));
    QVERIFY(mine.size() >= 10);
    // Without a withdrawn offer in the data, the check that the shop does not see it would prove
    // nothing.
    bool sawInactive = false;
    for (const Json &o : mine) {
        QCOMPARE(o["producer"].get<int64_t>(), producer_);
        sawInactive = sawInactive || !o["is_active"].get<bool>();
    }
    QVERIFY2(sawInactive, "the producer sees its withdrawn offer too");

    // The shop sees active offers of public producers only.
    const Json shop = offers(tok("owner"));
    QVERIFY(!shop.empty());
    for (const Json &o : shop) {
        QVERIFY(o["is_active"].get<bool>());
        for (const char *key : {"id", "producer", "producer_name", "product_name", "region", "min_qty", "unit",
                                "wholesale_price"})
            QVERIFY2(o.contains(key), key);
    }
    // With 12 offers of the producer, 11 are active and the second producer adds one, so the shop
    // sees 12. This counts on exactly one withdrawn offer, and so on running before offerWrites,
    // which adds another.
    QCOMPARE(shop.size(), mine.size() - 1 + 1); // the withdrawn one is gone, the second producer's is there

    // A producer that is not public is seen by its partners only; a paused partnership hides a public one.
    const auto db = server_.openDb();
    // Changed in the database while the server runs, so the next request has to read the flag
    // anew. It is set back right after the check, because later tests order from this producer.
    db->exec("UPDATE companies SET is_public = 0 WHERE id = ?", static_cast<int64_t>(secondProducer_));
    QCOMPARE(offers(tok("owner")).size(), mine.size() - 1);
    db->exec("UPDATE companies SET is_public = 1 WHERE id = ?", static_cast<int64_t>(secondProducer_));
    db->exec("UPDATE b2b_partners SET is_active = 0 WHERE producer_id = ?", static_cast<int64_t>(producer_));
    // What is left is the single offer of the second producer, which the shop sees without being
    // its partner.
    QCOMPARE(offers(tok("owner")).size(), size_t(1));
    db->exec("UPDATE b2b_partners SET is_active = 1 WHERE producer_id = ?", static_cast<int64_t>(producer_));

    QCOMPARE(server_.get("/b2b/offers/", tok("kassir")).status, 403);
}

void TstServerB2b::offerWrites_data()
{
    QTest::addColumn<QString>("user");
    // Chooses between a product made for the row, one that already has an offer, and one that
    // belongs to the shop.
    QTest::addColumn<QString>("kind"); // which product the new offer names
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("errorKey");
    // Prices and quantities are sent as text, and the region has spaces around it that the server
    // is expected to trim.
    QTest::newRow("own product") << "producer" << "free" << R"({"wholesale_price": "1500.00", "min_qty": "4.0", "region": " Andijon ", "is_active": true})" << 201 << "";
    QTest::newRow("no price") << "producer" << "free" << R"({"min_qty": "4.0"})" << 400 << "wholesale_price";
    QTest::newRow("zero min qty") << "producer" << "free" << R"({"wholesale_price": "10.00", "min_qty": "0"})" << 400 << "min_qty";
    QTest::newRow("product offered already") << "producer" << "offered" << R"({"wholesale_price": "10.00"})" << 400 << "product";
    QTest::newRow("shop's product") << "producer" << "shop" << R"({"wholesale_price": "10.00"})" << 400 << "product";
    // The shop is refused for what it is, before the product is looked at: the answer carries
    // detail and not product.
    QTest::newRow("shop may not offer") << "owner" << "shop" << R"({"wholesale_price": "10.00"})" << 403 << "detail";
}

void TstServerB2b::offerWrites()
{
    QFETCH(QString, user);
    QFETCH(QString, kind);
    QFETCH(QString, body);
    QFETCH(int, status);
    QFETCH(QString, errorKey);
    const std::string producerTok = tok("producer");
    int64_t product = 0;
    // A new product for the row, so that a refusal cannot come from an offer that exists already.
    if (kind == "free") {
        const auto made = server_.post("/products/",
                                       Json{{"name", "Yangi mahsulot " + std::to_string(++serial_)},
                                            {"sell_price", "2000.00"}},
                                       producerTok);
        QCOMPARE(made.status, 201);
        product = made.body["id"].get<int64_t>();
    } else if (kind == "offered") {
        product = offers(producerTok)[0]["product"].get<int64_t>();
    } else {
        product = server_.get("/products/", tok("owner")).body["results"][0]["id"].get<int64_t>();
    }
    Json request = Json{{"product", product}};
    // The fields of the row are laid over the product, so a row needs to name just what it is
    // about.
    request.update(Json::parse(body.toStdString()));
    const auto a = server_.post("/b2b/offers/", request, tok(user.toStdString().c_str()));
    QCOMPARE(a.status, status);
    // Rows that expect an error end here; what follows needs the offer to exist.
    if (status != 201) {
        QVERIFY2(a.body.contains(errorKey.toStdString()), a.raw.c_str());
        return;
    }
    QCOMPARE(a.body["region"].get<std::string>(), std::string("Andijon"));
    QCOMPARE(a.body["min_qty"].get<double>(), 4.0);
    const std::string path = "/b2b/offers/" + std::to_string(a.body["id"].get<int64_t>()) + "/";
    // A patch with two fields leaves the others as they were, which the unchanged minimum of 4
    // shows. Withdrawing the offer also keeps it out of the shop's list in later tests.
    const auto patched = server_.patch(path, Json{{"wholesale_price", "1750.50"}, {"is_active", false}}, producerTok);
    QCOMPARE(patched.status, 200);
    QCOMPARE(patched.body["wholesale_price"].get<double>(), 1750.5);
    QCOMPARE(patched.body["min_qty"].get<double>(), 4.0);
    QVERIFY(!patched.body["is_active"].get<bool>());
    // Another producer, a shop and a producer's agent may not touch it.
    QCOMPARE(server_.patch(path, Json{{"wholesale_price", "1.00"}}, tok("zavod2")).status, 404);
    QCOMPARE(server_.patch(path, Json{{"wholesale_price", "1.00"}}, tok("owner")).status, 403);
}

void TstServerB2b::orderCreationRefusals_data()
{
    // Names the one thing that is spoiled in an order that would otherwise be accepted.
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("errorKey");
    QTest::newRow("below minimum") << "below" << 400 << "lines";
    QTest::newRow("two producers") << "mixed" << 400 << "lines";
    QTest::newRow("withdrawn offer") << "inactive" << 400 << "lines";
    QTest::newRow("unknown offer") << "unknown" << 400 << "lines";
    QTest::newRow("no lines") << "empty" << 400 << "lines";
    QTest::newRow("zero quantity") << "zero" << 400 << "lines";
    QTest::newRow("another company's store") << "store" << 400 << "store_id";
    QTest::newRow("cashier") << "cashier" << 403 << "detail";
    QTest::newRow("producer orders") << "producer" << 403 << "detail";
}

void TstServerB2b::orderCreationRefusals()
{
    QFETCH(QString, what);
    QFETCH(int, status);
    QFETCH(QString, errorKey);
    // Starts from a valid order of exactly the minimum quantity, so that the change made for the
    // row is the sole reason for the refusal.
    const Json offer = matchingOffer(0);
    const double minQty = offer["min_qty"].get<double>();
    Json lines = Json::array({Json{{"offer_id", offer["id"]}, {"qty", std::to_string(minQty) }}});
    int64_t store = shopStore_;
    const char *user = "owner";
    // One less than the minimum: with a minimum of 6 the line asks for 5.
    if (what == "below")
        lines[0]["qty"] = minQty - 1;
    else if (what == "mixed") {
        // The second producer's offer has a minimum of 1, so 5 is a good quantity and what is
        // wrong is that the line belongs to another producer.
        for (const Json &o : offers(tok("owner")))
            if (o["producer"] == secondProducer_)
                lines.push_back(Json{{"offer_id", o["id"]}, {"qty", "5.0"}});
    } else if (what == "inactive") {
        // The producer's own list is used because the shop's does not contain withdrawn offers.
        for (const Json &o : offers(tok("producer")))
            if (!o["is_active"].get<bool>())
                lines[0]["offer_id"] = o["id"];
    } else if (what == "unknown")
        lines[0]["offer_id"] = 999999;
    else if (what == "empty")
        lines = Json::array();
    else if (what == "zero")
        lines[0]["qty"] = "0.0";
    else if (what == "store")
        store = producerStore_;
    else if (what == "cashier")
        user = "kassir";
    else if (what == "producer")
        user = "producer";
    // Counted before and after, so that a refused request which still left an order behind would
    // be noticed.
    const int64_t before = server_.get("/b2b/orders/", tok("owner")).body["count"].get<int64_t>();
    const auto a = server_.post("/b2b/orders/",
                                Json{{"producer_id", producer_}, {"store_id", store}, {"note", ""}, {"lines", lines}},
                                tok(user));
    QCOMPARE(a.status, status);
    QVERIFY2(a.body.contains(errorKey.toStdString()), a.raw.c_str());
    QCOMPARE(server_.get("/b2b/orders/", tok("owner")).body["count"].get<int64_t>(), before);
}

void TstServerB2b::wholeFlowMovesStockAndLedger()
{
    const std::string owner = tok("owner"), producer = tok("producer");
    // One line the shop already sells (same barcode), one it has never had.
    const Json known = matchingOffer(0);
    Json fresh;
    // The good is picked by the start of its name; rfind with position 0 matches nowhere else.
    for (const Json &o : offers(owner))
        if (o["producer"] == producer_ && o["product_name"].get<std::string>().rfind("Sharbat", 0) == 0)
            fresh = o;
    QVERIFY(known.is_object() && fresh.is_object());
    // The value for a missing row: the shop has no stock record of this good yet. The checks of a
    // new product and its average cost below depend on that.
    QCOMPARE(stockQty(owner, shopStore_, fresh["barcode"].get<std::string>()), -1e9);
    const double shopBefore = stockQty(owner, shopStore_, known["barcode"].get<std::string>());
    const double producerBefore = producerStock(known["product"].get<int64_t>());
    const double balanceBefore = partnerBalance();

    // No price is sent. The first offer appears twice, with 20 and 4, around a line of 10.5 of the
    // new good.
    const auto made = server_.post("/b2b/orders/",
                                   Json{{"producer_id", producer_}, {"store_id", shopStore_}, {"note", "  Tezroq "},
                                        {"lines", Json::array({Json{{"offer_id", known["id"]}, {"qty", "20.0"}},
                                                               Json{{"offer_id", fresh["id"]}, {"qty", "10.5"}},
                                                               Json{{"offer_id", known["id"]}, {"qty", "4.0"}}})}},
                                   owner);
    QCOMPARE(made.status, 201);
    const Json order = made.body;
    QCOMPARE(order["status"].get<std::string>(), std::string("DRAFT"));
    QCOMPARE(order["note"].get<std::string>(), std::string("Tezroq"));
    QCOMPARE(order["lines"].size(), size_t(2)); // the same offer twice is one line
    // 20 and 4 are added up in the place of the first of the two lines, and the new good stays
    // second.
    QCOMPARE(order["lines"][0]["qty"].get<double>(), 24.0);
    // Priced by the server from the offers, whatever the client thought.
    const double total = 24 * known["wholesale_price"].get<double>() + 10.5 * fresh["wholesale_price"].get<double>();
    // QCOMPARE compares doubles with a small relative tolerance, so the order in which the server
    // adds up the lines does not matter.
    QCOMPARE(order["total"].get<double>(), total);
    QCOMPARE(order["lines"][1]["unit_price"].get<double>(), fresh["wholesale_price"].get<double>());
    for (const char *key : {"number", "store_company", "store_company_name", "store_name", "producer_name",
                            "created_at"})
        QVERIFY2(order.contains(key), key);

    const std::string path = "/b2b/orders/" + std::to_string(order["id"].get<int64_t>()) + "/";
    QCOMPARE(server_.get(path, producer).body["status"].get<std::string>(), std::string("DRAFT"));
    QCOMPARE(server_.post(path + "submit/", nullptr, owner).body["status"].get<std::string>(), std::string("SUBMITTED"));
    QCOMPARE(server_.post(path + "confirm/", nullptr, producer).body["status"].get<std::string>(),
             std::string("CONFIRMED"));
    // Confirming is a promise and moves no goods; the stock leaves on shipping.
    QCOMPARE(producerStock(known["product"].get<int64_t>()), producerBefore);
    QCOMPARE(server_.post(path + "ship/", nullptr, producer).body["status"].get<std::string>(), std::string("SHIPPED"));
    QCOMPARE(producerStock(known["product"].get<int64_t>()), producerBefore - 24);
    // Between shipping and receipt the goods are in neither stock: the producer's is down by 24
    // and the shop's has not changed.
    QCOMPARE(stockQty(owner, shopStore_, known["barcode"].get<std::string>()), shopBefore);

    // The till's cursor before the receipt sees the new stock afterwards.
    const std::string cursor = server_.get("/sync/pull/?limit=500", owner).body["next_cursor"].get<std::string>();
    Json pulled = server_.get("/sync/pull/?limit=500&since=" + cursor, owner).body;
    // Reads on to the end of the feed, so that the cursor kept next stands after everything that
    // happened before the receipt.
    while (pulled["has_more"].get<bool>())
        pulled = server_.get("/sync/pull/?limit=500&since=" + pulled["next_cursor"].get<std::string>(), owner).body;
    const std::string settled = pulled["next_cursor"].get<std::string>();

    // The statistics count the goods from producers in the month they came in, for the store they came to.
    const auto b2bThisMonth = [&](int64_t store) {
        const Json months = server_.get("/reports/stats/?months=1&store=" + std::to_string(store), owner).body["months"];
        return months.empty() ? -1.0 : months.back()["b2b_purchases"].get<double>();
    };
    const double b2bBefore = b2bThisMonth(shopStore_);
    // A second store of the shop serves as the control: its figure has to stay as it is.
    const int64_t otherStore = server_.get("/stores/", owner).body["results"][1]["id"].get<int64_t>();
    const double otherBefore = b2bThisMonth(otherStore);
    QVERIFY(b2bBefore >= 0 && otherBefore >= 0);

    const auto received = server_.post(path + "receive/", nullptr, owner);
    QCOMPARE(received.status, 200);
    // Compared in whole hundredths, so 1234.56 counts as 123456 and rounding in the sums cannot
    // fail the test.
    QCOMPARE(std::llround(b2bThisMonth(shopStore_) * 100), std::llround((b2bBefore + total) * 100));
    QCOMPARE(b2bThisMonth(otherStore), otherBefore);
    QCOMPARE(received.body["status"].get<std::string>(), std::string("RECEIVED"));
    QVERIFY(received.body["received_at"].is_string());
    QCOMPARE(stockQty(owner, shopStore_, known["barcode"].get<std::string>()), shopBefore + 24);
    // The good had no stock row before, so the receipt has created the product and its stock for
    // the shop.
    QCOMPARE(stockQty(owner, shopStore_, fresh["barcode"].get<std::string>()), 10.5);

    // Read from the settled cursor, so what appears here was changed by the receipt: the raised
    // stock of the known good and the product created for the new one.
    const Json feed = server_.get("/sync/pull/?limit=500&since=" + settled, owner).body;
    bool stockInFeed = false, productInFeed = false;
    for (const Json &s : feed["stocks"])
        stockInFeed = stockInFeed || (s["barcode"] == known["barcode"] && s["qty"].get<double>() == shopBefore + 24);
    for (const Json &p : feed["products"])
        productInFeed = productInFeed || p["barcode"] == fresh["barcode"];
    QVERIFY2(stockInFeed && productInFeed, feed.dump().c_str());

    // Goods in at the order's prices: a KIRIM movement and the new product's average cost.
    bool movement = false;
    // Looks for the quantity and the price together, since other KIRIM movements of the store may
    // share one of them.
    for (const Json &m : server_.all("/stock/movements/?store=" + std::to_string(shopStore_) + "&type=KIRIM", owner))
        movement = movement || (m["qty_delta"].get<double>() == 10.5
                                && m["unit_cost"].get<double>() == fresh["wholesale_price"].get<double>());
    QVERIFY(movement);
    // There was no older stock to average with, so the average cost is exactly the price of this
    // order.
    for (const Json &s : server_.all("/stocks/?store=" + std::to_string(shopStore_), owner))
        if (s["barcode"] == fresh["barcode"])
            QCOMPARE(s["avg_cost"].get<double>(), fresh["wholesale_price"].get<double>());

    // The debt is on the ledger of both sides; a payment lowers it and shows on both.
    QCOMPARE(partnerBalance(), balanceBefore + total);
    // The ledger lists the newest entry first, so the invoice of this receipt is at 0.
    const Json shopLedger = server_.get("/b2b/ledger/", owner).body["results"];
    QCOMPARE(shopLedger[0]["type"].get<std::string>(), std::string("INVOICE"));
    QCOMPARE(shopLedger[0]["order"], order["id"]);
    QCOMPARE(shopLedger[0]["amount"].get<double>(), total);
    const auto paid = server_.post("/b2b/pay/", Json{{"producer_id", producer_}, {"amount", "100000.00"}, {"note", "Naqd"}},
                                   owner);
    QCOMPARE(paid.status, 201);
    // Starting from 0, a total of 150000 would leave 50000 after this payment.
    QCOMPARE(paid.body["balance"].get<double>(), balanceBefore + total - 100000);
    const Json producerLedger = server_.get("/b2b/ledger/", producer).body["results"];
    QCOMPARE(producerLedger[0]["type"].get<std::string>(), std::string("PAYMENT"));
    // A payment belongs to no order, and the key is left out rather than set to null.
    QVERIFY(!producerLedger[0].contains("order"));
    QCOMPARE(producerLedger[0]["store_company_name"].get<std::string>(), std::string("Demo do'kon"));
    QCOMPARE(producerLedger[1]["type"].get<std::string>(), std::string("INVOICE"));
    Json theirs;
    for (const Json &p : server_.all("/b2b/partners/", producer))
        theirs = p;
    QCOMPARE(theirs["balance"].get<double>(), balanceBefore + total - 100000);

    // Payments: a positive amount, to a partner, by the shop's managers.
    QCOMPARE(server_.post("/b2b/pay/", Json{{"producer_id", producer_}, {"amount", "0"}}, owner).status, 400);
    QCOMPARE(server_.post("/b2b/pay/", Json{{"producer_id", 999999}, {"amount", "10.00"}}, owner).status, 400);
    QCOMPARE(server_.post("/b2b/pay/", Json{{"producer_id", producer_}, {"amount", "10.00"}}, tok("omborchi")).status,
             403);
    // The three refused payments have left the debt as the good one made it.
    QCOMPARE(partnerBalance(), balanceBefore + total - 100000);
}

// Four actions from six statuses give 24 rows, four more try the other side, cancelling gives 12,
// and four rows test roles: 44 in all, each with an order of its own.
void TstServerB2b::transitions_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("status");
    const char *const statuses[] = {"DRAFT", "SUBMITTED", "CONFIRMED", "SHIPPED", "RECEIVED", "CANCELLED"};
    // The one status from which an action is allowed, and the side that may take it.
    struct Step {
        const char *action, *from, *side;
    };
    const Step steps[] = {{"submit", "DRAFT", "shop"},
                          {"confirm", "SUBMITTED", "producer"},
                          {"ship", "CONFIRMED", "producer"},
                          {"receive", "SHIPPED", "shop"}};
    for (const Step &s : steps) {
        for (const char *from : statuses) {
            // Only the right side in the right status moves the order.
            const bool ok = std::string(from) == s.from;
            const char *rightUser = std::string(s.side) == "shop" ? "owner" : "producer";
            const char *wrongUser = std::string(s.side) == "shop" ? "producer" : "owner";
            QTest::newRow((std::string(s.action) + " " + from).c_str()) << from << s.action << rightUser << (ok ? 200 : 400);
            // The other side is tried in the right status alone, so that its 403 comes from who is
            // asking and not from the state of the order.
            if (ok)
                QTest::newRow((std::string(s.action) + " by the other side").c_str()) << from << s.action << wrongUser
                                                                                   << 403;
        }
    }
    for (const char *from : statuses) {
        // Either side may cancel until the goods are received, even when they are on their way. A
        // finished or cancelled order stays as it is.
        const bool open = std::string(from) != "RECEIVED" && std::string(from) != "CANCELLED";
        for (const char *user : {"owner", "producer"})
            QTest::newRow((std::string("cancel ") + from + " by " + user).c_str()) << from << "cancel" << user
                                                                                   << (open ? 200 : 400);
    }
    // Roles of each side.
    QTest::newRow("storekeeper submits") << "DRAFT" << "submit" << "omborchi" << 200;
    QTest::newRow("shop agent may not submit") << "DRAFT" << "submit" << "agent" << 403;
    QTest::newRow("cashier may not cancel") << "DRAFT" << "cancel" << "kassir" << 403;
    QTest::newRow("storekeeper receives") << "SHIPPED" << "receive" << "omborchi" << 200;
}

void TstServerB2b::transitions()
{
    QFETCH(QString, from);
    QFETCH(QString, action);
    QFETCH(QString, user);
    QFETCH(int, status);
    // A new order for the row, so one row cannot spoil the status that another starts from.
    const Json order = orderAt(from.toStdString());
    QVERIFY2(order.is_object(), "order not driven to its status");
    const std::string path = "/b2b/orders/" + std::to_string(order["id"].get<int64_t>()) + "/";
    const auto a = server_.post(path + action.toStdString() + "/", nullptr, tok(user.toStdString().c_str()));
    QCOMPARE(a.status, status);
    // Read back in a separate request, so the check covers what was stored and not just what the
    // action answered.
    const std::string now = server_.get(path, tok("owner")).body["status"].get<std::string>();
    if (status == 200) {
        // Any change of status will do here; which status follows which is checked in
        // wholeFlowMovesStockAndLedger.
        QVERIFY(a.body["status"] != from.toStdString());
        QCOMPARE(now, a.body["status"].get<std::string>());
    } else {
        QVERIFY2(a.body["detail"].is_string() && !a.body["detail"].get<std::string>().empty(), a.raw.c_str());
        QCOMPARE(now, from.toStdString());
    }
}

void TstServerB2b::shippedThenCancelledGoesBackToProducer()
{
    const Json order = orderAt("SHIPPED");
    QVERIFY(order.is_object());
    const int64_t product = order["lines"][0]["product"].get<int64_t>();
    // Read after shipping, so the 12 units of the default order are already gone from it and have
    // to come back on cancelling.
    const double shipped = producerStock(product);
    const std::string path = "/b2b/orders/" + std::to_string(order["id"].get<int64_t>()) + "/";
    QCOMPARE(server_.post(path + "cancel/", nullptr, tok("producer")).status, 200);
    QCOMPARE(producerStock(product), shipped + 12);
    // Shipping more than the warehouse holds is refused and leaves the order confirmed.
    const Json big = orderAt("CONFIRMED", 1e6);
    QVERIFY(big.is_object());
    const std::string bigPath = "/b2b/orders/" + std::to_string(big["id"].get<int64_t>()) + "/";
    const auto refused = server_.post(bigPath + "ship/", nullptr, tok("producer"));
    QCOMPARE(refused.status, 400);
    QVERIFY2(refused.raw.find("Not enough") != std::string::npos, refused.raw.c_str());
    QCOMPARE(server_.get(bigPath, tok("producer")).body["status"].get<std::string>(), std::string("CONFIRMED"));
    // The refused shipment took nothing, not even the part that was in stock.
    QCOMPARE(producerStock(product), shipped + 12);
    // Cancelled so that its huge total does not stay among the orders on their way, which count
    // against the credit limit.
    QCOMPARE(server_.post(bigPath + "cancel/", nullptr, tok("owner")).status, 200);
}

void TstServerB2b::creditLimitRefusesSubmit()
{
    const std::string producer = tok("producer");
    const Json partner = server_.all("/b2b/partners/", producer)[0];
    const std::string partnerPath = "/b2b/partners/" + std::to_string(partner["id"].get<int64_t>()) + "/";
    const double balance = partner["balance"].get<double>();
    // Stays a draft while the sum below is made, so its own total is not part of what is pending.
    const Json order = orderAt("DRAFT");
    QVERIFY(order.is_object());
    const double total = order["total"].get<double>();
    // Makes sure that at least one order is on its way, whatever earlier tests left behind.
    QVERIFY(orderAt("SUBMITTED").is_object());
    // Orders already on their way count as owed.
    double pending = 0;
    // Summed over everything under way with this producer, orders left by other tests included,
    // because the server counts those too.
    for (const char *s : {"SUBMITTED", "CONFIRMED", "SHIPPED"})
        for (const Json &o : server_.all(std::string("/b2b/orders/?status=") + s, producer))
            pending += o["total"].get<double>();
    QVERIFY(pending > 0);
    const std::string path = "/b2b/orders/" + std::to_string(order["id"].get<int64_t>()) + "/";

    // One short of what is needed. With a balance of 100000, 50000 pending and a total of 20000,
    // the limit is 169999 and the order would bring the debt to 170000.
    QCOMPARE(server_.patch(partnerPath, Json{{"credit_limit", balance + pending + total - 1}}, producer).status, 200);
    const auto refused = server_.post(path + "submit/", nullptr, tok("owner"));
    QCOMPARE(refused.status, 400);
    QVERIFY2(refused.body["detail"].get<std::string>().find("credit limit") != std::string::npos, refused.raw.c_str());
    QCOMPARE(server_.get(path, tok("owner")).body["status"].get<std::string>(), std::string("DRAFT"));

    // Exactly enough is accepted, so the limit itself may still be reached.
    QCOMPARE(server_.patch(partnerPath, Json{{"credit_limit", balance + pending + total}}, producer).status, 200);
    QCOMPARE(server_.post(path + "submit/", nullptr, tok("owner")).status, 200);
    // The shop may not set its own terms; a limit of 0 means none.
    QCOMPARE(server_.patch(partnerPath, Json{{"credit_limit", 0}}, tok("owner")).status, 403);
    // Takes the limit away again for the tests that follow, and lets the large order below through
    // although the shop owes more than 0.
    QCOMPARE(server_.patch(partnerPath, Json{{"credit_limit", 0}}, producer).status, 200);
    const Json big = orderAt("DRAFT", 5000);
    QVERIFY(big.is_object());
    QCOMPARE(server_.post("/b2b/orders/" + std::to_string(big["id"].get<int64_t>()) + "/submit/", nullptr, tok("owner"))
                 .status,
             200);
    // Cancelled by the producer this time, so that the large order is no longer pending.
    QCOMPARE(server_.post("/b2b/orders/" + std::to_string(big["id"].get<int64_t>()) + "/cancel/", nullptr, producer)
                 .status,
             200);
}

void TstServerB2b::restockSuggestsAndSplitsPerProducer()
{
    const std::string owner = tok("owner");
    // Without a store the request is incomplete, while a store of another company is answered as
    // if it did not exist.
    QCOMPARE(server_.get("/b2b/restock/", owner).status, 400);
    QCOMPARE(server_.get("/b2b/restock/?store=" + std::to_string(producerStore_), owner).status, 404);
    const Json suggestions = server_.get("/b2b/restock/?store=" + std::to_string(shopStore_), owner).body;
    QVERIFY(suggestions.is_array() && !suggestions.empty());
    Json twoOffers, oneOffer;
    for (const Json &s : suggestions) {
        // A good is suggested once its stock has fallen to its low level or under it.
        QVERIFY(s["qty"].get<double>() <= s["low_stock"].get<double>());
        // Both producers sell the good that addSecondProducer copied. The other kind has the demo
        // producer as its single source, so its line is sure to go to him.
        if (s["offers"].size() >= 2)
            twoOffers = s;
        else if (s["offers"].size() == 1 && s["offers"][0]["producer_id"] == producer_)
            oneOffer = s;
    }
    QVERIFY2(twoOffers.is_object() && oneOffer.is_object(), suggestions.dump().c_str());
    // Cheapest first; the quantity reaches twice the level and never goes below the minimum.
    QVERIFY(twoOffers["offers"][0]["wholesale_price"].get<double>() <= twoOffers["offers"][1]["wholesale_price"].get<double>());
    const Json o = oneOffer["offers"][0];
    // With a low level of 10 and 3 in stock, 2 * 10 - 3 gives 17; if the offer's minimum were 20,
    // the suggestion would be 20.
    QCOMPARE(o["suggested_qty"].get<double>(),
             std::max(o["min_qty"].get<double>(), 2 * oneOffer["low_stock"].get<double>() - oneOffer["qty"].get<double>()));

    // The lines of the two producers are mixed on purpose: first one offer of the shared good,
    // then the demo producer's own line, then the other offer of the shared good.
    const auto made = server_.post(
        "/b2b/restock/orders/",
        Json{{"store_id", shopStore_},
             {"lines", Json::array({Json{{"offer_id", twoOffers["offers"][0]["offer_id"]}, {"qty", "10.0"}},
                                    Json{{"offer_id", o["offer_id"]}, {"qty", o["suggested_qty"]}},
                                    Json{{"offer_id", twoOffers["offers"][1]["offer_id"]}, {"qty", "12.0"}}})}},
        owner);
    QCOMPARE(made.status, 201);
    // Three lines but two orders, as the demo producer gets two of them.
    QCOMPARE(made.body.size(), size_t(2));
    std::set<int64_t> producers;
    size_t lines = 0;
    for (const Json &order : made.body) {
        producers.insert(order["producer"].get<int64_t>());
        QCOMPARE(order["status"].get<std::string>(), std::string("DRAFT"));
        QCOMPARE(order["store"].get<int64_t>(), shopStore_);
        lines += order["lines"].size();
        for (const Json &l : order["lines"])
            QVERIFY(l["product_name"].is_string());
    }
    QCOMPARE(producers, (std::set<int64_t>{producer_, secondProducer_}));
    QCOMPARE(lines, size_t(3));
    // One bad line refuses the whole split: no order is left half made.
    const int64_t before = server_.get("/b2b/orders/", owner).body["count"].get<int64_t>();
    // The good line comes first, so an order made from it before the unknown offer was met would
    // show in the count.
    const auto refused = server_.post(
        "/b2b/restock/orders/",
        Json{{"store_id", shopStore_},
             {"lines", Json::array({Json{{"offer_id", o["offer_id"]}, {"qty", o["suggested_qty"]}},
                                    Json{{"offer_id", 999999}, {"qty", "1.0"}}})}},
        owner);
    QCOMPARE(refused.status, 400);
    QCOMPARE(server_.get("/b2b/orders/", owner).body["count"].get<int64_t>(), before);
    // The store is the producer's own, so the refusal is about the kind of company: restocking is
    // for shops.
    QCOMPARE(server_.get("/b2b/restock/?store=" + std::to_string(producerStore_), tok("producer")).status, 403);
}

void TstServerB2b::concurrentActionsTakeEffectOnce_data()
{
    QTest::addColumn<QString>("from");
    // One thread is started for each entry, and they all act on the same order.
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QString>("user");
    QTest::newRow("ship twice") << "CONFIRMED" << QStringList{"ship", "ship", "ship", "ship"} << "producer";
    QTest::newRow("receive twice") << "SHIPPED" << QStringList{"receive", "receive", "receive", "receive"} << "owner";
    // Either action may win this race, so the test accepts both outcomes and then checks that the
    // stock and the debt fit the winner.
    QTest::newRow("receive against cancel") << "SHIPPED" << QStringList{"receive", "cancel", "receive", "cancel"}
                                            << "owner";
}

void TstServerB2b::concurrentActionsTakeEffectOnce()
{
    QFETCH(QString, from);
    QFETCH(QStringList, actions);
    QFETCH(QString, user);
    const Json order = orderAt(from.toStdString());
    QVERIFY(order.is_object());
    const std::string owner = tok("owner");
    const std::string token = tok(user.toStdString().c_str());
    const int64_t product = order["lines"][0]["product"].get<int64_t>();
    const std::string barcode = order["lines"][0]["barcode"].get<std::string>();
    // Read once the order is in its starting status, so that the stock moved by shipping it is not
    // counted as an effect of the race.
    const double producerBefore = producerStock(product);
    const double shopBefore = stockQty(owner, shopStore_, barcode);
    const double balanceBefore = partnerBalance();
    const std::string path = "/b2b/orders/" + std::to_string(order["id"].get<int64_t>()) + "/";

    std::atomic<int> ready{0};
    // Sized before the threads start and not changed later, so each thread can write its own
    // element without a lock.
    std::vector<int> codes(static_cast<size_t>(actions.size()));
    std::vector<std::thread> threads;
    for (int i = 0; i < actions.size(); ++i)
        threads.emplace_back([&, i] {
            const std::string action = actions[i].toStdString();
            // A simple starting gate: each thread reports in and then waits until all have, so
            // that the requests leave close together instead of one after another.
            ++ready;
            while (ready.load() < static_cast<int>(codes.size()))
                std::this_thread::yield();
            codes[static_cast<size_t>(i)] = server_.post(path + action + "/", nullptr, token).status;
        });
    // The results are read after all threads have ended, and the checks are made here because a
    // failed check inside a thread would leave just that thread's function.
    for (auto &t : threads)
        t.join();
    // Exactly one request wins. The others find the order in a status that no longer allows their
    // action and get 400, which for four requests means three.
    QCOMPARE(static_cast<int>(std::count(codes.begin(), codes.end(), 200)), 1);
    QCOMPARE(static_cast<int>(std::count(codes.begin(), codes.end(), 400)), static_cast<int>(codes.size()) - 1);

    const std::string status = server_.get(path, owner).body["status"].get<std::string>();
    const double qty = order["lines"][0]["qty"].get<double>();
    if (from == "CONFIRMED") {
        QCOMPARE(status, std::string("SHIPPED"));
        // Taken once: 12 units are gone, where four shipments would have taken 48.
        QCOMPARE(producerStock(product), producerBefore - qty);
    } else if (status == "RECEIVED") {
        // The receipt won: the shop has the goods and the debt. The producer's stock does not
        // move, because it was lowered on shipping.
        QCOMPARE(stockQty(owner, shopStore_, barcode), shopBefore + qty);
        QCOMPARE(partnerBalance(), balanceBefore + order["total"].get<double>());
        QCOMPARE(producerStock(product), producerBefore);
    } else {
        // The cancellation won: the goods are back with the producer once, and the shop has
        // neither stock nor debt from this order.
        QCOMPARE(status, std::string("CANCELLED"));
        QCOMPARE(stockQty(owner, shopStore_, barcode), shopBefore);
        QCOMPARE(partnerBalance(), balanceBefore);
        QCOMPARE(producerStock(product), producerBefore + qty);
    }
}

void TstServerB2b::thirdCompanySeesNothing()
{
    const Json order = orderAt("SUBMITTED");
    QVERIFY(order.is_object());
    const std::string path = "/b2b/orders/" + std::to_string(order["id"].get<int64_t>()) + "/";
    const std::string other = tok("zavod2");
    // Answered as not found and not as forbidden, so a company outside the trade does not learn
    // that the order exists; the actions below do the same.
    QCOMPARE(server_.get(path, other).status, 404);
    for (const char *action : {"confirm", "cancel", "submit"})
        QCOMPARE(server_.post(path + action + "/", nullptr, other).status, 404);
    // It sees only its own side of the trade: the shop's orders to it (from the restock split), none of
    // the demo producer's.
    for (const char *list : {"/b2b/orders/", "/b2b/partners/", "/b2b/ledger/"})
        for (const Json &row : server_.all(list, other))
            QCOMPARE(row["producer"].get<int64_t>(), secondProducer_);
    for (const Json &o : offers(other))
        QCOMPARE(o["producer"].get<int64_t>(), secondProducer_);
    // The shop cannot confirm its own order; the status stays.
    QCOMPARE(server_.post(path + "confirm/", nullptr, tok("owner")).status, 403);
    QCOMPARE(server_.get(path, tok("producer")).body["status"].get<std::string>(), std::string("SUBMITTED"));
    // An unknown status is an error rather than an empty list, so a misspelt filter is noticed.
    QCOMPARE(server_.get("/b2b/orders/?status=NOPE", tok("owner")).status, 400);
    // The cashier belongs to the shop, so it is his role that closes the wholesale lists to him.
    for (const char *list : {"/b2b/orders/", "/b2b/partners/", "/b2b/ledger/", "/b2b/offers/"})
        QCOMPARE(server_.get(list, tok("kassir")).status, 403);
}

// Gives the program a main without a display. The moc output is included after it because the
// class with Q_OBJECT has no header.
QTEST_GUILESS_MAIN(TstServerB2b)
#include "tst_server_b2b.moc"
