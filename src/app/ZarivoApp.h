#pragma once

#include <QObject>
#include <memory>

#include "app/AppExport.h"

class ApiClient;
class AppContext;
class AppDb;
class AppRouter;
class AppStorage;
class AppTheme;
class AuthProvider;
class CartProvider;
class PluginRegistry;
class PrinterService;
class QQmlEngine;
class SettingsController;
class StringTranslator;
class SyncService;
class UpdateService;

// The composition root: creates the long-lived services once, in a fixed order, wires the
// listeners that join them and publishes them to QML. It lives as long as the main window.
class ZARIVO_APP_EXPORT ZarivoApp : public QObject {
    Q_OBJECT
public:
    ZarivoApp(QQmlEngine &engine, PluginRegistry &plugins, AppStorage &storage, QObject *parent = nullptr);
    ~ZarivoApp() override;

    [[nodiscard]] SettingsController &settings() const { return *settings_; }
    [[nodiscard]] ApiClient &api() const { return *api_; }
    [[nodiscard]] AuthProvider &auth() const { return *auth_; }
    [[nodiscard]] UpdateService &update() const { return *update_; }
    [[nodiscard]] AppRouter &router() const { return *router_; }
    [[nodiscard]] AppDb &db() const { return *db_; }
    [[nodiscard]] SyncService &sync() const { return *sync_; }
    [[nodiscard]] PrinterService &printer() const { return *printer_; }
    [[nodiscard]] CartProvider &cart() const { return *cart_; }
    [[nodiscard]] AppTheme &theme() const { return *theme_; }
    [[nodiscard]] AppContext &context() const { return *context_; }

    // The root QML document of the program.
    static QUrl rootUrl();

private:
    void applyLanguage();
    void start();
    void startSyncWhenSignedIn();

    QQmlEngine &engine_;
    PluginRegistry &plugins_;
    // In creation order; destroyed in reverse.
    std::unique_ptr<SettingsController> settings_;
    std::unique_ptr<ApiClient> api_;
    std::unique_ptr<AuthProvider> auth_;
    std::unique_ptr<UpdateService> update_;
    std::unique_ptr<AppRouter> router_;
    std::unique_ptr<AppDb> db_;
    std::unique_ptr<SyncService> sync_;
    std::unique_ptr<PrinterService> printer_;
    std::unique_ptr<CartProvider> cart_;
    std::unique_ptr<AppTheme> theme_;
    std::unique_ptr<StringTranslator> translator_;
    std::unique_ptr<AppContext> context_;
    QString appliedLang_;
};
