/*
 * Tests a shop server's customer accounts over HTTP: debts, prepaid balances, the ledger behind
 * both, payment reminders, access rights and Telegram notices. The tests create customers, move
 * money through online calls or pushed offline operations, then read the customer and the ledger
 * back and require the two to agree. Amounts are compared as whole hundredths, so no rounding
 * hides a difference. One server is shared by the tests without Telegram; a second, pointed at a
 * fake Bot API, is started when a Telegram test first needs it. Both keep their data from one test
 * to the next, so the order of the test slots matters.
 */
#include "FakeBotApi.h"
#include "ServerFixture.h"

#include <httplib.h>

#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <cmath>
#include <mutex>
#include <thread>

namespace {

// Pushed sales and debt payments name this store in their payload; the online calls that name a
// store pass the same number as ?store=1.
constexpr int64_t kStore1 = 1;

// Takes an amount as JSON text or as a JSON number and gives whole hundredths. The rounding is
// needed because a double can fall just short: 1.15 * 100.0 is 114.99999999999999, which a plain
// cast would turn into 114 instead of 115.
int64_t tiyin(const Json &v)
{
    return std::llround((v.is_string() ? std::stod(v.get<std::string>()) : v.get<double>()) * 100.0);
}

// The time is in UTC, so the text carries its zone and does not depend on the machine's. A request
// is sent after the stamp is made, so a sale stamped 40 days ago is at least 40 full days old when
// the server sees it.
std::string isoDaysAgo(int days)
{
    const QDateTime t = QDateTime::currentDateTimeUtc().addDays(-days);
    return t.toString(Qt::ISODateWithMs).toStdString();
}

// The reverse of tiyin for amounts of zero or more: 1234567 gives "12345.67" and 5 gives "0.05",
// the %02 keeping the leading zero. A negative amount would put a minus sign into the remainder as
// well, so callers pass none.
std::string amountText(int64_t t)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%lld.%02lld", static_cast<long long>(t / 100), static_cast<long long>(t % 100));
    return buf;
}

// The same constant is written to the token file, expected in the path of calls to the fake Bot
// API, and searched for in server answers, where it must not appear.
constexpr const char *kBotToken = "123456789:AAH-fake_token-for-tests-only-0123456";

} // namespace

// Qt Test runs the private slots in the order they are declared, with initTestCase first and
// cleanupTestCase last; a slot ending in _data supplies the rows for the slot it is named after.
// Since data stays on the servers between slots, tests look for their own customer by id or name
// instead of counting whole lists.
class TstServerCustomers : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void createEditAndDeactivate();
    void refusedBodies_data();
    void refusedBodies();
    void topupPaysDebtFirst();
    void payDebtLimits_data();
    void payDebtLimits();
    void adjustKeepsDifferenceAndAuthor();
    void saleEntriesCarryReceiptNumber();
    void ledgerAlwaysAddsUp();
    void reminderInThreeLanguages_data();
    void reminderInThreeLanguages();
    void debtorsCountDaysFirstInFirstOut();
    void authorization_data();
    void authorization();
    void telegramNotConfigured();
    void telegramThroughBotApi();
    // Before the failures: their last case stops the Bot API.
    void slowTelegramHoldsOnlyItsCompany();
    void telegramFailuresAnswered();
    void badTokenFileStopsServer();

private:
    // Users are picked by login name. The rows of authorization_data show what the names stand
    // for: producer belongs to another company, while kassir, omborchi and agent have fewer rights
    // than owner and manager.
    std::string tok(const std::string &user) { return server_.token(user); }
    int64_t newCustomer(const std::string &name, const std::string &opening = "0");
    Json customer(int64_t id);
    Json ledgerOf(int64_t id);
    void checkLedgerAddsUp(int64_t id, const char *when);
    Json push(const Json &ops);
    Json sale(const std::string &opId, const std::string &soldAt, int64_t customer, const Json &payments);
    void ensureTelegram();

    // Started without Telegram arguments, which telegramNotConfigured depends on.
    ServerFixture server_;
    // Id of the first product the server lists; sale() puts it on the single line of its receipt.
    int64_t product_ = 0;
    int64_t nextOp_ = 0;
    // Declared before tgServer_, so it is destroyed after it: the server goes before the Bot API
    // it was told to call.
    std::unique_ptr<FakeBotApi> bot_;
    // Null until ensureTelegram has run, and that is how both ensureTelegram and cleanupTestCase
    // tell whether there is a second server.
    std::unique_ptr<ServerFixture> tgServer_;
    // A member and not a local, because the directory is deleted with its object and the token
    // file has to outlast ensureTelegram.
    QTemporaryDir tokenDir_;
};

// When this slot fails, Qt Test runs none of the test functions, so they can count on a running
// server and a valid product_.
void TstServerCustomers::initTestCase()
{
    std::string error;
    QVERIFY2(server_.start(error), error.c_str());
    const auto products = server_.get("/products/", tok("owner"));
    QCOMPARE(products.status, 200);
    // Needs a server whose starting data has at least one product.
    product_ = products.body["results"][0]["id"].get<int64_t>();
}

// The second server exists only if a Telegram test ran, which need not be so when single tests are
// picked on the command line. Stopping must give 0 for either server.
void TstServerCustomers::cleanupTestCase()
{
    if (tgServer_)
        QCOMPARE(tgServer_->stop(), 0);
    QCOMPARE(server_.stop(), 0);
}

// Gives 0 when the server refuses, since the Qt Test macros return without a value and cannot be
// used in a function that has a result. Customers made here share one phone number, so the tests
// rely on phones not having to be unique.
int64_t TstServerCustomers::newCustomer(const std::string &name, const std::string &opening)
{
    const auto a = server_.post("/customers/", Json{{"name", name}, {"phone", "+998 90 123-45-67"}, {"opening_debt", opening}},
                                tok("owner"));
    if (a.status != 201)
        return 0;
    return a.body["id"].get<int64_t>();
}

// Any status but 200 gives a null Json, which checkLedgerAddsUp recognises by is_object being
// false.
Json TstServerCustomers::customer(int64_t id)
{
    const auto a = server_.get("/customers/" + std::to_string(id) + "/", tok("owner"));
    return a.status == 200 ? a.body : Json();
}

// Entries are expected newest first: several tests read entry 0 as the one written last.
Json TstServerCustomers::ledgerOf(int64_t id)
{
    return server_.all("/customers/" + std::to_string(id) + "/ledger/?page_size=500", tok("owner"));
}

