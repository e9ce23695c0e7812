/*
 * Drives the history, return dialog and shift close controllers without a screen: a test calls a
 * controller, then checks the signals it emitted and, where something was written, reads the
 * record back from the server. Tests that need data sign in through signedIn and hand the
 * fixture's services to the controller; the text and sum rules run on bare values or an unwired
 * controller. One server process serves the whole run, so what a test writes may be seen by those
 * after it. Two tests stop that server midway and have to start it again before they end.
 */
#include "CartFixture.h"

#include "core/l10n/S.h"
#include "core/utils/Fmt.h"
#include "features/tarix/ReturnDialogController.h"
#include "features/tarix/TarixController.h"
#include "shared/ui/JsonVariant.h"
#include "shared/ui/ShiftCloseController.h"
#include "support/ReferenceServer.h"

#include <QDate>
#include <QGuiApplication>
#include <QSignalSpy>

namespace {

// Reads an amount that may arrive as a string or as a number. A missing key, a null value or a j
// that is not an object gives 0, so a check against 0 cannot tell an absent field from a real
// zero. An object or array under the key throws.
double num(const Json &j, const char *key)
{
    const auto it = j.find(key);
    if (it == j.end() || it->is_null())
        return 0;
    return it->is_string() ? Fmt::toDouble(QString::fromStdString(it->get<std::string>())) : it->get<double>();
}

// The date in the process's local zone, which main sets before any test runs. The ISO form, such
// as 2026-12-18, is compared as plain text with the dates in queries and answers.
QString today()
{
    return QDate::currentDate().toString(Qt::ISODate);
}

} // namespace

// The history screen's controllers and the shared shift close against the reference server's
// demo: four days of receipts, a return, expenses and closed days at the first store.
class TstTarixControllers : public QObject {
    Q_OBJECT

    ReferenceServer server_;

    // Builds a new fixture with its own session, signs the user in and selects the first store
    // offered. Later queries take their store from auth->storeIdOrZero(), so the login and the
    // store choice have to be finished before the fixture is handed out.
    std::unique_ptr<CartFixture> signedIn(const QString &user)
    {
        auto f = std::make_unique<CartFixture>(server_.base, false);
        awaitTask(f->auth->login(user, ReferenceServer::password));
        if (!f->auth->stores().isEmpty())
            f->auth->setStore(f->auth->stores().first().id);
        return f;
    }

    // Gives the controller plain pointers into the fixture without passing ownership. The fixture
    // has to outlive the controller, so tests declare f before c and c is destroyed first.
    static void wire(CartFixture &f, TarixController &c)
    {
        c.setApi(f.api.get());
        c.setAuth(f.auth.get());
        c.setSync(f.sync.get());
        c.setSettings(f.settings.get());
    }

    // Blocks until the answer is there and goes past the client's cache. A cached list could
    // otherwise hide what a test has just written and make the check after it meaningless.
    static Json get(CartFixture &f, const QString &path, ApiQuery query = {})
    {
        return awaitTask(f.api->get(path, std::move(query), ApiClient::Caching::Bypass));
    }

    // Every operation of that type has been taken by the server.
    static bool allSent(CartFixture &f, const QString &type)
    {
        const auto ops = f.outbox(type);
        // The empty case is ruled out first because all_of is true for an empty list; a poll would
        // otherwise succeed before the operation had even been queued.
        return !ops.empty() && std::all_of(ops.cbegin(), ops.cend(), [](const OutboxData &op) { return op.status == QLatin1String("sent"); });
    }

    // Unwraps the rows of an answer that carries them under "results" and passes anything that is
    // not an object through as it is. An object without that key gives an empty array, so callers
    // can loop without a check.
    static Json results(const Json &answer) { return answer.is_object() ? answer.value("results", Json::array()) : answer; }

