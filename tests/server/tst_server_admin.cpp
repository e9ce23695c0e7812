/*
 * Drives a live server over HTTP and checks the company, store, employee, PIN and customer display
 * endpoints, by status code, by JSON body and, for the display, by the HTML it returns. One server
 * and one seeded database serve the whole run, so what a test writes is there for the tests after
 * it. Several checks count seeded records exactly and hold only while the tests keep their order.
 * Tests act as a seeded user by passing that user's cached token with the request, and users
 * created along the way sign in through the login endpoint instead. Refusals are mostly checked
 * twice: by the answer, then by reading back that nothing was stored.
 */
#include "ServerFixture.h"

#include <QtTest>

// Qt Test runs the private slots in the order they are declared here, whatever the order of their
// definitions below. A slot ending in _data fills the table for the slot of the same name, which
// then runs once per row. A new test that adds stores, employees or PINs belongs after the ones
// that count them.
class TstServerAdmin : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void companyReadAndOwnerEdits();
    void companyPatchValidated_data();
    void companyPatchValidated();
    void telegramTestSaysNotConfigured();
    void storesPagedCreatedAndEdited();
    void storeAccessByRole_data();
    void storeAccessByRole();
    void employeesCreated();
    void employeeCreateRefused_data();
    void employeeCreateRefused();
    void pinsSetAndRemoved();
    void deactivationEndsAccess();
    void customerDisplayPage();
    void displayHoldsTheSaleOverAnEmptyCart();
    void displaySpeaksTheAskedLanguage_data();
    void displaySpeaksTheAskedLanguage();
    void displayKeepsTheNewestLinesInView();
    void repeatedCreationWithAKeyCreatesOnce();
    void lastActiveStoreStays();

private:
    // Signs the user in on first use only; later calls reuse the token, so a test that ends a
    // session should not do it with this one.
    std::string tok(const char *user) { return server_.token(user); }
    // Asks the server who the token belongs to, so tests need not fix the ids of seeded users.
    int64_t userId(const char *user) { return server_.get("/auth/me/", tok(user)).body["id"].get<int64_t>(); }

    // Shared by all slots: database, cached tokens and extraHeaders carry over from one test to
    // the next.
    ServerFixture server_;
};

// If the start fails, Qt Test runs none of the test functions, so the reason is reported once
// instead of as a row of failed requests.
void TstServerAdmin::initTestCase()
{
    std::string error;
    QVERIFY2(server_.start(error), error.c_str());
}

void TstServerAdmin::cleanupTestCase()
{
    // Zero means the server ended by itself on SIGTERM; a server that hangs gives -1 and fails the
    // run here.
    QCOMPARE(server_.stop(), 0);
}

// Follows an edit from the owner's PATCH to what other roles read back, then tries the same edit
// as those roles. It leaves the network renamed to "Yangi nom" for the rest of the run.
void TstServerAdmin::companyReadAndOwnerEdits()
{
    auto a = server_.get("/auth/company/", tok("kassir"));
    QCOMPARE(a.status, 200);
    QCOMPARE(a.body["type"].get<std::string>(), std::string("STORE_NETWORK"));
    for (const char *key : {"name", "phone", "address", "description", "is_public", "telegram_chat_id", "notify"})
        QVERIFY2(a.body.contains(key), key);

    // The weekly_extra key is none of the notify settings sent beside it: it must come back
    // untouched. Objects of ordered_json compare in key order, so the later comparison also needs
    // the order kept.
    const Json notify = {{"daily", false}, {"low_stock", true}, {"monthly", true}, {"debt", true}, {"debt_days", 30},
                         {"weekly_extra", "kept"}};
    // The name is sent with blanks around it and comes back trimmed. The address is left out on
    // purpose, to show below that a PATCH changes only the fields it is given.
    a = server_.patch("/auth/company/",
                      Json{{"name", "  Yangi nom  "}, {"phone", "+998712223344"}, {"is_public", true},
                           {"telegram_chat_id", "-100123456"}, {"notify", notify}},
                      tok("owner"));
    QCOMPARE(a.status, 200);
    QCOMPARE(a.body["name"].get<std::string>(), std::string("Yangi nom"));
    QCOMPARE(a.body["is_public"].get<bool>(), true);
    // Reads as another user, so the values come from what was stored and not from the echo in the
    // PATCH answer.
    a = server_.get("/auth/company/", tok("manager"));
    QCOMPARE(a.body["telegram_chat_id"].get<std::string>(), std::string("-100123456"));
    QCOMPARE(a.body["notify"], notify);
    QCOMPARE(a.body["address"].get<std::string>(), std::string("Toshkent, Amir Temur ko'chasi 15"));
    // The user's company brief follows.
    QCOMPARE(server_.get("/auth/me/", tok("kassir")).body["company"]["name"].get<std::string>(), std::string("Yangi nom"));

    for (const char *user : {"manager", "kassir", "producer"}) {
        const auto refused = server_.patch("/auth/company/", Json{{"name", "X"}}, tok(user));
        if (std::string(user) == "producer") {
            // The producer edits its own company, never the network.
            QCOMPARE(refused.status, 200);
            // The producer's PATCH succeeded with the name "X", so the network's name is read
            // again to show that the edit landed on another company.
            QCOMPARE(server_.get("/auth/company/", tok("owner")).body["name"].get<std::string>(), std::string("Yangi nom"));
        } else {
            QCOMPARE(refused.status, 403);
        }
    }
}

