/*
 * Checks how a user's session is read, kept, replaced and ended by AuthProvider. Client builds the
 * whole stack over a TestPlatform, so a test prepares preferences and the keychain first,
 * constructs Client, and then looks at what init made of them. Tests of stored state use an
 * address without a server, sign-in and PIN tests use the reference server, and the races around a
 * PIN switch use a scripted server that sets each answer and its delay.
 */
#include "core/api/ApiClient.h"
#include "core/auth/AppUser.h"
#include "core/auth/AuthProvider.h"
#include "core/platform/PackageInfo.h"
#include "core/storage/AppStorage.h"
#include "core/storage/PrefKeys.h"
#include "core/api/ScriptedServer.h"
#include "support/AwaitTask.h"
#include "support/ClosedBase.h"
#include "support/ReferenceServer.h"
#include "support/TestPlatform.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using Json = nlohmann::ordered_json;

namespace {
// One client stack over a temporary platform: preferences, keychain, API client, auth.
struct Client {
    // The order matters: preferences exist only after storage.init, and auth is built on both the
    // client and the storage. init is awaited here, so the saved session is loaded when the
    // constructor returns, and values written to the platform later are not part of that start.
    explicit Client(TestPlatform &platform, const QString &base)
    {
        storage.init(platform.plugins());
        api = std::make_unique<ApiClient>(base, storage.prefs());
        auth = std::make_unique<AuthProvider>(*api, storage.prefs(), storage, platform.plugins().packageInfo());
        awaitTask(auth->init());
    }
    // Members are destroyed from the bottom up, so auth goes before the client and storage it was
    // built on. The two pointers allow them to be created after storage.init has run.
    AppStorage storage;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<AuthProvider> auth;
};

} // namespace

