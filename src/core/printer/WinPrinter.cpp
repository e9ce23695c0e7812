#include "core/printer/WinPrinter.h"

#include "core/platform/PreferencesStore.h"
#include "core/storage/PrefKeys.h"

WinPrinter::WinPrinter(const PreferencesStore &prefs)
    : name_(prefs.value(PrefKeys::printerWinName).toString())
{
}
