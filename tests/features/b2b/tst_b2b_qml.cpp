/*
 * Drives the B2B page in a real window with simulated clicks and keys, then reads the outcome from
 * the controllers and popups behind it. One reference server is started for the whole class, so
 * its orders are shared state between the tests. A test builds a ServerScreen for a user, language
 * and size, shows the page, and looks up visible items for clicking and plain objects for state.
 * Pages, popups and requests finish asynchronously, so a step waits for its row, popup or
 * controller before the next one uses it.
 */
#include "core/l10n/S.h"
#include "core/platform/PreferencesStore.h"
#include "features/b2b/B2bController.h"
#include "features/b2b/MarketplaceController.h"
#include "features/b2b/OffersController.h"
#include "features/b2b/OrderDetailController.h"
#include "features/b2b/PartnersController.h"
#include "features/b2b/RestockController.h"
#include "support/ReferenceServer.h"
#include "support/ServerScreen.h"

#include <QRegularExpression>

namespace {

// Depth-first search, an item before its children, that drops a whole branch at the first hidden
// item. It gives null when nothing matches. Visible here is the item's own flag: an item scrolled
// out of its view or covered by another is still found.
QQuickItem *visibleNamed(QQuickItem *item, const QString &name)
{
    if (!item || !item->isVisible())
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = visibleNamed(child, name))
            return found;
    return nullptr;
}

// The match is exact and the outer item wins, so a control with its own text property is returned
// rather than the label inside it. An item without such a property reads as an empty string, so
// the searched text must not be empty.
QQuickItem *itemWithText(QQuickItem *item, const QString &text)
{
    if (!item || !item->isVisible())
        return nullptr;
    if (item->property("text").toString() == text)
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = itemWithText(child, text))
            return found;
    return nullptr;
}

// Joined to the source directory when compiling, so the macro has to be a string literal and the
// source tree must be present when the test runs.
const QString kPage = QStringLiteral(ZARIVO_SOURCE_DIR "/tests/features/b2b/B2bPage.qml");

} // namespace

// The B2B page in the real QML engine against the reference server, for a shop and for a producer:
// every tab and the order sheet at phone and desktop width in the three languages, and the shop's
// order from the marketplace to the producer's confirmation by pointer and keys.
class TstB2bQml : public QObject {
    Q_OBJECT

    ReferenceServer server_;

