// The server under hostile or careless clients: bodies that could exhaust the parser, framing and header
// abuse, slow and idle connections, floods of sign-ins, guessing, and TLS.

#include "RawHttp.h"
#include "ServerFixture.h"

#include <httplib.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <QtTest>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

namespace {

// A certificate for 127.0.0.1 made on the spot, so that no key is kept with the sources.
bool writeSelfSignedCertificate(const std::string &certFile, const std::string &keyFile)
{
    EVP_PKEY *key = EVP_EC_gen("P-256");
    X509 *cert = X509_new();
    // Either call may return null; everything below that uses them hangs on this flag.
    bool ok = key && cert;
    if (ok) {
        // The field counts from zero, so 2 stands for X.509 version 3.
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        // Valid from an hour ago to an hour ahead, counted in seconds from now: enough for one
        // test run, with room for a small clock difference.
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        // This points into the certificate, which keeps ownership, so it is not freed here.
        X509_NAME *name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("127.0.0.1"), -1,
                                   -1, 0);
        // An issuer equal to the subject is what makes the certificate self-signed. It has to be
        // set before signing, because the signature covers it.
        X509_set_issuer_name(cert, name);
        // X509_sign returns the size of the signature, or 0 on failure.
        ok = X509_sign(cert, key, EVP_sha256()) > 0;
    }
    if (ok) {
        FILE *c = std::fopen(certFile.c_str(), "w");
        FILE *k = std::fopen(keyFile.c_str(), "w");
        // The null cipher and callbacks write the key without a passphrase, so the server can load
        // it unattended.
        ok = c && k && PEM_write_X509(c, cert) == 1 && PEM_write_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
        if (c)
            std::fclose(c);
        if (k)
            std::fclose(k);
    }
    // Reached on success and failure alike; both free functions accept null. The certificate holds
    // its own reference to the key, so the two are released separately.
    X509_free(cert);
    EVP_PKEY_free(key);
    return ok;
}

} // namespace

// All tests share one running server, and Qt Test runs the slots in the order declared here, so a
// test meets what earlier ones left behind. Tests that use up a connection cap or lock out
// sign-ins therefore connect from loopback addresses of their own, and the guessing tests aim at
// accounts whose lock does not hinder the others. A new test that trips a limit needs an unused
// address too.
class TstServerHardening : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void oversizedShapesRefused_data();
    void oversizedShapesRefused();
    void ordinaryShapesAccepted();
    void displayStateChecked_data();
    void displayStateChecked();
    void storedDisplayStateAlwaysDrawn();
    void framingChecked_data();
    void framingChecked();
    void chunkedAndPipelinedRequests();
    void headersLimited_data();
    void headersLimited();
    void halfClosedClientGetsItsAnswer();
    void slowClientsDoNotBlockOthers();
    void slowHeadersHitTheirDeadline();
    void connectionsCappedPerAddress();
    void loginFloodAnsweredWithRetryAfter();
    void guessesLockOneAddressOnly();
    void concurrentGuessesCountedBeforeTheCheck();
    void concurrentPinGuessesCountedBeforeTheCheck();
    void tlsServed();

private:
    std::string tok(const char *user) { return server_.token(user); }
    // Asks for an endpoint that needs no sign-in, so a failure here points at the server and not
    // at a token.
    [[nodiscard]] bool alive() { return server_.get("/app/version/?platform=macos").status == 200; }
    // nested(2) gives "[[1]]": the brackets balance, so a refusal is due to the depth and not to
    // broken syntax.
    static std::string nested(int depth, const std::string &inner = "1")
    {
        return std::string(static_cast<size_t>(depth), '[') + inner + std::string(static_cast<size_t>(depth), ']');
    }
    static std::string loginBody(const std::string &user, const std::string &password)
    {
        return Json{{"username", user}, {"password", password}}.dump();
    }

    ServerFixture server_;
    int64_t store_ = 0;
};

