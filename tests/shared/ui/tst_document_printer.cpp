#include "app/AppEntry.h"
#include "app/ZarivoApp.h"
#include "core/printer/EscPos.h"
#include "core/printer/PrinterService.h"
#include "core/printer/ReportLayouts.h"
#include "core/settings/SettingsController.h"
#include "core/storage/AppStorage.h"
#include "core/storage/PrefKeys.h"
#include "shared/ui/DocumentPrinter.h"
#include "shared/ui/Toaster.h"
#include "support/AwaitTask.h"
#include "support/FakeBleCentral.h"
#include "support/TestPlatform.h"

#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

namespace {

const QString printerId = QStringLiteral("66:55:44:33:22:11");
const QString printerName = QStringLiteral("MPT-II");

QVariantMap dailyReport()
{
    return {{QStringLiteral("cash_expected"), 500000},
            {QStringLiteral("receipts_count"), 7},
            {QStringLiteral("revenue"), 650000},
            {QStringLiteral("by_method"),
             QVariantList{QVariantMap{{QStringLiteral("method"), QStringLiteral("NAQD")}, {QStringLiteral("total"), 500000}}}}};
}

// The program's root over a temporary platform whose Bluetooth is a fake, showing a screen
// that prints documents.
struct Screen {
    TestPlatform platform;
    FakeBleCentral *central = nullptr;
    AppStorage storage;
    QQuickView view;
    std::unique_ptr<ZarivoApp> app;

    explicit Screen(int width = 58, const QString &lang = QStringLiteral("uz"))
    {
        auto fake = std::make_unique<FakeBleCentral>();
        central = fake.get();
        platform.plugins().registerBleCentral(std::move(fake));
        platform.prefs().setValue(PrefKeys::receiptWidth, width);
        platform.prefs().setValue(PrefKeys::lang, lang);
        zarivo::prepareEngine(*view.engine());
        storage.init(platform.plugins());
        app = std::make_unique<ZarivoApp>(*view.engine(), platform.plugins(), storage);
        view.setSource(QUrl::fromLocalFile(QStringLiteral(ZARIVO_SOURCE_DIR "/tests/shared/ui/DocumentPrinterPage.qml")));
    }
    ~Screen()
    {
        // The page goes before the services it binds to.
        view.setSource(QUrl());
        app.reset();
    }

    [[nodiscard]] bool ready()
    {
        if (view.status() != QQuickView::Ready)
            return false;
        view.show();
        return QTest::qWaitForWindowExposed(&view);
    }
    [[nodiscard]] QQuickItem *root() const { return view.rootObject(); }
    [[nodiscard]] DocumentPrinter *documents() const { return root()->findChild<DocumentPrinter *>(QStringLiteral("documents")); }
    [[nodiscard]] QObject *dialog(const char *name) const { return root()->findChild<QObject *>(QString::fromLatin1(name)); }
    [[nodiscard]] Toaster *toaster() const { return Toaster::of(root()); }
    [[nodiscard]] PrinterService &printer() const { return app->printer(); }

    // Connects a printer whose one characteristic has these properties.
    bool connectPrinter(bool withoutResponse = false)
    {
        central->addDevice(printerId, {FakeBleCentral::characteristic(QStringLiteral("ff02"), true, withoutResponse)});
        return awaitTask(printer().connect(BleCentral::Device{printerId, printerName}));
    }

    static QObject *button(QObject *dialog, const char *name)
    {
        auto *footer = dialog->property("footer").value<QQuickItem *>();
        return footer ? footer->findChild<QObject *>(QString::fromLatin1(name)) : nullptr;
    }
};

} // namespace

