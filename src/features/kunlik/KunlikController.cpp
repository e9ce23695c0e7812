#include "KunlikController.h"

#include "core/utils/Fmt.h"
#include "shared/ui/ErrorText.h"
#include "shared/ui/JsonVariant.h"
#include "shared/ui/ReportSupport.h"

#include <QDate>

#include <algorithm>

using namespace ReportSupport;

namespace {

const KunlikController::Json &member(const KunlikController::Json &j, const char *key)
{
    static const KunlikController::Json none;
    return j.is_object() && j.contains(key) ? j[key] : none;
}

} // namespace

KunlikController::KunlikController(QObject *parent) : QObject(parent), report_(new AsyncDataModel(this))
{
    const QDate today = QDate::currentDate();
    year_ = today.year();
    month_ = today.month();
    day_ = today.day();
}

int KunlikController::daysIn(int year, int month)
{
    const QDate first(year, std::clamp(month, 1, 12), 1);
    return first.isValid() ? first.daysInMonth() : 31;
}

S KunlikController::strings() const
{
    return S(settings_ ? settings_->lang() : QStringLiteral("uz"));
}

qint64 KunlikController::storeId() const
{
    return auth_ ? auth_->storeIdOrZero() : 0;
}

bool KunlikController::hasStore() const
{
    return storeId() != 0;
}

bool KunlikController::canSend() const
{
    const QString role = auth_ ? auth_->role() : QString();
    return role == QLatin1String("OWNER") || role == QLatin1String("MANAGER");
}

QVariantList KunlikController::years() const
{
    QVariantList out;
    const int now = QDate::currentDate().year();
    for (int y = now; y >= now - 5; --y)
        out.append(y);
    return out;
}

QStringList KunlikController::monthNames() const
{
    const S s = strings();
    QStringList out;
    for (int m = 1; m <= 12; ++m)
        out << s.month(m);
    return out;
}

QString KunlikController::anchor() const
{
    return QStringLiteral("%1-%2-%3")
        .arg(year_, 4, 10, QLatin1Char('0'))
        .arg(month_, 2, 10, QLatin1Char('0'))
        .arg(day_, 2, 10, QLatin1Char('0'));
}

ApiQuery KunlikController::query() const
{
    return {{QStringLiteral("store"), storeId()}, {QStringLiteral("period"), kind_}, {QStringLiteral("date"), anchor()}};
}

void KunlikController::setApi(ApiClient *api)
{
    api_ = api;
    Q_EMIT servicesChanged();
    start();
}

void KunlikController::setAuth(AuthProvider *auth)
{
    if (auth_)
        disconnect(auth_, nullptr, this, nullptr);
    auth_ = auth;
    if (auth_)
        connect(auth_, &AuthProvider::changed, this, [this] {
            Q_EMIT servicesChanged();
            if (started_ && storeId() != lastStore_) {
                lastStore_ = storeId();
                report_->reload();
            }
        });
    Q_EMIT servicesChanged();
    start();
}

void KunlikController::setSettings(SettingsController *settings)
{
    if (settings_)
        disconnect(settings_, nullptr, this, nullptr);
    settings_ = settings;
    if (settings_)
        connect(settings_, &SettingsController::changed, this, [this] {
            if (report_->lang() != settings_->lang()) {
                report_->setLang(settings_->lang());
                Q_EMIT servicesChanged();
                // The table's headers and month names are in the language.
                if (started_)
                    report_->reload();
            }
        });
    Q_EMIT servicesChanged();
    start();
}

void KunlikController::start()
{
    if (started_ || !api_ || !auth_ || !settings_)
        return;
    started_ = true;
    lastStore_ = storeId();
    report_->setLang(settings_->lang());
    const QPointer<KunlikController> self(this);
    report_->setLoader([self]() -> QCoro::Task<QVariant> {
        return [](QPointer<ApiClient> api, ApiQuery q, S s) -> QCoro::Task<QVariant> {
            if (!api)
                throw ApiException::networkFailure();
            co_return reportView(co_await api->get(QStringLiteral("/reports/payments/"), q), s);
        }(self->api_, self->query(), self->strings());
    });
}

void KunlikController::changed()
{
    // A day past the end of the month moves to its last day (31 March → 30 April).
    day_ = std::min(day_, daysIn(year_, month_));
    Q_EMIT queryChanged();
    if (started_)
        report_->reload();
}

void KunlikController::reload()
{
    ++reloadCount_;
    changed();
}

void KunlikController::setKind(const QString &kind)
{
    const QString k = kind == QLatin1String("month") || kind == QLatin1String("year") ? kind : QStringLiteral("day");
    if (k == kind_)
        return;
    kind_ = k;
    changed();
}

void KunlikController::setYear(int year)
{
    if (year == year_ || year < 2000 || year > 9999)
        return;
    year_ = year;
    changed();
}

void KunlikController::setMonth(int month)
{
    if (month == month_ || month < 1 || month > 12)
        return;
    month_ = month;
    changed();
}

