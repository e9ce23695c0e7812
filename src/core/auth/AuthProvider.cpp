#include "core/auth/AuthProvider.h"

#include "core/api/ApiClient.h"
#include "core/l10n/S.h"
#include "core/platform/PackageInfo.h"
#include "core/platform/PreferencesStore.h"
#include "core/storage/AppStorage.h"
#include "core/storage/PrefKeys.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QDateTime>
#include <QLoggingCategory>
#include <QPointer>
#include <QSysInfo>

Q_LOGGING_CATEGORY(lcAuth, "zarivo.auth")

// The service lives as long as the program; the guards after each wait only matter when a
// test or a closing window removes it while a request is still out.

using Json = nlohmann::ordered_json;

namespace {
std::optional<Json> storedJson(const PreferencesStore &prefs, const QString &key)
{
    const QVariant v = prefs.value(key);
    if (!v.isValid())
        return std::nullopt;
    const QByteArray text = v.toString().toUtf8();
    Json j = Json::parse(text.constBegin(), text.constEnd(), nullptr, false);
    if (j.is_discarded())
        return std::nullopt;
    return j;
}

QList<StoreBrief> storesFrom(const Json &list)
{
    QList<StoreBrief> out;
    if (!list.is_array())
        return out;
    for (const Json &s : list) {
        if (s.is_object() && s.contains("is_active") && s["is_active"].is_boolean() && !s["is_active"].get<bool>())
            continue;
        out << StoreBrief::fromJson(s);
    }
    return out;
}
} // namespace

AuthProvider::AuthProvider(ApiClient &api, PreferencesStore &prefs, AppStorage &storage, const PackageInfo *package,
                           QObject *parent)
    : QObject(parent), api_(api), prefs_(prefs), storage_(storage), package_(package)
{
}

QString AuthProvider::platformWord() const
{
    if (package_ && !package_->platform().isEmpty())
        return package_->platform();
#if defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#else
    return QStringLiteral("linux");
#endif
}

bool AuthProvider::signedIn() const
{
    return user_.has_value() && (api_.token().has_value() || offline_);
}

bool AuthProvider::canSend() const
{
    return api_.token().has_value() && user_.has_value();
}

QCoro::Task<> AuthProvider::init()
{
    try {
        api_.setToken(co_await storage_.token());
    } catch (const std::exception &e) {
        qCWarning(lcAuth) << "the token could not be read:" << e.what();
    }
    api_.setOnUnauthorized([this] {
        // The switch itself revokes the token it replaces: a request of the old session refused
        // while the switch's answer is on its way says nothing about the new one.
        if (switching_)
            return;
        // Without a token nothing is signed in to sign out of; the offline session waits for a sign-in.
        if (offline_ && !api_.token())
            return;
        auto task = logout(false);
        Q_UNUSED(task);
    });
    if (const auto me = storedJson(prefs_, PrefKeys::me)) {
        try {
            user_ = AppUser::fromJson(*me);
        } catch (const std::exception &) {
            user_.reset();
        }
    }
    restoreSavedStores();
    // A till whose token could not outlive the last run (no keychain) starts from the cached user and sells
    // offline; with a keychain, a cached user without a token means a sign-in as before.
    offline_ = user_ && !api_.token() && !storage_.tokenPersists();
    if (package_) {
        const QString v = package_->version();
        if (!v.isEmpty())
            appVersion_ = v;
    }
    ready_ = true;
    Q_EMIT changed();

    if (api_.token()) {
        auto refresh = [](AuthProvider *self) -> QCoro::Task<> {
            try {
                co_await self->refreshMe();
            } catch (...) {
                // Offline start: the cached user stays.
            }
        };
        auto r = refresh(this);
        auto s = loadStores();
        Q_UNUSED(r);
        Q_UNUSED(s);
    }
}

