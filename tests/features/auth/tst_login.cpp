/*
 * Tests signing in, the offline message and the stored language, theme and server address through
 * LoginController, with no window. Every slot builds a fresh Screen, which wires preferences,
 * settings, client and sign-in state together in the order they depend on each other and then
 * hands them to the controller. Sign-ins are awaited as tasks, toasts are caught by a signal spy,
 * and the outcome is read from the controller and the objects behind it. Slots that need the
 * reference server skip themselves when it did not start, while the others run without it.
 */
#include "core/api/ApiClient.h"
#include "core/auth/AuthProvider.h"
#include "core/l10n/S.h"
#include "core/settings/SettingsController.h"
#include "core/storage/AppStorage.h"
#include "core/storage/PrefKeys.h"
#include "features/auth/LoginController.h"
#include "support/AwaitTask.h"
#include "support/ClosedBase.h"
#include "support/ReferenceServer.h"
#include "support/TestPlatform.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

namespace {
// The members are declared in order of dependence and destroyed in reverse: the controller goes
// first, then the sign-in state, client and settings, and the storage and platform they were given
// last. Reordering them would break this.
struct Screen {
    explicit Screen(const QString &base)
    {
        // The address goes into the preferences first, because the settings are built from that
        // storage and the client takes its base address from settings->apiBase().
        platform.prefs().setValue(PrefKeys::apiBase, base);
        storage.init(platform.plugins());
        settings = std::make_unique<SettingsController>(storage);
        api = std::make_unique<ApiClient>(settings->apiBase(), storage.prefs());
        auth = std::make_unique<AuthProvider>(*api, storage.prefs(), storage, platform.plugins().packageInfo());
        awaitTask(auth->init());
        // The client is not handed to the controller here. A test that wants a saved address to
        // reach the running client calls setApi() itself.
        controller.setAuth(auth.get());
        controller.setSettings(settings.get());
    }
    TestPlatform platform;
    AppStorage storage;
    std::unique_ptr<SettingsController> settings;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<AuthProvider> auth;
    LoginController controller;
};
} // namespace

