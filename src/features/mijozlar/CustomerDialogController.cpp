/*
 * Saves the customer dialog along one of three routes: a queued creation through the cart when the
 * till is offline, an online creation with an optional opening top-up, or an edit with an optional
 * correction of balance and debt. The map given to setCustomer decides between creating and
 * editing, so it has to be set before a save. Each route leaves its text in one message, and a
 * toast shows it at the end whether the save worked or not. The two idempotency keys outlive a
 * failed save, so the next try repeats the same requests.
 */
#include "CustomerDialogController.h"

#include "core/l10n/S.h"
#include "core/utils/Fmt.h"
#include "shared/ui/ErrorText.h"

#include <cmath>

namespace {

using Json = nlohmann::ordered_json;

// Rounds to whole hundredths so that two amounts compare by value and not by binary noise: 0.29 *
// 100 gives 28.999999999999996, which becomes 29.
double cents(double v)
{
    return std::round(v * 100.0);
}

} // namespace

void CustomerDialogController::save(const QString &name, const QString &phone, const QString &openingDebt,
                                    const QString &openingBalance, bool active, const QString &balance,
                                    const QString &debt)
{
    // The returned bool is dropped here, as the page learns the outcome from the signals.
    QCoro::connect(saveAsync(name, phone, openingDebt, openingBalance, active, balance, debt), this, [](bool) {});
}

// The texts are taken by value because the coroutine goes on after its caller has returned, when
// references could dangle. True comes back only when every request of the chosen route succeeded.
QCoro::Task<bool> CustomerDialogController::saveAsync(QString name, QString phone, QString openingDebt,
                                                      QString openingBalance, bool active, QString balance, QString debt)
{
    const S s(lang());
    const QString trimmedName = name.trimmed();
    const QString trimmedPhone = phone.trimmed();
    if (trimmedName.isEmpty()) {
        Q_EMIT toast(s.t(QString::fromUtf8("required")), QString::fromUtf8("warn"));
        co_return false;
    }
    // A second press during a running save is dropped without a toast. The flag is set before the
    // first wait, so two saves can't overlap.
    if (busy_ || !api_)
        co_return false;
    // Turns null if the dialog is destroyed while a request is under way.
    QPointer<CustomerDialogController> self(this);
    busy_ = true;
    Q_EMIT busyChanged();
    bool ok = false;
    bool followServer = true;
    QString message;
    try {
        if (isNew() && sync_ && !sync_->online() && cart_) {
            // Offline: the till's own creation stores it here and queues it; the opening amounts wait.
            co_await cart_->createCustomer(trimmedName, trimmedPhone);
            message = s.t(QString::fromUtf8("customerSaved")) + s.t(QString::fromUtf8("offlineSuffix"));
            // The server doesn't know this customer yet, so listeners of saved are told not to
            // expect it there.
            followServer = false;
        } else if (isNew()) {
            // A key left from a failed try is used again; a new one is made only for a fresh
            // creation.
            if (createKey_.isEmpty())
                createKey_ = ApiClient::newIdempotencyKey();
            Json body;
            body["name"] = trimmedName.toStdString();
            body["phone"] = trimmedPhone.toStdString();
            body["opening_debt"] = Fmt::fixed(Fmt::toDouble(openingDebt)).toStdString();
            Json last = co_await api_->postOnce(QString::fromUtf8("/customers/"), body, createKey_);
            // The top-up needs the id from the creation's answer, so it is a second request. If it
            // fails, both keys stay, and the next save repeats the creation under its old key
            // before it tries the top-up again. Zero or less sends no top-up.
            const double opening = Fmt::toDouble(openingBalance);
            if (opening > 0 && last.contains("id")) {
                if (topupKey_.isEmpty())
                    topupKey_ = ApiClient::newIdempotencyKey();
                Json topup;
                topup["amount"] = Fmt::fixed(opening).toStdString();
                topup["note"] = s.t(QString::fromUtf8("openingBalance")).toStdString();
                const QString path = QString::fromUtf8("/customers/%1/topup/").arg(last["id"].get<qint64>());
                last = co_await api_->postOnce(path, topup, topupKey_);
            }
            // Cleared only once both steps are done, since the next new customer must not share
            // these keys.
            createKey_.clear();
            topupKey_.clear();
            message = s.t(QString::fromUtf8("customerSaved")) + QString::fromUtf8(": ")
                      + QString::fromStdString(last.value("name", std::string()));
        } else {
            const qint64 id = customer_.value(QString::fromUtf8("id")).toLongLong();
            Json edit;
            edit["name"] = trimmedName.toStdString();
            edit["phone"] = trimmedPhone.toStdString();
            edit["is_active"] = active;
            Json last = co_await api_->patch(QString::fromUtf8("/customers/%1/").arg(id), edit);
            if (manager()) {
                const double newBalance = Fmt::toDouble(balance);
                const double newDebt = Fmt::toDouble(debt);
                // Compared with the figures the dialog was opened with, so an edit of the name
                // alone sends no correction. A stored 1500 against a typed 1500.004 is 150000 on
                // both sides and counts as unchanged.
                const bool differs =
                    cents(newBalance) != cents(Fmt::toDouble(customer_.value(QString::fromUtf8("balance"))))
                    || cents(newDebt) != cents(Fmt::toDouble(customer_.value(QString::fromUtf8("debt"))));
                if (differs) {
                    Json adjust;
                    adjust["balance"] = Fmt::fixed(newBalance).toStdString();
                    adjust["debt"] = Fmt::fixed(newDebt).toStdString();
                    last = co_await api_->post(QString::fromUtf8("/customers/%1/adjust/").arg(id), adjust);
                }
            }
            message = s.t(QString::fromUtf8("customerSaved")) + QString::fromUtf8(": ")
                      + QString::fromStdString(last.value("name", std::string()));
        }
        ok = true;
    } catch (...) {
        message = describeError(std::current_exception(), s);
    }
    // From here on members are touched and signals sent, which needs a living object.
    if (!self)
        co_return ok;
    // Released before the signals, so a handler of saved can start another save at once.
    busy_ = false;
    Q_EMIT busyChanged();
    Q_EMIT toast(message, ok ? QString::fromUtf8("ok") : QString::fromUtf8("err"));
    if (ok)
        Q_EMIT saved(followServer);
    co_return ok;
}