    // The search starts at the window's content item and not at the page, because Qt Quick
    // Controls shows popups in an overlay beside the page.
    static QQuickItem *shownItem(ServerScreen &s, const QString &name) { return visibleNamed(s.view.contentItem(), name); }
    template <class T>
    static T *find(ServerScreen &s, const char *name)
    {
        // Follows QObject ownership instead of the visual tree: it reaches controllers, which are
        // not items, and ignores visibility.
        return s.root() ? s.root()->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    }
    static bool popupOpen(ServerScreen &s, const char *name)
    {
        // A popup is not an item, so it is looked up as a plain object. "opened" turns true after
        // the enter transition, so a true answer means the popup has finished appearing.
        QObject *p = s.root() ? s.root()->findChild<QObject *>(QString::fromLatin1(name)) : nullptr;
        return p && p->property("opened").toBool();
    }
    static bool popupClosed(ServerScreen &s, const char *name)
    {
        // "visible" stays true until the exit transition ends, so during a transition a popup is
        // neither open nor closed for these two helpers. A popup that does not exist is not closed
        // either, which keeps a wrong name from passing.
        QObject *p = s.root() ? s.root()->findChild<QObject *>(QString::fromLatin1(name)) : nullptr;
        return p && !p->property("visible").toBool();
    }
    // A chip of a bar, swiped into view first on a narrow window.
    static void chip(ServerScreen &s, const char *bar, const QString &label)
    {
        auto *flick = shownItem(s, QString::fromLatin1(bar));
        QVERIFY(flick);
        QQuickItem *c = itemWithText(flick, label);
        QVERIFY2(c, qPrintable(label));
        // The position is relative to the visible part of the bar, so the current scroll is
        // already taken off.
        const qreal x = c->mapToItem(flick, QPointF(0, 0)).x();
        if (x < 0 || x + c->width() > flick->width()) {
            // Puts the chip's right edge on the bar's right edge. With a bar 390 wide, no scroll,
            // and a chip at 360 that is 80 wide: 0 + 360 + 80 - 390 = 50. A chip near the start
            // would give a negative value, which becomes 0.
            const qreal contentX = flick->property("contentX").toReal() + x + c->width() - flick->width();
            flick->setProperty("contentX", std::max<qreal>(0, contentX));
        }
        s.click(c);
    }
    // Opens the first order of the orders tab and closes it again.
    static void firstOrderSheet(ServerScreen &s)
    {
        // Declared outside the macro, which evaluates the lookup again and again until the row
        // exists and leaves the last result here.
        QQuickItem *row = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((row = shownItem(s, QStringLiteral("orderRow0"))), 20000);
        s.click(row);
        QTRY_VERIFY(popupOpen(s, "orderSheet"));
        QVERIFY(shownItem(s, QStringLiteral("orderTotal")));
        QTest::keyClick(&s.view, Qt::Key_Escape);
        // A sheet that is still closing could take the next click, so the helper returns after it
        // has gone.
        QTRY_VERIFY(popupClosed(s, "orderSheet"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Sends standard paths to test locations, so the user's own settings and data stay
        // untouched. It has to come before anything reads those paths.
        QStandardPaths::setTestModeEnabled(true);
        if (!ReferenceServer::available())
            QSKIP("zarivo-server is not built");
        QVERIFY2(server_.start(), qPrintable(server_.error));
    }
    // Runs before every data row as well as every test. Qt Test drops the pattern when a test
    // function ends, so it is set anew here; any warning, such as a QML binding error, then fails
    // the test.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    void everyTab_data()
    {
        // Two users, three languages and two sizes give 12 rows.
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QSize>("size");
        for (const char *user : {"owner", "producer"})
            for (const char *lang : {"uz", "ru", "en"}) {
                QTest::newRow((std::string(user) + " " + lang + " phone").c_str())
                    << QString::fromLatin1(user) << QString::fromLatin1(lang) << QSize(390, 800);
                QTest::newRow((std::string(user) + " " + lang + " desktop").c_str())
                    << QString::fromLatin1(user) << QString::fromLatin1(lang) << QSize(1280, 800);
            }
    }
    void everyTab()
    {
        QFETCH(QString, user);
        QFETCH(QString, lang);
        QFETCH(QSize, size);
        ServerScreen s(server_.base, user, ReferenceServer::password, lang, size);
        QVERIFY(s.show(kPage));
        // Must use the screen's language, since chips are found by their translated text.
        const S str(lang);
        auto *frame = find<B2bController>(s, "b2bController");
        QVERIFY(frame);
        const bool producer = user == QLatin1String("producer");
        // The start tab depends on the role, and both branches below rely on it: they use its
        // controller without choosing a tab first.
        QCOMPARE(frame->tab(), producer ? QStringLiteral("offers") : QStringLiteral("marketplace"));

        if (producer) {
            OffersController *offers = nullptr;
            QTRY_VERIFY((offers = find<OffersController>(s, "offersController")));
            QTRY_VERIFY_WITH_TIMEOUT(!offers->loading(), 20000);
            QVERIFY2(offers->error().isEmpty(), qPrintable(offers->error()));
            QVERIFY(!offers->rows().isEmpty());
            s.click(shownItem(s, QStringLiteral("myOfferRow0")));
            QTRY_VERIFY_WITH_TIMEOUT(popupOpen(s, "offerEditor"), 10000);
            QTest::keyClick(&s.view, Qt::Key_Escape);
            QTRY_VERIFY(popupClosed(s, "offerEditor"));
            // The same editor serves an existing offer and a new one, so the first use has to be
            // closed before this click.
            s.click(shownItem(s, QStringLiteral("newOfferButton")));
            QTRY_VERIFY_WITH_TIMEOUT(popupOpen(s, "offerEditor"), 10000);
            QVERIFY(shownItem(s, QStringLiteral("offerProduct")));
            QTest::keyClick(&s.view, Qt::Key_Escape);
            QTRY_VERIFY(popupClosed(s, "offerEditor"));
        } else {
            MarketplaceController *market = nullptr;
            QTRY_VERIFY((market = find<MarketplaceController>(s, "marketplaceController")));
            QTRY_VERIFY_WITH_TIMEOUT(!market->loading(), 20000);
            QVERIFY2(market->error().isEmpty(), qPrintable(market->error()));
            QVERIFY(!market->rows().isEmpty());
            s.click(shownItem(s, QStringLiteral("cartButton")));
            QTRY_VERIFY(shownItem(s, QStringLiteral("cartPanel")));

            chip(s, "b2bTabs", str.t(QStringLiteral("restock")));
            RestockController *restock = nullptr;
            QTRY_VERIFY((restock = find<RestockController>(s, "restockController")));
            QTRY_VERIFY_WITH_TIMEOUT(!restock->loading(), 20000);
            QVERIFY2(restock->error().isEmpty(), qPrintable(restock->error()));
            QVERIFY(!restock->picks().isEmpty());
            QVERIFY(shownItem(s, QStringLiteral("autoOrderCard")));
        }

        // One tab with a different label for each role.
        chip(s, "b2bTabs", str.t(producer ? QStringLiteral("incomingOrders") : QStringLiteral("myOrders")));
        firstOrderSheet(s);
        // The status filter must leave at least one submitted order for either user, or the wait
        // for the first row runs out.
        chip(s, "statusChips", str.status(QStringLiteral("SUBMITTED")));
        firstOrderSheet(s);

        chip(s, "b2bTabs", str.t(QStringLiteral("partners")));
        PartnersController *partners = nullptr;
        QTRY_VERIFY((partners = find<PartnersController>(s, "partnersController")));
        QTRY_VERIFY_WITH_TIMEOUT(!partners->loading(), 20000);
        QCOMPARE(partners->rows().size(), 1);
        QVERIFY(shownItem(s, QStringLiteral("partnerRow0")));

        chip(s, "b2bTabs", str.t(QStringLiteral("ledger")));
        QTRY_VERIFY_WITH_TIMEOUT(shownItem(s, QStringLiteral("ledgerList")), 10000);
    }

    // The shop orders from the marketplace by pointer and keys; the producer confirms it from the
    // deep link of the order.
    void orderFromMarketplaceToConfirmation()
    {
        // Carries the order from the shop's screen, which is destroyed at the end of the block, to
        // the producer's.
        qint64 orderId = 0;
        {
            ServerScreen s(server_.base, QStringLiteral("owner"), ReferenceServer::password, QStringLiteral("en"),
                           QSize(390, 800));
            // Done before the page loads, so that a cart kept from an earlier run cannot disturb
            // the counts of 1 and 0 below.
            s.platform.prefs().remove(QStringLiteral("b2bcart"));
            QVERIFY(s.show(kPage));
            MarketplaceController *market = nullptr;
            QTRY_VERIFY((market = find<MarketplaceController>(s, "marketplaceController")));
            QTRY_VERIFY_WITH_TIMEOUT(!market->loading() && !market->rows().isEmpty(), 20000);
            s.click(shownItem(s, QStringLiteral("offerRow0")));
            QTRY_VERIFY(popupOpen(s, "qtyDialog"));
            // The field starts focused with the minimum selected: typing replaces it.
            s.type(QStringLiteral("24"));
            s.key(Qt::Key_Return);
            QTRY_VERIFY(popupClosed(s, "qtyDialog"));
            // The count is of cart lines, not pieces: 24 pieces of one offer make 1.
            QCOMPARE(market->cartCount(), 1);
            QTRY_VERIFY(shownItem(s, QStringLiteral("cartBadge")));
            s.click(shownItem(s, QStringLiteral("cartButton")));
            QTRY_VERIFY(shownItem(s, QStringLiteral("createOrderButton")));
            // The page lays the panel out after it shows: until then the offers' list still covers it.
            QTRY_VERIFY(shownItem(s, QStringLiteral("offerList"))->mapToScene(QPointF(0, 0)).y()
                        >= shownItem(s, QStringLiteral("createOrderButton"))
                               ->mapToScene(QPointF(0, shownItem(s, QStringLiteral("createOrderButton"))->height()))
                               .y());
            s.click(shownItem(s, QStringLiteral("createOrderButton")));
            QTRY_VERIFY(popupOpen(s, "createOrderDialog"));
            s.click(shownItem(s, QStringLiteral("confirmCreateOrder")));
            QTRY_VERIFY_WITH_TIMEOUT(popupOpen(s, "orderSheet"), 20000);
            auto *detail = find<OrderDetailController>(s, "orderDetailController");
            QVERIFY(detail);
            // Creating the order empties the cart but leaves a draft; sending it to the producer
            // is the separate submit step below.
            QCOMPARE(detail->order().value(QStringLiteral("status")).toString(), QStringLiteral("DRAFT"));
            QCOMPARE(market->cartCount(), 0);
            orderId = detail->order().value(QStringLiteral("id")).toLongLong();

            // Cancelling asks first; "no" leaves the order as it is.
            s.click(shownItem(s, QStringLiteral("orderAction_cancel")));
            QTRY_VERIFY(popupOpen(s, "cancelConfirm"));
            QTest::keyClick(&s.view, Qt::Key_Escape);
            QTRY_VERIFY(popupClosed(s, "cancelConfirm"));
            // Escape must close the confirmation alone and leave the sheet under it open.
            QVERIFY(popupOpen(s, "orderSheet"));
            s.click(shownItem(s, QStringLiteral("orderAction_submit")));
            QTRY_VERIFY_WITH_TIMEOUT(popupClosed(s, "orderSheet"), 20000);
        }
        ServerScreen p(server_.base, QStringLiteral("producer"), ReferenceServer::password, QStringLiteral("uz"),
                       QSize(1280, 800));
        QVERIFY(p.show(kPage));
        // Set after the page is shown, so the page has to react to the change and open the sheet
        // without a click.
        p.root()->setProperty("sub", QString::number(orderId));
        QTRY_VERIFY_WITH_TIMEOUT(popupOpen(p, "orderSheet"), 20000);
        auto *detail = find<OrderDetailController>(p, "orderDetailController");
        QCOMPARE(detail->order().value(QStringLiteral("status")).toString(), QStringLiteral("SUBMITTED"));
        // Submitting belongs to the draft; at this stage the producer is offered the confirm
        // action instead.
        QVERIFY(!shownItem(p, QStringLiteral("orderAction_submit")));
        p.click(shownItem(p, QStringLiteral("orderAction_confirm")));
        QTRY_VERIFY_WITH_TIMEOUT(popupClosed(p, "orderSheet"), 20000);
    }
};

// Provides main() with the application object and event loop. The moc file is included below
// because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TstB2bQml)
#include "tst_b2b_qml.moc"