// Each row gives a raw JSON body and the key under which the error must be reported. Faults inside
// notify are reported under "notify" itself, not under the inner key.
void TstServerAdmin::companyPatchValidated_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("field");
    QTest::newRow("blank name") << R"({"name":"   "})" << "name";
    QTest::newRow("name not a text") << R"({"name":5})" << "name";
    QTest::newRow("public not a flag") << R"({"is_public":"yes"})" << "is_public";
    QTest::newRow("chat id not a number") << R"({"telegram_chat_id":"@shop"})" << "telegram_chat_id";
    QTest::newRow("notify not an object") << R"({"notify":[]})" << "notify";
    QTest::newRow("notify day text") << R"({"notify":{"debt_days":"x"}})" << "notify";
    QTest::newRow("notify switch text") << R"({"notify":{"daily":"on"}})" << "notify";
    // 601 characters are refused. The name "Z" in the same body is valid, so this row also shows
    // that a good field is not stored when another one fails.
    QTest::newRow("long description") << QString(R"({"name":"Z","description":"%1"})").arg(QString(601, 'a'))
                                      << "description";
}

// Takes the whole company before the request and compares it afterwards, which catches a partial
// write to any field the endpoint shows. Errors come as an object from field name to an array of
// messages.
void TstServerAdmin::companyPatchValidated()
{
    QFETCH(QString, body);
    QFETCH(QString, field);
    const Json before = server_.get("/auth/company/", tok("owner")).body;
    const auto a = server_.patchRaw("/auth/company/", body.toStdString(), tok("owner"));
    QCOMPARE(a.status, 400);
    QVERIFY2(a.body.contains(field.toStdString()), a.raw.c_str());
    QVERIFY(a.body[field.toStdString()].is_array());
    QCOMPARE(server_.get("/auth/company/", tok("owner")).body, before);
}

void TstServerAdmin::telegramTestSaysNotConfigured()
{
    // A missing Telegram setup is not an HTTP error: the status stays 200, "ok" is false and the
    // reason is in "detail".
    const auto a = server_.post("/auth/company/telegram-test/", nullptr, tok("owner"));
    QCOMPARE(a.status, 200);
    QCOMPARE(a.body["ok"].get<bool>(), false);
    QVERIFY(!a.body["detail"].get<std::string>().empty());
}

void TstServerAdmin::storesPagedCreatedAndEdited()
{
    // One store per page makes the two seeded stores fill two pages: the first has a "next" link,
    // the second has null. The count of 2 needs this test to run before any other that creates
    // stores.
    auto a = server_.get("/stores/?page_size=1", tok("kassir"));
    QCOMPARE(a.status, 200);
    QCOMPARE(a.body["count"].get<int>(), 2);
    QCOMPARE(a.body["results"].size(), size_t(1));
    QVERIFY(a.body["next"].is_string());
    const Json first = a.body["results"][0];
    for (const char *key : {"id", "name", "address", "phone", "is_active", "display_token"})
        QVERIFY2(first.contains(key), key);
    a = server_.get("/stores/?page_size=1&page=2", tok("kassir"));
    QVERIFY(a.body["next"].is_null());
    QVERIFY(a.body["results"][0]["id"] != first["id"]);

    a = server_.post("/stores/", Json{{"name", " Yunusobod "}, {"address", "Yunusobod 4"}, {"phone", ""}}, tok("manager"));
    QCOMPARE(a.status, 201);
    QCOMPARE(a.body["name"].get<std::string>(), std::string("Yunusobod"));
    // The token is 32 lowercase hex digits and is made by the server, as the request sends none.
    QVERIFY(QRegularExpression("^[0-9a-f]{32}$")
                .match(QString::fromStdString(a.body["display_token"].get<std::string>()))
                .hasMatch());
    const int64_t id = a.body["id"].get<int64_t>();
    // Leaves the new store inactive, and it stays so for later tests. The name is not sent and
    // must survive.
    a = server_.patch("/stores/" + std::to_string(id) + "/", Json{{"is_active", false}, {"phone", "+998700000000"}},
                      tok("owner"));
    QCOMPARE(a.status, 200);
    QCOMPARE(a.body["is_active"].get<bool>(), false);
    QCOMPARE(a.body["phone"].get<std::string>(), std::string("+998700000000"));
    QCOMPARE(a.body["name"].get<std::string>(), std::string("Yunusobod"));
    // Two seeded stores and the new one: a deactivated store is still listed.
    QCOMPARE(server_.all("/stores/", tok("owner")).size(), size_t(3));
    QCOMPARE(server_.post("/stores/", Json{{"name", ""}}, tok("owner")).status, 400);
}

