/*
 * Drives the sign-in, token, PIN and idempotency rules of one running server over HTTP. Qt Test
 * runs the slots in declaration order, with the server started before the first and stopped after
 * the last, and feeds the rows of a _data slot to the test of the same name. Requests go through
 * server_ with the token as an argument, and several tests open the database beside it to check or
 * change what the answers don't show. Those changes stay for later slots, so order matters:
 * pinSwitch expects a single PIN user and has to run before the test that adds more.
 */
#include "ServerFixture.h"


#include <QtTest>

#include <algorithm>

class TstServerAuth : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void loginAndMe();
    void secretsStoredHashed();
    void loginRejected_data();
    void loginRejected();
    void tokenRequired_data();
    void tokenRequired();
    void logoutRevokesToken();
    void pinSwitch();
    void versionFromSettings();
    void oversizedBodyRefused();
    void pinLockedAfterFiveWrongTries();
    void pinUsersOfTheTillsStores();
    void keysAreTheUsersOwn();

private:
    // One server for the whole class. Its extraHeaders stay set from call to call until they are
    // replaced or cleared, so a test that sets them has to empty them at its end.
    ServerFixture server_;
};

void TstServerAuth::initTestCase()
{
    // When this slot fails, Qt Test runs none of the test functions, so they can take a running
    // server for granted.
    std::string error;
    QVERIFY2(server_.start(error), error.c_str());
}

// A result other than 0 from stop fails the run here, even when the tests before it passed.
void TstServerAuth::cleanupTestCase()
{
    // SIGTERM ends the program cleanly.
    QCOMPARE(server_.stop(), 0);
}

void TstServerAuth::loginAndMe()
{
    // The fingerprint sent here is the key by which the device row is looked up further down, so
    // the two texts have to stay equal.
    const auto a = server_.post("/auth/login/", Json{{"username", "owner"},
                                                    {"password", ServerFixture::kPassword},
                                                    {"device",
                                                     {{"name", "macos till-1"},
                                                      {"fingerprint", "0123456789abcdef0123456789abcdef"},
                                                      {"platform", "macos"},
                                                      {"app_version", "1.4.2"}}}});
    QCOMPARE(a.status, 200);
    const std::string token = a.body["token"].get<std::string>();
    // The anchors make this an exact shape: 64 lowercase hex digits, which is 32 bytes written as
    // text, with nothing before or after.
    QVERIFY(QRegularExpression("^[0-9a-f]{64}$").match(QString::fromStdString(token)).hasMatch());
    const Json &user = a.body["user"];
    QCOMPARE(user["username"].get<std::string>(), std::string("owner"));
    QCOMPARE(user["role"].get<std::string>(), std::string("OWNER"));
    QCOMPARE(user["company"]["type"].get<std::string>(), std::string("STORE_NETWORK"));
    QCOMPARE(user["company"]["name"].get<std::string>(), std::string("Demo do'kon"));
    // Just the type is checked, so an empty list passes.
    QVERIFY(user["stores"].is_array());

    const auto me = server_.get("/auth/me/", token);
    QCOMPARE(me.status, 200);
    // Compared as Json values, so the id has to agree between the sign-in answer and this one
    // without being converted first.
    QCOMPARE(me.body["id"], user["id"]);
    QCOMPARE(me.body["first_name"].get<std::string>(), std::string("Azizbek"));

    // The device record is kept with the sign-in.
    const auto db = server_.openDb();
    auto &st = db->query("SELECT name, platform, app_version FROM devices WHERE fingerprint = ?",
                         "0123456789abcdef0123456789abcdef");
    // False here would mean no row, so this step also proves that the sign-in stored the
    // fingerprint at all.
    QVERIFY(st.executeStep());
    QCOMPARE(st.getColumn(0).getString(), std::string("macos till-1"));
    QCOMPARE(st.getColumn(1).getString(), std::string("macos"));
    QCOMPARE(st.getColumn(2).getString(), std::string("1.4.2"));
}