void TstServerHardening::initTestCase()
{
    std::string error;
    QVERIFY2(server_.start(error), error.c_str());
    // Takes the id of the first store in the owner's list; the fixture's data must hold at least
    // one.
    store_ = server_.get("/stores/", tok("owner")).body["results"][0]["id"].get<int64_t>();
}

void TstServerHardening::cleanupTestCase()
{
    QCOMPARE(server_.stop(), 0);
}

void TstServerHardening::oversizedShapesRefused_data()
{
    QTest::addColumn<std::string>("path");
    QTest::addColumn<std::string>("body");
    // Rows for endpoints that need a sign-in send the owner's token, so that the 400 expected
    // below is not hidden behind a 401.
    QTest::addColumn<bool>("signedIn");

    QTest::newRow("50,000 nested arrays before the last member")
        << std::string("/auth/login/") << "{\"a\": " + nested(50000) + ", \"username\": \"x\"}" << false;
    QTest::newRow("nested device") << std::string("/auth/login/")
                                   << "{\"username\": \"owner\", \"password\": \"x\", \"device\": {\"name\": "
                                          + nested(500) + "}}"
                                   << false;
    QTest::newRow("nested display state") << std::string("/display/state/")
                                          << "{\"store_id\": 1, \"payload\": {\"extra\": " + nested(100) + "}}" << true;
    QTest::newRow("nested notify") << std::string("/auth/company/") << "{\"notify\": {\"x\": " + nested(70) + "}}" << true;
    // Seventy objects one inside another around a single 1, all closed again: valid JSON that is
    // only too deep, and nested through objects where the rows above use arrays.
    QTest::newRow("nested objects") << std::string("/auth/login/") << [] {
        std::string s;
        for (int i = 0; i < 70; ++i)
            s += "{\"a\":";
        s += "1";
        for (int i = 0; i < 70; ++i)
            s += "}";
        return s;
    }() << false;

    std::string members = "{";
    // Base 36 keeps the distinct names to four characters at most: 35 is "z", 36 is "10" and
    // 399,999 is "8kn3". The body comes to about 3.55 million bytes, below the 5,000,000 that
    // framingChecked sees refused with 413, so the expected 400 is about the number of members.
    for (int i = 0; i < 400000; ++i)
        members += (i ? ",\"" : "\"") + QByteArray::number(i, 36).toStdString() + "\":0";
    members += "}";
    QTest::newRow("400,000 members") << std::string("/auth/login/") << members << false;
    // Two characters per element, so 4,000,000 characters make exactly two million elements. The
    // closing bracket is added where the row is put together.
    std::string elements = "[0";
    while (elements.size() < 4000000)
        elements += ",0";
    QTest::newRow("two million elements") << std::string("/sync/push/") << "{\"ops\": " + elements + "]}" << true;
    // A hundred rows of 6,000 numbers. No single array is especially long, so this row is about
    // the total over the whole body.
    QTest::newRow("600,000 numbers in arrays") << std::string("/sync/push/") << "{\"ops\": [" + [] {
        std::string row = "[10";
        for (int i = 1; i < 6000; ++i)
            row += ",10";
        row += "]";
        std::string s;
        for (int i = 0; i < 100; ++i)
            s += (i ? "," : "") + row;
        return s;
    }() + "]}" << true;
    std::string empties = "[[]";
    while (empties.size() < 4000000)
        empties += ",[]";
    QTest::newRow("empty arrays in many arrays") << std::string("/sync/push/") << "{\"ops\": [" + [&] {
        std::string s;
        for (int i = 0; i < 500; ++i)
            s += (i ? "," : "") + empties.substr(0, 7000) + "]";
        return s;
    }() + "]}" << true;
}

