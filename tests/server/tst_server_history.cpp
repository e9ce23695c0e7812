/*
 * Drives a running server over its HTTP interface and checks what it computes for sales, returns,
 * expenses, shifts and stock. Sales, goods in, customers, debt payments and shift closings go in
 * as sync operations through push, while returns, expenses and reopenings are posted directly.
 * Results are read back from the list, receipt and report endpoints, and in refundOrder also from
 * the database. One server lives from initTestCase to cleanupTestCase, so data piles up from test
 * to test. Qt Test runs the slots in the order they are declared, and some slots count on that
 * order.
 */
#include "ServerFixture.h"


#include <QtTest>

#include <cmath>

// Lets Json be used as a column type in QTest::addColumn and QFETCH, which refundOrder needs for
// its payments and returns.
Q_DECLARE_METATYPE(Json)

// Receipts, returns with their refund order, expenses, shifts, the daily report and stock movements.
class TstServerHistory : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // Comes before the other tests that write to the second store: it expects exactly four
    // receipts there for the day, and an earlier sale dated today would shift every total it
    // checks.
    void dailyReportByHand();
    void returnsNeverExceedTheSale();
    void refundOrder_data();
    void refundOrder();
    void receiptFilters();
    void expensesDirect();
    void shiftCloseReopenClose();
    // Reads the movements that dailyReportByHand left in the second store, so it has to stay
    // behind it.
    void movementsByType();
    void authorization_data();
    void authorization();
    void cashierCannotReopen();

private:
    // The first store already holds receipts and shifts that later tests look up. The second is
    // the one whose daily figures are worked out in full, so sales added to it for today before
    // that test would break the sums.
    static constexpr int64_t kStore1 = 1;
    static constexpr int64_t kStore2 = 2;

    std::string owner() { return server_.token("owner"); }
    // An empty token means the owner's.
    Json push(const Json &op, const std::string &token = {});
    Json sale(int64_t store, const Json &lines, const Json &payments, const Json &customer = nullptr,
              const std::string &discount = "0.00");
    int64_t newCustomer(const std::string &name);
    Json customer(int64_t id);
    int64_t productWithoutStock(int64_t store);
    // Each call uses up a number, so no two operations of a run share an id. Call it once per
    // operation and keep the result if it is needed twice, as newCustomer does.
    std::string opId() { return "hist-" + std::to_string(++nextOp_); }

    ServerFixture server_;
    int64_t nextOp_ = 0;
};

void TstServerHistory::initTestCase()
{
    std::string error;
    QVERIFY2(server_.start(error), error.c_str());
}

void TstServerHistory::cleanupTestCase()
{
    QCOMPARE(server_.stop(), 0);
}

// Sends a batch of one operation and returns its single result, an object with "status" and, on
// success, "result". If the request as a whole is refused, the answer is {"http": status} instead.
// That has no "status", so a comparison with "applied" fails.
Json TstServerHistory::push(const Json &op, const std::string &token)
{
    const auto a = server_.post("/sync/push/", Json{{"ops", Json::array({op})}}, token.empty() ? owner() : token);
    if (a.status != 200)
        return Json{{"http", a.status}};
    return a.body["results"][0];
}

// Returns the "result" part of the sale.create answer, or null when there is none, so callers test
// is_object() to learn whether the sale went through.
Json TstServerHistory::sale(int64_t store, const Json &lines, const Json &payments, const Json &customer,
                            const std::string &discount)
{
    // The local number is built before opId() raises the counter, so both carry the same number:
    // with nextOp_ at 4 they are "T-5" and "hist-5". The sale is dated a minute back, which puts
    // it ahead of returns and payments stamped with the current time. Just after the shop's
    // midnight it can therefore fall on the day before.
    Json payload{{"store_id", store},
                 {"local_number", "T-" + std::to_string(nextOp_ + 1)},
                 {"sold_at", QDateTime::currentDateTimeUtc().addSecs(-60).toString(Qt::ISODateWithMs).toStdString()},
                 {"lines", lines},
                 {"payments", payments},
                 {"discount", discount}};
    // A sale without a buyer leaves the key out altogether rather than sending null.
    if (!customer.is_null())
        payload["customer"] = customer;
    const Json r = push(Json{{"client_op_id", opId()}, {"type", "sale.create"}, {"payload", payload}});
    return r.value("result", Json());
}

// Creates a customer with no debt or balance yet, and returns the id given by the server. One
// generated id serves both as the operation id and as the client's own reference.
int64_t TstServerHistory::newCustomer(const std::string &name)
{
    const std::string ref = opId();
    const Json r = push(Json{{"client_op_id", ref}, {"type", "customer.create"},
                             {"payload", {{"client_ref", ref}, {"name", name}}}});
    return r["result"]["id"].get<int64_t>();
}

