#include "NewCustomerController.h"

#include "core/cart/CartProvider.h"
#include "core/l10n/S.h"
#include "core/settings/SettingsController.h"
#include "shared/ui/ErrorText.h"

void NewCustomerController::save(const QString &name, const QString &phone)
{
    QCoro::connect(saveAsync(name, phone), this, [](const std::optional<qint64> &) {});
}

void NewCustomerController::reset()
{
    if (errorText_.isEmpty())
        return;
    errorText_.clear();
    Q_EMIT changed();
}

QCoro::Task<std::optional<qint64>> NewCustomerController::saveAsync(QString name, QString phone)
{
    const QString trimmedName = name.trimmed();
    const QString trimmedPhone = phone.trimmed();
    if (trimmedName.isEmpty() || busy_ || !cart_)
        co_return std::nullopt;
    QPointer<NewCustomerController> self(this);
    const QString lang = settings_ ? settings_->lang() : QStringLiteral("uz");
    busy_ = true;
    errorText_.clear();
    Q_EMIT changed();
    std::optional<qint64> localId;
    QString failure;
    try {
        const Customer customer = co_await cart_->createCustomer(trimmedName, trimmedPhone);
        localId = customer.localId;
    } catch (const std::exception &e) {
        failure = describeError(e, S(lang));
    } catch (...) {
        failure = describeError(std::current_exception(), S(lang));
    }
    if (!self)
        co_return localId;
    busy_ = false;
    errorText_ = failure;
    Q_EMIT changed();
    if (localId) {
        Q_EMIT created(*localId);
    } else {
        Q_EMIT failed(failure);
        Q_EMIT toast(failure, QStringLiteral("err"));
    }
    co_return localId;
}

void NewCustomerController::setCart(CartProvider *cart)
{
    if (cart_ == cart)
        return;
    cart_ = cart;
    Q_EMIT servicesChanged();
}

void NewCustomerController::setSettings(SettingsController *settings)
{
    if (settings_ == settings)
        return;
    settings_ = settings;
    Q_EMIT servicesChanged();
}