    // A receipt of the first store with at least two lines and nothing returned yet.
    static Json freshReceipt(CartFixture &f)
    {
        const Json list = results(get(f, QStringLiteral("/receipts/"), {{QStringLiteral("store"), f.auth->storeIdOrZero()}}));
        for (const Json &r : list) {
            // Two lines are the minimum because partialReturn sets one line back to 0 and still
            // expects at least one other in the request.
            if (r["lines"].size() < 2)
                continue;
            bool untouched = true;
            // The list answer already carries the lines, so no request per receipt is needed. A
            // line without returned_qty counts as untouched, since num reads it as 0.
            for (const Json &l : r["lines"])
                untouched = untouched && num(l, "returned_qty") == 0;
            if (untouched)
                return r;
        }
        // A null value, not an empty object; the caller tells it from a receipt with is_object().
        return {};
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Moves the standard data and settings folders to test locations, so a run does not touch
        // those of an installed till. It has to happen before the first fixture asks for a path.
        QStandardPaths::setTestModeEnabled(true);
        // A skip in initTestCase skips the whole class, including the table tests that need no
        // server.
        if (!ReferenceServer::available())
            QSKIP("zarivo-server is not built");
        QVERIFY2(server_.start(), qPrintable(server_.error));
    }

    void receiptsQueryFollowsTheNumber()
    {
        TarixController c;
        QCOMPARE(c.receiptsQuery().value(QStringLiteral("date")).toString(), today());
        // The key is the date and the number joined by a bar, so with no number it ends in the
        // bar.
        QCOMPARE(c.receiptsKey(), today() + QStringLiteral("|"));
        c.submitNumber(QStringLiteral("  R-12 "));
        QCOMPARE(c.receiptNumber(), QStringLiteral("R-12"));
        // A number searches every day.
        QCOMPARE(c.receiptsQuery().value(QStringLiteral("date")).toString(), QString());
        QCOMPARE(c.receiptsQuery().value(QStringLiteral("number")).toString(), QStringLiteral("R-12"));
        // Blanks trim to an empty number, which lifts the search. The date filter then returns by
        // itself: searching by number leaves the date out of the query but does not forget it.
        c.submitNumber(QStringLiteral("   "));
        QCOMPARE(c.receiptsQuery().value(QStringLiteral("date")).toString(), today());
        // With the date cleared too, both halves of the key are empty and the list is bound to no
        // day.
        c.setReceiptDate(QString());
        QCOMPARE(c.receiptsKey(), QStringLiteral("|"));
    }

    void tabFromSub_data()
    {
        QTest::addColumn<QString>("sub");
        QTest::addColumn<QString>("tab");
        QTest::newRow("shifts") << "shifts" << "shifts";
        QTest::newRow("movements") << "movements" << "movements";
        QTest::newRow("expenses") << "expenses" << "expenses";
        QTest::newRow("no such tab") << "settings" << "receipts";
    }

    void tabFromSub()
    {
        QFETCH(QString, sub);
        QFETCH(QString, tab);
        TarixController c;
        // Starts on a tab that no row expects. The "settings" row therefore passes only if
        // handleSub really moves from returns to receipts, not because receipts happened to be
        // open already.
        c.setTab(QStringLiteral("returns"));
        c.handleSub(sub);
        QCOMPARE(c.tab(), tab);
    }

