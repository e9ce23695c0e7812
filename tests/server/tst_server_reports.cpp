/*
 * Drives a running server over HTTP as an owner would and checks its reports against figures
 * worked out by hand or added up a second way. A typical test makes a store, pushes goods, sales,
 * expenses and returns into it, reads a report back as JSON and compares whole tiyin. One server,
 * its database and one counter of operation ids serve the whole class, so tests keep apart by
 * making their own stores, while store 1 holds demo data. Qt Test runs the slots in the order
 * declared, and the month test needs the store the random test leaves behind. The exports are
 * saved to a temporary folder and read back by outside tools, and the sums tests also query the
 * database directly.
 */
#include "store/DataStore.h"
#include "FakeBotApi.h"
#include "store/SalesSummary.h"
#include "api/SyncOps.h"
#include "cli/Seeder.h"
#include "ServerFixture.h"

#include <QProcess>
#include <QTemporaryDir>

#include <QtTest>

#include <cmath>
#include <map>
#include <random>
#include <set>

// The owner's reports: the period by days, the products, the payments and the statistics.
class TstServerReports : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void handWorkedMonth();
    void periodIsTheSumOfItsDays();
    // Has to stay after periodIsTheSumOfItsDays, because it reads that test's sales through
    // randomStore_. When it is run alone the id is still 0 and the test skips itself.
    void monthsFromSumsAgreeWithTheirDays();
    void runningSumsFollowSalesAndReturns();
    void runningSumsOfAPushCountEachAppliedSaleOnce();
    void emptyAndInvertedPeriods();
    void statsOfTheMonths();
    void halfATiyinRoundsAwayFromZero_data();
    void halfATiyinRoundsAwayFromZero();
    void stockWorthHalfATiyin();
    void authorization_data();
    void authorization();
    void badParameters_data();
    void badParameters();
    void workbooksReadBack_data();
    void workbooksReadBack();
    void pdfsReadBack_data();
    void pdfsReadBack();
    void longPdfRepeatsHeaders();
    void paymentsToTelegram();

private:
    std::string owner() { return server_.token("owner"); }
    Json push(const Json &op);
    int64_t newStore(const std::string &name);
    std::vector<int64_t> products(size_t n);
    Json sale(int64_t store, const std::string &soldAt, const Json &lines, const Json &payments,
              const std::string &discount = "0.00");
    // Each id is used for one operation, since the server answers a repeated client_op_id with
    // "duplicate" and stores nothing new. The "rep-" prefix also keeps these ids apart from the
    // "batch-" ids that one test writes by hand.
    std::string opId() { return "rep-" + std::to_string(++nextOp_); }
    // The shop's today, as the server sees it.
    std::string today();

    // A store with a name in Uzbek Latin and Cyrillic and a few sales today; made once.
    int64_t namedStore();
    // Returns the full path for the outside tools to open, or an empty string when the file could
    // not be opened for writing.
    std::string saveFile(const std::string &name, const std::string &bytes);

    // Shared by the tests from initTestCase to cleanupTestCase, so whatever one test writes stays
    // there for the next. A test that expects exact totals must make its own store; one that reads
    // store 1 can only compare reports with each other.
    ServerFixture server_;
    // Grows for the life of the object and is not reset between tests, which keeps the ids from
    // opId() unique across them.
    int64_t nextOp_ = 0;
    // 0 until namedStore() has made the store with its sales; after that the tests for workbooks
    // and PDFs reuse it in each language.
    int64_t namedStore_ = 0;
    // 0 until periodIsTheSumOfItsDays has made its store. It is set before the sales go in, so a
    // later failure there still leaves the id behind.
    int64_t randomStore_ = 0;
    QTemporaryDir files_;
};

namespace {

// Turns a JSON money value into whole tiyin so that comparisons are exact: 49998.96 times 100 may
// land a hair off 4999896 as a double, and llround brings it back. Anything but a number, such as
// null or text, gives INT64_MIN, so a missing figure can't pass for an expected 0.
int64_t tiyin(const Json &v)
{
    return v.is_number() ? std::llround(v.get<double>() * 100.0) : INT64_MIN;
}

// Quantities carry three decimals, so they are compared in thousandths: 0.333 becomes 333 and 13
// becomes 13000. A value that is not a number gives INT64_MIN, as in tiyin().
int64_t milli(const Json &v)
{
    return v.is_number() ? std::llround(v.get<double>() * 1000.0) : INT64_MIN;
}

// Moves an ISO day by calendar days, backwards for a negative step, with month ends and leap years
// left to QDate: "2024-03-01" and -1 give "2024-02-29". Text that is not a date comes back as an
// empty string.
std::string shiftDay(const std::string &day, int by)
{
    return QDate::fromString(QString::fromStdString(day), Qt::ISODate).addDays(by).toString(Qt::ISODate).toStdString();
}

// Noon in Tashkent (UTC+5), the demo company's zone.
std::string noonOf(const std::string &day)
{
    return day + "T07:00:00.000Z";
}

// Amounts go out as decimal text, so the request carries exactly the written figure. The discount
// is for the whole line, not per unit: 3 × 4000.10 less 0.30 makes 12000.00.
Json line(int64_t product, const std::string &qty, const std::string &price, const std::string &discount = "0.00")
{
    return Json{{"product_id", product}, {"qty", qty}, {"unit_price", price}, {"discount", discount}};
}

// One part of a split payment; the sales in these tests may carry several, each with its own
// method.
Json pay(const char *method, const std::string &amount)
{
    return Json{{"method", method}, {"amount", amount}};
}

// Writes tiyin as decimal text with two digits after the point: 5 gives "0.05" and -50 gives
// "-0.50". The sign is written on its own, because -50 / 100 is 0 in integer division and the
// minus would be lost.
std::string moneyText(int64_t t)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s%lld.%02lld", t < 0 ? "-" : "", static_cast<long long>(std::llabs(t) / 100),
                  static_cast<long long>(std::llabs(t) % 100));
    return buf;
}


// The turned commas, the long dash and the Cyrillic word lie outside ASCII, so a wrong encoding or
// a missing glyph on the way through JSON, a workbook or a PDF shows up as a changed name.
constexpr const char *kStoreName = "Gʻalaba oʻyinchoqlari — Тест";

// Every sheet of a workbook as openpyxl reads it: cell values, number formats, boldness, widths and panes.
Json readWorkbook(const std::string &path)
{
    // Run with "python -c", so sys.argv[1] is the workbook's path. Values are dumped as the cells
    // hold them: a number stays a JSON number and text stays text, which lets the tests tell a
    // real figure from a formatted string. A date cell would make json.dumps fail, so the sheets
    // must hold their dates as text.
    static const char *script = R"PY(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
out = []
for ws in wb.worksheets:
    rows = []
    for row in ws.iter_rows():
        rows.append([{"v": c.value, "f": c.number_format, "b": bool(c.font and c.font.b)} for c in row])
    widths = {k: v.width for k, v in ws.column_dimensions.items()}
    out.append({"name": ws.title, "rows": rows, "widths": widths, "freeze": ws.freeze_panes})
print(json.dumps(out))
)PY";
    QProcess p;
    p.start(ZARIVO_PYTHON, {"-c", script, QString::fromStdString(path)});
    // A failure to finish within a minute or a non-zero exit gives an object with the error
    // output. Callers expect an array of sheets, so is_array() separates the two and the dump
    // shows the Python message.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return Json{{"error", p.readAllStandardError().toStdString()}};
    // With exceptions turned off, broken JSON gives a discarded value instead of a throw, and that
    // fails the callers' checks like any other wrong answer.
    return Json::parse(p.readAllStandardOutput().toStdString(), nullptr, false);
}

// Gives the text of a PDF, or an empty string when the tool fails. The "-layout" option keeps the
// cells of a table row on one text line, which lineOf() and endsWith() rely on, and the final "-"
// sends the text to standard output. Extra options go before the path; the long-report test uses
// them to pick a single page.
std::string pdfText(const std::string &path, const QStringList &extra = {})
{
    QProcess p;
    p.start(ZARIVO_PDFTOTEXT, QStringList{"-layout"} + extra + QStringList{QString::fromStdString(path), "-"});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return p.readAllStandardOutput().toStdString();
}

// The way the files write money: "1.234.567,5" → grouped by dots, decimals after a comma.
std::string pdfMoney(int64_t t)
{
    // The sign is set aside first, so that the grouping below counts digits only and no dot can
    // land right after a minus.
    const bool negative = t < 0;
    t = std::llabs(t);
    std::string whole = std::to_string(t / 100);
    // Dots go in from the right, three digits at a time, so the positions still to come are not
    // shifted by those already placed. For 123456750 tiyin the whole part "1234567" becomes
    // "1234.567" at position 4 and "1.234.567" at position 1; the result is "1.234.567,50".
    for (int i = static_cast<int>(whole.size()) - 3; i > 0; i -= 3)
        whole.insert(static_cast<size_t>(i), ".");
    char frac[8];
    std::snprintf(frac, sizeof frac, ",%02lld", static_cast<long long>(t % 100));
    // Whole amounts drop the decimals altogether: 1000000 tiyin is "10.000", while 1000050 is
    // "10.000,50". Searches in the PDFs and messages must use this same form to match.
    return (negative ? "-" : "") + whole + (t % 100 ? frac : "");
}

// Rearranges an ISO date by position, "2025-02-01" to "01.02.2025". It needs the full ten
// characters; a text shorter than eight makes substr throw.
std::string ddmmyyyy(const std::string &iso)
{
    return iso.substr(8, 2) + "." + iso.substr(5, 2) + "." + iso.substr(0, 4);
}

// The line of a text that starts with the label (after blanks), or "".
std::string lineOf(const std::string &text, const std::string &label)
{
    size_t at = 0;
    while (at < text.size()) {
        // The last line may have no newline; find then gives npos and min cuts it to the end of
        // the text. The step to end + 1 below goes past the size and ends the loop.
        const size_t end = std::min(text.find('\n', at), text.size());
        const std::string line = text.substr(at, end - at);
        // The layout output indents lines, so the label is matched at the first character that is
        // not a blank. A blank line has none and is passed over. The first matching line wins,
        // even if the label begins others further down.
        const size_t first = line.find_first_not_of(' ');
        if (first != std::string::npos && line.compare(first, label.size(), label) == 0)
            return line;
        at = end + 1;
    }
    return {};
}

