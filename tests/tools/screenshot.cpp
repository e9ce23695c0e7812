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
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <algorithm>
#include <cstdio>
#include <functional>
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
namespace {

void waitFor(const std::function<bool()> &done, int timeoutMs = 600000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

QString residentMemory()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return QString::fromLatin1(line.mid(6).trimmed());
    return QStringLiteral("?");
}

// Sign-in to a usable till, the cost of one keystroke in the real search field, and memory.
void measureTill(QQuickView &view, ZarivoApp &root, const QElapsedTimer &sinceSignIn)
{
    QQuickItem *search = nullptr;
    waitFor([&] {
        search = view.rootObject()->findChild<QQuickItem *>(QStringLiteral("kassaSearch"));
        return search && search->isVisible();
    });
    std::printf("till shown: %lld ms after sign-in\n", sinceSignIn.elapsed());
    std::fflush(stdout);
    waitFor([&] { return root.cart().productCount() > 0; });
    std::printf("products in the grid: %d, %lld ms after sign-in\n", root.cart().productCount(), sinceSignIn.elapsed());
    waitFor([&] { return !root.sync().busy(); });
    waitFor([&] { return false; }, 1500);
    std::printf("memory after loading: %s\n", qPrintable(residentMemory()));
    std::fflush(stdout);
    // The page may have been built afresh meanwhile (a sign-in resets the shell's pages).
    search = view.rootObject()->findChild<QQuickItem *>(QStringLiteral("kassaSearch"));
    if (!search)
        return;
    search->forceActiveFocus();
    std::vector<double> keys;
    const QString typed = QStringLiteral("gurch");
    for (int round = 0; round < 6; ++round) {
        for (const QChar ch : typed) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A + (ch.toUpper().unicode() - 'A'), Qt::NoModifier, QString(ch));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_A + (ch.toUpper().unicode() - 'A'), Qt::NoModifier, QString(ch));
            QElapsedTimer k;
            k.start();
            QCoreApplication::sendEvent(view.contentItem()->window(), &press);
            QCoreApplication::sendEvent(view.contentItem()->window(), &release);
            // The grid's new rows are laid out at the next polish.
            QCoreApplication::processEvents();
            keys.push_back(double(k.nsecsElapsed()) / 1e6);
        }
        for (int i = 0; i < typed.size(); ++i) {
            QKeyEvent back(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
            QCoreApplication::sendEvent(view.contentItem()->window(), &back);
            QCoreApplication::processEvents();
        }
    }
    std::sort(keys.begin(), keys.end());
    std::printf("keystroke in the search field: median %.2f ms, max %.2f ms (%zu keys)\n", keys[keys.size() / 2],
                keys.back(), keys.size());
    std::printf("memory after searching: %s\n", qPrintable(residentMemory()));
    std::fflush(stdout);
}

} // namespace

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
    cli.addOption({QStringLiteral("measure"), QStringLiteral("print till timings and memory after sign-in")});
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
        QElapsedTimer sinceSignIn;
        sinceSignIn.start();
        try {
            awaitTask(root.auth().login(cli.value(QStringLiteral("user")), cli.value(QStringLiteral("password"))));
        } catch (const std::exception &e) {
            qCritical("sign-in failed: %s", e.what());
            return 1;
        }
        if (cli.isSet(QStringLiteral("go")))
            root.router().go(cli.value(QStringLiteral("go")));
        if (cli.isSet(QStringLiteral("measure")))
            measureTill(view, root, sinceSignIn);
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
