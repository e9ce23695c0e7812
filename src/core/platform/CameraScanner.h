#pragma once

#include <QImage>
#include <QString>
#include <optional>

// Reads barcodes from camera frames.
class CameraScanner {
public:
    virtual ~CameraScanner() = default;
    // The text of the first supported barcode in the frame, if any.
    [[nodiscard]] virtual std::optional<QString> decode(const QImage &frame) = 0;
};
