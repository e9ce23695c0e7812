/*
 * Drives the warehouse page with synthetic mouse and key events in a real Quick window and checks
 * what the page's controllers and popups report afterwards. One server process is started for the
 * whole class, while each test or data row builds its own Warehouse, which writes the preferences,
 * signs a user in and then loads the page. Tests call ready() first, because clicks and keys need
 * a shown, active window. They then find items by object name or visible text and poll controller
 * state, since loading and popup transitions finish later. Stock booked by one test stays on the
 * shared server for those that follow.
 */
#include "app/AppEntry.h"
#include "app/ZarivoApp.h"
#include "core/storage/AppStorage.h"
#include "core/storage/PrefKeys.h"
#include "features/ombor/GoodsInController.h"
#include "features/ombor/ProductsTabController.h"
#include "features/ombor/StocksTabController.h"
#include "features/ombor/SuppliersTabController.h"
#include "support/AwaitTask.h"
#include "support/QuickItems.h"
#include "support/ReferenceServer.h"
#include "support/TestPlatform.h"

#include <QDesktopServices>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The first visible item of that name at or below `item`.
QQuickItem *visibleNamed(QQuickItem *item, const QString &name)
{
    // isVisible() is the effective state, so it is false for each child of a hidden parent.
    // Stopping here therefore skips the whole branch without missing a shown item.
    if (!item || !item->isVisible())
        return nullptr;
    if (item->objectName() == name)
        return item;
    // Walks the visual tree depth first through childItems(), not the QObject tree, so items
    // reparented on screen are found where they are drawn.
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
    // An item without a `text` property yields an invalid variant and so an empty string. Pass a
    // non-empty text, or the first visible item matches.
    if (item->property("text").toString() == text)
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = itemWithText(child, text))
            return found;
    return nullptr;
}

// The program's services against the reference server with the storekeeper signed in, showing
// the real warehouse page.
struct Warehouse {
    // Members are destroyed in reverse order, so the temporary home outlives everything that may
    // write to it, and the storage and the view's engine outlive the app that was given references
    // to them.
    QTemporaryDir home;
    TestPlatform platform;
    AppStorage storage;
    QQuickView view;
    std::unique_ptr<ZarivoApp> app;

    Warehouse(const QString &base, const QString &lang, QSize size, const QString &user)
    {
        qputenv("HOME", QFile::encodeName(home.path()));
        // Language and server address are stored before the app object exists, so they are already
        // in place when it is built.
        platform.prefs().setValue(PrefKeys::lang, lang);
        platform.prefs().setValue(PrefKeys::apiBase, base);
        zarivo::prepareEngine(*view.engine());
        storage.init(platform.plugins());
        app = std::make_unique<ZarivoApp>(*view.engine(), platform.plugins(), storage);
        // The login is awaited because the store list is read on the next line.
        awaitTask(app->auth().login(user, ReferenceServer::password));
        // An account without stores keeps no store selected; first() must not be called on an
        // empty list.
        if (!app->auth().stores().isEmpty())
            app->auth().setStore(app->auth().stores().first().id);
        view.resize(size);
        // The root object follows the window size, which is how the phone and desktop sizes reach
        // the page's layout.
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        // Loaded last, so the page's bindings first run with a signed-in user and a chosen store.
        view.setSource(QUrl::fromLocalFile(QStringLiteral(ZARIVO_SOURCE_DIR "/tests/features/ombor/OmborPage.qml")));
    }
    ~Warehouse()
    {
        // An empty source deletes the page while the services it binds to still exist. Destroying
        // the app first would leave live bindings pointing at deleted objects. The engine goes
        // last, with the view.
        view.setSource(QUrl());
        app.reset();
    }