class TstAuth : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // A missing server does not skip the class, as most tests work without one. server_.base
        // then stays empty, and the tests that need it skip themselves.
        if (ReferenceServer::available())
            QVERIFY2(server_.start(), qPrintable(server_.error));
    }

    void userRecord_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("companyType");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<bool>("manager");
        // Only id and username are given, so this row fixes the defaults: role KASSIR, company
        // type STORE_NETWORK and the username as display name.
        QTest::newRow("defaults") << QByteArray(R"({"id":1,"username":"ali"})") << "KASSIR" << "STORE_NETWORK" << "ali" << false;
        // The outer spaces go, and the empty last name adds no space of its own: "  Ali " and ""
        // give "Ali".
        QTest::newRow("trimmed first name") << QByteArray(R"({"id":1,"username":"ali","first_name":"  Ali ","last_name":"","role":"OWNER"})")
                                            << "OWNER" << "STORE_NETWORK" << "Ali" << true;
        // MANAGER counts as a manager just as OWNER does in the row above.
        QTest::newRow("full name") << QByteArray(R"({"id":2,"username":"v","first_name":"Vali","last_name":"Karimov","role":"MANAGER","company":{"type":"PRODUCER"}})")
                                   << "MANAGER" << "PRODUCER" << "Vali Karimov" << true;
        // An id sent as text is accepted, whereas a record with no id throws.
        QTest::newRow("id as text") << QByteArray(R"({"id":"7","username":"s","role":"OMBORCHI"})") << "OMBORCHI" << "STORE_NETWORK" << "s" << false;
    }

    void userRecord()
    {
        QFETCH(QByteArray, json);
        const AppUser u = AppUser::fromJson(Json::parse(json.toStdString()));
        QTEST(u.role, "role");
        QTEST(u.company.type, "companyType");
        QTEST(u.displayName(), "displayName");
        QTEST(u.isManager(), "manager");
        // The record keeps the complete JSON it was read from, including fields that have no
        // member of their own.
        QVERIFY(u.raw == Json::parse(json.toStdString()));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, AppUser::fromJson(Json::parse(R"({"username":"x"})")));
    }

    void emptyDisplayTokenIsNone()
    {
        // An empty token is read as no token, so callers have a single case to test for. The
        // second record also shows that a missing name does not stop the parsing.
        QVERIFY(!StoreBrief::fromJson(Json::parse(R"({"id":3,"name":"A","display_token":""})")).displayToken);
        QCOMPARE(*StoreBrief::fromJson(Json::parse(R"({"id":3,"display_token":"abc"})")).displayToken, QStringLiteral("abc"));
    }

    void storeSelection_data()
    {
        QTest::addColumn<QVariant>("saved");
        QTest::addColumn<QByteArray>("stores");
        QTest::addColumn<qint64>("expected");
        const QByteArray two = R"([{"id":5,"name":"A","display_token":null},{"id":9,"name":"B","display_token":null}])";
        // The rows follow the order of choice: the saved id if it is in the list, otherwise the
        // first store of the list, otherwise the store in the user's own record. With stores 5 and
        // 9, a saved 9 stays 9 and a saved 4 gives 5; with an empty list even a saved 9 gives the
        // user's 12.
        QTest::newRow("saved and present") << QVariant(9) << two << qint64(9);
        QTest::newRow("saved but gone") << QVariant(4) << two << qint64(5);
        QTest::newRow("nothing saved") << QVariant() << two << qint64(5);
        QTest::newRow("no stores: the user's own") << QVariant(9) << QByteArray("[]") << qint64(12);
    }

    void storeSelection()
    {
        QFETCH(QVariant, saved);
        QFETCH(QByteArray, stores);
        QFETCH(qint64, expected);
        TestPlatform platform;
        // All values have to be in place before Client is constructed, because init reads them
        // there. Store 12 appears only in the user record, so getting it proves that the last
        // fallback was used.
        platform.prefs().setValue(PrefKeys::me, QStringLiteral(R"({"id":1,"username":"a","stores":[{"id":12,"name":"Own"}]})"));
        platform.prefs().setValue(PrefKeys::stores, QString::fromUtf8(stores));
        // For the row with nothing saved the key is not written at all, and the final comparison
        // then expects an invalid QVariant back.
        if (saved.isValid())
            platform.prefs().setValue(PrefKeys::storeId, saved);
        Client c(platform, closedBase());
        QCOMPARE(c.auth->storeId(), std::optional<qint64>(expected));
        // The saved choice itself is not corrected.
        QCOMPARE(platform.prefs().value(PrefKeys::storeId), saved);
    }

    void offlineStartUsesTheCache()
    {
        TestPlatform platform;
        // A session is restored from two places: the user and the stores come from the
        // preferences, the token from the secure store.
        platform.prefs().setValue(PrefKeys::me, QStringLiteral(R"({"id":3,"username":"kassir","role":"KASSIR"})"));
        platform.prefs().setValue(PrefKeys::stores, QStringLiteral(R"([{"id":1,"name":"Markaz","display_token":"t1"}])"));
        awaitTask(platform.plugins().secureStore()->write(QStringLiteral("token"), QStringLiteral("cached-token")));
        Client c(platform, closedBase());
        QVERIFY(c.auth->ready());
        QVERIFY(c.auth->signedIn());
        QCOMPARE(c.auth->role(), QStringLiteral("KASSIR"));
        QCOMPARE(c.auth->storeName(), QStringLiteral("Markaz"));
        // The background refresh and store reload fail without changing anything.
        QTest::qWait(300);
        // A failed connection says nothing about the token, so it must not end the session the way
        // a 401 does. Otherwise a cashier would be signed out whenever the network drops.
        QVERIFY(c.auth->signedIn());
        QCOMPARE(c.auth->stores().size(), 1);
    }

    void fingerprintIsMadeOnce()
    {
        TestPlatform platform;
        Client c(platform, closedBase());
        // The fingerprint is 32 lowercase hex digits and is made on first use. Later calls return
        // the same value.
        const QString fp = awaitTask(c.auth->fingerprint());
        QCOMPARE(fp.size(), 32);
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(fp).hasMatch());
        QCOMPARE(awaitTask(c.auth->fingerprint()), fp);
        // Removing the preference gives a new value even within the same provider, so the
        // preference is what holds the fingerprint and no copy in memory outlives it.
        platform.prefs().remove(PrefKeys::deviceFp);
        QVERIFY(awaitTask(c.auth->fingerprint()) != fp);
    }

    void loginLogoutAgainstTheServer()
    {
        if (server_.base.isEmpty())
            QSKIP("zarivo-server is not built");
        TestPlatform platform;
        Client c(platform, server_.base);
        QVERIFY(!c.auth->signedIn());
        // The spy has to exist before the login to catch its signals. One signal or more is
        // accepted, as the exact number is not part of the contract.
        QSignalSpy changed(c.auth.get(), &AuthProvider::changed);

        awaitTask(c.auth->login(QStringLiteral("owner"), ReferenceServer::password));
        QVERIFY(c.auth->signedIn());
        QCOMPARE(c.auth->role(), QStringLiteral("OWNER"));
        QCOMPARE(c.auth->stores().size(), 2);
        QVERIFY(changed.count() >= 1);
        QVERIFY(platform.prefs().contains(PrefKeys::me));
        QVERIFY(platform.prefs().contains(PrefKeys::stores));
        QVERIFY(awaitTask(platform.plugins().secureStore()->read(QStringLiteral("token"))).has_value());
        const QString fp = platform.prefs().value(PrefKeys::deviceFp).toString();
        QCOMPARE(fp.size(), 32);

        // The second store is chosen on purpose: the first one is also the fallback, so it would
        // not show that the choice took effect.
        c.auth->setStore(c.auth->stores().at(1).id);
        QCOMPARE(c.auth->storeId(), std::optional<qint64>(c.auth->stores().at(1).id));

        awaitTask(c.auth->logout());
        QVERIFY(!c.auth->signedIn());
        QVERIFY(c.auth->stores().isEmpty());
        // Signing out removes what belongs to the user: token, user record and store list. The
        // chosen store and the fingerprint belong to the device and stay, so the next sign-in
        // finds the same ones.
        QVERIFY(!awaitTask(platform.plugins().secureStore()->read(QStringLiteral("token"))).has_value());
        QVERIFY(!platform.prefs().contains(PrefKeys::me));
        QVERIFY(!platform.prefs().contains(PrefKeys::stores));
        QVERIFY(platform.prefs().contains(PrefKeys::storeId));
        QCOMPARE(platform.prefs().value(PrefKeys::deviceFp).toString(), fp);
    }

    void rejectedLoginChangesNothing_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::newRow("wrong password") << "owner" << "not-the-password";
        // The leading space makes this password wrong. If login trimmed it, the sign-in would
        // succeed and the test would fail. The username is trimmed by the test itself before the
        // call.
        QTest::newRow("password sent unchanged") << "  owner  " << (QStringLiteral(" ") + ReferenceServer::password);
    }

    void rejectedLoginChangesNothing()
    {
        if (server_.base.isEmpty())
            QSKIP("zarivo-server is not built");
        QFETCH(QString, username);
        QFETCH(QString, password);
        TestPlatform platform;
        Client c(platform, server_.base);
        // The checks inside the catch block do not run when nothing is thrown, so this flag is
        // what makes an accepted login fail the test.
        bool thrown = false;
        try {
            awaitTask(c.auth->login(username.trimmed(), password));
        } catch (const ApiException &e) {
            thrown = true;
            QVERIFY(!e.network());
            QVERIFY(!e.message().isEmpty());
        }
        QVERIFY(thrown);
        QVERIFY(!c.auth->signedIn());
        QVERIFY(!platform.prefs().contains(PrefKeys::me));
    }

    void pinSwitchAndUnauthorized()
    {
        if (server_.base.isEmpty())
            QSKIP("zarivo-server is not built");
        TestPlatform platform;
        Client c(platform, server_.base);
        awaitTask(c.auth->login(QStringLiteral("owner"), ReferenceServer::password));
        const Json users = awaitTask(c.auth->pinUsers());
        QVERIFY(users.is_array());
        // The id is looked up by username because the server assigns it. It stays 0 if the user is
        // not in the list, and the check after the loop catches that.
        qint64 kassir = 0;
        for (const Json &u : users)
            if (u.value("username", "") == "kassir")
                kassir = u["id"].get<qint64>();
        QVERIFY(kassir > 0);

        bool rejected = false;
        try {
            awaitTask(c.auth->pinSwitch(kassir, QStringLiteral("0000")));
        } catch (const ApiException &) {
            rejected = true;
        }
        // A wrong PIN must leave the owner's session as it was, not end it.
        QVERIFY(rejected);
        QCOMPARE(c.auth->role(), QStringLiteral("OWNER"));

        const AppUser user = awaitTask(c.auth->pinSwitch(kassir, ReferenceServer::pin));
        QCOMPARE(user.role, QStringLiteral("KASSIR"));
        QCOMPARE(c.auth->role(), QStringLiteral("KASSIR"));

        // A token the server no longer knows signs out locally at the next answer.
        c.api->setToken(QStringLiteral("revoked"));
        // The call may throw or return, and both are accepted; what counts is the sign-out. That
        // is polled for, since it may finish after the call has ended.
        try {
            awaitTask(c.auth->refreshMe());
        } catch (const ApiException &e) {
            QCOMPARE(e.status(), 401);
        }
        QTRY_VERIFY(!c.auth->signedIn());
    }

    // The server revokes the old token on a PIN switch; a request that carried it and is refused
    // afterwards must not sign the new cashier out, whenever its answer lands.
    void aLateRefusalAfterAPinSwitch_data()
    {
        QTest::addColumn<int>("stage");
        QTest::addColumn<bool>("signedInAfter");
        QTest::newRow("old token refused after the switch") << 0 << true;
        QTest::newRow("old token refused while the switch loads the stores") << 1 << true;
        QTest::newRow("new token refused while the switch loads the stores") << 2 << false;
        QTest::newRow("old token refused while the switch's answer is on its way") << 3 << true;
    }

    void aLateRefusalAfterAPinSwitch()
    {
        QFETCH(int, stage);
        QFETCH(bool, signedInAfter);
        // Builds the user part of a login or PIN switch answer. The store list in it is empty, so
        // the stores have to come from the separate request.
        const auto user = [](int id, const char *name, const char *role) {
            return Json{{"id", id},
                        {"username", name},
                        {"role", role},
                        {"company", {{"id", 1}, {"name", "Baraka"}}},
                        {"stores", Json::array()}};
        };
        const QByteArray refused = R"({"detail":"Invalid token."})";
        ScriptedServer server;
        // Answers depend only on the path and the token sent. Login hands out "old" and the PIN
        // switch "new". The old token is refused at /auth/me/ from the start, so the script need
        // not track when the switch happened; only the delays decide when the refusal lands.
        server.answer = [&](const ScriptedServer::Request &r) {
            const QByteArray auth = r.headers.value("authorization");
            if (r.target.contains("/auth/login/"))
                return ScriptedServer::reply(200, QByteArray::fromStdString(
                                                      Json{{"token", "old"}, {"user", user(1, "owner", "OWNER")}}.dump()));
            if (r.target.contains("/auth/pin-switch/"))
                return ScriptedServer::reply(200, QByteArray::fromStdString(
                                                      Json{{"token", "new"}, {"user", user(3, "kassir", "KASSIR")}}.dump()));
            if (r.target.contains("/stores/"))
                return stage == 2 && auth == "Token new" ? ScriptedServer::reply(401, refused)
                                                         : ScriptedServer::reply(200, R"([{"id":7,"name":"Chilonzor"}])");
            return auth == "Token old" ? ScriptedServer::reply(401, refused) : ScriptedServer::reply(200, "{}");
        };
        // The slow request starts about 20 ms before the switch. Stage 0 holds its refusal for 400
        // ms, long after the undelayed switch. In stages 1 and 2 it lands at 150 ms, while the
        // store list is held for 600 ms. In stage 3 it also lands at 150 ms, but the switch's own
        // answer takes 500 ms, so the client does not have the new token yet.
        server.delayFor = [&](const ScriptedServer::Request &r) {
            if (r.target.contains("/auth/me/"))
                return std::chrono::milliseconds(stage == 0 ? 400 : 150);
            if (r.target.contains("/auth/pin-switch/") && stage == 3)
                return std::chrono::milliseconds(500);
            if (r.target.contains("/stores/") && r.headers.value("authorization") == "Token new")
                return std::chrono::milliseconds(stage == 0 ? 0 : 600);
            return std::chrono::milliseconds(0);
        };

        TestPlatform platform;
        Client c(platform, server.base());
        awaitTask(c.auth->login(QStringLiteral("owner"), QStringLiteral("pw")));
        QCOMPARE(c.auth->role(), QStringLiteral("OWNER"));
        // A slow request of the owner's session is still on its way when the cashier switches in.
        auto slow = c.auth->refreshMe();
        // Gives the request time to leave with the old token before the switch replaces it.
        QTest::qWait(20);
        // The status is kept instead of checked in the catch block, because only stage 2 expects
        // the switch to fail.
        std::optional<int> switchFailure;
        try {
            const AppUser switched = awaitTask(c.auth->pinSwitch(3, QStringLiteral("4321")));
            QCOMPARE(switched.username, QStringLiteral("kassir"));
        } catch (const ApiException &e) {
            switchFailure = e.status();
        }
        // Awaiting the slow request makes sure that its refusal has landed in each stage before
        // the session is checked. Whether it is reported as a 401 or not at all is left open.
        try {
            awaitTask(std::move(slow));
        } catch (const ApiException &e) {
            QCOMPARE(e.status(), 401);
        }
        // Leaves time for a sign-out started by the refusal to take effect, so a wrong one is not
        // missed.
        QTest::qWait(100);
        QCOMPARE(c.auth->signedIn(), signedInAfter);
        if (signedInAfter) {
            QVERIFY(!switchFailure);
            QCOMPARE(c.auth->role(), QStringLiteral("KASSIR"));
            // Being signed in is not enough: the late refusal must not have cleared or replaced
            // the new token either.
            QCOMPARE(c.api->token(), std::optional<QString>(QStringLiteral("new")));
        } else {
            // A refusal of the new token is real. It ends the session, and the caller of pinSwitch
            // gets the 401.
            QCOMPARE(switchFailure, std::optional<int>(401));
        }
    }

private:
    // One server for the whole class. The tests stay apart because each has its own platform and
    // so its own token and preferences.
    ReferenceServer server_;
};

QTEST_GUILESS_MAIN(TstAuth)
#include "tst_auth.moc"
