/*
 * Starts one server and checks how it handles operations queued by tills: sales, payments, goods
 * in, expenses and shift closes posted to /sync/push/, and changed rows read back from
 * /sync/pull/. A test builds operations as JSON, sends them through push(), then compares the
 * result of each with the HTTP lists and with rows read straight from the database. The tests
 * share that server and whatever earlier tests wrote, so they compare against figures read
 * beforehand or use a customer, day, store or note of their own. Operations are recognised by
 * client_op_id, so one that is meant to take effect needs an id not sent before.
 */
#include "ServerFixture.h"

#include "domain/Values.h"


#include <QtTest>

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>

namespace {

// No test here creates these two stores, so they must exist once the server has started, with the
// product used by the tests stocked in the second.
constexpr int64_t kStore1 = 1;
constexpr int64_t kStore2 = 2;

} // namespace

// Qt Test runs the private slots in the order they are declared and pairs a test with its _data
// slot by name. A new test therefore has to be declared in that section to run, and its place
// decides which data earlier tests have already left on the server.
class TstServerSync : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void saleWithDebtMovesStockCustomerAndLedger();
    void repeatedOperationHasOneEffect();
    void concurrentRepeatsHaveOneEffect();
    void invalidOperationChangesNothing_data();
    void invalidOperationChangesNothing();
    void malformedBatchRefused_data();
    void malformedBatchRefused();
    void customerCreatedThenSoldToByReference();
    void debtPaymentsFromCashAndBalance();
    void goodsInAveragesCostAndOwesSupplier();
    void shiftCloseComparesExpectedCash();
    void pullIsCompleteWithWritesBetweenPages();
    void pullParameters();
    void otherCompanyTouchesNothing();
    void shopSaleRecordedAsItHappened_data();
    void shopSaleRecordedAsItHappened();
    void saleWithoutStoreHasNoStockEffects();
    void saleOfAProductOnTwoLinesAndOfOneNeverStockedThere();
    void operationsAppliedAsTheUserWhoQueuedThem();
    void daysAreTheCompanysDays();
    void aLostTillClockIsReplacedByTheServersTime_data();
    void aLostTillClockIsReplacedByTheServersTime();

private:
    Json push(const Json &ops, const std::string &token = {});
    double stockQty(int64_t store, int64_t product);
    Json stockRow(int64_t store, int64_t product);
    Json customer(int64_t id);
    int64_t newCustomer(const std::string &ref, const std::string &name);
    std::string latestCursor();
    int64_t countRows(const std::string &sql);
    std::string owner() { return server_.token("owner"); }

    // Kept for the whole class: it is started in initTestCase and stopped in cleanupTestCase, so
    // nothing resets the data between tests or between the rows of a data-driven test.
    ServerFixture server_;
    int64_t product_ = 0; // a piece good of the network
    // One counter serves all prefixes: opId("cust") followed by opId("pay") gives cust-1 and
    // pay-2. The number alone keeps the ids apart, which matters because a repeated id is answered
    // as a duplicate and has no effect.
    int64_t nextOp_ = 0;
    std::string opId(const char *prefix) { return std::string(prefix) + "-" + std::to_string(++nextOp_); }
};

void TstServerSync::initTestCase()
{
    std::string error;
    // A failed check in initTestCase makes Qt Test skip the test functions, so none of them runs
    // against a server that did not come up or with product_ still zero.
    QVERIFY2(server_.start(error), error.c_str());
    const auto products = server_.get("/products/", owner());
    QCOMPARE(products.status, 200);
    // Takes the first product the owner's list returns instead of a fixed id. The list must not be
    // empty.
    product_ = products.body["results"][0]["id"].get<int64_t>();
}

void TstServerSync::cleanupTestCase()
{
    // The value returned by stop() is part of the test: anything but zero fails the run even when
    // each test passed.
    QCOMPARE(server_.stop(), 0);
}

// Sends one batch and returns the array of results, which stands in the order of the operations,
// so r[0] answers the first. Without a token the batch goes as the owner.
Json TstServerSync::push(const Json &ops, const std::string &token)
{
    const auto a = server_.post("/sync/push/", Json{{"ops", ops}}, token.empty() ? owner() : token);
    // A refused batch has no results array. The caller gets an object holding the HTTP status and
    // the body instead, so code that indexes the result by position relies on a 200.
    if (a.status != 200)
        return Json{{"http", a.status}, {"body", a.body}};
    return a.body["results"];
}

Json TstServerSync::stockRow(int64_t store, int64_t product)
{
    // The request narrows the list to the store and the loop picks out the product. A store that
    // never stocked the product has no row and gives JSON null, so a caller that reads fields
    // directly, as the goods-in test does, needs the row to exist.
    for (const Json &row : server_.all("/stocks/?store=" + std::to_string(store) + "&page_size=500", owner()))
        if (row["product"].get<int64_t>() == product)
            return row;
    return nullptr;
}

double TstServerSync::stockQty(int64_t store, int64_t product)
{
    const Json row = stockRow(store, product);
    // No row counts as zero, which lets a test subtract from the quantity without caring whether
    // the product was stocked before.
    return row.is_null() ? 0.0 : row["qty"].get<double>();
}

Json TstServerSync::customer(int64_t id)
{
    // Reads the customer through the owner's list, so debt and balance are the figures a client
    // would be shown, not the database columns. An unknown id gives JSON null.
    for (const Json &c : server_.all("/customers/?page_size=500", owner()))
        if (c["id"].get<int64_t>() == id)
            return c;
    return nullptr;
}

int64_t TstServerSync::newCustomer(const std::string &ref, const std::string &name)
{
    // Creates the customer through the push queue, as a till would, and returns the id the server
    // gave it. The reference must be new: a known one returns the existing customer together with
    // the debt and balance it already has.
    const Json r = push(Json::array(
        {Json{{"client_op_id", opId("cust")}, {"type", "customer.create"},
              {"payload", {{"client_ref", ref}, {"name", name}, {"phone", "+998901112233"}}}}}));
    return r[0]["result"]["id"].get<int64_t>();
}

std::string TstServerSync::latestCursor()
{
    std::string cursor;
    // Walks the pull to its end, passing each page's next_cursor to the following request; the
    // first request has no cursor and starts from the beginning. The returned cursor marks this
    // moment, so a later pull from it shows just what changed since. The bound of 1000 pages keeps
    // the loop finite if has_more never turns false.
    for (int i = 0; i < 1000; ++i) {
        const auto a = server_.get("/sync/pull/?limit=500" + (cursor.empty() ? "" : "&since=" + cursor), owner());
        cursor = a.body["next_cursor"].get<std::string>();
        if (!a.body["has_more"].get<bool>())
            break;
    }
    return cursor;
}

int64_t TstServerSync::countRows(const std::string &sql)
{
    // Gives the first integer of the query, so tests also use it for ids and sums. A query without
    // a value gives -1, which no count can equal. Each call opens the database anew.
    return server_.openDb()->scalarInt(sql).value_or(-1);
}

