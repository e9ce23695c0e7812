/*
 * Exercises the B2B controllers from both sides of the trade, with the shop buying and the
 * producer selling, against one reference server shared by all slots. A slot signs in a fixture
 * per user, wires the controller under test to that fixture's objects, and reads the outcome from
 * signals, toasts and variant maps. Orders are brought to a needed status over the API by a
 * helper, so that only the controller in question is tested through its own methods. Orders, debts
 * and offers stay on the server between slots, so the checks use amounts read during the test or
 * records made in it.
 */
#include "CartFixture.h"

#include "core/platform/PreferencesStore.h"
#include "core/utils/Fmt.h"
#include "features/b2b/B2bCart.h"
#include "features/b2b/B2bController.h"
#include "features/b2b/LedgerController.h"
#include "features/b2b/MarketplaceController.h"
#include "features/b2b/OfferEditorController.h"
#include "features/b2b/OrderDetailController.h"
#include "features/b2b/OrdersController.h"
#include "features/b2b/PartnersController.h"
#include "features/b2b/PayProducerController.h"
#include "features/b2b/RestockController.h"
#include "shared/ui/JsonVariant.h"
#include "support/ReferenceServer.h"

#include <QSignalSpy>

// The B2B controllers against the reference server: the demo shop (`owner` and its staff) buys
// from the demo producer (`producer`, and an agent hired by it here).
class TstB2bControllers : public QObject {
    Q_OBJECT

    ReferenceServer server_;

    // Chooses the user's first store when there is one, because orders need a store id; a user
    // without stores is left with none. The caller owns the fixture and must keep it as long as
    // any controller made from it.
    std::unique_ptr<CartFixture> signedIn(const QString &user)
    {
        auto f = std::make_unique<CartFixture>(server_.base, false);
        awaitTask(f->auth->login(user, ReferenceServer::password));
        if (!f->auth->stores().isEmpty())
            f->auth->setStore(f->auth->stores().first().id);
        return f;
    }
    // Works for any controller with these four setters. The controller receives raw pointers to
    // objects owned by the fixture, so it must be destroyed before the fixture, or before the
    // fixture replaces those objects.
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
    static QVariantMap map(const Json &j) { return jsonToVariant(j).toMap(); }
    // The first toast argument is the text and the second its kind. Both helpers give an empty
    // string when nothing was emitted, so a missing toast fails the comparison instead of reading
    // past the list.
    static QString lastToast(const QSignalSpy &spy) { return spy.isEmpty() ? QString() : spy.last().at(0).toString(); }
    static QString lastKind(const QSignalSpy &spy) { return spy.isEmpty() ? QString() : spy.last().at(1).toString(); }

