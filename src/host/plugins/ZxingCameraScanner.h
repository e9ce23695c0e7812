#pragma once

#include "core/platform/CameraScanner.h"

#include <ZXing/DecodeHints.h>

// Camera barcode decoding with ZXing-cpp, on the calling thread. Each frame is scaled down to
// `maxFrameSide` and read as luminance only.
class ZxingCameraScanner : public CameraScanner {
    Q_OBJECT
public:
    explicit ZxingCameraScanner(QObject *parent = nullptr);

    [[nodiscard]] QList<Barcode> decode(const QImage &frame) const override;

    // The frame as an 8-bit grey image no larger than `maxFrameSide` on its long side.
    [[nodiscard]] static QImage luminance(const QImage &frame);

private:
    ZXing::DecodeHints hints_;
};