void TstServerSync::saleWithDebtMovesStockCustomerAndLedger()
{
    const int64_t cust = newCustomer("ref-debt-1", "Qarzdor Mijoz");
    // The expected stock is relative to this figure, because other tests sell the same product
    // from the same store.
    const double before = stockQty(kStore1, product_);

    // Two pieces at 15,000 make 30,000, all of it paid by QARZ, so the whole total has to appear
    // as debt while the prepaid balance stays at zero.
    const Json r = push(Json::array(
        {ServerFixture::saleOp("sale-debt-1", kStore1, product_, "2.0", "15000.00", "QARZ", Json{{"id", cust}})}));
    QCOMPARE(r[0]["status"].get<std::string>(), std::string("applied"));
    const std::string number = r[0]["result"]["number"].get<std::string>();
    QVERIFY(!number.empty());

    QCOMPARE(stockQty(kStore1, product_), before - 2);
    const Json c = customer(cust);
    QCOMPARE(c["debt"].get<double>(), 30000.0);
    QCOMPARE(c["balance"].get<double>(), 0.0);

    // The handle is kept in a variable because the statements below are stepped one row at a time
    // and need their connection open until the last column is read.
    const auto db = server_.openDb();
    auto &ledger = db->query("SELECT type, amount, receipt_number FROM customer_ledger WHERE customer_id = ?", cust);
    QVERIFY(ledger.executeStep());
    QCOMPARE(ledger.getColumn(0).getString(), std::string("QARZ_SAVDO"));
    QCOMPARE(ledger.getColumn(1).getDouble(), 30000.0);
    QCOMPARE(ledger.getColumn(2).getString(), number);
    // The second step must find nothing: a debt sale writes exactly one ledger entry for this
    // customer, who was created for this test and has no earlier ones.
    QVERIFY(!ledger.executeStep());

    // The payment method comes from a subquery and not from a second join, since joining the
    // payments too would multiply the lines that COUNT(l.id) counts. The same number links the
    // answer to the push, the ledger entry and the receipt.
    auto &receipt = db->query("SELECT r.local_number, r.total, COUNT(l.id), "
                              "(SELECT method FROM receipt_payments WHERE receipt_id = r.id) "
                              "FROM receipts r JOIN receipt_lines l ON l.receipt_id = r.id WHERE r.number = ? "
                              "GROUP BY r.id, r.local_number, r.total",
                              number);
    QVERIFY(receipt.executeStep());
    QCOMPARE(receipt.getColumn(0).getString(), std::string("MAC-sale-debt-1"));
    QCOMPARE(receipt.getColumn(1).getDouble(), 30000.0);
    QCOMPARE(receipt.getColumn(2).getInt(), 1);
    QCOMPARE(receipt.getColumn(3).getString(), std::string("QARZ"));

    auto &moves = db->query("SELECT type, qty_delta FROM stock_movements WHERE receipt_id = "
                            "(SELECT id FROM receipts WHERE number = ?)",
                            number);
    QVERIFY(moves.executeStep());
    QCOMPARE(moves.getColumn(0).getString(), std::string("SOTUV"));
    // Movements are signed: a sale of two is stored as -2, matching the fall in stock checked
    // above.
    QCOMPARE(moves.getColumn(1).getDouble(), -2.0);

    // The next sale gets the next number.
    const Json r2 = push(Json::array({ServerFixture::saleOp("sale-debt-2", kStore1, product_, "1.0", "100.00", "NAQD")}));
    // The numbers are text, so they are compared as integers: after 41 comes 42. No other sale may
    // be pushed between the two, or the step would be larger than one.
    QCOMPARE(std::stoll(r2[0]["result"]["number"].get<std::string>()), std::stoll(number) + 1);
}

void TstServerSync::repeatedOperationHasOneEffect()
{
    const double before = stockQty(kStore2, product_);
    const Json op = ServerFixture::saleOp("repeat-1", kStore2, product_, "3.0", "1000.00", "KARTA");
    // The same operation stands twice in one batch, so the second must already see the first as
    // done. The batch after it covers the other case, a till that sends again because it never got
    // the answer.
    const Json r = push(Json::array({op, op}));
    QCOMPARE(r[0]["status"].get<std::string>(), std::string("applied"));
    QCOMPARE(r[1]["status"].get<std::string>(), std::string("duplicate"));
    // A duplicate carries the stored result of the first run, including its receipt number, so the
    // till can finish its work whichever answer reaches it.
    QCOMPARE(r[1]["result"], r[0]["result"]);
    const Json again = push(Json::array({op}));
    QCOMPARE(again[0]["status"].get<std::string>(), std::string("duplicate"));
    QCOMPARE(again[0]["result"], r[0]["result"]);
    // Three sends of a sale of three pieces must lower the stock by 3, not 9.
    QCOMPARE(stockQty(kStore2, product_), before - 3);
    QCOMPARE(countRows("SELECT COUNT(*) FROM receipts WHERE local_number = 'MAC-repeat-1'"), int64_t(1));
}

void TstServerSync::concurrentRepeatsHaveOneEffect()
{
    // Read once before the threads start, so that both post with the same token and do nothing
    // else but send.
    const std::string token = owner();
    const double before = stockQty(kStore2, product_);
    constexpr int kRounds = 6;
    for (int round = 0; round < kRounds; ++round) {
        const Json op = ServerFixture::saleOp("race-" + std::to_string(round), kStore2, product_, "1.0", "500.00", "NAQD");
        std::atomic<int> ready{0};
        Json answers[2];
        auto run = [&](int i) {
            ServerFixture::Answer a;
            ++ready;
            // Each thread counts itself in and spins until both are there, so the two posts leave
            // as close together as possible. Without the barrier the first thread could finish
            // before the second starts, and the test would check only plain repetition.
            while (ready.load() < 2) {
            }
            a = server_.post("/sync/push/", Json{{"ops", Json::array({op})}}, token);
            // Each thread writes its own slot and no check runs here, because a Qt Test macro
            // would return from this lambda and not from the test. The slots are read after both
            // joins.
            answers[i] = a.body;
        };
        std::thread t1(run, 0), t2(run, 1);
        t1.join();
        t2.join();
        const std::string s1 = answers[0]["results"][0]["status"].get<std::string>();
        const std::string s2 = answers[1]["results"][0]["status"].get<std::string>();
        // Which request wins is left open, but exactly one may apply the sale. Two "applied" would
        // mean a double effect, and an error on either side would mean the loser was turned away
        // instead of being given the winner's result.
        QVERIFY2((s1 == "applied" && s2 == "duplicate") || (s1 == "duplicate" && s2 == "applied"),
                 (s1 + " / " + s2).c_str());
        QCOMPARE(answers[0]["results"][0]["result"], answers[1]["results"][0]["result"]);
    }
    // Six rounds of two requests for one piece each must take 6 pieces, not 12.
    QCOMPARE(stockQty(kStore2, product_), before - kRounds);
}

void TstServerSync::invalidOperationChangesNothing_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("payload");
    QTest::addColumn<QString>("error");

    // Starts from a valid sale and changes only what the patch names, so each row is wrong in one
    // respect. A merge patch replaces an array as a whole: a patch with "lines" has to spell out
    // each line in full, while the other fields keep their values.
    const auto sale = [](const std::string &patch) {
        Json p = ServerFixture::saleOp("x", kStore1, 1, "1.0", "1000.00", "NAQD")["payload"];
        p.merge_patch(Json::parse(patch));
        return QString::fromStdString(p.dump());
    };
    // The third column is a fragment that the error text must contain, in many rows the name of
    // the offending field. Ids such as 999999 are chosen to match no row, so they must stay beyond
    // what the data reaches.
    QTest::newRow("unknown product") << "sale.create"
                                     << sale(R"({"lines":[{"product_id":999999,"qty":"1.0","unit_price":"1000.00","discount":"0.00"}]})")
                                     << "product_id";
    QTest::newRow("unknown store") << "sale.create" << sale(R"({"store_id":999999})") << "store_id";
    QTest::newRow("price not a number")
        << "sale.create"
        << sale(R"({"lines":[{"product_id":1,"qty":"1.0","unit_price":"abc","discount":"0.00"}]})") << "unit_price";
    QTest::newRow("negative quantity")
        << "sale.create"
        << sale(R"({"lines":[{"product_id":1,"qty":"-1.0","unit_price":"1000.00","discount":"0.00"}]})") << "qty";
    QTest::newRow("no lines") << "sale.create" << sale(R"({"lines":[]})") << "lines";
    QTest::newRow("unknown method") << "sale.create"
                                    << sale(R"({"payments":[{"method":"BITCOIN","amount":"1000.00"}]})") << "method";
    QTest::newRow("debt without customer")
        << "sale.create" << sale(R"({"payments":[{"method":"QARZ","amount":"1000.00"}]})") << "customer";
    QTest::newRow("unknown customer id") << "sale.create" << sale(R"({"customer":{"id":999999}})") << "customer";
    QTest::newRow("unknown customer reference")
        << "sale.create" << sale(R"({"customer":{"client_ref":"nobody"}})") << "customer";
    QTest::newRow("bad sale time") << "sale.create" << sale(R"({"sold_at":"yesterday"})") << "sold_at";
    QTest::newRow("zero debt payment")
        << "customer.debt_payment"
        << R"({"customer":{"id":1},"amount":"0.00","paid_at":"2024-05-01T10:00:00Z","store_id":1,"source":"cash"})"
        << "amount";
    QTest::newRow("debt payment unknown source")
        << "customer.debt_payment"
        << R"({"customer":{"id":1},"amount":"5.00","paid_at":"2024-05-01T10:00:00Z","store_id":1,"source":"card"})"
        << "source";
    QTest::newRow("expense without title")
        << "expense.create" << R"({"store_id":1,"title":"  ","amount":"10.00","spent_at":"2024-05-01T10:00:00Z"})"
        << "title";
    QTest::newRow("expense negative")
        << "expense.create" << R"({"store_id":1,"title":"Suv","amount":"-10.00","spent_at":"2024-05-01T10:00:00Z"})"
        << "amount";
    QTest::newRow("goods in unknown supplier")
        << "stock.kirim"
        << R"({"store_id":1,"product_id":1,"qty":"1.0","unit_cost":"10.00","note":"","supplier_id":999,"paid_amount":"0.00","from_cash":false})"
        << "supplier_id";
    // The text has the shape of a date, but there is no month 13, so checking the pattern alone
    // would let it through.
    QTest::newRow("shift bad date") << "shift.close" << R"({"store_id":1,"date":"2024-13-01","counted_cash":"0.00","note":""})"
                                    << "date";
    QTest::newRow("customer without name") << "customer.create" << R"({"client_ref":"r-x","name":"","phone":""})"
                                           << "name";
    QTest::newRow("quantity no shop can mean")
        << "sale.create"
        << sale(R"({"lines":[{"product_id":1,"qty":"10000000000.0","unit_price":"1.00","discount":"0.00"}]})") << "qty";
    // The product is 9,000,000 x 9,000,000,000,000 = 8.1e19, above the 9.2e18 that a signed 64-bit
    // integer can hold even before it is counted in hundredths. The error is expected to speak of
    // the amount, not of the quantity or the price alone.
    QTest::newRow("line worth more than any money")
        << "sale.create"
        << sale(R"({"lines":[{"product_id":1,"qty":"9000000.0","unit_price":"9000000000000.00","discount":"0.00"}]})")
        << "not an amount of money";
    QTest::newRow("goods in worth more than any money")
        << "stock.kirim"
        << R"({"store_id":1,"product_id":1,"qty":"9000000.0","unit_cost":"9000000000000.00","note":""})"
        << "unit_cost";
    QTest::newRow("unknown type") << "sale.delete" << "{}" << "unknown operation type";
}

