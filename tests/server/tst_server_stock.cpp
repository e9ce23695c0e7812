// The warehouse's writes: products with unique barcodes, goods in at a weighted average cost, corrections,
// low-stock levels, suppliers with their ledger and payments, and who may do each of them.

#include "ServerFixture.h"


#include <QTimeZone>
#include <QtTest>

#include <cmath>

// One started server serves every test here, so products, stock and suppliers pile up from slot to
// slot. QtTest runs the slots in the order they are declared, initTestCase first and
// cleanupTestCase last, and calls a slot's _data partner beforehand to get its rows. The tests
// stay independent because they make their own products and suppliers, or compare with a value
// read just before, and do not count on absolute totals.
class TstServerStock : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void productCreateAndPatch();
    void barcodeUniqueWithinCompany();
    void productFieldsRefused_data();
    void productFieldsRefused();
    void averageCostOverGoodsIn_data();
    void averageCostOverGoodsIn();
    void goodsInFollowsTheChangeFeed();
    void correctionAndMovement();
    void lowStockLevel();
    void supplierBalanceAndLedger();
    void supplierPaymentFromCashCountsInTheDay();
    void supplierEditAndRefusals();
    void whoMayWrite_data();
    void whoMayWrite();
    void producerSeesNoShopStock();

private:
    std::string tok(const char *user) { return server_.token(user); }
    int64_t newProduct(const std::string &name, const std::string &barcode = {});
    Json stockOf(int64_t product, int64_t store);

    ServerFixture server_;
    // Id of the first store in the owner's list; it is 0 until initTestCase has run, and the stock
    // and drawer requests are made against it.
    int64_t store_ = 0;
    // Counts the barcodes newProduct makes up, so two products whose names begin alike still get
    // different codes.
    int serial_ = 0;
};

// A failed check here makes QtTest skip the test slots, so they can rely on a running server and a
// real store_. The server's start-up error is kept in a string so that QVERIFY2 can print it.
void TstServerStock::initTestCase()
{
    std::string error;
    QVERIFY2(server_.start(error), error.c_str());
    const Json stores = server_.get("/stores/", tok("owner")).body["results"];
    QVERIFY(!stores.empty());
    store_ = stores[0]["id"].get<int64_t>();
}

// This runs after the last slot even when some have failed; a stop code other than 0 is a failure
// of its own.
void TstServerStock::cleanupTestCase()
{
    QCOMPARE(server_.stop(), 0);
}

// Creates a product as omborchi and gives its id, or 0 when the server refuses it. The checking
// macros leave by a bare return, which does not fit a function with a result, so a refusal is only
// logged here and the caller tests the id with QVERIFY.
int64_t TstServerStock::newProduct(const std::string &name, const std::string &barcode)
{
    Json body{{"name", name}, {"unit", "DONA"}, {"sell_price", "15000.00"}};
    // With no barcode given, the code is built from the counter and the first three characters of
    // the name: the first call for "Feed" gives "T1-Fee". A name with a space among those three
    // would put the space into the barcode, which the "barcode space" row below shows is refused.
    body["barcode"] = barcode.empty() ? "T" + std::to_string(++serial_) + "-" + name.substr(0, 3) : barcode;
    const auto a = server_.post("/products/", body, tok("omborchi"));
    if (a.status != 201)
        qWarning("product not created: %s", a.raw.c_str());
    return a.status == 201 ? a.body["id"].get<int64_t>() : 0;
}

// Reads the store's stock list as the owner and searches it for the product. When there is no such
// row the result is a null Json, so callers move some stock first and then read members from the
// row.
Json TstServerStock::stockOf(int64_t product, int64_t store)
{
    for (const Json &s : server_.all("/stocks/?store=" + std::to_string(store), tok("owner")))
        if (s["product"] == product)
            return s;
    return nullptr;
}