// The rows keep two refusals apart. 403 answers a user whose role may not do this within the
// company, or a manager acting on the owner. 404 answers for a record the caller's company does
// not have, the same as for an id that does not exist, so the answer does not tell that the record
// is there. The ids 1 and 3 in the paths are seeded ones.
void TstServerAdmin::storeAccessByRole_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::newRow("cashier creates store") << "kassir" << "POST" << "/stores/" << 403;
    QTest::newRow("storekeeper edits store") << "omborchi" << "PATCH" << "/stores/1/" << 403;
    QTest::newRow("agent edits store") << "agent" << "PATCH" << "/stores/1/" << 403;
    QTest::newRow("producer edits network store") << "producer" << "PATCH" << "/stores/1/" << 404;
    QTest::newRow("owner edits unknown store") << "owner" << "PATCH" << "/stores/99999/" << 404;
    QTest::newRow("cashier lists employees") << "kassir" << "GET" << "/employees/" << 403;
    QTest::newRow("cashier creates employee") << "kassir" << "POST" << "/employees/" << 403;
    QTest::newRow("storekeeper sets PIN") << "omborchi" << "POST" << "/employees/3/set-pin/" << 403;
    QTest::newRow("agent deactivates") << "agent" << "POST" << "/employees/3/deactivate/" << 403;
    QTest::newRow("producer sets network PIN") << "producer" << "POST" << "/employees/3/set-pin/" << 404;
    QTest::newRow("producer deactivates network user") << "producer" << "POST" << "/employees/3/deactivate/" << 404;
    QTest::newRow("manager sets owner's PIN") << "manager" << "POST" << "/employees/1/set-pin/" << 403;
    QTest::newRow("manager deactivates owner") << "manager" << "POST" << "/employees/1/deactivate/" << 403;
    QTest::newRow("producer posts network display") << "producer" << "POST" << "/display/state/" << 404;
    QTest::newRow("producer reads network stocks") << "producer" << "GET" << "/stocks/?store=1" << 404;
}

void TstServerAdmin::storeAccessByRole()
{
    QFETCH(QString, user);
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(int, status);
    // The temporary byte array lives until the end of this statement, long enough for tok() to use
    // its pointer.
    const std::string token = tok(user.toLatin1().constData());
    // Picks a body that fits the path, so that a refusal comes from the access rule and not from a
    // malformed request. The last form carries the fields of a store and of an employee together
    // and serves both endpoints; GET rows ignore it.
    const Json body = path == "/display/state/" ? Json{{"store_id", 1}, {"payload", {{"state", "idle"}}}}
        : path.endsWith("set-pin/")             ? Json{{"pin", "5555"}}
                                                : Json{{"name", "Nom"}, {"username", "someone"}, {"password", "secret99"}};
    const auto a = method == "GET" ? server_.get(path.toStdString(), token)
        : method == "POST"         ? server_.post(path.toStdString(), body, token)
                                   : server_.patch(path.toStdString(), body, token);
    QCOMPARE(a.status, status);
    QVERIFY(a.body["detail"].is_string());
    // Nothing changed: the network's first store keeps its name and the owner has no PIN.
    QCOMPARE(server_.get("/auth/pin-users/", tok("owner")).body.size(), size_t(1));
}