// Searches the full customer list for the id and gives null if it is absent. Reading "debt" from
// that null yields a non-number, which num turns into NaN, so the caller's comparison fails
// instead of seeing a zero.
Json TstServerHistory::customer(int64_t id)
{
    for (const Json &c : server_.all("/customers/?page_size=500", owner()))
        if (c["id"].get<int64_t>() == id)
            return c;
    return nullptr;
}

// A product of the store with no stock on hand: its first goods in sets its average cost exactly.
int64_t TstServerHistory::productWithoutStock(int64_t store)
{
    // Remembers what was handed out, across calls, tests and both stores. A product stays at zero
    // or below until goods come in, so without this list two calls in a row would return the same
    // one, and dailyReportByHand would get A equal to B.
    static std::vector<int64_t> taken;
    for (const Json &row : server_.all("/stocks/?store=" + std::to_string(store) + "&page_size=500", owner())) {
        const int64_t product = row["product"].get<int64_t>();
        // Stock below zero counts as none too. Only products with the unit DONA are taken.
        if (row["qty"].get<double>() <= 0 && row["unit"] == "DONA"
            && std::find(taken.begin(), taken.end(), product) == taken.end()) {
            taken.push_back(product);
            return product;
        }
    }
    // Zero means that no product is left; dailyReportByHand and returnsNeverExceedTheSale check
    // for it before going on.
    return 0;
}

namespace {

// Quantities and prices travel as decimal text, so an amount such as 5000.10 reaches the server as
// written, not as the nearest binary fraction. The line's own discount stays zero; a discount on
// the whole receipt is passed to sale instead.
Json line(int64_t product, const char *qty, const char *price)
{
    return Json{{"product_id", product}, {"qty", qty}, {"unit_price", price}, {"discount", "0.00"}};
}

Json pay(const char *method, const char *amount)
{
    return Json{{"method", method}, {"amount", amount}};
}

// Gives NaN for a missing, null or text value, so that comparing it with an expected figure fails.
// It also means that the server must answer amounts as JSON numbers, although requests send them
// as text.
double num(const Json &v)
{
    return v.is_number() ? v.get<double>() : std::nan("");
}

} // namespace