void TstServerHardening::oversizedShapesRefused()
{
    QFETCH(std::string, path);
    QFETCH(std::string, body);
    QFETCH(bool, signedIn);
    const std::string token = signedIn ? tok("owner") : std::string();
    // The company endpoint takes its changes by PATCH, the others here by POST.
    const auto a = path == "/auth/company/" ? server_.patchRaw(path, body, token) : server_.postRaw(path, body, token);
    QCOMPARE(a.status, 400);
    // The refusal must also leave the process answering; a parser that ran out of stack would take
    // the server with it.
    QVERIFY(alive());
}

void TstServerHardening::ordinaryShapesAccepted()
{
    // The deepest and widest bodies the till sends stay well inside the limits.
    Json ops = Json::array();
    // The ids shape-0 to shape-499 differ, so no operation is a repeat of another and each has to
    // come back with a result of its own.
    for (int i = 0; i < 500; ++i)
        ops.push_back(ServerFixture::saleOp("shape-" + std::to_string(i), store_, 1, "1", "1000", "NAQD"));
    const auto a = server_.post("/sync/push/", Json{{"ops", ops}}, tok("owner"));
    QCOMPARE(a.status, 200);
    QCOMPARE(a.body["results"].size(), size_t(500));
}

void TstServerHardening::displayStateChecked_data()
{
    QTest::addColumn<Json>("payload");
    QTest::addColumn<int>("status");

    // Shared by the valid row: a line with members and number types as the display expects them.
    const Json line = {{"name", "Non"}, {"qty", 1.0}, {"unit", ""}, {"price", 3000.0}, {"total", 3000.0}};
    QTest::newRow("till's cart") << Json{{"state", "cart"}, {"lines", {line}}, {"discount", 0}, {"total", 3000},
                                         {"store", "Do'kon"}, {"currency", "so'm"}, {"at", 1714550000000}}
                                 << 200;
    // 2^63 is one more than the largest signed 64-bit integer, and a double holds it exactly, so
    // this is the first whole amount that no longer fits.
    QTest::newRow("total of 2^63") << Json{{"state", "cart"}, {"total", 9223372036854775808.0}} << 400;
    // The braces matter: the innermost pair is a member, the next level makes an object of it, and
    // the outer one an array with that single line.
    QTest::newRow("line price 1e300") << Json{{"state", "paid"}, {"lines", {{{"price", 1e300}}}}} << 400;
    // Here the figure is a JSON string; as a number, 1e400 would be beyond a double.
    QTest::newRow("given as text") << Json{{"state", "paid"}, {"given", "1e400"}} << 400;
    QTest::newRow("name of 10,000 letters") << Json{{"lines", {{{"name", std::string(10000, 'a')}}}}} << 400;
    QTest::newRow("line not an object") << Json{{"lines", {1}}} << 400;
    QTest::newRow("state a number") << Json{{"state", 5}} << 400;
    // Members the check does not know must not cause a refusal, as long as the known ones are in
    // order.
    QTest::newRow("unknown members kept") << Json{{"state", "idle"}, {"theme", {{"dark", true}}}} << 200;
}

void TstServerHardening::displayStateChecked()
{
    QFETCH(Json, payload);
    QFETCH(int, status);
    // The rows hold only the payload; the store id is added here because it is not known until the
    // server has started.
    QCOMPARE(server_.post("/display/state/", Json{{"store_id", store_}, {"payload", payload}}, tok("agent")).status,
             status);
}

void TstServerHardening::storedDisplayStateAlwaysDrawn()
{
    // A state stored before the checks existed, with figures no number format can hold.
    const Json store = server_.get("/stores/", tok("owner")).body["results"][0];
    {
        // Written straight into the database, because the endpoint would refuse such figures, as
        // displayStateChecked shows. The conflict clause is needed since that test has already
        // stored a state for the same store.
        server_.openDb()->exec("INSERT INTO display_states(store_id, payload, updated_at) VALUES (?, ?, 'x') "
                               "ON CONFLICT(store_id) DO UPDATE SET payload = excluded.payload",
                               store["id"].get<int64_t>(),
                               R"({"state": "paid", "total": 1e300, "given": -9.3e18, "change": 9223372036854775808,
                       "lines": [{"name": "x", "qty": 1e200, "price": 1.5e19, "total": -1e19}]})");
    }
    for (int i = 0; i < 2; ++i) {
        // The display page takes the store's own display token from the query and no sign-in.
        const auto page = server_.get("/app/display/?token=" + store["display_token"].get<std::string>());
        QCOMPARE(page.status, 200);
        // The page must show an em dash for figures it cannot format. Together with the 200 this
        // shows that it was drawn to the end and not abandoned at the first such number.
        QVERIFY(page.raw.find("\u2014") != std::string::npos);
    }
    QVERIFY(alive());
}

