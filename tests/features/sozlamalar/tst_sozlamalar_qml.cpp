/*
 * Drives the settings page in a real QQuickView, with the program's services talking to a
 * reference server process, and checks what a user would see and can do. A Settings object is the
 * fixture: its constructor writes the preferences, starts the services, logs in and loads the
 * page, and its helpers then find items, send pointer and key events and report popup state. The
 * test functions build their own Settings and must see ready() succeed before sending input,
 * because clicks and keys need a shown, active window. The server is started once and shared, so
 * data one test adds is still there for the tests after it. Page and network work is asynchronous,
 * so checks that depend on it retry with the QTRY macros instead of reading once.
 */
#include "app/AppEntry.h"
#include "app/ZarivoApp.h"
#include "core/l10n/S.h"
#include "core/router/AppRouter.h"
#include "core/storage/AppStorage.h"
#include "core/storage/PrefKeys.h"
#include "features/sozlamalar/CompanyTabController.h"
#include "features/sozlamalar/EmployeesTabController.h"
#include "features/sozlamalar/SozlamalarController.h"
#include "features/sozlamalar/StoresTabController.h"
#include "shared/ui/Toaster.h"
#include "support/AwaitTask.h"
#include "support/QuickItems.h"
#include "support/ReferenceServer.h"
#include "support/TestPlatform.h"

#include <QFontMetricsF>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The first visible item of that name at or below `item`.
QQuickItem *visibleNamed(QQuickItem *item, const QString &name)
{
    // isVisible() is the effective visibility: under a hidden parent every child reports false
    // too. Skipping the whole subtree therefore loses no match, and a null item simply ends the
    // search.
    if (!item || !item->isVisible())
        return nullptr;
    if (item->objectName() == name)
        return item;
    // Depth first in childItems() order, so a match deep in an earlier child wins over a shallow
    // one in a later child.
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = visibleNamed(child, name))
            return found;
    return nullptr;
}

// The first visible item at or below `item` whose text is `text`.
QQuickItem *itemWithText(QQuickItem *item, const QString &text)
{
    if (!item || !item->isVisible())
        return nullptr;
    // An item without a text property yields an empty string here, so any type of item can be
    // asked. The parent is tested before its children, so a control is returned rather than the
    // label inside it when both carry the same text.
    if (item->property("text").toString() == text)
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = itemWithText(child, text))
            return found;
    return nullptr;
}

// The program's services against the reference server with a user signed in, showing the real
// settings page.
struct Settings {
    QTemporaryDir home;
    TestPlatform platform;
    AppStorage storage;
    QQuickView view;
    // Declared after the view, storage and platform it is built from, so it would also be
    // destroyed before them.
    std::unique_ptr<ZarivoApp> app;

    Settings(const QString &base, const QString &lang, QSize size, const QString &user, bool dark = false,
             const QString &sub = QString())
    {
        // The preferences are written before the storage and the services are created, so those
        // start with the wanted theme, language and server address. Dark is stored as 2 and light
        // as 1.
        platform.prefs().setValue(PrefKeys::theme, dark ? 2 : 1);
        qputenv("HOME", QFile::encodeName(home.path()));
        platform.prefs().setValue(PrefKeys::lang, lang);
        platform.prefs().setValue(PrefKeys::apiBase, base);
        // The engine must be prepared before setSource() below, since the page is compiled and
        // created by it.
        zarivo::prepareEngine(*view.engine());
        storage.init(platform.plugins());
        app = std::make_unique<ZarivoApp>(*view.engine(), platform.plugins(), storage);
        // Blocks until the login has finished; the store list and the page loaded below depend on
        // the signed-in user.
        awaitTask(app->auth().login(user, ReferenceServer::password));
        // Takes the first store of the user; a user without stores goes on with none selected.
        if (!app->auth().stores().isEmpty())
            app->auth().setStore(app->auth().stores().first().id);
        // The route is set before the page is loaded, so the page starts on it: sub "company"
        // gives /sozlamalar/company. Without a sub the router is left alone.
        if (!sub.isEmpty())
            app->router().go(QStringLiteral("/sozlamalar/") + sub);
        view.resize(size);
        // The root object follows the view's size, so the size argument decides whether the page
        // lays itself out for a phone or a desktop.
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.setSource(QUrl::fromLocalFile(QStringLiteral(ZARIVO_SOURCE_DIR "/tests/features/sozlamalar/SozlamalarPage.qml")));
    }
    ~Settings()
    {
        // An empty source destroys the page while the services still exist. Without it the member
        // order would destroy the app first, leaving live QML bindings to objects that are gone.
        view.setSource(QUrl());
        app.reset();
    }