void TstServerSync::invalidOperationChangesNothing()
{
    QFETCH(QString, type);
    QFETCH(QString, payload);
    QFETCH(QString, error);
    // Taken before the push, so that the pull after it would show each product, stock or customer
    // row the refused operation had touched.
    const std::string cursor = latestCursor();
    const int64_t receipts = countRows("SELECT COUNT(*) FROM receipts");
    const int64_t ledger = countRows("SELECT COUNT(*) FROM customer_ledger");
    const int64_t moves = countRows("SELECT COUNT(*) FROM cash_moves");
    const std::string id = opId("bad");
    const Json r = push(Json::array({Json{{"client_op_id", id},
                                          {"type", type.toStdString()},
                                          {"payload", Json::parse(payload.toStdString())}}}));
    // A refused operation does not fail the request: the batch is answered with 200 and the error
    // stands in that operation's own result, under the id it was sent with.
    QCOMPARE(r[0]["client_op_id"].get<std::string>(), id);
    QCOMPARE(r[0]["status"].get<std::string>(), std::string("error"));
    const std::string text = r[0]["error"].get<std::string>();
    QVERIFY2(text.find(error.toStdString()) != std::string::npos, text.c_str());

    // The pull covers products, stocks and customers. Receipts and ledger entries do not appear in
    // it, so those are compared by row counts below.
    const auto pull = server_.get("/sync/pull/?since=" + cursor, owner());
    QCOMPARE(pull.body["products"].size() + pull.body["stocks"].size() + pull.body["customers"].size(), size_t(0));
    QCOMPARE(countRows("SELECT COUNT(*) FROM receipts"), receipts);
    QCOMPARE(countRows("SELECT COUNT(*) FROM customer_ledger"), ledger);
    QCOMPARE(countRows("SELECT COUNT(*) FROM cash_moves"), moves);
    // The failed id leaves no row among the processed operations, so a later send with this id
    // would not be answered as a duplicate.
    QCOMPARE(countRows("SELECT COUNT(*) FROM sync_ops WHERE client_op_id = '" + id + "'"), int64_t(0));
}

void TstServerSync::malformedBatchRefused_data()
{
    QTest::addColumn<QString>("body");
    // OK inside a body is a placeholder that the test replaces with a valid sale. It stands before
    // the broken operation on purpose: a server that applied operations while still reading the
    // batch would have applied the sale by the time it met the fault.
    QTest::newRow("no ops") << R"({})";
    QTest::newRow("ops not a list") << R"({"ops":{}})";
    QTest::newRow("op without id") << R"({"ops":[OK,{"type":"sale.create","payload":{}}]})";
    QTest::newRow("op with numeric id") << R"({"ops":[OK,{"client_op_id":5,"type":"sale.create","payload":{}}]})";
    QTest::newRow("payload not an object") << R"({"ops":[OK,{"client_op_id":"p","type":"sale.create","payload":"x"}]})";
}

void TstServerSync::malformedBatchRefused()
{
    QFETCH(QString, body);
    const std::string id = opId("batch");
    const Json ok = ServerFixture::saleOp(id, kStore1, product_, "1.0", "10.00", "NAQD");
    std::string text = body.toStdString();
    // Only rows with the placeholder are changed. The result is sent as raw text, so the body
    // reaches the server exactly as the row describes it.
    if (const auto at = text.find("OK"); at != std::string::npos)
        text.replace(at, 2, ok.dump());
    const auto a = server_.postRaw("/sync/push/", text, owner());
    QCOMPARE(a.status, 400);
    QVERIFY(a.body.contains("ops") || a.body.contains("detail"));
    // Nothing of the batch was applied: the good operation is new when sent alone.
    const Json r = push(Json::array({ok}));
    QCOMPARE(r[0]["status"].get<std::string>(), std::string("applied"));
}

void TstServerSync::customerCreatedThenSoldToByReference()
{
    const std::string ref = "0b6f3c1e-1111-4a2b-9c3d-445566778899";
    // The sale names the customer by client_ref because the till cannot know the server's id while
    // both operations still wait in one queue. This works only in this order: the create has to be
    // applied before the sale looks the reference up.
    const Json ops = Json::array(
        {Json{{"client_op_id", opId("cc")}, {"type", "customer.create"},
              {"payload", {{"client_ref", ref}, {"name", "Yangi Mijoz"}, {"phone", ""}}}},
         ServerFixture::saleOp(opId("cs"), kStore1, product_, "1.0", "7000.00", "QARZ", Json{{"client_ref", ref}})});
    const Json r = push(ops);
    QCOMPARE(r[0]["status"].get<std::string>(), std::string("applied"));
    QCOMPARE(r[1]["status"].get<std::string>(), std::string("applied"));
    const int64_t id = r[0]["result"]["id"].get<int64_t>();
    const Json c = customer(id);
    QCOMPARE(c["client_ref"].get<std::string>(), ref);
    QCOMPARE(c["debt"].get<double>(), 7000.0);
    // A second create with the same reference refers to the same customer.
    const Json again = push(Json::array({Json{{"client_op_id", opId("cc")}, {"type", "customer.create"},
                                              {"payload", {{"client_ref", ref}, {"name", "Boshqa"}, {"phone", ""}}}}}));
    QCOMPARE(again[0]["result"]["id"].get<int64_t>(), id);
    QCOMPARE(countRows("SELECT COUNT(*) FROM customers WHERE client_ref = '" + ref + "'"), int64_t(1));
}