void TstServerHardening::framingChecked_data()
{
    QTest::addColumn<std::string>("request");
    QTest::addColumn<int>("status");

    // The account does not exist, so even the well framed request is answered with 400, by the
    // sign-in check.
    const std::string body = loginBody("nobody-here", "wrong-pass");
    const std::string start = "POST /api/v1/auth/login/ HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n";
    const std::string size = std::to_string(body.size());
    // Repeated lengths are refused even when they agree; the next row has them differ.
    QTest::newRow("two equal lengths") << start + "Content-Length: " + size + "\r\nContent-Length: " + size + "\r\n\r\n" + body << 400;
    QTest::newRow("two lengths") << start + "Content-Length: " + size + "\r\nContent-Length: 3\r\n\r\n" + body << 400;
    QTest::newRow("length with letters") << start + "Content-Length: 12abc\r\n\r\n" + body << 400;
    QTest::newRow("negative length") << start + "Content-Length: -1\r\n\r\n" + body << 400;
    QTest::newRow("length list") << start + "Content-Length: " + size + ", " + size + "\r\n\r\n" + body << 400;
    // The two headers give different ends for the body. A proxy and a server that each believed
    // another one would disagree on where the next request starts.
    QTest::newRow("length and chunked") << start + "Content-Length: " + size + "\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" << 400;
    QTest::newRow("gzip encoding") << start + "Transfer-Encoding: gzip\r\n\r\n" << 400;
    QTest::newRow("chunked twice") << start + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" << 400;
    QTest::newRow("bad chunk size") << start + "Transfer-Encoding: chunked\r\n\r\nzz\r\n" << 400;
    QTest::newRow("header without colon") << start + "Broken header\r\nContent-Length: 0\r\n\r\n" << 400;
    QTest::newRow("folded header") << start + "X-A: 1\r\n  folded\r\nContent-Length: 0\r\n\r\n" << 400;
    // No byte of the body follows, so the 413 has to come from the declared length alone, before
    // anything is read.
    QTest::newRow("body over the limit") << start + "Content-Length: 5000000\r\n\r\n" << 413;
    QTest::newRow("well framed") << start + "Content-Length: " + size + "\r\n\r\n" + body << 400;
}

void TstServerHardening::framingChecked()
{
    QFETCH(std::string, request);
    QFETCH(int, status);
    auto a = RawHttp::request(server_.port(), request);
    QCOMPARE(a.status, status);
    // Every row but one sends a badly framed or too long request. After those the server cannot
    // tell where a next request would begin, so it must close the connection. The well framed row
    // has the same status as most others, so its message shows that it got as far as the sign-in.
    if (QByteArray(QTest::currentDataTag()) == "well framed")
        QVERIFY(a.body.find("Wrong username") != std::string::npos);
    else
        QCOMPARE(a.headers["connection"], std::string("close"));
}

