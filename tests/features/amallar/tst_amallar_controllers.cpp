/*
 * Drives two controllers through a till fixture and checks what they leave behind: the JSON
 * operations in the outbox, the toast signals and the values a page would show. A test builds a
 * fixture, seeds it if customers are needed, wires a controller to the fixture's services, then
 * awaits the asynchronous calls before reading results. Debt payments also need startAsync() first
 * and then a picked customer, because the picker's rows supply the local ids. The last case lets
 * the queued operations travel to a live server and reads the outcome back from it.
 */
#include "CartFixture.h"

#include "core/l10n/S.h"
#include "core/utils/Fmt.h"
#include "features/amallar/AmallarController.h"
#include "features/amallar/DebtPaymentController.h"
#include "support/ReferenceServer.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QSignalSpy>

namespace {

Json payloadOf(const OutboxData &op)
{
    return Json::parse(op.payload.toStdString());
}

// Row order is kept, so comparing the result with an expected list checks the sorting as well as
// the contents.
QStringList names(const QVariantList &rows)
{
    QStringList out;
    for (const QVariant &r : rows)
        out << r.toMap().value(QStringLiteral("name")).toString();
    return out;
}

} // namespace

// The operations page's controllers: the outbox pill, the quick expense and the debt payment,
// over the till's real database; the last case against the reference server with it stopped.
class TstAmallarControllers : public QObject {
    Q_OBJECT

    const S s_{QStringLiteral("uz")};

    // The controllers receive raw pointers while the fixture keeps ownership. Tests therefore
    // declare the fixture before the controller: locals are destroyed in reverse order, so the
    // controller goes first.
    static void wire(CartFixture &f, AmallarController &c)
    {
        c.setSync(f.sync.get());
        c.setAuth(f.auth.get());
        c.setSettings(f.settings.get());
    }
    static void wire(CartFixture &f, DebtPaymentController &c)
    {
        c.setCart(f.cart.get());
        c.setSync(f.sync.get());
        c.setAuth(f.auth.get());
        c.setSettings(f.settings.get());
    }

    // Aziz owes and has a balance, Bobur (made on this device) owes and has none, Dilnoza owes
    // nothing.
    static void seedCustomers(CartFixture &f)
    {
        // The last two numbers are the debt and the balance: Aziz owes 150000 and holds 40000.
        f.seedCustomers(Json::array({CartFixture::customer(11, "Aziz Karimov", "+998 90 111 22 33", 150000, 40000),
                                     CartFixture::customer(13, "Dilnoza", "+998 90 555 00 00", 0, 10000)}));
        // Created through the cart rather than seeded with a server id, so a payment for Bobur has
        // to identify him by client reference.
        awaitTask(f.cart->createCustomer(QStringLiteral("Bobur"), QStringLiteral("+998 91 222 44 55")));
        // createCustomer() is given only a name and a phone, so the debt is written straight to
        // the table. The load() that follows makes the cart pick up the changed row.
        awaitTask(f.db->customUpdate("UPDATE customers SET debt = 5000 WHERE name = 'Bobur'", {}, {QStringLiteral("customers")}));
        awaitTask(f.cart->load());
    }

private Q_SLOTS:
    // Redirects Qt's standard locations to test directories, so a run does not touch the user's
    // own application data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void pillFollowsTheOutbox()
    {
        CartFixture f;
        AmallarController c;
        wire(f, c);
        QCOMPARE(c.pillText(), s_.t(QStringLiteral("syncDone")));
        QCOMPARE(c.pillKind(), QStringLiteral("good"));
        for (int i = 0; i < 3; ++i)
            QVERIFY(awaitTask(c.quickExpenseAsync(QStringLiteral("Suv"), QStringLiteral("1000"))));
        // The count is polled because it may settle only after the awaited calls return. The pill
        // is read afterwards, when three operations are known to be waiting.
        QTRY_COMPARE(f.sync->pendingCount(), qint64(3));
        QCOMPARE(c.pillText(), s_.t(QStringLiteral("outboxCount")) + QStringLiteral(": 3"));
        QCOMPARE(c.pillKind(), QStringLiteral("warn"));
    }

