#include "core/update/UpdateService.h"

#include "core/api/ApiClient.h"
#include "core/l10n/S.h"
#include "core/platform/UrlLauncher.h"

#include <QPointer>
#include <QRegularExpression>
#include <QUrl>

UpdateService::UpdateService(ApiClient &api, QString platform, UrlLauncher *launcher, QObject *parent)
    : QObject(parent), api_(api), platform_(std::move(platform)), launcher_(launcher)
{
    // The error text is in the request language.
    connect(&api_, &ApiClient::languageChanged, this, &UpdateService::changed);
}

int UpdateService::compareVersions(const QString &a, const QString &b)
{
    static const QRegularExpression digits(QStringLiteral("\\d+"));
    auto parts = [](const QString &v) {
        std::array<qint64, 3> out{0, 0, 0};
        int i = 0;
        auto it = digits.globalMatch(v);
        while (it.hasNext() && i < 3)
            out[size_t(i++)] = it.next().captured().left(15).toLongLong();
        return out;
    };
    const auto pa = parts(a);
    const auto pb = parts(b);
    for (size_t i = 0; i < 3; ++i)
        if (pa[i] != pb[i])
            return pa[i] < pb[i] ? -1 : 1;
    return 0;
}

void UpdateService::setCurrent(QString version)
{
    current_ = std::move(version);
    Q_EMIT changed();
}

QCoro::Task<> UpdateService::check(bool force)
{
    if (!force && checkedAt_.isValid()
        && checkedAt_.msecsTo(QDateTime::currentDateTimeUtc()) < recheckAfterMs)
        co_return;
    const QPointer<UpdateService> self(this);
    try {
        ApiQuery query;
        query.append({QStringLiteral("platform"), platform_});
        query.append({QStringLiteral("current"), current_});
        const auto answer = co_await api_.get(QStringLiteral("/app/version/"), query);
        if (!self)
            co_return;
        info_ = ReleaseInfo::fromJson(answer, current_);
        checkedAt_ = QDateTime::currentDateTimeUtc();
        error_.reset();
    } catch (const ApiException &e) {
        if (!self)
            co_return;
        error_ = e;
    }
    Q_EMIT changed();
}

void UpdateService::recheck()
{
    auto task = check(true);
    Q_UNUSED(task);
}

void UpdateService::install()
{
    if (!info_ || !launcher_)
        return;
    const QString address = !info_->url.isEmpty() ? info_->url : info_->storeUrl;
    if (!address.isEmpty())
        launcher_->open(QUrl(address));
}

QString UpdateService::errorText() const
{
    if (!error_)
        return {};
    const S s(api_.language());
    if (error_->network())
        return s.t(QStringLiteral("offline"));
    if (error_->status() == 401)
        return s.t(QStringLiteral("sessionExpired"));
    return error_->message();
}
