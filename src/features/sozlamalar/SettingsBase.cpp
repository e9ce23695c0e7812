/*
 * Holds the services of a settings screen and passes their changes on to the derived controller.
 * Each setter ignores an unchanged pointer; those for services with a watched `changed` signal
 * also drop the old connections, connect the new service and call servicesNotified, where a
 * derived class emits its own signals. The rest are helpers for translated strings, toasts and
 * guarded settings writes.
 */
#include "SettingsBase.h"

#include "shared/ui/ErrorText.h"
#include "shared/ui/Toaster.h"

#include <QClipboard>
#include <QGuiApplication>

// The API client is not watched, so a new one emits servicesChanged but does not call
// servicesNotified.
void SettingsBase::setApi(ApiClient *api)
{
    if (api_ == api)
        return;
    api_ = api;
    Q_EMIT servicesChanged();
}

void SettingsBase::setAuth(AuthProvider *auth)
{
    if (auth_ == auth)
        return;
    // Removes every connection from the old service to this object; otherwise the old one would go
    // on triggering notifications after the swap.
    if (auth_)
        disconnect(auth_, nullptr, this, nullptr);
    auth_ = auth;
    // Unlike the other watched services, a change inside auth also emits servicesChanged, because
    // `manager` and `owner` depend on the signed-in user and notify through that signal.
    if (auth_)
        connect(auth_, &AuthProvider::changed, this, [this] {
            Q_EMIT servicesChanged();
            servicesNotified();
        });
    Q_EMIT servicesChanged();
    servicesNotified();
}

void SettingsBase::setSync(SyncService *sync)
{
    if (sync_ == sync)
        return;
    if (sync_)
        disconnect(sync_, nullptr, this, nullptr);
    sync_ = sync;
    if (sync_)
        connect(sync_, &SyncService::changed, this, [this] { servicesNotified(); });
    Q_EMIT servicesChanged();
    servicesNotified();
}

void SettingsBase::setSettings(SettingsController *settings)
{
    if (settings_ == settings)
        return;
    if (settings_)
        disconnect(settings_, nullptr, this, nullptr);
    settings_ = settings;
    if (settings_)
        connect(settings_, &SettingsController::changed, this, [this] { servicesNotified(); });
    Q_EMIT servicesChanged();
    servicesNotified();
}

void SettingsBase::setPrinter(PrinterService *printer)
{
    if (printer_ == printer)
        return;
    if (printer_)
        disconnect(printer_, nullptr, this, nullptr);
    printer_ = printer;
    if (printer_)
        connect(printer_, &PrinterService::changed, this, [this] { servicesNotified(); });
    Q_EMIT servicesChanged();
    servicesNotified();
}

void SettingsBase::setUpdate(UpdateService *update)
{
    if (update_ == update)
        return;
    if (update_)
        disconnect(update_, nullptr, this, nullptr);
    update_ = update;
    if (update_)
        connect(update_, &UpdateService::changed, this, [this] { servicesNotified(); });
    Q_EMIT servicesChanged();
    servicesNotified();
}

bool SettingsBase::manager() const
{
    return auth_ && auth_->user() && auth_->user()->isManager();
}

bool SettingsBase::owner() const
{
    return auth_ && auth_->user() && auth_->user()->hasRole({QStringLiteral("OWNER")});
}

// Built anew on each call, so a caller gets the language set at that moment, or "uz" without
// settings.
S SettingsBase::strings() const
{
    return S(settings_ ? settings_->lang() : QStringLiteral("uz"));
}

// The signal goes out even when no toaster is found for this object.
void SettingsBase::say(const QString &message, const QString &kind)
{
    Q_EMIT toast(message, kind);
    if (Toaster *toaster = Toaster::of(this))
        toaster->show(message, kind);
}

void SettingsBase::sayError(const std::exception_ptr &e)
{
    say(describeError(e, strings()), QStringLiteral("err"));
}

// Without settings it returns false and shows nothing; a thrown refusal is shown here, so callers
// only have to handle success.
bool SettingsBase::write(const QString &key, const QVariant &value)
{
    if (!settings_)
        return false;
    try {
        settings_->set(key, value);
    } catch (...) {
        sayError(std::current_exception());
        return false;
    }
    return true;
}

void SettingsBase::setSwitch(const QString &key, bool on)
{
    if (write(key, on))
        say(strings().t(QStringLiteral("saved")), QStringLiteral("ok"));
}

QString SettingsBase::displayUrl(const QString &token) const
{
    // Missing settings also give an empty link, as the base address comes from them.
    if (token.isEmpty() || !settings_)
        return {};
    return settings_->apiBase() + QStringLiteral("/app/display/?token=") + token;
}

void SettingsBase::copyText(const QString &text)
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
    say(strings().t(QStringLiteral("copied")), QStringLiteral("ok"));
}
