#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Reads barcodes from camera frames. The camera itself is the screen's (QtMultimedia); this
// is the decoding that the platform offers, limited to the formats a shop's goods carry:
// EAN-13, EAN-8, UPC-A, UPC-E, Code 128, Code 39, ITF-14 and QR Code.
class CameraScanner : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a platform plug-in, registered by the host")

public:
    struct Barcode {
        // The decoded text; empty when the code carries no text (binary content).
        QString rawValue;
        // The format's name, for diagnostics only.
        QString format;
        friend bool operator==(const Barcode &, const Barcode &) = default;
    };

    // Frames are scaled down to this many pixels on their long side before decoding, so that
    // one decode stays cheap enough for the UI thread.
    static constexpr int maxFrameSide = 640;

    using QObject::QObject;

    // The barcodes of the supported formats found in the frame, in reading order; empty when
    // there are none. May throw when the frame cannot be read.
    [[nodiscard]] virtual QList<Barcode> decode(const QImage &frame) const = 0;
};