// Follows one product through its life: created by omborchi, switched off by manager, repriced and
// switched on again by owner. The three accounts share the work on purpose of the checks, since
// each of them must be let through.
void TstServerStock::productCreateAndPatch()
{
    // The name carries spaces at both ends, and the answer must have them trimmed. Prices go out
    // as decimal text and come back as JSON numbers, which is why they are read with get<double>.
    const Json body{{"name", "  Yangi choy 100 g "}, {"barcode", "4780000000017"}, {"category", "Choy"},
                    {"unit", "DONA"},           {"sell_price", "12500.00"},    {"supplier", "Toshkent Savdo MChJ"},
                    {"image_data", ""}};
    const auto made = server_.post("/products/", body, tok("omborchi"));
    QCOMPARE(made.status, 201);
    QCOMPARE(made.body["name"].get<std::string>(), std::string("Yangi choy 100 g"));
    QCOMPARE(made.body["sell_price"].get<double>(), 12500.0);
    QCOMPARE(made.body["is_active"].get<bool>(), true);
    const int64_t id = made.body["id"].get<int64_t>();
    const std::string path = "/products/" + std::to_string(id) + "/";

    // Only is_active is sent, so the name, barcode and category compared afterwards can come only
    // from the stored product.
    const auto off = server_.patch(path, Json{{"is_active", false}}, tok("manager"));
    QCOMPARE(off.status, 200);
    QCOMPARE(off.body["is_active"].get<bool>(), false);
    // A PATCH of one member leaves the others as they were.
    QCOMPARE(off.body["name"].get<std::string>(), std::string("Yangi choy 100 g"));
    QCOMPARE(off.body["barcode"].get<std::string>(), std::string("4780000000017"));
    QCOMPARE(off.body["category"].get<std::string>(), std::string("Choy"));

    const auto price = server_.patch(path, Json{{"sell_price", "13000.50"}, {"is_active", true}}, tok("owner"));
    QCOMPARE(price.status, 200);
    QCOMPARE(price.body["sell_price"].get<double>(), 13000.5);
    QCOMPARE(price.body["is_active"].get<bool>(), true);

    // The picture is compared as a whole string, so a shortened or re-encoded copy would fail. At
    // about a thousand characters it stays far below the size that productFieldsRefused_data
    // expects to be refused.
    const std::string picture = "data:image/png;base64," + std::string(1000, 'A');
    QCOMPARE(server_.patch(path, Json{{"image_data", picture}}, tok("owner")).body["image_data"].get<std::string>(), picture);

    // The new product is in the list and in the till's change feed.
    bool listed = false;
    // The flag is gathered over the whole list and checked once after the loop, because a product
    // that is missing would otherwise go unnoticed.
    for (const Json &p : server_.all("/products/", tok("kassir")))
        listed = listed || p["id"] == id;
    QVERIFY(listed);
    const auto pulled = server_.get("/sync/pull/?limit=500", tok("kassir"));
    QCOMPARE(pulled.status, 200);
    QVERIFY(pulled.body.contains("products"));
}

// A barcode may occur once per company, on creating as well as on editing. The same code is used
// throughout: refused twice for the owner's company, accepted when the product that holds it is
// saved again, and accepted for producer, who belongs to another company.
void TstServerStock::barcodeUniqueWithinCompany()
{
    const int64_t first = newProduct("Birinchi", "4780000000024");
    QVERIFY(first);
    // The second product differs in name and price, so the barcode is the only thing it shares
    // with the first. The error comes as an array under the name of the member at fault.
    const auto twice = server_.post("/products/", Json{{"name", "Ikkinchi"}, {"barcode", "4780000000024"},
                                                       {"sell_price", "100.00"}},
                                    tok("owner"));
    QCOMPARE(twice.status, 400);
    QVERIFY(twice.body["barcode"].is_array());

    // This product is created with a free code first, so that the clash below arises in the PATCH
    // and not in the POST.
    const int64_t second = newProduct("Ikkinchi", "4780000000031");
    QVERIFY(second);
    const auto taken = server_.patch("/products/" + std::to_string(second) + "/",
                                     Json{{"barcode", "4780000000024"}}, tok("owner"));
    QCOMPARE(taken.status, 400);
    QVERIFY(taken.body["barcode"].is_array());
    // Saving a product with its own barcode is no clash; nor is an empty barcode shared by many.
    QCOMPARE(server_.patch("/products/" + std::to_string(first) + "/", Json{{"barcode", "4780000000024"}},
                           tok("owner"))
                 .status,
             200);
    // Two products with an empty barcode are needed: the second would be refused if the empty text
    // were counted as a code like any other.
    QCOMPARE(server_.post("/products/", Json{{"name", "Kodsiz 1"}, {"barcode", ""}, {"sell_price", "1.00"}},
                          tok("owner"))
                 .status,
             201);
    QCOMPARE(server_.post("/products/", Json{{"name", "Kodsiz 2"}, {"barcode", ""}, {"sell_price", "1.00"}},
                          tok("owner"))
                 .status,
             201);
    // Another company may use the same code.
    const auto producer = server_.post("/products/", Json{{"name", "Sharbat"}, {"barcode", "4780000000024"},
                                                          {"sell_price", "100.00"}},
                                       tok("producer"));
    QCOMPARE(producer.status, 201);
}

