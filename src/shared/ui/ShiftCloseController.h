#pragma once

#include "core/l10n/S.h"
#include "core/api/ApiClient.h"
#include "core/auth/AuthProvider.h"
#include "core/settings/SettingsController.h"
#include "core/sync/SyncService.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The shift close dialog of today: the day's report and expenses when the server answers, the
// counted cash, the X report, and closing the day through the outbox, so it works offline.
class ShiftCloseController : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(ApiClient *api READ api WRITE setApi NOTIFY servicesChanged)
    Q_PROPERTY(AuthProvider *auth READ auth WRITE setAuth NOTIFY servicesChanged)
    Q_PROPERTY(SyncService *sync READ sync WRITE setSync NOTIFY servicesChanged)
    Q_PROPERTY(SettingsController *settings READ settings WRITE setSettings NOTIFY servicesChanged)
    // "yyyy-MM-dd" of today, set when the dialog is prepared.
    Q_PROPERTY(QString date READ date NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool hasReport READ hasReport NOTIFY changed)
    Q_PROPERTY(QVariantMap report READ report NOTIFY changed)
    Q_PROPERTY(QVariantList expenses READ expenses NOTIFY changed)
    // The information panel: `offline`, or the expected cash and the counts.
    Q_PROPERTY(QString info READ info NOTIFY changed)
    // What the counted cash field starts with.
    Q_PROPERTY(QString countedPrefill READ countedPrefill NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)

public:
    using QObject::QObject;

    [[nodiscard]] ApiClient *api() const { return api_; }
    void setApi(ApiClient *api);
    [[nodiscard]] AuthProvider *auth() const { return auth_; }
    void setAuth(AuthProvider *auth);
    [[nodiscard]] SyncService *sync() const { return sync_; }
    void setSync(SyncService *sync);
    [[nodiscard]] SettingsController *settings() const { return settings_; }
    void setSettings(SettingsController *settings);

    [[nodiscard]] QString date() const { return date_; }
    [[nodiscard]] QString title() const;
    [[nodiscard]] bool hasReport() const { return hasReport_; }
    [[nodiscard]] QVariantMap report() const { return report_; }
    [[nodiscard]] QVariantList expenses() const { return expenses_; }
    [[nodiscard]] QString info() const;
    [[nodiscard]] QString countedPrefill() const;
    [[nodiscard]] bool loading() const { return loading_; }

    // Fetches today's report and expenses; `prepared` opens the dialog, with or without them.
    Q_INVOKABLE void prepare();
    QCoro::Task<bool> prepareAsync();
    // Queues "shift.close"; false (and nothing queued) with an empty counted cash field.
    Q_INVOKABLE bool close(const QString &counted, const QString &note);
    QCoro::Task<bool> closeAsync(QString counted, QString note);
    // The report step: `printRequested` with the counted cash for Z (none for X), or the warning
    // that reports need the server.
    Q_INVOKABLE bool printReport(bool isZ, const QString &counted, const QString &note);

Q_SIGNALS:
    void servicesChanged();
    void changed();
    void prepared();
    void toast(const QString &message, const QString &kind);
    void printRequested(const QVariantMap &report, const QVariantList &expenses, const QVariant &counted,
                        const QString &date, const QString &note, bool isZ);

private:
    [[nodiscard]] S strings() const;

    QPointer<ApiClient> api_;
    QPointer<AuthProvider> auth_;
    QPointer<SyncService> sync_;
    QPointer<SettingsController> settings_;
    QString date_;
    bool hasReport_ = false;
    QVariantMap report_;
    QVariantList expenses_;
    bool loading_ = false;
};
