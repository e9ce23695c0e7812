// Employees limited to some stores read and change only those stores, wherever a request names one; user
// names taken in another company are not told apart; display links can be replaced.

#include "RawHttp.h"
#include "ServerFixture.h"

#include <QtTest>

namespace {

// The current UTC time as ISO text with milliseconds. Its first ten characters are the date, which
// the shift.close operation below cuts out.
std::string nowText()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
}

} // namespace

// The limited accounts are tied to the store mine_, and other_ is the store they must be kept out
// of. The fixture's own kassir and manager serve as the unlimited counterparts. Server and ids are
// shared by all slots, and initTestCase must fill the ids before path() can be used.
class TstServerStoreLimits : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void limitedCashierReads();
    void limitedStaffWrites_data();
    void limitedStaffWrites();
    void limitedStaffPushIntoTheirDrawer();
    void takenUserNamesLookAlike();
    void displayTokenRotated();

private:
    std::string tok(const char *user) { return server_.token(user); }
    // Puts the stored ids into a URL, replacing the first occurrence of each placeholder. The
    // closing brace belongs to the name, so "{mine}" does not match the start of "{mineStaff}".
    std::string path(std::string text) const
    {
        for (const auto &[name, value] : {std::pair{std::string("{mine}"), mine_}, {std::string("{other}"), other_},
                                          {std::string("{mineStaff}"), mineStaff_}, {std::string("{otherStaff}"), otherStaff_},
                                          {std::string("{customer}"), customer_}})
            if (const auto at = text.find(name); at != std::string::npos)
                text.replace(at, name.size(), std::to_string(value));
        return text;
    }

    ServerFixture server_;
    int64_t mine_ = 0;
    int64_t other_ = 0;
    // Cashiers who are only acted upon: one in the limited manager's own store, one in the other
    // store.
    int64_t mineStaff_ = 0;
    int64_t otherStaff_ = 0;
    int64_t customer_ = 0;
};

void TstServerStoreLimits::initTestCase()
{
    std::string error;
    QVERIFY2(server_.start(error), error.c_str());
    const Json stores = server_.get("/stores/", tok("owner")).body["results"];
    // Two stores are the minimum, since each limit is tested by setting an own store against a
    // foreign one.
    QVERIFY(stores.size() >= 2);
    mine_ = stores[0]["id"].get<int64_t>();
    other_ = stores[1]["id"].get<int64_t>();
    // Creates an employee limited to the single store given and returns the id, or 0 on refusal,
    // which the QVERIFY calls below turn into a failure.
    const auto create = [&](const char *name, const char *role, int64_t store) {
        const auto a = server_.post("/employees/",
                                    Json{{"username", name}, {"password", ServerFixture::kPassword}, {"role", role},
                                         {"stores", {store}}},
                                    tok("owner"));
        return a.status == 201 ? a.body["id"].get<int64_t>() : 0;
    };
    QVERIFY(create("limited-kassir", "KASSIR", mine_));
    QVERIFY(create("limited-manager", "MANAGER", mine_));
    mineStaff_ = create("mine-kassir", "KASSIR", mine_);
    otherStaff_ = create("other-kassir", "KASSIR", other_);
    QVERIFY(mineStaff_ && otherStaff_);
    customer_ = server_.get("/customers/", tok("owner")).body["results"][0]["id"].get<int64_t>();
}

void TstServerStoreLimits::cleanupTestCase()
{
    QCOMPARE(server_.stop(), 0);
}