void TstServerAuth::secretsStoredHashed()
{
    // A new sign-in gives a known raw token that the server has just had to record. The check that
    // it is not empty matters, because a search for an empty text below would find nothing and
    // prove nothing.
    const std::string token = server_.freshToken("manager");
    QVERIFY(!token.empty());
    const auto db = server_.openDb();
    auto &users = db->query("SELECT password_hash, pin_hash FROM users WHERE username = 'kassir'");
    QVERIFY(users.executeStep());
    // rfind with position 0 can match at the very start alone, so this is a starts-with test. An
    // encoded Argon2id hash begins with this tag, which a plain password or PIN would not.
    QVERIFY(users.getColumn(0).getString().rfind("$argon2id$", 0) == 0);
    QVERIFY(users.getColumn(1).getString().rfind("$argon2id$", 0) == 0);
    // The raw token is searched for in the hash column; zero rows means the column does not hold
    // it as it was sent.
    auto &tokens = db->query("SELECT COUNT(*) FROM tokens WHERE token_hash = ?", token);
    QVERIFY(tokens.executeStep());
    QCOMPARE(tokens.getColumn(0).getInt(), 0);
}

void TstServerAuth::loginRejected_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("status");
    // The key that the error answer must contain: the name of the field when that field is missing
    // or has the wrong type, detail when the credentials or the body as a whole are refused.
    QTest::addColumn<QString>("member");

    QTest::newRow("wrong password") << R"({"username":"owner","password":"nope-nope"})" << 400 << "detail";
    // Expects the same status and key as a wrong password, so neither of them tells a caller
    // whether the username exists.
    QTest::newRow("unknown user") << R"({"username":"ghost","password":"whatever"})" << 400 << "detail";
    QTest::newRow("no username") << R"({"password":"whatever"})" << 400 << "username";
    QTest::newRow("password not a text") << R"({"username":"owner","password":12345})" << 400 << "password";
    QTest::newRow("device not an object") << R"({"username":"owner","password":"x","device":"mac"})" << 400
                                          << "device";
    QTest::newRow("list body") << R"([1,2])" << 400 << "detail";
    // The text stops in the middle of an object, so it cannot be built as a Json value and has to
    // be kept as raw text.
    QTest::newRow("malformed json") << R"({"username":)" << 400 << "detail";
}

void TstServerAuth::loginRejected()
{
    QFETCH(QString, body);
    QFETCH(int, status);
    QFETCH(QString, member);
    // postRaw takes the body as text, which lets the list and the broken JSON of the data rows
    // reach the server as written.
    const auto a = server_.postRaw("/auth/login/", body.toStdString());
    QCOMPARE(a.status, status);
    QVERIFY2(a.body.contains(member.toStdString()), a.raw.c_str());
    const Json &value = a.body[member.toStdString()];
    // Two shapes are accepted: a plain text, as in {"detail": "..."}, or a list whose first item
    // is text, as in {"username": ["..."]}.
    QVERIFY(value.is_string() || (value.is_array() && value[0].is_string()));
}

void TstServerAuth::tokenRequired_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    for (const char *path : {"/auth/me/", "/auth/pin-users/", "/auth/company/", "/stores/", "/employees/",
                             "/sync/pull/", "/products/", "/stocks/", "/customers/", "/customers/debtors/",
                             "/suppliers/", "/suppliers/1/ledger/", "/products/labels/?ids=1",
                             "/customers/1/", "/customers/1/ledger/", "/customers/1/reminder/",
                             "/receipts/", "/receipts/1/", "/returns/", "/expenses/", "/shifts/", "/reports/daily/",
                             "/stock/movements/", "/reports/period/", "/reports/products/", "/reports/payments/",
                             "/reports/stats/", "/b2b/offers/", "/b2b/orders/", "/b2b/orders/1/", "/b2b/partners/",
                             "/b2b/ledger/", "/b2b/restock/?store=1"})
        QTest::newRow(path) << "GET" << path;
    // Some paths, such as /stores/, are also in the GET list above; the method in front keeps the
    // row names apart. newRow copies the name, so the temporary string may end with the statement.
    for (const char *path : {"/auth/logout/", "/auth/pin-switch/", "/stores/", "/employees/", "/sync/push/",
                             "/display/state/", "/employees/1/set-pin/", "/employees/1/deactivate/", "/products/",
                             "/stock/kirim/", "/stock/korreksiya/", "/suppliers/", "/suppliers/1/pay/", "/customers/",
                             "/customers/1/topup/", "/customers/1/pay_debt/", "/customers/1/adjust/",
                             "/customers/debtors/notify/", "/auth/company/telegram-test/",
                             "/returns/", "/expenses/", "/shifts/1/reopen/",
                             "/reports/payments/send/", "/b2b/offers/", "/b2b/orders/",
                             "/b2b/orders/1/submit/", "/b2b/orders/1/confirm/", "/b2b/orders/1/ship/",
                             "/b2b/orders/1/receive/", "/b2b/orders/1/cancel/", "/b2b/pay/", "/b2b/restock/orders/"})
        QTest::newRow((std::string("POST ") + path).c_str()) << "POST" << path;
    QTest::newRow("PATCH /auth/company/") << "PATCH" << "/auth/company/";
    QTest::newRow("PATCH /stores/1/") << "PATCH" << "/stores/1/";
    for (const char *path : {"/products/1/", "/stocks/1/", "/suppliers/1/", "/customers/1/", "/b2b/offers/1/",
                             "/b2b/partners/1/"})
        QTest::newRow((std::string("PATCH ") + path).c_str()) << "PATCH" << path;
}

