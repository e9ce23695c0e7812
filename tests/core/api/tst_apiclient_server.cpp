/*
 * Runs ApiClient against a real server process on this machine. initTestCase fills a database,
 * starts the server on it and keeps the announced address in base_; without the program the whole
 * class is skipped. The tests then build their own client and preferences but share that one
 * server and its data, so records made by one test stay for the next, which is why store counts
 * are relative.
 */
#include "core/api/ApiClient.h"
#include "support/TestPlatform.h"
#include "support/AwaitTask.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

using Json = ApiClient::Json;

// JSON compared as its text, which also shows in a failure message.
static QString js(const Json &j)
{
    return QString::fromStdString(j.dump());
}

namespace {

// Runs the task to its end and gives back the ApiException it threw, or nothing if it succeeded;
// the task's own result is dropped. An exception of another type passes through to the calling
// test.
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

// Given to seed-demo and used again at sign-in, so both places have to share this one value.
const QString password = QStringLiteral("demo-pass-1");

} // namespace

// The client against the project's reference server over loopback.
class TstApiClientServer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Points QStandardPaths at test locations, so the user's own settings and caches are not
        // touched.
        QStandardPaths::setTestModeEnabled(true);
#ifdef ZARIVO_SERVER_BIN
        const QString program = QStringLiteral(ZARIVO_SERVER_BIN);
#else
        const QString program;