// Naming a foreign store is refused with 403, while a list or feed asked for without a store is
// silently narrowed to the cashier's own.
void TstServerStoreLimits::limitedCashierReads()
{
    const std::string cashier = tok("limited-kassir");
    QCOMPARE(server_.get(path("/stocks/?store={other}"), cashier).status, 403);
    QCOMPARE(server_.get(path("/stocks/?store={mine}"), cashier).status, 200);
    const Json all = server_.all("/stocks/", cashier);
    // Without this check an empty list would pass the loop below without comparing anything.
    QVERIFY(!all.empty());
    for (const Json &row : all)
        QCOMPARE(row["store"].get<int64_t>(), mine_);
    // The pull feed too: the till of a limited cashier receives only that store's stock.
    std::string cursor;
    // Counts the stock rows over all pages, so that a feed carrying no stock at all cannot pass as
    // correctly narrowed.
    int stocksPulled = 0;
    // At most 100 pages are read, so a cursor that never reaches the end cannot hang the test. The
    // first request leaves since out, and later ones pass on the cursor just received.
    for (int page = 0; page < 100; ++page) {
        const auto a = server_.get("/sync/pull/?limit=500" + (cursor.empty() ? "" : "&since=" + cursor), cashier);
        QCOMPARE(a.status, 200);
        for (const Json &row : a.body["stocks"]) {
            QCOMPARE(row["store"].get<int64_t>(), mine_);
            ++stocksPulled;
        }
        cursor = a.body["next_cursor"].get<std::string>();
        if (!a.body["has_more"].get<bool>())
            break;
    }
    QVERIFY(stocksPulled > 0);
    // Staff of every store still read every store's stock.
    bool otherSeen = false;
    for (const Json &row : server_.all("/stocks/", tok("kassir")))
        otherSeen = otherSeen || row["store"].get<int64_t>() == other_;
    // One row of the other store is enough: it shows that this store has stock, so its absence
    // above was due to the limit.
    QVERIFY(otherSeen);
}

// Many rows come in pairs, the same request for the other store and for the own one. The allowed
// half shows that the role may do it, so the refusal in the other half is due to the store.
void TstServerStoreLimits::limitedStaffWrites_data()
{
    QTest::addColumn<std::string>("user");
    QTest::addColumn<std::string>("method");
    QTest::addColumn<std::string>("target");
    QTest::addColumn<Json>("body");
    QTest::addColumn<int>("status");

    QTest::newRow("cashier shows other store's display")
        << std::string("limited-kassir") << std::string("POST") << std::string("/display/state/") << Json{{"store_id", "{other}"}, {"payload", {{"state", "idle"}}}} << 403;
    QTest::newRow("cashier shows own store's display")
        << std::string("limited-kassir") << std::string("POST") << std::string("/display/state/") << Json{{"store_id", "{mine}"}, {"payload", {{"state", "idle"}}}} << 200;
    QTest::newRow("manager renames other store") << std::string("limited-manager") << std::string("PATCH") << std::string("/stores/{other}/") << Json{{"name", "Taken"}} << 403;
    QTest::newRow("manager deactivates other store")
        << std::string("limited-manager") << std::string("PATCH") << std::string("/stores/{other}/") << Json{{"is_active", false}} << 403;
    QTest::newRow("manager renames own store") << std::string("limited-manager") << std::string("PATCH") << std::string("/stores/{mine}/") << Json{{"name", "Bizniki"}} << 200;
    QTest::newRow("manager hires for other store")
        << std::string("limited-manager") << std::string("POST") << std::string("/employees/")
        << Json{{"username", "hired-other"}, {"password", "secret-77"}, {"stores", {"{other}"}}} << 403;
    // Leaving stores out means an employee for every store, which a manager of one store may not
    // hand out.
    QTest::newRow("manager hires for every store")
        << std::string("limited-manager") << std::string("POST") << std::string("/employees/") << Json{{"username", "hired-all"}, {"password", "secret-77"}} << 403;
    QTest::newRow("manager hires for own store")
        << std::string("limited-manager") << std::string("POST") << std::string("/employees/")
        << Json{{"username", "hired-mine"}, {"password", "secret-77"}, {"stores", {"{mine}"}}} << 201;
    QTest::newRow("manager sets PIN of other store's cashier")
        << std::string("limited-manager") << std::string("POST") << std::string("/employees/{otherStaff}/set-pin/") << Json{{"pin", "1234"}} << 403;
    // KASSIR in the path stands for the fixture's unlimited cashier, whose id is looked up when
    // the row runs. An employee of every store is outside the limited manager's reach as well.
    QTest::newRow("manager sets PIN of unlimited cashier")
        << std::string("limited-manager") << std::string("POST") << std::string("/employees/KASSIR/set-pin/") << Json{{"pin", "1234"}} << 403;
    QTest::newRow("manager sets PIN of own store's cashier")
        << std::string("limited-manager") << std::string("POST") << std::string("/employees/{mineStaff}/set-pin/") << Json{{"pin", "1234"}} << 200;
    QTest::newRow("manager deactivates other store's cashier")
        << std::string("limited-manager") << std::string("POST") << std::string("/employees/{otherStaff}/deactivate/") << Json::object() << 403;
    // The drawer of no store is the company's: staff of some stores take and pay money through their own.
    QTest::newRow("manager books an expense into the company's drawer")
        << std::string("limited-manager") << std::string("POST") << std::string("/expenses/")
        << Json{{"title", "Ijara"}, {"amount", "5000000.00"}} << 400;
    // The same kind of expense passes once a store is named. Without one the answer is 400 and not
    // 403: the request lacks a store rather than naming a forbidden one.
    QTest::newRow("manager books an expense into own store's drawer")
        << std::string("limited-manager") << std::string("POST") << std::string("/expenses/")
        << Json{{"title", "Ijara"}, {"amount", "5000.00"}, {"store_id", "{mine}"}} << 201;
    QTest::newRow("cashier takes a top-up into the company's drawer")
        << std::string("limited-kassir") << std::string("POST") << std::string("/customers/{customer}/topup/")
        << Json{{"amount", "1000.00"}} << 400;
    // The top-up names its store in the query, unlike the expense, which names it in the body.
    QTest::newRow("cashier takes a top-up into own store's drawer")
        << std::string("limited-kassir") << std::string("POST") << std::string("/customers/{customer}/topup/?store={mine}")
        << Json{{"amount", "1000.00"}} << 200;
    QTest::newRow("manager rotates other store's display link")
        << std::string("limited-manager") << std::string("POST") << std::string("/stores/{other}/rotate-display-token/") << Json::object() << 403;
}

