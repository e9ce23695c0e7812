#include "host/plugins/ZxingCameraScanner.h"

#include <ZXing/ReadBarcode.h>

ZxingCameraScanner::ZxingCameraScanner(QObject *parent) : CameraScanner(parent)
{
    using ZXing::BarcodeFormat;
    hints_.setFormats(BarcodeFormat::EAN13 | BarcodeFormat::EAN8 | BarcodeFormat::UPCA | BarcodeFormat::UPCE
                      | BarcodeFormat::Code128 | BarcodeFormat::Code39 | BarcodeFormat::ITF | BarcodeFormat::QRCode);
    // ITF-14 carries a GTIN check digit; without it a partly seen ITF reads as a wrong number.
    hints_.setValidateITFCheckSum(true);
    // Codes held sideways to the camera are read too.
    hints_.setTryRotate(true);
}

QImage ZxingCameraScanner::luminance(const QImage &frame)
{
    QImage image = frame;
    if (image.width() > maxFrameSide || image.height() > maxFrameSide)
        image = image.scaled(maxFrameSide, maxFrameSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (image.format() != QImage::Format_Grayscale8)
        image.convertTo(QImage::Format_Grayscale8);
    return image;
}

QList<CameraScanner::Barcode> ZxingCameraScanner::decode(const QImage &frame) const
{
    if (frame.isNull())
        return {};
    const QImage grey = luminance(frame);
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                int(grey.bytesPerLine()));
    QList<Barcode> found;
    for (const ZXing::Result &result : ZXing::ReadBarcodes(view, hints_)) {
        if (!result.isValid())
            continue;
        const QString text = QString::fromStdString(result.text());
        // Interleaved 2 of 5 is accepted only as ITF-14, the shipping-carton code.
        if (result.format() == ZXing::BarcodeFormat::ITF && text.size() != 14)
            continue;
        found.append({text, QString::fromLatin1(ZXing::ToString(result.format()))});
    }
    return found;
}
