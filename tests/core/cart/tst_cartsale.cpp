/*
 * Sells carts through finishSale() and checks each place a sale leaves its mark: the returned
 * receipt, the queued sale.create operation, the stock rows, the stored receipts, the number
 * counter in the preferences and the cart itself. Most tests go through sell(), which waits for
 * the sale to finish. Those about overlap call finishSale() directly, keep the task and act before
 * awaiting it. The last tests turn receipts into printable lines and compare them in a short text
 * notation.
 */
#include "CartFixture.h"

#include "core/l10n/S.h"
#include "core/printer/EscPos.h"

#include <QJsonDocument>

// Completing a sale on the device alone, and the printed form of a receipt.
class TstCartSale : public QObject {
    Q_OBJECT

    std::unique_ptr<CartFixture> f_;

    // Looked up through the fixture on each call instead of being kept, so a test can call
    // restart() and go on using it.
    CartProvider &cart() const { return *f_->cart; }

    // The platform part of a receipt number. The running counter follows after a dash, as in
    // "LIN-1".
    static QString prefix()
    {
#if defined(Q_OS_MACOS)
        return QStringLiteral("MAC");
#else
        return QStringLiteral("LIN");
#endif
    }

    void seedShop()
    {
        // "Choy" has no stock row on purpose, to cover selling goods whose stock is not tracked.
        f_->seed(Json::array({CartFixture::product(1, "Non", "1", 4000), CartFixture::product(4, "Sut 1L", "4", 12300),
                              CartFixture::product(5, "Choy", "5", 9000)}),
                 Json::array({CartFixture::stock(1, 10, 3000), CartFixture::stock(4, 2, 10000)}),
                 Json::array({Json{{"id", 11}, {"name", "Ali"}, {"debt", 0}}}));
    }

    // The amount is text with two decimals, the form in which it is expected again in the queued
    // sale.
    static Json cash(const std::string &amount) { return Json::array({Json{{"method", "NAQD"}, {"amount", amount}}}); }

    // The change comes before the cash given, so sell(cash("12300.00"), 7700, 20000) means 20000
    // handed over and 7700 returned. Leaving both out stands for a sale without cash figures.
    Json sell(Json payments, std::optional<double> change = std::nullopt, std::optional<double> given = std::nullopt)
    {
        return awaitTask(cart().finishSale(std::move(payments), change, given));
    }

    // Reads the database rather than the provider's held stock, so it shows what the sale really
    // wrote. A product without a row reads as 0.
    double stockOf(qint64 product) const { return awaitTask(f_->db->stockMap(CartFixture::store)).value(product).qty; }

    // Follows the order of the outbox, which the tests rely on when they take at(0) for the first
    // sale and at(1) for the second.
    std::vector<Json> salePayloads() const
    {
        std::vector<Json> out;
        for (const OutboxData &op : f_->outbox(QStringLiteral("sale.create")))
            out.push_back(Json::parse(op.payload.toStdString()));
        return out;
    }

    // receiptLines() takes a QVariantMap while a sale returns Json, so the receipt is converted by
    // way of its text.
    static QVariantMap toMap(const Json &j)
    {
        return QJsonDocument::fromJson(QByteArray::fromStdString(j.dump())).toVariant().toMap();
    }

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() { f_ = std::make_unique<CartFixture>(); }
    void cleanup() { f_.reset(); }