// Debt and balance as the customer shows them must be the sums of the ledger.
void TstServerCustomers::checkLedgerAddsUp(int64_t id, const char *when)
{
    const Json c = customer(id);
    QVERIFY2(c.is_object(), when);
    int64_t debt = 0;
    int64_t balance = 0;
    // For most types the amount is positive and the type alone gives the direction. The two
    // KORREKSIYA types carry a sign of their own: a debt corrected from 80 000 to 62 500 is stored
    // as -17 500, and adding it lowers the sum. A type not listed here fails the test, so a new
    // ledger type has to be given its direction in this chain.
    for (const Json &e : ledgerOf(id)) {
        const std::string type = e["type"].get<std::string>();
        const int64_t amount = tiyin(e["amount"]);
        if (type == "QARZ_SAVDO" || type == "QARZ_BOSHLANGICH" || type == "KORREKSIYA_QARZ")
            debt += amount;
        else if (type == "QARZ_TOLOV" || type == "QAYTARISH_QARZ")
            debt -= amount;
        else if (type == "BALANS_KIRIM" || type == "QAYTARISH_BALANS" || type == "KORREKSIYA_BALANS")
            balance += amount;
        else if (type == "BALANS_ISHLATILDI")
            balance -= amount;
        else
            QFAIL(("unknown ledger type " + type).c_str());
    }
    // A failing check returns from this helper only, not from the test that called it. The message
    // shows the server's own figure beside the ledger sum in hundredths.
    QVERIFY2(tiyin(c["debt"]) == debt, (std::string(when) + ": debt " + c["debt"].dump() + " ledger "
                                        + std::to_string(debt)).c_str());
    QVERIFY2(tiyin(c["balance"]) == balance, (std::string(when) + ": balance " + c["balance"].dump() + " ledger "
                                              + std::to_string(balance)).c_str());
}

// Gives the array of results, one per operation, or an object holding the HTTP status when the
// push as a whole was refused. Callers tell the two apart by is_array.
Json TstServerCustomers::push(const Json &ops)
{
    const auto a = server_.post("/sync/push/", Json{{"ops", ops}}, tok("owner"));
    return a.status == 200 ? a.body["results"] : Json{{"http", a.status}};
}

// Pushes one offline sale whose price is worked out from its payments, so that it is always paid
// exactly: 7000.00 as QARZ and 3000.00 as BALANS give one line of quantity 1.0 at 10000.00. The
// operation id also forms the local receipt number, so a new opId makes both unique.
Json TstServerCustomers::sale(const std::string &opId, const std::string &soldAt, int64_t customer,
                              const Json &payments)
{
    int64_t total = 0;
    for (const Json &p : payments)
        total += tiyin(p["amount"]);
    Json payload;
    payload["store_id"] = kStore1;
    payload["local_number"] = "MAC-" + opId;
    payload["sold_at"] = soldAt;
    payload["lines"] = Json::array(
        {Json{{"product_id", product_}, {"qty", "1.0"}, {"unit_price", amountText(total)}, {"discount", "0.00"}}});
    payload["payments"] = payments;
    payload["discount"] = "0.00";
    payload["customer"] = Json{{"id", customer}};
    const Json r = push(Json::array({Json{{"client_op_id", opId}, {"type", "sale.create"}, {"payload", payload}}}));
    // Hands back the result of the one operation, or the object with the HTTP status if push got
    // no results.
    return r.is_array() ? r[0] : r;
}

// Follows one customer from creation by a cashier to deactivation by a manager. The name is sent
// with blanks around it and must come back trimmed, and the opening debt of 45000.50 must read
// back as 4500050.
void TstServerCustomers::createEditAndDeactivate()
{
    const auto made = server_.post("/customers/", Json{{"name", "  Olim Karimov "}, {"phone", "+998901234567"},
                                                       {"opening_debt", "45000.50"}},
                                   tok("kassir"));
    QCOMPARE(made.status, 201);
    QCOMPARE(made.body["name"].get<std::string>(), std::string("Olim Karimov"));
    QCOMPARE(tiyin(made.body["debt"]), 4500050);
    QCOMPARE(tiyin(made.body["balance"]), 0);
    const int64_t id = made.body["id"].get<int64_t>();
    const Json entries = ledgerOf(id);
    // The opening debt is written as a ledger entry like any other movement; the zero balance must
    // not add one.
    QCOMPARE(entries.size(), size_t(1));
    QCOMPARE(entries[0]["type"].get<std::string>(), std::string("QARZ_BOSHLANGICH"));
    // No sale stands behind an opening debt, so there is no receipt to name.
    QVERIFY(entries[0]["receipt_number"].is_null());
    QVERIFY(!entries[0]["user_name"].get<std::string>().empty());
    // With days=0 a debt made a moment ago already counts; a higher limit would leave this
    // customer out.
    QCOMPARE(server_.get("/customers/debtors/?days=0", tok("owner")).body.dump().find("Olim Karimov") != std::string::npos,
             true);

    // A cashier edits name and phone and may send the active flag as it is, but not change it.
    auto edited = server_.patch("/customers/" + std::to_string(id) + "/",
                                Json{{"name", "Olim Karimov (bozor)"}, {"phone", ""}, {"is_active", true}}, tok("kassir"));
    QCOMPARE(edited.status, 200);
    QCOMPARE(edited.body["name"].get<std::string>(), std::string("Olim Karimov (bozor)"));
    QCOMPARE(edited.body["phone"].get<std::string>(), std::string());
    QCOMPARE(server_.patch("/customers/" + std::to_string(id) + "/", Json{{"is_active", false}}, tok("kassir")).status,
             403);
    edited = server_.patch("/customers/" + std::to_string(id) + "/", Json{{"is_active", false}}, tok("manager"));
    QCOMPARE(edited.status, 200);
    QCOMPARE(edited.body["is_active"].get<bool>(), false);
    // Deactivating must not write off the debt: the figure stays as it was.
    QCOMPARE(tiyin(edited.body["debt"]), 4500050);
    // An inactive customer is no debtor to chase.
    QVERIFY(server_.get("/customers/debtors/?days=0", tok("owner")).body.dump().find("Olim Karimov") == std::string::npos);

    // The till's pull carries the change.
    const auto pulled = server_.get("/sync/pull/?limit=500", tok("owner"));
    bool seen = false;
    for (int i = 0; i < 50 && !seen; ++i) {
        const auto page = i == 0 ? pulled
                                 : server_.get("/sync/pull/?limit=500&since=" + pulled.body["next_cursor"].get<std::string>(),
                                               tok("owner"));
        for (const Json &c : page.body["customers"])
            seen = seen || (c["id"].get<int64_t>() == id && c["is_active"] == false);
        if (!page.body["has_more"].get<bool>())
            break;
    }
    QVERIFY(seen);
}

