#include "core/l10n/S.h"
#include "shared/ui/DocumentPrinter.h"
#include "shared/ui/PagedListModel.h"
#include "support/ReferenceServer.h"
#include "support/ServerScreen.h"

#include <QGuiApplication>
#include <QRegularExpression>

namespace {

using Json = nlohmann::ordered_json;

const QString page = QStringLiteral(ZARIVO_SOURCE_DIR "/tests/features/tarix/TarixPage.qml");

PagedListModel *modelOf(QQuickItem *list)
{
    return list ? list->property("model").value<PagedListModel *>() : nullptr;
}

// The first visible item of that name at or below `item`.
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

} // namespace

// The history page in the real QML engine against the reference server, driven by pointer and
// key events.
class TstTarixQml : public QObject {
    Q_OBJECT

    ReferenceServer server_;

    [[nodiscard]] QQuickItem *shown(ServerScreen &screen, const QString &name) const
    {
        return visibleNamed(screen.view.contentItem(), name);
    }
    // Swipes the bar sideways until the chip is inside the window, as a finger does on a phone.
    void reveal(ServerScreen &screen, QQuickItem *bar, QQuickItem *chip)
    {
        for (int i = 0; i < 10; ++i) {
            const QPointF at = chip->mapToScene(QPointF(chip->width(), 0));
            if (at.x() <= screen.view.width())
                return;
            const QPoint from = bar->mapToScene(QPointF(bar->width() * 0.8, bar->height() / 2)).toPoint();
            QTest::mousePress(&screen.view, Qt::LeftButton, Qt::NoModifier, from);
            for (int step = 1; step <= 8; ++step)
                QTest::mouseMove(&screen.view, from - QPoint(step * 25, 0), 10);
            QTest::mouseRelease(&screen.view, Qt::LeftButton, Qt::NoModifier, from - QPoint(200, 0), 10);
            QTest::qWait(300);
        }
    }
    // Clicks the field and types into it, replacing what it held.
    void typeInto(ServerScreen &screen, QQuickItem *field, const QString &text)
    {
        screen.click(field);
        QTRY_VERIFY(field->hasActiveFocus());
        screen.key(Qt::Key_A, Qt::ControlModifier);
        screen.key(Qt::Key_Backspace);
        screen.type(text);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        if (!ReferenceServer::available())
            QSKIP("zarivo-server is not built");
        QVERIFY2(server_.start(), qPrintable(server_.error));
    }
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    // Every tab shows its list at desktop and phone width, in the three languages.
    void everyTab_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QSize>("size");
        QTest::newRow("uz desktop") << "uz" << QSize(1280, 800);
        QTest::newRow("ru phone") << "ru" << QSize(390, 844);
        QTest::newRow("en phone") << "en" << QSize(360, 740);
    }

    void everyTab()
    {
        QFETCH(QString, lang);
        QFETCH(QSize, size);
        ServerScreen screen(server_.base, QStringLiteral("owner"), ReferenceServer::password, lang, size);
        QVERIFY(screen.show(page));
        const struct {
            const char *tab;
            const char *list;
        } tabs[] = {{"receipts", "receiptsList"}, {"returns", "returnsList"}, {"expenses", "expensesList"},
                    {"shifts", "shiftsList"}, {"movements", "movementsList"}};
        for (const auto &t : tabs) {
            auto *chip = shown(screen, QStringLiteral("tab-") + QLatin1String(t.tab));
            QVERIFY2(chip, t.tab);
            reveal(screen, shown(screen, QStringLiteral("tarixTabs")), chip);
            screen.click(chip);
            QTRY_VERIFY2(shown(screen, QLatin1String(t.list)), t.tab);
            // All days: today may have nothing yet when the tests run just after midnight.
            if (QQuickItem *allDays = shown(screen, QStringLiteral("dateClear"))) {
                screen.click(allDays);
                QTRY_VERIFY(!shown(screen, QStringLiteral("dateClear")));
            }
            PagedListModel *model = modelOf(shown(screen, QLatin1String(t.list)));
            QVERIFY(model);
            QTRY_VERIFY2_WITH_TIMEOUT(!model->loading() && model->count() > 0, t.tab, 10000);
        }
        // The shifts header has today's expected cash.
        screen.click(shown(screen, QStringLiteral("tab-shifts")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(screen, QStringLiteral("todayExpectedCash")), 10000);
    }

    // The owner opens a receipt, returns one piece of its first line and sees it in the returns.
    void receiptSheetAndPartialReturn()
    {
        ServerScreen screen(server_.base, QStringLiteral("owner"), ReferenceServer::password);
        QVERIFY(screen.show(page));
        QTRY_VERIFY(shown(screen, QStringLiteral("dateClear")));
        screen.click(shown(screen, QStringLiteral("dateClear")));
        PagedListModel *receipts = modelOf(shown(screen, QStringLiteral("receiptsList")));
        QTRY_VERIFY_WITH_TIMEOUT(receipts && !receipts->loading() && receipts->count() > 0, 10000);
        // A receipt with nothing returned yet.
        int row = -1;
        for (int i = 0; i < receipts->count() && row < 0; ++i) {
            bool untouched = true;
            for (const QVariant &l : receipts->get(i).toMap().value(QStringLiteral("lines")).toList())
                untouched = untouched && l.toMap().value(QStringLiteral("returned_qty")).toDouble() == 0;
            if (untouched)
                row = i;
        }
        QVERIFY(row >= 0);
        const QVariantMap receipt = receipts->get(row).toMap();
        QTRY_VERIFY(shown(screen, QStringLiteral("receiptRow%1").arg(row)));
        screen.click(shown(screen, QStringLiteral("receiptRow%1").arg(row)));
        QTRY_VERIFY(shown(screen, QStringLiteral("sheetReturn")));
        QVERIFY(shown(screen, QStringLiteral("sheetProfit")));

        // Reprint: no printer, so the receipt preview shows it.
        screen.click(shown(screen, QStringLiteral("sheetPrint")));
        QTRY_VERIFY(shown(screen, QStringLiteral("receiptText")));
        screen.key(Qt::Key_Escape);
        QTRY_VERIFY(!shown(screen, QStringLiteral("receiptText")));

        QTRY_VERIFY(shown(screen, QStringLiteral("sheetReturn")));
        screen.click(shown(screen, QStringLiteral("sheetReturn")));
        QTRY_VERIFY(shown(screen, QStringLiteral("makeReturnButton")));
        QTRY_VERIFY(!shown(screen, QStringLiteral("sheetReturn")));

        // Nothing typed: a warning, the dialog stays.
        screen.click(shown(screen, QStringLiteral("makeReturnButton")));
        QTRY_COMPARE(screen.toaster()->message(), S(QStringLiteral("uz")).t(QStringLiteral("selectLines")));
        QVERIFY(shown(screen, QStringLiteral("makeReturnButton")));

        typeInto(screen, shown(screen, QStringLiteral("returnQty0")), QStringLiteral("1"));
        QTRY_VERIFY(shown(screen, QStringLiteral("returnRefund"))->property("text").toString() != QStringLiteral("0"));
        screen.click(shown(screen, QStringLiteral("makeReturnButton")));
        QTRY_VERIFY_WITH_TIMEOUT(screen.toaster()->message().startsWith(S(QStringLiteral("uz")).t(QStringLiteral("returnDone"))), 10000);
        QTRY_VERIFY(!shown(screen, QStringLiteral("makeReturnButton")));

        screen.click(shown(screen, QStringLiteral("tab-returns")));
        PagedListModel *returns = modelOf(shown(screen, QStringLiteral("returnsList")));
        QTRY_VERIFY_WITH_TIMEOUT(returns && !returns->loading() && returns->count() > 0
                                     && returns->get(0).toMap().value(QStringLiteral("receipt")) == receipt.value(QStringLiteral("id")),
                                 10000);
    }

    // The scanner screen's typed code finds the receipt and opens its return dialog.
    void scanAReceiptNumber()
    {
        ServerScreen screen(server_.base, QStringLiteral("kassir"), ReferenceServer::password);
        QVERIFY(screen.show(page));
        QTRY_VERIFY(shown(screen, QStringLiteral("scanReceipt")));
        screen.click(shown(screen, QStringLiteral("scanReceipt")));
        QTRY_VERIFY(shown(screen, QStringLiteral("manualField")));
        QQuickItem *manual = shown(screen, QStringLiteral("manualField"));
        screen.click(manual);
        screen.type(QStringLiteral("DEMO-3-1"));
        screen.key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(shown(screen, QStringLiteral("makeReturnButton")), 10000);
        QTRY_VERIFY(!shown(screen, QStringLiteral("manualField")));
    }

    // A receipt id in the route opens that receipt; a tab name opens that tab.
    void routeSub()
    {
        ServerScreen screen(server_.base, QStringLiteral("owner"), ReferenceServer::password);
        QVERIFY(screen.show(page));
        auto *tarix = screen.item(QStringLiteral("tarixScreen"));
        QVERIFY(tarix);
        tarix->setProperty("sub", QStringLiteral("shifts"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(screen, QStringLiteral("shiftsList")), 10000);

        const Json receipts = awaitTask(screen.app->api().get(QStringLiteral("/receipts/"), {}, ApiClient::Caching::Bypass));
        tarix->setProperty("sub", QString::number(receipts["results"][0]["id"].get<qint64>()));
        QTRY_VERIFY_WITH_TIMEOUT(shown(screen, QStringLiteral("sheetReturn")), 10000);
    }

    // Closing the day from the shifts tab with the Z report: without a printer it is shown.
    void closeShiftWithZReport()
    {
        ServerScreen screen(server_.base, QStringLiteral("kassir"), ReferenceServer::password);
        QVERIFY(screen.show(page));
        screen.click(shown(screen, QStringLiteral("tab-shifts")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(screen, QStringLiteral("shiftsCloseShift")), 10000);
        // A cashier reopens nothing.
        PagedListModel *shifts = modelOf(shown(screen, QStringLiteral("shiftsList")));
        QTRY_VERIFY_WITH_TIMEOUT(shifts && !shifts->loading() && shifts->count() > 0, 10000);
        QVERIFY(!shown(screen, QStringLiteral("reopen0")));

        screen.click(shown(screen, QStringLiteral("shiftsCloseShift")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(screen, QStringLiteral("closeAndPrint")), 10000);
        QQuickItem *counted = shown(screen, QStringLiteral("countedCash"));
        QVERIFY(counted);
        QVERIFY(!counted->property("text").toString().isEmpty());
        screen.click(shown(screen, QStringLiteral("closeAndPrint")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(screen, QStringLiteral("previewPanel")), 10000);
        QTRY_VERIFY(!shown(screen, QStringLiteral("closeAndPrint")));
        auto *printer = screen.root()->findChild<DocumentPrinter *>();
        QVERIFY(printer);
        QVERIFY(printer->previewText().contains(S(QStringLiteral("uz")).t(QStringLiteral("countedCash"))));
        QCOMPARE(printer->previewTitle(), S(QStringLiteral("uz")).t(QStringLiteral("zReport")));
    }
};

// A till in the shop's own zone, as the demo company's: "today" is the company's day at any
// hour the tests run.
int main(int argc, char *argv[])
{
    qputenv("TZ", "Asia/Tashkent");
    tzset();
    QGuiApplication app(argc, argv);
    TstTarixQml test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_tarix_qml.moc"
