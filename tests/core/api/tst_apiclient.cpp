/*
 * Drives the client over real loopback connections and checks both ends: `server.requests` shows
 * what was sent, the awaited result shows what the caller gets. `awaitTask` runs a coroutine to
 * its end like a plain call, and `failureOf` turns its exception into a value to inspect. Client
 * and server share one thread, so the server answers only while an event loop runs, mostly the
 * nested one inside `awaitTask`. To go offline, a test destroys its server or uses an address that
 * refuses connections.
 */
#include "core/api/ApiClient.h"
#include "core/storage/PrefKeys.h"
#include "support/TestPlatform.h"
#include "support/AwaitTask.h"
#include "CountingPreferences.h"

#include <QTemporaryDir>
#include "ScriptedServer.h"

#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <memory>
#include <vector>

using Json = ApiClient::Json;

// JSON compared as its text, which also shows in a failure message.
static QString js(const Json &j)
{
    return QString::fromStdString(j.dump());
}
using namespace std::chrono_literals;

// Lets a query be a column of test data and be read back by `QFETCH`; the macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(ApiQuery)

namespace {

// Gives the `ApiException` a task ends with, or nothing when it succeeds, so `QVERIFY(failure)`
// also catches a call that should have failed but did not. Exceptions of other types pass through
// and fail the test.
template <typename T>
std::optional<ApiException> failureOf(QCoro::Task<T> task)
{
    try {
        awaitTask(std::move(task));
    } catch (const ApiException &e) {
        return e;
    }
    return std::nullopt;
}

// An address whose connections are refused: a port that was listened on and closed again.
QString refusedBase()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    // Read before closing, because a closed server reports port 0. The system picked the port, so
    // it was free a moment ago and nothing listens on it afterwards.
    const quint16 port = server.serverPort();
    server.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

// A listening socket whose queue of unaccepted connections is full: further connects hang.
struct FullBacklog {
    QTcpServer server;
    // Kept until the end of the test: destroying a socket could free its place in the queue and
    // let the client's connect through.
    std::vector<std::unique_ptr<QTcpSocket>> fillers;

    FullBacklog()
    {
        // Has an effect only when set before `listen`.
        server.setListenBacklogSize(0);
        server.listen(QHostAddress::LocalHost);
        // Connections stay in the system's queue instead of being taken out by the event loop.
        server.pauseAccepting();
        // Systems may queue more connections than asked for, so the loop goes on until a connect
        // does not finish within 300 ms, with 16 as the upper bound.
        for (int i = 0; i < 16; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            socket->connectToHost(QHostAddress::LocalHost, server.serverPort());
            const bool connected = socket->waitForConnected(300);
            fillers.push_back(std::move(socket));
            if (!connected)
                break;
        }
    }
    [[nodiscard]] QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()); }
};

} // namespace

