#include "host/AppDelegate.h"

#include <QIcon>

AppDelegate::AppDelegate(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Zarivo"));
    setOrganizationName(QStringLiteral("Zarivo"));
    setOrganizationDomain(QStringLiteral("zarivo.uz"));
    setApplicationVersion(QStringLiteral(ZARIVO_VERSION));
    setDesktopFileName(QStringLiteral("uz.zarivo.Zarivo"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/zarivo.png")));
    setQuitOnLastWindowClosed(true);
}
