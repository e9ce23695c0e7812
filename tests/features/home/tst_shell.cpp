/*
 * Qt Test suite for the home shell, driven two ways: a bare ShellController is wired to the
 * services and asked for its page lists and banner, or the real QML root is loaded into a
 * QQuickView and worked with keys and clicks. Every test starts from a Root whose preferences and
 * secure store are filled before ZarivoApp is built, then waits for the sign-in state before it
 * checks anything. The server is unreachable by default; some tests use a scripted or a reference
 * server instead. Roots are never freed, so servers and directories they depend on are function
 * statics.
 */
#include "app/AppEntry.h"
#include "app/ZarivoApp.h"
#include "core/api/ApiClient.h"
#include "core/auth/AuthProvider.h"
#include "core/router/AppRouter.h"
#include "core/storage/AppStorage.h"
#include "core/storage/PrefKeys.h"
#include "features/home/ShellController.h"
#include "core/update/UpdateService.h"
#include "core/api/ScriptedServer.h"
#include "support/AwaitTask.h"
#include "support/ClosedBase.h"
#include "support/QuickItems.h"
#include "core/l10n/S.h"
#include "core/settings/SettingsController.h"
#include "core/cart/CartProvider.h"
#include "core/db/AppDb.h"
#include "core/theme/AppTheme.h"
#include "support/MemorySecureStore.h"
#include "support/ReferenceServer.h"
#include "support/TestPlatform.h"

#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using Json = nlohmann::ordered_json;

namespace {

// A platform whose cache holds a signed-in user of the role, with the server out of reach.
void signInFromCache(TestPlatform &platform, const QString &role, const QString &type, const QString &lang,
                     const QString &base = closedBase())
{
    // navigation() expects the avatar letter "A", so the names given here and that check have to
    // change together. The company type travels inside the user, which is how a test row chooses
    // between STORE_NETWORK and PRODUCER.
    const Json me = {{"id", 1}, {"username", "ali"}, {"first_name", "Ali"}, {"role", role.toStdString()},
                     {"company", {{"id", 1}, {"name", "Demo"}, {"type", type.toStdString()}}}};
    // The user is kept as JSON text, not as a structured value, so it is dumped to a string first.
    platform.prefs().setValue(PrefKeys::me, QString::fromStdString(me.dump()));
    platform.prefs().setValue(PrefKeys::stores, QStringLiteral(R"([{"id":1,"name":"Markaz","display_token":null},{"id":2,"name":"Chilonzor","display_token":null}])"));
    platform.prefs().setValue(PrefKeys::lang, lang);
    platform.prefs().setValue(PrefKeys::apiBase, base);
    // Writing to the secure store is a task. Waiting for it here means the token is in place
    // before the caller goes on to build the application.
    awaitTask(platform.plugins().secureStore()->write(QStringLiteral("token"), QStringLiteral("t")));
}

// The services live as long as the program, so each root made here is kept until the process
// ends (never destroyed) instead of going while its background requests are still out.
struct Root {
    // app is built from the other three members, so it stands last: members are constructed in
    // this order and would be destroyed in reverse, app first.
    TestPlatform platform;
    QQuickView view;
    AppStorage storage;
    std::unique_ptr<ZarivoApp> app;
};

// Builds a root in the order the application needs: stored values, prepared engine, initialised
// storage, then ZarivoApp. With signedIn false only the server address is stored, so role, type
// and lang have no effect on that root. The QML is not loaded here; tests that need the window
// call setSource themselves, which leaves room to change settings first.
Root &makeRoot(const QString &role, const QString &type, const QString &lang, const QString &base = closedBase(),
               bool signedIn = true)
{
    auto *root = new Root;
    if (signedIn)
        signInFromCache(root->platform, role, type, lang, base);
    else
        root->platform.prefs().setValue(PrefKeys::apiBase, base);
    // The engine is prepared before ZarivoApp receives it and before any QML is loaded on it.
    zarivo::prepareEngine(*root->view.engine());
    root->storage.init(root->platform.plugins());
    root->app = std::make_unique<ZarivoApp>(*root->view.engine(), root->platform.plugins(), root->storage);
    return *root;
}

const QByteArray requiredRelease =
    "{\"latest\":\"2.0.0\",\"min_supported\":\"1.5.0\",\"url\":\"https://example.uz/z\",\"notes\":\"Tezroq kassa\"}";
const QByteArray serverDown = "{\"detail\":\"down\"}";

// The visible first item of that name: the narrow and the wide layouts may each hold one.
QQuickItem *shownNamed(QQuickItem *item, const QString &name)
{
    // isVisible() already takes the parents into account, so a hidden item ends the search for its
    // whole branch. Null is accepted, so a lookup can be passed on without a check.
    if (!item || !item->isVisible())
        return nullptr;
    if (item->objectName() == name)
        return item;
    // Depth first through the visual children, not the QObject children. Open popups are placed in
    // the window's overlay, which hangs below contentItem, so a search from contentItem reaches
    // their contents too.
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = shownNamed(child, name))
            return found;
    return nullptr;
}

