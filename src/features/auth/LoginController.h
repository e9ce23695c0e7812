#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include "core/api/ApiClient.h"
#include "core/auth/AuthProvider.h"
#include "core/settings/SettingsController.h"

// The login screen's state and actions: sign-in with user name and password, language and
// theme choice, and the server address for the next start.
class LoginController : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(AuthProvider *auth READ auth WRITE setAuth NOTIFY servicesChanged)
    Q_PROPERTY(SettingsController *settings READ settings WRITE setSettings NOTIFY servicesChanged)
    // Takes a new server address at once while nobody is signed in.
    Q_PROPERTY(ApiClient *api READ api WRITE setApi NOTIFY servicesChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
    Q_PROPERTY(bool passwordVisible READ passwordVisible WRITE setPasswordVisible NOTIFY stateChanged)

public:
    using QObject::QObject;

    [[nodiscard]] AuthProvider *auth() const { return auth_; }
    void setAuth(AuthProvider *auth);
    [[nodiscard]] SettingsController *settings() const { return settings_; }
    void setSettings(SettingsController *settings);
    [[nodiscard]] ApiClient *api() const { return api_; }
    void setApi(ApiClient *api);

    [[nodiscard]] bool busy() const { return busy_; }
    [[nodiscard]] QString errorText() const { return errorText_; }
    [[nodiscard]] bool passwordVisible() const { return passwordVisible_; }
    void setPasswordVisible(bool visible);

    // Signs in with the trimmed user name and the password as typed; ignored while busy.
    Q_INVOKABLE void submit(const QString &username, const QString &password);
    Q_INVOKABLE void chooseLanguage(const QString &code);
    // Light from dark, dark from light or system.
    Q_INVOKABLE void toggleTheme();
    // Stores the address; used at once while nobody is signed in, else from the next start.
    Q_INVOKABLE void saveServer(const QString &address);

    // Awaitable form of submit, for tests.
    QCoro::Task<> submitAsync(QString username, QString password);

Q_SIGNALS:
    void servicesChanged();
    void stateChanged();
    // A message for the user, with its kind ("ok", "warn", "err", "info").
    void toast(const QString &message, const QString &kind);

private:
    [[nodiscard]] QString text(const char *key) const;
    void reportWriteFailure(const std::exception &e);

    QPointer<AuthProvider> auth_;
    QPointer<SettingsController> settings_;
    QPointer<ApiClient> api_;
    bool busy_ = false;
    QString errorText_;
    bool passwordVisible_ = false;
};