void TstServerSync::debtPaymentsFromCashAndBalance()
{
    const int64_t cust = newCustomer("ref-pay-1", "To'lovchi");
    const Json ref{{"id", cust}};
    // Each call draws a new operation id, so two payments of the same amount are two payments and
    // not one repeated.
    const auto payment = [&](const char *amount, const char *source) {
        return Json{{"client_op_id", opId("pay")},
                    {"type", "customer.debt_payment"},
                    {"payload",
                     {{"customer", ref}, {"amount", amount}, {"paid_at", "2024-05-02T08:00:00.000Z"}, {"store_id", kStore1},
                      {"source", source}}}};
    };
    QCOMPARE(push(Json::array({ServerFixture::saleOp(opId("s"), kStore1, product_, "1.0", "50000.00", "QARZ", ref)}))[0]
                 ["status"]
                     .get<std::string>(),
             std::string("applied"));
    // The debt is now 50,000 and 20,000 of it is paid in cash, which leaves 30,000.
    Json r = push(Json::array({payment("20000.00", "cash")}));
    QCOMPARE(r[0]["result"]["debt"].get<double>(), 30000.0);
    // Cash beyond the debt becomes prepaid balance.
    r = push(Json::array({payment("40000.00", "cash")}));
    QCOMPARE(r[0]["result"]["debt"].get<double>(), 0.0);
    // Of the 40,000 in cash, 30,000 clears the debt and the other 10,000 is kept as balance. The
    // ledger shows it as two entries, a QARZ_TOLOV of 30,000 and a BALANS_KIRIM of 10,000.
    QCOMPARE(r[0]["result"]["balance"].get<double>(), 10000.0);
    // A new debt of 15,000 while the customer holds 10,000 of balance: the sale does not draw on
    // the balance by itself, which is why the next payment still finds the full 10,000 there.
    push(Json::array({ServerFixture::saleOp(opId("s"), kStore1, product_, "1.0", "15000.00", "QARZ", ref)}));
    r = push(Json::array({payment("10000.00", "balance")}));
    QCOMPARE(r[0]["status"].get<std::string>(), std::string("applied"));
    QCOMPARE(r[0]["result"]["debt"].get<double>(), 5000.0);
    QCOMPARE(r[0]["result"]["balance"].get<double>(), 0.0);
    // A payment from a balance that is not there already happened at the till: it is recorded, and said.
    r = push(Json::array({payment("1000.00", "balance")}));
    QCOMPARE(r[0]["status"].get<std::string>(), std::string("applied"));
    // The balance was zero, so it falls to -1,000 while the debt drops from 5,000 to 4,000.
    QCOMPARE(r[0]["result"]["balance"].get<double>(), -1000.0);
    QVERIFY(r[0]["result"]["corrected"].dump().find("balance") != std::string::npos);
    // More than the debt cannot be meant: only the debt is paid.
    r = push(Json::array({payment("9000.00", "balance")}));
    QCOMPARE(r[0]["status"].get<std::string>(), std::string("applied"));
    QCOMPARE(r[0]["result"]["debt"].get<double>(), 0.0);
    // Only 4,000 was still owed, so the 9,000 is cut to 4,000: the debt reaches zero and the
    // balance goes from -1,000 to -5,000. Taking the full 9,000 would have left -10,000.
    QCOMPARE(r[0]["result"]["balance"].get<double>(), -5000.0);
    QVERIFY(r[0]["result"]["corrected"].dump().find("cut to the debt") != std::string::npos);
    // A sale already made at the till is recorded even when it takes the balance below zero.
    r = push(Json::array({ServerFixture::saleOp(opId("s"), kStore1, product_, "1.0", "3000.00", "BALANS", ref)}));
    QCOMPARE(r[0]["status"].get<std::string>(), std::string("applied"));
    const Json c = customer(cust);
    // Paid by BALANS, the sale of 3,000 moves the balance from -5,000 to -8,000 and adds no debt.
    QCOMPARE(c["balance"].get<double>(), -8000.0);
    QCOMPARE(c["debt"].get<double>(), 0.0);

    const auto db = server_.openDb();
    // Ordered by id to get the entries as they were written. A payment from the balance leaves a
    // pair, BALANS_ISHLATILDI followed by QARZ_TOLOV of the same amount, and amounts are stored
    // without a sign, so the type alone tells the direction.
    auto &st = db->query("SELECT type, amount FROM customer_ledger WHERE customer_id = ? ORDER BY id", cust);
    std::vector<std::pair<std::string, double>> got;
    while (st.executeStep())
        got.emplace_back(st.getColumn(0).getString(), st.getColumn(1).getDouble());
    const std::vector<std::pair<std::string, double>> expected = {
        {"QARZ_SAVDO", 50000}, {"QARZ_TOLOV", 20000},        {"QARZ_TOLOV", 30000}, {"BALANS_KIRIM", 10000},
        {"QARZ_SAVDO", 15000}, {"BALANS_ISHLATILDI", 10000}, {"QARZ_TOLOV", 10000}, {"BALANS_ISHLATILDI", 1000},
        {"QARZ_TOLOV", 1000},  {"BALANS_ISHLATILDI", 4000},  {"QARZ_TOLOV", 4000},  {"BALANS_ISHLATILDI", 3000}};
    QCOMPARE(got, expected);
}

void TstServerSync::goodsInAveragesCostAndOwesSupplier()
{
    const Json row = stockRow(kStore2, product_);
    // Stock below zero counts as none when the cost is averaged, since a shortage has no goods to
    // carry the old cost. The real quantity is kept apart in qty0 because the new stock still
    // starts from it: from -3, ten pieces in gives 7 at a cost of 1,200.
    const double q0 = std::max(0.0, row["qty"].get<double>());
    const double a0 = row["avg_cost"].get<double>();
    const double qty0 = row["qty"].get<double>();
    const auto kirim = [&](const std::string &token) {
        return push(Json::array({Json{{"client_op_id", opId("kirim")},
                                      {"type", "stock.kirim"},
                                      {"payload",
                                       {{"store_id", kStore2},
                                        {"product_id", product_},
                                        {"qty", "10.0"},
                                        {"unit_cost", "1200.00"},
                                        {"note", "Yangi partiya"},
                                        {"supplier_id", 1},
                                        {"paid_amount", "5000.00"},
                                        {"from_cash", true}}}}}),
                    token);
    };
    // A cashier does not receive goods.
    const Json denied = kirim(server_.token("kassir"));
    // The quantity and the cost were read before this attempt, so the sums further down also prove
    // that the refused goods in moved nothing.
    QCOMPARE(denied[0]["status"].get<std::string>(), std::string("error"));

    const double supplierBefore = [&] {
        return server_.openDb()->scalarDouble("SELECT balance FROM suppliers WHERE id = 1").value_or(-1);
    }();
    const Json r = kirim(owner());
    QCOMPARE(r[0]["status"].get<std::string>(), std::string("applied"));
    // The weighted average of old and new stock: with 5 pieces at 1,000 on hand, (5 x 1,000 + 10 x
    // 1,200) / 15 = 1,133.33. The division rarely comes out even, so the checks allow a difference
    // below 0.01.
    const double expectedAvg = (q0 * a0 + 10 * 1200.0) / (q0 + 10);
    QCOMPARE(r[0]["result"]["qty"].get<double>(), qty0 + 10);
    QVERIFY(std::fabs(r[0]["result"]["avg_cost"].get<double>() - expectedAvg) < 0.01);
    const Json after = stockRow(kStore2, product_);
    QCOMPARE(after["qty"].get<double>(), qty0 + 10);
    QVERIFY(std::fabs(after["avg_cost"].get<double>() - expectedAvg) < 0.01);

    const auto db = server_.openDb();
    // Ten pieces at 1,200 are invoiced at 12,000 and 5,000 is paid at once, so what is owed to the
    // supplier grows by 7,000.
    QCOMPARE(db->scalarDouble("SELECT balance FROM suppliers WHERE id = 1").value_or(-1), supplierBefore + 12000 - 5000);
    // The demo's own history of the supplier comes first; these are the entries of this goods in.
    auto &st = db->query("SELECT type, amount, from_cash FROM supplier_ledger WHERE supplier_id = 1 "
                         "AND note = 'Yangi partiya' ORDER BY id");
    QVERIFY(st.executeStep());
    QCOMPARE(st.getColumn(0).getString(), std::string("INVOICE"));
    QCOMPARE(st.getColumn(1).getDouble(), 12000.0);
    QVERIFY(st.executeStep());
    QCOMPARE(st.getColumn(0).getString(), std::string("PAYMENT"));
    QCOMPARE(st.getColumn(1).getDouble(), 5000.0);
    QCOMPARE(st.getColumn(2).getInt(), 1);
    // One movement carries this note, so the cashier's refused attempt left none. The note is what
    // singles these rows out and must not be used by another goods in.
    QCOMPARE(db->scalarInt("SELECT COUNT(*) FROM stock_movements WHERE type = 'KIRIM' AND note = 'Yangi partiya'"),
             std::optional<int64_t>(1));
}

