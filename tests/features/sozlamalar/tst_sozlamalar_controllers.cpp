#include "CartFixture.h"

#include "core/update/UpdateService.h"
#include "features/sozlamalar/CompanyTabController.h"
#include "features/sozlamalar/DeviceTabController.h"
#include "features/sozlamalar/EmployeesTabController.h"
#include "features/sozlamalar/KassaTabController.h"
#include "features/sozlamalar/NewEmployeeController.h"
#include "features/sozlamalar/ProfileTabController.h"
#include "features/sozlamalar/SozlamalarController.h"
#include "features/sozlamalar/StoreEditorController.h"
#include "features/sozlamalar/StoresTabController.h"
#include "support/ReferenceServer.h"

#include <QSignalSpy>

namespace {

// The services of a signed-in program against the reference server, with the update and printer
// services the device tab reads.
struct Signed {
    std::unique_ptr<CartFixture> f;
    std::unique_ptr<UpdateService> update;
    std::unique_ptr<PrinterService> printer;

    Signed(const QString &base, const QString &user, const QString &password = ReferenceServer::password)
    {
        f = std::make_unique<CartFixture>(base, false);
        awaitTask(f->auth->login(user, password));
        if (!f->auth->stores().isEmpty())
            f->auth->setStore(f->auth->stores().first().id);
        update = std::make_unique<UpdateService>(*f->api, f->auth->platformWord(), nullptr);
        printer = std::make_unique<PrinterService>(f->platform.prefs(), nullptr);
    }
    ~Signed()
    {
        printer.reset();
        update.reset();
        f.reset();
    }

    template <class C>
    std::unique_ptr<C> make()
    {
        auto c = std::make_unique<C>();
        c->setApi(f->api.get());
        c->setAuth(f->auth.get());
        c->setSync(f->sync.get());
        c->setSettings(f->settings.get());
        c->setPrinter(printer.get());
        c->setUpdate(update.get());
        return c;
    }
};

// The toasts a controller showed, as (text, kind).
struct Toasts {
    QList<std::pair<QString, QString>> seen;
    template <class C>
    explicit Toasts(C *c)
    {
        QObject::connect(c, &SettingsBase::toast, [this](const QString &m, const QString &k) { seen.append({m, k}); });
    }
    [[nodiscard]] QString lastText() const { return seen.isEmpty() ? QString() : seen.last().first; }
    [[nodiscard]] QString lastKind() const { return seen.isEmpty() ? QString() : seen.last().second; }
};

QString t(const char *key) { return S(QStringLiteral("uz")).t(QString::fromLatin1(key)); }

} // namespace

// The settings page's controllers against the reference server: tabs by role, the company,
// stores and employees with their server requests, the device tab's actions.
class TstSozlamalarControllers : public QObject {
    Q_OBJECT

