/*
 * Runs the fixture's cart and sync against a live server process and compares what both sides
 * hold. The test functions share one server, started in initTestCase, while signedIn gives a test
 * its own fixture with a fresh database, logged in and filled by a sync. The sale tests finish a
 * sale, let the sync push it and then compare totals, debts and outbox states. The display tests
 * watch the displaySent signal and read the display page over a plain socket.
 */
#include "CartFixture.h"

#include "core/utils/Fmt.h"
#include "support/ReferenceServer.h"

#include <QSignalSpy>
#include <QTcpSocket>

// The till against the reference server over loopback: a sale made offline reaches the server
// once it answers again, and the customer display follows the cart.
class TstCartServer : public QObject {
    Q_OBJECT

    ReferenceServer server_;

    // The order matters: the store is chosen from the list the login brought, the sync fills the
    // empty database, and only then does the cart have goods to load.
    std::unique_ptr<CartFixture> signedIn()
    {
        auto f = std::make_unique<CartFixture>(server_.base, false);
        awaitTask(f->auth->login(QStringLiteral("kassir"), ReferenceServer::password));
        f->auth->setStore(f->auth->stores().first().id);
        awaitTask(f->sync->syncNow());
        awaitTask(f->cart->load());
        return f;
    }

    // Skips goods sold by KG, so that callers can sell whole pieces, and those without a stock
    // row.
    static Product stockedProduct(CartFixture &f)
    {
        for (const Product &p : f.cart->products())
            if (f.cart->stocks().contains(p.id) && p.unit != QLatin1String("KG"))
                return p;
        qFatal("the demo has no stocked product");
    }

    static double debtOnServer(CartFixture &f, qint64 customerId)
    {
        const Json all = awaitTask(f.api->all(QStringLiteral("/customers/")));
        // The amount may arrive as a JSON string or as a number; dump() turns a number into text,
        // so both take the same conversion.
        for (const Json &c : all)
            if (c["id"] == customerId)
                return Fmt::toDouble(QString::fromStdString(c["debt"].is_string() ? c["debt"].get<std::string>() : c["debt"].dump()));
        qFatal("customer %lld is not on the server", customerId);
    }

    QUrl displayUrl(CartFixture &f)
    {
        const Json stores = awaitTask(f.api->all(QStringLiteral("/stores/")));
        std::string token;
        // The page address needs the display token of the store the till is signed in to, so a
        // store must have been chosen before.
        for (const Json &s : stores)
            if (s["id"] == *f.auth->storeId())
                token = s["display_token"];
        return QUrl(server_.base + "/app/display/?token=" + QString::fromStdString(token));
    }

