#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

class PluginRegistry;
class PreferencesStore;
class SecureStore;

// The program's local state outside its database: the preferences store and the secure
// store that holds the server token.
class AppStorage {
public:
    // The process-wide instance, created on first use.
    static AppStorage &i();

    AppStorage() = default;
    AppStorage(const AppStorage &) = delete;
    AppStorage &operator=(const AppStorage &) = delete;

    // Takes the stores from the platform once; later calls return the same store.
    PreferencesStore &init(const PluginRegistry &plugins);

    [[nodiscard]] bool isLoaded() const { return prefs_ != nullptr; }
    // Valid after init.
    [[nodiscard]] PreferencesStore &prefs() const;
    [[nodiscard]] SecureStore &secure() const;

    // Writes the token under "token", or deletes that entry when none is given.
    QCoro::Task<> setToken(std::optional<QString> token);
    QCoro::Task<std::optional<QString>> token();
    // Whether a token written now is still there after a restart; known after the first read.
    [[nodiscard]] bool tokenPersists() const;

private:
    PreferencesStore *prefs_ = nullptr;
    SecureStore *secure_ = nullptr;
};