// The ids in the paths need not exist and the bodies are empty objects, so a 401 here also shows
// that the token is checked before the record is looked up or the body is validated.
void TstServerAuth::tokenRequired()
{
    QFETCH(QString, method);
    QFETCH(QString, path);
    // The first round sends no token. The second sends 64 times the letter a, which has the shape
    // of a real token but was not given out by a sign-in.
    for (const std::string &token : {std::string(), std::string(64, 'a')}) {
        // Whatever is neither GET nor POST is sent as PATCH, so a data row with a further method
        // needs its own branch here.
        const auto a = method == "GET"  ? server_.get(path.toStdString(), token)
            : method == "POST"          ? server_.post(path.toStdString(), Json::object(), token)
                                        : server_.patch(path.toStdString(), Json::object(), token);
        QCOMPARE(a.status, 401);
        QVERIFY(a.body["detail"].is_string());
    }
}

void TstServerAuth::logoutRevokesToken()
{
    // A sign-in of its own, because the token is dead by the end of the test.
    const std::string token = server_.freshToken("omborchi");
    QCOMPARE(server_.get("/auth/me/", token).status, 200);
    QCOMPARE(server_.post("/auth/logout/", nullptr, token).status, 204);
    QCOMPARE(server_.get("/auth/me/", token).status, 401);
    // A second logout is not answered as done: the revoked token is refused here as on other
    // paths.
    QCOMPARE(server_.post("/auth/logout/", nullptr, token).status, 401);
}

void TstServerAuth::pinSwitch()
{
    // A new token, because the successful switch at the end of this test ends it.
    const std::string owner = server_.freshToken("owner");
    const auto users = server_.get("/auth/pin-users/", owner);
    QCOMPARE(users.status, 200);
    // Holds as long as the demo cashier is the one user with a PIN to list.
    // pinUsersOfTheTillsStores adds two more later.
    QCOMPARE(users.body.size(), size_t(1));
    QCOMPARE(users.body[0]["username"].get<std::string>(), std::string("kassir"));
    const int64_t kassirId = users.body[0]["id"].get<int64_t>();

    // This wrong PIN is counted against the cashier. The right one further down clears the count,
    // which pinLockedAfterFiveWrongTries relies on when it expects exactly four plain refusals.
    QCOMPARE(server_.post("/auth/pin-switch/", Json{{"user_id", kassirId}, {"pin", "0000"}}, owner).status, 400);
    // An id that no user has gives 404, unlike the wrong PIN before it and the missing user_id
    // after it, which both give 400.
    QCOMPARE(server_.post("/auth/pin-switch/", Json{{"user_id", 999999}, {"pin", "0000"}}, owner).status, 404);
    QCOMPARE(server_.post("/auth/pin-switch/", Json{{"pin", "0000"}}, owner).status, 400);
    // A user of another company is not found, whatever the PIN.
    const auto producer = server_.get("/auth/me/", server_.token("producer"));
    QCOMPARE(server_.post("/auth/pin-switch/", Json{{"user_id", producer.body["id"]}, {"pin", ServerFixture::kPin}}, owner)
                 .status,
             404);

    const auto a = server_.post("/auth/pin-switch/", Json{{"user_id", kassirId}, {"pin", ServerFixture::kPin}}, owner);
    QCOMPARE(a.status, 200);
    QCOMPARE(a.body["user"]["username"].get<std::string>(), std::string("kassir"));
    QCOMPARE(a.body["user"]["role"].get<std::string>(), std::string("KASSIR"));
    const std::string kassir = a.body["token"].get<std::string>();
    QCOMPARE(server_.get("/auth/me/", kassir).body["username"].get<std::string>(), std::string("kassir"));
    // The till changed hands: the previous token no longer works.
    QCOMPARE(server_.get("/auth/me/", owner).status, 401);
}

