#pragma once

#include "api/Api.h"

#include <functional>
#include <mutex>
#include <string>

namespace zs {

// Creations a client may send again after losing the answer (a half-closed connection, a time-out)
// carry an "Idempotency-Key" header: the first successful answer is kept for a day, and a repeat
// of the key gets that answer instead of a second record.
class IdempotentReplies {
public:
    static constexpr const char *header = "Idempotency-Key";
    static constexpr int64_t keepMs = 24LL * 3600 * 1000;

    explicit IdempotentReplies(DataStore &db)
        : db_(db)
    {
    }

    // Runs `handler` unless the caller's company has already had a successful answer for `key`.
    Reply run(const Request &req, const std::string &key, const std::function<Reply()> &handler);

private:
    DataStore &db_;
    // One keyed request at a time, so that two copies arriving together run once.
    std::mutex mutex_;
};

} // namespace zs