// The @ in a path stands for the id of the customer made for the row. The field column is the key
// that the error answer must contain. GET rows have an empty body because their bad value is in
// the query.
void TstServerCustomers::refusedBodies_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("field");
    QTest::newRow("blank name") << "POST" << "/customers/" << R"({"name":"  "})" << "name";
    QTest::newRow("name not text") << "POST" << "/customers/" << R"({"name":5})" << "name";
    QTest::newRow("negative opening debt") << "POST" << "/customers/" << R"({"name":"A","opening_debt":"-1"})"
                                           << "opening_debt";
    QTest::newRow("opening debt not money") << "POST" << "/customers/" << R"({"name":"A","opening_debt":"abc"})"
                                            << "opening_debt";
    // This text is a valid number but too large: 1e20 is beyond the 64-bit limit of about 9.2e18
    // even before it is turned into hundredths.
    QTest::newRow("huge opening debt") << "POST" << "/customers/" << R"({"name":"A","opening_debt":"1e20"})"
                                       << "opening_debt";
    QTest::newRow("blank edited name") << "PATCH" << "/customers/@/" << R"({"name":""})" << "name";
    QTest::newRow("active not bool") << "PATCH" << "/customers/@/" << R"({"is_active":"no"})" << "is_active";
    QTest::newRow("topup zero") << "POST" << "/customers/@/topup/" << R"({"amount":"0.00"})" << "amount";
    QTest::newRow("topup missing") << "POST" << "/customers/@/topup/" << R"({"note":"x"})" << "amount";
    QTest::newRow("topup negative") << "POST" << "/customers/@/topup/" << R"({"amount":"-5.00"})" << "amount";
    // The amount is within the debt of 1000, so the source is the only thing left to object to.
    QTest::newRow("pay unknown source") << "POST" << "/customers/@/pay_debt/" << R"({"amount":"1.00","source":"card"})"
                                        << "source";
    QTest::newRow("adjust negative debt") << "POST" << "/customers/@/adjust/" << R"({"debt":"-1.00"})" << "debt";
    QTest::newRow("adjust balance not money") << "POST" << "/customers/@/adjust/" << R"({"balance":[1]})" << "balance";
    QTest::newRow("reminder language") << "GET" << "/customers/@/reminder/?lang=de" << "" << "lang";
    QTest::newRow("debtors days") << "GET" << "/customers/debtors/?days=-3" << "" << "days";
}

// Each row gets a fresh customer with a debt of 1000. A refusal must leave no trace, so the whole
// customer is compared before and after, and the ledger must still hold just the opening entry.
void TstServerCustomers::refusedBodies()
{
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(QString, body);
    QFETCH(QString, field);
    const int64_t id = newCustomer("Refused " + std::string(QTest::currentDataTag()), "1000");
    QVERIFY(id > 0);
    const Json before = customer(id);
    // Paths without an @ pass through unchanged.
    const std::string p = path.replace("@", QString::number(id)).toStdString();
    // The bodies are sent as the text in the table, so wrong types such as a number for a name
    // reach the server as written.
    const auto a = method == "GET"   ? server_.get(p, tok("owner"))
        : method == "POST"           ? server_.postRaw(p, body.toStdString(), tok("owner"))
                                     : server_.patchRaw(p, body.toStdString(), tok("owner"));
    QCOMPARE(a.status, 400);
    QVERIFY2(a.body.contains(field.toStdString()), a.raw.c_str());
    QCOMPARE(customer(id).dump(), before.dump());
    QCOMPARE(ledgerOf(id).size(), size_t(1));
}

// A top-up first pays what is owed and keeps the rest: of 100 000, 30 000 goes to the debt and is
// reported as offset, and 70 000 becomes balance.
void TstServerCustomers::topupPaysDebtFirst()
{
    const int64_t id = newCustomer("Offset Mijoz", "30000");
    const auto a = server_.post("/customers/" + std::to_string(id) + "/topup/?store=1",
                                Json{{"amount", "100000.00"}, {"note", "naqd"}}, tok("kassir"));
    QCOMPARE(a.status, 200);
    QCOMPARE(tiyin(a.body["debt"]), 0);
    QCOMPARE(tiyin(a.body["balance"]), 7000000);
    QCOMPARE(tiyin(a.body["offset"]), 3000000);
    const Json entries = ledgerOf(id);
    QCOMPARE(entries.size(), size_t(3));
    // Newest first: the kept part, the debt paid off, then the opening debt.
    QCOMPARE(entries[0]["type"].get<std::string>(), std::string("BALANS_KIRIM"));
    QCOMPARE(tiyin(entries[0]["amount"]), 7000000);
    // The note sent with the top-up must be found on the entry for the kept part.
    QCOMPARE(entries[0]["note"].get<std::string>(), std::string("naqd"));
    QCOMPARE(entries[1]["type"].get<std::string>(), std::string("QARZ_TOLOV"));
    QCOMPARE(tiyin(entries[1]["amount"]), 3000000);
    QCOMPARE(entries[2]["type"].get<std::string>(), std::string("QARZ_BOSHLANGICH"));
    checkLedgerAddsUp(id, "after top-up");

    // Without debt all of it is kept.
    const auto again = server_.post("/customers/" + std::to_string(id) + "/topup/", Json{{"amount", "500.55"}},
                                    tok("owner"));
    QCOMPARE(again.status, 200);
    // 70 000.00 kept before plus 500.55 makes 70 500.55, or 7050055 in hundredths.
    QCOMPARE(tiyin(again.body["balance"]), 7050055);
    QCOMPARE(tiyin(again.body["offset"]), 0);
    checkLedgerAddsUp(id, "second top-up");
}

// The last two columns are in hundredths. Rows that expect 400 repeat the starting figures,
// 5000000 and 2000000, because a refused payment must move nothing.
void TstServerCustomers::payDebtLimits_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<int>("status");
    QTest::addColumn<qint64>("debtAfter");
    QTest::addColumn<qint64>("balanceAfter");
    // Each customer owes 50 000 and holds 20 000.
    QTest::newRow("cash part") << "cash" << "12000.00" << 200 << qint64(3800000) << qint64(2000000);
    QTest::newRow("cash all") << "cash" << "50000.00" << 200 << qint64(0) << qint64(2000000);
    // One hundredth over the debt. Together with the row above it fixes the limit as inclusive:
    // 50000.00 is taken, 50000.01 is not.
    QTest::newRow("cash beyond debt") << "cash" << "50000.01" << 400 << qint64(5000000) << qint64(2000000);
    // Paying from the balance lowers both figures: the debt goes from 50 000 to 30 000 and the
    // balance from 20 000 to nothing.
    QTest::newRow("balance all of it") << "balance" << "20000.00" << 200 << qint64(3000000) << qint64(0);
    QTest::newRow("balance beyond balance") << "balance" << "20000.01" << 400 << qint64(5000000) << qint64(2000000);
    QTest::newRow("zero") << "cash" << "0" << 400 << qint64(5000000) << qint64(2000000);
    QTest::newRow("not money") << "cash" << "ten" << 400 << qint64(5000000) << qint64(2000000);
}

