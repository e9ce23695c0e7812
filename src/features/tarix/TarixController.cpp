#include "TarixController.h"

#include "core/utils/Fmt.h"
#include "shared/ui/ErrorText.h"
#include "shared/ui/JsonVariant.h"
#include "shared/ui/ReceiptFromServer.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonDocument>
#include <cmath>

using Json = nlohmann::ordered_json;

const QStringList &TarixController::tabKeys()
{
    static const QStringList keys{QStringLiteral("receipts"), QStringLiteral("returns"), QStringLiteral("expenses"),
                                  QStringLiteral("shifts"), QStringLiteral("movements")};
    return keys;
}

void TarixController::setApi(ApiClient *api)
{
    if (api_ == api)
        return;
    api_ = api;
    Q_EMIT servicesChanged();
}

void TarixController::setAuth(AuthProvider *auth)
{
    if (auth_ == auth)
        return;
    if (auth_)
        disconnect(auth_, nullptr, this, nullptr);
    auth_ = auth;
    if (auth_)
        connect(auth_, &AuthProvider::changed, this, &TarixController::changed);
    Q_EMIT servicesChanged();
    Q_EMIT changed();
}

void TarixController::setSync(SyncService *sync)
{
    if (sync_ == sync)
        return;
    sync_ = sync;
    Q_EMIT servicesChanged();
}

void TarixController::setSettings(SettingsController *settings)
{
    if (settings_ == settings)
        return;
    if (settings_)
        disconnect(settings_, nullptr, this, nullptr);
    settings_ = settings;
    if (settings_)
        connect(settings_, &SettingsController::changed, this, &TarixController::changed);
    Q_EMIT servicesChanged();
    Q_EMIT changed();
}

S TarixController::strings() const
{
    return S(settings_ ? settings_->lang() : QStringLiteral("uz"));
}

qint64 TarixController::storeId() const
{
    return auth_ ? auth_->storeIdOrZero() : 0;
}

bool TarixController::hasStore() const
{
    return storeId() > 0;
}

bool TarixController::canReopen() const
{
    return auth_ && auth_->user() && auth_->user()->isManager();
}

void TarixController::setTab(const QString &tab)
{
    const QString next = tabKeys().contains(tab) ? tab : QStringLiteral("receipts");
    if (next == tab_)
        return;
    tab_ = next;
    Q_EMIT changed();
}

QVariantList TarixController::tabs() const
{
    const S s = strings();
    QVariantList out;
    for (const QString &key : tabKeys())
        out.append(QVariantMap{{QStringLiteral("value"), key}, {QStringLiteral("label"), s.t(key)}});
    return out;
}

QVariantMap TarixController::receiptsQuery() const
{
    return {{QStringLiteral("store"), storeId()},
            {QStringLiteral("date"), receiptNumber_.isEmpty() ? receiptDate_ : QString()},
            {QStringLiteral("number"), receiptNumber_}};
}

QVariantMap TarixController::expensesQuery() const
{
    return {{QStringLiteral("store"), storeId()}, {QStringLiteral("date"), expenseDate_}};
}

QVariantMap TarixController::storeQuery() const
{
    return {{QStringLiteral("store"), storeId()}};
}

QVariantMap TarixController::todayQuery() const
{
    return {{QStringLiteral("store"), storeId()}, {QStringLiteral("date"), QDate::currentDate().toString(Qt::ISODate)}};
}

void TarixController::handleSub(const QString &sub)
{
    if (sub.isEmpty() || sub == lastSub_)
        return;
    lastSub_ = sub;
    bool isNumber = false;
    const qint64 id = sub.toLongLong(&isNumber);
    if (isNumber)
        openReceiptById(id);
    else
        setTab(sub);
}

void TarixController::setReceiptDate(const QString &date)
{
    if (receiptDate_ == date)
        return;
    receiptDate_ = date;
    Q_EMIT changed();
}

void TarixController::setExpenseDate(const QString &date)
{
    if (expenseDate_ == date)
        return;
    expenseDate_ = date;
    Q_EMIT changed();
}

void TarixController::submitNumber(const QString &text)
{
    const QString number = text.trimmed();
    if (number == receiptNumber_)
        return;
    receiptNumber_ = number;
    Q_EMIT changed();
}

void TarixController::raiseShifts()
{
    ++shiftsCounter_;
    Q_EMIT changed();
}

void TarixController::findAndReturn(const QString &code)
{
    QCoro::connect(findAndReturnAsync(code), this, [](bool) {});
}

