#pragma once

#include <QCoroTask>
#include <exception>
#include <optional>

// Runs a task to its end in a nested event loop and gives its result or rethrows its failure.
// QCoro::waitFor alone never returns when the task throws.
template <typename T>
T awaitTask(QCoro::Task<T> task)
{
    std::exception_ptr error;
    auto wrapped = [](QCoro::Task<T> t, std::exception_ptr &failure) -> QCoro::Task<std::optional<T>> {
        try {
            co_return co_await std::move(t);
        } catch (...) {
            failure = std::current_exception();
        }
        co_return std::nullopt;
    };
    std::optional<T> result = QCoro::waitFor(wrapped(std::move(task), error));
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}
