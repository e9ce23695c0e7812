#pragma once

#include "core/api/ApiClient.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <exception>

// A server collection read page by page: GET `path` with `query` plus "page". The answer is a
// plain list (one page, nothing more) or an object with "results" and "next". A failed page
// leaves the items as they are and is asked for again by the next `loadMore`.
class PagedListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(ApiClient *api READ api WRITE setApi NOTIFY apiChanged)
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
    // Filters; entries that are null, undefined or "" are not sent.
    Q_PROPERTY(QVariantMap query READ query WRITE setQuery NOTIFY queryChanged)
    // Part of the list's identity: a different value reloads from page 1.
    Q_PROPERTY(QVariant reloadKey READ reloadKey WRITE setReloadKey NOTIFY reloadKeyChanged)
    // The language of `error`.
    Q_PROPERTY(QString lang READ lang WRITE setLang NOTIFY langChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY stateChanged)
    // The described last failure; empty when the last page came.
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    Q_PROPERTY(int count READ count NOTIFY stateChanged)
    // The page that the next load asks for.
    Q_PROPERTY(int page READ page NOTIFY stateChanged)

public:
    enum Roles { ItemRole = Qt::UserRole + 1 };

    explicit PagedListModel(QObject *parent = nullptr);
    ~PagedListModel() override;

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] ApiClient *api() const { return api_; }
    void setApi(ApiClient *api);
    [[nodiscard]] QString path() const { return path_; }
    void setPath(const QString &path);
    [[nodiscard]] QVariantMap query() const { return query_; }
    void setQuery(const QVariantMap &query);
    [[nodiscard]] QVariant reloadKey() const { return reloadKey_; }
    void setReloadKey(const QVariant &key);
    [[nodiscard]] QString lang() const { return lang_; }
    void setLang(const QString &lang);

    [[nodiscard]] bool loading() const { return loading_; }
    [[nodiscard]] bool hasMore() const { return hasMore_; }
    [[nodiscard]] QString error() const;
    [[nodiscard]] int count() const { return static_cast<int>(items_.size()); }
    [[nodiscard]] int page() const { return page_; }
    // The item of a row as QML sees it; null outside the list.
    Q_INVOKABLE [[nodiscard]] QVariant get(int row) const;

    // The filters as sent: in key order, without null, undefined and "" values.
    [[nodiscard]] static ApiQuery filteredQuery(const QVariantMap &query);
    // The query that goes with `page`: the filters with "page" set.
    [[nodiscard]] static ApiQuery requestQuery(const QVariantMap &query, int page);

    // Empties the list and reads page 1; a page still on its way is dropped.
    Q_INVOKABLE void reload();
    // Reads the next page, unless one is being read.
    Q_INVOKABLE void loadMore();

Q_SIGNALS:
    void apiChanged();
    void pathChanged();
    void queryChanged();
    void reloadKeyChanged();
    void langChanged();
    void stateChanged();
    // After every page or failure, for tests and views that follow the end of a load.
    void loaded();

private:
    QCoro::Task<> load(QPointer<ApiClient> api, QString path, ApiQuery query, quint64 generation);
    // Settings arrive one by one (from QML bindings or a caller); reload once they are in.
    void scheduleReload();

    QPointer<ApiClient> api_;
    QString path_;
    QVariantMap query_;
    QVariant reloadKey_;
    QString lang_ = QStringLiteral("uz");
    QVariantList items_;
    int page_ = 1;
    bool loading_ = false;
    bool hasMore_ = false;
    std::exception_ptr error_;
    // Raised by every reload, so that an answer to an older request is dropped.
    quint64 generation_ = 0;
    bool reloadScheduled_ = false;
};
