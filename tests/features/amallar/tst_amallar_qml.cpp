/*
 * Drives the operations page in the QML engine with clicks and keystrokes, then checks the drawn
 * items, the app's outbox and the records on a reference server. Each slot builds its own
 * ServerScreen with a user, and in the first test also a language and a window size. The server
 * object is shared by the slots, so the slot that stops it must start it again. Items are found by
 * objectName at the moment they are needed, because dialogs appear and vanish during a test.
 * Results that come through the event loop are polled with the QTRY macros, while plain QVERIFY is
 * kept for states that must already hold.
 */
#include "app/ZarivoApp.h"
#include "core/cart/CartProvider.h"
#include "core/l10n/S.h"
#include "core/utils/Fmt.h"
#include "shared/ui/DocumentPrinter.h"
#include "support/ReferenceServer.h"
#include "support/ServerScreen.h"

#include <QDate>
#include <QGuiApplication>
#include <QRegularExpression>

namespace {

using Json = nlohmann::ordered_json;

// ZARIVO_SOURCE_DIR has to expand to a string literal, since it is joined to the rest of the path
// at compile time. The page is therefore found whatever the working directory is.
const QString page = QStringLiteral(ZARIVO_SOURCE_DIR "/tests/features/amallar/AmallarPage.qml");

// The first visible item of that name at or below `item`.
QQuickItem *visibleNamed(QQuickItem *item, const QString &name)
{
    // isVisible() is already false for a child of a hidden item, so giving up here loses nothing
    // below it. The null test lets a caller pass an item that was not found.
    if (!item || !item->isVisible())
        return nullptr;
    if (item->objectName() == name)
        return item;
    // The search goes depth first in childItems() order, so among several visible items of one
    // name the first in that order wins, and a hidden namesake is passed over.
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = visibleNamed(child, name))
            return found;
    return nullptr;
}

} // namespace

// The operations page in the real QML engine against the reference server, driven by pointer
// and key events as a cashier works it.
class TstAmallarQml : public QObject {
    Q_OBJECT

    ReferenceServer server_;

