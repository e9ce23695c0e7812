#include "core/sync/SyncService.h"

#include "core/api/ApiClient.h"
#include "core/auth/AuthProvider.h"
#include "core/db/AppDb.h"
#include "core/platform/Connectivity.h"
#include "core/platform/PreferencesStore.h"
#include "core/storage/PrefKeys.h"

#include <QCoroSignal>
#include <QDebug>
#include <QHash>
#include <QTimer>
#include <QUuid>
#include <stdexcept>

using Json = SyncService::Json;

namespace {

QString textOf(const Json &value)
{
    if (value.is_null())
        return {};
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

Json decodeObject(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    Json j = Json::parse(utf8.constBegin(), utf8.constEnd(), nullptr, false);
    return j.is_object() ? j : Json();
}

[[noreturn]] void malformed(const char *what)
{
    throw std::runtime_error(what);
}

const Json &listMember(const Json &answer, const char *name)
{
    const auto it = answer.find(name);
    if (it == answer.end() || !it->is_array())
        malformed((std::string("malformed pull answer: \"") + name + "\" is not a list").c_str());
    return *it;
}

QCoro::Task<> quietly(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
    }
}

} // namespace

SyncService::SyncService(ApiClient &api, AuthProvider &auth, AppDb &db, PreferencesStore &prefs,
                         Connectivity *connectivity, QObject *parent)
    : QObject(parent), api_(api), auth_(auth), db_(db), prefs_(prefs), connectivity_(connectivity)
{
}

QString SyncService::newOpId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

std::optional<qint64> SyncService::storeId() const
{
    return auth_.storeId();
}

void SyncService::launch(QCoro::Task<> task)
{
    QCoro::connect(quietly(std::move(task)), this, [] {});
}

void SyncService::requestSync() { launch(syncNow()); }
void SyncService::requestFullPull() { launch(fullPull()); }
void SyncService::requestResyncAll() { launch(resyncAll()); }
void SyncService::requestWarmCache(bool force) { launch(warmCache(force)); }
void SyncService::requestClearErrors() { launch(clearErrors()); }

QCoro::Task<> SyncService::start()
{
    if (!timer_) {
        timer_ = new QTimer(this);
        timer_->setInterval(syncInterval);
        connect(timer_, &QTimer::timeout, this, [this] { launch(syncNow()); });
        timer_->start();
    }
    if (!subscribed_ && connectivity_) {
        connect(connectivity_, &Connectivity::changed, this, &SyncService::onConnectivity);
        subscribed_ = true;
    }
    try {
        co_await _refreshCounts();
    } catch (...) {
        // The run below counts again.
    }
    launch(syncNow());
    QTimer::singleShot(warmDelay, this, [this] { launch(warmCache(false)); });
}

void SyncService::onConnectivity(bool online)
{
    const bool back = online && !online_;
    online_ = online;
    if (back) {
        launch(syncNow());
        launch(warmCache(false));
    }
    Q_EMIT changed();
}

QCoro::Task<> SyncService::probe()
{
    // An offline session sends nothing; it only learns whether the server answers, so that the banner can
    // ask for the sign-in that sends the queue.
    busy_ = true;
    bool answered = true;
    // Built before the await: gcc 12 cannot keep a braced list across it.
    ApiQuery query;
    query.append({QStringLiteral("platform"), auth_.platformWord()});
    try {
        co_await api_.get(QStringLiteral("/app/version/"), query, ApiClient::Caching::Bypass);
    } catch (const ApiException &e) {
        answered = !e.network();
    } catch (...) {
    }
    online_ = answered;
    busy_ = false;
    try {
        co_await _refreshCounts();
    } catch (...) {
    }
    Q_EMIT changed();
    Q_EMIT runFinished();
}

QCoro::Task<> SyncService::loadQueueTimeFloor()
{
    if (queueTimeFloorLoaded_)
        co_return;
    // A clock set back since the last run must not put new operations before older ones they
    // depend on (a sale to a customer created offline).
    const qint64 latest = co_await db_.latestOutboxTime();
    lastCreatedAt_ = std::max(lastCreatedAt_, latest);
    queueTimeFloorLoaded_ = true;
}