void TstServerSync::shiftCloseComparesExpectedCash()
{
    // The expected cash is a sum over the whole day at this store, so the test needs a day on
    // which nothing else there moves cash.
    const std::string at = "2023-03-10T10:00:00.000Z";
    const std::string day = "2023-03-10"; // 15:00 in Tashkent
    Json sale = ServerFixture::saleOp(opId("shift"), kStore2, product_, "2.0", "15000.00", "NAQD");
    sale["payload"]["sold_at"] = at;
    Json card = ServerFixture::saleOp(opId("shift"), kStore2, product_, "1.0", "9000.00", "KARTA");
    card["payload"]["sold_at"] = at;
    const int64_t cust = newCustomer("ref-shift", "Smena Mijoz");
    // The close stands last because it counts only what has been applied before it. The results
    // keep this order, which is why r[4] below is the shift.
    const Json ops = Json::array(
        {sale, card,
         Json{{"client_op_id", opId("shift")}, {"type", "customer.debt_payment"},
              {"payload", {{"customer", {{"id", cust}}}, {"amount", "5000.00"}, {"paid_at", at}, {"store_id", kStore2},
                           {"source", "cash"}}}},
         Json{{"client_op_id", opId("shift")}, {"type", "expense.create"},
              {"payload", {{"store_id", kStore2}, {"title", "Tozalash"}, {"amount", "7000.00"}, {"spent_at", at}}}},
         Json{{"client_op_id", opId("shift")}, {"type", "shift.close"},
              {"payload", {{"store_id", kStore2}, {"date", day}, {"counted_cash", "27500.00"}, {"note", "Kam"}}}}});
    const Json r = push(ops);
    for (const Json &one : r)
        QCOMPARE(one["status"].get<std::string>(), std::string("applied"));
    const Json &shift = r[4]["result"];
    // Cash sales of 30,000 plus the debt payment of 5,000 less the expense of 7,000 make 28,000.
    // The card sale of 9,000 never reaches the drawer and is left out. Against a count of 27,500
    // the difference is -500, a shortage.
    QCOMPARE(shift["expected_cash"].get<double>(), 30000.0 + 5000 - 7000);
    QCOMPARE(shift["counted_cash"].get<double>(), 27500.0);
    QCOMPARE(shift["diff"].get<double>(), -500.0);

    // Another till closing the closed day keeps the first count; its own stands beside it and is said.
    const Json again = push(Json::array({Json{{"client_op_id", opId("shift")}, {"type", "shift.close"},
                                              {"payload", {{"store_id", kStore2}, {"date", day},
                                                           {"counted_cash", "0.00"}, {"note", ""}}}}}),
                            server_.freshToken("kassir"));
    QCOMPARE(again[0]["status"].get<std::string>(), std::string("applied"));
    QCOMPARE(again[0]["result"]["shift_id"], shift["shift_id"]);
    QCOMPARE(again[0]["result"]["counted_cash"].get<double>(), 27500.0);
    QCOMPARE(again[0]["result"]["diff"].get<double>(), -500.0);
    QCOMPARE(again[0]["result"]["later_count"].get<double>(), 0.0);
    QVERIFY(again[0]["result"]["corrected"].dump().find("27500.00") != std::string::npos);
    // Held as a value, not as a reference, because the answer it is taken from is a temporary that
    // ends with this statement.
    const Json shifts = server_.get("/shifts/?store=" + std::to_string(kStore2), owner()).body["results"];
    const auto it = std::find_if(shifts.begin(), shifts.end(), [&](const Json &s) { return s["id"] == shift["shift_id"]; });
    QVERIFY(it != shifts.end());
    QCOMPARE((*it)["counted_cash"].get<double>(), 27500.0);
    // The second count is not lost: it is kept under the shift's later_closes, while the shift's
    // own count stays at 27,500.
    QCOMPARE((*it)["later_closes"].size(), size_t(1));
    QCOMPARE((*it)["later_closes"][0]["counted_cash"].get<double>(), 0.0);
}

void TstServerSync::pullIsCompleteWithWritesBetweenPages()
{
    // Keyed by id, so a row pulled again after a change overwrites its older copy, as it would in
    // a till's local store. At the end the maps must equal the server's lists.
    std::map<int64_t, Json> products, stocks, customers;
    std::string cursor;
    int pages = 0;
    int64_t salesProduct = product_;
    for (;; ++pages) {
        // Each round adds new changes to pull, so this bound turns a pull that never catches up
        // into a failure instead of an endless loop.
        QVERIFY(pages < 200);
        const auto a = server_.get("/sync/pull/?limit=97" + (cursor.empty() ? "" : "&since=" + cursor), owner());
        QCOMPARE(a.status, 200);
        const size_t n = a.body["products"].size() + a.body["stocks"].size() + a.body["customers"].size();
        // The limit counts the rows of the three lists together, not of each list.
        QVERIFY(n <= 97);
        for (const Json &p : a.body["products"])
            products[p["id"].get<int64_t>()] = p;
        for (const Json &s : a.body["stocks"])
            stocks[s["id"].get<int64_t>()] = s;
        for (const Json &c : a.body["customers"])
            customers[c["id"].get<int64_t>()] = c;
        cursor = a.body["next_cursor"].get<std::string>();
        if (!a.body["has_more"].get<bool>())
            break;
        // Writes between pages: rows already pulled and rows not yet pulled change, customers appear.
        salesProduct = 1 + (pages * 37) % 200;
        push(Json::array({ServerFixture::saleOp(opId("pull"), pages % 2 ? kStore1 : kStore2, salesProduct, "1.0",
                                                "100.00", "NAQD"),
                          Json{{"client_op_id", opId("pull")}, {"type", "customer.create"},
                               {"payload", {{"client_ref", "pull-" + std::to_string(pages)}, {"name", "P"}, {"phone", ""}}}}}));
    }
    // The loop leaves before counting the last page, so this asks for at least six rounds of
    // writes between pages. With fewer, the test would say little about changes made during a
    // pull.
    QVERIFY(pages > 5);

    const Json allProducts = server_.all("/products/?page_size=500", owner());
    QCOMPARE(products.size(), allProducts.size());
    const Json allStocks = server_.all("/stocks/?page_size=500", owner());
    QCOMPARE(stocks.size(), allStocks.size());
    // Comparing the number of rows is not enough: a row pulled early and sold from later has to
    // arrive again, or the copy here would still hold the old quantity.
    for (const Json &s : allStocks)
        QCOMPARE(stocks[s["id"].get<int64_t>()]["qty"], s["qty"]);
    const Json allCustomers = server_.all("/customers/?page_size=500", owner());
    QCOMPARE(customers.size(), allCustomers.size());
    for (const Json &c : allCustomers) {
        QCOMPARE(customers[c["id"].get<int64_t>()]["debt"], c["debt"]);
        QCOMPARE(customers[c["id"].get<int64_t>()]["balance"], c["balance"]);
    }
    // Nothing is left after the last cursor.
    const auto rest = server_.get("/sync/pull/?since=" + cursor, owner());
    QCOMPARE(rest.body["products"].size() + rest.body["stocks"].size() + rest.body["customers"].size(), size_t(0));
    QCOMPARE(rest.body["has_more"].get<bool>(), false);
    // With nothing new the cursor comes back unchanged, so a till can go on asking with the one it
    // holds.
    QCOMPARE(rest.body["next_cursor"].get<std::string>(), cursor);
}

void TstServerSync::pullParameters()
{
    auto a = server_.get("/sync/pull/?limit=5000", owner());
    QCOMPARE(a.status, 200);
    // A limit above the maximum is lowered to 500 and not refused. The check needs more than 500
    // rows in the data, which has_more confirms.
    QCOMPARE(a.body["products"].size() + a.body["stocks"].size() + a.body["customers"].size(), size_t(500));
    QCOMPARE(a.body["has_more"].get<bool>(), true);
    a = server_.get("/sync/pull/?limit=0", owner());
    // A limit of zero is raised to one, since an empty page could never move the cursor forward.
    // Text that is no number is refused with 400 instead.
    QCOMPARE(a.body["products"].size(), size_t(1));
    QCOMPARE(server_.get("/sync/pull/?limit=many", owner()).status, 400);
    QCOMPARE(server_.get("/sync/pull/?since=garbage", owner()).status, 400);
    // A cursor of another data file starts again from the beginning.
    a = server_.get("/sync/pull/?limit=3&since=0123abcd.99999", owner());
    QCOMPARE(a.status, 200);
    // The first product being number 1 shows that the pull began anew. Such a cursor is well
    // formed and gets an answer, unlike the unreadable one above.
    QCOMPARE(a.body["products"][0]["id"].get<int64_t>(), int64_t(1));
}