QCoro::Task<bool> TarixController::findAndReturnAsync(QString code)
{
    if (!api_)
        co_return false;
    QPointer<TarixController> self(this);
    QPointer<ApiClient> api = api_;
    const ApiQuery query{{QStringLiteral("number"), code}};
    try {
        const Json answer = co_await api->get(QStringLiteral("/receipts/"), query);
        if (!self)
            co_return false;
        const Json list = answer.is_object() ? answer.value("results", Json::array()) : answer;
        if (!list.is_array() || list.empty()) {
            Q_EMIT self->toast(self->strings().t(QStringLiteral("nothingFound")) + QStringLiteral(": ") + code,
                               QStringLiteral("warn"));
            co_return false;
        }
        Q_EMIT self->returnRequested(jsonToVariant(list.front()).toMap());
        co_return true;
    } catch (const std::exception &e) {
        if (self)
            Q_EMIT self->toast(describeError(e, self->strings()), QStringLiteral("err"));
    }
    co_return false;
}

void TarixController::openReceiptById(qint64 id)
{
    QCoro::connect(openReceiptByIdAsync(id), this, [](bool) {});
}

QCoro::Task<bool> TarixController::openReceiptByIdAsync(qint64 id)
{
    if (!api_)
        co_return false;
    QPointer<TarixController> self(this);
    QPointer<ApiClient> api = api_;
    try {
        const Json answer = co_await api->get(QStringLiteral("/receipts/%1/").arg(id));
        if (!self)
            co_return false;
        Q_EMIT self->receiptOpened(jsonToVariant(answer).toMap());
        co_return true;
    } catch (const ApiException &e) {
        if (self)
            Q_EMIT self->toast(describeError(e, self->strings()), QStringLiteral("err"));
    }
    co_return false;
}

void TarixController::reopenShift(qint64 id, const QString &date)
{
    QCoro::connect(reopenShiftAsync(id, date), this, [](bool) {});
}

QCoro::Task<bool> TarixController::reopenShiftAsync(qint64 id, QString date)
{
    if (!api_)
        co_return false;
    QPointer<TarixController> self(this);
    QPointer<ApiClient> api = api_;
    try {
        co_await api->post(QStringLiteral("/shifts/%1/reopen/").arg(id));
        if (!self)
            co_return false;
        Q_EMIT self->toast(self->strings().t(QStringLiteral("shiftReopened")) + QStringLiteral(": ") + Fmt::date(date),
                           QStringLiteral("ok"));
        self->raiseShifts();
        Q_EMIT self->shiftReopened();
        co_return true;
    } catch (const std::exception &e) {
        if (self)
            Q_EMIT self->toast(describeError(e, self->strings()), QStringLiteral("err"));
    }
    co_return false;
}

void TarixController::newExpense(const QString &title, const QString &amount)
{
    QCoro::connect(newExpenseAsync(title, amount), this, [](bool) {});
}