void TstServerCustomers::payDebtLimits()
{
    QFETCH(QString, source);
    QFETCH(QString, amount);
    QFETCH(int, status);
    QFETCH(qint64, debtAfter);
    QFETCH(qint64, balanceAfter);
    const int64_t id = newCustomer("Limits " + std::string(QTest::currentDataTag()), "50000");
    // The balance is set by a correction because a top-up would go to the debt first and leave no
    // balance at all.
    QCOMPARE(server_.post("/customers/" + std::to_string(id) + "/adjust/", Json{{"balance", "20000.00"}}, tok("owner"))
                 .status,
             200);
    const auto a = server_.post("/customers/" + std::to_string(id) + "/pay_debt/?store=1",
                                Json{{"amount", amount.toStdString()}, {"note", " kassada "}, {"source", source.toStdString()}},
                                tok("kassir"));
    QCOMPARE(a.status, status);
    // The amount is named as the fault in each refused row, also when it is the balance that falls
    // short.
    if (status == 400)
        QVERIFY2(a.body.contains("amount"), a.raw.c_str());
    const Json c = customer(id);
    QCOMPARE(tiyin(c["debt"]), debtAfter);
    QCOMPARE(tiyin(c["balance"]), balanceAfter);
    checkLedgerAddsUp(id, QTest::currentDataTag());
    // The note is sent with blanks around it and must be stored without them, on the newest entry.
    if (status == 200)
        QCOMPARE(ledgerOf(id)[0]["note"].get<std::string>(), std::string("kassada"));

    // Nothing owed: nothing to pay.
    if (debtAfter == 0) {
        // Of the rows above, only "cash all" gets here. The second payment also leaves out the
        // source.
        const auto none = server_.post("/customers/" + std::to_string(id) + "/pay_debt/", Json{{"amount", "1.00"}},
                                       tok("owner"));
        QCOMPARE(none.status, 400);
        QVERIFY(none.body.contains("amount"));
    }
}

// A correction sends the figures as they should be, not the change; the server works out the
// difference. From a debt of 80 000 to 62 500 it stores -1750000, and from a balance of 0 to 15
// 000 it stores 1500000.
void TstServerCustomers::adjustKeepsDifferenceAndAuthor()
{
    const int64_t id = newCustomer("Tuzatish Mijoz", "80000");
    const std::string path = "/customers/" + std::to_string(id) + "/adjust/";
    // These two refusals must write nothing, or the count of three entries further down would not
    // hold: the opening debt and one correction for each figure.
    QCOMPARE(server_.post(path, Json{{"balance", "1.00"}, {"debt", "0.00"}}, tok("kassir")).status, 403);
    QCOMPARE(server_.post(path, Json{{"balance", "1.00"}}, tok("omborchi")).status, 403);
    const auto a = server_.post(path, Json{{"balance", "15000.00"}, {"debt", "62500.00"}, {"note", "sverka"}},
                                tok("manager"));
    QCOMPARE(a.status, 200);
    QCOMPARE(tiyin(a.body["debt"]), 6250000);
    QCOMPARE(tiyin(a.body["balance"]), 1500000);
    const Json entries = ledgerOf(id);
    QCOMPARE(entries.size(), size_t(3));
    // Looking entries up by type avoids relying on the order of two corrections made by one call.
    // It is enough because each type occurs once here.
    std::map<std::string, Json> byType;
    for (const Json &e : entries)
        byType[e["type"].get<std::string>()] = e;
    QCOMPARE(tiyin(byType["KORREKSIYA_QARZ"]["amount"]), -1750000);
    QCOMPARE(tiyin(byType["KORREKSIYA_BALANS"]["amount"]), 1500000);
    QCOMPARE(byType["KORREKSIYA_QARZ"]["note"].get<std::string>(), std::string("sverka"));
    // The opening debt was entered by the owner through newCustomer and the correction by the
    // manager, so the two entries must show different names.
    const std::string manager = byType["KORREKSIYA_QARZ"]["user_name"].get<std::string>();
    QVERIFY(!manager.empty());
    QVERIFY(manager != byType["QARZ_BOSHLANGICH"]["user_name"].get<std::string>());
    checkLedgerAddsUp(id, "after correction");

    // Sending the figures as they stand writes nothing.
    QCOMPARE(server_.post(path, Json{{"balance", "15000"}, {"debt", 62500}}, tok("owner")).status, 200);
    // "15000" without decimals and 62500 as a plain number equal the stored figures, so both
    // differences are zero and no entry is added.
    QCOMPARE(ledgerOf(id).size(), size_t(3));
    // A correction has to give at least one of the two figures.
    QCOMPARE(server_.post(path, Json::object(), tok("owner")).status, 400);
}

// The top-up comes first so that the 3000 paid from the balance is covered. The sale then writes
// two entries, one for the credit and one for the balance used, and both must carry its receipt
// number while the others carry none.
void TstServerCustomers::saleEntriesCarryReceiptNumber()
{
    const int64_t id = newCustomer("Chek Mijoz");
    QCOMPARE(server_.post("/customers/" + std::to_string(id) + "/topup/", Json{{"amount", "5000.00"}}, tok("owner")).status,
             200);
    const Json r = sale("receipt-no-1", isoDaysAgo(1), id,
                        Json::array({Json{{"method", "QARZ"}, {"amount", "7000.00"}},
                                     Json{{"method", "BALANS"}, {"amount", "3000.00"}}}));
    QCOMPARE(r["status"].get<std::string>(), std::string("applied"));
    // The number is taken from the server's answer to the push, not from the local number that was
    // sent.
    const std::string number = r["result"]["number"].get<std::string>();
    const Json entries = ledgerOf(id);
    int withNumber = 0;
    for (const Json &e : entries) {
        const std::string type = e["type"].get<std::string>();
        if (type == "QARZ_SAVDO" || type == "BALANS_ISHLATILDI") {
            QCOMPARE(e["receipt_number"].get<std::string>(), number);
            ++withNumber;
        } else {
            QVERIFY(e["receipt_number"].is_null());
        }
    }
    // Without this count a missing entry would go unnoticed, since the loop only looks at the
    // entries that exist.
    QCOMPARE(withNumber, 2);
    checkLedgerAddsUp(id, "after a sale");
}

