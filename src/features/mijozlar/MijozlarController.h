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
#include "core/auth/AuthProvider.h"
#include "core/settings/SettingsController.h"
#include "core/sync/SyncService.h"

// The customers page: the list with its totals, search and filters, the overdue debtors card with
// reminders and the Telegram notice, and the reload-and-follow step after every change.
class MijozlarController : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(ApiClient *api READ api WRITE setApi NOTIFY servicesChanged)
    Q_PROPERTY(AuthProvider *auth READ auth WRITE setAuth NOTIFY servicesChanged)
    Q_PROPERTY(SyncService *sync READ sync WRITE setSync NOTIFY servicesChanged)
    Q_PROPERTY(SettingsController *settings READ settings WRITE setSettings NOTIFY servicesChanged)

    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY filtersChanged)
    Q_PROPERTY(bool withDebt READ withDebt WRITE setWithDebt NOTIFY filtersChanged)
    Q_PROPERTY(bool showInactive READ showInactive WRITE setShowInactive NOTIFY filtersChanged)
    // Raised by every reload; the list and the debtors card load again.
    Q_PROPERTY(int reloadCount READ reloadCount NOTIFY listChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY listChanged)
    Q_PROPERTY(QString error READ error NOTIFY listChanged)
    // {"customers", "debtors", "totalDebt", "totalBalance", "net", "netText"} over the active customers.
    Q_PROPERTY(QVariantMap stats READ stats NOTIFY listChanged)
    Q_PROPERTY(int statCustomers READ statCustomers NOTIFY listChanged)
    Q_PROPERTY(int statDebtors READ statDebtors NOTIFY listChanged)
    Q_PROPERTY(double statDebt READ statDebt NOTIFY listChanged)
    Q_PROPERTY(double statBalance READ statBalance NOTIFY listChanged)
    Q_PROPERTY(QString statNet READ statNet NOTIFY listChanged)
    // The shown customers, largest debt first: {"id", "name", "phone", "tel", "debt", "balance", "active"}.
    Q_PROPERTY(QVariantList customers READ shown NOTIFY shownChanged)
    Q_PROPERTY(bool manager READ manager NOTIFY servicesChanged)

    Q_PROPERTY(int days READ days WRITE setDays NOTIFY debtorsChanged)
    // The place of `days` among the choices 7, 14, 30 and 60.
    Q_PROPERTY(int daysIndex READ daysIndex WRITE setDaysIndex NOTIFY debtorsChanged)
    Q_PROPERTY(bool expanded READ expanded WRITE setExpanded NOTIFY debtorsChanged)
    Q_PROPERTY(bool debtorsLoading READ debtorsLoading NOTIFY debtorsChanged)
    Q_PROPERTY(QString debtorsError READ debtorsError NOTIFY debtorsChanged)
    // {"id", "name", "phone", "tel", "days", "overdue", "debt"}.
    Q_PROPERTY(QVariantList debtors READ debtorList NOTIFY debtorsChanged)

public:
    using Json = nlohmann::ordered_json;
    using QObject::QObject;

    // Whether a customer of the list is shown under these filters.
    [[nodiscard]] static bool matches(const Json &customer, const QString &search, bool withDebt, bool showInactive);
    [[nodiscard]] static bool isActive(const Json &customer);
    [[nodiscard]] static QVariantMap statsOf(const Json &customers);
    [[nodiscard]] static QVariantList shownOf(const Json &customers, const QString &search, bool withDebt,
                                              bool showInactive);
    [[nodiscard]] static QVariantMap debtorRow(const Json &debtor);
    // "tel:" and the phone with only "+" and digits left.
    [[nodiscard]] static QString telAddress(const QString &phone);
    // A debtor's days read in the bad colour above this.
    static constexpr int overdueDays = 30;

    // Raises the reload counter and loads the list (and the debtors when the card is open).
    Q_INVOKABLE void reload();
    // After a change made on the server: reload, and let the till's local copy follow.
    Q_INVOKABLE void changed();
    Q_INVOKABLE void copyReminder(qint64 id);
    Q_INVOKABLE void notifyTelegram();
    QCoro::Task<> loadAsync();
    QCoro::Task<> loadDebtorsAsync();
    // The reminder's text, also put on the clipboard; "" on failure (shown as a toast).
    QCoro::Task<QString> copyReminderAsync(qint64 id);
    QCoro::Task<> notifyTelegramAsync();

    [[nodiscard]] ApiClient *api() const { return api_; }
    void setApi(ApiClient *api);
    [[nodiscard]] AuthProvider *auth() const { return auth_; }
    void setAuth(AuthProvider *auth);
    [[nodiscard]] SyncService *sync() const { return sync_; }
    void setSync(SyncService *sync);
    [[nodiscard]] SettingsController *settings() const { return settings_; }
    void setSettings(SettingsController *settings);

    [[nodiscard]] QString search() const { return search_; }
    void setSearch(const QString &search);
    [[nodiscard]] bool withDebt() const { return withDebt_; }
    void setWithDebt(bool on);
    [[nodiscard]] bool showInactive() const { return showInactive_; }
    void setShowInactive(bool on);
    [[nodiscard]] int reloadCount() const { return reloadCount_; }
    [[nodiscard]] bool loading() const { return loading_; }
    [[nodiscard]] QString error() const { return error_; }
    [[nodiscard]] QVariantMap stats() const { return stats_; }
    [[nodiscard]] int statCustomers() const { return stats_.value(QStringLiteral("customers")).toInt(); }
    [[nodiscard]] int statDebtors() const { return stats_.value(QStringLiteral("debtors")).toInt(); }
    [[nodiscard]] double statDebt() const { return stats_.value(QStringLiteral("totalDebt")).toDouble(); }
    [[nodiscard]] double statBalance() const { return stats_.value(QStringLiteral("totalBalance")).toDouble(); }
    [[nodiscard]] QString statNet() const { return stats_.value(QStringLiteral("netText"), QStringLiteral("0")).toString(); }
    [[nodiscard]] int daysIndex() const;
    void setDaysIndex(int index);
    [[nodiscard]] QVariantList shown() const { return shown_; }
    [[nodiscard]] bool manager() const;
    [[nodiscard]] int days() const { return days_; }
    void setDays(int days);
    [[nodiscard]] bool expanded() const { return expanded_; }
    void setExpanded(bool expanded);
    [[nodiscard]] bool debtorsLoading() const { return debtorsLoading_; }
    [[nodiscard]] QString debtorsError() const { return debtorsError_; }
    [[nodiscard]] QVariantList debtorList() const { return debtors_; }

Q_SIGNALS:
    void servicesChanged();
    void filtersChanged();
    void listChanged();
    void shownChanged();
    void debtorsChanged();
    void toast(const QString &message, const QString &kind);

private:
    void refilter();
    [[nodiscard]] QString lang() const;

    QPointer<ApiClient> api_;
    QPointer<AuthProvider> auth_;
    QPointer<SyncService> sync_;
    QPointer<SettingsController> settings_;
    QString search_;
    bool withDebt_ = false;
    bool showInactive_ = false;
    int reloadCount_ = 0;
    bool loading_ = false;
    QString error_;
    Json all_ = Json::array();
    QVariantMap stats_;
    QVariantList shown_;
    int days_ = 14;
    bool expanded_ = false;
    bool debtorsLoading_ = false;
    QString debtorsError_;
    QVariantList debtors_;
    quint64 listRun_ = 0;
    quint64 debtorsRun_ = 0;
};
