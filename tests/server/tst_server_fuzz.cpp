// Random and malformed requests over every endpoint: no answer of 500 or more, the process alive, the data file
// intact. ZARIVO_FUZZ_REQUESTS sets the count (3,000 by default; run a long session by hand with a larger one),
// ZARIVO_FUZZ_SEED repeats a run; the seed is printed either way.

#include "RawHttp.h"
#include "ServerFixture.h"


#include <QtTest>

#include <random>

namespace {

// One row of the request table: request() turns it into a request line. A path holds at most one
// "{id}", because a single occurrence is replaced. `signedIn` makes an Authorization header
// likely, but some requests leave it out on purpose.
struct Endpoint {
    const char *method;
    const char *path;
    bool signedIn;
};

// Rows are drawn uniformly by index, so a new row joins the run by being listed, and a path with
// two methods gets two shares. Adding, removing or moving a row changes what an old seed produces.
const Endpoint kEndpoints[] = {
    {"POST", "/api/v1/auth/login/", false},
    {"GET", "/api/v1/auth/me/", true},
    {"GET", "/api/v1/auth/pin-users/", true},
    {"POST", "/api/v1/auth/pin-switch/", true},
    {"GET", "/api/v1/auth/company/", true},
    {"PATCH", "/api/v1/auth/company/", true},
    {"POST", "/api/v1/auth/company/telegram-test/", true},
    {"GET", "/api/v1/app/version/", false},
    {"GET", "/api/v1/stores/", true},
    {"POST", "/api/v1/stores/", true},
    {"PATCH", "/api/v1/stores/{id}/", true},
    {"POST", "/api/v1/stores/{id}/rotate-display-token/", true},
    {"GET", "/api/v1/employees/", true},
    {"POST", "/api/v1/employees/", true},
    {"POST", "/api/v1/employees/{id}/set-pin/", true},
    {"POST", "/api/v1/employees/{id}/deactivate/", true},
    {"POST", "/api/v1/sync/push/", true},
    {"GET", "/api/v1/sync/pull/", true},
    {"GET", "/api/v1/products/", true},
    {"GET", "/api/v1/stocks/", true},
    {"POST", "/api/v1/products/", true},
    {"PATCH", "/api/v1/products/{id}/", true},
    {"GET", "/api/v1/products/labels/", true},
    {"POST", "/api/v1/stock/kirim/", true},
    {"POST", "/api/v1/stock/korreksiya/", true},
    {"PATCH", "/api/v1/stocks/{id}/", true},
    {"GET", "/api/v1/suppliers/", true},
    {"POST", "/api/v1/suppliers/", true},
    {"PATCH", "/api/v1/suppliers/{id}/", true},
    {"GET", "/api/v1/suppliers/{id}/ledger/", true},
    {"POST", "/api/v1/suppliers/{id}/pay/", true},
    {"GET", "/api/v1/customers/", true},
    {"GET", "/api/v1/customers/debtors/", true},
    {"POST", "/api/v1/customers/", true},
    {"GET", "/api/v1/customers/{id}/", true},
    {"PATCH", "/api/v1/customers/{id}/", true},
    {"POST", "/api/v1/customers/{id}/topup/", true},
    {"POST", "/api/v1/customers/{id}/pay_debt/", true},
    {"POST", "/api/v1/customers/{id}/adjust/", true},
    {"GET", "/api/v1/customers/{id}/ledger/", true},
    {"GET", "/api/v1/customers/{id}/reminder/", true},
    {"POST", "/api/v1/customers/debtors/notify/", true},
    {"GET", "/api/v1/receipts/", true},
    {"GET", "/api/v1/receipts/{id}/", true},
    {"GET", "/api/v1/returns/", true},
    {"POST", "/api/v1/returns/", true},
    {"GET", "/api/v1/expenses/", true},
    {"POST", "/api/v1/expenses/", true},
    {"GET", "/api/v1/shifts/", true},
    {"POST", "/api/v1/shifts/{id}/reopen/", true},
    {"GET", "/api/v1/reports/daily/", true},
    {"GET", "/api/v1/stock/movements/", true},
    {"GET", "/api/v1/b2b/offers/", true},
    {"POST", "/api/v1/b2b/offers/", true},
    {"PATCH", "/api/v1/b2b/offers/{id}/", true},
    {"GET", "/api/v1/b2b/orders/", true},
    {"POST", "/api/v1/b2b/orders/", true},
    {"GET", "/api/v1/b2b/orders/{id}/", true},
    {"POST", "/api/v1/b2b/orders/{id}/submit/", true},
    {"POST", "/api/v1/b2b/orders/{id}/confirm/", true},
    {"POST", "/api/v1/b2b/orders/{id}/ship/", true},
    {"POST", "/api/v1/b2b/orders/{id}/receive/", true},
    {"POST", "/api/v1/b2b/orders/{id}/cancel/", true},
    {"GET", "/api/v1/b2b/partners/", true},
    {"PATCH", "/api/v1/b2b/partners/{id}/", true},
    {"POST", "/api/v1/b2b/pay/", true},
    {"GET", "/api/v1/b2b/ledger/", true},
    {"GET", "/api/v1/b2b/restock/", true},
    {"POST", "/api/v1/b2b/restock/orders/", true},
    {"POST", "/api/v1/display/state/", true},
    {"GET", "/app/display/", false},
};

// Members the endpoints read, so that random bodies reach past the first check.
const char *const kNames[] = {"username", "password", "device", "name", "fingerprint", "platform", "user_id", "pin",
                              "phone", "address", "description", "is_public", "notify", "telegram_chat_id",
                              "is_active", "role", "stores", "first_name", "ops", "client_op_id", "type", "payload",
                              "store_id", "lines", "payments", "product_id", "qty", "unit_price", "discount", "method",
                              "amount", "customer", "sold_at", "local_number", "state", "total", "given", "change",
                              "currency", "cash", "kind", "supplier_id", "title", "counted_cash", "date", "timezone",
                              "barcode", "sell_price", "unit", "category", "image_data", "qty_delta", "low_stock",
                              "unit_cost", "paid_amount", "from_cash", "note", "opening_debt", "balance", "debt",
                              "source"};
// object() puts one of these over a random "type" value in 60 of 100 cases, and body() gives one
// to each sync operation it builds.
const char *const kTypes[] = {"sale.create", "customer.create", "customer.debt_payment", "stock.kirim",
                              "expense.create", "shift.close", "unknown"};
// query() draws names independently, so the same parameter can appear twice in one query.
const char *const kParams[] = {"page",     "page_size", "store",   "since", "limit", "days", "token",
                               "platform", "current",   "ids",     "size",  "copies", "lang"};

// Builds requests as raw text instead of through a JSON library, so that it can also produce what
// a library would not write: NaN, cut bodies, unclosed brackets, stray bytes. All choices come
// from one generator, and the test loop draws from it too. A draw added or removed anywhere
// therefore shifts everything after it, and an old seed then gives a different run.
class Fuzzer {
public:
    explicit Fuzzer(uint64_t seed)
        : rng_(seed)
    {
    }

