/*
 * Holds the state a customer's profile page binds to, along with the static functions that lay out
 * its rows. Loading and deactivation share one change signal, so a page reads all its figures
 * again at each step. The getters only return what the last load stored and never start a request.
 */
#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <nlohmann/json.hpp>

#include "core/api/ApiClient.h"
#include "core/settings/SettingsController.h"

// A customer's profile: purchases and the money ledger, loaded together, and deactivation.
class CustomerProfileController : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(ApiClient *api READ api WRITE setApi NOTIFY servicesChanged)
    Q_PROPERTY(SettingsController *settings READ settings WRITE setSettings NOTIFY servicesChanged)
    Q_PROPERTY(qint64 customerId READ customerId NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // {"count", "lastSale", "total", "credit"}.
    Q_PROPERTY(QVariantMap purchaseStats READ purchaseStats NOTIFY changed)
    Q_PROPERTY(int purchaseCount READ purchaseCount NOTIFY changed)
    Q_PROPERTY(QString lastSale READ lastSale NOTIFY changed)
    Q_PROPERTY(QString purchaseTotal READ purchaseTotal NOTIFY changed)
    Q_PROPERTY(QString creditTotal READ creditTotal NOTIFY changed)
    // {"title", "when", "lines", "receipt"} per receipt, newest first.
    Q_PROPERTY(QVariantList receipts READ receipts NOTIFY changed)
    // {"type", "pillKey", "pillKind", "sign", "tone", "amount", "title", "subtitle"} per entry, newest first.
    Q_PROPERTY(QVariantList ledger READ ledger NOTIFY changed)

public:
    using Json = nlohmann::ordered_json;
    using QObject::QObject;

    // The pill tone ("warn", "err", "ok", "info", "") and whether the amount adds to the shop's side.
    struct LedgerLook {
        // lookOf fills this with "warn", "bad", "good" or "info", or leaves it empty for
        // corrections and unknown types.
        QString pillKind;
        // True when the entry is in the customer's favour: less debt or more balance.
        bool plus = false;
    };
    // The amount matters only for the two correction types; for the others its sign is ignored.
    [[nodiscard]] static LedgerLook lookOf(const QString &type, double amount);
    [[nodiscard]] static QVariantMap ledgerRow(const Json &entry);
    [[nodiscard]] static QVariantMap receiptRow(const Json &receipt);
    // Expects an array sorted newest first, since the last sale is read from its first element.
    [[nodiscard]] static QVariantMap statsOf(const Json &receipts);

    // May be called again while an earlier load is running; the later call wins.
    Q_INVOKABLE void load(qint64 customerId);
    QCoro::Task<> loadAsync(qint64 customerId);
    // Ends with `deactivated` or an error toast.
    Q_INVOKABLE void deactivate(const QString &name);
    // Gives true only after the server has accepted the change.
    QCoro::Task<bool> deactivateAsync(QString name);

    [[nodiscard]] ApiClient *api() const { return api_; }
    void setApi(ApiClient *api);
    [[nodiscard]] SettingsController *settings() const { return settings_; }
    void setSettings(SettingsController *settings);
    [[nodiscard]] qint64 customerId() const { return customerId_; }
    [[nodiscard]] bool loading() const { return loading_; }
    [[nodiscard]] QString error() const { return error_; }
    [[nodiscard]] bool busy() const { return busy_; }
    [[nodiscard]] QVariantMap purchaseStats() const { return stats_; }
    // The stats map is empty until a load succeeds, which reads as 0 here.
    [[nodiscard]] int purchaseCount() const { return stats_.value(QStringLiteral("count")).toInt(); }
    [[nodiscard]] QString lastSale() const { return stats_.value(QStringLiteral("lastSale")).toString(); }
    // Already a shortened text and not a number, so the default before the first load is the text
    // "0".
    [[nodiscard]] QString purchaseTotal() const { return stats_.value(QStringLiteral("total"), QStringLiteral("0")).toString(); }
    [[nodiscard]] QString creditTotal() const { return stats_.value(QStringLiteral("credit"), QStringLiteral("0")).toString(); }
    [[nodiscard]] QVariantList receipts() const { return receipts_; }
    [[nodiscard]] QVariantList ledger() const { return ledger_; }

Q_SIGNALS:
    void servicesChanged();
    // Sent at the start and the end of both a load and a deactivation.
    void changed();
    void deactivated();
    void toast(const QString &message, const QString &kind);

private:
    [[nodiscard]] QString lang() const;

    // The services belong to others; a QPointer turns null when its object is destroyed, which is
    // why the methods test it first.
    QPointer<ApiClient> api_;
    QPointer<SettingsController> settings_;
    // Zero until the first load, and deactivation refuses to run with it.
    qint64 customerId_ = 0;
    bool loading_ = false;
    // Separate from loading_, as a load and a deactivation may overlap.
    bool busy_ = false;
    // Emptied when a load starts and filled only if it fails.
    QString error_;
    QVariantMap stats_;
    QVariantList receipts_;
    QVariantList ledger_;
    // Number of the latest load; it only grows, and a finished load compares its own number with
    // it.
    quint64 run_ = 0;
};
