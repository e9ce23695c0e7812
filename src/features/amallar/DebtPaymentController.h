#pragma once

#include "core/auth/AuthProvider.h"
#include "core/cart/CartProvider.h"
#include "core/db/Customer.h"
#include "core/l10n/S.h"
#include "core/settings/SettingsController.h"
#include "core/sync/SyncService.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <optional>
#include <vector>
#include <QtQml/qqmlregistration.h>

// The debt payment dialog and its customer picker: a customer in debt from the till's local
// customers, the amount and where it comes from (cash, or the customer's prepaid balance). The
// payment is queued in the outbox, so it works without the server.
class DebtPaymentController : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(CartProvider *cart READ cart WRITE setCart NOTIFY servicesChanged)
    Q_PROPERTY(SyncService *sync READ sync WRITE setSync NOTIFY servicesChanged)
    Q_PROPERTY(AuthProvider *auth READ auth WRITE setAuth NOTIFY servicesChanged)
    Q_PROPERTY(SettingsController *settings READ settings WRITE setSettings NOTIFY servicesChanged)
    Q_PROPERTY(bool hasCustomer READ hasCustomer NOTIFY changed)
    // `chooseCustomer`, or the name with the debt.
    Q_PROPERTY(QString customerText READ customerText NOTIFY changed)
    Q_PROPERTY(QString amount READ amount WRITE setAmount NOTIFY changed)
    // "cash" or "balance".
    Q_PROPERTY(QString source READ source NOTIFY changed)
    // Only a chosen customer with a balance above 0 can pay from it.
    Q_PROPERTY(bool balanceEnabled READ balanceEnabled NOTIFY changed)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY pickerChanged)
    // The picker's rows: {"localId", "name", "subtitle"}, at most `pickerLimit`.
    Q_PROPERTY(QVariantList matches READ matches NOTIFY pickerChanged)

public:
    static constexpr int pickerLimit = 50;

    using QObject::QObject;

    [[nodiscard]] CartProvider *cart() const { return cart_; }
    void setCart(CartProvider *cart);
    [[nodiscard]] SyncService *sync() const { return sync_; }
    void setSync(SyncService *sync);
    [[nodiscard]] AuthProvider *auth() const { return auth_; }
    void setAuth(AuthProvider *auth);
    [[nodiscard]] SettingsController *settings() const { return settings_; }
    void setSettings(SettingsController *settings);

    [[nodiscard]] bool hasCustomer() const { return customer_.has_value(); }
    [[nodiscard]] QString customerText() const;
    [[nodiscard]] QString amount() const { return amount_; }
    void setAmount(const QString &amount);
    [[nodiscard]] QString source() const { return source_; }
    [[nodiscard]] bool balanceEnabled() const;
    [[nodiscard]] QString search() const { return search_; }
    void setSearch(const QString &search);
    [[nodiscard]] QVariantList matches() const;

    // An empty search matches all; else the lower-cased name contains the lower-cased search,
    // or the phone contains it as typed.
    [[nodiscard]] static bool matchesSearch(const Customer &customer, const QString &search);

    // Reloads the local customers, then starts over with none chosen; `ready` opens the dialog.
    Q_INVOKABLE void start();
    QCoro::Task<> startAsync();
    // The customer of that local row becomes the chosen one; the amount becomes its debt.
    Q_INVOKABLE void pick(qint64 localId);
    Q_INVOKABLE void chooseSource(const QString &source);
    // Queues "customer.debt_payment"; without a customer or an amount above 0 only warns.
    Q_INVOKABLE void pay();
    QCoro::Task<bool> payAsync();

Q_SIGNALS:
    void servicesChanged();
    void changed();
    void pickerChanged();
    void ready();
    void toast(const QString &message, const QString &kind);

private:
    [[nodiscard]] S strings() const;

    QPointer<CartProvider> cart_;
    QPointer<SyncService> sync_;
    QPointer<AuthProvider> auth_;
    QPointer<SettingsController> settings_;
    // The customers in debt, as they were when the dialog opened.
    std::vector<Customer> debtors_;
    std::optional<Customer> customer_;
    QString amount_;
    QString source_ = QStringLiteral("cash");
    QString search_;
};