    // A receipt id in the route opens that receipt once, however often the screen asks again.
    void receiptIdFromSubOpensOnce()
    {
        auto f = signedIn(QStringLiteral("owner"));
        const Json receipt = results(get(*f, QStringLiteral("/receipts/"), {{QStringLiteral("store"), f->auth->storeIdOrZero()}})).at(0);
        TarixController c;
        wire(*f, c);
        QSignalSpy opened(&c, &TarixController::receiptOpened);
        const QString sub = QString::number(receipt["id"].get<qint64>());
        c.handleSub(sub);
        // wait() counts only signals that arrive while it runs, so this relies on handleSub
        // emitting after the server's answer and not during the call itself.
        QVERIFY(opened.wait(10000));
        QCOMPARE(opened.first().at(0).toMap().value(QStringLiteral("number")).toString(),
                 QString::fromStdString(receipt["number"].get<std::string>()));
        QVERIFY(opened.first().at(0).toMap().value(QStringLiteral("lines")).toList().size() > 0);
        c.handleSub(sub);
        // Keeps the event loop running long enough for a second opening to show up; comparing the
        // count straight after the call would prove nothing, as the answer comes later.
        QTest::qWait(300);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(c.tab(), QStringLiteral("receipts"));

        // An id the server does not know: an error notice, nothing opens.
        QSignalSpy toasts(&c, &TarixController::toast);
        // A different id is a new request, so the once-only rule does not hold it back. The toast
        // carries its text as argument 0 and its kind as argument 1.
        c.handleSub(QStringLiteral("999999"));
        QVERIFY(toasts.wait(10000));
        QCOMPARE(toasts.first().at(1).toString(), QStringLiteral("err"));
        QCOMPARE(opened.size(), 1);
    }

    void findAndReturnByNumber()
    {
        auto f = signedIn(QStringLiteral("kassir"));
        TarixController c;
        wire(*f, c);
        QSignalSpy toasts(&c, &TarixController::toast);
        QSignalSpy found(&c, &TarixController::returnRequested);

        // Finding nothing is an ordinary outcome: the task gives false and the notice is a "warn"
        // that repeats the number, not the "err" used for an unknown id in the route.
        QVERIFY(!awaitTask(c.findAndReturnAsync(QStringLiteral("NO-SUCH-1"))));
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(toasts.first().at(0).toString(), S(QStringLiteral("uz")).t(QStringLiteral("nothingFound")) + QStringLiteral(": NO-SUCH-1"));
        QCOMPARE(toasts.first().at(1).toString(), QStringLiteral("warn"));
        QCOMPARE(found.size(), 0);

        // The till's own number finds the receipt as well as the server's.
        QVERIFY(awaitTask(c.findAndReturnAsync(QStringLiteral("DEMO-3-2"))));
        QCOMPARE(found.size(), 1);
        const QVariantMap receipt = found.first().at(0).toMap();
        QCOMPARE(receipt.value(QStringLiteral("local_number")).toString(), QStringLiteral("DEMO-3-2"));
        // Searches again with the server's number taken from the first hit. Both numbers have to
        // lead to the same id.
        QVERIFY(awaitTask(c.findAndReturnAsync(receipt.value(QStringLiteral("number")).toString())));
        QCOMPARE(found.last().at(0).toMap().value(QStringLiteral("id")), receipt.value(QStringLiteral("id")));
    }

    void qtyText_data()
    {
        QTest::addColumn<double>("qty");
        QTest::addColumn<QString>("text");
        // A whole quantity keeps one decimal, so 2 becomes "2.0", while 0.125 keeps all three. The
        // same text goes into the return request, as partialReturn checks.
        QTest::newRow("whole") << 2.0 << "2.0";
        QTest::newRow("half") << 1.5 << "1.5";
        QTest::newRow("weighed") << 0.125 << "0.125";
        QTest::newRow("zero") << 0.0 << "0.0";
    }

    void qtyText()
    {
        QFETCH(double, qty);
        QFETCH(QString, text);
        QCOMPARE(ReturnDialogController::qtyText(qty), text);
    }