    // Gives 0 to n - 1; n must be at least 1, since the distribution needs a lower bound no
    // greater than the upper. The standard leaves the distribution's algorithm to the library, so
    // a seed repeats a run with the same standard library, not necessarily with another.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    // pick(100) gives 0 to 99, so chance(5) is true for 0 to 4 and chance(0) is never true.
    bool chance(int percent) { return pick(100) < percent; }

    std::string number()
    {
        // Mostly edges of number types: 9223372036854775808 is one past the largest signed 64-bit
        // integer, 18446744073709551616 one past the largest unsigned one, 2147483648 one past the
        // 32-bit one, and 1e999 is beyond a double. NaN is not valid JSON at all.
        static const char *const odd[] = {"0", "-0", "1e308", "-1e308", "1e999", "9223372036854775808",
                                          "-9223372036854775809", "18446744073709551616", "0.000000001",
                                          "123456789012345678901234567890", "1.5", "-1", "2147483648", "NaN"};
        if (chance(50))
            return odd[pick(static_cast<int>(std::size(odd)))];
        // The remainder is 0 to 1,999,999, so the result runs from -1,000,000 to 999,999. The cast
        // comes before the subtraction because unsigned arithmetic would wrap instead of going
        // negative.
        return std::to_string(static_cast<int64_t>(rng_() % 2000000) - 1000000);
    }