    [[nodiscard]] bool ready()
    {
        // A local file is loaded synchronously, so the status is already final here; QML errors in
        // the page end up as false.
        if (view.status() != QQuickView::Ready)
            return false;
        view.show();
        view.requestActivate();
        return QTest::qWaitForWindowActive(&view);
    }
    [[nodiscard]] QQuickItem *root() const { return view.contentItem(); }
    // Popups are drawn on the window's overlay, outside the page.
    [[nodiscard]] QQuickItem *overlay() const { return view.contentItem(); }
    template <class T>
    [[nodiscard]] T *find(const char *name) const
    {
        // Matches both type and object name in the page's QObject tree. Null means the page did
        // not load or no such object exists yet, so callers check or poll the result.
        return view.rootObject() ? view.rootObject()->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    }
    // The shown item of that name, else any (dialogs that are closed keep theirs).
    [[nodiscard]] QQuickItem *item(const QString &name) const
    {
        // A shown item wins when several share a name. The fallback may return a hidden one, so a
        // non-null result does not prove visibility; use shown() for that.
        if (QQuickItem *shown = visibleNamed(view.contentItem(), name))
            return shown;
        return itemNamed(view.contentItem(), name);
    }

    void click(QQuickItem *target)
    {
        // By default a failed QVERIFY returns from this helper only, and the calling test goes on
        // with its next line.
        QVERIFY(target);
        QVERIFY(target->isVisible());
        // Scene coordinates equal window coordinates here. A 100 by 40 item at scene position (20,
        // 300) is pressed at (70, 320), and whatever lies topmost at that point gets the click.
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }
    // Typed as keys into the focused field.
    void type(const QString &text)
    {
        // Keys go to the window, so call focus() on the field first. Keep the text to plain Latin
        // characters: toLatin1() turns anything outside Latin-1 into 0.
        for (const QChar ch : text)
            QTest::keyClick(&view, ch.toLatin1());
    }
    void clickText(const QString &text) { click(itemWithText(view.contentItem(), text)); }
    // A chip of the tab bar, swiped into view first on a narrow window.
    void tab(const char *key)
    {
        auto *bar = qobject_cast<QQuickItem *>(item(QStringLiteral("omborTabs")));
        QVERIFY(bar);
        // The chip is found by its label in the app's current language, so callers pass a text key
        // and the same call works for all three languages.
        QQuickItem *chip = itemWithText(bar, S(app->settings().lang()).t(QString::fromLatin1(key)));
        QVERIFY(chip);
        const qreal x = chip->mapToItem(bar, QPointF(0, 0)).x();
        // x is relative to the visible part of the bar, so a negative value means the chip is cut
        // off on the left, and a right edge beyond the bar's width means it is cut off on the
        // right.
        if (x < 0 || x + chip->width() > bar->width()) {
            // Lines up the chip's right edge with the bar's. With a bar 390 wide, contentX 0 and a
            // chip 90 wide at x 420, contentX becomes 120 and the chip spans 300 to 390.
            const qreal contentX = bar->property("contentX").toReal() + x + chip->width() - bar->width();
            // The clamp matters for chips on the left: with contentX 120 and the same chip at x
            // -50, the sum is -230, so the bar returns to its start and the chip sits at 70.
            bar->setProperty("contentX", std::max<qreal>(0, contentX));
        }
        click(chip);
    }
    // A popup (dialog or sheet) by its object name, done opening.
    [[nodiscard]] bool opened(const char *name) const
    {
        // Popups are QObjects rather than items, hence the lookup by QObject. `opened` turns true
        // only once the enter transition has finished, so callers poll this.
        QObject *popup = view.rootObject() ? view.rootObject()->findChild<QObject *>(QString::fromLatin1(name)) : nullptr;
        return popup && popup->property("opened").toBool();
    }
    [[nodiscard]] bool closed(const char *name) const
    {
        // Not the opposite of opened(): during a transition both are false, because `visible`
        // stays true until the exit has finished. Both are also false when no popup has that name.
        QObject *popup = view.rootObject() ? view.rootObject()->findChild<QObject *>(QString::fromLatin1(name)) : nullptr;
        return popup && !popup->property("visible").toBool();
    }
    // Clicks a field and waits until it takes the keys.
    void focus(QQuickItem *field)
    {
        click(field);
        // Matched by substring because types defined in QML get a generated class name suffix,
        // such as _QMLTYPE_12.
        QTRY_VERIFY(view.activeFocusItem() && QString::fromLatin1(view.activeFocusItem()->metaObject()->className()).contains(u"TextField"));
    }
    // A dialog or sheet by the object name of one of its parts is open when that part is shown.
    [[nodiscard]] bool shown(const QString &name) const
    {
        // item() can fall back to a hidden item, so visibility is tested again. A missing item
        // counts as not shown.
        QQuickItem *it = item(name);
        return it && it->isVisible() && it->window() == &view;
    }
};

} // namespace