    void returnNotice_data()
    {
        QTest::addColumn<QVariantMap>("answer");
        QTest::addColumn<QString>("text");
        // Cash and debt go in as strings and the balance as a bare number, so doneText has to read
        // both forms.
        const auto answer = [](double cash, double qarz, double balans) {
            return QVariantMap{{QStringLiteral("number"), QStringLiteral("Q-7")},
                               {QStringLiteral("cash_refund"), Fmt::fixed(cash)},
                               {QStringLiteral("qarz_reversed"), Fmt::fixed(qarz)},
                               {QStringLiteral("balans_reversed"), balans}};
        };
        const S s(QStringLiteral("uz"));
        const QString head = s.t(QStringLiteral("returnDone")) + QStringLiteral(": Q-7 — ") + s.t(QStringLiteral("refund"));
        QTest::newRow("cash only") << answer(12000, 0, 0) << head + QStringLiteral(" 12.000");
        // The cash part is written even when it is 0, while debt and balance parts of 0 are left
        // out. Here cash 0 and debt 8000 give " 0, " followed by the debt word and " 8.000", with
        // the dot grouping thousands.
        QTest::newRow("debt first") << answer(0, 8000, 0)
                                    << head + QStringLiteral(" 0, ") + s.t(QStringLiteral("qarzReversed")) + QStringLiteral(" 8.000");
        QTest::newRow("all three") << answer(1000, 2000, 3000)
                                   << head + QStringLiteral(" 1.000, ") + s.t(QStringLiteral("qarzReversed")) + QStringLiteral(" 2.000, ")
                                          + s.t(QStringLiteral("balansReversed")) + QStringLiteral(" 3.000");
    }

    void returnNotice()
    {
        QFETCH(QVariantMap, answer);
        QFETCH(QString, text);
        QCOMPARE(ReturnDialogController::doneText(answer, S(QStringLiteral("uz"))), text);
    }

    // A partial return made through the dialog's rules, then one that would go beyond the sale.
    void partialReturn()
    {
        auto f = signedIn(QStringLiteral("kassir"));
        const Json receipt = freshReceipt(*f);
        QVERIFY2(receipt.is_object(), "the demo has no untouched receipt with two lines");
        ReturnDialogController c;
        c.setApi(f->api.get());
        c.setSync(f->sync.get());
        c.setSettings(f->settings.get());
        c.openFor(jsonToVariant(receipt).toMap());
        QSignalSpy toasts(&c, &ReturnDialogController::toast);
        QSignalSpy done(&c, &ReturnDialogController::done);
        const int n = int(receipt["lines"].size());
        QCOMPARE(c.lines().size(), n);

        // Nothing typed: a warning and no request.
        QVERIFY(!awaitTask(c.submitAsync(QString())));
        QCOMPARE(toasts.last().at(0).toString(), S(QStringLiteral("uz")).t(QStringLiteral("selectLines")));
        QCOMPARE(done.size(), 0);

        // All, then one line back to 0: the others go with their full quantities.
        c.fillAll();
        QCOMPARE(c.qtys().at(0),
                 ReturnDialogController::qtyText(num(receipt["lines"][0], "qty")));
        // A quantity of 0 drops the line from the request instead of sending a zero. Entry i - 1
        // of the request therefore matches line i of the receipt in the loop below.
        c.setQty(0, QStringLiteral("0"));
        QVariantList sent = c.requestLines();
        QCOMPARE(sent.size(), n - 1);
        for (int i = 1; i < n; ++i) {
            QCOMPARE(sent.at(i - 1).toMap().value(QStringLiteral("receipt_line_id")).toLongLong(),
                     receipt["lines"][size_t(i)]["id"].get<qint64>());
            QCOMPARE(sent.at(i - 1).toMap().value(QStringLiteral("qty")).toString(),
                     ReturnDialogController::qtyText(num(receipt["lines"][size_t(i)], "qty")));
        }

        // More than sold is sent as what was sold; the refund line shows what was typed.
        c.openFor(jsonToVariant(receipt).toMap());
        const double price0 = num(receipt["lines"][0], "unit_price");
        c.setQty(0, QStringLiteral("99"));
        // The refund and the request deliberately differ here: for a line that sold 2, the refund
        // counts 99 pieces while the request carries "2.0".
        QCOMPARE(c.refund(), 99 * price0);
        QCOMPARE(c.requestLines().at(0).toMap().value(QStringLiteral("qty")).toString(),
                 ReturnDialogController::qtyText(num(receipt["lines"][0], "qty")));

        // One piece of the first line comes back.
        c.setQty(0, QStringLiteral("1"));
        // This goes through to the server. The note is trimmed on the way, so the stored return
        // reads "broken" without the blanks.
        QVERIFY(awaitTask(c.submitAsync(QStringLiteral("  broken  "))));
        QCOMPARE(done.size(), 1);
        QCOMPARE(toasts.last().at(1).toString(), QStringLiteral("ok"));
        QVERIFY(toasts.last().at(0).toString().startsWith(S(QStringLiteral("uz")).t(QStringLiteral("returnDone")) + QStringLiteral(": ")));
        // The receipt is read anew because its returned_qty is the server's own count, and the
        // refusal below needs a receipt that already has one piece back.
        const Json after = get(*f, QStringLiteral("/receipts/%1/").arg(receipt["id"].get<qint64>()));
        QCOMPARE(num(after["lines"][0], "returned_qty"), 1.0);
        const Json returns = results(get(*f, QStringLiteral("/returns/"), {{QStringLiteral("receipt"), receipt["id"].get<qint64>()}}));
        QCOMPARE(returns.size(), size_t(1));
        QCOMPARE(QString::fromStdString(returns[0]["note"].get<std::string>()), QStringLiteral("broken"));

        // The full quantity again would exceed the sale: the server refuses, nothing is done.
        c.openFor(jsonToVariant(after).toMap());
        // With q sold and 1 already returned, asking for q again would make q + 1 in total, which
        // the server turns down.
        c.fillLine(0);
        QVERIFY(!awaitTask(c.submitAsync(QString())));
        QCOMPARE(toasts.last().at(1).toString(), QStringLiteral("err"));
        QCOMPARE(done.size(), 1);
        // Still one return on the server, so the refused request left no record behind.
        QCOMPARE(results(get(*f, QStringLiteral("/returns/"), {{QStringLiteral("receipt"), receipt["id"].get<qint64>()}})).size(),
                 size_t(1));
    }