    std::string text()
    {
        static const char *const odd[] = {"", " ", "owner", "kassir", "NAQD", "QARZ", "BALANS", "KARTA", "cash",
                                          "2024-05-01T09:30:00.000Z", "0000-01-01T00:00:00Z", "9999-12-31T23:59:59Z",
                                          "12.50", "1e3", "-5", "abc", "<script>x</script>", "\\u0000", "\\ud800",
                                          "Asia/Tashkent", "../../etc/passwd", "' OR 1=1 --", "\\\"", "ÿ", "Ўзбек"};
        if (chance(70))
            return odd[pick(static_cast<int>(std::size(odd)))];
        // Usually 0 to 39 letters; in 5 of 100 cases 5,000 to 74,999, to reach the length checks.
        std::string s(static_cast<size_t>(chance(5) ? 5000 + pick(70000) : pick(40)), 'a');
        for (char &ch : s)
            ch = static_cast<char>('a' + pick(26));
        return s;
    }

    // value() and object() call each other, and `depth` grows with each level so that the
    // recursion can end.
    std::string value(int depth)
    {
        // Past depth 6 the kinds are 0 to 3, which are plain values, so nothing nests further.
        // Without this bound a body could grow without end.
        const int kind = depth > 6 ? pick(4) : pick(7);
        switch (kind) {
        case 0:
            return number();
        case 1:
            return "\"" + text() + "\"";
        case 2:
            return chance(50) ? "true" : "false";
        case 3:
            return "null";
        case 4:
            return object(depth + 1);
        case 5: {
            std::string s = "[";
            // Normally 0 to 3 elements, now and then up to 299; the elements are nested values
            // themselves.
            const int n = pick(chance(5) ? 300 : 4);
            for (int i = 0; i < n; ++i)
                s += (i ? "," : "") + value(depth + 1);
            return s + "]";
        }
        default:
            // A draw of 0 gives the valid "[]". A larger one, say 3, gives "[[[[]" with three
            // brackets left open, which makes the whole body around it malformed.
            return "[" + std::string(static_cast<size_t>(pick(200)), '[') + "]";
        }
    }

    std::string object(int depth)
    {
        // Names are drawn with repeats, so an object can carry the same member twice. Some names
        // come from text() and match no member the endpoints know.
        std::string s = "{";
        const int n = pick(chance(3) ? 200 : 8);
        for (int i = 0; i < n; ++i) {
            const std::string name = chance(85) ? kNames[pick(static_cast<int>(std::size(kNames)))] : text();
            std::string v = value(depth);
            if (name == "type" && chance(60))
                v = "\"" + std::string(kTypes[pick(static_cast<int>(std::size(kTypes)))]) + "\"";
            // The inner parentheses make a std::string first; the separator can then be added in
            // front of it, where two bare C strings could not be joined.
            s += (i ? "," : "") + ("\"" + name + "\":" + v);
        }
        return s + "}";
    }

