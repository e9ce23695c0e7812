#pragma once

#include <QCoroTask>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "core/api/ApiClient.h"
#include "core/auth/AuthProvider.h"
#include "core/router/AppRouter.h"
#include "core/sync/SyncService.h"
#include "core/settings/SettingsController.h"
#include "core/update/UpdateService.h"

// The home shell's rules: which pages the bottom bar and the "more" sheet hold, which item is
// selected, the banner lines, the store choice and the cashier switch by PIN.
class ShellController : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(AuthProvider *auth READ auth WRITE setAuth NOTIFY servicesChanged)
    Q_PROPERTY(UpdateService *update READ update WRITE setUpdate NOTIFY servicesChanged)
    Q_PROPERTY(ApiClient *api READ api WRITE setApi NOTIFY servicesChanged)
    Q_PROPERTY(AppRouter *router READ router WRITE setRouter NOTIFY servicesChanged)
    // Its pull progress shows in the banner while a catalogue arrives.
    Q_PROPERTY(SyncService *sync READ sync WRITE setSync NOTIFY servicesChanged)
    // For the language and theme of the user menu.
    Q_PROPERTY(SettingsController *settings READ settings WRITE setSettings NOTIFY servicesChanged)
    // The banner text ("" for no banner), rebuilt by `refresh`.
    Q_PROPERTY(QString banner READ banner NOTIFY bannerChanged)
    Q_PROPERTY(bool bannerOffersUpdate READ bannerOffersUpdate NOTIFY bannerChanged)
    // Narrow layout: the first four visible pages and the rest.
    Q_PROPERTY(QVariantList barPages READ barPages NOTIFY navChanged)
    Q_PROPERTY(QVariantList overflowPages READ overflowPages NOTIFY navChanged)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY navChanged)
    // The selected bottom-bar item: 0–3, or 4 for "more".
    Q_PROPERTY(int barIndex READ barIndex NOTIFY navChanged)
    Q_PROPERTY(bool moreSelected READ moreSelected NOTIFY navChanged)
    // The string key of the title in the narrow top bar.
    Q_PROPERTY(QString titleKey READ titleKey NOTIFY navChanged)
    Q_PROPERTY(QString avatarLetter READ avatarLetter NOTIFY navChanged)

public:
    explicit ShellController(QObject *parent = nullptr);

    // The shortest time between two changes of a pull's figures in the banner.
    static constexpr int progressEveryMs = 500;

    using QObject::QObject;

    [[nodiscard]] AuthProvider *auth() const { return auth_; }
    void setAuth(AuthProvider *auth);
    [[nodiscard]] UpdateService *update() const { return update_; }
    void setUpdate(UpdateService *update);
    [[nodiscard]] ApiClient *api() const { return api_; }
    void setApi(ApiClient *api);
    [[nodiscard]] SyncService *sync() const { return sync_; }
    void setSync(SyncService *sync);
    [[nodiscard]] AppRouter *router() const { return router_; }
    void setRouter(AppRouter *router);
    [[nodiscard]] SettingsController *settings() const { return settings_; }
    void setSettings(SettingsController *settings);

    [[nodiscard]] QString banner() const { return banner_; }
    [[nodiscard]] bool bannerOffersUpdate() const;
    [[nodiscard]] QVariantList barPages() const;
    [[nodiscard]] QVariantList overflowPages() const;
    [[nodiscard]] bool hasMore() const;
    [[nodiscard]] int barIndex() const;
    [[nodiscard]] bool moreSelected() const;
    [[nodiscard]] QString titleKey() const;
    [[nodiscard]] QString avatarLetter() const;

    // Recomputes the banner and the navigation; the shell calls it on every rebuild.
    Q_INVOKABLE void refresh();
    // Goes to the page; the page that is shown already returns to its first screen.
    Q_INVOKABLE void openPage(const QString &key);
    Q_INVOKABLE void chooseStore(qint64 id);
    Q_INVOKABLE void logout();
    // The user menu's language choice and its light/dark switch, stored for the next start.
    Q_INVOKABLE void chooseLanguage(const QString &code);
    Q_INVOKABLE void toggleTheme();
    // Step 1 of the cashier switch: asks who can take over (pinUsersReady or a toast).
    Q_INVOKABLE void startCashierSwitch();
    Q_INVOKABLE void switchCashier(qint64 userId, const QString &pin);

    QCoro::Task<> startCashierSwitchAsync();
    QCoro::Task<> switchCashierAsync(qint64 userId, QString pin);

Q_SIGNALS:
    void servicesChanged();
    void bannerChanged();
    void navChanged();
    // Each user as {"id", "username", "name", "letterName", "role", "current"}.
    void pinUsersReady(const QVariantList &users);
    void toast(const QString &message, const QString &kind);
    // The page that is shown was chosen again: its branch returns to the first screen.
    void pageReset(const QString &key);
    // The store changed; the local copy must follow.
    void storeChosen(qint64 id);

private:
    void connectServices();
    // The banner alone: the sync service's notices change nothing else, and rebuilding the
    // navigation for each page of a pull recreated the bottom bar each time.
    void refreshBanner();
    // A pull notifies for every page it applies; its figures in the banner move at most every
    // `progressEveryMs`. Each change is a frame to draw, and with a software OpenGL those frames
    // took a third of a first pull's time from the processors the pull needs.
    void syncChanged();
    QTimer progressTimer_;
    QElapsedTimer progressShown_;
    [[nodiscard]] QVariantList visible() const;
    [[nodiscard]] QString lang() const;

    QPointer<AuthProvider> auth_;
    QPointer<UpdateService> update_;
    QPointer<ApiClient> api_;
    QPointer<SyncService> sync_;
    QPointer<AppRouter> router_;
    QPointer<SettingsController> settings_;
    QString banner_;
};
