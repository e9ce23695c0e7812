/*
 * Exercises the warehouse controllers for products, stock, goods in, corrections, suppliers and
 * labels against a running reference server. A test signs in, builds a controller with make, fills
 * in its fields as properties by name just as a form would, runs the action and then compares the
 * server's own records, and in places the till's local copy too. Stock and supplier balances
 * persist from test to test on the shared server, so tests work on products of their own from
 * freshProduct or compare the difference between before and after. Files that a controller opens
 * are caught by a URL handler installed for the whole run.
 */
#include "CartFixture.h"

#include "core/utils/Fmt.h"
#include "features/ombor/AdjustDialogController.h"
#include "features/ombor/GoodsInController.h"
#include "features/ombor/LowStockLevelController.h"
#include "features/ombor/OmborController.h"
#include "features/ombor/PaySupplierController.h"
#include "features/ombor/ProductEditorController.h"
#include "features/ombor/ProductsTabController.h"
#include "features/ombor/StocksTabController.h"
#include "features/ombor/SupplierEditorController.h"
#include "features/ombor/SupplierLedgerController.h"
#include "features/ombor/SuppliersTabController.h"
#include "support/ReferenceServer.h"

#include "core/l10n/S.h"

#include <QAbstractItemModelTester>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDesktopServices>
#include <QSignalSpy>

namespace {

// Reads an amount that the server may send as a number or as a decimal string. A missing key and a
// null both give 0, so a result of 0 does not prove that the field was there.
double num(const Json &j, const char *key)
{
    const auto it = j.find(key);
    if (it == j.end() || it->is_null())
        return 0;
    return it->is_string() ? Fmt::toDouble(QString::fromStdString(it->get<std::string>())) : it->get<double>();
}

// Opening a saved file with its default application is recorded, not done.
class OpenedFiles : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    // Called by QDesktopServices through its name, so it must stay a slot named "open" that takes
    // one QUrl.
    void open(const QUrl &url) { urls << url; }
};

} // namespace

// The warehouse's controllers against the reference server, signed in as the storekeeper (or
// another role where the rule is about roles).
class TstOmborControllers : public QObject {
    Q_OBJECT

    ReferenceServer server_;
    OpenedFiles opened_;
    // Numbers the products made by freshProduct, which keeps their names distinct within a run.
    int serial_ = 0;

    // The store is chosen only when the user has one, since first() on an empty list is not
    // allowed. No sync is run here: a test that needs the till's local copy has to bring it up to
    // date itself or rely on the action it tests.
    std::unique_ptr<CartFixture> signedIn(const QString &user = QStringLiteral("omborchi"))
    {
        auto f = std::make_unique<CartFixture>(server_.base, false);
        awaitTask(f->auth->login(user, ReferenceServer::password));
        if (!f->auth->stores().isEmpty())
            f->auth->setStore(f->auth->stores().first().id);
        return f;
    }

    // Fits any controller that has these four setters; what a dialog needs beyond them, such as
    // the database, is set by the test. The controller holds raw pointers into the fixture, so it
    // must not outlive it.
    template <class C>
    std::unique_ptr<C> make(CartFixture &f)
    {
        auto c = std::make_unique<C>();
        c->setApi(f.api.get());
        c->setAuth(f.auth.get());
        c->setSync(f.sync.get());
        c->setSettings(f.settings.get());
        return c;
    }

    // Matches the exact name and gives a JSON null when there is none, so callers test is_object()
    // or is_null() before using the fields.
    Json productByName(CartFixture &f, const std::string &name)
    {
        for (const Json &p : awaitTask(f.api->all(QStringLiteral("/products/"))))
            if (p["name"] == name)
                return p;
        return nullptr;
    }
    // Needs a chosen store, because storeId() is dereferenced. The cache is bypassed as the same
    // row is read before and after a change. A single page of 500 rows is fetched, so the wanted
    // product has to be on it; otherwise the result is null.
    Json stockOf(CartFixture &f, qint64 product)
    {
        const Json rows = awaitTask(
            f.api->get(QStringLiteral("/stocks/"), {{QStringLiteral("store"), *f.auth->storeId()},
                                                    {QStringLiteral("page_size"), 500}},
                       ApiClient::Caching::Bypass));
        for (const Json &s : rows["results"])
            if (s["product"] == product)
                return s;
        return nullptr;
    }
    Json supplierByName(CartFixture &f, const std::string &name)
    {
        for (const Json &s : awaitTask(f.api->all(QStringLiteral("/suppliers/"))))
            if (s["name"] == name)
                return s;
        return nullptr;
    }
    // A product of its own for one test, with stock when asked.
    QVariantMap freshProduct(CartFixture &f, double qty = 0, double cost = 1000)
    {
        // The counter and the test's name together give, for example, "Sinov 3
        // stocksAndLowStockTabs", which makes the product easy to find and to trace to its test.
        const std::string name = "Sinov " + std::to_string(++serial_) + " " + QTest::currentTestFunction();
        const Json p = awaitTask(f.api->post(QStringLiteral("/products/"),
                                             Json{{"name", name}, {"sell_price", "1500.00"}, {"unit", "DONA"}}));
        // Stock comes from a real goods-in, so the average cost starts at the given cost: 5 pieces
        // at 800 give an average of 800. With a quantity of 0 no goods-in is posted.
        if (qty > 0)
            awaitTask(f.api->post(QStringLiteral("/stock/kirim/"),
                                  Json{{"store_id", *f.auth->storeId()}, {"product_id", p["id"]}, {"qty", qty},
                                       {"unit_cost", QString::number(cost, 'f', 2).toStdString()}}));
        return jsonToMap(p);
    }
    // Goes through JSON text to turn a server record into the map that the controllers take, with
    // the server's own key names unchanged.
    static QVariantMap jsonToMap(const Json &j)
    {
        return QJsonDocument::fromJson(QByteArray::fromStdString(j.dump())).object().toVariantMap();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // From here on, opening a file address calls opened_.open and starts no program.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened_, "open");
        if (!ReferenceServer::available())
            QSKIP("zarivo-server is not built");
        QVERIFY2(server_.start(), qPrintable(server_.error));
    }
    // The handler is removed while opened_ still exists, as QDesktopServices must not be left with
    // a destroyed receiver.
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