// Runs 90 random operations on three customers and requires the figures to match the ledger along
// the way. It finds faults that show only in certain sequences, such as a return after a
// correction.
void TstServerCustomers::ledgerAlwaysAddsUp()
{
    // The seed is drawn fresh for each run and logged. To repeat a failing sequence, give rng the
    // logged number.
    const quint32 seed = QRandomGenerator::global()->generate();
    qInfo("seed %u", seed);
    QRandomGenerator rng(seed);
    std::vector<int64_t> ids{newCustomer("Tasodif A"), newCustomer("Tasodif B", "12345.67"), newCustomer("Tasodif C")};
    // Both ends are included: bounded leaves out its upper limit, hence the + 1, so pick(0, 2)
    // gives 0, 1 or 2.
    const auto pick = [&](int lo, int hi) { return static_cast<int>(rng.bounded(lo, hi + 1)); };
    // Sales on credit that a return may later take back.
    std::vector<std::pair<int64_t, int64_t>> creditReceipts; // receipt id, customer
    // Cleared the first time a receipt cannot be read with its lines. From then on kind 6 ends up
    // in the cash sale at the bottom, as it does while no credit sale has been made yet.
    bool returnsServed = true;
    for (int step = 0; step < 90; ++step) {
        const int64_t id = ids[static_cast<size_t>(pick(0, 2))];
        const std::string sid = std::to_string(id);
        // In hundredths, from 10.00 to 4000.00; about one in four gets an odd remainder, for
        // example 37 * 1000 + 5 = 37005, sent as "370.05", so that fractions take part in the sums
        // too.
        const int64_t amount = pick(1, 400) * 1000 + (pick(0, 3) == 0 ? pick(1, 99) : 0);
        // Read before the operation, because the online payment works out from it whether it
        // should be accepted.
        const Json before = customer(id);
        const int kind = pick(0, 7);
        std::string what;
        if (kind == 0 || kind == 1) {
            what = "sale on credit and balance";
            // Up to 500.00 and not compared with the balance held: a pushed sale is expected to be
            // applied even when the balance does not cover it. When this is zero the payment is
            // left out and the sale is on credit only.
            const int64_t fromBalance = kind == 1 ? pick(0, 50) * 1000 : 0;
            Json payments = Json::array({Json{{"method", "QARZ"}, {"amount", amountText(amount)}}});
            if (fromBalance > 0)
                payments.push_back(Json{{"method", "BALANS"}, {"amount", amountText(fromBalance)}});
            // Seed and step make the operation id different for each sale of the run. Sales are
            // dated up to 60 days back, so they reach the server out of time order.
            const Json r = sale("rnd-sale-" + std::to_string(seed) + "-" + std::to_string(step), isoDaysAgo(pick(0, 60)),
                                id, payments);
            QCOMPARE(r["status"].get<std::string>(), std::string("applied"));
            creditReceipts.emplace_back(r["result"]["receipt_id"].get<int64_t>(), id);
        } else if (kind == 2) {
            what = "offline debt payment";
            // Unlike the online payment below, this one is not held to the debt or the balance:
            // whatever the amount, the push must be applied.
            const bool fromBalance = pick(0, 1) == 1;
            const Json r = push(Json::array({Json{
                {"client_op_id", "rnd-pay-" + std::to_string(seed) + "-" + std::to_string(step)},
                {"type", "customer.debt_payment"},
                {"payload",
                 {{"customer", {{"id", id}}},
                  {"amount", amountText(amount)},
                  {"paid_at", isoDaysAgo(0)},
                  {"store_id", kStore1},
                  {"source", fromBalance ? "balance" : "cash"}}}}}));
            QCOMPARE(r[0]["status"].get<std::string>(), std::string("applied"));
        } else if (kind == 3) {
            what = "online debt payment";
            const bool fromBalance = pick(0, 1) == 1;
            const int64_t debt = tiyin(before["debt"]);
            // One time in three the raw amount is asked, which may be more than the debt;
            // otherwise it is cut down to the debt. With a debt of 5000 and an amount of 37000
            // that means asking 37000 or 5000. The minimum of 1 keeps the request positive when
            // nothing is owed.
            const int64_t asked = pick(0, 2) == 0 ? amount : std::max<int64_t>(1, std::min(amount, debt));
            // The same limits that payDebtLimits checks row by row: something must be owed, the
            // debt must not be exceeded, and a payment from the balance must be covered by it.
            const bool fits = debt > 0 && asked <= debt && (!fromBalance || asked <= tiyin(before["balance"]));
            const auto a = server_.post("/customers/" + sid + "/pay_debt/",
                                        Json{{"amount", amountText(asked)}, {"source", fromBalance ? "balance" : "cash"}},
                                        tok("kassir"));
            QCOMPARE(a.status, fits ? 200 : 400);
        } else if (kind == 4) {
            what = "top-up";
            QCOMPARE(server_.post("/customers/" + sid + "/topup/", Json{{"amount", amountText(amount)}}, tok("owner")).status,
                     200);
        } else if (kind == 5) {
            what = "correction";
            Json body;
            if (pick(0, 1) == 1)
                body["debt"] = amountText(pick(0, 300) * 1000);
            // The balance is always sent when the debt was not, because an empty correction is
            // refused. A balance may be corrected to below zero, while a negative debt is refused,
            // so only the balance gets a negative value here.
            if (pick(0, 1) == 1 || body.empty())
                body["balance"] = pick(0, 4) == 0 ? "-2500.00" : amountText(pick(0, 300) * 1000);
            QCOMPARE(server_.post("/customers/" + sid + "/adjust/", body, tok("owner")).status, 200);
        } else if (kind == 6 && returnsServed && !creditReceipts.empty()) {
            what = "return";
            // The receipt may belong to another customer than the one picked for this step. That
            // is why this branch checks the ledger of cust itself and skips the check at the end
            // of the loop.
            const auto [receipt, cust] = creditReceipts[static_cast<size_t>(pick(0, int(creditReceipts.size()) - 1))];
            const auto r = server_.get("/receipts/" + std::to_string(receipt) + "/", tok("owner"));
            if (r.status != 200 || !r.body.contains("lines")) {
                returnsServed = false; // this server keeps no returns yet
                continue;
            }
            // Receipts from sale() have a single line of quantity 1.0, so returning that line
            // returns the whole receipt.
            const Json &line = r.body["lines"][0];
            const auto ret = server_.post("/returns/", Json{{"receipt", receipt},
                                                            {"lines", Json::array({Json{{"receipt_line_id", line["id"]},
                                                                                        {"qty", "1.0"}}})},
                                                            {"note", "qaytdi"}},
                                          tok("owner"));
            // A receipt already returned in full is refused; either way the ledger adds up.
            QVERIFY2(ret.status == 201 || ret.status == 400, ret.raw.c_str());
            checkLedgerAddsUp(cust, ("step " + std::to_string(step) + " return").c_str());
            continue;
        } else {
            // Taken for kind 7, and for kind 6 when there is nothing to return. The customer is
            // named, but no part of the payment touches debt or balance.
            what = "cash sale";
            const Json r = sale("rnd-cash-" + std::to_string(seed) + "-" + std::to_string(step), isoDaysAgo(0), id,
                                Json::array({Json{{"method", "NAQD"}, {"amount", amountText(amount)}}}));
            QCOMPARE(r["status"].get<std::string>(), std::string("applied"));
        }
        checkLedgerAddsUp(id, ("step " + std::to_string(step) + " " + what).c_str());
        // A failed check inside the helper does not end this function. Stopping here keeps the
        // first failing step from being buried under later ones.
        if (QTest::currentTestFailed())
            return;
    }
}

