#pragma once

#include "core/platform/CameraScanner.h"

#include <stdexcept>

// A camera decoder that gives what the test queued, one answer per decoded frame.
class FakeCameraScanner : public CameraScanner {
public:
    // Each answer: the raw values of one frame's barcodes; "!" makes that decode throw.
    QList<QStringList> answers;
    mutable int decodes = 0;

    [[nodiscard]] QList<Barcode> decode(const QImage &) const override
    {
        const QStringList values = answers.value(decodes++);
        if (values == QStringList{QStringLiteral("!")})
            throw std::runtime_error("unreadable frame");
        QList<Barcode> out;
        for (const QString &v : values)
            out.append({v, QStringLiteral("EAN-13")});
        return out;
    }
};
