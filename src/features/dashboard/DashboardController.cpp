/*
 * Feeds the dashboard's sections, five for a shop and one for a producer, each an AsyncDataModel
 * with its own loader. The three service setters may run in any order; start() does its work once,
 * when api_, auth_ and settings_ are all present. A loader awaits its requests and hands the JSON
 * to a static view function, which needs no controller and returns a QVariantMap. reload()
 * refreshes the sections of the current role and also runs when the store id changes.
 */
#include "DashboardController.h"

#include "core/utils/Fmt.h"
#include "shared/ui/ReportSupport.h"

#include <algorithm>
#include <vector>
#include <map>

using namespace ReportSupport;

namespace {

using Json = DashboardController::Json;

// Returns a reference, not a copy: into j when the key is there, otherwise to a shared null value,
// which is static because a reference to a local would dangle. Callers can test is_array() or
// is_boolean() on the result without first checking the key.
const Json &member(const Json &j, const char *key)
{
    static const Json none;
    return j.is_object() && j.contains(key) ? j[key] : none;
}

// A record's active flag: missing means active.
bool active(const Json &j)
{
    const Json &a = member(j, "is_active");
    // A null or a number counts as active too; just a boolean false switches a record off.
    return !(a.is_boolean() && !a.get<bool>());
}

// An unreadable time falls back to the start of 2000, which sinks the item towards the end of the
// newest-first activity list instead of losing it.
QDateTime momentOf(const Json &j, const char *key)
{
    const auto at = Fmt::toDate(text(j, key));
    return at ? *at : QDateTime(QDate(2000, 1, 1), QTime(0, 0));
}


// An unknown status gives an empty tone. producerView() passes the three open statuses only.
QString toneOfStatus(const QString &status)
{
    if (status == QLatin1String("SUBMITTED"))
        return QStringLiteral("info");
    if (status == QLatin1String("CONFIRMED"))
        return QStringLiteral("medium");
    if (status == QLatin1String("SHIPPED"))
        return QStringLiteral("accent");
    if (status == QLatin1String("RECEIVED"))
        return QStringLiteral("easy");
    if (status == QLatin1String("CANCELLED"))
        return QStringLiteral("hard");
    return {};
}

} // namespace

// The models are children of the controller and are deleted with it. They exist before any service
// is set, but get their loaders in start().
DashboardController::DashboardController(QObject *parent)
    : QObject(parent), week_(new AsyncDataModel(this)), activity_(new AsyncDataModel(this)),
      stock_(new AsyncDataModel(this)), debts_(new AsyncDataModel(this)), top_(new AsyncDataModel(this)),
      b2b_(new AsyncDataModel(this))
{
}

S DashboardController::strings() const
{
    return S(settings_ ? settings_->lang() : QStringLiteral("uz"));
}

qint64 DashboardController::storeId() const
{
    // 0 stands for no store, which hasStore() relies on.
    return auth_ ? auth_->storeIdOrZero() : 0;
}

bool DashboardController::producer() const
{
    return auth_ && auth_->producer();
}

bool DashboardController::hasStore() const
{
    return storeId() != 0;
}

QString DashboardController::storeName() const
{
    return auth_ ? auth_->storeName() : QString();
}

QString DashboardController::companyName() const
{
    return auth_ ? auth_->companyName() : QString();
}

// A first name of spaces alone counts as empty, so the username takes its place; without a user
// the name stays empty.
QString DashboardController::greeting() const
{
    QString name;
    if (auth_ && auth_->user())
        name = auth_->user()->firstName.trimmed();
    if (name.isEmpty() && auth_ && auth_->user())
        name = auth_->user()->username;
    return strings().t(QStringLiteral("welcome")) + QStringLiteral(", ") + name;
}