// The language decides the separators and the currency word as well as the greeting: 1250000.50 is
// written 1.250.000,50 in Uzbek and Russian and 1,250,000.50 in English.
void TstServerCustomers::reminderInThreeLanguages_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("debt");
    QTest::addColumn<QString>("greeting");
    QTest::newRow("uz") << "uz" << "1.250.000,50 so'm" << "Assalomu alaykum, Eslatma Mijoz!";
    QTest::newRow("ru") << "ru" << "1.250.000,50 сум" << "Здравствуйте, Eslatma Mijoz!";
    QTest::newRow("en") << "en" << "1,250,000.50 soum" << "Hello, Eslatma Mijoz!";
}

void TstServerCustomers::reminderInThreeLanguages()
{
    QFETCH(QString, lang);
    QFETCH(QString, debt);
    QFETCH(QString, greeting);
    // The function runs once for each language; the static id lets the rows share one customer.
    static int64_t id = 0;
    if (!id)
        id = newCustomer("Eslatma Mijoz", "1250000.50");
    const auto a = server_.get("/customers/" + std::to_string(id) + "/reminder/?lang=" + lang.toStdString(), tok("kassir"));
    QCOMPARE(a.status, 200);
    const QString text = QString::fromStdString(a.body["text"].get<std::string>());
    QVERIFY2(text.startsWith(greeting), qPrintable(text));
    QVERIFY2(text.contains(debt), qPrintable(text));
    QVERIFY2(text.contains("Demo do'kon"), qPrintable(text));
    const auto company = server_.get("/auth/company/", tok("owner"));
    const QString phone = QString::fromStdString(company.body["phone"].get<std::string>());
    // The company's phone belongs in the text only if it has one, so an empty phone is not
    // searched for.
    if (!phone.isEmpty())
        QVERIFY2(text.contains(phone), qPrintable(text));

    // A customer who owes nothing gets no reminder, so the request itself is refused.
    const int64_t clear = newCustomer("Qarzsiz Mijoz");
    QCOMPARE(server_.get("/customers/" + std::to_string(clear) + "/reminder/?lang=uz", tok("owner")).status, 400);
}

// The age of a debt is that of its oldest credit sale not yet fully paid, with payments going to
// the oldest sale first. Sales of 30 000 from 40 days ago and 20 000 from 10 days ago are paid off
// step by step to watch that age change.
void TstServerCustomers::debtorsCountDaysFirstInFirstOut()
{
    const int64_t id = newCustomer("FIFO Mijoz");
    QCOMPARE(sale("fifo-1", isoDaysAgo(40), id, Json::array({Json{{"method", "QARZ"}, {"amount", "30000.00"}}}))["status"]
                 .get<std::string>(),
             std::string("applied"));
    QCOMPARE(sale("fifo-2", isoDaysAgo(10), id, Json::array({Json{{"method", "QARZ"}, {"amount", "20000.00"}}}))["status"]
                 .get<std::string>(),
             std::string("applied"));
    // Gives the age listed for this customer, or -1 when the list for that limit leaves the
    // customer out.
    const auto daysOf = [&](int atLeast) -> int64_t {
        const auto a = server_.get("/customers/debtors/?days=" + std::to_string(atLeast), tok("owner"));
        for (const Json &d : a.body)
            if (d["id"].get<int64_t>() == id)
                return d["days"].get<int64_t>();
        return -1;
    };
    QCOMPARE(daysOf(0), 40);
    // No source is sent with these payments. The customer has no balance, so they can succeed only
    // if a missing source does not mean the balance.
    const std::string pay = "/customers/" + std::to_string(id) + "/pay_debt/";
    // 25 000 of the first 30 000 paid: its rest is still 40 days old.
    QCOMPARE(server_.post(pay, Json{{"amount", "25000.00"}}, tok("owner")).status, 200);
    QCOMPARE(daysOf(0), 40);
    // The limit is inclusive: a debt of 40 days is listed for days=40 and gone for days=41.
    QCOMPARE(daysOf(40), 40);
    QCOMPARE(daysOf(41), -1);
    // The first sale paid off: the debt is as old as the second.
    QCOMPARE(server_.post(pay, Json{{"amount", "5000.00"}}, tok("owner")).status, 200);
    QCOMPARE(daysOf(0), 10);
    QCOMPARE(daysOf(14), -1);
    QCOMPARE(daysOf(10), 10);
    const auto list = server_.get("/customers/debtors/?days=10", tok("kassir"));
    // The loop says nothing if the customer is missing; the check with daysOf(10) just above has
    // already shown that the customer is listed. The debt is the 50 000 sold less the 30 000 paid.
    for (const Json &d : list.body)
        if (d["id"].get<int64_t>() == id)
            QCOMPARE(tiyin(d["debt"]), 2000000);
    // Paid in full: no debtor at all.
    QCOMPARE(server_.post(pay, Json{{"amount", "20000.00"}}, tok("owner")).status, 200);
    QCOMPARE(daysOf(0), -1);
}

// A customer of another company and an id that does not exist must both give 404, so the status
// does not tell an outsider which ids are in use. A user of the right company without the right to
// act gets 403.
void TstServerCustomers::authorization_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    const char *const paths[][2] = {{"GET", "/customers/@/"},          {"PATCH", "/customers/@/"},
                                    {"POST", "/customers/@/topup/"},   {"POST", "/customers/@/pay_debt/"},
                                    {"POST", "/customers/@/adjust/"},  {"GET", "/customers/@/ledger/"},
                                    {"GET", "/customers/@/reminder/"}};
    for (const auto &p : paths) {
        QTest::newRow((std::string("other company ") + p[0] + " " + p[1]).c_str()) << "producer" << p[0] << p[1] << 404;
        // The @ is replaced here already, so authorization() finds none and leaves the unknown id
        // in place.
        QTest::newRow((std::string("unknown id ") + p[0] + " " + p[1]).c_str())
            << "owner" << p[0] << QString(p[1]).replace("@", "987654") << 404;
    }
    QTest::newRow("cashier adjusts") << "kassir" << "POST" << "/customers/@/adjust/" << 403;
    QTest::newRow("storekeeper creates") << "omborchi" << "POST" << "/customers/" << 403;
    QTest::newRow("storekeeper tops up") << "omborchi" << "POST" << "/customers/@/topup/" << 403;
    QTest::newRow("agent takes payment") << "agent" << "POST" << "/customers/@/pay_debt/" << 403;
    QTest::newRow("agent edits") << "agent" << "PATCH" << "/customers/@/" << 403;
    QTest::newRow("cashier notifies") << "kassir" << "POST" << "/customers/debtors/notify/" << 403;
    QTest::newRow("cashier reads ledger") << "kassir" << "GET" << "/customers/@/ledger/" << 200;
}

