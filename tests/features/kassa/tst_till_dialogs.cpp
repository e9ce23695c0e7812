#include "features/kassa/CashDialogController.h"
#include "features/kassa/CustomerPickerController.h"
#include "features/kassa/DiscountDialogController.h"
#include "features/kassa/MixedPaymentController.h"
#include "features/kassa/NewCustomerController.h"
#include "features/kassa/PriceDialogController.h"
#include "features/kassa/QtyDialogController.h"
#include "features/kassa/ReceiptPreviewController.h"
#include "CartFixture.h"
#include "core/l10n/S.h"
#include "core/printer/EscPos.h"
#include "core/printer/PrinterService.h"
#include "core/utils/Fmt.h"
#include "support/FakeBleCentral.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using Json = nlohmann::ordered_json;

namespace {
QVariantList payments(std::initializer_list<std::pair<const char *, const char *>> entries)
{
    QVariantList out;
    for (const auto &[method, amount] : entries)
        out << QVariantMap{{QStringLiteral("method"), QString::fromLatin1(method)},
                           {QStringLiteral("amount"), QString::fromLatin1(amount)}};
    return out;
}

// A cash sale as sale completion stores it, as the till hands it to the preview.
QVariantMap saleReceipt()
{
    const Json receipt = Json::parse(R"({"number": "MAC-12", "local_number": "MAC-12", "at": "2026-03-02T09:15:00.000Z",
        "lines": [{"id": 5, "name": "Non", "unit": "DONA", "qty": 2, "price": 4000, "discount": 0},
                  {"id": 9, "name": "Olma", "unit": "KG", "qty": 1.25, "price": 18000, "discount": 500}],
        "payments": [{"method": "NAQD", "amount": "30000.00"}], "total": 30000, "discount": 0,
        "discount_note": "", "customer": "Ali", "given": 50000, "change": 20000, "cashier": "kassir"})");
    return QJsonDocument::fromJson(QByteArray::fromStdString(receipt.dump())).object().toVariantMap();
}

// The till's model with a printer over a fake Bluetooth LE central, connected or not.
struct PrintRig {
    CartFixture till;
    FakeBleCentral central;
    std::unique_ptr<PrinterService> printer;
    ReceiptPreviewController preview;

    explicit PrintRig(bool connected)
    {
        printer = std::make_unique<PrinterService>(till.platform.prefs(), &central);
        central.addDevice(QStringLiteral("AA:BB"), {FakeBleCentral::characteristic(QStringLiteral("ff02"), true, false)});
        if (connected)
            awaitTask(printer->connect(PrinterService::Device{QStringLiteral("AA:BB"), QStringLiteral("XP-58")}));
        preview.setCart(till.cart.get());
        preview.setSettings(till.settings.get());
        preview.setPrinter(printer.get());
    }
};

QStringList names(const QVariantList &entries)
{
    QStringList out;
    for (const QVariant &e : entries)
        out << e.toMap().value(QStringLiteral("name")).toString();
    return out;
}
} // namespace