class TstApiClient : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Sends three requests from one client: before a token is set, with a token and another
    // language, and after the token is removed. Changes must show in the next request, and without
    // a token the header is absent, not empty.
    void headersAndAddress()
    {
        TestPlatform platform;
        ScriptedServer server;
        ApiClient api(server.base(), platform.prefs());
        // The client adds the "/api/v1" part itself, so the paths given to its methods begin after
        // it.
        QCOMPARE(api.baseUrl(), server.base() + QStringLiteral("/api/v1"));
        QCOMPARE(api.language(), QStringLiteral("uz"));

        awaitTask(api.get(QStringLiteral("/auth/me/")));
        api.setToken(QStringLiteral("s3cret"));
        api.setLanguage(QStringLiteral("ru"));
        awaitTask(api.get(QStringLiteral("/stores/"), {{QStringLiteral("store"), 3}}));
        api.setToken(std::nullopt);
        awaitTask(api.post(QStringLiteral("/auth/logout/")));

        QCOMPARE(server.requests.size(), 3);
        // References into the list hold only while no further request is added, so all three
        // requests are sent before this point.
        const auto &first = server.requests[0];
        QCOMPARE(first.method, QByteArray("GET"));
        QCOMPARE(first.target, QByteArray("/api/v1/auth/me/"));
        QCOMPARE(first.headers.value("accept"), QByteArray("application/json"));
        QCOMPARE(first.headers.value("accept-language"), QByteArray("uz"));
        QVERIFY(!first.headers.contains("authorization"));
        const auto &second = server.requests[1];
        QCOMPARE(second.target, QByteArray("/api/v1/stores/?store=3"));
        QCOMPARE(second.headers.value("accept-language"), QByteArray("ru"));
        QCOMPARE(second.headers.value("authorization"), QByteArray("Token s3cret"));
        QVERIFY(!server.requests[2].headers.contains("authorization"));
    }

    // The key is the path and the encoded query, with the parameters in the order the caller gave
    // them. Without parameters there is no "?" either.
    void cacheKey_data()
    {
        QTest::addColumn<ApiQuery>("query");
        QTest::addColumn<QString>("key");
        QTest::newRow("no query") << ApiQuery{} << QStringLiteral("/reports/daily/");
        QTest::newRow("insertion order")
            << ApiQuery{{QStringLiteral("store"), 3}, {QStringLiteral("date"), QStringLiteral("2024-05-01")}}
            << QStringLiteral("/reports/daily/?store=3&date=2024-05-01");
        // Parameters are not sorted, so the same two in another order make a different cache
        // entry.
        QTest::newRow("other order, other key")
            << ApiQuery{{QStringLiteral("date"), QStringLiteral("2024-05-01")}, {QStringLiteral("store"), 3}}
            << QStringLiteral("/reports/daily/?date=2024-05-01&store=3");
        // Form encoding: a space becomes "+", while "&", "=" and "/" become %26, %3D and %2F.
        // Cyrillic is encoded by its UTF-8 bytes, so "Н" gives %D0%9D.
        QTest::newRow("encoded")
            << ApiQuery{{QStringLiteral("q"), QStringLiteral("non & bread=1/2")}, {QStringLiteral("s"), QStringLiteral("Нон")}}
            << QStringLiteral("/reports/daily/?q=non+%26+bread%3D1%2F2&s=%D0%9D%D0%BE%D0%BD");
        QTest::newRow("values as text")
            << ApiQuery{{QStringLiteral("active"), true}, {QStringLiteral("min"), 2.5}}
            << QStringLiteral("/reports/daily/?active=true&min=2.5");
    }

    void cacheKey()
    {
        QFETCH(ApiQuery, query);
        QFETCH(QString, key);
        QCOMPARE(ApiClient::cacheKey(QStringLiteral("/reports/daily/"), query), key);
    }

    void sendsTheQueryAsItsKey()
    {
        TestPlatform platform;
        ScriptedServer server;
        ApiClient api(server.base(), platform.prefs());
        awaitTask(api.get(QStringLiteral("/x/"), {{QStringLiteral("q"), QStringLiteral("a b&c")}}));
        // The same encoding as in the cache key must go over the wire: "a b&c" arrives as
        // "a+b%26c".
        QCOMPARE(server.requests.value(0).target, QByteArray("/api/v1/x/?q=a+b%26c"));
    }

    void offlineReadServesTheCachedCopy()
    {
        TestPlatform platform;
        auto server = std::make_unique<ScriptedServer>();
        server->answer = [](const auto &) { return ScriptedServer::reply(200, R"({"total":"125000.00","rows":[1,2]})"); };
        ApiClient api(server->base(), platform.prefs());
        QSignalSpy changed(&api, &ApiClient::offlineChanged);
        const ApiQuery query{{QStringLiteral("store"), 3}, {QStringLiteral("date"), QStringLiteral("2024-05-01")}};

        // The two clock readings enclose the online read. Below, `cachedAt` must fall between
        // them, which shows that it is the time of storing and not the time of the offline read.
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        const Json online = awaitTask(api.get(QStringLiteral("/reports/daily/"), query));
        const qint64 after = QDateTime::currentMSecsSinceEpoch();
        QVERIFY(!api.offline());
        QVERIFY(api.cache().contains(QStringLiteral("/reports/daily/?store=3&date=2024-05-01")));
        // The flag was already false, so a successful read signals nothing.
        QCOMPARE(changed.size(), 0);

        server.reset(); // the server goes away: connections are refused
        Json offline = awaitTask(api.get(QStringLiteral("/reports/daily/"), query));
        QCOMPARE(js(offline), js(online));
        QVERIFY(api.offline());
        QVERIFY(api.cachedAt().toMSecsSinceEpoch() >= before);
        QVERIFY(api.cachedAt().toMSecsSinceEpoch() <= after);
        QCOMPARE(changed.size(), 1);

        // A caller changing its copy leaves the cache alone.
        offline["rows"].clear();
        // Read again after the caller emptied "rows" in its own copy.
        QCOMPARE(js(awaitTask(api.get(QStringLiteral("/reports/daily/"), query))), js(online));

        // Another order of the same parameters is another key: nothing cached for it.
        const auto failure = failureOf(api.get(
            QStringLiteral("/reports/daily/"), {query[1], query[0]}));
        QVERIFY(failure && failure->network());
        // The flag tells that the latest read was served from the cache, not that the network is
        // down. This read found no copy and failed, so the flag goes back to false.
        QVERIFY(!api.offline());
        QVERIFY(api.cachedAt().isValid()); // never cleared

        // Reachable again: the flag follows the latest read.
        ScriptedServer again;
        ApiClient api2(again.base(), platform.prefs());
        awaitTask(api2.get(QStringLiteral("/y/")));
        QVERIFY(!api2.offline());
    }

    // One row for each kind of request, as each has to report an unreachable server in the same
    // way.
    void networkFailures_data()
    {
        QTest::addColumn<QString>("method");
        QTest::newRow("get") << QStringLiteral("get");
        QTest::newRow("all") << QStringLiteral("all");
        QTest::newRow("post") << QStringLiteral("post");
        QTest::newRow("patch") << QStringLiteral("patch");
        QTest::newRow("download") << QStringLiteral("download");
    }

    void networkFailures()
    {
        QFETCH(QString, method);
        TestPlatform platform;
        ApiClient api(refusedBase(), platform.prefs());
        const QString path = QStringLiteral("/reports/export/");
        std::optional<ApiException> failure;
        if (method == QStringLiteral("get"))
            failure = failureOf(api.get(path));
        else if (method == QStringLiteral("all"))
            failure = failureOf(api.all(path));
        else if (method == QStringLiteral("post"))
            failure = failureOf(api.post(path, Json{{"a", 1}}));
        else if (method == QStringLiteral("patch"))
            failure = failureOf(api.patch(path, Json{{"a", 1}}));
        else
            failure = failureOf(api.download(path));
        QVERIFY(failure);
        QVERIFY(failure->network());
        // No answer came, so there is no HTTP status: the failure carries 0 and a fixed marker
        // text in place of a server message.
        QCOMPARE(failure->status(), 0);
        QCOMPARE(failure->message(), QStringLiteral("__network__"));
        // Nothing was cached for this path, so even the reads end in a failure instead of an
        // offline copy.
        QVERIFY(!api.offline());
    }

    void hangingConnectTimesOut()
    {
        TestPlatform platform;
        FullBacklog backlog;
        ApiClient api(backlog.base(), platform.prefs());
        // Shortened so that the test need not sit through the client's usual limit.
        api.setConnectTimeout(300ms);
        const auto failure = failureOf(api.get(QStringLiteral("/auth/me/")));
        QVERIFY(failure);
        QVERIFY(failure->network());
    }

    void aSlowAnswerIsWaitedFor()
    {
        TestPlatform platform;
        ScriptedServer server;
        // Far longer than the 200 ms allowed for connecting, so the test passes only if that limit
        // stops counting once the connection stands.
        server.delay = 1500ms;
        server.answer = [](const auto &) { return ScriptedServer::reply(200, R"({"slow":true})"); };
        ApiClient api(server.base(), platform.prefs());
        api.setConnectTimeout(200ms); // connecting is quick; only connecting is timed
        QCOMPARE(js(awaitTask(api.get(QStringLiteral("/reports/period/")))), js((Json{{"slow", true}})));
    }

    // How an error body becomes a message: a text in "detail" is used alone; otherwise each field
    // with texts gives a line of its own; when nothing usable is left, the message is "HTTP" and
    // the status.
    void errorBodies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("detail") << 403 << QByteArray("{\"detail\":\"Ruxsat yo'q.\"}") << QStringLiteral("Ruxsat yo'q.");
        // Texts of one field are joined with ", " and fields with a line break. The number in "n"
        // is no text, so that field is left out.
        QTest::newRow("fields")
            << 400 << QByteArray("{\"name\":[\"Bo'sh bo'lmasin.\",\"Juda uzun.\"],\"price\":\"Noto'g'ri son.\",\"n\":5}")
            << QStringLiteral("name: Bo'sh bo'lmasin., Juda uzun.\nprice: Noto'g'ri son.");
        // A "detail" that is an object is passed over, and the remaining field "code" makes the
        // message.
        QTest::newRow("detail not a text")
            << 400 << QByteArray(R"({"detail":{"x":1},"code":"bad"})") << QStringLiteral("code: bad");
        QTest::newRow("a list") << 400 << QByteArray(R"(["a","b"])") << QStringLiteral("HTTP 400");
        QTest::newRow("empty object") << 409 << QByteArray("{}") << QStringLiteral("HTTP 409");
        QTest::newRow("numbers only") << 422 << QByteArray(R"({"a":1,"b":2.5})") << QStringLiteral("HTTP 422");
        QTest::newRow("not JSON") << 500 << QByteArray("<html>Server Error</html>") << QStringLiteral("HTTP 500");
        QTest::newRow("no body") << 502 << QByteArray() << QStringLiteral("HTTP 502");
        QTest::newRow("not found") << 404 << QByteArray(R"({"detail":"Topilmadi."})") << QStringLiteral("Topilmadi.");
    }

    void errorBodies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        TestPlatform platform;
        ScriptedServer server;
        server.answer = [&](const auto &) { return ScriptedServer::reply(status, body); };
        ApiClient api(server.base(), platform.prefs());
        // Reads and writes must build the same message. The list is complete before the loop body
        // starts, so all three requests have been sent by the first check.
        for (auto failure : {failureOf(api.get(QStringLiteral("/x/"))),
                             failureOf(api.post(QStringLiteral("/x/"), Json{{"a", 1}})),
                             failureOf(api.patch(QStringLiteral("/x/"), Json{{"a", 1}}))}) {
            QVERIFY(failure);
            QCOMPARE(failure->message(), message);
            QCOMPARE(failure->status(), status);
            QVERIFY(!failure->network());
        }
        // The reads of "/x/" failed with a status, and such answers must not be kept as offline
        // copies.
        QVERIFY(!api.cache().contains(QStringLiteral("/x/")));
        // A download names only the status.
        const auto failure = failureOf(api.download(QStringLiteral("/x/")));
        QVERIFY(failure);
        QCOMPARE(failure->message(), QStringLiteral("HTTP %1").arg(status));
    }

    void unauthorizedStartsTheAction()
    {
        TestPlatform platform;
        ScriptedServer server;
        server.answer = [](const auto &) {
            return ScriptedServer::reply(401, R"({"detail":"Invalid token."})", "WWW-Authenticate: Token\r\n");
        };
        ApiClient api(server.base(), platform.prefs());
        api.setToken(QStringLiteral("old"));
        int calls = 0;
        api.setOnUnauthorized([&] {
            ++calls;
            // The action changes the client while the client is still handling the 401, so
            // `setToken` has to work from inside the callback.
            api.setToken(std::nullopt);
        });
        auto failure = failureOf(api.get(QStringLiteral("/auth/me/")));
        QVERIFY(failure);
        QCOMPARE(failure->status(), 401);
        QCOMPARE(failure->message(), QStringLiteral("Invalid token."));
        // The action runs once per failed request, and the caller still gets the exception with
        // the server's own text.
        QCOMPARE(calls, 1);
        QVERIFY(!api.token());
        QCOMPARE(failureOf(api.post(QStringLiteral("/a/")))->status(), 401);
        QCOMPARE(failureOf(api.patch(QStringLiteral("/a/"), Json::object()))->status(), 401);
        QCOMPARE(failureOf(api.download(QStringLiteral("/a/")))->status(), 401);
        // One call from the read above and one each from the post, the patch and the download.
        QCOMPARE(calls, 4);

        // Without an action a 401 is just a failure; an action that throws does not change it.
        api.setOnUnauthorized({});
        QCOMPARE(failureOf(api.get(QStringLiteral("/auth/me/")))->status(), 401);
        api.setOnUnauthorized([] { throw std::runtime_error("boom"); });
        QCOMPARE(failureOf(api.get(QStringLiteral("/auth/me/")))->status(), 401);
    }

    void writes()
    {
        TestPlatform platform;
        ScriptedServer server;
        // Answers 204 without a body to a logout and otherwise sends the received body back under
        // "echo", so that one result shows the whole round trip.
        server.answer = [](const ScriptedServer::Request &r) {
            if (r.target.endsWith("/logout/"))
                return ScriptedServer::reply(204, {});
            // With no request body the word null fills the place, because an empty one would make
            // the answer invalid JSON.
            return ScriptedServer::reply(201, R"({"id":7,"echo":)" + (r.body.isEmpty() ? "null" : r.body) + "}");
        };
        ApiClient api(server.base(), platform.prefs());

        // An answer without a body gives a null value and not a failure.
        QCOMPARE(js(awaitTask(api.post(QStringLiteral("/auth/logout/")))), js(Json()));
        // "z" before "a" shows that keys go out in the order given, and the text "0.50" that its
        // final zero is kept. Both are compared as exact text below.
        const Json body = {{"z", "0.50"}, {"a", 1}};
        const Json created = awaitTask(
            api.post(QStringLiteral("/customers/"), body, {{QStringLiteral("store"), 2}}));
        QCOMPARE(created.dump(), std::string(R"({"id":7,"echo":{"z":"0.50","a":1}})"));
        QCOMPARE(js(awaitTask(api.patch(QStringLiteral("/stores/7/"), Json{{"name", "Yangi"}}))["id"]), js(Json(7)));

        QCOMPARE(server.requests.size(), 3);
        QCOMPARE(server.requests[1].method, QByteArray("POST"));
        QCOMPARE(server.requests[1].target, QByteArray("/api/v1/customers/?store=2"));
        QCOMPARE(server.requests[1].headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(server.requests[1].body, QByteArray(R"({"z":"0.50","a":1})"));
        QCOMPARE(server.requests[2].method, QByteArray("PATCH"));
        QCOMPARE(server.requests[2].target, QByteArray("/api/v1/stores/7/"));
        QCOMPARE(server.requests[2].body, QByteArray(R"({"name":"Yangi"})"));
        // Writes are never cached.
        QCOMPARE(api.cache().size(), 0);
    }

    // The suggested name comes from the Content-Disposition header, cut to its last path part.
    // When no usable name is left, it is "fayl".
    void download_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QString>("name");
        QTest::newRow("quoted") << QByteArray(R"(attachment; filename="hisobot 2024-05.xlsx")")
                                << QStringLiteral("hisobot 2024-05.xlsx");
        // An unquoted name ends at the ";", so the size that follows is not part of it.
        QTest::newRow("unquoted, then more") << QByteArray("attachment; filename=labels.pdf; size=10")
                                             << QStringLiteral("labels.pdf");
        QTest::newRow("no file name") << QByteArray("attachment") << QStringLiteral("fayl");
        QTest::newRow("no header") << QByteArray() << QStringLiteral("fayl");
        QTest::newRow("a path") << QByteArray(R"(attachment; filename="../../.config/autostart/x.desktop")")
                                << QStringLiteral("x.desktop");
        // A backslash separates folders on every platform, not only on Windows, so the name is cut
        // at the last one.
        QTest::newRow("a windows path") << QByteArray(R"(attachment; filename="..\..\evil.bat")")
                                        << QStringLiteral("evil.bat");
        // ".." is a folder and not a file name, so the fallback is used, as it is for the empty
        // part after the slash in the next row.
        QTest::newRow("parent folder") << QByteArray(R"(attachment; filename="..")") << QStringLiteral("fayl");
        QTest::newRow("ends in a slash") << QByteArray(R"(attachment; filename="reports/")") << QStringLiteral("fayl");
    }

    void download()
    {
        QFETCH(QByteArray, header);
        QFETCH(QString, name);
        TestPlatform platform;
        ScriptedServer server;
        // Holds a zero byte and a byte that is not valid UTF-8, so any handling as text would
        // change it. The length is given because a C string would end at the zero byte.
        const QByteArray bytes("PK\x03\x04\x00\xff binary", 14);
        server.answer = [&](const auto &) {
            // A row without a header value leaves the line out completely; when present, the line
            // has to bring its own line end, since `reply` adds none.
            return ScriptedServer::reply(200, bytes, header.isEmpty() ? QByteArray() : "Content-Disposition: " + header + "\r\n");
        };
        ApiClient api(server.base(), platform.prefs());
        const auto [body, fileName] = awaitTask(
            api.download(QStringLiteral("/reports/daily/export/"), {{QStringLiteral("store"), 1}}));
        QCOMPARE(body, bytes);
        QCOMPARE(fileName, name);
        QCOMPARE(server.requests.value(0).target, QByteArray("/api/v1/reports/daily/export/?store=1"));
        // Files are not kept as offline copies.
        QCOMPARE(api.cache().size(), 0);
    }

    // A 201 is a success for a write, but a download takes nothing except 200 as a file. The
    // server did answer, so the failure is not a network one.
    void downloadNeedsExactly200()
    {
        TestPlatform platform;
        ScriptedServer server;
        server.answer = [](const auto &) {
            return ScriptedServer::reply(201, "data", "Content-Disposition: attachment; filename=a.pdf\r\n");
        };
        ApiClient api(server.base(), platform.prefs());
        const auto failure = failureOf(api.download(QStringLiteral("/x/")));
        QVERIFY(failure);
        QCOMPARE(failure->status(), 201);
        QCOMPARE(failure->message(), QStringLiteral("HTTP 201"));
        QVERIFY(!failure->network());
    }

    void oversizedAnswerIsReturnedButNotCached()
    {
        TestPlatform platform;
        auto server = std::make_unique<ScriptedServer>();
        // 199,999 letters in quotes: 200,001 characters of JSON.
        const QByteArray big = '"' + QByteArray(199999, 'a') + '"';
        int n = 0;
        // The first request gets the small answer and later ones the big one. Both lambda captures
        // are references, so `n` and `big` must outlive the server's use of them.
        server->answer = [&](const auto &) { return ScriptedServer::reply(200, n++ == 0 ? "[\"older\"]" : big); };
        ApiClient api(server->base(), platform.prefs());
        QCOMPARE(js(awaitTask(api.get(QStringLiteral("/reports/products/")))), js(Json::array({"older"})));
        // The limit applies to the cache only: the caller gets all 199999 letters.
        const Json answer = awaitTask(api.get(QStringLiteral("/reports/products/")));
        QCOMPARE(answer.get<std::string>().size(), size_t(199999));

        server.reset();
        // The oversized answer did not replace the cached one, so offline the reader gets the
        // answer before it.
        QCOMPARE(js(awaitTask(api.get(QStringLiteral("/reports/products/")))), js(Json::array({"older"})));
        QVERIFY(api.offline());
    }

    void cutShortAnswerIsANetworkFailure()
    {
        TestPlatform platform;
        ScriptedServer server;
        int n = 0;
        server.answer = [&](const auto &) -> QByteArray {
            // The first request gets a complete answer, which leaves a copy in the cache for the
            // second one to fall back on.
            if (n++ == 0)
                return ScriptedServer::reply(200, R"({"rows":[1,2,3]})");
            // Promises 100 bytes, sends 9 and hangs up.
            return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"rows\":[";
        };
        ApiClient api(server.base(), platform.prefs());
        awaitTask(api.get(QStringLiteral("/stocks/")));
        // Served from the cache, which keeps the complete answer.
        QCOMPARE(js(awaitTask(api.get(QStringLiteral("/stocks/")))), js((Json{{"rows", {1, 2, 3}}})));
        // The status line said 200, yet a body shorter than promised counts as an unreachable
        // server and not as a short answer.
        QVERIFY(api.offline());
        QCOMPARE(js(api.cache().find(QStringLiteral("/stocks/"))->body), js((Json{{"rows", {1, 2, 3}}})));
    }

    // A successful answer need not be an object. No body gives null, whatever the status, and text
    // that is not JSON is returned as a JSON string, so "pong" arrives with quotes in its dump.
    void bodiesThatAreNotObjects_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected"); // JSON text of the result
        QTest::newRow("list") << 200 << QByteArray("[1,2]") << QStringLiteral("[1,2]");
        QTest::newRow("number") << 200 << QByteArray("42") << QStringLiteral("42");
        QTest::newRow("empty 200") << 200 << QByteArray() << QStringLiteral("null");
        QTest::newRow("204") << 204 << QByteArray() << QStringLiteral("null");
        QTest::newRow("plain text") << 200 << QByteArray("pong") << QStringLiteral(R"("pong")");
    }

    void bodiesThatAreNotObjects()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        TestPlatform platform;
        ScriptedServer server;
        server.answer = [&](const auto &) { return ScriptedServer::reply(status, body); };
        ApiClient api(server.base(), platform.prefs());
        QCOMPARE(QString::fromStdString(awaitTask(api.get(QStringLiteral("/x/"))).dump()), expected);
    }

    // Relates the pages a server has to the requests made and the items returned. Each page holds
    // two items, so 25 pages stop at 20 requests and 40 items.
    void pagedReads_data()
    {
        QTest::addColumn<int>("pages");      // pages the server has; 0: a plain list
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("items");
        // The server sends a bare list of three here; it is taken as the complete result after one
        // request.
        QTest::newRow("plain list") << 0 << 1 << 3;
        QTest::newRow("one page") << 1 << 1 << 2;
        QTest::newRow("second page is the last") << 2 << 2 << 4;
        QTest::newRow("cut after 20 pages") << 25 << 20 << 40;
    }

    void pagedReads()
    {
        QFETCH(int, pages);
        QFETCH(int, requests);
        QFETCH(int, items);
        TestPlatform platform;
        ScriptedServer server;
        server.answer = [&](const ScriptedServer::Request &r) {
            if (pages == 0)
                return ScriptedServer::reply(200, R"([{"id":1},{"id":2},{"id":3}])");
            const int page = QUrlQuery(QUrl(QString::fromLatin1(r.target))).queryItemValue(QStringLiteral("page")).toInt();
            // A null "next" marks the last page. The address in "next" leads nowhere: all counted
            // requests arrive at this server, so the client uses it only as a sign that there is
            // more and counts the pages itself.
            Json answer = {{"count", pages * 2},
                           {"next", page < pages ? Json("http://x/?page=" + std::to_string(page + 1)) : Json()},
                           {"results", {{{"id", page * 10 + 1}}, {{"id", page * 10 + 2}}}}};
            return ScriptedServer::reply(200, QByteArray::fromStdString(answer.dump()));
        };
        ApiClient api(server.base(), platform.prefs());
        const Json all = awaitTask(api.all(QStringLiteral("/products/"), {{QStringLiteral("store"), 5}}));
        QVERIFY(all.is_array());
        QCOMPARE(int(all.size()), items);
        QCOMPARE(int(server.requests.size()), requests);
        // The page number is added after the caller's own parameters, starting from 1.
        QCOMPARE(server.requests[0].target, QByteArray("/api/v1/products/?store=5&page=1"));
        // Ids are page * 10 + 1 and + 2, so the second item of page 1 has the id 12; this shows
        // that the items keep their order.
        if (pages > 0)
            QCOMPARE(js(all[1]["id"]), js(Json(12)));
        // Each page is cached under its own key.
        QVERIFY(api.cache().contains(QStringLiteral("/products/?store=5&page=%1").arg(requests)));
    }

    void pagedReadKeepsThePlaceOfAGivenPage()
    {
        TestPlatform platform;
        ScriptedServer server;
        server.answer = [](const auto &) { return ScriptedServer::reply(200, R"({"next":null,"results":[]})"); };
        ApiClient api(server.base(), platform.prefs());
        awaitTask(api.all(QStringLiteral("/p/"), {{QStringLiteral("page"), 9}, {QStringLiteral("q"), QStringLiteral("x")}}));
        // A page given by the caller is overwritten, 9 by 1, but keeps its place before "q". As
        // the order is part of the cache key, moving it would make another key.
        QCOMPARE(server.requests.value(0).target, QByteArray("/api/v1/p/?page=1&q=x"));
    }

    void pagedReadOfAStrangeAnswerFails()
    {
        TestPlatform platform;
        ScriptedServer server;
        server.answer = [](const auto &) { return ScriptedServer::reply(200, R"({"detail":"ok"})"); };
        ApiClient api(server.base(), platform.prefs());
        // A valid object that is neither a list nor a page with "results" must fail and not pass
        // for an empty list. The server was reached, so it is no network failure.
        const auto failure = failureOf(api.all(QStringLiteral("/p/")));
        QVERIFY(failure);
        QVERIFY(!failure->network());
    }

    void offlinePagedReadUsesCachedPages()
    {
        TestPlatform platform;
        auto server = std::make_unique<ScriptedServer>();
        server->answer = [](const ScriptedServer::Request &r) {
            // Only pages 1 and 2 are asked for here: the first names a next page, the second ends
            // the walk.
            const bool first = r.target.contains("page=1");
            return ScriptedServer::reply(200, first ? R"({"next":"p2","results":[1]})" : R"({"next":null,"results":[2]})");
        };
        ApiClient api(server->base(), platform.prefs());
        const Json online = awaitTask(api.all(QStringLiteral("/customers/")));
        server.reset();
        // The offline walk follows the cached pages as the online one did: "next" in the copy of
        // page 1 leads on to the copy of page 2, and the joined result is the same.
        QCOMPARE(js(awaitTask(api.all(QStringLiteral("/customers/")))), js(online));
        QVERIFY(api.offline());
    }

    void cacheSurvivesRestartAndBurstsAreWrittenOnce()
    {
        TestPlatform platform;
        QTemporaryDir dir;
        const QString cachePath = dir.filePath(QStringLiteral("api-cache.json"));
        auto server = std::make_unique<ScriptedServer>();
        server->answer = [](const ScriptedServer::Request &r) {
            // Sends the request target back, so that each cached answer tells which request it
            // belongs to.
            return ScriptedServer::reply(200, R"({"at":")" + r.target + R"("})");
        };
        {
            // Given a path, the cache lives in that file and can be loaded by the second client
            // below.
            ApiClient api(server->base(), platform.prefs(), nullptr, cachePath);
            // Long enough that the burst never reaches it: only the end of the burst writes.
            api.cache().setPersistDelay(1h);
            for (int i = 0; i < 10; ++i)
                awaitTask(api.get(QStringLiteral("/stocks/"), {{QStringLiteral("page"), i}}));
            QCOMPARE(api.cache().writes(), 0);
            api.cache().flush();
            // Ten answers, one write: the burst is saved as a whole.
            QCOMPARE(api.cache().writes(), 1);
            awaitTask(api.get(QStringLiteral("/last/")));
        } // destruction writes the last answer
        server.reset();
        // With its own file in use, the cache must leave nothing in the preferences.
        QVERIFY(!platform.prefs().contains(QStringLiteral("api.cache")));
        ApiClient api(refusedBase(), platform.prefs(), nullptr, cachePath);
        // Ten pages of "/stocks/" and the one "/last/" answer. This client has only a refusing
        // address, so all of them come from the file.
        QCOMPARE(api.cache().size(), 11);
        QCOMPARE(js(awaitTask(api.get(QStringLiteral("/last/")))["at"]), js(Json("/api/v1/last/")));
        QVERIFY(api.offline());
    }

    void destroyingTheClientEndsRunningRequests()
    {
        TestPlatform platform;
        ScriptedServer server;
        // Long enough that the answer cannot arrive during the test.
        server.delay = 1h;
        auto api = std::make_unique<ApiClient>(server.base(), platform.prefs());
        auto task = api->get(QStringLiteral("/slow/"));
        // Waits until the request has reached the server, so that the client is destroyed in the
        // middle of it and not before it was sent.
        QTRY_COMPARE(server.requests.size(), 1);
        api.reset();
        // The coroutine outlives its client and still has to finish, as a network failure; a task
        // left hanging would block here.
        const auto failure = failureOf(std::move(task));
        QVERIFY(failure && failure->network());
    }
};

// Needs no window, but sockets and timers need an application object with an event loop.
QTEST_GUILESS_MAIN(TstApiClient)
#include "tst_apiclient.moc"
