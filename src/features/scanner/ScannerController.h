#pragma once

#include <QCamera>
#include <QCameraDevice>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QObject>
#include <QPointer>
#include <QVideoSink>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

#include "core/platform/CameraScanner.h"

// The barcode scanner screen's state and rules: frames from the camera view are decoded by
// the platform's camera scanner, paced so that the UI thread never stalls, and the first code
// read, or typed by hand, is returned once.
class ScannerController : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(CameraScanner *scanner READ scanner WRITE setScanner NOTIFY scannerChanged)
    // The screen's camera and the sink of its view, while the camera runs; null otherwise.
    Q_PROPERTY(QCamera *camera READ camera WRITE setCamera NOTIFY cameraChanged)
    Q_PROPERTY(QVideoSink *videoSink READ videoSink WRITE setVideoSink NOTIFY videoSinkChanged)
    // A decoder, a camera device and no camera failure (refused permission, busy device).
    Q_PROPERTY(bool cameraAvailable READ cameraAvailable NOTIFY stateChanged)
    // The camera to show: the back one unless the user switched.
    Q_PROPERTY(QCameraDevice cameraDevice READ cameraDevice NOTIFY stateChanged)
    Q_PROPERTY(bool torchSupported READ torchSupported NOTIFY stateChanged)
    Q_PROPERTY(bool torchOn READ torchOn NOTIFY stateChanged)
    Q_PROPERTY(bool canSwitchCamera READ canSwitchCamera NOTIFY stateChanged)
    // A code has been returned; later codes are ignored until the next opening.
    Q_PROPERTY(bool finished READ finished NOTIFY stateChanged)

public:
    // A frame is decoded at most this often; the others are dropped unconverted.
    static constexpr qint64 decodeIntervalMs = 150;
    // Detections are reported at least this far apart.
    static constexpr qint64 detectionIntervalMs = 250;

    explicit ScannerController(QObject *parent = nullptr);

    [[nodiscard]] CameraScanner *scanner() const { return scanner_; }
    void setScanner(CameraScanner *scanner);
    [[nodiscard]] QCamera *camera() const { return camera_; }
    void setCamera(QCamera *camera);
    [[nodiscard]] QVideoSink *videoSink() const { return sink_; }
    void setVideoSink(QVideoSink *sink);

    [[nodiscard]] bool cameraAvailable() const;
    [[nodiscard]] QCameraDevice cameraDevice() const { return device_; }
    [[nodiscard]] bool torchSupported() const;
    [[nodiscard]] bool torchOn() const { return torchOn_; }
    [[nodiscard]] bool canSwitchCamera() const;
    [[nodiscard]] bool finished() const { return finished_; }

    // A new opening of the screen: nothing returned yet, torch off, the back camera.
    Q_INVOKABLE void begin();
    // Returns the trimmed text once; an empty text, or any text after the first, does nothing.
    Q_INVOKABLE void finish(const QString &text);
    Q_INVOKABLE void toggleTorch();
    Q_INVOKABLE void switchCamera();

    // A camera frame or picture seen at `atMs` (a monotonic clock), decoded when due.
    void takeFrame(const QVideoFrame &frame, qint64 atMs);
    void takeImage(const QImage &image, qint64 atMs);
    // A detection event: the barcodes of one decoded frame, in reading order.
    void detected(const QList<CameraScanner::Barcode> &barcodes, qint64 atMs);

    // The frame as a small grey picture: the luminance plane where the frame has one.
    [[nodiscard]] static QImage frameImage(const QVideoFrame &frame);

Q_SIGNALS:
    void scannerChanged();
    void cameraChanged();
    void videoSinkChanged();
    void stateChanged();
    void codeReturned(const QString &code);

private:
    [[nodiscard]] bool decodeDue(qint64 atMs);
    void decode(const QImage &image, qint64 atMs);
    void cameraFailed(QCamera::Error error, const QString &why);
    void refreshDevices();

    QPointer<CameraScanner> scanner_;
    QPointer<QCamera> camera_;
    QPointer<QVideoSink> sink_;
    // Made at the first opening: the media backend starts only when a camera is wanted.
    std::unique_ptr<QMediaDevices> mediaDevices_;
    QList<QCameraDevice> devices_;
    QCameraDevice device_;
    QElapsedTimer clock_;
    std::optional<qint64> lastDecode_;
    std::optional<qint64> lastDetection_;
    bool cameraError_ = false;
    bool torchOn_ = false;
    bool finished_ = false;
};
