/*
 * Takes a debt payment or a top-up for one customer and carries it to the server, or into the sync
 * queue when a payment is made offline. Setting the customer, mode or source prepares the
 * suggested amount and drops the idempotency key; confirmAsync then checks the input, sends it and
 * reports through toast and done. The key survives a failed attempt, so a retry is sent under the
 * same one. busy_ lets one confirmation run at a time.
 */
#include "MoneyDialogController.h"

#include "core/l10n/S.h"
#include "core/utils/Fmt.h"
#include "core/utils/JsonFields.h"
#include "shared/ui/ErrorText.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace {

using Json = nlohmann::ordered_json;

} // namespace

// The part of the top-up missing from the new balance went to debt: with 100 before, 500 added and
// 350 after, 250 paid debt. Rounding to hundredths removes floating-point residue that would
// otherwise show as a tiny offset. If the balance grew by more than the amount, the result is 0.
double MoneyDialogController::offsetOf(double oldBalance, double amount, double newBalance)
{
    return std::max(0.0, std::round((oldBalance + amount - newBalance) * 100.0) / 100.0);
}

void MoneyDialogController::confirm(const QString &amount, const QString &note)
{
    QCoro::connect(confirmAsync(amount, note), this, [](bool) {});
}

// The texts are taken by value because the coroutine outlives the call in confirm, and references
// could dangle after the first wait.
QCoro::Task<bool> MoneyDialogController::confirmAsync(QString amountText, QString note)
{
    const S s(lang());
    const double amount = Fmt::toDouble(amountText);
    // Written as a negation so that NaN is refused as well as zero and negative amounts.
    if (!(amount > 0)) {
        Q_EMIT toast(s.t(QString::fromUtf8("required")), QString::fromUtf8("warn"));
        co_return false;
    }
    const bool paying = mode_ == QLatin1String("pay_debt");
    // The 0.004 absorbs rounding noise but stays below one hundredth: against a balance of 100,
    // 100.003 passes and 100.01 is refused.
    if (paying && source_ == QLatin1String("balance") && amount > balance() + 0.004) {
        Q_EMIT toast(s.t(QString::fromUtf8("balanceShort")), QString::fromUtf8("warn"));
        co_return false;
    }
    // A second press during a request ends here silently. Nothing waits between this test and
    // setting busy_, so two runs can't both get through.
    if (busy_ || !api_)
        co_return false;
    QPointer<MoneyDialogController> self(this);
    busy_ = true;
    Q_EMIT changed();
    const qint64 id = customer_.value(QString::fromUtf8("id")).toLongLong();
    // Kept from before the request, since offsetOf compares it with the answer and customer_ may
    // be replaced during the wait.
    const double oldBalance = balance();
    const std::optional<qint64> store = auth_ ? auth_->storeId() : std::nullopt;
    bool ok = false;
    bool followServer = true;
    QString message;
    try {
        // Only payments are queued. An offline top-up, or a payment without a sync service, goes
        // on to the direct request and fails there if the server can't be reached.
        if (paying && sync_ && !sync_->online()) {
            // The payment happened at the counter; the outbox brings it to the server later.
            Json payload;
            payload["customer"]["id"] = id;
            payload["amount"] = Fmt::fixed(amount).toStdString();
            // The time of payment is stored now, in UTC, because the operation may reach the
            // server much later.
            payload["paid_at"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
            // The queued form writes an explicit null when there is no store, while the direct
            // request below leaves the field out.
            payload["store_id"] = store ? Json(*store) : Json(nullptr);
            payload["source"] = source_.toStdString();
            co_await sync_->queueOp(QString::fromUtf8("customer.debt_payment"), payload);
            message = s.t(QString::fromUtf8("paid")) + s.t(QString::fromUtf8("offlineSuffix"));
            // Nothing has changed on the server yet, and done passes this on to its listeners.
            followServer = false;
        } else {
            Json body;
            body["amount"] = Fmt::fixed(amount).toStdString();
            body["note"] = note.trimmed().toStdString();
            if (paying)
                body["source"] = source_.toStdString();
            // Cash goes into the drawer of the store the user works in.
            if (store)
                body["store_id"] = *store;
            // A key left from a failed attempt is reused, so a payment whose answer got lost can
            // be recognised as the same one.
            if (key_.isEmpty())
                key_ = ApiClient::newIdempotencyKey();
            const QString path = QString::fromUtf8("/customers/%1/%2/").arg(id).arg(mode_);
            const Json answer = co_await api_->postOnce(path, body, key_);
            key_.clear();
            // Only a top-up can be split between debt and balance, so payments skip the
            // calculation.
            const double offset = paying ? 0.0 : offsetOf(oldBalance, amount, JsonFields::number(answer, "balance"));
            message = s.t(paying ? QString::fromUtf8("paid") : QString::fromUtf8("toppedUp")) + QString::fromUtf8(": ")
                      + QString::fromStdString(answer.value("name", std::string())) + QString::fromUtf8(" — ")
                      + s.t(QString::fromUtf8("debt")) + QLatin1Char(' ') + Fmt::n(JsonFields::number(answer, "debt")) + QString::fromUtf8(", ")
                      + s.t(QString::fromUtf8("balance")) + QLatin1Char(' ') + Fmt::n(JsonFields::number(answer, "balance"));
            if (offset > 0)
                message += QString::fromUtf8(" · ") + s.t(QString::fromUtf8("autoOffset")) + QString::fromUtf8(": ") + Fmt::n(offset);
        }
        ok = true;
    } catch (...) {
        message = describeError(std::current_exception(), s);
    }
    if (!self)
        co_return ok;
    // Released on success and failure alike, and before done, so a listener that reacts to it
    // finds the dialog idle.
    busy_ = false;
    Q_EMIT changed();
    Q_EMIT toast(message, ok ? QString::fromUtf8("ok") : QString::fromUtf8("err"));
    if (ok)
        Q_EMIT done(followServer);
    co_return ok;
}

double MoneyDialogController::debt() const
{
    return Fmt::toDouble(customer_.value(QString::fromUtf8("debt")));
}

double MoneyDialogController::balance() const
{
    return Fmt::toDouble(customer_.value(QString::fromUtf8("balance")));
}

// A payment starts with the whole debt rounded to a whole number, 1250.4 giving "1250"; a top-up
// starts empty. It reads mode_ and customer_, so set those first.
void MoneyDialogController::resetAmount()
{
    amount_ = mode_ == QLatin1String("pay_debt") ? QString::number(std::llround(debt())) : QString();
}

QString MoneyDialogController::lang() const
{
    return settings_ ? settings_->lang() : QString::fromUtf8("uz");
}

void MoneyDialogController::setApi(ApiClient *api)
{
    if (api_ == api)
        return;
    api_ = api;
    Q_EMIT servicesChanged();
}

void MoneyDialogController::setAuth(AuthProvider *auth)
{
    if (auth_ == auth)
        return;
    auth_ = auth;
    Q_EMIT servicesChanged();
}

void MoneyDialogController::setSync(SyncService *sync)
{
    if (sync_ == sync)
        return;
    sync_ = sync;
    Q_EMIT servicesChanged();
}

void MoneyDialogController::setSettings(SettingsController *settings)
{
    if (settings_ == settings)
        return;
    settings_ = settings;
    Q_EMIT servicesChanged();
}

// There is no check for an equal value: setting the same customer again resets the dialog for a
// new operation.
void MoneyDialogController::setCustomer(const QVariantMap &customer)
{
    customer_ = customer;
    source_ = QString::fromUtf8("cash");
    key_.clear();
    resetAmount();
    Q_EMIT changed();
}

// Anything other than "topup" is stored as "pay_debt". The source returns to cash, so a balance
// choice doesn't carry over.
void MoneyDialogController::setMode(const QString &mode)
{
    if (mode_ == mode)
        return;
    mode_ = mode == QLatin1String("topup") ? mode : QString::fromUtf8("pay_debt");
    source_ = QString::fromUtf8("cash");
    key_.clear();
    resetAmount();
    Q_EMIT changed();
}

// Anything other than "balance" means cash. With a debt of 300 and a balance of 120, choosing the
// balance suggests "120"; going back to cash keeps that amount.
void MoneyDialogController::setSource(const QString &source)
{
    const QString next = source == QLatin1String("balance") ? source : QString::fromUtf8("cash");
    if (source_ == next)
        return;
    source_ = next;
    // From the balance at most what both allow.
    if (source_ == QLatin1String("balance"))
        amount_ = QString::number(std::llround(std::min(debt(), balance())));
    // Another source makes it a different payment, which must not go out under the key of the
    // earlier attempt.
    key_.clear();
    Q_EMIT changed();
}