void TstServerHardening::chunkedAndPipelinedRequests()
{
    const std::string body = loginBody("owner", ServerFixture::kPassword);
    std::string chunked = "POST /api/v1/auth/login/ HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n"
                          "Content-Type: application/json\r\n\r\n";
    // Cuts the body into chunks of 7 bytes, the last one possibly shorter. A body of 40 bytes
    // would give five chunks of size 7 and one of size 5, so members and values are split across
    // chunk borders.
    for (size_t i = 0; i < body.size(); i += 7) {
        const std::string part = body.substr(i, 7);
        char size[16];
        std::snprintf(size, sizeof size, "%zx", part.size());
        chunked += std::string(size) + "\r\n" + part + "\r\n";
    }
    // A chunk of size zero ends the body; the empty line after it closes the trailer section.
    chunked += "0\r\n\r\n";
    RawHttp c;
    QVERIFY(c.open(server_.port(), "127.0.0.9"));
    // Three requests in one write: each is answered in order on the same connection.
    QVERIFY(c.send(chunked + RawHttp::get("/api/v1/app/version/?platform=ios") + RawHttp::get("/api/v1/auth/me/")));
    auto a = c.read(10000);
    // The answers are told apart by their contents and order: a token, the plain 200, then a 401.
    // The last also shows that signing in does not sign in the connection, since that request
    // carries no token.
    QCOMPARE(a.status, 200);
    QVERIFY(Json::parse(a.body)["token"].is_string());
    QCOMPARE(c.read(10000).status, 200);
    QCOMPARE(c.read(10000).status, 401);
}

void TstServerHardening::headersLimited_data()
{
    QTest::addColumn<std::string>("request");
    QTest::addColumn<int>("status");

    const std::string get = "GET /api/v1/app/version/?platform=ios HTTP/1.1\r\nHost: x\r\n";
    QTest::newRow("20 KiB header") << get + "X-Big: " + std::string(20 * 1024, 'a') + "\r\n\r\n" << 431;
    std::string many;
    // These lines come to about 1,400 bytes together, far below the sizes in the other rows, so
    // the refusal is about their number.
    for (int i = 0; i < 150; ++i)
        many += "X-" + std::to_string(i) + ": 1\r\n";
    QTest::newRow("150 header lines") << get + many + "\r\n" << 431;
    // With the next row this brackets the limits: one line of 9 KiB is too long, while two lines
    // of 7,500 bytes pass, and so does a head of 15,000 bytes.
    QTest::newRow("9 KiB header line") << get + "X-Big: " + std::string(9 * 1024, 'a') + "\r\n\r\n" << 431;
    QTest::newRow("15 KiB in two lines") << get + "X-Big: " + std::string(7500, 'a') + "\r\nX-Big2: "
            + std::string(7500, 'a') + "\r\n\r\n"
                                         << 200;
}

void TstServerHardening::headersLimited()
{
    QFETCH(std::string, request);
    QFETCH(int, status);
    QCOMPARE(RawHttp::request(server_.port(), request).status, status);
}

void TstServerHardening::halfClosedClientGetsItsAnswer()
{
    RawHttp c;
    QVERIFY(c.open(server_.port()));
    QVERIFY(c.send(RawHttp::post("/api/v1/stores/", Json{{"name", "Half-closed"}}.dump(), tok("owner"))));
    // Closes only the sending side. The server sees the end of the stream right after a complete
    // request and must not take that for a client that has gone.
    c.shutdownWrite();
    const auto a = c.read(10000);
    QCOMPARE(a.status, 201);
    QCOMPARE(Json::parse(a.body)["name"].get<std::string>(), std::string("Half-closed"));
}

void TstServerHardening::slowClientsDoNotBlockOthers()
{
    // More connections than the server has worker threads, each stuck mid-request in a different way.
    std::vector<RawHttp> slow(60);
    // Twenty connections stop inside a header name, twenty send one byte of a body announced as
    // 1,000,000, and twenty send nothing.
    for (size_t i = 0; i < slow.size(); ++i) {
        QVERIFY(slow[i].open(server_.port(), "127.0.0.2"));
        if (i % 3 == 0)
            QVERIFY(slow[i].send("GET /api/v1/app/version/?platform=ios HTTP/1.1\r\nHo"));
        else if (i % 3 == 1)
            QVERIFY(slow[i].send("POST /api/v1/auth/login/ HTTP/1.1\r\nHost: x\r\nContent-Length: 1000000\r\n\r\n{"));
        // and every third is idle
    }
    for (int round = 0; round < 3; ++round) {
        // Steps over the connections stuck in their header name and feeds each one more byte, so
        // they look active without ever finishing the line.
        for (size_t i = 0; i < slow.size(); i += 3)
            QVERIFY(slow[i].send("s"));
        // Asked over a separate connection in each round: it has to be answered while all sixty
        // are still open.
        const auto a = server_.get("/app/version/?platform=macos");
        QCOMPARE(a.status, 200);
        QTest::qWait(300);
    }
}

