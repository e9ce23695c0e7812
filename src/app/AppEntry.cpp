#include "app/AppEntry.h"

#include "app/ZarivoApp.h"
#include "core/storage/AppStorage.h"

#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickView>

void qml_register_types_Zarivo_App();

namespace zarivo {

void prepareEngine(QQmlEngine &engine)
{
    static const bool registered = [] {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        qml_register_types_Zarivo_App();
        return true;
    }();
    Q_UNUSED(registered);
    // The program's modules are compiled in; their qmldir files live in the resources.
    engine.addImportPath(QStringLiteral("qrc:/"));
}

ZarivoApp *appMain(QQuickView &view, PluginRegistry &plugins)
{
    prepareEngine(*view.engine());
    AppStorage &storage = AppStorage::i();
    storage.init(plugins);
    auto *app = new ZarivoApp(*view.engine(), plugins, storage, &view);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setSource(ZarivoApp::rootUrl());
    return app;
}

} // namespace zarivo