// Takes the text by value because it strips trailing blanks from its own copy; they would
// otherwise hide the figure that closes a table row.
bool endsWith(std::string s, const std::string &tail)
{
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

// Qt Test calls this once before the other slots. If the server does not start, the check fails
// here and the tests that need it are not run.
void TstServerReports::initTestCase()
{
    std::string error;
    QVERIFY2(server_.start(error), error.c_str());
}

// Stopping the server is itself a check: a result other than 0 fails the run after the last test.
void TstServerReports::cleanupTestCase()
{
    QCOMPARE(server_.stop(), 0);
}

// Sends one operation and returns its own entry from the results, whose "status" says applied,
// duplicate or error. When the request as a whole is not answered with 200, the returned object
// holds just the HTTP status, so a caller that looks for "applied" fails instead of reading a
// result that isn't there.
Json TstServerReports::push(const Json &op)
{
    const auto a = server_.post("/sync/push/", Json{{"ops", Json::array({op})}}, owner());
    if (a.status != 200)
        return Json{{"http", a.status}};
    return a.body["results"][0];
}

// Returns 0 when the server did not answer 201, so that callers can check the id with a plain
// QVERIFY. A new store has no sales, stock or expenses, which is what allows exact totals in the
// tests.
int64_t TstServerReports::newStore(const std::string &name)
{
    const auto a = server_.post("/stores/", Json{{"name", name}}, owner());
    return a.status == 201 ? a.body["id"].get<int64_t>() : 0;
}

// Takes the first n active products of unit DONA in the order the server lists them, so repeated
// calls tend to give the same ids; the tests share products and differ by store. It may return
// fewer than n, and callers check the size before indexing.
std::vector<int64_t> TstServerReports::products(size_t n)
{
    std::vector<int64_t> ids;
    for (const Json &p : server_.all("/products/?page_size=500", owner()))
        if (p["unit"] == "DONA" && p.value("is_active", true) && ids.size() < n)
            ids.push_back(p["id"].get<int64_t>());
    return ids;
}

// Pushes one sale, using a fresh operation id also as the tail of the receipt's local number. It
// returns the operation's "result", which holds the receipt_id, or a null value when the sale was
// refused or the request failed; hence the is_object() checks. soldAt is a UTC moment, and the
// server works out the shop's day from it.
Json TstServerReports::sale(int64_t store, const std::string &soldAt, const Json &lines, const Json &payments,
                            const std::string &discount)
{
    const std::string id = opId();
    const Json payload{{"store_id", store}, {"local_number", "R-" + id}, {"sold_at", soldAt},
                       {"lines", lines},    {"payments", payments},     {"discount", discount}};
    const Json r = push(Json{{"client_op_id", id}, {"type", "sale.create"}, {"payload", payload}});
    return r.value("result", Json());
}

// Reads the closing date of a period report asked for without dates. Taking the day from the test
// machine's clock could be a day off, since the server counts days in the shop's zone. An empty
// string means the report had no date.
std::string TstServerReports::today()
{
    return server_.get("/reports/period/?store=1", owner()).body.value("date_to", "");
}

// Builds a month with four eventful days in a new store and compares the period, product and
// payment reports with figures worked out on paper. Since the store starts empty, nothing but the
// operations below can add to a total, and the days in between must be zero.
void TstServerReports::handWorkedMonth()
{
    const int64_t store = newStore("Hisob do'koni");
    QVERIFY(store);
    const std::string s = std::to_string(store);
    const auto ids = products(3);
    QCOMPARE(ids.size(), size_t(3));
    const int64_t p1 = ids[0], p2 = ids[1], p3 = ids[2];
    const std::string t = today();
    QVERIFY(!t.empty());
    // The distances matter to the product report further down: its 30-day window takes in all
    // three days, while its 7-day window takes in D3 and today but neither D1 nor D2.
    const std::string d1 = shiftDay(t, -20), d2 = shiftDay(t, -10), d3 = shiftDay(t, -3);

    // Goods in today: P1 100 × 6 000 and P2 50 × 2 500.50 from a supplier, 200 000 paid (not from the drawer);
    // P3 7 × 1 000 without a supplier.
    const auto supplier = server_.post("/suppliers/", Json{{"name", "Hisob ta'minotchisi"}}, owner());
    QCOMPARE(supplier.status, 201);
    const int64_t sup = supplier.body["id"].get<int64_t>();
    // The supplier fields are merged into the common payload, so goods without a supplier carry no
    // such fields at all. Only the status is returned, for comparison with "applied".
    const auto kirim = [&](int64_t product, const char *qty, const char *cost, const Json &extra) {
        Json payload{{"store_id", store}, {"product_id", product}, {"qty", qty}, {"unit_cost", cost}};
        payload.update(extra);
        return push(Json{{"client_op_id", opId()}, {"type", "stock.kirim"}, {"payload", payload}})["status"];
    };
    // The goods go in before the sales are pushed, though the sales are dated earlier, because the
    // costs in the table rest on these unit costs. Purchases count goods from a supplier: 100 ×
    // 6000 + 50 × 2500.50 = 725025.00, and P3's 7000.00 stays out.
    QCOMPARE(kirim(p1, "100.0", "6000.00", {{"supplier_id", sup}, {"paid_amount", "200000.00"}}), "applied");
    QCOMPARE(kirim(p2, "50.0", "2500.50", {{"supplier_id", sup}}), "applied");
    QCOMPARE(kirim(p3, "7.0", "1000.00", Json::object()), "applied");

    // D1: two receipts, one line discount of 0.30.
    const Json a = sale(store, noonOf(d1), Json::array({line(p1, "2.0", "10000.00")}),
                        Json::array({pay("NAQD", "20000.00")}));
    // The result of this first sale is kept, because the return at the end needs its receipt_id.
    QVERIFY(a.is_object());
    QVERIFY(sale(store, noonOf(d1), Json::array({line(p2, "3.0", "4000.10", "0.30")}),
                 Json::array({pay("KARTA", "12000.00")}))
                .is_object());
    // D2: 5 × 9 999.99 less a receipt discount of 0.99, paid in cash and by Click; the rent is paid.
    QVERIFY(sale(store, noonOf(d2), Json::array({line(p1, "5.0", "9999.99")}),
                 Json::array({pay("NAQD", "30000.00"), pay("CLICK", "19998.96")}), "0.99")
                .is_object());
    const auto rent = server_.post("/expenses/", Json{{"store_id", store}, {"title", "Ijara"}, {"amount", "150000.50"},
                                                      {"spent_at", noonOf(d2)}},
                                   owner());
    QCOMPARE(rent.status, 201);
    // D3: sold at half past midnight in the shop, still the day before in UTC.
    QVERIFY(sale(store, shiftDay(d3, -1) + "T19:30:00.000Z", Json::array({line(p2, "10.0", "4000.10")}),
                 Json::array({pay("TERMINAL", "40001.00")}))
                .is_object());
    // Another store's expense on D1 is not this store's.
    QCOMPARE(server_.post("/expenses/", Json{{"store_id", 1}, {"title", "Boshqa"}, {"amount", "999.00"},
                                             {"spent_at", noonOf(d1)}},
                          owner())
                 .status,
             201);
    // Today: one of D1's two P1 comes back, refunded in cash.
    const Json receiptA = server_.get("/receipts/" + a["receipt_id"].dump() + "/", owner()).body;
    // The return names a line of the receipt by its id, not a product, so the receipt is read back
    // first to find that id.
    const auto ret = server_.post(
        "/returns/",
        Json{{"receipt", a["receipt_id"]},
             {"lines", Json::array({Json{{"receipt_line_id", receiptA["lines"][0]["id"]}, {"qty", "1.0"}}})}},
        owner());
    QCOMPARE(ret.status, 201);
    if (ret.body["day"] != t || today() != t)
        QSKIP("the shop's day changed while the month was written (run at midnight)");

    // One row of expected figures: a count of receipts, then amounts in tiyin, in the order of the
    // table's initialisers. D1's cost is 2 × 6000 + 3 × 2500.50 = 19501.50, written 1950150. Today
    // has a negative cost, because the returned P1 gives back its 6000.00, and its refund of
    // 10000.00 leaves the drawer as cash out; the supplier's 200000.00 does not.
    struct Day {
        std::string date;
        int64_t receipts, revenue, returns, cost, expenses, purchases, payments, cashIn, cashOut, discount;
        std::map<std::string, int64_t> methods;
    };
    // Money in tiyin, worked out by hand.
    const std::vector<Day> table = {
        {d1, 2, 3200000, 0, 1950150, 0, 0, 0, 2000000, 0, 30, {{"NAQD", 2000000}, {"KARTA", 1200000}}},
        {d2, 1, 4999896, 0, 3000000, 15000050, 0, 0, 3000000, 15000050, 99, {{"NAQD", 3000000}, {"CLICK", 1999896}}},
        {d3, 1, 4000100, 0, 2500500, 0, 0, 0, 0, 0, 0, {{"TERMINAL", 4000100}}},
        {t, 0, 0, 1000000, -600000, 0, 72502500, 20000000, 0, 1000000, 0, {}},
    };

    // Both ends count, so from 29 days ago to today makes 30 rows.
    const auto period = server_.get("/reports/period/?store=" + s + "&from=" + shiftDay(t, -29) + "&to=" + t, owner());
    QCOMPARE(period.status, 200);
    const Json &p = period.body;
    QCOMPARE(p["date_from"], shiftDay(t, -29));
    QCOMPARE(p["date_to"], t);
    QCOMPARE(p["days"].size(), size_t(30));
    // Rows are keyed by date and removed once checked against the table. What is left after the
    // loop are the quiet days, which must be in the report too, with zeros. A date missing from
    // the report would be created here as null by the lookup and is caught by the is_object()
    // check.
    std::map<std::string, Json> rows;
    for (const Json &row : p["days"])
        rows[row["date"].get<std::string>()] = row;
    for (const Day &d : table) {
        const Json &row = rows[d.date];
        QVERIFY2(row.is_object(), d.date.c_str());
        QCOMPARE(row["receipts_count"].get<int64_t>(), d.receipts);
        QCOMPARE(tiyin(row["revenue"]), d.revenue);
        QCOMPARE(tiyin(row["returns_total"]), d.returns);
        // Gross profit is revenue less returns less cost, and net profit takes off expenses as
        // well. For today that is 0 - 1000000 + 600000 = -400000 tiyin. Supplier purchases and
        // payments are reported beside these and do not enter the profit.
        QCOMPARE(tiyin(row["net_revenue"]), d.revenue - d.returns);
        QCOMPARE(tiyin(row["cost"]), d.cost);
        QCOMPARE(tiyin(row["gross_profit"]), d.revenue - d.returns - d.cost);
        QCOMPARE(tiyin(row["expenses"]), d.expenses);
        QCOMPARE(tiyin(row["net_profit"]), d.revenue - d.returns - d.cost - d.expenses);
        QCOMPARE(tiyin(row["supplier_purchases"]), d.purchases);
        QCOMPARE(tiyin(row["supplier_payments"]), d.payments);
        QCOMPARE(tiyin(row["cash_in"]), d.cashIn);
        QCOMPARE(tiyin(row["cash_out"]), d.cashOut);
        rows.erase(d.date);
    }
    for (const auto &[date, row] : rows) {
        QCOMPARE(row["receipts_count"].get<int64_t>(), 0);
        QCOMPARE(tiyin(row["net_profit"]), 0);
    }
    // The period as a whole.
    QCOMPARE(p["result"], "loss");
    QCOMPARE(p["receipts_count"].get<int64_t>(), 4);
    QCOMPARE(tiyin(p["returns_total"]), 1000000);
    // Revenue is 3200000 + 4999896 + 4000100 = 12199996, less 1000000 returned. Cost is 1950150 +
    // 3000000 + 2500500 - 600000 = 6850650, which leaves a gross 4349346; the rent of 15000050
    // turns that into a loss of 10650704.
    QCOMPARE(tiyin(p["net_revenue"]), 11199996);
    QCOMPARE(tiyin(p["cost"]), 6850650);
    QCOMPARE(tiyin(p["gross_profit"]), 4349346);
    QCOMPARE(tiyin(p["expenses"]), 15000050);
    QCOMPARE(tiyin(p["net_profit"]), -10650704);
    QCOMPARE(tiyin(p["cash_in"]), 5000000);
    QCOMPARE(tiyin(p["cash_out"]), 16000050);
    QCOMPARE(tiyin(p["cash_net"]), -11000050);
    QCOMPARE(tiyin(p["supplier_purchases"]), 72502500);
    QCOMPARE(tiyin(p["supplier_payments"]), 20000000);

    // Products over 30 days: returns come off the product they took back.
    const auto prod = server_.get("/reports/products/?store=" + s + "&days=30", owner());
    QCOMPARE(prod.status, 200);
    const Json &pr = prod.body;
    // Reduces a product list to pairs of id and figure and keeps the report's order, so the
    // comparisons below check the ranking as well as the numbers. Money is read in tiyin,
    // quantities in thousandths.
    const auto names = [](const Json &list, const char *key, bool money) {
        std::vector<std::pair<int64_t, int64_t>> out;
        for (const Json &i : list)
            out.emplace_back(i["product"].get<int64_t>(), money ? tiyin(i[key]) : milli(i[key]));
        return out;
    };
    using Pairs = std::vector<std::pair<int64_t, int64_t>>;
    // P2 sold 3 + 10 = 13, and P1 sold 2 + 5 less the one returned, 6.
    QCOMPARE(names(pr["top_by_qty"], "qty", false), (Pairs{{p2, 13000}, {p1, 6000}}));
    // The ranking turns round by profit. P1 brought 20000.00 + 49998.96 - 10000.00 = 59998.96
    // against 6 × 6000 in cost, so 23998.96; the receipt discount of 0.99 is thus charged to the
    // product. P2 brought 52001.00 against 13 × 2500.50, so 19494.50.
    QCOMPARE(names(pr["top_by_profit"], "profit", true), (Pairs{{p1, 2399896}, {p2, 1949450}}));
    QCOMPARE(names(pr["bottom_by_qty"], "qty", false), (Pairs{{p1, 6000}, {p2, 13000}}));
    QCOMPARE(names(pr["never_sold"], "qty", false), (Pairs{{p3, 7000}}));
    QVERIFY(!pr["top_by_qty"][0]["name_snapshot"].get<std::string>().empty());
    // Over 7 days only D3's sale and today's return: P1 sold nothing and is idle with its 94 left.
    const Json week = server_.get("/reports/products/?store=" + s + "&days=7", owner()).body;
    QCOMPARE(names(week["top_by_qty"], "qty", false), (Pairs{{p2, 10000}}));
    // "Never sold" is judged within the window and lists what is still in stock: P1 has 100 - 2 -
    // 5 + 1 = 94 left although it sold earlier in the month.
    QCOMPARE(names(week["never_sold"], "qty", false), (Pairs{{p1, 94000}, {p3, 7000}}));

    // Payments of D2 with its receipt as the till printed it.
    const auto day2 = server_.get("/reports/payments/?store=" + s + "&period=day&date=" + d2, owner());
    QCOMPARE(day2.status, 200);
    const Json &q = day2.body;
    QCOMPARE(q["period"], "day");
    QCOMPARE(q["date_from"], d2);
    QCOMPARE(q["date_to"], d2);
    QCOMPARE(tiyin(q["totals"]["revenue"]), 4999896);
    QCOMPARE(q["totals"]["receipts_count"].get<int64_t>(), 1);
    QCOMPARE(tiyin(q["totals"]["returns_total"]), 0);
    QCOMPARE(tiyin(q["totals"]["expenses"]), 15000050);
    // The net of the payments report is revenue less returns and expenses. The cost of goods is
    // not taken off, unlike in the period report's net profit.
    QCOMPARE(tiyin(q["totals"]["net"]), 4999896 - 15000050);
    QCOMPARE(tiyin(q["totals"]["discount"]), 99);
    QCOMPARE(q["by_method"].size(), size_t(2));
    QCOMPARE(q["by_method"][0]["method"], "NAQD");
    QCOMPARE(tiyin(q["by_method"][0]["total"]), 3000000);
    QCOMPARE(q["by_method"][1]["method"], "CLICK");
    QCOMPARE(tiyin(q["by_method"][1]["total"]), 1999896);
    QCOMPARE(q["rows"].size(), size_t(1));
    QCOMPARE(q["rows"][0]["label"], d2);
    QCOMPARE(tiyin(q["rows"][0]["methods"]["CLICK"]), 1999896);
    QCOMPARE(q["products"].size(), size_t(1));
    QCOMPARE(q["products"][0]["product"].get<int64_t>(), p1);
    QCOMPARE(milli(q["products"][0]["qty"]), 5000);
    QCOMPARE(q["products"][0]["receipts_count"].get<int64_t>(), 1);
    QCOMPARE(tiyin(q["products"][0]["total"]), 4999896);
    QCOMPARE(q["receipts"].size(), size_t(1));
    const Json &r = q["receipts"][0];
    QCOMPARE(tiyin(r["total"]), 4999896);
    QCOMPARE(tiyin(r["discount"]), 99);
    QCOMPARE(r["cashier"], "Azizbek Karimov");
    QCOMPARE(r["customer"], "");
    QCOMPARE(r["at"], noonOf(d2));
    QCOMPARE(r["payments"].size(), size_t(2));
    QCOMPARE(r["lines"].size(), size_t(1));
    QCOMPARE(milli(r["lines"][0]["qty"]), 5000);
    QCOMPARE(tiyin(r["lines"][0]["price"]), 999999);
    // The line as printed; the receipt's discount stands below the lines.
    QCOMPARE(tiyin(r["lines"][0]["total"]), 4999995);
    // Today has only the return: one row, no receipts.
    const Json todays = server_.get("/reports/payments/?store=" + s + "&period=day&date=" + t, owner()).body;
    // The return alone is enough to give the day a row, though there is no receipt and so no
    // payment method to list.
    QCOMPARE(todays["rows"].size(), size_t(1));
    QCOMPARE(tiyin(todays["totals"]["returns_total"]), 1000000);
    QCOMPARE(tiyin(todays["totals"]["net"]), -1000000);
    QCOMPARE(todays["receipts"].size(), size_t(0));
    QCOMPARE(todays["by_method"].size(), size_t(0));

    // A month and a year sum the table's days that fall in them; a year has one row per month, and no receipts.
    for (const std::string period : {"month", "year"}) {
        const auto rep = server_.get("/reports/payments/?store=" + s + "&period=" + period + "&date=" + d2, owner());
        QCOMPARE(rep.status, 200);
        // The first 7 characters of an ISO date are its month and the first 4 its year, so one
        // comparison serves both periods. Which table days fall together depends on the day of the
        // run. If today is 2025-03-05, then D1 and D2 are in February, and the month's revenue is
        // 3200000 + 4999896 = 8199896; the year takes in all four days.
        const size_t prefix = period == "month" ? 7 : 4;
        int64_t receipts = 0, revenue = 0, returns = 0, expenses = 0, discount = 0;
        std::map<std::string, int64_t> methods;
        // The labels expected as rows: the day itself in a month report, the first of the month in
        // a year report. For days in February and March 2025 the year gives "2025-02-01" and
        // "2025-03-01". The set merges days of one month, and the comparison also catches a row
        // for a time when nothing happened.
        std::set<std::string> labels;
        for (const Day &d : table) {
            if (d.date.substr(0, prefix) != d2.substr(0, prefix))
                continue;
            receipts += d.receipts;
            revenue += d.revenue;
            returns += d.returns;
            expenses += d.expenses;
            discount += d.discount;
            for (const auto &[m, v] : d.methods)
                methods[m] += v;
            labels.insert(period == "month" ? d.date : d.date.substr(0, 7) + "-01");
        }
        const Json &totals = rep.body["totals"];
        QCOMPARE(totals["receipts_count"].get<int64_t>(), receipts);
        QCOMPARE(tiyin(totals["revenue"]), revenue);
        QCOMPARE(tiyin(totals["returns_total"]), returns);
        QCOMPARE(tiyin(totals["expenses"]), expenses);
        QCOMPARE(tiyin(totals["net"]), revenue - returns - expenses);
        QCOMPARE(tiyin(totals["discount"]), discount);
        std::map<std::string, int64_t> byMethod;
        for (const Json &m : rep.body["by_method"])
            byMethod[m["method"].get<std::string>()] = tiyin(m["total"]);
        QCOMPARE(byMethod, methods);
        std::set<std::string> got;
        for (const Json &row : rep.body["rows"])
            got.insert(row["label"].get<std::string>());
        QCOMPARE(got, labels);
        QVERIFY(!rep.body.contains("receipts"));
    }
}

// Fills a store with random sales, expenses and returns, then checks that separate reports agree
// on them: a period with the sum of its days, and each day with the daily and payments reports. No
// figure is known beforehand except the count of 60 receipts.
void TstServerReports::periodIsTheSumOfItsDays()
{
    const int64_t store = newStore("Tasodifiy do'kon");
    QVERIFY(store);
    // Hands the store on to monthsFromSumsAgreeWithTheirDays, which reads the same sales month by
    // month.
    randomStore_ = store;
    const std::string s = std::to_string(store);
    const auto ids = products(12);
    QCOMPARE(ids.size(), size_t(12));
    const std::string t = today();
    // The seed is fixed, so the same build draws the same numbers on each run and a failure can be
    // repeated on the same day. Dates still move with today. Adding or removing a pick() changes
    // every draw after it.
    std::mt19937 rng(20261216);
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (const int64_t product : ids) {
        const Json op{{"client_op_id", opId()},
                      {"type", "stock.kirim"},
                      {"payload",
                       {{"store_id", store}, {"product_id", product}, {"qty", "500.0"},
                        {"unit_cost", moneyText(pick(10000, 900000))}}}};
        QCOMPARE(push(op)["status"], "applied");
    }
    const char *methods[] = {"NAQD", "KARTA", "TERMINAL", "CLICK"};
    std::vector<Json> sold;
    for (int i = 0; i < 60; ++i) {
        // Any moment of the last 40 days, the hours around midnight included.
        const std::string day = shiftDay(t, -pick(1, 40));
        char at[40];
        std::snprintf(at, sizeof at, "%sT%02d:%02d:%02d.000Z", day.c_str(), pick(0, 23), pick(0, 59), pick(0, 59));
        Json lines = Json::array();
        int64_t sum = 0;
        // Sums are kept in whole tiyin with whole quantities, so no rounding enters the expected
        // total. About one line in four has a discount of 1 to 99 tiyin, less than the lowest
        // price of 100, so a line can't fall below zero. The same product may be drawn for two
        // lines of one sale.
        for (int n = pick(1, 4); n > 0; --n) {
            const int qty = pick(1, 5);
            const int64_t price = pick(100, 5000000);
            const int64_t off = pick(0, 3) == 0 ? pick(1, 99) : 0;
            lines.push_back(line(ids[static_cast<size_t>(pick(0, 11))], std::to_string(qty) + ".0", moneyText(price),
                                 moneyText(off)));
            sum += qty * price - off;
        }
        // About one sale in five has a receipt discount, capped at the sum of its lines so that
        // the total can't go negative.
        const int64_t discount = pick(0, 4) == 0 ? std::min<int64_t>(sum, pick(1, 500)) : 0;
        const int64_t total = sum - discount;
        // The second payment takes whatever the division left over, so the two always add up to
        // the total: 1000 split by 3 gives 333 and 667. A divisor of 1 leaves nothing over and
        // makes a single payment. Both parts may draw the same method.
        const int64_t first = total / pick(1, 3);
        Json pays = Json::array({pay(methods[pick(0, 3)], moneyText(first))});
        if (total - first > 0)
            pays.push_back(pay(methods[pick(0, 3)], moneyText(total - first)));
        const Json r = sale(store, at, lines, pays, moneyText(discount));
        QVERIFY(r.is_object());
        sold.push_back(r);
    }
    // The hours run from 10 to 18 UTC, 15:15 to 23:15 in the shop, so an expense stays on the day
    // drawn for it. Starting at 10 also keeps the hour at two digits without padding.
    for (int i = 0; i < 12; ++i) {
        const auto e = server_.post("/expenses/",
                                    Json{{"store_id", store}, {"title", "Xarajat"}, {"amount", moneyText(pick(1, 9000000))},
                                         {"spent_at", shiftDay(t, -pick(1, 40)) + "T" + std::to_string(10 + pick(0, 8)) + ":15:00.000Z"}},
                                    owner());
        QCOMPARE(e.status, 201);
    }
    // Takes back one unit from the first line of receipts 0, 7, 14, 21 and 28. They are five
    // different receipts, and each line was sold with at least one unit, so no return asks for
    // more than was sold.
    for (int i = 0; i < 5; ++i) {
        const Json receipt = server_.get("/receipts/" + sold[static_cast<size_t>(i * 7)]["receipt_id"].dump() + "/", owner()).body;
        const auto ret = server_.post(
            "/returns/",
            Json{{"receipt", receipt["id"]},
                 {"lines", Json::array({Json{{"receipt_line_id", receipt["lines"][0]["id"]}, {"qty", "1.0"}}})}},
            owner());
        QCOMPARE(ret.status, 201);
    }

    // The figures that simply add up over days. The net cash and the profit or loss verdict are
    // derived from them, so they are checked separately in the loop.
    const char *keys[] = {"revenue", "returns_total", "net_revenue", "cost", "gross_profit", "expenses", "net_profit",
                          "cash_in", "cash_out", "supplier_purchases", "supplier_payments"};
    // Every period of these is the sum of its days, and every day agrees with the daily report.
    for (int round = 0; round < 6; ++round) {
        // Two random distances back from today; the larger one is the start. Distances 5 and 30
        // give the period from 30 to 5 days ago, 26 days, and equal ones give a single day.
        const int a = pick(0, 42), b = pick(0, 42);
        const std::string from = shiftDay(t, -std::max(a, b)), to = shiftDay(t, -std::min(a, b));
        const auto period = server_.get("/reports/period/?store=" + s + "&from=" + from + "&to=" + to, owner());
        QCOMPARE(period.status, 200);
        std::map<std::string, int64_t> sum;
        int64_t receipts = 0;
        for (const Json &row : period.body["days"]) {
            for (const char *k : keys)
                sum[k] += tiyin(row[k]);
            receipts += row["receipts_count"].get<int64_t>();
        }
        for (const char *k : keys)
            QVERIFY2(sum[k] == tiyin(period.body[k]), (std::string(k) + " over " + from + ".." + to).c_str());
        QCOMPARE(receipts, period.body["receipts_count"].get<int64_t>());
        QCOMPARE(tiyin(period.body["cash_net"]), sum["cash_in"] - sum["cash_out"]);
        // A net profit of exactly zero counts as "profit"; the empty store in a later test relies
        // on the same rule.
        QCOMPARE(period.body["result"], sum["net_profit"] >= 0 ? "profit" : "loss");
    }
    const Json whole =
        server_.get("/reports/period/?store=" + s + "&from=" + shiftDay(t, -42) + "&to=" + t, owner()).body;
    // The sales reach back 40 days at most and forward to today, so this period of 43 days must
    // contain all 60. Fewer would mean that a sale was put on a wrong day.
    QCOMPARE(whole["receipts_count"].get<int64_t>(), 60);
    for (const Json &row : whole["days"]) {
        const std::string date = row["date"].get<std::string>();
        const Json daily = server_.get("/reports/daily/?store=" + s + "&date=" + date, owner()).body;
        for (const char *k : {"returns_total", "net_revenue", "cost", "gross_profit", "expenses", "net_profit"})
            QVERIFY2(tiyin(daily[k]) == tiyin(row[k]), (std::string(k) + " on " + date).c_str());
        QCOMPARE(daily["receipts_count"], row["receipts_count"]);
        QCOMPARE(tiyin(daily["revenue"]), tiyin(row["revenue"]));
        // The payments of the day are the day's revenue, to the tiyin.
        const Json pays = server_.get("/reports/payments/?store=" + s + "&period=day&date=" + date, owner()).body;
        // Holds because the payments of each sale above were made to add up to its total exactly.
        // Returns don't lower this sum; they are reported on their own.
        int64_t byMethod = 0;
        for (const Json &m : pays["by_method"])
            byMethod += tiyin(m["total"]);
        QCOMPARE(byMethod, tiyin(row["revenue"]));
        QCOMPARE(tiyin(pays["totals"]["revenue"]), tiyin(row["revenue"]));
    }
}

// A whole month's payments are read from the running sums, its days from their lines: both say the same.
void TstServerReports::monthsFromSumsAgreeWithTheirDays()
{
    if (!randomStore_)
        QSKIP("needs the random sales of periodIsTheSumOfItsDays");
    const std::string s = std::to_string(randomStore_);
    const std::string t = today();
    struct Sold {
        int64_t qty = 0, total = 0, receipts = 0;
        bool operator==(const Sold &o) const { return qty == o.qty && total == o.total && receipts == o.receipts; }
    };
    // The 43 days back from today touch two or three calendar months, and the set keeps each once.
    // They cover the random sales in full, so the year check at the end misses none.
    std::set<std::string> months;
    for (int back = 0; back <= 42; ++back)
        months.insert(shiftDay(t, -back).substr(0, 7));
    int64_t yearRevenue = 0;
    for (const std::string &month : months) {
        const Json whole = server_.get("/reports/payments/?store=" + s + "&period=month&date=" + month + "-01", owner()).body;
        // The same products gathered twice, once from the month's report and once by adding its
        // days. Receipt counts may be added because a receipt belongs to one day only and can't be
        // counted under two.
        std::map<int64_t, Sold> fromMonth, fromDays;
        for (const Json &p : whole["products"])
            fromMonth[p["product"].get<int64_t>()] = {milli(p["qty"]), tiyin(p["total"]), p["receipts_count"].get<int64_t>()};
        std::map<std::string, int64_t> methods, dayMethods;
        for (const Json &m : whole["by_method"])
            methods[m["method"].get<std::string>()] = tiyin(m["total"]);
        int64_t discount = 0, revenue = 0, receipts = 0;
        // ISO dates sort as text, so the plain comparison with today stops the current month at
        // today; for earlier months the change of prefix ends the loop.
        for (std::string day = month + "-01"; day.substr(0, 7) == month && day <= t; day = shiftDay(day, 1)) {
            const Json one = server_.get("/reports/payments/?store=" + s + "&period=day&date=" + day, owner()).body;
            for (const Json &p : one["products"]) {
                Sold &sum = fromDays[p["product"].get<int64_t>()];
                sum.qty += milli(p["qty"]);
                sum.total += tiyin(p["total"]);
                sum.receipts += p["receipts_count"].get<int64_t>();
            }
            for (const Json &m : one["by_method"])
                dayMethods[m["method"].get<std::string>()] += tiyin(m["total"]);
            discount += tiyin(one["totals"]["discount"]);
            revenue += tiyin(one["totals"]["revenue"]);
            receipts += one["totals"]["receipts_count"].get<int64_t>();
        }
        QVERIFY2(fromMonth == fromDays, month.c_str());
        QVERIFY2(methods == dayMethods, month.c_str());
        QCOMPARE(tiyin(whole["totals"]["discount"]), discount);
        QCOMPARE(tiyin(whole["totals"]["revenue"]), revenue);
        QCOMPARE(whole["totals"]["receipts_count"].get<int64_t>(), receipts);
        // Around New Year the months lie in two years, and the year report asked for below covers
        // today's year alone, so December's revenue must stay out of a January sum.
        if (month.substr(0, 4) == t.substr(0, 4))
            yearRevenue += revenue;
    }
    // The year is its months.
    const Json year = server_.get("/reports/payments/?store=" + s + "&period=year&date=" + t, owner()).body;
    QCOMPARE(tiyin(year["totals"]["revenue"]), yearRevenue);
}

// The running sums kept with each receipt and return hold what the rows say, and summing everything again
// (as an upgraded data file does) gives the same sums.
void TstServerReports::runningSumsFollowSalesAndReturns()
{
    // Works on a database file of its own, without the shared server, because it compares whole
    // tables and later rebuilds them.
    QTemporaryDir dir;
    zs::DataStore db(ServerFixture::newDatabase(dir, "sums"));
    // Returns come back up to three days after their sale, so some fall into the next month.
    zs::Seeder(db).seedBulk("sums-pass-1", 60, 5, 4000, 100);
    // And sales as a till pushes them, whose sums are kept from what the sale holds, not read back: discounts
    // on lines and on the receipt, a product on two lines, split payments, a discount beyond its line.
    db.write([](zs::Conn &c) {
        // The operation is applied directly, without a request or a token, so the caller's
        // identity is filled in by hand from the first company and its owner. The lookups are
        // dereferenced unchecked and need the seeding above to have made these rows.
        zs::Caller owner;
        owner.companyId = *c.scalarInt("SELECT MIN(id) FROM companies");
        owner.userId = *c.scalarInt("SELECT MIN(id) FROM users WHERE company_id = ? AND role = 'OWNER'", owner.companyId);
        owner.role = "OWNER";
        owner.companyType = "STORE_NETWORK";
        const int64_t store = *c.scalarInt("SELECT MIN(id) FROM stores WHERE company_id = ?", owner.companyId);
        const int64_t a = *c.scalarInt("SELECT MIN(id) FROM products WHERE company_id = ?", owner.companyId);
        // Takes the next id to be the company's second product, so the seeded products must have
        // consecutive ids here.
        const int64_t b = a + 1;
        const auto saleLine = [](int64_t product, const char *qty, const char *price, const char *discount) {
            return zs::Json{{"product_id", product}, {"qty", qty}, {"unit_price", price}, {"discount", discount}};
        };
        const auto payment = [](const char *method, const char *amount) {
            return zs::Json{{"method", method}, {"amount", amount}};
        };
        // Chosen for awkward sums: 1.5 × 3333.33 is 4999.995, half a tiyin, and in the second sale
        // one product on two lines must raise its receipt count by one, not two. Lists of a single
        // entry are written with Json::array, because braces around one JSON value may copy that
        // value instead of wrapping it, depending on the compiler.
        const std::vector<zs::Json> sales = {
            {{"lines", {saleLine(a, "1.5", "3333.33", "100.00"), saleLine(b, "2", "1250.50", "0")}},
             {"discount", "333.33"}, {"payments", {payment("NAQD", "3000.00"), payment("KARTA", "4167.66")}}},
            {{"lines", {saleLine(a, "1", "999.99", "0"), saleLine(b, "0.333", "7000", "10"), saleLine(a, "2", "999.99", "0.01")}},
             {"discount", "0"}, {"payments", zs::Json::array({payment("CLICK", "5317.96")})}},
            {{"lines", zs::Json::array({saleLine(b, "1", "500", "800")})}, {"discount", "0"},
             {"payments", zs::Json::array({payment("NAQD", "0")})}},
        };
        int n = 0;
        for (zs::Json sale : sales) {
            sale["store_id"] = store;
            sale["local_number"] = "SUMS-" + std::to_string(++n);
            // Puts the three sales on 1, 2 and 3 May 2024. The "0" is fixed in the text, so a
            // tenth sale would need proper padding.
            sale["sold_at"] = "2024-05-0" + std::to_string(n) + "T10:00:00.000Z";
            zs::applyOperation(c, owner, "sale.create", sale);
        }
    });
    using Rows = std::map<std::string, std::vector<int64_t>>;
    // Reads a query into a map: the first column is the key and the others are integers, with NULL
    // read as 0. The keys must be unique within a query, since a repeated one would overwrite the
    // earlier row. Two queries compare equal only if both their keys and all their numbers match,
    // whatever order the rows came in.
    const auto rows = [&db](const std::string &sql) {
        return db.read([&](zs::Conn &c) {
            Rows out;
            auto &st = c.query(sql);
            const int n = st.getColumnCount();
            while (st.executeStep()) {
                std::vector<int64_t> v;
                for (int i = 1; i < n; ++i)
                    v.push_back(st.getColumn(i).isNull() ? 0 : st.getColumn(i).getInt64());
                out[st.getColumn(0).getString()] = v;
            }
            st.reset();
            return out;
        });
    };
    const std::string days = "SELECT company_id || '/' || store_id || '/' || day, receipts, revenue, sold_cost, discount, "
                             "line_discount FROM sales_days";
    const std::string products = "SELECT company_id || '/' || store_id || '/' || month || '/' || product_id, qty, "
                                 "receipts, returned_qty, returned_revenue, returned_cost FROM sales_month_products";
    const std::string methods = "SELECT company_id || '/' || store_id || '/' || day || '/' || method, amount "
                                "FROM sales_day_methods";
    const std::string hours = "SELECT company_id || '/' || store_id || '/' || day || '/' || utc_hour, receipts, revenue "
                              "FROM sales_hours";

    // The line discounts are first summed per receipt and then joined. Joining the lines directly
    // would repeat a receipt's total once for each of its lines. Amounts are rounded to tiyin per
    // receipt before adding, so the sums are whole numbers, and a receipt without a store counts
    // under store 0 on both sides.
    const Rows daySums = rows(days);
    QCOMPARE(daySums, rows("SELECT r.company_id || '/' || COALESCE(r.store_id, 0) || '/' || r.day, COUNT(*), "
                           "SUM(CAST(ROUND(r.total * 100) AS BIGINT)), SUM(CAST(ROUND(r.total_cost * 100) AS BIGINT)), "
                           "SUM(CAST(ROUND(r.discount * 100) AS BIGINT)), COALESCE(SUM(ld.d), 0) FROM receipts r "
                           "LEFT JOIN (SELECT receipt_id, SUM(CAST(ROUND(discount * 100) AS BIGINT)) AS d "
                           "FROM receipt_lines GROUP BY receipt_id) ld ON ld.receipt_id = r.id "
                           "GROUP BY r.company_id, COALESCE(r.store_id, 0), r.day"));
    // Makes sure the comparison covers a good number of days; two empty tables would be equal too.
    QVERIFY(daySums.size() >= 100);
    QCOMPARE(rows(methods), rows("SELECT r.company_id || '/' || COALESCE(r.store_id, 0) || '/' || r.day || '/' || "
                                 "p.method, SUM(CAST(ROUND(p.amount * 100) AS BIGINT)) FROM receipts r JOIN "
                                 "receipt_payments p ON p.receipt_id = r.id GROUP BY r.company_id, "
                                 "COALESCE(r.store_id, 0), r.day, p.method"));
    // What sold and what came back, each in the month it happened.
    Rows expected = rows("SELECT r.company_id || '/' || COALESCE(r.store_id, 0) || '/' || SUBSTR(r.day, 1, 7) || '/' "
                         "|| l.product_id, SUM(CAST(ROUND(l.qty * 1000) AS BIGINT)), COUNT(DISTINCT r.id), 0, 0, 0 "
                         "FROM receipts r JOIN receipt_lines l ON l.receipt_id = r.id GROUP BY r.company_id, "
                         "COALESCE(r.store_id, 0), SUBSTR(r.day, 1, 7), l.product_id");
    // Grouped by the day of the return, not of its sale: goods sold on 31 January and brought back
    // on 2 February count as returned in February.
    const Rows returned = rows("SELECT x.company_id || '/' || COALESCE(x.store_id, 0) || '/' || SUBSTR(x.day, 1, 7) || "
                               "'/' || l.product_id, SUM(CAST(ROUND(l.qty * 1000) AS BIGINT)), "
                               "SUM(CAST(ROUND(l.amount * 100) AS BIGINT)), SUM(CAST(ROUND((l.qty * l.unit_cost) * 100) "
                               "AS BIGINT)) FROM returns x JOIN return_lines l ON l.return_id = x.id GROUP BY "
                               "x.company_id, COALESCE(x.store_id, 0), SUBSTR(x.day, 1, 7), l.product_id");
    QVERIFY(returned.size() >= 5);
    for (const auto &[key, r] : returned) {
        // The key may be new, when a product came back in a month in which it was not sold; its
        // quantity and receipts are then the zeros that resize adds. Positions 2 to 4 are the
        // returned quantity, revenue and cost, in the column order of the products query.
        auto &row = expected[key];
        row.resize(5, 0);
        row[2] = r[0];
        row[3] = r[1];
        row[4] = r[2];
    }
    const Rows productSums = rows(products);
    // With equal sizes, finding each expected key in the table also proves that the table has no
    // others.
    QCOMPARE(productSums.size(), expected.size());
    for (const auto &[key, row] : expected) {
        const auto it = productSums.find(key);
        QVERIFY2(it != productSums.end(), key.c_str());
        QVERIFY2(it->second == row, key.c_str());
    }
    const Rows hourSums = rows(hours);
    int64_t hourReceipts = 0;
    for (const auto &[key, r] : hourSums)
        hourReceipts += r[0];
    // The 4000 seeded receipts and the three sales applied above, each counted in exactly one
    // hour.
    QCOMPARE(hourReceipts, 4003);

    // Writes the sums anew from the stored rows. Reading the tables again must give the maps read
    // before, so the sums kept along with the sales and the rebuilt ones can't drift apart
    // unnoticed.
    db.write([](zs::Conn &c) { zs::SalesSummary::rebuild(c); });
    QCOMPARE(rows(days), daySums);
    QCOMPARE(rows(products), productSums);
    QCOMPARE(rows(hours), hourSums);
}

// A push gathers its sales' running sums and writes them once at its end: a refused operation and a
// repeated one add nothing, and a second push adds to what the first wrote.
void TstServerReports::runningSumsOfAPushCountEachAppliedSaleOnce()
{
    const int64_t store = newStore("Paket do'koni");
    QVERIFY(store);
    const auto ids = products(2);
    QCOMPARE(ids.size(), size_t(2));
    const int64_t a = ids[0], b = ids[1];
    const auto op = [store](const std::string &id, const std::string &soldAt, const std::vector<Json> &lines,
                            const std::vector<Json> &payments) {
        return Json{{"client_op_id", id},
                    {"type", "sale.create"},
                    {"payload",
                     {{"store_id", store}, {"local_number", id}, {"sold_at", soldAt}, {"lines", lines},
                      {"payments", payments}, {"discount", "0.00"}}}};
    };
    const Json first = op("batch-1", "2024-07-10T05:00:00.000Z", {line(a, "2", "1000"), line(b, "1", "500")},
                          {pay("NAQD", "2500")});
    // Text in place of the list of lines makes this operation fail on its own, while the others in
    // the same push still go through. Its 1000.00 in cash must not appear in any sum.
    Json refused = op("batch-2", "2024-07-10T05:10:00.000Z", {line(a, "1", "1000")}, {pay("NAQD", "1000")});
    refused["payload"]["lines"] = "not lines";
    // The second "batch-1" has other contents than the first, nine of product b for 4500, yet it
    // is a duplicate because the id decides. Had it been counted, b would come to 14 instead of 5.
    // "batch-3" has product a on two lines, which makes one receipt for that product.
    const Json batch{{"ops",
                      {first, refused,
                       op("batch-3", "2024-07-10T05:20:00.000Z", {line(a, "1", "1000"), line(a, "1", "1000")},
                          {pay("KARTA", "1000"), pay("NAQD", "1000")}),
                       op("batch-1", "2024-07-10T05:30:00.000Z", {line(b, "9", "500")}, {pay("NAQD", "4500")}),
                       op("batch-4", "2024-07-11T06:00:00.000Z", {line(b, "4", "500")}, {pay("CLICK", "2000")})}}};
    const auto pushed = server_.post("/sync/push/", batch, owner());
    QCOMPARE(pushed.status, 200);
    const std::vector<std::string> statuses = {"applied", "error", "applied", "duplicate", "applied"};
    for (size_t i = 0; i < statuses.size(); ++i)
        QVERIFY2(pushed.body["results"][i]["status"] == statuses[i], pushed.body["results"][i].dump().c_str());
    // The first sale is sent again in a new push and must still be known as a duplicate, while
    // "batch-5" has to be added to sums that are already stored.
    const auto again = server_.post("/sync/push/", Json{{"ops", {first, op("batch-5", "2024-07-10T05:40:00.000Z",
                                                                       {line(a, "1", "1000")}, {pay("NAQD", "1000")})}}},
                                    owner());
    QCOMPARE(again.status, 200);
    QCOMPARE(again.body["results"][0]["status"], "duplicate");
    QCOMPARE(again.body["results"][1]["status"], "applied");

    const auto db = server_.openDb();
    // Binds the store as the one parameter of each query, so the sums of other stores in the
    // shared database stay out of the maps.
    const auto rows = [&db, store](const std::string &sql) {
        std::map<std::string, std::vector<int64_t>> out;
        auto &st = db->query(sql, store);
        while (st.executeStep()) {
            std::vector<int64_t> v;
            for (int i = 1; i < st.getColumnCount(); ++i)
                v.push_back(st.getColumn(i).getInt64());
            out[st.getColumn(0).getString()] = v;
        }
        st.reset();
        return out;
    };
    using Rows = std::map<std::string, std::vector<int64_t>>;
    // On 10 July "batch-1" with 2500, "batch-3" with 2000 and "batch-5" with 1000 make 3 receipts
    // and 5500.00, or 550000 tiyin. Cash is 2500 + 1000 + 1000 = 4500.00, with another 1000.00 by
    // card. Product a sold 2 + 1 + 1 + 1 = 5 in 3 receipts, and b sold 1 + 4 = 5 in 2.
    QCOMPARE(rows("SELECT day, receipts, revenue FROM sales_days WHERE store_id = ?"),
             (Rows{{"2024-07-10", {3, 550000}}, {"2024-07-11", {1, 200000}}}));
    QCOMPARE(rows("SELECT day || ' ' || method, amount FROM sales_day_methods WHERE store_id = ?"),
             (Rows{{"2024-07-10 KARTA", {100000}}, {"2024-07-10 NAQD", {450000}}, {"2024-07-11 CLICK", {200000}}}));
    QCOMPARE(rows("SELECT utc_hour, receipts, revenue FROM sales_hours WHERE store_id = ?"),
             (Rows{{"2024-07-10T05", {3, 550000}}, {"2024-07-11T06", {1, 200000}}}));
    QCOMPARE(rows("SELECT month || ' ' || CASE product_id WHEN " + std::to_string(a) + " THEN 'a' ELSE 'b' END, "
                  "qty, receipts, revenue FROM sales_month_products WHERE store_id = ?"),
             (Rows{{"2024-07 a", {5000, 3, 500000}}, {"2024-07 b", {5000, 2, 250000}}}));
}

void TstServerReports::emptyAndInvertedPeriods()
{
    const int64_t store = newStore("Bo'sh do'kon");
    QVERIFY(store);
    const std::string s = std::to_string(store);
    const auto empty = server_.get("/reports/period/?store=" + s + "&from=2025-02-01&to=2025-02-28", owner());
    QCOMPARE(empty.status, 200);
    // Nothing earned and nothing lost counts as "profit", and the 28 days are listed even though
    // they are empty.
    QCOMPARE(empty.body["result"], "profit");
    QCOMPARE(empty.body["days"].size(), size_t(28));
    QCOMPARE(tiyin(empty.body["net_profit"]), 0);
    // An inverted period is the same days.
    const auto inverted = server_.get("/reports/period/?store=" + s + "&from=2025-02-28&to=2025-02-01", owner());
    QCOMPARE(inverted.status, 200);
    QCOMPARE(inverted.body["date_from"], "2025-02-01");
    QCOMPARE(inverted.body["date_to"], "2025-02-28");
    // Without dates: the last 30 days to today.
    const auto last30 = server_.get("/reports/period/?store=" + s, owner());
    QCOMPARE(last30.body["days"].size(), size_t(30));
    QCOMPARE(last30.body["date_to"], today());
    // A leap February has 29 rows in a month report only when something happened; the span is still the month.
    const Json feb = server_.get("/reports/payments/?store=" + s + "&period=month&date=2024-02-10", owner()).body;
    QCOMPARE(feb["date_from"], "2024-02-01");
    QCOMPARE(feb["date_to"], "2024-02-29");
    QCOMPARE(feb["rows"].size(), size_t(0));
    const Json year = server_.get("/reports/payments/?store=" + s + "&period=year&date=2024-02-10", owner()).body;
    QCOMPARE(year["date_from"], "2024-01-01");
    QCOMPARE(year["date_to"], "2024-12-31");
    const Json prod = server_.get("/reports/products/?store=" + s, owner()).body;
    QCOMPARE(prod["top_by_qty"].size(), size_t(0));
    // A store without stock has nothing idle: products the company sells elsewhere do not turn up
    // here as never sold.
    QCOMPARE(prod["never_sold"].size(), size_t(0));
}

// Both back ends round a single-argument ROUND half away from zero, as SQLite does (PostgreSQL's own
// round(double precision) would round half to even).
void TstServerReports::halfATiyinRoundsAwayFromZero_data()
{
    // Rounding half to even would give 12, -12, 0 and 2 for the rows of 12.5, -12.5, 0.5 and 2.5
    // tiyin, so these tell the two rules apart; 37.5 goes to 38 either way. The last two rows
    // check that ordinary values are left as they should be.
    QTest::addColumn<double>("money");
    QTest::addColumn<qint64>("tiyin");
    QTest::newRow("12.5 tiyin") << 0.125 << qint64(13);
    QTest::newRow("37.5 tiyin") << 0.375 << qint64(38);
    QTest::newRow("-12.5 tiyin") << -0.125 << qint64(-13);
    QTest::newRow("0.5 tiyin") << 0.005 << qint64(1);
    QTest::newRow("2.5 tiyin") << 0.025 << qint64(3);
    QTest::newRow("below half") << 0.12499 << qint64(12);
    QTest::newRow("whole") << 1234.56 << qint64(123456);
}

void TstServerReports::halfATiyinRoundsAwayFromZero()
{
    QFETCH(double, money);
    // Within this function the name stands for the expected value and hides the helper function
    // tiyin().
    QFETCH(qint64, tiyin);
    const auto db = server_.openDb();
    QCOMPARE(db->scalarInt("SELECT CAST(ROUND((?) * 100) AS BIGINT)", money), std::optional<int64_t>(tiyin));
    // Nested, inside other calls, and with a "ROUND(" in a text left alone.
    QCOMPARE(db->scalarInt("SELECT ABS(CAST(ROUND(ROUND(?) + (?) * 100) AS BIGINT)) + LENGTH('ROUND(x)')", 0.0, money),
             std::optional<int64_t>(std::abs(tiyin) + 8));
}

// The stock report's worth of half a kilo at 25 tiyin a kilo is 12.5 tiyin: 13 on both back ends.
void TstServerReports::stockWorthHalfATiyin()
{
    const int64_t store = newStore("Yarim tiyin");
    const auto product = server_.post("/products/", Json{{"name", "Yarim tiyin"}, {"unit", "KG"}, {"sell_price", "0.25"},
                                                        {"barcode", "HALF-TIYIN-1"}},
                                      owner());
    QCOMPARE(product.status, 201);
    // Both 0.5 and 0.25 are exact in binary, so their product is exactly 0.125 and the half is a
    // true one, not the product of a rounding error.
    const auto in = server_.post("/stock/kirim/", Json{{"store_id", store}, {"product_id", product.body["id"]}, {"qty", 0.5},
                                                       {"unit_cost", "0.25"}, {"note", ""}},
                                 owner());
    QCOMPARE(in.status, 201);
    const auto a = server_.get("/reports/stats/?store=" + std::to_string(store) + "&months=1", owner());
    QCOMPARE(a.status, 200);
    const Json &inv = a.body["inventory"];
    QCOMPARE(tiyin(inv["cost"]), int64_t(13));
    QCOMPARE(tiyin(inv["sell"]), int64_t(13));
}

// Checks the statistics of the demo store, whose figures are not known in advance, by adding up
// their parts in several ways and comparing them with the period report over the same dates.
void TstServerReports::statsOfTheMonths()
{
    const auto a = server_.get("/reports/stats/?store=1&months=6", owner());
    QCOMPARE(a.status, 200);
    const Json &st = a.body;
    QCOMPARE(st["months"].size(), size_t(6));
    const std::string t = today();
    QCOMPARE(st["date_to"], t);
    // The six months run from oldest to newest, so index 5 is the current one; the monthly
    // turnover figure below must equal its revenue.
    QCOMPARE(st["months"][5]["label"], t.substr(0, 7));
    // The months add up to the period report of the same days.
    const Json period =
        server_.get("/reports/period/?store=1&from=" + st["date_from"].get<std::string>() + "&to=" + t, owner()).body;
    int64_t revenue = 0, profit = 0, receipts = 0, purchases = 0;
    for (const Json &m : st["months"]) {
        revenue += tiyin(m["revenue"]);
        profit += tiyin(m["profit"]);
        receipts += m["receipts"].get<int64_t>();
        purchases += tiyin(m["purchases"]);
        QCOMPARE(tiyin(m["profit"]), tiyin(m["revenue"]) - tiyin(m["cost"]));
    }
    // A month's "revenue" is the net figure, after returns, and its "profit" is the gross profit
    // before expenses; the period report has both under other names.
    QCOMPARE(revenue, tiyin(period["net_revenue"]));
    QCOMPARE(profit, tiyin(period["gross_profit"]));
    QCOMPARE(receipts, period["receipts_count"].get<int64_t>());
    QCOMPARE(purchases, tiyin(period["supplier_purchases"]));
    QCOMPARE(tiyin(st["kpi"]["revenue"]), revenue);
    QCOMPARE(tiyin(st["kpi"]["profit"]), profit);
    QCOMPARE(st["kpi"]["receipts"].get<int64_t>(), receipts);
    QCOMPARE(tiyin(st["kpi"]["turnover_month"]), tiyin(st["months"][5]["revenue"]));
    QVERIFY(receipts > 0);
    // Hours, weekdays and methods spread the same receipts.
    int64_t byHour = 0, byWeekday = 0, hourRevenue = 0;
    QCOMPARE(st["by_hour"].size(), size_t(24));
    QCOMPARE(st["by_weekday"].size(), size_t(7));
    for (const Json &h : st["by_hour"]) {
        byHour += h["receipts"].get<int64_t>();
        hourRevenue += tiyin(h["revenue"]);
    }
    for (const Json &w : st["by_weekday"])
        byWeekday += w["receipts"].get<int64_t>();
    QCOMPARE(byHour, receipts);
    QCOMPARE(byWeekday, receipts);
    int64_t methods = 0;
    for (const Json &m : st["payments"])
        methods += tiyin(m["total"]);
    // The hours carry the revenue before returns, the same amount the customers paid, so they are
    // compared with the payments and not with the months' net revenue.
    QCOMPARE(methods, hourRevenue);
    // Division in whole tiyin, rounded to the nearest by adding half the divisor first: 1001 over
    // 2 receipts is (1001 + 1) / 2 = 501. The check above that there are receipts keeps the
    // divisor from being zero.
    QCOMPARE(tiyin(st["kpi"]["avg_receipt"]), (hourRevenue + receipts / 2) / receipts);
    // The stock's worth follows the dashboard's rule: what is on hand, at cost and at price.
    int64_t cost = 0, sell = 0, items = 0;
    // Prices of active products in tiyin, by product id. A stock row whose product is missing here
    // is skipped below, as is one with nothing on hand.
    std::map<int64_t, int64_t> price;
    for (const Json &p : server_.all("/products/?page_size=500", owner()))
        if (p.value("is_active", true))
            price[p["id"].get<int64_t>()] = tiyin(p["sell_price"]);
    for (const Json &row : server_.all("/stocks/?store=1&page_size=500", owner())) {
        const double qty = row["qty"].get<double>();
        if (qty <= 0 || !price.count(row["product"].get<int64_t>()))
            continue;
        ++items;
        cost += std::llround(qty * row["avg_cost"].get<double>() * 100.0);
        // The price is already in tiyin, so there is no factor of 100 as in the line for the cost.
        // Each row is rounded before it is added, and the report's total has to match that to the
        // tiyin.
        sell += std::llround(qty * static_cast<double>(price[row["product"].get<int64_t>()]));
    }
    QCOMPARE(st["inventory"]["items"].get<int64_t>(), items);
    // The list shows average costs to the tiyin, the report uses them whole: at most half a tiyin a row apart.
    QVERIFY(std::llabs(tiyin(st["inventory"]["cost"]) - cost) <= items);
    QCOMPARE(tiyin(st["inventory"]["sell"]), sell);
    QCOMPARE(tiyin(st["inventory"]["expected_profit"]), sell - tiyin(st["inventory"]["cost"]));
    QVERIFY(!st["top_products"].empty());
    QVERIFY(st["product_trend"].size() <= 5);
    for (const Json &trend : st["product_trend"])
        QCOMPARE(trend["values"].size(), size_t(6));
}

void TstServerReports::authorization_data()
{
    QTest::addColumn<QString>("path");
    // Each path already has a query, so the test can append further parameters with "&". The path
    // also serves as the name of its row in the test output.
    for (const char *path : {"/reports/period/?store=1", "/reports/products/?store=1", "/reports/payments/?store=1",
                             "/reports/stats/?store=1"})
        QTest::newRow(path) << path;
}

void TstServerReports::authorization()
{
    QFETCH(QString, path);
    const std::string p = path.toStdString();
    QCOMPARE(server_.get(p, owner()).status, 200);
    QCOMPARE(server_.get(p, server_.token("manager")).status, 200);
    // These roles are refused with 403 even for their own company's store.
    for (const char *user : {"kassir", "omborchi", "agent"})
        QVERIFY2(server_.get(p, server_.token(user)).status == 403, user);
    // Another company's store, and a store that does not exist, are not found.
    QCOMPARE(server_.get(p, server_.token("producer")).status, 404);
    // Cuts the path at the question mark and puts in a store id that does not exist. The answer is
    // the same 404 as for another company's store, so a caller can't learn from it which ids are
    // taken.
    QCOMPARE(server_.get(p.substr(0, p.find('?')) + "?store=99999", owner()).status, 404);
    // The files follow the same rule.
    QCOMPARE(server_.get(p + "&export=pdf", server_.token("kassir")).status, 403);
    QCOMPARE(server_.get(p + "&export=xlsx", server_.token("producer")).status, 404);
    QCOMPARE(server_.post("/reports/payments/send/?store=1", nullptr, server_.token("kassir")).status, 403);
    QCOMPARE(server_.post("/reports/payments/send/?store=1", nullptr, server_.token("producer")).status, 404);
}

void TstServerReports::badParameters_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("field");
    // February 30 is refused, not moved on to March. The second row has two valid dates and fails
    // on the length of the span, which is reported under "from" as well.
    QTest::newRow("date") << "/reports/period/?store=1&from=2025-02-30" << "from";
    QTest::newRow("too long") << "/reports/period/?store=1&from=2000-01-01&to=2025-01-01" << "from";
    QTest::newRow("store") << "/reports/period/?store=abc" << "store";
    QTest::newRow("days 0") << "/reports/products/?store=1&days=0" << "days";
    QTest::newRow("days 367") << "/reports/products/?store=1&days=367" << "days";
    QTest::newRow("period") << "/reports/payments/?store=1&period=week" << "period";
    // The day must be in ISO form; the order used in the printed reports is not accepted as input.
    QTest::newRow("anchor") << "/reports/payments/?store=1&date=15.12.2026" << "date";
    QTest::newRow("months") << "/reports/stats/?store=1&months=0" << "months";
    QTest::newRow("export") << "/reports/period/?store=1&export=csv" << "export";
    QTest::newRow("lang") << "/reports/payments/?store=1&lang=de" << "lang";
}

