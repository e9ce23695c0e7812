#pragma once

#include "core/api/ApiClient.h"
#include "core/auth/AuthProvider.h"
#include "core/l10n/S.h"
#include "core/settings/SettingsController.h"
#include "shared/ui/AsyncDataModel.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <nlohmann/json.hpp>

// The payment report of a day, a month or a year: the chosen period, the report laid out for
// the page (tiles, the methods' donut, the table with a column per method, the products and,
// for a day, the receipts), its Excel and PDF files and the sending to the company's Telegram.
class KunlikController : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(ApiClient *api READ api WRITE setApi NOTIFY servicesChanged)
    Q_PROPERTY(AuthProvider *auth READ auth WRITE setAuth NOTIFY servicesChanged)
    Q_PROPERTY(SettingsController *settings READ settings WRITE setSettings NOTIFY servicesChanged)
    Q_PROPERTY(bool hasStore READ hasStore NOTIFY servicesChanged)
    Q_PROPERTY(bool canSend READ canSend NOTIFY servicesChanged)
    // "day", "month" or "year".
    Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY queryChanged)
    Q_PROPERTY(int year READ year WRITE setYear NOTIFY queryChanged)
    Q_PROPERTY(int month READ month WRITE setMonth NOTIFY queryChanged)
    Q_PROPERTY(int day READ day WRITE setDay NOTIFY queryChanged)
    Q_PROPERTY(int daysInMonth READ daysInMonth NOTIFY queryChanged)
    // The current year and the five before it, newest first.
    Q_PROPERTY(QVariantList years READ years CONSTANT)
    // "yyyy-MM-dd" of year, month and day.
    Q_PROPERTY(QString anchor READ anchor NOTIFY queryChanged)
    Q_PROPERTY(int reloadCount READ reloadCount NOTIFY queryChanged)
    Q_PROPERTY(AsyncDataModel *report READ report CONSTANT)
    // The names of the months 1–12 in the language.
    Q_PROPERTY(QStringList monthNames READ monthNames NOTIFY servicesChanged)

public:
    using Json = nlohmann::ordered_json;

    explicit KunlikController(QObject *parent = nullptr);

    // The report laid out: "tiles", "methods" (donut items), "columns" and "rows" of the table
    // (the totals row last), "periodName", "products", "isDay", "receipts".
    [[nodiscard]] static QVariantMap reportView(const Json &report, const S &s);
    // The receipt map the receipt preview prints.
    [[nodiscard]] static QVariantMap receiptMap(const Json &receipt);
    [[nodiscard]] static int daysIn(int year, int month);

    Q_INVOKABLE void reload();
    Q_INVOKABLE void exportReport(const QString &format);
    QCoro::Task<QString> exportAsync(QString format);
    Q_INVOKABLE void telegram();
    // True when the server said it sent the report.
    QCoro::Task<bool> telegramAsync();

    [[nodiscard]] ApiClient *api() const { return api_; }
    void setApi(ApiClient *api);
    [[nodiscard]] AuthProvider *auth() const { return auth_; }
    void setAuth(AuthProvider *auth);
    [[nodiscard]] SettingsController *settings() const { return settings_; }
    void setSettings(SettingsController *settings);
    [[nodiscard]] bool hasStore() const;
    [[nodiscard]] bool canSend() const;
    [[nodiscard]] QString kind() const { return kind_; }
    void setKind(const QString &kind);
    [[nodiscard]] int year() const { return year_; }
    void setYear(int year);
    [[nodiscard]] int month() const { return month_; }
    void setMonth(int month);
    [[nodiscard]] int day() const { return day_; }
    void setDay(int day);
    [[nodiscard]] int daysInMonth() const { return daysIn(year_, month_); }
    [[nodiscard]] QVariantList years() const;
    [[nodiscard]] QString anchor() const;
    [[nodiscard]] int reloadCount() const { return reloadCount_; }
    [[nodiscard]] AsyncDataModel *report() const { return report_; }
    [[nodiscard]] QStringList monthNames() const;

Q_SIGNALS:
    void servicesChanged();
    void queryChanged();
    void toast(const QString &message, const QString &kind);

private:
    void start();
    void changed();
    [[nodiscard]] ApiQuery query() const;
    [[nodiscard]] S strings() const;
    [[nodiscard]] qint64 storeId() const;

    QPointer<ApiClient> api_;
    QPointer<AuthProvider> auth_;
    QPointer<SettingsController> settings_;
    QString kind_ = QStringLiteral("day");
    int year_;
    int month_;
    int day_;
    int reloadCount_ = 0;
    bool started_ = false;
    qint64 lastStore_ = 0;
    AsyncDataModel *report_;
};
