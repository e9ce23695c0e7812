/*
 * Checks which pages a role and company type may open, where the router ends up for a given
 * location, how version strings compare and when the update check asks the server. The routing and
 * update tests build a Shell, which seeds the stored user and token and then joins client, auth,
 * update service and router over a scripted server. Sign-in state and the known release both steer
 * the router, so a test changes one of them, waits with awaitTask and reads location(). The page
 * table, branch index and version comparison are called directly, without a Shell.
 */
#include "core/api/ApiClient.h"
#include "core/auth/AuthProvider.h"
#include "core/router/AppPage.h"
#include "core/router/AppRouter.h"
#include "core/storage/AppStorage.h"
#include "core/storage/PrefKeys.h"
#include "core/update/UpdateService.h"
#include "core/api/ScriptedServer.h"
#include "support/AwaitTask.h"
#include "support/TestPlatform.h"

#include <QTest>

using Json = nlohmann::ordered_json;

namespace {
// Goes through fromJson so that the user keeps its raw JSON, which Shell dumps into the
// preferences. Only role and company type vary; the ids and the username are fixed.
AppUser userOf(const QString &role, const QString &type)
{
    return AppUser::fromJson(Json{{"id", 1}, {"username", "u"}, {"role", role.toStdString()},
                                  {"company", {{"id", 1}, {"type", type.toStdString()}}}});
}

// A signed-in client from the cache, with the version answer of a scripted server.
struct Shell {
    // The user and token are stored before storage and auth are initialised, so that auth->init()
    // finds them. An empty role stores neither and gives a signed-out client; the type is then
    // unused. The default version answer "{}" names no release.
    Shell(const QString &role, const QString &type, const QByteArray &versionAnswer = "{}")
    {
        // The answer is captured by value because the handler runs after the constructor has
        // returned, when its reference parameter may be gone.
        server.answer = [versionAnswer](const ScriptedServer::Request &r) {
            if (r.target.startsWith("/api/v1/app/version/"))
                return ScriptedServer::reply(200, versionAnswer);
            // Other requests fail with 503, so the signed-in user can come only from what is
            // stored below.
            return ScriptedServer::reply(503, R"({"detail":"down"})");
        };
        if (!role.isEmpty()) {
            platform.prefs().setValue(PrefKeys::me, QString::fromStdString(userOf(role, type).raw.dump()));
            awaitTask(platform.plugins().secureStore()->write(QStringLiteral("token"), QStringLiteral("t")));
        }
        // Must come before the first storage.prefs() call below, which hands the preferences to
        // the client and to auth.
        storage.init(platform.plugins());
        api = std::make_unique<ApiClient>(server.base(), storage.prefs());
        auth = std::make_unique<AuthProvider>(*api, storage.prefs(), storage, nullptr);
        update = std::make_unique<UpdateService>(*api, QStringLiteral("linux"), nullptr);
        // The router is built before auth->init(), so it has to follow a sign-in state that
        // becomes known later.
        router = std::make_unique<AppRouter>(*auth, *update);
        awaitTask(auth->init());
        // The version answers in the tests are measured against this one: a minimum of 1.0.1 makes
        // an update required, a latest of 1.1.0 merely available.
        update->setCurrent(QStringLiteral("1.0.0"));
    }
    // Members are destroyed in reverse order, so the router goes first and the server last, and
    // each object outlives those that were given a reference to it.
    ScriptedServer server;
    TestPlatform platform;
    AppStorage storage;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<AuthProvider> auth;
    std::unique_ptr<UpdateService> update;
    std::unique_ptr<AppRouter> router;
};
} // namespace

