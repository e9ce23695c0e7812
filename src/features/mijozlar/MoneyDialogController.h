#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "core/api/ApiClient.h"
#include "core/auth/AuthProvider.h"
#include "core/settings/SettingsController.h"
#include "core/sync/SyncService.h"

// The money dialog: a debt payment from cash or from the balance (queued when offline), or a
// top-up, whose answer tells how much of it paid the debt off.
class MoneyDialogController : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(ApiClient *api READ api WRITE setApi NOTIFY servicesChanged)
    Q_PROPERTY(AuthProvider *auth READ auth WRITE setAuth NOTIFY servicesChanged)
    Q_PROPERTY(SyncService *sync READ sync WRITE setSync NOTIFY servicesChanged)
    Q_PROPERTY(SettingsController *settings READ settings WRITE setSettings NOTIFY servicesChanged)
    Q_PROPERTY(QVariantMap customer READ customer WRITE setCustomer NOTIFY changed)
    // "pay_debt" or "topup".
    Q_PROPERTY(QString mode READ mode WRITE setMode NOTIFY changed)
    // "cash" or "balance".
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY changed)
    // The amount the field starts with or is set to by a choice.
    Q_PROPERTY(QString amount READ amount NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(double debt READ debt NOTIFY changed)
    Q_PROPERTY(double balance READ balance NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)

public:
    using QObject::QObject;

    Q_INVOKABLE void confirm(const QString &amount, const QString &note);
    // True when done (then `done` was emitted with whether the server changed).
    QCoro::Task<bool> confirmAsync(QString amount, QString note);
    // The part of a top-up that paid debt off, from the customer before and the server's answer.
    [[nodiscard]] static double offsetOf(double oldBalance, double amount, double newBalance);

    [[nodiscard]] ApiClient *api() const { return api_; }
    void setApi(ApiClient *api);
    [[nodiscard]] AuthProvider *auth() const { return auth_; }
    void setAuth(AuthProvider *auth);
    [[nodiscard]] SyncService *sync() const { return sync_; }
    void setSync(SyncService *sync);
    [[nodiscard]] SettingsController *settings() const { return settings_; }
    void setSettings(SettingsController *settings);
    [[nodiscard]] QVariantMap customer() const { return customer_; }
    void setCustomer(const QVariantMap &customer);
    [[nodiscard]] QString mode() const { return mode_; }
    void setMode(const QString &mode);
    [[nodiscard]] QString source() const { return source_; }
    void setSource(const QString &source);
    [[nodiscard]] QString amount() const { return amount_; }
    [[nodiscard]] QString name() const { return customer_.value(QStringLiteral("name")).toString(); }
    [[nodiscard]] double debt() const;
    [[nodiscard]] double balance() const;
    [[nodiscard]] bool busy() const { return busy_; }

Q_SIGNALS:
    void servicesChanged();
    void changed();
    void done(bool followServer);
    void toast(const QString &message, const QString &kind);

private:
    void resetAmount();
    [[nodiscard]] QString lang() const;

    QPointer<ApiClient> api_;
    QPointer<AuthProvider> auth_;
    QPointer<SyncService> sync_;
    QPointer<SettingsController> settings_;
    QVariantMap customer_;
    QString mode_ = QStringLiteral("pay_debt");
    QString source_ = QStringLiteral("cash");
    QString amount_;
    bool busy_ = false;
    QString key_;
};
