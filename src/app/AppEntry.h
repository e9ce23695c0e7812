#pragma once

#include "app/AppExport.h"

class PluginRegistry;
class QQmlEngine;
class QQuickView;
class ZarivoApp;

namespace zarivo {
// The entry of App: prepares the QML engine of the view, loads the preferences, builds the
// application root (owned by the view) and shows it. Throws PlatformError when the platform
// cannot give the preferences store.
ZARIVO_APP_EXPORT ZarivoApp *appMain(QQuickView &view, PluginRegistry &plugins);

// Makes the engine ready for the program's QML: style, import path, module registrations.
ZARIVO_APP_EXPORT void prepareEngine(QQmlEngine &engine);
} // namespace zarivo
