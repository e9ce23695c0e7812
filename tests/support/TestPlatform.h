#pragma once

#include "core/platform/PluginRegistry.h"
#include "host/plugins/DesktopUrlLauncher.h"
#include "host/plugins/HostPackageInfo.h"
#include "host/plugins/JsonPreferencesStore.h"
#include "support/MemorySecureStore.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <memory>

// The host's plug-ins over a fresh temporary folder, with the keychain replaced by memory.
struct TestPlatform {
    QTemporaryDir dir;
    std::unique_ptr<PluginRegistry> registry;

    TestPlatform() { reset(); }
    // Over the files of a folder that outlives this object, for a restart in a new process's shape.
    explicit TestPlatform(const QString &folder) : folder_(folder) { reset(); }

    [[nodiscard]] PluginRegistry &plugins() const { return *registry; }

    [[nodiscard]] QString prefsPath() const
    {
        return (folder_.isEmpty() ? dir.path() : folder_) + QStringLiteral("/preferences.json");
    }

    // A fresh registry over the same files, as after a restart of the program.
    void reset()
    {
        registry = std::make_unique<PluginRegistry>();
        registry->registerSecureStore(std::make_unique<MemorySecureStore>());
        registry->registerPackageInfo(std::make_unique<HostPackageInfo>());
        registry->registerPreferences(std::make_unique<JsonPreferencesStore>(prefsPath()));
        registry->registerUrlLauncher(std::make_unique<DesktopUrlLauncher>());
    }

    [[nodiscard]] PreferencesStore &prefs() const { return *registry->preferences(); }

private:
    QString folder_;
};
