/*
 * Writes downloaded bytes to the temporary folder and shows the file to the user. saveAndOpen
 * relies on saveToTemp, which cleans the name with safeFileName, and turns its exception into a
 * toast and a false result.
 */
#include "shared/ui/SaveAndOpen.h"

#include "core/platform/ShareSheet.h"
#include "shared/ui/ErrorText.h"
#include "shared/ui/Toaster.h"

#include <QDesktopServices>
#include <QDir>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>
#include <stdexcept>

QString safeFileName(const QString &name)
{
    // Both separators count, so that a name from any system cannot leave the folder.
    QString bare = name.section(u'/', -1).section(u'\\', -1);
    // Control characters go before the checks below, since removing one can leave a name such as
    // "..".
    bare.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
    bare = bare.trimmed();
    if (bare.isEmpty() || bare == QLatin1String(".") || bare == QLatin1String(".."))
        return QStringLiteral("fayl");
    return bare;
}

QString saveToTemp(const QByteArray &bytes, const QString &name)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    const QString path = QDir(folder).filePath(safeFileName(name));
    // QSaveFile replaces the target only on commit, so a failed write leaves an earlier file of
    // that name as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(file.errorString().toStdString());
    return path;
}

bool saveAndOpen(const QByteArray &bytes, const QString &name, ShareSheet *shareSheet, Toaster *toaster, const S &s)
{
    try {
        const QString path = saveToTemp(bytes, name);
        // The result depends on saving alone: a file that no application opens still counts as
        // downloaded.
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)) && shareSheet)
            shareSheet->share(path);
        if (toaster)
            toaster->show(s.t(QStringLiteral("downloaded")));
        return true;
    } catch (const std::exception &e) {
        if (toaster)
            toaster->show(describeError(e, s), QStringLiteral("err"));
        return false;
    }
}