qint64 SyncService::nextCreatedAt()
{
    lastCreatedAt_ = std::max(lastCreatedAt_ + 1, QDateTime::currentMSecsSinceEpoch());
    return lastCreatedAt_;
}

QCoro::Task<QString> SyncService::queueOp(QString type, Json payload)
{
    if (!payload.is_object())
        throw std::invalid_argument("an operation's payload must be a JSON object");
    co_await loadQueueTimeFloor();
    OutboxCompanion op;
    op.clientOpId = newOpId();
    op.type = std::move(type);
    op.payload = QString::fromStdString(payload.dump());
    op.createdAt = nextCreatedAt();
    op.userId = queuingUser();
    const QString id = *op.clientOpId;
    co_await db_.insertOutbox(std::move(op));
    afterQueued();
    co_return id;
}

QCoro::Task<QString> SyncService::queueSale(Json payload, std::vector<StockAdjustment> stock,
                                            LocalReceiptsCompanion receipt)
{
    if (!payload.is_object())
        throw std::invalid_argument("an operation's payload must be a JSON object");
    co_await loadQueueTimeFloor();
    OutboxCompanion op;
    op.clientOpId = newOpId();
    op.type = QStringLiteral("sale.create");
    op.payload = QString::fromStdString(payload.dump());
    op.createdAt = nextCreatedAt();
    op.userId = queuingUser();
    const QString id = *op.clientOpId;
    co_await db_.recordSale(std::move(op), std::move(stock), std::move(receipt));
    afterQueued();
    co_return id;
}

std::optional<qint64> SyncService::queuingUser() const
{
    if (const auto &user = auth_.user())
        return user->id;
    return std::nullopt;
}

void SyncService::afterQueued()
{
    // The operation is stored: from here on nothing may fail the caller, or it would queue it again.
    launch([](SyncService *self) -> QCoro::Task<> {
        try {
            co_await self->_refreshCounts();
        } catch (...) {
        }
        co_await self->syncNow();
    }(this));
}

QCoro::Task<> SyncService::syncNow()
{
    if (busy_ || !auth_.signedIn())
        co_return;
    if (!auth_.canSend()) {
        co_await probe();
        co_return;
    }
    busy_ = true;
    rejected_.reset();
    Q_EMIT changed();

    try {
        bool more = true;
        while (more && auth_.canSend()) {
            co_await _push();
            more = co_await _pull();
            if (more)
                Q_EMIT changed();
        }
        lastSync_ = QDateTime::currentDateTime();
        // A rejected operation stays the last failure until a later run replaces it.
        lastError_ = rejected_;
        online_ = true;
    } catch (const ApiException &e) {
        lastError_ = e.message();
        if (e.network())
            online_ = false;
    } catch (const std::exception &e) {
        lastError_ = QString::fromUtf8(e.what());
    } catch (...) {
        lastError_ = QStringLiteral("unknown failure");
    }

    busy_ = false;
    pullReceived_ = pullTotal_ = 0;
    try {
        co_await _refreshCounts();
    } catch (...) {
        // The counts stay as they were; the next run counts again.
    }
    Q_EMIT changed();
    Q_EMIT runFinished();
}