void KunlikController::setDay(int day)
{
    day = std::clamp(day, 1, daysInMonth());
    if (day == day_)
        return;
    day_ = day;
    changed();
}

QVariantMap KunlikController::receiptMap(const Json &r)
{
    Json lines = Json::array();
    if (member(r, "lines").is_array())
        for (const auto &l : member(r, "lines"))
            lines.push_back(Json{{"name", text(l, "name").toStdString()},
                                 {"qty", num(l, "qty")},
                                 {"price", num(l, "price")},
                                 {"discount", num(l, "discount")}});
    const Json receipt{{"number", member(r, "number")},
                       {"at", member(r, "at")},
                       {"total", member(r, "total")},
                       {"customer", text(r, "customer").toStdString()},
                       {"cashier", member(r, "cashier")},
                       {"lines", lines},
                       {"discount", num(r, "discount")},
                       {"discount_note", text(r, "discount_note").toStdString()},
                       {"payments", member(r, "payments").is_array() ? member(r, "payments") : Json::array()}};
    return jsonToVariant(receipt).toMap();
}

QVariantMap KunlikController::reportView(const Json &report, const S &s)
{
    QVariantMap v;
    const QString period = text(report, "period");
    const bool isDay = period != QLatin1String("month") && period != QLatin1String("year");
    const bool isYear = period == QLatin1String("year");
    const Json &totals = member(report, "totals");
    const QString from = text(report, "date_from");
    const QString to = text(report, "date_to");
    const double net = num(totals, "net");
    v[QStringLiteral("revenue")] = num(totals, "revenue");
    v[QStringLiteral("receiptsCount")] = qint64(num(totals, "receipts_count"));
    v[QStringLiteral("returnsTotal")] = num(totals, "returns_total");
    v[QStringLiteral("expenses")] = num(totals, "expenses");
    v[QStringLiteral("net")] = net;
    v[QStringLiteral("span")] = isDay ? Fmt::date(from) : Fmt::date(from) + QStringLiteral(" — ") + Fmt::date(to);
    v[QStringLiteral("isDay")] = isDay;

    QVariantList methods;
    if (member(report, "by_method").is_array())
        for (const auto &m : member(report, "by_method"))
            methods.append(QVariantMap{{QStringLiteral("label"), s.method(text(m, "method"))},
                                       {QStringLiteral("value"), num(m, "total")}});
    v[QStringLiteral("methods")] = methods;

    // The method columns: every code of the rows, in order of first appearance.
    const Json &rows = member(report, "rows");
    QStringList codes;
    if (rows.is_array())
        for (const auto &row : rows)
            if (member(row, "methods").is_object())
                for (const auto &[code, amount] : member(row, "methods").items()) {
                    const QString c = QString::fromStdString(code);
                    if (!codes.contains(c))
                        codes << c;
                }
    const bool withDiscount = num(totals, "discount") > 0;
    QStringList columns{s.t(isYear ? QStringLiteral("monthLabel") : QStringLiteral("date")), s.t(QStringLiteral("thReceipts")),
                        s.t(QStringLiteral("revenue"))};
    if (withDiscount)
        columns << s.t(QStringLiteral("discount"));
    columns << s.t(QStringLiteral("thReturns")) << s.t(QStringLiteral("expenses")) << s.t(QStringLiteral("thNet"));
    for (const QString &c : codes)
        columns << s.method(c);
    const auto rowOf = [&](const Json &r, const QString &label) {
        QStringList cells{label, QString::number(qint64(num(r, "receipts_count"))), Fmt::n(num(r, "revenue"))};
        if (withDiscount) {
            const double d = num(r, "discount");
            cells << (d > 0 ? QStringLiteral("-") + Fmt::n(d) : QStringLiteral("0"));
        }
        cells << Fmt::n(num(r, "returns_total")) << Fmt::n(num(r, "expenses")) << Fmt::n(num(r, "net"));
        return cells;
    };
    QVariantList table;
    // The totals row's method amounts are the sums of the rows, in whole tiyin.
    QList<qint64> methodSums(codes.size(), 0);
    if (rows.is_array()) {
        for (const auto &r : rows) {
            const QString label = text(r, "label");
            QString shown;
            if (isYear) {
                bool ok = false;
                int m = label.mid(5, 2).toInt(&ok);
                if (!ok || m < 1 || m > 12)
                    m = 1;
                shown = s.month(m) + QLatin1Char(' ') + label.left(4);
            } else {
                shown = Fmt::date(label);
            }
            QStringList cells = rowOf(r, shown);
            for (int i = 0; i < codes.size(); ++i) {
                const Json &ms = member(r, "methods");
                const double amount = ms.is_object() ? num(ms, codes.at(i).toStdString().c_str()) : 0;
                methodSums[i] += tiyin(amount);
                cells << Fmt::n(amount);
            }
            table.append(cells);
        }
    }
    QStringList total = rowOf(totals, s.t(QStringLiteral("total")));
    for (const qint64 sum : methodSums)
        total << Fmt::n(fromTiyin(sum));
    table.append(total);
    v[QStringLiteral("columns")] = columns;
    v[QStringLiteral("rows")] = table;
    v[QStringLiteral("periodName")] = s.t(QStringLiteral("paymentReport")) + QStringLiteral(" — ")
                                      + s.t(isYear ? QStringLiteral("periodYear")
                                                   : period == QLatin1String("month") ? QStringLiteral("periodMonth")
                                                                                       : QStringLiteral("periodDay"));

    QVariantList products;
    const Json &ps = member(report, "products");
    if (ps.is_array())
        for (const auto &p : ps)
            products.append(QStringList{text(p, "name"), Fmt::n(num(p, "qty"), 3),
                                        QString::number(qint64(num(p, "receipts_count"))), Fmt::n(num(p, "total"))});
    v[QStringLiteral("products")] = products;

    QVariantList receipts;
    const Json &rs = member(report, "receipts");
    if (isDay && rs.is_array()) {
        for (const auto &r : rs) {
            const QString cashier = text(r, "cashier");
            const QString customer = text(r, "customer");
            QStringList pays;
            if (member(r, "payments").is_array())
                for (const auto &p : member(r, "payments"))
                    pays << s.method(text(p, "method")) + QLatin1Char(' ') + Fmt::n(num(p, "amount"));
            QStringList lines;
            QVariantList lineRows;
            if (member(r, "lines").is_array())
                for (const auto &l : member(r, "lines")) {
                    lines << text(l, "name") + QStringLiteral(" × ") + Fmt::qty(num(l, "qty"));
                    lineRows.append(QStringList{text(l, "name"), Fmt::n(num(l, "qty"), 3), Fmt::n(num(l, "price")),
                                                Fmt::n(num(l, "total"))});
                }
            const QString at = has(r, "at") ? Fmt::time(text(r, "at")) : QStringLiteral("—");
            QString body = cashier.isEmpty() ? QStringLiteral("—") : cashier;
            if (!customer.isEmpty())
                body += QStringLiteral(" · ") + customer;
            body += QStringLiteral(" · ") + pays.join(QStringLiteral(", ")) + QLatin1Char('\n')
                    + lines.join(QStringLiteral(", "));
            QString info = Fmt::dateTime(text(r, "at")) + QStringLiteral(" · ") + s.t(QStringLiteral("cashier"))
                           + QStringLiteral(": ") + (cashier.isEmpty() ? QStringLiteral("—") : cashier);
            if (!customer.isEmpty())
                info += QStringLiteral(" · ") + s.t(QStringLiteral("customer")) + QStringLiteral(": ") + customer;
            receipts.append(QVariantMap{
                {QStringLiteral("title"), text(r, "number") + QStringLiteral(" · ") + at + QStringLiteral(" · ")
                                              + Fmt::n(num(r, "total"))},
                {QStringLiteral("body"), body},
                {QStringLiteral("dialogTitle"), s.t(QStringLiteral("receipt")) + QLatin1Char(' ') + text(r, "number")
                                                    + QStringLiteral(" — ") + Fmt::money(num(r, "total"))},
                {QStringLiteral("info"), info},
                {QStringLiteral("lines"), lineRows},
                {QStringLiteral("payments"), pays.join(QStringLiteral(", "))},
                {QStringLiteral("receipt"), receiptMap(r)}});
        }
    }
    v[QStringLiteral("receipts")] = receipts;
    return v;
}