void TstServerSync::otherCompanyTouchesNothing()
{
    const std::string producer = server_.token("producer");
    const auto pull = server_.get("/sync/pull/?limit=500", producer);
    QCOMPARE(pull.status, 200);
    // Its own five goods and the ten it sells the shop under the shop's barcodes.
    QCOMPARE(pull.body["products"].size(), size_t(15));
    QCOMPARE(pull.body["customers"].size(), size_t(0));
    const int64_t producerProduct = pull.body["products"][0]["id"].get<int64_t>();
    const int64_t producerStore = pull.body["stocks"][0]["store"].get<int64_t>();
    // The network's products have ids up to 200, so an id in that range would mean a product of
    // the other company had leaked into this pull.
    for (const Json &p : pull.body["products"])
        QVERIFY(p["id"].get<int64_t>() > 200);

    const double before = stockQty(kStore1, product_);
    // The producer's token with the network's store, product or customer.
    Json r = push(Json::array({ServerFixture::saleOp(opId("x"), kStore1, producerProduct, "1.0", "10.00", "NAQD")}),
                  producer);
    QCOMPARE(r[0]["status"].get<std::string>(), std::string("error"));
    r = push(Json::array({ServerFixture::saleOp(opId("x"), producerStore, product_, "1.0", "10.00", "NAQD")}), producer);
    QCOMPARE(r[0]["status"].get<std::string>(), std::string("error"));
    r = push(Json::array({ServerFixture::saleOp(opId("x"), producerStore, producerProduct, "1.0", "10.00", "QARZ",
                                                Json{{"id", 1}})}),
             producer);
    QCOMPARE(r[0]["status"].get<std::string>(), std::string("error"));
    QCOMPARE(stockQty(kStore1, product_), before);

    // The same client_op_id in another company is a different operation.
    const Json op = ServerFixture::saleOp("shared-id", producerStore, producerProduct, "1.0", "10.00", "NAQD");
    QCOMPARE(push(Json::array({op}), producer)[0]["status"].get<std::string>(), std::string("applied"));
    const Json mine = ServerFixture::saleOp("shared-id", kStore1, product_, "1.0", "10.00", "NAQD");
    QCOMPARE(push(Json::array({mine}))[0]["status"].get<std::string>(), std::string("applied"));
}

// Builds the main function without a GUI, so the test runs where there is no display. The moc file
// is included here because a class with Q_OBJECT is defined in this source file and not in a
// header. Test bodies may still follow, as they are ordinary member definitions.
QTEST_GUILESS_MAIN(TstServerSync)
#include "tst_server_sync.moc"

void TstServerSync::shopSaleRecordedAsItHappened_data()
{
    QTest::addColumn<QString>("lines");    // [[qty, price, discount], ...]
    QTest::addColumn<QString>("discount"); // the cart discount
    QTest::addColumn<QString>("payments"); // [[method, amount], ...]
    QTest::addColumn<double>("total");
    QTest::addColumn<double>("paid");
    QTest::addColumn<QString>("corrected"); // a word of the correction, empty for none

    // 3 x 1,000 with a 3,000 line discount, then the quantity lowered to 2 at the till.
    QTest::newRow("line discount beyond the lowered line")
        << R"([["2.0","1000.00","3000.00"],["1.0","500.00","0.00"]])" << "0.00" << R"([["NAQD","500.00"]])" << 500.0
        << 500.0 << "lines";
    // A cart discount equal to three lines' sum, then a line removed.
    QTest::newRow("cart discount beyond the lines left")
        << R"([["1.0","1000.00","0.00"]])" << "3000.00" << R"([["NAQD","0.00"]])" << 0.0 << 0.0 << "discount";
    // The first line falls to zero as in the row above, which leaves 700. The cart discount of
    // 1,000 is then cut to 700 and the total is zero, so line discounts have to be settled before
    // the cart discount.
    QTest::newRow("both discounts at once")
        << R"([["2.0","1000.00","3000.00"],["1.0","700.00","0.00"]])" << "1000.00" << R"([["KARTA","0.00"]])" << 0.0
        << 0.0 << "discount";
    // The lines come to 411.10848, 776.99223 and 499.995, rounded to 411.11, 776.99 and 500.00,
    // together 1,688.10.
    QTest::newRow("weighed goods rounded once, as the till does")
        << R"([["0.333","1234.56","0.00"],["0.777","999.99","0.00"],["1.5","333.33","0.00"]])" << "0.00"
        << R"([["NAQD","1000.00"],["KARTA","688.10"]])" << 1688.10 << 1688.10 << "";
    // 0.125 kg at 1001 is 125.125 exactly: the till prints 125.13.
    QTest::newRow("an exact half tiyin rounds up, as the till prints it")
        << R"([["0.125","1001.00","0.00"]])" << "0.00" << R"([["NAQD","125.13"]])" << 125.13 << 125.13 << "";
    QTest::newRow("quantity in exponent form from an older till")
        << R"([["1e+05","0.01","0.00"]])" << "0.00" << R"([["NAQD","1000.00"]])" << 1000.0 << 1000.0 << "";
    // The payments come to 5,800, which is 4,800 too much. The last one is cut from 5,000 to 200
    // and the first keeps its 800.
    QTest::newRow("payments beyond the total are cut from the last")
        << R"([["1.0","1000.00","0.00"]])" << "0.00" << R"([["NAQD","800.00"],["KARTA","5000.00"]])" << 1000.0
        << 1000.0 << "payments";
    QTest::newRow("payments short of the total are recorded as made")
        << R"([["1.0","1000.00","0.00"]])" << "0.00" << R"([["NAQD","10.00"]])" << 1000.0 << 10.0 << "less than";
    // Rows of zero are dropped without being reported as a correction, so the result has no
    // "corrected" field.
    QTest::newRow("zero payment rows change nothing")
        << R"([["1.0","1000.00","0.00"]])" << "0.00" << R"([["NAQD","0.00"],["NAQD","1000.00"],["KARTA","0.00"]])"
        << 1000.0 << 1000.0 << "";
}

void TstServerSync::shopSaleRecordedAsItHappened()
{
    QFETCH(QString, lines);
    QFETCH(QString, discount);
    QFETCH(QString, payments);
    QFETCH(double, total);
    QFETCH(double, paid);
    QFETCH(QString, corrected);

    // The sale made here serves only as a frame: its lines, discount and payments are all replaced
    // below by those of the data row.
    Json op = ServerFixture::saleOp(opId("shop"), kStore1, product_, "1.0", "1.00", "NAQD");
    Json &p = op["payload"];
    p["lines"] = Json::array();
    for (const Json &l : Json::parse(lines.toStdString()))
        p["lines"].push_back({{"product_id", product_}, {"qty", l[0]}, {"unit_price", l[1]}, {"discount", l[2]}});
    p["discount"] = discount.toStdString();
    p["payments"] = Json::array();
    for (const Json &pay : Json::parse(payments.toStdString()))
        p["payments"].push_back({{"method", pay[0]}, {"amount", pay[1]}});

    const Json r = push(Json::array({op}));
    QCOMPARE(r[0]["status"].get<std::string>(), std::string("applied"));
    const Json &result = r[0]["result"];
    QCOMPARE(result["total"].get<double>(), total);
    if (corrected.isEmpty())
        QVERIFY2(!result.contains("corrected"), result.dump().c_str());
    else
        QVERIFY2(result["corrected"].dump().find(corrected.toStdString()) != std::string::npos, result.dump().c_str());

    // The lines and the payments as stored add up to the tiyin.
    const std::string id = std::to_string(result["receipt_id"].get<int64_t>());
    // Sums are compared in hundredths as integers. A decimal amount times 100 may come out a hair
    // below the whole number in floating point, and a bare cast would then lose one tiyin, hence
    // the ROUND before it.
    const auto tiyin = [&](const std::string &sql) { return countRows("SELECT CAST(ROUND(" + sql + ") AS INTEGER)"); };
    const int64_t receiptTiyin = tiyin("(SELECT total * 100 FROM receipts WHERE id = " + id + ")");
    QCOMPARE(receiptTiyin, std::llround(total * 100));
    // Line totals are stored after their own discount and the receipt's discount after being cut,
    // so lines less discount must give the total. For the row with both discounts that is 0 + 700
    // - 700 = 0; storing the 1,000 as sent would break the sum.
    QCOMPARE(tiyin("(SELECT SUM(line_total) * 100 FROM receipt_lines WHERE receipt_id = " + id + ")")
                 - tiyin("(SELECT discount * 100 FROM receipts WHERE id = " + id + ")"),
             receiptTiyin);
    // COALESCE covers a receipt whose only payment was zero: that payment is not stored, and SUM
    // over no rows is NULL.
    QCOMPARE(tiyin("(SELECT COALESCE(SUM(amount), 0) * 100 FROM receipt_payments WHERE receipt_id = " + id + ")"),
             std::llround(paid * 100));
    // Looks at the whole table, not just this receipt, so no sale pushed so far may have stored a
    // zero payment.
    QCOMPARE(countRows("SELECT COUNT(*) FROM receipt_payments WHERE amount = 0"), int64_t(0));
}

