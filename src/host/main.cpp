#include "core/platform/PlatformError.h"
#include "host/AppDelegate.h"
#include "host/MainWindow.h"
#include "host/MallocTuning.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QMessageBox>

Q_LOGGING_CATEGORY(lcHost, "zarivo.host")

int main(int argc, char *argv[])
{
    tuneMalloc();
    QElapsedTimer sinceStart;
    sinceStart.start();
    AppDelegate application(argc, argv);
    try {
        MainWindow window;
        QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&sinceStart] {
            static bool first = true;
            if (first) {
                first = false;
                qCInfo(lcHost) << "first frame after" << sinceStart.elapsed() << "ms";
            }
        });
        if (window.status() == QQuickView::Error) {
            for (const QQmlError &e : window.errors())
                qCCritical(lcHost) << e.toString();
            return 1;
        }
        window.show();
        return application.exec();
    } catch (const PlatformError &e) {
        QMessageBox::critical(nullptr, QStringLiteral("Zarivo"), e.message());
        return 1;
    }
}
