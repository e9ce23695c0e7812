/*
 * Feeds a report page: profit over a period, one day's figures, sales and expenses, a comparison
 * of stores, and product rankings. Once the three services are set, start() gives each of six
 * models a loader that sends a request and passes the JSON to a view function, which returns a map
 * ready for display. The setters for dates and product days change one field, signal it and reload
 * just the models that depend on it. The loaders read those fields when they run, so a field must
 * be updated before its reload. Export and adding an expense are coroutines started by plain
 * wrappers.
 */
#include "HisobotController.h"

#include "core/utils/Fmt.h"
#include "shared/ui/ErrorText.h"
#include "shared/ui/ReportSupport.h"


#include <algorithm>
#include <vector>

using namespace ReportSupport;

namespace {

// This one text form serves as query value, as stored state and as the key compared with a shift's
// date, so changing it would break the equality tests in closedShift() and the setters.
QString iso(const QDate &d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

QVariantMap item(const QString &label, double value)
{
    return {{QStringLiteral("label"), label}, {QStringLiteral("value"), value}};
}

// The key in value picks the number to show, "qty" or "profit" in productsView(). Anything but an
// array gives an empty list, and the rows keep the order of the answer.
QVariantList namedItems(const HisobotController::Json &list, const char *value)
{
    QVariantList out;
    if (!list.is_array())
        return out;
    for (const auto &row : list)
        out.append(item(text(row, "name_snapshot"), num(row, value)));
    return out;
}

} // namespace

// The models are children of the controller, so Qt deletes them with it. They get their loaders
// later, in start(), when the services are known.
HisobotController::HisobotController(QObject *parent)
    : QObject(parent), period_(new AsyncDataModel(this)), daily_(new AsyncDataModel(this)),
      sales_(new AsyncDataModel(this)), expenses_(new AsyncDataModel(this)), stores_(new AsyncDataModel(this)),
      products_(new AsyncDataModel(this))
{
    const QDate today = QDate::currentDate();
    // Both ends count, so going back 29 days makes a period of 30: on 30 June it runs from 1 June
    // to 30 June.
    from_ = iso(today.addDays(-29));
    to_ = iso(today);
    day_ = iso(today);
}

// Built anew on each call, so a loader that runs after a language change gets the new language.
// Until settings are set, "uz" is used.
S HisobotController::strings() const
{
    return S(settings_ ? settings_->lang() : QStringLiteral("uz"));
}

// Zero stands for no store, which is what hasStore() tests for.
qint64 HisobotController::storeId() const
{
    return auth_ ? auth_->storeIdOrZero() : 0;
}

bool HisobotController::hasStore() const
{
    return storeId() != 0;
}

// Comparing stores needs at least two of them; reloadDay() skips the comparison request otherwise.
bool HisobotController::multiStore() const
{
    return auth_ && auth_->stores().size() >= 2;
}

QString HisobotController::storeName() const
{
    return auth_ ? auth_->storeName() : QString();
}

// Each of the three service setters ends with start(), so QML may assign them in any order and the
// last one to arrive sets things going.
void HisobotController::setApi(ApiClient *api)
{
    api_ = api;
    Q_EMIT servicesChanged();
    start();
}

void HisobotController::setAuth(AuthProvider *auth)
{
    // The old provider is cut off first; otherwise its changes would go on triggering reloads
    // after it was replaced.
    if (auth_)
        disconnect(auth_, nullptr, this, nullptr);
    auth_ = auth;
    if (auth_)
        connect(auth_, &AuthProvider::changed, this, [this] {
            Q_EMIT servicesChanged();
            // The provider can change without the store changing. Bindings are refreshed in either
            // case, but requests go out only if the store id differs from the one last loaded:
            // from store 3 to store 5 reloads, a new name for store 3 does not.
            if (started_ && storeId() != lastStore_)
                reload();
        });
    Q_EMIT servicesChanged();
    start();
}

void HisobotController::setSettings(SettingsController *settings)
{
    if (settings_)
        disconnect(settings_, nullptr, this, nullptr);
    settings_ = settings;
    // The models hold their own language, so a change is passed on to each of them. The lambda may
    // use settings_ directly because the signal comes from that very object, and a replaced one is
    // disconnected above.
    if (settings_)
        connect(settings_, &SettingsController::changed, this, [this] {
            for (AsyncDataModel *m : {period_, daily_, sales_, expenses_, stores_, products_})
                m->setLang(settings_->lang());
        });
    Q_EMIT servicesChanged();
    start();
}

// Sets the loaders up once, as soon as all three services are present. Replacing a service later
// does not run this again; the loaders read api_, auth_ and the dates on each call and so pick up
// the new values.
void HisobotController::start()
{
    if (started_ || !api_ || !auth_ || !settings_)
        return;
    started_ = true;
    // Remembered here so that a later provider change with the same store does not count as a
    // switch.
    lastStore_ = storeId();
    for (AsyncDataModel *m : {period_, daily_, sales_, expenses_, stores_, products_})
        m->setLang(settings_->lang());
    const QPointer<HisobotController> self(this);

    period_->setLoader([self]() -> QCoro::Task<QVariant> {
        // The coroutine is a lambda without captures, called at once with its data as arguments.
        // Captures would live in the closure object, which is destroyed when this return
        // completes, while by-value parameters are kept in the coroutine's own frame until it
        // ends. The other loaders follow the same pattern.
        return [](QPointer<ApiClient> api, ApiQuery q) -> QCoro::Task<QVariant> {
            // The client may be gone by the time the loader runs. Throwing inside the coroutine
            // delivers the error to whoever awaits the task, just like a failed request.
            if (!api)
                throw ApiException::networkFailure();
            co_return periodView(co_await api->get(QStringLiteral("/reports/period/"), q));
        }(self->api_, {{QStringLiteral("store"), self->storeId()}, {QStringLiteral("from"), self->from_},
                       {QStringLiteral("to"), self->to_}});
    });
    // Two requests run one after the other. A failure of the report fails the card, a failure of
    // the shifts does not. The day is copied on entry, so picking another date meanwhile cannot
    // mix one day's report with another day's shift.
    daily_->setLoader([self]() -> QCoro::Task<QVariant> {
        return [](QPointer<ApiClient> api, qint64 store, QString day, S s) -> QCoro::Task<QVariant> {
            if (!api)
                throw ApiException::networkFailure();
            const ApiQuery reportQuery{{QStringLiteral("store"), store}, {QStringLiteral("date"), day}};
            // No date is sent here; closedShift() picks the right day out of the list.
            const ApiQuery shiftsQuery{{QStringLiteral("store"), store}};
            const Json report = co_await api->get(QStringLiteral("/reports/daily/"), reportQuery);
            // Without the shifts the day simply shows as open.
            Json shifts = Json::array();
            try {
                // Checked again because the client may have been destroyed while the report was
                // awaited, and the QPointer would then be null.
                if (api) {
                    const Json answer = co_await api->get(QStringLiteral("/shifts/"), shiftsQuery);
                    shifts = listOf(answer);
                }
            } catch (...) {
            }
            co_return dailyView(report, shifts, day, s);
        }(self->api_, self->storeId(), self->day_, self->strings());
    });
    sales_->setLoader([self]() -> QCoro::Task<QVariant> {
        return [](QPointer<ApiClient> api, ApiQuery q, S s) -> QCoro::Task<QVariant> {
            if (!api)
                throw ApiException::networkFailure();
            co_return salesView(listOf(co_await api->get(QStringLiteral("/receipts/"), q)), s);
        }(self->api_, {{QStringLiteral("store"), self->storeId()}, {QStringLiteral("date"), self->day_}},
               self->strings());
    });
    expenses_->setLoader([self]() -> QCoro::Task<QVariant> {
        return [](QPointer<ApiClient> api, ApiQuery q) -> QCoro::Task<QVariant> {
            if (!api)
                throw ApiException::networkFailure();
            co_return expensesView(listOf(co_await api->get(QStringLiteral("/expenses/"), q)));
        }(self->api_, {{QStringLiteral("store"), self->storeId()}, {QStringLiteral("date"), self->day_}});
    });
    stores_->setLoader([self]() -> QCoro::Task<QVariant> {
        // Ids and names are copied before anything is awaited, so the answers can be matched by
        // position even if the provider's list changes in the meantime.
        QList<std::pair<qint64, QString>> list;
        if (self->auth_)
            for (const StoreBrief &b : self->auth_->stores())
                list.append({b.id, b.name});
        return [](QPointer<ApiClient> api, QList<std::pair<qint64, QString>> list, QString day) -> QCoro::Task<QVariant> {
            if (!api)
                throw ApiException::networkFailure();
            // All at once.
            std::vector<QCoro::Task<Json>> pending;
            // The calls are made without awaiting each one, so the requests do not wait for one
            // another. The order of pending follows list, and the loop further down relies on
            // that.
            for (const auto &[id, name] : list)
                pending.push_back(api->get(QStringLiteral("/reports/daily/"),
                                        {{QStringLiteral("store"), id}, {QStringLiteral("date"), day}}));
            // One failure fails the card.
            std::vector<Json> answers = co_await awaitAll(std::move(pending));
            Json reports = Json::array();
            for (size_t i = 0; i < answers.size(); ++i) {
                // An answer that is not an object becomes an empty one, so the store keeps its row
                // and the positions stay in step.
                Json r = answers[i].is_object() ? std::move(answers[i]) : Json::object();
                // The name comes from the copied list and is put into the report under the key
                // that storesView() reads.
                r["name"] = list.at(qsizetype(i)).second.toStdString();
                reports.push_back(std::move(r));
            }
            co_return storesView(reports);
        }(self->api_, list, self->day_);
    });
    // Takes a number of days instead of a date range, so the period and the chosen day have no
    // effect on this card.
    products_->setLoader([self]() -> QCoro::Task<QVariant> {
        return [](QPointer<ApiClient> api, ApiQuery q) -> QCoro::Task<QVariant> {
            if (!api)
                throw ApiException::networkFailure();
            co_return productsView(co_await api->get(QStringLiteral("/reports/products/"), q));
        }(self->api_, {{QStringLiteral("store"), self->storeId()}, {QStringLiteral("days"), self->productDays_}});
    });
}

// Raises the counter and records the store before the signal, so bindings and the provider handler
// see the new values. The signal is sent even before start() has run; the requests are not.
void HisobotController::reload()
{
    ++reloadCount_;
    lastStore_ = storeId();
    Q_EMIT reloaded();
    if (!started_)
        return;
    period_->reload();
    reloadDay();
    products_->reload();
}

// Reloads the cards that depend on the chosen day. Both reload() and setDay() come through here,
// so a new card for the day belongs in this list.
void HisobotController::reloadDay()
{
    if (!started_)
        return;
    daily_->reload();
    sales_->reload();
    expenses_->reload();
    if (multiStore())
        stores_->reload();
}

void HisobotController::setFrom(const QString &date)
{
    // An unchanged date is dropped here, which avoids a needless request and stops a two-way
    // binding from going round in circles.
    if (date.isEmpty() || date == from_)
        return;
    from_ = date;
    Q_EMIT periodChanged();
    if (started_)
        period_->reload();
}

// Works as setFrom() does for the other end. Moving both ends through these two setters costs two
// loads; preset() and thisMonth() change both with one signal and one load.
void HisobotController::setTo(const QString &date)
{
    if (date.isEmpty() || date == to_)
        return;
    to_ = date;
    Q_EMIT periodChanged();
    if (started_)
        period_->reload();
}

// Counts today as one of the days: 7 on 10 June gives 4 June to 10 June. Zero or a negative number
// is raised to 1, which leaves today alone.
void HisobotController::preset(int days)
{
    const QDate today = QDate::currentDate();
    const QString from = iso(today.addDays(-(std::max(days, 1) - 1)));
    const QString to = iso(today);
    // Compared as a pair, since a change at either end calls for a new load.
    if (from == from_ && to == to_)
        return;
    from_ = from;
    to_ = to;
    Q_EMIT periodChanged();
    if (started_)
        period_->reload();
}

// Runs from the first of the month to today, not to the month's end. On the first, both ends are
// the same day.
void HisobotController::thisMonth()
{
    const QDate today = QDate::currentDate();
    const QString from = iso(QDate(today.year(), today.month(), 1));
    const QString to = iso(today);
    if (from == from_ && to == to_)
        return;
    from_ = from;
    to_ = to;
    Q_EMIT periodChanged();
    if (started_)
        period_->reload();
}

void HisobotController::setDay(const QString &date)
{
    if (date.isEmpty() || date == day_)
        return;
    day_ = date;
    Q_EMIT dayChanged();
    // No check of started_ is needed here, because reloadDay() makes it.
    reloadDay();
}

void HisobotController::setProductDays(int days)
{
    // Anything but the three choices falls back to 30, and this comes before the comparison: 45
    // becomes 30, and if 30 is already chosen nothing is sent.
    if (days != 7 && days != 30 && days != 90)
        days = 30;
    if (days == productDays_)
        return;
    productDays_ = days;
    Q_EMIT productDaysChanged();
    if (started_)
        products_->reload();
}

// Finds the shift that makes a day count as closed. A shift with a reopening time is passed over,
// and the first match in the list wins. The result is a copy, or JSON null if nothing matches, so
// callers test is_null().
Json HisobotController::closedShift(const Json &shifts, const QString &day)
{
    if (!shifts.is_array())
        return nullptr;
    for (const auto &s : shifts)
        if (text(s, "date") == day && !has(s, "reopened_at"))
            return s;
    return nullptr;
}

QVariantMap HisobotController::periodView(const Json &r)
{
    QVariantMap v;
    // Profit or loss is taken from the report's own verdict, not from the sign of the number. Any
    // other text, or none, counts as a loss.
    const bool profit = text(r, "result") == QLatin1String("profit");
    const double netRevenue = num(r, "net_revenue");
    const double gross = num(r, "gross_profit");
    const double netProfit = num(r, "net_profit");
    v[QStringLiteral("profit")] = profit;
    v[QStringLiteral("dateFrom")] = Fmt::date(text(r, "date_from"));
    v[QStringLiteral("dateTo")] = Fmt::date(text(r, "date_to"));
    v[QStringLiteral("netProfit")] = netProfit;
    // The banner shows the amount without its sign; a loss puts "−" in front.
    v[QStringLiteral("amountText")] = (profit ? QString() : QStringLiteral("−")) + Fmt::money(std::abs(netProfit));
    v[QStringLiteral("netRevenue")] = netRevenue;
    v[QStringLiteral("receiptsCount")] = qint64(num(r, "receipts_count"));
    v[QStringLiteral("returnsTotal")] = num(r, "returns_total");
    v[QStringLiteral("cost")] = num(r, "cost");
    v[QStringLiteral("grossProfit")] = gross;
    v[QStringLiteral("hasMargin")] = netRevenue > 0;
    // Gross profit as a percentage of net revenue: 50 000 out of 200 000 gives 25. With zero or
    // negative revenue the margin is 0 and hasMargin is false, which also avoids dividing by zero.
    v[QStringLiteral("margin")] = netRevenue > 0 ? gross / netRevenue * 100.0 : 0.0;
    v[QStringLiteral("expenses")] = num(r, "expenses");
    v[QStringLiteral("cashIn")] = num(r, "cash_in");
    v[QStringLiteral("cashOut")] = num(r, "cash_out");
    v[QStringLiteral("cashNet")] = num(r, "cash_net");
    const double purchases = num(r, "supplier_purchases");
    const double payments = num(r, "supplier_payments");
    v[QStringLiteral("supplierPurchases")] = purchases;
    v[QStringLiteral("supplierPayments")] = payments;
    // Subtracted in whole tiyin so that binary fractions leave no stray remainder. If more was
    // paid than bought in the period, the result is negative.
    v[QStringLiteral("unpaid")] = fromTiyin(tiyin(purchases) - tiyin(payments));

    QVariantList rows;
    QStringList labels;
    QVariantList revenue;
    QVariantList profits;
    // A missing list is treated as an empty one, so the table and the chart come out empty while
    // the totals above still show.
    const Json days = r.is_object() && r.contains("days") ? r["days"] : Json::array();
    if (days.is_array()) {
        for (const auto &d : days) {
            const QString date = text(d, "date");
            // Characters 8 and 9 of a "yyyy-MM-dd" date are the day of the month: "2024-06-05"
            // gives "05". Labels, revenue and profits get one entry each per day and must stay
            // equally long.
            labels << date.mid(8, 2);
            revenue << num(d, "net_revenue");
            profits << num(d, "net_profit");
            const bool hadReceipts = has(d, "receipts_count") && num(d, "receipts_count") != 0;
            // A day without receipts, expenses or purchases is left out of the table but has
            // already been added to the chart, which keeps its days unbroken. A day with just an
            // expense of 50 000 keeps its row.
            if (!hadReceipts && !(num(d, "expenses") > 0) && !(num(d, "supplier_purchases") > 0))
                continue;
            const double np = num(d, "net_profit");
            // The cells go by position: date, receipts, net revenue, cost, expenses, purchases,
            // net profit. The last gets a "+" from zero upwards.
            rows.append(QStringList{Fmt::date(date), Fmt::n(num(d, "receipts_count")), Fmt::n(num(d, "net_revenue")),
                                    Fmt::n(num(d, "cost")), Fmt::n(num(d, "expenses")),
                                    Fmt::n(num(d, "supplier_purchases")),
                                    (np >= 0 ? QStringLiteral("+") : QString()) + Fmt::n(np)});
        }
    }
    v[QStringLiteral("rows")] = rows;
    v[QStringLiteral("labels")] = labels;
    v[QStringLiteral("revenueValues")] = revenue;
    v[QStringLiteral("profitValues")] = profits;
    return v;
}

// Lays out one day's report together with its shift. The day is passed in because the shifts can
// cover several dates.
QVariantMap HisobotController::dailyView(const Json &r, const Json &shifts, const QString &day, const S &s)
{
    QVariantMap v;
    const double revenue = num(r, "revenue");
    const double netRevenue = num(r, "net_revenue");
    const double gross = num(r, "gross_profit");
    v[QStringLiteral("revenue")] = revenue;
    v[QStringLiteral("receiptsCount")] = qint64(num(r, "receipts_count"));
    v[QStringLiteral("returnsTotal")] = num(r, "returns_total");
    v[QStringLiteral("netRevenue")] = netRevenue;
    v[QStringLiteral("cost")] = num(r, "cost");
    v[QStringLiteral("grossProfit")] = gross;
    v[QStringLiteral("hasMargin")] = netRevenue > 0;
    v[QStringLiteral("margin")] = netRevenue > 0 ? gross / netRevenue * 100.0 : 0.0;
    v[QStringLiteral("expenses")] = num(r, "expenses");
    v[QStringLiteral("netProfit")] = num(r, "net_profit");
    v[QStringLiteral("cashExpected")] = num(r, "cash_expected");
    QVariantList methods;
    if (r.is_object() && r.contains("by_method") && r["by_method"].is_array()) {
        for (const auto &m : r["by_method"]) {
            const double total = num(m, "total");
            QString name = s.method(text(m, "method"));
            // Adds the method's share of the day's revenue: 100 000 out of 400 000 is 25 percent.
            // Without revenue there is nothing to divide by, and the name stands alone.
            if (revenue > 0)
                name += QStringLiteral(" · ") + Fmt::n(total / revenue * 100.0, 1) + QLatin1Char('%');
            methods.append(QVariantMap{{QStringLiteral("name"), name}, {QStringLiteral("total"), total}});
        }
    }
    v[QStringLiteral("methods")] = methods;
    const Json shift = closedShift(shifts, day);
    v[QStringLiteral("closed")] = !shift.is_null();
    // The shift line exists only for a closed day, so a reader of the map should look at "closed"
    // first.
    if (!shift.is_null()) {
        const QString by = text(shift, "closed_by_name");
        v[QStringLiteral("shiftLine")] = s.t(QStringLiteral("countedCash")) + QStringLiteral(": ")
                                         + Fmt::n(num(shift, "counted_cash")) + QStringLiteral(" · ")
                                         + s.t(QStringLiteral("diff")) + QStringLiteral(": ") + Fmt::n(num(shift, "diff"))
                                         + QStringLiteral(" · ") + s.t(QStringLiteral("closedBy")) + QStringLiteral(": ")
                                         + (by.isEmpty() ? QStringLiteral("—") : by);
    }
    return v;
}

// The count and the profit cover the whole list, while rows are built for the first 20 receipts:
// 35 receipts give a count of 35, the profit of all 35 and 20 rows.
QVariantMap HisobotController::salesView(const Json &receipts, const S &s)
{
    QVariantMap v;
    qint64 profit = 0;
    QVariantList rows;
    const int count = receipts.is_array() ? int(receipts.size()) : 0;
    for (int i = 0; i < count; ++i) {
        const Json &r = receipts[size_t(i)];
        const double p = num(r, "total") - num(r, "total_cost");
        // Summed in whole tiyin, so adding many receipts does not pile up rounding errors. This
        // has to stay above the row limit, or receipts past the twentieth would be missing from
        // the total.
        profit += tiyin(num(r, "total")) - tiyin(num(r, "total_cost"));
        if (i >= 20)
            continue;
        QStringList methods;
        if (r.contains("payments") && r["payments"].is_array())
            for (const auto &pay : r["payments"])
                methods << s.method(text(pay, "method"));
        QStringList lines;
        if (r.contains("lines") && r["lines"].is_array())
            for (const auto &l : r["lines"])
                lines << text(l, "name_snapshot") + QStringLiteral(" × ") + Fmt::qty(num(l, "qty"));
        const QString at = has(r, "sold_at") ? Fmt::time(text(r, "sold_at")) : QStringLiteral("—");
        rows.append(QVariantMap{
            {QStringLiteral("id"), qint64(num(r, "id"))},
            {QStringLiteral("title"), text(r, "number") + QStringLiteral(" · ") + Fmt::n(num(r, "total"))},
            {QStringLiteral("subtitle"), at + QStringLiteral(" · ") + methods.join(QStringLiteral(", ")) + QStringLiteral(" · ")
                                             + lines.join(QStringLiteral(", "))},
            {QStringLiteral("profit"), p}});
    }
    v[QStringLiteral("count")] = count;
    v[QStringLiteral("profit")] = fromTiyin(profit);
    v[QStringLiteral("rows")] = rows;
    return v;
}

// The sum is built from the same rows that are shown, in whole tiyin. An empty or malformed list
// gives a zero sum and no rows.
QVariantMap HisobotController::expensesView(const Json &expenses)
{
    qint64 sum = 0;
    QVariantList rows;
    if (expenses.is_array()) {
        for (const auto &e : expenses) {
            sum += tiyin(num(e, "amount"));
            const QString at = has(e, "spent_at") ? Fmt::time(text(e, "spent_at")) : QStringLiteral("—");
            rows.append(QVariantMap{{QStringLiteral("title"), text(e, "title") + QStringLiteral(" · ") + at},
                                    {QStringLiteral("amount"), num(e, "amount")}});
        }
    }
    return {{QStringLiteral("sum"), fromTiyin(sum)}, {QStringLiteral("rows"), rows}};
}

// Makes one row per store and a closing row of totals. The totals are appended even when there are
// no reports, so the last row is always the sum.
QVariantMap HisobotController::storesView(const Json &reports)
{
    QVariantList rows;
    qint64 receipts = 0;
    // The order of these keys sets both the columns and the places in sums. Another key needs the
    // array size and the loop bound changed with it.
    const char *money[] = {"net_revenue", "gross_profit", "expenses", "net_profit", "cash_expected"};
    qint64 sums[5] = {0, 0, 0, 0, 0};
    if (reports.is_array()) {
        for (const auto &r : reports) {
            const qint64 count = qint64(num(r, "receipts_count"));
            receipts += count;
            QStringList row{text(r, "name"), QString::number(count)};
            for (int i = 0; i < 5; ++i) {
                sums[i] += tiyin(num(r, money[i]));
                row << Fmt::n(num(r, money[i]));
            }
            rows.append(row);
        }
    }
    // The first cell is left empty where the other rows have the store's name, so the numbers stay
    // under their columns.
    QStringList total{QString(), QString::number(receipts)};
    for (qint64 sum : sums)
        total << Fmt::n(fromTiyin(sum));
    rows.append(total);
    return {{QStringLiteral("rows"), rows}};
}

QVariantMap HisobotController::productsView(const Json &r)
{
    QVariantMap v;
    // Gives an empty array for a missing key, so one absent ranking leaves the others intact.
    const auto list = [&r](const char *key) { return r.is_object() && r.contains(key) ? r[key] : Json::array(); };
    v[QStringLiteral("topQty")] = namedItems(list("top_by_qty"), "qty");
    v[QStringLiteral("topProfit")] = namedItems(list("top_by_profit"), "profit");
    v[QStringLiteral("bottomQty")] = namedItems(list("bottom_by_qty"), "qty");
    const Json never = list("never_sold");
    QVariantList rows;
    const int count = never.is_array() ? int(never.size()) : 0;
    // At most 30 names are listed, while neverCount holds the full number: with 80 unsold products
    // the page gets 30 rows and a count of 80.
    for (int i = 0; i < count && i < 30; ++i)
        rows.append(QVariantMap{{QStringLiteral("name"), text(never[size_t(i)], "name")},
                                {QStringLiteral("qty"), Fmt::n(num(never[size_t(i)], "qty"), 3)}});
    v[QStringLiteral("neverCount")] = count;
    v[QStringLiteral("neverRows")] = rows;
    return v;
}

// Starts the export and returns at once; the resulting text is ignored here. Code that needs it
// can await exportAsync().
void HisobotController::exportReport(const QString &section, const QString &format)
{
    QCoro::connect(exportAsync(section, format), this, [](const QString &) {});
}

// The arguments are taken by value because the coroutine can outlive the caller's strings.
QCoro::Task<QString> HisobotController::exportAsync(QString section, QString format)
{
    // Any section other than "daily" exports the period, and any format other than "pdf" becomes
    // "xlsx". The store and dates are those selected at the moment of the call.
    const bool daily = section == QLatin1String("daily");
    ApiQuery q{{QStringLiteral("store"), storeId()}};
    if (daily)
        q.append({QStringLiteral("date"), day_});
    else
    {
        q.append({QStringLiteral("from"), from_});
        q.append({QStringLiteral("to"), to_});
    }
    co_return co_await download(this, api_, daily ? QStringLiteral("/reports/daily/") : QStringLiteral("/reports/period/"),
                                q, format == QLatin1String("pdf") ? QStringLiteral("pdf") : QStringLiteral("xlsx"),
                                strings());
}

void HisobotController::addExpense(const QString &title, const QString &amount)
{
    QCoro::connect(addExpenseAsync(title, amount), this, [](bool) {});
}

QCoro::Task<bool> HisobotController::addExpenseAsync(QString title, QString amount)
{
    // The controller may be destroyed while the request is on its way, so after the await members
    // are reached through this pointer. The strings are copied beforehand for the same reason.
    const QPointer<HisobotController> self(this);
    const S s = strings();
    const QString name = title.trimmed();
    const double value = Fmt::toDouble(amount);
    // Written as a negated comparison so that NaN is refused too, along with zero and negative
    // amounts. Spaces alone do not count as a title.
    if (name.isEmpty() || !(value > 0)) {
        Q_EMIT toast(s.t(QStringLiteral("required")), QStringLiteral("warn"));
        co_return false;
    }
    // Without a client or a store nothing is sent, and the caller learns of it only from the false
    // result, as no message is shown.
    if (!api_ || !hasStore())
        co_return false;
    Json body;
    body["store_id"] = storeId();
    body["title"] = name.toStdString();
    // The amount travels as text in fixed notation, not as a JSON number.
    body["amount"] = Fmt::fixed(value).toStdString();
    try {
        const Json answer = co_await api_->post(QStringLiteral("/expenses/"), body);
        // The expense has been accepted by now, so the result is true even though there is no
        // controller left to show a message.
        if (!self)
            co_return true;
        // The message quotes the title and amount from the answer, so it shows what was stored and
        // not what was typed.
        Q_EMIT self->toast(s.t(QStringLiteral("expenseSaved")) + QStringLiteral(": ") + text(answer, "title")
                               + QStringLiteral(" — ") + Fmt::money(num(answer, "amount")),
                           QStringLiteral("ok"));
        self->expenses_->reload();
        co_return true;
    } catch (...) {
        // The exception is turned into text inside the handler, since current_exception() has it
        // only while it is being handled. The coroutine then ends with false instead of throwing.
        if (self)
            Q_EMIT self->toast(describeError(std::current_exception(), s), QStringLiteral("err"));
    }
    co_return false;
}