void TstServerSync::saleWithoutStoreHasNoStockEffects()
{
    const double before1 = stockQty(kStore1, product_);
    const double before2 = stockQty(kStore2, product_);
    const int64_t moves = countRows("SELECT COUNT(*) FROM stock_movements");
    const std::string at = "2024-07-01T06:00:00.000Z";
    Json sale = ServerFixture::saleOp(opId("nostore"), kStore1, product_, "3.0", "2000.00", "NAQD");
    // The helper is given a store and the field is then set to JSON null. The key stays in the
    // payload, so the server sees an explicit "no store".
    sale["payload"]["store_id"] = nullptr;
    sale["payload"]["sold_at"] = at;
    Json expense{{"client_op_id", opId("nostore")},
                 {"type", "expense.create"},
                 {"payload", {{"store_id", nullptr}, {"title", "Suv"}, {"amount", "500.00"}, {"spent_at", at}}}};
    Json shift{{"client_op_id", opId("nostore")},
               {"type", "shift.close"},
               {"payload", {{"store_id", nullptr}, {"date", "2024-07-01"}, {"counted_cash", "5500.00"}, {"note", ""}}}};
    const Json r = push(Json::array({sale, expense, shift}));
    for (const Json &one : r)
        QVERIFY2(one["status"] == "applied", one.dump().c_str());
    QCOMPARE(r[0]["result"]["total"].get<double>(), 6000.0);
    QCOMPARE(stockQty(kStore1, product_), before1);
    QCOMPARE(stockQty(kStore2, product_), before2);
    QCOMPARE(countRows("SELECT COUNT(*) FROM stock_movements"), moves);
    // Exactly one receipt without a store is expected in the whole database, so no other test may
    // sell without one.
    QCOMPARE(countRows("SELECT COUNT(*) FROM receipts WHERE store_id IS NULL"), int64_t(1));
    // The drawer of no store holds the sale less the expense.
    QCOMPARE(r[2]["result"]["expected_cash"].get<double>(), 5500.0);
    QCOMPARE(r[2]["result"]["diff"].get<double>(), 0.0);
    // Closing that day again replaces its figures instead of adding a second shift.
    shift["client_op_id"] = opId("nostore");
    QCOMPARE(push(Json::array({shift}))[0]["result"]["shift_id"], r[2]["result"]["shift_id"]);
}

// Each line moves the stock the line before it left; a product the store never stocked gets its row, below
// zero, at no cost; the receipt's cost is what its lines cost; the pull brings each changed row once, at its
// final figure.
void TstServerSync::saleOfAProductOnTwoLinesAndOfOneNeverStockedThere()
{
    // A new store, where one product came in at 800 and nothing else was ever stocked.
    const auto made = server_.post("/stores/", Json{{"name", "Yangi filial"}}, owner());
    QCOMPARE(made.status, 201);
    const int64_t store = made.body["id"].get<int64_t>();
    const auto db = server_.openDb();
    // Picks another product of the company that owns the new store, as a product of a different
    // company could not be sold there.
    const auto other = db->scalarInt("SELECT MIN(id) FROM products WHERE company_id = "
                                     "(SELECT company_id FROM stores WHERE id = ?) AND id <> ?",
                                     store, product_);
    QVERIFY(other);
    const Json in = push(Json::array({Json{{"client_op_id", opId("twolines")},
                                           {"type", "stock.kirim"},
                                           {"payload",
                                            {{"store_id", store},
                                             {"product_id", product_},
                                             {"qty", "10.0"},
                                             {"unit_cost", "800.00"},
                                             {"note", ""}}}}}));
    QVERIFY2(in[0]["status"] == "applied", in.dump().c_str());
    QCOMPARE(stockQty(store, product_), 10.0);
    // Taken after the goods in, so the pull at the end holds only what the sale changed.
    const std::string cursor = latestCursor();

    Json sale = ServerFixture::saleOp(opId("twolines"), store, product_, "1.5", "1000.00", "NAQD");
    sale["payload"]["lines"] = Json::array(
        {Json{{"product_id", product_}, {"qty", "1.5"}, {"unit_price", "1000.00"}, {"discount", "0"}},
         Json{{"product_id", *other}, {"qty", "1.0"}, {"unit_price", "700.00"}, {"discount", "0"}},
         Json{{"product_id", product_}, {"qty", "2.25"}, {"unit_price", "1000.00"}, {"discount", "0"}}});
    // The payment must match the lines, 1,500 + 700 + 2,250 = 4,450, or the sale would be answered
    // with a correction.
    sale["payload"]["payments"] = Json::array({Json{{"method", "NAQD"}, {"amount", "4450.00"}}});
    const Json r = push(Json::array({sale}));
    QVERIFY2(r[0]["status"] == "applied", r.dump().c_str());

    // 10 - 1.5 - 2.25 = 6.25. If both lines started from the stock before the sale, the second
    // would overwrite the first and leave 7.75.
    QCOMPARE(stockQty(store, product_), 6.25);
    QCOMPARE(stockQty(store, *other), -1.0);
    const std::string number = r[0]["result"]["number"].get<std::string>();
    // The cost is 3.75 pieces at 800, which is 3,000. The product never stocked here adds nothing.
    QCOMPARE(db->scalarDouble("SELECT total_cost FROM receipts WHERE number = ?", number),
             std::optional<double>(3000.0));
    // One movement for each line, so three, although only two stock rows changed.
    QCOMPARE(db->scalarInt("SELECT COUNT(*) FROM stock_movements WHERE receipt_id = "
                           "(SELECT id FROM receipts WHERE number = ?)",
                           number),
             std::optional<int64_t>(3));

    std::map<int64_t, std::vector<double>> pulled; // product at the new store -> quantities pulled
    const auto page = server_.get("/sync/pull/?limit=500&since=" + cursor, owner());
    for (const Json &s : page.body["stocks"])
        if (s["store"].get<int64_t>() == store)
            pulled[s["product"].get<int64_t>()].push_back(s["qty"].get<double>());
    // Quantities are collected in a list, so a row sent twice would show as two entries. The exact
    // comparison of doubles works because 6.25 has an exact binary form.
    QCOMPARE(pulled[product_], std::vector<double>{6.25});
    QCOMPARE(pulled[*other], std::vector<double>{-1.0});
}