void TstServerAuth::versionFromSettings()
{
    // No token is passed: the version can be asked for before anybody signs in. Without settings
    // the two versions are null, while the url is an empty text.
    auto a = server_.get("/app/version/?platform=macos&current=1.0.0");
    QCOMPARE(a.status, 200);
    QCOMPARE(a.body["platform"].get<std::string>(), std::string("macos"));
    QCOMPARE(a.body["current"].get<std::string>(), std::string("1.0.0"));
    QVERIFY(a.body["latest"].is_null());
    QVERIFY(a.body["min_supported"].is_null());
    QCOMPARE(a.body["url"].get<std::string>(), std::string());

    {
        // The platform is part of the key, except in app.notes. The rows are written while the
        // server runs, and the next request has to show them without a restart.
        server_.openDb()->run("INSERT INTO settings(key, value) VALUES ('app.macos.latest', '1.2.0'), "
                "('app.macos.min_supported', '1.1.0'), ('app.macos.url', 'https://example.test/z.dmg'), "
                "('app.notes', 'Tezroq sinxronlash')");
    }
    a = server_.get("/app/version/?platform=macos&current=1.0.0");
    QCOMPARE(a.body["latest"].get<std::string>(), std::string("1.2.0"));
    QCOMPARE(a.body["min_supported"].get<std::string>(), std::string("1.1.0"));
    QCOMPARE(a.body["url"].get<std::string>(), std::string("https://example.test/z.dmg"));
    QCOMPARE(a.body["notes"].get<std::string>(), std::string("Tezroq sinxronlash"));
    // Another platform shares only the common settings.
    a = server_.get("/app/version/?platform=linux&current=1.0.0");
    QVERIFY(a.body["latest"].is_null());
    QCOMPARE(a.body["notes"].get<std::string>(), std::string("Tezroq sinxronlash"));

    // The platform has no default; leaving it out is an error.
    QCOMPARE(server_.get("/app/version/?current=1.0.0").status, 400);
}

void TstServerAuth::oversizedBodyRefused()
{
    // The filler is 5,242,880 characters and the JSON around it 12 more, 5,242,892 bytes in all.
    // The JSON is well formed and the token valid, so that the size is what gets refused.
    const std::string big = "{\"ops\":[\"" + std::string(5 * 1024 * 1024, 'x') + "\"]}";
    const auto a = server_.postRaw("/sync/push/", big, server_.token("owner"));
    QCOMPARE(a.status, 413);
    QVERIFY(a.body["detail"].is_string());
}

