/*
 * Drives the till page in a real QML engine with key and pointer events, then checks the cart, the
 * stored operations and the item geometry. Each test builds its own Till, and start() has to
 * succeed before anything else, because it loads the products and customers that the scans and
 * dialogs rely on. Input goes to the window as events, while results are read back through the
 * cart provider, the outbox and the properties of the QML items. The page reacts asynchronously,
 * so most steps wait for a state before the next input is sent.
 */
#include "core/db/Query.h"
#include "core/sync/SyncService.h"
#include "TillScreen.h"

#include <QRegularExpression>
#include <QQuickWindow>


namespace {

const QString breadCode = QStringLiteral("4780000000011");
const QString milkCode = QStringLiteral("4780000000028");

// The real till page over a few products with barcodes and the cache's customers.
struct Till : Screen {
    // Two tills given the same folder one after the other share what is stored there, which is how
    // printLastSurvivesARestart imitates a restart.
    explicit Till(QSize size = QSize(1280, 800), const QString &lang = QStringLiteral("uz"), const QString &folder = {})
        : Screen(lang, 2, size, "TillPage.qml", folder)
    {
    }

    // Fills the database and returns true once the cart provider counts all three products. Tests
    // must not scan before that, since a barcode could still be unknown. On false the callers
    // print the view's first QML error.
    [[nodiscard]] bool start()
    {
        // The app is used right below, so a screen that failed to load has to leave here.
        if (!ready())
            return false;
        // The prices feed the expected sums: 12300 + 9000 = 21300 for one bread and one milk. The
        // third product has no barcode, so it cannot be scanned.
        awaitTask(app->db().upsertProducts(Json::array(
            {Json{{"id", 1}, {"name", "Non"}, {"barcode", breadCode.toStdString()}, {"sell_price", 12300}, {"is_active", true}},
             Json{{"id", 2}, {"name", "Sut"}, {"barcode", milkCode.toStdString()}, {"sell_price", 9000}, {"is_active", true}},
             Json{{"id", 3}, {"name", "Banan"}, {"sell_price", 25000}, {"is_active", true}}})));
        seedCustomers();
        return QTest::qWaitFor([&] { return app->cart().productCount() == 3; });
    }

    // The shown one: the narrow and the wide layouts each hold a cart pane.
    [[nodiscard]] QQuickItem *item(const char *name) const
    {
        // value(0) gives a null pointer when nothing matches, so callers can poll with QTRY_VERIFY
        // until the item appears.
        return itemsNamed(view.contentItem(), QString::fromLatin1(name)).value(0);
    }
    [[nodiscard]] QQuickItem *search() const { return item("kassaSearch"); }
    [[nodiscard]] CartProvider &cart() const { return app->cart(); }
    // Quantity of the product in the active cart, taken from the first line that holds it. A
    // product that is not in the cart counts as 0, so a test can compare before and after a scan
    // without checking for a line.
    [[nodiscard]] double qtyOf(qint64 productId) const
    {
        for (const CartLine &line : app->cart().activeCart().lines)
            if (line.productId == productId)
                return line.qty;
        return 0.0;
    }

    // A pointer click in the middle of the item, as the mouse does it.
    void click(QQuickItem *target)
    {
        // QVERIFY returns from the function it stands in, so a null or hidden target ends this
        // click before it is dereferenced and marks the test as failed.
        QVERIFY(target);
        QVERIFY(target->isVisible());
        // The event needs window coordinates, so the centre is mapped from the item to the scene,
        // which also covers items nested in popups.
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }
    // A child that is missing or is not an item becomes null in the cast, and click() then reports
    // it.
    void clickIn(QObject *popup, const char *name) { click(qobject_cast<QQuickItem *>(child(popup, name))); }