// Fills in the row's placeholders, sends the request as the row's user and compares the status
// alone.
void TstServerStoreLimits::limitedStaffWrites()
{
    QFETCH(std::string, user);
    QFETCH(std::string, method);
    QFETCH(std::string, target);
    QFETCH(Json, body);
    QFETCH(int, status);
    // The length 6 is that of "KASSIR". The id comes from asking the server who the unlimited
    // cashier is, since no field holds it.
    if (const auto at = target.find("KASSIR"); at != std::string::npos)
        target.replace(at, 6, std::to_string(server_.get("/auth/me/", tok("kassir")).body["id"].get<int64_t>()));
    // Placeholders in the body name the two stores.
    std::string text = body.dump();
    // The quotes are replaced together with the placeholder, so the id arrives as a number: with
    // an id of 7, "store_id":"{mine}" becomes "store_id":7. The search repeats until none is left,
    // and it ends because the digits put in never match.
    for (const auto &[name, value] : {std::pair{std::string("\"{mine}\""), mine_}, {std::string("\"{other}\""), other_}})
        for (auto at = text.find(name); at != std::string::npos; at = text.find(name))
            text.replace(at, name.size(), std::to_string(value));
    const std::string token = tok(user.c_str());
    const auto a = method == "PATCH" ? server_.patchRaw(path(target), text, token) : server_.postRaw(path(target), text, token);
    QCOMPARE(a.status, status);
}