QCoro::Task<> SyncService::_push()
{
    const std::vector<OutboxData> ops = co_await db_.pendingOutbox(pushBatch);
    if (ops.empty())
        co_return;

    Json list = Json::array();
    QHash<QString, Json> payloads;
    for (const OutboxData &op : ops) {
        Json payload = decodeObject(op.payload);
        if (payload.is_null()) {
            // Sending it would fail every batch behind it; keep it, out of the way, for the user to see.
            const QString error = QStringLiteral("stored payload is not a JSON object");
            const QString noResult = QStringLiteral("{}");
            co_await db_.markOutbox(op.clientOpId, false, error, noResult);
            rejected_ = lastError_ = error;
            qDebug().noquote() << QStringLiteral("sync push error [") + op.clientOpId + QStringLiteral("]: ") + error;
            continue;
        }
        Json envelope{{"client_op_id", op.clientOpId.toStdString()},
                      {"type", op.type.toStdString()},
                      {"payload", payload}};
        // Applied as the user who queued it, not as whoever is signed in when it is sent.
        if (op.userId)
            envelope["user_id"] = *op.userId;
        list.push_back(std::move(envelope));
        payloads.insert(op.clientOpId, std::move(payload));
    }
    if (list.empty())
        co_return;

    // Literals stay out of the awaited expressions: g++ 12 miscompiles them there.
    const QString path = QStringLiteral("/sync/push/");
    Json body = Json::object();
    body["ops"] = std::move(list);
    const Json answer = co_await api_.post(path, std::move(body));
    if (!answer.is_object() || !answer.contains("results") || !answer["results"].is_array())
        malformed("malformed push answer: \"results\" is not a list");

    for (const Json &r : answer["results"]) {
        if (!r.is_object() || !r.contains("client_op_id") || !r["client_op_id"].is_string())
            continue;
        const QString id = QString::fromStdString(r["client_op_id"].get<std::string>());
        // Only the operations of this batch: an answer must not touch anything else.
        const auto sent = payloads.constFind(id);
        if (sent == payloads.constEnd())
            continue;
        const QString status = r.contains("status") ? textOf(r["status"]) : QString();
        const bool accepted = status == QLatin1String("applied") || status == QLatin1String("duplicate");
        QString error;
        if (!accepted) {
            if (r.contains("error") && !r["error"].is_null())
                error = textOf(r["error"]);
            else if (r.contains("detail"))
                error = textOf(r["detail"]);
        }
        const Json result = r.contains("result") && !r["result"].is_null() ? r["result"] : Json::object();
        co_await db_.markOutbox(id, accepted, error, QString::fromStdString(result.dump()));

        if (!accepted) {
            ++failedCount_;
            rejected_ = lastError_ = error;
            qDebug().noquote() << QStringLiteral("sync push error [") + id + QStringLiteral("]: ") + error;
            continue;
        }
        if (result.is_object() && result.contains("number")) {
            const Json &payload = *sent;
            const QString localNumber = payload.contains("local_number") ? textOf(payload["local_number"]) : QString();
            if (!localNumber.isEmpty())
                co_await db_.setServerNumber(localNumber, textOf(result["number"]));
        }
    }

    co_await db_.deleteSentBefore(QDateTime::currentMSecsSinceEpoch() - keepSentMs);
}

QCoro::Task<SyncService::Json> SyncService::fetchPage(std::optional<QString> cursor, bool counting)
{
    const QString path = QStringLiteral("/sync/pull/");
    ApiQuery query;
    if (cursor)
        query.append({QStringLiteral("since"), *cursor});
    query.append({QStringLiteral("limit"), pullLimit});
    // A pull of more than one page asks once how much is left, for the progress shown meanwhile.
    if (counting)
        query.append({QStringLiteral("count"), 1});
    // Never from the read cache: an old page would roll the local copy back and report an
    // unreachable server as reached. Nor kept there: a first pull of a big catalogue is
    // hundreds of pages, which would push every back-office answer out of the cache.
    Json answer = co_await api_.get(path, query, ApiClient::Caching::Bypass);
    co_return answer;
}

