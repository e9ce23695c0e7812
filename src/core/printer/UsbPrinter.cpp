#include "core/printer/UsbPrinter.h"

#include "core/platform/PlatformError.h"
#include "core/platform/PreferencesStore.h"
#include "core/storage/PrefKeys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

std::optional<int> storedInt(const PreferencesStore &prefs, const QString &key)
{
    bool ok = false;
    const int value = prefs.value(key).toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// Only character devices and plain files (a test stands a file in for the node); never a
// folder, and nothing is created.
void openNode(QFile &file, const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists() || info.isDir())
        throw PlatformError(QStringLiteral("No printer at %1").arg(path));
    // Append: a plain file is never cut short; a device node ignores it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        throw PlatformError(file.errorString());
}

} // namespace

UsbPrinter::UsbPrinter(const PreferencesStore &prefs)
    : vendorId_(storedInt(prefs, PrefKeys::printerUsbVid))
    , productId_(storedInt(prefs, PrefKeys::printerUsbPid))
    , path_(prefs.value(PrefKeys::printerUsbPath).toString())
{
}

QStringList UsbPrinter::devices(const QString &folder)
{
    QStringList out;
    const QDir dir(folder);
    for (const QString &name : dir.entryList({QStringLiteral("lp*")}, QDir::System | QDir::Files, QDir::Name))
        out << dir.filePath(name);
    return out;
}

void UsbPrinter::check(const QString &path)
{
    QFile file(path);
    openNode(file, path);
}

void UsbPrinter::send(const QString &path, const QByteArray &bytes, qsizetype chunk)
{
    QFile file(path);
    openNode(file, path);
    for (qsizetype at = 0; at < bytes.size(); at += chunk) {
        const QByteArray part = bytes.mid(at, chunk);
        if (file.write(part) != part.size())
            throw PlatformError(file.errorString());
    }
}
