#pragma once

#include "core/db/DbConnection.h"
#include "core/db/DbError.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>
#include <type_traits>

// The one database worker: a one-thread pool that runs every statement of the process, one at
// a time, in the order they were issued. The connection is created here but opened and used
// only on that thread.
class DbWorker {
public:
    explicit DbWorker(QString path);
    ~DbWorker();
    DbWorker(const DbWorker &) = delete;
    DbWorker &operator=(const DbWorker &) = delete;

    // Runs `work(connection)` on the worker and resumes the caller with its result. Every
    // failure arrives as DbError. Not itself a coroutine: g++ 12 destroys temporaries and
    // lambda captures inside coroutine bodies twice, so the only coroutine here is `finish`.
    template <class F>
    auto run(F work) -> QCoro::Task<std::invoke_result_t<F &, DbConnection &>>
    {
        using R = std::invoke_result_t<F &, DbConnection &>;
        return finish<R>(QtConcurrent::run(&pool_, [conn = conn_.get(), work = std::move(work)]() mutable -> R {
            return guarded(work, *conn);
        }), alive_);
    }

private:
    template <class R>
    static QCoro::Task<R> finish(QFuture<R> future, std::shared_ptr<bool> alive)
    {
        // Awaited as a void future so that the result can be moved out afterwards.
        QFuture<void> done(future);
        co_await done;
        // The database went away with its owner while the statement ran: whoever waited for it
        // is gone too, so it is never resumed.
        if (!*alive)
            co_await std::suspend_always{};
        if constexpr (!std::is_void_v<R>)
            co_return future.takeResult();
    }

    template <class F>
    static auto guarded(F &work, DbConnection &conn) -> std::invoke_result_t<F &, DbConnection &>
    {
        try {
            return work(conn);
        } catch (const DbError &) {
            throw;
        } catch (const nlohmann::json::exception &e) {
            throw DbError(DbError::Kind::Invalid, QString::fromUtf8(e.what()));
        } catch (const std::exception &e) {
            throw DbError(DbError::Kind::Sql, QString::fromUtf8(e.what()));
        }
    }

    QThreadPool pool_;
    std::unique_ptr<DbConnection> conn_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
