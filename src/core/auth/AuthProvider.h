#pragma once

#include "core/auth/AppUser.h"
#include "core/auth/StoreBrief.h"

#include <QCoroTask>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <nlohmann/json.hpp>
#include <optional>

class ApiClient;
class AppStorage;
class PackageInfo;
class PreferencesStore;

// Who is signed in, with which company and stores, and which store is selected. Keeps the
// token in the secure store and the user and stores in the preferences, so the program starts
// signed in and usable without a network.
class AuthProvider : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("created once by the application root")

    Q_PROPERTY(bool ready READ ready NOTIFY changed)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    // Started from the cached user without a token (no keychain kept it): the till sells into the outbox and
    // nothing is sent until someone signs in.
    Q_PROPERTY(bool offlineSession READ offlineSession NOTIFY changed)
    Q_PROPERTY(QString displayName READ displayName NOTIFY changed)
    Q_PROPERTY(QString username READ username NOTIFY changed)
    Q_PROPERTY(QString role READ role NOTIFY changed)
    Q_PROPERTY(QString companyName READ companyName NOTIFY changed)
    Q_PROPERTY(bool producer READ producer NOTIFY changed)
    Q_PROPERTY(qint64 userId READ userId NOTIFY changed)
    Q_PROPERTY(qint64 storeId READ storeIdOrZero NOTIFY changed)
    Q_PROPERTY(QString storeName READ storeName NOTIFY changed)
    // Each as {"id", "name", "selected"}.
    Q_PROPERTY(QVariantList storeList READ storeList NOTIFY changed)

public:
    using Json = nlohmann::ordered_json;

    AuthProvider(ApiClient &api, PreferencesStore &prefs, AppStorage &storage, const PackageInfo *package,
                 QObject *parent = nullptr);

    // Loads the cached state, becomes ready, then refreshes in the background when a token is held.
    QCoro::Task<> init();
    // Throws the client's ApiException; nothing changes on failure.
    QCoro::Task<> login(QString username, QString password);
    QCoro::Task<> refreshMe();
    // Never fails: falls back to the saved list.
    QCoro::Task<> loadStores();
    // Saves "storeId"; throws PlatformError when the preferences refuse it.
    void setStore(qint64 id);
    QCoro::Task<Json> pinUsers();
    QCoro::Task<AppUser> pinSwitch(qint64 userId, QString pin);
    // Always signs out locally; server failures are ignored.
    QCoro::Task<> logout(bool callServer = true);
    QCoro::Task<QString> fingerprint();

    [[nodiscard]] bool ready() const { return ready_; }
    // A user is known and the program is usable: with a token, or in an offline session.
    [[nodiscard]] bool signedIn() const;
    // A token is held: requests that need a sign-in may go out.
    [[nodiscard]] bool canSend() const;
    [[nodiscard]] bool offlineSession() const { return offline_ && user_.has_value(); }
    [[nodiscard]] const std::optional<AppUser> &user() const { return user_; }
    [[nodiscard]] const QList<StoreBrief> &stores() const { return stores_; }
    [[nodiscard]] const std::optional<QString> &appVersion() const { return appVersion_; }
    // The preferences the user and stores are kept in; the B2B cart lives there too.
    [[nodiscard]] PreferencesStore &prefs() const { return prefs_; }
    [[nodiscard]] std::optional<qint64> storeId() const;
    [[nodiscard]] std::optional<StoreBrief> store() const;
    // The platform word of the running system ("linux", "macos").
    [[nodiscard]] QString platformWord() const;

    [[nodiscard]] QString displayName() const { return user_ ? user_->displayName() : QString(); }
    [[nodiscard]] QString username() const { return user_ ? user_->username : QString(); }
    [[nodiscard]] QString role() const { return user_ ? user_->role : QString(); }
    [[nodiscard]] QString companyName() const { return user_ ? user_->company.name : QString(); }
    [[nodiscard]] bool producer() const { return user_ && user_->isProducer(); }
    [[nodiscard]] qint64 userId() const { return user_ ? user_->id : 0; }
    [[nodiscard]] qint64 storeIdOrZero() const { return storeId().value_or(0); }
    [[nodiscard]] QString storeName() const;
    [[nodiscard]] QVariantList storeList() const;

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> apply(Json answer);
    void saveUser();
    void saveStores();
    void restoreSavedStores();

    ApiClient &api_;
    PreferencesStore &prefs_;
    AppStorage &storage_;
    const PackageInfo *package_;
    std::optional<AppUser> user_;
    // A PIN switch is waiting for its answer.
    bool switching_ = false;
    QList<StoreBrief> stores_;
    bool ready_ = false;
    bool offline_ = false;
    std::optional<QString> appVersion_;
};