QString DashboardController::today() const
{
    return Fmt::date(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
}

// The role is read on each call, so reload() follows a change of role without new wiring.
QList<AsyncDataModel *> DashboardController::shown() const
{
    if (producer())
        return {b2b_};
    return {week_, activity_, stock_, debts_, top_};
}

void DashboardController::setApi(ApiClient *api)
{
    api_ = api;
    Q_EMIT servicesChanged();
    start();
}

// The old provider is disconnected first, or its signals would still reach this controller and be
// judged by the new provider's store.
void DashboardController::setAuth(AuthProvider *auth)
{
    if (auth_)
        disconnect(auth_, nullptr, this, nullptr);
    auth_ = auth;
    if (auth_)
        connect(auth_, &AuthProvider::changed, this, [this] {
            Q_EMIT servicesChanged();
            // changed() does not say what changed, so the store id is compared with the last one
            // loaded.
            if (started_ && storeId() != lastStore_)
                reload();
        });
    Q_EMIT servicesChanged();
    start();
}

void DashboardController::setSettings(SettingsController *settings)
{
    if (settings_)
        disconnect(settings_, nullptr, this, nullptr);
    settings_ = settings;
    if (settings_)
        connect(settings_, &SettingsController::changed, this, [this] {
            for (AsyncDataModel *m : {week_, activity_, stock_, debts_, top_, b2b_})
                m->setLang(settings_->lang());
            Q_EMIT servicesChanged();
        });
    Q_EMIT servicesChanged();
    start();
}

void DashboardController::start()
{
    // Called from every setter: the first call that finds all three services set passes, and later
    // ones return here.
    if (started_ || !api_ || !auth_ || !settings_)
        return;
    started_ = true;
    lastStore_ = storeId();
    for (AsyncDataModel *m : {week_, activity_, stock_, debts_, top_, b2b_})
        m->setLang(settings_->lang());
    const QPointer<DashboardController> self(this);
    // Reads the store id when a loader runs, so a reload after a store switch asks for the new
    // store.
    const auto store = [self] { return ApiQuery{{QStringLiteral("store"), self->storeId()}}; };

    // The outer lambda is an ordinary function that reads the controller's state at the moment of
    // loading; the inner one is the coroutine. Its arguments are passed by value and so live in
    // the coroutine frame across co_await, whereas captures would live in the lambda object and
    // could be gone when it resumes. The other loaders follow the same split.
    week_->setLoader([self]() -> QCoro::Task<QVariant> {
        return [](QPointer<ApiClient> api, qint64 store, S s) -> QCoro::Task<QVariant> {
            if (!api)
                throw ApiException::networkFailure();
            const QStringList days = lastSevenDays(QDate::currentDate());
            // QCoro tasks begin running when created, so the seven requests overlap instead of
            // waiting for one another.
            std::vector<QCoro::Task<Json>> pending;
            for (const QString &d : days)
                pending.push_back(api->get(QStringLiteral("/reports/daily/"),
                                        {{QStringLiteral("store"), store}, {QStringLiteral("date"), d}}));
            // One failing day fails the section.
            std::vector<Json> answers = co_await awaitAll(std::move(pending));
            // weekView() pairs reports with days by index, so the answers must stay in the order
            // of the requests.
            Json reports = Json::array();
            for (Json &r : answers)
                reports.push_back(std::move(r));
            co_return weekView(reports, days, s);
        }(self->api_, self->storeId(), self->strings());
    });
    activity_->setLoader([self, store]() -> QCoro::Task<QVariant> {
        const QString day = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        return [](QPointer<ApiClient> api, ApiQuery store, QString day, S s) -> QCoro::Task<QVariant> {
            if (!api)
                throw ApiException::networkFailure();
            ApiQuery today = store;
            // The date narrows receipts and expenses; returns and movements are asked for by store
            // alone. The indexes into a below follow the order of these calls.
            today.append({QStringLiteral("date"), day});
            std::vector<QCoro::Task<Json>> pending;
            pending.push_back(api->all(QStringLiteral("/receipts/"), today));
            pending.push_back(api->get(QStringLiteral("/expenses/"), today));
            pending.push_back(api->get(QStringLiteral("/returns/"), store));
            pending.push_back(api->get(QStringLiteral("/stock/movements/"), store));
            const std::vector<Json> a = co_await awaitAll(std::move(pending));
            co_return activityView(listOf(a[0]), listOf(a[1]), listOf(a[2]), listOf(a[3]), s);
        }(self->api_, store(), day, self->strings());
    });
    // Stock rows are asked for by store, products without one; stockView() joins the two by
    // product id.
    stock_->setLoader([self, store]() -> QCoro::Task<QVariant> {
        return [](QPointer<ApiClient> api, ApiQuery store) -> QCoro::Task<QVariant> {
            if (!api)
                throw ApiException::networkFailure();
            std::vector<QCoro::Task<Json>> pending;
            pending.push_back(api->all(QStringLiteral("/stocks/"), store));
            pending.push_back(api->all(QStringLiteral("/products/")));
            const std::vector<Json> a = co_await awaitAll(std::move(pending));
            co_return stockView(listOf(a[0]), listOf(a[1]));
        }(self->api_, store());
    });
    debts_->setLoader([self]() -> QCoro::Task<QVariant> {
        return [](QPointer<ApiClient> api) -> QCoro::Task<QVariant> {
            if (!api)
                throw ApiException::networkFailure();
            std::vector<QCoro::Task<Json>> pending;
            pending.push_back(api->all(QStringLiteral("/customers/")));
            pending.push_back(api->all(QStringLiteral("/suppliers/")));
            const std::vector<Json> a = co_await awaitAll(std::move(pending));
            co_return debtsView(listOf(a[0]), listOf(a[1]));
        }(self->api_);
    });
    top_->setLoader([self, store]() -> QCoro::Task<QVariant> {
        ApiQuery q = store();
        q.append({QStringLiteral("days"), 30});
        return [](QPointer<ApiClient> api, ApiQuery q) -> QCoro::Task<QVariant> {
            if (!api)
                throw ApiException::networkFailure();
            co_return topView(co_await api->get(QStringLiteral("/reports/products/"), q));
        }(self->api_, q);
    });
    b2b_->setLoader([self]() -> QCoro::Task<QVariant> {
        return [](QPointer<ApiClient> api, S s) -> QCoro::Task<QVariant> {
            if (!api)
                throw ApiException::networkFailure();
            std::vector<QCoro::Task<Json>> pending;
            pending.push_back(api->all(QStringLiteral("/b2b/orders/")));
            pending.push_back(api->all(QStringLiteral("/b2b/offers/")));
            pending.push_back(api->all(QStringLiteral("/b2b/partners/")));
            const std::vector<Json> a = co_await awaitAll(std::move(pending));
            co_return producerView(listOf(a[0]), listOf(a[1]), listOf(a[2]), s);
        }(self->api_, self->strings());
    });
}

void DashboardController::reload()
{
    // The counter and reloaded() go out even before start(), while the models are left alone until
    // they have loaders.
    ++reloadCount_;
    // Recorded here, so that the next changed() for the same store does not reload again.
    lastStore_ = storeId();
    Q_EMIT reloaded();
    if (!started_)
        return;
    for (AsyncDataModel *m : shown())
        m->reload();
}

// Oldest first with today last: on the 10th the list runs from the 4th to the 10th. weekView()
// depends on that order when it takes the last report as today's.
QStringList DashboardController::lastSevenDays(const QDate &today)
{
    QStringList days;
    for (int i = 6; i >= 0; --i)
        days << today.addDays(-i).toString(QStringLiteral("yyyy-MM-dd"));
    return days;
}

QVariantMap DashboardController::weekView(const Json &reports, const QStringList &days, const S &s)
{
    QVariantMap v;
    // back() on an empty array is undefined, so that case gets an empty object, in which the keys
    // are simply missing.
    const Json today = reports.is_array() && !reports.empty() ? reports.back() : Json::object();
    v[QStringLiteral("netRevenue")] = num(today, "net_revenue");
    v[QStringLiteral("receiptsCount")] = qint64(num(today, "receipts_count"));
    v[QStringLiteral("grossProfit")] = num(today, "gross_profit");
    v[QStringLiteral("cost")] = num(today, "cost");
    v[QStringLiteral("netProfit")] = num(today, "net_profit");
    v[QStringLiteral("expenses")] = num(today, "expenses");
    v[QStringLiteral("cashExpected")] = num(today, "cash_expected");
    v[QStringLiteral("returnsTotal")] = num(today, "returns_total");
    qint64 sum = 0;
    QVariantList values;
    QStringList labels;
    for (int i = 0; i < days.size(); ++i) {
        // A day without a report counts as 0, which keeps values and labels the same length.
        const double net = reports.is_array() && size_t(i) < reports.size() ? num(reports[size_t(i)], "net_revenue") : 0;
        // Money is added as whole tiyin in a qint64, so binary fractions do not pile up over the
        // days; the other money sums below work the same way.
        sum += tiyin(net);
        values << net;
        // Cuts yyyy-MM-dd down to the day, as dd starts at position 8.
        labels << days.at(i).mid(8);
    }
    v[QStringLiteral("weekSum")] = fromTiyin(sum);
    v[QStringLiteral("labels")] = labels;
    v[QStringLiteral("values")] = values;
    QVariantList methods;
    if (member(today, "by_method").is_array())
        for (const auto &m : member(today, "by_method"))
            methods.append(QVariantMap{{QStringLiteral("label"), s.method(text(m, "method"))},
                                       {QStringLiteral("value"), num(m, "total")}});
    v[QStringLiteral("methods")] = methods;
    return v;
}

QVariantMap DashboardController::activityView(const Json &receipts, const Json &expenses, const Json &returns,
                                              const Json &movements, const S &s)
{
    // Today's best sellers: lines grouped by name, quantities and totals summed.
    struct Seller {
        double qty = 0;
        qint64 total = 0;
        // Position at which the name first turned up; it settles ties, since the map itself sorts
        // by name.
        int order = 0;
    };
    std::map<QString, Seller> sellers;
    double soldQty = 0;
    int order = 0;
    for (const auto &r : receipts) {
        if (!member(r, "lines").is_array())
            continue;
        for (const auto &l : member(r, "lines")) {
            Seller &seller = sellers[text(l, "name_snapshot")];
            // Both sums at zero mark an entry as new, so it takes the next position.
            if (seller.qty == 0 && seller.total == 0)
                seller.order = order++;
            seller.qty += num(l, "qty");
            seller.total += tiyin(num(l, "line_total"));
            soldQty += num(l, "qty");
        }
    }
    std::vector<std::pair<QString, Seller>> ranked(sellers.begin(), sellers.end());
    std::sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) {
        // Larger quantity first, then the name met earlier: Tea 3, Bread 5 and Milk 3, met in that
        // order, become Bread, Tea, Milk.
        return a.second.qty != b.second.qty ? a.second.qty > b.second.qty : a.second.order < b.second.order;
    });
    QVariantList top;
    for (size_t i = 0; i < ranked.size() && i < 8; ++i)
        top.append(QVariantMap{{QStringLiteral("label"), ranked[i].first},
                               {QStringLiteral("value"), ranked[i].second.qty},
                               {QStringLiteral("note"), Fmt::n(fromTiyin(ranked[i].second.total))}});

    struct Item {
        QDateTime at;
        QString line;
        // The total of a sale as it stands, expenses and returns with the sign turned, and 0 for
        // stock movements, which carry their quantity in the line.
        double amount;
        // Either r: followed by the receipt id or a path starting with a slash, so the prefix
        // tells the two apart.
        QString target;
    };
    std::vector<Item> items;
    for (const auto &r : receipts) {
        QStringList names;
        if (member(r, "lines").is_array())
            for (const auto &l : member(r, "lines"))
                names << text(l, "name_snapshot");
        items.push_back({momentOf(r, "sold_at"),
                         s.t(QStringLiteral("actSale")) + QStringLiteral(" · ") + text(r, "number") + QStringLiteral(" · ")
                             + names.join(QStringLiteral(", ")),
                         num(r, "total"), QStringLiteral("r:") + QString::number(qint64(num(r, "id")))});
    }
    for (const auto &e : expenses)
        items.push_back({momentOf(e, "spent_at"), s.t(QStringLiteral("actExpense")) + QStringLiteral(" · ") + text(e, "title"),
                         -num(e, "amount"), QStringLiteral("/tarix/expenses")});
    for (const auto &r : returns)
        items.push_back({momentOf(r, "returned_at"),
                         s.t(QStringLiteral("actReturn")) + QStringLiteral(" · ") + text(r, "number") + QStringLiteral(" ← ")
                             + text(r, "receipt_number"),
                         -num(r, "total"), QStringLiteral("/tarix/returns")});
    for (const auto &m : movements) {
        const QString type = text(m, "type");
        if (type != QLatin1String("KIRIM") && type != QLatin1String("KORREKSIYA"))
            continue;
        const double delta = num(m, "qty_delta");
        items.push_back({momentOf(m, "created_at"),
                         s.t(type == QLatin1String("KIRIM") ? QStringLiteral("actKirim") : QStringLiteral("actAdjust"))
                             + QStringLiteral(" · ") + text(m, "product_name") + QLatin1Char(' ')
                             + (delta > 0 ? QStringLiteral("+") : QString()) + Fmt::n(delta, 3),
                         0, QStringLiteral("/tarix/movements")});
    }
    // Newest first. The stable sort leaves items of the same moment in the order they were added:
    // receipts, expenses, returns, movements.
    std::stable_sort(items.begin(), items.end(), [](const Item &a, const Item &b) { return a.at > b.at; });
    QVariantList recent;
    for (size_t i = 0; i < items.size() && i < 10; ++i)
        recent.append(QVariantMap{{QStringLiteral("time"), items[i].at.toString(QStringLiteral("HH:mm"))},
                                  {QStringLiteral("text"), items[i].line},
                                  {QStringLiteral("amount"), items[i].amount},
                                  {QStringLiteral("target"), items[i].target}});
    return {{QStringLiteral("top"), top}, {QStringLiteral("soldQty"), soldQty}, {QStringLiteral("recent"), recent}};
}

