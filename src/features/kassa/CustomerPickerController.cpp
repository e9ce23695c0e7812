#include "CustomerPickerController.h"

#include "core/cart/CartProvider.h"
#include "core/l10n/S.h"
#include "core/settings/SettingsController.h"
#include "core/utils/Fmt.h"

#include <QVariantMap>

bool CustomerPickerController::matches(const Customer &customer, const QString &query)
{
    const QString q = query.trimmed().toLower();
    return q.isEmpty() || customer.name.toLower().contains(q) || customer.phone.contains(q);
}

QString CustomerPickerController::subtitle(const Customer &customer, const QString &lang)
{
    const S s(lang);
    QStringList parts;
    if (!customer.phone.isEmpty())
        parts << customer.phone;
    if (customer.debt > 0)
        parts << s.t(QStringLiteral("debtLabel")) + QStringLiteral(": ") + Fmt::n(customer.debt);
    if (customer.balance > 0)
        parts << s.t(QStringLiteral("balanceLabel")) + QStringLiteral(": ") + Fmt::n(customer.balance);
    return parts.join(QStringLiteral(" · "));
}

void CustomerPickerController::choose(qint64 localId)
{
    if (cart_ && localId >= 0)
        cart_->setCustomerByLocalId(localId);
}

void CustomerPickerController::chooseNone()
{
    if (cart_)
        cart_->setCustomer(std::nullopt);
}

void CustomerPickerController::setCart(CartProvider *cart)
{
    if (cart_ == cart)
        return;
    if (cart_)
        disconnect(cart_, nullptr, this, nullptr);
    cart_ = cart;
    // A load (after a pull or a new customer) replaces the list of customers.
    if (cart_)
        connect(cart_, &CartProvider::changed, this, &CustomerPickerController::rebuild);
    Q_EMIT servicesChanged();
    rebuild();
}

void CustomerPickerController::setSettings(SettingsController *settings)
{
    if (settings_ == settings)
        return;
    if (settings_)
        disconnect(settings_, nullptr, this, nullptr);
    settings_ = settings;
    // The debt and balance labels follow the language.
    if (settings_)
        connect(settings_, &SettingsController::changed, this, &CustomerPickerController::rebuild);
    Q_EMIT servicesChanged();
    rebuild();
}

void CustomerPickerController::setQuery(const QString &query)
{
    if (query_ == query)
        return;
    query_ = query;
    Q_EMIT queryChanged();
    rebuild();
}

QString CustomerPickerController::lang() const
{
    return settings_ ? settings_->lang() : QStringLiteral("uz");
}

void CustomerPickerController::rebuild()
{
    QVariantList out;
    if (cart_) {
        const QString language = lang();
        for (const Customer &c : cart_->customers()) {
            if (out.size() >= limit)
                break;
            if (!matches(c, query_))
                continue;
            QString pillText;
            QString pillKind;
            if (c.debt > 0) {
                pillText = Fmt::n(c.debt);
                pillKind = QStringLiteral("hard");
            } else if (c.balance > 0) {
                pillText = Fmt::n(c.balance);
                pillKind = QStringLiteral("easy");
            }
            out << QVariantMap{{QStringLiteral("localId"), c.localId},
                               {QStringLiteral("name"), c.name},
                               {QStringLiteral("subtitle"), subtitle(c, language)},
                               {QStringLiteral("pillText"), pillText},
                               {QStringLiteral("pillKind"), pillKind}};
        }
    }
    if (out == customers_)
        return;
    customers_ = out;
    Q_EMIT customersChanged();
}
