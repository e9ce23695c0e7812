#include "CartFixture.h"

#include "core/utils/Fmt.h"
#include "support/ReferenceServer.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>

// The customer display as a customer's screen shows it: the till fills its cart, the reference server
// keeps the state, and a real browser (headless Chromium) loads the page until it shows what the till has.
class TstCartDisplayBrowser : public QObject {
    Q_OBJECT

    ReferenceServer server_;
    QString chromium_;
    QTemporaryDir profile_;

    std::unique_ptr<CartFixture> signedIn()
    {
        auto f = std::make_unique<CartFixture>(server_.base, false);
        awaitTask(f->auth->login(QStringLiteral("kassir"), ReferenceServer::password));
        f->auth->setStore(f->auth->stores().first().id);
        awaitTask(f->sync->syncNow());
        awaitTask(f->cart->load());
        f->settings->set(PrefKeys::displayRemote, true);
        return f;
    }

    QString pageAddress(CartFixture &f, const QString &lang)
    {
        const Json stores = awaitTask(f.api->all(QStringLiteral("/stores/")));
        for (const Json &s : stores)
            if (s["id"] == *f.auth->storeId())
                return server_.base + QStringLiteral("/app/display/?token=")
                    + QString::fromStdString(s["display_token"].get<std::string>()) + QStringLiteral("&lang=") + lang;
        return {};
    }

    // The page as the browser builds it. The DOM is read through the browser's own evaluation, which
    // "scriptEnabled=false" would block; the page's policy forbids scripts of its own anyway.
    QString dumpDom(const QString &address)
    {
        QProcess browser;
        browser.setProgram(chromium_);
        browser.setArguments({QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                              QStringLiteral("--no-first-run"), QStringLiteral("--disable-extensions"),
                              QStringLiteral("--user-data-dir=") + profile_.path(), QStringLiteral("--dump-dom"), address});
        browser.setProcessChannelMode(QProcess::SeparateChannels);
        browser.start();
        if (!browser.waitForFinished(60000)) {
            browser.kill();
            browser.waitForFinished();
            return {};
        }
        return QString::fromUtf8(browser.readAllStandardOutput());
    }

    // The digits of an element's text: the page groups thousands its own way.
    static QString digitsOf(const QString &dom, const QString &id)
    {
        const QRegularExpression element(QStringLiteral("id=\"%1\"[^>]*>([^<]*)<").arg(id));
        const auto match = element.match(dom);
        if (!match.hasMatch())
            return {};
        QString digits = match.captured(1);
        digits.remove(QRegularExpression(QStringLiteral("[^0-9]")));
        return digits;
    }

    static QString digitsOf(double amount)
    {
        const qint64 cents = qRound64(amount * 100);
        return cents % 100 != 0 ? QString::number(cents) : QString::number(cents / 100);
    }

    // Loads the page until it passes the check; a generous limit for a loaded machine.
    QString awaitPage(const QString &address, const std::function<bool(const QString &)> &shows)
    {
        const QDeadlineTimer deadline(60000);
        QString dom;
        while (!deadline.hasExpired()) {
            dom = dumpDom(address);
            if (shows(dom))
                return dom;
            QCoreApplication::processEvents();
        }
        return dom;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        for (const char *name : {"chromium", "chromium-browser"}) {
            chromium_ = QStandardPaths::findExecutable(QString::fromLatin1(name));
            if (!chromium_.isEmpty())
                break;
        }
        if (chromium_.isEmpty())
            QSKIP("Chromium is not installed (scripts/setup installs it)");
        if (!ReferenceServer::available())
            QSKIP("zarivo-server is not built");
        QVERIFY2(server_.start(), qPrintable(server_.error));
    }

    void thePageFollowsTheTill()
    {
        auto f = signedIn();
        CartProvider &cart = *f->cart;
        const QString address = pageAddress(*f, QStringLiteral("uz"));
        QVERIFY(!address.isEmpty());
        QSignalSpy sent(&cart, &CartProvider::displaySent);

        // Goods scanned: the total appears; the page reloads itself every two seconds.
        cart.add(cart.products()[0], 2);
        QVERIFY(sent.wait(5000));
        QString expected = digitsOf(cart.total());
        QString dom = awaitPage(address, [&](const QString &d) { return digitsOf(d, QStringLiteral("total")) == expected; });
        QVERIFY2(digitsOf(dom, QStringLiteral("total")) == expected, qPrintable(expected + u' ' + dom));
        QVERIFY(dom.contains(QStringLiteral("http-equiv=\"refresh\" content=\"2\"")));
        QVERIFY(dom.contains(QStringLiteral(">Jami<")));
        QVERIFY(dom.contains(cart.products()[0].name.toHtmlEscaped()));
        QVERIFY(!dom.contains(QStringLiteral("<script"), Qt::CaseInsensitive));

        // More goods: the new total replaces the old one.
        cart.add(cart.products()[1], 3);
        expected = digitsOf(cart.total());
        dom = awaitPage(address, [&](const QString &d) { return digitsOf(d, QStringLiteral("total")) == expected; });
        QCOMPARE(digitsOf(dom, QStringLiteral("total")), expected);
        // The same figures in the customer's language when the address asks for one.
        for (const auto &[lang, word] : {std::pair{"ru", "Итого"}, std::pair{"en", "Total"}}) {
            const QString other = QString(address).replace(QStringLiteral("lang=uz"), QStringLiteral("lang=") + QLatin1String(lang));
            dom = dumpDom(other);
            QCOMPARE(digitsOf(dom, QStringLiteral("total")), expected);
            QVERIFY2(dom.contains(u'>' + QString::fromUtf8(word) + u'<'), lang);
        }

        // Paid in cash: the change shows, and stays after the till turns to its empty cart.
        const double total = cart.total();
        const double given = std::ceil(total / 10000) * 10000 + 10000;
        sent.clear();
        awaitTask(cart.finishSale(Json::array({Json{{"method", "NAQD"}, {"amount", Fmt::fixed(total).toStdString()}}}),
                                  given - total, given));
        QTRY_VERIFY_WITH_TIMEOUT(sent.contains(QVariantList{QStringLiteral("idle")}), 5000);
        dom = awaitPage(address, [&](const QString &d) { return digitsOf(d, QStringLiteral("change")) == digitsOf(given - total); });
        QCOMPARE(digitsOf(dom, QStringLiteral("change")), digitsOf(given - total));
        QVERIFY(dom.contains(QStringLiteral(">Qaytim<")));
        QVERIFY(!cart.hasLines());

        // The next customer's goods replace the thanks.
        cart.add(cart.products()[2]);
        expected = digitsOf(cart.total());
        dom = awaitPage(address, [&](const QString &d) { return digitsOf(d, QStringLiteral("total")) == expected; });
        QCOMPARE(digitsOf(dom, QStringLiteral("total")), expected);
        QVERIFY(digitsOf(dom, QStringLiteral("change")).isEmpty());
        cart.clear();
    }
};

QTEST_GUILESS_MAIN(TstCartDisplayBrowser)
#include "tst_cart_display_browser.moc"
