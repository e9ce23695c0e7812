/*
 * Holds the full customer list from the server in all_ and derives from it the totals and the
 * filtered, sorted rows for QML. Changing a search or filter only runs shownOf again over that
 * list, while reload fetches it anew and recomputes the totals before the rows. The debtors card
 * has its own request, loading flag and error, and loads only while it is expanded. Both loads
 * number their runs, and an answer that a newer run has overtaken is dropped. The reminder and
 * Telegram calls keep no state and report through toast.
 */
#include "MijozlarController.h"

#include "core/l10n/S.h"
#include "core/utils/Fmt.h"
#include "core/utils/JsonFields.h"
#include "shared/ui/ErrorText.h"
#include "shared/ui/JsonVariant.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>

namespace {

using Json = nlohmann::ordered_json;

// A missing key, a null or a value of another type gives an empty string. Without the type check,
// get would throw on a phone that is null and break the whole list.
QString text(const Json &j, const char *key)
{
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

} // namespace

// Only an explicit false makes a customer inactive. A missing, null or non-boolean is_active
// counts as active.
bool MijozlarController::isActive(const Json &customer)
{
    const auto it = customer.find("is_active");
    return it == customer.end() || !(it->is_boolean() && !it->get<bool>());
}

// The cheap checks come first, and a customer has to pass all of them. An empty or blank search
// lets everybody through.
bool MijozlarController::matches(const Json &customer, const QString &search, bool withDebt, bool showInactive)
{
    if (!showInactive && !isActive(customer))
        return false;
    if (withDebt && !(JsonFields::number(customer, "debt") > 0))
        return false;
    const QString needle = search.trimmed().toLower();
    if (needle.isEmpty())
        return true;
    // Name and phone are searched as one lower-case line, so a search may run across both: " LI
    // +99 " becomes "li +99" and is found in "ali +99890".
    return (text(customer, "name") + QLatin1Char(' ') + text(customer, "phone")).toLower().contains(needle);
}

// Inactive customers are left out of every figure, whatever the filters show. With debts of 100
// and 0 and balances of 30 and 20 the result is 2 customers, 1 debtor, a debt of 100, a balance of
// 50 and a net of -50.
QVariantMap MijozlarController::statsOf(const Json &customers)
{
    int count = 0;
    int debtors = 0;
    double debt = 0;
    double balance = 0;
    for (const Json &c : customers) {
        if (!isActive(c))
            continue;
        ++count;
        const double d = JsonFields::number(c, "debt");
        if (d > 0)
            ++debtors;
        debt += d;
        balance += JsonFields::number(c, "balance");
    }
    const double net = balance - debt;
    // The keys are read by name in the stat getters of the header, so rename them in both places.
    // Only a positive net gets a sign added here; zero and negative values go to Fmt as they are.
    return {{QString::fromUtf8("customers"), count},
            {QString::fromUtf8("debtors"), debtors},
            {QString::fromUtf8("totalDebt"), debt},
            {QString::fromUtf8("totalBalance"), balance},
            {QString::fromUtf8("net"), net},
            {QString::fromUtf8("netText"), (net > 0 ? QString::fromUtf8("+") : QString()) + Fmt::shortNum(net)}};
}

QVariantList MijozlarController::shownOf(const Json &customers, const QString &search, bool withDebt,
                                         bool showInactive)
{
    // Pointers spare copying the JSON while sorting. They point into customers, which must not
    // change until the rows are built.
    std::vector<const Json *> picked;
    for (const Json &c : customers)
        if (matches(c, search, withDebt, showInactive))
            picked.push_back(&c);
    // The stable sort keeps the incoming order among equal debts, so rows don't jump between
    // refreshes: debts 50, 200, 50 become 200, then the first 50, then the second.
    std::stable_sort(picked.begin(), picked.end(),
                     [](const Json *a, const Json *b) { return JsonFields::number(*a, "debt") > JsonFields::number(*b, "debt"); });
    QVariantList out;
    out.reserve(static_cast<qsizetype>(picked.size()));
    for (const Json *c : picked) {
        out.append(QVariantMap{{QString::fromUtf8("id"), c->value("id", qint64(0))},
                               {QString::fromUtf8("name"), text(*c, "name")},
                               {QString::fromUtf8("phone"), text(*c, "phone")},
                               {QString::fromUtf8("tel"), telAddress(text(*c, "phone"))},
                               {QString::fromUtf8("debt"), JsonFields::number(*c, "debt")},
                               {QString::fromUtf8("balance"), JsonFields::number(*c, "balance")},
                               {QString::fromUtf8("active"), isActive(*c)}});
    }
    return out;
}

// Overdue means strictly more than overdueDays: 30 days is not overdue, 31 is.
QVariantMap MijozlarController::debtorRow(const Json &d)
{
    return {{QString::fromUtf8("id"), d.value("id", qint64(0))},
            {QString::fromUtf8("name"), text(d, "name")},
            {QString::fromUtf8("phone"), text(d, "phone")},
            {QString::fromUtf8("tel"), telAddress(text(d, "phone"))},
            {QString::fromUtf8("days"), static_cast<int>(JsonFields::number(d, "days"))},
            {QString::fromUtf8("overdue"), JsonFields::number(d, "days") > overdueDays},
            {QString::fromUtf8("debt"), JsonFields::number(d, "debt")}};
}

// "+99 (8) 1-2" becomes "tel:+99812". An empty phone gives a bare "tel:", so a caller can't test
// the result for emptiness. Digits are compared as ASCII because QChar::isDigit would let digits
// of other scripts in.
QString MijozlarController::telAddress(const QString &phone)
{
    QString digits;
    for (const QChar ch : phone)
        if (ch == QLatin1Char('+') || (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')))
            digits += ch;
    return QString::fromUtf8("tel:") + digits;
}

// Doesn't wait for the loads. Calling it again while one is running is fine, since the newer run
// wins.
void MijozlarController::reload()
{
    ++reloadCount_;
    Q_EMIT listChanged();
    QCoro::connect(loadAsync(), this, [] {});
    if (expanded_)
        QCoro::connect(loadDebtorsAsync(), this, [] {});
}

void MijozlarController::changed()
{
    reload();
    // The till sells from the local copy; it follows without being waited for.
    if (sync_)
        sync_->requestFullPull();
}

// Fills all_, stats_ and shown_ from one answer. Without an api it returns at once and leaves the
// state as it was.
QCoro::Task<> MijozlarController::loadAsync()
{
    if (!api_)
        co_return;
    QPointer<MijozlarController> self(this);
    // If reload is called twice, the first run holds 1 and listRun_ is 2. The first answer is then
    // ignored, and loading_ stays true until the second arrives.
    const quint64 run = ++listRun_;
    loading_ = true;
    error_.clear();
    Q_EMIT listChanged();
    Json list = Json::array();
    QString failure;
    try {
        // Large pages: fewer round trips, and the paging limit of the client reaches 10,000 customers.
        ApiQuery query;
        query.append({QString::fromUtf8("page_size"), 500});
        list = co_await api_->all(QString::fromUtf8("/customers/"), query);
    } catch (...) {
        failure = describeError(std::current_exception(), S(lang()));
    }
    // self has to be tested first: the controller may have been destroyed during the wait, and
    // listRun_ is one of its members.
    if (!self || run != listRun_)
        co_return;
    loading_ = false;
    error_ = failure;
    // After a failure the previous list stays, so the page shows the error beside the old
    // customers. An answer that is not an array counts as an empty list.
    if (failure.isEmpty())
        all_ = list.is_array() ? std::move(list) : Json::array();
    stats_ = statsOf(all_);
    Q_EMIT listChanged();
    // Filters are read here and not at the start, so a search typed during the load already
    // applies.
    refilter();
}

// Follows the same run-number pattern as loadAsync, with its own counter, so the two loads can't
// cancel each other.
QCoro::Task<> MijozlarController::loadDebtorsAsync()
{
    if (!api_)
        co_return;
    QPointer<MijozlarController> self(this);
    const quint64 run = ++debtorsRun_;
    debtorsLoading_ = true;
    debtorsError_.clear();
    Q_EMIT debtorsChanged();
    QVariantList list;
    QString failure;
    try {
        ApiQuery query;
        query.append({QString::fromUtf8("days"), days_});
        const Json answer = co_await api_->get(QString::fromUtf8("/customers/debtors/"), query);
        // Accepts both a paged object with "results" and a bare array. The key is checked first
        // because operator[] on a const JSON object must not be given a missing key.
        const Json &items = answer.is_object() && answer.contains("results") ? answer["results"] : answer;
        for (const Json &d : items) {
            // Entries that are not objects are skipped, as debtorRow reads by key and value()
            // throws on anything else.
            if (!d.is_object())
                continue;
            list.append(debtorRow(d));
        }
    } catch (...) {
        failure = describeError(std::current_exception(), S(lang()));
    }
    if (!self || run != debtorsRun_)
        co_return;
    debtorsLoading_ = false;
    debtorsError_ = failure;
    // Unlike the customer list, the debtors are replaced even on failure: a failed request leaves
    // the card empty next to its error.
    debtors_ = list;
    Q_EMIT debtorsChanged();
}

void MijozlarController::copyReminder(qint64 id)
{
    QCoro::connect(copyReminderAsync(id), this, [](const QString &) {});
}

QCoro::Task<QString> MijozlarController::copyReminderAsync(qint64 id)
{
    if (!api_)
        co_return QString();
    QPointer<MijozlarController> self(this);
    // Taken once before the wait, so the reminder and the toast share a language even if the
    // setting changes meanwhile.
    const QString language = lang();
    QString reminder;
    QString failure;
    try {
        ApiQuery query;
        query.append({QString::fromUtf8("lang"), language});
        const Json answer = co_await api_->get(QString::fromUtf8("/customers/%1/reminder/").arg(id), query,
                                               ApiClient::Caching::Bypass);
        reminder = text(answer, "text");
    } catch (...) {
        failure = describeError(std::current_exception(), S(language));
    }
    // With the controller gone nothing is copied or announced, but an awaiting caller still gets
    // the text.
    if (!self)
        co_return reminder;
    if (!failure.isEmpty()) {
        Q_EMIT toast(failure, QString::fromUtf8("err"));
        co_return QString();
    }
    // The clipboard needs a QGuiApplication; under a plain QCoreApplication, such as in a console
    // test, this step is skipped.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        app->clipboard()->setText(reminder);
    Q_EMIT toast(S(language).t(QString::fromUtf8("copied")), QString::fromUtf8("ok"));
    co_return reminder;
}

void MijozlarController::notifyTelegram()
{
    QCoro::connect(notifyTelegramAsync(), this, [] {});
}

QCoro::Task<> MijozlarController::notifyTelegramAsync()
{
    if (!api_)
        co_return;
    QPointer<MijozlarController> self(this);
    const S s(lang());
    try {
        const Json answer = co_await api_->post(QString::fromUtf8("/customers/debtors/notify/"));
        if (!self)
            co_return;
        // The object check guards value(), which throws on other types. An answer without "ok"
        // counts as not sent and gives the warning.
        if (answer.is_object() && answer.value("ok", false) == true)
            Q_EMIT toast(s.t(QString::fromUtf8("debtorsSent")) + QString::fromUtf8(" (")
                             + QString::number(answer.value("count", 0)) + QLatin1Char(')'),
                         QString::fromUtf8("ok"));
        else
            Q_EMIT toast(s.t(QString::fromUtf8("tgNotSent")), QString::fromUtf8("warn"));
    } catch (...) {
        if (self)
            Q_EMIT toast(describeError(std::current_exception(), s), QString::fromUtf8("err"));
    }
}

// The one place that assigns shown_. Call it after any change to all_ or to a filter.
void MijozlarController::refilter()
{
    shown_ = shownOf(all_, search_, withDebt_, showInactive_);
    Q_EMIT shownChanged();
}

QString MijozlarController::lang() const
{
    return settings_ ? settings_->lang() : QString::fromUtf8("uz");
}

bool MijozlarController::manager() const
{
    return auth_ && auth_->user() && auth_->user()->isManager();
}

// Setting a service only notifies; nothing is loaded until reload is called or the debtors card
// asks for data.
void MijozlarController::setApi(ApiClient *api)
{
    if (api_ == api)
        return;
    api_ = api;
    Q_EMIT servicesChanged();
}

void MijozlarController::setAuth(AuthProvider *auth)
{
    if (auth_ == auth)
        return;
    auth_ = auth;
    Q_EMIT servicesChanged();
}

void MijozlarController::setSync(SyncService *sync)
{
    if (sync_ == sync)
        return;
    sync_ = sync;
    Q_EMIT servicesChanged();
}

void MijozlarController::setSettings(SettingsController *settings)
{
    if (settings_ == settings)
        return;
    settings_ = settings;
    Q_EMIT servicesChanged();
}

void MijozlarController::setSearch(const QString &search)
{
    if (search_ == search)
        return;
    search_ = search;
    Q_EMIT filtersChanged();
    refilter();
}

void MijozlarController::setWithDebt(bool on)
{
    if (withDebt_ == on)
        return;
    withDebt_ = on;
    Q_EMIT filtersChanged();
    refilter();
}

void MijozlarController::setShowInactive(bool on)
{
    if (showInactive_ == on)
        return;
    showInactive_ = on;
    Q_EMIT filtersChanged();
    refilter();
}

// Negative values are ignored and 0 is accepted. While the card is closed only the number changes,
// and setExpanded loads with it later.
void MijozlarController::setDays(int days)
{
    if (days_ == days || days < 0)
        return;
    days_ = days;
    Q_EMIT debtorsChanged();
    if (expanded_)
        QCoro::connect(loadDebtorsAsync(), this, [] {});
}

namespace {
// daysIndex and setDaysIndex below count to 4 by hand, so adding a choice means changing both
// bounds too.
constexpr int kDayChoices[] = {7, 14, 30, 60};
}

// A value set through setDays that is not among the choices shows as index 1: with days_ at 10 the
// selector stands on 14, while requests still send 10.
int MijozlarController::daysIndex() const
{
    for (int i = 0; i < 4; ++i)
        if (kDayChoices[i] == days_)
            return i;
    return 1;
}

// An index outside 0 to 3, such as the -1 of a selector with nothing chosen, is ignored.
void MijozlarController::setDaysIndex(int index)
{
    if (index >= 0 && index < 4)
        setDays(kDayChoices[index]);
}

// Each opening loads afresh. Closing keeps the rows and lets a running request finish.
void MijozlarController::setExpanded(bool expanded)
{
    if (expanded_ == expanded)
        return;
    expanded_ = expanded;
    Q_EMIT debtorsChanged();
    if (expanded_)
        QCoro::connect(loadDebtorsAsync(), this, [] {});
}