    void shiftDifference_data()
    {
        QTest::addColumn<QVariant>("diff");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kind");
        // The kind depends on the size of the difference, not its direction: 0 is good, below 10
        // 000 either way is warn, and 10 000 itself is already bad. So -9999 gives warn and +10000
        // gives bad. Strings and numbers are both accepted, and a surplus gets a plus sign.
        QTest::newRow("short by 15 000") << QVariant(QStringLiteral("-15000.00")) << "-15.000" << "bad";
        QTest::newRow("over by 500") << QVariant(500.0) << "+500" << "warn";
        QTest::newRow("exact") << QVariant(QStringLiteral("0.00")) << "0" << "good";
        QTest::newRow("over by exactly 10 000") << QVariant(10000.0) << "+10.000" << "bad";
        QTest::newRow("short just below 10 000") << QVariant(-9999.0) << "-9.999" << "warn";
    }

    void shiftDifference()
    {
        QFETCH(QVariant, diff);
        QFETCH(QString, text);
        QFETCH(QString, kind);
        QCOMPARE(TarixController::diffText(diff), text);
        QCOMPARE(TarixController::diffKind(diff), kind);
    }

    // A closed day shows the count it keeps first and every later count beside it, with who and when.
    void shiftLineShowsLaterCounts()
    {
        TarixController c;
        // The later count is 0 on purpose of the check below: a drawer counted as empty is still a
        // count and has to be shown, not dropped as missing.
        const QVariantMap later{{QStringLiteral("counted_cash"), 0.0},
                                {QStringLiteral("closed_by_name"), QStringLiteral("Kassir Bir")},
                                {QStringLiteral("closed_at"), QStringLiteral("2026-12-18T15:30:00.000Z")}};
        QVariantMap shift{{QStringLiteral("closed_by_name"), QStringLiteral("Ega")},
                          {QStringLiteral("closed_at"), QStringLiteral("2026-12-18T14:00:00.000Z")},
                          {QStringLiteral("counted_cash"), 1234567.0}};
        const QString plain = c.shiftLine(shift);
        QVERIFY(!plain.contains(S(QStringLiteral("uz")).t(QStringLiteral("countedAgain"))));
        shift.insert(QStringLiteral("later_closes"), QVariantList{later});
        const QString text = c.shiftLine(shift);
        // Later counts are appended, so the line for the first count stays unchanged at the front.
        QVERIFY2(text.startsWith(plain), qPrintable(text));
        // The match stops after the name and comma because the closing time follows there, in a
        // form this test leaves open.
        QVERIFY2(text.contains(S(QStringLiteral("uz")).t(QStringLiteral("countedAgain")) + QStringLiteral(": 0 (Kassir Bir, ")),
                 qPrintable(text));
    }

