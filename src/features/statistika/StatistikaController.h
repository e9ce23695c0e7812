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

// The statistics page: the store's figures over 6 to 36 months from one report, laid out as
// tiles, chart series and their tables; the best products by the chosen measure; the report's
// Excel and PDF files.
class StatistikaController : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(ApiClient *api READ api WRITE setApi NOTIFY servicesChanged)
    Q_PROPERTY(AuthProvider *auth READ auth WRITE setAuth NOTIFY servicesChanged)
    Q_PROPERTY(SettingsController *settings READ settings WRITE setSettings NOTIFY servicesChanged)
    Q_PROPERTY(bool hasStore READ hasStore NOTIFY servicesChanged)
    // 6, 12, 24 or 36, kept in the preferences.
    Q_PROPERTY(int months READ months WRITE setMonths NOTIFY monthsChanged)
    // "qty", "revenue" or "profit".
    Q_PROPERTY(QString measure READ measure WRITE setMeasure NOTIFY topChanged)
    // The best products sorted by the measure, as ranking items.
    Q_PROPERTY(QVariantList topItems READ topItems NOTIFY topChanged)
    Q_PROPERTY(AsyncDataModel *report READ report CONSTANT)

public:
    using Json = nlohmann::ordered_json;

    explicit StatistikaController(QObject *parent = nullptr);

    // "2024-05" → the short name of May and "24"; anything else as it is.
    [[nodiscard]] static QString monthLabel(const QString &label, const S &s);
    // The report laid out for the page.
    [[nodiscard]] static QVariantMap statsView(const Json &report, const S &s);
    // The products sorted by the measure, largest first: {"label", "value", "note"}.
    [[nodiscard]] static QVariantList topItemsOf(const QVariantList &products, const QString &measure);
    // A weekday 1–7 (Monday first), clamped to that range.
    [[nodiscard]] static int weekdayIndex(double weekday);

    Q_INVOKABLE void reload();
    Q_INVOKABLE void exportReport(const QString &format);
    QCoro::Task<QString> exportAsync(QString format);

    [[nodiscard]] ApiClient *api() const { return api_; }
    void setApi(ApiClient *api);
    [[nodiscard]] AuthProvider *auth() const { return auth_; }
    void setAuth(AuthProvider *auth);
    [[nodiscard]] SettingsController *settings() const { return settings_; }
    void setSettings(SettingsController *settings);
    [[nodiscard]] bool hasStore() const;
    [[nodiscard]] int months() const;
    void setMonths(int months);
    [[nodiscard]] QString measure() const { return measure_; }
    void setMeasure(const QString &measure);
    [[nodiscard]] QVariantList topItems() const { return topItems_; }
    [[nodiscard]] AsyncDataModel *report() const { return report_; }

Q_SIGNALS:
    void servicesChanged();
    void monthsChanged();
    void topChanged();
    void toast(const QString &message, const QString &kind);

private:
    void start();
    void resort();
    [[nodiscard]] S strings() const;
    [[nodiscard]] qint64 storeId() const;

    QPointer<ApiClient> api_;
    QPointer<AuthProvider> auth_;
    QPointer<SettingsController> settings_;
    QString measure_ = QStringLiteral("qty");
    QVariantList topItems_;
    bool started_ = false;
    qint64 lastStore_ = 0;
    int lastMonths_ = 0;
    int chosen_ = 12;
    AsyncDataModel *report_;
};