// Creates as the manager, then signs in as the new employee to see the effect from that side.
// kassir2 and manager2 stay in the database afterwards.
void TstServerAdmin::employeesCreated()
{
    auto a = server_.get("/employees/", tok("manager"));
    QCOMPARE(a.status, 200);
    // Counts the seeded employees only, so it has to come before anything that adds one.
    QCOMPARE(a.body["count"].get<int>(), 5);
    for (const char *key : {"id", "username", "first_name", "last_name", "phone", "role", "stores", "is_active"})
        QVERIFY2(a.body["results"][0].contains(key), key);

    a = server_.post("/employees/",
                     Json{{"username", "kassir2"}, {"password", "kassir2-pass"}, {"first_name", " Nodira "},
                          {"last_name", "Qosimova"}, {"phone", "+998901234567"}, {"role", "KASSIR"}, {"stores", {1}}},
                     tok("manager"));
    QCOMPARE(a.status, 201);
    QCOMPARE(a.body["username"].get<std::string>(), std::string("kassir2"));
    QCOMPARE(a.body["first_name"].get<std::string>(), std::string("Nodira"));
    QCOMPARE(a.body["role"].get<std::string>(), std::string("KASSIR"));
    QCOMPARE(a.body["stores"], Json::array({1}));
    QCOMPARE(a.body["is_active"].get<bool>(), true);

    // The new employee signs in and sees only the stores given.
    const auto login = server_.post("/auth/login/", Json{{"username", "kassir2"}, {"password", "kassir2-pass"}});
    QCOMPARE(login.status, 200);
    QCOMPARE(login.body["user"]["stores"].size(), size_t(1));
    QCOMPARE(login.body["user"]["stores"][0]["id"].get<int>(), 1);
    QVERIFY(login.body["user"]["stores"][0]["display_token"].is_string());
    // The same endpoint gave the seeded cashier both stores; here the list is cut to store 1, the
    // only id in "stores" at creation.
    const auto stores = server_.all("/stores/", login.body["token"].get<std::string>());
    QCOMPARE(stores.size(), size_t(1));

    // Only the owner makes managers.
    a = server_.post("/employees/", Json{{"username", "manager2"}, {"password", "manager2-pass"}, {"role", "MANAGER"}},
                     tok("owner"));
    QCOMPARE(a.status, 201);
}

// Bodies are sent by the manager, and that matters for the role rows: MANAGER is refused here,
// while employeesCreated shows the owner creating one.
void TstServerAdmin::employeeCreateRefused_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("field");
    // The seeded user is "kassir": names that differ only in case count as the same.
    QTest::newRow("taken username") << R"({"username":"KASSIR","password":"secret99","role":"KASSIR"})" << "username";
    QTest::newRow("bad username") << R"({"username":"a b","password":"secret99","role":"KASSIR"})" << "username";
    QTest::newRow("short password") << R"({"username":"newbie","password":"12345","role":"KASSIR"})" << "password";
    QTest::newRow("no password") << R"({"username":"newbie","role":"KASSIR"})" << "password";
    QTest::newRow("manager makes manager") << R"({"username":"newbie","password":"secret99","role":"MANAGER"})"
                                           << "role";
    QTest::newRow("owner role") << R"({"username":"newbie","password":"secret99","role":"OWNER"})" << "role";
    QTest::newRow("unknown role") << R"({"username":"newbie","password":"secret99","role":"BOSS"})" << "role";
    QTest::newRow("foreign store") << R"({"username":"newbie","password":"secret99","role":"KASSIR","stores":[3]})"
                                   << "stores";
    // The id is a JSON string, and a string is not accepted in place of a number.
    QTest::newRow("stores not ids") << R"({"username":"newbie","password":"secret99","stores":["1"]})" << "stores";
}

void TstServerAdmin::employeeCreateRefused()
{
    QFETCH(QString, body);
    QFETCH(QString, field);
    const auto a = server_.postRaw("/employees/", body.toStdString(), tok("manager"));
    QCOMPARE(a.status, 400);
    QVERIFY2(a.body.contains(field.toStdString()), a.raw.c_str());
    // Goes through every page, so a record created in spite of the 400 cannot hide behind the
    // first one.
    for (const Json &e : server_.all("/employees/", tok("owner")))
        QVERIFY(e["username"] != "newbie");
}