    void cashSaleWithChange()
    {
        seedShop();
        cart().add(f_->productById(4));
        // One millisecond of slack, so a receipt stamped right at the start of the sale does not
        // fail the lower bound.
        const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
        const Json receipt = sell(cash("12300.00"), 7700, 20000);

        const QString number = prefix() + QStringLiteral("-1");
        std::vector<std::string> members;
        // Collects the keys in the order the receipt holds them, so their order is checked along
        // with their presence.
        for (const auto &item : receipt.items())
            members.push_back(item.key());
        QCOMPARE(members, (std::vector<std::string>{"number", "local_number", "at", "lines", "payments", "total", "discount",
                                                    "discount_note", "customer", "given", "change", "cashier"}));
        // Both numbers are the device's own here, as no server has numbered the sale.
        QCOMPARE_JSON(receipt["number"], number.toStdString());
        QCOMPARE_JSON(receipt["local_number"], number.toStdString());
        QCOMPARE_JSON(receipt["lines"], Json::parse(R"([{"id":4,"name":"Sut 1L","unit":"DONA","qty":1.0,"price":12300.0,"discount":0.0}])"));
        QCOMPARE_JSON(receipt["total"], 12300.0);
        QCOMPARE_JSON(receipt["given"], 20000.0);
        QCOMPARE_JSON(receipt["change"], 7700.0);
        QCOMPARE_JSON(receipt["customer"], "");
        QCOMPARE_JSON(receipt["cashier"], "kassir");
        const QDateTime at = QDateTime::fromString(QString::fromStdString(receipt["at"]), Qt::ISODateWithMs);
        QVERIFY(at >= before && at <= QDateTime::currentDateTimeUtc());
        QVERIFY(QString::fromStdString(receipt["at"]).endsWith(u'Z'));

        const auto payloads = salePayloads();
        QCOMPARE(payloads.size(), size_t(1));
        // The queued form differs from the receipt: quantities and money are strings, and the
        // customer key is left out altogether where the receipt has an empty name. Number and time
        // are filled in below from the receipt, so the two records must agree on them.
        Json expected = Json::parse(R"({"store_id":7,"local_number":"","sold_at":"",
            "lines":[{"product_id":4,"qty":"1.0","unit_price":"12300.00","discount":"0.00"}],
            "payments":[{"method":"NAQD","amount":"12300.00"}],"discount":"0.00","discount_note":""})");
        expected["local_number"] = number.toStdString();
        expected["sold_at"] = receipt["at"];
        QCOMPARE_JSON(payloads[0], expected);

