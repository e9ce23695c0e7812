/*
 * Drives the customer page, customer dialog, money dialog and profile controllers against a
 * running reference server, and checks their static helpers on plain data. A server test signs in
 * through signedIn, then hands the fixture's api, auth, sync, settings or cart objects to a
 * controller by setters before using it. Customers are created over the raw API, converted by
 * asMap into the form the dialogs take, and the result is mostly read back from the server instead
 * of being trusted from the controller. The tests share one server and its growing data, so they
 * find their own customers by id or by a distinctive name.
 */
#include "CartFixture.h"

#include "core/l10n/S.h"
#include "core/utils/Fmt.h"
#include "features/mijozlar/CustomerDialogController.h"
#include "features/mijozlar/CustomerProfileController.h"
#include "features/mijozlar/MijozlarController.h"
#include "features/mijozlar/MoneyDialogController.h"
#include "support/ReferenceServer.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>

// The customers page's rules, and its controllers against the reference server: payments,
// top-ups, edits and corrections, and the offline payment and customer arriving once.
class TstMijozlar : public QObject {
    Q_OBJECT

    ReferenceServer server_;

    // The steps depend on each other: the store list is read only after the login has finished,
    // first() needs that list to be non-empty, and the sync runs once user and store are both set.
    // The controllers receive raw pointers into the returned fixture, so a test must declare the
    // fixture before them to have it destroyed after them.
    std::unique_ptr<CartFixture> signedIn(const QString &user)
    {
        auto f = std::make_unique<CartFixture>(server_.base, false);
        awaitTask(f->auth->login(user, ReferenceServer::password));
        f->auth->setStore(f->auth->stores().first().id);
        awaitTask(f->sync->syncNow());
        return f;
    }

    // A fresh customer on the server with that debt, then that balance.
    static Json makeCustomer(CartFixture &f, const std::string &name, const char *debt, const char *balance)
    {
        // The opening debt makes the customer's first ledger entry, which the counts in the later
        // tests include.
        Json c = awaitTask(f.api->post(QStringLiteral("/customers/"), Json{{"name", name}, {"phone", "+998 90 555-11-22"},
                                                                            {"opening_debt", debt}}));
        // A balance takes a second request, and that adjustment adds a ledger entry of its own:
        // debt 250000 with balance 150000 leaves two entries, debt 40000 with balance 0 leaves
        // one. The comparison is on the text, so only exactly "0" skips the request.
        if (std::string(balance) != "0")
            c = awaitTask(f.api->post(QStringLiteral("/customers/%1/adjust/").arg(c["id"].get<qint64>()),
                                      Json{{"balance", balance}}));
        return c;
    }

    // Translates a server record into the keys that setCustomer takes; note that the server's
    // "is_active" becomes "active", and that a record without it counts as active. The id, name,
    // phone, debt and balance must be present in the record.
    static QVariantMap asMap(const Json &c)
    {
        return {{QStringLiteral("id"), c["id"].get<qint64>()},
                {QStringLiteral("name"), QString::fromStdString(c["name"].get<std::string>())},
                {QStringLiteral("phone"), QString::fromStdString(c["phone"].get<std::string>())},
                {QStringLiteral("debt"), Fmt::toDouble(QString::fromStdString(c["debt"].dump()))},
                {QStringLiteral("balance"), Fmt::toDouble(QString::fromStdString(c["balance"].dump()))},
                {QStringLiteral("active"), c.value("is_active", true)}};
    }

    // Bypasses the client's cache, since the same address is read before and after a change and a
    // cached answer would hide the change.
    static Json onServer(CartFixture &f, qint64 id)
    {
        return awaitTask(f.api->get(QStringLiteral("/customers/%1/").arg(id), {}, ApiClient::Caching::Bypass));
    }

