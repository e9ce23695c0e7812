/*
 * Carries the day close dialog from loading its figures to queuing the close. prepareAsync sets
 * the date, asks for the report and the expenses and emits prepared; the title, the panel, the
 * prefill and printReport all read what it stored. closeAsync uses that date too, so prepare has
 * to come first, but it does not need the report: it hands the operation to the sync service.
 * printReport only emits the stored figures, and the printing is up to the receiver.
 */
#include "ShiftCloseController.h"

#include "core/api/ApiException.h"
#include "core/utils/Fmt.h"
#include "shared/ui/JsonVariant.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>

using Json = nlohmann::ordered_json;

void ShiftCloseController::setApi(ApiClient *api)
{
    if (api_ == api)
        return;
    api_ = api;
    Q_EMIT servicesChanged();
}

void ShiftCloseController::setAuth(AuthProvider *auth)
{
    if (auth_ == auth)
        return;
    auth_ = auth;
    Q_EMIT servicesChanged();
}

void ShiftCloseController::setSync(SyncService *sync)
{
    if (sync_ == sync)
        return;
    sync_ = sync;
    Q_EMIT servicesChanged();
}

void ShiftCloseController::setSettings(SettingsController *settings)
{
    if (settings_ == settings)
        return;
    settings_ = settings;
    Q_EMIT servicesChanged();
    // The title and the panel take their language from the settings, so they have to be read
    // again.
    Q_EMIT changed();
}

S ShiftCloseController::strings() const
{
    return S(settings_ ? settings_->lang() : QStringLiteral("uz"));
}

QString ShiftCloseController::title() const
{
    return strings().t(QStringLiteral("closeShift")) + QStringLiteral(" — ") + Fmt::date(date_);
}

QString ShiftCloseController::info() const
{
    const S s = strings();
    if (!hasReport_)
        return s.t(QStringLiteral("offline"));
    // report_ holds loosely typed values, so the receipt count goes through a double and rounding:
    // 12.0 is shown as 12.
    return s.t(QStringLiteral("expectedCash")) + QStringLiteral(": ") + Fmt::money(report_.value(QStringLiteral("cash_expected")))
           + u'\n' + s.t(QStringLiteral("receiptsCount")) + QStringLiteral(": ")
           + QString::number(qRound64(Fmt::toDouble(report_.value(QStringLiteral("receipts_count"))))) + QStringLiteral(" · ")
           + s.t(QStringLiteral("expenses")) + QStringLiteral(": ") + Fmt::n(report_.value(QStringLiteral("expenses")));
}

// Rounds to a whole amount: an expected 150000.6 gives "150001". Without a report the field starts
// empty, and close refuses it until something is typed.
QString ShiftCloseController::countedPrefill() const
{
    return hasReport_ ? QString::number(qRound64(Fmt::toDouble(report_.value(QStringLiteral("cash_expected"))))) : QString();
}

void ShiftCloseController::prepare()
{
    QCoro::connect(prepareAsync(), this, [](bool) {});
}

QCoro::Task<bool> ShiftCloseController::prepareAsync()
{
    date_ = QDate::currentDate().toString(Qt::ISODate);
    // The old figures go before the request, so that a second prepare does not show an earlier
    // report under the new date.
    hasReport_ = false;
    report_.clear();
    expenses_.clear();
    loading_ = true;
    Q_EMIT changed();
    // The dialog may be destroyed during the awaits, so what follows them works on local copies
    // and reaches members through self.
    QPointer<ShiftCloseController> self(this);
    QPointer<ApiClient> api = api_;
    const ApiQuery query{{QStringLiteral("store"), auth_ ? auth_->storeIdOrZero() : 0}, {QStringLiteral("date"), date_}};
    QVariantMap report;
    QVariantList expenses;
    bool have = false;
    try {
        // A missing service takes the same way as a lost connection: prepared is still emitted,
        // with hasReport_ false.
        if (!api)
            throw ApiException::networkFailure();
        // A report of the past is useless offline: ask the server, never the cache.
        const Json r = co_await api->get(QStringLiteral("/reports/daily/"), query, ApiClient::Caching::Bypass);
        const Json e = co_await api->get(QStringLiteral("/expenses/"), query, ApiClient::Caching::Bypass);
        // Converted only once both answers are in, so a failure of the second request does not
        // leave a report without its expenses.
        report = jsonToVariant(r).toMap();
        expenses = jsonToVariant(e.is_object() ? e.value("results", Json::array()) : e).toList();
        have = true;
    } catch (const ApiException &) {
        // Without the server the day still closes; the figures come later.
    } catch (const std::exception &) {
        // A failure of another kind ends the loading state but emits no prepared, unlike an API
        // failure.
        if (self) {
            self->loading_ = false;
            Q_EMIT self->changed();
        }
        co_return false;
    }
    if (!self)
        co_return false;
    self->hasReport_ = have;
    self->report_ = report;
    self->expenses_ = expenses;
    self->loading_ = false;
    Q_EMIT self->changed();
    Q_EMIT self->prepared();
    co_return true;
}

bool ShiftCloseController::close(const QString &counted, const QString &note)
{
    if (counted.trimmed().isEmpty())
        return false;
    // true says only that the close was started; its outcome is not awaited here.
    QCoro::connect(closeAsync(counted, note), this, [](bool) {});
    return true;
}

QCoro::Task<bool> ShiftCloseController::closeAsync(QString counted, QString note)
{
    if (counted.trimmed().isEmpty() || !sync_)
        co_return false;
    QPointer<ShiftCloseController> self(this);
    QPointer<SyncService> sync = sync_;
    // The counted cash travels as text formatted by Fmt::fixed, not as a JSON number.
    Json payload{{"store_id", auth_ ? auth_->storeIdOrZero() : 0},
                 {"date", date_.toStdString()},
                 {"counted_cash", Fmt::fixed(Fmt::toDouble(counted)).toStdString()},
                 {"note", note.trimmed().toStdString()}};
    // When auth_ gives no positive store id the key is removed, so the operation does not name
    // store 0.
    if (auth_ && auth_->storeIdOrZero() <= 0)
        payload.erase("store_id");
    // Read before the await, so the toast tells the connection state at the moment of closing,
    // even if it changes while the operation is queued.
    const bool online = sync->online();
    co_await sync->queueOp(QStringLiteral("shift.close"), payload);
    // The operation has been queued by now, so the close counts as done even when the dialog is
    // gone; only the toast is left out.
    if (!self)
        co_return true;
    const S s = self->strings();
    Q_EMIT self->toast(s.t(QStringLiteral("shiftClosed")) + (online ? QString() : s.t(QStringLiteral("offlineSuffix"))),
                       QStringLiteral("ok"));
    co_return true;
}

bool ShiftCloseController::printReport(bool isZ, const QString &counted, const QString &note)
{
    // Both kinds of report need the server figures, so X is refused here as well as Z.
    if (!hasReport_) {
        Q_EMIT toast(strings().t(QStringLiteral("offlineReportLater")), QStringLiteral("warn"));
        return false;
    }
    // For X the counted text is ignored and an invalid QVariant is passed, which the receiver can
    // tell apart from a counted 0.
    const QVariant cash = isZ ? QVariant(Fmt::toDouble(counted)) : QVariant();
    Q_EMIT printRequested(report_, expenses_, cash, date_, note.trimmed(), isZ);
    return true;
}