    [[nodiscard]] bool ready()
    {
        // Ready means that the QML compiled and the root object was created; a page with errors
        // returns false here rather than failing later on a missing item.
        if (view.status() != QQuickView::Ready)
            return false;
        view.show();
        view.requestActivate();
        // Key events reach a focused field only in an active window, so input may start only after
        // this wait.
        return QTest::qWaitForWindowActive(&view);
    }
    [[nodiscard]] QQuickItem *root() const { return view.contentItem(); }
    // Popups are drawn on the window's overlay, outside the page.
    [[nodiscard]] QQuickItem *overlay() const { return view.contentItem(); }
    template <class T>
    [[nodiscard]] T *find(const char *name) const
    {
        // Searches the QObject tree by both name and type, which also reaches controllers that are
        // not visual items. Null means the page or that object does not exist yet, so callers
        // retry while a tab is being created.
        return view.rootObject() ? view.rootObject()->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    }
    // The shown item of that name, else any (dialogs that are closed keep theirs).
    [[nodiscard]] QQuickItem *item(const QString &name) const
    {
        // Two items may share a name, so a visible one is preferred. The fallback may be hidden: a
        // non-null result does not mean that the item is on screen, which is why shown() and
        // click() test visibility themselves.
        if (QQuickItem *shown = visibleNamed(view.contentItem(), name))
            return shown;
        return itemNamed(view.contentItem(), name);
    }

    void click(QQuickItem *target)
    {
        // A failed QVERIFY returns from this helper only; the failure is recorded and the calling
        // test goes on with its next line.
        QVERIFY(target);
        QVERIFY(target->isVisible());
        // Scene coordinates equal window coordinates, so the centre can go straight to
        // mouseClick(). The event passes through normal delivery, so an item lying on top would
        // receive it instead.
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }
    // Typed as keys into the focused field.
    void type(const QString &text)
    {
        // toLatin1() turns a character outside Latin-1 into 0, so only Latin-1 text can be typed
        // this way.
        for (const QChar ch : text)
            QTest::keyClick(&view, ch.toLatin1());
    }
    void clickText(const QString &text) { click(itemWithText(view.contentItem(), text)); }
    // A chip of the tab bar, swiped into view first on a narrow window.
    void tab(const char *key)
    {
        auto *bar = qobject_cast<QQuickItem *>(item(QStringLiteral("sozlamalarTabs")));
        QVERIFY(bar);
        // The chip is found by its translated label, in the language the app is running in; `key`
        // is the translation key, not the tab's route name.
        QQuickItem *chip = itemWithText(bar, S(app->settings().lang()).t(QString::fromLatin1(key)));
        QVERIFY(chip);
        const qreal x = chip->mapToItem(bar, QPointF(0, 0)).x();
        if (x < 0 || x + chip->width() > bar->width()) {
            // Puts the chip's right edge on the bar's right edge, clamped at the start of the bar.
            // With a bar 390 wide at contentX 0 and an 80 wide chip at x 350, the edge is at 430
            // and contentX becomes 40. For a chip off the left side at x -30 with contentX 100,
            // the sum is -240, so contentX becomes 0 and the chip sits at 70.
            const qreal contentX = bar->property("contentX").toReal() + x + chip->width() - bar->width();
            bar->setProperty("contentX", std::max<qreal>(0, contentX));
        }
        click(chip);
    }
    // A popup (dialog or sheet) by its object name, done opening.
    [[nodiscard]] bool opened(const char *name) const
    {
        // A popup is a QObject but not a QQuickItem, so it is looked up as a plain QObject in the
        // page's object tree.
        QObject *popup = view.rootObject() ? view.rootObject()->findChild<QObject *>(QString::fromLatin1(name)) : nullptr;
        // `opened` turns true only after the enter transition, when the popup has stopped moving
        // and a click lands where it was aimed.
        return popup && popup->property("opened").toBool();
    }
    [[nodiscard]] bool closed(const char *name) const
    {
        QObject *popup = view.rootObject() ? view.rootObject()->findChild<QObject *>(QString::fromLatin1(name)) : nullptr;
        // `visible` stays true through the exit transition, so this is not the negation of
        // opened(): halfway through an animation both return false. A popup that does not exist is
        // neither opened nor closed.
        return popup && !popup->property("visible").toBool();
    }
    // Clicks a field and waits until it takes the keys.
    void focus(QQuickItem *field)
    {
        click(field);
        // Compares the class name of the item in focus, so a type derived in QML, whose generated
        // name still contains TextField, passes as well.
        QTRY_VERIFY(view.activeFocusItem() && QString::fromLatin1(view.activeFocusItem()->metaObject()->className()).contains(u"TextField"));
    }
    // A dialog or sheet by the object name of one of its parts is open when that part is shown.
    [[nodiscard]] bool shown(const QString &name) const
    {
        QQuickItem *it = item(name);
        return it && it->isVisible() && it->window() == &view;
    }
};

} // namespace

