/*
 * Loads one statistics report for the current store and number of months, and reshapes the answer
 * into the lists, texts and table rows the page shows. start() waits until the client, the sign-in
 * and the settings are set, then gives the report model a loader that reads store and months
 * afresh on each run. statsView() turns the answer into one map, and when the model finishes,
 * resort() orders the products in that map by the chosen measure. setMonths() and a change of
 * store or language ask for the report again, while setMeasure() only sorts what is loaded.
 */
#include "StatistikaController.h"

#include "core/platform/PreferencesStore.h"
#include "core/storage/AppStorage.h"
#include "core/storage/PrefKeys.h"
#include "core/utils/Fmt.h"
#include "shared/ui/ReportSupport.h"
#include "shared/ui/Toaster.h"

#include <algorithm>

using namespace ReportSupport;

namespace {

using Json = StatistikaController::Json;

// Returns a reference into j, or to a shared null value when j is no object or lacks the key, so
// lookups can be chained. The contains() check must stay: operator[] on a const Json must not be
// used with a missing key. The reference is good only as long as j lives.
const Json &member(const Json &j, const char *key)
{
    static const Json none;
    return j.is_object() && j.contains(key) ? j[key] : none;
}

// A missing key or a value that is not an array gives a shared empty array, so the loops in
// statsView() simply run zero times.
const Json &listAt(const Json &j, const char *key)
{
    static const Json empty = Json::array();
    const Json &m = member(j, key);
    return m.is_array() ? m : empty;
}

// One chart line or bar set; values are matched to the chart's labels by position.
QVariantMap series(const QString &name, const QVariantList &values, int colorIndex)
{
    return {{QStringLiteral("name"), name}, {QStringLiteral("values"), values}, {QStringLiteral("colorIndex"), colorIndex}};
}

} // namespace

// The model is a child of this object, so it is deleted together with it.
StatistikaController::StatistikaController(QObject *parent) : QObject(parent), report_(new AsyncDataModel(this)) {}

// Builds the texts anew on each call, so they follow the current language; Uzbek serves until
// settings are set.
S StatistikaController::strings() const
{
    return S(settings_ ? settings_->lang() : QStringLiteral("uz"));
}

qint64 StatistikaController::storeId() const
{
    return auth_ ? auth_->storeIdOrZero() : 0;
}

// Store id 0 stands for no store, also while no sign-in object is set.
bool StatistikaController::hasStore() const
{
    return storeId() != 0;
}

int StatistikaController::months() const
{
    // The program's preferences hold the choice; a test without them keeps it for the visit.
    int months = chosen_;
    // A stored number wins over chosen_; when nothing is stored or it does not read as a number,
    // ok stays false and chosen_ is used.
    if (AppStorage::i().isLoaded()) {
        bool ok = false;
        const int stored = AppStorage::i().prefs().value(PrefKeys::statsMonths).toInt(&ok);
        if (ok)
            months = stored;
    }
    // The stored value may be any number, so one outside the four choices counts as 12: a stored
    // 18 gives 12, a stored 24 stays 24.
    return months == 6 || months == 24 || months == 36 ? months : 12;
}

// Ignores a number outside the four choices, the number already in use, and any call before
// settings are set. this->months() is needed because the parameter hides the method.
void StatistikaController::setMonths(int months)
{
    if (months != 6 && months != 12 && months != 24 && months != 36)
        return;
    if (!settings_ || months == this->months())
        return;
    try {
        settings_->set(PrefKeys::statsMonths, months);
    } catch (const std::exception &) {
        // The choice still holds for this visit when the preferences refuse it.
    }
    chosen_ = months;
    // Keeps the settings handler in setSettings() from announcing the same number a second time on
    // a later change.
    lastMonths_ = months;
    Q_EMIT monthsChanged();
    if (started_)
        report_->reload();
}

// Text other than "revenue" or "profit" falls back to "qty". The products already hold all three
// figures, so no request is made; resort() emits topChanged, which also announces the measure, so
// measure_ must be set before it.
void StatistikaController::setMeasure(const QString &measure)
{
    const QString m = measure == QLatin1String("revenue") || measure == QLatin1String("profit") ? measure : QStringLiteral("qty");
    if (m == measure_)
        return;
    measure_ = m;
    resort();
}