    std::string body()
    {
        // Four kinds have one chance in ten each: raw bytes, a cut object, a run of open brackets
        // and a sync batch. The other six in ten are plain objects.
        switch (pick(10)) {
        case 0: {
            // The bytes may include NUL; they survive because the string keeps its own length.
            std::string raw(static_cast<size_t>(pick(300)), '\0');
            for (char &ch : raw)
                ch = static_cast<char>(pick(256));
            return raw;
        }
        case 1: {
            std::string s = object(0);
            // The + 1 lets the full length be drawn, so the cut ranges from an empty body to the
            // untouched object.
            return s.substr(0, static_cast<size_t>(pick(static_cast<int>(s.size()) + 1)));
        }
        case 2:
            return std::string(static_cast<size_t>(1000 + pick(5000)), '[');
        case 3:
            // The envelope has the form of a real push, so the operations inside get looked at.
            // Ids come from 100,000 values and can repeat across requests, which also sends an
            // operation id a second time with other contents.
            return "{\"ops\": [" + [this] {
                std::string ops;
                const int n = pick(6);
                for (int i = 0; i < n; ++i)
                    ops += (i ? "," : "") + std::string("{\"client_op_id\":\"fz-") + std::to_string(rng_() % 100000)
                        + "\",\"type\":\"" + kTypes[pick(static_cast<int>(std::size(kTypes)))]
                        + "\",\"payload\":" + object(1) + "}";
                return ops;
            }() + "]}";
        default:
            return object(0);
        }
    }

    std::string query()
    {
        std::string q;
        const int n = pick(4);
        for (int i = 0; i < n; ++i) {
            q += (i ? "&" : "?") + std::string(kParams[pick(static_cast<int>(std::size(kParams)))]) + "=";
            switch (pick(5)) {
            case 0:
                q += number();
                break;
            case 1:
                // Percent-escapes for a NUL, the byte 0xFF, which no UTF-8 text contains, and
                // "..".
                q += "%00%ff%2e%2e";
                break;
            case 2:
                // Up to 2,999 digits, far past what any integer type holds.
                q += std::string(static_cast<size_t>(pick(3000)), '9');
                break;
            default:
                q += std::to_string(pick(5));
            }
        }
        return q;
    }

    // A request text; `truncated` when its body is shorter than it says, so that the sender must close.
    std::string request(const std::vector<std::string> &tokens, bool &truncated)
    {
        truncated = false;
        const Endpoint &e = kEndpoints[pick(static_cast<int>(std::size(kEndpoints)))];
        std::string path = e.path;
        // Ids 0 to 11 have a chance of meeting real rows. The rest are runs of nines: 19 of them
        // already exceed a signed 64-bit integer, and none at all leaves an empty path segment.
        if (const auto at = path.find("{id}"); at != std::string::npos)
            path.replace(at, 4, chance(80) ? std::to_string(pick(12)) : std::string(static_cast<size_t>(pick(30)), '9'));
        std::string method = chance(95) ? e.method : (chance(50) ? "DELETE" : "GETX");
        // Tested on the method after its possible replacement, so a GET endpoint called with
        // DELETE gets a body like any other.
        std::string body = method == "GET" ? (chance(5) ? this->body() : std::string()) : this->body();
        // Sign-ins hash for a quarter of a second each; most of them carry bodies refused before the hash.
        if (std::string(e.path) == "/api/v1/auth/login/" && chance(70))
            body = "{\"username\": " + value(3) + "}";
        std::string out = method + " " + path + query() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        // One in ten signed-in requests carries no token and one in ten of the rest a random text.
        // text() holds no line breaks, so the header stays one line. `tokens` must not be empty,
        // as pick() needs at least 1.
        if (e.signedIn && !chance(10))
            out += "Authorization: Token " + (chance(90) ? tokens[static_cast<size_t>(pick(static_cast<int>(tokens.size())))] : text()) + "\r\n";
        if (chance(80))
            out += "Content-Type: " + std::string(chance(80) ? "application/json" : "text/plain; charset=koi8-r") + "\r\n";
        // Cases 0, 1 and 4 frame the body themselves and return; cases 2 and 3 add headers and
        // fall through to the ordinary length at the end.
        switch (pick(20)) {
        case 0:
            out += "Content-Length: " + std::to_string(body.size()) + "\r\nContent-Length: 1\r\n\r\n" + body;
            return out;
        case 1:
            // One chunk with its size in hex, then the closing zero chunk. An empty body gives
            // size 0, which already ends the message, so the second "0" arrives as stray bytes
            // after it.
            out += "Transfer-Encoding: chunked\r\n\r\n" + [&] {
                char size[16];
                std::snprintf(size, sizeof size, "%zx", body.size());
                return std::string(size) + "\r\n" + body + "\r\n0\r\n\r\n";
            }();
            return out;
        case 2:
            out += "X-Junk: " + std::string(static_cast<size_t>(pick(20000)), 'j') + "\r\n";
            break;
        case 3:
            out += "Accept-Encoding: gzip, br\r\nConnection: close\r\n";
            break;
        case 4:
            // Promises 1 to 5 bytes more than it sends: a body of 10 bytes claims 11 to 15. The
            // server would wait for the rest, hence the flag that tells the caller to stop
            // sending.
            out += "Content-Length: " + std::to_string(body.size() + 1 + static_cast<size_t>(pick(5))) + "\r\n\r\n" + body;
            truncated = true;
            return out;
        default:
            break;
        }
        return out + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    }

private:
    std::mt19937_64 rng_;
};

} // namespace

