/*
 * Keeps the services a B2B screen works with and turns the signed-in user into answers about side,
 * role, company and store. Setting a different service, or a change inside auth, raises
 * servicesChanged, the notify signal behind every property here, so bindings read their values
 * again. Without auth the role questions answer false, the company id is 0 and the store is empty.
 */
#include "B2bBase.h"

#include "shared/ui/ErrorText.h"
#include "shared/ui/Toaster.h"

#include <cmath>

void B2bBase::setApi(ApiClient *api)
{
    if (api_ == api)
        return;
    api_ = api;
    Q_EMIT servicesChanged();
}

void B2bBase::setAuth(AuthProvider *auth)
{
    if (auth_ == auth)
        return;
    // Drop the old provider's link first; otherwise its changes would keep raising servicesChanged
    // here.
    if (auth_)
        disconnect(auth_, nullptr, this, nullptr);
    auth_ = auth;
    if (auth_)
        connect(auth_, &AuthProvider::changed, this, &B2bBase::servicesChanged);
    Q_EMIT servicesChanged();
}

void B2bBase::setSync(SyncService *sync)
{
    if (sync_ == sync)
        return;
    sync_ = sync;
    Q_EMIT servicesChanged();
}

void B2bBase::setSettings(SettingsController *settings)
{
    if (settings_ == settings)
        return;
    settings_ = settings;
    Q_EMIT servicesChanged();
}

bool B2bBase::hasRole(const QStringList &roles) const
{
    return auth_ && auth_->user() && auth_->user()->hasRole(roles);
}

bool B2bBase::producer() const
{
    return auth_ && auth_->producer();
}

bool B2bBase::producerSide() const
{
    return hasRole({QStringLiteral("OWNER"), QStringLiteral("MANAGER"), QStringLiteral("AGENT")});
}

bool B2bBase::storeSide() const
{
    return hasRole({QStringLiteral("OWNER"), QStringLiteral("MANAGER"), QStringLiteral("OMBORCHI")});
}

bool B2bBase::manager() const
{
    return hasRole({QStringLiteral("OWNER"), QStringLiteral("MANAGER")});
}

qint64 B2bBase::companyId() const
{
    return auth_ && auth_->user() ? auth_->user()->company.id : 0;
}

std::optional<qint64> B2bBase::storeId() const
{
    return auth_ ? auth_->storeId() : std::nullopt;
}

S B2bBase::strings() const
{
    return S(settings_ ? settings_->lang() : QStringLiteral("uz"));
}

QString B2bBase::money2(double value)
{
    // Rounds to whole hundredths, then prints both decimals: 1234.567 becomes 123457 hundredths
    // and reads "1234.57", while 12.5 reads "12.50".
    return QString::number(std::round(value * 100.0) / 100.0, 'f', 2);
}

QString B2bBase::wholeText(double value)
{
    return QString::number(value, 'f', 0);
}

void B2bBase::say(const QString &message, const QString &kind)
{
    Q_EMIT toast(message, kind);
    if (Toaster *toaster = Toaster::of(this))
        toaster->show(message, kind);
}

void B2bBase::sayError(const std::exception_ptr &e)
{
    // Taking an exception_ptr lets a coroutine leave its catch block, check that its object still
    // exists, and only then report.
    say(describeError(e, strings()), QStringLiteral("err"));
}
