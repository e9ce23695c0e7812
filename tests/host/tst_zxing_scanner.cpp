#include "host/plugins/ZxingCameraScanner.h"
#include "support/BarcodeImages.h"

#include <QStandardPaths>
#include <QTest>
#include <QTransform>

using ZXing::BarcodeFormat;
Q_DECLARE_METATYPE(BarcodeFormat)

namespace {
QStringList texts(const QList<CameraScanner::Barcode> &barcodes)
{
    QStringList out;
    for (const auto &b : barcodes)
        out << b.rawValue;
    return out;
}
} // namespace

// The camera decoding on pictures drawn by ZXing's writer.
class TstZxingScanner : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void readsTheShopFormatsOnly_data()
    {
        QTest::addColumn<BarcodeFormat>("format");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QSize>("codeSize");
        QTest::addColumn<QStringList>("read");
        const QSize linear(420, 160);
        const QSize square(240, 240);
        QTest::newRow("EAN-13") << BarcodeFormat::EAN13 << "4780000000014" << linear << QStringList{"4780000000014"};
        QTest::newRow("EAN-8") << BarcodeFormat::EAN8 << "96385074" << linear << QStringList{"96385074"};
        QTest::newRow("UPC-A") << BarcodeFormat::UPCA << "036000291452" << linear << QStringList{"036000291452"};
        QTest::newRow("UPC-E") << BarcodeFormat::UPCE << "01234565" << linear << QStringList{"01234565"};
        QTest::newRow("Code 128") << BarcodeFormat::Code128 << "ZRV-128/a7" << linear << QStringList{"ZRV-128/a7"};
        QTest::newRow("Code 39") << BarcodeFormat::Code39 << "ZARIVO-39" << QSize(520, 160) << QStringList{"ZARIVO-39"};
        QTest::newRow("ITF-14") << BarcodeFormat::ITF << "14780000000011" << linear << QStringList{"14780000000011"};
        QTest::newRow("QR Code, UTF-8") << BarcodeFormat::QRCode << "Non 500 g — ўзбек" << square
                                        << QStringList{QStringLiteral("Non 500 g — ўзбек")};
        // Formats a shop's goods do not carry stay unread.
        QTest::newRow("Data Matrix") << BarcodeFormat::DataMatrix << "4780000000014" << square << QStringList{};
        QTest::newRow("PDF417") << BarcodeFormat::PDF417 << "4780000000014" << QSize(400, 160) << QStringList{};
        QTest::newRow("Codabar") << BarcodeFormat::Codabar << "A40156B" << linear << QStringList{};
        // Interleaved 2 of 5 only as the 14-digit carton code.
        QTest::newRow("ITF of 10 digits") << BarcodeFormat::ITF << "1234567895" << linear << QStringList{};
    }

    void readsTheShopFormatsOnly()
    {
        QFETCH(BarcodeFormat, format);
        QFETCH(QString, text);
        QFETCH(QSize, codeSize);
        const QImage code = BarcodeImages::code(format, text.toStdString(), codeSize.width(), codeSize.height());
        ZxingCameraScanner scanner;
        // Alone, and within a camera-sized colour frame.
        QTEST(texts(scanner.decode(code)), "read");
        QTEST(texts(scanner.decode(BarcodeImages::onFrame(code, QSize(640, 480)))), "read");
    }

    void nothingInBlankOrBrokenFrames_data()
    {
        QTest::addColumn<QImage>("frame");
        QImage white(640, 480, QImage::Format_RGB32);
        white.fill(Qt::white);
        QImage black(1280, 720, QImage::Format_Grayscale8);
        black.fill(0);
        QImage noise(320, 240, QImage::Format_Grayscale8);
        for (int y = 0; y < noise.height(); ++y)
            for (int x = 0; x < noise.width(); ++x)
                noise.scanLine(y)[x] = uchar((x * 7919 + y * 104729) % 251);
        QTest::newRow("blank") << white;
        QTest::newRow("dark") << black;
        QTest::newRow("noise") << noise;
        QTest::newRow("null") << QImage();
        QTest::newRow("one pixel") << QImage(1, 1, QImage::Format_RGB32);
    }

    void nothingInBlankOrBrokenFrames()
    {
        QFETCH(QImage, frame);
        ZxingCameraScanner scanner;
        QCOMPARE(scanner.decode(frame), QList<CameraScanner::Barcode>{});
    }

    void largeFramesAreScaledDown_data()
    {
        QTest::addColumn<QSize>("frameSize");
        QTest::addColumn<QSize>("decoded");
        QTest::newRow("1080p") << QSize(1920, 1080) << QSize(640, 360);
        QTest::newRow("portrait 720p") << QSize(720, 1280) << QSize(360, 640);
        QTest::newRow("small stays") << QSize(480, 320) << QSize(480, 320);
    }

    void largeFramesAreScaledDown()
    {
        QFETCH(QSize, frameSize);
        const int side = std::min(frameSize.width(), frameSize.height());
        const QImage code = BarcodeImages::code(BarcodeFormat::EAN13, "4780000000014", side * 3 / 4, side / 3);
        const QImage frame = BarcodeImages::onFrame(code, frameSize);
        const QImage grey = ZxingCameraScanner::luminance(frame);
        QTEST(grey.size(), "decoded");
        QCOMPARE(grey.format(), QImage::Format_Grayscale8);
        ZxingCameraScanner scanner;
        QCOMPARE(texts(scanner.decode(frame)), QStringList{"4780000000014"});
    }

    void sidewaysAndSeveralCodes()
    {
        ZxingCameraScanner scanner;
        const QImage ean = BarcodeImages::code(BarcodeFormat::EAN13, "4780000000014", 420, 160);
        QCOMPARE(texts(scanner.decode(ean.transformed(QTransform().rotate(90)))), QStringList{"4780000000014"});

        // Each code of the frame, the first in reading order; the Data Matrix beside them is left out.
        QImage frame(640, 480, QImage::Format_Grayscale8);
        frame.fill(255);
        QPainter painter(&frame);
        painter.drawImage(10, 10, BarcodeImages::code(BarcodeFormat::QRCode, "first", 180, 180));
        painter.drawImage(220, 10, BarcodeImages::code(BarcodeFormat::DataMatrix, "matrix", 180, 180));
        painter.drawImage(100, 280, ean);
        painter.end();
        const QList<CameraScanner::Barcode> found = scanner.decode(frame);
        QVERIFY2(texts(found).size() == 2, qPrintable(texts(found).join(u',')));
        QVERIFY(texts(found).contains(QStringLiteral("first")));
        QVERIFY(texts(found).contains(QStringLiteral("4780000000014")));
        QVERIFY(!texts(found).contains(QStringLiteral("matrix")));
    }
};

QTEST_GUILESS_MAIN(TstZxingScanner)
#include "tst_zxing_scanner.moc"