// Each body has one thing wrong with it, and the second column names the member the server must
// blame. Name and price are present and valid in the rows that test something else, so the error
// cannot be put down to them.
void TstServerStock::productFieldsRefused_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("field");
    QTest::newRow("no name") << R"({"sell_price": "1.00"})" << "name";
    // A name of spaces only must count as missing, which fits the trimming seen in
    // productCreateAndPatch.
    QTest::newRow("blank name") << R"({"name": "  ", "sell_price": "1.00"})" << "name";
    QTest::newRow("no price") << R"({"name": "A"})" << "sell_price";
    QTest::newRow("negative price") << R"({"name": "A", "sell_price": "-1"})" << "sell_price";
    QTest::newRow("price text") << R"({"name": "A", "sell_price": "abc"})" << "sell_price";
    QTest::newRow("unit") << R"({"name": "A", "sell_price": "1", "unit": "LITR"})" << "unit";
    QTest::newRow("barcode space") << R"({"name": "A", "sell_price": "1", "barcode": "12 34"})" << "barcode";
    QTest::newRow("active text") << R"({"name": "A", "sell_price": "1", "is_active": "yes"})" << "is_active";
    // The image text is 512 * 1024 + 1 = 524289 characters long, one more than 512 KiB, so the row
    // stands right at the upper edge of the limit.
    const std::string big = std::string(R"({"name": "A", "sell_price": "1", "image_data": ")")
                            + std::string(512 * 1024 + 1, 'A') + "\"}";
    QTest::newRow("image too large") << QString::fromStdString(big) << "image_data";
}

// Besides the 400, a refusal must leave nothing behind, so the number of products is read before
// and after the request.
void TstServerStock::productFieldsRefused()
{
    QFETCH(QString, body);
    QFETCH(QString, field);
    // With page_size=1 the answer stays small, while count still tells the size of the whole list.
    const int64_t before = server_.get("/products/?page_size=1", tok("owner")).body["count"].get<int64_t>();
    // The row's text is sent as it stands, so the server parses exactly the body written in the
    // table.
    const auto a = server_.postRaw("/products/", body.toStdString(), tok("owner"));
    QCOMPARE(a.status, 400);
    QVERIFY2(a.body[field.toStdString()].is_array(), a.raw.c_str());
    QCOMPARE(server_.get("/products/?page_size=1", tok("owner")).body["count"].get<int64_t>(), before);
}

// A step is four numbers: quantity, unit cost, expected quantity, expected average. A cost below
// zero marks a correction, so -1 is never sent as a price. In the below-zero row, 5 pieces at 800
// arrive on a stock of -3: spreading their 4000 over the 2 that remain would give 2000, but the
// expected average is the lot's own 800.
void TstServerStock::averageCostOverGoodsIn_data()
{
    // Each step: a correction (qty only) or a goods in (qty, unit cost); then the expected qty and average.
    QTest::addColumn<QList<QList<double>>>("steps");
    QTest::newRow("first goods in") << QList<QList<double>>{{10, 1000, 10, 1000}};
    // The average is weighted by quantity: (10 × 1000 + 30 × 2000) / 40 = 70000 / 40 = 1750.
    QTest::newRow("weighted") << QList<QList<double>>{{10, 1000, 10, 1000}, {30, 2000, 40, 1750}};
    // Each average feeds the next step: (400 + 800) / 8 = 150, then (8 × 150 + 2 × 400) / 10 =
    // 200.
    QTest::newRow("three lots") << QList<QList<double>>{{4, 100, 4, 100}, {4, 200, 8, 150}, {2, 400, 10, 200}};
    // Quantities may be fractions: (1.5 × 10000 + 0.5 × 14000) / 2 = 22000 / 2 = 11000.
    QTest::newRow("fractions") << QList<QList<double>>{{1.5, 10000, 1.5, 10000}, {0.5, 14000, 2, 11000}};
    // A cost of 0 is a real price and takes the goods-in branch: 5 × 600 = 3000 spread over 10
    // pieces gives 300.
    QTest::newRow("free goods lower the cost") << QList<QList<double>>{{5, 600, 5, 600}, {5, 0, 10, 300}};
    // Stock sold before it arrived (below zero) has no cost: the new lot's cost is the average.
    QTest::newRow("from below zero") << QList<QList<double>>{{-3, -1, -3, 0}, {5, 800, 2, 800}};
    // Selling out keeps the last average: at quantity 0 it is still 500. It then has no weight, so
    // 3 pieces at 900 give exactly 900.
    QTest::newRow("from zero after a sell-out")
        << QList<QList<double>>{{2, 500, 2, 500}, {-2, -1, 0, 500}, {3, 900, 3, 900}};
}