// Wrong PINs are counted in the database: five lock the PIN, whichever process or till they came from, until a
// manager sets it again.
void TstServerAuth::pinLockedAfterFiveWrongTries()
{
    const std::string manager = server_.freshToken("manager");
    const auto users = server_.get("/auth/pin-users/", manager);
    // Kept as Json so that it can go straight into the request bodies; the SQL and the path below
    // need it as a number.
    const Json target = users.body[0]["id"];
    // These tries take the count from 0 to 4, each answered as a plain wrong PIN. A failure left
    // over from an earlier test would bring the lock one try early and break this loop.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(server_.post("/auth/pin-switch/", Json{{"user_id", target}, {"pin", "9999"}}, manager).status, 400);
    // The try that brings the count to 5 is itself answered as locked, not the one after it.
    const auto fifth = server_.post("/auth/pin-switch/", Json{{"user_id", target}, {"pin", "9999"}}, manager);
    QCOMPARE(fifth.status, 403);
    QVERIFY2(fifth.body["detail"].get<std::string>().find("locked") != std::string::npos, fifth.raw.c_str());
    // Even the right PIN is refused, from another sign-in too, with no lapse of time to wait out.
    QCOMPARE(server_.post("/auth/pin-switch/", Json{{"user_id", target}, {"pin", ServerFixture::kPin}},
                          server_.freshToken("owner"))
                 .status,
             403);
    {
        const auto db = server_.openDb();
        // Still 5 after six tries: the refused right PIN added nothing. The fallback of 0 makes a
        // missing value fail.
        QCOMPARE(db->scalarInt("SELECT pin_failures FROM users WHERE id = ?", target.get<int64_t>()).value_or(0),
                 int64_t(5));
    }
    // Set again, it works, and a right PIN clears what wrong ones counted.
    const std::string setPin = "/employees/" + std::to_string(target.get<int64_t>()) + "/set-pin/";
    QCOMPARE(server_.post(setPin, Json{{"pin", ServerFixture::kPin}}, manager).status, 200);
    // A plain 400 shows that setting the PIN also restarted the count; had it stayed at 5, this
    // would be refused as locked.
    QCOMPARE(server_.post("/auth/pin-switch/", Json{{"user_id", target}, {"pin", "9999"}}, manager).status, 400);
    QCOMPARE(server_.post("/auth/pin-switch/", Json{{"user_id", target}, {"pin", ServerFixture::kPin}}, manager).status,
             200);
    const auto db = server_.openDb();
    // The fallback is -1 here, so that a missing value cannot pass for a cleared count.
    QCOMPARE(db->scalarInt("SELECT pin_failures FROM users WHERE id = ?", target.get<int64_t>()).value_or(-1),
             int64_t(0));
}

// A till limited to some stores lists and switches to staff of those stores and of every store, not of others.
void TstServerAuth::pinUsersOfTheTillsStores()
{
    const std::string owner = server_.freshToken("owner");
    const auto stores = server_.all("/stores/", owner);
    QVERIFY(stores.size() >= 2);
    const int64_t first = stores[0]["id"].get<int64_t>();
    const int64_t second = stores[1]["id"].get<int64_t>();
    // Creates a cashier of one store and gives him a PIN. The checking macros return without a
    // value and cannot be used in a lambda that returns an id, so a failure comes back as 0 and is
    // checked by the caller.
    const auto employee = [&](const std::string &name, int64_t store) {
        const auto a = server_.post("/employees/", Json{{"username", name}, {"password", "secret-pin-7"},
                                                       {"role", "KASSIR"}, {"stores", Json::array({store})}},
                                    owner);
        if (a.status != 201)
            return int64_t(0);
        const int64_t id = a.body["id"].get<int64_t>();
        if (server_.post("/employees/" + std::to_string(id) + "/set-pin/", Json{{"pin", "7531"}}, owner).status != 200)
            return int64_t(0);
        return id;
    };
    const int64_t here = employee("pin-here", first);
    const int64_t there = employee("pin-there", second);
    QVERIFY(here && there);
    // The till takes its stores from whoever is signed in, and this user belongs to the first
    // store alone.
    const auto signIn = server_.post("/auth/login/", Json{{"username", "pin-here"}, {"password", "secret-pin-7"}});
    QCOMPARE(signIn.status, 200);
    const std::string till = signIn.body["token"].get<std::string>();
    const auto listed = server_.get("/auth/pin-users/", till);
    QCOMPARE(listed.status, 200);
    std::vector<int64_t> ids;
    for (const Json &u : listed.body)
        ids.push_back(u["id"].get<int64_t>());
    QVERIFY(std::find(ids.begin(), ids.end(), here) != ids.end());
    QVERIFY(std::find(ids.begin(), ids.end(), there) == ids.end());
    // The kassir of every store is there.
    const int64_t kassir = server_.get("/auth/me/", server_.token("kassir")).body["id"].get<int64_t>();
    QVERIFY(std::find(ids.begin(), ids.end(), kassir) != ids.end());
    // The PIN is right, yet the answer is the one for an unknown user, so the limit holds for the
    // switch and not just for the list.
    QCOMPARE(server_.post("/auth/pin-switch/", Json{{"user_id", there}, {"pin", "7531"}}, till).status, 404);
    // The owner's till sees both.
    const auto all = server_.get("/auth/pin-users/", owner).body;
    // The owner's list has at least pin-there on top: if the till lists two users, the owner gets
    // three or more.
    QVERIFY(all.size() >= ids.size() + 1);
}

