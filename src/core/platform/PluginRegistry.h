#pragma once

#include <QStringList>
#include <memory>

class Connectivity;
class BleCentral;
class SecureStore;
class CameraScanner;
class PackageInfo;
class ShareSheet;
class PreferencesStore;
class UrlLauncher;

// The platform plug-ins that the host registers for App. App reaches the platform only
// through these; a kind that is not registered is null.
class PluginRegistry {
public:
    PluginRegistry();
    ~PluginRegistry();
    PluginRegistry(const PluginRegistry &) = delete;
    PluginRegistry &operator=(const PluginRegistry &) = delete;

    void registerConnectivity(std::unique_ptr<Connectivity> plugin);
    void registerBleCentral(std::unique_ptr<BleCentral> plugin);
    void registerSecureStore(std::unique_ptr<SecureStore> plugin);
    void registerCameraScanner(std::unique_ptr<CameraScanner> plugin);
    void registerPackageInfo(std::unique_ptr<PackageInfo> plugin);
    void registerShareSheet(std::unique_ptr<ShareSheet> plugin);
    void registerPreferences(std::unique_ptr<PreferencesStore> plugin);
    void registerUrlLauncher(std::unique_ptr<UrlLauncher> plugin);

    [[nodiscard]] Connectivity *connectivity() const { return connectivity_.get(); }
    [[nodiscard]] BleCentral *bleCentral() const { return bleCentral_.get(); }
    [[nodiscard]] SecureStore *secureStore() const { return secureStore_.get(); }
    [[nodiscard]] CameraScanner *cameraScanner() const { return cameraScanner_.get(); }
    [[nodiscard]] PackageInfo *packageInfo() const { return packageInfo_.get(); }
    [[nodiscard]] ShareSheet *shareSheet() const { return shareSheet_.get(); }
    [[nodiscard]] PreferencesStore *preferences() const { return preferences_.get(); }
    [[nodiscard]] UrlLauncher *urlLauncher() const { return urlLauncher_.get(); }

    // Registrar names, in the order the host registers them.
    [[nodiscard]] const QStringList &registered() const { return registered_; }

private:
    std::unique_ptr<Connectivity> connectivity_;
    std::unique_ptr<BleCentral> bleCentral_;
    std::unique_ptr<SecureStore> secureStore_;
    std::unique_ptr<CameraScanner> cameraScanner_;
    std::unique_ptr<PackageInfo> packageInfo_;
    std::unique_ptr<ShareSheet> shareSheet_;
    std::unique_ptr<PreferencesStore> preferences_;
    std::unique_ptr<UrlLauncher> urlLauncher_;
    QStringList registered_;
};