    // The demo producer's active offers as the shop sees them.
    QVariantList offers(CartFixture &f)
    {
        auto m = make<MarketplaceController>(f);
        QSignalSpy loaded(m.get(), &MarketplaceController::loaded);
        // The spy is connected before load() so that the signal cannot be missed. If no answer
        // comes within 20 seconds the list is empty.
        m->load();
        if (!loaded.wait(20000))
            return {};
        QVariantList out;
        // A row wraps the offer in display data; the "record" inside it is the offer itself, with
        // the ids and prices the tests need.
        for (const QVariant &r : m->rows())
            out << r.toMap().value(QStringLiteral("record"));
        return out;
    }
    // A new order of the shop driven to `status` over the API.
    QVariantMap orderAt(const QString &status)
    {
        auto shop = signedIn(QStringLiteral("owner"));
        auto maker = signedIn(QStringLiteral("producer"));
        const QVariantMap offer = offers(*shop).first().toMap();
        Json order = awaitTask(shop->api->post(
            QStringLiteral("/b2b/orders/"),
            Json{{"producer_id", offer.value(QStringLiteral("producer")).toLongLong()},
                 {"store_id", *shop->auth->storeId()},
                 {"note", ""},
                 {"lines", Json::array({Json{{"offer_id", offer.value(QStringLiteral("id")).toLongLong()},
                                             {"qty", Fmt::toDouble(offer.value(QStringLiteral("min_qty")))}}})}}));
        // The steps are in the order the server accepts them, each marked with the side that must
        // take it. For "SHIPPED" the shop submits, the producer confirms and ships, and the loop
        // stops before "receive".
        const QList<std::pair<QString, bool>> steps = {{QStringLiteral("submit"), true},
                                                       {QStringLiteral("confirm"), false},
                                                       {QStringLiteral("ship"), false},
                                                       {QStringLiteral("receive"), true}};
        for (const auto &[action, byShop] : steps) {
            // The status is tested before a step, so "DRAFT" runs none. A status that is not on
            // this path, such as "CANCELLED", would not stop the loop, and the order would run
            // through all four steps.
            if (QString::fromStdString(order["status"].get<std::string>()) == status)
                break;
            CartFixture &who = byShop ? *shop : *maker;
            // The answer replaces the order, so the next round tests the status the server has
            // just set.
            order = awaitTask(who.api->post(QStringLiteral("/b2b/orders/%1/%2/").arg(order["id"].get<qint64>()).arg(action)));
        }
        return map(order);
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!ReferenceServer::available())
            QSKIP("zarivo-server is not built");
        QVERIFY2(server_.start(), qPrintable(server_.error));
        // A producer agent, to try the producer side's roles.
        auto maker = signedIn(QStringLiteral("producer"));
        // The agent is hired once, before the other slots, because the role rows and the offer
        // editor test sign in as "pagent".
        awaitTask(maker->api->post(QStringLiteral("/employees/"),
                                   Json{{"username", "pagent"}, {"password", ReferenceServer::password.toStdString()},
                                        {"first_name", "Agent"}, {"role", "AGENT"}}));
    }

    void tabsAndDeepLinks()
    {
        auto shop = signedIn(QStringLiteral("owner"));
        auto frame = make<B2bController>(*shop);
        QCOMPARE(frame->tabIds(), (QStringList{"marketplace", "orders", "partners", "ledger", "restock"}));
        QCOMPARE(frame->tab(), QStringLiteral("marketplace"));
        // A tab name switches the tab and returns 0, while a number returns the order id to open
        // and leaves the tab alone.
        QCOMPARE(frame->handleSub(QStringLiteral("restock")), 0);
        QCOMPARE(frame->tab(), QStringLiteral("restock"));
        QCOMPARE(frame->handleSub(QStringLiteral("42")), 42);
        QCOMPARE(frame->handleSub(QStringLiteral("42")), 0); // handled once
        QCOMPARE(frame->tab(), QStringLiteral("restock"));

        auto maker = signedIn(QStringLiteral("producer"));
        auto other = make<B2bController>(*maker);
        QCOMPARE(other->tabIds(), (QStringList{"offers", "orders", "partners", "ledger"}));
        // The marketplace is not among the producer's tabs, so the request is ignored and the tab
        // stays on "offers".
        other->handleSub(QStringLiteral("marketplace"));
        QCOMPARE(other->tab(), QStringLiteral("offers"));

        // An order that cannot be fetched only toasts.
        QSignalSpy toasts(other.get(), &B2bBase::toast);
        QSignalSpy opened(other.get(), &B2bController::orderOpened);
        // No order has this id, so the fetch fails: the task gives false, an error toast appears
        // and orderOpened is not emitted.
        QVERIFY(!awaitTask(other->openOrderByIdAsync(999999)));
        QCOMPARE(lastKind(toasts), QStringLiteral("err"));
        QCOMPARE(opened.count(), 0);
    }

    void cartRulesAndRestart()
    {
        auto f = signedIn(QStringLiteral("owner"));
        // The cart lives in the preferences, so a stored one is removed to make the counts below
        // start from zero.
        f->platform.prefs().remove(PrefKeys::b2bCart);
        const QVariantList all = offers(*f);
        QVERIFY(all.size() >= 3);
        const QVariantMap a = all[0].toMap(), b = all[1].toMap();
        const double minA = Fmt::toDouble(a.value(QStringLiteral("min_qty")));
        auto m = make<MarketplaceController>(*f);
        QSignalSpy toasts(m.get(), &B2bBase::toast);

        // A quantity of zero is refused with the "required" message, and no line is made.
        QVERIFY(!m->add(a, QStringLiteral("0")));
        QCOMPARE(lastToast(toasts), S(QStringLiteral("uz")).t(QStringLiteral("required")));
        QCOMPARE(m->cartCount(), 0);
        QVERIFY(m->add(a, QString::number(minA)));
        QVERIFY(m->add(a, QString::number(minA)));
        // Adding the same offer twice joins into one line with the quantities summed: with a
        // minimum of 50, the line holds 100.
        QCOMPARE(m->cartCount(), 1);
        QCOMPARE(Fmt::toDouble(m->cart()->lines()[0].toMap().value(QStringLiteral("qty"))), 2 * minA);
        // Below the minimum it warns and still adds.
        QVERIFY(m->add(b, QStringLiteral("1")));
        QCOMPARE(lastKind(toasts), QStringLiteral("warn"));
        QVERIFY(lastToast(toasts).startsWith(S(QStringLiteral("uz")).t(QStringLiteral("minQtyWarn"))));
        QCOMPARE(m->cartCount(), 2);
        // Another producer's offer is refused while the cart has lines.
        QVariantMap foreign = b;
        // The copy gets another producer and also another offer id, so it cannot be merged into
        // the line of b and is turned down for its producer.
        foreign[QStringLiteral("producer")] = 987654;
        foreign[QStringLiteral("producer_name")] = QStringLiteral("Boshqa zavod");
        foreign[QStringLiteral("id")] = 55555;
        QVERIFY(!m->add(foreign, QStringLiteral("100")));
        // The message names the producer the cart already belongs to, not the one being refused.
        QCOMPARE(lastToast(toasts), S(QStringLiteral("uz")).t(QStringLiteral("oneProducer")) + QStringLiteral(" — ")
                                        + a.value(QStringLiteral("producer_name")).toString());
        QCOMPARE(m->cartCount(), 2);

        // Across a restart of the program the cart is the same.
        const QVariantList before = m->cart()->lines();
        // The controller holds pointers to the fixture's objects, so it is destroyed before the
        // restart. The second controller then has only the stored cart to go by.
        m.reset();
        f->restart();
        auto again = make<MarketplaceController>(*f);
        QCOMPARE(again->cart()->lines(), before);
        QCOMPARE(again->cart()->producerId().value_or(0), a.value(QStringLiteral("producer")).toLongLong());
        // The total is twice the minimum at the price of a, plus one unit of b. With a minimum of
        // 50 and prices of 1000 and 2500, that is 100000 + 2500 = 102500.
        QCOMPARE(again->cartTotalText(), Fmt::money(2 * minA * Fmt::toDouble(a.value(QStringLiteral("wholesale_price")))
                                                    + Fmt::toDouble(b.value(QStringLiteral("wholesale_price")))));
        // Removing the last line leaves no producer; after clearing, another producer is taken.
        again->removeLine(1);
        // The higher index was removed first, so the remaining line still stands at 0. After it
        // the producer must be unset, which is what lets the foreign offer in.
        again->removeLine(0);
        QVERIFY(!again->cart()->producerId());
        QVERIFY(again->add(foreign, QStringLiteral("100")));
        QCOMPARE(again->cart()->producerId().value_or(0), 987654);
        again->clearCart();
        // A new cart object over the same preferences sees only what was stored, so this shows
        // that the clearing was saved and not just done in memory.
        QCOMPARE(B2bCart(f->platform.prefs()).lines().size(), 0);
    }

    void createOrderFromCart()
    {
        auto f = signedIn(QStringLiteral("owner"));
        f->platform.prefs().remove(PrefKeys::b2bCart);
        const QVariantMap a = offers(*f).first().toMap();
        auto m = make<MarketplaceController>(*f);
        QSignalSpy toasts(m.get(), &B2bBase::toast);
        QSignalSpy created(m.get(), &MarketplaceController::orderCreated);

        // A refused order keeps the cart for another attempt.
        QVariantMap gone = a;
        // Only the offer id is false, so the cart takes the line and the refusal comes from the
        // server.
        gone[QStringLiteral("id")] = 999999;
        QVERIFY(m->add(gone, QStringLiteral("50")));
        QVERIFY(!awaitTask(m->createOrderAsync(*f->auth->storeId(), QString())));
        QCOMPARE(lastKind(toasts), QStringLiteral("err"));
        // The line must survive the failed attempt. The cart is emptied by hand afterwards, so
        // that the false offer does not go into the next order.
        QCOMPARE(m->cartCount(), 1);
        m->clearCart();

        QVERIFY(m->add(a, QStringLiteral("50")));
        QVERIFY(awaitTask(m->createOrderAsync(*f->auth->storeId(), QStringLiteral("  Ertaga  "))));
        QCOMPARE(created.count(), 1);
        const QVariantMap order = created.first().at(0).toMap();
        QCOMPARE(order.value(QStringLiteral("status")).toString(), QStringLiteral("DRAFT"));
        // The note was typed with blanks around it and must arrive without them.
        QCOMPARE(order.value(QStringLiteral("note")).toString(), QStringLiteral("Ertaga"));
        // The server works out the total, and it has to agree with the 50 units ordered at the
        // offer's wholesale price.
        QCOMPARE(Fmt::toDouble(order.value(QStringLiteral("total"))),
                 50 * Fmt::toDouble(a.value(QStringLiteral("wholesale_price"))));
        QCOMPARE(lastKind(toasts), QStringLiteral("ok"));
        QVERIFY(lastToast(toasts).contains(order.value(QStringLiteral("number")).toString()));
        // Only a created order empties the cart, in contrast to the refused one above.
        QCOMPARE(m->cartCount(), 0);
    }

    void restockQuantities_data()
    {
        QTest::addColumn<double>("qty");
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("minQty");
        QTest::addColumn<double>("wanted");
        QTest::newRow("to twice the level") << 2.0 << 5.0 << 3.0 << 8.0;
        QTest::newRow("the minimum wins") << 2.0 << 5.0 << 10.0 << 10.0;
        QTest::newRow("negative stock asks more") << -3.0 << 5.0 << 3.0 << 13.0;
    }
    void restockQuantities()
    {
        QFETCH(double, qty);
        QFETCH(double, low);
        QFETCH(double, minQty);
        QFETCH(double, wanted);
        // The rows fit the larger of minQty and twice low less qty. With low 5, a stock of 2 gives
        // 10 - 2 = 8, a minimum of 10 beats that 8, and a stock of -3 gives 10 + 3 = 13.
        QCOMPARE(RestockController::wantedQty(minQty, low, qty), wanted);
    }

    void restockPicksAndOrders()
    {
        auto f = signedIn(QStringLiteral("owner"));
        f->platform.prefs().remove(PrefKeys::b2bCart);
        auto r = make<RestockController>(*f);
        QSignalSpy toasts(r.get(), &B2bBase::toast);
        QSignalSpy loaded(r.get(), &RestockController::loaded);
        r->load();
        QVERIFY(loaded.wait(20000));
        QVERIFY2(r->error().isEmpty(), qPrintable(r->error()));
        // This list is a copy taken after loading. Its size bounds the loop that unselects the
        // picks below.
        const QVariantList picks = r->picks();
        QVERIFY(!picks.isEmpty());
        for (const QVariant &s : r->suggestions()) {
            const QVariantMap rec = s.toMap().value(QStringLiteral("record")).toMap();
            const double qty = Fmt::toDouble(rec.value(QStringLiteral("qty")));
            // Zero stock still counts as "medium"; only a stock below zero is shown as "hard".
            QCOMPARE(s.toMap().value(QStringLiteral("pillTone")).toString(),
                     qty >= 0 ? QStringLiteral("medium") : QStringLiteral("hard"));
        }
        // Typing below the minimum keeps the minimum.
        r->setPickQty(0, QStringLiteral("1"));
        // The typed 1 must have been raised to the minimum. The check therefore needs a first pick
        // whose minimum is above 1.
        QVERIFY(r->picks()[0].toMap().value(QStringLiteral("qty")).toDouble() > 1);

        // Nothing selected: nothing sent.
        for (int i = 0; i < picks.size(); ++i)
            r->setPickSelected(i, false);
        // With every pick unselected the task must end with false and a toast, before any order is
        // made.
        QVERIFY(!awaitTask(r->createOrdersAsync()));
        QCOMPARE(lastToast(toasts), S(QStringLiteral("uz")).t(QStringLiteral("nothingSelected")));
        r->setPickSelected(0, true);
        QSignalSpy made(r.get(), &RestockController::ordersCreated);
        QVERIFY(awaitTask(r->createOrdersAsync()));
        QCOMPARE(made.count(), 1);
        // One signal carries the list of all orders made. With a single pick selected it holds
        // exactly one.
        QCOMPARE(made.first().at(0).toList().size(), 1);
        QVERIFY(lastToast(toasts).startsWith(S(QStringLiteral("uz")).t(QStringLiteral("ordersCreated"))));

        // An offer into the cart at the suggested quantity; the marketplace sees it.
        QVERIFY(loaded.wait(20000));
        // Not every suggestion needs to have an offer, so the first that has one is searched for;
        // -1 means none was found.
        int withOffer = -1;
        for (int i = 0; i < r->suggestions().size() && withOffer < 0; ++i)
            if (!r->suggestions()[i].toMap().value(QStringLiteral("offers")).toList().isEmpty())
                withOffer = i;
        QVERIFY(withOffer >= 0);
        QVERIFY(r->addToCart(withOffer, 0));
        auto m = make<MarketplaceController>(*f);
        // This marketplace controller is built after the offer was added, so it finds the line
        // through the stored cart and not through a signal.
        QCOMPARE(m->cartCount(), 1);
        const QVariantMap rec = r->suggestions()[withOffer].toMap().value(QStringLiteral("record")).toMap();
        const QVariantMap offer = rec.value(QStringLiteral("offers")).toList()[0].toMap();
        // The expected quantity is worked out from the record with the same rule: the offer's
        // minimum against the product's low level and current stock.
        QCOMPARE(Fmt::toDouble(m->cart()->lines()[0].toMap().value(QStringLiteral("qty"))),
                 RestockController::wantedQty(Fmt::toDouble(offer.value(QStringLiteral("min_qty"))),
                                              Fmt::toDouble(rec.value(QStringLiteral("low_stock"))),
                                              Fmt::toDouble(rec.value(QStringLiteral("qty")))));
        // A cart of another producer refuses it.
        B2bCart cart(f->platform.prefs());
        // A cart object of the test's own writes a line of another producer into the same
        // preferences. The controller must take notice of that stored line, though it was not the
        // one to add it.
        cart.clear();
        cart.add(987654, QStringLiteral("Boshqa zavod"), 1, QStringLiteral("X"), 1, 1, QStringLiteral("DONA"));
        QVERIFY(!r->addToCart(withOffer, 0));
        QCOMPARE(lastKind(toasts), QStringLiteral("warn"));
        cart.clear();
    }

    void actionsBySideAndRole_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("actions");
        // Submitting a draft belongs to the shop. The shop agent's row below has the same status
        // but no actions, so the role counts as well as the side.
        QTest::newRow("shop manager, draft") << "manager" << "DRAFT" << QStringList{"submit", "cancel"};
        QTest::newRow("storekeeper, shipped") << "omborchi" << "SHIPPED" << QStringList{"receive", "cancel"};
        QTest::newRow("shop manager, submitted") << "manager" << "SUBMITTED" << QStringList{"cancel"};
        QTest::newRow("shop agent, draft") << "agent" << "DRAFT" << QStringList{};
        QTest::newRow("producer, submitted") << "producer" << "SUBMITTED" << QStringList{"confirm", "cancel"};
        QTest::newRow("producer agent, confirmed") << "pagent" << "CONFIRMED" << QStringList{"ship", "cancel"};
        // A draft has not been submitted yet, so the producer has nothing to confirm and can only
        // cancel.
        QTest::newRow("producer, draft") << "producer" << "DRAFT" << QStringList{"cancel"};
        // Received and cancelled orders are finished, and neither side has an action left.
        QTest::newRow("received") << "owner" << "RECEIVED" << QStringList{};
        QTest::newRow("cancelled") << "producer" << "CANCELLED" << QStringList{};
    }
    void actionsBySideAndRole()
    {
        QFETCH(QString, user);
        QFETCH(QString, status);
        QFETCH(QStringList, actions);
        auto f = signedIn(user);
        auto d = make<OrderDetailController>(*f);
        // The order as the server answers it, only its status changed: the buttons follow the side and role.
        QVariantMap order = orderAt(QStringLiteral("DRAFT"));
        // The status is changed only in the local copy, so the controller must work out the
        // buttons from the order it is opened with. This also covers "CANCELLED", which orderAt()
        // has no step for.
        order[QStringLiteral("status")] = status;
        d->open(order);
        QStringList shown;
        for (const QVariant &a : d->actions())
            shown << a.toMap().value(QStringLiteral("action")).toString();
        // The lists are compared with their order, so the sequence of the buttons is tested too.
        QCOMPARE(shown, actions);
        QCOMPARE(d->cancelled(), status == QLatin1String("CANCELLED"));
    }

    void orderFlowReachesTheTill()
    {
        auto shop = signedIn(QStringLiteral("owner"));
        auto maker = signedIn(QStringLiteral("producer"));
        QVariantMap order = orderAt(QStringLiteral("DRAFT"));
        const QString barcode = order.value(QStringLiteral("lines")).toList()[0].toMap().value(QStringLiteral("barcode")).toString();
        const double qty = Fmt::toDouble(order.value(QStringLiteral("lines")).toList()[0].toMap().value(QStringLiteral("qty")));
        // The pull must end before the cart loads, since the cart can scan only products that have
        // reached the local data.
        awaitTask(shop->sync->fullPull());
        awaitTask(shop->cart->load());
        const auto product = shop->cart->scan(barcode);
        QVERIFY(product);
        // The stock is noted before the order moves, because the last step is compared with this
        // figure.
        const double before = shop->cart->stocks().value(product->id).qty;

        // The same path as in orderAt(), but here every step goes through the order controller of
        // the side that has to take it.
        const QList<std::pair<QString, bool>> steps = {{QStringLiteral("submit"), true},
                                                       {QStringLiteral("confirm"), false},
                                                       {QStringLiteral("ship"), false},
                                                       {QStringLiteral("receive"), true}};
        for (const auto &[action, byShop] : steps) {
            auto d = make<OrderDetailController>(byShop ? *shop : *maker);
            QSignalSpy changed(d.get(), &OrderDetailController::changed);
            QSignalSpy toasts(d.get(), &B2bBase::toast);
            // The spy is made anew in each round, so its count covers this step alone.
            QSignalSpy pulled(shop->sync.get(), &SyncService::runFinished);
            d->open(order);
            QVERIFY2(awaitTask(d->actAsync(action)), qPrintable(lastToast(toasts)));
            QCOMPARE(changed.count(), 1);
            // The order carried by the signal has the new status and is opened in the next round;
            // the old copy would offer the wrong actions.
            order = changed.first().at(0).toMap();
            QCOMPARE(lastKind(toasts), QStringLiteral("ok"));
            if (action == QLatin1String("receive")) {
                // The full pull brings the received goods to the till.
                QVERIFY(pulled.wait(20000));
                // The end of one run may be followed by another, so the service must be idle
                // before the cart is loaded.
                QTRY_VERIFY_WITH_TIMEOUT(!shop->sync->busy(), 20000);
                awaitTask(shop->cart->load());
                // The received quantity is added to the stock at the till: 10 before and 50
                // received must give 60.
                QCOMPARE(shop->cart->stocks().value(product->id).qty, before + qty);
            } else {
                // Until the goods are received the shop's stock does not change, so the earlier
                // steps must not start a pull.
                QCOMPARE(pulled.count(), 0);
            }
        }
        QCOMPARE(order.value(QStringLiteral("status")).toString(), QStringLiteral("RECEIVED"));
        // A refused action keeps the sheet's order and says why.
        auto d = make<OrderDetailController>(*shop);
        QSignalSpy toasts(d.get(), &B2bBase::toast);
        d->open(order);
        QVERIFY(d->actions().isEmpty());
        // The order is already received, so cancelling it is refused even when the action is
        // called directly without a button.
        QVERIFY(!awaitTask(d->actAsync(QStringLiteral("cancel"))));

        QVariantMap draft = orderAt(QStringLiteral("SUBMITTED"));
        draft[QStringLiteral("status")] = QStringLiteral("DRAFT"); // stale: the server has moved on
        d->open(draft);
        // The controller sees a draft and sends the action, but on the server the order is already
        // submitted, so the error comes from there.
        QVERIFY(!awaitTask(d->actAsync(QStringLiteral("submit"))));
        QCOMPARE(lastKind(toasts), QStringLiteral("err"));
        // Cancelling is allowed for a submitted order, so it works from the stale copy too. A
        // successful cancel toasts as "warn", not "ok".
        QVERIFY(awaitTask(d->actAsync(QStringLiteral("cancel"))));
        QCOMPARE(lastKind(toasts), QStringLiteral("warn"));
    }

    void partnersAndPayment()
    {
        // The first argument is the balance and the second the limit. No debt is "easy", a debt
        // within the limit is "medium" and one above it is "hard". A limit of 0 sets no bound, so
        // 500 against 0 stays "medium".
        QCOMPARE(PartnersController::tone(0, 100), QStringLiteral("easy"));
        QCOMPARE(PartnersController::tone(-5, 0), QStringLiteral("easy"));
        QCOMPARE(PartnersController::tone(500, 0), QStringLiteral("medium"));
        QCOMPARE(PartnersController::tone(500, 1000), QStringLiteral("medium"));
        QCOMPARE(PartnersController::tone(1500, 1000), QStringLiteral("hard"));

        // A received order is what puts the shop in debt to the producer, so one is made first and
        // the test does not depend on earlier slots.
        orderAt(QStringLiteral("RECEIVED"));
        auto f = signedIn(QStringLiteral("owner"));
        auto p = make<PartnersController>(*f);
        QSignalSpy loaded(p.get(), &PartnersController::loaded);
        p->load();
        QVERIFY(loaded.wait(20000));
        QCOMPARE(p->rows().size(), 1);
        const QVariantMap row = p->rows()[0].toMap();
        QVERIFY(row.value(QStringLiteral("payable")).toBool());
        QVERIFY(row.value(QStringLiteral("pillText")).toString().startsWith(S(QStringLiteral("uz")).t(QStringLiteral("ourDebt"))));
        const double balance = Fmt::toDouble(row.value(QStringLiteral("record")).toMap().value(QStringLiteral("balance")));

        auto pay = make<PayProducerController>(*f);
        QSignalSpy toasts(pay.get(), &B2bBase::toast);
        pay->open(row.value(QStringLiteral("record")).toMap());
        // Opening the sheet proposes the whole debt as the amount, written by the same helper.
        QCOMPARE(pay->property("amount").toString(), B2bBase::wholeText(balance));
        pay->setProperty("amount", QStringLiteral("0"));
        // An amount of zero is turned down with a warning, and the sheet can still be used for the
        // next attempt.
        QVERIFY(!awaitTask(pay->payAsync()));
        QCOMPARE(lastKind(toasts), QStringLiteral("warn"));
        pay->setProperty("amount", QStringLiteral("1000"));
        QSignalSpy paid(pay.get(), &PayProducerController::paid);
        QVERIFY(awaitTask(pay->payAsync()));
        // The signal carries the debt left after the payment, rounded to two decimals as here:
        // 125000.50 less 1000 gives 124000.50.
        QCOMPARE(paid.first().at(0).toDouble(), std::round((balance - 1000) * 100) / 100);

        // The storekeeper sees the debt but does not pay; the producer sees the shop's debt.
        auto keeper = signedIn(QStringLiteral("omborchi"));
        auto kp = make<PartnersController>(*keeper);
        QSignalSpy kl(kp.get(), &PartnersController::loaded);
        kp->load();
        QVERIFY(kl.wait(20000));
        // The storekeeper belongs to the same shop and gets the same row, so the difference lies
        // in the role alone.
        QVERIFY(!kp->rows()[0].toMap().value(QStringLiteral("payable")).toBool());
        auto maker = signedIn(QStringLiteral("producer"));
        auto mp = make<PartnersController>(*maker);
        QSignalSpy ml(mp.get(), &PartnersController::loaded);
        mp->load();
        QVERIFY(ml.wait(20000));
        const QVariantMap theirs = mp->rows()[0].toMap();
        // From the producer's side the row is named after the shop and its text speaks of their
        // debt. It is not payable, since the debtor is the one who pays.
        QCOMPARE(theirs.value(QStringLiteral("name")).toString(), QStringLiteral("Demo do'kon"));
        QVERIFY(theirs.value(QStringLiteral("pillText")).toString().startsWith(S(QStringLiteral("uz")).t(QStringLiteral("theirDebt"))));
        QVERIFY(!theirs.value(QStringLiteral("payable")).toBool());
    }

    void ledgerRows()
    {
        auto f = signedIn(QStringLiteral("producer"));
        auto l = make<LedgerController>(*f);
        // The entry is written by hand because row() turns a single record into display data, with
        // no ledger loaded.
        const QVariantMap invoice = l->row({{QStringLiteral("type"), QStringLiteral("INVOICE")},
                                            {QStringLiteral("store_company_name"), QStringLiteral("Demo do'kon")},
                                            {QStringLiteral("producer_name"), QStringLiteral("Zavod")},
                                            {QStringLiteral("order"), 17},
                                            {QStringLiteral("note"), QStringLiteral("B-000017")},
                                            {QStringLiteral("amount"), 125000}});
        QCOMPARE(invoice.value(QStringLiteral("orderId")).toLongLong(), 17);
        QVERIFY(invoice.value(QStringLiteral("subtitle")).toString().contains(QStringLiteral(" · #17 · B-000017")));
        // Both company names are in the entry, and a producer must be shown the other party, which
        // is the shop.
        QCOMPARE(invoice.value(QStringLiteral("name")).toString(), QStringLiteral("Demo do'kon"));
        QCOMPARE(invoice.value(QStringLiteral("tone")).toString(), QStringLiteral("medium"));
        const QVariantMap payment = l->row({{QStringLiteral("type"), QStringLiteral("PAYMENT")}, {QStringLiteral("amount"), 5}});
        // A payment without an order gives the id 0, and its subtitle must not show a number sign
        // with nothing to refer to.
        QCOMPARE(payment.value(QStringLiteral("orderId")).toLongLong(), 0);
        QVERIFY(!payment.value(QStringLiteral("subtitle")).toString().contains(QLatin1Char('#')));
        QVERIFY(payment.value(QStringLiteral("payment")).toBool());
        QCOMPARE(payment.value(QStringLiteral("tone")).toString(), QStringLiteral("easy"));
    }

    void offerEditor()
    {
        auto f = signedIn(QStringLiteral("producer"));
        auto e = make<OfferEditorController>(*f);
        QSignalSpy toasts(e.get(), &B2bBase::toast);
        QVERIFY(e->manager());
        // An empty map opens the editor for a new offer; a record, as further below, opens it for
        // editing.
        QVERIFY(awaitTask(e->openAsync({})));
        QVERIFY(e->isNew());
        QVERIFY(!e->products().isEmpty());
        QCOMPARE(e->property("minQty").toString(), QStringLiteral("1"));
        e->setProperty("price", QStringLiteral("12000"));
        // The price is filled in, so the missing product is the only reason for the refusal.
        QVERIFY(!awaitTask(e->saveAsync())); // no product chosen
        QCOMPARE(lastToast(toasts), S(QStringLiteral("uz")).t(QStringLiteral("required")));
        // The producer's products already have offers but one made here.
        const Json product = awaitTask(f->api->post(QStringLiteral("/products/"),
                                                    Json{{"name", "Yangi sharbat"}, {"sell_price", "9000.00"}}));
        // The editor is opened again so that its product list is loaded anew and contains the
        // product just made.
        QVERIFY(awaitTask(e->openAsync({})));
        // The place of the product in the list is not known, so it is found by id; -1 would mean
        // that the list does not have it.
        int index = -1;
        for (int i = 0; i < e->products().size(); ++i)
            if (e->products()[i].toMap().value(QStringLiteral("id")).toLongLong() == product["id"].get<qint64>())
                index = i;
        QVERIFY(index >= 0);
        e->setProperty("productIndex", index);
        e->setProperty("price", QStringLiteral("12000"));
        // The quantity uses a decimal comma and the region has blanks around it. The server must
        // end up with 2.5 and "Samarqand", which is checked on the stored offer.
        e->setProperty("minQty", QStringLiteral("2,5"));
        e->setProperty("region", QStringLiteral("  Samarqand "));
        QSignalSpy saved(e.get(), &OfferEditorController::saved);
        QVERIFY(awaitTask(e->saveAsync()));
        QCOMPARE(lastToast(toasts), S(QStringLiteral("uz")).t(QStringLiteral("offerSaved")) + QStringLiteral(": Yangi sharbat"));

        // Editing keeps the product; an agent may not edit offers.
        Json mine;
        // The saved offer is read back from the server by its product id, so the values tested are
        // the stored ones and not the editor's fields.
        for (const Json &o : awaitTask(f->api->all(QStringLiteral("/b2b/offers/"))))
            if (o["product"] == product["id"])
                mine = o;
        QCOMPARE(mine["min_qty"].get<double>(), 2.5);
        QCOMPARE(mine["region"].get<std::string>(), std::string("Samarqand"));
        QVERIFY(awaitTask(e->openAsync(map(mine))));
        QVERIFY(!e->isNew());
        // The stored price returns to the field as plain whole text, with no decimals added.
        QCOMPARE(e->property("price").toString(), QStringLiteral("12000"));
        e->setProperty("active", false);
        QVERIFY(awaitTask(e->saveAsync()));
        auto agent = signedIn(QStringLiteral("pagent"));
        QVERIFY(!make<OfferEditorController>(*agent)->manager());
        auto keeper = signedIn(QStringLiteral("omborchi"));
        // The storekeeper is on the shop's side and is no manager, so the two properties are
        // tested apart from each other.
        QVERIFY(make<OfferEditorController>(*keeper)->storeSide());
        QVERIFY(!make<OfferEditorController>(*keeper)->manager());
    }

    void ordersRowsAndFilter()
    {
        auto f = signedIn(QStringLiteral("producer"));
        auto o = make<OrdersController>(*f);
        QCOMPARE(o->chips().size(), 7);
        // With no status chosen the query is empty, so nothing narrows the list. Choosing one adds
        // it as the "status" parameter.
        QVERIFY(o->query().isEmpty());
        o->setStatus(QStringLiteral("SHIPPED"));
        QCOMPARE(o->query().value(QStringLiteral("status")).toString(), QStringLiteral("SHIPPED"));
        const QVariantMap order = orderAt(QStringLiteral("SUBMITTED"));
        const QVariantMap row = o->row(order);
        // The signed-in user is the producer, so the row begins with the shop's name, as in the
        // ledger.
        QVERIFY(row.value(QStringLiteral("subtitle")).toString().startsWith(QStringLiteral("Demo do'kon · ")));
        QCOMPARE(row.value(QStringLiteral("tone")).toString(), QStringLiteral("info"));
        QCOMPARE(row.value(QStringLiteral("statusText")).toString(), S(QStringLiteral("uz")).status(QStringLiteral("SUBMITTED")));
        // Only a draft may have no tone of its own. The condition lets a null pass for "DRAFT" and
        // for none of the others.
        for (const char *st : {"DRAFT", "CONFIRMED", "SHIPPED", "RECEIVED", "CANCELLED"})
            QVERIFY(!OrdersController::tone(QString::fromLatin1(st)).isNull() || QByteArray(st) == "DRAFT");
    }
};

QTEST_MAIN(TstB2bControllers)
#include "tst_b2b_controllers.moc"