    void cashSalesSumsCashOnly()
    {
        // Two NAQD rows, one a string and one a number, have to be added: 1500.50 + 99.5 = 1600.
        // The KARTA row of 700 stays out.
        const QVariantMap report{{QStringLiteral("by_method"),
                                  QVariantList{QVariantMap{{QStringLiteral("method"), QStringLiteral("NAQD")}, {QStringLiteral("total"), QStringLiteral("1500.50")}},
                                               QVariantMap{{QStringLiteral("method"), QStringLiteral("KARTA")}, {QStringLiteral("total"), 700}},
                                               QVariantMap{{QStringLiteral("method"), QStringLiteral("NAQD")}, {QStringLiteral("total"), 99.5}}}}};
        QCOMPARE(TarixController::cashSales(report), 1600.0);
        // An empty report has no by_method list and sums to 0.
        QCOMPARE(TarixController::cashSales({}), 0.0);
    }

    // Only owners and managers reopen, and the server agrees.
    void reopenShift()
    {
        auto kassir = signedIn(QStringLiteral("kassir"));
        TarixController asKassir;
        wire(*kassir, asKassir);
        QVERIFY(!asKassir.canReopen());
        Json shifts = results(get(*kassir, QStringLiteral("/shifts/"), {{QStringLiteral("store"), kassir->auth->storeIdOrZero()}}));
        Json closed;
        // There is no break, so the last shift in the answer that was never reopened is the one
        // used.
        for (const Json &s : shifts)
            if (!s.contains("reopened_at"))
                closed = s;
        QVERIFY(closed.is_object());
        const qint64 id = closed["id"].get<qint64>();
        const QString date = QString::fromStdString(closed["date"].get<std::string>());
        QSignalSpy refused(&asKassir, &TarixController::toast);
        // Called although canReopen is false: hiding the button is not enough, the call itself has
        // to fail with an error notice as well.
        QVERIFY(!awaitTask(asKassir.reopenShiftAsync(id, date)));
        QCOMPARE(refused.last().at(1).toString(), QStringLiteral("err"));

        auto owner = signedIn(QStringLiteral("owner"));
        TarixController c;
        wire(*owner, c);
        QVERIFY(c.canReopen());
        QSignalSpy toasts(&c, &TarixController::toast);
        // The counter is compared with its earlier value, since a successful reopening raises it
        // by exactly one.
        const int before = c.shiftsCounter();
        QVERIFY(awaitTask(c.reopenShiftAsync(id, date)));
        QCOMPARE(toasts.last().at(0).toString(),
                 S(QStringLiteral("uz")).t(QStringLiteral("shiftReopened")) + QStringLiteral(": ") + Fmt::date(date));
        QCOMPARE(c.shiftsCounter(), before + 1);
        shifts = results(get(*owner, QStringLiteral("/shifts/"), {{QStringLiteral("store"), owner->auth->storeIdOrZero()}}));
        bool reopened = false;
        // A reopened shift stays in the list and is marked by reopened_at. The id came from the
        // cashier's first store and is looked up in the owner's, so both users need the same first
        // store.
        for (const Json &s : shifts)
            reopened = reopened || (s["id"] == id && s.contains("reopened_at"));
        QVERIFY(reopened);
    }

