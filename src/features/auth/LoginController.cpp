#include "features/auth/LoginController.h"

#include "core/api/ApiException.h"
#include "core/auth/AuthProvider.h"
#include "core/l10n/S.h"
#include "core/settings/SettingsController.h"
#include "shared/ui/ErrorText.h"

void LoginController::setAuth(AuthProvider *auth)
{
    auth_ = auth;
    Q_EMIT servicesChanged();
}

void LoginController::setSettings(SettingsController *settings)
{
    if (settings_)
        disconnect(settings_, nullptr, this, nullptr);
    settings_ = settings;
    // Preferences are written after the change is shown; a write that fails is said here.
    if (settings_)
        connect(settings_, &SettingsController::writeFailed, this,
                [this](const QString &message) { Q_EMIT toast(message, QStringLiteral("err")); });
    Q_EMIT servicesChanged();
}

void LoginController::setApi(ApiClient *api)
{
    api_ = api;
    Q_EMIT servicesChanged();
}

void LoginController::setPasswordVisible(bool visible)
{
    if (passwordVisible_ == visible)
        return;
    passwordVisible_ = visible;
    Q_EMIT stateChanged();
}

QString LoginController::text(const char *key) const
{
    return S(settings_ ? settings_->lang() : QStringLiteral("uz")).t(QString::fromLatin1(key));
}

void LoginController::submit(const QString &username, const QString &password)
{
    QCoro::connect(submitAsync(username, password), this, [] {});
}

QCoro::Task<> LoginController::submitAsync(QString username, QString password)
{
    if (busy_ || !auth_)
        co_return;
    busy_ = true;
    errorText_.clear();
    Q_EMIT stateChanged();
    QPointer<LoginController> self(this);
    QPointer<AuthProvider> auth = auth_;
    try {
        co_await auth->login(username.trimmed(), password);
        if (self)
            Q_EMIT toast(text("welcome") + QStringLiteral(", ") + auth->displayName() + u'!', QStringLiteral("ok"));
    } catch (const std::exception &e) {
        if (self) {
            errorText_ = describeError(e, S(settings_ ? settings_->lang() : QStringLiteral("uz")));
            // Out of reach: say which server, the usual cause being a wrong address.
            const auto *api = dynamic_cast<const ApiException *>(&e);
            if (api && api->network() && settings_)
                errorText_ += QStringLiteral(" — ") + text("serverUrl") + QStringLiteral(": ") + settings_->apiBase();
        }
    }
    if (!self)
        co_return;
    busy_ = false;
    Q_EMIT stateChanged();
}

void LoginController::reportWriteFailure(const std::exception &e)
{
    Q_EMIT toast(describeError(e, S(settings_ ? settings_->lang() : QStringLiteral("uz"))), QStringLiteral("err"));
}

void LoginController::chooseLanguage(const QString &code)
{
    if (!settings_)
        return;
    // A write that fails later reaches the toast through writeFailed.
    settings_->setLang(code);
}

void LoginController::toggleTheme()
{
    if (!settings_)
        return;
    settings_->setTheme(settings_->themeMode() == SettingsController::ThemeMode::Dark
                            ? SettingsController::ThemeMode::Light
                            : SettingsController::ThemeMode::Dark);
}

void LoginController::saveServer(const QString &address)
{
    if (!settings_)
        return;
    try {
        settings_->setApiBase(address);
        // The address is asked for once and everything else depends on it: it is said saved only once it is.
        settings_->persist();
        // Signed out, nothing hangs on the old server: the next request goes to the new one.
        if (api_ && !(auth_ && auth_->signedIn())) {
            api_->setApiBase(settings_->apiBase());
            errorText_.clear();
            Q_EMIT stateChanged();
            Q_EMIT toast(text("saved"), QStringLiteral("info"));
            return;
        }
        Q_EMIT toast(text("saved") + QStringLiteral(" — ") + text("restartApp"), QStringLiteral("info"));
    } catch (const std::exception &e) {
        reportWriteFailure(e);
    }
}