void TstServerReports::badParameters()
{
    QFETCH(QString, path);
    QFETCH(QString, field);
    const auto a = server_.get(path.toStdString(), owner());
    QCOMPARE(a.status, 400);
    // The error body is keyed by the name of the offending parameter, so a 400 given for some
    // other reason does not pass.
    QVERIFY2(a.body.contains(field.toStdString()), a.raw.c_str());
}

int64_t TstServerReports::namedStore()
{
    if (namedStore_)
        return namedStore_;
    const int64_t store = newStore(kStoreName);
    const auto ids = products(2);
    if (!store || ids.size() < 2)
        return 0;
    // Two minutes back, so that the sale does not lie in the future for the server. The amounts
    // match their payments: 3 × 12500.50 + 7999.00 = 45500.50 = 30000.00 + 15500.50.
    const std::string now = QDateTime::currentDateTimeUtc().addSecs(-120).toString(Qt::ISODateWithMs).toStdString();
    sale(store, now, Json::array({line(ids[0], "3.0", "12500.50"), line(ids[1], "1.0", "7999.00")}),
         Json::array({pay("NAQD", "30000.00"), pay("KARTA", "15500.50")}));
    sale(store, now, Json::array({line(ids[1], "2.0", "7999.00")}), Json::array({pay("CLICK", "15998.00")}));
    server_.post("/expenses/", Json{{"store_id", store}, {"title", "Tozalash"}, {"amount", "2500.25"}}, owner());
    // Remembered only once the store has its sales, so a failed attempt returns 0 and is tried
    // again by the next caller.
    namedStore_ = store;
    return store;
}