// Runs after each finished load and after a change of measure. Without a result the map is empty,
// and so is the list of items.
void StatistikaController::resort()
{
    const QVariantMap result = report_->result().toMap();
    topItems_ = topItemsOf(result.value(QStringLiteral("topProducts")).toList(), measure_);
    Q_EMIT topChanged();
}

void StatistikaController::setApi(ApiClient *api)
{
    api_ = api;
    Q_EMIT servicesChanged();
    start();
}

// The old object is disconnected first, so it can no longer trigger reloads, and setting the same
// object twice does not connect it twice.
void StatistikaController::setAuth(AuthProvider *auth)
{
    if (auth_)
        disconnect(auth_, nullptr, this, nullptr);
    auth_ = auth;
    if (auth_)
        connect(auth_, &AuthProvider::changed, this, [this] {
            Q_EMIT servicesChanged();
            // The sign-in object can change for reasons other than the store, so the id is
            // compared with the last one seen and the report is asked for again only when it
            // differs.
            if (started_ && storeId() != lastStore_) {
                lastStore_ = storeId();
                report_->reload();
            }
        });
    Q_EMIT servicesChanged();
    start();
}

void StatistikaController::setSettings(SettingsController *settings)
{
    if (settings_)
        disconnect(settings_, nullptr, this, nullptr);
    settings_ = settings;
    if (settings_)
        connect(settings_, &SettingsController::changed, this, [this] {
            // Month names and series names are written into the result in the language of the
            // load, so a new language needs a new load rather than a repaint.
            if (report_->lang() != settings_->lang()) {
                report_->setLang(settings_->lang());
                if (started_)
                    report_->reload();
            }
            if (months() != lastMonths_) {
                lastMonths_ = months();
                Q_EMIT monthsChanged();
            }
        });
    // The starting point for the comparison in the handler above; it is taken after settings_ is
    // replaced.
    lastMonths_ = months();
    Q_EMIT servicesChanged();
    Q_EMIT monthsChanged();
    start();
}

// Each service setter calls this, so they may come in any order; the last of the three to arrive
// gets past the check. started_ then keeps the loader and the finished connection from being set
// up twice.
void StatistikaController::start()
{
    if (started_ || !api_ || !auth_ || !settings_)
        return;
    started_ = true;
    lastStore_ = storeId();
    report_->setLang(settings_->lang());
    // Connected before the loader is handed over, so the end of the first load also fills the top
    // items.
    connect(report_, &AsyncDataModel::finished, this, &StatistikaController::resort);
    const QPointer<StatistikaController> self(this);
    report_->setLoader([self]() -> QCoro::Task<QVariant> {
        // The inner lambda is the coroutine and captures nothing: client, query and texts are
        // passed by value and so live in its own frame. Captures would belong to the lambda
        // object, which may be gone by the time the answer arrives. Store and months are read when
        // the loader is called, so every reload uses the current ones.
        return [](QPointer<ApiClient> api, ApiQuery q, S s) -> QCoro::Task<QVariant> {
            // The client is held weakly; if it has been deleted, the load ends with the same kind
            // of error as a lost connection.
            if (!api)
                throw ApiException::networkFailure();
            co_return statsView(co_await api->get(QStringLiteral("/reports/stats/"), q), s);
        }(self->api_, {{QStringLiteral("store"), self->storeId()}, {QStringLiteral("months"), self->months()}},
               self->strings());
    });
}

void StatistikaController::reload()
{
    if (started_)
        report_->reload();
}

// Takes characters 5–6 as the month and 2–3 as the year, so "2024-05" gives month 5 and "24".
// "2024-13" fails the range check and a text shorter than seven characters the size check; both
// come back unchanged.
QString StatistikaController::monthLabel(const QString &label, const S &s)
{
    if (label.size() >= 7) {
        bool ok = false;
        const int m = label.mid(5, 2).toInt(&ok);
        if (ok && m >= 1 && m <= 12)
            return s.month(m, true) + QLatin1Char(' ') + label.mid(2, 2);
    }
    return label;
}

