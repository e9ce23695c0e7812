/*
 * Reads the demo data back through the server's list addresses and checks its fields, amounts,
 * order and paging, then runs the server program as a separate process to check its seeding
 * commands. One server is started before the first test and shared by all of them, with a token
 * for the user each request needs. The tests leave its data as it was, and they have to: the
 * paging rows depend on the exact number of demo products. Bulk seeding works on databases of its
 * own in a temporary directory.
 */
#include "ServerFixture.h"


#include <QProcess>
#include <QtTest>

#include <set>

namespace {

// Digits at even positions count once and those at odd positions three times, and the last digit
// fills the sum up to a multiple of ten. For 4780000000045 the sum is 4 + 21 + 8 + 12 = 45, so the
// check digit is 5.
bool validEan13(const std::string &code)
{
    // Length and digits are checked first, because the sum below indexes twelve characters and
    // takes each for a digit.
    if (code.size() != 13 || code.find_first_not_of("0123456789") != std::string::npos)
        return false;
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += (code[static_cast<size_t>(i)] - '0') * (i % 2 == 0 ? 1 : 3);
    // The outer remainder turns 10 into 0 when the sum is already a multiple of ten.
    return (10 - sum % 10) % 10 == code[12] - '0';
}

} // namespace

class TstServerReads : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void demoCatalogue();
    void stocksOfOneStore();
    void customersAndDebtors();
    void pagingRules_data();
    void pagingRules();
    void seedingRefusesAFileWithData();
    void bulkSeed();

private:
    std::string owner() { return server_.token("owner"); }
    ServerFixture server_;
};

void TstServerReads::initTestCase()
{
    std::string error;
    QVERIFY2(server_.start(error), error.c_str());
}

void TstServerReads::cleanupTestCase()
{
    QCOMPARE(server_.stop(), 0);
}

void TstServerReads::demoCatalogue()
{
    // Without a page size the first page holds 100 products and next gives the address of the
    // following one.
    const auto first = server_.get("/products/", owner());
    QCOMPARE(first.status, 200);
    QCOMPARE(first.body["results"].size(), size_t(100));
    QVERIFY(first.body["next"].is_string());
    const Json products = server_.all("/products/", owner());
    QVERIFY(products.size() >= 210);
    // count is the size of the whole list, not of the page.
    QCOMPARE(static_cast<size_t>(first.body["count"].get<int>()), products.size());
    std::set<std::string> categories;
    int weighed = 0;
    for (const Json &p : products) {
        // The fields are checked before they are used, since reading a missing key of a constant
        // JSON object is undefined.
        for (const char *key : {"id", "name", "barcode", "unit", "category", "sell_price", "supplier", "image_data",
                                "is_active"})
            QVERIFY2(p.contains(key), key);
        const std::string barcode = p["barcode"].get<std::string>();
        // Goods sold by weight carry a five-digit code for the scales, and all others a full
        // EAN-13 with a correct check digit.
        if (p["unit"] == "KG") {
            ++weighed;
            QVERIFY2(barcode.size() == 5 && barcode.find_first_not_of("0123456789") == std::string::npos, barcode.c_str());
        } else {
            QVERIFY2(validEan13(barcode), barcode.c_str());
        }
        QVERIFY(p["sell_price"].get<double>() > 0);
        categories.insert(p["category"].get<std::string>());
    }
    QCOMPARE(weighed, 10);
    QVERIFY(categories.size() >= 5);
    // Suppliers are counted in the database itself. scalarInt returns an optional, so the expected
    // number is wrapped in one too.
    QCOMPARE(server_.openDb()->scalarInt("SELECT COUNT(*) FROM suppliers WHERE company_id = 1"), std::optional<int64_t>(5));
}

void TstServerReads::stocksOfOneStore()
{
    for (const int store : {1, 2}) {
        const Json rows = server_.all("/stocks/?store=" + std::to_string(store), owner());
        QVERIFY(rows.size() >= 210);
        int low = 0, negative = 0;
        for (const Json &r : rows) {
            QCOMPARE(r["store"].get<int>(), store);
            for (const char *key : {"id", "product", "product_name", "qty", "low_stock", "avg_cost"})
                QVERIFY2(r.contains(key), key);
            // A comparison adds 0 or 1. Stock exactly at its limit already counts as low.
            low += r["qty"].get<double>() <= r["low_stock"].get<double>();
            negative += r["qty"].get<double>() < 0;
        }
        // Both stores must hold low and negative stock, so the demo data has to keep such rows.
        QVERIFY(low > 0);
        QVERIFY(negative > 0);
    }
    // A store that is not a number is a bad request, while a well-formed id with no store behind
    // it is not found.
    QCOMPARE(server_.get("/stocks/?store=abc", owner()).status, 400);
    QCOMPARE(server_.get("/stocks/?store=3", owner()).status, 404);
}