    // Online the expense is posted at once; offline it waits in the outbox and arrives once.
    void newExpenseOnlineAndOffline()
    {
        auto f = signedIn(QStringLiteral("kassir"));
        awaitTask(f->sync->start());
        TarixController c;
        wire(*f, c);
        QSignalSpy toasts(&c, &TarixController::toast);
        const ApiQuery day{{QStringLiteral("store"), f->auth->storeIdOrZero()}, {QStringLiteral("date"), today()}};
        // Counts today's expenses with that title on the server, adding 1 for each match. A double
        // delivery would show up as 2, which a mere search for the title would miss.
        const auto count = [&](const std::string &title) {
            int n = 0;
            for (const Json &e : results(get(*f, QStringLiteral("/expenses/"), day)))
                n += e["title"] == title;
            return n;
        };

        // A title of blanks counts as empty and is refused before the amount matters.
        QVERIFY(!awaitTask(c.newExpenseAsync(QStringLiteral("   "), QStringLiteral("100"))));
        QCOMPARE(toasts.last().at(0).toString(), S(QStringLiteral("uz")).t(QStringLiteral("required")));

        // The title is trimmed and a decimal comma is accepted, so "12,5" is stored as 12.5.
        QVERIFY(awaitTask(c.newExpenseAsync(QStringLiteral(" Suv "), QStringLiteral("12,5"))));
        QCOMPARE(toasts.last().at(0).toString(), S(QStringLiteral("uz")).t(QStringLiteral("expenseSaved")) + QStringLiteral(": ") + Fmt::money(12.5));
        QCOMPARE(count("Suv"), 1);
        // Relies on the new expense standing first in today's list.
        QCOMPARE(num(results(get(*f, QStringLiteral("/expenses/"), day)).at(0), "amount"), 12.5);

        // The till is told it is offline before the server goes away, so the next expense takes
        // the offline path from the start.
        f->connectivity.set(false);
        QVERIFY(!f->sync->online());
        server_.stop();
        // Saving offline is a success as well: the task gives true, and only the suffix in the
        // notice tells the user that the expense is still waiting.
        QVERIFY(awaitTask(c.newExpenseAsync(QStringLiteral("Non"), QStringLiteral("3000"))));
        QCOMPARE(toasts.last().at(0).toString(), S(QStringLiteral("uz")).t(QStringLiteral("expenseSaved")) + QStringLiteral(": ")
                                                      + Fmt::money(3000) + S(QStringLiteral("uz")).t(QStringLiteral("offlineSuffix")));
        // Exactly one, so the expense posted online above left no entry of this type in the
        // outbox.
        QCOMPARE(f->outbox(QStringLiteral("expense.create")).size(), size_t(1));
        // The server has to be up before connectivity returns, so that a sync run set off by the
        // change finds something to talk to.
        QVERIFY2(server_.start(), qPrintable(server_.error));
        f->connectivity.set(true);
        // Should the network's return meet a run still failing, the next run takes it.
        QTRY_VERIFY_WITH_TIMEOUT((f->sync->busy() || (f->sync->requestSync(), true)) && allSent(*f, QStringLiteral("expense.create")), 30000);
        // One more full run after the operation is marked sent. If sent operations went out again,
        // the count below would be 2.
        f->sync->requestSync();
        QTRY_VERIFY_WITH_TIMEOUT(!f->sync->busy(), 20000);
        QCOMPARE(count("Non"), 1);
    }

