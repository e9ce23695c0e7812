#include "host/plugins/DesktopShareSheet.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

bool DesktopShareSheet::share(const QString &filePath)
{
    const QFileInfo file(filePath);
    if (!file.exists())
        return false;
    // Opening the folder is the one way every Linux file manager understands.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(file.absolutePath()));
}