class TstLogin : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // There is no skip here, since it would drop every slot, including those that need no
        // server. An unavailable server leaves its base empty, which the slots needing it test
        // for.
        if (ReferenceServer::available())
            QVERIFY2(server_.start(), qPrintable(server_.error));
    }

    void signInWelcomesTheUser()
    {
        if (server_.base.isEmpty())
            QSKIP("zarivo-server is not built");
        Screen s(server_.base);
        QSignalSpy toast(&s.controller, &LoginController::toast);
        // The blanks around the name must be removed before it is sent, or the sign-in would not
        // match the user.
        awaitTask(s.controller.submitAsync(QStringLiteral("  manager "), ReferenceServer::password));
        QVERIFY(s.auth->signedIn());
        QVERIFY(!s.controller.busy());
        QCOMPARE(s.controller.errorText(), QString());
        QCOMPARE(toast.count(), 1);
        QVERIFY(toast.at(0).at(0).toString().startsWith(QStringLiteral("Xush kelibsiz, ")));
        QVERIFY(toast.at(0).at(0).toString().endsWith(u'!'));
    }

    void rejectedSignInShowsTheServersMessage()
    {
        if (server_.base.isEmpty())
            QSKIP("zarivo-server is not built");
        Screen s(server_.base);
        awaitTask(s.controller.submitAsync(QStringLiteral("kassir"), QStringLiteral("wrong")));
        QVERIFY(!s.auth->signedIn());
        QVERIFY(!s.controller.busy());
        QVERIFY(!s.controller.errorText().isEmpty());
        // A refusal is an answer from the server, so the raw "__network__" text must not stand in
        // for its message.
        QVERIFY(s.controller.errorText() != QStringLiteral("__network__"));
    }

    void noNetworkShowsOffline_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::newRow("uz") << "uz";
        QTest::newRow("ru") << "ru";
        QTest::newRow("en") << "en";
    }

    void noNetworkShowsOffline()
    {
        QFETCH(QString, lang);
        const QString base = closedBase();
        Screen s(base);
        // The language is chosen before the attempt, so the error is worded in it.
        s.controller.chooseLanguage(lang);
        awaitTask(s.controller.submitAsync(QStringLiteral("owner"), QStringLiteral("x")));
        // Which server did not answer, in the user's words.
        QCOMPARE(s.controller.errorText(), S(lang).t(QStringLiteral("offline")) + QStringLiteral(" — ")
                                               + S(lang).t(QStringLiteral("serverUrl")) + QStringLiteral(": ") + base);
        // The expected text above is built from the translation table itself, so the Uzbek row
        // also pins the literal words and would catch a wrong or missing entry.
        if (lang == QLatin1String("uz"))
            QVERIFY(s.controller.errorText().startsWith(QStringLiteral("Oflayn — Server: http://")));
    }

    void languageThemeAndServerAreStored()
    {
        Screen s(QStringLiteral("http://127.0.0.1:1"));
        QSignalSpy toast(&s.controller, &LoginController::toast);
        s.controller.chooseLanguage(QStringLiteral("en"));
        QCOMPARE(s.platform.prefs().value(PrefKeys::lang).toString(), QStringLiteral("en"));
        s.controller.toggleTheme();
        QCOMPARE(s.settings->themeMode(), SettingsController::ThemeMode::Light);
        s.controller.toggleTheme();
        QCOMPARE(s.settings->themeMode(), SettingsController::ThemeMode::Dark);

        s.controller.saveServer(QStringLiteral(" https://pos.example.uz// "));
        QCOMPARE(s.platform.prefs().value(PrefKeys::apiBase).toString(), QStringLiteral("https://pos.example.uz"));
        // Without the client the address waits for the next start.
        QCOMPARE(s.api->baseUrl(), QStringLiteral("http://127.0.0.1:1/api/v1"));
        // The language and theme changes raise no toast, so the single one is from saving the
        // address. It is in English because of the language chosen above.
        QCOMPARE(toast.count(), 1);
        QCOMPARE(toast.at(0).at(0).toString(), QStringLiteral("Saved — Restart the app"));
        QCOMPARE(toast.at(0).at(1).toString(), QStringLiteral("info"));
    }

    // Signed out, a new server address holds at once: the next sign-in goes there. Signed in,
    // the running client keeps its server until the next start.
    void aNewServerHoldsAtOnceWhileSignedOut()
    {
        if (server_.base.isEmpty())
            QSKIP("zarivo-server is not built");
        Screen s(closedBase());
        // With the client attached, a saved address can be applied to it directly instead of only
        // being stored.
        s.controller.setApi(s.api.get());
        QSignalSpy toast(&s.controller, &LoginController::toast);
        awaitTask(s.controller.submitAsync(QStringLiteral("manager"), ReferenceServer::password));
        QVERIFY(!s.auth->signedIn());
        QVERIFY(!s.controller.errorText().isEmpty());

        // One trailing slash is added on purpose: it must be dropped before "/api/v1" is appended.
        // Saving also clears the error left by the failed attempt.
        s.controller.saveServer(server_.base + QStringLiteral("/"));
        QCOMPARE(s.api->baseUrl(), server_.base + QStringLiteral("/api/v1"));
        QCOMPARE(toast.count(), 1);
        QCOMPARE(toast.at(0).at(0).toString(), S(QStringLiteral("uz")).t(QStringLiteral("saved")));
        QCOMPARE(s.controller.errorText(), QString());
        awaitTask(s.controller.submitAsync(QStringLiteral("manager"), ReferenceServer::password));
        QVERIFY(s.auth->signedIn());

        // Now a user is signed in, so the client must keep the old base although a new address was
        // saved, and the toast has to end with the request to restart.
        s.controller.saveServer(closedBase());
        QCOMPARE(s.api->baseUrl(), server_.base + QStringLiteral("/api/v1"));
        QVERIFY(toast.last().at(0).toString().endsWith(S(QStringLiteral("uz")).t(QStringLiteral("restartApp"))));
    }

private:
    ReferenceServer server_;
};

// No GUI is needed, but the macro still creates a core application, whose event loop the awaited
// tasks and network replies run on.
QTEST_GUILESS_MAIN(TstLogin)
#include "tst_login.moc"
