/*
 * Loads the report screens through one QML page, waits for their data from a live server process
 * and checks which named items are showing. Each test builds its own ServerScreen against the
 * shared server_, which initTestCase must have started, then calls show, open and controllerOf in
 * that order. Waiting is done on the controllers' models through settled, while what the user sees
 * is found by object name with visibleNamed. Clicks go through reveal first, because a pointer
 * event only reaches an item that lies inside the window.
 */
#include "features/dashboard/DashboardController.h"
#include "features/hisobot/HisobotController.h"
#include "features/kunlik/KunlikController.h"
#include "features/statistika/StatistikaController.h"
#include "support/ReferenceServer.h"
#include "support/ServerScreen.h"

#include <QRegularExpression>

namespace {

// ZARIVO_SOURCE_DIR must be a string literal, since it is joined to the path at compile time. The
// QML is therefore named by its place in the source tree, whatever directory the test runs from.
const QString page = QStringLiteral(ZARIVO_SOURCE_DIR "/tests/features/hisobot/ReportPage.qml");

// The first visible item of that name at or below `item`.
QQuickItem *visibleNamed(QQuickItem *item, const QString &name)
{
    // isVisible is already false when an ancestor is hidden, so a hidden item ends the search of
    // its whole subtree. An item with zero opacity or one scrolled out of the window still counts
    // as visible.
    if (!item || !item->isVisible())
        return nullptr;
    if (item->objectName() == name)
        return item;
    // Depth first, in child order: with duplicate names the first branch wins, so callers narrow
    // the search by starting from a smaller subtree.
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = visibleNamed(child, name))
            return found;
    return nullptr;
}

// Every visible item at or below `item` whose text is `text`.
void withText(QQuickItem *item, const QString &text, QList<QQuickItem *> &out)
{
    if (!item || !item->isVisible())
        return;
    if (item->property("text").toString() == text)
        out << item;
    for (QQuickItem *child : item->childItems())
        withText(child, text, out);
}

// True means the load ended, not that it succeeded: a model that stopped with an error also
// counts. Callers that need data must check error() afterwards. False means neither happened
// within 20 seconds.
bool settled(AsyncDataModel *m)
{
    return QTest::qWaitFor([m] { return m->ready() || (!m->loading() && !m->error().isEmpty()); }, 20000);
}

// Follows root's "page" property to the item, then that item's "controller" property. The result
// is null if either is missing or the controller is of another type, so callers verify it before
// use.
template <class C>
C *controllerOf(ServerScreen &screen)
{
    auto *item = qobject_cast<QQuickItem *>(screen.root()->property("page").value<QObject *>());
    return item ? qobject_cast<C *>(item->property("controller").value<QObject *>()) : nullptr;
}

} // namespace

// The four report pages in the real QML engine against the reference server, at desktop and
// phone width, in the three languages and both themes, driven by pointer events.
class TstReportScreens : public QObject {
    Q_OBJECT

    ReferenceServer server_;