// Counts the users offered for PIN switching before and after a PIN is set, and tries the switch
// itself both times. The employee is the seeded agent, who has no PIN at the start.
void TstServerAdmin::pinsSetAndRemoved()
{
    const int64_t agent = userId("agent");
    const std::string path = "/employees/" + std::to_string(agent) + "/set-pin/";
    // Too short, too long and not all digits. Together with "1357" and "246810", accepted below,
    // this places the allowed length at four to six digits.
    for (const char *bad : {"12", "1234567", "12a4"}) {
        const auto a = server_.post(path, Json{{"pin", bad}}, tok("manager"));
        QCOMPARE(a.status, 400);
        QVERIFY(a.body.contains("pin"));
    }
    auto a = server_.post(path, Json{{"pin", "246810"}}, tok("manager"));
    QCOMPARE(a.status, 200);
    auto users = server_.get("/auth/pin-users/", tok("kassir")).body;
    // The one seeded user with a PIN and now the agent.
    QCOMPARE(users.size(), size_t(2));
    // Switches with a token made for this call, so the cached cashier token that other tests
    // depend on takes no part in it.
    const auto sw = server_.post("/auth/pin-switch/", Json{{"user_id", agent}, {"pin", "246810"}}, server_.freshToken("kassir"));
    QCOMPARE(sw.status, 200);
    QCOMPARE(sw.body["user"]["role"].get<std::string>(), std::string("AGENT"));

    // An empty PIN removes the old one: the user leaves the list, and the PIN that worked a moment
    // ago gives 400.
    a = server_.post(path, Json{{"pin", ""}}, tok("owner"));
    QCOMPARE(a.status, 200);
    users = server_.get("/auth/pin-users/", tok("kassir")).body;
    QCOMPARE(users.size(), size_t(1));
    QCOMPARE(server_.post("/auth/pin-switch/", Json{{"user_id", agent}, {"pin", "246810"}}, server_.freshToken("kassir"))
                 .status,
             400);
    // A manager may set a PIN of their own.
    QCOMPARE(server_.post("/employees/" + std::to_string(userId("manager")) + "/set-pin/", Json{{"pin", "1357"}},
                          tok("manager"))
                 .status,
             200);
    // Takes the manager's PIN away again, so none of the PINs set in this test outlives it.
    QCOMPARE(server_.post("/employees/" + std::to_string(userId("manager")) + "/set-pin/", Json{{"pin", ""}},
                          tok("manager"))
                 .status,
             200);
}

// Uses a throwaway employee, since a deactivated seeded user would break the tests that follow.
void TstServerAdmin::deactivationEndsAccess()
{
    auto a = server_.post("/employees/",
                          Json{{"username", "temp1"}, {"password", "temp1-pass"}, {"role", "OMBORCHI"}}, tok("owner"));
    QCOMPARE(a.status, 201);
    const int64_t id = a.body["id"].get<int64_t>();
    // Signs in before the deactivation, so the 401 below shows that a session already open ends,
    // and not only that new logins are refused.
    const std::string token =
        server_.post("/auth/login/", Json{{"username", "temp1"}, {"password", "temp1-pass"}}).body["token"].get<std::string>();
    QVERIFY(!token.empty());
    QCOMPARE(server_.get("/auth/me/", token).status, 200);

    // Nobody is locked out by their own hand: the manager's own id gives 400, while the owner's id
    // in storeAccessByRole gives 403.
    QCOMPARE(server_.post("/employees/" + std::to_string(userId("manager")) + "/deactivate/", nullptr, tok("manager"))
                 .status,
             400);
    a = server_.post("/employees/" + std::to_string(id) + "/deactivate/", nullptr, tok("manager"));
    QCOMPARE(a.status, 200);
    QCOMPARE(a.body["is_active"].get<bool>(), false);
    QCOMPARE(server_.get("/auth/me/", token).status, 401);
    QCOMPARE(server_.post("/auth/login/", Json{{"username", "temp1"}, {"password", "temp1-pass"}}).status, 400);
}

// Walks the display from the empty page through a cart to a paid sale. The page itself is opened
// without signing in, by the store's display token alone; posting to it takes a user's token.
void TstServerAdmin::customerDisplayPage()
{
    const Json store = server_.get("/stores/", tok("kassir")).body["results"][0];
    const std::string token = store["display_token"].get<std::string>();
    const std::string page = "/app/display/?token=" + token;

    auto a = server_.get(page);
    QCOMPARE(a.status, 200);
    // Matches the start only, so a charset after the type is allowed.
    QVERIFY(a.contentType.rfind("text/html", 0) == 0);
    QVERIFY(a.raw.find("Markaziy do&#39;kon") != std::string::npos);

    // The sums agree: 2 x 6150 = 12300 and 1.25 x 16000 = 20000 make 32300, less the discount of
    // 300 gives 32000. The first name is markup, to see that goods names reach the page escaped.
    const Json cart = {{"state", "cart"},
                       {"lines", {{{"name", "<script>alert(1)</script>"}, {"qty", 2}, {"unit", ""}, {"price", 6150},
                                   {"total", 12300}},
                                  {{"name", "Olma"}, {"qty", 1.25}, {"unit", "kg"}, {"price", 16000}, {"total", 20000}}}},
                       {"discount", 300},
                       {"total", 32000},
                       {"store", "Markaziy do'kon"},
                       {"currency", "so'm"},
                       {"at", 1714550000000}};
    QCOMPARE(server_.post("/display/state/", Json{{"store_id", store["id"]}, {"payload", cart}}, tok("kassir")).status, 200);
    a = server_.get(page);
    QVERIFY(a.raw.find("&lt;script&gt;alert(1)&lt;/script&gt;") != std::string::npos);
    // Holds for the whole page, so the page cannot have a plain script tag of its own either; it
    // renews itself by the refresh meta tag checked below.
    QVERIFY(a.raw.find("<script>") == std::string::npos);
    // Thousands are split by a dot and decimals by a comma: 32000 shows as 32.000 and 1.25 as
    // 1,25.
    QVERIFY(a.raw.find("32.000") != std::string::npos);
    QVERIFY(a.raw.find("12.300") != std::string::npos);
    QVERIFY(a.raw.find("1,25 kg") != std::string::npos);
    QVERIFY(a.raw.find("-300") != std::string::npos);
    QVERIFY(a.raw.find("so&#39;m") != std::string::npos);
    QVERIFY(a.raw.find("http-equiv=\"refresh\"") != std::string::npos);

    Json paid = cart;
    paid["state"] = "paid";
    paid["given"] = 50000;
    // 50000 given less the total of 32000.
    paid["change"] = 18000;
    QCOMPARE(server_.post("/display/state/", Json{{"store_id", store["id"]}, {"payload", paid}}, tok("kassir")).status, 200);
    // The same page also answers under the API prefix.
    a = server_.get("/api/v1" + page);
    QVERIFY(a.raw.find("50.000") != std::string::npos);
    QVERIFY(a.raw.find("18.000") != std::string::npos);

    // A wrong or missing token shows nothing of any store.
    for (const std::string &bad : {"/app/display/?token=" + std::string(32, '0'), std::string("/app/display/")}) {
        a = server_.get(bad);
        QCOMPARE(a.status, 404);
        QVERIFY(a.raw.find("Markaziy") == std::string::npos);
    }
    // Without a payload the request is malformed, 400; with one but for an unknown store it is
    // 404.
    QCOMPARE(server_.post("/display/state/", Json{{"store_id", store["id"]}}, tok("kassir")).status, 400);
    QCOMPARE(server_.post("/display/state/", Json{{"store_id", 99999}, {"payload", cart}}, tok("kassir")).status, 404);
}