// An idempotency key gives nobody more than their own request would: it is the user's, it names one body, a
// replay needs the rights the answer was given under, and an answer with a token is never kept.
void TstServerAuth::keysAreTheUsersOwn()
{
    const std::string owner = server_.freshToken("owner");
    const Json employee{{"username", "k-key-1"}, {"password", "secret-771"}, {"role", "KASSIR"}};
    // The header goes with the requests that follow, the cashier's included, until it is replaced.
    server_.extraHeaders = {{"Idempotency-Key", "emp-1"}};
    QCOMPARE(server_.post("/employees/", employee, owner).status, 201);
    // The cashier's own call is refused, and so is the owner's key in his hands.
    QCOMPARE(server_.post("/employees/", employee, server_.freshToken("kassir")).status, 403);

    // A PIN switch is never replayed: the key of the owner's switch with a wrong PIN gives no token.
    const int64_t kassirId = server_.get("/auth/me/", server_.token("kassir")).body["id"].get<int64_t>();
    server_.extraHeaders = {{"Idempotency-Key", "pin-1"}};
    const auto switched =
        server_.post("/auth/pin-switch/", Json{{"user_id", kassirId}, {"pin", ServerFixture::kPin}}, owner);
    QCOMPARE(switched.status, 200);
    const auto guessed =
        server_.post("/auth/pin-switch/", Json{{"user_id", kassirId}, {"pin", "0000"}}, server_.freshToken("agent"));
    // Which refusal it is does not matter here, just that the stored success of the owner's switch
    // is not handed out.
    QVERIFY2(guessed.status != 200, guessed.raw.c_str());
    QVERIFY(!guessed.body.contains("token"));
    {
        const auto db = server_.openDb();
        auto &st = db->query("SELECT COUNT(*) FROM idempotent_replies WHERE body LIKE '%token%'");
        QVERIFY(st.executeStep());
        QCOMPARE(st.getColumn(0).getInt64(), int64_t(0));
        // The statement has returned its row but has not run to its end; the reset ends the read
        // it holds on the database.
        st.reset();
    }

    // The same key with another body is another request.
    const std::string manager = server_.freshToken("manager");
    server_.extraHeaders = {{"Idempotency-Key", "store-k1"}};
    const auto created = server_.post("/stores/", Json{{"name", "Key store"}}, manager);
    QCOMPARE(created.status, 201);
    // The key is known but its body differs, so the answer is neither a replay nor a second store.
    QCOMPARE(server_.post("/stores/", Json{{"name", "Other store"}}, manager).status, 422);
    const auto again = server_.post("/stores/", Json{{"name", "Key store"}}, manager);
    QCOMPARE(again.status, 201);
    // Creating the store once more would give a new id, so an equal id shows that the kept answer
    // came back.
    QCOMPARE(again.body["id"], created.body["id"]);

    // Rights that changed since the answer was kept: no replay.
    const int64_t managerId = server_.get("/auth/me/", manager).body["id"].get<int64_t>();
    {
        // The row ties the manager to one store, after which he may no longer create stores. User,
        // key and body are those of the replay that worked a moment ago, so the changed rights
        // alone explain the 403. The row is not removed, which is harmless in the last slot.
        const auto db = server_.openDb();
        db->exec("INSERT INTO user_stores(user_id, store_id) VALUES (?, ?)", managerId,
                 created.body["id"].get<int64_t>());
    }
    QCOMPARE(server_.post("/stores/", Json{{"name", "Key store"}}, manager).status, 403);
    server_.extraHeaders.clear();
}

// Makes a main with a QCoreApplication, so the test needs no display. The moc file is included
// below because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TstServerAuth)
#include "tst_server_auth.moc"