// The print-or-show path in the real QML engine, with any QML warning failing the test. With
// ZARIVO_DOC_SHOT set to a path prefix the previews are also saved there as PNG files.
class TstDocumentPrinter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    void previewWithoutPrinter_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<bool>("isZ");
        QTest::addRow("z-58-uz") << 58 << "uz" << true;
        QTest::addRow("x-80-ru") << 80 << "ru" << false;
        QTest::addRow("z-80-en") << 80 << "en" << true;
    }

    void previewWithoutPrinter()
    {
        QFETCH(int, width);
        QFETCH(QString, lang);
        QFETCH(bool, isZ);
        Screen screen(width, lang);
        QVERIFY2(screen.ready(), qPrintable(screen.view.errors().value(0).toString()));
        DocumentPrinter *documents = screen.documents();
        QObject *dialog = screen.dialog("previewDialog");
        QVERIFY(documents && dialog);
        QSignalSpy finished(documents, &DocumentPrinter::finished);

        documents->printZReport(dailyReport(), {}, 510000, QStringLiteral("2024-03-15"), QStringLiteral("ok"), isZ);
        QTRY_VERIFY(dialog->property("opened").toBool());
        QVERIFY(documents->busy());
        QVERIFY(screen.central->writes.isEmpty());
        // No printer, no notice: the preview is the answer.
        QVERIFY(!screen.toaster()->shown());
        const S s(lang);
        QCOMPARE(dialog->property("title").toString(), s.t(isZ ? QStringLiteral("zReport") : QStringLiteral("xReport")));

        const QString text = documents->previewText();
        const int columns = width == 80 ? 48 : 32;
        QVERIFY(text.contains(QLatin1Char('\n') + QString(columns, QLatin1Char('-')) + QLatin1Char('\n')));
        QVERIFY(!text.contains(QString(columns + 1, QLatin1Char('-'))));
        QCOMPARE(text.contains(s.t(QStringLiteral("countedCash"))), isZ);
        const RLines expected = ReportLayouts::shiftReport(documents->facts(), dailyReport(), {}, 510000.0,
                                                           QStringLiteral("2024-03-15"), QStringLiteral("ok"), isZ);
        QCOMPARE(text, EscPos::plain(expected, width));

        auto *body = dialog->findChild<QQuickItem *>(QStringLiteral("previewText"));
        QVERIFY(body);
        QCOMPARE(body->property("text").toString(), text);
        const QFont font = body->property("font").value<QFont>();
        QCOMPARE(font.pointSizeF(), 12.0);
        QCOMPARE(font.family(), DocumentPrinter::monoFamily());
        QVERIFY(dialog->findChild<QQuickItem *>(QStringLiteral("previewPanel"))->property("radius").toReal() > 0);

        if (qEnvironmentVariableIsSet("ZARIVO_DOC_SHOT")) {
            QTest::qWait(400);
            QVERIFY(screen.view.grabWindow().save(qEnvironmentVariable("ZARIVO_DOC_SHOT") + QLatin1Char('-')
                                                  + QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".png")));
        }

        QObject *close = Screen::button(dialog, "closeButton");
        QVERIFY(close);
        QCOMPARE(close->property("text").toString(), s.t(QStringLiteral("close")));
        QMetaObject::invokeMethod(close, "clicked");
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QVERIFY(!documents->previewShown());
        QVERIFY(!documents->busy());
        QCOMPARE(finished.count(), 1);
    }

    void printsWhenConnected()
    {
        Screen screen;
        QVERIFY(screen.ready());
        QVERIFY(screen.connectPrinter());
        DocumentPrinter *documents = screen.documents();
        QSignalSpy finished(documents, &DocumentPrinter::finished);

        documents->printZReport(dailyReport(), {}, QVariant(), QStringLiteral("2024-03-15"), QString(), true);
        QTRY_COMPARE(finished.count(), 1);
        QVERIFY(screen.toaster()->shown());
        QCOMPARE(screen.toaster()->message(), QStringLiteral("Chop etish"));
        QCOMPARE(screen.toaster()->kind(), QStringLiteral("ok"));
        QVERIFY(!documents->previewShown());
        QVERIFY(!screen.dialog("previewDialog")->property("visible").toBool());
        const QByteArray written = screen.central->written();
        QVERIFY(written.startsWith(QByteArray::fromHex("1b401b7411")));
        // Double size wraps at 16 characters.
        QVERIFY(written.contains(EscPos::encode(QStringLiteral("Z-HISOBOT (kun y"))));
        QVERIFY(written.contains(QByteArray::fromHex("0a0a0a1d5600")));
        // Without a counted amount there is no difference row.
        QVERIFY(!written.contains(EscPos::encode(QStringLiteral("Farq"))));
    }

    void failedPrintShowsTheErrorThenThePreview()
    {
        Screen screen;
        QVERIFY(screen.ready());
        QVERIFY(screen.connectPrinter());
        screen.central->failWriteAt = 0;
        screen.central->writeFailure = QStringLiteral("Printer is out of paper");
        DocumentPrinter *documents = screen.documents();
        QObject *dialog = screen.dialog("previewDialog");

        documents->printNote(QStringLiteral("  Ertaga non olib kelish  "));
        QTRY_VERIFY(dialog->property("opened").toBool());
        QCOMPARE(screen.toaster()->message(), QStringLiteral("Printer is out of paper"));
        QCOMPARE(screen.toaster()->kind(), QStringLiteral("err"));
        QVERIFY(documents->previewText().contains(QStringLiteral("\nErtaga non olib kelish\n")));
        QCOMPARE(dialog->property("title").toString(), QStringLiteral("Eslatma chop etish"));
        // The failure dropped the connection but not the saved printer.
        QVERIFY(!screen.printer().isConnected());
        QCOMPARE(screen.printer().name(), printerName);
        QMetaObject::invokeMethod(dialog, "close");
        QTRY_VERIFY(!documents->previewShown());
    }

    void closedScreenShowsNothing_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::addRow("printed") << false;
        QTest::addRow("failed") << true;
    }

    void closedScreenShowsNothing()
    {
        QFETCH(bool, fails);
        Screen screen;
        QVERIFY(screen.ready());
        // Without response: every chunk waits, so the job is still going when the screen closes.
        QVERIFY(screen.connectPrinter(true));
        if (fails)
            screen.central->failWriteAt = 2;
        QStringList lines;
        for (int i = 0; i < 40; ++i)
            lines << QStringLiteral("Qator %1").arg(i);
        screen.documents()->printNote(lines.join(QLatin1Char('\n')));
        QTRY_VERIFY(!screen.central->writes.isEmpty());
        screen.root()->findChild<QObject *>(QStringLiteral("screenLoader"))->setProperty("active", false);
        QTRY_VERIFY(!screen.root()->findChild<DocumentPrinter *>(QStringLiteral("documents")));
        QTRY_VERIFY_WITH_TIMEOUT(fails ? !screen.printer().isConnected() : screen.central->writes.size() > 3, 3000);
        QTest::qWait(100);
        QVERIFY(!screen.toaster()->shown());
    }

    void noteDialog()
    {
        Screen screen;
        QVERIFY(screen.ready());
        screen.view.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&screen.view));
        DocumentPrinter *documents = screen.documents();
        QObject *dialog = screen.dialog("noteDialog");
        QVERIFY(dialog);

        QMetaObject::invokeMethod(dialog, "ask");
        QTRY_VERIFY(dialog->property("opened").toBool());
        QCOMPARE(dialog->property("title").toString(), QStringLiteral("Eslatma chop etish"));
        auto *field = dialog->findChild<QQuickItem *>(QStringLiteral("noteField"));
        QVERIFY(field);
        QTRY_VERIFY(field->hasActiveFocus());
        QCOMPARE(field->property("placeholderText").toString(), QStringLiteral("Eslatma matni"));
        QObject *print = Screen::button(dialog, "printButton");
        QObject *cancel = Screen::button(dialog, "cancelButton");
        QVERIFY(print && cancel);
        QCOMPARE(print->property("text").toString(), QStringLiteral("Chop etish"));
        QCOMPARE(cancel->property("text").toString(), QStringLiteral("Bekor"));

        // At most 300 characters.
        field->setProperty("text", QString(350, QLatin1Char('a')));
        QCOMPARE(field->property("text").toString().size(), 300);
        // The field grows up to five lines and then scrolls.
        auto *box = dialog->findChild<QQuickItem *>(QStringLiteral("noteBox"));
        QVERIFY(box);
        field->setProperty("text", QStringLiteral("1"));
        const qreal oneLine = box->implicitHeight();
        field->setProperty("text", QStringLiteral("1\n2\n3\n4\n5"));
        const qreal fiveLines = box->implicitHeight();
        field->setProperty("text", QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\n9"));
        QVERIFY(fiveLines > oneLine);
        QVERIFY2(qAbs(box->implicitHeight() - fiveLines) <= 2, qPrintable(QStringLiteral("%1 vs %2").arg(box->implicitHeight()).arg(fiveLines)));
        QVERIFY(box->implicitHeight() < field->implicitHeight());

        // Cancel prints nothing.
        QMetaObject::invokeMethod(cancel, "clicked");
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QVERIFY(!documents->busy());

        // A blank note prints nothing either.
        QMetaObject::invokeMethod(dialog, "ask");
        QTRY_VERIFY(dialog->property("opened").toBool());
        QCOMPARE(field->property("text").toString(), QString());
        field->setProperty("text", QStringLiteral("   \n  "));
        QMetaObject::invokeMethod(print, "clicked");
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QTest::qWait(50);
        QVERIFY(!documents->busy());
        QVERIFY(!documents->previewShown());

        // A note is shown when no printer is connected.
        QMetaObject::invokeMethod(dialog, "ask");
        QTRY_VERIFY(dialog->property("opened").toBool());
        field->setProperty("text", QStringLiteral("\nSut\nQand\n"));
        QMetaObject::invokeMethod(print, "clicked");
        QTRY_VERIFY(documents->previewShown());
        QVERIFY(documents->previewText().endsWith(QStringLiteral("\nSut\nQand\n") + QString(32, QLatin1Char('-'))));
        QTRY_VERIFY(screen.dialog("previewDialog")->property("opened").toBool());
        QMetaObject::invokeMethod(Screen::button(screen.dialog("previewDialog"), "closeButton"), "clicked");
        QTRY_VERIFY(!documents->previewShown());
    }

    void testPage_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("kind");
        QTest::addRow("no printer") << "none" << "Printer ulanmagan bo'lsa, chek ekranda ko'rsatiladi" << "warn";
        QTest::addRow("printer absent") << "absent" << "Device not found" << "warn";
        QTest::addRow("connected") << "connected" << "Chop etish" << "ok";
        QTest::addRow("write fails") << "fails" << "" << "";
    }

    void testPage()
    {
        QFETCH(QString, state);
        QFETCH(QString, message);
        QFETCH(QString, kind);
        Screen screen;
        QVERIFY(screen.ready());
        if (state == QLatin1String("absent"))
            QVERIFY(!awaitTask(screen.printer().connect(BleCentral::Device{printerId, printerName})));
        if (state == QLatin1String("connected") || state == QLatin1String("fails"))
            QVERIFY(screen.connectPrinter());
        if (state == QLatin1String("fails"))
            screen.central->failWriteAt = 0;
        DocumentPrinter *documents = screen.documents();
        QSignalSpy finished(documents, &DocumentPrinter::finished);

        documents->printTestPage();
        QTRY_COMPARE(finished.count(), 1);
        QVERIFY(!documents->previewShown());
        QCOMPARE(screen.toaster()->shown(), !message.isEmpty());
        if (!message.isEmpty()) {
            QCOMPARE(screen.toaster()->message(), message);
            QCOMPARE(screen.toaster()->kind(), kind);
        }
        if (state == QLatin1String("connected")) {
            const RLines page = ReportLayouts::testPage(documents->facts());
            QVERIFY(screen.central->written().contains(EscPos::encode(QStringLiteral("Sinov cheki"))));
            QVERIFY(screen.central->written().startsWith(EscPos::build(page.mid(0, 1), 58).chopped(6)));
        } else if (state == QLatin1String("fails")) {
            // The printer tab shows it on its error line.
            QCOMPARE(screen.printer().lastErrorText(), QStringLiteral("GATT write failed"));
        } else {
            QVERIFY(screen.central->writes.isEmpty());
        }
    }
};

QTEST_MAIN(TstDocumentPrinter)
#include "tst_document_printer.moc"
