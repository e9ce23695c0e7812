#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "core/cart/CartProvider.h"
#include "core/settings/SettingsController.h"

// The new-customer dialog's action: creates the customer on this device through the till's
// model (queued for the server, stored locally), so it works offline.
class NewCustomerController : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(CartProvider *cart READ cart WRITE setCart NOTIFY servicesChanged)
    Q_PROPERTY(SettingsController *settings READ settings WRITE setSettings NOTIFY servicesChanged)
    // A creation is running; a second save is ignored meanwhile.
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // The last failure as shown to the user; "" after a success or a new attempt.
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)

public:
    using QObject::QObject;

    // Does nothing for a blank name. Ends with `created` or with `failed` and an error toast.
    Q_INVOKABLE void save(const QString &name, const QString &phone);
    Q_INVOKABLE void reset();
    // The local row id of the new customer, or none when nothing was created.
    QCoro::Task<std::optional<qint64>> saveAsync(QString name, QString phone);

    [[nodiscard]] CartProvider *cart() const { return cart_; }
    void setCart(CartProvider *cart);
    [[nodiscard]] SettingsController *settings() const { return settings_; }
    void setSettings(SettingsController *settings);
    [[nodiscard]] bool busy() const { return busy_; }
    [[nodiscard]] QString errorText() const { return errorText_; }

Q_SIGNALS:
    void servicesChanged();
    void changed();
    void created(qint64 localId);
    void failed(const QString &message);
    void toast(const QString &message, const QString &kind);

private:
    QPointer<CartProvider> cart_;
    QPointer<SettingsController> settings_;
    bool busy_ = false;
    QString errorText_;
};