void TstServerHardening::slowHeadersHitTheirDeadline()
{
    // A header line now and then keeps no connection open beyond the deadline for the whole head (10 s).
    RawHttp c;
    QVERIFY(c.open(server_.port(), "127.0.0.3"));
    // The request line is complete but no empty line follows, so the head never ends however many
    // headers are added.
    QVERIFY(c.send("GET /api/v1/app/version/?platform=ios HTTP/1.1\r\n"));
    QElapsedTimer clock;
    clock.start();
    bool sending = true;
    while (sending && clock.elapsed() < 20000) {
        QTest::qWait(1000);
        // send() fails once the server has closed its side. That may show a write or two late, as
        // the first write after a close can still be accepted locally.
        sending = c.send("X-Drip: 1\r\n");
    }
    const auto a = c.read(5000);
    // Either sign of the deadline will do: a failed send, or a 408 that can still be read.
    // Reaching 20 s, twice the deadline, with neither means that the drip kept the connection
    // open.
    QVERIFY2(!sending || a.status == 408, "still open after 20 s");
}

void TstServerHardening::connectionsCappedPerAddress()
{
    // Exactly as many as one address may hold; the next one from the same address is the first to
    // be refused.
    std::vector<RawHttp> held(128);
    for (RawHttp &c : held)
        QVERIFY(c.open(server_.port(), "127.0.0.4"));
    // The server has taken them all in once one of them is answered.
    QVERIFY(held.back().send(RawHttp::get("/api/v1/app/version/?platform=ios")));
    QCOMPARE(held.back().read(10000).status, 200);
    const auto refused = RawHttp::request(server_.port(), RawHttp::get("/api/v1/app/version/?platform=ios"), "127.0.0.4");
    QCOMPARE(refused.status, 429);
    // Another address is served at the same moment, so the cap is counted per address and not for
    // the server as a whole.
    QCOMPARE(RawHttp::request(server_.port(), RawHttp::get("/api/v1/app/version/?platform=ios"), "127.0.0.5").status, 200);
    // Giving up the connections must free their places. The server notices the closing in its own
    // time, so the macro below sends a new request again and again for up to 5 s.
    held.clear();
    QTRY_COMPARE_WITH_TIMEOUT(
        RawHttp::request(server_.port(), RawHttp::get("/api/v1/app/version/?platform=ios"), "127.0.0.4").status, 200,
        5000);
}

void TstServerHardening::loginFloodAnsweredWithRetryAfter()
{
    constexpr int kLogins = 48;
    std::vector<std::future<RawHttp::Answer>> logins;
    for (int i = 0; i < kLogins; ++i) {
        // std::launch::async forces a thread for each. The default policy may put the call off
        // until get(), and the sign-ins would then run one after another and flood nothing.
        logins.push_back(std::async(std::launch::async, [this, i] {
            const std::string source = "127.0.1." + std::to_string(i + 1);
            return RawHttp::request(server_.port(),
                                    RawHttp::post("/api/v1/auth/login/", loginBody("flood-" + std::to_string(i), "bogus-pass")),
                                    source, 60000);
        }));
    }
    // Other requests are answered while the sign-ins wait for hashing.
    QCOMPARE(server_.get("/auth/me/", tok("owner")).status, 200);
    int refused = 0;
    int checked = 0;
    for (auto &f : logins) {
        auto a = f.get();
        if (a.status == 429) {
            ++refused;
            // A client that is turned away must be told when to come back.
            QVERIFY(!a.headers["retry-after"].empty());
        } else {
            QCOMPARE(a.status, 400);
            ++checked;
        }
    }
    // Both counts are needed: a server that refuses everybody would satisfy the first check alone,
    // one that queues everybody the second.
    QVERIFY2(refused > 0, "no sign-in was turned away");
    QVERIFY2(checked > 0, "no sign-in was checked");
}