// The rules of the till's dialogs, driven through their controllers.
class TstTillDialogs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void cashStartsWithTheTotalAndOffersQuickAmounts_data()
    {
        QTest::addColumn<double>("total");
        QTest::addColumn<QString>("prefill");
        QTest::addColumn<QList<double>>("chips");
        QTest::newRow("12,300") << 12300.0 << "12300" << QList<double>{13000, 50000, 100000, 200000, 500000};
        QTest::newRow("50,000 once") << 50000.0 << "50000" << QList<double>{50000, 100000, 200000, 500000};
        QTest::newRow("half a tiyin") << 12299.995 << "12300" << QList<double>{13000, 50000, 100000, 200000, 500000};
        QTest::newRow("just under the largest note") << 499999.5 << "500000" << QList<double>{500000};
        QTest::newRow("above every note") << 612345.0 << "612345" << QList<double>{613000};
        // 0.1 + 0.2 is a hair above 0.3; the field still starts with 1, not 2.
        QTest::newRow("binary noise") << (0.1 + 0.2 + 12299.7) << "12300" << QList<double>{13000, 50000, 100000, 200000, 500000};
        QTest::newRow("nothing to pay") << 0.0 << "0" << QList<double>{0, 50000, 100000, 200000, 500000};
    }

    void cashStartsWithTheTotalAndOffersQuickAmounts()
    {
        QFETCH(double, total);
        QFETCH(QList<double>, chips);
        CashDialogController cash;
        cash.openFor(total);
        QTEST(cash.givenText(), "prefill");
        QCOMPARE(CashDialogController::quickAmounts(total), chips);
        QVERIFY(cash.canPay());
        QVERIFY(!cash.isShort());
        const QVariantList list = cash.chipList();
        QCOMPARE(list.size(), chips.size());
        // A chip puts its whole value into the field.
        const QVariantMap last = list.last().toMap();
        cash.setGivenText(last.value(QStringLiteral("fieldText")).toString());
        QCOMPARE(cash.given(), chips.last());
        QCOMPARE(last.value(QStringLiteral("label")).toString(), Fmt::n(chips.last()));
    }

    void cashChangeAndShortfall_data()
    {
        QTest::addColumn<double>("total");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("change");
        QTest::addColumn<bool>("canPay");
        QTest::addColumn<double>("missing");
        QTest::newRow("20,000 for 12,300") << 12300.0 << "20000" << 7700.0 << true << 0.0;
        QTest::newRow("exact") << 12300.0 << "12300" << 0.0 << true << 0.0;
        QTest::newRow("12,000 for 12,300") << 12300.0 << "12000" << 0.0 << false << 300.0;
        QTest::newRow("within a tiyin") << 12299.995 << "12299,99" << 0.0 << true << 0.0;
        QTest::newRow("two tiyin short") << 12300.0 << "12299.98" << 0.0 << false << 0.02;
        QTest::newRow("comma decimals") << 12300.0 << "20000,55" << 7700.55 << true << 0.0;
        QTest::newRow("not a number") << 12300.0 << "abc" << 0.0 << false << 12300.0;
        QTest::newRow("empty") << 12300.0 << "" << 0.0 << false << 12300.0;
    }

    void cashChangeAndShortfall()
    {
        QFETCH(double, total);
        QFETCH(QString, typed);
        QFETCH(double, change);
        QFETCH(bool, canPay);
        QFETCH(double, missing);
        CashDialogController cash;
        cash.openFor(total);
        cash.setGivenText(typed);
        QCOMPARE(cash.shownChange(), change);
        QCOMPARE(cash.canPay(), canPay);
        QCOMPARE(cash.isShort(), !canPay);
        QVERIFY(qAbs(cash.missing() - missing) < 1e-9);

        QSignalSpy paid(&cash, &CashDialogController::paid);
        QCOMPARE(cash.pay(), canPay);
        QCOMPARE(paid.size(), canPay ? 1 : 0);
        if (canPay) {
            QCOMPARE(paid.first().at(0).toDouble(), Fmt::toDouble(typed));
            QCOMPARE(paid.first().at(1).toDouble(), change);
        }
    }

    void mixedPayment_data()
    {
        QTest::addColumn<double>("total");
        QTest::addColumn<bool>("hasCustomer");
        QTest::addColumn<QStringList>("amounts"); // NAQD KARTA TERMINAL OTKAZISH CLICK QARZ BALANS
        QTest::addColumn<QVariantList>("paid");
        QTest::addColumn<QString>("warning");
        QTest::newRow("cash and card") << 100000.0 << false << QStringList{"60000", "40000", "0", "0", "0", "0", "0"}
                                       << payments({{"NAQD", "60000.00"}, {"KARTA", "40000.00"}}) << "";
        QTest::newRow("cash only, short") << 100000.0 << false << QStringList{"60000", "0", "0", "0", "0", "0", "0"}
                                          << QVariantList{} << "Qoldiq 0 bo'lishi kerak";
        QTest::newRow("paid too much") << 100000.0 << false << QStringList{"100000", "1", "0", "0", "0", "0", "0"}
                                       << QVariantList{} << "Qoldiq 0 bo'lishi kerak";
        QTest::newRow("debt without customer") << 100000.0 << false << QStringList{"60000", "0", "0", "0", "0", "40000", "0"}
                                               << QVariantList{} << "Qarz/balans uchun mijoz tanlang";
        QTest::newRow("balance without customer") << 100000.0 << false << QStringList{"0", "0", "0", "0", "0", "0", "100000"}
                                                  << QVariantList{} << "Qarz/balans uchun mijoz tanlang";
        QTest::newRow("debt with customer") << 100000.0 << true << QStringList{"60000", "0", "0", "0", "0", "40000", "0"}
                                            << payments({{"NAQD", "60000.00"}, {"QARZ", "40000.00"}}) << "";
        QTest::newRow("five methods, a thousand short")
            << 7000.5 << false << QStringList{"1000,25", "1000", "1000", "1000", "2000.25", "0", "0"} << QVariantList{} << "Qoldiq 0 bo'lishi kerak";
        QTest::newRow("five methods in row order")
            << 6000.5 << false << QStringList{"1000,25", "1000", "1000", "1000", "2000.25", "0", "0"}
            << payments({{"NAQD", "1000.25"}, {"KARTA", "1000.00"}, {"TERMINAL", "1000.00"}, {"OTKAZISH", "1000.00"},
                         {"CLICK", "2000.25"}})
            << "";
        QTest::newRow("negative and text are left out")
            << 100000.0 << false << QStringList{"100000", "-5", "abc", "0", "0", "0", "0"} << payments({{"NAQD", "100000.00"}}) << "";
        QTest::newRow("a tiyin off is accepted") << 100000.0 << false << QStringList{"99999.99", "0", "0", "0", "0", "0", "0"}
                                                 << payments({{"NAQD", "99999.99"}}) << "";
    }

    void mixedPayment()
    {
        QFETCH(double, total);
        QFETCH(bool, hasCustomer);
        QFETCH(QStringList, amounts);
        QFETCH(QVariantList, paid);
        QFETCH(QString, warning);
        MixedPaymentController mixed;
        mixed.openFor(total, hasCustomer);
        for (int i = 0; i < amounts.size(); ++i)
            mixed.setAmount(i, amounts.at(i));
        QSignalSpy paidSpy(&mixed, &MixedPaymentController::paid);
        QSignalSpy toastSpy(&mixed, &MixedPaymentController::toast);
        QCOMPARE(mixed.pay(), warning.isEmpty());
        if (warning.isEmpty()) {
            QCOMPARE(toastSpy.size(), 0);
            QCOMPARE(paidSpy.size(), 1);
            QCOMPARE(paidSpy.first().first().toList(), paid);
        } else {
            QCOMPARE(paidSpy.size(), 0);
            QCOMPARE(toastSpy.size(), 1);
            QCOMPARE(toastSpy.first().at(0).toString(), warning);
            QCOMPARE(toastSpy.first().at(1).toString(), QStringLiteral("warn"));
        }
    }

    void mixedStartsWithCashAndColoursTheRemainder()
    {
        MixedPaymentController mixed;
        QCOMPARE(mixed.methods(), (QStringList{"NAQD", "KARTA", "TERMINAL", "OTKAZISH", "CLICK", "QARZ", "BALANS"}));
        mixed.openFor(100000, false);
        QCOMPARE(mixed.amounts(), (QStringList{"100000", "0", "0", "0", "0", "0", "0"}));
        QCOMPARE(mixed.remainder(), 0.0);
        QVERIFY(mixed.settled());
        mixed.setAmount(0, QStringLiteral("99999.99"));
        QVERIFY(!mixed.settled()); // a tiyin shows in the error colour
        mixed.setAmount(0, QStringLiteral("99999.995"));
        QVERIFY(mixed.settled());
        mixed.setAmount(0, QStringLiteral("60000"));
        mixed.setAmount(1, QStringLiteral("10000"));
        QCOMPARE(mixed.remainder(), 30000.0);
        QVERIFY(!mixed.settled());
        // A new sale starts over.
        mixed.openFor(5000, true);
        QCOMPARE(mixed.amounts(), (QStringList{"5000", "0", "0", "0", "0", "0", "0"}));
        QVERIFY(mixed.hasCustomer());
        // Tiyin after the comma the user writes; the payment is money text all the same.
        mixed.openFor(44400.5, true);
        QCOMPARE(mixed.amounts().first(), QStringLiteral("44400,5"));
        QCOMPARE(mixed.payments().first().toMap().value("amount").toString(), QStringLiteral("44400.50"));
        QVERIFY(mixed.settled());
        // The warnings follow the language.
        CartFixture till;
        till.settings->setLang(QStringLiteral("ru"));
        mixed.setSettings(till.settings.get());
        mixed.setAmount(0, QStringLiteral("1"));
        QSignalSpy toastSpy(&mixed, &MixedPaymentController::toast);
        QVERIFY(!mixed.pay());
        QCOMPARE(toastSpy.first().at(0).toString(), QStringLiteral("Остаток должен быть 0"));
    }

    void discount_data()
    {
        QTest::addColumn<double>("base");
        QTest::addColumn<bool>("percent");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("discount");
        QTest::newRow("10 % of 12,345 rounds half away") << 12345.0 << true << "10" << 1235.0;
        QTest::newRow("150 % is the whole base") << 12345.0 << true << "150" << 12345.0;
        QTest::newRow("negative percent") << 12345.0 << true << "-5" << 0.0;
        QTest::newRow("percent with a comma") << 20000.0 << true << "2,5" << 500.0;
        QTest::newRow("amount") << 12345.0 << false << "500,5" << 500.5;
        QTest::newRow("amount above the base") << 12345.0 << false << "20000" << 12345.0;
        QTest::newRow("negative amount") << 12345.0 << false << "-100" << 0.0;
        QTest::newRow("not a number") << 12345.0 << false << "abc" << 0.0;
        QTest::newRow("empty") << 12345.0 << true << "" << 0.0;
    }

    void discount()
    {
        QFETCH(double, base);
        QFETCH(bool, percent);
        QFETCH(QString, typed);
        QFETCH(double, discount);
        DiscountDialogController d;
        d.openFor(base, 0, true, QString());
        QVERIFY(!d.percent());
        d.setPercent(percent);
        d.setValueText(typed);
        QCOMPARE(d.discount(), discount);
        QCOMPARE(d.after(), base - discount);
        QSignalSpy applied(&d, &DiscountDialogController::applied);
        d.save();
        QCOMPARE(applied.size(), 1);
        QCOMPARE(applied.first().at(0).toDouble(), discount);
    }

    void discountPrefillNoteAndRemoval()
    {
        DiscountDialogController d;
        d.openFor(50000, 1234.5, true, QStringLiteral("Doimiy mijoz"));
        QCOMPARE(d.valueText(), QStringLiteral("1235"));
        QVERIFY(d.withNote());
        QCOMPARE(d.note(), QStringLiteral("Doimiy mijoz"));
        d.setNote(QStringLiteral("  ") + QString(120, u'a'));
        QCOMPARE(d.note().size(), 100);
        QSignalSpy applied(&d, &DiscountDialogController::applied);
        d.setNote(QStringLiteral("  Tug'ilgan kun  "));
        d.save();
        QCOMPARE(applied.takeFirst(), (QVariantList{1235.0, QStringLiteral("Tug'ilgan kun")}));
        d.remove();
        QCOMPARE(applied.takeFirst(), (QVariantList{0.0, QString()}));

        // A line: no note, nothing to start with, back in amount mode.
        d.setPercent(true);
        d.openFor(3000, 0);
        QCOMPARE(d.valueText(), QString());
        QVERIFY(!d.withNote());
        QVERIFY(!d.percent());
        QCOMPARE(d.note(), QString());
    }

    void priceDialog_data()
    {
        QTest::addColumn<double>("price");
        QTest::addColumn<QString>("prefill");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QVariantList>("saved");
        QTest::newRow("new price") << 12499.5 << "12500" << "15000" << true << QVariantList{15000.0};
        QTest::newRow("comma decimals") << 12000.4 << "12000" << "999,9" << true << QVariantList{999.9};
        QTest::newRow("free") << 800.0 << "800" << "0" << true << QVariantList{0.0};
        QTest::newRow("negative changes nothing") << 800.0 << "800" << "-5" << true << QVariantList{};
        QTest::newRow("emptied field warns") << 800.0 << "800" << "" << false << QVariantList{};
        QTest::newRow("text warns") << 800.0 << "800" << "abc" << false << QVariantList{};
    }

    void priceDialog()
    {
        QFETCH(double, price);
        QFETCH(QString, typed);
        QFETCH(bool, closes);
        QFETCH(QVariantList, saved);
        PriceDialogController p;
        p.openFor(price);
        QTEST(p.text(), "prefill");
        p.setText(typed);
        QSignalSpy savedSpy(&p, &PriceDialogController::saved);
        QSignalSpy toastSpy(&p, &PriceDialogController::toast);
        QCOMPARE(p.save(), closes);
        QCOMPARE(savedSpy.size(), saved.size());
        if (!saved.isEmpty())
            QCOMPARE(savedSpy.first().first().toDouble(), saved.first().toDouble());
        QCOMPARE(toastSpy.size(), closes ? 0 : 1);
        if (!closes)
            QCOMPARE(toastSpy.first(), (QVariantList{QStringLiteral("Majburiy maydon"), QStringLiteral("warn")}));
    }

    void qtyDialog_data()
    {
        QTest::addColumn<double>("qty");
        QTest::addColumn<QString>("prefill");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QVariantList>("saved");
        QTest::newRow("pieces") << 3.0 << "3" << "5" << QVariantList{5.0};
        QTest::newRow("weight") << 0.25 << "0.25" << "1,5" << QVariantList{1.5};
        QTest::newRow("thousands lose their dots") << 1234.5 << "1234.5" << "1234.5" << QVariantList{1234.5};
        QTest::newRow("three decimals at most") << 2.0004 << "2" << "2.125" << QVariantList{2.125};
        QTest::newRow("zero removes") << 2.0 << "2" << "0" << QVariantList{0.0};
        QTest::newRow("emptied field warns") << 2.0 << "2" << " " << QVariantList{};
    }

    void qtyDialog()
    {
        QFETCH(double, qty);
        QFETCH(QString, typed);
        QFETCH(QVariantList, saved);
        QtyDialogController q;
        q.openFor(qty);
        QTEST(q.text(), "prefill");
        q.setText(typed);
        QSignalSpy savedSpy(&q, &QtyDialogController::saved);
        QCOMPARE(q.save(), !saved.isEmpty());
        QCOMPARE(savedSpy.size(), saved.size());
        if (!saved.isEmpty())
            QCOMPARE(savedSpy.first().first().toDouble(), saved.first().toDouble());
    }

    void customerSearch_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("everyone") << "" << QStringList{"Ali Valiyev", "Dilnoza", "Bekzod 90", "Olim", "", "Ольга"};
        QTest::newRow("90 in phone or name") << "90" << QStringList{"Ali Valiyev", "Bekzod 90"};
        QTest::newRow("case and blanks") << "  ALI " << QStringList{"Ali Valiyev"};
        QTest::newRow("Cyrillic lower-cased") << "ОЛЬ" << QStringList{"Ольга"};
        QTest::newRow("middle of a phone") << "33 44" << QStringList{"Dilnoza"};
        QTest::newRow("nothing") << "zzz" << QStringList{};
    }

    void customerSearch()
    {
        QFETCH(QString, query);
        CartFixture till;
        till.seedCustomers(Json::array({CartFixture::customer(1, "Ali Valiyev", "+998 90 111 22 33"),
                                        CartFixture::customer(2, "Dilnoza", "+998 91 233 44 55"),
                                        CartFixture::customer(3, "Bekzod 90", ""),
                                        CartFixture::customer(4, "Olim", "+998 93 000 00 00"),
                                        CartFixture::customer(5, "", "+998 94 000 00 00"),
                                        CartFixture::customer(6, "Ольга", "+7 916 000")}));
        CustomerPickerController picker;
        picker.setCart(till.cart.get());
        picker.setSettings(till.settings.get());
        QSignalSpy changed(&picker, &CustomerPickerController::customersChanged);
        picker.setQuery(query);
        QTEST(names(picker.customerList()), "found");
    }

    void customerEntriesShowDebtAndBalance()
    {
        CartFixture till;
        till.seedCustomers(Json::array({CartFixture::customer(1, "Qarzdor", "+998 90 111 22 33", 150000, 0),
                                        CartFixture::customer(2, "Omonatchi", "", 0, 20000),
                                        CartFixture::customer(3, "Ikkalasi", "+998 91", 1500, 200),
                                        CartFixture::customer(4, "Toza", "")}));
        CustomerPickerController picker;
        picker.setCart(till.cart.get());
        picker.setSettings(till.settings.get());
        const QVariantList list = picker.customerList();
        QCOMPARE(list.size(), 4);
        auto entry = [&](int i) { return list.at(i).toMap(); };
        QCOMPARE(entry(0).value("subtitle").toString(), QStringLiteral("+998 90 111 22 33 · Qarz: 150.000"));
        QCOMPARE(entry(0).value("pillText").toString(), QStringLiteral("150.000"));
        QCOMPARE(entry(0).value("pillKind").toString(), QStringLiteral("hard"));
        QCOMPARE(entry(1).value("subtitle").toString(), QStringLiteral("Balans: 20.000"));
        QCOMPARE(entry(1).value("pillKind").toString(), QStringLiteral("easy"));
        QCOMPARE(entry(2).value("subtitle").toString(), QStringLiteral("+998 91 · Qarz: 1.500 · Balans: 200"));
        QCOMPARE(entry(2).value("pillKind").toString(), QStringLiteral("hard"));
        QCOMPARE(entry(3).value("subtitle").toString(), QString());
        QCOMPARE(entry(3).value("pillText").toString(), QString());

        // The labels follow the language at once.
        till.settings->setLang(QStringLiteral("ru"));
        QCOMPARE(picker.customerList().first().toMap().value("subtitle").toString(),
                 QStringLiteral("+998 90 111 22 33 · Долг: 150.000"));
    }

    void pickerListsAtMostFifty()
    {
        CartFixture till;
        Json list = Json::array();
        for (int i = 1; i <= 60; ++i)
            list.push_back(CartFixture::customer(i, "Mijoz " + std::to_string(i), "+998 90 000 00 " + std::to_string(i)));
        till.seedCustomers(list);
        CustomerPickerController picker;
        picker.setCart(till.cart.get());
        QCOMPARE(picker.customerList().size(), CustomerPickerController::limit);
        picker.setQuery(QStringLiteral("Mijoz 6"));
        QCOMPARE(names(picker.customerList()), (QStringList{"Mijoz 6", "Mijoz 60"}));
    }

    void pickerAttachesAndDetaches()
    {
        CartFixture till;
        till.seedCustomers(Json::array({CartFixture::customer(1, "Ali", "+998 90"), CartFixture::customer(2, "Vali", "")}));
        CustomerPickerController picker;
        picker.setCart(till.cart.get());
        const qint64 vali = picker.customerList().at(1).toMap().value("localId").toLongLong();
        picker.choose(vali);
        QVERIFY(till.cart->currentCustomer());
        QCOMPARE(till.cart->currentCustomer()->name, QStringLiteral("Vali"));
        QCOMPARE(till.cart->activeCart().customerKey, QStringLiteral("id:2"));
        picker.chooseNone();
        QVERIFY(!till.cart->currentCustomer());
        QCOMPARE(till.cart->activeCart().customerKey, QString());
    }

    void newCustomerLandsInTheDatabaseAndTheOutbox()
    {
        CartFixture till;
        till.seedCustomers(Json::array({CartFixture::customer(1, "Ali", "+998 90")}));
        NewCustomerController dialog;
        dialog.setCart(till.cart.get());
        dialog.setSettings(till.settings.get());
        CustomerPickerController picker;
        picker.setCart(till.cart.get());
        QSignalSpy created(&dialog, &NewCustomerController::created);

        // A blank name creates nothing.
        QVERIFY(!awaitTask(dialog.saveAsync(QStringLiteral("   "), QStringLiteral("+998"))));
        QCOMPARE(created.size(), 0);
        QVERIFY(till.outbox(QStringLiteral("customer.create")).empty());

        const auto localId = awaitTask(dialog.saveAsync(QStringLiteral("  Zarina Karimova "), QStringLiteral(" +998 97 555 66 77 ")));
        QVERIFY(localId);
        QCOMPARE(created.size(), 1);
        QCOMPARE(created.first().first().toLongLong(), *localId);
        QVERIFY(!dialog.busy());
        QCOMPARE(dialog.errorText(), QString());

        const auto rows = awaitTask(till.db->customers().select(Query::matching(R"("local_id" = ?)", {*localId})));
        QCOMPARE(rows.size(), size_t(1));
        const Customer &row = rows.front();
        QCOMPARE(row.name, QStringLiteral("Zarina Karimova"));
        QCOMPARE(row.phone, QStringLiteral("+998 97 555 66 77"));
        QVERIFY(!row.id);
        QVERIFY(row.clientRef && !row.clientRef->isEmpty());

        const auto ops = till.outbox(QStringLiteral("customer.create"));
        QCOMPARE(ops.size(), size_t(1));
        QCOMPARE(ops.front().status, QStringLiteral("pending"));
        const Json payload = Json::parse(ops.front().payload.toStdString());
        const Json expected{{"client_ref", row.clientRef->toStdString()}, {"name", "Zarina Karimova"}, {"phone", "+998 97 555 66 77"}};
        QCOMPARE(payload.dump(), expected.dump());

        // The picker sees the new customer at once and attaches it by its client reference.
        QVERIFY(names(picker.customerList()).contains(QStringLiteral("Zarina Karimova")));
        picker.choose(*localId);
        QCOMPARE(till.cart->activeCart().customerKey, QStringLiteral("ref:") + *row.clientRef);
    }

    void newCustomerFailureStaysInTheDialog()
    {
        // Without its table, the new customer cannot be stored.
        CartFixture till;
        awaitTask(till.db->customUpdate("DROP TABLE customers", {}, {}));
        NewCustomerController dialog;
        dialog.setCart(till.cart.get());
        QSignalSpy created(&dialog, &NewCustomerController::created);
        QSignalSpy failed(&dialog, &NewCustomerController::failed);
        QSignalSpy toast(&dialog, &NewCustomerController::toast);
        QVERIFY(!awaitTask(dialog.saveAsync(QStringLiteral("Zarina"), QString())));
        QCOMPARE(created.size(), 0);
        QCOMPARE(failed.size(), 1);
        QVERIFY(!dialog.errorText().isEmpty());
        QCOMPARE(failed.first().first().toString(), dialog.errorText());
        QCOMPARE(toast.first(), (QVariantList{dialog.errorText(), QStringLiteral("err")}));
        QVERIFY(!dialog.busy());
    }

    void receiptPreview_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("autoPrintTry");
        QTest::addColumn<bool>("writeFails");
        QTest::addColumn<bool>("dialog");
        QTest::addColumn<bool>("printed");
        QTest::addColumn<QVariantList>("toast");
        QTest::newRow("auto print succeeds: no dialog") << true << true << false << false << true << QVariantList{};
        QTest::newRow("auto print fails: error, then the dialog")
            << true << true << true << true << false << QVariantList{"GATT write failed", "err"};
        QTest::newRow("auto print without a printer") << false << true << false << true << false << QVariantList{};
        QTest::newRow("no auto print") << true << false << false << true << false << QVariantList{};
    }

    void receiptPreview()
    {
        QFETCH(bool, connected);
        QFETCH(bool, autoPrintTry);
        QFETCH(bool, writeFails);
        QFETCH(QVariantList, toast);
        PrintRig rig(connected);
        QCOMPARE(rig.printer->isConnected(), connected);
        if (writeFails)
            rig.central.failWriteAt = 0;
        QSignalSpy shown(&rig.preview, &ReceiptPreviewController::showRequested);
        QSignalSpy toasts(&rig.preview, &ReceiptPreviewController::toast);
        QTEST(awaitTask(rig.preview.showAsync(saleReceipt(), autoPrintTry)), "dialog");
        QTEST(shown.size() == 1, "dialog");
        QCOMPARE(toasts.size(), toast.isEmpty() ? 0 : 1);
        if (!toast.isEmpty())
            QCOMPARE(toasts.first(), toast);
        QFETCH(bool, printed);
        if (printed)
            QCOMPARE(rig.central.written(), EscPos::build(rig.preview.lines(), 58));
        else if (!writeFails)
            QVERIFY(rig.central.writes.isEmpty());
        QVERIFY(!rig.preview.printing());

        // What the dialog shows either way.
        QCOMPARE(rig.preview.title(), QStringLiteral("Chek MAC-12"));
        QCOMPARE(rig.preview.lines(), rig.till.cart->receiptLines(saleReceipt(), S(QStringLiteral("uz"))));
        QCOMPARE(rig.preview.text(), EscPos::plain(rig.preview.lines(), 58));
        QVERIFY(rig.preview.text().contains(QStringLiteral("Olma")));
    }

    void receiptPreviewPrintButton_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("writeFails");
        QTest::addColumn<bool>("printed");
        QTest::addColumn<QVariantList>("toast");
        QTest::newRow("printed") << true << false << true << QVariantList{"Chop etish", "ok"};
        QTest::newRow("no printer") << false << false << false << QVariantList{"Printer ulanmagan", "warn"};
        QTest::newRow("write fails") << true << true << false << QVariantList{"GATT write failed", "err"};
    }

    void receiptPreviewPrintButton()
    {
        QFETCH(bool, connected);
        QFETCH(bool, writeFails);
        QFETCH(bool, printed);
        QFETCH(QVariantList, toast);
        PrintRig rig(connected);
        awaitTask(rig.preview.showAsync(saleReceipt(), false));
        if (writeFails)
            rig.central.failWriteAt = 0;
        QSignalSpy printedSpy(&rig.preview, &ReceiptPreviewController::printed);
        QSignalSpy toasts(&rig.preview, &ReceiptPreviewController::toast);
        QCOMPARE(awaitTask(rig.preview.printAsync()), printed);
        QCOMPARE(printedSpy.size(), printed ? 1 : 0);
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(toasts.first(), toast);
        if (printed)
            QCOMPARE(rig.central.written(), EscPos::build(rig.preview.lines(), 58));
        // A failed write drops the connection: the next press warns instead of trying.
        if (writeFails) {
            QVERIFY(!rig.printer->isConnected());
            toasts.clear();
            QVERIFY(!awaitTask(rig.preview.printAsync()));
            QCOMPARE(toasts.first(), (QVariantList{"Printer ulanmagan", "warn"}));
        }
    }

    void receiptPreviewFollowsLanguageAndWidth()
    {
        PrintRig rig(false);
        rig.till.settings->setLang(QStringLiteral("ru"));
        rig.till.settings->set(QStringLiteral("receiptWidth"), 80);
        awaitTask(rig.preview.showAsync(saleReceipt(), false));
        QCOMPARE(rig.preview.title(), QStringLiteral("Чек MAC-12"));
        QCOMPARE(rig.preview.lines(), rig.till.cart->receiptLines(saleReceipt(), S(QStringLiteral("ru"))));
        const QStringList rows = rig.preview.text().split(u'\n');
        QVERIFY(rows.contains(QStringLiteral("-").repeated(48)));
        QCOMPARE(rig.preview.previewText(saleReceipt()), rig.preview.text());
        QVERIFY(!rig.preview.fontFamily().isEmpty());
    }
};

QTEST_MAIN(TstTillDialogs)
#include "tst_till_dialogs.moc"
