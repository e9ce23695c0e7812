#pragma once

#include <QQuickView>

#include "core/platform/PluginRegistry.h"

class ZarivoApp;

// The main window: hosts the QML engine's view, registers the platform plug-ins and starts
// App in it.
class MainWindow : public QQuickView {
    Q_OBJECT
public:
    MainWindow();
    ~MainWindow() override;

    [[nodiscard]] ZarivoApp *app() const { return app_; }

private:
    PluginRegistry plugins_;
    ZarivoApp *app_ = nullptr;
};
