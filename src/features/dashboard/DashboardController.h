/*
 * Gives a QML page its state: six request models, the services they depend on, and a few texts and
 * flags such as the greeting and the store name. The page sets the API client, the sign-in
 * provider and the settings as properties, then binds to the models. Static view functions turn
 * JSON answers into variant maps; having no controller instance to read, they must receive the
 * days and the strings as arguments. Two signals split the updates: one for the services and what
 * is read from them, the other for each reload.
 */
#pragma once

#include "core/api/ApiClient.h"
#include "core/auth/AuthProvider.h"
#include "core/l10n/S.h"
#include "core/settings/SettingsController.h"
#include "shared/ui/AsyncDataModel.h"

#include <QDate>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <nlohmann/json.hpp>

// The owner's first look. A shop sees five sections of the selected store (the week, today's
// best sellers and activity, stock, debts, the best sellers of 30 days); a producer sees its
// open orders, offers and partners. Every section is a request model whose result is laid out
// for the page; pulling the page down loads them all again.
class DashboardController : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(ApiClient *api READ api WRITE setApi NOTIFY servicesChanged)
    Q_PROPERTY(AuthProvider *auth READ auth WRITE setAuth NOTIFY servicesChanged)
    Q_PROPERTY(SettingsController *settings READ settings WRITE setSettings NOTIFY servicesChanged)
    Q_PROPERTY(bool producer READ producer NOTIFY servicesChanged)
    Q_PROPERTY(bool hasStore READ hasStore NOTIFY servicesChanged)
    Q_PROPERTY(QString storeName READ storeName NOTIFY servicesChanged)
    Q_PROPERTY(QString companyName READ companyName NOTIFY servicesChanged)
    Q_PROPERTY(QString greeting READ greeting NOTIFY servicesChanged)
    Q_PROPERTY(QString today READ today NOTIFY reloaded)
    Q_PROPERTY(int reloadCount READ reloadCount NOTIFY reloaded)
    Q_PROPERTY(AsyncDataModel *week READ week CONSTANT)
    Q_PROPERTY(AsyncDataModel *activity READ activity CONSTANT)
    Q_PROPERTY(AsyncDataModel *stock READ stock CONSTANT)
    Q_PROPERTY(AsyncDataModel *debts READ debts CONSTANT)
    Q_PROPERTY(AsyncDataModel *top READ top CONSTANT)
    Q_PROPERTY(AsyncDataModel *b2b READ b2b CONSTANT)

public:
    using Json = nlohmann::ordered_json;

    explicit DashboardController(QObject *parent = nullptr);

    // The seven days ending today, oldest first, as "yyyy-MM-dd".
    [[nodiscard]] static QStringList lastSevenDays(const QDate &today);
    // The seven daily reports, the last being today's.
    [[nodiscard]] static QVariantMap weekView(const Json &reports, const QStringList &days, const S &s);
    // Four separate JSON lists go into one map, so a caller needs the four answers at hand before
    // laying out this section.
    [[nodiscard]] static QVariantMap activityView(const Json &receipts, const Json &expenses, const Json &returns,
                                                  const Json &movements, const S &s);
    [[nodiscard]] static QVariantMap stockView(const Json &stocks, const Json &products);
    [[nodiscard]] static QVariantMap debtsView(const Json &customers, const Json &suppliers);
    [[nodiscard]] static QVariantMap topView(const Json &report);
    [[nodiscard]] static QVariantMap producerView(const Json &orders, const Json &offers, const Json &partners,
                                                  const S &s);

    // Q_INVOKABLE lets QML call this directly, next to its use from C++.
    Q_INVOKABLE void reload();

    [[nodiscard]] ApiClient *api() const { return api_; }
    void setApi(ApiClient *api);
    [[nodiscard]] AuthProvider *auth() const { return auth_; }
    void setAuth(AuthProvider *auth);
    [[nodiscard]] SettingsController *settings() const { return settings_; }
    void setSettings(SettingsController *settings);
    [[nodiscard]] bool producer() const;
    [[nodiscard]] bool hasStore() const;
    [[nodiscard]] QString storeName() const;
    [[nodiscard]] QString companyName() const;
    [[nodiscard]] QString greeting() const;
    [[nodiscard]] QString today() const;
    [[nodiscard]] int reloadCount() const { return reloadCount_; }
    // The six model properties are CONSTANT: QML reads each pointer once and gets no notice of a
    // change, so the same model object has to stay in place for the controller's whole life.
    [[nodiscard]] AsyncDataModel *week() const { return week_; }
    [[nodiscard]] AsyncDataModel *activity() const { return activity_; }
    [[nodiscard]] AsyncDataModel *stock() const { return stock_; }
    [[nodiscard]] AsyncDataModel *debts() const { return debts_; }
    [[nodiscard]] AsyncDataModel *top() const { return top_; }
    [[nodiscard]] AsyncDataModel *b2b() const { return b2b_; }

Q_SIGNALS:
    // Notifies eight properties, from api to greeting. Emit it after the new state is stored,
    // since bindings read the getters again while it is being delivered.
    void servicesChanged();
    // Notifies today and reloadCount. The counter has to be raised before this is emitted, or
    // bindings would read the old number.
    void reloaded();

private:
    void start();
    [[nodiscard]] QList<AsyncDataModel *> shown() const;
    [[nodiscard]] S strings() const;
    [[nodiscard]] qint64 storeId() const;

    // QPointer does not own its object and turns null when that object is destroyed, so these
    // three need a null check before use, also after they were once set.
    QPointer<ApiClient> api_;
    QPointer<AuthProvider> auth_;
    QPointer<SettingsController> settings_;
    int reloadCount_ = 0;
    bool started_ = false;
    qint64 lastStore_ = 0;
    // These six pointers have no initializer here, unlike the fields above, so the constructor
    // must set each one before a getter can hand it out.
    AsyncDataModel *week_;
    AsyncDataModel *activity_;
    AsyncDataModel *stock_;
    AsyncDataModel *debts_;
    AsyncDataModel *top_;
    AsyncDataModel *b2b_;
};
