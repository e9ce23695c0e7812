#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "core/settings/SettingsController.h"
#include "core/theme/AppTheme.h"

class QQmlEngine;
class QJSEngine;

// What every screen reaches: the services that the application root created, published to
// QML as one singleton. Screens never create a service.
class AppContext : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(SettingsController *settings READ settings CONSTANT)
    Q_PROPERTY(AppTheme *theme READ theme CONSTANT)
    Q_PROPERTY(QString version READ version CONSTANT)
    // False until the signed-in state has been loaded; the root shows the splash until then.
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)

public:
    AppContext(SettingsController &settings, AppTheme &theme, QString version, QObject *parent = nullptr);
    ~AppContext() override;

    // The engine asks for the singleton; it is the one the root made.
    static AppContext *create(QQmlEngine *engine, QJSEngine *js);

    [[nodiscard]] SettingsController *settings() const { return &settings_; }
    [[nodiscard]] AppTheme *theme() const { return &theme_; }
    [[nodiscard]] QString version() const { return version_; }
    [[nodiscard]] bool ready() const { return ready_; }
    void setReady(bool ready);

Q_SIGNALS:
    void readyChanged();

private:
    static inline AppContext *current_ = nullptr;

    SettingsController &settings_;
    AppTheme &theme_;
    QString version_;
    bool ready_ = false;
};