    // Entries come newest first; the tests rely on this when they take element 0 as the effect of
    // the last action.
    static Json ledgerOf(CartFixture &f, qint64 id)
    {
        return awaitTask(f.api->all(QStringLiteral("/customers/%1/ledger/").arg(id)));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Sends the standard paths to Qt's test locations, so that the run does not touch the
        // files of a real installation.
        QStandardPaths::setTestModeEnabled(true);
        // A skip or a failure here, before the first test, keeps Qt Test from running the other
        // test functions at all.
        if (!ReferenceServer::available())
            QSKIP("zarivo-server is not built");
        QVERIFY2(server_.start(), qPrintable(server_.error));
    }

    // Works on static functions only, so it needs neither a signed-in user nor the server's data.
    void listRules()
    {
        // Debts and balances are given both as strings and as numbers, and the last customer has
        // neither, because the helpers must accept all three forms and take a missing amount as 0.
        const Json list = Json::array({
            Json{{"id", 1}, {"name", "Ali Valiyev"}, {"phone", "+998 90 111 22 33"}, {"debt", "50000.00"}, {"balance", 0}},
            Json{{"id", 2}, {"name", "bobur"}, {"phone", "+998 91 765 43 21"}, {"debt", 10000}, {"balance", "100000.00"},
                 {"is_active", true}},
            Json{{"id", 3}, {"name", "Yopiq Mijoz"}, {"phone", ""}, {"debt", 70000}, {"is_active", false}},
            Json{{"id", 4}, {"name", "Nol"}, {"phone", "+998 93 000 00 00"}},
        });
        // Without "is_active" a customer counts; an inactive one neither counts nor shows.
        const QVariantMap stats = MijozlarController::statsOf(list);
        // Customers 1, 2 and 4 count. The total debt is 50000 + 10000 = 60000; the 70000 of the
        // inactive customer 3 stays out of it.
        QCOMPARE(stats["customers"].toInt(), 3);
        QCOMPARE(stats["debtors"].toInt(), 2);
        QCOMPARE(stats["totalDebt"].toDouble(), 60000.0);
        // The net figure is balances less debts: 100000 - 60000 = 40000, shown with an explicit
        // plus.
        QCOMPARE(stats["netText"].toString(), QStringLiteral("+") + Fmt::shortNum(40000));

        // Reduces the shown rows to their ids, so that one comparison checks both which customers
        // appear and in what order.
        const auto ids = [&](const QString &search, bool withDebt, bool inactive) {
            QList<qint64> out;
            for (const QVariant &v : MijozlarController::shownOf(list, search, withDebt, inactive))
                out << v.toMap()["id"].toLongLong();
            return out;
        };
        QCOMPARE(ids({}, false, false), (QList<qint64>{1, 2, 4}));
        // Order is by debt, largest first: 70000, 50000, 10000, then none. An inactive customer
        // takes its place by debt and is not moved to the end.
        QCOMPARE(ids({}, false, true), (QList<qint64>{3, 1, 2, 4}));
        QCOMPARE(ids({}, true, false), (QList<qint64>{1, 2}));
        // The search covers the phone as well as the name, and the typed text may contain the
        // spaces of the stored number.
        QCOMPARE(ids(QStringLiteral("765 43"), false, false), (QList<qint64>{2}));
        QCOMPARE(ids(QStringLiteral("BOBUR"), false, false), (QList<qint64>{2}));
        // Blanks around the search text are dropped before matching, and letter case does not
        // matter.
        QCOMPARE(ids(QStringLiteral("  ali "), false, false), (QList<qint64>{1}));
        QCOMPARE(ids(QStringLiteral("zzz"), false, true), QList<qint64>{});
        // Over 30 days reads in the bad colour; 30 does not.
        QCOMPARE(MijozlarController::debtorRow(Json{{"id", 1}, {"days", 31}})["overdue"].toBool(), true);
        QCOMPARE(MijozlarController::debtorRow(Json{{"id", 1}, {"days", 30}})["overdue"].toBool(), false);
        // Only the plus and the digits survive into the tel: address; spaces, brackets and dashes
        // are removed.
        QCOMPARE(MijozlarController::telAddress(QStringLiteral("+998 (90) 111-22-33")), QStringLiteral("tel:+998901112233"));
    }

