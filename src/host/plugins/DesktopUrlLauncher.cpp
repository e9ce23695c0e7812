#include "host/plugins/DesktopUrlLauncher.h"

#include <QDesktopServices>

bool DesktopUrlLauncher::open(const QUrl &url)
{
    // Only addresses meant for other applications; never a local program.
    static const QStringList allowed = {QStringLiteral("http"), QStringLiteral("https"),
                                        QStringLiteral("tel"), QStringLiteral("mailto"),
                                        QStringLiteral("tg")};
    if (!url.isValid() || !allowed.contains(url.scheme().toLower()))
        return false;
    return QDesktopServices::openUrl(url);
}