QVariantMap DashboardController::stockView(const Json &stocks, const Json &products)
{
    // The pointers refer to elements of products and hold for this call, in which products does
    // not change. With a repeated id the later product wins.
    std::map<qint64, const Json *> byId;
    int productCount = 0;
    for (const auto &p : products) {
        byId[qint64(num(p, "id"))] = &p;
        if (active(p))
            ++productCount;
    }
    struct Low {
        QString name;
        double qty;
    };
    std::vector<Low> low;
    qint64 cost = 0;
    qint64 revenue = 0;
    for (const auto &row : stocks) {
        const auto it = byId.find(qint64(num(row, "product")));
        // Rows of inactive products are left out; a row whose product is unknown stays.
        if (it != byId.end() && !active(*it->second))
            continue;
        const double qty = num(row, "qty");
        // Reaching the level is enough: 5 left with a level of 5 is low, 6 is not.
        if (qty <= num(row, "low_stock"))
            low.push_back({text(row, "product_name"), qty});
        // Stock below zero adds nothing to the stock's value.
        const double onHand = std::max(qty, 0.0);
        // With 3 on hand, an average cost of 1000 and a sell price of 1500, the row adds 3000 to
        // cost and 4500 to revenue, so 1500 to the expected profit.
        cost += tiyin(onHand * num(row, "avg_cost"));
        // The sell price comes from the product, so a row of an unknown product adds cost alone.
        if (it != byId.end())
            revenue += tiyin(onHand * num(*it->second, "sell_price"));
    }
    std::stable_sort(low.begin(), low.end(), [](const Low &a, const Low &b) { return a.qty < b.qty; });
    QVariantList lows;
    for (size_t i = 0; i < low.size() && i < 8; ++i)
        lows.append(QVariantMap{{QStringLiteral("name"), low[i].name}, {QStringLiteral("qty"), low[i].qty}});
    // lowCount is the full number, while low holds at most the eight smallest quantities.
    return {{QStringLiteral("lowCount"), int(low.size())},
            {QStringLiteral("low"), lows},
            {QStringLiteral("productCount"), productCount},
            {QStringLiteral("stockCost"), fromTiyin(cost)},
            {QStringLiteral("expectedRevenue"), fromTiyin(revenue)},
            {QStringLiteral("expectedProfit"), fromTiyin(revenue - cost)}};
}