std::string TstServerReports::saveFile(const std::string &name, const std::string &bytes)
{
    const std::string path = files_.filePath(QString::fromStdString(name)).toStdString();
    // The file is closed when this object goes out of scope on return, so its contents are on disk
    // before a tool opens the path.
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    return path;
}

void TstServerReports::workbooksReadBack_data()
{
    QTest::addColumn<QString>("lang");
    QTest::newRow("uz") << "uz";
    QTest::newRow("ru") << "ru";
}

void TstServerReports::workbooksReadBack()
{
    QFETCH(QString, lang);
    const int64_t store = namedStore();
    QVERIFY(store);
    const std::string s = std::to_string(store);
    const std::string t = today();
    // The same query is used for the JSON answer and for the file, which makes the JSON the
    // expected contents of the sheets. From six days ago to today makes 7 days.
    const std::string query = "?store=" + s + "&from=" + shiftDay(t, -6) + "&to=" + t + "&lang=" + lang.toStdString();
    const Json period = server_.get("/reports/period/" + query, owner()).body;
    const auto file = server_.get("/reports/period/" + query + "&export=xlsx", owner());
    QCOMPARE(file.status, 200);
    QCOMPARE(file.contentType, std::string("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"));
    QCOMPARE(file.contentDisposition,
             "attachment; filename=\"period_" + shiftDay(t, -6) + "_" + t + ".xlsx\"");
    const Json book = readWorkbook(saveFile("period-" + lang.toStdString() + ".xlsx", file.raw));
    QVERIFY2(book.is_array(), book.dump().c_str());
    QCOMPARE(book.size(), size_t(2));
    // The summary: title, store and period, a bold header in row 4, then one figure a row.
    const Json &summary = book[0]["rows"];
    QVERIFY(summary[1][0]["v"].get<std::string>().find(kStoreName) == 0);
    QVERIFY(summary[1][0]["v"].get<std::string>().find(ddmmyyyy(shiftDay(t, -6)) + " — " + ddmmyyyy(t)) != std::string::npos);
    QVERIFY(summary[3][0]["b"].get<bool>());
    QCOMPARE(book[0]["freeze"], "A5");
    QVERIFY(book[0]["widths"]["A"].get<double>() >= 20);
    // In the order of the sheet's rows. The first is a count and is shown without decimals; the
    // rest are money with two. tiyin() gives INT64_MIN for text, so a figure written as a string
    // instead of a number fails here.
    const char *keys[] = {"receipts_count", "revenue", "returns_total", "net_revenue", "cost", "gross_profit",
                          "expenses", "net_profit", "cash_in", "cash_out", "cash_net", "supplier_purchases",
                          "supplier_payments"};
    for (size_t i = 0; i < std::size(keys); ++i) {
        const Json &cell = summary[4 + i][1];
        QVERIFY2(tiyin(cell["v"]) == tiyin(period[keys[i]]), keys[i]);
        QCOMPARE(cell["f"].get<std::string>(), std::string(i == 0 ? "#,##0" : "#,##0.00"));
    }
    QVERIFY(tiyin(period["revenue"]) > 0);
    // By day: a row per day in order, then the bold total.
    const Json &days = book[1]["rows"];
    // Four rows of heading, seven days and the total make 12, which puts the total at index 11
    // below.
    QCOMPARE(days.size(), size_t(4 + 7 + 1));
    for (size_t i = 0; i < 7; ++i) {
        const Json &row = days[4 + i];
        const Json &d = period["days"][i];
        QCOMPARE(row[0]["v"].get<std::string>(), ddmmyyyy(d["date"].get<std::string>()));
        QCOMPARE(row[1]["v"].get<int64_t>(), d["receipts_count"].get<int64_t>());
        QCOMPARE(tiyin(row[2]["v"]), tiyin(d["revenue"]));
        QCOMPARE(tiyin(row[8]["v"]), tiyin(d["net_profit"]));
        QCOMPARE(row[2]["f"].get<std::string>(), std::string("#,##0.00"));
    }
    const Json &total = days[11];
    QVERIFY(total[0]["b"].get<bool>());
    QCOMPARE(tiyin(total[2]["v"]), tiyin(period["revenue"]));
    QCOMPARE(tiyin(total[7]["v"]), tiyin(period["expenses"]));
    QCOMPARE(tiyin(total[8]["v"]), tiyin(period["net_profit"]));

    // Payments of today: summary, methods, the day, products and receipts, one sheet each.
    const std::string pq = "?store=" + s + "&period=day&date=" + t + "&lang=" + lang.toStdString();
    const Json pays = server_.get("/reports/payments/" + pq, owner()).body;
    const auto pfile = server_.get("/reports/payments/" + pq + "&export=xlsx", owner());
    QCOMPARE(pfile.status, 200);
    QCOMPARE(pfile.contentDisposition, "attachment; filename=\"payments_day_" + t + ".xlsx\"");
    const Json pbook = readWorkbook(saveFile("payments-" + lang.toStdString() + ".xlsx", pfile.raw));
    QCOMPARE(pbook.size(), size_t(5));
    QCOMPARE(tiyin(pbook[0]["rows"][5][1]["v"]), tiyin(pays["totals"]["revenue"]));
    QCOMPARE(tiyin(pbook[0]["rows"][9][1]["v"]), tiyin(pays["totals"]["net"]));
    const Json &methods = pbook[1]["rows"];
    // The methods sheet ends with a total row after its entries, hence the extra one; the receipts
    // and products sheets further down have none.
    QCOMPARE(methods.size(), 4 + pays["by_method"].size() + 1);
    for (size_t i = 0; i < pays["by_method"].size(); ++i)
        QCOMPARE(tiyin(methods[4 + i][1]["v"]), tiyin(pays["by_method"][i]["total"]));
    const Json &receipts = pbook[4]["rows"];
    QCOMPARE(receipts.size(), 4 + pays["receipts"].size());
    for (size_t i = 0; i < pays["receipts"].size(); ++i) {
        QCOMPARE(receipts[4 + i][0]["v"].get<std::string>(), pays["receipts"][i]["number"].get<std::string>());
        QCOMPARE(tiyin(receipts[4 + i][6]["v"]), tiyin(pays["receipts"][i]["total"]));
    }
    const Json &productRows = pbook[3]["rows"];
    QCOMPARE(productRows.size(), 4 + pays["products"].size());
    // Quantities show three decimals, where money shows two.
    QCOMPARE(productRows[4][1]["f"].get<std::string>(), std::string("#,##0.000"));

    // Statistics: a sheet per section, the months as the answer has them.
    const Json stats = server_.get("/reports/stats/?store=1&months=6", owner()).body;
    const auto sfile = server_.get("/reports/stats/?store=1&months=6&export=xlsx&lang=" + lang.toStdString(), owner());
    QCOMPARE(sfile.status, 200);
    QCOMPARE(sfile.contentDisposition, "attachment; filename=\"stats_6m_" + t + ".xlsx\"");
    const Json sbook = readWorkbook(saveFile("stats-" + lang.toStdString() + ".xlsx", sfile.raw));
    QCOMPARE(sbook.size(), size_t(10));
    // Four heading rows and one per month, with no total row. The months come in the order of the
    // JSON answer, and their revenue is in the third column.
    QCOMPARE(sbook[1]["rows"].size(), size_t(4 + 6));
    for (size_t i = 0; i < 6; ++i)
        QCOMPARE(tiyin(sbook[1]["rows"][4 + i][2]["v"]), tiyin(stats["months"][i]["revenue"]));
    QCOMPARE(tiyin(sbook[0]["rows"][6][1]["v"]), tiyin(stats["kpi"]["revenue"]));
}