    // A hand-held scanner: the digits and Enter, 5 ms apart.
    void scan(const QString &code)
    {
        // The keys go to the window and not to the search field, so where they land depends on the
        // focus handling of the page, which is what the scan tests are about.
        for (const QChar c : code)
            QTest::keyClick(&view, c.toLatin1(), Qt::NoModifier, 5);
        QTest::keyClick(&view, Qt::Key_Return, Qt::NoModifier, 5);
    }
};

} // namespace

// The till page in the real QML engine, driven by key and pointer events as a cashier drives it.
class TstTillPageQml : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Test mode moves the standard paths to separate test locations, so a run does not touch the
    // user's own data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Any warning, such as a QML binding error, fails the running test. Qt forgets the pattern
    // after each test function, so it is set again in init() and not once in initTestCase().
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    // Whatever the cashier did last, the next scan lands in the cart and the search field holds the focus.
    void scanLandsAfterEveryStep_data()
    {
        // The step text serves both as the row name and as the value that picks the branch in the
        // test.
        QTest::addColumn<QString>("step");
        for (const char *step : {"qty dialog", "line menu", "receipt by Escape", "receipt by Return", "receipt by button",
                                 "cash cancelled", "cart switch", "customer picked", "tile focused", "focus nowhere", "slash"})
            QTest::newRow(step) << QString::fromLatin1(step);
    }

    void scanLandsAfterEveryStep()
    {
        QFETCH(QString, step);
        Till till;
        QVERIFY2(till.start(), qPrintable(till.view.errors().value(0).toString()));
        QTRY_VERIFY(till.search()->hasActiveFocus());
        till.scan(breadCode);
        QTRY_COMPARE(till.qtyOf(1), 1.0);
        // Enter must leave the field empty, otherwise the digits of the next scan would be
        // appended to this code.
        QCOMPARE(till.search()->property("text").toString(), QString());

        // Makes a sale with F2, the card key, which opens the receipt without a dialog in between,
        // then closes the receipt in the way the caller passes in.
        auto closeReceipt = [&](auto how) {
            QObject *preview = till.dialog("receiptPreview");
            QTest::keyClick(&till.view, Qt::Key_F2);
            QTRY_VERIFY(opened(preview));
            how(preview);
            QTRY_VERIFY(!shown(preview));
        };
        if (step == QLatin1String("qty dialog")) {
            till.click(till.item("lineQty"));
            QTRY_VERIFY(opened(till.dialog("qtyDialog")));
            // The typed digit replaces the quantity that was there: 1 becomes 3, not 13.
            till.type(QStringLiteral("3"));
            till.key(Qt::Key_Return);
            QTRY_VERIFY(!shown(till.dialog("qtyDialog")));
            QCOMPARE(till.qtyOf(1), 3.0);
        } else if (step == QLatin1String("line menu")) {
            // The menu opens and closes by Escape.
            till.click(till.item("lineMenuButton"));
            // Leaves the menu time to open, so that Escape arrives while it is up.
            QTest::qWait(300);
            till.key(Qt::Key_Escape);
        } else if (step == QLatin1String("receipt by Escape")) {
            closeReceipt([&](QObject *) { till.key(Qt::Key_Escape); });
        } else if (step == QLatin1String("receipt by Return")) {
            closeReceipt([&](QObject *) { till.key(Qt::Key_Return); });
        } else if (step == QLatin1String("receipt by button")) {
            closeReceipt([&](QObject *preview) { till.click(qobject_cast<QQuickItem *>(button(preview, "closeButton"))); });
        } else if (step == QLatin1String("cash cancelled")) {
            till.click(till.item("payNAQD"));
            QTRY_VERIFY(opened(till.dialog("cashDialog")));
            till.key(Qt::Key_Escape);
            QTRY_VERIFY(!shown(till.dialog("cashDialog")));
        } else if (step == QLatin1String("cart switch")) {
            // A second cart becomes active first; going back to chip 0 returns to the cart with
            // the bread, and the milk has to land there.
            till.click(till.item("newCartButton"));
            QTRY_COMPARE(till.cart().cartCount(), 2);
            till.click(till.item("cartChip0"));
            QTRY_COMPARE(till.cart().active(), 0);
        } else if (step == QLatin1String("customer picked")) {
            till.click(till.item("customerChip"));
            QObject *picker = till.dialog("customerPicker");
            QTRY_VERIFY(opened(picker));
            // An open picker may not have its entries yet, and first() must not be called on an
            // empty list, so the entries are waited for separately.
            QTRY_VERIFY(!itemsNamed(picker->property("contentItem").value<QQuickItem *>(), QStringLiteral("customerEntry")).isEmpty());
            till.click(itemsNamed(picker->property("contentItem").value<QQuickItem *>(), QStringLiteral("customerEntry")).first());
            QTRY_VERIFY(!shown(picker));
            QVERIFY(till.cart().hasCustomer());
        } else if (step == QLatin1String("tile focused")) {
            // Moves the focus away on purpose and confirms it is gone, so the scan below starts
            // from a field without focus.
            till.item("payKARTA")->forceActiveFocus();
            QVERIFY(!till.search()->hasActiveFocus());
        } else if (step == QLatin1String("focus nowhere") || step == QLatin1String("slash")) {
            till.search()->setFocus(false);
            QVERIFY(!till.search()->hasActiveFocus());
        }
        if (step == QLatin1String("slash")) {
            // The slash only calls the focus back. It must not end up in the text, where it would
            // spoil the next code.
            till.type(QStringLiteral("/"));
            QTRY_VERIFY(till.search()->hasActiveFocus());
            QCOMPARE(till.search()->property("text").toString(), QString());
        }
        // After the other steps the page has to return the focus by itself. These two leave it
        // elsewhere, so here the scan alone must bring it back, which is checked after the milk
        // has landed.
        if (step != QLatin1String("tile focused") && step != QLatin1String("focus nowhere"))
            QTRY_VERIFY(till.search()->hasActiveFocus());

        // Read after the step, so the check is that the scan adds exactly one, whatever the step
        // did to the cart.
        const double milkBefore = till.qtyOf(2);
        till.scan(milkCode);
        QTRY_COMPARE(till.qtyOf(2), milkBefore + 1);
        QVERIFY(till.search()->hasActiveFocus());
        QTRY_COMPARE(till.search()->property("text").toString(), QString());
    }

    // Each pay tile, by its key or by the pointer, through its dialog on the real page: the sale the
    // cart records carries what the cashier entered.
    void payFlowRecordsTheSale_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("byKey");
        QTest::addColumn<QVariantList>("payments");
        QTest::addColumn<QVariant>("given");
        QTest::addColumn<QVariant>("change");
        const auto pay = [](const char *method, const char *amount) {
            return QVariantMap{{QStringLiteral("method"), QString::fromLatin1(method)}, {QStringLiteral("amount"), QString::fromLatin1(amount)}};
        };
        for (const bool byKey : {true, false}) {
            const char *how = byKey ? "key" : "pointer";
            QTest::addRow("cash-%s", how) << "NAQD" << byKey << QVariantList{pay("NAQD", "21300.00")} << QVariant(50000.0) << QVariant(28700.0);
            QTest::addRow("card-%s", how) << "KARTA" << byKey << QVariantList{pay("KARTA", "21300.00")} << QVariant() << QVariant();
            QTest::addRow("click-%s", how) << "CLICK" << byKey << QVariantList{pay("CLICK", "21300.00")} << QVariant() << QVariant();
            QTest::addRow("debt-%s", how) << "QARZ" << byKey << QVariantList{pay("QARZ", "21300.00")} << QVariant() << QVariant();
            QTest::addRow("mixed-%s", how) << "MIXED" << byKey
                                           << QVariantList{pay("NAQD", "20000.00"), pay("KARTA", "1300.00")} << QVariant() << QVariant();
        }
    }

    void payFlowRecordsTheSale()
    {
        QFETCH(QString, method);
        QFETCH(bool, byKey);
        QFETCH(QVariantList, payments);
        QFETCH(QVariant, given);
        QFETCH(QVariant, change);
        Till till;
        QVERIFY2(till.start(), qPrintable(till.view.errors().value(0).toString()));
        till.scan(breadCode);
        till.scan(milkCode);
        QTRY_COMPARE(till.cart().total(), 21300.0);
        // A debt needs someone to owe it, so the customer is set before the tile is looked for.
        if (method == QLatin1String("QARZ"))
            till.cart().setCustomer(till.cart().customers().front());

        // The position in this list gives the function key: NAQD at 0 is F1, KARTA at 1 is F2,
        // MIXED at 4 is F5. The order must therefore match the keys of the page.
        const QStringList order{"NAQD", "KARTA", "CLICK", "QARZ", "MIXED"};
        QTRY_VERIFY(till.item(qPrintable(QStringLiteral("pay") + method)));
        if (byKey)
            QTest::keyClick(&till.view, Qt::Key(Qt::Key_F1 + order.indexOf(method)));
        else
            till.click(till.item(qPrintable(QStringLiteral("pay") + method)));

        // KARTA and CLICK have no branch here: their tile leads straight to the receipt.
        if (method == QLatin1String("NAQD")) {
            QObject *cash = till.dialog("cashDialog");
            QTRY_VERIFY(opened(cash));
            till.type(QStringLiteral("50000"));
            if (byKey)
                till.key(Qt::Key_Return);
            else
                till.click(qobject_cast<QQuickItem *>(button(cash, "payButton")));
        } else if (method == QLatin1String("QARZ")) {
            // On credit only after a yes, with the customer and the debt it makes.
            QObject *debt = till.dialog("debtDialog");
            QTRY_VERIFY(opened(debt));
            // Both texts depend on the first seeded customer, who already owes 150.000; this sale
            // adds 21.300 and makes 171.300.
            QCOMPARE(textOf(child(debt, "debtCustomer")), QStringLiteral("Mijoz: Ali Valiyev"));
            QCOMPARE(textOf(child(debt, "debtChange")), QStringLiteral("Jami qarz: 150.000 → 171.300 so'm"));
            // While the question is still open, nothing may have been queued.
            QCOMPARE(awaitTask(till.app->db().outbox().select()).size(), size_t(0));
            if (byKey)
                till.key(Qt::Key_Return);
            else
                till.click(qobject_cast<QQuickItem *>(button(debt, "payButton")));
        } else if (method == QLatin1String("MIXED")) {
            QObject *mixed = till.dialog("mixedDialog");
            QTRY_VERIFY(opened(mixed));
            // The first amount is typed without a click, so the cash field must already have the
            // focus when the dialog opens. The card field is then clicked for the remaining 1300,
            // and 20000 + 1300 covers the 21300.
            till.type(QStringLiteral("20000"));
            till.clickIn(mixed, "amountKARTA");
            till.type(QStringLiteral("1300"));
            if (byKey)
                till.key(Qt::Key_Return);
            else
                till.click(qobject_cast<QQuickItem *>(button(mixed, "payButton")));
        }

        // The receipt opens once the sale is done, so waiting for it makes the cart and the outbox
        // ready to be read.
        QObject *preview = till.dialog("receiptPreview");
        QTRY_VERIFY(opened(preview));
        QVERIFY(till.cart().lastReceipt().has_value());
        const Json &receipt = *till.cart().lastReceipt();
        QCOMPARE(receipt.value("total", 0.0), 21300.0);
        // Turns a JSON null into an empty QVariant, matching the rows without cash. The at() calls
        // below throw on a missing key, so the receipt has to carry both fields even when they are
        // null.
        const auto value = [](const Json &j) { return j.is_null() ? QVariant() : QVariant(j.get<double>()); };
        QCOMPARE(value(receipt.at("given")), given);
        QCOMPARE(value(receipt.at("change")), change);

        // Filtered by type, so only sales count, and exactly one is expected: a tile or dialog
        // that fired twice would show up here.
        const auto ops = awaitTask(till.app->db().outbox().select(Query::matching(R"("type" = ?)", {QStringLiteral("sale.create")})));
        QCOMPARE(ops.size(), 1);
        const Json sale = Json::parse(ops.front().payload.toStdString());
        QVariantList sent;
        // get<std::string>() throws if an amount is stored as a number, so this also holds the
        // payload to text amounts. The order of the payments counts too.
        for (const Json &p : sale.at("payments"))
            sent << QVariantMap{{QStringLiteral("method"), QString::fromStdString(p.at("method").get<std::string>())},
                                {QStringLiteral("amount"), QString::fromStdString(p.at("amount").get<std::string>())}};
        QCOMPARE(sent, payments);
        QCOMPARE(sale.at("lines").size(), size_t(2));
        QVERIFY(!till.cart().hasLines());

        till.key(Qt::Key_Escape);
        QTRY_VERIFY(!shown(preview));
        QTRY_VERIFY(till.search()->hasActiveFocus());
    }

    // The print tile shows this device's last sale after a restart: it comes from the stored
    // receipts, not from memory. Before any sale on the device it says that there is none.
    void printLastSurvivesARestart()
    {
        // Declared before both tills, so the folder outlives them and is removed only at the end
        // of the test.
        QTemporaryDir files;
        QString printed;
        {
            // The inner scope destroys this till before the second one opens the same folder; that
            // is the restart.
            Till till(QSize(1280, 800), QStringLiteral("uz"), files.path());
            QVERIFY2(till.start(), qPrintable(till.view.errors().value(0).toString()));
            QTest::keyClick(&till.view, Qt::Key_F6);
            QTRY_COMPARE(till.toaster()->message(), QStringLiteral("Hech narsa topilmadi"));
            QVERIFY(!shown(till.dialog("receiptPreview")));
            // Two different sales, so that showing the first one instead of the last would be
            // noticed. The text is overwritten each time and ends up as that of the milk sale.
            for (int sale = 0; sale < 2; ++sale) {
                till.scan(sale == 0 ? breadCode : milkCode);
                QTRY_VERIFY(till.cart().hasLines());
                QTest::keyClick(&till.view, Qt::Key_F2);
                QObject *preview = till.dialog("receiptPreview");
                QTRY_VERIFY(opened(preview));
                printed = textOf(child(preview, "receiptText"));
                till.key(Qt::Key_Escape);
                QTRY_VERIFY(!shown(preview));
            }
            QVERIFY(printed.contains(QStringLiteral("Sut")));
        }
        Till till(QSize(1280, 800), QStringLiteral("uz"), files.path());
        QVERIFY2(till.start(), qPrintable(till.view.errors().value(0).toString()));
        // The till says, small, that both sales still wait for the server.
        QTRY_COMPARE(textOf(till.item("syncState")), QStringLiteral("Oflayn · Yuborilmagan amallar: 2"));
        QTest::keyClick(&till.view, Qt::Key_F6);
        QObject *preview = till.dialog("receiptPreview");
        QTRY_VERIFY(opened(preview));
        QCOMPARE(textOf(child(preview, "receiptText")), printed);
        // The title ends in the number of the second sale, so the receipt is the last one and not
        // merely one with the same text.
        QVERIFY(preview->property("title").toString().endsWith(QStringLiteral("-2")));
        till.key(Qt::Key_Escape);
        QTRY_VERIFY(!shown(preview));
        QTRY_VERIFY(till.search()->hasActiveFocus());
    }

    // Dragging a window's corner changes both sides at once; the till is whole after every step,
    // across the breakpoint both ways, with and without the search card and the debt tile.
    void tillFitsEveryWindow()
    {
        Till till;
        QVERIFY2(till.start(), qPrintable(till.view.errors().value(0).toString()));
        // The cart needs a line, because lineQty is among the items checked below.
        till.scan(breadCode);
        QTRY_COMPARE(till.qtyOf(1), 1.0);
        // The debt tile is left out, since it is not there in every state the loops go through.
        const QStringList parts{"kassaSearch", "cartPane", "cartTotal", "payNAQD", "payKARTA", "payCLICK", "payMIXED", "payPRINT"};
        // Returns an empty text when everything fits, otherwise a list of what is wrong with its
        // position and size. It is called again on every poll and once more for the failure
        // message, so it must not change anything.
        auto misplaced = [&] {
            const QRectF window(0, 0, till.view.width(), till.view.height());
            QStringList out;
            for (const QString &name : parts) {
                QQuickItem *item = itemsNamed(till.view.contentItem(), name).value(0);
                // The item's own box: a text field's bounding rectangle is its text's.
                const QRectF r = item ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) : QRectF();
                // Half a pixel of slack absorbs fractional positions from the layout. A missing
                // item or one squeezed below a pixel counts as misplaced too.
                if (!item || r.width() < 1 || r.height() < 1 || !window.adjusted(-0.5, -0.5, 0.5, 0.5).contains(r))
                    out << name + QLatin1Char(' ') + QString::number(r.x()) + QLatin1Char(',') + QString::number(r.y()) + QLatin1Char(' ')
                               + QString::number(r.width()) + QLatin1Char('x') + QString::number(r.height());
            }
            // The cart pane beside (wide) or below (narrow) the search field, holding its line, total and tiles.
            const auto box = [&](const char *name) {
                QQuickItem *item = itemsNamed(till.view.contentItem(), QString::fromLatin1(name)).value(0);
                return item ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) : QRectF();
            };
            const QRectF pane = box("cartPane");
            const QRectF field = box("kassaSearch");
            // Rectangles that only share an edge do not intersect, so the pane may sit right
            // against the field.
            if (pane.intersects(field))
                out << QStringLiteral("cart pane over the search field");
            for (const char *inside : {"lineQty", "cartTotal", "payNAQD", "payPRINT"})
                if (!pane.adjusted(-0.5, -0.5, 0.5, 0.5).contains(box(inside)) || box(inside).isEmpty())
                    out << QStringLiteral("%1 outside the cart pane").arg(QLatin1String(inside));
            return out.join(QStringLiteral("; "));
        };
        // Each step changes width and height together and mostly jumps between wide and narrow;
        // 899 and 900 test widths one pixel apart. The last size differs from the first in both
        // sides too, so the next round also starts with a real resize.
        const QList<QSize> sizes{{1280, 800}, {820, 700}, {1280, 900}, {899, 640}, {900, 1000}, {360, 640}, {1920, 1080},
                                 {820, 1000}, {1280, 720}, {480, 860}, {1366, 768}, {600, 500}, {1024, 700}};
        // Two customer states times two filter states times 13 sizes gives 52 layouts, all in the
        // same window, so leftovers from an earlier layout would show.
        for (const bool customer : {false, true}) {
            till.cart().setCustomer(customer ? std::optional(till.cart().customers().front()) : std::nullopt);
            for (const bool filtering : {false, true}) {
                till.search()->setProperty("text", filtering ? QStringLiteral("a") : QString());
                for (const QSize size : sizes) {
                    till.view.resize(size);
                    // A resize may take effect later, so the new size is awaited first; otherwise
                    // the old layout could pass the check.
                    QTRY_VERIFY_WITH_TIMEOUT(till.view.size() == size, 1000);
                    // The layout may need a few frames to settle, so it gets up to a second to
                    // become whole.
                    QTRY_VERIFY2_WITH_TIMEOUT(misplaced().isEmpty(), qPrintable(QStringLiteral("%1x%2 customer %3 filtering %4: %5")
                        .arg(size.width()).arg(size.height()).arg(customer).arg(filtering).arg(misplaced())), 1000);
                }
            }
        }
    }
};

// The test class is declared in this .cpp, so the moc output has to be included after it for the
// slots and the meta-object to be built.
QTEST_MAIN(TstTillPageQml)
#include "tst_till_page_qml.moc"
