/*
 * Runs the till's dialogs and its pay page inside a real Qt Quick view and checks what they show,
 * what they hand back and what they change in the cart, the outbox and the printer. Each test
 * builds a Screen for a language, theme and window size, seeds customers, finds dialogs by name
 * and opens them by invoking their QML methods. Input then arrives as key presses or as directly
 * emitted clicked signals, and outcomes are read from item properties, the screen's result list,
 * the toaster or the fake Bluetooth central. Opening and closing are awaited before the next step,
 * since keys typed too early would miss their field.
 */
#include "app/AppEntry.h"
#include "app/ZarivoApp.h"
#include "core/auth/AuthProvider.h"
#include "core/cart/CartProvider.h"
#include "core/db/AppDb.h"
#include "core/db/Query.h"
#include "core/printer/PrinterService.h"
#include "core/storage/AppStorage.h"
#include "core/storage/PrefKeys.h"
#include "shared/ui/Toaster.h"
#include "support/ClosedBase.h"
#include "support/QuickItems.h"
#include "support/AwaitTask.h"
#include "support/FakeBleCentral.h"
#include "support/TestPlatform.h"
#include "TillScreen.h"

#include <QDir>
#include <QFont>
#include <QJSValue>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

using Json = nlohmann::ordered_json;

namespace {

// The sums agree with each other: 2 x 4000 is 8000, 1.25 x 18000 less the 500 discount is 22000,
// together the total of 30000, and 50000 given leaves 20000 change. Keep them in step when a line
// changes. The payment amount is text with two decimals, while the other sums are numbers.
QVariantMap saleReceipt()
{
    return {{QStringLiteral("number"), QStringLiteral("MAC-12")},
            {QStringLiteral("local_number"), QStringLiteral("MAC-12")},
            {QStringLiteral("at"), QStringLiteral("2026-03-02T09:15:00.000Z")},
            {QStringLiteral("lines"),
             QVariantList{QVariantMap{{QStringLiteral("id"), 5}, {QStringLiteral("name"), QStringLiteral("Non")},
                                      {QStringLiteral("unit"), QStringLiteral("DONA")}, {QStringLiteral("qty"), 2},
                                      {QStringLiteral("price"), 4000}, {QStringLiteral("discount"), 0}},
                          QVariantMap{{QStringLiteral("id"), 9}, {QStringLiteral("name"), QStringLiteral("Olma")},
                                      {QStringLiteral("unit"), QStringLiteral("KG")}, {QStringLiteral("qty"), 1.25},
                                      {QStringLiteral("price"), 18000}, {QStringLiteral("discount"), 500}}}},
            {QStringLiteral("payments"), QVariantList{QVariantMap{{QStringLiteral("method"), QStringLiteral("NAQD")},
                                                                  {QStringLiteral("amount"), QStringLiteral("30000.00")}}}},
            {QStringLiteral("total"), 30000},
            {QStringLiteral("discount"), 0},
            {QStringLiteral("discount_note"), QString()},
            {QStringLiteral("customer"), QStringLiteral("Ali Valiyev")},
            {QStringLiteral("given"), 50000},
            {QStringLiteral("change"), 20000},
            {QStringLiteral("cashier"), QStringLiteral("kassir")}};
}

} // namespace

