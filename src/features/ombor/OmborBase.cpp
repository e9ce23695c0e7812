/*
 * Implements the plumbing the warehouse controllers build on: replacing services, deriving
 * permissions and language from them, formatting numbers and showing toasts. A replaced service,
 * or a change inside the auth provider, ends in `servicesChanged`, which makes bound properties
 * re-read their values. Services are held weakly, so the getters here check for null first.
 */
#include "OmborBase.h"

#include "shared/ui/ErrorText.h"
#include "shared/ui/Toaster.h"

#include <QJsonDocument>
#include <cmath>

void OmborBase::setApi(ApiClient *api)
{
    if (api_ == api)
        return;
    api_ = api;
    Q_EMIT servicesChanged();
}

void OmborBase::setAuth(AuthProvider *auth)
{
    if (auth_ == auth)
        return;
    // Without this the previous provider would go on triggering `servicesChanged` here.
    if (auth_)
        disconnect(auth_, nullptr, this, nullptr);
    auth_ = auth;
    if (auth_)
        connect(auth_, &AuthProvider::changed, this, &OmborBase::servicesChanged);
    Q_EMIT servicesChanged();
}

void OmborBase::setSync(SyncService *sync)
{
    if (sync_ == sync)
        return;
    sync_ = sync;
    Q_EMIT servicesChanged();
}

void OmborBase::setSettings(SettingsController *settings)
{
    if (settings_ == settings)
        return;
    settings_ = settings;
    Q_EMIT servicesChanged();
}

bool OmborBase::canWrite() const
{
    return auth_ && auth_->user()
           && auth_->user()->hasRole({QStringLiteral("OWNER"), QStringLiteral("MANAGER"), QStringLiteral("OMBORCHI")});
}

bool OmborBase::producer() const
{
    return auth_ && auth_->producer();
}

std::optional<qint64> OmborBase::storeId() const
{
    return auth_ ? auth_->storeId() : std::nullopt;
}

S OmborBase::strings() const
{
    return S(settings_ ? settings_->lang() : QStringLiteral("uz"));
}

// Rounds first and then pads: 12.346 becomes "12.35" and 5 becomes "5.00".
QString OmborBase::money2(double value)
{
    return QString::number(std::round(value * 100.0) / 100.0, 'f', 2);
}

QString OmborBase::fixed3(double value)
{
    return QString::number(std::round(value * 1000.0) / 1000.0, 'f', 3);
}

QString OmborBase::wholeText(double value, bool emptyZero)
{
    if (emptyZero && value == 0)
        return {};
    return QString::number(value, 'f', 0);
}

OmborBase::Json OmborBase::toJson(const QVariant &value)
{
    // A value that is neither a map nor a list gives an empty document, and so an empty object
    // below.
    const QByteArray text = QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact);
    if (text.isEmpty())
        return Json::object();
    // Exceptions are off, so text that fails to parse yields a discarded value instead of
    // throwing.
    return Json::parse(text.toStdString(), nullptr, false);
}

void OmborBase::say(const QString &message, const QString &kind)
{
    Q_EMIT toast(message, kind);
    if (Toaster *toaster = Toaster::of(this))
        toaster->show(message, kind);
}

void OmborBase::sayError(const std::exception_ptr &e)
{
    say(describeError(e, strings()), QStringLiteral("err"));
}

QCoro::Task<> OmborBase::follow()
{
    // The local pointer is tested once; without a sync service this step does nothing.
    if (QPointer<SyncService> sync = sync_)
        co_await sync->fullPull();
}