// The warehouse page in the real QML engine against the reference server: every tab and dialog
// opened with the pointer, at phone and desktop width, in the three languages.
class TstOmborQml : public QObject {
    Q_OBJECT

    ReferenceServer server_;

private Q_SLOTS:
    void initTestCase()
    {
        // Keeps standard paths away from the real user's data and settings.
        QStandardPaths::setTestModeEnabled(true);
        // Label files are saved but not opened.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "ignoreUrl");
        // A skip in initTestCase() skips all tests of the class.
        if (!ReferenceServer::available())
            QSKIP("zarivo-server is not built");
        QVERIFY2(server_.start(), qPrintable(server_.error));
    }
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    // Makes any warning, such as a QML binding error, fail the running test. The pattern lasts for
    // one test function, so it is registered again before each test and data row.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }
    // Has to be a slot because the URL handler is invoked by name. Qt Test does not run it as a
    // test, since it takes an argument.
    void ignoreUrl(const QUrl &) {}

    void everyTabAndDialog_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QSize>("size");
        // Gives six rows, three languages by two sizes, tagged like "uz phone". newRow() copies
        // the tag, so the temporary string may go.
        for (const char *lang : {"uz", "ru", "en"}) {
            QTest::newRow((std::string(lang) + " phone").c_str()) << QString::fromLatin1(lang) << QSize(390, 800);
            QTest::newRow((std::string(lang) + " desktop").c_str()) << QString::fromLatin1(lang) << QSize(1280, 800);
        }
    }

    void everyTabAndDialog()
    {
        QFETCH(QString, lang);
        QFETCH(QSize, size);
        Warehouse w(server_.base, lang, size, QStringLiteral("omborchi"));
        QVERIFY(w.ready());

        // Products: the list loads; a row opens its sheet; each entry opens its dialog.
        auto *products = w.find<ProductsTabController>("productsController");
        QVERIFY(products);
        QTRY_VERIFY_WITH_TIMEOUT(!products->loading(), 20000);
        QVERIFY2(products->error().isEmpty(), qPrintable(products->error()));
        // This count and the three kefir products below depend on the server's demo data.
        QVERIFY(products->visibleCount() > 100);
        w.focus(w.item(QStringLiteral("productSearch")));
        w.type(QStringLiteral("kefir"));
        // First the typed keys must reach the controller, then the filtered list must settle;
        // checking both tells a lost key from a wrong filter.
        QTRY_COMPARE(products->search(), QStringLiteral("kefir"));
        QTRY_COMPARE(products->visibleCount(), 3);
        const qint64 first = products->rows()->data(products->rows()->index(0), Qt::UserRole + 1).toLongLong();
        // Pressing the picture selects the row, while pressing the name, as in the loop below,
        // opens the product sheet.
        w.click(w.item(QStringLiteral("thumb_%1").arg(first)));
        QCOMPARE(products->selectionCount(), 1);

        struct Step {
            const char *entry;
            const char *dialog;
        };
        // Two of the entries open the same adjustDialog, so each pass ends by waiting for
        // closed(). Otherwise the next pass could take the previous dialog for its own.
        for (const Step &step : {Step{"sheet_goodsIn", "goodsInDialog"}, Step{"sheet_adjustment", "adjustDialog"},
                                 Step{"sheet_supplierReturn", "adjustDialog"}, Step{"sheet_edit", "productEditorDialog"}}) {
            QQuickItem *list = w.item(QStringLiteral("productList"));
            QVERIFY(list);
            // The row beside the picture: its name.
            w.click(itemWithText(list, products->product(first)["name"].toString()));
            QTRY_VERIFY(w.opened("productSheet"));
            w.click(w.item(QString::fromLatin1(step.entry)));
            QTRY_VERIFY_WITH_TIMEOUT(w.opened(step.dialog), 10000);
            QTest::keyClick(&w.view, Qt::Key_Escape);
            QTRY_VERIFY(w.closed(step.dialog));
        }
        // A new product: the editor with the goods-in fields.
        w.click(w.item(QStringLiteral("newProductButton")));
        QTRY_VERIFY_WITH_TIMEOUT(w.opened("productEditorDialog"), 10000);
        QVERIFY(w.shown(QStringLiteral("unitCostField")));
        QTest::keyClick(&w.view, Qt::Key_Escape);
        QTRY_VERIFY(w.closed("productEditorDialog"));

        // Stocks, low stock, movements and suppliers, through the tab bar.
        w.tab("tabStocks");
        StocksTabController *stocks = nullptr;
        // The assignment sits inside the polled condition, so find() is repeated until the tab has
        // created its controller.
        QTRY_VERIFY((stocks = w.find<StocksTabController>("stocksController")));
        QTRY_VERIFY_WITH_TIMEOUT(!stocks->loading(), 20000);
        QVERIFY2(stocks->error().isEmpty(), qPrintable(stocks->error()));
        QVERIFY(!stocks->rows().isEmpty());
        w.click(w.item(QStringLiteral("lowOnlyChip")));
        QVERIFY(stocks->lowOnly());
        // Read after the chip is pressed, so the name comes from the rows as they stand with the
        // filter on.
        const QString firstName = stocks->rows().first().toMap()["name"].toString();
        w.click(itemWithText(w.item(QStringLiteral("stockList")), firstName));
        QTRY_VERIFY(w.opened("stockSheet"));
        w.click(w.item(QStringLiteral("sheet_level")));
        QTRY_VERIFY(w.opened("levelDialog"));
        QTest::keyClick(&w.view, Qt::Key_Escape);
        QTRY_VERIFY(w.closed("levelDialog"));

        w.tab("lowStockTab");
        // Both stock tabs expose a controller under the same object name. The pointer is fetched
        // anew and the mode checked, so the previous tab's controller is not mistaken for this
        // one.
        QTRY_VERIFY((stocks = w.find<StocksTabController>("stocksController")) && stocks->mode() == u"lowstock");
        QTRY_VERIFY_WITH_TIMEOUT(!stocks->loading(), 20000);
        QVERIFY(!stocks->rows().isEmpty());
        QVERIFY(w.shown(QStringLiteral("restockButton")));

        // Has no checks of its own beyond the click; a warning raised while it opens would still
        // fail the row.
        w.tab("movements");
        w.tab("suppliers");
        SuppliersTabController *suppliers = nullptr;
        QTRY_VERIFY((suppliers = w.find<SuppliersTabController>("suppliersController")));
        QTRY_VERIFY_WITH_TIMEOUT(!suppliers->loading(), 20000);
        QVERIFY(suppliers->debt() > 0);
        // The demo's first owed supplier: its ledger, then its payment dialog.
        QString owed;
        // The isEmpty() test keeps the first match: once a name is stored, later rows with a
        // "hard" pill no longer replace it.
        for (const QVariant &r : suppliers->rows())
            if (owed.isEmpty() && r.toMap()["pillTone"].toString() == u"hard")
                owed = r.toMap()["name"].toString();
        QVERIFY(!owed.isEmpty());
        w.click(itemWithText(w.item(QStringLiteral("supplierList")), owed));
        QTRY_VERIFY_WITH_TIMEOUT(w.opened("ledgerSheet"), 10000);
        // Polled, since the sheet can be open before its entries have arrived.
        QTRY_VERIFY(w.item(QStringLiteral("ledgerList"))->property("count").toInt() >= 2);
        w.click(w.item(QStringLiteral("ledgerPay")));
        QTRY_VERIFY(w.opened("payDialog"));
        QTest::keyClick(&w.view, Qt::Key_Escape);
        QTRY_VERIFY(w.closed("payDialog"));
        w.click(w.item(QStringLiteral("newSupplierButton")));
        QTRY_VERIFY(w.opened("supplierEditorDialog"));
        QTest::keyClick(&w.view, Qt::Key_Escape);
        QTRY_VERIFY(w.closed("supplierEditorDialog"));
    }

    // A storekeeper's goods in typed into the dialog reach the server.
    void goodsInTypedIntoTheDialog()
    {
        Warehouse w(server_.base, QStringLiteral("en"), QSize(1280, 800), QStringLiteral("omborchi"));
        QVERIFY(w.ready());
        auto *products = w.find<ProductsTabController>("productsController");
        QVERIFY(products);
        QTRY_VERIFY_WITH_TIMEOUT(!products->loading(), 20000);
        w.focus(w.item(QStringLiteral("productSearch")));
        w.type(QStringLiteral("Kefir 200"));
        QTRY_COMPARE(products->visibleCount(), 1);
        const qint64 id = products->rows()->data(products->rows()->index(0), Qt::UserRole + 1).toLongLong();
        // A product without a stock record counts as zero. Reading the starting quantity, rather
        // than assuming one, keeps the test independent of earlier bookings on the shared server.
        const double before = products->stockOf(id) ? products->stockOf(id)->qty : 0.0;
        w.click(itemWithText(w.item(QStringLiteral("productList")), products->product(id)["name"].toString()));
        QTRY_VERIFY(w.opened("productSheet"));
        w.click(w.item(QStringLiteral("sheet_goodsIn")));
        QTRY_VERIFY_WITH_TIMEOUT(w.opened("goodsInDialog"), 10000);
        w.focus(w.item(QStringLiteral("goodsInQty")));
        w.type(QStringLiteral("6"));
        w.focus(w.item(QStringLiteral("goodsInCost")));
        // Selects what the cost field already holds so that typing replaces it; otherwise a
        // prefilled 850 would mix with the new digits.
        QTest::keyClick(&w.view, Qt::Key_A, Qt::ControlModifier);
        w.type(QStringLiteral("1000"));
        w.click(w.item(QStringLiteral("goodsInButton")));
        // The record is looked up on each poll and may be null meanwhile. A starting quantity of
        // 14 has to become exactly 20.
        QTRY_VERIFY_WITH_TIMEOUT(products->stockOf(id) && products->stockOf(id)->qty == before + 6, 20000);
    }

    // Without write permission the page offers no changes.
    void aCashierSeesNoWrites()
    {
        Warehouse w(server_.base, QStringLiteral("uz"), QSize(390, 800), QStringLiteral("kassir"));
        QVERIFY(w.ready());
        auto *products = w.find<ProductsTabController>("productsController");
        QVERIFY(products);
        QTRY_VERIFY_WITH_TIMEOUT(!products->loading(), 20000);
        // item() falls back to hidden items, so the button is expected to exist in the page and
        // merely be invisible.
        QVERIFY(!w.item(QStringLiteral("newProductButton"))->isVisible());
        const qint64 first = products->rows()->data(products->rows()->index(0), Qt::UserRole + 1).toLongLong();
        w.click(itemWithText(w.item(QStringLiteral("productList")), products->product(first)["name"].toString()));
        QTRY_VERIFY(w.opened("productSheet"));
        // Checked first to prove that the sheet shows its entries. shown() is also false for a
        // missing item, so the three negative checks would mean little without it.
        QVERIFY(w.shown(QStringLiteral("sheet_favorite")));
        QVERIFY(!w.shown(QStringLiteral("sheet_goodsIn")));
        QVERIFY(!w.shown(QStringLiteral("sheet_edit")));
        QVERIFY(!w.shown(QStringLiteral("sheet_activate")));
    }
};

// The class with Q_OBJECT lives in this .cpp, so its generated .moc has to be included after the
// class definition.
QTEST_MAIN(TstOmborQml)
#include "tst_ombor_qml.moc"