void TstServerReports::pdfsReadBack_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("netLabel");
    QTest::addColumn<QString>("dailyTitle");
    QTest::newRow("uz") << "uz" << "Davr hisoboti" << "Sof foyda" << "Kunlik hisobot";
    QTest::newRow("ru") << "ru" << "Отчёт за период" << "Чистая прибыль" << "Дневной отчёт";
    QTest::newRow("en") << "en" << "Period report" << "Net profit" << "Daily report";
}

void TstServerReports::pdfsReadBack()
{
    QFETCH(QString, lang);
    QFETCH(QString, title);
    QFETCH(QString, netLabel);
    QFETCH(QString, dailyTitle);
    const int64_t store = namedStore();
    QVERIFY(store);
    const std::string t = today();
    const std::string query = "?store=" + std::to_string(store) + "&from=" + shiftDay(t, -2) + "&to=" + t + "&lang="
                              + lang.toStdString();
    const Json period = server_.get("/reports/period/" + query, owner()).body;
    const auto file = server_.get("/reports/period/" + query + "&export=pdf", owner());
    QCOMPARE(file.status, 200);
    QCOMPARE(file.contentType, std::string("application/pdf"));
    QCOMPARE(file.contentDisposition, "attachment; filename=\"period_" + shiftDay(t, -2) + "_" + t + ".pdf\"");
    const std::string path = saveFile("period-" + lang.toStdString() + ".pdf", file.raw);
    const std::string text = pdfText(path);
    QVERIFY2(text.find(title.toStdString()) != std::string::npos, text.c_str());
    // Uzbek Latin and Cyrillic come out as they went in.
    QVERIFY2(text.find(std::string(kStoreName) + " · " + ddmmyyyy(shiftDay(t, -2)) + " — " + ddmmyyyy(t))
                 != std::string::npos,
             text.c_str());
    // The figure closes its row in the layout text, so the line is found by its label in the
    // report's language and compared at its end.
    const std::string net = lineOf(text, netLabel.toStdString());
    QVERIFY2(endsWith(net, pdfMoney(tiyin(period["net_profit"]))), net.c_str());
    // The day's row and the total row carry the period's revenue.
    QVERIFY(text.find(pdfMoney(tiyin(period["revenue"]))) != std::string::npos);

    // Numbers stand right-aligned: the summary's figures end at one x.
    QProcess bbox;
    // With "-bbox" the tool writes each word with its corner coordinates, which the plain text
    // output does not give.
    bbox.start(ZARIVO_PDFTOTEXT, {"-bbox", QString::fromStdString(path), "-"});
    QVERIFY(bbox.waitForFinished(60000));
    const QString html = QString::fromUtf8(bbox.readAllStandardOutput());
    std::set<long> rightEdges;
    // Finds each figure as a single word and collects its right edge, rounded to a whole unit so
    // that tiny differences in drawing don't matter. Figures of different width share one edge
    // only when they are right-aligned. The amount is escaped because its dots would otherwise
    // match any character.
    for (const char *key : {"revenue", "net_revenue", "cost"}) {
        const QString word = QString::fromStdString(pdfMoney(tiyin(period[key])));
        const QRegularExpression re("<word xMin=\"[\\d.]+\" yMin=\"[\\d.]+\" xMax=\"([\\d.]+)\" yMax=\"[\\d.]+\">"
                                    + QRegularExpression::escape(word) + "</word>");
        const auto m = re.match(html);
        QVERIFY2(m.hasMatch(), qPrintable(word));
        rightEdges.insert(std::lround(m.captured(1).toDouble()));
    }
    QCOMPARE(rightEdges.size(), size_t(1));

    // The daily report of the operations page exports as well.
    const std::string dq = "?store=" + std::to_string(store) + "&date=" + t + "&lang=" + lang.toStdString();
    const Json daily = server_.get("/reports/daily/" + dq, owner()).body;
    const auto dfile = server_.get("/reports/daily/" + dq + "&export=pdf", owner());
    QCOMPARE(dfile.status, 200);
    QCOMPARE(dfile.contentDisposition, "attachment; filename=\"daily_" + t + ".pdf\"");
    const std::string dtext = pdfText(saveFile("daily-" + lang.toStdString() + ".pdf", dfile.raw));
    QVERIFY2(dtext.find(dailyTitle.toStdString()) != std::string::npos, dtext.c_str());
    QVERIFY2(endsWith(lineOf(dtext, netLabel.toStdString()), pdfMoney(tiyin(daily["net_profit"]))), dtext.c_str());
    // A cashier reads the daily figures but gets no files.
    QCOMPARE(server_.get("/reports/daily/" + dq + "&export=pdf", server_.token("kassir")).status, 403);
    QCOMPARE(server_.get("/reports/daily/" + dq, server_.token("kassir")).status, 200);
}