        QCOMPARE(stockOf(4), 1.0);
        // The provider's own figure must follow the database, 2 - 1 = 1, without a load. The cart
        // is already empty, so nothing more is subtracted.
        QCOMPARE(*cart().stockLeft(4), 1.0);
        const auto stored = awaitTask(f_->db->localReceipts().select());
        QCOMPARE(stored.size(), size_t(1));
        QCOMPARE(stored[0].localNumber, number);
        QCOMPARE_JSON(Json::parse(stored[0].data.toStdString()), receipt);
        QCOMPARE_JSON(*cart().lastReceipt(), receipt);
        QVERIFY(!cart().hasLines());
        // The counter may reach the preferences only after the sale's task has finished, so this
        // keeps the event loop running and checks until the value arrives or the wait times out.
        QTRY_COMPARE(f_->platform.prefs().value(PrefKeys::localSeq).toInt(), 1);
    }

    void cardSaleHasNoCashFigures()
    {
        seedShop();
        cart().add(f_->productById(1), 2.5);
        cart().setLineDiscount(0, 1000);
        cart().setCartDiscount(500, QStringLiteral("doimiy"));
        const Json receipt = sell(Json::array({Json{{"method", "KARTA"}, {"amount", "8500.00"}}}));
        // The keys are present but null, so a sale without cash differs from one where 0 was
        // given.
        QVERIFY(receipt["given"].is_null());
        QVERIFY(receipt["change"].is_null());
        // 2.5 × 4000 = 10000, less 1000 on the line and 500 on the cart, gives 8500.
        QCOMPARE_JSON(receipt["total"], 8500.0);
        QCOMPARE_JSON(receipt["discount"], 500.0);
        QCOMPARE_JSON(receipt["discount_note"], "doimiy");
        const Json payload = salePayloads().at(0);
        QCOMPARE_JSON(payload["lines"][0], Json::parse(R"({"product_id":1,"qty":"2.5","unit_price":"4000.00","discount":"1000.00"})"));
        QCOMPARE_JSON(payload["discount"], "500.00");
        QCOMPARE_JSON(payload["discount_note"], "doimiy");
        QCOMPARE(stockOf(1), 7.5);
    }

    void customerGoesByIdOrByClientReference()
    {
        seedShop();
        cart().add(f_->productById(5));
        cart().setCustomer(cart().customers().front());
        Json receipt = sell(Json::array({Json{{"method", "QARZ"}, {"amount", "9000.00"}}}));
        // The receipt carries the customer's name for printing, while the queued sale carries a
        // reference the server can resolve.
        QCOMPARE_JSON(receipt["customer"], "Ali");
        QCOMPARE_JSON(salePayloads().at(0)["customer"], Json({{"id", 11}}));
        QVERIFY(!cart().hasCustomer()); // the cleared cart keeps no customer

        const Customer fresh = awaitTask(cart().createCustomer(QStringLiteral("Gulnora"), QString()));
        cart().add(f_->productById(5));
        cart().setCustomer(fresh);
        receipt = sell(Json::array({Json{{"method", "QARZ"}, {"amount", "9000.00"}}}));
        QCOMPARE_JSON(receipt["customer"], "Gulnora");
        // This customer was created on the device and has no server id yet, so the client
        // reference has to identify them.
        QCOMPARE_JSON(salePayloads().at(1)["customer"], Json({{"client_ref", fresh.clientRef->toStdString()}}));
    }

    void onlyTrackedProductsChangeStock()
    {
        seedShop();
        cart().add(f_->productById(5), 3); // no stock row in this store
        cart().add(f_->productById(1), 1);
        // 3 × 9000 + 4000 = 31000. The sale must lower product 1 from 10 to 9 and must not create
        // a row for product 5, so the store still has two rows.
        sell(cash("31000.00"));
        const auto stocks = awaitTask(f_->db->stockMap(CartFixture::store));
        QCOMPARE(stocks.size(), 2);
        QVERIFY(!stocks.contains(5));
        QCOMPARE(stocks.value(1).qty, 9.0);
    }

    void completingClosesTheCartWhenOthersAreOpen()
    {
        seedShop();
        cart().add(f_->productById(1));
        cart().newCart();
        cart().add(f_->productById(4));
        cart().setCustomer(cart().customers().front());
        cart().newCart();
        cart().add(f_->productById(5));
        // The middle cart is sold, so there are neighbours on both sides. Its removal leaves "Non"
        // at index 0, now active, and "Choy" at index 1.
        cart().switchCart(1);
        sell(cash("12300.00"));
        QCOMPARE(cart().cartCount(), 2);
        QCOMPARE(cart().active(), 0);
        QCOMPARE(cart().activeCart().lines[0].productId, qint64(1));
        QCOMPARE(cart().carts()[1].lines[0].productId, qint64(5));

        cart().switchCart(1);
        sell(cash("9000.00"));
        QCOMPARE(cart().cartCount(), 1);
        // The last remaining cart is emptied instead of removed, so there is still one cart to
        // work in, with no lines and no customer.
        sell(cash("4000.00"));
        QCOMPARE(cart().cartCount(), 1);
        QVERIFY(!cart().hasLines());
        QVERIFY(cart().activeCart().customerKey.isEmpty());
    }

    // The cashier closes another cart while the sale is on its way to the disk: the sold cart is
    // the one emptied, never a neighbour, and it cannot be sold a second time.
    void cartsClosedDuringTheSaleLeaveTheSoldCartEmptied()
    {
        seedShop();
        cart().add(f_->productById(1));
        cart().newCart();
        cart().add(f_->productById(4));
        // Not awaited yet: the second cart, at index 1, is being sold while the calls below change
        // the list.
        auto sale = cart().finishSale(cash("12300.00"), std::nullopt, std::nullopt);
        cart().switchCart(0);
        // Closing cart 0 moves the sold cart from index 1 to index 0. A sale that remembered only
        // the index would afterwards clear the wrong cart or reach past the end.
        cart().closeCart();
        QCOMPARE(cart().cartCount(), 1);
        awaitTask(std::move(sale));
        QCOMPARE(cart().cartCount(), 1);
        QVERIFY(!cart().hasLines());
        QCOMPARE(salePayloads().size(), size_t(1));
        QCOMPARE(salePayloads()[0]["lines"][0]["product_id"].get<qint64>(), qint64(4));

        // Carts opened meanwhile keep their goods.
        cart().add(f_->productById(1));
        // Now the only cart is being sold and another is opened before the sale ends. By then the
        // sold cart is no longer the last one, so it is removed, and the new cart with "Choy"
        // remains.
        auto second = cart().finishSale(cash("4000.00"), std::nullopt, std::nullopt);
        cart().newCart();
        cart().add(f_->productById(5));
        awaitTask(std::move(second));
        QCOMPARE(cart().cartCount(), 1);
        QCOMPARE(cart().activeCart().lines.size(), qsizetype(1));
        QCOMPARE(cart().activeCart().lines[0].productId, qint64(5));
    }

    void numbersContinueAcrossARestart()
    {
        seedShop();
        QStringList numbers;
        for (int i = 0; i < 2; ++i) {
            cart().add(f_->productById(1));
            numbers << QString::fromStdString(sell(cash("4000.00"))["number"]);
        }
        f_->restart();
        // Brings the products and stock back into the restarted provider before anything is added
        // to the cart.
        awaitTask(cart().load());
        cart().add(f_->productById(1));
        numbers << QString::fromStdString(sell(cash("4000.00"))["number"]);
        QCOMPARE(numbers, (QStringList{prefix() + "-1", prefix() + "-2", prefix() + "-3"}));
    }

    // The preferences are lost but the database stays (they live in different folders): the
    // numbers go on from the stored receipts instead of replacing them.
    void lostPreferencesNeverReuseANumber()
    {
        seedShop();
        for (int i = 0; i < 3; ++i) {
            cart().add(f_->productById(1));
            sell(cash("4000.00"));
        }
        // Removed before the restart, so the new start finds no counter and has only the stored
        // receipts to go by. They end at 3, so the next number is 4.
        f_->platform.prefs().remove(PrefKeys::localSeq);
        f_->restart();
        awaitTask(cart().load());
        // A different product from the first three sales, so a receipt stored over an old one
        // would show 12300 where 4000 is expected.
        cart().add(f_->productById(4));
        QCOMPARE(QString::fromStdString(sell(cash("12300.00"))["number"]), prefix() + "-4");
        // Four receipts mean that none was replaced. The first is then read back to see that its
        // content is intact too.
        QCOMPARE(awaitTask(f_->db->localReceipts().select()).size(), size_t(4));
        const auto first = awaitTask(
            f_->db->localReceipts().selectOne(Query::matching(R"("local_number" = ?)", {prefix() + "-1"})));
        QVERIFY(first && first->data.contains(QStringLiteral("4000")));
    }

    void aSecondPayWhileCompletingIsRefused()
    {
        seedShop();
        cart().add(f_->productById(1));
        auto first = cart().finishSale(cash("4000.00"), std::nullopt, std::nullopt);
        // True as soon as finishSale() returns its task, so there is no moment in which a second
        // press could slip through.
        QVERIFY(cart().completing());
        // The refusal arrives as an exception when the second task is awaited, and the first sale
        // carries on undisturbed.
        QVERIFY_THROWS_EXCEPTION(std::logic_error,
                                 awaitTask(cart().finishSale(cash("4000.00"), std::nullopt, std::nullopt)));
        awaitTask(std::move(first));
        QVERIFY(!cart().completing());
        QCOMPARE(salePayloads().size(), size_t(1));
        // The counter stands at 1, so the refused attempt used up no number.
        QTRY_COMPARE(f_->platform.prefs().value(PrefKeys::localSeq).toInt(), 1);
    }

    void aFailedStoreWritesNothingAndKeepsTheCart()
    {
        seedShop();
        cart().add(f_->productById(1), 2);
        // The receipt table is gone: the sale's single transaction must fail as a whole.
        awaitTask(f_->db->customUpdate("DROP TABLE local_receipts", {}, {QStringLiteral("local_receipts")}));
        QVERIFY_THROWS_EXCEPTION(std::exception, sell(cash("8000.00")));
        // Nothing of the sale may remain: no queued operation and no change to the stock of 10.
        // The cart keeps its line and completing() is false again, so the cashier can try once
        // more.
        QVERIFY(salePayloads().empty());
        QCOMPARE(stockOf(1), 10.0);
        QCOMPARE(cart().activeCart().lines.size(), 1);
        QVERIFY(!cart().lastReceipt());
        QVERIFY(!cart().completing());
        // The number is used up, so it is never printed twice.
        QTRY_COMPARE(f_->platform.prefs().value(PrefKeys::localSeq).toInt(), 1);
    }

    void receiptLines_data()
    {
        QTest::addColumn<QVariantMap>("receipt");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QStringList>("expected");

        // Amounts are given both as numbers and as text, and must print alike. The total is
        // printed as the receipt states it, not summed from the lines: 8000 + 30000 - 750 would
        // give 37250, not 38000.
        const QVariantMap full{
            {"number", "LIN-7"},
            {"at", "2026-12-15T09:05:00Z"},
            {"customer", "Ali"},
            {"cashier", "dilnoza"},
            {"lines", QVariantList{QVariantMap{{"name", "Non"}, {"qty", 2}, {"price", 4000}, {"discount", 0}},
                                   QVariantMap{{"name", "Banan"}, {"qty", 1.25}, {"price", 25000}, {"discount", 1250}}}},
            {"discount", 750},
            {"discount_note", "doimiy"},
            {"total", 38000},
            {"payments", QVariantList{QVariantMap{{"method", "NAQD"}, {"amount", "30000.00"}},
                                      QVariantMap{{"method", "QARZ"}, {"amount", 8000}}}},
            {"given", 50000},
            {"change", 20000}};
        // Receipts hold UTC but print local time, so the expected text is converted in the same
        // way and holds in any time zone.
        const QString at = QDateTime::fromString(QStringLiteral("2026-12-15T09:05:00Z"), Qt::ISODate)
                               .toLocalTime()
                               .toString(QStringLiteral("dd.MM.yyyy HH:mm"));
        QTest::newRow("full") << full << QString()
                              << QStringList{"C B|Baraka savdo", "C|Chilonzor", "C|+998 90 123 45 67", "---",
                                             "Chek / LIN-7", "L|" + at, "L|Mijoz: Ali", "L|Kassir: dilnoza", "---",
                                             "L|Non", "  2 x 4.000 / 8.000", "L|Banan", "  1,25 x 25.000 / 30.000",
                                             "  Chegirma / -1.250", "---", "Chegirma (doimiy) / -750",
                                             "B D|Jami / 38.000 so'm", "Naqd / 30.000", "Qarz / 8.000",
                                             "Mijoz berdi / 50.000", "B|Qaytim / 20.000", "---",
                                             "C|Xaridingiz uchun rahmat!", "cut"};

        // Uses the server's names, name_snapshot and unit_price, with figures as text. The
        // unreadable date prints as a dash, the missing cashier falls back to the signed-in user,
        // and a given amount of 0 produces no cash rows.
        QVariantMap server{{"number", 1042},
                           {"at", "not a date"},
                           {"customer", ""},
                           {"lines", QVariantList{QVariantMap{{"name_snapshot", "Choy"}, {"qty", "3"}, {"unit_price", "9000.00"}}}},
                           {"total", "27000.00"},
                           {"payments", QVariantList{QVariantMap{{"method", "KARTA"}, {"amount", "27000.00"}}}},
                           {"given", 0}};
        // The header from the settings replaces only the first line. The address and phone lines
        // below it stay.
        QTest::newRow("server keys, no customer, no cashier, no cash rows")
            << server << QStringLiteral("Do'kon") << QStringList{"C B|Do'kon", "C|Chilonzor", "C|+998 90 123 45 67", "---",
                                                                  "Chek / 1042", "L|—", "L|Kassir: kassir", "---", "L|Choy",
                                                                  "  3 x 9.000 / 27.000", "---", "B D|Jami / 27.000 so'm",
                                                                  "Karta / 27.000", "---", "C|Xaridingiz uchun rahmat!", "cut"};
    }

    void receiptLines()
    {
        QFETCH(QVariantMap, receipt);
        QFETCH(QString, header);
        f_->settings->set(PrefKeys::receiptHeader, header);
        const RLines lines = cart().receiptLines(receipt, S(QStringLiteral("uz")));
        // Each printed line becomes one string. Paired lines read "left / right", with "B|" or
        // "D|" style flags in front if set. Other lines start with their alignment letter, so "C
        // B|" is centred and bold.
        QStringList shown;
        for (const RLine &l : lines) {
            // Separators and cuts are sorted out first, because they carry neither a text nor a
            // pair to show.
            if (l.separator)
                shown << QStringLiteral("---");
            else if (l.cut)
                shown << QStringLiteral("cut");
            else {
                QString flags = l.bold ? QStringLiteral("B") : QString();
                if (l.doubleSize)
                    flags += flags.isEmpty() ? QStringLiteral("D") : QStringLiteral(" D");
                // left and right are optional, so they may be read only after isPair() has said
                // yes.
                if (l.isPair())
                    shown << (flags.isEmpty() ? QString() : flags + u'|') + *l.left + QStringLiteral(" / ") + *l.right;
                else
                    shown << l.align + (flags.isEmpty() ? QString() : u' ' + flags) + u'|' + l.text.value_or(QString());
            }
        }
        QTEST(shown, "expected");
    }

    // Receipts name the person rather than the account: first and last name when it has them.
    void theReceiptNamesTheCashier()
    {
        Json me = CartFixture::userJson();
        me["first_name"] = "Dilshod";
        me["last_name"] = "Karimov";
        // Stored before the restart, because the provider in use was started with the earlier
        // user.
        f_->platform.prefs().setValue(PrefKeys::me, QString::fromStdString(me.dump()));
        f_->restart();
        seedShop();
        cart().add(f_->productById(4));
        const Json receipt = sell(cash("12300.00"));
        QCOMPARE_JSON(receipt["cashier"], "Dilshod Karimov");
        // This receipt has no cashier key, so the line must take the name of the signed-in user,
        // in the same full form as on the sale's own receipt.
        const RLines lines = cart().receiptLines(QVariantMap{{"number", "LIN-1"}}, S(QStringLiteral("uz")));
        // Searches by text instead of by position. The text is tested first, since some lines have
        // none.
        const auto cashierLine = std::find_if(lines.cbegin(), lines.cend(), [](const RLine &l) {
            return l.text && l.text->startsWith(QStringLiteral("Kassir: "));
        });
        QVERIFY(cashierLine != lines.cend());
        QCOMPARE(*cashierLine->text, QStringLiteral("Kassir: Dilshod Karimov"));
    }

    void receiptLinesWithoutAnyone()
    {
        // A second fixture beside the one from init(), this time with nobody signed in, so there
        // is no store or cashier name to print.
        CartFixture anonymous(QStringLiteral("http://127.0.0.1:9"), false);
        const RLines lines = anonymous.cart->receiptLines(QVariantMap{{"number", "LIN-1"}}, S(QStringLiteral("ru")));
        QCOMPARE(*lines[0].text, QStringLiteral("Zarivo"));
        // The address line is kept even when empty, while the phone line is dropped, so the
        // separator is at index 2. Number and date follow, and the cashier is at index 5 with
        // nothing after the colon.
        QCOMPARE(*lines[1].text, QString());
        QVERIFY(lines[2].separator); // no phone line
        QCOMPARE(*lines[5].text, S(QStringLiteral("ru")).t(QStringLiteral("cashier")) + QStringLiteral(": "));
        // The plain form prints and never fails on an empty receipt.
        QVERIFY(!EscPos::plain(lines, 32).isEmpty());
    }

    void aCompletedReceiptPrintsAsItsOwnLayout()
    {
        seedShop();
        cart().add(f_->productById(4));
        // Uses a real receipt from a sale, so the keys finishSale() writes must be the ones
        // receiptLines() reads. The given cash, the change as "7.700" and the number all have to
        // reach the paper.
        const Json receipt = sell(cash("12300.00"), 7700, 20000);
        const QString text = EscPos::plain(cart().receiptLines(toMap(receipt), S(QStringLiteral("uz"))), 32);
        QVERIFY2(text.contains(QStringLiteral("Mijoz berdi")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("7.700")));
        QVERIFY(text.contains(prefix() + QStringLiteral("-1")));
    }
};

// Only an event loop is needed, as the receipt is printed to text and never to a screen or device.
QTEST_GUILESS_MAIN(TstCartSale)
#include "tst_cartsale.moc"
