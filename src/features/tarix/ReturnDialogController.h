#pragma once

#include "core/l10n/S.h"
#include "core/api/ApiClient.h"
#include "core/settings/SettingsController.h"
#include "core/sync/SyncService.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The return dialog of one server receipt: a typed quantity per line, the refund they make, and
// the return itself, which needs the server.
class ReturnDialogController : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(ApiClient *api READ api WRITE setApi NOTIFY servicesChanged)
    Q_PROPERTY(SyncService *sync READ sync WRITE setSync NOTIFY servicesChanged)
    Q_PROPERTY(SettingsController *settings READ settings WRITE setSettings NOTIFY servicesChanged)
    Q_PROPERTY(QVariantMap receipt READ receipt NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    // Each line with "name" and "soldText" (quantity × price). Changes only with the receipt, so
    // the fields are not rebuilt under the user's fingers.
    Q_PROPERTY(QVariantList lines READ lines NOTIFY linesChanged)
    // The typed quantity of each line.
    Q_PROPERTY(QStringList qtys READ qtys NOTIFY changed)
    // The typed quantities times the unit prices, as typed.
    Q_PROPERTY(double refund READ refund NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)

public:
    using QObject::QObject;

    [[nodiscard]] ApiClient *api() const { return api_; }
    void setApi(ApiClient *api);
    [[nodiscard]] SyncService *sync() const { return sync_; }
    void setSync(SyncService *sync);
    [[nodiscard]] SettingsController *settings() const { return settings_; }
    void setSettings(SettingsController *settings);

    [[nodiscard]] QVariantMap receipt() const { return receipt_; }
    [[nodiscard]] QString title() const;
    [[nodiscard]] QVariantList lines() const;
    [[nodiscard]] QStringList qtys() const { return qty_; }
    [[nodiscard]] double refund() const;
    [[nodiscard]] bool busy() const { return busy_; }

    // Starts over for a receipt: every quantity "0".
    Q_INVOKABLE void openFor(const QVariantMap &receipt);
    Q_INVOKABLE void setQty(int line, const QString &text);
    // The sold quantity into one line, or into every line.
    Q_INVOKABLE void fillLine(int line);
    Q_INVOKABLE void fillAll();
    // The "lines" of the request: lines with a quantity above 0, each limited to what was sold.
    [[nodiscard]] QVariantList requestLines() const;
    // Sends the return; `done` after the server took it.
    Q_INVOKABLE void submit(const QString &note);
    QCoro::Task<bool> submitAsync(QString note);

    // Shortest decimal with a fraction part: 2 → "2.0", 1.5 → "1.5".
    [[nodiscard]] static QString qtyText(double qty);
    // The notice of a return answer.
    [[nodiscard]] static QString doneText(const QVariantMap &answer, const S &s);

Q_SIGNALS:
    void servicesChanged();
    void changed();
    void linesChanged();
    void toast(const QString &message, const QString &kind);
    void done();

private:
    [[nodiscard]] S strings() const;
    [[nodiscard]] QVariantList receiptLines() const;

    QPointer<ApiClient> api_;
    QPointer<SyncService> sync_;
    QPointer<SettingsController> settings_;
    QVariantMap receipt_;
    QStringList qty_;
    bool busy_ = false;
    // One key per return the user makes, kept until it is answered, so a resend after a lost
    // answer makes no second return.
    QString key_;
};