void TstServerReports::longPdfRepeatsHeaders()
{
    // From 364 days ago to today is 365 rows. No language is given, so the headings searched for
    // below are the Uzbek ones.
    const std::string t = today();
    const std::string query = "?store=1&from=" + shiftDay(t, -364) + "&to=" + t;
    const auto file = server_.get("/reports/period/" + query + "&export=pdf", owner());
    QCOMPARE(file.status, 200);
    const std::string path = saveFile("year.pdf", file.raw);
    const std::string all = pdfText(path);
    // 365 day rows do not fit a page: every page that holds day rows starts their table with its header.
    int pages = 0;
    // Reads one page at a time until a page yields nothing but blanks, which happens once the
    // number is past the last page. The stop after page 50 keeps the loop finite if that never
    // happens.
    for (int page = 1;; ++page) {
        const std::string text = pdfText(path, {"-f", QString::number(page), "-l", QString::number(page)});
        if (text.find_first_not_of(" \n\f") == std::string::npos)
            break;
        ++pages;
        // A day row is a date followed by blanks and a digit, its count of receipts. The period in
        // the page title has a dash after its first date and so is not taken for one.
        const bool dayRows = QRegularExpression(R"(\d\d\.\d\d\.\d{4}\s+\d)").match(QString::fromStdString(text)).hasMatch();
        if (dayRows)
            QVERIFY2(lineOf(text, "Sana").find("Cheklar") != std::string::npos, text.c_str());
        if (page > 50)
            break;
    }
    QVERIFY2(pages >= 5, std::to_string(pages).c_str());
    QVERIFY(all.find(ddmmyyyy(shiftDay(t, -364))) != std::string::npos);
    QVERIFY(all.find(ddmmyyyy(t)) != std::string::npos);
}