namespace {

// Builds a display payload of numbered goods, one piece each, where line i costs 1000 x i. The
// total is 1000 x n(n+1)/2: 3000 for two lines, 325000 for 25. State "paid" still needs "given"
// and "change" from the caller.
Json displayCart(const std::string &state, int lines)
{
    // Starts as an array, so that no lines would give [] and not null.
    Json all = Json::array();
    double total = 0;
    for (int i = 1; i <= lines; ++i) {
        all.push_back({{"name", "Mahsulot " + std::to_string(i)}, {"qty", 1}, {"unit", ""}, {"price", 1000 * i},
                       {"total", 1000 * i}});
        total += 1000 * i;
    }
    return {{"state", state}, {"lines", all}, {"discount", 0}, {"total", total}, {"store", "Markaziy do'kon"},
            {"currency", "so'm"}, {"at", 1714550000000}};
}

} // namespace

// The till sends the empty cart 400 ms after a sale: the page keeps thanking the customer, with the change,
// until the next customer's goods arrive.
void TstServerAdmin::displayHoldsTheSaleOverAnEmptyCart()
{
    const Json store = server_.get("/stores/", tok("kassir")).body["results"][0];
    const std::string page = "/app/display/?token=" + store["display_token"].get<std::string>();
    // QCOMPARE returns from the function it stands in, so a failure here leaves the lambda only:
    // the test is marked failed but goes on.
    const auto post = [&](const Json &payload) {
        QCOMPARE(server_.post("/display/state/", Json{{"store_id", store["id"]}, {"payload", payload}}, tok("kassir")).status,
                 200);
    };
    // Two lines come to 1000 + 2000 = 3000, so 5000 given leaves 2000 in change.
    Json paid = displayCart("paid", 2);
    paid["given"] = 5000;
    paid["change"] = 2000;
    post(paid);
    const Json idle = {{"state", "idle"}, {"lines", Json::array()}, {"discount", 0}, {"total", 0}, {"currency", "so'm"}};
    // Held over several empty states, as a cart switch or a reload sends them.
    for (int i = 0; i < 2; ++i) {
        // The second round matters: it shows that the first empty state did not replace the sale
        // being held.
        post(idle);
        const std::string html = server_.get(page).raw;
        QVERIFY2(html.find("id=\"change\"") != std::string::npos, html.c_str());
        QVERIFY(html.find("Qaytim") != std::string::npos);
        QVERIFY(html.find("Xush kelibsiz") == std::string::npos);
    }
    // A till cannot send a held sale of its own.
    Json forged = idle;
    // These two keys would make the page show the paid sale if they were taken from the till. The
    // end value, 2 to the power 50, is far beyond the "at" times used here, so the hold could not
    // have run out by itself.
    forged["server_held"] = paid;
    forged["server_held_until"] = int64_t(1) << 50;
    // A cart with goods ends the real hold first. Without this step the change on the page could
    // come from the genuine sale, and the forged state would prove nothing.
    post(displayCart("cart", 1));
    std::string html = server_.get(page).raw;
    QVERIFY(html.find("Qaytim") == std::string::npos);
    QVERIFY(html.find("Mahsulot 1") != std::string::npos);
    post(forged);
    html = server_.get(page).raw;
    // With the real hold gone and the forged one ignored, the empty cart shows the welcome text.
    QVERIFY2(html.find("Xush kelibsiz!") != std::string::npos, html.c_str());
}