// What staff of some stores pushed from a till without naming a store happened at their store: an expense or a cash
// payment is recorded into its drawer and said; closing the company's drawer is not theirs.
void TstServerStoreLimits::limitedStaffPushIntoTheirDrawer()
{
    const std::string cashier = tok("limited-kassir");
    // All three operations go in one push, and none names a store. Each has its own client_op_id,
    // and results are read below in the order the operations were sent.
    const Json ops = Json::array(
        {Json{{"client_op_id", "limited-expense-1"},
              {"type", "expense.create"},
              {"payload", {{"title", "Suv"}, {"amount", "12000.00"}, {"spent_at", nowText()}}}},
         Json{{"client_op_id", "limited-debt-1"},
              {"type", "customer.debt_payment"},
              {"payload", {{"customer", {{"id", customer_}}}, {"amount", "3000.00"}, {"paid_at", nowText()}}}},
         Json{{"client_op_id", "limited-close-1"},
              {"type", "shift.close"},
              {"payload", {{"date", nowText().substr(0, 10)}, {"counted_cash", "0.00"}}}}});
    // The push as a whole answers 200 even though one operation fails, so each result's own status
    // has to be checked.
    const auto a = server_.post("/sync/push/", Json{{"ops", ops}}, cashier);
    QCOMPARE(a.status, 200);
    const Json &r = a.body["results"];
    for (int i : {0, 1}) {
        QCOMPARE(r[i]["status"].get<std::string>(), std::string("applied"));
        // It is not enough that the operation was applied: the result must also say, under
        // corrected, that the drawer was changed.
        QVERIFY2(r[i]["result"]["corrected"].dump().find("drawer") != std::string::npos, r[i].dump().c_str());
    }
    const auto db = server_.openDb();
    const int64_t expense = r[0]["result"]["expense_id"].get<int64_t>();
    // The store is checked in both places, the expense itself and its cash move. A missing value
    // becomes 0 and so fails against mine_.
    QCOMPARE(db->scalarInt("SELECT store_id FROM expenses WHERE id = ?", expense).value_or(0), mine_);
    QCOMPARE(db->scalarInt("SELECT store_id FROM cash_moves WHERE kind = 'EXPENSE' AND ref_id = ?", expense).value_or(0),
             mine_);
    // Counts this customer's debt payments that were booked without a store, and there must be
    // none. The fallback of -1 keeps a query without an answer from looking like that zero.
    QCOMPARE(db->scalarInt("SELECT COUNT(*) FROM cash_moves WHERE kind = 'DEBT_PAYMENT' AND ref_id = ? "
                           "AND store_id IS NULL",
                           customer_)
                 .value_or(-1),
             int64_t(0));
    QCOMPARE(r[2]["status"].get<std::string>(), std::string("error"));
}

// One name is taken in the owner's company and the other in a different one. Both refusals must
// have the same text, or the owner could learn which names exist elsewhere.
void TstServerStoreLimits::takenUserNamesLookAlike()
{
    const auto create = [&](const char *name) {
        return server_.post("/employees/", Json{{"username", name}, {"password", "secret-77"}}, tok("owner"));
    };
    // The name differs from the existing login kassir only in its capitals and is refused all the
    // same.
    const auto own = create("KASSIR");
    const auto foreign = create("producer");
    QCOMPARE(own.status, 400);
    QCOMPARE(foreign.status, 400);
    QCOMPARE(foreign.raw, own.raw);
}

void TstServerStoreLimits::displayTokenRotated()
{
    // The first store in the list, the one initTestCase took as mine_, so the old link and the
    // rotation below concern the same store.
    const Json before = server_.get("/stores/", tok("owner")).body["results"][0];
    const std::string oldPage = "/app/display/?token=" + before["display_token"].get<std::string>();
    // The page is opened without signing in; the token in its address is what lets the display in.
    const auto page = server_.get(oldPage);
    QCOMPARE(page.status, 200);

    // The cashier's attempt comes before the manager's and must be refused: replacing the link is
    // not a cashier's right, even without a store limit.
    QCOMPARE(server_.post(path("/stores/{mine}/rotate-display-token/"), Json::object(), tok("kassir")).status, 403);
    const auto rotated = server_.post(path("/stores/{mine}/rotate-display-token/"), Json::object(), tok("manager"));
    QCOMPARE(rotated.status, 200);
    const std::string token = rotated.body["display_token"].get<std::string>();
    QVERIFY(token != before["display_token"].get<std::string>());
    // The old address must stop working as soon as a new token is issued, while the new one opens
    // the page.
    QCOMPARE(server_.get(oldPage).status, 404);
    QCOMPARE(server_.get("/app/display/?token=" + token).status, 200);
    // The page cannot be framed by another site, and its address with the token is not passed on.
    auto raw = RawHttp::request(server_.port(), RawHttp::get("/app/display/?token=" + token));
    QVERIFY(raw.headers["content-security-policy"].find("frame-ancestors 'none'") != std::string::npos);
    QCOMPARE(raw.headers["referrer-policy"], std::string("no-referrer"));
}

QTEST_GUILESS_MAIN(TstServerStoreLimits)
#include "tst_server_store_limits.moc"