// All steps of a row act on one product, so each starts from the quantity and average the step
// before it left. The order of the steps is therefore part of the data.
void TstServerStock::averageCostOverGoodsIn()
{
    QFETCH(QList<QList<double>>, steps);
    // The row's tag serves as the product's name, and every row gets a new product with no stock
    // history.
    const int64_t product = newProduct(QTest::currentDataTag());
    QVERIFY(product);
    for (const QList<double> &s : steps) {
        double qty = 0, avg = 0;
        // The sign of the cost picks the endpoint: below zero is a correction, which sends a
        // signed qty_delta and no cost; zero and above is a goods in.
        if (s[1] < 0) {
            const auto a = server_.post("/stock/korreksiya/",
                                        Json{{"store_id", store_}, {"product_id", product}, {"qty_delta", s[0]},
                                             {"note", "test"}},
                                        tok("omborchi"));
            QCOMPARE(a.status, 201);
            qty = a.body["qty"].get<double>();
            avg = a.body["avg_cost"].get<double>();
        } else {
            // The cost is sent as text with two decimals, so 14000 becomes "14000.00"; the buffer
            // is ample for the costs in the table.
            char cost[32];
            std::snprintf(cost, sizeof cost, "%.2f", s[1]);
            const auto a = server_.post("/stock/kirim/",
                                        Json{{"store_id", store_}, {"product_id", product}, {"qty", s[0]},
                                             {"unit_cost", cost}, {"note", ""}},
                                        tok("omborchi"));
            QCOMPARE(a.status, 201);
            qty = a.body["qty"].get<double>();
            avg = a.body["avg_cost"].get<double>();
        }
        QCOMPARE(qty, s[2]);
        QCOMPARE(avg, s[3]);
    }
    // The steps compared what the writes answered; this reads the stock list as well, so the
    // stored row must agree with the last answer.
    const Json stock = stockOf(product, store_);
    QCOMPARE(stock["qty"].get<double>(), steps.last()[2]);
    QCOMPARE(stock["avg_cost"].get<double>(), steps.last()[3]);
}

void TstServerStock::goodsInFollowsTheChangeFeed()
{
    // The product is made before the feed is read to its end, so its creation lies behind the
    // cursor and only the goods in is still to come.
    const int64_t product = newProduct("Feed");
    // Read the feed to its end, then goods in: the next pull carries the new stock.
    std::string cursor;
    // The loop is bounded at 100 pages, so a feed that kept saying has_more would end the loop
    // instead of hanging the test. The first request has an empty since and reads from the
    // beginning.
    for (int i = 0; i < 100; ++i) {
        const auto page = server_.get("/sync/pull/?limit=500&since=" + cursor, tok("kassir"));
        QCOMPARE(page.status, 200);
        cursor = page.body["next_cursor"].get<std::string>();
        if (!page.body["has_more"].get<bool>())
            break;
    }
    QCOMPARE(server_.post("/stock/kirim/",
                          Json{{"store_id", store_}, {"product_id", product}, {"qty", 7.0}, {"unit_cost", "100.00"}},
                          tok("omborchi"))
                 .status,
             201);
    // This pull starts from the cursor saved before the goods in, so a row for the product with
    // quantity 7 shows that the write moved the feed forward.
    const auto after = server_.get("/sync/pull/?limit=500&since=" + cursor, tok("kassir"));
    QCOMPARE(after.status, 200);
    bool seen = false;
    for (const Json &s : after.body["stocks"])
        seen = seen || (s["product"] == product && s["qty"].get<double>() == 7.0);
    QVERIFY2(seen, after.raw.c_str());
}

