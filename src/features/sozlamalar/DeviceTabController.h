#pragma once

#include "SettingsBase.h"

#include "core/db/AppDb.h"

#include <QVariantList>

// The device tab: what waits to be sent, facts about this installation, the full
// synchronisation, the cache reset, the update check and signing out.
class DeviceTabController : public SettingsBase {
    Q_OBJECT
    QML_ELEMENT

    // The local database the cache reset empties.
    Q_PROPERTY(AppDb *db MEMBER db_ NOTIFY changed)
    // True while one of the tab's actions runs; the buttons wait.
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(int pending READ pendingInt NOTIFY changed)
    Q_PROPERTY(int failed READ failedInt NOTIFY changed)
    Q_PROPERTY(bool online READ online NOTIFY changed)
    // Each {label, value}.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(QString syncError READ syncError NOTIFY changed)
    Q_PROPERTY(bool updateAvailable READ updateAvailable NOTIFY changed)
    Q_PROPERTY(QString updatePill READ updatePill NOTIFY changed)
    Q_PROPERTY(QString notes READ notes NOTIFY changed)
    Q_PROPERTY(QString updateError READ updateError NOTIFY changed)
    Q_PROPERTY(QString clearLabel READ clearLabel NOTIFY changed)

public:
    using SettingsBase::SettingsBase;

    [[nodiscard]] bool busy() const { return busy_; }
    [[nodiscard]] qint64 pending() const { return sync() ? sync()->pendingCount() : 0; }
    [[nodiscard]] qint64 failed() const { return sync() ? sync()->failedCount() : 0; }
    [[nodiscard]] int pendingInt() const { return int(pending()); }
    [[nodiscard]] int failedInt() const { return int(failed()); }
    [[nodiscard]] bool online() const { return sync() && sync()->online(); }
    [[nodiscard]] QVariantList rows() const;
    [[nodiscard]] QString syncError() const { return sync() ? sync()->lastErrorText() : QString(); }
    [[nodiscard]] bool updateAvailable() const { return update() && update()->available(); }
    [[nodiscard]] QString updatePill() const;
    [[nodiscard]] QString notes() const { return update() ? update()->notes() : QString(); }
    [[nodiscard]] QString updateError() const { return update() ? update()->errorText() : QString(); }
    [[nodiscard]] QString clearLabel() const;

    // The question to ask first, or "" when there is nothing unsent to lose sight of.
    Q_INVOKABLE QString resetCacheQuestion() const { return question(QStringLiteral("resetCache")); }
    Q_INVOKABLE QString logoutQuestion() const { return question(QStringLiteral("logout")); }

    Q_INVOKABLE void fullSync();
    Q_INVOKABLE void clearErrors();
    Q_INVOKABLE void resetCache();
    Q_INVOKABLE void checkUpdate();
    Q_INVOKABLE void installUpdate();
    Q_INVOKABLE void logout();

    QCoro::Task<> fullSyncAsync();
    QCoro::Task<> resetCacheAsync();
    QCoro::Task<> checkUpdateAsync();
    QCoro::Task<> clearErrorsAsync();

Q_SIGNALS:
    void changed();

protected:
    void servicesNotified() override { Q_EMIT changed(); }

private:
    [[nodiscard]] QString question(const QString &actionKey) const;
    // The action runner: `begin` sets the busy flag (false when an action already runs); `end`
    // tells how it went and clears the flag in every case.
    bool begin();
    void end(const std::exception_ptr &failure, const QString &successKey);

    bool busy_ = false;
    QPointer<AppDb> db_;
};
