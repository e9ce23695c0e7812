#include "api/IdempotentReplies.h"

#include <algorithm>

namespace zs {

Reply IdempotentReplies::run(const Request &req, const std::string &key, const std::function<Reply()> &handler)
{
    if (key.empty() || key.size() > 100
        || !std::all_of(key.begin(), key.end(), [](char ch) { return ch > 32 && ch < 127; }))
        throw fieldError(header, "A key is 1 to 100 visible characters.");
    const std::string target = req.http.method + " " + req.http.path;
    std::lock_guard lock(mutex_);
    const std::string cutoff = isoFromMs(nowMs() - keepMs);
    auto first = db_.read([&](Conn &c) -> std::optional<Reply> {
        auto &st = c.query("SELECT target, status, body FROM idempotent_replies "
                           "WHERE company_id = ? AND idem_key = ? AND created_at >= ?",
                           req.caller.companyId, key, cutoff);
        if (!st.executeStep())
            return std::nullopt;
        const std::string storedTarget = st.getColumn(0).getString();
        Reply reply(st.getColumn(1).getInt(), Json::parse(st.getColumn(2).getString(), nullptr, false));
        st.reset();
        if (storedTarget != target)
            throw fieldError(header, "This key was already used for another request.");
        return reply;
    });
    if (first)
        return std::move(*first);

    Reply reply = handler();
    if (reply.status >= 200 && reply.status < 300 && reply.rawType.empty()) {
        db_.writeFor(req.caller.companyId, [&](Conn &c) {
            c.exec("DELETE FROM idempotent_replies WHERE company_id = ? AND created_at < ?", req.caller.companyId, cutoff);
            c.exec("INSERT INTO idempotent_replies(company_id, idem_key, target, status, body, created_at) "
                   "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (company_id, idem_key) DO UPDATE SET "
                   "target = excluded.target, status = excluded.status, body = excluded.body, "
                   "created_at = excluded.created_at",
                   req.caller.companyId, key, target, reply.status, reply.body.dump(), nowIso());
        });
    }
    return reply;
}

} // namespace zs