void TstServerStock::correctionAndMovement()
{
    const int64_t product = newProduct("Korreksiya");
    QCOMPARE(server_.post("/stock/kirim/",
                          Json{{"store_id", store_}, {"product_id", product}, {"qty", 10.0}, {"unit_cost", "250.00"}},
                          tok("omborchi"))
                 .status,
             201);
    const auto down = server_.post("/stock/korreksiya/",
                                   Json{{"store_id", store_}, {"product_id", product}, {"qty_delta", -2.5},
                                        {"note", "supplier-return"}},
                                   tok("omborchi"));
    QCOMPARE(down.status, 201);
    QCOMPARE(down.body["qty"].get<double>(), 7.5);
    QCOMPARE(down.body["avg_cost"].get<double>(), 250.0);
    QCOMPARE(stockOf(product, store_)["qty"].get<double>(), 7.5);

    // The correction is in the stock log with its sign, cost and note.
    const auto db = server_.openDb();
    // The log is read straight from the database. Ordering by id gives the rows in the order they
    // were written, so the first step lands on the goods in and the second on the correction.
    auto &st = db->query("SELECT type, qty_delta, unit_cost, note FROM stock_movements WHERE product_id = ? ORDER BY id",
                         static_cast<int64_t>(product));
    QVERIFY(st.executeStep());
    QCOMPARE(st.getColumn(0).getString(), std::string("KIRIM"));
    QVERIFY(st.executeStep());
    QCOMPARE(st.getColumn(0).getString(), std::string("KORREKSIYA"));
    QCOMPARE(st.getColumn(1).getDouble(), -2.5);
    // The request named no cost; the logged 250 is the product's average at that moment.
    QCOMPARE(st.getColumn(2).getDouble(), 250.0);
    QCOMPARE(st.getColumn(3).getString(), std::string("supplier-return"));

    // The five bodies are a zero change, text, a change of 1e9, an unknown product and a missing
    // store. The unknown product also answers 400, not 404, because it is named in the body and
    // not in the path.
    for (const Json &bad : {Json{{"store_id", store_}, {"product_id", product}, {"qty_delta", 0}},
                            Json{{"store_id", store_}, {"product_id", product}, {"qty_delta", "x"}},
                            Json{{"store_id", store_}, {"product_id", product}, {"qty_delta", 1e9}},
                            Json{{"store_id", store_}, {"product_id", 99999999}, {"qty_delta", 1}},
                            Json{{"product_id", product}, {"qty_delta", 1}}}) {
        QCOMPARE(server_.post("/stock/korreksiya/", bad, tok("omborchi")).status, 400);
    }
    // The quantity is read again after the refusals, since a 400 alone would not show that nothing
    // was booked.
    QCOMPARE(stockOf(product, store_)["qty"].get<double>(), 7.5);
}

// The level belongs to a stock row, that is to one product in one store, and not to the product.
// Goods therefore come in first, so that there is a row whose id can go into the path.
void TstServerStock::lowStockLevel()
{
    const int64_t product = newProduct("Daraja");
    server_.post("/stock/kirim/", Json{{"store_id", store_}, {"product_id", product}, {"qty", 3.0}, {"unit_cost", "1"}},
                 tok("omborchi"));
    const Json row = stockOf(product, store_);
    const std::string path = "/stocks/" + std::to_string(row["id"].get<int64_t>()) + "/";
    const auto set = server_.patch(path, Json{{"low_stock", "2.500"}}, tok("omborchi"));
    QCOMPARE(set.status, 200);
    QCOMPARE(set.body["low_stock"].get<double>(), 2.5);
    QCOMPARE(stockOf(product, store_)["low_stock"].get<double>(), 2.5);
    // A negative level and a body without one are both refused with 400; a row id that does not
    // exist gives 404 although its level is valid.
    QCOMPARE(server_.patch(path, Json{{"low_stock", "-1"}}, tok("omborchi")).status, 400);
    QCOMPARE(server_.patch(path, Json::object(), tok("omborchi")).status, 400);
    QCOMPARE(server_.patch("/stocks/99999999/", Json{{"low_stock", "1"}}, tok("omborchi")).status, 404);
}

