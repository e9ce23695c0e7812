/*
 * Checks the report, daily, dashboard and statistics controllers in two ways. Static view
 * functions get hand-made JSON and their maps are compared with exact texts and sums; live
 * controllers load from one shared reference server and are checked mostly for agreement, such as
 * a total against the sum of its parts. A live test signs in, wires the controller to that
 * fixture, waits for a section to settle and then reads its result. The controllers are given
 * plain pointers into the fixture, so the fixture is declared first and destroyed last.
 */
#include "CartFixture.h"

#include "core/l10n/S.h"
#include "core/utils/Fmt.h"
#include "features/dashboard/DashboardController.h"
#include "features/hisobot/HisobotController.h"
#include "features/kunlik/KunlikController.h"
#include "features/statistika/StatistikaController.h"
#include "support/ReferenceServer.h"

#include <QSignalSpy>

namespace {

using Json = nlohmann::ordered_json;

// Waits until the model has an answer or a failure.
bool settled(AsyncDataModel *m)
{
    // True means an answer or a failure, so callers that need an answer check error() afterwards.
    // A model that is idle with no answer and no error keeps the wait going until it times out
    // with false. The wait runs the event loop, which lets network replies arrive.
    return QTest::qWaitFor([m] { return m->ready() || (!m->loading() && !m->error().isEmpty()); }, 20000);
}

// A result that is not a map becomes an empty one, so a missing key reads as zero, false or empty
// text.
QVariantMap resultOf(AsyncDataModel *m)
{
    return m->result().toMap();
}

// Table rows are lists of texts ready for display, so tests compare formatting as well as values.
QStringList cells(const QVariant &row)
{
    return row.toStringList();
}

// Uses this machine's date. Ranges count both ends, so 30 days up to today start at -29 and 7 days
// at -6.
QString isoToday(int addDays = 0)
{
    return QDate::currentDate().addDays(addDays).toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

// The report pages' controllers: their rules on hand-made answers, and their sections against
// the reference server's demo history.
class TstReportControllers : public QObject {
    Q_OBJECT

    ReferenceServer server_;

    // Returns after the login has completed, because the store list is read right after it. The
    // first store becomes the current one; a user without stores is left with none selected.
    std::unique_ptr<CartFixture> signedIn(const QString &user)
    {
        auto f = std::make_unique<CartFixture>(server_.base, false);
        awaitTask(f->auth->login(user, ReferenceServer::password));
        if (!f->auth->stores().isEmpty())
            f->auth->setStore(f->auth->stores().first().id);
        return f;
    }

    template <class C>
    void wire(C &c, CartFixture &f)
    {
        // Settings and user go in before the API, so a load that starts once the API is set finds
        // both.
        c.setSettings(f.settings.get());
        c.setAuth(f.auth.get());
        c.setApi(f.api.get());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Must precede the first use of standard paths, so that test runs write to their own
        // locations.
        QStandardPaths::setTestModeEnabled(true);
        // A skip in initTestCase skips the whole class, so the hand-made cases do not run without
        // the server either.
        if (!ReferenceServer::available())
            QSKIP("zarivo-server is not built");
        QVERIFY2(server_.start(), qPrintable(server_.error));
    }

    // The result banner and tiles: sign, colour key and margin by "result" and net revenue.
    void periodResult_data()
    {
        QTest::addColumn<QString>("result");
        QTest::addColumn<double>("netProfit");
        QTest::addColumn<double>("netRevenue");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<bool>("profit");
        QTest::addColumn<bool>("hasMargin");
        // The sign comes from "result" and is a true minus character in front of the absolute
        // amount, not the hyphen a formatted number would carry.
        QTest::newRow("loss") << "loss" << -1500.0 << 20000.0 << QStringLiteral("−1.500 so'm") << false << true;
        QTest::newRow("profit") << "profit" << 1500.0 << 20000.0 << QStringLiteral("1.500 so'm") << true << true;
        // Even a zero amount gets the minus, since anything but "profit" is treated as a loss.
        QTest::newRow("any other result is a loss") << "" << 0.0 << 0.0 << QStringLiteral("−0 so'm") << false << false;
        QTest::newRow("no revenue, no margin") << "profit" << 0.0 << 0.0 << QStringLiteral("0 so'm") << true << false;
    }
    void periodResult()
    {
        QFETCH(QString, result);
        QFETCH(double, netProfit);
        QFETCH(double, netRevenue);
        QFETCH(QString, amount);
        QFETCH(bool, profit);
        QFETCH(bool, hasMargin);
        // Numbers and decimal strings are mixed on purpose of the case: both forms must be read as
        // amounts.
        const Json report{{"result", result.toStdString()}, {"net_profit", netProfit}, {"net_revenue", netRevenue},
                          {"gross_profit", "5000.00"}, {"supplier_purchases", "1000.10"}, {"supplier_payments", "1000.30"},
                          {"days", Json::array()}};
        const QVariantMap v = HisobotController::periodView(report);
        QCOMPARE(v.value("amountText").toString(), amount);
        QCOMPARE(v.value("profit").toBool(), profit);
        QCOMPARE(v.value("hasMargin").toBool(), hasMargin);
        // The margin is gross profit over net revenue: 5000 / 20000 = 25%. Net profit plays no
        // part, so the loss row has the same margin. With zero revenue there is nothing to divide
        // by and hasMargin is false.
        if (hasMargin)
            QCOMPARE(v.value("margin").toDouble(), 25.0);
        // Paid more than bought: nothing unpaid, exactly.
        QCOMPARE(v.value("unpaid").toDouble(), -0.2);
    }

    // Only days with receipts, expenses or supplier goods are rows; the net profit carries "+"
    // from 0 up; the chart still has every day.
    void periodDays()
    {
        // Five days, each for one rule: receipts with zero profit, nothing at all, expenses alone,
        // supplier goods alone, and an unreadable date.
        const Json report{{"result", "profit"},
                          {"days", Json::array({
                                       Json{{"date", "2026-03-01"}, {"receipts_count", 2}, {"net_revenue", "100.00"}, {"net_profit", "0.00"}},
                                       Json{{"date", "2026-03-02"}, {"receipts_count", 0}, {"expenses", "0.00"}},
                                       Json{{"date", "2026-03-03"}, {"expenses", "50.00"}, {"net_profit", "-50.00"}},
                                       Json{{"date", "2026-03-04"}, {"supplier_purchases", "10.00"}},
                                       Json{{"date", "bad"}, {"receipts_count", 1}},
                                   })}};
        const QVariantMap v = HisobotController::periodView(report);
        const QVariantList rows = v.value("rows").toList();
        QCOMPARE(rows.size(), 4);
        // Fields absent from the day, such as expenses, are shown as 0. The last cell is the net
        // profit, where zero still gets its plus.
        QCOMPARE(cells(rows.at(0)), (QStringList{"01.03.2026", "2", "100", "0", "0", "0", "+0"}));
        // The second row is 3 March, because the empty 2 March was left out.
        QCOMPARE(cells(rows.at(1)).last(), QStringLiteral("-50"));
        QCOMPARE(cells(rows.at(2)).first(), QStringLiteral("04.03.2026"));
        // A date that cannot be parsed becomes a dash; the day is kept because it has a receipt.
        QCOMPARE(cells(rows.at(3)).first(), QStringLiteral("—"));
        // The labels include the empty day and the one with the bad date, so the chart has one
        // point more than the table has rows.
        QCOMPARE(v.value("labels").toStringList().size(), 5);
        QCOMPARE(v.value("labels").toStringList().first(), QStringLiteral("01"));
    }

    // Method shares only with a revenue; the closed shift is the first not reopened that day.
    void dailyMethodsAndShift()
    {
        const S s(QStringLiteral("uz"));
        // Revenue is 400 while net revenue is 0, which separates two rules: shares are still
        // shown, but there is no margin.
        const Json withRevenue{{"revenue", "400.00"}, {"net_revenue", 0},
                               {"by_method", Json::array({Json{{"method", "NAQD"}, {"total", "300.00"}},
                                                          Json{{"method", "KARTA"}, {"total", "100.00"}}})}};
        // Two shifts on one day. The first was reopened, so its counted cash of 1 must not appear;
        // the second has a null reopened_at and counts as closed.
        const Json shifts = Json::array({
            Json{{"date", "2026-03-05"}, {"reopened_at", "2026-03-05T20:00:00Z"}, {"counted_cash", 1}},
            Json{{"date", "2026-03-05"}, {"reopened_at", nullptr}, {"counted_cash", "250000"}, {"diff", "-500"},
                 {"closed_by_name", ""}},
        });
        QVariantMap v = HisobotController::dailyView(withRevenue, shifts, QStringLiteral("2026-03-05"), s);
        QVariantList methods = v.value("methods").toList();
        // 300 / 400 = 75%, and 100 / 400 = 25% for the next one.
        QCOMPARE(methods.at(0).toMap().value("name").toString(), s.method("NAQD") + " · 75%");
        QCOMPARE(methods.at(1).toMap().value("name").toString(), s.method("KARTA") + " · 25%");
        QVERIFY(!v.value("hasMargin").toBool());
        QVERIFY(v.value("closed").toBool());
        // Amounts are grouped with dots, the difference keeps its sign, and an empty name is
        // replaced by a dash.
        QCOMPARE(v.value("shiftLine").toString(), s.t("countedCash") + ": 250.000 · " + s.t("diff") + ": -500 · "
                                                      + s.t("closedBy") + ": —");
        // With no revenue the share would be a division by zero, so the method's name stands
        // alone.
        const Json noRevenue{{"revenue", 0}, {"by_method", Json::array({Json{{"method", "NAQD"}, {"total", "0"}}})}};
        // The same shifts are passed for the following day. None has that date, so the day is not
        // closed.
        v = HisobotController::dailyView(noRevenue, shifts, QStringLiteral("2026-03-06"), s);
        QCOMPARE(v.value("methods").toList().at(0).toMap().value("name").toString(), s.method("NAQD"));
        QVERIFY(!v.value("closed").toBool());
    }

    // More than 20 receipts: 20 rows, the pill counts all and sums every profit to the tiyin.
    void salesAndStores()
    {
        Json receipts = Json::array();
        // Each receipt costs more than it brings: 0.10 - 0.20 = -0.10. The amounts are small so
        // that an error of one tiyin would show in the sum.
        for (int i = 1; i <= 23; ++i)
            receipts.push_back(Json{{"id", i}, {"number", "R" + std::to_string(i)}, {"total", "0.10"},
                                    {"total_cost", "0.20"}, {"sold_at", "2026-03-05T09:15:00"}});
        const QVariantMap v = HisobotController::salesView(receipts, S(QStringLiteral("uz")));
        QCOMPARE(v.value("count").toInt(), 23);
        QCOMPARE(v.value("rows").toList().size(), 20);
        // 23 x -0.10 = -2.3. The 20 listed rows alone would give -2, so the receipts beyond the
        // list are included.
        QCOMPARE(v.value("profit").toDouble(), -2.3);
        // The time is taken as written in sold_at.
        QVERIFY(v.value("rows").toList().first().toMap().value("subtitle").toString().startsWith("09:15 · "));

        // Either store lacks some fields, which count as 0 in the totals.
        const Json stores = Json::array({Json{{"name", "A"}, {"receipts_count", 2}, {"net_revenue", "1000.60"}},
                                         Json{{"name", "B"}, {"net_revenue", "2000.50"}, {"net_profit", "-5"}}});
        const QVariantList rows = HisobotController::storesView(stores).value("rows").toList();
        // Two stores and a totals row, which comes last and has an empty name.
        QCOMPARE(rows.size(), 3);
        // Amounts are added before they are rounded: 1000.60 + 2000.50 = 3001.10, shown as 3.001.
        // Adding the rounded cells would give 3.002. A negative net profit keeps its own sign.
        QCOMPARE(cells(rows.last()), (QStringList{"", "2", "3.001", "0", "0", "-5", "0"}));
    }

    // The page against the demo: presets, the period equal to its days, a store comparison that
    // adds up, and an expense that shows in the day's card.
    void hisobotAgainstServer()
    {
        auto f = signedIn(QStringLiteral("owner"));
        HisobotController c;
        // Connected before the first action, so no message is missed. Argument 0 is the text and
        // argument 1 the kind.
        QSignalSpy toasts(&c, &HisobotController::toast);
        wire(c, *f);
        QCOMPARE(c.from(), isoToday(-29));
        QCOMPARE(c.to(), isoToday());
        c.preset(7);
        QCOMPARE(c.from(), isoToday(-6));
        c.thisMonth();
        // The digits in the format are copied as they are, which gives the first day of the month.
        QCOMPARE(c.from(), QDate::currentDate().toString("yyyy-MM-01"));
        // Back to 30 days, because the length of the current month would make the number of labels
        // depend on the date.
        c.preset(30);
        QVERIFY(settled(c.period()));
        QVERIFY2(c.period()->error().isEmpty(), qPrintable(c.period()->error()));
        const QVariantMap period = resultOf(c.period());
        // Days without sales have a label too, so the count equals the length of the range.
        QCOMPARE(period.value("labels").toStringList().size(), 30);
        double revenue = 0;
        for (const QVariant &d : period.value("revenueValues").toList())
            revenue += d.toDouble();
        // Both sides are turned into whole tiyin, since a sum of doubles can differ from the total
        // in its last digits.
        QCOMPARE(qRound64(revenue * 100), qRound64(period.value("netRevenue").toDouble() * 100));
        QVERIFY(period.value("netRevenue").toDouble() > 0);

        // The comparison section is for users with several stores, so this comes before waiting
        // for it.
        QVERIFY(c.multiStore());
        QVERIFY(settled(c.stores()));
        QVERIFY2(c.stores()->error().isEmpty(), qPrintable(c.stores()->error()));
        // The demo owner's two stores and the totals row.
        QCOMPARE(c.stores()->result().toMap().value("rows").toList().size(), 3);

        QVERIFY(settled(c.products()));
        QVERIFY(!resultOf(c.products()).value("topQty").toList().isEmpty());

        // A bad expense is refused before the server; a good one lands in the day's card.
        QVERIFY(!awaitTask(c.addExpenseAsync(QStringLiteral("  "), QStringLiteral("5000"))));
        // A title of spaces counts as empty, and the refusal is a warning rather than an error.
        QCOMPARE(toasts.last().at(1).toString(), QStringLiteral("warn"));
        QVERIFY(!awaitTask(c.addExpenseAsync(QStringLiteral("Svet"), QStringLiteral("0"))));
        // The expense counts on the company's day, which may not be this machine's.
        const Json span = awaitTask(f->api->get(QStringLiteral("/reports/period/"),
                                                {{QStringLiteral("store"), f->auth->storeIdOrZero()}},
                                                ApiClient::Caching::Bypass));
        // The section shows a single day, so the view moves to the server's latest day, where the
        // new expense will be filed.
        c.setDay(QString::fromStdString(span["date_to"].get<std::string>()));
        QVERIFY(settled(c.expenses()));
        // The day may already have expenses, so the test checks the increase and not the sum
        // itself.
        const double before = resultOf(c.expenses()).value("sum").toDouble();
        // Spaces around the title are dropped and a decimal comma is accepted: "12345,5" means
        // 12345.5.
        QVERIFY(awaitTask(c.addExpenseAsync(QStringLiteral(" Svet "), QStringLiteral("12345,5"))));
        QCOMPARE(toasts.last().at(1).toString(), QStringLiteral("ok"));
        // The message rounds to whole so'm, 12345.5 to 12.346, while the sum checked below keeps
        // the half.
        QVERIFY2(toasts.last().at(0).toString().endsWith(QStringLiteral("Svet — 12.346 so'm")),
                 qPrintable(toasts.last().at(0).toString()));
        // The old sum remains readable until the section has reloaded, so both the state and the
        // increase are polled together. The tolerance covers the rounding of doubles.
        QTRY_VERIFY_WITH_TIMEOUT(c.expenses()->ready()
                                     && qAbs(resultOf(c.expenses()).value("sum").toDouble() - before - 12345.5) < 0.001,
                                 20000);
        // A past day with nothing: the sections answer empty.
        c.setDay(QStringLiteral("2020-01-01"));
        QVERIFY(settled(c.sales()));
        QCOMPARE(resultOf(c.sales()).value("count").toInt(), 0);
        QVERIFY(settled(c.daily()));
        QVERIFY(resultOf(c.daily()).value("methods").toList().isEmpty());
    }

    void kunlikDates()
    {
        // Nothing is wired, so this covers the date rules without any request.
        KunlikController c;
        c.setKind(QStringLiteral("day"));
        c.setYear(2024);
        c.setMonth(1);
        // The day is set after year and month, when 31 is valid for January.
        c.setDay(31);
        QCOMPARE(c.anchor(), QStringLiteral("2024-01-31"));
        c.setMonth(2);
        // 2024 is a leap year, so 31 is lowered to 29, the last day of February.
        QCOMPARE(c.day(), 29);
        QCOMPARE(c.anchor(), QStringLiteral("2024-02-29"));
        c.setYear(2023);
        // A change of year can lower the day as well: February 2023 has 28 days.
        QCOMPARE(c.day(), 28);
        c.setMonth(3);
        QCOMPARE(c.day(), 28); // the day stays once lowered
        QCOMPARE(c.years().size(), 6);
        // The list begins with the current year, so the test reads the clock instead of naming a
        // year.
        QCOMPARE(c.years().first().toInt(), QDate::currentDate().year());
    }

    // Method columns in order of first appearance, 0 where a row lacks one, the discount column
    // only with a discount in the totals, year rows by month name.
    void paymentTable()
    {
        const S s(QStringLiteral("ru"));
        // Not const, because the second half turns the same report into a day report by changing
        // two values.
        Json report{{"period", "year"},
                    {"date_from", "2025-01-01"},
                    {"date_to", "2025-12-31"},
                    {"totals", {{"revenue", "300.00"}, {"receipts_count", 3}, {"net", "300.00"}, {"discount", "0.00"}}},
                    {"by_method", Json::array()},
                    {"rows", Json::array({Json{{"label", "2025-02-01"}, {"receipts_count", 1}, {"revenue", "100.00"},
                                               {"discount", "5.00"}, {"methods", {{"KARTA", "100.00"}}}},
                                          Json{{"label", "2025-xx-01"}, {"receipts_count", 2}, {"revenue", "200.00"},
                                               {"methods", {{"NAQD", "150.00"}, {"KARTA", "50.00"}}}}})},
                    {"products", Json::array()},
                    {"receipts", Json::array({Json{{"number", "1"}}})}};
        QVariantMap v = KunlikController::reportView(report, s);
        QStringList columns = v.value("columns").toStringList();
        // KARTA comes first because the first row has it; by_method is empty, so the columns come
        // from the rows. The discount column is missing although a row has 5.00, since the totals
        // say 0.00.
        QCOMPARE(columns, (QStringList{s.t("monthLabel"), s.t("thReceipts"), s.t("revenue"), s.t("thReturns"),
                                       s.t("expenses"), s.t("thNet"), s.method("KARTA"), s.method("NAQD")}));
        QVariantList rows = v.value("rows").toList();
        // This row has no NAQD entry, and its cell is filled with 0 so that the columns stay
        // aligned.
        QCOMPARE(cells(rows.at(0)), (QStringList{s.month(2) + " 2025", "1", "100", "0", "0", "0", "100", "0"}));
        // An unreadable month falls back to the first one, and the year is kept.
        QCOMPARE(cells(rows.at(1)).first(), s.month(1) + " 2025");
        // The method columns are summed over the rows, KARTA 100 + 50 and NAQD 0 + 150, while
        // receipts, revenue and net come from the report's totals.
        QCOMPARE(cells(rows.at(2)), (QStringList{s.t("total"), "3", "300", "0", "0", "300", "150", "150"}));
        // The report does contain a receipt, but the list belongs to the day view.
        QVERIFY(v.value("receipts").toList().isEmpty());
        QVERIFY(!v.value("isDay").toBool());

        report["period"] = "day";
        // A discount in the totals brings its column in at index 3, which moves the later columns
        // one place to the right.
        report["totals"]["discount"] = "5.00";
        v = KunlikController::reportView(report, s);
        columns = v.value("columns").toStringList();
        QCOMPARE(columns.at(0), s.t("date"));
        QCOMPARE(columns.at(3), s.t("discount"));
        rows = v.value("rows").toList();
        // A discount is shown as a deduction, so 5.00 becomes -5; a row without one shows a plain
        // 0.
        QCOMPARE(cells(rows.at(0)).at(3), QStringLiteral("-5"));
        QCOMPARE(cells(rows.at(1)).at(3), QStringLiteral("0"));
        QCOMPARE(v.value("receipts").toList().size(), 1);
        // The receipt in the data has nothing but a number. The other fields must still be present
        // with neutral values, so that the receipt view can read them.
        const QVariantMap map = v.value("receipts").toList().first().toMap().value("receipt").toMap();
        QCOMPARE(map.value("customer").toString(), QString());
        QCOMPARE(map.value("discount").toDouble(), 0.0);
    }

    void kunlikAgainstServer()
    {
        auto f = signedIn(QStringLiteral("manager"));
        KunlikController c;
        wire(c, *f);
        QVERIFY(c.canSend());
        // The first load follows from the wiring; the test does not ask for it.
        QVERIFY(settled(c.report()));
        QVERIFY2(c.report()->error().isEmpty(), qPrintable(c.report()->error()));
        // Changing the kind replaces the day's result with a new request, so the model has to
        // settle again before it is read.
        c.setKind(QStringLiteral("month"));
        QVERIFY(settled(c.report()));
        const QVariantMap month = resultOf(c.report());
        QVERIFY(!month.value("isDay").toBool());
        const QVariantList rows = month.value("rows").toList();
        QVERIFY(rows.size() >= 1);
        // The totals row's receipts are the sum of the days'.
        qint64 receipts = 0;
        // Stops before the last row, which holds the totals. A month without sales leaves that row
        // alone, and the sum is then 0.
        for (int i = 0; i + 1 < rows.size(); ++i)
            receipts += cells(rows.at(i)).at(1).toLongLong();
        QCOMPARE(cells(rows.last()).at(1).toLongLong(), receipts);
        // The count beside the table must agree with the table itself.
        QCOMPARE(month.value("receiptsCount").toLongLong(), receipts);

        // A cashier may not read it: the section fails, the screen stays.
        auto kassir = signedIn(QStringLiteral("kassir"));
        // A second controller on its own session, so the manager's stays signed in.
        KunlikController denied;
        wire(denied, *kassir);
        QVERIFY(!denied.canSend());
        QVERIFY(settled(denied.report()));
        QVERIFY(!denied.report()->error().isEmpty());
    }

    // Lines of one product on two receipts are one best seller; newest first across kinds;
    // sales and returns moves are not activity.
    void dashboardActivity()
    {
        const S s(QStringLiteral("uz"));
        // Both receipts contain Non, with quantities and amounts chosen so that merging and
        // rounding order can be told apart.
        const Json receipts = Json::array({
            Json{{"id", 7}, {"number", "A-1"}, {"sold_at", "2026-03-05T09:00:00"}, {"total", "300.00"},
                 {"lines", Json::array({Json{{"name_snapshot", "Non"}, {"qty", "2"}, {"line_total", "1000.60"}},
                                        Json{{"name_snapshot", "Sut"}, {"qty", "1"}, {"line_total", "200"}}})}},
            Json{{"id", 8}, {"number", "A-2"}, {"sold_at", "2026-03-05T11:00:00"}, {"total", "0.20"},
                 {"lines", Json::array({Json{{"name_snapshot", "Non"}, {"qty", "1.5"}, {"line_total", "2000.50"}}})}},
        });
        const Json expenses = Json::array({Json{{"title", "Ijara"}, {"amount", "50"}, {"spent_at", "2026-03-05T10:00:00"}}});
        // Has no time of its own, which tests where such an entry is placed.
        const Json returns = Json::array({Json{{"number", "V-1"}, {"receipt_number", "A-0"}, {"total", "5"}}});
        // SOTUV and QAYTARISH moves would repeat the receipts and returns already given, so KIRIM
        // is the one left.
        const Json moves = Json::array({Json{{"type", "SOTUV"}, {"created_at", "2026-03-05T12:00:00"}},
                                        Json{{"type", "QAYTARISH"}, {"created_at", "2026-03-05T12:00:00"}},
                                        Json{{"type", "KIRIM"}, {"product_name", "Non"}, {"qty_delta", "10"},
                                             {"created_at", "2026-03-05T08:00:00"}}});
        const QVariantMap v = DashboardController::activityView(receipts, expenses, returns, moves, s);
        const QVariantList top = v.value("top").toList();
        QCOMPARE(top.size(), 2);
        QCOMPARE(top.at(0).toMap().value("label").toString(), QStringLiteral("Non"));
        // 2 + 1.5 = 3.5 pieces, which puts Non ahead of Sut with 1.
        QCOMPARE(top.at(0).toMap().value("value").toDouble(), 3.5);
        // 1000.60 + 2000.50 = 3001.10, rounded after adding. Rounding the lines first would give
        // 3.002.
        QCOMPARE(top.at(0).toMap().value("note").toString(), QStringLiteral("3.001"));
        // Covers every product: 3.5 + 1.
        QCOMPARE(v.value("soldQty").toDouble(), 4.5);
        const QVariantList recent = v.value("recent").toList();
        // Two receipts, one expense, one return and one stock move.
        QCOMPARE(recent.size(), 5);
        QStringList order;
        for (const QVariant &r : recent)
            order << r.toMap().value("time").toString();
        // The return without a time reads as midnight and so ends up last.
        QCOMPARE(order, (QStringList{"11:00", "10:00", "09:00", "08:00", "00:00"}));
        // The target carries the receipt's id, 8, and not its number A-2.
        QCOMPARE(recent.at(0).toMap().value("target").toString(), QStringLiteral("r:8"));
        // Money going out is negative in the list, though the expense itself is stored as a
        // positive amount.
        QCOMPARE(recent.at(1).toMap().value("amount").toDouble(), -50.0);
        // Goods received carry a plus in front of the quantity.
        QVERIFY(recent.at(3).toMap().value("text").toString().endsWith(QStringLiteral("Non +10")));
        QCOMPARE(recent.at(4).toMap().value("target").toString(), QStringLiteral("/tarix/returns"));
        // An empty day.
        const QVariantMap none = DashboardController::activityView(Json::array(), Json::array(), Json::array(),
                                                                   Json::array(), s);
        QVERIFY(none.value("top").toList().isEmpty());
        QCOMPARE(none.value("soldQty").toDouble(), 0.0);
    }

    // Stock below zero is low and worth nothing; inactive products leave; debts of 0 are none.
    void dashboardStockAndDebts()
    {
        // A product without is_active counts as active, so the first two stay and the third goes.
        const Json products = Json::array({Json{{"id", 1}, {"sell_price", "15.00"}},
                                           Json{{"id", 2}, {"sell_price", "100"}},
                                           Json{{"id", 3}, {"sell_price", "9"}, {"is_active", false}}});
        // Joined to the products by id: quantity, limit and cost come from here, the selling price
        // from the product.
        const Json stocks = Json::array({
            Json{{"product", 1}, {"product_name", "Non"}, {"qty", "10"}, {"low_stock", "5"}, {"avg_cost", "10.10"}},
            Json{{"product", 2}, {"product_name", "Sut"}, {"qty", "-3"}, {"low_stock", "5"}, {"avg_cost", "80"}},
            Json{{"product", 3}, {"product_name", "Eski"}, {"qty", "0"}, {"low_stock", "5"}, {"avg_cost", "1"}},
        });
        const QVariantMap s = DashboardController::stockView(stocks, products);
        // Sut is low with -3 against a limit of 5. Eski has 0 but is inactive, and Non has 10.
        QCOMPARE(s.value("lowCount").toInt(), 1);
        QCOMPARE(s.value("low").toList().first().toMap().value("name").toString(), QStringLiteral("Sut"));
        QCOMPARE(s.value("productCount").toInt(), 2);
        // 10 x 10.10 = 101. Sut would add -3 x 80 = -240, so a negative quantity is taken as 0.
        QCOMPARE(s.value("stockCost").toDouble(), 101.0);
        // 10 x 15 = 150 for Non and 0 for Sut; the profit below is 150 - 101 = 49.
        QCOMPARE(s.value("expectedRevenue").toDouble(), 150.0);
        QCOMPARE(s.value("expectedProfit").toDouble(), 49.0);

        const Json customers = Json::array({Json{{"name", "Ali"}, {"debt", "0"}}, Json{{"name", "Vali"}, {"debt", "10"}, {"phone", "+998"}},
                                            Json{{"name", "Gani"}, {"debt", "20.5"}}});
        const QVariantMap d = DashboardController::debtsView(customers, Json::array({Json{{"name", "S"}, {"balance", 0}}}));
        QCOMPARE(d.value("debtors").toList().size(), 2);
        // The largest debt comes first, 20.5 before 10. A phone number, where there is one, is
        // appended to the name.
        QCOMPARE(d.value("debtors").toList().first().toMap().value("name").toString(), QStringLiteral("Gani"));
        QCOMPARE(d.value("debtors").toList().last().toMap().value("name").toString(), QStringLiteral("Vali · +998"));
        // 20.5 + 10; Ali owes 0 and is left out of the list.
        QCOMPARE(d.value("debtSum").toDouble(), 30.5);
        QVERIFY(d.value("suppliers").toList().isEmpty());
        QCOMPARE(d.value("supplierSum").toDouble(), 0.0);
    }

    // The week ends with today's report, and its sum is the seven days'; a producer reads B2B.
    void dashboardAgainstServer()
    {
        auto f = signedIn(QStringLiteral("owner"));
        DashboardController c;
        wire(c, *f);
        c.reload();
        // The sections load and fail separately, so they are waited for and checked one by one.
        for (AsyncDataModel *m : {c.week(), c.activity(), c.stock(), c.debts(), c.top()}) {
            QVERIFY(settled(m));
            QVERIFY2(m->error().isEmpty(), qPrintable(m->error()));
        }
        const QVariantMap week = resultOf(c.week());
        const Json today = awaitTask(f->api->get(QStringLiteral("/reports/daily/"),
                                                 {{QStringLiteral("store"), f->auth->storeIdOrZero()},
                                                  {QStringLiteral("date"), isoToday()}}));
        QCOMPARE(week.value("netRevenue").toDouble(), Fmt::toDouble(QString::fromStdString(today["net_revenue"].dump())));
        // Position 8 of yyyy-MM-dd is where the day starts, so 2026-03-05 gives 05.
        QCOMPARE(week.value("labels").toStringList().last(), isoToday().mid(8));
        double sum = 0;
        for (const QVariant &x : week.value("values").toList())
            sum += x.toDouble();
        // Compared in whole tiyin, because adding seven doubles may leave a tiny remainder.
        QCOMPARE(qRound64(sum * 100), qRound64(week.value("weekSum").toDouble() * 100));

        auto p = signedIn(QStringLiteral("producer"));
        DashboardController producer;
        wire(producer, *p);
        // The role comes from the signed-in user and decides that the B2B section is the one to
        // load.
        QVERIFY(producer.producer());
        producer.reload();
        QVERIFY(settled(producer.b2b()));
        try {
            // Asks for the orders directly and past the cache, to tell a server without this
            // endpoint from a section that failed. A 404 skips the rest; another status is left to
            // the check of the section's own error below.
            awaitTask(p->api->get(QStringLiteral("/b2b/orders/"), {}, ApiClient::Caching::Bypass));
        } catch (const ApiException &e) {
            if (e.status() == 404)
                QSKIP("this server has no B2B orders yet");
        }
        QVERIFY2(producer.b2b()->error().isEmpty(), qPrintable(producer.b2b()->error()));
        QVERIFY(resultOf(producer.b2b()).contains("openCount"));
    }

    void statsRules_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("shown");
        const S s(QStringLiteral("uz"));
        // A label may be year and month alone or a full date; both give the month's name and the
        // last two digits of the year.
        QTest::newRow("month") << "2024-05" << s.month(5, true) + " 24";
        QTest::newRow("december") << "2025-12-01" << s.month(12, true) + " 25";
        // A month outside 1 to 12, or a label too short to hold one, is returned unchanged.
        QTest::newRow("month 13") << "2024-13" << "2024-13";
        QTest::newRow("short") << "2024" << "2024";
    }
    void statsRules()
    {
        QFETCH(QString, label);
        QFETCH(QString, shown);
        QCOMPARE(StatistikaController::monthLabel(label, S(QStringLiteral("uz"))), shown);
        // Values outside 1 to 7 are drawn to the nearer end, so the index can be used to look up a
        // weekday name.
        QCOMPARE(StatistikaController::weekdayIndex(0), 1);
        QCOMPARE(StatistikaController::weekdayIndex(9), 7);
        QCOMPARE(StatistikaController::weekdayIndex(3), 3);
    }

    // The products re-sort by the measure without a new request; an empty category is "other".
    void statsAgainstServer()
    {
        auto f = signedIn(QStringLiteral("owner"));
        StatistikaController c;
        wire(c, *f);
        QCOMPARE(c.months(), 12);
        QVERIFY(settled(c.report()));
        QVERIFY2(c.report()->error().isEmpty(), qPrintable(c.report()->error()));
        const QVariantMap v = resultOf(c.report());
        // One label for each month of the range, and below one for each day of the week.
        QCOMPARE(v.value("labels").toStringList().size(), 12);
        QCOMPARE(v.value("weekdays").toStringList().size(), 7);
        QVERIFY(!c.topItems().isEmpty());
        for (const QString &measure : {QStringLiteral("revenue"), QStringLiteral("profit"), QStringLiteral("qty")}) {
            // Takes effect at once: the items are read on the next line without waiting for the
            // model.
            c.setMeasure(measure);
            const QVariantList items = c.topItems();
            // Compares neighbours, starting from the second item; equal values are allowed.
            // "value" follows the chosen measure.
            for (int i = 1; i < items.size(); ++i)
                QVERIFY(items.at(i - 1).toMap().value("value").toDouble() >= items.at(i).toMap().value("value").toDouble());
        }
        // Created after the first load has finished, so the signal it waits for belongs to the
        // change of months.
        QSignalSpy reloads(c.report(), &AsyncDataModel::finished);
        c.setMonths(6);
        QCOMPARE(c.months(), 6);
        QVERIFY(reloads.wait(20000));
        QCOMPARE(resultOf(c.report()).value("labels").toStringList().size(), 6);
        // The other parts of the report are left out, and the view has to cope with that.
        const Json empty{{"categories", Json::array({Json{{"category", ""}, {"revenue", 5}}})}};
        QCOMPARE(StatistikaController::statsView(empty, S(QStringLiteral("en")))
                     .value("categories").toList().first().toMap().value("label").toString(),
                 QStringLiteral("Other"));
    }
};

// Supplies main() with an event loop, which the waits and network replies depend on.
QTEST_MAIN(TstReportControllers)
#include "tst_report_controllers.moc"