void AuthProvider::restoreSavedStores()
{
    if (const auto saved = storedJson(prefs_, PrefKeys::stores)) {
        try {
            stores_ = storesFrom(*saved);
        } catch (const std::exception &) {
            stores_.clear();
        }
    }
}

void AuthProvider::saveUser()
{
    prefs_.setValue(PrefKeys::me, QString::fromStdString(user_->raw.dump()));
}

void AuthProvider::saveStores()
{
    Json list = Json::array();
    for (const StoreBrief &s : stores_)
        list.push_back(s.toJson());
    prefs_.setValue(PrefKeys::stores, QString::fromStdString(list.dump()));
}

QCoro::Task<> AuthProvider::apply(Json answer)
{
    if (!answer.is_object() || !answer.contains("token") || !answer["token"].is_string())
        throw ApiException(QStringLiteral("the server answered without a token"), 0, false);
    const QString token = QString::fromStdString(answer["token"].get<std::string>());
    AppUser user;
    try {
        user = AppUser::fromJson(answer.value("user", Json::object()));
    } catch (const std::exception &) {
        throw ApiException(QStringLiteral("the server answered without a user"), 0, false);
    }
    const QPointer<AuthProvider> self(this);
    // The outbox of an offline session belongs to its company: another company's account may not send it.
    if (offline_ && user_ && user.company.id != user_->company.id) {
        const QString company = user_->company.name;
        api_.setToken(token);
        try {
            co_await api_.post(QStringLiteral("/auth/logout/"));
        } catch (...) {
        }
        if (self)
            api_.setToken(std::nullopt);
        throw ApiException(S(api_.language()).t(QStringLiteral("offlineOtherCompany"), {{QStringLiteral("company"), company}}),
                           400, false);
    }
    api_.setToken(token);
    co_await storage_.setToken(token);
    if (!self)
        co_return;
    user_ = std::move(user);
    offline_ = false;
    saveUser();
    co_await loadStores();
    if (!self)
        co_return;
    Q_EMIT changed();
}

QCoro::Task<> AuthProvider::login(QString username, QString password)
{
    const QString fp = co_await fingerprint();
    QString host = package_ ? package_->hostName() : QSysInfo::machineHostName();
    const Json body = {
        {"username", username.toStdString()},
        {"password", password.toStdString()},
        {"device",
         {{"name", (platformWord() + u' ' + host).trimmed().toStdString()},
          {"fingerprint", fp.toStdString()},
          {"platform", platformWord().toStdString()},
          {"app_version", appVersion_.value_or(QString()).toStdString()}}},
    };
    const Json answer = co_await api_.post(QStringLiteral("/auth/login/"), body);
    co_await apply(answer);
}

QCoro::Task<> AuthProvider::refreshMe()
{
    const QPointer<AuthProvider> self(this);
    const Json me = co_await api_.get(QStringLiteral("/auth/me/"));
    if (!self)
        co_return;
    user_ = AppUser::fromJson(me);
    saveUser();
    Q_EMIT changed();
}

QCoro::Task<> AuthProvider::loadStores()
{
    const QPointer<AuthProvider> self(this);
    try {
        const Json list = co_await api_.all(QStringLiteral("/stores/"));
        if (!self)
            co_return;
        stores_ = storesFrom(list);
        saveStores();
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        qCDebug(lcAuth) << "stores not loaded:" << e.what();
        if (stores_.isEmpty())
            restoreSavedStores();
    }
    Q_EMIT changed();
}

void AuthProvider::setStore(qint64 id)
{
    prefs_.setValue(PrefKeys::storeId, id);
    Q_EMIT changed();
}

QCoro::Task<Json> AuthProvider::pinUsers()
{
    const Json list = co_await api_.get(QStringLiteral("/auth/pin-users/"));
    if (list.is_object() && list.contains("results"))
        co_return list["results"];
    co_return list;
}

