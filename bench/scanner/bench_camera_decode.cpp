// The cost on the UI thread of one decoded camera frame: taking the luminance of the frame,
// scaling it down and reading it with ZXing. The scanner screen decodes at most one frame per
// 150 ms, so one decode must stay far below that (a frame at 60 Hz is 16 ms).
#include "../RunBenchmarks.h"
#include "features/scanner/ScannerController.h"
#include "host/plugins/ZxingCameraScanner.h"
#include "support/BarcodeImages.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

namespace {

// A 1280×720 frame of the pixel format, showing an EAN-13 or nothing.
QVideoFrame cameraFrame(QVideoFrameFormat::PixelFormat format, bool withCode)
{
    const QSize size(1280, 720);
    QImage picture(size, QImage::Format_Grayscale8);
    picture.fill(0xd0);
    if (withCode)
        picture = BarcodeImages::onFrame(
            BarcodeImages::code(ZXing::BarcodeFormat::EAN13, "4780000000014", 700, 240), size);
    return BarcodeImages::videoFrame(picture, format);
}

void BM_DecodeFrame(benchmark::State &state)
{
    const auto format = state.range(0) ? QVideoFrameFormat::Format_BGRX8888 : QVideoFrameFormat::Format_NV12;
    const bool withCode = state.range(1) != 0;
    const QVideoFrame frame = cameraFrame(format, withCode);
    const ZxingCameraScanner scanner;
    if (scanner.decode(ScannerController::frameImage(frame)).isEmpty() == withCode)
        state.SkipWithError("the frame does not read as expected");
    for (auto _ : state) {
        const auto found = scanner.decode(ScannerController::frameImage(frame));
        benchmark::DoNotOptimize(found.size());
    }
    state.SetLabel(std::string(state.range(0) ? "BGRX" : "NV12") + (withCode ? ", EAN-13" : ", empty"));
}
BENCHMARK(BM_DecodeFrame)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Colour frames are converted through Qt's video frame conversion, which wants a GUI application.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
