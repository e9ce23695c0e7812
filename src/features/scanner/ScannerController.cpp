#include "ScannerController.h"

#include <QLoggingCategory>
#include <QVideoFrame>

Q_LOGGING_CATEGORY(lcScanner, "zarivo.scanner")

namespace {

QImage shrunk(const QImage &image)
{
    const int side = CameraScanner::maxFrameSide;
    if (image.width() <= side && image.height() <= side)
        return image.copy();
    return image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

bool lumaPlaneFirst(QVideoFrameFormat::PixelFormat format)
{
    switch (format) {
    case QVideoFrameFormat::Format_NV12:
    case QVideoFrameFormat::Format_NV21:
    case QVideoFrameFormat::Format_YUV420P:
    case QVideoFrameFormat::Format_YUV422P:
    case QVideoFrameFormat::Format_YV12:
    case QVideoFrameFormat::Format_Y8:
        return true;
    default:
        return false;
    }
}

} // namespace

ScannerController::ScannerController(QObject *parent) : QObject(parent)
{
    clock_.start();
}

void ScannerController::setScanner(CameraScanner *scanner)
{
    if (scanner_ == scanner)
        return;
    scanner_ = scanner;
    Q_EMIT scannerChanged();
    Q_EMIT stateChanged();
}

void ScannerController::setCamera(QCamera *camera)
{
    if (camera_ == camera)
        return;
    if (camera_)
        disconnect(camera_, nullptr, this, nullptr);
    camera_ = camera;
    if (camera_) {
        connect(camera_, &QCamera::errorOccurred, this, &ScannerController::cameraFailed);
        // Torch support is known only once the device is open.
        connect(camera_, &QCamera::activeChanged, this, &ScannerController::stateChanged);
        connect(camera_, &QCamera::cameraDeviceChanged, this, &ScannerController::stateChanged);
        connect(camera_, &QCamera::destroyed, this, &ScannerController::stateChanged);
        if (camera_->error() != QCamera::NoError)
            cameraFailed(camera_->error(), camera_->errorString());
    }
    Q_EMIT cameraChanged();
    Q_EMIT stateChanged();
}

void ScannerController::setVideoSink(QVideoSink *sink)
{
    if (sink_ == sink)
        return;
    if (sink_)
        disconnect(sink_, nullptr, this, nullptr);
    sink_ = sink;
    if (sink_)
        connect(sink_, &QVideoSink::videoFrameChanged, this,
                [this](const QVideoFrame &frame) { takeFrame(frame, clock_.elapsed()); });
    Q_EMIT videoSinkChanged();
}

bool ScannerController::cameraAvailable() const
{
    return scanner_ && !devices_.isEmpty() && !cameraError_;
}

bool ScannerController::torchSupported() const
{
    return cameraAvailable() && camera_ && camera_->isActive() && camera_->isTorchModeSupported(QCamera::TorchOn);
}

bool ScannerController::canSwitchCamera() const
{
    return cameraAvailable() && devices_.size() > 1;
}

void ScannerController::begin()
{
    finished_ = false;
    torchOn_ = false;
    // The user may have granted the permission or freed the camera since the last opening.
    cameraError_ = false;
    lastDecode_.reset();
    lastDetection_.reset();
    device_ = QCameraDevice();
    // Without a decoder the camera is of no use: leave the media backend alone.
    if (!scanner_) {
        devices_.clear();
        Q_EMIT stateChanged();
        return;
    }
    if (!mediaDevices_) {
        mediaDevices_ = std::make_unique<QMediaDevices>();
        connect(mediaDevices_.get(), &QMediaDevices::videoInputsChanged, this, &ScannerController::refreshDevices);
    }
    refreshDevices();
}

void ScannerController::finish(const QString &text)
{
    if (finished_)
        return;
    const QString code = text.trimmed();
    if (code.isEmpty())
        return;
    finished_ = true;
    Q_EMIT stateChanged();
    Q_EMIT codeReturned(code);
}

void ScannerController::toggleTorch()
{
    if (!torchSupported())
        return;
    torchOn_ = !torchOn_;
    Q_EMIT stateChanged();
}

void ScannerController::switchCamera()
{
    if (!canSwitchCamera())
        return;
    const qsizetype at = devices_.indexOf(device_);
    device_ = devices_.at((at + 1) % devices_.size());
    // The torch belongs to the camera that is left.
    torchOn_ = false;
    Q_EMIT stateChanged();
}

void ScannerController::takeFrame(const QVideoFrame &frame, qint64 atMs)
{
    if (!decodeDue(atMs))
        return;
    decode(frameImage(frame), atMs);
}

void ScannerController::takeImage(const QImage &image, qint64 atMs)
{
    if (!decodeDue(atMs))
        return;
    decode(image, atMs);
}

bool ScannerController::decodeDue(qint64 atMs)
{
    if (finished_ || !scanner_)
        return false;
    if (lastDecode_ && atMs - *lastDecode_ < decodeIntervalMs)
        return false;
    lastDecode_ = atMs;
    return true;
}

void ScannerController::decode(const QImage &image, qint64 atMs)
{
    if (image.isNull())
        return;
    QList<CameraScanner::Barcode> barcodes;
    try {
        barcodes = scanner_->decode(image);
    } catch (const std::exception &e) {
        // A frame that cannot be read is one of many; the next one is tried.
        qCDebug(lcScanner) << "frame not decoded:" << e.what();
        return;
    }
    detected(barcodes, atMs);
}

void ScannerController::detected(const QList<CameraScanner::Barcode> &barcodes, qint64 atMs)
{
    if (barcodes.isEmpty())
        return;
    if (lastDetection_ && atMs - *lastDetection_ < detectionIntervalMs)
        return;
    lastDetection_ = atMs;
    finish(barcodes.constFirst().rawValue);
}

QImage ScannerController::frameImage(const QVideoFrame &frame)
{
    if (!frame.isValid())
        return {};
    // The first plane of the YUV formats is the luminance, all that decoding needs; packed
    // RGB formats are read as they are. Only other formats go through a colour conversion.
    const QImage::Format format = lumaPlaneFirst(frame.pixelFormat())
        ? QImage::Format_Grayscale8
        : QVideoFrameFormat::imageFormatFromPixelFormat(frame.pixelFormat());
    if (format == QImage::Format_Invalid)
        return shrunk(frame.toImage());
    QVideoFrame mapped = frame;
    if (!mapped.map(QVideoFrame::ReadOnly))
        return {};
    const QImage plane(mapped.bits(0), mapped.width(), mapped.height(), mapped.bytesPerLine(0), format);
    // A deep copy: the frame's memory goes back to the camera on unmap.
    QImage image = shrunk(plane);
    mapped.unmap();
    return image;
}

void ScannerController::cameraFailed(QCamera::Error error, const QString &why)
{
    if (error == QCamera::NoError)
        return;
    qCInfo(lcScanner) << "camera cannot be used:" << why;
    cameraError_ = true;
    torchOn_ = false;
    Q_EMIT stateChanged();
}

void ScannerController::refreshDevices()
{
    devices_ = QMediaDevices::videoInputs();
    if (devices_.contains(device_)) {
        Q_EMIT stateChanged();
        return;
    }
    device_ = QCameraDevice();
    for (const QCameraDevice &d : std::as_const(devices_))
        if (d.position() == QCameraDevice::BackFace) {
            device_ = d;
            break;
        }
    if (device_.isNull() && !devices_.isEmpty())
        device_ = devices_.contains(QMediaDevices::defaultVideoInput()) ? QMediaDevices::defaultVideoInput()
                                                                         : devices_.constFirst();
    Q_EMIT stateChanged();
}