QCoro::Task<bool> SyncService::_pull()
{
    std::optional<QString> cursor = co_await db_.kvGet(cursorKey);
    // The next page is asked for while this one is written.
    QCoro::Task<Json> next = fetchPage(cursor, false);
    for (int page = 0; page < maxPullPages; ++page) {
        Json answer = co_await std::move(next);
        if (!answer.is_object())
            malformed("malformed pull answer: not an object");
        (void)listMember(answer, "products");
        (void)listMember(answer, "stocks");
        (void)listMember(answer, "customers");
        if (!answer.contains("next_cursor") || !answer["next_cursor"].is_string())
            malformed("malformed pull answer: \"next_cursor\" is not a text");

        const QString nextCursor = QString::fromStdString(answer["next_cursor"].get<std::string>());
        const auto more = answer.find("has_more");
        const bool hasMore = more != answer.end() && more->is_boolean() && more->get<bool>();
        // A feed that says "more" without moving on would keep the run going for ever.
        const bool stuck = cursor && *cursor == nextCursor;
        const bool goOn = hasMore && !stuck;
        const qint64 rows = qint64(answer["products"].size() + answer["stocks"].size() + answer["customers"].size());
        qint64 remaining = -1;
        if (const auto r = answer.find("remaining"); r != answer.end() && r->is_number_integer())
            remaining = r->get<qint64>();

        QCoro::Task<> write = db_.applyPullPage(std::move(answer["products"]), std::move(answer["stocks"]),
                                                std::move(answer["customers"]), cursorKey, nextCursor);
        const bool fetchMore = goOn && page + 1 < maxPullPages;
        if (fetchMore)
            next = fetchPage(nextCursor, pullTotal_ == 0);
        co_await std::move(write);
        cursor = nextCursor;
        if (!goOn) {
            pullReceived_ = pullTotal_ = 0;
            co_return false;
        }

        pullReceived_ += rows;
        if (remaining >= 0)
            pullTotal_ = pullReceived_ + remaining;
        pullTotal_ = std::max(pullTotal_, pullReceived_ + 1);
        Q_EMIT changed();
    }
    co_return true;
}

QCoro::Task<> SyncService::fullPull()
{
    // A run already going on may have passed its pull: wait for it, then run once more.
    while (busy_)
        co_await qCoro(this, &SyncService::runFinished);
    co_await syncNow();
}

QCoro::Task<> SyncService::resyncAll()
{
    // A run already past reading the cursor would write its own cursor over the removal.
    while (busy_)
        co_await qCoro(this, &SyncService::runFinished);
    co_await db_.kvRemove(cursorKey);
    if (busy_) {
        // Started after the removal, so it pulls from the beginning.
        co_await qCoro(this, &SyncService::runFinished);
        co_return;
    }
    co_await syncNow();
}

QCoro::Task<> SyncService::_refreshCounts()
{
    const OutboxCounts counts = co_await db_.outboxCounts();
    pendingCount_ = counts.pending;
    failedCount_ = counts.failed;
    Q_EMIT changed();
}

QCoro::Task<> SyncService::clearErrors()
{
    co_await db_.deleteFailedOutbox();
    co_await _refreshCounts();
}

QCoro::Task<> SyncService::warmCache(bool force)
{
    if (warming_ || !auth_.canSend())
        co_return;
    const std::optional<qint64> store = auth_.storeId();
    if (!store)
        co_return;
    const qint64 warmedAt = prefs_.value(PrefKeys::warmAt).toLongLong();
    if (!force && QDateTime::currentMSecsSinceEpoch() - warmedAt < warmEveryMs)
        co_return;

    warming_ = true;
    try {
        auto queue = std::make_shared<QList<WarmRequest>>(
            WarmRequest::list(QDate::currentDate(), *store, auth_.user() && auth_.user()->isManager()));
        try {
            co_await auth_.refreshMe();
        } catch (...) {
        }
        QCoro::Task<> first = warmWorker(queue);
        QCoro::Task<> second = warmWorker(queue);
        QCoro::Task<> third = warmWorker(queue);
        co_await std::move(first);
        co_await std::move(second);
        co_await std::move(third);
        // A warm-up cut short by the connection counts as not done, so that it runs again
        // when the connection is back.
        if (queue->isEmpty())
            prefs_.setValue(PrefKeys::warmAt, QDateTime::currentMSecsSinceEpoch());
    } catch (...) {
        warming_ = false;
        throw;
    }
    warming_ = false;
}

QCoro::Task<> SyncService::warmWorker(std::shared_ptr<QList<WarmRequest>> queue)
{
    while (!queue->isEmpty() && online_ && auth_.canSend()) {
        const WarmRequest request = queue->takeFirst();
        try {
            co_await api_.get(request.path, request.query);
        } catch (...) {
        }
    }
}
