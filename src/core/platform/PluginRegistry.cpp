#include "core/platform/PluginRegistry.h"

#include "core/platform/BleCentral.h"
#include "core/platform/CameraScanner.h"
#include "core/platform/Connectivity.h"
#include "core/platform/PackageInfo.h"
#include "core/platform/PreferencesStore.h"
#include "core/platform/SecureStore.h"
#include "core/platform/ShareSheet.h"
#include "core/platform/UrlLauncher.h"

#include <QStringList>

PluginRegistry::PluginRegistry() = default;
PluginRegistry::~PluginRegistry() = default;

void PluginRegistry::registerConnectivity(std::unique_ptr<Connectivity> plugin)
{
    connectivity_ = std::move(plugin);
    registered_ << QStringLiteral("connectivity");
}

void PluginRegistry::registerBleCentral(std::unique_ptr<BleCentral> plugin)
{
    bleCentral_ = std::move(plugin);
    registered_ << QStringLiteral("ble_central");
}

void PluginRegistry::registerSecureStore(std::unique_ptr<SecureStore> plugin)
{
    secureStore_ = std::move(plugin);
    registered_ << QStringLiteral("secure_storage");
}

void PluginRegistry::registerCameraScanner(std::unique_ptr<CameraScanner> plugin)
{
    cameraScanner_ = std::move(plugin);
    registered_ << QStringLiteral("camera_scanner");
}

void PluginRegistry::registerPackageInfo(std::unique_ptr<PackageInfo> plugin)
{
    packageInfo_ = std::move(plugin);
    registered_ << QStringLiteral("package_info");
}

void PluginRegistry::registerShareSheet(std::unique_ptr<ShareSheet> plugin)
{
    shareSheet_ = std::move(plugin);
    registered_ << QStringLiteral("share_sheet");
}

void PluginRegistry::registerPreferences(std::unique_ptr<PreferencesStore> plugin)
{
    preferences_ = std::move(plugin);
    registered_ << QStringLiteral("preferences");
}

void PluginRegistry::registerUrlLauncher(std::unique_ptr<UrlLauncher> plugin)
{
    urlLauncher_ = std::move(plugin);
    registered_ << QStringLiteral("url_launcher");
}