    // The sign is seen from the customer's side: whatever raises the debt or uses up the balance
    // gets a minus, and whatever lowers the debt or adds to the balance gets a plus. The minus is
    // the character U+2212, not the ASCII hyphen, so a comparison with "-" would fail.
    void ledgerLooks_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("sign");
        QTest::newRow("credit sale") << "QARZ_SAVDO" << 100.0 << "warn" << "\u2212";
        QTest::newRow("opening debt") << "QARZ_BOSHLANGICH" << 100.0 << "bad" << "\u2212";
        QTest::newRow("debt paid") << "QARZ_TOLOV" << 100.0 << "good" << "+";
        QTest::newRow("balance in") << "BALANS_KIRIM" << 100.0 << "good" << "+";
        QTest::newRow("balance used") << "BALANS_ISHLATILDI" << 100.0 << "info" << "\u2212";
        QTest::newRow("return of debt") << "QAYTARISH_QARZ" << 100.0 << "good" << "+";
        QTest::newRow("return to balance") << "QAYTARISH_BALANS" << 100.0 << "good" << "+";
        // The same amount of -100 gives opposite signs for the two corrections: a smaller debt is
        // good for the customer and shows a plus, a smaller balance shows a minus.
        QTest::newRow("debt corrected down") << "KORREKSIYA_QARZ" << -100.0 << "" << "+";
        QTest::newRow("balance corrected down") << "KORREKSIYA_BALANS" << -100.0 << "" << "\u2212";
        // A type the controller does not know must still give a row: no pill colour, and the minus
        // sign.
        QTest::newRow("unknown") << "BOSHQA" << 100.0 << "" << "\u2212";
    }

    void ledgerLooks()
    {
        QFETCH(QString, type);
        QFETCH(double, amount);
        QFETCH(QString, kind);
        QFETCH(QString, sign);
        const QVariantMap row = CustomerProfileController::ledgerRow(
            Json{{"type", type.toStdString()}, {"amount", amount}, {"receipt_number", "A-12"}, {"note", "izoh"},
                 {"happened_at", "2026-03-04T05:06:00.000Z"}, {"user_name", "Aziz"}});
        QCOMPARE(row["pillKind"].toString(), kind);
        QCOMPARE(row["sign"].toString(), sign);
        // The amount is shown without its own sign, as the separate "sign" field carries it; a
        // correction of -100 therefore also reads as 100 here.
        QCOMPARE(row["amount"].toString(), Fmt::n(100));
        QCOMPARE(row["title"].toString(), QStringLiteral("A-12 · izoh"));
        QVERIFY(row["subtitle"].toString().endsWith(QStringLiteral(" · Aziz")));
        // A text equal to its key is taken to mean that the translation is missing. The unknown
        // type is excused from having one.
        QVERIFY(S(QStringLiteral("uz")).t(row["pillKey"].toString()) != row["pillKey"].toString()
                || type == u"BOSHQA");
    }

    void listAndDebtorsFromTheServer()
    {
        auto f = signedIn(QStringLiteral("owner"));
        MijozlarController c;
        c.setApi(f->api.get());
        c.setAuth(f->auth.get());
        c.setSync(f->sync.get());
        c.setSettings(f->settings.get());
        QVERIFY(c.manager());
        awaitTask(c.loadAsync());
        QVERIFY2(c.error().isEmpty(), qPrintable(c.error()));
        const Json all = awaitTask(f->api->all(QStringLiteral("/customers/")));
        // The sizes agree only while the page hides nobody. Qt Test runs the slots in the order of
        // declaration, so this one runs before editsAndCorrections deactivates a customer.
        QCOMPARE(c.shown().size(), qsizetype(all.size()));
        // Expanding the card starts the loading of debtors in the background and returns no task
        // to await, so the test polls debtorsLoading instead. Changing the number of days below
        // works the same way.
        c.setExpanded(true);
        QTRY_VERIFY(!c.debtorsLoading());
        QVERIFY(!c.debtorList().isEmpty());
        // Before setDays is called, the threshold is expected to be 14 days.
        for (const QVariant &d : c.debtorList())
            QVERIFY(d.toMap()["days"].toInt() >= 14);
        c.setDays(60);
        QTRY_VERIFY(!c.debtorsLoading());
        // The list for 60 days may be empty, and then this loop checks nothing; the reminder below
        // creates a debtor of its own for that case.
        for (const QVariant &d : c.debtorList())
            QVERIFY(d.toMap()["days"].toInt() >= 60);

        f->settings->setLang(QStringLiteral("ru"));
        QSignalSpy toasts(&c, &MijozlarController::toast);
        const qint64 id = c.debtorList().isEmpty() ? makeCustomer(*f, "Qarzdor", "1000", "0")["id"].get<qint64>()
                                                   : c.debtorList().first().toMap()["id"].toLongLong();
        // The reminder's language follows the settings, switched to Russian above. The task's
        // result must be the very text that was put on the clipboard.
        const QString text = awaitTask(c.copyReminderAsync(id));
        QVERIFY2(text.startsWith(QStringLiteral("Здравствуйте")), qPrintable(text));
        QCOMPARE(QGuiApplication::clipboard()->text(), text);
        QCOMPARE(toasts.last().at(0).toString(), S(QStringLiteral("ru")).t(QStringLiteral("copied")));

        // Telegram is not configured on this server: a warning, not an error.
        awaitTask(c.notifyTelegramAsync());
        // A toast carries its text as argument 0 and its kind ("ok", "warn" or "err") as argument
        // 1.
        QCOMPARE(toasts.last().at(1).toString(), QStringLiteral("warn"));
        f->settings->setLang(QStringLiteral("uz"));
    }

    void paymentsAndTopups()
    {
        // The cashier's session takes the money, while the owner's session only prepares
        // customers, which includes setting a balance.
        auto f = signedIn(QStringLiteral("kassir"));
        auto owner = signedIn(QStringLiteral("owner"));
        MoneyDialogController m;
        m.setApi(f->api.get());
        m.setAuth(f->auth.get());
        m.setSync(f->sync.get());
        m.setSettings(f->settings.get());
        QSignalSpy toasts(&m, &MoneyDialogController::toast);
        QSignalSpy done(&m, &MoneyDialogController::done);
        const S s(QStringLiteral("uz"));

        // Paying 200 000 from a balance of 150 000 warns and sends nothing.
        Json c = makeCustomer(*owner, "Balansli", "250000", "150000");
        const qint64 id = c["id"].get<qint64>();
        // The amount offered depends on mode, customer and source. Paying a debt of 250000 offers
        // all of it; switching the source to a balance of 150000 lowers the offer to 150000; a
        // top-up offers nothing.
        m.setMode(QStringLiteral("pay_debt"));
        m.setCustomer(asMap(c));
        QCOMPARE(m.amount(), QStringLiteral("250000"));
        m.setSource(QStringLiteral("balance"));
        QCOMPARE(m.amount(), QStringLiteral("150000"));
        QVERIFY(!awaitTask(m.confirmAsync(QStringLiteral("200000"), {})));
        QCOMPARE(toasts.last().at(0).toString(), s.t(QStringLiteral("balanceShort")));
        QVERIFY(!awaitTask(m.confirmAsync(QStringLiteral("0"), {})));
        QCOMPARE(toasts.last().at(0).toString(), s.t(QStringLiteral("required")));
        // Still only the two entries left by makeCustomer, the opening debt and the balance
        // adjustment, so neither refused attempt reached the ledger.
        QCOMPARE(ledgerOf(*f, id).size(), size_t(2));

        QVERIFY(awaitTask(m.confirmAsync(QStringLiteral("150000"), QStringLiteral(" balansdan "))));
        QCOMPARE(done.count(), 1);
        // The flag is true when the server took the payment at once and false when it was kept for
        // later, as the offline test shows.
        QCOMPARE(done.last().at(0).toBool(), true);
        c = onServer(*f, id);
        // The balance pays part of the debt: 250000 - 150000 = 100000 remains owed and the balance
        // falls to 0.
        QCOMPARE(Fmt::toDouble(QString::fromStdString(c["debt"].dump())), 100000.0);
        QCOMPARE(Fmt::toDouble(QString::fromStdString(c["balance"].dump())), 0.0);
        // The note was typed with blanks around it and is stored without them.
        QCOMPARE(ledgerOf(*f, id)[0]["note"].get<std::string>(), std::string("balansdan"));

        // A top-up of 100 000 with debt 30 000 and no balance: 30 000 of it pays the debt.
        c = makeCustomer(*owner, "Offset", "30000", "0");
        m.setMode(QStringLiteral("topup"));
        m.setCustomer(asMap(c));
        QCOMPARE(m.amount(), QString());
        QVERIFY(awaitTask(m.confirmAsync(QStringLiteral("100000"), {})));
        const QString told = toasts.last().at(0).toString();
        QVERIFY2(told.startsWith(s.t(QStringLiteral("toppedUp")) + QStringLiteral(": Offset — ")), qPrintable(told));
        QVERIFY2(told.endsWith(s.t(QStringLiteral("autoOffset")) + QStringLiteral(": ") + Fmt::n(30000)), qPrintable(told));
        // The part that went to the debt is balance before + top-up - balance after: 0 + 100000 -
        // 70000 = 30000. In the second case 5000 + 1000 - 6000 = 0, so nothing was set off.
        QCOMPARE(MoneyDialogController::offsetOf(0, 100000, 70000), 30000.0);
        QCOMPARE(MoneyDialogController::offsetOf(5000, 1000, 6000), 0.0);
    }

    void editsAndCorrections()
    {
        auto cashier = signedIn(QStringLiteral("kassir"));
        auto owner = signedIn(QStringLiteral("owner"));
        const Json c = makeCustomer(*owner, "Tahrir", "40000", "0");
        const qint64 id = c["id"].get<qint64>();

        // A cashier changing only the name sends the edit alone, never a correction.
        CustomerDialogController d;
        d.setApi(cashier->api.get());
        d.setAuth(cashier->auth.get());
        d.setSync(cashier->sync.get());
        d.setSettings(cashier->settings.get());
        d.setCustomer(asMap(c));
        QVERIFY(!d.manager());
        // The last two arguments are the new balance and the new debt. They differ from the
        // customer's figures, yet the dialog drops them because this user is not a manager: the
        // debt stays 40000 and the ledger keeps its single entry.
        QVERIFY(awaitTask(d.saveAsync(QStringLiteral(" Tahrir Yangi "), QStringLiteral("+998901234567"), {}, {}, true,
                                      QStringLiteral("999.00"), QStringLiteral("1.00"))));
        Json now = onServer(*owner, id);
        QCOMPARE(now["name"].get<std::string>(), std::string("Tahrir Yangi"));
        QCOMPARE(Fmt::toDouble(QString::fromStdString(now["debt"].dump())), 40000.0);
        QCOMPARE(ledgerOf(*owner, id).size(), size_t(1));

        // The owner's changed figures become a correction.
        CustomerDialogController o;
        o.setApi(owner->api.get());
        o.setAuth(owner->auth.get());
        o.setSync(owner->sync.get());
        o.setSettings(owner->settings.get());
        o.setCustomer(asMap(now));
        QVERIFY(o.manager());
        QSignalSpy toasts(&o, &CustomerDialogController::toast);
        QVERIFY(!awaitTask(o.saveAsync(QStringLiteral("   "), {}, {}, {}, true, {}, {})));
        QCOMPARE(toasts.last().at(1).toString(), QStringLiteral("warn"));
        // Only the balance differs from the stored figures, 5000 against 0, while the debt is
        // passed unchanged. One correction entry of the balance type is therefore expected, not
        // two.
        QVERIFY(awaitTask(o.saveAsync(QStringLiteral("Tahrir Yangi"), QStringLiteral("+998901234567"), {}, {}, true,
                                      QStringLiteral("5000"), QStringLiteral("40000.00"))));
        now = onServer(*owner, id);
        QCOMPARE(Fmt::toDouble(QString::fromStdString(now["balance"].dump())), 5000.0);
        QCOMPARE(ledgerOf(*owner, id).size(), size_t(2));
        QCOMPARE(ledgerOf(*owner, id)[0]["type"].get<std::string>(), std::string("KORREKSIYA_BALANS"));

        // A new customer online with opening debt and balance.
        CustomerDialogController n;
        n.setApi(owner->api.get());
        n.setAuth(owner->auth.get());
        n.setSync(owner->sync.get());
        n.setSettings(owner->settings.get());
        QSignalSpy saved(&n, &CustomerDialogController::saved);
        // No customer was set on this dialog, so saving creates one. The third and fourth
        // arguments are the opening debt and opening balance, which apply to a new customer.
        QVERIFY(awaitTask(n.saveAsync(QStringLiteral("Yangi Onlayn"), {}, QStringLiteral("12000"), QStringLiteral("2000"),
                                      true, {}, {})));
        QCOMPARE(saved.last().at(0).toBool(), true);
        const Json all = awaitTask(owner->api->all(QStringLiteral("/customers/")));
        // Counted instead of stopping at the first match, so that a customer created twice would
        // also fail the test.
        int found = 0;
        for (const Json &x : all)
            if (x["name"] == "Yangi Onlayn") {
                ++found;
                // The opening balance paid the opening debt off first.
                QCOMPARE(Fmt::toDouble(QString::fromStdString(x["debt"].dump())), 10000.0);
                // 12000 of debt less 2000 of balance leaves 10000 owed and no balance.
                QCOMPARE(Fmt::toDouble(QString::fromStdString(x["balance"].dump())), 0.0);
            }
        QCOMPARE(found, 1);

        // Deactivation from the profile.
        CustomerProfileController p;
        p.setApi(owner->api.get());
        p.setSettings(owner->settings.get());
        awaitTask(p.loadAsync(id));
        QVERIFY2(p.error().isEmpty(), qPrintable(p.error()));
        // The opening debt and the owner's balance correction; the cashier's edit of the name left
        // no entry.
        QCOMPARE(p.ledger().size(), qsizetype(2));
        QVERIFY(awaitTask(p.deactivateAsync(QStringLiteral("Tahrir Yangi"))));
        QCOMPARE(onServer(*owner, id)["is_active"].get<bool>(), false);
    }

    void offlinePaymentAndCustomerArriveOnce()
    {
        auto f = signedIn(QStringLiteral("kassir"));
        const Json c = makeCustomer(*f, "Oflayn To'lov", "80000", "0");
        const qint64 id = c["id"].get<qint64>();

        server_.stop();
        // The sync attempt is what makes the service notice that the server has gone. The dialogs
        // take their offline path once online() is false.
        awaitTask(f->sync->syncNow());
        QVERIFY(!f->sync->online());

        MoneyDialogController m;
        m.setApi(f->api.get());
        m.setAuth(f->auth.get());
        m.setSync(f->sync.get());
        m.setSettings(f->settings.get());
        QSignalSpy toasts(&m, &MoneyDialogController::toast);
        QSignalSpy done(&m, &MoneyDialogController::done);
        m.setMode(QStringLiteral("pay_debt"));
        m.setCustomer(asMap(c));
        QVERIFY(awaitTask(m.confirmAsync(QStringLiteral("30000"), QStringLiteral("not sent"))));
        // False here means that the payment was accepted but is waiting to be sent; confirmAsync
        // still reports success.
        QCOMPARE(done.last().at(0).toBool(), false);
        const S s(QStringLiteral("uz"));
        QCOMPARE(toasts.last().at(0).toString(), s.t(QStringLiteral("paid")) + s.t(QStringLiteral("offlineSuffix")));

        // A top-up needs the server.
        m.setMode(QStringLiteral("topup"));
        m.setCustomer(asMap(c));
        QVERIFY(!awaitTask(m.confirmAsync(QStringLiteral("1000"), {})));
        QCOMPARE(toasts.last().at(1).toString(), QStringLiteral("err"));

        CustomerDialogController d;
        d.setApi(f->api.get());
        d.setAuth(f->auth.get());
        d.setSync(f->sync.get());
        d.setCart(f->cart.get());
        d.setSettings(f->settings.get());
        QSignalSpy saved(&d, &CustomerDialogController::saved);
        QVERIFY(awaitTask(d.saveAsync(QStringLiteral(" Oflayn Mijoz "), QStringLiteral("+998 97 000 11 22"),
                                      QStringLiteral("5000"), {}, true, {}, {})));
        QCOMPARE(saved.last().at(0).toBool(), false);
        // Lets any sync attempt that is under way finish first, so that the count below is not
        // taken in the middle of it.
        QTRY_VERIFY_WITH_TIMEOUT(!f->sync->busy(), 20000);
        // At least the payment and the new customer must be waiting.
        QVERIFY(f->sync->pendingCount() >= 2);

        QVERIFY2(server_.start(), qPrintable(server_.error));
        QTRY_VERIFY_WITH_TIMEOUT(!f->sync->busy(), 20000);
        // Run twice on purpose: the second pass would send again anything that the first had sent
        // but not cleared, and the counts below would then show two.
        awaitTask(f->sync->syncNow());
        awaitTask(f->sync->syncNow());
        QCOMPARE(f->sync->pendingCount(), qint64(0));

        const Json now = onServer(*f, id);
        // 80000 - 30000 = 50000. A payment delivered twice would leave 20000.
        QCOMPARE(Fmt::toDouble(QString::fromStdString(now["debt"].dump())), 50000.0);
        int payments = 0;
        for (const Json &e : ledgerOf(*f, id))
            payments += e["type"] == "QARZ_TOLOV" ? 1 : 0;
        QCOMPARE(payments, 1);
        int created = 0;
        for (const Json &x : awaitTask(f->api->all(QStringLiteral("/customers/"))))
            if (x["name"] == "Oflayn Mijoz") {
                ++created;
                // The opening amounts are not used offline.
                QCOMPARE(Fmt::toDouble(QString::fromStdString(x["debt"].dump())), 0.0);
            }
        QCOMPARE(created, 1);
    }

    void theTillFollowsAfterAChange()
    {
        auto f = signedIn(QStringLiteral("owner"));
        awaitTask(f->cart->load());
        const Json c = makeCustomer(*f, "Kassa Kuzatadi", "30000", "0");
        const qint64 id = c["id"].get<qint64>();
        MoneyDialogController m;
        m.setApi(f->api.get());
        m.setAuth(f->auth.get());
        m.setSync(f->sync.get());
        m.setSettings(f->settings.get());
        MijozlarController page;
        page.setApi(f->api.get());
        page.setSync(f->sync.get());
        // Plays the part of the page, where the dialog's signal tells the list controller that
        // data changed. A change that is still waiting to be sent has nothing new on the server to
        // fetch, so it is not followed.
        connect(&m, &MoneyDialogController::done, &page, [&page](bool follow) {
            if (follow)
                page.changed();
        });
        m.setMode(QStringLiteral("topup"));
        m.setCustomer(asMap(c));
        QVERIFY(awaitTask(m.confirmAsync(QStringLiteral("100000"), {})));
        // The full pull runs on its own; the till's picker then reads the new figures.
        const auto local = [&]() -> std::optional<Customer> {
            awaitTask(f->cart->load());
            for (const Customer &x : f->cart->customers())
                if (x.id && *x.id == id)
                    return x;
            return std::nullopt;
        };
        // Of the 100000 paid in, 30000 clears the debt and 70000 stays as balance. The macro
        // repeats the whole expression until it holds or 20 seconds pass.
        QTRY_VERIFY_WITH_TIMEOUT(local() && local()->balance == 70000.0 && local()->debt == 0.0, 20000);
    }
};

// The test class is defined in a .cpp file, so the output of moc has to be included after it or
// the link fails.
QTEST_MAIN(TstMijozlar)
#include "tst_mijozlar.moc"
