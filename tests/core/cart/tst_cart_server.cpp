#include "CartFixture.h"

#include "core/utils/Fmt.h"
#include "support/ReferenceServer.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>

// The till against the reference server over loopback: a sale made offline reaches the server
// once it answers again, and the customer display follows the cart.
class TstCartServer : public QObject {
    Q_OBJECT

    ReferenceServer server_;

    std::unique_ptr<CartFixture> signedIn()
    {
        auto f = std::make_unique<CartFixture>(server_.base, false);
        awaitTask(f->auth->login(QStringLiteral("kassir"), ReferenceServer::password));
        f->auth->setStore(f->auth->stores().first().id);
        awaitTask(f->sync->syncNow());
        awaitTask(f->cart->load());
        return f;
    }

    static const Product &stockedProduct(CartFixture &f)
    {
        for (const Product &p : f.cart->products())
            if (f.cart->stocks().contains(p.id) && p.unit != QLatin1String("KG"))
                return p;
        qFatal("the demo has no stocked product");
    }

    static double debtOnServer(CartFixture &f, qint64 customerId)
    {
        const Json all = awaitTask(f.api->all(QStringLiteral("/customers/")));
        for (const Json &c : all)
            if (c["id"] == customerId)
                return Fmt::toDouble(QString::fromStdString(c["debt"].is_string() ? c["debt"].get<std::string>() : c["debt"].dump()));
        qFatal("customer %lld is not on the server", customerId);
    }

    QString displayPage(CartFixture &f)
    {
        const Json stores = awaitTask(f.api->all(QStringLiteral("/stores/")));
        std::string token;
        for (const Json &s : stores)
            if (s["id"] == *f.auth->storeId())
                token = s["display_token"];
        QNetworkAccessManager net;
        QNetworkReply *reply = net.get(QNetworkRequest(QUrl(server_.base + "/app/display/?token=" + QString::fromStdString(token))));
        QSignalSpy done(reply, &QNetworkReply::finished);
        done.wait(5000);
        reply->deleteLater();
        return QString::fromUtf8(reply->readAll());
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
        const double debtBefore = debtOnServer(*f, customerId);

        server_.stop();
        const Product product = stockedProduct(*f);
        cart.add(product, 2);
        cart.setCustomer(customer);
        const double total = cart.total();
        const Json payments = Json::array({Json{{"method", "NAQD"}, {"amount", "1000.00"}},
                                           Json{{"method", "QARZ"}, {"amount", Fmt::fixed(total - 1000).toStdString()}}});
        const Json receipt = awaitTask(cart.finishSale(payments, std::nullopt, std::nullopt));
        const QString number = QString::fromStdString(receipt["number"]);
        // The sale started a run of its own; wait for it, then one more attempt.
        QTRY_VERIFY_WITH_TIMEOUT(!f->sync->busy(), 20000);
        awaitTask(f->sync->syncNow());
        QVERIFY(!f->sync->online());
        QCOMPARE(f->sync->pendingCount(), qint64(1));

        QVERIFY2(server_.start(), qPrintable(server_.error));
        QTRY_VERIFY_WITH_TIMEOUT(!f->sync->busy(), 20000);
        awaitTask(f->sync->syncNow());
        QVERIFY2(!f->sync->lastError(), qPrintable(f->sync->lastErrorText()));
        QCOMPARE(f->sync->pendingCount(), qint64(0));

        const auto local = awaitTask(f->db->localReceipts().selectOne(Query::matching(R"("local_number" = ?)", {number})));
        QVERIFY(local);
        QVERIFY2(!local->serverNumber.isEmpty(), "the server's number is joined to the device's");

        QCOMPARE(debtOnServer(*f, customerId) - debtBefore, total - 1000);
    }

    void theDisplayGetsOneUpdatePerBurstAndThePaidState()
    {
        auto f = signedIn();
        CartProvider &cart = *f->cart;
        QSignalSpy sent(&cart, &CartProvider::displaySent);

        // Off: never a request.
        cart.add(cart.products()[0]);
        QTest::qWait(600);
        QCOMPARE(sent.count(), 0);
        cart.clear();

        f->settings->set(PrefKeys::displayRemote, true);
        for (int i = 0; i < 5; ++i) {
            cart.add(cart.products()[size_t(i)]);
            QTest::qWait(30);
        }
        QVERIFY(sent.wait(2000));
        QTest::qWait(600);
        QCOMPARE(sent.count(), 1);
        QCOMPARE(sent.takeFirst().at(0).toString(), QStringLiteral("cart"));
        QTRY_VERIFY_WITH_TIMEOUT(displayPage(*f).contains(cart.products()[4].name.toHtmlEscaped()), 5000);

        const double total = cart.total();
        awaitTask(cart.finishSale(Json::array({Json{{"method", "NAQD"}, {"amount", Fmt::fixed(total).toStdString()}}}),
                                  std::ceil(total / 1000) * 1000 + 1000 - total, std::ceil(total / 1000) * 1000 + 1000));
        QCOMPARE(sent.count(), 1);
        QCOMPARE(sent.takeFirst().at(0).toString(), QStringLiteral("paid"));
        // The emptied cart follows 400 ms later.
        QVERIFY(sent.wait(2000));
        QCOMPARE(sent.takeFirst().at(0).toString(), QStringLiteral("idle"));
    }

    void thePaidStateCarriesTheCashFigures()
    {
        auto f = signedIn();
        CartProvider &cart = *f->cart;
        cart.add(stockedProduct(*f));
        const Json paid = cart._displayPayload(QStringLiteral("paid"), 20000.0, 7700.0);
        QCOMPARE_JSON(paid["state"], "paid");
        QCOMPARE_JSON(paid["given"], 20000.0);
        QCOMPARE_JSON(paid["change"], 7700.0);
        QCOMPARE_JSON(paid["store"], f->auth->storeName().toStdString());
        QCOMPARE_JSON(paid["currency"], "so'm");
        QCOMPARE(paid["lines"].size(), size_t(1));
        const Json cartState = cart._displayPayload(QStringLiteral("cart"));
        QVERIFY(!cartState.contains("given"));
        QVERIFY(!cartState.contains("change"));
    }
};

QTEST_GUILESS_MAIN(TstCartServer)
#include "tst_cart_server.moc"