// The balance is what the company owes: goods in raise it, payments lower it, and it may fall
// below zero. The last payment takes it from 15000 to 15000 - 20000 = -5000, sent as a plain
// number and with a null store.
void TstServerStock::supplierBalanceAndLedger()
{
    const auto made = server_.post("/suppliers/", Json{{"name", "Ledger MChJ"}, {"category", "Test"},
                                                       {"phone", "+998900000000"}, {"address", ""}, {"note", ""}},
                                   tok("omborchi"));
    QCOMPARE(made.status, 201);
    const int64_t supplier = made.body["id"].get<int64_t>();
    QCOMPARE(made.body["balance"].get<double>(), 0.0);
    const int64_t product = newProduct("Ledger");

    // 10 × 1 500 = 15 000, 4 000 paid: 11 000 owed; 5 × 2 000 = 10 000 unpaid: 21 000; 6 000 paid: 15 000.
    const auto kirim = [&](double qty, const char *cost, const char *paid) {
        // One goods in can write two ledger entries, an invoice for quantity × cost and a payment
        // when something was paid on the spot. A paid_amount of "0.00" must leave only the
        // invoice.
        return server_.post("/stock/kirim/",
                            Json{{"store_id", store_}, {"product_id", product}, {"qty", qty}, {"unit_cost", cost},
                                 {"note", "lot"}, {"supplier_id", supplier}, {"paid_amount", paid},
                                 {"from_cash", false}},
                            tok("omborchi"));
    };
    QCOMPARE(kirim(10.0, "1500.00", "4000.00").status, 201);
    QCOMPARE(kirim(5.0, "2000.00", "0.00").status, 201);
    const auto pay = server_.post("/suppliers/" + std::to_string(supplier) + "/pay/",
                                  Json{{"amount", "6000.00"}, {"store_id", store_}, {"from_cash", false},
                                       {"note", "bank"}},
                                  tok("omborchi"));
    QCOMPARE(pay.status, 201);
    QCOMPARE(pay.body["balance"].get<double>(), 15000.0);

    // The start value of -1 matches no expected balance, so a supplier missing from the list fails
    // the comparison.
    double listed = -1;
    for (const Json &s : server_.all("/suppliers/", tok("omborchi")))
        if (s["id"] == supplier)
            listed = s["balance"].get<double>();
    QCOMPARE(listed, 15000.0);

    const auto ledger = server_.get("/suppliers/" + std::to_string(supplier) + "/ledger/", tok("omborchi"));
    QCOMPARE(ledger.status, 200);
    QVERIFY(ledger.body.is_array());
    // Newest first, each with the balance it left.
    const std::vector<std::pair<std::string, double>> expected = {
        {"PAYMENT", 15000}, {"INVOICE", 21000}, {"PAYMENT", 11000}, {"INVOICE", 15000}};
    // The size is compared first, because a mismatch leaves the test before the loop can index
    // past the end. Three requests make four entries: the first goods in gives an invoice and a
    // payment, the second an invoice, and the pay request a payment.
    QCOMPARE(ledger.body.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        QCOMPARE(ledger.body[i]["type"].get<std::string>(), expected[i].first);
        QCOMPARE(ledger.body[i]["balance"].get<double>(), expected[i].second);
    }
    // Newest comes first, so index 3 is the oldest entry, the invoice of the first goods in: 10 ×
    // 1500 = 15000.
    QCOMPARE(ledger.body[3]["product_name"].get<std::string>(), std::string("Ledger"));
    QCOMPARE(ledger.body[3]["qty"].get<double>(), 10.0);
    QCOMPARE(ledger.body[3]["unit_cost"].get<double>(), 1500.0);
    QCOMPARE(ledger.body[3]["amount"].get<double>(), 15000.0);
    QVERIFY(!ledger.body[3]["user_name"].get<std::string>().empty());
    QCOMPARE(ledger.body[0]["note"].get<std::string>(), std::string("bank"));

    // Paying more than is owed leaves an advance.
    QCOMPARE(server_.post("/suppliers/" + std::to_string(supplier) + "/pay/",
                          Json{{"amount", 20000}, {"store_id", nullptr}, {"from_cash", false}, {"note", ""}},
                          tok("owner"))
                 .body["balance"]
                 .get<double>(),
             -5000.0);

    // The demo's suppliers come with a history that adds up to their balance.
    for (const Json &s : server_.all("/suppliers/", tok("owner"))) {
        if (s["name"] != "Toshkent Savdo MChJ")
            continue;
        const auto demo = server_.get("/suppliers/" + std::to_string(s["id"].get<int64_t>()) + "/ledger/", tok("owner"));
        QVERIFY(demo.body.size() >= 2);
        // The newest entry's running balance must equal the balance shown in the supplier list.
        QCOMPARE(demo.body[0]["balance"].get<double>(), s["balance"].get<double>());
    }
}