void TstServerCustomers::authorization()
{
    QFETCH(QString, user);
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(int, status);
    // Rows share this customer, so each one takes its own picture of the figures and the ledger
    // before the request and does not assume fixed numbers.
    static int64_t id = 0;
    if (!id)
        id = newCustomer("Himoya Mijoz", "10000");
    const Json before = customer(id);
    const size_t entries = ledgerOf(id).size();
    const std::string p = path.replace("@", QString::number(id)).toStdString();
    // One body carries the fields of the different endpoints, so that a refusal comes from the
    // user's rights or the id and not from a missing field.
    const Json body{{"name", "Boshqa"}, {"amount", "100.00"}, {"balance", "0.00"}, {"debt", "0.00"}};
    const auto a = method == "GET" ? server_.get(p, tok(user.toStdString()))
        : method == "POST"         ? server_.post(p, body, tok(user.toStdString()))
                                   : server_.patch(p, body, tok(user.toStdString()));
    QCOMPARE(a.status, status);
    // Refusals must be answered with JSON too.
    QVERIFY(a.body.is_object() || a.body.is_array());
    if (status != 200) {
        QCOMPARE(customer(id).dump(), before.dump());
        QCOMPARE(ledgerOf(id).size(), entries);
    }
}

// A server without Telegram settings is not an error for the caller: both endpoints answer 200
// with ok false and the reason in detail.
void TstServerCustomers::telegramNotConfigured()
{
    for (const char *path : {"/customers/debtors/notify/", "/auth/company/telegram-test/"}) {
        const auto a = server_.post(path, nullptr, tok("owner"));
        QCOMPARE(a.status, 200);
        QCOMPARE(a.body["ok"].get<bool>(), false);
        QVERIFY2(a.body["detail"].get<std::string>().find("not configured") != std::string::npos, a.raw.c_str());
    }
}