void TstServerHardening::guessesLockOneAddressOnly()
{
    const std::string here = "127.0.2.1";
    // Five wrong passwords are still checked and answered with 400; the sixth try is the one that
    // meets the lock.
    for (int i = 0; i < 5; ++i)
        QCOMPARE(RawHttp::request(server_.port(), RawHttp::post("/api/v1/auth/login/", loginBody("manager", "guess-" + std::to_string(i))), here).status,
                 400);
    // This time the password is right, so the 429 shows that the lock comes before the check. The
    // capital M shows that another spelling of the name does not start a fresh count.
    auto locked = RawHttp::request(server_.port(),
                                         RawHttp::post("/api/v1/auth/login/", loginBody("Manager", ServerFixture::kPassword)), here);
    QCOMPARE(locked.status, 429);
    QVERIFY(std::stoi(locked.headers["retry-after"]) > 0);
    // The right password from another address still signs in.
    const auto elsewhere = RawHttp::request(
        server_.port(), RawHttp::post("/api/v1/auth/login/", loginBody("manager", ServerFixture::kPassword)), "127.0.2.2");
    QCOMPARE(elsewhere.status, 200);
}

void TstServerHardening::concurrentGuessesCountedBeforeTheCheck()
{
    // All thirty aim at one account from one address at the same time. If a failure were counted
    // only after the slow hash, many could start before the count reached five.
    constexpr int kGuesses = 30;
    std::vector<std::future<int>> guesses;
    for (int i = 0; i < kGuesses; ++i)
        guesses.push_back(std::async(std::launch::async, [this, i] {
            return RawHttp::request(server_.port(),
                                    RawHttp::post("/api/v1/auth/login/", loginBody("omborchi", "guess-" + std::to_string(i))),
                                    "127.0.3.1", 60000)
                .status;
        }));
    int checked = 0;
    for (auto &g : guesses) {
        const int status = g.get();
        QVERIFY(status == 400 || status == 429);
        // A 400 means that the password was compared, a 429 that the try was turned away before
        // that.
        checked += status == 400;
    }
    // Five is the number that guessesLockOneAddressOnly allows one after another; sending them
    // together must not gain a single one more.
    QVERIFY2(checked <= 5, qPrintable(QString::number(checked) + " guesses were checked"));
}

void TstServerHardening::concurrentPinGuessesCountedBeforeTheCheck()
{
    // The target is the owner, while the guesses come from the sessions of another user.
    const int64_t owner = server_.get("/auth/me/", tok("owner")).body["id"].get<int64_t>();
    QCOMPARE(server_.post("/employees/" + std::to_string(owner) + "/set-pin/", Json{{"pin", "8642"}}, tok("owner")).status,
             200);
    constexpr int kGuesses = 12;
    // One token for each guess, so the limit has to hold for the account whose PIN is tried and
    // not for the session trying it.
    std::vector<std::string> tokens;
    for (int i = 0; i < kGuesses; ++i)
        tokens.push_back(server_.freshToken("kassir"));
    std::vector<std::future<int>> guesses;
    // The threads read `tokens` by reference. That holds because the vector is filled before the
    // first thread starts and is declared before the futures, whose destructors wait for their
    // threads even when a check returns early.
    for (int i = 0; i < kGuesses; ++i)
        guesses.push_back(std::async(std::launch::async, [this, i, owner, &tokens] {
            // The PINs run from 1000 to 1011, so none of them is the 8642 set above.
            const std::string pin = std::to_string(1000 + i);
            return RawHttp::request(server_.port(),
                                    RawHttp::post("/api/v1/auth/pin-switch/", Json{{"user_id", owner}, {"pin", pin}}.dump(),
                                                  tokens[static_cast<size_t>(i)]),
                                    {}, 60000)
                .status;
        }));
    // Each try is counted before its check: past five the PIN is locked (403), never checked again.
    int checked = 0;
    for (auto &g : guesses) {
        const int status = g.get();
        QVERIFY(status == 400 || status == 403);
        checked += status == 400;
    }
    QVERIFY2(checked <= 5, qPrintable(QString::number(checked) + " PINs were checked"));
}