// A payment marked from_cash must lower the cash expected in the store's drawer that day, and one
// without the mark must not. Only the change is checked, so it does not matter what the drawer
// held before.
void TstServerStock::supplierPaymentFromCashCountsInTheDay()
{
    const int64_t supplier = server_.post("/suppliers/", Json{{"name", "Naqd MChJ"}}, tok("owner")).body["id"];
    // The company's day (its time zone is the demo's Tashkent).
    const auto today = [] {
        // The date is worked out in the company's zone, not in UTC. Tashkent is five hours ahead,
        // so at 20:30 UTC its date is already the next day, and a UTC date would ask for the wrong
        // report.
        return QDateTime::currentDateTimeUtc().toTimeZone(QTimeZone("Asia/Tashkent")).date().toString(Qt::ISODate)
            .toStdString();
    };
    const auto expected = [&] {
        // The day's report tells what the drawer should hold (a closed day keeps its first count, so closing it
        // again would not).
        const auto a = server_.get("/reports/daily/?store=" + std::to_string(store_) + "&date=" + today(), tok("manager"));
        // The amount is accepted as text or as a number, and both end up as a double.
        const Json &v = a.body["cash_expected"];
        return v.is_string() ? std::stod(v.get<std::string>()) : v.get<double>();
    };
    const double before = expected();
    QCOMPARE(server_.post("/suppliers/" + std::to_string(supplier) + "/pay/",
                          Json{{"amount", "1234.50"}, {"store_id", store_}, {"from_cash", true}, {"note", ""}},
                          tok("omborchi"))
                 .status,
             201);
    QCOMPARE(expected(), before - 1234.5);
    // Not from the drawer: the cash stays.
    server_.post("/suppliers/" + std::to_string(supplier) + "/pay/",
                 Json{{"amount", "1000"}, {"store_id", store_}, {"from_cash", false}, {"note", ""}}, tok("omborchi"));
    // The second payment of 1000 is absent from the sum: the drawer is still down by 1234.50 only.
    QCOMPARE(expected(), before - 1234.5);
}

// Covers partial edits, refused names and amounts, unknown ids and another company's access. The
// supplier is created with a name alone, so the other members are optional.
void TstServerStock::supplierEditAndRefusals()
{
    const int64_t supplier = server_.post("/suppliers/", Json{{"name", "Tahrir"}}, tok("owner")).body["id"];
    const std::string path = "/suppliers/" + std::to_string(supplier) + "/";
    const auto edited = server_.patch(path, Json{{"phone", "+998911112233"}, {"is_active", false}}, tok("omborchi"));
    QCOMPARE(edited.status, 200);
    QCOMPARE(edited.body["name"].get<std::string>(), std::string("Tahrir"));
    QCOMPARE(edited.body["phone"].get<std::string>(), std::string("+998911112233"));
    QCOMPARE(edited.body["is_active"].get<bool>(), false);
    QCOMPARE(server_.patch(path, Json{{"name", " "}}, tok("owner")).status, 400);
    QCOMPARE(server_.post("/suppliers/", Json{{"name", ""}}, tok("owner")).status, 400);
    // Zero, a negative amount, text and null are all refused on a supplier that exists, so the
    // amount is the reason.
    for (const Json &amount : {Json(0), Json("-5"), Json("abc"), Json(nullptr)})
        QCOMPARE(server_.post(path + "pay/", Json{{"amount", amount}, {"from_cash", false}}, tok("owner")).status, 400);
    // Here the amount is valid and only the id is unknown, which gives 404 and not 400.
    QCOMPARE(server_.post("/suppliers/99999999/pay/", Json{{"amount", 1}}, tok("owner")).status, 404);
    QCOMPARE(server_.get("/suppliers/99999999/ledger/", tok("owner")).status, 404);
    // A supplier of another company is not found.
    QCOMPARE(server_.get(path + "ledger/", tok("producer")).status, 404);
    // Another company gets the same 404 as for an id that does not exist, so the answer does not
    // reveal that the supplier is there.
    QCOMPARE(server_.patch(path, Json{{"name", "X"}}, tok("producer")).status, 404);
}

// Builds a row for each pairing of ten requests and five users, 50 in all. The paths keep their
// placeholders here; whoMayWrite puts the real ids in when the row runs.
void TstServerStock::whoMayWrite_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    const char *const writers[] = {"owner", "manager", "omborchi"};
    const char *const others[] = {"kassir", "agent"};
    struct Case {
        const char *method;
        const char *path;
        const char *body;
    };
    const Case cases[] = {{"POST", "/products/", "{}"},
                          {"PATCH", "/products/{p}/", "{}"},
                          {"POST", "/stock/kirim/", "{}"},
                          {"POST", "/stock/korreksiya/", "{}"},
                          {"PATCH", "/stocks/{s}/", "{}"},
                          {"GET", "/suppliers/", ""},
                          {"POST", "/suppliers/", "{}"},
                          {"PATCH", "/suppliers/{sup}/", "{}"},
                          {"GET", "/suppliers/{sup}/ledger/", ""},
                          {"POST", "/suppliers/{sup}/pay/", "{}"}};
    for (const Case &c : cases) {
        // These users must get 403 even though the request's body would be refused too, so the
        // role has to be checked before the fields. The two GET requests show that they may not
        // read suppliers or ledgers either.
        for (const char *u : others)
            QTest::newRow((std::string(u) + " " + c.method + " " + c.path).c_str()) << u << c.method << c.path << 403;
        // Writers get past the role check: an empty body is refused for its fields, never for the role.
        for (const char *u : writers)
            QTest::newRow((std::string(u) + " " + c.method + " " + c.path).c_str())
                << u << c.method << c.path << (std::string(c.method) == "GET" ? 200 : 400);
    }
}