    // Scrolls the page until the item is inside the window, as a finger does.
    void reveal(ServerScreen &screen, QQuickItem *item)
    {
        // The nearest Flickable ancestor is the one moved. It is matched by class name, which also
        // accepts types derived from it such as ListView. With no such ancestor the loop below
        // does nothing.
        QQuickItem *flick = item;
        while (flick && !flick->inherits("QQuickFlickable"))
            flick = flick->parentItem();
        // At most 40 steps of 300 pixels, so an item that can't be brought in ends the loop
        // instead of hanging the test. In a 740 pixel high window the centre must lie between 40
        // and 700: from 1000 it moves to 700, which still fails, then to 400, which passes. That
        // band is 660 pixels tall, so a 300 pixel step can't jump across it.
        for (int i = 0; i < 40 && flick; ++i) {
            const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
            if (at.y() > 40 && at.y() < screen.view.height() - 40)
                return;
            const double y = flick->property("contentY").toDouble();
            const double step = at.y() > screen.view.height() / 2 ? 300 : -300;
            flick->setProperty("contentY", std::max(0.0, y + step));
            // Runs the event loop so that the new scroll position takes effect before the item is
            // measured again.
            QTest::qWait(20);
        }
    }
    // With ZARIVO_REPORT_SHOTS set to a folder, the page is saved there screen by screen, top
    // to bottom, for a look at the layout.
    void shots(ServerScreen &screen, const QString &name)
    {
        const QString dir = qEnvironmentVariable("ZARIVO_REPORT_SHOTS");
        if (dir.isEmpty())
            return;
        // A page that isn't found just yields no pictures; the tests don't depend on them.
        QQuickItem *page = visibleNamed(screen.root(), name + QStringLiteral("Page"));
        if (!page)
            return;
        // For hisobot at 390 by 844 the files are hisobot_390x844_0.png to hisobot_390x844_5.png.
        const QString tag = QStringLiteral("%1/%2_%3x%4_").arg(dir, name).arg(screen.view.width()).arg(screen.view.height());
        for (int i = 0; i < 6; ++i) {
            // Each step is 100 pixels less than the window height, so neighbouring pictures
            // overlap: at height 800 the offsets are 0, 700, 1400 and so on.
            page->setProperty("contentY", i * (screen.view.height() - 100.0));
            QTest::qWait(300);
            screen.view.grabWindow().save(tag + QString::number(i) + QStringLiteral(".png"));
        }
        page->setProperty("contentY", 0.0);
    }
    // A failed check here returns only from this helper, not from the calling test. Callers
    // therefore go on to verify the result of controllerOf, which is null when the page is missing
    // or has another type of controller.
    void open(ServerScreen &screen, const char *name)
    {
        screen.root()->setProperty("screen", QString::fromLatin1(name));
        QTRY_VERIFY(screen.root()->property("page").value<QObject *>());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Sends QStandardPaths locations to test directories, so the run doesn't touch the user's
        // own settings and data. It comes first so that later path lookups see it.
        QStandardPaths::setTestModeEnabled(true);
        // A skip in initTestCase skips the whole class, and a failure here likewise keeps the
        // tests from running.
        if (!ReferenceServer::available())
            QSKIP("zarivo-server is not built");
        QVERIFY2(server_.start(), qPrintable(server_.error));
    }
    // Runs before each test and each data row, because Qt Test drops the setting when a test
    // function ends. The pattern matches any text, so a single QML binding warning fails the test.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    // Four chosen combinations instead of all 18 of three languages, three sizes and two themes.
    // Theme 1 is the light row and 2 the dark one.
    void everyPage_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("theme");
        QTest::newRow("uz desktop light") << "uz" << QSize(1280, 800) << 1;
        QTest::newRow("ru phone dark") << "ru" << QSize(390, 844) << 2;
        QTest::newRow("en phone light") << "en" << QSize(360, 740) << 1;
        QTest::newRow("en desktop dark") << "en" << QSize(1280, 800) << 2;
    }
    // Every section of every page loads without an error and shows its parts.
    void everyPage()
    {
        QFETCH(QString, lang);
        QFETCH(QSize, size);
        QFETCH(int, theme);
        ServerScreen screen(server_.base, QStringLiteral("owner"), ReferenceServer::password, lang, size, theme);
        QVERIFY(screen.show(page));

        open(screen, "hisobot");
        auto *h = controllerOf<HisobotController>(screen);
        QVERIFY(h);
        // The models are waited for one by one, and the error text becomes the failure message,
        // since settled alone would accept a failed load.
        for (AsyncDataModel *m : {h->period(), h->daily(), h->sales(), h->expenses(), h->stores(), h->products()}) {
            QVERIFY(settled(m));
            QVERIFY2(m->error().isEmpty(), qPrintable(m->error()));
        }
        // Polled, because items can appear a little after their model is ready. The missing item's
        // name is the failure message.
        for (const char *name : {"resultBanner", "periodBars", "shiftBanner", "storesTable", "neverSoldTitle"})
            QTRY_VERIFY2(visibleNamed(screen.root(), QLatin1String(name)), name);
        shots(screen, QStringLiteral("hisobot"));

        open(screen, "kunlik");
        auto *k = controllerOf<KunlikController>(screen);
        // The && keeps a null controller from being dereferenced.
        QVERIFY(k && settled(k->report()));
        QVERIFY2(k->report()->error().isEmpty(), qPrintable(k->report()->error()));
        for (const char *name : {"paymentTable", "productsTable", "receiptsCard"})
            QTRY_VERIFY2(visibleNamed(screen.root(), QLatin1String(name)), name);
        shots(screen, QStringLiteral("kunlik"));

        open(screen, "dashboard");
        auto *d = controllerOf<DashboardController>(screen);
        QVERIFY(d);
        for (AsyncDataModel *m : {d->week(), d->activity(), d->stock(), d->debts(), d->top()}) {
            QVERIFY(settled(m));
            QVERIFY2(m->error().isEmpty(), qPrintable(m->error()));
        }
        for (const char *name : {"greeting", "weekBars", "todayTopCard", "lowStockCard", "debtorsCard"})
            QTRY_VERIFY2(visibleNamed(screen.root(), QLatin1String(name)), name);
        shots(screen, QStringLiteral("dashboard"));

        open(screen, "statistika");
        auto *s = controllerOf<StatistikaController>(screen);
        QVERIFY(s && settled(s->report()));
        QVERIFY2(s->report()->error().isEmpty(), qPrintable(s->report()->error()));
        for (const char *name : {"revenueProfitBars", "topProductBars", "stCategories", "stInventory"})
            QTRY_VERIFY2(visibleNamed(screen.root(), QLatin1String(name)), name);
        shots(screen, QStringLiteral("statistika"));
    }

    // The owner taps the 7-day chip, then opens the day chip's calendar and drills into the
    // first day of the month.
    void hisobotChipAndDrill()
    {
        ServerScreen screen(server_.base, QStringLiteral("owner"), ReferenceServer::password, QStringLiteral("uz"),
                            QSize(390, 844));
        QVERIFY(screen.show(page));
        open(screen, "hisobot");
        auto *h = controllerOf<HisobotController>(screen);
        QVERIFY(h && settled(h->period()));
        QQuickItem *chip = visibleNamed(screen.root(), QStringLiteral("preset7"));
        QVERIFY(chip);
        reveal(screen, chip);
        screen.click(chip);
        // The range includes today, so seven days start six days back: on the 10th it runs from
        // the 4th to the 10th. The label count below checks the same seven.
        QTRY_COMPARE(h->from(), QDate::currentDate().addDays(-6).toString(QStringLiteral("yyyy-MM-dd")));
        QVERIFY(settled(h->period()));
        QCOMPARE(h->period()->result().toMap().value(QStringLiteral("labels")).toStringList().size(), 7);

        QQuickItem *dayChip = visibleNamed(screen.root(), QStringLiteral("dayChip"));
        QVERIFY(dayChip);
        reveal(screen, dayChip);
        screen.click(dayChip);
        QQuickItem *grid = nullptr;
        // Popups live in the window's overlay, outside the page root, so the search starts at the
        // window's content item. The assignment is repeated on each poll until the grid shows.
        QTRY_VERIFY((grid = visibleNamed(screen.view.contentItem(), QStringLiteral("dateGrid"))));
        QList<QQuickItem *> ones;
        withText(grid, QStringLiteral("1"), ones);
        QQuickItem *first = nullptr;
        // A month grid can show a 1 for the next month too, so the text alone doesn't pick the
        // day. Only a cell at full opacity is taken.
        for (QQuickItem *one : ones)
            if (one->opacity() == 1)
                first = one;
        QVERIFY(first);
        QTest::qWait(300); // the popup's opening transition
        screen.click(first);
        // The 01 isn't a format code and is copied as it stands, so any day in March gives a
        // string ending in 03-01.
        const QString firstOfMonth = QDate::currentDate().toString(QStringLiteral("yyyy-MM-01"));
        QTRY_COMPARE(h->day(), firstOfMonth);
        QVERIFY(settled(h->daily()));
        QVERIFY(h->daily()->error().isEmpty());
    }

    // The period choice switches the table to months; a day's receipt opens its dialog.
    void kunlikPeriodAndReceipt()
    {
        ServerScreen screen(server_.base, QStringLiteral("owner"), ReferenceServer::password, QStringLiteral("ru"),
                            QSize(1280, 800), 2);
        QVERIFY(screen.show(page));
        open(screen, "kunlik");
        auto *k = controllerOf<KunlikController>(screen);
        QVERIFY(k && settled(k->report()));
        // The dialog steps need a receipt, so they are passed over when the report has none.
        if (!k->report()->result().toMap().value(QStringLiteral("receipts")).toList().isEmpty()) {
            QQuickItem *row = nullptr;
            QTRY_VERIFY((row = visibleNamed(screen.root(), QStringLiteral("reportReceipt0"))));
            reveal(screen, row);
            screen.click(row);
            QTRY_VERIFY(visibleNamed(screen.view.contentItem(), QStringLiteral("receiptPrint")));
            screen.key(Qt::Key_Escape);
            // The dialog has to be gone before the next click, which is meant for the page beneath
            // it.
            QTRY_VERIFY(!visibleNamed(screen.view.contentItem(), QStringLiteral("receiptPrint")));
        }
        QQuickItem *year = visibleNamed(screen.root(), QStringLiteral("segment_year"));
        QVERIFY(year);
        reveal(screen, year);
        screen.click(year);
        QTRY_COMPARE(k->kind(), QStringLiteral("year"));
        QVERIFY(settled(k->report()));
        // Checked once, after the report has settled. Both a hidden item and one that was never
        // created pass.
        QVERIFY(!visibleNamed(screen.root(), QStringLiteral("monthBox")));
        QVERIFY(!visibleNamed(screen.root(), QStringLiteral("receiptsCard")));
        const QStringList columns = k->report()->result().toMap().value(QStringLiteral("columns")).toStringList();
        // Compared with the translation lookup and not a fixed word, so rewording the label
        // doesn't break the test.
        QCOMPARE(columns.first(), S(QStringLiteral("ru")).t(QStringLiteral("monthLabel")));
    }

    // A chart card switches to its table; the 6-month choice reloads with six months.
    void statistikaCardAndPeriod()
    {
        ServerScreen screen(server_.base, QStringLiteral("owner"), ReferenceServer::password, QStringLiteral("en"),
                            QSize(360, 740));
        QVERIFY(screen.show(page));
        open(screen, "statistika");
        auto *s = controllerOf<StatistikaController>(screen);
        QVERIFY(s && settled(s->report()));
        QQuickItem *card = visibleNamed(screen.root(), QStringLiteral("stRevenueProfit"));
        QVERIFY(card);
        // Searched inside the card, so a button of the same name in another card can't be picked.
        QQuickItem *tableButton = visibleNamed(card, QStringLiteral("tableMode"));
        reveal(screen, tableButton);
        screen.click(tableButton);
        QTRY_VERIFY(visibleNamed(card, QStringLiteral("chartTable")));
        QVERIFY(!visibleNamed(card, QStringLiteral("revenueProfitBars")));
        QQuickItem *six = visibleNamed(screen.root(), QStringLiteral("segment_6"));
        QVERIFY(six);
        reveal(screen, six);
        screen.click(six);
        QTRY_COMPARE(s->months(), 6);
        // Readiness and the label count are tested together, so a result left from the previous
        // period can't pass. The limit is 20 seconds, as in settled.
        QTRY_VERIFY_WITH_TIMEOUT(s->report()->ready()
                                     && s->report()->result().toMap().value(QStringLiteral("labels")).toStringList().size() == 6,
                                 20000);
    }
};

// The class is declared in a .cpp file, so its moc output has to be included here for the Q_OBJECT
// code to be built.
QTEST_MAIN(TstReportScreens)
#include "tst_report_screens.moc"
