#include "shared/ui/AsyncDataModel.h"

#include "shared/ui/ErrorText.h"
#include "shared/ui/JsonVariant.h"
#include "shared/ui/PagedListModel.h"

#include <QTimer>

AsyncDataModel::AsyncDataModel(QObject *parent) : QObject(parent) {}

AsyncDataModel::~AsyncDataModel() = default;

void AsyncDataModel::setApi(ApiClient *api)
{
    if (api_ == api)
        return;
    api_ = api;
    Q_EMIT apiChanged();
    scheduleReload();
}

void AsyncDataModel::setPath(const QString &path)
{
    if (path_ == path)
        return;
    path_ = path;
    Q_EMIT pathChanged();
    scheduleReload();
}

void AsyncDataModel::setQuery(const QVariantMap &query)
{
    if (query_ == query)
        return;
    query_ = query;
    Q_EMIT queryChanged();
    scheduleReload();
}

void AsyncDataModel::setLang(const QString &lang)
{
    if (lang_ == lang)
        return;
    lang_ = lang;
    Q_EMIT langChanged();
    if (error_)
        Q_EMIT stateChanged();
}

void AsyncDataModel::setLoader(Loader loader)
{
    loader_ = std::move(loader);
    scheduleReload();
}

QString AsyncDataModel::error() const
{
    return error_ ? describeError(error_, S(lang_)) : QString();
}

AsyncDataModel::Loader AsyncDataModel::currentLoader() const
{
    if (loader_)
        return loader_;
    if (!api_ || path_.isEmpty())
        return {};
    return [api = api_, path = path_, query = PagedListModel::filteredQuery(query_)]() -> QCoro::Task<QVariant> {
        if (!api)
            throw ApiException::networkFailure();
        co_return jsonToVariant(co_await api->get(path, query));
    };
}

void AsyncDataModel::scheduleReload()
{
    if (reloadScheduled_)
        return;
    reloadScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        if (reloadScheduled_)
            reload();
    });
}

void AsyncDataModel::reload()
{
    reloadScheduled_ = false;
    Loader loader = currentLoader();
    if (!loader)
        return;
    ++generation_;
    started_ = true;
    loading_ = true;
    error_ = nullptr;
    Q_EMIT stateChanged();
    QCoro::connect(run(std::move(loader), generation_), this, [] {});
}

QCoro::Task<> AsyncDataModel::run(Loader loader, quint64 generation)
{
    const QPointer<AsyncDataModel> self(this);
    QVariant result;
    std::exception_ptr failure;
    try {
        result = co_await loader();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || generation != generation_)
        co_return;
    error_ = failure;
    if (!failure)
        result_ = std::move(result);
    loading_ = false;
    Q_EMIT stateChanged();
    Q_EMIT finished();
}
