#pragma once

#include "core/db/Customer.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "core/cart/CartProvider.h"
#include "core/settings/SettingsController.h"

// The customer picker's rules: which of the till's customers match the search, how each entry
// reads, and attaching the choice to the active cart.
class CustomerPickerController : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(CartProvider *cart READ cart WRITE setCart NOTIFY servicesChanged)
    Q_PROPERTY(SettingsController *settings READ settings WRITE setSettings NOTIFY servicesChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    // At most `limit` entries: {"localId", "name", "subtitle", "pillText", "pillKind"}.
    Q_PROPERTY(QVariantList customers READ customerList NOTIFY customersChanged)

public:
    static constexpr int limit = 50;

    using QObject::QObject;

    // An empty search matches everyone; otherwise the lower-cased name or the phone must
    // contain the trimmed, lower-cased search text.
    [[nodiscard]] static bool matches(const Customer &customer, const QString &query);
    // The phone, the debt and the balance that are there, joined by " · ".
    [[nodiscard]] static QString subtitle(const Customer &customer, const QString &lang);

    // Attaches the customer of that local row to the active cart.
    Q_INVOKABLE void choose(qint64 localId);
    // Detaches the customer of the active cart.
    Q_INVOKABLE void chooseNone();

    [[nodiscard]] CartProvider *cart() const { return cart_; }
    void setCart(CartProvider *cart);
    [[nodiscard]] SettingsController *settings() const { return settings_; }
    void setSettings(SettingsController *settings);
    [[nodiscard]] QString query() const { return query_; }
    void setQuery(const QString &query);
    [[nodiscard]] QVariantList customerList() const { return customers_; }

Q_SIGNALS:
    void servicesChanged();
    void queryChanged();
    void customersChanged();

private:
    void rebuild();
    [[nodiscard]] QString lang() const;

    QPointer<CartProvider> cart_;
    QPointer<SettingsController> settings_;
    QString query_;
    QVariantList customers_;
};