// Starts the fake Bot API and the second server once; later calls return at once. The fake has to
// be listening first because its port goes into the server's arguments.
void TstServerCustomers::ensureTelegram()
{
    if (tgServer_)
        return;
    bot_ = std::make_unique<FakeBotApi>();
    QVERIFY(bot_->start());
    QFile file(tokenDir_.filePath("bot-token"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The file ends with a line break, but the request path expected in telegramThroughBotApi has
    // none, so the server must strip it. The file is closed before the server starts so that the
    // content is on disk when it is read.
    file.write(QByteArray(kBotToken) + "\n");
    file.close();
    tgServer_ = std::make_unique<ServerFixture>();
    // Has to be set before start. The address includes a path, which is why calls are expected
    // under /tg/.
    tgServer_->serveArgs = {"--telegram-token-file", file.fileName().toStdString(), "--telegram-api",
                            "http://127.0.0.1:" + std::to_string(bot_->port()) + "/tg/"};
    std::string error;
    QVERIFY2(tgServer_->start(error), error.c_str());
}

// Relies on the second server having no chat set yet, so it must run before the tests that set
// one. After that it checks the message itself, its address and its text.
void TstServerCustomers::telegramThroughBotApi()
{
    ensureTelegram();
    ServerFixture &s = *tgServer_;
    const std::string owner = s.token("owner");
    // No chat yet: said, nothing sent.
    auto a = s.post("/customers/debtors/notify/", nullptr, owner);
    QCOMPARE(a.status, 200);
    QCOMPARE(a.body["ok"].get<bool>(), false);
    QVERIFY(a.body["detail"].get<std::string>().find("chat") != std::string::npos);
    QVERIFY(bot_->take().empty());

    QCOMPARE(s.patch("/auth/company/", Json{{"telegram_chat_id", "-1001234567890"}}, owner).status, 200);
    // The notice covers debts from 14 days on, so the list is asked with the same limit; its size
    // and names are what the notice is compared with.
    const auto debtors = s.get("/customers/debtors/?days=14", owner);
    QVERIFY(debtors.body.is_array());
    QVERIFY(!debtors.body.empty());
    a = s.post("/customers/debtors/notify/", nullptr, s.token("manager"));
    QCOMPARE(a.status, 200);
    // The raw text is compared, so an additional field in the answer would fail the test.
    QCOMPARE(a.raw, Json({{"ok", true}, {"count", debtors.body.size()}}).dump());
    auto seen = bot_->take();
    QCOMPARE(seen.size(), size_t(1));
    QCOMPARE(seen[0].path, std::string("/tg/bot") + kBotToken + "/sendMessage");
    QVERIFY(seen[0].contentType.find("application/json") == 0);
    // The chat id was saved as text but must be sent to Telegram as a number.
    QCOMPARE(seen[0].body["chat_id"].get<int64_t>(), -1001234567890LL);
    QCOMPARE(seen[0].body["parse_mode"].get<std::string>(), std::string("HTML"));
    const std::string text = seen[0].body["text"].get<std::string>();
    // The message is sent with parse mode HTML, so the apostrophe in the company name must arrive
    // as &#39;. Finding the text at position 0 means the message starts with this heading.
    QVERIFY2(text.rfind("<b>Qarzdorlar — Demo do&#39;kon</b>", 0) == 0, text.c_str());
    // Names are searched for as they stand, which works as long as no debtor's name holds a
    // character that is escaped in HTML.
    for (const Json &d : debtors.body)
        QVERIFY2(text.find(d["name"].get<std::string>()) != std::string::npos, text.c_str());
    QVERIFY(text.find("14 kundan oshgan qarz: " + std::to_string(debtors.body.size()) + " ta mijoz") != std::string::npos);

    a = s.post("/auth/company/telegram-test/", nullptr, owner);
    QCOMPARE(a.body["ok"].get<bool>(), true);
    seen = bot_->take();
    QCOMPARE(seen.size(), size_t(1));
    QCOMPARE(seen[0].body["chat_id"].get<int64_t>(), -1001234567890LL);
    QVERIFY(seen[0].body["text"].get<std::string>().find("Demo do&#39;kon") != std::string::npos);
}

// Whatever Telegram answers, the caller gets 200 with ok false and a readable detail, and the
// token must never be part of it. The fake is stopped at the end, so no later test may need it.
void TstServerCustomers::telegramFailuresAnswered()
{
    ensureTelegram();
    ServerFixture &s = *tgServer_;
    const std::string owner = s.token("owner");
    // Without a chat id nothing would be sent, and the cases below would not reach the fake at
    // all.
    QCOMPARE(s.patch("/auth/company/", Json{{"telegram_chat_id", "-100777"}}, owner).status, 200);
    // The first three fields are what the fake Bot API answers; detail is what the server must
    // tell its own caller.
    struct Case {
        int status;
        std::string body;
        std::string type;
        std::string detail;
    };
    // A description in Telegram's JSON is passed on, with the token replaced by ***. Without one,
    // as in the HTML page or the bare ok false, the detail gives the HTTP status; the last case
    // shows that status 200 alone is not success.
    const Case cases[] = {
        {400, R"({"ok":false,"error_code":400,"description":"Bad Request: chat not found"})", "application/json",
         "Bad Request: chat not found"},
        {403, R"({"ok":false,"error_code":403,"description":"Forbidden: bot was kicked from the group chat"})",
         "application/json", "Forbidden: bot was kicked from the group chat"},
        {401, std::string(R"({"ok":false,"description":"Unauthorized token )") + kBotToken + "\"}", "application/json",
         "Unauthorized token ***"},
        {502, "<html>Bad Gateway</html>", "text/html", "Telegram answered HTTP 502."},
        {200, R"({"ok":false})", "application/json", "Telegram answered HTTP 200."},
    };
    for (const Case &c : cases) {
        bot_->answer(c.status, c.body, c.type);
        for (const char *path : {"/customers/debtors/notify/", "/auth/company/telegram-test/"}) {
            const auto a = s.post(path, nullptr, owner);
            QCOMPARE(a.status, 200);
            QCOMPARE(a.raw, Json({{"ok", false}, {"detail", c.detail}}).dump());
            QVERIFY(a.raw.find(kBotToken) == std::string::npos);
        }
        // One call for each of the two endpoints, so a failed message must not be sent again.
        QCOMPARE(bot_->take().size(), size_t(2));
    }
    // Telegram out of reach.
    bot_->stop();
    const auto a = s.post("/customers/debtors/notify/", nullptr, owner);
    QCOMPARE(a.status, 200);
    QCOMPARE(a.body["ok"].get<bool>(), false);
    // Only the beginning is fixed; the rest of the detail may differ.
    QVERIFY2(a.body["detail"].get<std::string>().rfind("Telegram could not be reached", 0) == 0, a.raw.c_str());
    QVERIFY(a.raw.find(kBotToken) == std::string::npos);
}

// The program is run directly to read its exit code and output. A token file with bad content must
// stop it without the content appearing in either output stream.
void TstServerCustomers::badTokenFileStopsServer()
{
    QTemporaryDir dir;
    const QString tokenFile = dir.filePath("token");
    QFile file(tokenFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a token/../secret-value\n");
    file.close();
    struct Case {
        QStringList args;
        int code;
    };
    // A token file that is malformed or missing gives 1, an address that is not accepted as an
    // argument gives 2.
    const Case cases[] = {
        {{"--telegram-token-file", tokenFile}, 1},
        {{"--telegram-token-file", dir.filePath("missing")}, 1},
        {{"--telegram-api", "ftp://example.org"}, 2},
    };
    for (const Case &c : cases) {
        QProcess p;
        p.start(ZARIVO_SERVER_PROGRAM, QStringList{"serve", "--data", dir.filePath("x.sqlite"), "--port", "0"} + c.args);
        // Gives false if the program is still running after 30 seconds, so a server that starts in
        // spite of the bad argument fails here.
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), c.code);
        const QByteArray all = p.readAllStandardError() + p.readAllStandardOutput();
        QVERIFY2(!all.contains("secret-value"), all.constData());
    }
}

// A Bot API that hangs holds at most two of a company's requests: the next ones of that company are told to try
// again at once, and another company is answered all the while.
void TstServerCustomers::slowTelegramHoldsOnlyItsCompany()
{
    ensureTelegram();
    ServerFixture &s = *tgServer_;
    const std::string owner = s.token("owner");
    const std::string producer = s.token("producer");
    QCOMPARE(s.patch("/auth/company/", Json{{"telegram_chat_id", "-100555"}}, owner).status, 200);
    bot_->answer(200, R"({"ok":true,"result":{"message_id":1}})");
    // Drops calls recorded by earlier tests, so that the count at the end covers this test only.
    bot_->take();
    bot_->hold();
    // Whatever fails below, the held calls are let go before the test ends.
    struct Release {
        FakeBotApi &bot;
        ~Release() { bot.release(); }
    } release{*bot_};
    std::vector<std::future<int>> tests;
    // Each request needs a thread of its own, because a held one does not return; launch::async
    // rules out that a call is put off until its result is asked for.
    for (int i = 0; i < 6; ++i)
        tests.push_back(std::async(std::launch::async,
                                   [&] { return s.post("/auth/company/telegram-test/", nullptr, owner).status; }));
    // Asks up to 300 times, 50 ms apart, so about 15 seconds, then gives the last answer. A
    // condition that never comes true thus fails the test instead of blocking it.
    const auto waitFor = [](const auto &done) {
        for (int i = 0; i < 300 && !done(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return done();
    };
    // Waiting zero seconds asks without blocking. The valid check comes first because get empties
    // a future, and waiting on an empty one is not allowed.
    const auto ready = [](std::future<int> &f) {
        return f.valid() && f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    };
    QVERIFY(waitFor([&] { return bot_->waiting() >= 2; }));
    // The other four are told to try again while the Bot API still holds two.
    QVERIFY(waitFor([&] { return std::count_if(tests.begin(), tests.end(), ready) >= 4; }));
    // Results are taken only from requests already answered; asking a held one would block. Of six
    // requests two are held, which leaves four answers of 429.
    int refused = 0;
    for (auto &t : tests)
        if (ready(t) && t.get() == 429)
            ++refused;
    QCOMPARE(refused, 4);
    // Still exactly two, so the refused requests never got as far as the Bot API.
    QCOMPARE(bot_->waiting(), 2);
    // Another company is served meanwhile.
    QCOMPARE(s.get("/auth/me/", producer).status, 200);
    // Shows that the other company's answer came while both calls were still held, not after they
    // had ended.
    QCOMPARE(bot_->waiting(), 2);
    bot_->release();
    // The futures read above are no longer valid and are skipped, which leaves the two held
    // requests. Here get may block, since the calls have been let go.
    int sent = 0;
    for (auto &t : tests)
        if (t.valid() && t.get() == 200)
            ++sent;
    QCOMPARE(sent, 2);
    // Two messages for six requests: the four refused ones were not sent later either.
    QCOMPARE(bot_->take().size(), size_t(2));
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TstServerCustomers)
#include "tst_server_customers.moc"