QCoro::Task<AppUser> AuthProvider::pinSwitch(qint64 userId, QString pin)
{
    const Json body = {{"user_id", userId}, {"pin", pin.toStdString()}};
    const QPointer<AuthProvider> self(this);
    switching_ = true;
    Json answer;
    try {
        answer = co_await api_.post(QStringLiteral("/auth/pin-switch/"), body);
    } catch (...) {
        if (self)
            switching_ = false;
        throw;
    }
    if (!self)
        throw ApiException(QStringLiteral("signed out during the switch"), 401, false);
    switching_ = false;
    co_await apply(answer);
    // The new session may have ended while the stores loaded (its token refused): nobody to hand back.
    if (!self || !user_)
        throw ApiException(QStringLiteral("signed out during the switch"), 401, false);
    // A copy: QCoro moves from an lvalue given to co_return.
    co_return AppUser(*user_);
}

QCoro::Task<> AuthProvider::logout(bool callServer)
{
    if (callServer && api_.token()) {
        try {
            co_await api_.post(QStringLiteral("/auth/logout/"));
        } catch (...) {
            // Signing out never depends on the server.
        }
    }
    api_.setToken(std::nullopt);
    user_.reset();
    offline_ = false;
    stores_.clear();
    try {
        co_await storage_.setToken(std::nullopt);
    } catch (const std::exception &e) {
        qCWarning(lcAuth) << "the token could not be deleted:" << e.what();
    }
    try {
        prefs_.remove(PrefKeys::me);
        prefs_.remove(PrefKeys::stores);
    } catch (const std::exception &e) {
        qCWarning(lcAuth) << "the cached user could not be removed:" << e.what();
    }
    Q_EMIT changed();
}

QCoro::Task<QString> AuthProvider::fingerprint()
{
    const QVariant stored = prefs_.value(PrefKeys::deviceFp);
    if (stored.isValid() && !stored.toString().isEmpty())
        co_return stored.toString();
    const QString host = package_ ? package_->hostName() : QSysInfo::machineHostName();
    // The time alone repeats within a millisecond; the random part keeps two devices apart.
    const QString seed = QString::number(QDateTime::currentMSecsSinceEpoch() * 1000) + u'-'
                         + QString::number(QRandomGenerator::system()->generate64()) + u'-' + platformWord() + u'-'
                         + host;
    const QString fp = QString::fromLatin1(
        QCryptographicHash::hash(seed.toLatin1(), QCryptographicHash::Sha1).toHex().left(32));
    prefs_.setValue(PrefKeys::deviceFp, fp);
    co_return fp;
}

std::optional<qint64> AuthProvider::storeId() const
{
    const QVariant saved = prefs_.value(PrefKeys::storeId);
    if (saved.isValid()) {
        bool ok = false;
        const qint64 s = saved.toLongLong(&ok);
        if (ok)
            for (const StoreBrief &store : stores_)
                if (store.id == s)
                    return s;
    }
    if (!stores_.isEmpty())
        return stores_.constFirst().id;
    if (user_ && !user_->stores.isEmpty())
        return user_->stores.constFirst().id;
    return std::nullopt;
}

std::optional<StoreBrief> AuthProvider::store() const
{
    const auto id = storeId();
    if (!id)
        return std::nullopt;
    for (const StoreBrief &s : stores_)
        if (s.id == *id)
            return s;
    if (user_)
        for (const StoreBrief &s : user_->stores)
            if (s.id == *id)
                return s;
    return std::nullopt;
}

QString AuthProvider::storeName() const
{
    const auto s = store();
    return s ? s->name : QString();
}

QVariantList AuthProvider::storeList() const
{
    QVariantList out;
    const auto selected = storeId();
    for (const StoreBrief &s : stores_)
        out << QVariantMap{{QStringLiteral("id"), s.id},
                           {QStringLiteral("name"), s.name},
                           {QStringLiteral("selected"), selected && *selected == s.id}};
    return out;
}
