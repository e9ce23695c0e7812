#include "host/GeneratedPluginRegistrant.h"

#include "core/platform/PluginRegistry.h"
#include "host/plugins/DesktopUrlLauncher.h"
#include "host/plugins/HostPackageInfo.h"
#include "host/plugins/JsonPreferencesStore.h"
#include "host/plugins/KeychainSecureStore.h"

void RegisterGeneratedPlugins(PluginRegistry &registry)
{
    // 1 connectivity, 2 Bluetooth LE, 4 camera and 6 share sheet join as their features land.
    registry.registerSecureStore(std::make_unique<KeychainSecureStore>());
    registry.registerPackageInfo(std::make_unique<HostPackageInfo>());
    registry.registerPreferences(std::make_unique<JsonPreferencesStore>(JsonPreferencesStore::defaultPath()));
    registry.registerUrlLauncher(std::make_unique<DesktopUrlLauncher>());
}
