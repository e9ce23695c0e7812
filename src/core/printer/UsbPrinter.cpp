#include "core/printer/UsbPrinter.h"

#include "core/platform/PreferencesStore.h"
#include "core/storage/PrefKeys.h"

namespace {

std::optional<int> storedInt(const PreferencesStore &prefs, const QString &key)
{
    bool ok = false;
    const int value = prefs.value(key).toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

} // namespace

UsbPrinter::UsbPrinter(const PreferencesStore &prefs)
    : vendorId_(storedInt(prefs, PrefKeys::printerUsbVid)), productId_(storedInt(prefs, PrefKeys::printerUsbPid))
{
}