QCoro::Task<bool> TarixController::newExpenseAsync(QString title, QString amount)
{
    const QString name = title.trimmed();
    const double value = Fmt::toDouble(amount);
    if (name.isEmpty() || !(value > 0)) {
        Q_EMIT toast(strings().t(QStringLiteral("required")), QStringLiteral("warn"));
        Q_EMIT expenseDone();
        co_return false;
    }
    QPointer<TarixController> self(this);
    QPointer<ApiClient> api = api_;
    QPointer<SyncService> sync = sync_;
    const bool online = !sync || sync->online();
    Json payload{{"store_id", storeId()}, {"title", name.toStdString()}, {"amount", Fmt::fixed(value).toStdString()}};
    bool ok = false;
    try {
        if (online && api) {
            // The same expense saved again after a lost answer keeps its key; another one gets
            // its own, so the server never answers it with the first one's record.
            const QString what = name + u'|' + Fmt::fixed(value);
            if (expenseKey_.isEmpty() || expenseKeyFor_ != what) {
                expenseKey_ = ApiClient::newIdempotencyKey();
                expenseKeyFor_ = what;
            }
            co_await api->postOnce(QStringLiteral("/expenses/"), payload, expenseKey_);
        } else if (sync) {
            payload["spent_at"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
            co_await sync->queueOp(QStringLiteral("expense.create"), payload);
        }
        ok = true;
        if (self) {
            self->expenseKey_.clear();
            const S s = self->strings();
            Q_EMIT self->toast(s.t(QStringLiteral("expenseSaved")) + QStringLiteral(": ") + Fmt::money(value)
                                   + (online ? QString() : s.t(QStringLiteral("offlineSuffix"))),
                               QStringLiteral("ok"));
        }
    } catch (const std::exception &e) {
        if (self)
            Q_EMIT self->toast(describeError(e, self->strings()), QStringLiteral("err"));
    }
    if (self)
        Q_EMIT self->expenseDone();
    co_return ok;
}

double TarixController::profitOf(const QVariantMap &receipt)
{
    return Fmt::toDouble(receipt.value(QStringLiteral("total"))) - Fmt::toDouble(receipt.value(QStringLiteral("total_cost")));
}

QString TarixController::receiptLine(const QVariantMap &receipt) const
{
    const S s = strings();
    const QString cashier = receipt.value(QStringLiteral("cashier_name")).toString();
    QString text = cashier.isEmpty() ? QStringLiteral("—") : cashier;
    const QString customer = receipt.value(QStringLiteral("customer_name")).toString();
    if (!customer.isEmpty())
        text += QStringLiteral(" · ") + customer;
    text += QStringLiteral(" · ") + QString::number(receipt.value(QStringLiteral("lines")).toList().size()) + u' '
            + s.t(QStringLiteral("lines"));
    text += QStringLiteral(" · ") + s.t(QStringLiteral("profit")) + QStringLiteral(": ") + Fmt::n(profitOf(receipt));
    return text;
}

QVariantList TarixController::payChips(const QVariantList &payments) const
{
    const S s = strings();
    QVariantList out;
    for (const QVariant &v : payments) {
        const QVariantMap p = v.toMap();
        const QString method = p.value(QStringLiteral("method")).toString();
        const QString kind = method == QLatin1String("QARZ")     ? QStringLiteral("warn")
                             : method == QLatin1String("BALANS") ? QStringLiteral("info")
                                                                 : QString();
        out.append(QVariantMap{{QStringLiteral("text"), s.method(method) + u' ' + Fmt::n(p.value(QStringLiteral("amount")))},
                               {QStringLiteral("kind"), kind}});
    }
    return out;
}

QString TarixController::returnLine(const QVariantMap &ret) const
{
    const S s = strings();
    QString text = s.t(QStringLiteral("receipt")) + QStringLiteral(": ") + ret.value(QStringLiteral("receipt_number")).toString()
                   + QStringLiteral(" · ") + QString::number(ret.value(QStringLiteral("lines")).toList().size()) + u' '
                   + s.t(QStringLiteral("lines")) + QStringLiteral(" · ") + s.t(QStringLiteral("refund")) + QStringLiteral(": ")
                   + Fmt::n(ret.value(QStringLiteral("cash_refund")));
    const double qarz = Fmt::toDouble(ret.value(QStringLiteral("qarz_reversed")));
    if (qarz > 0)
        text += QStringLiteral(" · ") + s.t(QStringLiteral("qarzReversed")) + QStringLiteral(": ") + Fmt::n(qarz);
    const double balans = Fmt::toDouble(ret.value(QStringLiteral("balans_reversed")));
    if (balans > 0)
        text += QStringLiteral(" · ") + s.t(QStringLiteral("balansReversed")) + QStringLiteral(": ") + Fmt::n(balans);
    const QString note = ret.value(QStringLiteral("note")).toString();
    if (!note.isEmpty())
        text += u'\n' + note;
    return text;
}

QString TarixController::diffText(const QVariant &diff)
{
    const double d = Fmt::toDouble(diff);
    return (d > 0 ? QStringLiteral("+") : QString()) + Fmt::n(d);
}

QString TarixController::diffKind(const QVariant &diff)
{
    const double d = std::fabs(Fmt::toDouble(diff));
    if (d < 0.005)
        return QStringLiteral("good");
    return d < 10000 ? QStringLiteral("warn") : QStringLiteral("bad");
}

QString TarixController::shiftLine(const QVariantMap &shift) const
{
    const QString by = shift.value(QStringLiteral("closed_by_name")).toString();
    QString text = (by.isEmpty() ? QStringLiteral("—") : by) + QStringLiteral(" · ")
                   + Fmt::dateTime(shift.value(QStringLiteral("closed_at")));
    const QString note = shift.value(QStringLiteral("note")).toString();
    if (!note.isEmpty())
        text += QStringLiteral(" · ") + note;
    // A closed day keeps its first count; later ones are shown beside it.
    const S s = strings();
    for (const QVariant &v : shift.value(QStringLiteral("later_closes")).toList()) {
        const QVariantMap later = v.toMap();
        const QString who = later.value(QStringLiteral("closed_by_name")).toString();
        text += QStringLiteral(" · ") + s.t(QStringLiteral("countedAgain")) + QStringLiteral(": ")
                + Fmt::n(later.value(QStringLiteral("counted_cash"))) + QStringLiteral(" (")
                + (who.isEmpty() ? QStringLiteral("—") : who) + QStringLiteral(", ")
                + Fmt::dateTime(later.value(QStringLiteral("closed_at"))) + QStringLiteral(")");
    }
    return text;
}

double TarixController::cashSales(const QVariantMap &report)
{
    double sum = 0;
    for (const QVariant &v : report.value(QStringLiteral("by_method")).toList()) {
        const QVariantMap m = v.toMap();
        if (m.value(QStringLiteral("method")).toString() == QLatin1String("NAQD"))
            sum += Fmt::toDouble(m.value(QStringLiteral("total")));
    }
    return sum;
}

QVariantMap TarixController::printMap(const QVariantMap &receipt)
{
    const QJsonDocument doc = QJsonDocument::fromVariant(receipt);
    const Json server = Json::parse(doc.toJson(QJsonDocument::Compact).toStdString(), nullptr, false);
    return jsonToVariant(receiptFromServer(server)).toMap();
}
