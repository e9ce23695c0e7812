#include "host/MainWindow.h"

#include "app/AppEntry.h"
#include "app/ZarivoApp.h"
#include "host/GeneratedPluginRegistrant.h"

#include <QGuiApplication>
#include <QScreen>

MainWindow::MainWindow()
{
    setTitle(QStringLiteral("Zarivo"));
    setMinimumSize(QSize(360, 560));
    // The designed frame: a till-sized window, centred, never larger than the screen.
    QSize size(1280, 800);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableSize());
    resize(size);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        setPosition(screen->availableGeometry().center() - QPoint(size.width() / 2, size.height() / 2));

    RegisterGeneratedPlugins(plugins_);
    app_ = zarivo::appMain(*this, plugins_);
}

MainWindow::~MainWindow()
{
    // The root and its QML go before the plug-ins they use.
    setSource(QUrl());
    delete app_;
}
