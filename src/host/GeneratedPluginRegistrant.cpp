#include "host/GeneratedPluginRegistrant.h"

#include "core/platform/PluginRegistry.h"
#include "host/plugins/DesktopShareSheet.h"
#include "host/plugins/DesktopUrlLauncher.h"
#include "host/plugins/HostPackageInfo.h"
#include "host/plugins/JsonPreferencesStore.h"
#include "host/plugins/KeychainSecureStore.h"
#include "host/plugins/QtBleCentral.h"
#include "host/plugins/QtConnectivity.h"
#include "host/plugins/ZxingCameraScanner.h"

void RegisterGeneratedPlugins(PluginRegistry &registry)
{
    registry.registerConnectivity(std::make_unique<QtConnectivity>());
    registry.registerBleCentral(std::make_unique<QtBleCentral>());
    registry.registerSecureStore(std::make_unique<KeychainSecureStore>());
    registry.registerCameraScanner(std::make_unique<ZxingCameraScanner>());
    registry.registerPackageInfo(std::make_unique<HostPackageInfo>());
    registry.registerShareSheet(std::make_unique<DesktopShareSheet>());
    registry.registerPreferences(std::make_unique<JsonPreferencesStore>(JsonPreferencesStore::defaultPath()));
    registry.registerUrlLauncher(std::make_unique<DesktopUrlLauncher>());
}
