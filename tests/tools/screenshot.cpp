#include "app/AppEntry.h"
#include "app/ZarivoApp.h"
#include "core/cart/CartProvider.h"
#include "core/sync/SyncService.h"
#include "core/storage/AppStorage.h"
#include "core/storage/PrefKeys.h"
#include "core/auth/AuthProvider.h"
#include "core/router/AppRouter.h"
#include "host/plugins/ZxingCameraScanner.h"
#include "support/AwaitTask.h"
#include "support/TestPlatform.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QEventLoop>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTimer>

// zarivo-screenshot OUT.png [--size WxH] [--lang uz|ru|en] [--theme light|dark] [--wait MS]
//                   [--server URL --user NAME --password PW [--go /page]] [--scanner]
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
    cli.addOption({QStringLiteral("server"), QStringLiteral("server address to sign in at"), QStringLiteral("url")});
    cli.addOption({QStringLiteral("user"), QStringLiteral("user name to sign in with"), QStringLiteral("name")});
    cli.addOption({QStringLiteral("password"), QStringLiteral("password of that user"), QStringLiteral("pw")});
    cli.addOption({QStringLiteral("go"), QStringLiteral("location to open after sign-in"), QStringLiteral("path")});
    cli.addOption({QStringLiteral("cart"), QStringLiteral("fill the till's cart with that many products and a customer"),
                   QStringLiteral("n")});
    cli.addOption({QStringLiteral("scanner"), QStringLiteral("open the barcode scanner screen over the window")});
    cli.addHelpOption();
    cli.process(app);
    if (cli.positionalArguments().size() != 1)
        cli.showHelp(2);

    TestPlatform platform;
    platform.prefs().setValue(PrefKeys::lang, cli.value(QStringLiteral("lang")));
    platform.prefs().setValue(PrefKeys::theme, cli.value(QStringLiteral("theme")) == QLatin1String("light") ? 1 : 2);
    if (cli.isSet(QStringLiteral("server")))
        platform.prefs().setValue(PrefKeys::apiBase, cli.value(QStringLiteral("server")));

    // The camera decoding as the program registers it; whether a camera is there is the machine's.
    platform.plugins().registerCameraScanner(std::make_unique<ZxingCameraScanner>());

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

    if (cli.isSet(QStringLiteral("user"))) {
        QTimer poll;
        QEventLoop until;
        QObject::connect(&poll, &QTimer::timeout, &until, [&] {
            if (root.auth().ready())
                until.quit();
        });
        poll.start(20);
        until.exec();
        try {
            awaitTask(root.auth().login(cli.value(QStringLiteral("user")), cli.value(QStringLiteral("password"))));
        } catch (const std::exception &e) {
            qCritical("sign-in failed: %s", e.what());
            return 1;
        }
        if (cli.isSet(QStringLiteral("go")))
            root.router().go(cli.value(QStringLiteral("go")));
        if (cli.isSet(QStringLiteral("cart"))) {
            awaitTask(root.sync().syncNow());
            awaitTask(root.cart().load());
            CartProvider &cart = root.cart();
            const int n = std::min<int>(cli.value(QStringLiteral("cart")).toInt(), int(cart.products().size()));
            for (int i = 0; i < n; ++i) {
                const Product &p = cart.products()[size_t(i * 7 % cart.products().size())];
                cart.add(p, p.unit == QLatin1String("KG") ? 1.25 : 1 + i % 3);
            }
            if (n > 1)
                cart.setLineDiscount(1, 1000);
            if (!cart.customers().empty())
                cart.setCustomer(cart.customers().front());
        }
    }

    if (cli.isSet(QStringLiteral("scanner"))) {
        QQmlComponent component(view.engine());
        component.setData("import Zarivo.Scanner\nScannerScreen {}\n", QUrl());
        // Parented before completion, so that the screen finds the window's overlay.
        QObject *scanner = component.beginCreate(view.engine()->rootContext());
        if (!scanner) {
            qCritical() << component.errors();
            return 1;
        }
        scanner->setParent(view.rootObject());
        component.completeCreate();
        QMetaObject::invokeMethod(scanner, "open");
    }

    const QString out = cli.positionalArguments().constFirst();
    int rc = 1;
    QTimer::singleShot(cli.value(QStringLiteral("wait")).toInt(), &view, [&] {
        rc = view.grabWindow().save(out) ? 0 : 1;
        app.quit();
    });
    app.exec();
    return rc;
}