// Runs once per row. The expected status tells which check answered: 403 for the role, 400 for the
// fields, 200 for a read that was allowed.
void TstServerStock::whoMayWrite()
{
    QFETCH(QString, user);
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(int, status);
    // The ids are static so that they outlast the call: the first row creates the product, its
    // stock row and the supplier, and later rows reuse them. If the product could not be made it
    // stays 0, and the next row tries again.
    static int64_t product = 0, stock = 0, supplier = 0;
    if (!product) {
        product = newProduct("Rol");
        server_.post("/stock/kirim/", Json{{"store_id", store_}, {"product_id", product}, {"qty", 1.0}, {"unit_cost", "1"}},
                     tok("owner"));
        stock = stockOf(product, store_)["id"].get<int64_t>();
        supplier = server_.post("/suppliers/", Json{{"name", "Rol MChJ"}}, tok("owner")).body["id"].get<int64_t>();
    }
    std::string p = path.toStdString();
    // The closing brace is part of each key, so "{s}" is not found inside "{sup}". A path without
    // placeholders passes through unchanged.
    for (const auto &[key, value] :
         {std::pair<std::string, int64_t>{"{p}", product}, {"{s}", stock}, {"{sup}", supplier}})
        if (const auto at = p.find(key); at != std::string::npos)
            p.replace(at, key.size(), std::to_string(value));
    const std::string t = tok(user.toUtf8().constData());
    // POST sends an empty object, and PATCH sends a blank name whatever the path is, so no allowed
    // write can succeed and alter the data shared by the rows.
    const auto a = method == "GET" ? server_.get(p, t)
        : method == "POST"         ? server_.postRaw(p, "{}", t)
                                   : server_.patchRaw(p, R"({"name": ""})", t);
    // An empty PATCH of a product or supplier with a blank name is refused for the name; of a stock for the level.
    QCOMPARE(a.status, status);
}

// Goes through the reads and writes of stock and products as a user of another company. The
// requests are otherwise well formed, so the refusals come from whose data it is.
void TstServerStock::producerSeesNoShopStock()
{
    const int64_t product = newProduct("Sir");
    server_.post("/stock/kirim/", Json{{"store_id", store_}, {"product_id", product}, {"qty", 4.0}, {"unit_cost", "1"}},
                 tok("owner"));
    const std::string producer = tok("producer");
    for (const Json &s : server_.all("/stocks/", producer))
        QVERIFY(s["product"] != product);
    for (const Json &p : server_.all("/products/", producer))
        QVERIFY(p["id"] != product);
    QCOMPARE(server_.get("/stocks/?store=" + std::to_string(store_), producer).status, 404);
    // The row's id is looked up as the owner, because producer cannot find it in any list of their
    // own.
    const int64_t stock = stockOf(product, store_)["id"].get<int64_t>();
    QCOMPARE(server_.patch("/stocks/" + std::to_string(stock) + "/", Json{{"low_stock", "1"}}, producer).status, 404);
    QCOMPARE(server_.patch("/products/" + std::to_string(product) + "/", Json{{"is_active", false}}, producer).status,
             404);
    QCOMPARE(server_.post("/stock/kirim/", Json{{"store_id", store_}, {"product_id", product}, {"qty", 1.0},
                                                {"unit_cost", "1"}},
                          producer)
                 .status,
             404);
    QCOMPARE(server_.post("/stock/korreksiya/", Json{{"store_id", store_}, {"product_id", product}, {"qty_delta", 1}},
                          producer)
                 .status,
             404);
    // Labels of a shop's products are not drawn for another company.
    QCOMPARE(server_.get("/products/labels/?ids=" + std::to_string(product), producer).status, 400);
    // The quantity is still the 4 that came in, so neither the refused goods in nor the refused
    // correction was booked.
    QCOMPARE(stockOf(product, store_)["qty"].get<double>(), 4.0);
}

// This main needs no display, as the tests only talk to the server. The .moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TstServerStock)
#include "tst_server_stock.moc"