#endif
        if (program.isEmpty() || !QFileInfo(program).isExecutable())
            QSKIP("zarivo-server is not built");
        QVERIFY(dir_.isValid());
        const QString data = dir_.filePath(QStringLiteral("server.db"));
        // Seeding has to end before the server opens the same database. waitForFinished is also
        // false when the program could not start, so the exit code is read only after a real run.
        QProcess seed;
        seed.start(program, {QStringLiteral("seed-demo"), QStringLiteral("--data"), data,
                             QStringLiteral("--password"), password, QStringLiteral("--pin"), QStringLiteral("1234")});
        QVERIFY(seed.waitForFinished(60000));
        QCOMPARE(seed.exitCode(), 0);

        // Port 0 lets the system pick a free port, so a busy one cannot break the run; the port in
        // use is then known only from the line the server prints.
        server_.start(program, {QStringLiteral("serve"), QStringLiteral("--data"), data, QStringLiteral("--port"),
                                QStringLiteral("0")});
        QVERIFY(server_.waitForStarted());
        // Waits for a complete line while events keep running, since reading too early could cut
        // the address short.
        QTRY_VERIFY_WITH_TIMEOUT(server_.canReadLine(), 20000);
        const QString line = QString::fromUtf8(server_.readLine()).trimmed();
        const auto match = QRegularExpression(QStringLiteral("^listening on (http://\\S+)$")).match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line));
        base_ = match.captured(1);
    }

    void cleanupTestCase()
    {
        if (server_.state() != QProcess::NotRunning) {
            // terminate is only a request that the process may not follow, so kill comes after
            // five seconds.
            server_.terminate();
            if (!server_.waitForFinished(5000))
                server_.kill();
        }
    }

    void signInReadAndSignOut()
    {
        TestPlatform platform;
        ApiClient api(base_, platform.prefs());
        int unauthorized = 0;
        api.setOnUnauthorized([&] { ++unauthorized; });

        const auto wrong = failureOf(api.post(QStringLiteral("/auth/login/"),
                                              Json{{"username", "owner"}, {"password", "nope"}}));
        QVERIFY(wrong);
        // An error status is still an answer: network() stays false and status() holds the code,
        // here some 4xx.
        QVERIFY(!wrong->network());
        QVERIFY(wrong->status() >= 400 && wrong->status() < 500);
        QVERIFY(!wrong->message().isEmpty());
        QVERIFY(!wrong->message().startsWith(QStringLiteral("HTTP "))); // the server's own words

        const Json login = awaitTask(api.post(
            QStringLiteral("/auth/login/"),
            Json{{"username", "owner"},
                 {"password", password.toStdString()},
                 {"device", {{"name", "linux test"}, {"fingerprint", "0123456789abcdef0123456789abcdef"},
                             {"platform", "linux"}, {"app_version", "0.1.0"}}}}));
        QVERIFY(login["token"].is_string());
        const QString token = QString::fromStdString(login["token"].get<std::string>());
        api.setToken(token);

        const Json me = awaitTask(api.get(QStringLiteral("/auth/me/")));
        QCOMPARE(js(me["username"]), js(Json("owner")));
        QVERIFY(api.cache().contains(QStringLiteral("/auth/me/")));

        // Paged reading gives the same items as one big page.
        const Json whole = awaitTask(api.get(QStringLiteral("/products/"), {{QStringLiteral("page_size"), 500}}));
        const int count = int(whole["results"].size());
        // The cut-off check further down needs more items than the page limit lets through, and a
        // null next proves that this one page holds them all.
        QVERIFY(count > 20);
        QVERIFY(whole["next"].is_null());
        const int pageSize = count / 4 + 1; // four or five pages
        // With 21 products the page size is 21 / 4 + 1 = 6 and the pages hold 6, 6, 6 and 3, so
        // all() has to join several pages in order.
        const Json paged = awaitTask(api.all(QStringLiteral("/products/"), {{QStringLiteral("page_size"), pageSize}}));
        QCOMPARE(js(paged), js(whole["results"]));
        // One item a page: cut after the 20th page.
        const Json cut = awaitTask(api.all(QStringLiteral("/products/"), {{QStringLiteral("page_size"), 1}}));
        QCOMPARE(int(cut.size()), ApiClient::maxPages);
        QCOMPARE(js(cut[19]), js(whole["results"][19]));

        QCOMPARE(js(awaitTask(api.post(QStringLiteral("/auth/logout/")))), js(Json()));
        // Neither the refused login nor the sign-out may have run the callback; the 401 below has
        // to be its first call.
        QCOMPARE(unauthorized, 0);

        // The token is gone on the server: the next request is a 401 and starts the action.
        const auto expired = failureOf(api.get(QStringLiteral("/auth/me/")));
        QVERIFY(expired);
        QCOMPARE(expired->status(), 401);
        QCOMPARE(unauthorized, 1);
        // A refusal comes from a server that was reached, so it must not count as being offline.
        QVERIFY(!api.offline());
    }

    // A creation whose answer was lost is sent again with its key: one record, the same answer.
    void aRetriedCreationCreatesOnce()
    {
        TestPlatform platform;
        ApiClient api(base_, platform.prefs());
        const Json login = awaitTask(api.post(QStringLiteral("/auth/login/"),
                                              Json{{"username", "owner"}, {"password", password.toStdString()}}));
        api.setToken(QString::fromStdString(login["token"].get<std::string>()));
        const auto count = [&] { return awaitTask(api.all(QStringLiteral("/stores/"))).size(); };
        const size_t before = count();
        const QString key = ApiClient::newIdempotencyKey();
        QVERIFY(key != ApiClient::newIdempotencyKey());
        const Json body{{"name", "Olmazor"}};
        const Json first = awaitTask(api.postOnce(QStringLiteral("/stores/"), body, key));
        const Json again = awaitTask(api.postOnce(QStringLiteral("/stores/"), body, key));
        QCOMPARE(js(again["id"]), js(first["id"]));
        QCOMPARE(count(), before + 1);
        // The same body under a new key makes a second store, so it is the key and not the name
        // that marks a repeat.
        awaitTask(api.postOnce(QStringLiteral("/stores/"), body, ApiClient::newIdempotencyKey()));
        QCOMPARE(count(), before + 2);
    }

    void serverStoppedServesTheCache()
    {
        TestPlatform platform;
        const ApiQuery versionQuery{{QStringLiteral("platform"), QStringLiteral("linux")},
                                    {QStringLiteral("current"), QStringLiteral("0.1.0")}};
        const QString cachePath = dir_.filePath(QStringLiteral("api-cache.json"));
        Json version;
        {
            // The inner block destroys the first client before the second one opens the same cache
            // file, so the answer can only come from what was saved there.
            ApiClient api(base_, platform.prefs(), nullptr, cachePath);
            version = awaitTask(api.get(QStringLiteral("/app/version/"), versionQuery));
        }

        // Same cache, an address where nothing listens.
        platform.reset();
        ApiClient offline(QStringLiteral("http://127.0.0.1:9"), platform.prefs(), nullptr, cachePath);
        // Path and query are the same as in the saved request. The failed connection must give the
        // saved answer instead of an exception, and offline() tells the two apart.
        QCOMPARE(js(awaitTask(offline.get(QStringLiteral("/app/version/"), versionQuery))), js(version));
        QVERIFY(offline.offline());
    }

private:
    // Declared before server_ and so destroyed after it: the process is gone before its database
    // directory is removed.
    QTemporaryDir dir_;
    QProcess server_;
    QString base_;
};

// Runs on QCoreApplication, so no display is needed, while the awaited tasks still get an event
// loop.
QTEST_GUILESS_MAIN(TstApiClientServer)
#include "tst_apiclient_server.moc"