QVariantMap DashboardController::debtsView(const Json &customers, const Json &suppliers)
{
    // Shared by customers and suppliers, which differ just in the field names. It returns the rows
    // to show and the sum as a pair.
    const auto ranked = [](const Json &list, const char *amount, const char *extra) {
        std::vector<std::pair<double, QVariantMap>> rows;
        qint64 sum = 0;
        for (const auto &c : list) {
            const double owed = num(c, amount);
            // The negated test also skips a NaN, which would upset the sort below.
            if (!(owed > 0))
                continue;
            // Added before the cut to six, so the sum covers the rows that are not shown too.
            sum += tiyin(owed);
            const QString more = text(c, extra);
            rows.push_back({owed, QVariantMap{{QStringLiteral("name"), text(c, "name") + (more.isEmpty() ? QString() : QStringLiteral(" · ") + more)},
                                              {QStringLiteral("amount"), owed}}});
        }
        std::stable_sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
        QVariantList out;
        for (size_t i = 0; i < rows.size() && i < 6; ++i)
            out.append(rows[i].second);
        return std::make_pair(out, fromTiyin(sum));
    };
    const auto [debtors, debt] = ranked(customers, "debt", "phone");
    // Here owed is the list of rows and balance is its sum.
    const auto [owed, balance] = ranked(suppliers, "balance", "category");
    return {{QStringLiteral("debtors"), debtors},
            {QStringLiteral("debtSum"), debt},
            {QStringLiteral("suppliers"), owed},
            {QStringLiteral("supplierSum"), balance}};
}