void TstServerHardening::tlsServed()
{
    QTemporaryDir dir;
    const QString data = dir.path();
    QVERIFY(writeSelfSignedCertificate((data + "/cert.pem").toStdString(), (data + "/key.pem").toStdString()));
    QProcess tls;
    // Port 0 lets the system choose a free port, which is why the address has to be read from the
    // output below. The second server opens the same database as the one already running, so the
    // owner's password works here as well.
    tls.start(ZARIVO_SERVER_PROGRAM, QStringList{"serve"} + ServerFixture::databaseArgs(server_.database()) + QStringList{"--port", "0",
                                      "--tls-cert", data + "/cert.pem", "--tls-key", data + "/key.pem"});
    QVERIFY(tls.waitForStarted(10000));
    QByteArray line;
    // The line may arrive in pieces, so reading goes on until the newline. If the server exits or
    // stays silent for 10 s the loop ends, and the match below fails with whatever was printed.
    while (!line.contains('\n') && tls.waitForReadyRead(10000))
        line += tls.readAllStandardOutput();
    const auto match = QRegularExpression(R"(^listening on https://127\.0\.0\.1:(\d+)\n$)").match(QString::fromUtf8(line));
    QVERIFY2(match.hasMatch(), line.constData());
    const int port = match.captured(1).toInt();

    httplib::SSLClient client("127.0.0.1", port);
    // The certificate is signed by itself and known to no authority, so a client that verifies
    // would refuse the connection.
    client.enable_server_certificate_verification(false);
    // Sign-in hashing takes seconds on a busy machine.
    client.set_read_timeout(60, 0);
    // The result is empty when no answer came; it has to be tested before the status is read
    // through it.
    auto res = client.Get("/api/v1/app/version/?platform=macos");
    QVERIFY(res);
    QCOMPARE(res->status, 200);
    res = client.Post("/api/v1/auth/login/", loginBody("owner", ServerFixture::kPassword), "application/json");
    QVERIFY(res);
    QCOMPARE(res->status, 200);
    // Plain HTTP on the TLS port gets no answer.
    QCOMPARE(RawHttp::request(port, RawHttp::get("/api/v1/app/version/?platform=ios"), {}, 3000).status, 0);

    // terminate() asks the process to stop, by SIGTERM on Unix. An exit code of 0 shows that the
    // server shut down in order and was not simply killed.
    tls.terminate();
    QVERIFY(tls.waitForFinished(10000));
    QCOMPARE(tls.exitCode(), 0);

    QProcess wrong;
    // The two files are given the wrong way round, so neither holds what its option needs. The
    // server has to end by itself with code 1 and not go on listening without TLS.
    wrong.start(ZARIVO_SERVER_PROGRAM, QStringList{"serve"} + ServerFixture::databaseArgs(server_.database()) + QStringList{"--port", "0",
                                        "--tls-cert", data + "/key.pem", "--tls-key", data + "/cert.pem"});
    QVERIFY(wrong.waitForFinished(10000));
    QCOMPARE(wrong.exitCode(), 1);
}

QTEST_GUILESS_MAIN(TstServerHardening)
#include "tst_server_hardening.moc"
