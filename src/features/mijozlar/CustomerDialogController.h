#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "core/api/ApiClient.h"
#include "core/auth/AuthProvider.h"
#include "core/cart/CartProvider.h"
#include "core/settings/SettingsController.h"
#include "core/sync/SyncService.h"

// The customer dialog: a new customer (online with opening debt and balance, offline through the
// till's queued creation), an edit, and the owner's correction of balance and debt.
class CustomerDialogController : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(ApiClient *api READ api WRITE setApi NOTIFY servicesChanged)
    Q_PROPERTY(AuthProvider *auth READ auth WRITE setAuth NOTIFY servicesChanged)
    Q_PROPERTY(SyncService *sync READ sync WRITE setSync NOTIFY servicesChanged)
    Q_PROPERTY(CartProvider *cart READ cart WRITE setCart NOTIFY servicesChanged)
    Q_PROPERTY(SettingsController *settings READ settings WRITE setSettings NOTIFY servicesChanged)
    // The customer being edited ({"id", "name", "phone", "debt", "balance", "active"}); empty for a new one.
    Q_PROPERTY(QVariantMap customer READ customer WRITE setCustomer NOTIFY customerChanged)
    Q_PROPERTY(bool isNew READ isNew NOTIFY customerChanged)
    Q_PROPERTY(bool manager READ manager NOTIFY servicesChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    using QObject::QObject;

    // Ends with `saved` (`followServer` when the server changed) or a toast.
    Q_INVOKABLE void save(const QString &name, const QString &phone, const QString &openingDebt,
                          const QString &openingBalance, bool active, const QString &balance, const QString &debt);
    QCoro::Task<bool> saveAsync(QString name, QString phone, QString openingDebt, QString openingBalance, bool active,
                                QString balance, QString debt);

    [[nodiscard]] ApiClient *api() const { return api_; }
    void setApi(ApiClient *api);
    [[nodiscard]] AuthProvider *auth() const { return auth_; }
    void setAuth(AuthProvider *auth);
    [[nodiscard]] SyncService *sync() const { return sync_; }
    void setSync(SyncService *sync);
    [[nodiscard]] CartProvider *cart() const { return cart_; }
    void setCart(CartProvider *cart);
    [[nodiscard]] SettingsController *settings() const { return settings_; }
    void setSettings(SettingsController *settings);
    [[nodiscard]] QVariantMap customer() const { return customer_; }
    void setCustomer(const QVariantMap &customer);
    [[nodiscard]] bool isNew() const { return !customer_.contains(QStringLiteral("id")); }
    [[nodiscard]] bool manager() const;
    [[nodiscard]] bool busy() const { return busy_; }

Q_SIGNALS:
    void servicesChanged();
    void customerChanged();
    void busyChanged();
    void saved(bool followServer);
    void toast(const QString &message, const QString &kind);

private:
    [[nodiscard]] QString lang() const;

    QPointer<ApiClient> api_;
    QPointer<AuthProvider> auth_;
    QPointer<SyncService> sync_;
    QPointer<CartProvider> cart_;
    QPointer<SettingsController> settings_;
    QVariantMap customer_;
    bool busy_ = false;
    // Kept until answered, so a repeat after a lost answer makes no second customer or top-up.
    QString createKey_;
    QString topupKey_;
};
