#pragma once

#include "core/auth/AuthProvider.h"
#include "core/l10n/S.h"
#include "core/settings/SettingsController.h"
#include "core/sync/SyncService.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The operations page: what waits in the outbox, and the quick expense, which goes through the
// outbox like a sale so it works without the server.
class AmallarController : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(SyncService *sync READ sync WRITE setSync NOTIFY servicesChanged)
    Q_PROPERTY(AuthProvider *auth READ auth WRITE setAuth NOTIFY servicesChanged)
    Q_PROPERTY(SettingsController *settings READ settings WRITE setSettings NOTIFY servicesChanged)
    // `syncDone` when nothing waits, else `outboxCount` and the count.
    Q_PROPERTY(QString pillText READ pillText NOTIFY changed)
    Q_PROPERTY(QString pillKind READ pillKind NOTIFY changed)

public:
    using QObject::QObject;

    [[nodiscard]] SyncService *sync() const { return sync_; }
    void setSync(SyncService *sync);
    [[nodiscard]] AuthProvider *auth() const { return auth_; }
    void setAuth(AuthProvider *auth);
    [[nodiscard]] SettingsController *settings() const { return settings_; }
    void setSettings(SettingsController *settings);

    [[nodiscard]] QString pillText() const;
    [[nodiscard]] QString pillKind() const;

    // Queues "expense.create"; a blank title or an amount not above 0 only warns.
    Q_INVOKABLE void quickExpense(const QString &title, const QString &amount);
    QCoro::Task<bool> quickExpenseAsync(QString title, QString amount);

Q_SIGNALS:
    void servicesChanged();
    void changed();
    void toast(const QString &message, const QString &kind);

private:
    [[nodiscard]] S strings() const;

    QPointer<SyncService> sync_;
    QPointer<AuthProvider> auth_;
    QPointer<SettingsController> settings_;
};
