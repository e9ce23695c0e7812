#pragma once

#include "core/api/ApiClient.h"
#include "core/auth/AuthProvider.h"
#include "core/l10n/S.h"
#include "core/settings/SettingsController.h"
#include "core/sync/SyncService.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <exception>
#include <nlohmann/json.hpp>

// What every B2B tab and dialog shares: its services, the user's side of the trade and its roles,
// and toasts seen by the screen (through the toaster) and by tests (through the signal).
class B2bBase : public QObject {
    Q_OBJECT
    QML_ANONYMOUS

    Q_PROPERTY(ApiClient *api READ api WRITE setApi NOTIFY servicesChanged)
    Q_PROPERTY(AuthProvider *auth READ auth WRITE setAuth NOTIFY servicesChanged)
    Q_PROPERTY(SyncService *sync READ sync WRITE setSync NOTIFY servicesChanged)
    Q_PROPERTY(SettingsController *settings READ settings WRITE setSettings NOTIFY servicesChanged)
    Q_PROPERTY(bool producer READ producer NOTIFY servicesChanged)
    Q_PROPERTY(bool producerSide READ producerSide NOTIFY servicesChanged)
    Q_PROPERTY(bool storeSide READ storeSide NOTIFY servicesChanged)
    Q_PROPERTY(bool manager READ manager NOTIFY servicesChanged)

public:
    using Json = nlohmann::ordered_json;
    using QObject::QObject;

    [[nodiscard]] ApiClient *api() const { return api_; }
    void setApi(ApiClient *api);
    [[nodiscard]] AuthProvider *auth() const { return auth_; }
    void setAuth(AuthProvider *auth);
    [[nodiscard]] SyncService *sync() const { return sync_; }
    void setSync(SyncService *sync);
    [[nodiscard]] SettingsController *settings() const { return settings_; }
    void setSettings(SettingsController *settings);

    [[nodiscard]] bool producer() const;
    // Roles that act for a producer: "OWNER", "MANAGER", "AGENT".
    [[nodiscard]] bool producerSide() const;
    // Roles that act for a shop: "OWNER", "MANAGER", "OMBORCHI".
    [[nodiscard]] bool storeSide() const;
    // "OWNER" or "MANAGER": offers and payments.
    [[nodiscard]] bool manager() const;
    [[nodiscard]] qint64 companyId() const;
    [[nodiscard]] std::optional<qint64> storeId() const;
    [[nodiscard]] S strings() const;

    // Money with two decimals, as the server takes it.
    [[nodiscard]] static QString money2(double value);
    // A number for a field: no decimals.
    [[nodiscard]] static QString wholeText(double value);

Q_SIGNALS:
    void servicesChanged();
    void toast(const QString &message, const QString &kind);

protected:
    void say(const QString &message, const QString &kind);
    void sayError(const std::exception_ptr &e);
    [[nodiscard]] bool hasRole(const QStringList &roles) const;

private:
    QPointer<ApiClient> api_;
    QPointer<AuthProvider> auth_;
    QPointer<SyncService> sync_;
    QPointer<SettingsController> settings_;
};
