#include "host/plugins/HostPackageInfo.h"

#include <QCoreApplication>
#include <QSysInfo>

QString HostPackageInfo::appName() const
{
    return QStringLiteral("Zarivo");
}

QString HostPackageInfo::version() const
{
    return QStringLiteral(ZARIVO_VERSION);
}

QString HostPackageInfo::hostName() const
{
    return QSysInfo::machineHostName();
}

QString HostPackageInfo::platform() const
{
#if defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#elif defined(Q_OS_WIN)
    return QStringLiteral("windows");
#elif defined(Q_OS_LINUX)
    return QStringLiteral("linux");
#else
    return QSysInfo::productType();
#endif
}