    void tabsByCompanyType_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QStringList>("tabs");
        QTest::addColumn<bool>("canWrite");
        QTest::newRow("storekeeper") << "omborchi"
                                     << QStringList{"products", "stocks", "lowstock", "movements", "suppliers"} << true;
        QTest::newRow("manager") << "manager"
                                 << QStringList{"products", "stocks", "lowstock", "movements", "suppliers"} << true;
        QTest::newRow("cashier") << "kassir"
                                 << QStringList{"products", "stocks", "lowstock", "movements", "suppliers"} << false;
        // A producer company has no stocks, low stock or movements tab, yet may write.
        QTest::newRow("producer") << "producer" << QStringList{"products", "suppliers"} << true;
    }

    void tabsByCompanyType()
    {
        QFETCH(QString, user);
        QFETCH(QStringList, tabs);
        QFETCH(bool, canWrite);
        auto f = signedIn(user);
        auto c = make<OmborController>(*f);
        // The list is compared as a whole, so the order of the tabs is checked along with their
        // presence.
        QStringList shown;
        for (const QVariant &t : c->tabs())
            shown << t.toMap().value(QStringLiteral("value")).toString();
        QCOMPARE(shown, tabs);
        QCOMPARE(c->canWrite(), canWrite);
        // A tab the company does not have shows the products.
        c->setTab(QStringLiteral("stocks"));
        QCOMPARE(c->tab(), tabs.contains(QStringLiteral("stocks")) ? QStringLiteral("stocks") : QStringLiteral("products"));
        c->setTab(QStringLiteral("nonsense"));
        QCOMPARE(c->tab(), QStringLiteral("products"));
        // Write permission is worked out from the current session, so it is gone right after
        // logout even for a user who had it.
        awaitTask(f->auth->logout(false));
        QVERIFY(!c->canWrite());
    }

    // The storekeeper creates a product with its first goods in, from a supplier, part paid; the
    // till finds it with its stock after the follow step.
    void newProductWithFirstGoodsInReachesTheTill()
    {
        auto f = signedIn();
        // The supplier is shared with other tests, so its balance is kept here and only the
        // difference is compared at the end.
        const Json supplierBefore = supplierByName(*f, "Farg'ona Sut");
        QVERIFY(supplierBefore.is_object());
        auto editor = make<ProductEditorController>(*f);
        QSignalSpy toasts(editor.get(), &OmborBase::toast);
        // An empty map means a new product; a filled one, as in editKeepsThePictureAndPatches,
        // means an edit.
        awaitTask(editor->openAsync({}));
        QVERIFY(editor->isNew());
        QVERIFY(editor->withGoodsIn());
        QVERIFY(editor->suppliers().size() >= 5);
        editor->setProperty("name", QStringLiteral("  Qatiq 1 L yangi "));
        editor->setProperty("barcode", QStringLiteral("4780000009997"));
        editor->setProperty("category", QStringLiteral("Sut mahsulotlari"));
        editor->setProperty("sellPrice", QStringLiteral("14000"));
        editor->setProperty("supplier", QStringLiteral("farg'"));
        // Suggestions ignore letter case: a lower-case beginning finds the capitalised name.
        QCOMPARE(editor->suggestions(), QStringList{QStringLiteral("Farg'ona Sut")});
        // The full name is typed in lower case with blanks around it. The product keeps this text
        // trimmed but otherwise as typed, while the goods-in still finds the existing supplier,
        // whose balance is checked below.
        editor->setProperty("supplier", QStringLiteral(" farg'ona sut "));
        editor->setProperty("unitCost", QStringLiteral("10000"));
        editor->setProperty("qtyIn", QStringLiteral("12"));
        editor->setProperty("paidNow", QStringLiteral("50000"));
        f->settings->setLang(QStringLiteral("en"));
        // 12 x 10000 = 120000 for the goods; profit 12 x (14000 - 10000) = 48000; markup 4000 /
        // 10000 = 40%. The dot separates thousands.
        QCOMPARE(editor->summary(), QStringLiteral("Goods-in total: 120.000 · Expected profit: 48.000 · Markup 40%"));
        QVERIFY(awaitTask(editor->saveAsync()));
        QCOMPARE(toasts.last().at(1).toString(), QStringLiteral("ok"));
        QCOMPARE(toasts.last().at(0).toString(), QStringLiteral("Product saved: Qatiq 1 L yangi · Goods in 12 × 10.000"));

        const Json product = productByName(*f, "Qatiq 1 L yangi");
        QVERIFY(product.is_object());
        QCOMPARE(product["barcode"].get<std::string>(), std::string("4780000009997"));
        QCOMPARE(product["supplier"].get<std::string>(), std::string("farg'ona sut"));
        QCOMPARE(num(stockOf(*f, product["id"].get<qint64>()), "qty"), 12.0);
        // Of 120000 worth of goods 50000 was paid, so the amount owed to the supplier grows by
        // 70000.
        QCOMPARE(num(supplierByName(*f, "Farg'ona Sut"), "balance") - num(supplierBefore, "balance"), 70000.0);

        // The follow step brought it into the till's copy.
        awaitTask(f->cart->load());
        // No sync is called by the test itself, so finding the barcode proves that saving also
        // refreshed the local data.
        const auto found = f->cart->scan(QStringLiteral("4780000009997"));
        QVERIFY(found);
        QCOMPARE(found->name, QStringLiteral("Qatiq 1 L yangi"));
        QCOMPARE(f->cart->stocks().value(found->id).qty, 12.0);
    }

    // Each row spoils a single field and leaves the others valid, so the toast can be traced to
    // that field.
    void editorChecksBeforeSaving_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("cost");
        QTest::addColumn<QString>("qty");
        QTest::addColumn<QString>("toast");
        QTest::newRow("blank name") << "  " << "100" << "1" << "1" << "Required field";
        QTest::newRow("no price") << "A" << " " << "1" << "1" << "Required field";
        // Cost and quantity belong together and share one message that names both, whichever of
        // them is wrong.
        QTest::newRow("no cost") << "A" << "100" << "" << "1" << "Required field: Unit cost, Quantity in";
        QTest::newRow("zero qty") << "A" << "100" << "1" << "0" << "Required field: Unit cost, Quantity in";
    }

    void editorChecksBeforeSaving()
    {
        QFETCH(QString, name);
        QFETCH(QString, price);
        QFETCH(QString, cost);
        QFETCH(QString, qty);
        QFETCH(QString, toast);
        auto f = signedIn();
        f->settings->setLang(QStringLiteral("en"));
        const size_t before = awaitTask(f->api->all(QStringLiteral("/products/"))).size();
        auto editor = make<ProductEditorController>(*f);
        QSignalSpy toasts(editor.get(), &OmborBase::toast);
        awaitTask(editor->openAsync({}));
        editor->setProperty("name", name);
        editor->setProperty("sellPrice", price);
        editor->setProperty("unitCost", cost);
        editor->setProperty("qtyIn", qty);
        QVERIFY(!awaitTask(editor->saveAsync()));
        // Exactly one toast: the checks stop at the first problem and do not pile up messages.
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(toasts[0][0].toString(), toast);
        QCOMPARE(toasts[0][1].toString(), QStringLiteral("warn"));
        // The number of products is unchanged, so the refusal came before anything was created.
        QCOMPARE(awaitTask(f->api->all(QStringLiteral("/products/"))).size(), before);
    }

    void producerSavesWithoutGoodsIn()
    {
        auto f = signedIn(QStringLiteral("producer"));
        auto editor = make<ProductEditorController>(*f);
        awaitTask(editor->openAsync({}));
        QVERIFY(!editor->withGoodsIn());
        editor->setProperty("name", QStringLiteral("Sharbat nok 1 L"));
        editor->setProperty("sellPrice", QStringLiteral("9000"));
        // A quantity typed in has no effect while the editor works without goods-in; the loop
        // below finds no stock row for the product.
        editor->setProperty("qtyIn", QStringLiteral("5"));
        QVERIFY(awaitTask(editor->saveAsync()));
        const Json p = productByName(*f, "Sharbat nok 1 L");
        QVERIFY(p.is_object());
        for (const Json &row : awaitTask(f->api->all(QStringLiteral("/stocks/"))))
            QVERIFY(row["product"] != p["id"]);
    }

    void editKeepsThePictureAndPatches()
    {
        auto f = signedIn();
        QVariantMap p = freshProduct(*f);
        awaitTask(f->api->patch(QStringLiteral("/products/%1/").arg(p["id"].toLongLong()),
                                Json{{"image_data", "data:image/png;base64,AAAA"}}));
        // The map was taken before the picture was set on the server, so the picture is added to
        // it by hand to match the record being edited.
        p["image_data"] = QStringLiteral("data:image/png;base64,AAAA");
        auto editor = make<ProductEditorController>(*f);
        awaitTask(editor->openAsync(p));
        QVERIFY(!editor->isNew());
        QVERIFY(!editor->withGoodsIn());
        // The server's "1500.00" appears in the form without its empty decimals.
        QCOMPARE(editor->property("sellPrice").toString(), QStringLiteral("1500"));
        QCOMPARE(editor->property("unit").toString(), QStringLiteral("DONA"));
        editor->setProperty("sellPrice", QStringLiteral("1750.5"));
        editor->setProperty("unit", QStringLiteral("KG"));
        QVERIFY(awaitTask(editor->saveAsync()));
        const Json saved = productByName(*f, p["name"].toString().toStdString());
        QCOMPARE(num(saved, "sell_price"), 1750.5);
        QCOMPARE(saved["unit"].get<std::string>(), std::string("KG"));
        // The picture must come through an edit of other fields: a save that sent an empty one
        // would lose it.
        QCOMPARE(saved["image_data"].get<std::string>(), std::string("data:image/png;base64,AAAA"));
    }

    void aTakenBarcodeIsTheServersFieldError()
    {
        auto f = signedIn();
        auto editor = make<ProductEditorController>(*f);
        QSignalSpy toasts(editor.get(), &OmborBase::toast);
        awaitTask(editor->openAsync({}));
        // Takes an existing product's barcode. The other fields are filled in correctly, so that
        // the local checks pass and the server is the one to refuse.
        const Json taken = awaitTask(f->api->all(QStringLiteral("/products/")))[0];
        editor->setProperty("name", QStringLiteral("Nusxa"));
        editor->setProperty("barcode", QString::fromStdString(taken["barcode"].get<std::string>()));
        editor->setProperty("sellPrice", QStringLiteral("100"));
        editor->setProperty("unitCost", QStringLiteral("50"));
        editor->setProperty("qtyIn", QStringLiteral("1"));
        QVERIFY(!awaitTask(editor->saveAsync()));
        QCOMPARE(toasts.last()[1].toString(), QStringLiteral("err"));
        QVERIFY(toasts.last()[0].toString().contains(QStringLiteral("barcode")));
        // The refusal leaves no product behind, with or without its goods-in.
        QVERIFY(productByName(*f, "Nusxa").is_null());
    }

    void productsTabFiltersAndActivation()
    {
        auto f = signedIn();
        const QVariantMap p = freshProduct(*f, 4);
        auto tab = make<ProductsTabController>(*f);
        // Watches the model during the whole test and reports a failure when the filters announce
        // row changes that do not match the rows.
        QAbstractItemModelTester tester(tab->rows(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        awaitTask(tab->loadAsync());
        QVERIFY(tab->error().isEmpty());
        // Relies on the server's starting data; the labels test also needs more than 200 rows.
        QVERIFY(tab->totalCount() > 200);
        QCOMPARE(tab->visibleCount(), tab->totalCount());
        const QVariantList cats = tab->categories();
        // The first entry stands for all categories and has an empty value. The loop therefore
        // starts by comparing entries 1 and 2, and its strict order also rules out duplicates.
        QCOMPARE(cats[0].toMap()["value"].toString(), QString());
        QVERIFY(cats.size() > 5);
        for (int i = 2; i < cats.size(); ++i)
            QVERIFY(cats[i - 1].toMap()["value"].toString() < cats[i].toMap()["value"].toString());

        const qint64 id = p["id"].toLongLong();
        tab->setSearch(p["name"].toString().toUpper());
        QCOMPARE(tab->visibleCount(), 1);
        // The product's id is held under the first role after Qt::UserRole.
        QCOMPARE(tab->rows()->data(tab->rows()->index(0), Qt::UserRole + 1).toLongLong(), id);
        QVERIFY(tab->sheetLine(id).contains(QStringLiteral("4")));

        // Searching for a category's name finds as many rows as filtering by that category,
        // because the search looks at the category too.
        tab->setSearch(QStringLiteral("Ichimliklar"));
        const int drinks = tab->visibleCount();
        tab->setSearch({});
        tab->setCategory(QStringLiteral("Ichimliklar"));
        QCOMPARE(tab->visibleCount(), drinks);
        tab->setCategory({});

        tab->setFavoritesOnly(true);
        QCOMPARE(tab->visibleCount(), 0);
        // Marking or unmarking a favourite must take effect in the filtered list at once, without
        // another load.
        tab->toggleFavorite(id);
        QCOMPARE(tab->visibleCount(), 1);
        tab->toggleFavorite(id);
        QCOMPARE(tab->visibleCount(), 0);
        tab->setFavoritesOnly(false);

        // Deactivated: gone from the list, back with show-inactive; the till's copy follows.
        const int all = tab->visibleCount();
        awaitTask(tab->setActiveAsync(id, false));
        QCOMPARE(tab->visibleCount(), all - 1);
        tab->setShowInactive(true);
        // The count returns to exactly its former value, which holds because this product is the
        // only inactive one.
        QCOMPARE(tab->visibleCount(), all);
        QCOMPARE(tab->product(id)["is_active"].toBool(), false);
        awaitTask(tab->setActiveAsync(id, true));
        QCOMPARE(tab->product(id)["is_active"].toBool(), true);
    }

    // The tones divide at two limits: zero or less is "hard", above zero up to and including the
    // low level is "medium", anything more is "easy". With a level of 0 the middle range is empty,
    // so a quantity of 1 is "easy".
    void stockPillTones_data()
    {
        QTest::addColumn<double>("qty");
        QTest::addColumn<double>("low");
        QTest::addColumn<QString>("tone");
        QTest::newRow("negative") << -2.0 << 5.0 << "hard";
        QTest::newRow("zero") << 0.0 << 5.0 << "hard";
        QTest::newRow("at the level") << 5.0 << 5.0 << "medium";
        QTest::newRow("just above zero") << 0.5 << 5.0 << "medium";
        QTest::newRow("above the level") << 5.001 << 5.0 << "easy";
        QTest::newRow("zero level") << 1.0 << 0.0 << "easy";
    }

    void stockPillTones()
    {
        QFETCH(double, qty);
        QFETCH(double, low);
        QFETCH(QString, tone);
        QCOMPARE(ProductsTabController::tone(qty, low), tone);
    }

    void labelsOfTheSelectionOrOfTheVisibleRows()
    {
        auto f = signedIn();
        auto tab = make<ProductsTabController>(*f);
        QSignalSpy toasts(tab.get(), &OmborBase::toast);
        QSignalSpy saved(tab.get(), &ProductsTabController::labelsSaved);
        awaitTask(tab->loadAsync());

        // Nothing visible and nothing selected: nothing to print.
        tab->setSearch(QStringLiteral("no such product at all"));
        awaitTask(tab->labelsAsync());
        QCOMPARE(toasts.last()[1].toString(), QStringLiteral("warn"));
        QCOMPARE(saved.size(), 0);

        // Every visible row when nothing is selected: the search decides.
        tab->setSearch(QStringLiteral("Kefir"));
        // The starting data holds three products with this word; the labels then cover just those.
        QCOMPARE(tab->visibleCount(), 3);
        QCOMPARE(tab->labelIds().size(), 3);
        tab->setLabelSize(QStringLiteral("58mm"));
        awaitTask(tab->labelsAsync());
        QCOMPARE(saved.size(), 1);
        // Only the opening bytes of the file are checked, which is enough to know that a PDF came
        // back. The file name carries the chosen label size.
        QVERIFY(saved[0][1].toByteArray().startsWith("%PDF"));
        QCOMPARE(saved[0][0].toString(), QStringLiteral("labels-58mm.pdf"));
        QVERIFY(opened_.urls.last().toLocalFile().endsWith(QStringLiteral("labels-58mm.pdf")));

        // A selection wins, in the order it was made; it stays after printing.
        tab->setSearch({});
        const auto idAt = [&](int row) { return tab->rows()->data(tab->rows()->index(row), Qt::UserRole + 1).toLongLong(); };
        // Picked out of row order on purpose: 5, 2, 9 must not come back sorted as 2, 5, 9.
        tab->toggleSelected(idAt(5));
        tab->toggleSelected(idAt(2));
        tab->toggleSelected(idAt(9));
        QCOMPARE(tab->labelIds(), (QList<qint64>{idAt(5), idAt(2), idAt(9)}));
        awaitTask(tab->labelsAsync());
        QCOMPARE(saved.size(), 2);
        QCOMPARE(tab->selectionCount(), 3);
        // Cleared before the limit is tested, since the three remaining products would otherwise
        // be toggled off by the loop below.
        tab->clearSelection();

        // 200 at most: 200 go, 201 warn and send nothing.
        for (int row = 0; row < 200; ++row)
            tab->toggleSelected(idAt(row));
        QCOMPARE(tab->selectionCount(), 200);
        awaitTask(tab->labelsAsync());
        QCOMPARE(saved.size(), 3);
        // Adds the 201st product; the number of saved files then stays at 3.
        tab->toggleSelected(idAt(200));
        awaitTask(tab->labelsAsync());
        QCOMPARE(saved.size(), 3);
        // The language is changed first and the request repeated, as a toast is worded when it is
        // raised.
        f->settings->setLang(QStringLiteral("uz"));
        awaitTask(tab->labelsAsync());
        QCOMPARE(toasts.last()[0].toString(), QStringLiteral("Bir vaqtda 200 tagacha tovar"));
        QCOMPARE(toasts.last()[1].toString(), QStringLiteral("warn"));
    }

    // The rows share goods worth 10 x 2000 = 20000. Paying 5000 leaves 15000 owed to the supplier,
    // and an empty field counts as nothing paid.
    void goodsInPaymentLines_data()
    {
        QTest::addColumn<QString>("paid");
        QTest::addColumn<QString>("line");
        QTest::addColumn<double>("balanceChange");
        QTest::newRow("paid in full") << "20000" << "Paid in full" << 0.0;
        QTest::newRow("part paid") << "5000" << "Partly paid: 5.000 · Unpaid: 15.000" << 15000.0;
        QTest::newRow("nothing paid") << "" << "Unpaid: 20.000" << 20000.0;
    }

    void goodsInPaymentLines()
    {
        QFETCH(QString, paid);
        QFETCH(QString, line);
        QFETCH(double, balanceChange);
        auto f = signedIn();
        f->settings->setLang(QStringLiteral("en"));
        const QVariantMap p = freshProduct(*f);
        // Every row of this test uses the same supplier, so only the change in its balance is
        // compared.
        const Json before = supplierByName(*f, "Navoiy Kimyo");
        auto dialog = make<GoodsInController>(*f);
        dialog->setDb(f->db.get());
        QSignalSpy toasts(dialog.get(), &OmborBase::toast);
        QVERIFY(awaitTask(dialog->openAsync(p, {})));
        // Opened without a stock record, the dialog has no average cost to offer and leaves the
        // field empty.
        QCOMPARE(dialog->property("unitCost").toString(), QString());
        int index = 0;
        const QVariantList choices = dialog->supplierChoices();
        for (int i = 0; i < choices.size(); ++i)
            if (choices[i].toMap()["label"] == QStringLiteral("Navoiy Kimyo"))
                index = i;
        // Index 0 means no supplier, so a result of 0 would mean that the name was not found among
        // the choices.
        QVERIFY(index > 0);
        dialog->setProperty("supplierIndex", index);
        dialog->setProperty("qty", QStringLiteral("10"));
        dialog->setProperty("unitCost", QStringLiteral("2000"));
        dialog->setProperty("paidNow", paid);
        dialog->setProperty("fromCash", false);
        QCOMPARE(dialog->paymentLine(), line);
        const Json body = dialog->body();
        // Money is sent as a string with two decimals, and an empty field as "0.00" instead of
        // being left out.
        QCOMPARE(body["paid_amount"].get<std::string>(), (paid.isEmpty() ? std::string("0.00") : Fmt::fixed(paid.toDouble()).toStdString()));
        QCOMPARE(body["from_cash"].get<bool>(), false);
        // Checked on the JSON text, because the quantity must be written as a decimal number,
        // 10.0, and comparing values would not tell it from 10.
        QCOMPARE(body.dump().find("\"qty\":10.0") != std::string::npos, true);
        QVERIFY(awaitTask(dialog->submitAsync()));
        // The product had no stock before, so its average cost is simply the cost of this
        // delivery.
        QVERIFY(toasts.last()[0].toString().startsWith(QStringLiteral("Goods received: ") + p["name"].toString()
                                                      + QStringLiteral(" → 10 (Average cost 2.000)")));
        QCOMPARE(num(supplierByName(*f, "Navoiy Kimyo"), "balance") - num(before, "balance"), balanceChange);
    }

    void goodsInWithoutSupplierChangesThePrice()
    {
        auto f = signedIn();
        const QVariantMap p = freshProduct(*f, 5, 800);
        auto dialog = make<GoodsInController>(*f);
        // Unlike the previous test, this one opens the dialog with the product's stock record,
        // from which the average cost is taken.
        const Json stock = stockOf(*f, p["id"].toLongLong());
        QVERIFY(awaitTask(dialog->openAsync(p, jsonToMap(stock))));
        // The cost starts from the average; the product names no supplier, so none is chosen.
        QCOMPARE(dialog->property("unitCost").toString(), QStringLiteral("800"));
        QCOMPARE(dialog->property("supplierIndex").toInt(), 0);
        dialog->setProperty("qty", QStringLiteral("5"));
        dialog->setProperty("unitCost", QStringLiteral("0"));
        dialog->setProperty("sellPrice", QStringLiteral("1600"));
        const Json body = dialog->body();
        // Without a supplier there is nobody to pay, so the three payment fields are left out
        // completely.
        QVERIFY(!body.contains("supplier_id") && !body.contains("paid_amount") && !body.contains("from_cash"));
        // A cost of 0 typed on purpose is accepted.
        QVERIFY(awaitTask(dialog->submitAsync()));
        const Json after = stockOf(*f, p["id"].toLongLong());
        QCOMPARE(num(after, "qty"), 10.0);
        // The average is weighted by quantity: (5 x 800 + 5 x 0) / 10 = 400.
        QCOMPARE(num(after, "avg_cost"), 400.0);
        QCOMPARE(num(productByName(*f, p["name"].toString().toStdString()), "sell_price"), 1600.0);
        // An empty cost is refused.
        dialog->setProperty("unitCost", QString());
        QVERIFY(!awaitTask(dialog->submitAsync()));
    }

    // Offline, goods in go into the outbox once, raise the local stock at once and reach the
    // server once it answers again; the price typed is not sent.
    void offlineGoodsInArrivesOnce()
    {
        auto f = signedIn();
        f->settings->setLang(QStringLiteral("uz"));
        const QVariantMap p = freshProduct(*f, 3, 500);
        // The pull puts the new product into the local copy, and the load then lets the till see
        // it. Offline goods-in needs both to have happened before the server stops.
        awaitTask(f->sync->fullPull());
        awaitTask(f->cart->load());
        QCOMPARE(f->cart->stocks().value(p["id"].toLongLong()).qty, 3.0);

        // The server goes away: the sync service finds it unreachable.
        server_.stop();
        awaitTask(f->sync->syncNow());
        QVERIFY(!f->sync->online());
        auto dialog = make<GoodsInController>(*f);
        dialog->setDb(f->db.get());
        QSignalSpy toasts(dialog.get(), &OmborBase::toast);
        QSignalSpy done(dialog.get(), &GoodsInController::done);
        QVERIFY(awaitTask(dialog->openAsync(p, {})));
        dialog->setProperty("qty", QStringLiteral("7"));
        dialog->setProperty("unitCost", QStringLiteral("600"));
        dialog->setProperty("sellPrice", QStringLiteral("99999"));
        QVERIFY(awaitTask(dialog->submitAsync()));
        QCOMPARE(done.size(), 1);
        QCOMPARE(toasts.last()[0].toString(), QStringLiteral("Kirim qilindi (oflayn — keyin yuboriladi)"));
        // Looks into the outbox table itself: the delivery must be queued as one operation.
        const auto ops = awaitTask(f->db->outbox().select(Query::matching(R"("type" = ?)", {QStringLiteral("stock.kirim")})));
        QCOMPARE(ops.size(), size_t(1));
        awaitTask(f->cart->load());
        // 3 + 7 = 10 is visible locally before the server has heard of it.
        QCOMPARE(f->cart->stocks().value(p["id"].toLongLong()).qty, 10.0);
        QTRY_VERIFY_WITH_TIMEOUT(!f->sync->busy(), 20000);
        // A sync attempt made while the server is down must leave the operation in the queue.
        QCOMPARE(f->sync->pendingCount(), qint64(1));

        QVERIFY2(server_.start(), qPrintable(server_.error));
        QTRY_VERIFY_WITH_TIMEOUT(!f->sync->busy(), 20000);
        awaitTask(f->sync->syncNow());
        QVERIFY2(!f->sync->lastError(), qPrintable(f->sync->lastErrorText()));
        QCOMPARE(f->sync->pendingCount(), qint64(0));
        // One more sync after the queue is empty. If the delivery were sent twice, the stock below
        // would be 17 and not 10.
        awaitTask(f->sync->syncNow());
        QCOMPARE(num(stockOf(*f, p["id"].toLongLong()), "qty"), 10.0);
        QCOMPARE(num(productByName(*f, p["name"].toString().toStdString()), "sell_price"), 1500.0);
    }

    // All rows start from 10 pieces and move 2. An empty reason is replaced by a fixed note that
    // depends on the kind of operation, and a typed one is trimmed.
    void adjustmentAndSupplierReturn_data()
    {
        QTest::addColumn<bool>("supplierReturn");
        QTest::addColumn<bool>("minus");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<double>("after");
        QTest::addColumn<QString>("note");
        QTest::newRow("plus") << false << false << "topildi" << 12.0 << "topildi";
        QTest::newRow("minus") << false << true << "" << 8.0 << "adjust";
        // The minus switch is off in both supplier return rows and the stock still falls to 8,
        // since a return can only take goods out.
        QTest::newRow("supplier return") << true << false << "" << 8.0 << "supplier-return";
        QTest::newRow("supplier return ignores plus") << true << false << " singan " << 8.0 << "singan";
    }

    void adjustmentAndSupplierReturn()
    {
        QFETCH(bool, supplierReturn);
        QFETCH(bool, minus);
        QFETCH(QString, reason);
        QFETCH(double, after);
        QFETCH(QString, note);
        auto f = signedIn();
        const QVariantMap p = freshProduct(*f, 10);
        auto dialog = make<AdjustDialogController>(*f);
        QSignalSpy toasts(dialog.get(), &OmborBase::toast);
        QVERIFY(dialog->open(p, supplierReturn));
        dialog->setProperty("minus", minus);
        dialog->setProperty("qty", QStringLiteral("2"));
        dialog->setProperty("reason", reason);
        const Json body = dialog->body();
        QCOMPARE(body["note"].get<std::string>(), note.toStdString());
        // The direction travels in the sign of the quantity, not in a field of its own: -2.0 or
        // 2.0.
        QCOMPARE(body["qty_delta"].dump(), std::string(after < 10 ? "-2.0" : "2.0"));
        QVERIFY(awaitTask(dialog->saveAsync()));
        QVERIFY(toasts.last()[0].toString().endsWith(QStringLiteral(" → ") + Fmt::n(after, 3)));
        QCOMPARE(num(stockOf(*f, p["id"].toLongLong()), "qty"), after);
        awaitTask(f->cart->load());
        // The till's copy has to follow the correction without a sync started by the test.
        QCOMPARE(f->cart->stocks().value(p["id"].toLongLong()).qty, after);
        dialog->setProperty("qty", QStringLiteral("0"));
        QVERIFY(!awaitTask(dialog->saveAsync()));
        QCOMPARE(toasts.last()[1].toString(), QStringLiteral("warn"));
    }

    void lowStockLevelIsSentWithThreeDecimals()
    {
        auto f = signedIn();
        const QVariantMap p = freshProduct(*f, 2);
        const Json stock = stockOf(*f, p["id"].toLongLong());
        auto dialog = make<LowStockLevelController>(*f);
        dialog->open(jsonToMap(stock));
        // A new stock row has a low level of 5, shown without decimals. stocksAndLowStockTabs also
        // builds on this level.
        QCOMPARE(dialog->property("level").toString(), QStringLiteral("5"));
        // A comma is accepted as the decimal sign.
        dialog->setProperty("level", QStringLiteral("2,5"));
        QVERIFY(awaitTask(dialog->saveAsync()));
        QCOMPARE(num(stockOf(*f, p["id"].toLongLong()), "low_stock"), 2.5);
    }

    void stocksAndLowStockTabs()
    {
        auto f = signedIn();
        // Three rows of our own: at the level, out of stock, and plenty.
        const QVariantMap atLevel = freshProduct(*f, 5, 100);
        const QVariantMap out = freshProduct(*f, 2, 100);
        // Takes the stock from 2 to exactly 0. The row stays in the list, which a product that had
        // no goods in might not have.
        awaitTask(f->api->post(QStringLiteral("/stock/korreksiya/"),
                               Json{{"store_id", *f->auth->storeId()}, {"product_id", out["id"].toLongLong()},
                                    {"qty_delta", -2.0}}));
        auto stocks = make<StocksTabController>(*f);
        awaitTask(stocks->loadAsync());
        QVERIFY(stocks->error().isEmpty());
        const auto rowOf = [](const QVariantList &rows, qint64 product) {
            for (const QVariant &r : rows)
                if (r.toMap()["productId"].toLongLong() == product)
                    return r.toMap();
            return QVariantMap();
        };
        // Quantity 5 equals the default low level of 5, and a quantity equal to the level counts
        // as low.
        QCOMPARE(rowOf(stocks->rows(), atLevel["id"].toLongLong())["tone"].toString(), QStringLiteral("medium"));
        QCOMPARE(rowOf(stocks->rows(), out["id"].toLongLong())["tone"].toString(), QStringLiteral("hard"));
        // Names in plain character order.
        const QVariantList rows = stocks->rows();
        for (int i = 1; i < rows.size(); ++i)
            QVERIFY(rows[i - 1].toMap()["name"].toString() <= rows[i].toMap()["name"].toString());
        // The figures over the same rows, computed here from the server's answers.
        const Json raw = awaitTask(f->api->all(QStringLiteral("/stocks/"), {{QStringLiteral("store"), *f->auth->storeId()}}));
        std::map<qint64, Json> products;
        for (const Json &pr : awaitTask(f->api->all(QStringLiteral("/products/"))))
            products[pr["id"].get<qint64>()] = pr;
        double cost = 0, value = 0;
        int low = 0, negative = 0, count = 0;
        for (const Json &s : raw) {
            // Looking up an unknown product in the map adds a null entry. Such a row is still
            // counted, with a selling price of 0, because only a known inactive product is left
            // out.
            const Json &pr = products[s["product"].get<qint64>()];
            if (pr.is_object() && pr["is_active"] == false)
                continue;
            ++count;
            const double q = num(s, "qty");
            // Negative stock adds nothing to the totals: -3 pieces count as 0 and do not reduce
            // the value of the other goods.
            cost += std::max(q, 0.0) * num(s, "avg_cost");
            value += std::max(q, 0.0) * num(pr, "sell_price");
            // Zero and negative quantities are low as well, so this count includes the rows that
            // are also counted as negative.
            low += q <= num(s, "low_stock") ? 1 : 0;
            negative += q < 0 ? 1 : 0;
        }
        const auto fig = stocks->figures();
        QCOMPARE(fig.count, count);
        QCOMPARE(fig.low, low);
        QCOMPARE(fig.negative, negative);
        // Makes sure that the starting data has a negative row; without one, the checks that
        // concern negative stock would prove nothing.
        QVERIFY(negative > 0);
        // The sums are floating point and may be added up in another order, hence the small
        // tolerance.
        QVERIFY(std::abs(fig.cost - cost) < 0.01);
        QVERIFY(std::abs(fig.value - value) < 0.01);
        QVERIFY(stocks->tiles()[3].toMap()["note"].toString().endsWith(QStringLiteral(" < 0")));

        stocks->setLowOnly(true);
        QCOMPARE(stocks->rows().size(), low);
        // The search works on top of the low-only filter, and the product passes both.
        stocks->setSearch(atLevel["name"].toString().toUpper());
        QCOMPARE(stocks->rows().size(), 1);

        // The low stock tab is the same controller in another mode. Its rows must agree with the
        // low count worked out above.
        auto lowTab = make<StocksTabController>(*f);
        lowTab->setMode(QStringLiteral("lowstock"));
        awaitTask(lowTab->loadAsync());
        const QVariantList lows = lowTab->rows();
        QCOMPARE(lows.size(), low);
        QVERIFY(!rowOf(lows, atLevel["id"].toLongLong()).isEmpty());
        QCOMPARE(rowOf(lows, out["id"].toLongLong())["stateText"].toString(), f->settings->lang() == u"uz"
                                                                                  ? S(QStringLiteral("uz")).t(QStringLiteral("outOfStock"))
                                                                                  : QString());
        // The smallest quantity comes first, so the list opens with a negative one.
        QVERIFY(Fmt::toDouble(lows.first().toMap()["qtyText"]) < 0);
        QCOMPARE(lowTab->tiles().size(), 2);
    }

    void suppliersEditPayAndLedger()
    {
        auto f = signedIn();
        f->settings->setLang(QStringLiteral("en"));
        auto editor = make<SupplierEditorController>(*f);
        editor->open({});
        editor->setProperty("name", QStringLiteral("  "));
        QVERIFY(!awaitTask(editor->saveAsync()));
        editor->setProperty("name", QStringLiteral(" Qo'qon Non "));
        editor->setProperty("phone", QStringLiteral("+998 91 000 11 22"));
        QVERIFY(awaitTask(editor->saveAsync()));
        Json s = supplierByName(*f, "Qo'qon Non");
        QVERIFY(s.is_object());
        QCOMPARE(s["phone"].get<std::string>(), std::string("+998 91 000 11 22"));

        // Goods in on credit from it, then a payment from the drawer.
        const QVariantMap p = freshProduct(*f);
        // 4 x 2500 = 10000 on credit, with nothing paid and the drawer untouched.
        awaitTask(f->api->post(QStringLiteral("/stock/kirim/"),
                               Json{{"store_id", *f->auth->storeId()}, {"product_id", p["id"].toLongLong()},
                                    {"qty", 4.0}, {"unit_cost", "2500.00"}, {"supplier_id", s["id"]},
                                    {"paid_amount", "0.00"}, {"from_cash", false}}));
        auto tab = make<SuppliersTabController>(*f);
        awaitTask(tab->loadAsync());
        double debt = 0;
        QVariantMap row;
        for (const QVariant &r : tab->rows()) {
            const QVariantMap m = r.toMap();
            // Only what is owed to suppliers is added up. An advance has a negative balance and
            // must not make the debts to others look smaller.
            debt += std::max(0.0, Fmt::toDouble(m["record"].toMap()["balance"]));
            if (m["name"] == QStringLiteral("Qo'qon Non"))
                row = m;
        }
        QCOMPARE(tab->debt(), debt);
        QCOMPARE(row["pillText"].toString(), QStringLiteral("Unpaid: 10.000"));
        QCOMPARE(row["pillTone"].toString(), QStringLiteral("hard"));

        auto pay = make<PaySupplierController>(*f);
        pay->open(row["record"].toMap());
        // The dialog offers the whole debt; the amount is then raised to 12500 in order to pay
        // more than is owed.
        QCOMPARE(pay->property("amount").toString(), QStringLiteral("10000"));
        pay->setProperty("amount", QStringLiteral("12500"));
        QVERIFY(awaitTask(pay->payAsync()));
        // Sent again from the same dialog, as after an answer lost on the way: still one payment.
        QVERIFY(awaitTask(pay->payAsync()));
        s = supplierByName(*f, "Qo'qon Non");
        // 10000 - 12500 = -2500, an advance. A second payment going through would have given
        // -15000.
        QCOMPARE(num(s, "balance"), -2500.0);

        // The row kept from before is a copy, so the tab is loaded again and the supplier looked
        // up anew.
        awaitTask(tab->loadAsync());
        for (const QVariant &r : tab->rows())
            if (r.toMap()["name"] == QStringLiteral("Qo'qon Non"))
                row = r.toMap();
        // An advance: a green plus, nothing added to the debt.
        QCOMPARE(row["pillText"].toString(), QStringLiteral("+2.500"));
        QCOMPARE(row["pillTone"].toString(), QStringLiteral("easy"));

        auto ledger = make<SupplierLedgerController>(*f);
        awaitTask(ledger->openAsync(row["record"].toMap()));
        QVERIFY(!ledger->owed());
        // One delivery and one payment, newest first. The repeated payment must not show up as a
        // third row.
        QCOMPARE(ledger->rows().size(), 2);
        const QVariantMap payment = ledger->rows()[0].toMap();
        // A payment lowers what is owed and gets the minus sign U+2212; the delivery raised it and
        // gets a plus.
        QCOMPARE(payment["amountText"].toString(), QStringLiteral("−12.500"));
        QVERIFY(payment["subtitle"].toString().endsWith(QStringLiteral(" · From the till")));
        const QVariantMap invoice = ledger->rows()[1].toMap();
        QCOMPARE(invoice["title"].toString(), p["name"].toString() + QStringLiteral(" · 4 × 2.500"));
        QCOMPARE(invoice["amountText"].toString(), QStringLiteral("+10.000"));
        QCOMPARE(invoice["tone"].toString(), QStringLiteral("medium"));

        pay->setProperty("amount", QStringLiteral("0"));
        QVERIFY(!awaitTask(pay->payAsync()));
    }

    void aCashierIsRefusedByTheServer()
    {
        auto f = signedIn(QStringLiteral("kassir"));
        auto editor = make<ProductEditorController>(*f);
        QSignalSpy toasts(editor.get(), &OmborBase::toast);
        // The form is filled in correctly, so the editor's own checks pass and the request is
        // really sent. The kind "err" tells the server's refusal from the "warn" of a local check.
        awaitTask(editor->openAsync({}));
        editor->setProperty("name", QStringLiteral("Kassir tovari"));
        editor->setProperty("sellPrice", QStringLiteral("100"));
        editor->setProperty("unitCost", QStringLiteral("50"));
        editor->setProperty("qtyIn", QStringLiteral("1"));
        QVERIFY(!awaitTask(editor->saveAsync()));
        QCOMPARE(toasts.last()[1].toString(), QStringLiteral("err"));
    }
};

QTEST_MAIN(TstOmborControllers)
#include "tst_ombor_controllers.moc"
