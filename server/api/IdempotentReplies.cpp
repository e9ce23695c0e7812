/*
 * Gives a repeated request the answer kept from its first success instead of running it again. A
 * request enters a slot named by user and key and waits for the slot's mutex; then run looks for a
 * kept answer, and only if there is none does it call the handler and store a successful result.
 * The map of slots has a mutex of its own, held just while a slot is entered or left, so a long
 * handler does not hold up requests with other keys.
 */
#include "api/IdempotentReplies.h"

#include "domain/Secrets.h"

#include <algorithm>

namespace zs {

namespace {

// What the caller may do, as it stood when an answer was kept.
std::string rightsOf(const Caller &caller)
{
    std::vector<int64_t> stores = caller.stores;
    // Sorted, so the same stores in another order give the same text: a role "cashier" with stores
    // 5 and 2 becomes "cashier:2,5,".
    std::sort(stores.begin(), stores.end());
    std::string text = caller.role + ":";
    for (const int64_t s : stores)
        text += std::to_string(s) + ",";
    return text;
}

} // namespace

std::shared_ptr<IdempotentReplies::Slot> IdempotentReplies::enter(const std::string &slot)
{
    std::lock_guard lock(slotsMutex_);
    auto &entry = slots_[slot];
    if (!entry)
        entry = std::make_shared<Slot>();
    // Counted before the caller waits on the slot. Otherwise leave could erase an entry that
    // someone still waits for, and the next request would get a second mutex for the same key.
    ++entry->holders;
    return entry;
}

void IdempotentReplies::leave(const std::string &slot)
{
    std::lock_guard lock(slotsMutex_);
    const auto it = slots_.find(slot);
    if (it != slots_.end() && --it->second->holders == 0)
        slots_.erase(it);
}

Reply IdempotentReplies::run(const Request &req, const std::string &key, const std::function<Reply()> &handler)
{
    if (key.empty() || key.size() > 100
        || !std::all_of(key.begin(), key.end(), [](char ch) { return ch > 32 && ch < 127; }))
        throw fieldError(header, "A key is 1 to 100 visible characters.");
    // Kept beside the digest, which covers it as well, so that a key used on another path gets a
    // different message from one used with another body.
    const std::string target = req.http.method + " " + req.http.path;
    // The body as it came: the same key with another body is another request.
    const std::string digest = tokenDigest(target + "\n" + req.http.body);
    const std::string rights = rightsOf(req.caller);
    // A key has no spaces, so the two parts cannot run together: user 7 with key "a1" gives "7
    // a1".
    const std::string slotName = std::to_string(req.caller.userId) + " " + key;

    const auto slot = enter(slotName);
    // Locals are destroyed in reverse order: running is unlocked, then leave drops the holder, and
    // the shared_ptr lets go of the Slot last. The mutex must be unlocked before its Slot can go,
    // also when the handler throws.
    struct Leave {
        IdempotentReplies &self;
        const std::string &name;
        ~Leave() { self.leave(name); }
    } leaveSlot{*this, slotName};
    std::lock_guard running(slot->running);

    const std::string cutoff = isoFromMs(nowMs() - keepMs);
    auto first = db_.read([&](Conn &c) -> std::optional<Reply> {
        auto &st = c.query("SELECT target, request_digest, rights, status, body FROM idempotent_replies "
                           "WHERE company_id = ? AND user_id = ? AND idem_key = ? AND created_at >= ?",
                           req.caller.companyId, req.caller.userId, key, cutoff);
        if (!st.executeStep())
            return std::nullopt;
        const std::string storedTarget = st.getColumn(0).getString();
        const std::string storedDigest = st.getColumn(1).getString();
        const std::string storedRights = st.getColumn(2).getString();
        Reply reply(st.getColumn(3).getInt(), Json::parse(st.getColumn(4).getString(), nullptr, false));
        st.reset();
        if (storedTarget != target)
            throw fieldError(header, "This key was already used for another request.");
        if (storedDigest != digest)
            throw detailError(422, "This key was already used for a request with another body.");
        if (storedRights != rights)
            throw detailError(403, "Your role or stores changed since this key was used. Send the request again "
                                   "with a new key.");
        return reply;
    });
    if (first)
        return std::move(*first);

    Reply reply = handler();
    // Other answers are passed on without being kept, so a request that failed can be sent again
    // with the same key and runs again.
    if (reply.status >= 200 && reply.status < 300 && reply.rawType.empty()) {
        db_.writeFor(req.caller.companyId, [&](Conn &c) {
            // The cutoff is the one the lookup used, so a row too old to be given again is also
            // one that is deleted here.
            c.exec("DELETE FROM idempotent_replies WHERE company_id = ? AND created_at < ?", req.caller.companyId, cutoff);
            c.exec("INSERT INTO idempotent_replies(company_id, user_id, idem_key, target, request_digest, rights, "
                   "status, body, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) "
                   "ON CONFLICT (company_id, user_id, idem_key) DO UPDATE SET target = excluded.target, "
                   "request_digest = excluded.request_digest, rights = excluded.rights, status = excluded.status, "
                   "body = excluded.body, created_at = excluded.created_at",
                   req.caller.companyId, req.caller.userId, key, target, digest, rights, reply.status,
                   reply.body.dump(), nowIso());
        });
    }
    return reply;
}

} // namespace zs
