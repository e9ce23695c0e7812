#pragma once

#include "core/api/ApiClient.h"
#include "core/auth/AuthProvider.h"
#include "core/l10n/S.h"
#include "core/settings/SettingsController.h"
#include "shared/ui/AsyncDataModel.h"

#include <QCoroTask>
#include <QDate>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <nlohmann/json.hpp>

// The report page of one store: the period report, the report of a chosen day with its shift,
// receipts and expenses, the comparison of the user's stores that day and the best and worst
// selling products. Each section is a request model whose result is already laid out for the
// page; the page only binds to it.
class HisobotController : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(ApiClient *api READ api WRITE setApi NOTIFY servicesChanged)
    Q_PROPERTY(AuthProvider *auth READ auth WRITE setAuth NOTIFY servicesChanged)
    Q_PROPERTY(SettingsController *settings READ settings WRITE setSettings NOTIFY servicesChanged)
    Q_PROPERTY(bool hasStore READ hasStore NOTIFY servicesChanged)
    Q_PROPERTY(bool multiStore READ multiStore NOTIFY servicesChanged)
    Q_PROPERTY(QString storeName READ storeName NOTIFY servicesChanged)
    // ISO dates "yyyy-MM-dd".
    Q_PROPERTY(QString from READ from WRITE setFrom NOTIFY periodChanged)
    Q_PROPERTY(QString to READ to WRITE setTo NOTIFY periodChanged)
    Q_PROPERTY(QString day READ day WRITE setDay NOTIFY dayChanged)
    Q_PROPERTY(int productDays READ productDays WRITE setProductDays NOTIFY productDaysChanged)
    Q_PROPERTY(int reloadCount READ reloadCount NOTIFY reloaded)
    Q_PROPERTY(AsyncDataModel *period READ period CONSTANT)
    Q_PROPERTY(AsyncDataModel *daily READ daily CONSTANT)
    Q_PROPERTY(AsyncDataModel *sales READ sales CONSTANT)
    Q_PROPERTY(AsyncDataModel *expenses READ expenses CONSTANT)
    Q_PROPERTY(AsyncDataModel *stores READ stores CONSTANT)
    Q_PROPERTY(AsyncDataModel *products READ products CONSTANT)

public:
    using Json = nlohmann::ordered_json;

    explicit HisobotController(QObject *parent = nullptr);

    // The laid-out sections, from the server's answers; `s` names the payment methods.
    [[nodiscard]] static QVariantMap periodView(const Json &report);
    [[nodiscard]] static QVariantMap dailyView(const Json &report, const Json &shifts, const QString &day, const S &s);
    [[nodiscard]] static QVariantMap salesView(const Json &receipts, const S &s);
    [[nodiscard]] static QVariantMap expensesView(const Json &expenses);
    // One report per store, each with "name" added, in the user's order.
    [[nodiscard]] static QVariantMap storesView(const Json &reports);
    [[nodiscard]] static QVariantMap productsView(const Json &report);
    // The first shift of that day that was not reopened, or null.
    [[nodiscard]] static Json closedShift(const Json &shifts, const QString &day);

    // Sets the period to the last n days including today.
    Q_INVOKABLE void preset(int days);
    // From the first day of the current month to today.
    Q_INVOKABLE void thisMonth();
    Q_INVOKABLE void reload();
    // "period" or "daily", as "xlsx" or "pdf".
    Q_INVOKABLE void exportReport(const QString &section, const QString &format);
    QCoro::Task<QString> exportAsync(QString section, QString format);
    // Validates and saves an expense of the selected store; true when the server took it.
    Q_INVOKABLE void addExpense(const QString &title, const QString &amount);
    QCoro::Task<bool> addExpenseAsync(QString title, QString amount);

    [[nodiscard]] ApiClient *api() const { return api_; }
    void setApi(ApiClient *api);
    [[nodiscard]] AuthProvider *auth() const { return auth_; }
    void setAuth(AuthProvider *auth);
    [[nodiscard]] SettingsController *settings() const { return settings_; }
    void setSettings(SettingsController *settings);
    [[nodiscard]] bool hasStore() const;
    [[nodiscard]] bool multiStore() const;
    [[nodiscard]] QString storeName() const;
    [[nodiscard]] QString from() const { return from_; }
    void setFrom(const QString &date);
    [[nodiscard]] QString to() const { return to_; }
    void setTo(const QString &date);
    [[nodiscard]] QString day() const { return day_; }
    void setDay(const QString &date);
    [[nodiscard]] int productDays() const { return productDays_; }
    void setProductDays(int days);
    [[nodiscard]] int reloadCount() const { return reloadCount_; }
    [[nodiscard]] AsyncDataModel *period() const { return period_; }
    [[nodiscard]] AsyncDataModel *daily() const { return daily_; }
    [[nodiscard]] AsyncDataModel *sales() const { return sales_; }
    [[nodiscard]] AsyncDataModel *expenses() const { return expenses_; }
    [[nodiscard]] AsyncDataModel *stores() const { return stores_; }
    [[nodiscard]] AsyncDataModel *products() const { return products_; }

Q_SIGNALS:
    void servicesChanged();
    void periodChanged();
    void dayChanged();
    void productDaysChanged();
    void reloaded();
    void toast(const QString &message, const QString &kind);

private:
    void start();
    void reloadDay();
    [[nodiscard]] S strings() const;
    [[nodiscard]] qint64 storeId() const;

    QPointer<ApiClient> api_;
    QPointer<AuthProvider> auth_;
    QPointer<SettingsController> settings_;
    QString from_;
    QString to_;
    QString day_;
    int productDays_ = 30;
    int reloadCount_ = 0;
    bool started_ = false;
    qint64 lastStore_ = 0;
    AsyncDataModel *period_;
    AsyncDataModel *daily_;
    AsyncDataModel *sales_;
    AsyncDataModel *expenses_;
    AsyncDataModel *stores_;
    AsyncDataModel *products_;
};
