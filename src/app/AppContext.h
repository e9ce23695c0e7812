#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "core/api/ApiClient.h"
#include "core/auth/AuthProvider.h"
#include "core/db/AppDb.h"
#include "core/cart/CartProvider.h"
#include "core/platform/CameraScanner.h"
#include "core/printer/PrinterService.h"
#include "core/router/AppRouter.h"
#include "core/settings/SettingsController.h"
#include "core/sync/SyncService.h"
#include "core/theme/AppTheme.h"
#include "core/update/UpdateService.h"

class QQmlEngine;
class QJSEngine;

// What every screen reaches: the services that the application root created, published to
// QML as one singleton. Screens never create a service.
class AppContext : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(SettingsController *settings READ settings CONSTANT)
    Q_PROPERTY(ApiClient *api READ api CONSTANT)
    Q_PROPERTY(AuthProvider *auth READ auth CONSTANT)
    Q_PROPERTY(UpdateService *update READ update CONSTANT)
    Q_PROPERTY(AppRouter *router READ router CONSTANT)
    Q_PROPERTY(SyncService *sync READ sync CONSTANT)
    Q_PROPERTY(PrinterService *printer READ printer CONSTANT)
    Q_PROPERTY(AppTheme *theme READ theme CONSTANT)
    Q_PROPERTY(CartProvider *cart READ cart CONSTANT)
    Q_PROPERTY(QString version READ version CONSTANT)
    // The camera barcode decoding; null where the host registered none.
    Q_PROPERTY(CameraScanner *cameraScanner READ cameraScanner CONSTANT)
    // The local database, for the screens that change the local copy directly (goods in offline).
    Q_PROPERTY(AppDb *db READ db CONSTANT)
    // False until the signed-in state has been loaded; the root shows the splash until then.
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)

public:
    struct Services {
        SettingsController &settings;
        ApiClient &api;
        AuthProvider &auth;
        UpdateService &update;
        AppRouter &router;
        SyncService &sync;
        PrinterService &printer;
        AppTheme &theme;
        CartProvider &cart;
    };

    AppContext(Services services, QString version, QObject *parent = nullptr);
    ~AppContext() override;

    // The engine asks for the singleton; it is the one the root made.
    static AppContext *create(QQmlEngine *engine, QJSEngine *js);

    [[nodiscard]] SettingsController *settings() const { return &s_.settings; }
    [[nodiscard]] ApiClient *api() const { return &s_.api; }
    [[nodiscard]] AuthProvider *auth() const { return &s_.auth; }
    [[nodiscard]] UpdateService *update() const { return &s_.update; }
    [[nodiscard]] AppRouter *router() const { return &s_.router; }
    [[nodiscard]] SyncService *sync() const { return &s_.sync; }
    [[nodiscard]] PrinterService *printer() const { return &s_.printer; }
    [[nodiscard]] AppTheme *theme() const { return &s_.theme; }
    [[nodiscard]] CartProvider *cart() const { return &s_.cart; }
    [[nodiscard]] QString version() const { return version_; }
    [[nodiscard]] CameraScanner *cameraScanner() const { return cameraScanner_; }
    // Set by the root before QML first reads the context.
    void setCameraScanner(CameraScanner *scanner) { cameraScanner_ = scanner; }
    [[nodiscard]] AppDb *db() const { return db_; }
    void setDb(AppDb *db) { db_ = db; }
    [[nodiscard]] bool ready() const { return ready_; }
    void setReady(bool ready);

Q_SIGNALS:
    void readyChanged();

private:
    static inline AppContext *current_ = nullptr;

    Services s_;
    QString version_;
    CameraScanner *cameraScanner_ = nullptr;
    AppDb *db_ = nullptr;
    bool ready_ = false;
};