// Every shown text below `item` that lost its end to an ellipsis.
QStringList cutTexts(QQuickItem *item)
{
    QStringList out;
    // An item at opacity 0 still counts as visible to isVisible(), hence the separate test.
    // Opacity multiplies down the tree, so nothing below such an item can be seen and the branch
    // is skipped.
    if (!item || !item->isVisible() || item->opacity() <= 0)
        return out;
    // Read by name, so no text type has to be known: an item without the property gives an invalid
    // QVariant, which converts to false.
    if (item->property("truncated").toBool())
        out << item->property("text").toString();
    for (QQuickItem *child : item->childItems())
        out << cutTexts(child);
    return out;
}

// Key by key, as a keyboard types into whatever has the focus.
void typeInto(QWindow &window, const QString &text)
{
    // toLatin1() gives 0 for a character outside Latin-1, so the text passed in has to stay within
    // that range.
    for (const QChar ch : text)
        QTest::keyClick(&window, ch.toLatin1());
}

QString textOf(const QQuickItem *item)
{
    // The marker keeps an absent item apart from one with an empty text when a comparison fails.
    return item ? item->property("text").toString() : QStringLiteral("<missing>");
}

// The texts of the buttons below `item`, in their order.
QStringList buttonTexts(QQuickItem *item)
{
    QStringList out;
    if (!item)
        return out;
    // The class is matched by name, which avoids a private Qt header. Visibility is not looked at,
    // unlike in cutTexts(), so hidden buttons are listed as well.
    if (item->inherits("QQuickAbstractButton"))
        out << item->property("text").toString();
    for (QQuickItem *child : item->childItems())
        out << buttonTexts(child);
    return out;
}

// Reduces page maps to their keys so that a row can state the expected pages as plain strings. A
// map without a key adds an empty string, which then shows up in the comparison.
QStringList keys(const QVariantList &pages)
{
    QStringList out;
    for (const QVariant &p : pages)
        out << p.toMap().value(QStringLiteral("key")).toString();
    return out;
}
} // namespace