// The fraction is cut off before clamping: 0 becomes 1, 3.0 stays 3 and 9 becomes 7. Callers
// subtract 1 to index a list of names.
int StatistikaController::weekdayIndex(double weekday)
{
    return std::clamp(int(weekday), 1, 7);
}

QVariantList StatistikaController::topItemsOf(const QVariantList &products, const QString &measure)
{
    QVariantList sorted = products;
    // A stable sort keeps products with equal figures in the order of the report, so the ranking
    // does not jump between sorts. A product without the measure counts as 0.
    std::stable_sort(sorted.begin(), sorted.end(), [&measure](const QVariant &a, const QVariant &b) {
        return a.toMap().value(measure).toDouble() > b.toMap().value(measure).toDouble();
    });
    QVariantList items;
    for (const QVariant &v : sorted) {
        const QVariantMap p = v.toMap();
        // The value follows the measure, but the note shows quantity and share whichever measure
        // is chosen.
        items.append(QVariantMap{
            {QStringLiteral("label"), p.value(QStringLiteral("name"))},
            {QStringLiteral("value"), p.value(measure)},
            {QStringLiteral("note"), Fmt::n(p.value(QStringLiteral("qty")).toDouble(), 3) + QStringLiteral(" · ")
                                         + Fmt::n(p.value(QStringLiteral("share")).toDouble(), 1) + QLatin1Char('%')}});
    }
    return items;
}