void TstServerHistory::dailyReportByHand()
{
    // One day of the second store, worked out by hand:
    //   goods in     A 100 at 6 000.00, B 100 at 3 333.33 (no stock before, so these are the average costs);
    //                B also from a supplier, 1 000.00 paid from the drawer
    //   sale 1       A 2 x 10 000.00 = 20 000.00            NAQD                      cost 12 000.00
    //   sale 2       B 3 x  5 000.10 = 15 000.30            KARTA                     cost  9 999.99
    //   sale 3       A 1 + B 1       = 15 000.10            CLICK                     cost  9 333.33
    //   sale 4       A 3 x 10 000.00 = 30 000.00            NAQD 10 000, QARZ 20 000  cost 18 000.00
    //   return       1 A of sale 4   = 10 000.00            debt lowered by 10 000    cost  6 000.00
    //   expense      7 500.25
    //   debt paid    4 000.50 in cash
    // revenue 80 000.40; returns 10 000.00; net revenue 70 000.40; cost 49 333.32 - 6 000.00 = 43 333.32;
    // gross profit 26 667.08; net profit 19 166.83; drawer 30 000.00 + 4 000.50 - 7 500.25 - 1 000.00 = 25 500.25.
    const int64_t a = productWithoutStock(kStore2);
    const int64_t b = productWithoutStock(kStore2);
    QVERIFY(a && b);
    QCOMPARE(push(Json{{"client_op_id", opId()}, {"type", "stock.kirim"},
                       {"payload", {{"store_id", kStore2}, {"product_id", a}, {"qty", "100.0"}, {"unit_cost", "6000.00"}}}})
                 ["status"],
             "applied");
    // The 1000.00 paid with "from_cash" set is what later shows up as supplier_payments and is
    // taken off the expected drawer.
    const Json kirimB = push(Json{{"client_op_id", opId()}, {"type", "stock.kirim"},
                                  {"payload",
                                   {{"store_id", kStore2}, {"product_id", b}, {"qty", "100.0"}, {"unit_cost", "3333.33"},
                                    {"supplier_id", 1}, {"paid_amount", "1000.00"}, {"from_cash", true}}}});
    QCOMPARE(kirimB["status"], "applied");
    QCOMPARE(num(kirimB["result"]["avg_cost"]), 3333.33);

    const int64_t buyer = newCustomer("Hisob Mijoz");
    QVERIFY(sale(kStore2, Json::array({line(a, "2.0", "10000.00")}), Json::array({pay("NAQD", "20000.00")})).is_object());
    QVERIFY(sale(kStore2, Json::array({line(b, "3.0", "5000.10")}), Json::array({pay("KARTA", "15000.30")})).is_object());
    QVERIFY(sale(kStore2, Json::array({line(a, "1.0", "10000.00"), line(b, "1.0", "5000.10")}),
                 Json::array({pay("CLICK", "15000.10")}))
                .is_object());
    // The only sale of the day with a buyer, since its QARZ part of 20000.00 has to be owed by
    // someone.
    const Json credit = sale(kStore2, Json::array({line(a, "3.0", "10000.00")}),
                             Json::array({pay("NAQD", "10000.00"), pay("QARZ", "20000.00")}), Json{{"id", buyer}});
    QVERIFY(credit.is_object());
    // The receipt is read back for the line id that the return refers to, for the cost kept with
    // the sale, 3 x 6000.00, and for the day the server put it on.
    const auto receipt = server_.get("/receipts/" + std::to_string(credit["receipt_id"].get<int64_t>()) + "/", owner());
    QCOMPARE(receipt.status, 200);
    QCOMPARE(num(receipt.body["total_cost"]), 18000.0);
    QCOMPARE(num(receipt.body["lines"][0]["unit_cost"]), 6000.0);
    // One piece of three is worth 10000.00, which fits within the 20000.00 still owed. The whole
    // amount comes off the debt and no cash leaves the drawer, which is why the return is absent
    // from the drawer sum.
    const auto ret = server_.post("/returns/",
                                  Json{{"receipt", credit["receipt_id"]},
                                       {"lines", Json::array({Json{{"receipt_line_id", receipt.body["lines"][0]["id"]},
                                                                   {"qty", "1.0"}}})},
                                       {"note", "bitta qaytdi"}},
                                  owner());
    QCOMPARE(ret.status, 201);
    QCOMPARE(num(ret.body["qarz_reversed"]), 10000.0);
    QCOMPARE(num(ret.body["cash_refund"]), 0.0);
    QCOMPARE(num(ret.body["total"]), 10000.0);
    const auto expense = server_.post("/expenses/", Json{{"store_id", kStore2}, {"title", "Tozalash"}, {"amount", "7500.25"}},
                                      server_.token("kassir"));
    QCOMPARE(expense.status, 201);
    QCOMPARE(push(Json{{"client_op_id", opId()}, {"type", "customer.debt_payment"},
                       {"payload",
                        {{"customer", {{"id", buyer}}}, {"amount", "4000.50"},
                         {"paid_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString()},
                         {"store_id", kStore2}, {"source", "cash"}}}})["status"],
             "applied");
    // 20000.00 owed, less 10000.00 returned, less 4000.50 paid.
    QCOMPARE(num(customer(buyer)["debt"]), 5999.5);

    // The day is taken from the server's answer and not from the local clock, because the shop's
    // day need not begin at midnight UTC.
    const std::string day = receipt.body["day"].get<std::string>();
    if (ret.body["day"] != day)
        QSKIP("the sale and the return fell on two days of the shop (run at midnight)");
    const auto report = server_.get("/reports/daily/?store=2&date=" + day, owner());
    QCOMPARE(report.status, 200);
    const Json &r = report.body;
    QCOMPARE(r["receipts_count"].get<int64_t>(), 4);
    // Revenue counts all four sales in full, credit included; the return is taken off only in
    // net_revenue.
    QCOMPARE(num(r["revenue"]), 80000.40);
    QCOMPARE(num(r["returns_total"]), 10000.0);
    QCOMPARE(num(r["net_revenue"]), 70000.40);
    QCOMPARE(num(r["gross_profit"]), 26667.08);
    QCOMPARE(num(r["expenses"]), 7500.25);
    QCOMPARE(num(r["net_profit"]), 19166.83);
    QCOMPARE(num(r["supplier_payments"]), 1000.0);
    QCOMPARE(num(r["cash_expected"]), 25500.25);
    // Payments are summed as they were taken at the sale. NAQD is 20000 + 10000, and QARZ stays at
    // 20000 even though the return has since lowered the debt by 10000.
    const Json byMethod = Json::array({Json{{"method", "NAQD"}, {"total", 30000.0}},
                                       Json{{"method", "KARTA"}, {"total", 15000.30}},
                                       Json{{"method", "CLICK"}, {"total", 15000.10}},
                                       Json{{"method", "QARZ"}, {"total", 20000.0}}});
    // Comparing the dumped text is stricter than comparing values: the order of the methods must
    // match, and whole amounts must be written as 30000.0, not 30000.
    QCOMPARE(r["by_method"].dump(), byMethod.dump());
    // The same figures reach the shift when the day is closed.
    const Json closed = push(Json{{"client_op_id", opId()}, {"type", "shift.close"},
                                  {"payload", {{"store_id", kStore2}, {"date", day}, {"counted_cash", "25000.00"}}}});
    QCOMPARE(num(closed["result"]["expected_cash"]), 25500.25);
    // Counted minus expected: 25000.00 - 25500.25. A shortage is negative.
    QCOMPARE(num(closed["result"]["diff"]), -500.25);
    // Another store's day is not mixed in.
    const auto other = server_.get("/reports/daily/?store=1&date=" + day, owner());
    QCOMPARE(other.status, 200);
    QVERIFY(num(other.body["revenue"]) != 80000.40);
}

// Returns a discounted sale in two parts and checks that the refunds add up to the amount paid,
// that nothing beyond the sold quantity is accepted, and that refused requests leave the stock
// alone.
void TstServerHistory::returnsNeverExceedTheSale()
{
    const int64_t product = productWithoutStock(kStore1);
    QVERIFY(product);
    // 3 x 3 333.33 = 9 999.99 less a discount of 0.99: the customer paid 9 999.00.
    const Json sold = sale(kStore1, Json::array({line(product, "3.0", "3333.33")}), Json::array({pay("NAQD", "9999.00")}),
                           nullptr, "0.99");
    QVERIFY(sold.is_object());
    const int64_t id = sold["receipt_id"].get<int64_t>();
    const Json receipt = server_.get("/receipts/" + std::to_string(id) + "/", owner()).body;
    const Json lineId = receipt["lines"][0]["id"];
    const auto stockQty = [&] {
        for (const Json &row : server_.all("/stocks/?store=1&page_size=500", owner()))
            if (row["product"] == product)
                return num(row["qty"]);
        return std::nan("");
    };
    // Taken after the sale, so the three returned pieces must bring the quantity to exactly this
    // value plus three.
    const double before = stockQty();
    const auto returnOf = [&](const char *qty) {
        return server_.post("/returns/",
                            Json{{"receipt", id},
                                 {"lines", Json::array({Json{{"receipt_line_id", lineId}, {"qty", qty}}})},
                                 {"note", ""}},
                            owner());
    };
    // The refund follows the price after the receipt's discount: 9999.00 x 2 / 3 = 6666.00, where
    // the undiscounted price would give 6666.66.
    const auto first = returnOf("2.0");
    QCOMPARE(first.status, 201);
    QCOMPARE(num(first.body["total"]), 6666.0);
    QCOMPARE(num(first.body["cash_refund"]), 6666.0);
    // Two of the three pieces are back already, so asking for two more exceeds the single one
    // left. The message has to name both numbers.
    const auto tooMany = returnOf("2.0");
    QCOMPARE(tooMany.status, 400);
    QVERIFY(tooMany.body.contains("lines"));
    QVERIFY(tooMany.body["lines"][0].get<std::string>().find("only 1.0 of 3.0") != std::string::npos);
    const auto rest = returnOf("1.0");
    QCOMPARE(rest.status, 201);
    // The parts add up to what was paid, to the tiyin.
    QCOMPARE(num(rest.body["total"]), 3333.0);
    // With the whole line returned, even a thousandth of a piece is too much.
    QCOMPARE(returnOf("0.001").status, 400);
    // Three and not five: the refused return of two pieces moved no stock.
    QCOMPARE(stockQty(), before + 3.0);
    const Json again = server_.get("/receipts/" + std::to_string(id) + "/", owner()).body;
    QCOMPARE(num(again["lines"][0]["returned_qty"]), 3.0);
    QCOMPARE(num(again["returned_total"]), 9999.0);

    // Lines of another receipt, zero and malformed quantities are refused and change nothing.
    const Json otherReceipt = server_.get("/receipts/?store=1&page_size=1", owner()).body["results"][0];
    const auto foreignLine = server_.post(
        "/returns/",
        Json{{"receipt", id}, {"lines", Json::array({Json{{"receipt_line_id", otherReceipt["lines"][0]["id"]}, {"qty", "1.0"}}})}},
        owner());
    QCOMPARE(foreignLine.status, 400);
    for (const Json &bad : {Json("0"), Json("-1"), Json("abc"), Json(nullptr)}) {
        const auto a = server_.post(
            "/returns/", Json{{"receipt", id}, {"lines", Json::array({Json{{"receipt_line_id", lineId}, {"qty", bad}}})}},
            owner());
        QCOMPARE(a.status, 400);
    }
    QCOMPARE(server_.post("/returns/", Json{{"receipt", id}, {"lines", Json::array()}}, owner()).status, 400);
    QCOMPARE(stockQty(), before + 3.0);
}

void TstServerHistory::refundOrder_data()
{
    // Ten pieces at 1 000.00. "topup" is put on the customer's balance before the sale, "paid" pays the debt
    // in cash after it; each return is {qty, qarz_reversed, balans_reversed, cash_refund}.
    QTest::addColumn<Json>("payments");
    QTest::addColumn<QString>("topup");
    QTest::addColumn<QString>("paid");
    QTest::addColumn<Json>("returns");
    // The customer's debt and balance expected after the last return of the row.
    QTest::addColumn<double>("debt");
    QTest::addColumn<double>("balance");

    // Adds up to the full 10000.00. The BALANS part can be paid only because the row also puts
    // 3000.00 on the balance first.
    const Json mixed = Json::array({pay("QARZ", "6000.00"), pay("BALANS", "3000.00"), pay("NAQD", "1000.00")});
    // 10000 splits into 6000 of debt, 3000 back to the balance and 1000 in cash. The sale had
    // emptied the balance, so it ends at the 3000 given back.
    QTest::newRow("whole: debt, then balance, then cash")
        << mixed << "3000.00" << "" << Json::array({Json::array({"10.0", 6000, 3000, 1000})}) << 0.0 << 3000.0;
    // 7000 clears the debt of 6000 and puts the remaining 1000 on the balance. Nothing is left
    // over for cash, though part of the sale was paid that way.
    QTest::newRow("part: the debt first")
        << mixed << "3000.00" << "" << Json::array({Json::array({"7.0", 6000, 1000, 0})}) << 0.0 << 1000.0;
    // What counts is the debt at the time of the return, not how the sale was paid. Nothing is
    // owed any more, so all 10000 goes out in cash.
    QTest::newRow("debt paid meanwhile: cash")
        << Json::array({pay("QARZ", "10000.00")}) << "" << "10000.00"
        << Json::array({Json::array({"10.0", 0, 0, 10000})}) << 0.0 << 0.0;
    // 4000 of the 10000 was paid, so 6000 is still owed and is cancelled first; the other 4000
    // comes back in cash.
    QTest::newRow("debt paid in part: the rest in cash")
        << Json::array({pay("QARZ", "10000.00")}) << "" << "4000.00"
        << Json::array({Json::array({"10.0", 6000, 0, 4000})}) << 0.0 << 0.0;
    // The first return takes 3000 off the debt of 5000. The second is worth 7000 but finds only
    // 2000 still owed, so 5000 is paid in cash.
    QTest::newRow("two returns share the debt once")
        << Json::array({pay("QARZ", "5000.00"), pay("NAQD", "5000.00")}) << "" << ""
        << Json::array({Json::array({"3.0", 3000, 0, 0}), Json::array({"7.0", 2000, 0, 5000})}) << 0.0 << 0.0;
}

// Runs one row: top up, sell, pay the debt, then make the returns one by one. Each return is
// checked in the server's answer, in the ledger and in the drawer, and the customer's totals are
// checked at the end.
void TstServerHistory::refundOrder()
{
    QFETCH(Json, payments);
    QFETCH(QString, topup);
    QFETCH(QString, paid);
    QFETCH(Json, returns);
    QFETCH(double, debt);
    QFETCH(double, balance);

    const int64_t product = productWithoutStock(kStore1);
    // Each row gets its own customer, named after the row, so debt and balance start from zero and
    // the final figures belong to this row alone.
    const int64_t buyer = newCustomer(QTest::currentDataTag());
    // Serves both columns. Before the sale the customer owes nothing, so the amount becomes
    // balance; after it, the same operation lowers the debt.
    const auto debtPayment = [&](const QString &amount) {
        return push(Json{{"client_op_id", opId()}, {"type", "customer.debt_payment"},
                         {"payload",
                          {{"customer", {{"id", buyer}}}, {"amount", amount.toStdString()},
                           {"paid_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString()},
                           {"store_id", kStore1}, {"source", "cash"}}}})["status"];
    };
    if (!topup.isEmpty())
        QCOMPARE(debtPayment(topup), "applied");
    const Json sold = sale(kStore1, Json::array({line(product, "10.0", "1000.00")}), payments, Json{{"id", buyer}});
    QVERIFY(sold.is_object());
    if (!paid.isEmpty())
        QCOMPARE(debtPayment(paid), "applied");
    const Json receipt = server_.get("/receipts/" + sold["receipt_id"].dump() + "/", owner()).body;
    for (const Json &r : returns) {
        const auto a = server_.post(
            "/returns/",
            Json{{"receipt", sold["receipt_id"]},
                 {"lines", Json::array({Json{{"receipt_line_id", receipt["lines"][0]["id"]}, {"qty", r[0]}}})}},
            owner());
        QCOMPARE(a.status, 201);
        QCOMPARE(num(a.body["qarz_reversed"]), r[1].get<double>());
        QCOMPARE(num(a.body["balans_reversed"]), r[2].get<double>());
        QCOMPARE(num(a.body["cash_refund"]), r[3].get<double>());
        QVERIFY(!a.body["number"].get<std::string>().empty());

        // The customer's ledger and the drawer carry the same amounts.
        const auto db = server_.openDb();
        // A ledger row carries the receipt but is tied to a single return by its time, so a second
        // return on the same receipt does not pick up the first one's amounts. COALESCE gives zero
        // when the return wrote no row of that type.
        const auto ledger = [&](const char *type) {
            return *db->scalarDouble("SELECT COALESCE(SUM(amount), 0) FROM customer_ledger l JOIN returns x "
                                     "ON x.receipt_id = l.receipt_id AND x.returned_at = l.happened_at "
                                     "WHERE x.id = ? AND l.type = ? AND l.customer_id = ?",
                                     a.body["id"].get<int64_t>(), type, buyer);
        };
        QCOMPARE(ledger("QAYTARISH_QARZ"), r[1].get<double>());
        QCOMPARE(ledger("QAYTARISH_BALANS"), r[2].get<double>());
        const double cash = *db->scalarDouble(
            "SELECT COALESCE(SUM(amount), 0) FROM cash_moves WHERE kind = 'REFUND' AND ref_id = ?", a.body["id"].get<int64_t>());
        // Refunds are stored as negative cash moves, hence the sign change.
        QCOMPARE(-cash, r[3].get<double>());
    }
    const Json after = customer(buyer);
    QCOMPARE(num(after["debt"]), debt);
    QCOMPARE(num(after["balance"]), balance);
}

void TstServerHistory::receiptFilters()
{
    const int64_t product = productWithoutStock(kStore1);
    const int64_t buyer = newCustomer("Filtr Mijoz");
    const Json sold = sale(kStore1, Json::array({line(product, "1.5", "2000.00")}),
                           Json::array({pay("TERMINAL", "3000.00")}), Json{{"id", buyer}});
    const Json receipt = server_.get("/receipts/" + sold["receipt_id"].dump() + "/", owner()).body;
    const std::string number = receipt["number"].get<std::string>();
    const std::string local = receipt["local_number"].get<std::string>();
    QVERIFY(!local.empty());

    // A refused request comes back as its negative status, so -400 cannot be mistaken for a number
    // of receipts.
    const auto count = [&](const std::string &query) {
        const auto a = server_.get("/receipts/?" + query, owner());
        return a.status == 200 ? a.body["count"].get<int64_t>() : -a.status;
    };
    QCOMPARE(count("number=" + number), 1);
    // The same filter finds a receipt by the number the till gave it as well as by the server's
    // own.
    QCOMPARE(count("number=" + local), 1);
    QCOMPARE(count("number=no-such"), 0);
    QCOMPARE(count("customer=" + std::to_string(buyer)), 1);
    // Filters narrow each other: the number exists, but not in the second store.
    QCOMPARE(count("store=2&number=" + number), 0);
    QCOMPARE(count("date=2001-01-01&store=1"), 0);
    // At least one, because other tests also sell in the first store on that day.
    QVERIFY(count("store=1&date=" + receipt["day"].get<std::string>()) >= 1);
    QCOMPARE(count("date=yesterday"), -400);
    QCOMPARE(count("store=abc"), -400);
    const Json found = server_.get("/receipts/?number=" + number, owner()).body["results"][0];
    QCOMPARE(found["customer_name"], "Filtr Mijoz");
    QCOMPARE(found["cashier_name"], "Azizbek Karimov");
    QCOMPARE(found["payments"].dump(), Json::array({Json{{"method", "TERMINAL"}, {"amount", 3000.0}}}).dump());
    QCOMPARE(num(found["lines"][0]["qty"]), 1.5);
    QCOMPARE(server_.get("/receipts/999999/", owner()).status, 404);
}

void TstServerHistory::expensesDirect()
{
    const auto made = server_.post("/expenses/", Json{{"store_id", kStore1}, {"title", "  Suv  "}, {"amount", "12.50"}},
                                   owner());
    QCOMPARE(made.status, 201);
    QCOMPARE(made.body["title"], "Suv");
    QCOMPARE(num(made.body["amount"]), 12.5);
    // The new expense must come first in the list of its day.
    const auto list = server_.get("/expenses/?store=1&date=" + made.body["day"].get<std::string>(), owner());
    QCOMPARE(list.status, 200);
    QCOMPARE(list.body["results"][0]["id"], made.body["id"]);
    QCOMPARE(list.body["results"][0]["user_name"], "Azizbek Karimov");

    // Gives the name of the first field in a 400 answer, or else the status as text. One
    // comparison thus covers both kinds of refusal: "title" for a blank title, "404" for an
    // unknown store.
    const auto field = [&](const Json &body) {
        const auto a = server_.post("/expenses/", body, owner());
        return a.status == 400 && !a.body.empty() ? a.body.begin().key() : std::to_string(a.status);
    };
    QCOMPARE(field(Json{{"store_id", kStore1}, {"title", " "}, {"amount", "5.00"}}), "title");
    QCOMPARE(field(Json{{"store_id", kStore1}, {"title", "X"}, {"amount", "0"}}), "amount");
    QCOMPARE(field(Json{{"store_id", kStore1}, {"title", "X"}, {"amount", "abc"}}), "amount");
    QCOMPARE(field(Json{{"store_id", 999}, {"title", "X"}, {"amount", "5.00"}}), "404");
    QCOMPARE(server_.post("/expenses/", Json{{"store_id", kStore1}, {"title", "X"}, {"amount", "5.00"}},
                          server_.token("agent"))
                 .status,
             403);
}

// Follows one shift through closing, reopening and closing again, and checks that the second
// closing takes in the late sale and replaces the first count.
void TstServerHistory::shiftCloseReopenClose()
{
    // A day long past: closed, reopened, a late sale recorded for it, closed again with the new figures.
    const int64_t product = productWithoutStock(kStore2);
    // The date is fixed, so the sales dated today by the other tests do not enter this shift's
    // figures.
    const auto close = [&](const char *counted) {
        return push(Json{{"client_op_id", opId()}, {"type", "shift.close"},
                         {"payload", {{"store_id", kStore2}, {"date", "2024-05-01"}, {"counted_cash", counted}, {"note", "n"}}}});
    };
    const Json first = close("0.00");
    QCOMPARE(first["status"], "applied");
    const int64_t id = first["result"]["shift_id"].get<int64_t>();
    QCOMPARE(num(first["result"]["expected_cash"]), 0.0);

    const auto reopened = server_.post("/shifts/" + std::to_string(id) + "/reopen/", Json::object(), server_.token("manager"));
    QCOMPARE(reopened.status, 200);
    QVERIFY(reopened.body.contains("reopened_at"));
    // Built by hand because sale() dates its sales to the present. The local number and the
    // discount are left out, and the server has to accept that.
    Json payload{{"store_id", kStore2}, {"sold_at", "2024-05-01T07:00:00.000Z"},
                 {"lines", Json::array({line(product, "1.0", "700.00")})}, {"payments", Json::array({pay("NAQD", "700.00")})}};
    QCOMPARE(push(Json{{"client_op_id", opId()}, {"type", "sale.create"}, {"payload", payload}})["status"], "applied");
    const Json again = close("700.00");
    // Closing again updates the same shift; it does not add a second one for the day.
    QCOMPARE(again["result"]["shift_id"].get<int64_t>(), id);
    QCOMPARE(num(again["result"]["expected_cash"]), 700.0);
    QCOMPARE(num(again["result"]["diff"]), 0.0);

    const Json shifts = server_.get("/shifts/?store=2", owner()).body["results"];
    const auto it = std::find_if(shifts.begin(), shifts.end(), [&](const Json &s) { return s["id"] == id; });
    QVERIFY(it != shifts.end());
    // The mark set by reopening must be gone once the shift is closed again.
    QVERIFY(!it->contains("reopened_at"));
    QCOMPARE(num((*it)["counted_cash"]), 700.0);
    QCOMPARE((*it)["closed_by_name"], "Azizbek Karimov");
    // The count before the reopening is no later count of the day as it now stands.
    QCOMPARE((*it)["later_closes"].size(), size_t(0));

    // A day closed once more refuses nothing that happened in it.
    payload["sold_at"] = "2024-05-01T08:00:00.000Z";
    // A new operation id makes this a second sale, although only its time differs from the first.
    // The drawer then expects 700 + 700 = 1400.
    QCOMPARE(push(Json{{"client_op_id", opId()}, {"type", "sale.create"}, {"payload", payload}})["status"], "applied");
    QCOMPARE(num(server_.get("/reports/daily/?store=2&date=2024-05-01", owner()).body["cash_expected"]), 1400.0);
}

void TstServerHistory::movementsByType()
{
    const auto all = server_.get("/stock/movements/?store=1", owner());
    QCOMPARE(all.status, 200);
    QVERIFY(all.body["count"].get<int64_t>() > 0);
    // The goods in, sales and return made by dailyReportByHand supply a movement of each type in
    // the second store.
    for (const char *type : {"SOTUV", "QAYTARISH", "KIRIM"}) {
        const auto a = server_.get(std::string("/stock/movements/?store=2&type=") + type, owner());
        QCOMPARE(a.status, 200);
        QVERIFY2(!a.body["results"].empty(), type);
        for (const Json &m : a.body["results"]) {
            QCOMPARE(m["type"], type);
            QCOMPARE(m["store"].get<int64_t>(), kStore2);
            QVERIFY(!m["product_name"].get<std::string>().empty());
        }
    }
    // The return of one piece of A: goods come back as a positive change, at the 6000.00 they cost
    // when sold.
    const Json ret = server_.get("/stock/movements/?store=2&type=QAYTARISH", owner()).body["results"][0];
    QVERIFY(num(ret["qty_delta"]) > 0);
    QCOMPARE(num(ret["unit_cost"]), 6000.0);
    // An unknown type gives an empty list, not an error.
    QCOMPARE(server_.get("/stock/movements/?store=2&type=NONE", owner()).body["count"].get<int64_t>(), 0);
}

void TstServerHistory::authorization_data()
{
    // Another company's records answer 404, whatever the path.
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    for (const char *path : {"/receipts/?store=1", "/receipts/1/", "/returns/?store=1", "/expenses/?store=1",
                             "/shifts/?store=1", "/reports/daily/?store=1", "/stock/movements/?store=1"})
        QTest::newRow(path) << "GET" << path;
    QTest::newRow("POST /returns/") << "POST" << "/returns/";
    QTest::newRow("POST /shifts/1/reopen/") << "POST" << "/shifts/1/reopen/";
    QTest::newRow("POST /expenses/") << "POST" << "/expenses/";
}

void TstServerHistory::authorization()
{
    QFETCH(QString, method);
    QFETCH(QString, path);
    const std::string producer = server_.token("producer");
    // A receipt that does exist, so the 404 for the return comes from who is asking and not from a
    // wrong receipt id.
    const int64_t receipt = server_.get("/receipts/?store=1&page_size=1", owner()).body["results"][0]["id"].get<int64_t>();
    // Returns and expenses are sent with well-formed bodies, so that the answer turns on access
    // and not on a missing field. Reopening takes an empty object.
    const auto a = method == "GET" ? server_.get(path.toStdString(), producer)
                   : path == "/returns/"
                       ? server_.post("/returns/", Json{{"receipt", receipt}, {"lines", Json::array({Json{{"receipt_line_id", 1}, {"qty", "1.0"}}})}}, producer)
                   : path == "/expenses/"
                       ? server_.post("/expenses/", Json{{"store_id", kStore1}, {"title", "X"}, {"amount", "1.00"}}, producer)
                       : server_.post(path.toStdString(), Json::object(), producer);
    QCOMPARE(a.status, 404);
    // Without a store the producer sees only its own (empty) history.
    QCOMPARE(server_.get("/receipts/", producer).body["count"].get<int64_t>(), 0);
    QCOMPARE(server_.get("/stock/movements/", producer).body["count"].get<int64_t>(), 0);
}

// Needs a shift in the first store, and no test here closes one, so it relies on the data the
// server starts with. The refusals come before the owner's request because that one really reopens
// the shift.
void TstServerHistory::cashierCannotReopen()
{
    const Json shifts = server_.get("/shifts/?store=1", owner()).body["results"];
    QVERIFY(!shifts.empty());
    const std::string path = "/shifts/" + shifts[0]["id"].dump() + "/reopen/";
    QCOMPARE(server_.post(path, Json::object(), server_.token("kassir")).status, 403);
    QCOMPARE(server_.post(path, Json::object(), server_.token("omborchi")).status, 403);
    // Returns are for the till's people, not the storekeeper.
    QCOMPARE(server_.post("/returns/", Json{{"receipt", 1}, {"lines", Json::array({Json{{"receipt_line_id", 1}, {"qty", "1.0"}}})}},
                          server_.token("omborchi"))
                 .status,
             403);
    const auto byOwner = server_.post(path, Json::object(), owner());
    QCOMPARE(byOwner.status, 200);
    QVERIFY(byOwner.body.contains("reopened_at"));
}

// Runs the tests with a QCoreApplication, so no display is needed. The .moc file is included below
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TstServerHistory)
#include "tst_server_history.moc"
