#include "CartFixture.h"

#include "features/kassa/KassaController.h"
#include "features/kassa/ProductGridModel.h"
#include "features/kassa/QtyDialogController.h"
#include "core/utils/Fmt.h"
#include "support/FakeNetPrinter.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

// The till page's rules, driven as the page drives them: keys, taps, steps and the pay action.
class TstKassaController : public QObject {
    Q_OBJECT

    std::unique_ptr<CartFixture> f_;
    std::unique_ptr<KassaController> c_;

    CartProvider &cart() const { return *f_->cart; }

    // Types `digits` one `gapMs` apart starting at `t`, then Enter `enterAfterMs` after the
    // last digit; returns whether the Enter was taken as the end of a scan.
    bool type(const QString &digits, qint64 gapMs, qint64 enterAfterMs, qint64 t = 1000000)
    {
        for (const QChar ch : digits) {
            if (c_->onKeyAt(Qt::Key_0 + ch.digitValue(), QString(ch), t))
                return true; // a digit is never swallowed
            t += gapMs;
        }
        return c_->onKeyAt(Qt::Key_Return, QStringLiteral("\r"), t - gapMs + enterAfterMs);
    }

    QList<qint64> lineProducts() const
    {
        QList<qint64> out;
        for (const CartLine &l : cart().activeCart().lines)
            out << l.productId;
        return out;
    }

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        f_ = std::make_unique<CartFixture>();
        f_->seed(Json::array({CartFixture::product(1, "Non", "4780000000017", 4000),
                              CartFixture::product(2, "Banan", "1234", 25000, "KG"),
                              CartFixture::product(3, "Nok", "", 30000)}),
                 Json::array({CartFixture::stock(1, 10, 3000)}), Json::array({Json{{"id", 11}, {"name", "Ali"}}}));
        c_ = std::make_unique<KassaController>();
        c_->setCart(f_->cart.get());
    }

    void cleanup()
    {
        c_.reset();
        f_.reset();
    }

    void scannerBursts_data()
    {
        QTest::addColumn<QString>("digits");
        QTest::addColumn<qint64>("gapMs");
        QTest::addColumn<qint64>("enterAfterMs");
        QTest::addColumn<bool>("scanned");

        QTest::newRow("13 digits and Enter within milliseconds") << "4780000000017" << qint64(3) << qint64(5) << true;
        QTest::newRow("six digits are enough") << "478000" << qint64(3) << qint64(5) << true;
        QTest::newRow("five digits are typing") << "47800" << qint64(3) << qint64(5) << false;
        QTest::newRow("Enter 200 ms later is typing") << "4780000000017" << qint64(3) << qint64(200) << false;
        QTest::newRow("Enter 199 ms later still ends the scan") << "4780000000017" << qint64(3) << qint64(199) << true;
        QTest::newRow("digits 121 ms apart never build a burst") << "4780000000017" << qint64(121) << qint64(5) << false;
        QTest::newRow("120 ms apart still do") << "4780000000017" << qint64(120) << qint64(5) << true;
    }

    void scannerBursts()
    {
        QFETCH(QString, digits);
        QFETCH(qint64, gapMs);
        QFETCH(qint64, enterAfterMs);
        QFETCH(bool, scanned);
        QSignalSpy cleared(c_.get(), &KassaController::searchCleared);
        QCOMPARE(type(digits, gapMs, enterAfterMs), scanned);
        if (!scanned) {
            QVERIFY(!cart().hasLines());
            return;
        }
        // A known code is added and the search emptied; an unknown one changes nothing.
        if (digits == u"4780000000017") {
            QCOMPARE(lineProducts(), (QList<qint64>{1}));
            QCOMPARE(cleared.count(), 1);
        } else {
            QVERIFY(!cart().hasLines());
            QCOMPARE(cleared.count(), 0);
        }
    }

    void aBurstStartsAfreshAfterAPause()
    {
        // Hand-typed digits, then the scanner: only the scanner's digits make the code.
        c_->onKeyAt(Qt::Key_9, QStringLiteral("9"), 1000);
        c_->onKeyAt(Qt::Key_9, QStringLiteral("9"), 1500);
        QVERIFY(type(QStringLiteral("4780000000017"), 2, 4, 3000));
        QCOMPARE(lineProducts(), (QList<qint64>{1}));
        // Other keys pass and leave the buffer alone.
        QVERIFY(!c_->onKeyAt(Qt::Key_A, QStringLiteral("a"), 5000));
    }

    void enterAddsTheFirstShownProduct()
    {
        QSignalSpy cleared(c_.get(), &KassaController::searchCleared);
        c_->setQuery(QStringLiteral("  "));
        c_->submitSearch();
        QVERIFY(!cart().hasLines());
        c_->setQuery(QStringLiteral("no"));
        c_->submitSearch();
        QCOMPARE(lineProducts(), (QList<qint64>{3})); // "Nok" before "Non"
        QCOMPARE(cart().query(), QString());
        QCOMPARE(cleared.count(), 1);
        c_->setQuery(QStringLiteral("zzz"));
        c_->submitSearch();
        QCOMPARE(cart().activeCart().lines.size(), 1);
    }

    void tapsEmptyTheSearchUnlessFavouritesAreShown()
    {
        c_->setQuery(QStringLiteral("n"));
        c_->tapProduct(0, true);
        QCOMPARE(cart().query(), QString());
        c_->toggleFavOnly();
        c_->tapProduct(1, true);
        QVERIFY(cart().favOnly());
        c_->setQuery(QStringLiteral("b"));
        c_->tapProduct(0, false); // the all-products grid leaves the search alone
        QCOMPARE(cart().query(), QStringLiteral("b"));
        QCOMPARE(cart().activeCart().lines.size(), 2);
    }

    void stepsByUnit()
    {
        cart().add(f_->productById(2), 0.25);
        cart().add(f_->productById(1));
        c_->step(1, 1);
        QCOMPARE(cart().activeCart().lines[1].qty, 2.0);
        c_->step(1, -1);
        c_->step(1, -1);
        QCOMPARE(cart().activeCart().lines.size(), 1);
        c_->step(0, -1);
        QCOMPARE(cart().activeCart().lines[0].qty, 0.15);
        c_->step(0, -1);
        QCOMPARE(cart().activeCart().lines[0].qty, 0.05);
        c_->step(0, -1);
        QVERIFY(!cart().hasLines());
        QCOMPARE(QtyDialogController::prefillFor(1234.5), QStringLiteral("1234.5"));
    }

    void payActions()
    {
        QSignalSpy cash(c_.get(), &KassaController::cashDialogRequested);
        QSignalSpy mixed(c_.get(), &KassaController::mixedDialogRequested);
        QSignalSpy picker(c_.get(), &KassaController::customerPickerRequested);
        QSignalSpy ready(c_.get(), &KassaController::receiptReady);
        QSignalSpy done(c_.get(), &KassaController::saleCompleted);

        c_->pay(QStringLiteral("NAQD")); // empty cart
        QCOMPARE(cash.count(), 0);

        cart().add(f_->productById(1), 3); // 12,000
        c_->pay(QStringLiteral("QARZ"));
        QCOMPARE(picker.count(), 1);
        QVERIFY(done.isEmpty());

        c_->pay(QStringLiteral("NAQD"));
        QCOMPARE(cash.count(), 1);
        QCOMPARE(cash.at(0).at(0).toDouble(), 12000.0);
        c_->payCash(20000, 8000);
        QVERIFY(done.wait(5000));
        const QVariantMap receipt = ready.at(0).at(0).toMap();
        QVERIFY(ready.at(0).at(1).toBool()); // printed at once when it can be
        QCOMPARE(receipt.value("given").toDouble(), 20000.0);
        QCOMPARE(receipt.value("change").toDouble(), 8000.0);
        QCOMPARE(receipt.value("payments").toList().at(0).toMap().value("amount").toString(), QStringLiteral("12000.00"));

        cart().add(f_->productById(3));
        c_->pay(QStringLiteral("MIXED"));
        QCOMPARE(mixed.count(), 1);
        QCOMPARE(mixed.at(0).at(1).toBool(), false);
        c_->payMixed({QVariantMap{{"method", "NAQD"}, {"amount", "10000.00"}}, QVariantMap{{"method", "KARTA"}, {"amount", "20000.00"}}});
        QVERIFY(done.wait(5000));
        QCOMPARE(f_->outbox(QStringLiteral("sale.create")).size(), size_t(2));

        // Without the cash question a cash sale completes at once; without auto-print no preview.
        f_->settings->set(PrefKeys::askCash, false);
        f_->settings->set(PrefKeys::autoPrint, false);
        cart().add(f_->productById(1));
        c_->pay(QStringLiteral("NAQD"));
        QVERIFY(done.wait(5000));
        QCOMPARE(cash.count(), 1);
        QCOMPARE(ready.count(), 2);
        const Json last = Json::parse(f_->outbox(QStringLiteral("sale.create")).back().payload.toStdString());
        QCOMPARE_JSON(last["payments"], Json::parse(R"([{"method":"NAQD","amount":"4000.00"}])"));
    }

    // With the drawer setting on, a sale with cash in it kicks the drawer before its receipt
    // goes out; card sales and the setting off leave the drawer shut.
    void theDrawerOpensBeforeTheReceiptOfACashSale()
    {
        FakeNetPrinter fake;
        PrinterService printer(f_->platform.prefs(), nullptr);
        QVERIFY(awaitTask(printer.useNetwork(QStringLiteral("127.0.0.1"), fake.port())));
        QTRY_COMPARE(fake.finished, 1);
        fake.jobs.clear();
        fake.finished = 0;
        c_->setProperty("printer", QVariant::fromValue(&printer));
        f_->settings->set(PrefKeys::askCash, false);
        f_->settings->set(PrefKeys::drawerOnCash, true);
        // The page prints the receipt on this signal, as the receipt preview does.
        const QByteArray receipt = QByteArrayLiteral("RECEIPT\n");
        connect(c_.get(), &KassaController::receiptReady, this,
                [&] { QCoro::connect(printer.printBytes(receipt), this, [](bool) {}); });
        QSignalSpy done(c_.get(), &KassaController::saleCompleted);
        QSignalSpy ready(c_.get(), &KassaController::receiptReady);

        cart().add(f_->productById(1));
        c_->pay(QStringLiteral("NAQD"));
        QVERIFY(done.wait(5000));
        QTRY_COMPARE(fake.finished, 2);
        QCOMPARE(fake.jobs, (QList<QByteArray>{PrinterService::drawerPulse, receipt}));

        cart().add(f_->productById(1));
        c_->pay(QStringLiteral("KARTA"));
        QVERIFY(done.wait(5000));
        QTRY_COMPARE(fake.finished, 3);
        QCOMPARE(fake.jobs.last(), receipt);

        cart().add(f_->productById(3));
        c_->payMixed({QVariantMap{{"method", "NAQD"}, {"amount", "10000.00"}}, QVariantMap{{"method", "KARTA"}, {"amount", "20000.00"}}});
        QVERIFY(done.wait(5000));
        QTRY_COMPARE(fake.finished, 5);
        QCOMPARE(fake.jobs.mid(3), (QList<QByteArray>{PrinterService::drawerPulse, receipt}));

        f_->settings->set(PrefKeys::drawerOnCash, false);
        cart().add(f_->productById(1));
        c_->pay(QStringLiteral("NAQD"));
        QVERIFY(done.wait(5000));
        QTRY_COMPARE(fake.finished, 6);
        QCOMPARE(fake.jobs.last(), receipt);
        QCOMPARE(fake.jobs.count(PrinterService::drawerPulse), 2);
        QCOMPARE(ready.count(), 4);
    }

    void aDoublePressMakesOneSale()
    {
        QSignalSpy done(c_.get(), &KassaController::saleCompleted);
        cart().add(f_->productById(1));
        c_->pay(QStringLiteral("KARTA"));
        c_->pay(QStringLiteral("KARTA"));
        QVERIFY(done.wait(5000));
        QTest::qWait(200);
        QCOMPARE(done.count(), 1);
        QCOMPARE(f_->outbox(QStringLiteral("sale.create")).size(), size_t(1));
    }

    // Debt is put on a customer only after the cashier's yes, by the tile or as part of a
    // mixed payment; a no stores nothing and keeps the cart.
    void aSaleOnDebtAsksFirst_data()
    {
        QTest::addColumn<bool>("mixed");
        QTest::addColumn<double>("onDebt");
        QTest::newRow("debt tile") << false << 12000.0;
        QTest::newRow("mixed with a debt part") << true << 7000.0;
    }

    void aSaleOnDebtAsksFirst()
    {
        QFETCH(bool, mixed);
        QFETCH(double, onDebt);
        f_->seedCustomers(Json::array({CartFixture::customer(11, "Ali Valiyev", "+998 90 1", 150000)}));
        f_->settings->set(PrefKeys::autoPrint, false);
        QSignalSpy ask(c_.get(), &KassaController::debtConfirmRequested);
        QSignalSpy done(c_.get(), &KassaController::saleCompleted);
        cart().add(f_->productById(1), 3); // 12,000
        cart().setCustomer(cart().customers().front());
        const auto payByDebt = [&] {
            if (mixed)
                c_->payMixed({QVariantMap{{"method", "NAQD"}, {"amount", "5000.00"}}, QVariantMap{{"method", "QARZ"}, {"amount", "7000.00"}}});
            else
                c_->pay(QStringLiteral("QARZ"));
        };
        payByDebt();
        QCOMPARE(ask.count(), 1);
        QCOMPARE(ask.at(0).at(0).toString(), QStringLiteral("Ali Valiyev"));
        QCOMPARE(ask.at(0).at(1).toDouble(), onDebt);
        QCOMPARE(ask.at(0).at(2).toDouble(), 150000.0);
        QCOMPARE(ask.at(0).at(3).toDouble(), 150000.0 + onDebt);
        QTest::qWait(50);
        QVERIFY(done.isEmpty());
        QVERIFY(f_->outbox(QStringLiteral("sale.create")).empty());
        QVERIFY(cart().hasLines());

        // Asked again and confirmed: one sale, as asked.
        payByDebt();
        QCOMPARE(ask.count(), 2);
        c_->confirmDebt();
        QVERIFY(done.wait(5000));
        c_->confirmDebt(); // a second yes sells nothing more
        QTest::qWait(50);
        QCOMPARE(done.count(), 1);
        const auto sales = f_->outbox(QStringLiteral("sale.create"));
        QCOMPARE(sales.size(), size_t(1));
        const Json sale = Json::parse(sales.front().payload.toStdString());
        QCOMPARE(QString::fromStdString(sale["payments"].back()["method"].get<std::string>()), QStringLiteral("QARZ"));
        QCOMPARE(Fmt::toDouble(QString::fromStdString(sale["payments"].back()["amount"].get<std::string>())), onDebt);
        QVERIFY(!cart().hasLines());
    }

    void printingTheLastReceipt()
    {
        QSignalSpy ready(c_.get(), &KassaController::receiptReady);
        c_->printLast();
        QCOMPARE(ready.count(), 0);
        f_->settings->set(PrefKeys::autoPrint, false);
        cart().add(f_->productById(1));
        QSignalSpy done(c_.get(), &KassaController::saleCompleted);
        c_->pay(QStringLiteral("CLICK"));
        QVERIFY(done.wait(5000));
        c_->printLast();
        QCOMPARE(ready.count(), 1);
        QCOMPARE(ready.at(0).at(0).toMap().value("number").toString(), done.at(0).at(0).toString());
        QVERIFY(!ready.at(0).at(1).toBool());

        // A restart keeps it: the stored receipts know the device's last sale.
        c_.reset();
        f_->restart();
        c_ = std::make_unique<KassaController>();
        c_->setCart(f_->cart.get());
        QSignalSpy again(c_.get(), &KassaController::receiptReady);
        c_->printLast();
        QTRY_COMPARE(again.count(), 1);
        QCOMPARE(again.at(0).at(0).toMap().value("number").toString(), done.at(0).at(0).toString());
        QCOMPARE(again.at(0).at(0).toMap().value("lines").toList().size(), 1);
    }

    void theGridFollowsTheSearch()
    {
        ProductGridModel search;
        search.setCart(f_->cart.get());
        ProductGridModel all;
        all.setShowAll(true);
        all.setCart(f_->cart.get());
        QCOMPARE(all.rowCount(), 3);
        QCOMPARE(search.rowCount(), 3);
        c_->setQuery(QStringLiteral("ban"));
        QCOMPARE(search.rowCount(), 1);
        QCOMPARE(search.data(search.index(0), ProductGridModel::NameRole).toString(), QStringLiteral("Banan"));
        QCOMPARE(all.rowCount(), 3);
        cart().add(f_->productById(1), 4);
        QCOMPARE(all.data(all.index(2), ProductGridModel::StockLeftRole).toDouble(), 6.0);
        QCOMPARE(ProductGridModel::imageUrl(QStringLiteral("data:image/png;base64,AAAA")), QStringLiteral("data:image;base64,AAAA"));
        QCOMPARE(ProductGridModel::imageUrl(QStringLiteral("AAAA")), QStringLiteral("data:image;base64,AAAA"));
        QCOMPARE(ProductGridModel::imageUrl(QString()), QString());
    }

    // Typing and deleting moves rows in place; every step shows what the search lets through.
    void theSearchGridChangesRowsInPlace()
    {
        awaitTask(f_->db->upsertProducts(Json::array({CartFixture::product(4, "Nonvoy", "47800", 1000),
                                                      CartFixture::product(5, "Anor", "", 9000),
                                                      CartFixture::product(6, "Banan mini", "12", 9000)})));
        awaitTask(cart().load());
        ProductGridModel search;
        search.setCart(f_->cart.get());
        QAbstractItemModelTester tester(&search, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(&search, &QAbstractItemModel::modelReset);
        QSignalSpy counts(&search, &ProductGridModel::countChanged);
        for (const char *typed : {"n", "no", "non", "nonv", "non", "b", "ban", "", "12", "478", "xyz", "a"}) {
            c_->setQuery(QString::fromLatin1(typed));
            QStringList shown;
            for (int row = 0; row < search.rowCount(); ++row)
                shown << search.data(search.index(row), ProductGridModel::NameRole).toString();
            QStringList wanted;
            for (const Product &p : cart().visibleProducts())
                wanted << p.name;
            QCOMPARE(shown, wanted);
        }
        QCOMPARE(resets.count(), 0);
        QVERIFY(counts.count() > 0);
        // A new product list is a new model.
        awaitTask(f_->db->upsertProducts(Json::array({CartFixture::product(7, "Anjir", "", 5000)})));
        awaitTask(cart().load());
        QCOMPARE(resets.count(), 1);
    }
};

QTEST_MAIN(TstKassaController)
#include "tst_kassacontroller.moc"