    void quickExpense_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("amount");
        // The test branches on isNull(), so rows that expect a refusal must use QString() here; an
        // empty literal "" is not null and would take the success path.
        QTest::addColumn<QString>("sentTitle"); // null: nothing queued
        QTest::addColumn<QString>("sentAmount");
        // Covers two normalisations at once: the title loses its outer spaces, and a comma is
        // accepted as the decimal mark, with 12,5 stored as 12.50.
        QTest::newRow("decimal comma") << " Elektr " << "12,5" << "Elektr" << "12.50";
        QTest::newRow("grouped is unreadable") << "Suv" << "abc" << QString() << QString();
        QTest::newRow("blank title") << "   " << "1000" << QString() << QString();
        QTest::newRow("zero") << "Suv" << "0" << QString() << QString();
        QTest::newRow("negative") << "Suv" << "-5" << QString() << QString();
    }

    void quickExpense()
    {
        QFETCH(QString, title);
        QFETCH(QString, amount);
        QFETCH(QString, sentTitle);
        QFETCH(QString, sentAmount);
        CartFixture f;
        AmallarController c;
        wire(f, c);
        QSignalSpy toasts(&c, &AmallarController::toast);
        // The returned value is ignored because the rows mix accepted and refused input; the
        // outbox and the single toast decide the outcome.
        awaitTask(c.quickExpenseAsync(title, amount));
        const auto ops = f.outbox(QStringLiteral("expense.create"));
        QCOMPARE(toasts.size(), 1);
        if (sentTitle.isNull()) {
            QCOMPARE(ops.size(), size_t(0));
            QCOMPARE(toasts.first().at(0).toString(), s_.t(QStringLiteral("required")));
            QCOMPARE(toasts.first().at(1).toString(), QStringLiteral("warn"));
            return;
        }
        QCOMPARE(ops.size(), size_t(1));
        const Json p = payloadOf(ops.front());
        QCOMPARE(QString::fromStdString(p["title"].get<std::string>()), sentTitle);
        QCOMPARE(QString::fromStdString(p["amount"].get<std::string>()), sentAmount);
        QCOMPARE(p["store_id"].get<qint64>(), CartFixture::store);
        // The time must be in UTC, with exactly three millisecond digits and a closing Z.
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$"))
                    .match(QString::fromStdString(p["spent_at"].get<std::string>())).hasMatch());
        // Only the start of the toast is compared, since other text can follow the saved message,
        // such as the offline suffix checked in the last case.
        QCOMPARE(toasts.first().at(0).toString().left(s_.t(QStringLiteral("expenseSaved")).size()), s_.t(QStringLiteral("expenseSaved")));
    }

    void pickerListsDebtorsBySearch_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("shown");
        // Dilnoza is missing because her debt is 0, even though the search is blank.
        QTest::newRow("all debtors") << "" << QStringList{QStringLiteral("Aziz Karimov"), QStringLiteral("Bobur")};
        // Dilnoza's number contains 90 too, so this row also shows that a search does not bring
        // back customers without a debt.
        QTest::newRow("phone as typed") << "90" << QStringList{QStringLiteral("Aziz Karimov")};
        QTest::newRow("name in any case") << "BOB" << QStringList{QStringLiteral("Bobur")};
        QTest::newRow("phone with spaces") << "222 44" << QStringList{QStringLiteral("Bobur")};
        QTest::newRow("nobody") << "xyz" << QStringList{};
    }

    void pickerListsDebtorsBySearch()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, shown);
        CartFixture f;
        seedCustomers(f);
        DebtPaymentController c;
        wire(f, c);
        awaitTask(c.startAsync());
        c.setSearch(search);
        QCOMPARE(names(c.matches()), shown);
    }

    void amountAndSource()
    {
        CartFixture f;
        seedCustomers(f);
        DebtPaymentController c;
        wire(f, c);
        QSignalSpy ready(&c, &DebtPaymentController::ready);
        awaitTask(c.startAsync());
        QCOMPARE(ready.size(), 1);
        QVERIFY(!c.hasCustomer());
        QCOMPARE(c.customerText(), s_.t(QStringLiteral("chooseCustomer")));
        QVERIFY(!c.balanceEnabled());

        // Rows come as Aziz, then Bobur. pick() takes the local id, which is separate from the
        // server id 11 given when seeding.
        const qint64 aziz = c.matches().at(0).toMap().value(QStringLiteral("localId")).toLongLong();
        const qint64 bobur = c.matches().at(1).toMap().value(QStringLiteral("localId")).toLongLong();
        c.pick(aziz);
        QCOMPARE(c.customerText(), QStringLiteral("Aziz Karimov — ") + s_.t(QStringLiteral("debtLabel")) + QStringLiteral(": 150.000"));
        // Picking a customer fills in the whole debt, as plain digits without the grouping used in
        // the label.
        QCOMPARE(c.amount(), QStringLiteral("150000"));
        QVERIFY(c.balanceEnabled());
        c.chooseSource(QStringLiteral("balance"));
        QCOMPARE(c.source(), QStringLiteral("balance"));
        // Paying from the balance lowers the amount to what the balance holds: the debt is 150000
        // but only 40000 is available.
        QCOMPARE(c.amount(), QStringLiteral("40000"));
        c.chooseSource(QStringLiteral("cash"));
        QCOMPARE(c.source(), QStringLiteral("cash"));
        // Going back to cash keeps the lowered amount; the full debt is not filled in again.
        QCOMPARE(c.amount(), QStringLiteral("40000"));

        // Back to balance, then a customer without one: cash again, and balance cannot be chosen.
        c.chooseSource(QStringLiteral("balance"));
        c.pick(bobur);
        QCOMPARE(c.source(), QStringLiteral("cash"));
        QCOMPARE(c.amount(), QStringLiteral("5000"));
        QVERIFY(!c.balanceEnabled());
        c.chooseSource(QStringLiteral("balance"));
        QCOMPARE(c.source(), QStringLiteral("cash"));
    }

    void paymentPayloads()
    {
        CartFixture f;
        seedCustomers(f);
        DebtPaymentController c;
        wire(f, c);
        QSignalSpy toasts(&c, &DebtPaymentController::toast);
        awaitTask(c.startAsync());

        // Nobody chosen.
        QVERIFY(!awaitTask(c.payAsync()));
        QCOMPARE(toasts.last().at(0).toString(), s_.t(QStringLiteral("required")));

        c.pick(c.matches().at(1).toMap().value(QStringLiteral("localId")).toLongLong());
        // Replaces the 5000 that pick() filled in, so the refusal below comes from the zero amount
        // and not from a missing customer.
        c.setAmount(QStringLiteral("0"));
        QVERIFY(!awaitTask(c.payAsync()));
        QCOMPARE(f.outbox(QStringLiteral("customer.debt_payment")).size(), size_t(0));

        // A customer made on this device is named by its reference alone.
        c.setAmount(QStringLiteral("2500,5"));
        QVERIFY(awaitTask(c.payAsync()));
        QCOMPARE(toasts.last().at(0).toString(), s_.t(QStringLiteral("debtPaid")) + QStringLiteral(": Bobur — ") + Fmt::money(2500.5));
        auto ops = f.outbox(QStringLiteral("customer.debt_payment"));
        QCOMPARE(ops.size(), size_t(1));
        Json p = payloadOf(ops.front());
        // Exactly one key, so no server id, not even a null one, travels beside the reference.
        QCOMPARE(p["customer"].size(), size_t(1));
        QVERIFY(p["customer"].contains("client_ref"));
        QVERIFY(!p["customer"]["client_ref"].get<std::string>().empty());
        QCOMPARE(QString::fromStdString(p["amount"].get<std::string>()), QStringLiteral("2500.50"));
        QCOMPARE(QString::fromStdString(p["source"].get<std::string>()), QStringLiteral("cash"));
        QCOMPARE(p["store_id"].get<qint64>(), CartFixture::store);
        QVERIFY(p.contains("paid_at"));

        // A server customer by its id, from the balance.
        c.pick(c.matches().at(0).toMap().value(QStringLiteral("localId")).toLongLong());
        // Choosing the balance also sets the amount to 40000, which is why no setAmount() call is
        // needed before paying.
        c.chooseSource(QStringLiteral("balance"));
        QVERIFY(awaitTask(c.payAsync()));
        ops = f.outbox(QStringLiteral("customer.debt_payment"));
        QCOMPARE(ops.size(), size_t(2));
        // The earlier cash payment is still in the outbox, so the new operation is the last one.
        p = payloadOf(ops.back());
        QCOMPARE_JSON(p["customer"], (Json{{"id", 11}}));
        QCOMPARE(QString::fromStdString(p["amount"].get<std::string>()), QStringLiteral("40000.00"));
        QCOMPARE(QString::fromStdString(p["source"].get<std::string>()), QStringLiteral("balance"));
    }

    // With the server stopped, an expense and a debt payment wait; once it is back they arrive,
    // each once.
    void offlineOperationsArriveOnce()
    {
        if (!ReferenceServer::available())
            QSKIP("zarivo-server is not built");
        ReferenceServer server;
        QVERIFY2(server.start(), qPrintable(server.error));
        CartFixture f(server.base, false);
        awaitTask(f.auth->login(QStringLiteral("kassir"), ReferenceServer::password));
        // The order matters: login supplies the stores, the store is chosen before syncing, and
        // the cart is loaded only after the full pull has brought the customers in.
        f.auth->setStore(f.auth->stores().first().id);
        awaitTask(f.sync->start());
        awaitTask(f.sync->fullPull());
        awaitTask(f.cart->load());
        AmallarController amallar;
        wire(f, amallar);
        DebtPaymentController debt;
        wire(f, debt);
        // Bypasses the cache so that the answer comes from the server and not from a copy stored
        // earlier.
        const auto customerJson = [&](qint64 id) {
            return awaitTask(f.api->get(QStringLiteral("/customers/%1/").arg(id), {}, ApiClient::Caching::Bypass));
        };

        f.connectivity.set(false);
        server.stop();
        QSignalSpy toasts(&amallar, &AmallarController::toast);
        QVERIFY(awaitTask(amallar.quickExpenseAsync(QStringLiteral("Oflayn xarajat"), QStringLiteral("7000"))));
        QVERIFY2(toasts.last().at(0).toString().endsWith(s_.t(QStringLiteral("offlineSuffix"))), qPrintable(toasts.last().at(0).toString()));
        awaitTask(debt.startAsync());
        QVERIFY(!debt.matches().isEmpty());
        const QVariantMap debtor = debt.matches().at(0).toMap();
        debt.pick(debtor.value(QStringLiteral("localId")).toLongLong());
        debt.setAmount(QStringLiteral("1000"));
        QVERIFY(awaitTask(debt.payAsync()));
        QTRY_COMPARE(f.sync->pendingCount(), qint64(2));
        // Translates the device's local id into the server's. A customer without a server id gives
        // 0, which the check below rejects because the final lookup needs a real id.
        const qint64 serverId = [&] {
            for (const Customer &c : f.cart->customers())
                if (c.localId == debtor.value(QStringLiteral("localId")).toLongLong())
                    return c.id.value_or(0);
            return qint64(0);
        }();
        QVERIFY(serverId > 0);
        // The final check expects this figure minus 1000, so the cart's list must still hold the
        // debt without the queued payment when it is read here.
        double debtBefore = 0;
        for (const Customer &c : f.cart->customers())
            if (c.id == serverId)
                debtBefore = c.debt;

        QVERIFY2(server.start(), qPrintable(server.error));
        f.connectivity.set(true);
        // Queries the outbox afresh on each call. front() needs a row to exist, which holds
        // because both operations were queued above and sent ones stay listed with their status.
        const auto status = [&](const char *type) { return f.outbox(QString::fromLatin1(type)).front().status; };
        // The network coming back starts a run; should it meet a run still failing, the next one
        // takes them, as the timer's would.
        QElapsedTimer waited;
        waited.start();
        // Gives up after 30 seconds; the comparisons below then fail and show the status that was
        // reached.
        while ((status("expense.create") != QLatin1String("sent") || status("customer.debt_payment") != QLatin1String("sent"))
               && waited.elapsed() < 30000) {
            if (!f.sync->busy())
                f.sync->requestSync();
            // qWait() keeps the event loop running, so the sync can progress between polls; a
            // plain sleep would block it.
            QTest::qWait(200);
        }
        QCOMPARE(status("expense.create"), QStringLiteral("sent"));
        QCOMPARE(status("customer.debt_payment"), QStringLiteral("sent"));
        // Another run pushes nothing twice.
        f.sync->requestSync();
        QTRY_VERIFY_WITH_TIMEOUT(!f.sync->busy(), 20000);
        const Json expenses = awaitTask(f.api->get(QStringLiteral("/expenses/"),
                                                   {{QStringLiteral("store"), f.auth->storeIdOrZero()},
                                                    {QStringLiteral("date"), QDate::currentDate().toString(Qt::ISODate)}},
                                                   ApiClient::Caching::Bypass));
        // Counts matching titles: 0 would mean the expense was lost, 2 that it was pushed twice.
        int found = 0;
        for (const Json &e : expenses["results"])
            found += e["title"] == "Oflayn xarajat";
        QCOMPARE(found, 1);
        const Json customer = customerJson(serverId);
        // The debt may arrive as a string or a number; dump() turns a number into text so that
        // both forms go through the same conversion.
        QCOMPARE(Fmt::toDouble(QString::fromStdString(customer["debt"].is_string() ? customer["debt"].get<std::string>()
                                                                                   : customer["debt"].dump())),
                 debtBefore - 1000);
    }
};

// A till in the shop's own zone, as the demo company's: "today" is the company's day at any
// hour the tests run.
int main(int argc, char *argv[])
{
    // Set before the application and any date call, with tzset() making the C library reread it.
    // The last case depends on it when it asks the server for today's expenses by local date.
    qputenv("TZ", "Asia/Tashkent");
    tzset();
    QGuiApplication app(argc, argv);
    TstAmallarControllers test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_amallar_controllers.moc"