// Checks the sending of a payments report in turn without a token, without a chat, with both set,
// and with the Bot API refusing. A report that was not sent is answered with "ok" false and, where
// a reason is checked, a "detail" text.
void TstServerReports::paymentsToTelegram()
{
    // Not configured on this server: said, not pretended.
    auto a = server_.post("/reports/payments/send/?store=1&period=day", nullptr, owner());
    QCOMPARE(a.status, 200);
    QCOMPARE(a.body["ok"].get<bool>(), false);

    FakeBotApi bot;
    QVERIFY(bot.start());
    QTemporaryDir dir;
    QFile tokenFile(dir.filePath("bot-token"));
    QVERIFY(tokenFile.open(QIODevice::WriteOnly));
    tokenFile.write("123456789:AAH-fake_token-for-tests-only-0123456\n");
    // Closing writes the buffered text to disk; the server started below reads the token from this
    // file.
    tokenFile.close();
    ServerFixture s;
    s.serveArgs = {"--telegram-token-file", tokenFile.fileName().toStdString(), "--telegram-api",
                   "http://127.0.0.1:" + std::to_string(bot.port()) + "/tg/"};
    std::string error;
    QVERIFY2(s.start(error), error.c_str());
    // Hides the member function owner(), as the next line does with today(): from here on the
    // tokens and dates must come from this server, not the shared one.
    const std::string owner = s.token("owner");
    const std::string today = s.get("/reports/period/?store=1", owner).body["date_to"].get<std::string>();
    const std::string query = "?store=1&period=month&date=" + today;
    a = s.post("/reports/payments/send/" + query, nullptr, owner);
    QCOMPARE(a.body["ok"].get<bool>(), false);
    QVERIFY(a.body["detail"].get<std::string>().find("chat") != std::string::npos);
    QVERIFY(bot.take().empty());

    QCOMPARE(s.patch("/auth/company/", Json{{"telegram_chat_id", "-1009876543210"}}, owner).status, 200);
    QCOMPARE(s.post("/reports/payments/send/" + query, nullptr, s.token("kassir")).status, 403);
    a = s.post("/reports/payments/send/" + query + "&lang=ru", nullptr, s.token("manager"));
    QCOMPARE(a.status, 200);
    QCOMPARE(a.body["ok"].get<bool>(), true);
    const auto seen = bot.take();
    // One message in all: the cashier's refused attempt just before sent nothing.
    QCOMPARE(seen.size(), size_t(1));
    // The chat id was set as text and arrives in the message as a number.
    QCOMPARE(seen[0].body["chat_id"].get<int64_t>(), -1009876543210LL);
    QCOMPARE(seen[0].body["parse_mode"], "HTML");
    const std::string text = seen[0].body["text"].get<std::string>();
    const Json report = s.get("/reports/payments/" + query, owner).body;
    QVERIFY2(text.find("Отчёт по оплатам") != std::string::npos, text.c_str());
    QVERIFY2(text.find("Выручка: <b>" + pdfMoney(tiyin(report["totals"]["revenue"])) + " сум</b>") != std::string::npos,
             text.c_str());
    // The message is sent in HTML mode, so the apostrophe in the store's name has to be escaped;
    // the check looks for the escaped form.
    QVERIFY2(text.find("Markaziy do&#39;kon") != std::string::npos, text.c_str());
    for (const Json &m : report["by_method"])
        QVERIFY2(text.find(pdfMoney(tiyin(m["total"])) + " сум") != std::string::npos, text.c_str());

    // The Bot API refusing is passed on as not sent.
    bot.answer(400, R"({"ok":false,"description":"Bad Request: chat not found"})");
    a = s.post("/reports/payments/send/" + query, nullptr, owner);
    QCOMPARE(a.body["ok"].get<bool>(), false);
    QVERIFY2(a.body["detail"].get<std::string>().find("chat not found") != std::string::npos, a.raw.c_str());
    QCOMPARE(s.stop(), 0);
}

// The guiless main creates an application without a display, so the tests can run on a machine
// that has none. The include after it brings in the code that moc generates, needed because the
// Q_OBJECT class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TstServerReports)
#include "tst_server_reports.moc"