void KunlikController::exportReport(const QString &format)
{
    QCoro::connect(exportAsync(format), this, [](const QString &) {});
}

QCoro::Task<QString> KunlikController::exportAsync(QString format)
{
    co_return co_await download(this, api_, QStringLiteral("/reports/payments/"), query(),
                                format == QLatin1String("pdf") ? QStringLiteral("pdf") : QStringLiteral("xlsx"), strings());
}

void KunlikController::telegram()
{
    QCoro::connect(telegramAsync(), this, [](bool) {});
}

QCoro::Task<bool> KunlikController::telegramAsync()
{
    const QPointer<KunlikController> self(this);
    const S s = strings();
    Q_EMIT toast(s.t(QStringLiteral("downloading")), QStringLiteral("info"));
    if (!api_)
        co_return false;
    try {
        const Json answer = co_await api_->post(QStringLiteral("/reports/payments/send/"), std::nullopt, query());
        const bool ok = answer.is_object() && answer.contains("ok") && answer["ok"].is_boolean() && answer["ok"].get<bool>();
        if (self)
            Q_EMIT self->toast(s.t(ok ? QStringLiteral("tgSent") : QStringLiteral("tgNotSent")),
                               ok ? QStringLiteral("ok") : QStringLiteral("warn"));
        co_return ok;
    } catch (...) {
        if (self)
            Q_EMIT self->toast(describeError(std::current_exception(), s), QStringLiteral("err"));
    }
    co_return false;
}