    // Today's report and expenses when the server answers; without it the day still closes, but
    // no report is printed.
    void shiftClose()
    {
        auto f = signedIn(QStringLiteral("kassir"));
        ShiftCloseController c;
        c.setApi(f->api.get());
        c.setAuth(f->auth.get());
        c.setSync(f->sync.get());
        c.setSettings(f->settings.get());
        QSignalSpy prepared(&c, &ShiftCloseController::prepared);
        QSignalSpy printed(&c, &ShiftCloseController::printRequested);
        QSignalSpy toasts(&c, &ShiftCloseController::toast);
        const S s(QStringLiteral("uz"));

        QVERIFY(awaitTask(c.prepareAsync()));
        QCOMPARE(prepared.size(), 1);
        QVERIFY(c.hasReport());
        QCOMPARE(c.date(), today());
        const Json report = get(*f, QStringLiteral("/reports/daily/"),
                                {{QStringLiteral("store"), f->auth->storeIdOrZero()}, {QStringLiteral("date"), today()}});
        // The suggested count is the expected cash rounded to a whole number and written as plain
        // digits, so 1234.5 would give "1235" without a thousands dot.
        QCOMPARE(c.countedPrefill(), QString::number(qRound64(num(report, "cash_expected"))));
        QVERIFY(c.info().startsWith(s.t(QStringLiteral("expectedCash")) + QStringLiteral(": ") + Fmt::money(num(report, "cash_expected"))));
        QVERIFY(!c.expenses().isEmpty());
        QCOMPARE(c.title(), s.t(QStringLiteral("closeShift")) + QStringLiteral(" — ") + Fmt::date(today()));

        // X: no counted cash; Z: the counted cash.
        QVERIFY(c.printReport(false, QStringLiteral("100"), QStringLiteral(" n ")));
        QVERIFY(!printed.last().at(2).isValid());
        QCOMPARE(printed.last().at(4).toString(), QStringLiteral("n"));
        QCOMPARE(printed.last().at(5).toBool(), false);
        QVERIFY(c.printReport(true, QStringLiteral("100,5"), QString()));
        QCOMPARE(printed.last().at(2).toDouble(), 100.5);

        // An empty counted cash closes nothing.
        QVERIFY(!c.close(QStringLiteral("  "), QString()));
        QVERIFY(awaitTask(c.closeAsync(QStringLiteral("12500"), QStringLiteral(" ok "))));
        QCOMPARE(toasts.last().at(0).toString(), s.t(QStringLiteral("shiftClosed")));
        // The notice can come before the server has the closing, which travels through the outbox.
        // Reading the shifts before it is sent could miss today's.
        QTRY_VERIFY_WITH_TIMEOUT(allSent(*f, QStringLiteral("shift.close")), 20000);
        Json todayShift;
        for (const Json &sh : results(get(*f, QStringLiteral("/shifts/"), {{QStringLiteral("store"), f->auth->storeIdOrZero()}})))
            if (sh["date"] == today().toStdString())
                todayShift = sh;
        QVERIFY(todayShift.is_object());
        QCOMPARE(num(todayShift, "counted_cash"), 12500.0);
        QCOMPARE(QString::fromStdString(todayShift["note"].get<std::string>()), QStringLiteral("ok"));

        // Without the server.
        server_.stop();
        // Preparing still succeeds, because the day may be closed without a report. The report and
        // the suggested count from the first call have to be gone, or old figures would be taken
        // for current ones.
        QVERIFY(awaitTask(c.prepareAsync()));
        QVERIFY(!c.hasReport());
        QCOMPARE(c.info(), s.t(QStringLiteral("offline")));
        QCOMPARE(c.countedPrefill(), QString());
        const int before = printed.size();
        // Without a report nothing is sent to the printer, even with a counted sum given; the user
        // gets a notice instead.
        QVERIFY(!c.printReport(true, QStringLiteral("1"), QString()));
        QCOMPARE(printed.size(), before);
        QCOMPARE(toasts.last().at(0).toString(), s.t(QStringLiteral("offlineReportLater")));
        QVERIFY2(server_.start(), qPrintable(server_.error));
    }
};

// A till in the shop's own zone, as the demo company's: "today" is the company's day at any
// hour the tests run.
int main(int argc, char *argv[])
{
    // Has to come before anything asks for the local time. tzset then makes the C library read the
    // changed variable.
    qputenv("TZ", "Asia/Tashkent");
    tzset();
    QGuiApplication app(argc, argv);
    TstTarixControllers test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_tarix_controllers.moc"
