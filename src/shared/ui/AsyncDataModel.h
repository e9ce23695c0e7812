#pragma once

#include "core/api/ApiClient.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <functional>

// The state of one request: running, failed or done with a result. By default the request is
// a GET of `path` with `query` through `api`; a controller may set its own loader instead.
// A failure is kept and shown, never passed on.
class AsyncDataModel : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(ApiClient *api READ api WRITE setApi NOTIFY apiChanged)
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
    // Sent in key order; null, undefined and "" entries are left out.
    Q_PROPERTY(QVariantMap query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QString lang READ lang WRITE setLang NOTIFY langChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY stateChanged)
    // The described failure of the last request; empty unless it failed.
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    Q_PROPERTY(QVariant result READ result NOTIFY stateChanged)

public:
    using Loader = std::function<QCoro::Task<QVariant>()>;

    explicit AsyncDataModel(QObject *parent = nullptr);
    ~AsyncDataModel() override;

    [[nodiscard]] ApiClient *api() const { return api_; }
    void setApi(ApiClient *api);
    [[nodiscard]] QString path() const { return path_; }
    void setPath(const QString &path);
    [[nodiscard]] QVariantMap query() const { return query_; }
    void setQuery(const QVariantMap &query);
    [[nodiscard]] QString lang() const { return lang_; }
    void setLang(const QString &lang);
    // Replaces the GET by the caller's own request and starts it.
    void setLoader(Loader loader);

    [[nodiscard]] bool loading() const { return loading_; }
    [[nodiscard]] bool ready() const { return !loading_ && !error_ && started_; }
    [[nodiscard]] QString error() const;
    [[nodiscard]] QVariant result() const { return result_; }

    // Starts the request again and shows the loader; the request on its way is dropped.
    Q_INVOKABLE void reload();

Q_SIGNALS:
    void apiChanged();
    void pathChanged();
    void queryChanged();
    void langChanged();
    void stateChanged();
    // After every answer or failure.
    void finished();

private:
    QCoro::Task<> run(Loader loader, quint64 generation);
    [[nodiscard]] Loader currentLoader() const;
    void scheduleReload();

    QPointer<ApiClient> api_;
    QString path_;
    QVariantMap query_;
    QString lang_ = QStringLiteral("uz");
    Loader loader_;
    bool started_ = false;
    bool loading_ = false;
    std::exception_ptr error_;
    QVariant result_;
    quint64 generation_ = 0;
    bool reloadScheduled_ = false;
};
