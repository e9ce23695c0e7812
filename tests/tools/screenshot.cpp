#include "app/AppEntry.h"
#include "app/ZarivoApp.h"
#include "core/storage/AppStorage.h"
#include "core/storage/PrefKeys.h"
#include "support/TestPlatform.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QQuickView>
#include <QTimer>

// zarivo-screenshot OUT.png [--size WxH] [--lang uz|ru|en] [--theme light|dark] [--wait MS]
// Starts the program's root over fresh preferences and saves the window as it is drawn.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser cli;
    cli.addPositionalArgument(QStringLiteral("out"), QStringLiteral("PNG file to write"));
    cli.addOption({QStringLiteral("size"), QStringLiteral("window size"), QStringLiteral("WxH"), QStringLiteral("1280x800")});
    cli.addOption({QStringLiteral("lang"), QStringLiteral("language"), QStringLiteral("code"), QStringLiteral("uz")});
    cli.addOption({QStringLiteral("theme"), QStringLiteral("light or dark"), QStringLiteral("mode"), QStringLiteral("dark")});
    cli.addOption({QStringLiteral("wait"), QStringLiteral("milliseconds before the shot"), QStringLiteral("ms"), QStringLiteral("800")});
    cli.addHelpOption();
    cli.process(app);
    if (cli.positionalArguments().size() != 1)
        cli.showHelp(2);

    TestPlatform platform;
    platform.prefs().setValue(PrefKeys::lang, cli.value(QStringLiteral("lang")));
    platform.prefs().setValue(PrefKeys::theme, cli.value(QStringLiteral("theme")) == QLatin1String("light") ? 1 : 2);

    const QStringList size = cli.value(QStringLiteral("size")).split(u'x');
    QQuickView view;
    zarivo::prepareEngine(*view.engine());
    AppStorage storage;
    storage.init(platform.plugins());
    ZarivoApp root(*view.engine(), platform.plugins(), storage);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setSource(ZarivoApp::rootUrl());
    if (view.status() != QQuickView::Ready)
        return 1;
    view.resize(size.value(0).toInt(), size.value(1).toInt());
    view.show();

    const QString out = cli.positionalArguments().constFirst();
    int rc = 1;
    QTimer::singleShot(cli.value(QStringLiteral("wait")).toInt(), &view, [&] {
        rc = view.grabWindow().save(out) ? 0 : 1;
        app.quit();
    });
    app.exec();
    return rc;
}
