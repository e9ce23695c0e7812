#include "app/AppEntry.h"
#include "app/ZarivoApp.h"
#include "core/storage/AppStorage.h"
#include "core/storage/PrefKeys.h"
#include "host/plugins/ZxingCameraScanner.h"
#include "support/ClosedBase.h"
#include "support/TestPlatform.h"

#include <QCameraDevice>
#include <QMediaDevices>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>

namespace {

// The scanner screen in the real engine, in a caller like the till, with or without the
// host's camera decoder. This machine has no camera.
struct Fixture {
    TestPlatform platform;
    QQuickView view;
    AppStorage storage;
    std::unique_ptr<ZarivoApp> app;
    QObject *screen = nullptr;
    std::unique_ptr<QSignalSpy> returned;

    Fixture(const QString &lang, bool withDecoder)
    {
        platform.prefs().setValue(PrefKeys::lang, lang);
        platform.prefs().setValue(PrefKeys::apiBase, closedBase());
        if (withDecoder)
            platform.plugins().registerCameraScanner(std::make_unique<ZxingCameraScanner>());
        zarivo::prepareEngine(*view.engine());
        storage.init(platform.plugins());
        app = std::make_unique<ZarivoApp>(*view.engine(), platform.plugins(), storage);
    }

    [[nodiscard]] bool load()
    {
        view.setSource(QUrl::fromLocalFile(QStringLiteral(ZARIVO_SOURCE_DIR "/tests/features/scanner/ScannerHost.qml")));
        if (view.status() != QQuickView::Ready) {
            qCritical() << view.errors();
            return false;
        }
        view.show();
        view.requestActivate();
        if (!QTest::qWaitForWindowActive(&view))
            return false;
        screen = view.rootObject()->findChild<QObject *>(QStringLiteral("scanner"));
        if (!screen)
            return false;
        returned = std::make_unique<QSignalSpy>(screen, SIGNAL(codeReturned(QString)));
        return true;
    }

    [[nodiscard]] QQuickItem *item(const char *name) const
    {
        return screen->findChild<QQuickItem *>(QString::fromLatin1(name));
    }

    [[nodiscard]] QQuickItem *field() const { return item("manualField")->property("field").value<QQuickItem *>(); }

    [[nodiscard]] bool opened() const { return screen->property("opened").toBool(); }
    [[nodiscard]] bool visible() const { return screen->property("visible").toBool(); }

    // Types the text into the focused item, key by key.
    void type(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(&view, c.toLatin1());
    }

    [[nodiscard]] QStringList codes() const
    {
        QStringList out;
        for (const QList<QVariant> &args : *returned)
            out << args.value(0).toString();
        return out;
    }
};
} // namespace

class TstScannerQml : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // The media backend starts here, once: without a sound server on the machine it warns
        // about that, which is not the screen's concern.
        const QMediaDevices devices;
        Q_UNUSED(devices.videoInputs());
    }
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    void typedCodeIsReturnedOnce_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<bool>("withDecoder");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("denied");
        QTest::addColumn<QString>("hint");
        QTest::newRow("uz, no decoder") << "uz" << false << "Kamera orqali skanerlash" << "Kameraga ruxsat berilmadi"
                                        << "Kodni qo'lda kiriting";
        QTest::newRow("ru, ZXing, no camera") << "ru" << true << "Сканировать камерой" << "Нет доступа к камере"
                                              << "Введите код вручную";
        QTest::newRow("en, ZXing, no camera") << "en" << true << "Scan with camera" << "Camera access denied"
                                              << "Enter the code by hand";
    }

    void typedCodeIsReturnedOnce()
    {
        QFETCH(QString, lang);
        QFETCH(bool, withDecoder);
        Fixture f(lang, withDecoder);
        QVERIFY(f.load());
        QVERIFY(!f.visible());
        QMetaObject::invokeMethod(f.screen, "open");
        QTRY_VERIFY(f.opened());

        QTEST(f.item("scannerTitle")->property("text").toString(), "title");
        QVERIFY(f.item("deniedText")->isVisible());
        QTEST(f.item("deniedText")->property("text").toString(), "denied");
        QVERIFY(!f.item("guideFrame")->isVisible());
        QVERIFY(!f.item("torchButton")->isEnabled());
        QVERIFY(!f.item("switchCameraButton")->isEnabled());
        QTEST(f.field()->property("placeholderText").toString(), "hint");
        // The screen covers the window.
        QCOMPARE(f.screen->property("width").toReal(), f.view.width());
        QCOMPARE(f.screen->property("height").toReal(), f.view.height());

        // Spaces only: nothing, by Enter or by the check mark.
        QTRY_VERIFY(f.field()->hasActiveFocus());
        f.type(QStringLiteral("   "));
        QTest::keyClick(&f.view, Qt::Key_Return);
        QMetaObject::invokeMethod(f.item("manualButton"), "clicked");
        QVERIFY(f.codes().isEmpty());
        QVERIFY(f.visible());

        // Digits with spaces around: returned trimmed, once, and the screen closes.
        f.field()->setProperty("text", QString());
        f.type(QStringLiteral(" 4780000000014 "));
        QTest::keyClick(&f.view, Qt::Key_Enter);
        QCOMPARE(f.codes(), QStringList{"4780000000014"});
        QMetaObject::invokeMethod(f.item("manualButton"), "clicked");
        QTRY_VERIFY(!f.visible());
        QCOMPARE(f.codes(), QStringList{"4780000000014"});

        // Opened again: a fresh field, and the check mark returns its text.
        QMetaObject::invokeMethod(f.screen, "open");
        QTRY_VERIFY(f.opened());
        QCOMPARE(f.field()->property("text").toString(), QString());
        f.field()->setProperty("text", QStringLiteral("96385074"));
        QMetaObject::invokeMethod(f.item("manualButton"), "clicked");
        QTRY_VERIFY(!f.visible());
        QCOMPARE(f.codes(), (QStringList{"4780000000014", "96385074"}));
    }

    void leavingReturnsNothing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Escape") << "escape";
        QTest::newRow("back button") << "back";
        QTest::newRow("closed by the caller") << "close";
    }

    void leavingReturnsNothing()
    {
        QFETCH(QString, how);
        Fixture f(QStringLiteral("uz"), true);
        QVERIFY(f.load());
        QMetaObject::invokeMethod(f.screen, "open");
        QTRY_VERIFY(f.opened());
        QTRY_VERIFY(f.field()->hasActiveFocus());
        f.type(QStringLiteral("478"));
        if (how == QLatin1String("escape"))
            QTest::keyClick(&f.view, Qt::Key_Escape);
        else if (how == QLatin1String("back"))
            QMetaObject::invokeMethod(f.item("backButton"), "clicked");
        else
            QMetaObject::invokeMethod(f.screen, "close");
        QTRY_VERIFY(!f.visible());
        QVERIFY(f.codes().isEmpty());
        QCOMPARE(f.field()->property("text").toString(), QString());
    }
};

QTEST_MAIN(TstScannerQml)
#include "tst_scanner_qml.moc"
