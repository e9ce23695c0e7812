#pragma once

#include "api/Api.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace zs {

// Creations a client may send again after losing the answer (a half-closed connection, a time-out)
// carry an "Idempotency-Key" header: the first successful answer is kept for a day, and a repeat
// of the key gets that answer instead of a second record.
//
// A key is the user's own: another user's request with it is another request. A kept answer is given
// again only for the same method, path and body, and only while the user's role and stores are what
// they were; answers that carry a new token are never kept (their routes do not come here).
class IdempotentReplies {
public:
    static constexpr const char *header = "Idempotency-Key";
    static constexpr int64_t keepMs = 24LL * 3600 * 1000;

    explicit IdempotentReplies(DataStore &db)
        : db_(db)
    {
    }

    // Runs `handler` unless the caller has already had a successful answer for `key`.
    Reply run(const Request &req, const std::string &key, const std::function<Reply()> &handler);

private:
    // Copies of one key that arrive together run one after the other, so they run once; other keys and
    // other users never wait for them.
    struct Slot {
        std::mutex running;
        int holders = 0;
    };
    std::shared_ptr<Slot> enter(const std::string &slot);
    void leave(const std::string &slot);

    DataStore &db_;
    std::mutex slotsMutex_;
    std::unordered_map<std::string, std::shared_ptr<Slot>> slots_;
};

} // namespace zs
