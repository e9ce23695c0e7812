/*
 * Loads the customers page into a real QML window and works it with mouse and keyboard, once for
 * each pair of language and window size. A Page object builds the services over temporary storage,
 * signs the owner in and only then loads the QML, and takes them down in the reverse order. The
 * test follows one path through the page: list, search, debtors, profile, money dialog, new
 * customer dialog. The dialogs are left with Escape and nothing is saved, so the shared server's
 * customers stay the same for the next data row.
 */
#include "app/AppEntry.h"
#include "app/ZarivoApp.h"
#include "core/auth/AuthProvider.h"
#include "core/storage/AppStorage.h"
#include "core/storage/PrefKeys.h"
#include "support/AwaitTask.h"
#include "support/QuickItems.h"
#include "support/ReferenceServer.h"
#include "support/TestPlatform.h"

#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The program's services over a temporary platform, the owner signed in at the reference server,
// showing the customers page.
struct Page {
    // Members are destroyed from the last to the first, so the temporary directory outlives the
    // storage, the view and the services that may use it.
    QTemporaryDir home;
    TestPlatform platform;
    AppStorage storage;
    QQuickView view;
    std::unique_ptr<ZarivoApp> app;

    Page(const QString &base, const QString &lang, QSize size)
    {
        // This changes the environment of the whole process, not just of this page; each new Page
        // sets it again to its own directory.
        qputenv("HOME", QFile::encodeName(home.path()));
        // Language and server address must be in the preferences before ZarivoApp is built and
        // signs in.
        platform.prefs().setValue(PrefKeys::lang, lang);
        platform.prefs().setValue(PrefKeys::apiBase, base);
        zarivo::prepareEngine(*view.engine());
        storage.init(platform.plugins());
        app = std::make_unique<ZarivoApp>(*view.engine(), platform.plugins(), storage);
        // The login is awaited before the QML is loaded, so the page starts with a signed-in user.
        awaitTask(app->auth().login(QStringLiteral("owner"), ReferenceServer::password));
        view.resize(size);
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.setSource(QUrl::fromLocalFile(QStringLiteral(ZARIVO_SOURCE_DIR "/tests/features/mijozlar/MijozlarPage.qml")));
    }
    ~Page()
    {
        // The QML goes first, since its bindings may still refer to the services owned by app.
        // Warnings from bindings that lose their objects would fail the test, see init().
        view.setSource(QUrl());
        app.reset();
    }

    // Three ways to look things up are needed. item() walks the visual tree of the window, popup()
    // searches the object tree because a popup is not itself an item, and inPopup() walks the
    // visual tree from the popup's own content item.
    QQuickItem *item(const char *name) const { return itemNamed(view.contentItem(), QString::fromLatin1(name)); }
    QObject *popup(const char *name) const { return view.rootObject()->findChild<QObject *>(QString::fromLatin1(name)); }
    QQuickItem *inPopup(QObject *p, const char *name) const
    {
        return itemNamed(p->property("contentItem").value<QQuickItem *>(), QString::fromLatin1(name));
    }

    // The click goes to the item's centre in scene coordinates, so the item must be visible. A
    // failed QVERIFY here marks the test as failed but returns only from this helper; the calling
    // test goes on.
    void click(QQuickItem *target)
    {
        QVERIFY(target);
        QVERIFY(target->isVisible());
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }
    void shot(const QString &name)
    {
        // Pictures are taken only on request. The variable's value is the start of the file name:
        // "out" gives "out-list-uz phone.png" for the first picture of that data row.
        if (!qEnvironmentVariableIsSet("ZARIVO_MIJOZLAR_SHOT"))
            return;
        // Gives running animations time to finish before the window is grabbed.
        QTest::qWait(400);
        view.grabWindow().save(qEnvironmentVariable("ZARIVO_MIJOZLAR_SHOT") + QLatin1Char('-') + name + QLatin1Char('-')
                               + QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".png"));
    }
};

} // namespace

// The customers page in the real QML engine against the reference server, at phone and desktop
// width in the three languages: list, debtors, profile with both tabs, and both dialogs.
class TstMijozlarQml : public QObject {
    Q_OBJECT

