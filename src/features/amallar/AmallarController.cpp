#include "AmallarController.h"

#include "core/utils/Fmt.h"
#include "shared/ui/ErrorText.h"

#include <QCoro/QCoroTask>
#include <QDateTime>

using Json = nlohmann::ordered_json;

void AmallarController::setSync(SyncService *sync)
{
    if (sync_ == sync)
        return;
    if (sync_)
        disconnect(sync_, nullptr, this, nullptr);
    sync_ = sync;
    if (sync_)
        connect(sync_, &SyncService::changed, this, &AmallarController::changed);
    Q_EMIT servicesChanged();
    Q_EMIT changed();
}

void AmallarController::setAuth(AuthProvider *auth)
{
    if (auth_ == auth)
        return;
    auth_ = auth;
    Q_EMIT servicesChanged();
}

void AmallarController::setSettings(SettingsController *settings)
{
    if (settings_ == settings)
        return;
    if (settings_)
        disconnect(settings_, nullptr, this, nullptr);
    settings_ = settings;
    if (settings_)
        connect(settings_, &SettingsController::changed, this, &AmallarController::changed);
    Q_EMIT servicesChanged();
    Q_EMIT changed();
}

S AmallarController::strings() const
{
    return S(settings_ ? settings_->lang() : QStringLiteral("uz"));
}

QString AmallarController::pillText() const
{
    const qint64 pending = sync_ ? sync_->pendingCount() : 0;
    const S s = strings();
    return pending == 0 ? s.t(QStringLiteral("syncDone")) : s.t(QStringLiteral("outboxCount")) + QStringLiteral(": ") + QString::number(pending);
}

QString AmallarController::pillKind() const
{
    return sync_ && sync_->pendingCount() > 0 ? QStringLiteral("warn") : QStringLiteral("good");
}

void AmallarController::quickExpense(const QString &title, const QString &amount)
{
    QCoro::connect(quickExpenseAsync(title, amount), this, [](bool) {});
}

QCoro::Task<bool> AmallarController::quickExpenseAsync(QString title, QString amount)
{
    const QString name = title.trimmed();
    const double value = Fmt::toDouble(amount);
    if (name.isEmpty() || !(value > 0)) {
        Q_EMIT toast(strings().t(QStringLiteral("required")), QStringLiteral("warn"));
        co_return false;
    }
    if (!sync_)
        co_return false;
    QPointer<AmallarController> self(this);
    QPointer<SyncService> sync = sync_;
    const qint64 store = auth_ ? auth_->storeIdOrZero() : 0;
    Json payload{{"store_id", store > 0 ? Json(store) : Json(nullptr)},
                 {"title", name.toStdString()},
                 {"amount", Fmt::fixed(value).toStdString()},
                 {"spent_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString()}};
    // Whether the notice says "later" is decided by the state when the user saved.
    const bool online = sync->online();
    try {
        co_await sync->queueOp(QStringLiteral("expense.create"), std::move(payload));
    } catch (const std::exception &e) {
        if (self)
            Q_EMIT self->toast(describeError(e, self->strings()), QStringLiteral("err"));
        co_return false;
    }
    if (!self)
        co_return true;
    const S s = self->strings();
    Q_EMIT self->toast(s.t(QStringLiteral("expenseSaved")) + QStringLiteral(": ") + Fmt::money(value)
                           + (online ? QString() : s.t(QStringLiteral("offlineSuffix"))),
                       QStringLiteral("ok"));
    co_return true;
}