QString CustomerDialogController::lang() const
{
    return settings_ ? settings_->lang() : QString::fromUtf8("uz");
}

bool CustomerDialogController::manager() const
{
    return auth_ && auth_->user() && auth_->user()->isManager();
}

void CustomerDialogController::setApi(ApiClient *api)
{
    if (api_ == api)
        return;
    api_ = api;
    Q_EMIT servicesChanged();
}

void CustomerDialogController::setAuth(AuthProvider *auth)
{
    if (auth_ == auth)
        return;
    auth_ = auth;
    Q_EMIT servicesChanged();
}

void CustomerDialogController::setSync(SyncService *sync)
{
    if (sync_ == sync)
        return;
    sync_ = sync;
    Q_EMIT servicesChanged();
}

void CustomerDialogController::setCart(CartProvider *cart)
{
    if (cart_ == cart)
        return;
    cart_ = cart;
    Q_EMIT servicesChanged();
}

void CustomerDialogController::setSettings(SettingsController *settings)
{
    if (settings_ == settings)
        return;
    settings_ = settings;
    Q_EMIT servicesChanged();
}

// A change of customer also drops the keys, because they belong to the creation that was being
// tried before.
void CustomerDialogController::setCustomer(const QVariantMap &customer)
{
    if (customer_ == customer)
        return;
    customer_ = customer;
    createKey_.clear();
    topupKey_.clear();
    Q_EMIT customerChanged();
}
