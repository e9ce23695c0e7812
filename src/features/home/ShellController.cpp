#include "features/home/ShellController.h"

#include "core/api/ApiClient.h"
#include "core/auth/AuthProvider.h"
#include "core/l10n/S.h"
#include "core/router/AppRouter.h"
#include "core/update/UpdateService.h"
#include "core/utils/Fmt.h"
#include "core/utils/JsonFields.h"
#include "shared/ui/ErrorText.h"

using Json = nlohmann::ordered_json;

ShellController::ShellController(QObject *parent)
    : QObject(parent)
{
    progressTimer_.setSingleShot(true);
    connect(&progressTimer_, &QTimer::timeout, this, &ShellController::refreshBanner);
}

void ShellController::setAuth(AuthProvider *auth)
{
    auth_ = auth;
    connectServices();
}

void ShellController::setUpdate(UpdateService *update)
{
    update_ = update;
    connectServices();
}

void ShellController::setApi(ApiClient *api)
{
    api_ = api;
    connectServices();
}

void ShellController::setSync(SyncService *sync)
{
    sync_ = sync;
    connectServices();
}

void ShellController::setRouter(AppRouter *router)
{
    router_ = router;
    connectServices();
}

void ShellController::setSettings(SettingsController *settings)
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

void ShellController::chooseLanguage(const QString &code)
{
    if (!settings_)
        return;
    // A write that fails later reaches the toast through writeFailed.
    settings_->setLang(code);
}

void ShellController::toggleTheme()
{
    if (!settings_)
        return;
    // Light from dark, dark from light or from the system's choice.
    settings_->setTheme(settings_->themeMode() == SettingsController::ThemeMode::Dark
                            ? SettingsController::ThemeMode::Light
                            : SettingsController::ThemeMode::Dark);
}

void ShellController::connectServices()
{
    Q_EMIT servicesChanged();
    if (auth_)
        connect(auth_, &AuthProvider::changed, this, &ShellController::refresh, Qt::UniqueConnection);
    if (update_)
        connect(update_, &UpdateService::changed, this, &ShellController::refresh, Qt::UniqueConnection);
    if (router_)
        connect(router_, &AppRouter::locationChanged, this, &ShellController::refresh, Qt::UniqueConnection);
    if (api_) {
        connect(api_, &ApiClient::languageChanged, this, &ShellController::refresh, Qt::UniqueConnection);
        connect(api_, &ApiClient::offlineChanged, this, &ShellController::refresh, Qt::UniqueConnection);
    }
    if (sync_)
        connect(sync_, &SyncService::changed, this, &ShellController::syncChanged, Qt::UniqueConnection);
    refresh();
}

QString ShellController::lang() const
{
    return api_ ? api_->language() : QStringLiteral("uz");
}

bool ShellController::bannerOffersUpdate() const
{
    return update_ && update_->available() && !update_->required();
}

void ShellController::refresh()
{
    refreshBanner();
    Q_EMIT navChanged();
}

void ShellController::syncChanged()
{
    if (sync_ && sync_->pulling() && progressShown_.isValid() && progressShown_.elapsed() < progressEveryMs) {
        if (!progressTimer_.isActive())
            progressTimer_.start(int(progressEveryMs - progressShown_.elapsed()));
        return;
    }
    refreshBanner();
}

void ShellController::refreshBanner()
{
    progressTimer_.stop();
    QStringList lines;
    const S s(lang());
    if (bannerOffersUpdate())
        lines << s.t(QStringLiteral("updateAvailable"), {{QStringLiteral("v"), update_->latest()}});
    if (api_ && api_->offline() && api_->cachedAt().isValid())
        lines << s.t(QStringLiteral("offlineBanner"), {{QStringLiteral("time"), Fmt::time(api_->cachedAt())}});
    if (auth_ && auth_->offlineSession())
        lines << (sync_ && sync_->online()
                      ? s.t(QStringLiteral("signInToSend"), {{QStringLiteral("n"), Fmt::n(double(sync_->pendingCount()))}})
                      : s.t(QStringLiteral("offlineSession")));
    if (sync_ && sync_->pulling()) {
        lines << s.t(QStringLiteral("catalogueLoading"), {{QStringLiteral("done"), Fmt::n(double(sync_->pullReceived()))},
                                                          {QStringLiteral("total"), Fmt::n(double(sync_->pullTotal()))}});
        progressShown_.start();
    } else {
        progressShown_.invalidate();
    }
    const QString banner = lines.join(QStringLiteral(" · "));
    if (banner != banner_) {
        banner_ = banner;
        Q_EMIT bannerChanged();
    }
}

QVariantList ShellController::visible() const
{
    return router_ ? router_->visiblePages() : QVariantList();
}

QVariantList ShellController::barPages() const
{
    return visible().mid(0, 4);
}