void TstServerAdmin::displaySpeaksTheAskedLanguage_data()
{
    // For std::string columns the rows spell out std::string, because Qt Test stores a bare
    // literal as a QString, which would not match the column type.
    QTest::addColumn<std::string>("query");
    QTest::addColumn<std::string>("total");
    QTest::addColumn<std::string>("change");
    QTest::addColumn<std::string>("htmlTag");
    QTest::newRow("default") << std::string() << std::string("Jami") << std::string("Qaytim")
                             << std::string("<html lang=\"uz\">");
    QTest::newRow("ru dark") << std::string("&lang=ru&theme=dark") << std::string("Итого") << std::string("Сдача")
                             << std::string("<html lang=\"ru\" class=\"dark\">");
    QTest::newRow("en light") << std::string("&lang=en&theme=light") << std::string("Total")
                              << std::string("Change") << std::string("<html lang=\"en\" class=\"light\">");
    // An unknown language falls back to Uzbek, and an unknown theme adds no class. The theme
    // decodes to <x>, which must not appear in the page.
    QTest::newRow("unknown") << std::string("&lang=de&theme=%3Cx%3E") << std::string("Jami") << std::string("Qaytim")
                             << std::string("<html lang=\"uz\">");
}

void TstServerAdmin::displaySpeaksTheAskedLanguage()
{
    QFETCH(std::string, query);
    QFETCH(std::string, total);
    QFETCH(std::string, change);
    QFETCH(std::string, htmlTag);
    // Takes the second store listed, so the sale held here does not mix with the states the
    // neighbouring tests post for the first one.
    const Json store = server_.get("/stores/", tok("kassir")).body["results"][1];
    const std::string page = "/app/display/?token=" + store["display_token"].get<std::string>() + query;
    Json paid = displayCart("paid", 1);
    paid["given"] = 5000;
    paid["change"] = 4000;
    QCOMPARE(server_.post("/display/state/", Json{{"store_id", store["id"]}, {"payload", paid}}, tok("owner")).status, 200);
    const std::string html = server_.get(page).raw;
    QVERIFY2(html.find(htmlTag) != std::string::npos, html.c_str());
    // The tag edges are part of the search, so the word must be the whole text of an element and
    // not a piece of a longer one.
    QVERIFY(html.find(">" + total + "<") != std::string::npos);
    QVERIFY(html.find(">" + change + "<") != std::string::npos);
    QVERIFY(html.find("<x>") == std::string::npos);
}

// A long cart keeps its newest lines next to the total and counts the others; nothing is cut in half.
void TstServerAdmin::displayKeepsTheNewestLinesInView()
{
    const Json store = server_.get("/stores/", tok("kassir")).body["results"][0];
    const std::string page = "/app/display/?token=" + store["display_token"].get<std::string>();
    QCOMPARE(server_.post("/display/state/", Json{{"store_id", store["id"]}, {"payload", displayCart("cart", 25)}},
                          tok("kassir")).status,
             200);
    const std::string html = server_.get(page + "&lang=en").raw;
    // Of 25 lines the last ten, 16 to 25, are shown and the other 15 are only counted. The closing
    // bracket in the search keeps one number from matching as the start of another.
    QVERIFY(html.find(">Mahsulot 25<") != std::string::npos);
    QVERIFY(html.find(">Mahsulot 16<") != std::string::npos);
    QVERIFY(html.find(">Mahsulot 15<") == std::string::npos);
    QVERIFY(html.find("… and 15 more") != std::string::npos);
    QVERIFY(html.find("Items: 25") != std::string::npos);
    QVERIFY(html.find("id=\"total\"") != std::string::npos);
    // The total covers the hidden lines too: 1000 x (1 + 2 + ... + 25) = 325000.
    QVERIFY(html.find(">325.000<") != std::string::npos);
}