    ReferenceServer server_;
    int serial_ = 0;

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        if (!ReferenceServer::available())
            QSKIP("zarivo-server is not built");
        QVERIFY2(server_.start(), qPrintable(server_.error));
    }

    void tabsFollowTheRole_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("sub");
        QTest::addColumn<bool>("employees");
        QTest::addColumn<QString>("shown");
        QTest::newRow("cashier, printer") << "kassir" << "printer" << false << "printer";
        QTest::newRow("cashier, employees") << "kassir" << "employees" << false << "profile";
        QTest::newRow("manager, employees") << "manager" << "employees" << true << "employees";
        QTest::newRow("owner, device") << "owner" << "device" << true << "device";
        QTest::newRow("owner, nothing") << "owner" << "" << true << "profile";
        QTest::newRow("owner, unknown") << "owner" << "kassa2" << true << "profile";
    }

    void tabsFollowTheRole()
    {
        QFETCH(QString, user);
        QFETCH(QString, sub);
        QFETCH(bool, employees);
        QFETCH(QString, shown);
        Signed s(server_.base, user);
        auto c = s.make<SozlamalarController>();
        QStringList expected{"profile", "kassa", "company", "printer", "stores"};
        if (employees)
            expected << "employees";
        expected << "device";
        QCOMPARE(c->tabKeys(), expected);
        QCOMPARE(c->tabs().size(), expected.size());
        QCOMPARE(c->tabs().first().toMap().value("label").toString(), t("tabProfile"));
        c->start(sub);
        QCOMPARE(c->tab(), shown);
    }

    void profileRowsAndLocalChoices()
    {
        Signed s(server_.base, QStringLiteral("owner"));
        auto c = s.make<ProfileTabController>();
        Toasts toasts(c.get());
        const QVariantList rows = c->rows();
        QCOMPARE(rows.size(), 6);
        QCOMPARE(rows[0].toMap().value("value").toString(), QStringLiteral("owner"));
        QCOMPARE(rows[3].toMap().value("value").toString(), t("roleOWNER"));
        QVERIFY(rows[4].toMap().value("value").toString().endsWith(QStringLiteral(" · ") + t("typeSTORE_NETWORK")));
        QCOMPARE(rows[5].toMap().value("value").toString(), t("all"));
        QVERIFY(c->stores().size() >= 2);
        QCOMPARE(c->storeIndex(), 0);

        const qint64 second = c->stores()[1].toMap().value("id").toLongLong();
        c->chooseStore(second);
        QCOMPARE(s.f->auth->storeIdOrZero(), second);
        QCOMPARE(c->storeIndex(), 1);
        QCOMPARE(toasts.lastKind(), QStringLiteral("info"));
        QVERIFY(toasts.lastText().startsWith(t("store") + QStringLiteral(": ")));

        c->submitCurrency(QStringLiteral("  UZS "));
        QCOMPARE(s.f->settings->currency(), QStringLiteral("UZS"));
        QCOMPARE(toasts.lastText(), t("saved"));
        s.f->settings->set(PrefKeys::favorites, QStringList{"1", "2"});
        QCOMPARE(c->clearFavoritesText(), t("clearFavorites") + QStringLiteral(" (2)"));
        c->clearFavorites();
        QVERIFY(s.f->settings->favorites().isEmpty());
        c->chooseLanguage(1);
        QCOMPARE(s.f->settings->lang(), QStringLiteral("ru"));
        c->chooseTheme(0);
        QCOMPARE(s.f->settings->themeMode(), SettingsController::ThemeMode::System);
    }

    void tillTabSettings()
    {
        Signed s(server_.base, QStringLiteral("kassir"));
        auto c = s.make<KassaTabController>();
        Toasts toasts(c.get());
        // The demo's stores have display tokens.
        QVERIFY(c->displayAddress().startsWith(s.f->settings->apiBase() + QStringLiteral("/app/display/?token=")));
        QVERIFY(c->displayAddress().size() > 40);
        c->setSwitch(QStringLiteral("drawerOnCash"), true);
        QVERIFY(s.f->settings->drawerOnCash());
        QCOMPARE(toasts.lastText(), t("saved"));
        c->chooseScale(1);
        QCOMPARE(s.f->settings->scaleMode(), QStringLiteral("price"));
        c->submitScalePrefix(QStringLiteral("a2"));
        QCOMPARE(toasts.lastKind(), QStringLiteral("warn"));
        QCOMPARE(s.f->settings->scalePrefix(), QStringLiteral("2"));
        c->submitScalePrefix(QStringLiteral(" 21 "));
        QCOMPARE(s.f->settings->scalePrefix(), QStringLiteral("21"));
    }

    void debtDaysFallBackToFourteen_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("sent");
        QTest::newRow("empty") << "" << 14;
        QTest::newRow("letters") << "abc" << 14;
        QTest::newRow("number") << " 7 " << 7;
    }

    void debtDaysFallBackToFourteen()
    {
        QFETCH(QString, field);
        QFETCH(int, sent);
        Signed s(server_.base, QStringLiteral("owner"));
        auto c = s.make<CompanyTabController>();
        awaitTask(c->loadAsync());
        QVERIFY2(c->error().isEmpty(), qPrintable(c->error()));
        c->setProperty("debtDays", field);
        QCOMPARE(c->notifyToSend()["debt_days"].get<int>(), sent);
        QVERIFY(awaitTask(c->saveTelegramAsync()));
        const Json company = awaitTask(s.f->api->get(QStringLiteral("/auth/company/"), {}, ApiClient::Caching::Bypass));
        QCOMPARE(company["notify"]["debt_days"].get<int>(), sent);
        QCOMPARE(c->property("debtDays").toString(), QString::number(sent));
    }

    void ownerEditsTheCompany()
    {
        Signed s(server_.base, QStringLiteral("owner"));
        // A notice key this program does not know survives its saves.
        awaitTask(s.f->api->patch(QStringLiteral("/auth/company/"), Json{{"notify", {{"weekly", false}, {"daily", false}}}}));
        auto c = s.make<CompanyTabController>();
        Toasts toasts(c.get());
        awaitTask(c->loadAsync());
        QVERIFY(c->owner());
        QCOMPARE(c->typeLabel(), t("typeSTORE_NETWORK"));
        QVERIFY(!c->notifyDaily());
        QVERIFY(c->notifyDebt());
        QCOMPARE(c->property("debtDays").toString(), QStringLiteral("14"));

        c->setProperty("name", QStringLiteral("  Yangi nom "));
        c->setProperty("timezone", QStringLiteral("Asia/Samarkand"));
        c->setProperty("isPublic", true);
        QVERIFY(awaitTask(c->saveAsync()));
        QCOMPARE(toasts.lastText(), t("companySaved") + QStringLiteral(": Yangi nom"));
        QCOMPARE(s.f->auth->companyName(), QStringLiteral("Yangi nom"));
        const Json company = awaitTask(s.f->api->get(QStringLiteral("/auth/company/"), {}, ApiClient::Caching::Bypass));
        QCOMPARE(company["timezone"].get<std::string>(), std::string("Asia/Samarkand"));
        QCOMPARE(company["is_public"].get<bool>(), true);

        // A zone the server does not know is an error notice; the stored one stays.
        c->setProperty("timezone", QStringLiteral("Mars/Olympus"));
        QVERIFY(!awaitTask(c->saveAsync()));
        QCOMPARE(toasts.lastKind(), QStringLiteral("err"));

        c->setProperty("chatId", QStringLiteral(" 123456 "));
        c->setNotifyMonthly(false);
        QVERIFY(awaitTask(c->saveTelegramAsync()));
        QVERIFY(c->tgLinked());
        const Json saved = awaitTask(s.f->api->get(QStringLiteral("/auth/company/"), {}, ApiClient::Caching::Bypass));
        QCOMPARE(saved["telegram_chat_id"].get<std::string>(), std::string("123456"));
        QCOMPARE(saved["notify"]["weekly"].get<bool>(), false);
        QCOMPARE(saved["notify"]["monthly"].get<bool>(), false);
        QCOMPARE(saved["timezone"].get<std::string>(), std::string("Asia/Samarkand"));

        // The test message: no bot is set up on this server, so the answer says why.
        awaitTask(c->testTelegramAsync());
        QCOMPARE(toasts.lastKind(), QStringLiteral("warn"));
        QVERIFY(!toasts.lastText().isEmpty());
        // The name goes back for the other tests.
        c->setProperty("name", QStringLiteral("Demo do'kon"));
        c->setProperty("timezone", QStringLiteral("Asia/Tashkent"));
        QVERIFY(awaitTask(c->saveAsync()));
    }

    void aManagerReadsTheCompanyOnly()
    {
        Signed s(server_.base, QStringLiteral("manager"));
        auto c = s.make<CompanyTabController>();
        Toasts toasts(c.get());
        awaitTask(c->loadAsync());
        QVERIFY(c->error().isEmpty());
        QVERIFY(!c->owner());
        QVERIFY(c->manager());
        // Should a save get through the page anyway, the server refuses it.
        QVERIFY(!awaitTask(c->saveAsync()));
        QCOMPARE(toasts.lastKind(), QStringLiteral("err"));
    }

    void storesTabAndEditor()
    {
        Signed s(server_.base, QStringLiteral("owner"));
        auto tab = s.make<StoresTabController>();
        Toasts toasts(tab.get());
        awaitTask(tab->loadAsync());
        QVERIFY(tab->error().isEmpty());
        const QVariantList rows = tab->rows();
        QVERIFY(rows.size() >= 2);
        const QVariantMap current = rows[0].toMap();
        QVERIFY(current.value("current").toBool());
        QVERIFY(current.value("link").toString().contains(QStringLiteral("/app/display/?token=")));
        QVERIFY(current.value("subtitle").toString().endsWith(t("active")));

        // Tapping the current store does nothing; another active one becomes current.
        tab->choose(current.value("id").toLongLong());
        QVERIFY(toasts.seen.isEmpty());
        const qint64 other = rows[1].toMap().value("id").toLongLong();
        tab->choose(other);
        QCOMPARE(s.f->auth->storeIdOrZero(), other);
        QCOMPARE(toasts.lastKind(), QStringLiteral("info"));

        auto editor = s.make<StoreEditorController>();
        Toasts said(editor.get());
        editor->open({});
        QVERIFY(editor->isNew());
        editor->setProperty("name", QStringLiteral("   "));
        QVERIFY(!awaitTask(editor->saveAsync()));
        QCOMPARE(said.lastText(), t("required"));
        const QString name = QStringLiteral("Sinov do'kon %1").arg(++serial_);
        editor->setProperty("name", QStringLiteral(" ") + name);
        editor->setProperty("address", QStringLiteral("Chilonzor 1"));
        QSignalSpy saved(editor.get(), &StoreEditorController::saved);
        QVERIFY(awaitTask(editor->saveAsync()));
        QCOMPARE(saved.count(), 1);
        QCOMPARE(said.lastText(), t("storeSaved") + QStringLiteral(": ") + name);
        // The store list of the program follows.
        bool known = false;
        for (const StoreBrief &b : s.f->auth->stores())
            known = known || b.name == name;
        QVERIFY(known);

        awaitTask(tab->loadAsync());
        QVariantMap created;
        for (const QVariant &r : tab->rows())
            if (r.toMap().value("name") == name)
                created = r.toMap();
        QVERIFY(!created.isEmpty());
        editor->open(created.value("record").toMap());
        QVERIFY(!editor->isNew());
        editor->setProperty("active", false);
        QVERIFY(awaitTask(editor->saveAsync()));
        awaitTask(tab->loadAsync());
        for (const QVariant &r : tab->rows())
            if (r.toMap().value("name") == name) {
                QVERIFY(!r.toMap().value("active").toBool());
                QVERIFY(r.toMap().value("subtitle").toString().endsWith(t("inactive")));
                // An inactive store is not made current by a tap.
                tab->choose(r.toMap().value("id").toLongLong());
                QCOMPARE(s.f->auth->storeIdOrZero(), other);
            }
    }

    void pinFormat_data()
    {
        QTest::addColumn<QString>("pin");
        QTest::addColumn<bool>("remove");
        QTest::addColumn<bool>("sent");
        QTest::newRow("three digits") << "123" << false << false;
        QTest::newRow("a letter") << "12a4" << false << false;
        QTest::newRow("seven digits") << "1234567" << false << false;
        QTest::newRow("six digits") << " 246810 " << false << true;
        QTest::newRow("removed") << "99" << true << true;
    }

    void pinFormat()
    {
        QFETCH(QString, pin);
        QFETCH(bool, remove);
        QFETCH(bool, sent);
        Signed s(server_.base, QStringLiteral("manager"));
        auto c = s.make<EmployeesTabController>();
        Toasts toasts(c.get());
        awaitTask(c->loadAsync());
        qint64 kassir = 0;
        for (const QVariant &r : c->rows())
            if (r.toMap().value("username") == QStringLiteral("kassir"))
                kassir = r.toMap().value("id").toLongLong();
        QVERIFY(kassir);
        QCOMPARE(awaitTask(c->setPinAsync(kassir, QStringLiteral("kassir"), pin, remove)), sent);
        if (!sent)
            QCOMPARE(toasts.lastText(), t("pinFormat"));
        else if (remove)
            QCOMPARE(toasts.lastText(), t("removePin"));
        else
            QCOMPARE(toasts.lastText(), t("pinSaved") + QStringLiteral(": kassir"));
        // The demo cashier's own PIN comes back for the other tests.
        if (sent)
            QVERIFY(awaitTask(c->setPinAsync(kassir, QStringLiteral("kassir"), ReferenceServer::pin, false)));
    }

    void newEmployeeWithAPinSwitchesIn()
    {
        Signed s(server_.base, QStringLiteral("owner"));
        auto dialog = s.make<NewEmployeeController>();
        Toasts said(dialog.get());
        QCOMPARE(dialog->roleCodes(), (QStringList{"MANAGER", "KASSIR", "OMBORCHI", "AGENT"}));
        dialog->open();
        QCOMPARE(dialog->property("role").toString(), QStringLiteral("KASSIR"));
        dialog->setProperty("username", QStringLiteral("yangi%1").arg(++serial_));
        QVERIFY(!awaitTask(dialog->saveAsync()));
        QCOMPARE(said.lastText(), t("required"));
        const QString username = dialog->property("username").toString();
        dialog->setProperty("password", QStringLiteral("parol-123"));
        dialog->setProperty("firstName", QStringLiteral(" Aziza "));
        const qint64 second = s.f->auth->stores()[1].id;
        dialog->toggleStore(second);
        QVERIFY(dialog->storeChips()[1].toMap().value("selected").toBool());
        QVERIFY(awaitTask(dialog->saveAsync()));
        QCOMPARE(said.lastText(), t("employeeSaved") + QStringLiteral(": ") + username + QStringLiteral(" · ") + t("roleKASSIR"));

        auto tab = s.make<EmployeesTabController>();
        awaitTask(tab->loadAsync());
        QVariantMap row;
        for (const QVariant &r : tab->rows())
            if (r.toMap().value("username") == username)
                row = r.toMap();
        QVERIFY(!row.isEmpty());
        QCOMPARE(row.value("letterName").toString(), QStringLiteral("Aziza"));
        QCOMPARE(row.value("roleTone").toString(), QStringLiteral("good"));
        QCOMPARE(row.value("storesLine").toString(), t("storeAccess") + QStringLiteral(": ") + s.f->auth->stores()[1].name);
        QVERIFY(row.value("canDeactivate").toBool());
        QVERIFY(awaitTask(tab->setPinAsync(row.value("id").toLongLong(), username, QStringLiteral("5678"), false)));

        // The till switches to the new cashier by the PIN.
        const AppUser user = awaitTask(s.f->auth->pinSwitch(row.value("id").toLongLong(), QStringLiteral("5678")));
        QCOMPARE(user.username, username);
        QCOMPARE(s.f->auth->role(), QStringLiteral("KASSIR"));
    }

    void managerHiresNoManagerAndSeesForeignStoresByNumber()
    {
        Signed owner(server_.base, QStringLiteral("owner"));
        const QList<StoreBrief> stores = owner.f->auth->stores();
        const QString name = QStringLiteral("cheklangan%1").arg(++serial_);
        awaitTask(owner.f->api->post(QStringLiteral("/employees/"),
                                     Json{{"username", name.toStdString()}, {"password", "parol-123"}, {"role", "MANAGER"},
                                          {"stores", {stores[0].id}}}));
        const QString far = QStringLiteral("uzoq%1").arg(serial_);
        awaitTask(owner.f->api->post(QStringLiteral("/employees/"),
                                     Json{{"username", far.toStdString()}, {"password", "parol-123"}, {"role", "KASSIR"},
                                          {"stores", {stores[1].id}}}));

        Signed s(server_.base, name, QStringLiteral("parol-123"));
        auto dialog = s.make<NewEmployeeController>();
        QCOMPARE(dialog->roleCodes(), (QStringList{"KASSIR", "OMBORCHI", "AGENT"}));
        auto tab = s.make<EmployeesTabController>();
        Toasts toasts(tab.get());
        awaitTask(tab->loadAsync());
        bool seen = false;
        for (const QVariant &r : tab->rows()) {
            const QVariantMap m = r.toMap();
            if (m.value("username") == far) {
                seen = true;
                QCOMPARE(m.value("storesLine").toString(), t("storeAccess") + QStringLiteral(": #") + QString::number(stores[1].id));
            }
            // Nobody deactivates themselves.
            if (m.value("username") == name)
                QVERIFY(!m.value("canDeactivate").toBool());
        }
        QVERIFY(seen);
    }

    void deactivation()
    {
        Signed s(server_.base, QStringLiteral("owner"));
        const QString name = QStringLiteral("ketadi%1").arg(++serial_);
        const Json made = awaitTask(s.f->api->post(QStringLiteral("/employees/"),
                                                   Json{{"username", name.toStdString()}, {"password", "parol-123"}, {"role", "AGENT"}}));
        auto tab = s.make<EmployeesTabController>();
        Toasts toasts(tab.get());
        QCOMPARE(tab->deactivateQuestion(name), t("deactivate") + QStringLiteral(": ") + name + u'?');
        QVERIFY(awaitTask(tab->deactivateAsync(made["id"].get<qint64>(), name)));
        QCOMPARE(toasts.seen.first().first, t("deactivated") + QStringLiteral(": ") + name);
        for (const QVariant &r : tab->rows())
            if (r.toMap().value("username") == name) {
                QVERIFY(r.toMap().value("storesLine").toString().endsWith(QStringLiteral(" · ") + t("inactive")));
                QVERIFY(!r.toMap().value("canDeactivate").toBool());
            }
        // The server says no to a second time or a stranger: an error notice.
        QVERIFY(!awaitTask(tab->deactivateAsync(999999, QStringLiteral("nobody"))));
        QCOMPARE(toasts.lastKind(), QStringLiteral("err"));
    }

    void deviceTab()
    {
        Signed s(server_.base, QStringLiteral("kassir"));
        auto c = s.make<DeviceTabController>();
        c->setProperty("db", QVariant::fromValue(s.f->db.get()));
        Toasts toasts(c.get());
        QCOMPARE(c->rows().size(), 5);
        QCOMPARE(c->rows()[0].toMap().value("value").toString(), s.f->auth->storeName());
        QCOMPARE(c->rows()[2].toMap().value("value").toString(), t("printerNotConnected"));
        QCOMPARE(c->rows()[4].toMap().value("value").toString(), s.f->settings->apiBase());
        QCOMPARE(c->resetCacheQuestion(), QString());
        QCOMPARE(c->logoutQuestion(), QString());

        awaitTask(c->fullSyncAsync());
        QCOMPARE(toasts.lastText(), t("syncDone"));
        QVERIFY(!c->busy());
        QVERIFY(s.f->sync->lastSync().isValid());
        const size_t products = awaitTask(s.f->db->activeProducts()).size();
        QVERIFY(products > 0);

        // The cache reset empties the local copy and fills it again from the server.
        awaitTask(c->resetCacheAsync());
        QCOMPARE(toasts.lastText(), t("cacheCleared"));
        QCOMPARE(awaitTask(s.f->db->activeProducts()).size(), products);

        awaitTask(c->checkUpdateAsync());
        QVERIFY(!c->busy());
        QVERIFY(!toasts.seen.isEmpty());

        // Something waits to be sent: the reset and the sign-out ask first, with the count.
        s.f->api->setApiBase(QStringLiteral("http://127.0.0.1:9"));
        awaitTask(s.f->sync->queueOp(QStringLiteral("expense.create"), Json{{"amount", "1000.00"}, {"note", "x"}}));
        QTRY_VERIFY(c->pending() > 0);
        QCOMPARE(c->resetCacheQuestion(),
                 t("outboxCount") + QStringLiteral(": ") + QString::number(c->pending()) + QStringLiteral(". ") + t("resetCache") + u'?');
        QVERIFY(c->logoutQuestion().endsWith(t("logout") + u'?'));
        // A synchronisation that cannot reach the server is an error notice; the flag clears.
        awaitTask(c->fullSyncAsync());
        QCOMPARE(toasts.lastKind(), QStringLiteral("err"));
        QVERIFY(!c->busy());
    }
};

QTEST_MAIN(TstSozlamalarControllers)
#include "tst_sozlamalar_controllers.moc"