void TstServerReads::customersAndDebtors()
{
    const Json customers = server_.all("/customers/", owner());
    QCOMPARE(customers.size(), size_t(30));
    int withDebt = 0, withBalance = 0;
    for (const Json &c : customers) {
        withDebt += c["debt"].get<double>() > 0;
        withBalance += c["balance"].get<double>() > 0;
    }
    // If nobody were in debt, the debtor checks below would compare empty lists and prove nothing.
    QVERIFY(withDebt > 0);
    QVERIFY(withBalance > 0);

    const auto all = server_.get("/customers/debtors/?days=0", owner());
    QCOMPARE(all.status, 200);
    QVERIFY(all.body.is_array());
    // With days=0 the list must hold as many people as there are customers with a debt, however
    // recent it is.
    QCOMPARE(static_cast<int>(all.body.size()), withDebt);
    // Largest debt first; equal debts may stand in either order. Starting at 1 gives each row one
    // before it to compare with.
    for (size_t i = 1; i < all.body.size(); ++i)
        QVERIFY(all.body[i - 1]["debt"].get<double>() >= all.body[i]["debt"].get<double>());
    for (const Json &d : all.body)
        for (const char *key : {"id", "name", "phone", "days", "debt"})
            QVERIFY2(d.contains(key), key);
    const auto old = server_.get("/customers/debtors/?days=30", owner());
    for (const Json &d : old.body)
        QVERIFY(d["days"].get<int>() >= 30);
    // Strictly fewer, so the demo data needs at least one debt younger than 30 days. Otherwise a
    // filter that does nothing would pass.
    QVERIFY(old.body.size() < all.body.size());
    QCOMPARE(server_.get("/customers/debtors/?days=-1", owner()).status, 400);
    // The producer has no debtors of the network.
    QCOMPARE(server_.get("/customers/debtors/?days=0", server_.token("producer")).body.size(), size_t(0));
}

// The demo catalogue has 226 products, so pages of 100 give 100, 100 and 26. A result of -1 marks
// a refused request, whose body is not looked at.
void TstServerReads::pagingRules_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("results");
    QTest::newRow("page 0") << "page=0" << 400 << -1;
    QTest::newRow("page text") << "page=two" << 400 << -1;
    // A page past the end is an empty list and not an error, unlike page 0.
    QTest::newRow("past the end") << "page=99" << 200 << 0;
    QTest::newRow("last page") << "page=3" << 200 << 26;
    // An oversized page is cut down, not refused. All 226 products still fit, so the cap must not
    // fall below that number.
    QTest::newRow("big page size is capped") << "page_size=100000" << 200 << 226;
}

void TstServerReads::pagingRules()
{
    QFETCH(QString, query);
    QFETCH(int, status);
    QFETCH(int, results);
    const auto a = server_.get("/products/?" + query.toStdString(), owner());
    QCOMPARE(a.status, status);
    if (results >= 0) {
        QCOMPARE(static_cast<int>(a.body["results"].size()), results);
        // Every accepted row asks for the last page or one beyond it, so there is nothing to
        // follow.
        QVERIFY(a.body["next"].is_null());
    }
}

// Seeds the running server's own database a second time. The command must fail, and it must not
// have touched the owner's password on the way.
void TstServerReads::seedingRefusesAFileWithData()
{
    QProcess seed;
    seed.start(ZARIVO_SERVER_PROGRAM, QStringList{"seed-demo"} + ServerFixture::databaseArgs(server_.database()) + QStringList{"--password",
                                       "another-pass"});
    QVERIFY(seed.waitForFinished(60000));
    QVERIFY(seed.exitCode() != 0);
    // Logging in with the password given to the refused command shows that it was not stored.
    QCOMPARE(server_.post("/auth/login/", Json{{"username", "owner"}, {"password", "another-pass"}}).status, 400);
}

// Fills a new database with the numbers asked for and counts the rows directly, without starting a
// server on it.
void TstServerReads::bulkSeed()
{
    // The directory and everything in it is deleted when the test returns.
    QTemporaryDir dir;
    const std::string bulk = ServerFixture::newDatabase(dir, "bulk");
    QProcess seed;
    seed.start(ZARIVO_SERVER_PROGRAM, QStringList{"seed-bulk"} + ServerFixture::databaseArgs(bulk)
                                          + QStringList{"--password", "bulk-pass-1", "--products", "1500", "--customers", "70"});
    QVERIFY(seed.waitForFinished(60000));
    QCOMPARE(seed.exitCode(), 0);
    const auto db = zs::openConn(bulk);
    // A query without a value gives -1, which matches none of the expected counts.
    const auto count = [&](const char *sql) { return db->scalarInt(sql).value_or(-1); };
    QCOMPARE(count("SELECT COUNT(*) FROM products"), 1500);
    QCOMPARE(count("SELECT COUNT(*) FROM customers"), 70);
    QCOMPARE(count("SELECT COUNT(*) FROM users WHERE username = 'owner'"), 1);
    // The three tables draw seq from one common series, so no number may appear twice among them.
    // 1500 products, 1500 stock rows and 70 customers need 3070 different numbers.
    QCOMPARE(count("SELECT COUNT(DISTINCT seq) FROM (SELECT seq FROM products UNION ALL SELECT seq FROM stocks "
                   "UNION ALL SELECT seq FROM customers) AS s"),
             1500 * 2 + 70);

    // The same command without --products and --customers must fail. It gets a new database too,
    // so existing data cannot be the reason.
    QProcess bad;
    bad.start(ZARIVO_SERVER_PROGRAM, QStringList{"seed-bulk"} + ServerFixture::databaseArgs(ServerFixture::newDatabase(dir, "x"))
                                         + QStringList{"--password", "bulk-pass-1"});
    QVERIFY(bad.waitForFinished(60000));
    QVERIFY(bad.exitCode() != 0);
}

// No window system is needed, but QProcess relies on the core application object that this macro
// creates.
QTEST_GUILESS_MAIN(TstServerReads)
#include "tst_server_reads.moc"