void TstServerSync::operationsAppliedAsTheUserWhoQueuedThem()
{
    // Two users of one till: the cashier sells, the manager signs in on the same device and pushes.
    const auto signIn = [&](const std::string &user, const std::string &fingerprint) {
        const auto a = server_.post("/auth/login/",
                                    Json{{"username", user},
                                         {"password", ServerFixture::kPassword},
                                         {"device", {{"name", "till"}, {"fingerprint", fingerprint}, {"platform", "linux"}}}});
        return std::make_pair(a.body["token"].get<std::string>(), a.body["user"]["id"].get<int64_t>());
    };
    const auto [kassirToken, kassirId] = signIn("kassir", "fp-shared-till");
    const auto [managerToken, managerId] = signIn("manager", "fp-shared-till");
    const auto [omborchiToken, omborchiId] = signIn("omborchi", "fp-other-till");
    const auto [producerToken, producerId] = signIn("producer", "fp-shared-till");
    (void)kassirToken;
    (void)omborchiToken;
    (void)producerToken;

    const auto sale = [&](const Json &userId) {
        Json op = ServerFixture::saleOp(opId("who"), kStore1, product_, "1.0", "100.00", "NAQD");
        // A null user leaves the field out altogether, which is how an operation without a user
        // looks. It is not sent as a JSON null.
        if (!userId.is_null())
            op["user_id"] = userId;
        return op;
    };
    // The manager's token stands for the shared till. The five sales name the cashier, nobody, a
    // user of another company, a user of another till and a text that is no id. Each is judged on
    // its own, so the first two are applied although the rest fail.
    const Json r = push(Json::array({sale(kassirId), sale(nullptr), sale(producerId), sale(omborchiId), sale("x")}),
                        managerToken);
    QCOMPARE(r[0]["status"].get<std::string>(), std::string("applied"));
    QCOMPARE(r[1]["status"].get<std::string>(), std::string("applied"));
    const auto sellerOf = [&](const Json &one) {
        return countRows("SELECT user_id FROM receipts WHERE id = "
                         + std::to_string(one["result"]["receipt_id"].get<int64_t>()));
    };
    QCOMPARE(sellerOf(r[0]), kassirId);
    // Operations queued before the user was carried are the pusher's.
    QCOMPARE(sellerOf(r[1]), managerId);
    // Two users are kept for one sale: the receipt belongs to the cashier who made it, and the
    // operation's record names the manager who sent it.
    QCOMPARE(countRows("SELECT pushed_by FROM sync_ops WHERE client_op_id = '" + r[0]["client_op_id"].get<std::string>()
                       + "'"),
             managerId);
    // A user of another company, one never signed in on this till, or no id at all gets nothing.
    for (int i = 2; i < 5; ++i) {
        QCOMPARE(r[i]["status"].get<std::string>(), std::string("error"));
        QVERIFY2(r[i]["error"].get<std::string>().find("user_id") != std::string::npos, r[i].dump().c_str());
    }
}

void TstServerSync::daysAreTheCompanysDays()
{
    // The server runs with TZ=UTC; the company is in Tashkent (UTC+5).
    const auto saleAt = [&](const std::string &at) {
        Json op = ServerFixture::saleOp(opId("day"), kStore2, product_, "1.0", "1000.00", "NAQD");
        op["payload"]["sold_at"] = at;
        const Json r = push(Json::array({op}));
        const std::string id = std::to_string(r[0]["result"]["receipt_id"].get<int64_t>());
        return server_.openDb()->scalarText("SELECT day FROM receipts WHERE id = ?", static_cast<int64_t>(std::stoll(id))).value_or("");
    };
    QCOMPARE(server_.get("/auth/company/", owner()).body["timezone"].get<std::string>(), std::string("Asia/Tashkent"));
    QCOMPARE(saleAt("2025-02-10T18:30:00.000Z"), std::string("2025-02-10")); // 23:30 in Tashkent
    QCOMPARE(saleAt("2025-02-10T19:30:00.000Z"), std::string("2025-02-11")); // 00:30 in Tashkent
    // The same moment as 18:30 UTC, written with its offset. The offset has to be applied first,
    // and the day taken from the company's zone afterwards.
    QCOMPARE(saleAt("2025-02-10T23:30:00+05:00"), std::string("2025-02-10"));

    // The 00:30 sale is in the next day's drawer.
    const Json close = push(Json::array({Json{
        {"client_op_id", opId("day")},
        {"type", "shift.close"},
        {"payload", {{"store_id", kStore2}, {"date", "2025-02-11"}, {"counted_cash", "1000.00"}, {"note", ""}}}}}));
    // By UTC the 19:30 sale would fall on the 10th and this drawer would be empty. The other two
    // sales of this test belong to the 10th, so only 1,000 is expected.
    QCOMPARE(close[0]["result"]["expected_cash"].get<double>(), 1000.0);

    // Only the owner moves the company to another zone, and only to a real one.
    QCOMPARE(server_.patch("/auth/company/", Json{{"timezone", "UTC"}}, server_.token("manager")).status, 403);
    // None of these names a time zone, though some look like file paths and the last begins with a
    // real zone. Each must be answered with 400 and leave the company's zone as it was.
    for (const char *bad : {"Mars/Olympus", "../../../etc/passwd", "/etc/localtime", "", "Asia/Tashkent/.."})
        QCOMPARE(server_.patch("/auth/company/", Json{{"timezone", bad}}, owner()).status, 400);
    const auto moved = server_.patch("/auth/company/", Json{{"timezone", "Europe/Berlin"}}, owner());
    QCOMPARE(moved.status, 200);
    QCOMPARE(moved.body["timezone"].get<std::string>(), std::string("Europe/Berlin"));
    // In July Berlin is two hours ahead of UTC, in January one, so the same 22:30 falls on
    // different sides of midnight. A fixed offset for the zone would get one of the two sales
    // wrong.
    QCOMPARE(saleAt("2025-07-10T22:30:00.000Z"), std::string("2025-07-11")); // 00:30 summer time in Berlin
    QCOMPARE(saleAt("2025-01-10T22:30:00.000Z"), std::string("2025-01-10")); // 23:30 winter time
    // The zone is put back because the server is shared: tests that run later sell and close
    // shifts by the company's day.
    QCOMPARE(server_.patch("/auth/company/", Json{{"timezone", "Asia/Tashkent"}}, owner()).status, 200);
}

void TstServerSync::aLostTillClockIsReplacedByTheServersTime_data()
{
    QTest::addColumn<QString>("at");
    QTest::addColumn<bool>("corrected");
    QTest::newRow("clock lost its date") << "1970-01-01T00:00:05.000Z" << true;
    QTest::newRow("year zero") << "0000-01-01T00:00:00.000Z" << true;
    QTest::newRow("far future") << "9999-12-31T23:59:59.000Z" << true;
    // A clock that is merely fast by an hour, or a sale sent a year late, is believed. Only times
    // that cannot be meant are replaced.
    QTest::newRow("an hour ahead") << QString::fromStdString(zs::isoFromMs(zs::nowMs() + 3600000)) << false;
    // The LL matters: 365 x 86,400,000 is 31,536,000,000, far beyond a 32-bit int.
    QTest::newRow("last year") << QString::fromStdString(zs::isoFromMs(zs::nowMs() - 365LL * 86400000)) << false;
}

void TstServerSync::aLostTillClockIsReplacedByTheServersTime()
{
    QFETCH(QString, at);
    QFETCH(bool, corrected);
    Json sale = ServerFixture::saleOp(opId("clock"), kStore1, product_, "1.0", "500.00", "NAQD");
    sale["payload"]["sold_at"] = at.toStdString();
    Json expense{{"client_op_id", opId("clock")},
                 {"type", "expense.create"},
                 {"payload", {{"store_id", kStore1}, {"title", "Suv"}, {"amount", "100.00"}, {"spent_at", at.toStdString()}}}};
    // Read before the push, so the server's own time must fall between this and the moment of the
    // check.
    const int64_t before = zs::nowMs();
    const Json r = push(Json::array({sale, expense}));
    for (const Json &one : r) {
        QVERIFY2(one["status"] == "applied", one.dump().c_str());
        // The sale and the expense carry the same time and must be treated alike. A replaced time
        // is reported under "corrected", and an accepted one leaves no such field.
        QCOMPARE(one["result"].contains("corrected"), corrected);
    }
    const std::string soldAt = server_.openDb()
                                   ->scalarText("SELECT sold_at FROM receipts WHERE id = ?",
                                                r[0]["result"]["receipt_id"].get<int64_t>())
                                   .value_or("");
    // A replaced time must lie within the push, with a second of slack on both sides. An accepted
    // time must be kept to the millisecond; it is compared as a moment and not as text, so the
    // stored form may be written differently.
    if (corrected)
        QVERIFY2(*zs::parseIsoMs(soldAt) >= before - 1000 && *zs::parseIsoMs(soldAt) <= zs::nowMs() + 1000, soldAt.c_str());
    else
        QCOMPARE(*zs::parseIsoMs(soldAt), *zs::parseIsoMs(at.toStdString()));
}