class TstServerFuzz : public QObject {
    Q_OBJECT

private slots:
    void randomRequests();
};

void TstServerFuzz::randomRequests()
{
    // One server takes the whole run, so what earlier requests stored is there for later ones to
    // meet.
    ServerFixture server;
    std::string error;
    QVERIFY2(server.start(error), error.c_str());
    // request() picks from this list by index, so its order and length are part of what a seed
    // repeats.
    const std::vector<std::string> tokens = {server.token("owner"), server.token("manager"), server.token("kassir"),
                                             server.token("agent"), server.token("producer")};

    const int count = qEnvironmentVariableIsSet("ZARIVO_FUZZ_REQUESTS") ? qEnvironmentVariableIntValue("ZARIVO_FUZZ_REQUESTS") : 3000;
    const uint64_t seed = qEnvironmentVariableIsSet("ZARIVO_FUZZ_SEED")
        ? qEnvironmentVariable("ZARIVO_FUZZ_SEED").toULongLong()
        : std::random_device()();
    // Printed before the first request, so that the seed is in the log even if the run ends
    // abruptly.
    qInfo("fuzzing with %d requests, ZARIVO_FUZZ_SEED=%llu", count, static_cast<unsigned long long>(seed));
    Fuzzer fuzz(seed);
    int answered = 0;
    for (int i = 0; i < count; ++i) {
        bool truncated = false;
        const std::string request = fuzz.request(tokens, truncated);
        RawHttp c;
        QVERIFY(c.open(server.port(), "127.0.4." + std::to_string(1 + i % 200)));
        // The result is not checked: a request refused early may find its connection closed while
        // it is still being written. The answer read below decides.
        c.send(request);
        // A client that stops sending: a whole request is still answered, a cut one is dropped.
        if (truncated || fuzz.chance(20))
            c.shutdownWrite();
        const auto a = c.read(60000);
        // Status 0 means that no answer came. It passes the check below, as a cut request may be
        // dropped, but is left out of the count.
        answered += a.status != 0;
        QVERIFY2(a.status < 500, qPrintable(QString("request %1 answered %2: %3")
                                                 .arg(i)
                                                 .arg(a.status)
                                                 .arg(QString::fromStdString(request.substr(0, 300)))));
        // A dropped connection alone does not show whether the process is still there, so after
        // requests 499, 999 and so on an ordinary one has to succeed.
        if (i % 500 == 499)
            QVERIFY2(server.get("/app/version/?platform=macos").status == 200, "the server stopped answering");
    }
    qInfo("%d of %d requests answered, none with 500 or more", answered, count);
    // The server is stopped first, so that the check below sees the file after its last write; a
    // crash during the run would also show in the exit code.
    QCOMPARE(server.stop(), 0);

    // The file's own check; PostgreSQL keeps its pages consistent by itself.
    if (!ServerFixture::onPostgres())
        QCOMPARE(server.openDb()->scalarText("PRAGMA integrity_check"), std::optional<std::string>("ok"));
}

QTEST_GUILESS_MAIN(TstServerFuzz)
#include "tst_server_fuzz.moc"
