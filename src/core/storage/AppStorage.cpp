/*
 * Gives the program one access point to the platform's preferences and secure stores, and keeps
 * the server token in the latter. init() must succeed before the stores or the token are used.
 */
#include "core/storage/AppStorage.h"

#include "core/platform/PlatformError.h"
#include "core/platform/PluginRegistry.h"
#include "core/platform/SecureStore.h"
#include "core/storage/PrefKeys.h"

AppStorage &AppStorage::i()
{
    static AppStorage instance;
    return instance;
}

PreferencesStore &AppStorage::init(const PluginRegistry &plugins)
{
    if (!prefs_) {
        // Both stores are checked before either pointer is set, so a throw leaves the object
        // unloaded and init() can be called again.
        if (!plugins.preferences() || !plugins.secureStore())
            throw PlatformError(QStringLiteral("the host registered no preferences or secure store"));
        prefs_ = plugins.preferences();
        secure_ = plugins.secureStore();
    }
    return *prefs_;
}

PreferencesStore &AppStorage::prefs() const
{
    Q_ASSERT(prefs_);
    return *prefs_;
}

SecureStore &AppStorage::secure() const
{
    Q_ASSERT(secure_);
    return *secure_;
}

QCoro::Task<> AppStorage::setToken(std::optional<QString> token)
{
    if (token)
        co_await secure_->write(SecureKeys::token, *token);
    else
        co_await secure_->remove(SecureKeys::token);
}

bool AppStorage::tokenPersists() const
{
    // Before init() there is no store to ask, and the answer is true.
    return !secure_ || secure_->persistent();
}

QCoro::Task<std::optional<QString>> AppStorage::token()
{
    co_return co_await secure_->read(SecureKeys::token);
}