// The till's dialogs in the real QML engine, opened, used by keyboard and pointer, and closed,
// with any QML warning failing the test.
class TstTillDialogsQml : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Runs once before all the tests, so the paths are redirected before the first Screen is
        // built.
        QStandardPaths::setTestModeEnabled(true);
        // Each screen's database follows its home folder, never the user's.
        QTemporaryDir home;
        qputenv("HOME", QFile::encodeName(home.path()));
        // A failure here, in initTestCase, makes Qt Test skip every test function, so no Screen is
        // built when the database path lies outside the temporary home.
        QVERIFY(AppDb::defaultPath().startsWith(home.path()));
    }
    // Qt Test drops the failOnWarning patterns after each test function, so the pattern is set
    // again here, which runs before every data row. Setting it once in initTestCase would not
    // cover the tests.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    // Three languages, two themes and two sizes give 12 rows, with names such as uz-light-360,
    // which can be used to run one combination alone.
    void everyDialogOpensAndCloses_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<int>("theme");
        QTest::addColumn<QSize>("size");
        for (const char *lang : {"uz", "ru", "en"})
            for (int theme : {1, 2})
                for (const QSize size : {QSize(360, 640), QSize(1280, 800)})
                    QTest::addRow("%s-%s-%d", lang, theme == 1 ? "light" : "dark", size.width()) << lang << theme << size;
    }

    // Takes each dialog through the same round on one screen: open by method call, check the fit,
    // take a shot, close with Escape. A dialog has to be gone before the next one opens, or the
    // next Escape could go to the wrong one.
    void everyDialogOpensAndCloses()
    {
        QFETCH(QString, lang);
        QFETCH(int, theme);
        QFETCH(QSize, size);
        Screen screen(lang, theme, size);
        // value(0) yields an empty error when the list is empty, so building the failure message
        // cannot index out of range.
        QVERIFY2(screen.ready(), qPrintable(screen.view.errors().value(0).toString()));
        screen.seedCustomers();

        // The argument list must hold exactly what the QML method takes, because invokeMethod
        // finds a method by name and argument count. The values travel as QVariant, the type QML
        // functions expose to C++.
        struct Opening {
            const char *dialog;
            const char *method;
            QVariantList args;
        };
        const QList<Opening> openings{
            {"cashDialog", "openFor", {12300.0}},
            {"mixedDialog", "openFor", {100000.0, true}},
            {"discountDialog", "openFor", {250000.0, 12500.0, true, QStringLiteral("Doimiy mijoz")}},
            {"customerPicker", "open", {}},
            {"priceDialog", "openFor", {12499.5}},
            {"qtyDialog", "openFor", {1.25}},
            {"receiptPreview", "show", {saleReceipt(), false}},
        };
        for (const Opening &o : openings) {
            QObject *popup = screen.dialog(o.dialog);
            QVERIFY2(popup, o.dialog);
            QVariantList args = o.args;
            bool invoked = false;
            // Only 0, 1, 2 or 4 arguments are handled: the default branch reads args[3], so an
            // entry with three would index past the end of the list. Add a case before adding such
            // an entry.
            switch (args.size()) {
            case 0: invoked = QMetaObject::invokeMethod(popup, o.method); break;
            case 1: invoked = QMetaObject::invokeMethod(popup, o.method, Q_ARG(QVariant, args[0])); break;
            case 2: invoked = QMetaObject::invokeMethod(popup, o.method, Q_ARG(QVariant, args[0]), Q_ARG(QVariant, args[1])); break;
            default:
                invoked = QMetaObject::invokeMethod(popup, o.method, Q_ARG(QVariant, args[0]), Q_ARG(QVariant, args[1]),
                                                    Q_ARG(QVariant, args[2]), Q_ARG(QVariant, args[3]));
            }
            QVERIFY2(invoked, o.dialog);
            QTRY_VERIFY2(opened(popup), o.dialog);
            // It fits the window.
            const auto *item = popup->property("contentItem").value<QQuickItem *>();
            QVERIFY(item);
            // The limit is the window size of the current row, so at 360x640 a dialog may be at
            // most 360 wide and 640 high.
            QVERIFY2(popup->property("width").toReal() <= size.width(), o.dialog);
            QVERIFY2(popup->property("height").toReal() <= size.height(), o.dialog);
            screen.shot(QString::fromLatin1(o.dialog));

            if (qstrcmp(o.dialog, "customerPicker") == 0) {
                // The picker takes 70% of the window height: 448 of 640 or 560 of 800, with less
                // than one unit of tolerance for rounding.
                QVERIFY(qAbs(popup->property("height").toReal() - size.height() * 0.7) < 1);
                QObject *fresh = child(popup, "newCustomerButton");
                QVERIFY(fresh);
                QMetaObject::invokeMethod(fresh, "clicked");
                QObject *newDialog = popup->findChild<QObject *>(QStringLiteral("newCustomerDialog"));
                QVERIFY(newDialog);
                QTRY_VERIFY(opened(newDialog));
                screen.shot(QStringLiteral("newCustomerDialog"));
                // The first Escape may close only the inner dialog. The picker has to remain open
                // beneath it, and the Escape shared by all dialogs further down then closes it.
                screen.key(Qt::Key_Escape);
                QTRY_VERIFY(!shown(newDialog));
                QVERIFY(opened(popup));
            }
            screen.key(Qt::Key_Escape);
            QTRY_VERIFY2(!shown(popup), o.dialog);
        }
        // Escape gave nothing back.
        QCOMPARE(screen.results().size(), 1);
        // Of all the dialogs closed by Escape, only the cash dialog reports at all, and its single
        // entry carries no value. A cancelled payment can thus be told from a paid one, whose
        // value is a map.
        QCOMPARE(screen.results().first().toMap().value("dialog").toString(), QStringLiteral("cash"));
        QVERIFY(!screen.results().first().toMap().value("value").isValid()
                || screen.results().first().toMap().value("value").isNull());
    }

    // The pay tiles sit side by side in their grid, with and without the debt tile, also while
    // the narrow till's search card takes part of the page.
    void payTilesNeverOverlap_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("phone") << QSize(360, 740);
        QTest::newRow("narrow") << QSize(420, 860);
        QTest::newRow("wide") << QSize(1280, 800);
    }

    // Loads the till page instead of the dialogs and compares the tiles' real positions in the
    // scene, for each window size with and without a customer and with the search filled and
    // emptied.
    void payTilesNeverOverlap()
    {
        QFETCH(QSize, size);
        Screen screen(QStringLiteral("uz"), 2, size, "TillPage.qml");
        QVERIFY2(screen.ready(), qPrintable(screen.view.errors().value(0).toString()));
        // Both names start with the letters put into the search below. The products are stored
        // before the search is used, and awaitTask holds the test until the write is done.
        awaitTask(screen.app->db().upsertProducts(Json::array(
            {Json{{"id", 1}, {"name", "Banan"}, {"sell_price", 25000}, {"is_active", true}},
             Json{{"id", 2}, {"name", "Baton"}, {"sell_price", 4000}, {"is_active", true}}})));
        screen.seedCustomers();
        QQuickItem *search = itemNamed(screen.view.contentItem(), QStringLiteral("kassaSearch"));
        QVERIFY(search);
        const QStringList codes{"payNAQD", "payKARTA", "payCLICK", "payQARZ", "payMIXED", "payPRINT"};
        // Looks the tiles up afresh on each call, because they come and go with the customer and
        // move with the layout. Scene coordinates make tiles with different parents comparable.
        auto tiles = [&] {
            QList<QRectF> out;
            for (const QString &code : codes)
                for (QQuickItem *tile : itemsNamed(screen.view.contentItem(), code))
                    out << tile->mapRectToScene(tile->boundingRect());
            return out;
        };
        // Compares each pair once. Rectangles that merely share an edge do not intersect: one
        // spanning 0 to 100 and one starting at 100 pass, while a start at 99 fails. An empty list
        // would pass too, so the tile count is checked first.
        auto apart = [](const QList<QRectF> &rects) {
            for (qsizetype i = 0; i < rects.size(); ++i)
                for (qsizetype j = i + 1; j < rects.size(); ++j)
                    if (rects[i].intersects(rects[j]))
                        return false;
            return true;
        };
        for (const bool withCustomer : {true, false}) {
            // Needs the seeded customers, since front() on an empty list is undefined. With a
            // customer six tiles are expected, and without one the debt tile goes and five remain.
            screen.app->cart().setCustomer(withCustomer ? std::optional(screen.app->cart().customers().front())
                                                        : std::nullopt);
            search->setProperty("text", QStringLiteral("ba"));
            QTRY_COMPARE(tiles().size(), withCustomer ? 6 : 5);
            QTRY_VERIFY2(apart(tiles()), qPrintable(QStringLiteral("with a customer: %1").arg(withCustomer)));
            // Emptying the search lets the page lay itself out again, which is checked as well,
            // and leaves the next round starting from an empty field.
            search->setProperty("text", QString());
            QTRY_VERIFY(apart(tiles()));
        }
        screen.shot(QStringLiteral("pay-tiles"));
    }

    void dialogsWorkByKeyboardAndPointer_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("phone") << QSize(360, 640);
        QTest::newRow("desktop") << QSize(1280, 800);
    }

    // One long session on a single screen, so the order matters: each dialog is closed before the
    // next opens, the toaster keeps its last message, and the cart and printer state carry over
    // from step to step.
    void dialogsWorkByKeyboardAndPointer()
    {
        QFETCH(QSize, size);
        Screen screen(QStringLiteral("uz"), 1, size);
        QVERIFY2(screen.ready(), qPrintable(screen.view.errors().value(0).toString()));
        screen.seedCustomers();
        // Reads the newest result, so it may be called only after a dialog has reported one;
        // last() on an empty list is not allowed.
        auto last = [&] { return screen.results().last().toMap(); };

        // Cash: short, then enough, then Enter pays.
        QObject *cash = screen.dialog("cashDialog");
        QMetaObject::invokeMethod(cash, "openFor", Q_ARG(QVariant, 12300.0));
        QTRY_VERIFY(opened(cash));
        QCOMPARE(cash->property("title").toString(), QStringLiteral("Naqd — 12.300 so'm"));
        // The title groups thousands with a dot, but the editable field holds plain digits.
        QCOMPARE(textOf(child(cash, "cashGiven")), QStringLiteral("12300"));
        QVERIFY(child(cash, "chip13000") && child(cash, "chip500000"));
        // Typing replaces the pre-filled 12300 rather than adding to it. With 12000 given, 300 is
        // still owed, so the change stays 0 and the remainder line appears.
        screen.type(QStringLiteral("12000"));
        QCOMPARE(textOf(child(cash, "changeValue")), QStringLiteral("0"));
        QVERIFY(child(cash, "remainderLine")->property("visible").toBool());
        QCOMPARE(textOf(child(cash, "remainderLine")), QStringLiteral("Qoldiq: 300"));
        QVERIFY(!button(cash, "payButton")->property("enabled").toBool());
        screen.shot(QStringLiteral("cashShort"));
        // Enter must respect the same rule as the disabled pay button, so the dialog has to stay
        // open while the cash is short.
        screen.key(Qt::Key_Return);
        QVERIFY(opened(cash));
        // Emits the chip's clicked signal through the meta-object, so its handler runs without a
        // real pointer position and wherever the chip lies in the layout.
        QMetaObject::invokeMethod(child(cash, "chip50000"), "clicked");
        QCOMPARE(textOf(child(cash, "cashGiven")), QStringLiteral("50000"));
        // The chip left 50000 in the field, which has to be replaced: 20000 less 12300 gives the
        // change of 7700.
        screen.retype(QStringLiteral("20000"));
        QCOMPARE(textOf(child(cash, "changeValue")), QStringLiteral("7.700"));
        QVERIFY(!child(cash, "remainderLine")->property("visible").toBool());
        screen.key(Qt::Key_Return);
        QTRY_VERIFY(!shown(cash));
        QCOMPARE(last().value("dialog").toString(), QStringLiteral("cash"));
        QCOMPARE(last().value("value").toMap(), (QVariantMap{{"given", 20000.0}, {"change", 7700.0}}));

        // Mixed: cash alone is refused, cash and card pay.
        QObject *mixed = screen.dialog("mixedDialog");
        QMetaObject::invokeMethod(mixed, "openFor", Q_ARG(QVariant, 100000.0), Q_ARG(QVariant, false));
        QTRY_VERIFY(opened(mixed));
        QCOMPARE(textOf(child(mixed, "amountNAQD")), QStringLiteral("100000"));
        screen.type(QStringLiteral("60000"));
        QCOMPARE(textOf(child(mixed, "remainderValue")), QStringLiteral("40.000"));
        // The whole sum starts out as cash, so lowering it to 60000 leaves 40000 uncovered. Unlike
        // in the cash dialog, a click here is answered with a warning, shown both by the toaster
        // and in the dialog's own notice.
        QMetaObject::invokeMethod(button(mixed, "payButton"), "clicked");
        QCOMPARE(screen.toaster()->message(), QStringLiteral("Qoldiq 0 bo'lishi kerak"));
        QCOMPARE(screen.toaster()->kind(), QStringLiteral("warn"));
        QVERIFY(opened(mixed));
        QCOMPARE(textOf(child(mixed, "notice")), QStringLiteral("Qoldiq 0 bo'lishi kerak"));
        screen.shot(QStringLiteral("mixedRefused"));
        QMetaObject::invokeMethod(child(mixed, "amountKARTA"), "forceActiveFocus");
        screen.type(QStringLiteral("40000"));
        QCOMPARE(textOf(child(mixed, "remainderValue")), QStringLiteral("0"));
        screen.key(Qt::Key_Return);
        QTRY_VERIFY(!shown(mixed));
        // The parts come back as a list, cash before card, and the comparison depends on that
        // order. Amounts are strings with two decimals.
        QCOMPARE(last().value("value").toList(),
                 (QVariantList{QVariantMap{{"method", "NAQD"}, {"amount", "60000.00"}}, QVariantMap{{"method", "KARTA"}, {"amount", "40000.00"}}}));

        // Discount: a tenth of the base, with a note.
        QObject *discount = screen.dialog("discountDialog");
        QMetaObject::invokeMethod(discount, "openFor", Q_ARG(QVariant, 12345.0), Q_ARG(QVariant, 0.0), Q_ARG(QVariant, true),
                                  Q_ARG(QVariant, QString()));
        QTRY_VERIFY(opened(discount));
        QVERIFY(child(discount, "discountNote")->property("visible").toBool());
        // No discount yet: no minus before it.
        QCOMPARE(textOf(child(discount, "summary")), QStringLiteral("Chegirma: 0 → Jami: 12.345"));
        QMetaObject::invokeMethod(child(discount, "modePercent"), "clicked");
        screen.type(QStringLiteral("10"));
        // 10% of 12345 is 1234.5, which is rounded up to 1235, and 12345 less 1235 leaves 11110.
        QCOMPARE(textOf(child(discount, "summary")), QStringLiteral("Chegirma: -1.235 → Jami: 11.110"));
        QMetaObject::invokeMethod(child(discount, "discountNote"), "forceActiveFocus");
        screen.type(QStringLiteral(" Bayram "));
        QMetaObject::invokeMethod(button(discount, "saveButton"), "clicked");
        QTRY_VERIFY(!shown(discount));
        // The note loses its surrounding spaces, and the amount is positive although the summary
        // shows it with a minus. The result is the rounded sum in money, not the percentage.
        QCOMPARE(last().value("value").toMap(), (QVariantMap{{"amount", 1235.0}, {"note", "Bayram"}}));
        // Removing gives (0, "").
        QMetaObject::invokeMethod(discount, "openFor", Q_ARG(QVariant, 3000.0), Q_ARG(QVariant, 500.0), Q_ARG(QVariant, false),
                                  Q_ARG(QVariant, QString()));
        QTRY_VERIFY(opened(discount));
        // The third argument decides whether the note field is offered: true showed it above,
        // false hides it here. The same dialog object is reused, so the earlier percentage and
        // note must not linger.
        QVERIFY(!child(discount, "discountNote")->property("visible").toBool());
        QCOMPARE(textOf(child(discount, "discountValue")), QStringLiteral("500"));
        QMetaObject::invokeMethod(button(discount, "removeButton"), "clicked");
        QTRY_VERIFY(!shown(discount));
        QCOMPARE(last().value("value").toMap(), (QVariantMap{{"amount", 0.0}, {"note", ""}}));

        // Price and quantity: pre-filled, an emptied field warns, Enter saves.
        QObject *price = screen.dialog("priceDialog");
        QMetaObject::invokeMethod(price, "openFor", Q_ARG(QVariant, 12499.5));
        QTRY_VERIFY(opened(price));
        // The field takes whole sums, so 12499.5 appears rounded as 12500.
        QCOMPARE(textOf(child(price, "priceValue")), QStringLiteral("12500"));
        // One Backspace empties all five digits, so the pre-filled text must be selected when the
        // dialog opens.
        screen.key(Qt::Key_Backspace);
        screen.key(Qt::Key_Return);
        QCOMPARE(screen.toaster()->message(), QStringLiteral("Majburiy maydon"));
        QCOMPARE(textOf(child(price, "notice")), QStringLiteral("Majburiy maydon"));
        QVERIFY(opened(price));
        screen.type(QStringLiteral("15000"));
        screen.key(Qt::Key_Return);
        QTRY_VERIFY(!shown(price));
        QCOMPARE(last().value("value").toDouble(), 15000.0);
        QObject *qty = screen.dialog("qtyDialog");
        QMetaObject::invokeMethod(qty, "openFor", Q_ARG(QVariant, 1234.5));
        QTRY_VERIFY(opened(qty));
        // Quantities keep their decimals and are not grouped, unlike prices.
        QCOMPARE(textOf(child(qty, "qtyValue")), QStringLiteral("1234.5"));
        // A comma is accepted as the decimal separator, so 2,5 is saved as 2.5.
        screen.type(QStringLiteral("2,5"));
        screen.key(Qt::Key_Return);
        QTRY_VERIFY(!shown(qty));
        QCOMPARE(last().value("value").toDouble(), 2.5);

        // Customer picker: search, attach, detach, and a new customer.
        CartProvider &cart = screen.app->cart();
        QObject *picker = screen.dialog("customerPicker");
        QMetaObject::invokeMethod(picker, "open");
        QTRY_VERIFY(opened(picker));
        // Searches the item tree on every call, because the entries change while the search
        // filters them and a kept list could hold deleted items.
        auto entries = [&] {
            return itemsNamed(picker->property("contentItem").value<QQuickItem *>(), QStringLiteral("customerEntry"));
        };
        QTRY_COMPARE(entries().size(), 4);
        screen.type(QStringLiteral("90"));
        QTRY_COMPARE(entries().size(), 2); // Ali by phone, Bekzod by phone
        // Relies on Ali being the first of the two matches. The picker's choice is read from the
        // cart, not from the result list.
        QMetaObject::invokeMethod(entries().first(), "clicked");
        QTRY_VERIFY(!shown(picker));
        QCOMPARE(cart.customerName(), QStringLiteral("Ali Valiyev"));
        QMetaObject::invokeMethod(picker, "open");
        QTRY_VERIFY(opened(picker));
        // The dialog object is reused, so the 90 typed earlier must be gone, or the reopened list
        // would still be filtered.
        QCOMPARE(textOf(child(picker, "customerSearch")), QString());
        QMetaObject::invokeMethod(child(picker, "noCustomerEntry"), "clicked");
        QTRY_VERIFY(!shown(picker));
        QVERIFY(!cart.hasCustomer());

        QMetaObject::invokeMethod(picker, "open");
        QTRY_VERIFY(opened(picker));
        QMetaObject::invokeMethod(child(picker, "newCustomerButton"), "clicked");
        QObject *fresh = child(picker, "newCustomerDialog");
        QTRY_VERIFY(opened(fresh));
        // Saving is blocked until a name has been entered.
        QVERIFY(!button(fresh, "saveButton")->property("enabled").toBool());
        screen.type(QStringLiteral("Zarina"));
        screen.key(Qt::Key_Return); // on to the phone
        screen.type(QStringLiteral("+998 97 555 66 77"));
        screen.key(Qt::Key_Return);
        QTRY_VERIFY(!shown(fresh));
        // Saving closes both dialogs and attaches the new customer to the cart, with no separate
        // choice in the list.
        QTRY_VERIFY(!shown(picker));
        QCOMPARE(cart.customerName(), QStringLiteral("Zarina"));
        QVERIFY(cart.activeCart().customerKey.startsWith(QStringLiteral("ref:")));
        // The new customer must also be queued in the outbox. The rows are read once without a
        // retry, and any matching one is enough, so other queued customers do not disturb the
        // check.
        const auto ops = awaitTask(screen.app->db().outbox().select(
            Query::matching(R"("type" = ?)", {QStringLiteral("customer.create")})));
        QVERIFY(std::any_of(ops.begin(), ops.end(), [](const OutboxData &op) {
            return Json::parse(op.payload.toStdString()).value("name", "") == "Zarina";
        }));

        // Receipt preview without a printer: the dialog, and a warning on print.
        QObject *preview = screen.dialog("receiptPreview");
        QMetaObject::invokeMethod(preview, "show", Q_ARG(QVariant, saleReceipt()), Q_ARG(QVariant, true));
        QTRY_VERIFY(opened(preview));
        QCOMPARE(preview->property("title").toString(), QStringLiteral("Chek MAC-12"));
        QObject *body = child(preview, "receiptText");
        QVERIFY(textOf(body).contains(QStringLiteral("Olma")));
        QCOMPARE(body->property("font").value<QFont>().pointSizeF(), 12.0);
        // Without a printer the click has to fail visibly and leave the preview open. The fake
        // central's empty write list further down confirms that nothing was sent.
        QMetaObject::invokeMethod(button(preview, "printButton"), "clicked");
        QTRY_COMPARE(screen.toaster()->message(), QStringLiteral("Printer ulanmagan"));
        QVERIFY(opened(preview));
        QCOMPARE(textOf(child(preview, "notice")), QStringLiteral("Printer ulanmagan"));
        screen.shot(QStringLiteral("previewNoPrinter"));
        QMetaObject::invokeMethod(button(preview, "closeButton"), "clicked");
        QTRY_VERIFY(!shown(preview));
        QVERIFY(screen.central->writes.isEmpty());

        // With a connected printer that prints, automatic printing shows no dialog.
        screen.central->addDevice(QStringLiteral("AA:BB"), {FakeBleCentral::characteristic(QStringLiteral("ff02"), true, false)});
        // The id must match the device just added to the fake central. The connection is awaited,
        // so the preview finds the printer ready when it is shown next.
        QVERIFY(awaitTask(screen.app->printer().connect(BleCentral::Device{QStringLiteral("AA:BB"), QStringLiteral("XP-58")})));
        // Clears the earlier warning, which would otherwise fail the check that automatic printing
        // shows no message.
        screen.toaster()->hide();
        QMetaObject::invokeMethod(preview, "show", Q_ARG(QVariant, saleReceipt()), Q_ARG(QVariant, true));
        QTRY_VERIFY(!screen.central->writes.isEmpty());
        // The absence of a dialog cannot be awaited, so after the first write a further 200 ms
        // gives a late dialog or message time to appear before both are ruled out.
        QTest::qWait(200);
        QVERIFY(!shown(preview));
        QVERIFY(!screen.toaster()->shown());
        // From the dialog it prints, says so and closes.
        const auto before = screen.central->writes.size();
        // False as the second argument opens the dialog even though a printer is connected,
        // whereas true printed straight away.
        QMetaObject::invokeMethod(preview, "show", Q_ARG(QVariant, saleReceipt()), Q_ARG(QVariant, false));
        QTRY_VERIFY(opened(preview));
        QMetaObject::invokeMethod(button(preview, "printButton"), "clicked");
        QTRY_VERIFY(!shown(preview));
        QCOMPARE(screen.toaster()->message(), QStringLiteral("Chop etish"));
        // The list still holds the writes of the automatic print, so only growth beyond the
        // earlier count proves that this click printed.
        QVERIFY(screen.central->writes.size() > before);
    }
};

// Supplies main() and runs the class's private slots. The .moc include below is needed because the
// Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(TstTillDialogsQml)
#include "tst_till_dialogs_qml.moc"
