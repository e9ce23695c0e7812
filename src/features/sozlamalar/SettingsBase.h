#pragma once

#include "core/api/ApiClient.h"
#include "core/auth/AuthProvider.h"
#include "core/l10n/S.h"
#include "core/printer/PrinterService.h"
#include "core/settings/SettingsController.h"
#include "core/sync/SyncService.h"
#include "core/update/UpdateService.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <exception>
#include <nlohmann/json.hpp>

// What every settings tab and dialog shares: its services as properties, the role checks, and
// toasts that both the screen (through the toaster) and tests (through the signal) see.
class SettingsBase : public QObject {
    Q_OBJECT
    QML_ANONYMOUS

    Q_PROPERTY(ApiClient *api READ api WRITE setApi NOTIFY servicesChanged)
    Q_PROPERTY(AuthProvider *auth READ auth WRITE setAuth NOTIFY servicesChanged)
    Q_PROPERTY(SyncService *sync READ sync WRITE setSync NOTIFY servicesChanged)
    Q_PROPERTY(SettingsController *settings READ settings WRITE setSettings NOTIFY servicesChanged)
    Q_PROPERTY(PrinterService *printer READ printer WRITE setPrinter NOTIFY servicesChanged)
    Q_PROPERTY(UpdateService *update READ update WRITE setUpdate NOTIFY servicesChanged)
    // "OWNER" or "MANAGER".
    Q_PROPERTY(bool manager READ manager NOTIFY servicesChanged)
    Q_PROPERTY(bool owner READ owner NOTIFY servicesChanged)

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
    [[nodiscard]] PrinterService *printer() const { return printer_; }
    void setPrinter(PrinterService *printer);
    [[nodiscard]] UpdateService *update() const { return update_; }
    void setUpdate(UpdateService *update);

    [[nodiscard]] bool manager() const;
    [[nodiscard]] bool owner() const;
    [[nodiscard]] S strings() const;

    // An on/off setting of the tabs: written, then `saved`.
    Q_INVOKABLE void setSwitch(const QString &key, bool on);
    // The customer display page of a store's token; "" without a token.
    [[nodiscard]] QString displayUrl(const QString &token) const;
    // Onto the system clipboard, then `copied`.
    Q_INVOKABLE void copyText(const QString &text);

Q_SIGNALS:
    void servicesChanged();
    // Every toast the controller showed, for tests and for screens without a toaster.
    void toast(const QString &message, const QString &kind);

protected:
    void say(const QString &message, const QString &kind);
    void sayError(const std::exception_ptr &e);
    // Writes one setting; a refusal of the store is an error toast and false.
    bool write(const QString &key, const QVariant &value);
    // Called when a watched service notifies.
    virtual void servicesNotified() {}

private:
    QPointer<ApiClient> api_;
    QPointer<AuthProvider> auth_;
    QPointer<SyncService> sync_;
    QPointer<SettingsController> settings_;
    QPointer<PrinterService> printer_;
    QPointer<UpdateService> update_;
};
