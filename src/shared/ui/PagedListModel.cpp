/*
 * Feeds a Qt item view with server rows, one page per request. Changing the service, the path or
 * the reload key leads to scheduleReload, which folds a burst of changes into one reload; reload
 * clears the rows and calls loadMore, which starts the load coroutine. Each request carries the
 * generation it was started under, and load compares it after the await, so an outdated answer
 * cannot touch the rows, page_ or hasMore_. An answer that is still current ends in stateChanged
 * and then loaded.
 */
#include "shared/ui/PagedListModel.h"

#include "shared/ui/ErrorText.h"
#include "shared/ui/JsonVariant.h"

#include <QJSValue>
#include <QTimer>

PagedListModel::PagedListModel(QObject *parent) : QAbstractListModel(parent) {}

PagedListModel::~PagedListModel() = default;

// The list is flat: a valid parent is one of its rows, and a row has no children.
int PagedListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

QVariant PagedListModel::data(const QModelIndex &index, int role) const
{
    // checkIndex also turns down an index of another model or past the last row, so at() below
    // stays in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) || role != ItemRole)
        return {};
    return items_.at(index.row());
}

QHash<int, QByteArray> PagedListModel::roleNames() const
{
    return {{ItemRole, QByteArrayLiteral("item")}};
}

QVariant PagedListModel::get(int row) const
{
    return row >= 0 && row < items_.size() ? items_.at(row) : QVariant();
}

void PagedListModel::setApi(ApiClient *api)
{
    if (api_ == api)
        return;
    api_ = api;
    Q_EMIT apiChanged();
    scheduleReload();
}

void PagedListModel::setPath(const QString &path)
{
    if (path_ == path)
        return;
    path_ = path;
    Q_EMIT pathChanged();
    scheduleReload();
}

void PagedListModel::setQuery(const QVariantMap &query)
{
    // A new filter reloads through `reloadKey`; the query alone only shapes the next request.
    if (query_ == query)
        return;
    query_ = query;
    Q_EMIT queryChanged();
}

void PagedListModel::setReloadKey(const QVariant &key)
{
    if (reloadKey_ == key)
        return;
    reloadKey_ = key;
    Q_EMIT reloadKeyChanged();
    scheduleReload();
}

void PagedListModel::setLang(const QString &lang)
{
    if (lang_ == lang)
        return;
    lang_ = lang;
    Q_EMIT langChanged();
    // error() builds its text from the stored exception on each read, so a new language changes
    // the state only while a failure is held.
    if (error_)
        Q_EMIT stateChanged();
}

QString PagedListModel::error() const
{
    return error_ ? describeError(error_, S(lang_)) : QString();
}

ApiQuery PagedListModel::requestQuery(const QVariantMap &query, int page)
{
    QVariantMap copy = query;
    // insert replaces an entry of the same key, so a "page" among the filters gives way to the
    // page counter.
    copy.insert(QStringLiteral("page"), page);
    return filteredQuery(copy);
}

ApiQuery PagedListModel::filteredQuery(const QVariantMap &query)
{
    ApiQuery sent;
    for (auto it = query.cbegin(); it != query.cend(); ++it) {
        QVariant value = it.value();
        // QML may wrap a value in a QJSValue; it is unwrapped first so that an undefined or null
        // inside it meets the checks below.
        if (value.metaType() == QMetaType::fromType<QJSValue>())
            value = value.value<QJSValue>().toVariant();
        if (!value.isValid() || value.isNull())
            continue;
        if (value.typeId() == QMetaType::QString && value.toString().isEmpty())
            continue;
        sent.append({it.key(), value});
    }
    return sent;
}

void PagedListModel::scheduleReload()
{
    if (reloadScheduled_)
        return;
    reloadScheduled_ = true;
    // The zero timer fires once control is back in the event loop, after the setters of the
    // current turn; with this as its context it dies with the model.
    QTimer::singleShot(0, this, [this] {
        // A direct reload() in the meantime has cleared the flag and done the work already.
        if (reloadScheduled_)
            reload();
    });
}

void PagedListModel::reload()
{
    reloadScheduled_ = false;
    // From here on a load still awaiting its answer fails its generation check, which is why
    // loading_ can be cleared below without waiting for it; left set, it would make loadMore
    // return at once.
    ++generation_;
    if (!items_.isEmpty()) {
        beginResetModel();
        items_.clear();
        endResetModel();
    }
    page_ = 1;
    hasMore_ = false;
    error_ = nullptr;
    loading_ = false;
    Q_EMIT stateChanged();
    loadMore();
}

void PagedListModel::loadMore()
{
    // hasMore_ is not part of this guard: it is false after a failed first page, and that page
    // must still be possible to ask for again.
    if (loading_ || !api_ || path_.isEmpty())
        return;
    loading_ = true;
    Q_EMIT stateChanged();
    QCoro::connect(load(api_, path_, requestQuery(query_, page_), generation_), this, [] {});
}

QCoro::Task<> PagedListModel::load(QPointer<ApiClient> api, QString path, ApiQuery query, quint64 generation)
{
    // The coroutine can resume after the model is destroyed, so this pointer is tested before a
    // member is read.
    const QPointer<PagedListModel> self(this);
    ApiClient::Json answer;
    std::exception_ptr failure;
    try {
        answer = co_await api->get(std::move(path), std::move(query));
    } catch (...) {
        failure = std::current_exception();
    }
    // The view may be gone by now; and a newer reload owns the state.
    if (!self || generation != generation_)
        co_return;
    if (failure) {
        error_ = failure;
    } else {
        // Points into answer or at the static empty array, so the list is not copied; an object
        // without a "results" array counts as an empty page.
        const ApiClient::Json *list = &answer;
        if (answer.is_object()) {
            const auto results = answer.find("results");
            static const ApiClient::Json none = ApiClient::Json::array();
            list = results != answer.end() && results->is_array() ? &*results : &none;
        }
        if (list->is_array() && !list->empty()) {
            const int first = static_cast<int>(items_.size());
            // The last row is inclusive: with 20 rows held and 20 more arriving, rows 20 to 39 are
            // announced.
            beginInsertRows({}, first, first + static_cast<int>(list->size()) - 1);
            for (const auto &item : *list)
                items_ << jsonToVariant(item);
            endInsertRows();
        }
        const auto next = answer.is_object() ? answer.find("next") : answer.end();
        hasMore_ = answer.is_object() && next != answer.end() && !next->is_null();
        error_ = nullptr;
        ++page_;
    }
    loading_ = false;
    Q_EMIT stateChanged();
    Q_EMIT loaded();
}
