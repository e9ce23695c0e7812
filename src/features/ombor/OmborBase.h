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

// What every warehouse tab and dialog shares: its services as properties, the write permission,
// the selected store, and toasts that both the screen (through the toaster) and tests (through
// the signal) see.
class OmborBase : public QObject {
    Q_OBJECT
    QML_ANONYMOUS

    Q_PROPERTY(ApiClient *api READ api WRITE setApi NOTIFY servicesChanged)
    Q_PROPERTY(AuthProvider *auth READ auth WRITE setAuth NOTIFY servicesChanged)
    Q_PROPERTY(SyncService *sync READ sync WRITE setSync NOTIFY servicesChanged)
    Q_PROPERTY(SettingsController *settings READ settings WRITE setSettings NOTIFY servicesChanged)
    // The signed-in user may change products, stock and suppliers.
    Q_PROPERTY(bool canWrite READ canWrite NOTIFY servicesChanged)
    Q_PROPERTY(bool producer READ producer NOTIFY servicesChanged)

public:
    using Json = nlohmann::ordered_json;
    using QObject::QObject;

    // The server's largest page: `all` reads at most 20 pages, and a catalogue is longer than 20 × 100.
    static constexpr int pageSize = 500;

    [[nodiscard]] ApiClient *api() const { return api_; }
    void setApi(ApiClient *api);
    [[nodiscard]] AuthProvider *auth() const { return auth_; }
    void setAuth(AuthProvider *auth);
    [[nodiscard]] SyncService *sync() const { return sync_; }
    void setSync(SyncService *sync);
    [[nodiscard]] SettingsController *settings() const { return settings_; }
    void setSettings(SettingsController *settings);

    // One of the roles "OWNER", "MANAGER", "OMBORCHI"; false when nobody is signed in.
    [[nodiscard]] bool canWrite() const;
    [[nodiscard]] bool producer() const;
    [[nodiscard]] std::optional<qint64> storeId() const;
    [[nodiscard]] S strings() const;

    // The texts a value is sent as: money with two decimals, a level with three.
    [[nodiscard]] static QString money2(double value);
    [[nodiscard]] static QString fixed3(double value);
    // A number for a field: no decimals ("" for 0 when `emptyZero`).
    [[nodiscard]] static QString wholeText(double value, bool emptyZero = false);
    // A QML map or list as JSON.
    [[nodiscard]] static Json toJson(const QVariant &value);

Q_SIGNALS:
    void servicesChanged();
    // Every toast the controller showed, for tests and for screens without a toaster.
    void toast(const QString &message, const QString &kind);

protected:
    void say(const QString &message, const QString &kind);
    void sayError(const std::exception_ptr &e);
    // The follow-the-server step after a change the till sells from.
    QCoro::Task<> follow();

private:
    QPointer<ApiClient> api_;
    QPointer<AuthProvider> auth_;
    QPointer<SyncService> sync_;
    QPointer<SettingsController> settings_;
};
