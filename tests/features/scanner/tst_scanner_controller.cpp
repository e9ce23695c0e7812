#include "FakeCameraScanner.h"
#include "features/scanner/ScannerController.h"
#include "host/plugins/ZxingCameraScanner.h"
#include "support/BarcodeImages.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QVideoSink>

Q_DECLARE_METATYPE(QVideoFrameFormat::PixelFormat)

namespace {
QStringList returned(const QSignalSpy &spy)
{
    QStringList out;
    for (const QList<QVariant> &args : spy)
        out << args.value(0).toString();
    return out;
}

const QImage anyFrame = [] {
    QImage image(64, 48, QImage::Format_Grayscale8);
    image.fill(255);
    return image;
}();
} // namespace

// The scanner screen's rules, driven without a camera: frames and detections at given times.
class TstScannerController : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void manualEntry_data()
    {
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QStringList>("codes");
        QTest::newRow("digits") << QStringList{"4780000000014"} << QStringList{"4780000000014"};
        QTest::newRow("spaces around") << QStringList{"  123 "} << QStringList{"123"};
        QTest::newRow("tabs and a line break") << QStringList{"\t478\n"} << QStringList{"478"};
        QTest::newRow("spaces only") << QStringList{"    "} << QStringList{};
        QTest::newRow("empty") << QStringList{""} << QStringList{};
        QTest::newRow("spaces, then a code") << QStringList{"   ", "55"} << QStringList{"55"};
        QTest::newRow("twice") << QStringList{"11", "22"} << QStringList{"11"};
    }

    void manualEntry()
    {
        QFETCH(QStringList, typed);
        ScannerController controller;
        QSignalSpy spy(&controller, &ScannerController::codeReturned);
        controller.begin();
        for (const QString &text : typed)
            controller.finish(text);
        QTEST(returned(spy), "codes");
        QCOMPARE(controller.finished(), !spy.isEmpty());
    }

    // Detection events at their times (ms): the first barcode of the first reported event
    // with a text is returned, once.
    void detections_data()
    {
        QTest::addColumn<QList<int>>("times");
        QTest::addColumn<QList<QStringList>>("events");
        QTest::addColumn<QStringList>("codes");
        const QString a = QStringLiteral("4780000000014");
        const QString b = QStringLiteral("96385074");
        QTest::newRow("same code twice quickly") << QList<int>{0, 40} << QList<QStringList>{{a}, {a}} << QStringList{a};
        QTest::newRow("same code twice apart") << QList<int>{0, 400} << QList<QStringList>{{a}, {a}} << QStringList{a};
        QTest::newRow("first barcode of the event") << QList<int>{0} << QList<QStringList>{{b, a}} << QStringList{b};
        QTest::newRow("text trimmed") << QList<int>{0} << QList<QStringList>{{" " + a + "\n"}} << QStringList{a};
        QTest::newRow("first without text gives nothing") << QList<int>{0} << QList<QStringList>{{"", a}} << QStringList{};
        QTest::newRow("an empty event is no detection") << QList<int>{0, 10} << QList<QStringList>{{}, {b}} << QStringList{b};
        QTest::newRow("within 250 ms of a detection: dropped")
            << QList<int>{0, 249} << QList<QStringList>{{""}, {b}} << QStringList{};
        QTest::newRow("250 ms after a detection: reported")
            << QList<int>{0, 250} << QList<QStringList>{{""}, {b}} << QStringList{b};
        QTest::newRow("dropped events do not push the next one back")
            << QList<int>{0, 200, 260} << QList<QStringList>{{""}, {a}, {b}} << QStringList{b};
    }

    void detections()
    {
        QFETCH(QList<int>, times);
        QFETCH(QList<QStringList>, events);
        ScannerController controller;
        QSignalSpy spy(&controller, &ScannerController::codeReturned);
        controller.begin();
        for (qsizetype i = 0; i < times.size(); ++i) {
            QList<CameraScanner::Barcode> barcodes;
            for (const QString &raw : events.at(i))
                barcodes.append({raw, QStringLiteral("EAN-13")});
            controller.detected(barcodes, times.at(i));
        }
        QTEST(returned(spy), "codes");
    }

    void framesArePacedAndStopWhenFinished()
    {
        FakeCameraScanner scanner;
        scanner.answers = {{}, {}, {}, {QStringLiteral("4780000000014")}};
        ScannerController controller;
        controller.setScanner(&scanner);
        QSignalSpy spy(&controller, &ScannerController::codeReturned);
        controller.begin();
        // Frames at 30 per second: only those at least 150 ms after the last decode are read.
        for (int t = 0; t <= 500; t += 33)
            controller.takeImage(anyFrame, t);
        QCOMPARE(scanner.decodes, 4); // at 0, 165, 330, 495
        QCOMPARE(returned(spy), QStringList{"4780000000014"});
        // Finished: frames are no longer decoded.
        controller.takeImage(anyFrame, 2000);
        QCOMPARE(scanner.decodes, 4);

        // A new opening starts again.
        scanner.answers = {{QStringLiteral("96385074")}};
        scanner.decodes = 0;
        controller.begin();
        QVERIFY(!controller.finished());
        controller.takeImage(anyFrame, 2010);
        QCOMPARE(returned(spy), (QStringList{"4780000000014", "96385074"}));
    }

    void decodeErrorsAreIgnored()
    {
        FakeCameraScanner scanner;
        scanner.answers = {{QStringLiteral("!")}, {QStringLiteral("4780000000014")}};
        ScannerController controller;
        controller.setScanner(&scanner);
        QSignalSpy spy(&controller, &ScannerController::codeReturned);
        controller.begin();
        controller.takeImage(anyFrame, 0);
        QVERIFY(spy.isEmpty());
        QVERIFY(!controller.finished());
        controller.takeImage(anyFrame, 150);
        QCOMPARE(returned(spy), QStringList{"4780000000014"});
    }

    void withoutDecoderOrCamera()
    {
        ScannerController controller;
        controller.begin();
        // No decoder: no camera use, and frames are not looked at.
        QVERIFY(!controller.cameraAvailable());
        controller.takeImage(anyFrame, 0);
        QVERIFY(!controller.finished());

        // This machine has no camera: still unavailable, and the camera actions do nothing.
        FakeCameraScanner scanner;
        controller.setScanner(&scanner);
        if (!QMediaDevices::videoInputs().isEmpty())
            QSKIP("a camera is attached to this machine");
        QVERIFY(!controller.cameraAvailable());
        QVERIFY(!controller.torchSupported());
        QVERIFY(!controller.canSwitchCamera());
        controller.toggleTorch();
        QVERIFY(!controller.torchOn());
        controller.switchCamera();
        QVERIFY(controller.cameraDevice().isNull());
        // The manual entry still works.
        QSignalSpy spy(&controller, &ScannerController::codeReturned);
        controller.finish(QStringLiteral(" 123 "));
        QCOMPARE(returned(spy), QStringList{"123"});
    }

    // Real frames through the view's sink to the ZXing decoder, in the pixel formats cameras
    // deliver.
    void videoFramesToCode_data()
    {
        QTest::addColumn<QVideoFrameFormat::PixelFormat>("pixelFormat");
        QTest::addColumn<QSize>("size");
        QTest::newRow("NV12 720p") << QVideoFrameFormat::Format_NV12 << QSize(1280, 720);
        QTest::newRow("YUV420P VGA") << QVideoFrameFormat::Format_YUV420P << QSize(640, 480);
        QTest::newRow("BGRX 720p") << QVideoFrameFormat::Format_BGRX8888 << QSize(1280, 720);
        QTest::newRow("XRGB VGA") << QVideoFrameFormat::Format_XRGB8888 << QSize(640, 480);
    }

    void videoFramesToCode()
    {
        QFETCH(QVideoFrameFormat::PixelFormat, pixelFormat);
        QFETCH(QSize, size);
        const QImage code = BarcodeImages::code(ZXing::BarcodeFormat::EAN13, "4780000000014", size.width() * 2 / 3,
                                                size.height() / 3);
        const QVideoFrame frame = BarcodeImages::videoFrame(BarcodeImages::onFrame(code, size), pixelFormat);
        QVERIFY(frame.isValid());

        const QImage image = ScannerController::frameImage(frame);
        QVERIFY(std::max(image.width(), image.height()) <= CameraScanner::maxFrameSide);
        QCOMPARE(image.width() * size.height(), image.height() * size.width());

        ZxingCameraScanner scanner;
        QVideoSink sink;
        ScannerController controller;
        controller.setScanner(&scanner);
        controller.setVideoSink(&sink);
        QSignalSpy spy(&controller, &ScannerController::codeReturned);
        controller.begin();
        sink.setVideoFrame(frame);
        sink.setVideoFrame(frame);
        QCOMPARE(returned(spy), QStringList{"4780000000014"});
    }
};

QTEST_MAIN(TstScannerController)
#include "tst_scanner_controller.moc"
