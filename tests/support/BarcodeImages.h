#pragma once

#include <QImage>
#include <QPainter>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <cstring>
#include <string>

// Barcodes drawn by ZXing's own writer, and camera-like frames that show them.
namespace BarcodeImages {

// The code alone, black on white with a quiet zone, as an 8-bit grey picture.
inline QImage code(ZXing::BarcodeFormat format, const std::string &text, int width, int height)
{
    ZXing::MultiFormatWriter writer(format);
    writer.setMargin(16);
    if (format == ZXing::BarcodeFormat::QRCode)
        writer.setEncoding(ZXing::CharacterSet::UTF8);
    const ZXing::BitMatrix bits = writer.encode(text, width, height);
    const auto pixels = ZXing::ToMatrix<uint8_t>(bits);
    QImage image(pixels.width(), pixels.height(), QImage::Format_Grayscale8);
    for (int y = 0; y < pixels.height(); ++y)
        std::memcpy(image.scanLine(y), pixels.data() + y * pixels.width(), size_t(pixels.width()));
    return image;
}

// The picture centred on a light grey frame of the given size, in colour, as a camera sees it.
inline QImage onFrame(const QImage &picture, QSize size)
{
    QImage frame(size, QImage::Format_ARGB32);
    frame.fill(QColor(0xdd, 0xdd, 0xd8));
    QPainter painter(&frame);
    painter.drawImage((size.width() - picture.width()) / 2, (size.height() - picture.height()) / 2, picture);
    return frame;
}

// The grey picture as a video frame of the pixel format: its luminance in the first plane of
// the planar formats, neutral colour in the others.
inline QVideoFrame videoFrame(const QImage &grey, QVideoFrameFormat::PixelFormat pixelFormat)
{
    const QImage luma = grey.convertToFormat(QImage::Format_Grayscale8);
    QVideoFrame frame(QVideoFrameFormat(luma.size(), pixelFormat));
    if (!frame.map(QVideoFrame::WriteOnly))
        return {};
    const int w = luma.width();
    const int h = luma.height();
    switch (pixelFormat) {
    case QVideoFrameFormat::Format_NV12:
    case QVideoFrameFormat::Format_YUV420P:
        for (int y = 0; y < h; ++y)
            std::memcpy(frame.bits(0) + y * frame.bytesPerLine(0), luma.constScanLine(y), size_t(w));
        for (int plane = 1; plane < frame.planeCount(); ++plane)
            std::memset(frame.bits(plane), 128, size_t(frame.mappedBytes(plane)));
        break;
    default: // 32-bit colour: the same grey in each colour byte, opaque
        for (int y = 0; y < h; ++y) {
            uchar *line = frame.bits(0) + y * frame.bytesPerLine(0);
            const uchar *src = luma.constScanLine(y);
            for (int x = 0; x < w; ++x)
                std::memset(line + 4 * x, src[x], 4);
        }
        break;
    }
    frame.unmap();
    return frame;
}

} // namespace BarcodeImages