QVariantList ShellController::overflowPages() const
{
    return visible().mid(4);
}

bool ShellController::hasMore() const
{
    return visible().size() > 4;
}

bool ShellController::moreSelected() const
{
    if (!router_)
        return false;
    const QString current = router_->page();
    for (const QVariant &p : overflowPages())
        if (p.toMap().value(QStringLiteral("key")).toString() == current)
            return true;
    return false;
}

int ShellController::barIndex() const
{
    if (moreSelected())
        return 4;
    const QString current = router_ ? router_->page() : QString();
    const QVariantList bar = barPages();
    for (int i = 0; i < bar.size(); ++i)
        if (bar.at(i).toMap().value(QStringLiteral("key")).toString() == current)
            return i;
    return 0;
}

QString ShellController::titleKey() const
{
    const QVariantList pages = visible();
    const QString current = router_ ? router_->page() : QString();
    for (const QVariant &p : pages)
        if (p.toMap().value(QStringLiteral("key")).toString() == current)
            return p.toMap().value(QStringLiteral("label")).toString();
    return pages.isEmpty() ? QString() : pages.constFirst().toMap().value(QStringLiteral("label")).toString();
}

QString ShellController::avatarLetter() const
{
    if (!auth_ || !auth_->user())
        return QStringLiteral("?");
    const QString name = auth_->user()->firstName.trimmed().isEmpty() ? auth_->user()->username.trimmed()
                                                                      : auth_->user()->firstName.trimmed();
    return name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper();
}

void ShellController::openPage(const QString &key)
{
    if (!router_)
        return;
    if (router_->page() == key)
        Q_EMIT pageReset(key);
    router_->go(u'/' + key);
}

void ShellController::chooseStore(qint64 id)
{
    if (!auth_)
        return;
    try {
        auth_->setStore(id);
        Q_EMIT storeChosen(id);
    } catch (const std::exception &e) {
        Q_EMIT toast(describeError(e, S(lang())), QStringLiteral("err"));
    }
}

void ShellController::logout()
{
    if (auth_)
        QCoro::connect(auth_->logout(true), this, [] {});
}

void ShellController::startCashierSwitch()
{
    QCoro::connect(startCashierSwitchAsync(), this, [] {});
}

QCoro::Task<> ShellController::startCashierSwitchAsync()
{
    if (!auth_)
        co_return;
    QPointer<ShellController> self(this);
    Json list;
    try {
        list = co_await auth_->pinUsers();
    } catch (const std::exception &e) {
        if (self)
            Q_EMIT toast(describeError(e, S(lang())), QStringLiteral("err"));
        co_return;
    }
    if (!self)
        co_return;
    QVariantList users;
    if (list.is_array()) {
        for (const Json &u : list) {
            if (!u.is_object())
                continue;
            const QString first = JsonFields::text(u, "first_name");
            const QString last = JsonFields::text(u, "last_name");
            const QString username = JsonFields::text(u, "username");
            const QString name = first.isEmpty() ? username : (first + u' ' + last).trimmed();
            const qint64 id = u.value("id", Json(0)).is_number_integer() ? u["id"].get<qint64>() : 0;
            users << QVariantMap{{QStringLiteral("id"), id},
                                 {QStringLiteral("username"), username},
                                 {QStringLiteral("name"), name},
                                 {QStringLiteral("letterName"), first.isEmpty() ? username : first},
                                 {QStringLiteral("role"), JsonFields::text(u, "role")},
                                 {QStringLiteral("current"), auth_ && id == auth_->userId()}};
        }
    }
    if (users.isEmpty()) {
        Q_EMIT toast(S(lang()).t(QStringLiteral("noPinUsers")), QStringLiteral("warn"));
        // Those who can set PINs are taken to where they are set.
        if (auth_ && auth_->user() && auth_->user()->isManager() && router_)
            router_->go(QStringLiteral("/sozlamalar/employees"));
        co_return;
    }
    Q_EMIT pinUsersReady(users);
}

void ShellController::switchCashier(qint64 userId, const QString &pin)
{
    QCoro::connect(switchCashierAsync(userId, pin), this, [] {});
}

QCoro::Task<> ShellController::switchCashierAsync(qint64 userId, QString pin)
{
    if (!auth_)
        co_return;
    QPointer<ShellController> self(this);
    try {
        const AppUser user = co_await auth_->pinSwitch(userId, pin.trimmed());
        if (self)
            Q_EMIT toast(S(lang()).t(QStringLiteral("switchCashier")) + QStringLiteral(": ") + user.displayName(),
                         QStringLiteral("ok"));
    } catch (const std::exception &e) {
        if (self)
            Q_EMIT toast(describeError(e, S(lang())), QStringLiteral("err"));
    }
}