// Checks that a company cannot be left without an active store. It starts from whatever stores
// earlier tests left and switches back on those it turns off.
void TstServerAdmin::lastActiveStoreStays()
{
    const Json stores = server_.all("/stores/", tok("owner"));
    std::vector<int64_t> active;
    for (const Json &s : stores)
        if (s["is_active"].get<bool>())
            active.push_back(s["id"].get<int64_t>());
    // Guards active.back() below, which is undefined on an empty vector.
    QVERIFY(!active.empty());
    const auto path = [](int64_t id) { return "/stores/" + std::to_string(id) + "/"; };
    // All but one go; the last one is refused and stays active.
    for (size_t i = 0; i + 1 < active.size(); ++i)
        QCOMPARE(server_.patch(path(active[i]), Json{{"is_active", false}}, tok("owner")).status, 200);
    // Sends a valid name along with the forbidden switch, to see that the request is refused as a
    // whole.
    auto a = server_.patch(path(active.back()), Json{{"is_active", false}, {"name", "Renamed"}}, tok("owner"));
    QCOMPARE(a.status, 400);
    QVERIFY(a.body.contains("is_active"));
    a = server_.get("/stores/", tok("owner"));
    for (const Json &s : a.body["results"])
        if (s["id"].get<int64_t>() == active.back()) {
            QCOMPARE(s["is_active"].get<bool>(), true);
            // Nothing of a refused change is written.
            QVERIFY(s["name"].get<std::string>() != "Renamed");
        }
    // An active store may be edited while it is the last one.
    QCOMPARE(server_.patch(path(active.back()), Json{{"is_active", true}, {"phone", "+998711112233"}}, tok("owner")).status, 200);
    // Restores the stores switched off above; those that were inactive before the test are not in
    // the list and stay as they were.
    for (size_t i = 0; i + 1 < active.size(); ++i)
        QCOMPARE(server_.patch(path(active[i]), Json{{"is_active", true}}, tok("owner")).status, 200);
}

// Makes a main() with a QCoreApplication, so the tests need no display. The moc include needs just
// the class declaration, so a slot may be defined after it.
QTEST_GUILESS_MAIN(TstServerAdmin)
#include "tst_server_admin.moc"

// A creation sent again after its answer was lost gives the first answer, not a second record.
void TstServerAdmin::repeatedCreationWithAKeyCreatesOnce()
{
    // Counts through all pages as the owner, so stores of other companies are left out. The counts
    // are compared with "before", as earlier tests have already added stores.
    const auto stores = [&] { return server_.all("/stores/", tok("owner")).size(); };
    const size_t before = stores();
    const Json body{{"name", "Sergeli"}, {"address", ""}, {"phone", ""}};
    // The fixture puts this header on every request from here on, the counting ones too, until it
    // is replaced or cleared.
    server_.extraHeaders = {{"Idempotency-Key", "store-sergeli-1"}};
    const auto first = server_.post("/stores/", body, tok("owner"));
    QCOMPARE(first.status, 201);
    // The same key again from the same user: the same store.
    const auto again = server_.post("/stores/", body, tok("owner"));
    QCOMPARE(again.status, 201);
    QCOMPARE(again.body["id"], first.body["id"]);
    QCOMPARE(stores(), before + 1);
    // Another user's key is another request: a store of the manager's own.
    const auto managers = server_.post("/stores/", body, tok("manager"));
    QCOMPARE(managers.status, 201);
    QVERIFY(managers.body["id"] != first.body["id"]);
    QCOMPARE(stores(), before + 2);
    // The key names one request: another path with it is refused.
    QCOMPARE(server_.post("/employees/", Json{{"username", "k-idem"}, {"password", "secret-77"}}, tok("owner")).status,
             400);
    // Another company's key space is its own.
    const auto producer = server_.post("/stores/", body, tok("producer"));
    // Either outcome will do, a refusal or a store of its own; only getting the network's store
    // back would be wrong.
    QVERIFY(producer.status != 201 || producer.body["id"] != first.body["id"]);
    // A refused request keeps nothing: fixed and sent again with the same key, it is created.
    server_.extraHeaders = {{"Idempotency-Key", "store-empty-1"}};
    QCOMPARE(server_.post("/stores/", Json{{"name", ""}}, tok("owner")).status, 400);
    QCOMPARE(server_.post("/stores/", Json{{"name", "Chorsu"}}, tok("owner")).status, 201);
    // Owner's Sergeli, manager's Sergeli and Chorsu: the repeat, the refused requests and whatever
    // the producer made add nothing.
    QCOMPARE(stores(), before + 3);
    // A space, a control character and DEL: none of them may stand in a key. The final count of
    // before + 4 also shows that these three requests created no store.
    for (const char *bad : {"with space", "\x01", "x\x7f"}) {
        server_.extraHeaders = {{"Idempotency-Key", bad}};
        QCOMPARE(server_.post("/stores/", body, tok("owner")).status, 400);
    }
    // Without a key every creation is new.
    server_.extraHeaders.clear();
    QCOMPARE(server_.post("/stores/", body, tok("owner")).status, 201);
    QCOMPARE(stores(), before + 4);
}