// Each section fills its chart values and its table rows in the same loop, so entry i of one
// belongs to entry i of the other; an item must be added to all lists of its section or to none.
// Chart values stay numbers, while table rows are texts already formatted. Keys of the map are
// read by name, and resort() depends on "topProducts".
QVariantMap StatistikaController::statsView(const Json &r, const S &s)
{
    QVariantMap v;
    // Months.
    QStringList labels;
    QVariantList revenue, profit, cost, receipts, avg, purchases, b2b;
    QVariantList monthRows, receiptRows, avgRows, purchaseRows;
    for (const auto &m : listAt(r, "months")) {
        const QString label = monthLabel(text(m, "label"), s);
        labels << label;
        revenue << num(m, "revenue");
        profit << num(m, "profit");
        cost << num(m, "cost");
        receipts << num(m, "receipts");
        avg << num(m, "avg_receipt");
        purchases << num(m, "purchases");
        b2b << num(m, "b2b_purchases");
        monthRows.append(QStringList{label, Fmt::n(num(m, "receipts")), Fmt::n(num(m, "revenue")), Fmt::n(num(m, "cost")),
                                     Fmt::n(num(m, "profit"))});
        receiptRows.append(QStringList{label, Fmt::n(num(m, "receipts"))});
        avgRows.append(QStringList{label, Fmt::n(num(m, "avg_receipt"))});
        purchaseRows.append(QStringList{label, Fmt::n(num(m, "purchases")), Fmt::n(num(m, "b2b_purchases"))});
    }
    v[QStringLiteral("labels")] = labels;
    v[QStringLiteral("revenueProfit")] = QVariantList{series(s.t(QStringLiteral("revenue")), revenue, 0),
                                                      series(s.t(QStringLiteral("profit")), profit, 1)};
    v[QStringLiteral("receipts")] = QVariantList{series(s.t(QStringLiteral("thReceipts")), receipts, 2)};
    v[QStringLiteral("avg")] = QVariantList{series(s.t(QStringLiteral("avgReceipt")), avg, 4)};
    v[QStringLiteral("purchases")] = QVariantList{series(s.t(QStringLiteral("goodsIn")), purchases, 3),
                                                  series(QStringLiteral("B2B"), b2b, 4)};
    v[QStringLiteral("monthRows")] = monthRows;
    v[QStringLiteral("receiptRows")] = receiptRows;
    v[QStringLiteral("avgRows")] = avgRows;
    v[QStringLiteral("purchaseRows")] = purchaseRows;

    // Tiles.
    const Json &kpi = member(r, "kpi");
    const Json &inv = member(r, "inventory");
    const double kpiProfit = num(kpi, "profit");
    v[QStringLiteral("turnoverMonth")] = num(kpi, "turnover_month");
    // last() must not be called on an empty list, which is what a report without months gives.
    v[QStringLiteral("lastLabel")] = labels.isEmpty() ? QString() : labels.last();
    v[QStringLiteral("turnoverYear")] = num(kpi, "turnover_year");
    // The first four characters of the end date: "2024-05-31" gives "2024".
    v[QStringLiteral("year")] = text(r, "date_to").left(4);
    v[QStringLiteral("revenue")] = num(kpi, "revenue");
    // Counts arrive as double and are cut to whole numbers for the page.
    v[QStringLiteral("receiptsCount")] = qint64(num(kpi, "receipts"));
    v[QStringLiteral("avgReceipt")] = num(kpi, "avg_receipt");
    v[QStringLiteral("profit")] = kpiProfit;
    v[QStringLiteral("discount")] = num(kpi, "discount");
    v[QStringLiteral("returnRate")] = num(kpi, "return_rate");
    v[QStringLiteral("purchasesTotal")] = num(kpi, "purchases");
    v[QStringLiteral("invItems")] = qint64(num(inv, "items"));
    v[QStringLiteral("invUnits")] = num(inv, "units");
    v[QStringLiteral("invCost")] = num(inv, "cost");
    v[QStringLiteral("invSell")] = num(inv, "sell");
    v[QStringLiteral("invProfit")] = num(inv, "expected_profit");

    // Years.
    QStringList years;
    QVariantList yRevenue, yProfit, yearRows;
    for (const auto &y : listAt(r, "years")) {
        const QString year = text(y, "year");
        years << year;
        yRevenue << num(y, "revenue");
        yProfit << num(y, "profit");
        yearRows.append(QStringList{year, Fmt::n(num(y, "receipts")), Fmt::n(num(y, "revenue")), Fmt::n(num(y, "profit"))});
    }
    v[QStringLiteral("years")] = years;
    v[QStringLiteral("yearSeries")] = QVariantList{series(s.t(QStringLiteral("turnover")), yRevenue, 0),
                                                   series(s.t(QStringLiteral("profit")), yProfit, 1)};
    v[QStringLiteral("yearRows")] = yearRows;

    // Products.
    QVariantList products, productRows;
    for (const auto &p : listAt(r, "top_products")) {
        // These field names double as the measures: topItemsOf() looks up "qty", "revenue" or
        // "profit" by the text of the measure, so renaming one here breaks its sorting.
        products.append(QVariantMap{{QStringLiteral("name"), text(p, "name")},
                                    {QStringLiteral("qty"), num(p, "qty")},
                                    {QStringLiteral("revenue"), num(p, "revenue")},
                                    {QStringLiteral("profit"), num(p, "profit")},
                                    {QStringLiteral("share"), num(p, "share")}});
        productRows.append(QStringList{text(p, "name"), Fmt::qty(num(p, "qty")), Fmt::n(num(p, "revenue")),
                                       Fmt::n(num(p, "profit")), Fmt::n(num(p, "share"), 1) + QLatin1Char('%')});
    }
    v[QStringLiteral("topProducts")] = products;
    v[QStringLiteral("productRows")] = productRows;
    QVariantList trend, trendNames, trendRows;
    for (const auto &t : listAt(r, "product_trend")) {
        QVariantList values;
        QStringList row{text(t, "name")};
        for (const auto &x : listAt(t, "values")) {
            // A quantity may come as a number or as a text such as "3.5", and asking a text for a
            // double would throw. An entry of another type is converted from an empty text instead
            // of being skipped, so later values keep their positions.
            const double q = x.is_number() ? x.get<double>()
                                           : Fmt::toDouble(QString::fromStdString(x.is_string() ? x.get<std::string>() : std::string()));
            values << q;
            row << Fmt::qty(q);
        }
        // The size before appending is the colour index, so the first product gets 0, the second 1
        // and so on.
        trend.append(series(text(t, "name"), values, int(trend.size())));
        trendNames << text(t, "name");
        trendRows.append(row);
    }
    v[QStringLiteral("trend")] = trend;
    v[QStringLiteral("trendNames")] = trendNames;
    v[QStringLiteral("trendRows")] = trendRows;

    QVariantList categories, categoryRows;
    for (const auto &c : listAt(r, "categories")) {
        QString name = text(c, "category");
        // Products without a category are shown under a translated word, in the chart and the
        // table alike.
        if (name.isEmpty())
            name = s.t(QStringLiteral("otherWord"));
        categories.append(QVariantMap{{QStringLiteral("label"), name}, {QStringLiteral("value"), num(c, "revenue")}});
        categoryRows.append(QStringList{name, Fmt::n(num(c, "revenue")), Fmt::qty(num(c, "qty")), Fmt::n(num(c, "profit"))});
    }
    v[QStringLiteral("categories")] = categories;
    v[QStringLiteral("categoryRows")] = categoryRows;

    QVariantList payments, paymentRows;
    for (const auto &p : listAt(r, "payments")) {
        const QString name = s.method(text(p, "method"));
        payments.append(QVariantMap{{QStringLiteral("label"), name}, {QStringLiteral("value"), num(p, "total")}});
        paymentRows.append(QStringList{name, Fmt::n(num(p, "total")), Fmt::n(num(p, "share"), 1) + QLatin1Char('%')});
    }
    v[QStringLiteral("payments")] = payments;
    v[QStringLiteral("paymentRows")] = paymentRows;

    QStringList hours;
    QVariantList hourValues, hourRows;
    for (const auto &h : listAt(r, "by_hour")) {
        // Pads to two digits, so hour 9 is "09" on the chart and "09:00" in the table.
        const QString hour = QStringLiteral("%1").arg(int(num(h, "hour")), 2, 10, QLatin1Char('0'));
        hours << hour;
        hourValues << num(h, "revenue");
        hourRows.append(QStringList{hour + QStringLiteral(":00"), Fmt::n(num(h, "receipts")), Fmt::n(num(h, "revenue"))});
    }
    v[QStringLiteral("hours")] = hours;
    v[QStringLiteral("hourValues")] = hourValues;
    v[QStringLiteral("hourRows")] = hourRows;

    const QStringList names = s.weekdays();
    QVariantList dayValues, dayRows;
    for (const auto &d : listAt(r, "by_weekday")) {
        // Weekday 1 reads entry 0 and weekday 7 entry 6; value() gives an empty text instead of
        // failing if the list of names is shorter.
        const QString name = names.value(weekdayIndex(num(d, "weekday")) - 1);
        dayValues << num(d, "revenue");
        dayRows.append(QStringList{name, Fmt::n(num(d, "receipts")), Fmt::n(num(d, "revenue"))});
    }
    v[QStringLiteral("weekdays")] = names;
    v[QStringLiteral("weekdaySeries")] = QVariantList{series(s.t(QStringLiteral("revenue")), dayValues, 0)};
    v[QStringLiteral("weekdayRows")] = dayRows;

    QVariantList customers, customerRows;
    for (const auto &c : listAt(r, "customers_top")) {
        customers.append(QVariantMap{{QStringLiteral("label"), text(c, "name")},
                                     {QStringLiteral("value"), num(c, "total")},
                                     {QStringLiteral("note"), Fmt::n(num(c, "receipts")) + QLatin1Char(' ') + s.t(QStringLiteral("thReceipts"))}});
        customerRows.append(QStringList{text(c, "name"), Fmt::n(num(c, "receipts")), Fmt::n(num(c, "total"))});
    }
    v[QStringLiteral("customers")] = customers;
    v[QStringLiteral("customerRows")] = customerRows;
    return v;
}

// Starts the export without waiting for it; the returned text is not needed here.
void StatistikaController::exportReport(const QString &format)
{
    QCoro::connect(exportAsync(format), this, [](const QString &) {});
}

// The format is taken by value because the coroutine may outlive the caller's string. The query is
// built before the first wait, so a later change of store or months does not affect a running
// export. Any format but "pdf" gives "xlsx".
QCoro::Task<QString> StatistikaController::exportAsync(QString format)
{
    const ApiQuery query{{QStringLiteral("store"), storeId()}, {QStringLiteral("months"), months()}};
    co_return co_await download(this, api_, QStringLiteral("/reports/stats/"), query,
                                format == QLatin1String("pdf") ? QStringLiteral("pdf") : QStringLiteral("xlsx"), strings());
}