// QTest runs each slot as a test; where a slot has a partner ending in _data, it runs once for
// each row that the partner adds.
class TstRouter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the tests and points the standard folders at test locations, away from the
    // user's own settings.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void defaultPage_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QStringList>("visible");
        const QString S = QStringLiteral("STORE_NETWORK");
        const QString P = QStringLiteral("PRODUCER");
        // The order counts: the test gathers keys in the order of kPages() and compares whole
        // lists. In each row the expected default page is the first visible one.
        const QStringList all = {"kassa", "amallar", "dashboard", "tarix", "mijozlar", "ombor",
                                 "hisobot", "kunlik", "statistika", "b2b", "sozlamalar"};
        QTest::newRow("store owner") << "OWNER" << S << "kassa" << all;
        QTest::newRow("store manager") << "MANAGER" << S << "kassa" << all;
        QTest::newRow("store cashier") << "KASSIR" << S << "kassa" << QStringList{"kassa", "amallar", "tarix", "mijozlar", "sozlamalar"};
        QTest::newRow("store storekeeper") << "OMBORCHI" << S << "tarix" << QStringList{"tarix", "ombor", "b2b", "sozlamalar"};
        QTest::newRow("store agent") << "AGENT" << S << "b2b" << QStringList{"b2b", "sozlamalar"};
        QTest::newRow("producer owner") << "OWNER" << P << "dashboard" << QStringList{"dashboard", "ombor", "b2b", "sozlamalar"};
        // The till page is not open to a producer, so a cashier there is left with the settings
        // page alone.
        QTest::newRow("producer cashier") << "KASSIR" << P << "sozlamalar" << QStringList{"sozlamalar"};
        QTest::newRow("producer storekeeper") << "OMBORCHI" << P << "ombor" << QStringList{"ombor", "b2b", "sozlamalar"};
        QTest::newRow("producer agent") << "AGENT" << P << "b2b" << QStringList{"b2b", "sozlamalar"};
        // A role the rules do not know still gets the settings page, so there is a page to land
        // on.
        QTest::newRow("unknown role") << "GUEST" << S << "sozlamalar" << QStringList{"sozlamalar"};
    }

    void defaultPage()
    {
        QFETCH(QString, role);
        QFETCH(QString, type);
        QFETCH(QStringList, visible);
        const AppUser user = userOf(role, type);
        // QTEST looks up the "page" column itself, which is why that column is not fetched above.
        QTEST(defaultPageFor(user), "page");
        QStringList allowed;
        for (const AppPage &p : kPages())
            if (p.allowed(user))
                allowed << p.key;
        QCOMPARE(allowed, visible);
    }

    // The indexes follow the eleven keys of the full list above, 0 to 10; an unknown key gives -1
    // instead of a valid branch.
    void branchIndex()
    {
        QCOMPARE(branchIndexOf(QStringLiteral("kassa")), 0);
        QCOMPARE(branchIndexOf(QStringLiteral("sozlamalar")), 10);
        QCOMPARE(branchIndexOf(QStringLiteral("nowhere")), -1);
    }

    void redirects_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("signed out anywhere") << "" << "/kassa" << "/login";
        QTest::newRow("signed out root") << "" << "/" << "/login";
        QTest::newRow("signed out login") << "" << "/login" << "/login";
        QTest::newRow("owner root") << "OWNER" << "/" << "/kassa";
        QTest::newRow("owner login") << "OWNER" << "/login" << "/kassa";
        QTest::newRow("owner sub-path") << "OWNER" << "/tarix/shifts" << "/tarix/shifts";
        // A known page that the role may not open leads to that role's default page: /kassa for
        // the cashier, /tarix for the storekeeper in the next row.
        QTest::newRow("cashier report") << "KASSIR" << "/hisobot" << "/kassa";
        QTest::newRow("storekeeper till") << "OMBORCHI" << "/kassa" << "/tarix";
        // Only known pages are guarded; an unknown location is left as it is.
        QTest::newRow("unknown page stays") << "KASSIR" << "/nowhere" << "/nowhere";
        QTest::newRow("no update required") << "OWNER" << "/update" << "/kassa";
    }

    void redirects()
    {
        QFETCH(QString, role);
        QFETCH(QString, from);
        Shell s(role, QStringLiteral("STORE_NETWORK"));
        // The location is read straight after go(), so redirects have to be settled by the time it
        // returns.
        s.router->go(from);
        QTEST(s.router->location(), "to");
    }

    // Follows one router through three server answers: a required release, a failed check and an
    // answer without a minimum version. The router has to move whenever the required state
    // changes, even when nobody calls go().
    void requiredReleaseHoldsEveryLocation()
    {
        Shell s(QStringLiteral("OWNER"), QStringLiteral("STORE_NETWORK"),
                "{\"latest\":\"1.2.0\",\"min_supported\":\"1.0.1\",\"url\":\"https:\\/\\/example.uz\\/z.dmg\"}");
        awaitTask(s.update->check());
        QVERIFY(s.update->required());
        // Version 1.0.0 is below the minimum 1.0.1, and the router has moved here by itself.
        QCOMPARE(s.router->location(), QStringLiteral("/update"));
        s.router->go(QStringLiteral("/kassa"));
        QCOMPARE(s.router->location(), QStringLiteral("/update"));

        // A later failing check keeps the known release and the screen.
        s.server.answer = [](const ScriptedServer::Request &) { return ScriptedServer::reply(500, R"({"detail":"boom"})"); };
        // The argument true forces a request; a plain check so soon after the first would be
        // throttled and never see the new answer.
        awaitTask(s.update->check(true));
        QVERIFY(s.update->required());
        QCOMPARE(s.update->errorText(), QStringLiteral("boom"));
        QCOMPARE(s.router->location(), QStringLiteral("/update"));

        // Once no release is required, "/update" leads to the start page.
        s.server.answer = [](const ScriptedServer::Request &) { return ScriptedServer::reply(200, R"({"latest":"1.2.0"})"); };
        awaitTask(s.update->check(true));
        QVERIFY(!s.update->required());
        // The latest version 1.2.0 is still above 1.0.0, so an update stays on offer although none
        // is required.
        QVERIFY(s.update->available());
        QCOMPARE(s.router->location(), QStringLiteral("/kassa"));
    }

    void signOutSendsToLogin()
    {
        Shell s(QStringLiteral("MANAGER"), QStringLiteral("STORE_NETWORK"));
        // Starts on a page the manager may open, so the later move to /login can only come from
        // logout().
        s.router->go(QStringLiteral("/mijozlar"));
        QCOMPARE(s.router->location(), QStringLiteral("/mijozlar"));
        awaitTask(s.auth->logout(false));
        QCOMPARE(s.router->location(), QStringLiteral("/login"));
    }

    void compareVersions_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("sign");
        QTest::newRow("equal") << "1.0.0" << "1.0.0" << 0;
        // Missing parts count as 0.
        QTest::newRow("short form") << "1.2" << "1.2.0" << 0;
        // Compared as numbers, 10 is above 9; as text "1.10" would sort below "1.9".
        QTest::newRow("numeric not textual") << "1.10.0" << "1.9.9" << 1;
        QTest::newRow("letters ignored") << "v1.10.0" << "release-1.9.9" << 1;
        QTest::newRow("suffix ignored") << "2.0.0-beta" << "2.0.0" << 0;
        QTest::newRow("lower") << "1.0.0" << "1.0.1" << -1;
        // Only the first three parts count, so .9 and .1 make no difference.
        QTest::newRow("fourth part ignored") << "1.0.0.9" << "1.0.0.1" << 0;
        QTest::newRow("no digits") << "abc" << "0.0.0" << 0;
        // Twenty nines exceed 64 bits; the part must still rank above 1 and not wrap or drop to 0.
        QTest::newRow("huge numbers") << "99999999999999999999.0" << "1.0" << 1;
    }

    void compareVersions()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, sign);
        const int r = UpdateService::compareVersions(a, b);
        // Reduces the result to -1, 0 or 1, as only its sign is tested.
        QCOMPARE(r < 0 ? -1 : (r > 0 ? 1 : 0), sign);
    }

    void checkIsThrottledForSixHours()
    {
        Shell s(QStringLiteral("OWNER"), QStringLiteral("STORE_NETWORK"), R"({"latest":"1.1.0","min_supported":"1.0.0"})");
        awaitTask(s.update->check());
        awaitTask(s.update->check());
        // Counts version requests alone, since signing in may send others.
        int versionRequests = 0;
        for (const auto &r : s.server.requests)
            versionRequests += r.target.startsWith("/api/v1/app/version/") ? 1 : 0;
        QCOMPARE(versionRequests, 1);
        QVERIFY(s.update->available());
        // A minimum equal to the current version does not force an update.
        QVERIFY(!s.update->required());
        // The platform comes from the UpdateService constructor and the version from setCurrent().
        QVERIFY(s.server.requests.constLast().target.contains("platform=linux&current=1.0.0"));
        awaitTask(s.update->check(true));
        versionRequests = 0;
        for (const auto &r : s.server.requests)
            versionRequests += r.target.startsWith("/api/v1/app/version/") ? 1 : 0;
        // The server's list keeps growing, so this is the first request plus the forced one.
        QCOMPARE(versionRequests, 2);
    }

    // Missing version fields mean no update, neither offered nor required.
    void answerWithoutVersions()
    {
        Shell s(QStringLiteral("OWNER"), QStringLiteral("STORE_NETWORK"), "{}");
        awaitTask(s.update->check());
        QVERIFY(!s.update->available());
        QVERIFY(!s.update->required());
    }
};

QTEST_GUILESS_MAIN(TstRouter)
#include "tst_router.moc"