QVariantMap DashboardController::topView(const Json &report)
{
    QVariantList items;
    // The report's own order is kept and nothing is cut here; a missing list gives no items.
    if (member(report, "top_by_qty").is_array())
        for (const auto &t : member(report, "top_by_qty"))
            items.append(QVariantMap{{QStringLiteral("label"), text(t, "name_snapshot")}, {QStringLiteral("value"), num(t, "qty")}});
    return {{QStringLiteral("items"), items}};
}

QVariantMap DashboardController::producerView(const Json &orders, const Json &offers, const Json &partners, const S &s)
{
    QVariantList open;
    int openCount = 0;
    for (const auto &o : orders) {
        const QString status = text(o, "status");
        if (status != QLatin1String("SUBMITTED") && status != QLatin1String("CONFIRMED") && status != QLatin1String("SHIPPED"))
            continue;
        // Counted before the limit of eight, so with 12 open orders openCount is 12 and the list
        // has 8.
        ++openCount;
        if (open.size() < 8)
            open.append(QVariantMap{{QStringLiteral("number"), text(o, "number")},
                                    {QStringLiteral("company"), text(o, "store_company_name")},
                                    {QStringLiteral("total"), num(o, "total")},
                                    {QStringLiteral("status"), s.status(status)},
                                    {QStringLiteral("tone"), toneOfStatus(status)}});
    }
    int activeOffers = 0;
    for (const auto &f : offers)
        if (active(f))
            ++activeOffers;
    QVariantList partnerRows;
    for (const auto &p : partners) {
        // Nothing else is gathered in this loop, and partnerCount comes from the whole list, so it
        // can stop at eight.
        if (partnerRows.size() >= 8)
            break;
        QString name = text(p, "store_company_name");
        if (name.isEmpty())
            name = text(p, "name");
        partnerRows.append(QVariantMap{{QStringLiteral("name"), name}, {QStringLiteral("balance"), num(p, "balance")}});
    }
    return {{QStringLiteral("openCount"), openCount},
            {QStringLiteral("orderCount"), int(orders.size())},
            {QStringLiteral("activeOffers"), activeOffers},
            {QStringLiteral("offerCount"), int(offers.size())},
            {QStringLiteral("partnerCount"), int(partners.size())},
            {QStringLiteral("open"), open},
            {QStringLiteral("partners"), partnerRows}};
}