// The settings page in the real QML engine against the reference server: every tab at phone and
// desktop width, in the three languages and both themes, and the owner's work driven by pointer
// and keys.
class TstSozlamalarQml : public QObject {
    Q_OBJECT

    ReferenceServer server_;

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // A skip in initTestCase() skips all the tests of the class, so a build without the server
        // does not count as a failure.
        if (!ReferenceServer::available())
            QSKIP("zarivo-server is not built");
        QVERIFY2(server_.start(), qPrintable(server_.error));
    }
    // Runs before every test function and data row, because Qt drops the pattern when each one
    // ends. The pattern matches any text, so a single QML warning, such as a binding on null,
    // fails the test.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    void everyTab_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("dark");
        // Theme is tied to size: three languages times two layouts give six rows, not twelve.
        for (const char *lang : {"uz", "ru", "en"}) {
            QTest::newRow((std::string(lang) + " phone light").c_str()) << QString::fromLatin1(lang) << QSize(390, 800) << false;
            QTest::newRow((std::string(lang) + " desktop dark").c_str()) << QString::fromLatin1(lang) << QSize(1280, 800) << true;
        }
    }

    void everyTab()
    {
        QFETCH(QString, lang);
        QFETCH(QSize, size);
        QFETCH(bool, dark);
        Settings w(server_.base, lang, size, QStringLiteral("owner"), dark);
        QVERIFY(w.ready());
        auto *frame = w.find<SozlamalarController>("sozlamalarController");
        QVERIFY(frame);
        // No sub route was given, so the page must start on its default tab.
        QCOMPARE(frame->tab(), QStringLiteral("profile"));
        QVERIFY(w.shown(QStringLiteral("profileLanguage")));

        w.tab("cashierMode");
        QTRY_COMPARE(frame->tab(), QStringLiteral("kassa"));
        QTRY_VERIFY(w.shown(QStringLiteral("kassaScalePrefix")));
        QVERIFY(w.shown(QStringLiteral("openDisplay")));

        w.tab("company");
        CompanyTabController *company = nullptr;
        // The assignment is inside the retried expression, so the lookup is repeated until the tab
        // has created its controller.
        QTRY_VERIFY((company = w.find<CompanyTabController>("companyController")));
        // Loading goes through the server, so it gets 20 seconds instead of the default five.
        QTRY_VERIFY_WITH_TIMEOUT(!company->loading(), 20000);
        QVERIFY2(company->error().isEmpty(), qPrintable(company->error()));
        QTRY_VERIFY(w.shown(QStringLiteral("companySave")));

        w.tab("printer");
        QTRY_VERIFY(w.shown(QStringLiteral("connectPrinter")));
        QVERIFY(w.shown(QStringLiteral("useNetwork")));
        QVERIFY(!w.shown(QStringLiteral("disconnectPrinter")));
        // The printer's address field holds a whole IP address and its hint, on a phone too.
        QQuickItem *host = w.item(QStringLiteral("netHost"));
        QVERIFY(host);
        const QFontMetricsF metrics(host->property("font").value<QFont>());
        // The width left for text once both paddings are taken off: a field 160 wide with 12 on
        // each side leaves 136, so a text of 136 still fits and one of 137 fails. The hint is
        // measured in the row's language, as its length differs between them.
        const qreal room = host->width() - host->property("leftPadding").toReal() - host->property("rightPadding").toReal();
        for (const QString &text : {QStringLiteral("255.255.255.255"), S(lang).t(QStringLiteral("printerHost"))})
            QVERIFY2(metrics.horizontalAdvance(text) <= room, qPrintable(text + u' ' + QString::number(room)));

        w.tab("stores");
        StoresTabController *stores = nullptr;
        QTRY_VERIFY((stores = w.find<StoresTabController>("storesController")));
        QTRY_VERIFY_WITH_TIMEOUT(!stores->loading(), 20000);
        QVERIFY(stores->rows().size() >= 2);
        QTRY_VERIFY(w.shown(QStringLiteral("newStoreButton")));
        w.click(w.item(QStringLiteral("newStoreButton")));
        QTRY_VERIFY(w.opened("storeDialog"));
        // The dialog is left without saving, so the store list on the shared server stays the same
        // for the next rows.
        QTest::keyClick(&w.view, Qt::Key_Escape);
        QTRY_VERIFY(w.closed("storeDialog"));

        w.tab("tabEmployees");
        EmployeesTabController *employees = nullptr;
        QTRY_VERIFY((employees = w.find<EmployeesTabController>("employeesController")));
        QTRY_VERIFY_WITH_TIMEOUT(!employees->loading(), 20000);
        // A lower bound, not an exact count, since another test adds an employee to the same
        // server.
        QVERIFY(employees->rows().size() >= 5);
        w.click(w.item(QStringLiteral("newEmployeeButton")));
        QTRY_VERIFY(w.opened("employeeDialog"));
        QTest::keyClick(&w.view, Qt::Key_Escape);
        QTRY_VERIFY(w.closed("employeeDialog"));

        w.tab("tabDevice");
        QTRY_VERIFY(w.shown(QStringLiteral("fullSyncButton")));
        QVERIFY(w.shown(QStringLiteral("logoutCard")));
    }

    // A cashier sees no employees tab; a link to it shows the profile.
    void aCashierHasNoEmployeesTab()
    {
        Settings w(server_.base, QStringLiteral("uz"), QSize(390, 800), QStringLiteral("kassir"), false,
                   QStringLiteral("employees"));
        QVERIFY(w.ready());
        auto *frame = w.find<SozlamalarController>("sozlamalarController");
        QVERIFY(frame);
        QCOMPARE(frame->tab(), QStringLiteral("profile"));
        // The label must be looked up in the language the page was built with; in another language
        // it would never be found and the check would pass for nothing.
        QVERIFY(!itemWithText(w.item(QStringLiteral("sozlamalarTabs")), S(QStringLiteral("uz")).t(QStringLiteral("tabEmployees"))));
    }

    // A manager reads the company: every field locked, the owner-only note instead of buttons.
    void aManagerReadsTheCompany()
    {
        Settings w(server_.base, QStringLiteral("en"), QSize(1280, 800), QStringLiteral("manager"), false,
                   QStringLiteral("company"));
        QVERIFY(w.ready());
        CompanyTabController *company = nullptr;
        QTRY_VERIFY((company = w.find<CompanyTabController>("companyController")));
        QTRY_VERIFY_WITH_TIMEOUT(!company->loading(), 20000);
        // Waiting for the note first proves that the tab is drawn. The negative checks after it
        // would also hold on a page that is still empty.
        QTRY_VERIFY(w.shown(QStringLiteral("companyOwnerOnly")));
        QVERIFY(!w.shown(QStringLiteral("companySave")));
        QVERIFY(!w.shown(QStringLiteral("tgTestButton")));
        // isEnabled() is the effective state, so a field also counts as locked when a parent
        // around it is disabled.
        QVERIFY(!w.item(QStringLiteral("companyNameInput"))->isEnabled());
        QVERIFY(!w.item(QStringLiteral("notifyDaily"))->isEnabled());
    }

    // The owner adds a cashier with a store and a PIN through the dialogs, by pointer and keys.
    void ownerAddsACashierWithAPin()
    {
        Settings w(server_.base, QStringLiteral("en"), QSize(1280, 800), QStringLiteral("owner"), false,
                   QStringLiteral("employees"));
        QVERIFY(w.ready());
        EmployeesTabController *employees = nullptr;
        QTRY_VERIFY((employees = w.find<EmployeesTabController>("employeesController")));
        QTRY_VERIFY_WITH_TIMEOUT(!employees->loading(), 20000);
        // The count is compared relative to this value, so the test does not depend on how many
        // employees the server starts with.
        const qsizetype before = employees->rows().size();
        w.click(w.item(QStringLiteral("newEmployeeButton")));
        QTRY_VERIFY(w.opened("employeeDialog"));
        // The dialog gives focus to the username field by itself. type() sends keys to the view,
        // whichever item has focus, so typing earlier would lose characters.
        QTRY_VERIFY(w.view.activeFocusItem() && w.view.activeFocusItem()->objectName() == u"employeeUsernameInput");
        w.type(QStringLiteral("tunggi"));
        w.focus(w.item(QStringLiteral("employeePasswordInput")));
        w.type(QStringLiteral("parol-123"));
        w.focus(w.item(QStringLiteral("employeeFirstNameInput")));
        w.type(QStringLiteral("Olim"));
        const qint64 store = w.app->auth().stores().first().id;
        // Chips are named by store id, so id 3 is storeChip_3. The id comes from the signed-in
        // user's own list.
        w.click(w.item(QStringLiteral("storeChip_%1").arg(store)));
        w.click(w.item(QStringLiteral("employeeSave")));
        QTRY_VERIFY_WITH_TIMEOUT(w.closed("employeeDialog"), 10000);
        // The dialog closing and the list being refreshed are separate events, so the new row gets
        // its own wait before it is looked up.
        QTRY_COMPARE_WITH_TIMEOUT(employees->rows().size(), before + 1, 10000);

        QQuickItem *row = w.item(QStringLiteral("employee_tunggi"));
        QVERIFY(row);
        w.click(row);
        QTRY_VERIFY(w.shown(QStringLiteral("setPinItem")));
        w.click(w.item(QStringLiteral("setPinItem")));
        QTRY_VERIFY(w.opened("pinDialog"));
        QTRY_VERIFY(w.view.activeFocusItem() && w.view.activeFocusItem()->objectName() == u"pinInput");
        // Two digits are refused: Return closes the dialog and the toast shows the format message
        // instead of the saved one.
        w.type(QStringLiteral("12"));
        QTest::keyClick(&w.view, Qt::Key_Return);
        QTRY_VERIFY(w.closed("pinDialog"));
        QTRY_COMPARE(Toaster::of(w.view.rootObject())->message(), S(QStringLiteral("en")).t(QStringLiteral("pinFormat")));
        // Uses the row found before the refused PIN, which relies on the list not having been
        // rebuilt since then.
        w.click(row);
        QTRY_VERIFY(w.shown(QStringLiteral("setPinItem")));
        w.click(w.item(QStringLiteral("setPinItem")));
        QTRY_VERIFY(w.opened("pinDialog"));
        QTRY_VERIFY(w.view.activeFocusItem() && w.view.activeFocusItem()->objectName() == u"pinInput");
        w.type(QStringLiteral("2468"));
        w.click(w.item(QStringLiteral("pinSave")));
        // The earlier format message may still be showing, so the check retries until the toast
        // names the saved user.
        QTRY_COMPARE_WITH_TIMEOUT(Toaster::of(w.view.rootObject())->message(),
                                  S(QStringLiteral("en")).t(QStringLiteral("pinSaved")) + QStringLiteral(": tunggi"), 10000);

        // pinSwitch() takes an id, while the test knows only the username; 0 remains if no row
        // matches.
        qint64 id = 0;
        for (const QVariant &r : employees->rows())
            if (r.toMap().value("username").toString() == u"tunggi")
                id = r.toMap().value("id").toLongLong();
        // The toast only shows what the page claims. Switching user with the new PIN proves that
        // it was stored for this employee.
        const AppUser user = awaitTask(w.app->auth().pinSwitch(id, QStringLiteral("2468")));
        QCOMPARE(user.username, QStringLiteral("tunggi"));
    }
};

// Supplies main() with the application object that the view needs. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TstSozlamalarQml)
#include "tst_sozlamalar_qml.moc"