    // The page read without running this thread's event loop, so that no timer of the till fires meanwhile.
    static QString displayPage(const QUrl &url)
    {
        QTcpSocket socket;
        socket.connectToHost(url.host(), quint16(url.port()));
        if (!socket.waitForConnected(5000))
            return {};
        // Connection: close makes the server end the connection after its answer, which is how the
        // loop below knows that the page is complete.
        socket.write("GET " + url.path(QUrl::FullyEncoded).toUtf8() + "?" + url.query(QUrl::FullyEncoded).toUtf8()
                     + " HTTP/1.1\r\nHost: " + url.host().toUtf8() + "\r\nConnection: close\r\n\r\n");
        socket.waitForBytesWritten(5000);
        QByteArray answer;
        // Ends when the server disconnects or stays silent for 5 s.
        while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000))
            answer += socket.readAll();
        // Picks up what arrived together with the disconnect. The result still includes the HTTP
        // headers, so callers search it instead of comparing it.
        answer += socket.readAll();
        return QString::fromUtf8(answer);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        if (!ReferenceServer::available())
            QSKIP("zarivo-server is not built");
        QVERIFY2(server_.start(), qPrintable(server_.error));
    }

    void anOfflineDebtSaleReachesTheServerOnceItAnswers()
    {
        auto f = signedIn();
        CartProvider &cart = *f->cart;
        QVERIFY(f->sync->online());
        const Customer &customer = cart.customers().front();
        const qint64 customerId = *customer.id;
        // Asked while the server still runs. Other sales may already have changed this customer's
        // debt, so the test compares a difference and not an absolute amount.
        const double debtBefore = debtOnServer(*f, customerId);

        // Stopped before the cart is filled, so the whole sale happens without a server.
        server_.stop();
        const Product product = stockedProduct(*f);
        cart.add(product, 2);
        cart.setCustomer(customer);
        const double total = cart.total();
        // Splits the total into 1000 in cash and the rest on credit: a total of 24000 gives 1000
        // NAQD and 23000 QARZ. The goods must therefore cost more than 1000.
        const Json payments = Json::array({Json{{"method", "NAQD"}, {"amount", "1000.00"}},
                                           Json{{"method", "QARZ"}, {"amount", Fmt::fixed(total - 1000).toStdString()}}});
        const Json receipt = awaitTask(cart.finishSale(payments, std::nullopt, std::nullopt));
        const QString number = QString::fromStdString(receipt["number"]);
        // The sale started a run of its own; wait for it, then one more attempt.
        QTRY_VERIFY_WITH_TIMEOUT(!f->sync->busy(), 20000);
        awaitTask(f->sync->syncNow());
        // The failed attempts must leave the till offline with the sale still queued, neither
        // dropped nor entered twice.
        QVERIFY(!f->sync->online());
        QCOMPARE(f->sync->pendingCount(), qint64(1));

        // The fixture's ApiClient keeps the base it was built with, so the restarted server has to
        // answer at the same address.
        QVERIFY2(server_.start(), qPrintable(server_.error));
        QTRY_VERIFY_WITH_TIMEOUT(!f->sync->busy(), 20000);
        awaitTask(f->sync->syncNow());
        QVERIFY2(!f->sync->lastError(), qPrintable(f->sync->lastErrorText()));
        QCOMPARE(f->sync->pendingCount(), qint64(0));

        // Looked up by the number finishSale returned, so the receipt must have kept it after the
        // server assigned its own.
        const auto local = awaitTask(f->db->localReceipts().selectOne(Query::matching(R"("local_number" = ?)", {number})));
        QVERIFY(local);
        QVERIFY2(!local->serverNumber.isEmpty(), "the server's number is joined to the device's");

        // The debt grows by the credit part alone. A sale applied twice after the failed attempts
        // would show up here as double the amount.
        QCOMPARE(debtOnServer(*f, customerId) - debtBefore, total - 1000);
    }

    // Discounts left larger than what they apply to after the cashier changed the cart: the server
    // records the sale with the total the till printed, to the tiyin.
    void theServerRecordsTheTotalTheTillPrinted_data()
    {
        QTest::addColumn<int>("scenario");
        QTest::newRow("3 x price with a 3 x price line discount, then 2") << 0;
        QTest::newRow("cart discount of three lines, then one removed") << 1;
        QTest::newRow("both discounts at once") << 2;
        QTest::newRow("weighed goods, a line and a cart discount, mixed payment") << 3;
    }

    void theServerRecordsTheTotalTheTillPrinted()
    {
        QFETCH(int, scenario);
        auto f = signedIn();
        CartProvider &cart = *f->cart;
        std::vector<Product> pieces, weighed;
        for (const Product &p : cart.products())
            (p.unit == QLatin1String("KG") ? weighed : pieces).push_back(p);
        // The scenarios index up to pieces[2] and weighed[1].
        QVERIFY(pieces.size() >= 3 && weighed.size() >= 2);
        const Product &a = pieces[0], &b = pieces[1], &c = pieces[2];

        switch (scenario) {
        case 0:
            cart.add(a, 3);
            // With a price of 5000 the discount is 15000, but after the quantity drops to 2 the
            // line is worth only 10000. The second product gives the sale another line that the
            // surplus discount must not eat into.
            cart.setLineDiscount(0, 3 * a.sellPrice);
            cart.setQty(0, 2);
            cart.add(b, 1);
            break;
        case 1:
            cart.add(a);
            cart.add(b);
            cart.add(c);
            // The discount equals all three lines, so removing the third leaves it larger than the
            // two that remain.
            cart.setCartDiscount(cart.activeCart().linesTotal(), QStringLiteral("tanish"));
            cart.remove(2);
            break;
        case 2:
            cart.add(a, 3);
            cart.setLineDiscount(0, 3 * a.sellPrice);
            cart.setQty(0, 1);
            cart.add(b, 2);
            cart.setCartDiscount(cart.activeCart().linesTotal(), QString());
            cart.setQty(1, 1);
            break;
        default:
            // Fractions of a kilogram and discounts with a fractional part bring rounding into
            // play, where the till and the server could differ by a tiyin.
            cart.add(weighed[0], 0.333);
            cart.add(weighed[1], 0.777);
            cart.add(a, 2);
            cart.setLineDiscount(2, 150.5);
            cart.setCartDiscount(99.99, QString());
            break;
        }
        const double total = cart.total();
        const QString printed = Fmt::fixed(total);
        Json payments = Json::array({Json{{"method", "NAQD"}, {"amount", printed.toStdString()}}});
        // Split only above 1000, so that the card part stays positive.
        if (scenario == 3 && total > 1000)
            payments = Json::array({Json{{"method", "NAQD"}, {"amount", "1000.00"}},
                                    Json{{"method", "KARTA"}, {"amount", Fmt::fixed(total - 1000).toStdString()}}});
        const Json receipt = awaitTask(cart.finishSale(payments, std::nullopt, std::nullopt));
        // Finishing the sale starts a sync by itself; waiting for it first lets the explicit run
        // below pick up whatever is left.
        QTRY_VERIFY_WITH_TIMEOUT(!f->sync->busy(), 20000);
        awaitTask(f->sync->syncNow());
        QCOMPARE(f->sync->pendingCount(), qint64(0));
        QCOMPARE(f->sync->failedCount(), qint64(0));

        // A pushed operation stays in the outbox with status "sent" and keeps the server's answer
        // in its result.
        const std::vector<OutboxData> sent = f->outbox(QStringLiteral("sale.create"));
        QCOMPARE(sent.size(), size_t(1));
        QCOMPARE(sent[0].status, QStringLiteral("sent"));
        const Json result = Json::parse(sent[0].result.toStdString());
        // Compared as formatted text, so that binary noise in the doubles cannot matter while a
        // difference in the printed digits does.
        QCOMPARE(Fmt::fixed(result["total"].get<double>()), printed);
        QCOMPARE(Fmt::fixed(receipt["total"].get<double>()), printed);
        // In the three scenarios with oversized discounts the server's answer must carry a
        // "corrected" entry; the weighed one is not checked for it.
        if (scenario != 3)
            QVERIFY2(result.contains("corrected"), result.dump().c_str());
    }

    void theDisplayGetsOneUpdatePerBurstAndThePaidState()
    {
        auto f = signedIn();
        CartProvider &cart = *f->cart;
        QSignalSpy sent(&cart, &CartProvider::displaySent);

        // Off: never a request.
        cart.add(cart.products()[0]);
        // Longer than the 400 ms after which an update would follow, so a request sent by mistake
        // would be seen.
        QTest::qWait(600);
        QCOMPARE(sent.count(), 0);
        cart.clear();

        f->settings->set(PrefKeys::displayRemote, true);
        // Five additions 30 ms apart take about 150 ms and must be merged into one update.
        for (int i = 0; i < 5; ++i) {
            cart.add(cart.products()[size_t(i)]);
            QTest::qWait(30);
        }
        QVERIFY(sent.wait(2000));
        // Leaves time for a second update, which the count below would reveal.
        QTest::qWait(600);
        QCOMPARE(sent.count(), 1);
        QCOMPARE(sent.takeFirst().at(0).toString(), QStringLiteral("cart"));
        // The fifth product was added last, so finding it shows that the single update carried the
        // state at the end of the burst.
        QTRY_VERIFY_WITH_TIMEOUT(displayPage(displayUrl(*f)).contains(cart.products()[4].name.toHtmlEscaped()), 5000);

        const double total = cart.total();
        // The change comes before the cash given. A total of 12300 is rounded up to 13000 and
        // raised by 1000: 14000 given, 1700 change.
        awaitTask(cart.finishSale(Json::array({Json{{"method", "NAQD"}, {"amount", Fmt::fixed(total).toStdString()}}}),
                                  std::ceil(total / 1000) * 1000 + 1000 - total, std::ceil(total / 1000) * 1000 + 1000));
        // No wait here: the paid state must already have been sent when finishSale completes.
        QCOMPARE(sent.count(), 1);
        QCOMPARE(sent.takeFirst().at(0).toString(), QStringLiteral("paid"));
        // The emptied cart follows 400 ms later.
        QVERIFY(sent.wait(2000));
        QCOMPARE(sent.takeFirst().at(0).toString(), QStringLiteral("idle"));
    }

    // The cashier turns to the next customer's cart while the sale completes: the display thanks the
    // customer who paid, with that customer's goods.
    void thePaidDisplayShowsTheSoldCart()
    {
        auto f = signedIn();
        CartProvider &cart = *f->cart;
        f->settings->set(PrefKeys::displayRemote, true);
        const Product sold = cart.products()[0];
        const Product waiting = cart.products()[1];
        cart.add(sold);
        cart.newCart();
        cart.add(waiting);
        // Back to the first cart, so that the sale starts with the sold product while the other
        // cart waits.
        cart.switchCart(0);
        // Fetched before the sale, because awaiting the store list runs the event loop, which must
        // not happen between the paid state and the reading of the page.
        const QUrl page = displayUrl(*f);
        QSignalSpy sent(&cart, &CartProvider::displaySent);
        // Held and not awaited at once, so that the switch to cart 1 comes before the sale is
        // awaited.
        auto sale = cart.finishSale(Json::array({Json{{"method", "KARTA"}, {"amount", Fmt::fixed(sold.sellPrice).toStdString()}}}),
                                    std::nullopt, std::nullopt);
        cart.switchCart(1);
        awaitTask(std::move(sale));
        QCOMPARE(sent.count(), 1);
        QCOMPARE(sent.takeFirst().at(0).toString(), QStringLiteral("paid"));
        // Before the next cart's state follows, 400 ms later: read while that timer cannot fire.
        QVERIFY(!sold.name.contains(waiting.name) && !waiting.name.contains(sold.name));
        const QString shown = displayPage(page);
        QVERIFY2(shown.contains(sold.name.toHtmlEscaped()), qPrintable(shown.left(300)));
    }

    void thePaidStateCarriesTheCashFigures()
    {
        auto f = signedIn();
        CartProvider &cart = *f->cart;
        cart.add(stockedProduct(*f));
        // Builds the payload directly, without a request. The cash given comes first here and the
        // change second, the reverse of finishSale.
        const Json paid = cart._displayPayload(QStringLiteral("paid"), 20000.0, 7700.0);
        QCOMPARE_JSON(paid["state"], "paid");
        QCOMPARE_JSON(paid["given"], 20000.0);
        QCOMPARE_JSON(paid["change"], 7700.0);
        QCOMPARE_JSON(paid["store"], f->auth->storeName().toStdString());
        QCOMPARE_JSON(paid["currency"], "so'm");
        QCOMPARE(paid["lines"].size(), size_t(1));
        const Json cartState = cart._displayPayload(QStringLiteral("cart"));
        // Without cash figures the keys are left out altogether, not sent as null.
        QVERIFY(!cartState.contains("given"));
        QVERIFY(!cartState.contains("change"));
    }
};

// Runs with a QCoreApplication: the tests need an event loop but no GUI.
QTEST_GUILESS_MAIN(TstCartServer)
#include "tst_cart_server.moc"