    ReferenceServer server_;

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        if (!ReferenceServer::available())
            QSKIP("zarivo-server is not built");
        QVERIFY2(server_.start(), qPrintable(server_.error));
    }
    // Runs before every data row. Any warning, including those the QML engine prints for a broken
    // binding, then counts as a failure.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    void screenProfileAndDialogs_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QSize>("size");
        // Three languages at two sizes make six rows, and the row's name also ends up in the
        // picture's file name.
        for (const char *lang : {"uz", "ru", "en"}) {
            QTest::newRow((std::string(lang) + " phone").c_str()) << QString::fromLatin1(lang) << QSize(412, 915);
            QTest::newRow((std::string(lang) + " desktop").c_str()) << QString::fromLatin1(lang) << QSize(1280, 800);
        }
    }

    void screenProfileAndDialogs()
    {
        QFETCH(QString, lang);
        QFETCH(QSize, size);
        Page page(server_.base, lang, size);
        QVERIFY2(page.view.status() == QQuickView::Ready, qPrintable(page.view.errors().value(0).toString()));
        page.view.show();
        // Clicks and key presses need a window that is really on the screen.
        QVERIFY(QTest::qWaitForWindowExposed(&page.view));

        // The list arrives, largest debt first.
        QTRY_VERIFY_WITH_TIMEOUT(page.item("customerRow0"), 20000);
        // The tile is filled from the loaded list, so it must have moved away from zero once a row
        // exists.
        QVERIFY(page.item("tileCustomers")->property("value").toString() != QLatin1String("0"));
        page.shot(QStringLiteral("list"));

        // Searching narrows the list to nothing, then back.
        page.click(page.item("searchField"));
        for (const char ch : {'z', 'z', 'q'})
            QTest::keyClick(&page.view, ch);
        QTRY_VERIFY(page.item("nothingFound") && page.item("nothingFound")->isVisible());
        // Selects the whole search text and deletes it, as a user would, in place of setting the
        // property.
        QTest::keyClick(&page.view, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&page.view, Qt::Key_Backspace);
        QTRY_VERIFY(page.item("customerRow0"));

        // The debtors card opens and lists the overdue ones.
        page.click(page.item("debtorsHint"));
        QTRY_VERIFY_WITH_TIMEOUT(page.item("debtorRow0"), 20000);
        QVERIFY(page.item("sendTelegramButton")->isVisible());
        page.shot(QStringLiteral("debtors"));
        page.click(page.item("expandButton"));
        QTRY_VERIFY(page.item("debtorsHint")->isVisible());

        // The profile of the first customer, both tabs.
        QObject *profile = page.popup("customerProfile");
        QVERIFY(profile);
        page.click(page.item("customerRow0"));
        QTRY_VERIFY(profile->property("opened").toBool());
        // Opening and loading are separate: the profile shows at once and its data arrives later,
        // so both are waited for in turn.
        QTRY_VERIFY_WITH_TIMEOUT(!page.popup("profileController")->property("loading").toBool(), 20000);
        QVERIFY(page.popup("profileController")->property("error").toString().isEmpty());
        page.shot(QStringLiteral("profile"));
        profile->setProperty("tab", QStringLiteral("ledger"));
        QTRY_VERIFY(page.inPopup(profile, "ledgerRows") && page.inPopup(profile, "ledgerRows")->isVisible());
        page.shot(QStringLiteral("ledger"));

        // Paying the debt from the profile opens the money dialog with the debt as the amount.
        QQuickItem *pay = page.inPopup(profile, "payDebtButton");
        QVERIFY(pay && pay->isVisible());
        page.click(pay);
        QObject *money = page.popup("moneyDialog");
        QTRY_VERIFY(money->property("opened").toBool());
        // The profile closes by itself when the money dialog takes over.
        QTRY_VERIFY(!profile->property("visible").toBool());
        QVERIFY(!page.inPopup(money, "amountField")->property("text").toString().isEmpty());
        page.shot(QStringLiteral("money"));
        QTest::keyClick(&page.view, Qt::Key_Escape);
        QTRY_VERIFY(!money->property("visible").toBool());

        // A new customer.
        page.click(page.item("newCustomerButton"));
        QObject *dialog = page.popup("customerDialog");
        QTRY_VERIFY(dialog->property("opened").toBool());
        // The opening debt can be entered because no customer is being edited.
        QVERIFY(page.inPopup(dialog, "openingDebtField")->isVisible());
        page.shot(QStringLiteral("new"));
        QTest::keyClick(&page.view, Qt::Key_Escape);
        QTRY_VERIFY(!dialog->property("visible").toBool());
    }
};

QTEST_MAIN(TstMijozlarQml)
#include "tst_mijozlar_qml.moc"
