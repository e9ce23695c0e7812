/*
 * Runs the real root page in a window, optionally drives it, and ends by grabbing that window into
 * an image. main() writes the preferences first, builds the services, loads the page and signs in;
 * the measuring, selling and cart steps follow only after a sign-in, while the search text and the
 * scanner screen work without one. All of it shares the GUI thread, so the helpers wait by pumping
 * events through waitFor() instead of sleeping, which keeps the page, its timers and its drawing
 * alive.
 */
#include "app/AppEntry.h"
#include "app/ZarivoApp.h"
#include "core/cart/Catalogue.h"
#include "core/cart/CartProvider.h"
#include "core/sync/SyncService.h"
#include "core/storage/AppStorage.h"
#include "core/storage/PrefKeys.h"
#include "core/auth/AuthProvider.h"
#include "core/router/AppRouter.h"
#include "host/MallocTuning.h"
#include "host/plugins/ZxingCameraScanner.h"
#include "support/AwaitTask.h"
#include "support/QuickItems.h"
#include "support/UiStallMeter.h"
#include "support/TestPlatform.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <algorithm>
#include <malloc.h>
#include <cstdio>
#include <functional>
#include <QCommandLineParser>
#include <QEventLoop>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QTimer>

// zarivo-screenshot OUT.png [--size WxH] [--lang uz|ru|en] [--theme light|dark] [--wait MS]
//                   [--server URL --user NAME --password PW [--go /page] [--cart N] [--query TEXT]
//                   [--measure [--until-products N]] [--sell N]] [--scanner]
// Starts the program's root over fresh preferences and saves the window as it is drawn.
namespace {

// Checks the condition between short rounds of event handling. A timeout is not reported, so a
// caller that depends on the result tests it again. With a condition that is constantly false it
// serves as a pause of `timeoutMs` during which the window stays live.
void waitFor(const std::function<bool()> &done, int timeoutMs = 600000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Resident memory split into the program's own pages and mapped files (libraries), and the C heap in use.
QString residentMemory()
{
    // Exists on Linux only; where it can't be opened the answer is "?".
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    QStringList parts;
    // The kernel gives one "Name: value kB" line per figure; simplified() folds its tabs and
    // padding into single spaces.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:") || line.startsWith("RssAnon:") || line.startsWith("RssFile:"))
            parts << QString::fromLatin1(line.simplified());
    // glibc counts blocks inside its arenas (uordblks) apart from large ones mapped directly
    // (hblkhd), so the heap in use is their sum. Free arena space (fordblks) is memory the
    // allocator holds on to, which explains resident memory that exceeds what is in use.
    const struct mallinfo2 heap = mallinfo2();
    parts << QStringLiteral("heap in use: %1 kB, free in arenas: %2 kB").arg((heap.uordblks + heap.hblkhd) / 1024).arg(heap.fordblks / 1024);
    return parts.join(QStringLiteral(", "));
}

// Typing at a cashier's pace: for each key, the longest the UI thread was blocked, drawing included.
void typeAtPace(QQuickView &view, const QString &typed, std::vector<std::pair<double, QString>> &stalls, int &frames)
{
    // Appends to `stalls` and adds to `frames` without clearing either, so one pair of variables
    // can gather several words.
    UiStallMeter meter;
    const QMetaObject::Connection counted = QObject::connect(&view, &QQuickWindow::frameSwapped, [&] { ++frames; });
    auto key = [&](int code, const QString &text, const QString &label) {
        // Posted, not sent: the key is handled inside the waitFor() below, between two beats of
        // the meter, so its handling shows up as a gap. The meter is reset after posting to leave
        // out earlier time.
        QCoreApplication::postEvent(&view, new QKeyEvent(QEvent::KeyPress, code, Qt::NoModifier, text));
        QCoreApplication::postEvent(&view, new QKeyEvent(QEvent::KeyRelease, code, Qt::NoModifier, text));
        meter.reset();
        // The 90 ms pause is both the typing pace and the window in which a stall is charged to
        // this key.
        waitFor([] { return false; }, 90);
        stalls.emplace_back(meter.longest(), label);
    };
    // Key codes are offsets from A, so words must be plain Latin letters: 'g' becomes 'G' - 'A' =
    // 6, hence Key_A + 6 = Key_G. The label is the text typed so far, "gu" for the second key of
    // "gurch".
    for (int i = 0; i < typed.size(); ++i)
        key(Qt::Key_A + (typed[i].toUpper().unicode() - 'A'), QString(typed[i]), typed.left(i + 1));
    // Deletes the word again, so that the next one starts from the text that was there before. The
    // label shows what is left: the first backspace on "gurch" is "gurc⌫".
    for (int i = typed.size(); i > 0; --i)
        key(Qt::Key_Backspace, QString(), typed.left(i - 1) + QStringLiteral("⌫"));
    // The lambda refers to `frames` in the caller, so it must not outlive this call.
    QObject::disconnect(counted);
}

// Sign-in to a usable till, the cost of one keystroke in the real search field, and memory.
void measureTill(QQuickView &view, ZarivoApp &root, const QElapsedTimer &sinceSignIn, int wantedProducts)
{
    // Waits through the stages of loading one after another and prints the time of each, counted
    // from `sinceSignIn`, then times typing in two ways: the bare cost of handling a key, and the
    // stalls seen at a steady pace. Output is flushed stage by stage, because a piped stdout is
    // buffered and loading can take long.
    QQuickItem *search = nullptr;
    waitFor([&] {
        search = itemNamed(view.contentItem(), QStringLiteral("kassaSearch"));
        return search && search->isVisible();
    }, 120000);
    if (!search || !search->isVisible()) {
        std::printf("the till's search field never showed (location %s, found %s)\n", qPrintable(root.router().location()),
                    search ? "hidden" : "no");
        return;
    }
    std::printf("till shown: %lld ms after sign-in\n", sinceSignIn.elapsed());
    std::fflush(stdout);
    // At least one product is required even if `wantedProducts` is 0, which is also what a
    // non-numeric option turns into. The count is printed with the time, so a wait that ran out
    // after an hour can be told from one that got its number.
    waitFor([&] { return root.cart().productCount() >= std::max(1, wantedProducts); }, 3600000);
    std::printf("products in the grid: %d, %lld ms after sign-in\n", root.cart().productCount(), sinceSignIn.elapsed());
    std::fflush(stdout);
    waitFor([&] { return !root.sync().busy(); });
    std::printf("whole feed local: %lld ms after sign-in\n", sinceSignIn.elapsed());
    std::fflush(stdout);
    // At rest: the last reload of the catalogue ran and freed what it replaced.
    waitFor([&] { return root.cart().catalogue().settled(); });
    // A further pause with the event loop running, so that late work is done before memory is
    // read.
    waitFor([&] { return false; }, 1500);
    std::printf("memory after loading: %s\n", qPrintable(residentMemory()));
    // Setting the variable to any value, even an empty one, turns this on. malloc_trim() hands
    // free heap pages back to the system, so the difference between the two lines is memory the
    // allocator was merely keeping.
    if (qEnvironmentVariableIsSet("TRIM_EXPERIMENT")) {
        malloc_trim(0);
        std::printf("memory after a trim: %s\n", qPrintable(residentMemory()));
    }
    std::fflush(stdout);
    // The page may have been built afresh meanwhile (a sign-in resets the shell's pages).
    search = itemNamed(view.contentItem(), QStringLiteral("kassaSearch"));
    if (!search)
        return;
    // Keys delivered to the window go to the item with active focus.
    search->forceActiveFocus();
    std::vector<double> keys;
    const QString typed = QStringLiteral("gurch");
    for (int round = 0; round < 6; ++round) {
        for (const QChar ch : typed) {
            // sendEvent() returns once the key is handled, so the clock covers press, release and
            // the events they queued, without waiting for a frame.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A + (ch.toUpper().unicode() - 'A'), Qt::NoModifier, QString(ch));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_A + (ch.toUpper().unicode() - 'A'), Qt::NoModifier, QString(ch));
            QElapsedTimer k;
            k.start();
            QCoreApplication::sendEvent(&view, &press);
            QCoreApplication::sendEvent(&view, &release);
            QCoreApplication::processEvents();
            keys.push_back(double(k.nsecsElapsed()) / 1e6);
        }
        // Untimed: the backspaces restore the text so that each round types the same prefixes. Six
        // rounds of five letters give 30 samples.
        for (int i = 0; i < typed.size(); ++i) {
            QKeyEvent back(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
            QCoreApplication::sendEvent(&view, &back);
            QCoreApplication::processEvents();
        }
    }
    // Sorted for the median and the maximum; with 30 samples keys[15] is the upper of the two
    // middle ones.
    std::sort(keys.begin(), keys.end());
    std::printf("key handled (event, model, grid): median %.2f ms, max %.2f ms (%zu keys)\n", keys[keys.size() / 2],
                keys.back(), keys.size());
    std::vector<std::pair<double, QString>> stalls;
    int frames = 0;
    // 23 letters, each typed and deleted, make 46 samples.
    for (const QString &word : {QStringLiteral("gurch"), QStringLiteral("shakar"), QStringLiteral("non"),
                                QStringLiteral("sut"), QStringLiteral("choy"), QStringLiteral("un")})
        typeAtPace(view, word, stalls, frames);
    // A different pointer means that the page was replaced on the way, so the figures include that
    // rebuild and some keys may have missed the field.
    if (itemNamed(view.contentItem(), QStringLiteral("kassaSearch")) != search)
        std::printf("the till page was built anew while typing\n");
    std::sort(stalls.begin(), stalls.end());
    std::printf("typing at 90 ms a key: longest UI-thread stall per key median %.2f ms, max %.2f ms (%zu keys, %d frames)\n",
                stalls[stalls.size() / 2].first, stalls.back().first, stalls.size(), frames);
    std::printf("longest stalls:");
    // Prints the three longest, longest first: with 46 entries i runs 46, 45, 44. Adding 3 on the
    // left avoids an unsigned underflow when there are fewer than three.
    for (size_t i = stalls.size(); i > 0 && i + 3 > stalls.size(); --i)
        std::printf(" %.2f ms (\"%s\")", stalls[i - 1].first, qPrintable(stalls[i - 1].second));
    std::printf("\n");
    std::printf("memory after searching: %s\n", qPrintable(residentMemory()));
    std::fflush(stdout);
}

// N customers in a row at the till, keyboard only: a scanner burst per product (digits 5 ms
// apart, then Enter), F1 for cash, Enter to pay what the dialog offers, Escape to close the
// receipt. Prints what each sale left; returns whether all of them went through.
bool sellByKeyboard(QQuickView &view, ZarivoApp &root, int customers)
{
    // The search field is never given focus from here: scans rely on the page focusing it itself,
    // and the check after each sale reports whether it did. A failed sale doesn't stop the run,
    // and zero customers count as success.
    CartProvider &cart = root.cart();
    QQuickItem *search = nullptr;
    waitFor([&] { return (search = itemNamed(view.contentItem(), QStringLiteral("kassaSearch"))) && search->isVisible(); }, 20000);
    waitFor([&] { return cart.productCount() > 0; }, 60000);
    // Copies, so the choice stays fixed while sales change the cart. Goods sold by KG and short
    // barcodes are left out.
    std::vector<Product> scannable;
    for (const Product &p : cart.products())
        if (p.barcode && p.barcode->size() >= 8 && p.unit != QLatin1String("KG"))
            scannable.push_back(p);
    // One customer scans up to three products in a row from this list, so three entries keep them
    // distinct.
    if (scannable.size() < 3 || !search) {
        std::printf("sell: nothing to scan (%zu products with barcodes)\n", scannable.size());
        return false;
    }
    bool allWell = true;
    const auto settle = [](int ms) { waitFor([] { return false; }, ms); };
    for (int c = 0; c < customers; ++c) {
        // The previous receipt number, or empty if there is none; a sale is recognised by the
        // number changing.
        const QString before = cart.lastReceipt() ? QString::fromStdString(cart.lastReceipt()->value("number", "")) : QString();
        int scanned = 0;
        // Customers take two and three products in turn. With 10 scannable products, customer
        // index 3 takes entries 9, 0 and 1, as the index wraps round.
        for (int k = 0; k < 2 + c % 2; ++k) {
            const Product &p = scannable[size_t((c * 3 + k) % scannable.size())];
            const qsizetype lines = cart.activeCart().lines.size();
            const double qty = cart.inCart(p.id);
            for (const QChar digit : *p.barcode)
                QTest::keyClick(&view, digit.toLatin1(), Qt::NoModifier, 5);
            QTest::keyClick(&view, Qt::Key_Return, Qt::NoModifier, 5);
            settle(150);
            // A scan counts if either the quantity of the product or the number of cart lines
            // grew.
            if (cart.inCart(p.id) > qty || cart.activeCart().lines.size() > lines)
                ++scanned;
        }
        // Read before paying, as a completed sale is expected to leave the cart empty.
        const double total = cart.total();
        QTest::keyClick(&view, Qt::Key_F1);
        settle(500);
        QTest::keyClick(&view, Qt::Key_Return);
        waitFor([&] { return cart.lastReceipt() && QString::fromStdString(cart.lastReceipt()->value("number", "")) != before; }, 10000);
        settle(600);
        const QString number = cart.lastReceipt() ? QString::fromStdString(cart.lastReceipt()->value("number", "")) : QString();
        QTest::keyClick(&view, Qt::Key_Escape);
        settle(600);
        // Looked up again, since the page may have been rebuilt during the sale and the old
        // pointer would then dangle.
        search = itemNamed(view.contentItem(), QStringLiteral("kassaSearch"));
        const bool focused = search && view.activeFocusItem() == search;
        const bool sold = number != before && !number.isEmpty();
        std::printf("customer %d: %d scans landed, total %.2f, receipt %s, cart empty %s, search field focused %s\n", c + 1,
                    scanned, total, sold ? qPrintable(number) : "none", cart.hasLines() ? "no" : "yes", focused ? "yes" : "no");
        allWell = allWell && sold && scanned == 2 + c % 2 && !cart.hasLines() && focused;
    }
    std::fflush(stdout);
    return allWell;
}

} // namespace

// Returns 0 once the image is saved and 1 if the page, the sign-in, the scanner screen or the
// saving failed; wrong positional arguments exit with 2. Sales that fail are printed but don't
// change the result.
int main(int argc, char **argv)
{
    tuneMalloc(); // as the program does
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
    cli.addOption({QStringLiteral("query"), QStringLiteral("type that into the till's search field"), QStringLiteral("text")});
    cli.addOption({QStringLiteral("measure"), QStringLiteral("print till timings and memory after sign-in")});
    cli.addOption({QStringLiteral("until-products"), QStringLiteral("with --measure, wait for that many local products"),
                   QStringLiteral("n"), QStringLiteral("1")});
    cli.addOption({QStringLiteral("scanner"), QStringLiteral("open the barcode scanner screen over the window")});
    cli.addOption({QStringLiteral("sell"), QStringLiteral("sell to that many customers at the till by keyboard and scanner only"),
                   QStringLiteral("n")});
    cli.addHelpOption();
    cli.process(app);
    if (cli.positionalArguments().size() != 1)
        cli.showHelp(2);

    TestPlatform platform;
    platform.prefs().setValue(PrefKeys::lang, cli.value(QStringLiteral("lang")));
    // Anything but "light" selects the dark theme.
    platform.prefs().setValue(PrefKeys::theme, cli.value(QStringLiteral("theme")) == QLatin1String("light") ? 1 : 2);
    if (cli.isSet(QStringLiteral("server")))
        platform.prefs().setValue(PrefKeys::apiBase, cli.value(QStringLiteral("server")));

    // The camera decoding as the program registers it; whether a camera is there is the machine's.
    platform.plugins().registerCameraScanner(std::make_unique<ZxingCameraScanner>());

    const QStringList size = cli.value(QStringLiteral("size")).split(u'x');
    // Declaration order matters: `root` holds on to the engine, the plug-ins and the storage, so
    // it comes last and is destroyed first.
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
        // Login waits until the auth provider reports ready, asked every 20 ms with no time limit.
        QObject::connect(&poll, &QTimer::timeout, &until, [&] {
            if (root.auth().ready())
                until.quit();
        });
        poll.start(20);
        until.exec();
        // Started before the login request, so the times printed "after sign-in" include the login
        // itself.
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
            measureTill(view, root, sinceSignIn, cli.value(QStringLiteral("until-products")).toInt());
        if (cli.isSet(QStringLiteral("sell"))) {
            // Simulated keys and the focus check need this window to be the active one.
            view.requestActivate();
            awaitTask(root.sync().syncNow());
            awaitTask(root.cart().load());
            if (!sellByKeyboard(view, root, cli.value(QStringLiteral("sell")).toInt()))
                std::printf("sell: not every sale went through by keyboard\n");
        }
        if (cli.isSet(QStringLiteral("cart"))) {
            awaitTask(root.sync().syncNow());
            awaitTask(root.cart().load());
            CartProvider &cart = root.cart();
            // Limited to the products there are; with none the loop doesn't run, which also keeps
            // the modulo below from dividing by zero.
            const int n = std::min<int>(cli.value(QStringLiteral("cart")).toInt(), int(cart.products().size()));
            for (int i = 0; i < n; ++i) {
                // Steps of seven spread the choice over the catalogue: with 100 products the
                // entries are 0, 7, 14 and so on, and the sixteenth wraps to 5. Quantities cycle
                // through 1, 2 and 3, with 1.25 for goods by weight.
                const Product &p = cart.products()[size_t(i * 7 % cart.products().size())];
                cart.add(p, p.unit == QLatin1String("KG") ? 1.25 : 1 + i % 3);
            }
            if (n > 1)
                cart.setLineDiscount(1, 1000);
            if (!cart.customers().empty())
                cart.setCustomer(cart.customers().front());
        }
    }

    if (cli.isSet(QStringLiteral("query"))) {
        QQuickItem *search = nullptr;
        // Presence is enough here, as the text is set as a property and needs neither focus nor
        // key events. If no field turns up within 20 seconds the shot is taken without the query.
        waitFor([&] { return (search = itemNamed(view.contentItem(), QStringLiteral("kassaSearch"))) != nullptr; }, 20000);
        if (search)
            search->setProperty("text", cli.value(QStringLiteral("query")));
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
        // The parent also owns the screen, so clearing the view's source at the end deletes it
        // with the page.
        scanner->setParent(view.rootObject());
        component.completeCreate();
        QMetaObject::invokeMethod(scanner, "open");
    }

    const QString out = cli.positionalArguments().constFirst();
    // Stays 1 unless the shot is saved, for instance when the window is closed before the timer
    // fires and the event loop ends early.
    int rc = 1;
    // The delay counts from here, after all the steps above. QImage::save() takes the format from
    // the suffix of `out`.
    QTimer::singleShot(cli.value(QStringLiteral("wait")).toInt(), &view, [&] {
        rc = view.grabWindow().save(out) ? 0 : 1;
        app.quit();
    });
    app.exec();
    // The screens go before the services they bind to, as in the program.
    view.setSource(QUrl());
    return rc;
}