// A function with a _data twin runs once for each of its rows, and each run that calls makeRoot()
// leaves one more root alive until the process ends.
class TstShell : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Moves the application's data, settings and cache locations to test directories, so a run
    // does not touch the files of the user who starts it. The documents folder is not among them.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Qt drops these patterns after each test function, so they are set again before every run.
    // From here on a QML warning, such as a failed binding, fails the test that caused it, which
    // is what gives the tests that merely open pages their force.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    void navigation_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("open");
        QTest::addColumn<QStringList>("bar");
        QTest::addColumn<QStringList>("overflow");
        // The position of the open page among the bar's pages. The value 4, one past the last of
        // four bar entries, stands for the "more" entry.
        QTest::addColumn<int>("barIndex");
        // A single page: it fills the bar alone and nothing overflows.
        QTest::newRow("producer cashier") << "KASSIR" << "PRODUCER" << "/sozlamalar" << QStringList{"sozlamalar"} << QStringList{} << 0;
        // Eleven pages in all: the first four stay in the bar at positions 0 to 3 and the other
        // seven overflow.
        QTest::newRow("owner on the till") << "OWNER" << "STORE_NETWORK" << "/kassa"
                                           << QStringList{"kassa", "amallar", "dashboard", "tarix"}
                                           << QStringList{"mijozlar", "ombor", "hisobot", "kunlik", "statistika", "b2b", "sozlamalar"} << 0;
        // The same pages as the row above, but the open one lies in the overflow, so the index is
        // 4 and moreSelected() must be true.
        QTest::newRow("owner in an overflow page") << "OWNER" << "STORE_NETWORK" << "/ombor"
                                                   << QStringList{"kassa", "amallar", "dashboard", "tarix"}
                                                   << QStringList{"mijozlar", "ombor", "hisobot", "kunlik", "statistika", "b2b", "sozlamalar"} << 4;
        // Exactly four pages is the edge case: they all fit, so there is no overflow. The page
        // "ombor" is second in the bar, hence index 1.
        QTest::newRow("storekeeper") << "OMBORCHI" << "STORE_NETWORK" << "/ombor" << QStringList{"tarix", "ombor", "b2b", "sozlamalar"} << QStringList{} << 1;
    }

    void navigation()
    {
        QFETCH(QString, role);
        QFETCH(QString, type);
        QFETCH(QString, open);
        Root &root = makeRoot(role, type, QStringLiteral("uz"));
        ZarivoApp &app = *root.app;
        // The cached user is read asynchronously. Until auth is ready the role, and with it the
        // list of pages, is not settled.
        QTRY_VERIFY(app.auth().ready());
        ShellController shell;
        shell.setAuth(&app.auth());
        shell.setUpdate(&app.update());
        shell.setApi(&app.api());
        shell.setRouter(&app.router());
        app.router().go(open);
        // The location must equal the request straight after go(), which also shows that the
        // router did not send this role elsewhere.
        QCOMPARE(app.router().location(), open);
        QTEST(keys(shell.barPages()), "bar");
        QTEST(keys(shell.overflowPages()), "overflow");
        QTEST(shell.barIndex(), "barIndex");
        // These two are derived values, checked against the lists and the index, so they cannot
        // drift apart from them. For the row "owner in an overflow page" both are true.
        QCOMPARE(shell.hasMore(), !keys(shell.overflowPages()).isEmpty());
        QCOMPARE(shell.moreSelected(), shell.barIndex() == 4);
        QCOMPARE(shell.avatarLetter(), QStringLiteral("A"));
    }

    void bannerOfferedUpdateAndCachedData()
    {
        Root &root = makeRoot(QStringLiteral("OWNER"), QStringLiteral("STORE_NETWORK"), QStringLiteral("en"));
        ZarivoApp &app = *root.app;
        QTRY_VERIFY(app.auth().ready());
        ShellController shell;
        shell.setApi(&app.api());
        shell.setUpdate(&app.update());
        // Nothing has been requested through this test yet, so the empty text is the baseline that
        // the offline line below is compared with.
        QCOMPARE(shell.banner(), QString());
        // A read answered from the cache while the server is away raises the offline line.
        app.api().cache().store(QStringLiteral("/receipts/"), Json::array());
        // Whether the read returns the cached array or throws does not matter here; the point is
        // the offline flag it leaves behind, which is checked next.
        try {
            awaitTask(app.api().get(QStringLiteral("/receipts/")));
        } catch (...) {
        }
        QVERIFY(app.api().offline());
        // Asks the controller to work out its banner again now that the offline flag is set.
        shell.refresh();
        // Only the start is compared, because the sentence ends with the time of the saved data.
        QVERIFY(shell.banner().startsWith(QStringLiteral("No internet — showing data saved at ")));
        QVERIFY(!shell.bannerOffersUpdate());
    }

    // A pull notifies for each page it applies; only the banner may follow, or the bottom bar's
    // buttons are rebuilt a few hundred times during a first catalogue.
    void syncNoticesRefreshTheBannerAlone()
    {
        Root &root = makeRoot(QStringLiteral("OWNER"), QStringLiteral("STORE_NETWORK"), QStringLiteral("en"));
        ZarivoApp &app = *root.app;
        QTRY_VERIFY(app.auth().ready());
        ShellController shell;
        shell.setAuth(&app.auth());
        shell.setRouter(&app.router());
        shell.setApi(&app.api());
        shell.setSync(&app.sync());
        // Created after all the setters, so signals they raise while the shell is being wired are
        // not counted.
        QSignalSpy nav(&shell, &ShellController::navChanged);
        // The notice is raised directly on the sync service, so no pull and no server is needed.
        // Three in a row stand for three applied pages.
        for (int i = 0; i < 3; ++i)
            Q_EMIT app.sync().changed();
        QCOMPARE(nav.count(), 0);
        // What does change the navigation still rebuilds it.
        app.router().go(QStringLiteral("/ombor"));
        // Compared with zero and not with an exact number: one change of route may notify more
        // than once.
        QVERIFY(nav.count() > 0);
        QCOMPARE(shell.barIndex(), 4);
    }

    void shellLoadsForEachRoleWideAndNarrow_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<int>("width");
        // Three languages by four roles by three widths gives 36 rows, each named after its
        // values, for example "uz-OWNER-STORE_NETWORK-1280".
        for (const char *lang : {"uz", "ru", "en"})
            for (const auto &[role, type] : {std::pair{"OWNER", "STORE_NETWORK"}, std::pair{"KASSIR", "STORE_NETWORK"},
                                             std::pair{"OMBORCHI", "PRODUCER"}, std::pair{"AGENT", "STORE_NETWORK"}})
                for (int width : {1280, 1000, 600})
                    QTest::addRow("%s-%s-%s-%d", lang, role, type, width) << role << type << lang << width;
    }

    void shellLoadsForEachRoleWideAndNarrow()
    {
        QFETCH(QString, role);
        QFETCH(QString, type);
        QFETCH(QString, lang);
        QFETCH(int, width);
        Root &root = makeRoot(role, type, lang);
        ZarivoApp &app = *root.app;
        QQuickView &view = root.view;
        view.setSource(ZarivoApp::rootUrl());
        QCOMPARE(view.status(), QQuickView::Ready);
        view.resize(width, 760);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The location is only meaningful once the cached user is in; before that the login page
        // would be a legitimate place to be.
        QTRY_VERIFY(app.auth().signedIn());
        QVERIFY(app.router().location() != QStringLiteral("/login"));
        // Every page the role may open, once each.
        for (const QVariant &page : app.router().visiblePages()) {
            // A page's route is its key behind a slash, so the key "ombor" becomes "/ombor".
            app.router().go(u'/' + page.toMap().value(QStringLiteral("key")).toString());
            // Runs the event loop so that the page is created and its bindings evaluated. The loop
            // has no check of its own: a broken page shows itself through a warning, which init()
            // turned into a failure.
            QTest::qWait(5);
        }
        QTest::qWait(30);
        // The window is never destroyed, so it is hidden to keep it from staying on screen and
        // competing for activation with the windows of later tests.
        view.hide();
    }

    // At start and after signing out, typing lands in the user name without a click first.
    void signInTakesTypingAtOnce_data()
    {
        QTest::addColumn<bool>("signedInBefore");
        QTest::newRow("start") << false;
        QTest::newRow("after signing out") << true;
    }

    void signInTakesTypingAtOnce()
    {
        QFETCH(bool, signedInBefore);
        Root &root = makeRoot(QStringLiteral("KASSIR"), QStringLiteral("STORE_NETWORK"), QStringLiteral("uz"), closedBase(),
                              signedInBefore);
        root.view.setSource(ZarivoApp::rootUrl());
        QCOMPARE(root.view.status(), QQuickView::Ready);
        root.view.resize(1024, 700);
        root.view.show();
        // Items only get active focus in an active window, so waiting for exposure alone would not
        // be enough for a test about typing.
        root.view.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&root.view));
        if (signedInBefore) {
            QTRY_VERIFY(root.app->auth().signedIn());
            // The shell must have left the login page first. Otherwise the wait for "/login"
            // further down could be met by the starting state and prove nothing about signing out.
            QTRY_VERIFY(root.app->router().location() != QStringLiteral("/login"));
            QTest::qWait(50);
            awaitTask(root.app->auth().logout(false));
        }
        QTRY_COMPARE(root.app->router().location(), QStringLiteral("/login"));
        QTRY_VERIFY(itemNamed(root.view.contentItem(), QStringLiteral("userField")));
        QTest::qWait(50);
        // No click and no forced focus before this: the letters reach the field only if the page
        // gave it the focus itself.
        for (const char c : QByteArrayLiteral("kassir"))
            QTest::keyClick(&root.view, c);
        QCOMPARE(itemNamed(root.view.contentItem(), QStringLiteral("userField"))->property("text").toString(),
                 QStringLiteral("kassir"));
        root.view.hide();
    }

    // A language switch rewrites the banner and the update check's failure at once.
    void bannerAndUpdateTextsFollowTheLanguage()
    {
        static ScriptedServer server; // outlives the roots, like them
        // The handler captures nothing from this function, so it may go on answering after the
        // test has returned.
        server.answer = [](const ScriptedServer::Request &r) {
            if (r.target.startsWith("/api/v1/app/version/"))
                return ScriptedServer::reply(200, "{\"latest\":\"9.0.0\",\"min_supported\":\"0.0.1\",\"url\":\"https://example.uz/z\"}");
            // Every other request fails, so the version reply is the only thing the application
            // learns from this server.
            return ScriptedServer::reply(503, serverDown);
        };
        Root &root = makeRoot(QStringLiteral("KASSIR"), QStringLiteral("STORE_NETWORK"), QStringLiteral("uz"), server.base());
        root.view.setSource(ZarivoApp::rootUrl());
        QCOMPARE(root.view.status(), QQuickView::Ready);
        root.view.resize(1024, 700);
        root.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root.view));
        QTRY_VERIFY(root.app->update().available());
        // Looks the item up on each call, since the banner may not exist yet. An empty string for
        // a missing item lets the retrying comparison go on polling.
        auto bannerText = [&] {
            QQuickItem *banner = itemNamed(root.view.contentItem(), QStringLiteral("bannerText"));
            return banner ? banner->property("text").toString() : QString();
        };
        // Built from the same string table with v set to 9.0.0, the latest version in the scripted
        // reply, so rewording a translation does not break the test.
        const auto expected = [](const QString &lang) {
            return S(lang).t(QStringLiteral("updateAvailable"), {{QStringLiteral("v"), QStringLiteral("9.0.0")}});
        };
        QTRY_COMPARE(bannerText(), expected(QStringLiteral("uz")));
        // The comparison inside does not retry: the text must have changed by the time setLang()
        // returns. The round ends on "uz", so the later switch to "ru" is a real change.
        for (const char *lang : {"ru", "en", "uz"}) {
            root.app->settings().setLang(QString::fromLatin1(lang));
            QCOMPARE(bannerText(), expected(QString::fromLatin1(lang)));
        }

        // The check's failure, as the shell and the update screen read it.
        server.answer = [](const ScriptedServer::Request &) { return ScriptedServer::reply(503, serverDown); };
        awaitTask(root.app->update().check(true));
        QVERIFY(!root.app->update().errorText().isEmpty());
        // Starts after the failed check is done, so the signals counted are those of the language
        // switch and not of the check.
        QSignalSpy changed(&root.app->update(), &UpdateService::changed);
        root.app->settings().setLang(QStringLiteral("ru"));
        QVERIFY(changed.count() > 0);
        root.view.hide();
    }

    // The shell's dialogs wear the program's theme, dark or light, not the style's defaults.
    void dialogsFollowTheTheme_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }

    void dialogsFollowTheTheme()
    {
        QFETCH(bool, dark);
        Root &root = makeRoot(QStringLiteral("KASSIR"), QStringLiteral("STORE_NETWORK"), QStringLiteral("uz"));
        // Set before the QML is loaded, so the dialogs are created under the chosen theme.
        root.app->settings().setTheme(dark ? SettingsController::ThemeMode::Dark : SettingsController::ThemeMode::Light);
        root.view.setSource(ZarivoApp::rootUrl());
        QCOMPARE(root.view.status(), QQuickView::Ready);
        root.view.resize(1024, 700);
        root.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root.view));
        // Popups are not visual items, so they are found as QObject children of the root object
        // and not with shownNamed(). The wait allows for their being created after the root.
        QTRY_VERIFY(root.view.rootObject()->findChild<QObject *>(QStringLiteral("pinDialog")));
        const QVariantMap user{{QStringLiteral("id"), 2}, {QStringLiteral("username"), QStringLiteral("ali")},
                               {QStringLiteral("name"), QStringLiteral("Ali")}, {QStringLiteral("letterName"), QStringLiteral("Ali")},
                               {QStringLiteral("role"), QStringLiteral("KASSIR")}, {QStringLiteral("current"), false}};
        for (const char *name : {"cashierPickDialog", "pinDialog"}) {
            QObject *popup = root.view.rootObject()->findChild<QObject *>(QString::fromLatin1(name));
            QVERIFY(popup);
            // One dialog takes a single user and the other a list. Both arguments are wrapped in
            // QVariant, because that is the type of an untyped parameter of a QML function.
            if (qstrcmp(name, "pinDialog") == 0)
                QMetaObject::invokeMethod(popup, "openFor", Q_ARG(QVariant, user));
            else
                QMetaObject::invokeMethod(popup, "openWith", Q_ARG(QVariant, QVariantList{user}));
            QTRY_VERIFY(popup->property("opened").toBool());
            const auto *background = popup->property("background").value<QQuickItem *>();
            QVERIFY(background);
            const QColor colour = background->property("color").value<QColor>();
            // Lightness runs from 0 to 1. The gap between 0.35 and 0.65 is deliberate slack in
            // neither direction: a middling grey of 0.5 fails both rows, and a light default
            // background fails the dark one.
            QVERIFY2(dark ? colour.lightnessF() < 0.35 : colour.lightnessF() > 0.65, name);
            QMetaObject::invokeMethod(popup, "close");
            // A popup stays visible until its closing transition is over. Waiting for that keeps
            // the two dialogs from overlapping.
            QTRY_VERIFY(!popup->property("visible").toBool());
        }
        root.view.hide();
    }

    // No English button in a Russian or Uzbek dialog: the program's own buttons and the toolkit's
    // standard ones both come from the string table.
    void dialogButtonsSpeakTheUsersLanguage_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::newRow("ru") << QStringLiteral("ru");
        QTest::newRow("uz") << QStringLiteral("uz");
    }

    void dialogButtonsSpeakTheUsersLanguage()
    {
        QFETCH(QString, lang);
        const S s(lang);
        // The table's Uzbek for "OK" is the same two letters; every other English word is a fault.
        const QStringList english = {QStringLiteral("Cancel"), QStringLiteral("Yes"), QStringLiteral("No"),
                                     QStringLiteral("Close"), QStringLiteral("Save"), QStringLiteral("Apply"),
                                     QStringLiteral("Reset"), QStringLiteral("Discard"), QStringLiteral("Help"),
                                     QStringLiteral("Open"), QStringLiteral("Abort"), QStringLiteral("Retry"),
                                     QStringLiteral("Ignore"), QStringLiteral("Restore Defaults"),
                                     QStringLiteral("Save All"), QStringLiteral("Yes to All"),
                                     QStringLiteral("No to All"), QStringLiteral("OK")};
        // With Uzbek, "OK" is in the list but equals the table's own text and passes, while
        // "Cancel" is in the list and does not.
        const auto notEnglish = [&](const QString &text) { return !english.contains(text) || text == s.t(QStringLiteral("ok")); };

        Root &root = makeRoot(QStringLiteral("KASSIR"), QStringLiteral("STORE_NETWORK"), lang);
        root.view.setSource(ZarivoApp::rootUrl());
        QCOMPARE(root.view.status(), QQuickView::Ready);
        root.view.resize(1024, 700);
        root.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root.view));
        QTRY_VERIFY(root.view.rootObject()->findChild<QObject *>(QStringLiteral("cashierPickDialog")));
        QObject *pick = root.view.rootObject()->findChild<QObject *>(QStringLiteral("cashierPickDialog"));
        const QVariantMap user{{QStringLiteral("id"), 2}, {QStringLiteral("username"), QStringLiteral("ali")},
                               {QStringLiteral("name"), QStringLiteral("Ali")}, {QStringLiteral("letterName"), QStringLiteral("Ali")},
                               {QStringLiteral("role"), QStringLiteral("KASSIR")}, {QStringLiteral("current"), false}};
        QMetaObject::invokeMethod(pick, "openWith", Q_ARG(QVariant, QVariantList{user}));
        QTRY_VERIFY(pick->property("opened").toBool());
        auto *footer = pick->property("footer").value<QQuickItem *>();
        // Compares the whole list, so an extra button in the footer fails as surely as an
        // untranslated one.
        QCOMPARE(buttonTexts(footer), QStringList{s.t(QStringLiteral("cancel"))});
        // The cashier's cancel closes it.
        QQuickItem *cancel = itemNamed(footer, QStringLiteral("cancelButton"));
        QVERIFY(cancel);
        // The click goes to the window, so the button's centre is first mapped from its own
        // coordinates to the scene's. This exercises the button itself, where calling close would
        // not.
        QTest::mouseClick(&root.view, Qt::LeftButton, {}, cancel->mapToScene(QPointF(cancel->width() / 2, cancel->height() / 2)).toPoint());
        QTRY_VERIFY(!pick->property("visible").toBool());

        // The toolkit's standard buttons, as any dialog of the program would get them.
        QQmlComponent component(root.view.engine());
        component.setData("import QtQuick.Controls.Material\n"
                          "Dialog { standardButtons: Dialog.Ok | Dialog.Cancel | Dialog.Yes | Dialog.No | Dialog.Close"
                          " | Dialog.Save | Dialog.Apply | Dialog.Reset | Dialog.Discard | Dialog.Help | Dialog.Open"
                          " | Dialog.Abort | Dialog.Retry | Dialog.Ignore | Dialog.RestoreDefaults | Dialog.SaveAll"
                          " | Dialog.YesToAll | Dialog.NoToAll }",
                          QUrl());
        // A popup cannot open without a parent item in a window, so the parent is given at
        // creation. The created object belongs to the caller, hence the unique_ptr.
        std::unique_ptr<QObject> dialog(component.createWithInitialProperties(
            {{QStringLiteral("parent"), QVariant::fromValue(root.view.contentItem())}}));
        QVERIFY2(dialog, qPrintable(component.errorString()));
        QMetaObject::invokeMethod(dialog.get(), "open");
        QTRY_VERIFY(dialog->property("opened").toBool());
        const QStringList texts = buttonTexts(dialog->property("footer").value<QQuickItem *>());
        // All 18 buttons asked for must be present. Without this, a footer that created fewer
        // would pass the loop below by having less to check.
        QCOMPARE(texts.size(), english.size());
        for (const QString &text : texts)
            QVERIFY2(notEnglish(text), qPrintable(text));
        // The loop above only rules out English; an empty or wrong text would pass it. These nine
        // keys check that the texts really come from the table.
        for (const char *key : {"ok", "cancel", "save", "close", "no", "btnYes", "btnApply", "btnRestoreDefaults", "btnNoToAll"})
            QVERIFY2(texts.contains(s.t(QString::fromLatin1(key))), key);
        QMetaObject::invokeMethod(dialog.get(), "close");
        QTRY_VERIFY(!dialog->property("visible").toBool());
        root.view.hide();
    }

    // The rail, the till's pay tiles and the user menu in every language, from a phone to a wide
    // screen: each label fits or wraps, none loses its end.
    void labelsAreNeverCut_data()
    {
        QTest::addColumn<QString>("lang");
        for (const char *lang : {"uz", "ru", "en"})
            QTest::newRow(lang) << QString::fromLatin1(lang);
    }

    void labelsAreNeverCut()
    {
        QFETCH(QString, lang);
        // A database of its own (the documents folder is HOME's); kept, like the roots.
        static QTemporaryDir home;
        // Kept so that the last line of the test can put the environment back for those that
        // follow.
        const QByteArray oldHome = qgetenv("HOME");
        // One directory for each language, so a row does not find the customers and cart left by
        // the row before it. The Documents folder is created up front, as the new home starts out
        // empty.
        QDir().mkpath(home.path() + u'/' + lang + QStringLiteral("/Documents"));
        // Has to come before makeRoot(), so that the application looks for its documents folder
        // under the new home from the start.
        qputenv("HOME", QFile::encodeName(home.path() + u'/' + lang));
        Root &root = makeRoot(QStringLiteral("OWNER"), QStringLiteral("STORE_NETWORK"), lang);
        ZarivoApp &app = *root.app;
        root.view.setSource(ZarivoApp::rootUrl());
        QCOMPARE(root.view.status(), QQuickView::Ready);
        root.view.resize(1280, 800);
        root.view.show();
        root.view.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&root.view));
        QTRY_VERIFY(app.auth().signedIn());
        // A customer on the cart shows the debt tile too.
        // The look-out sees a cut: a customer's name too long for its chip is cut on purpose.
        const std::string longName(120, 'W');
        awaitTask(app.db().upsertCustomers(Json::array({Json{{"id", 1}, {"name", longName}, {"is_active", true}}})));
        awaitTask(app.cart().load());
        // load() has just read the customer stored above, so the list is not empty and front() is
        // valid.
        app.cart().setCustomer(app.cart().customers().front());
        app.router().go(QStringLiteral("/kassa"));
        QTRY_VERIFY(cutTexts(root.view.contentItem()).contains(QString::fromStdString(longName)));
        // The same id replaces the long name instead of adding a second customer. After the reload
        // the cart must show the short one, or the cut name would still be on screen and spoil
        // every check below.
        awaitTask(app.db().upsertCustomers(Json::array({Json{{"id", 1}, {"name", "Ali Valiyev"}, {"is_active", true}}})));
        awaitTask(app.cart().load());
        QTRY_COMPARE(app.cart().customerName(), QStringLiteral("Ali Valiyev"));

        for (const int width : {360, 820, 1000, 1280, 1920}) {
            root.view.resize(width, 800);
            QTRY_COMPARE(root.view.width(), width);
            for (const char *page : {"/amallar", "/kassa"}) {
                app.router().go(QString::fromLatin1(page));
                QTRY_VERIFY(app.router().location().startsWith(QString::fromLatin1(page)));
                const QString where = QStringLiteral("%1 px, %2: ").arg(width).arg(QString::fromLatin1(page));
                // page[1] is the letter after the slash. For "/kassa" it is 'k', so the debt tile
                // must appear before the texts are judged; for "/amallar" it is 'a' and the
                // condition holds at once. Without the wait, a till still being built could pass
                // for having no cut text.
                QTRY_VERIFY_WITH_TIMEOUT(shownNamed(root.view.contentItem(), QStringLiteral("payQARZ")) || page[1] != 'k', 2000);
                // Retried because wrapping and sizes settle over several frames after a resize. On
                // failure the message names the width, the page and the texts that were cut.
                QTRY_VERIFY2_WITH_TIMEOUT(cutTexts(root.view.contentItem()).isEmpty(),
                                          qPrintable(where + cutTexts(root.view.contentItem()).join(QStringLiteral(" | "))), 2000);
            }

            QQuickItem *avatar = shownNamed(root.view.contentItem(), QStringLiteral("userMenuButton"));
            QVERIFY(avatar);
            QTest::mouseClick(&root.view, Qt::LeftButton, Qt::NoModifier,
                              avatar->mapToScene(QPointF(avatar->width() / 2, avatar->height() / 2)).toPoint());
            QObject *menu = root.view.rootObject()->findChild<QObject *>(QStringLiteral("userMenu"));
            QVERIFY(menu);
            QTRY_VERIFY(menu->property("opened").toBool());
            // Repeated with the menu open: its entries sit in the overlay below contentItem, so
            // the same search now covers them.
            QTRY_VERIFY2_WITH_TIMEOUT(cutTexts(root.view.contentItem()).isEmpty(),
                                      qPrintable(QStringLiteral("%1 px, user menu: ").arg(width)
                                                 + cutTexts(root.view.contentItem()).join(QStringLiteral(" | "))), 2000);
            // The menu lies inside the window.
            const auto *popup = menu->property("contentItem").value<QQuickItem *>();
            QVERIFY(popup);
            const QRectF box = popup->mapRectToScene(QRectF(0, 0, popup->width(), popup->height()));
            // One pixel of slack on each side allows for rounding. At width 360 the menu must lie
            // between -1 and 361 across and between -1 and 801 down.
            QVERIFY2(QRectF(0, 0, width, 800).adjusted(-1, -1, 1, 1).contains(box), qPrintable(QStringLiteral("%1 px").arg(width)));
            QTest::keyClick(&root.view, Qt::Key_Escape);
            // The menu must be gone before the next width is set, or its entries would be measured
            // along with the next page.
            QTRY_VERIFY(!menu->property("visible").toBool());
        }
        root.view.hide();
        qputenv("HOME", oldHome);
    }

    // Language and theme from the user menu, signed in, at once and stored.
    void userMenuSetsLanguageAndTheme()
    {
        Root &root = makeRoot(QStringLiteral("KASSIR"), QStringLiteral("STORE_NETWORK"), QStringLiteral("uz"));
        ZarivoApp &app = *root.app;
        // Fixes the starting point, so the first label read from the menu is known and the click
        // on the theme entry has a definite result.
        app.settings().setTheme(SettingsController::ThemeMode::Dark);
        root.view.setSource(ZarivoApp::rootUrl());
        QCOMPARE(root.view.status(), QQuickView::Ready);
        root.view.resize(1280, 800);
        root.view.show();
        root.view.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&root.view));
        QTRY_VERIFY(app.auth().signedIn());
        QObject *menu = nullptr;
        // Clicks the avatar as a user would, then stores the popup in the captured menu variable,
        // which the checks after the clicks read.
        const auto openMenu = [&] {
            QQuickItem *avatar = shownNamed(root.view.contentItem(), QStringLiteral("userMenuButton"));
            QVERIFY(avatar);
            QTest::mouseClick(&root.view, Qt::LeftButton, Qt::NoModifier,
                              avatar->mapToScene(QPointF(avatar->width() / 2, avatar->height() / 2)).toPoint());
            menu = root.view.rootObject()->findChild<QObject *>(QStringLiteral("userMenu"));
            QVERIFY(menu);
            QTRY_VERIFY(menu->property("opened").toBool());
        };
        const auto clickShown = [&](const char *name) {
            QQuickItem *target = shownNamed(root.view.contentItem(), QString::fromLatin1(name));
            QVERIFY2(target, name);
            QTest::mouseClick(&root.view, Qt::LeftButton, Qt::NoModifier,
                              target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
        };
        openMenu();
        QCOMPARE(textOf(shownNamed(root.view.contentItem(), QStringLiteral("userMenuTheme"))), QStringLiteral("Mavzu: Tungi"));
        // Choosing a language leaves the menu open, so the theme entry can be read again below in
        // the new language without reopening it.
        clickShown("language_ru");
        QTRY_COMPARE(app.settings().lang(), QStringLiteral("ru"));
        // Read from the platform's preferences and not from the controller, which shows that the
        // choice was stored and not merely applied.
        QCOMPARE(root.platform.prefs().value(PrefKeys::lang).toString(), QStringLiteral("ru"));
        QTRY_COMPARE(textOf(shownNamed(root.view.contentItem(), QStringLiteral("userMenuTheme"))), QStringLiteral("Тема: Тёмная"));
        clickShown("userMenuTheme");
        QTRY_VERIFY(!app.theme().dark());
        QCOMPARE(app.settings().themeMode(), SettingsController::ThemeMode::Light);
        // Unlike the language entries, the theme entry closes the menu, so it is opened again to
        // read the new label.
        QTRY_VERIFY(!menu->property("visible").toBool());
        openMenu();
        QCOMPARE(textOf(shownNamed(root.view.contentItem(), QStringLiteral("userMenuTheme"))), QStringLiteral("Тема: Светлая"));
        QTest::keyClick(&root.view, Qt::Key_Escape);
        root.view.hide();
    }

    // A kiosk till restarts without its token (no keychain kept it): it opens on the cached user, sells
    // offline, and the banner's sign-in ends the offline session by keyboard.
    void kioskStartsOfflineAndSignsInFromTheBanner()
    {
        // This test needs a real server program, so it is skipped where none is present.
        if (!ReferenceServer::available())
            QSKIP("zarivo-server is not built");
        static ReferenceServer server; // lives as long as the root's background requests
        QVERIFY2(server.start(), qPrintable(server.error));
        // Repeats the steps of makeRoot() by hand, because the secure store has to be altered
        // after it is filled and before ZarivoApp is built on it.
        auto *root = new Root;
        signInFromCache(root->platform, QStringLiteral("KASSIR"), QStringLiteral("STORE_NETWORK"), QStringLiteral("en"),
                        server.base);
        // The changes below need the concrete in-memory store, which the platform hands out only
        // through its interface.
        auto *secure = dynamic_cast<MemorySecureStore *>(root->platform.plugins().secureStore());
        // Removes the token that signInFromCache() has just written. What remains is a cached user
        // with nothing to prove the session to the server.
        secure->values.clear();
        secure->keeps = false;
        zarivo::prepareEngine(*root->view.engine());
        root->storage.init(root->platform.plugins());
        root->app = std::make_unique<ZarivoApp>(*root->view.engine(), root->platform.plugins(), root->storage);
        ZarivoApp &app = *root->app;
        root->view.setSource(ZarivoApp::rootUrl());
        QCOMPARE(root->view.status(), QQuickView::Ready);
        root->view.resize(1280, 800);
        root->view.show();
        root->view.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&root->view));
        QTRY_VERIFY(app.auth().offlineSession());
        // The offline session counts as signed in, so the till can be used, yet it may not send:
        // the two states are separate, and the banner exists because of that difference.
        QVERIFY(app.auth().signedIn());
        QVERIFY(!app.auth().canSend());
        QTRY_VERIFY(app.sync().online());
        // The banner needs both facts, an offline session and a server that answers. The number is
        // 0 because the test sells nothing beforehand.
        QTRY_COMPARE(textOf(shownNamed(root->view.contentItem(), QStringLiteral("bannerText"))),
                     QStringLiteral("The server answers: sign in to send 0 operations."));

        QQuickItem *button = shownNamed(root->view.contentItem(), QStringLiteral("bannerSignIn"));
        QVERIFY(button);
        QTest::mouseClick(&root->view, Qt::LeftButton, Qt::NoModifier,
                          button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
        QObject *dialog = root->view.rootObject()->findChild<QObject *>(QStringLiteral("signInDialog"));
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->property("opened").toBool());
        // The cached user name is filled in and the password field has the focus: a wrong password first.
        typeInto(root->view, QStringLiteral("wrong-password"));
        QTest::keyClick(&root->view, Qt::Key_Return);
        QObject *error = root->view.rootObject()->findChild<QObject *>(QStringLiteral("signInError"));
        QVERIFY(error);
        QTRY_VERIFY(!error->property("text").toString().isEmpty());
        // A refused password must leave the offline session as it was, so the till stays usable.
        QVERIFY(app.auth().offlineSession());

        // The demo's cashier, typed over the cached name.
        QObject *user = root->view.rootObject()->findChild<QObject *>(QStringLiteral("signInUser"));
        QObject *password = root->view.rootObject()->findChild<QObject *>(QStringLiteral("signInPassword"));
        QVERIFY(user && password);
        // Setting the property replaces the cached name whole. The password is emptied as well, or
        // the right one would be typed after the rejected one still in the field.
        user->setProperty("text", QStringLiteral("kassir"));
        password->setProperty("text", QString());
        // Typed as keys and not set, so it also shows that the password field still has the focus
        // after the failed attempt.
        typeInto(root->view, ReferenceServer::password);
        QTest::keyClick(&root->view, Qt::Key_Return);
        // A longer limit than Qt Test's default five seconds, as this sign-in goes through a real
        // server process.
        QTRY_VERIFY_WITH_TIMEOUT(!app.auth().offlineSession(), 30000);
        QVERIFY(app.auth().canSend());
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QTRY_VERIFY(!shownNamed(root->view.contentItem(), QStringLiteral("bannerSignIn")));
        root->view.hide();
    }

    void updateRequiredScreenLoads_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::newRow("uz") << "uz";
        QTest::newRow("ru") << "ru";
        QTest::newRow("en") << "en";
    }

    void updateRequiredScreenLoads()
    {
        QFETCH(QString, lang);
        static ScriptedServer server; // outlives the roots, like them
        // The server is shared by all three rows, so each run sets the handler again. It captures
        // nothing and can outlive the call.
        server.answer = [](const ScriptedServer::Request &r) {
            if (r.target.startsWith("/api/v1/app/version/"))
                return ScriptedServer::reply(200, requiredRelease);
            return ScriptedServer::reply(503, serverDown);
        };
        Root &root = makeRoot(QStringLiteral("KASSIR"), QStringLiteral("STORE_NETWORK"), lang, server.base());
        root.view.setSource(ZarivoApp::rootUrl());
        QCOMPARE(root.view.status(), QQuickView::Ready);
        root.view.resize(800, 700);
        root.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root.view));
        QTRY_VERIFY(root.app->update().required());
        // The router has to move to the update page by itself; the test has not navigated yet.
        QTRY_COMPARE(root.app->router().location(), QStringLiteral("/update"));
        // An attempt to leave: the next comparison does not retry, so the router must refuse the
        // till within go() itself and not return to the update page later.
        root.app->router().go(QStringLiteral("/kassa"));
        QCOMPARE(root.app->router().location(), QStringLiteral("/update"));
        // Gives the page time to finish its bindings, so that a warning from it counts against
        // this test.
        QTest::qWait(50);
        root.view.hide();
    }
};

// Supplies main() with the application object the tests run under. The moc output is included
// below it because a class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(TstShell)
#include "tst_shell.moc"
