#pragma once

#include <QObject>
#include <memory>

#include "app/AppExport.h"

class AppContext;
class AppStorage;
class AppTheme;
class PluginRegistry;
class QQmlEngine;
class SettingsController;
class StringTranslator;

// The composition root: creates the long-lived services once, in a fixed order, wires the
// listeners that join them and publishes them to QML. It lives as long as the main window.
class ZARIVO_APP_EXPORT ZarivoApp : public QObject {
    Q_OBJECT
public:
    ZarivoApp(QQmlEngine &engine, PluginRegistry &plugins, AppStorage &storage, QObject *parent = nullptr);
    ~ZarivoApp() override;

    [[nodiscard]] SettingsController &settings() const { return *settings_; }
    [[nodiscard]] AppTheme &theme() const { return *theme_; }
    [[nodiscard]] AppContext &context() const { return *context_; }

    // The root QML document of the program.
    static QUrl rootUrl();

private:
    void applyLanguage();

    QQmlEngine &engine_;
    PluginRegistry &plugins_;
    std::unique_ptr<SettingsController> settings_;
    std::unique_ptr<AppTheme> theme_;
    std::unique_ptr<StringTranslator> translator_;
    std::unique_ptr<AppContext> context_;
    QString appliedLang_;
};