    // Searches afresh on each call and gives null for an item that is hidden or gone. The checks
    // that a dialog has closed rely on that null, and a pointer got here should not be kept across
    // a close.
    [[nodiscard]] QQuickItem *shown(ServerScreen &screen, const QString &name) const
    {
        return visibleNamed(screen.view.contentItem(), name);
    }
    // The click gives the field focus, then Ctrl+A and Backspace empty it, so the text replaces a
    // proposed value instead of being added to it. An empty text just clears the field.
    void typeInto(ServerScreen &screen, QQuickItem *field, const QString &text)
    {
        screen.click(field);
        screen.key(Qt::Key_A, Qt::ControlModifier);
        screen.key(Qt::Key_Backspace);
        screen.type(text);
    }
    // The text field inside a NumField.
    static QQuickItem *fieldOf(QQuickItem *numField)
    {
        // A NumField wraps its input, so keys must go to the item in its "field" property. Null
        // passes through for a NumField that was not found.
        return numField ? numField->property("field").value<QQuickItem *>() : nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Test mode moves the QStandardPaths locations to separate test directories, which keeps
        // the user's own files out of the run. It must be set before the first screen asks for a
        // path.
        QStandardPaths::setTestModeEnabled(true);
        if (!ReferenceServer::available())
            QSKIP("zarivo-server is not built");
        QVERIFY2(server_.start(), qPrintable(server_.error));
    }
    // Qt Test drops these patterns after each test function, so they are set in init(), which runs
    // before every one, and not once in initTestCase(). The pattern matches any text, so even a
    // QML binding warning fails the test.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    // The four actions and the hint at desktop and phone width, in the three languages; each
    // dialog opens and cancels.
    void cardsAndDialogs_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QSize>("size");
        QTest::newRow("uz desktop") << "uz" << QSize(1280, 800);
        QTest::newRow("ru phone") << "ru" << QSize(390, 844);
        QTest::newRow("en phone") << "en" << QSize(360, 740);
    }

    void cardsAndDialogs()
    {
        QFETCH(QString, lang);
        QFETCH(QSize, size);
        ServerScreen screen(server_.base, QStringLiteral("kassir"), ReferenceServer::password, lang, size);
        QVERIFY(screen.show(page));
        const S s(lang);
        QTRY_COMPARE(shown(screen, QStringLiteral("outboxPill"))->property("text").toString(), s.t(QStringLiteral("syncDone")));
        QVERIFY(shown(screen, QStringLiteral("offlineHint")));
        // Each card is paired with an item found inside its dialog. Seeing that item proves that
        // the click opened the right dialog.
        const struct {
            const char *card;
            const char *inside;
        } actions[] = {{"actionExpense", "expenseSave"}, {"actionDebt", "debtPay"}, {"actionShift", "closeAndPrint"},
                       {"actionNote", "noteBox"}};
        for (const auto &a : actions) {
            QQuickItem *card = shown(screen, QLatin1String(a.card));
            QVERIFY2(card, a.card);
            // The right edge of the card must stay within the window width, which is 360 in the
            // narrowest row.
            QVERIFY2(card->x() + card->width() <= size.width(), a.card);
            screen.click(card);
            QTRY_VERIFY2_WITH_TIMEOUT(shown(screen, QLatin1String(a.inside)), a.inside, 10000);
            screen.key(Qt::Key_Escape);
            // The dialog has to be gone before the next round, or the next click would meet the
            // open dialog instead of a card.
            QTRY_VERIFY2(!shown(screen, QLatin1String(a.inside)), a.inside);
        }
    }

    // An expense typed with the server stopped waits in the outbox, then arrives once.
    void expenseOffline()
    {
        ServerScreen screen(server_.base, QStringLiteral("kassir"), ReferenceServer::password);
        QVERIFY(screen.show(page));
        // The server goes down only after the page is up, so the loss of connection falls on the
        // expense alone.
        server_.stop();
        screen.click(shown(screen, QStringLiteral("actionExpense")));
        QTRY_VERIFY(shown(screen, QStringLiteral("expenseSave")));
        QQuickItem *title = shown(screen, QStringLiteral("expenseTitle"));
        // Keys go to whatever has focus, so typing earlier could lose letters. No click is made on
        // the title, so this also shows that the dialog focuses it by itself.
        QTRY_VERIFY(title->hasActiveFocus());
        screen.type(QStringLiteral("Qog'oz"));
        // The comma is the decimal separator here: "4500,5" must be read as 4500.5, which the
        // toast and the stored record confirm below.
        typeInto(screen, fieldOf(shown(screen, QStringLiteral("expenseAmount"))), QStringLiteral("4500,5"));
        screen.click(shown(screen, QStringLiteral("expenseSave")));
        const S s(QStringLiteral("uz"));
        QTRY_VERIFY(screen.toaster()->message().startsWith(s.t(QStringLiteral("expenseSaved")) + QStringLiteral(": ") + Fmt::money(4500.5)));
        // One waiting entry shows that the expense was queued although the server could not be
        // reached.
        QTRY_COMPARE(shown(screen, QStringLiteral("outboxPill"))->property("text").toString(),
                     s.t(QStringLiteral("outboxCount")) + QStringLiteral(": 1"));

        QVERIFY2(server_.start(), qPrintable(server_.error));
        // A run already failing when the server came back is followed by the next.
        QTRY_VERIFY_WITH_TIMEOUT((screen.app->sync().busy() || (screen.app->sync().requestSync(), true))
                                     && screen.app->sync().pendingCount() == 0,
                                 30000);
        QTRY_COMPARE(shown(screen, QStringLiteral("outboxPill"))->property("text").toString(), s.t(QStringLiteral("syncDone")));
        // Bypassing the cache makes the answer come from the server and not from a copy held by
        // the client. The query is narrowed to this store and today's date.
        const Json expenses = awaitTask(screen.app->api().get(QStringLiteral("/expenses/"),
                                                              {{QStringLiteral("store"), screen.app->auth().storeIdOrZero()},
                                                               {QStringLiteral("date"), QDate::currentDate().toString(Qt::ISODate)}},
                                                              ApiClient::Caching::Bypass));
        // Matches are counted instead of stopping at the first, so an expense sent twice by a
        // retry gives 2 and fails. The amount is compared as a number, not by its formatting.
        int found = 0;
        for (const auto &e : expenses["results"])
            found += e["title"] == "Qog'oz" && Fmt::toDouble(QString::fromStdString(e["amount"].dump())) == 4500.5;
        QVERIFY2(found == 1, expenses.dump().c_str());
    }

    // A debt payment: pick a debtor, the amount follows their debt, pay.
    void debtPayment()
    {
        ServerScreen screen(server_.base, QStringLiteral("kassir"), ReferenceServer::password);
        // The full pull is awaited before the page is shown, so the local data is in place before
        // a debtor is looked for.
        awaitTask(screen.app->sync().fullPull());
        QVERIFY(screen.show(page));
        screen.click(shown(screen, QStringLiteral("actionDebt")));
        QTRY_VERIFY(shown(screen, QStringLiteral("debtPay")));
        // No debtor has been picked yet, and until then the balance cannot be chosen as the
        // source.
        QVERIFY(!shown(screen, QStringLiteral("sourceBalance"))->isEnabled());
        screen.click(shown(screen, QStringLiteral("debtCustomerButton")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(screen, QStringLiteral("debtCustomer0")), 10000);
        screen.click(shown(screen, QStringLiteral("debtCustomer0")));
        QTRY_VERIFY(!shown(screen, QStringLiteral("debtCustomer0")));
        const QString amount = fieldOf(shown(screen, QStringLiteral("debtAmount")))->property("text").toString();
        // Nothing has been typed into the amount so far, so a value above zero can come only from
        // picking the debtor.
        QVERIFY(Fmt::toDouble(amount) > 0);
        typeInto(screen, fieldOf(shown(screen, QStringLiteral("debtAmount"))), QStringLiteral("1000"));
        screen.click(shown(screen, QStringLiteral("debtPay")));
        const S s(QStringLiteral("uz"));
        // Only the start and the end of the message are compared; the words between them are left
        // open.
        QTRY_VERIFY(screen.toaster()->message().startsWith(s.t(QStringLiteral("debtPaid")) + QStringLiteral(": ")));
        QVERIFY(screen.toaster()->message().endsWith(Fmt::money(1000)));
        QTRY_VERIFY_WITH_TIMEOUT(screen.app->sync().pendingCount() == 0, 20000);
    }

    // Closing the shift with the Z report: no printer here, so the report is shown, with the
    // counted cash; the X report before it has none.
    void closeShiftShowsTheZReport()
    {
        ServerScreen screen(server_.base, QStringLiteral("kassir"), ReferenceServer::password);
        QVERIFY(screen.show(page));
        // The printer object is found by type in the QML tree. Its preview title and text let the
        // report be checked as data instead of by its drawing.
        auto *printer = screen.root()->findChild<DocumentPrinter *>();
        QVERIFY(printer);
        const S s(QStringLiteral("uz"));
        screen.click(shown(screen, QStringLiteral("actionShift")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(screen, QStringLiteral("xReportButton")), 10000);
        QVERIFY(shown(screen, QStringLiteral("shiftInfo"))->property("text").toString().startsWith(s.t(QStringLiteral("expectedCash"))));

        screen.click(shown(screen, QStringLiteral("xReportButton")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(screen, QStringLiteral("previewPanel")), 10000);
        QCOMPARE(printer->previewTitle(), s.t(QStringLiteral("xReport")));
        QVERIFY(!printer->previewText().contains(s.t(QStringLiteral("countedCash"))));
        screen.key(Qt::Key_Escape);
        // Escape must close the preview alone: the shift dialog below it has to be there again for
        // the steps that follow.
        QTRY_VERIFY(!shown(screen, QStringLiteral("previewPanel")));
        QTRY_VERIFY(shown(screen, QStringLiteral("closeAndPrint")));

        // An empty counted cash does nothing.
        typeInto(screen, fieldOf(shown(screen, QStringLiteral("countedCash"))), QString());
        screen.click(shown(screen, QStringLiteral("closeAndPrint")));
        screen.click(shown(screen, QStringLiteral("closeShiftButton")));
        // Both closing buttons were pressed with no counted cash. The dialog must still be open
        // and the outbox empty, so neither button queued a close.
        QVERIFY(shown(screen, QStringLiteral("closeAndPrint")));
        QCOMPARE(screen.app->sync().pendingCount(), qint64(0));

        typeInto(screen, fieldOf(shown(screen, QStringLiteral("countedCash"))), QStringLiteral("250000"));
        screen.click(shown(screen, QStringLiteral("closeAndPrint")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(screen, QStringLiteral("previewPanel")), 10000);
        // With a counted sum the shift dialog goes away and the preview stays, unlike after the X
        // report, where the dialog remained.
        QTRY_VERIFY(!shown(screen, QStringLiteral("closeAndPrint")));
        QCOMPARE(printer->previewTitle(), s.t(QStringLiteral("zReport")));
        QVERIFY(printer->previewText().contains(s.t(QStringLiteral("countedCash"))));
        // The typed 250000 is printed with a dot between the thousands, as 250.000.
        QVERIFY(printer->previewText().contains(QStringLiteral("250.000")));
        QTRY_VERIFY_WITH_TIMEOUT(screen.app->sync().pendingCount() == 0, 20000);
    }
};

// A till in the shop's own zone, as the demo company's: "today" is the company's day at any
// hour the tests run.
int main(int argc, char *argv[])
{
    // The zone is set and reread with tzset() before the application object exists, so that no
    // date is worked out in the machine's own zone first. That is why main() is written out
    // instead of using QTEST_MAIN.
    qputenv("TZ", "Asia/Tashkent");
    tzset();
    QGuiApplication app(argc, argv);
    TstAmallarQml test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_amallar_qml.moc"
