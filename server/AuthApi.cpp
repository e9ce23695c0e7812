/*
 * Signs users in by password or PIN, ends their tokens, and answers who the caller is, who can
 * switch by PIN and which app versions are set. Both sign-in paths run in the same order: check
 * the input, ask the shared throttle, verify the secret, record the outcome, then write a new
 * token. Refusals are thrown as errors, so a handler that returns has succeeded. Secrets are
 * verified between the database calls, not inside them.
 */
#include "Api.h"
#include "Secrets.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>

namespace zs {

namespace {

// Failed sign-ins per account: after kMaxFailures within the window, further attempts are refused
// until it passes, so that four-digit PINs and passwords cannot be guessed by trying.
class Throttle {
public:
    // The fifth failure still gets the ordinary wrong-secret answer; the sixth attempt is the
    // first to be refused.
    static constexpr int kMaxFailures = 5;
    static constexpr std::chrono::seconds kWindow{300};

    // Tells whether the key has used up its failures, and drops an entry whose window has passed.
    // The window runs from the first failure: with failures at 0, 10, 20, 30 and 40 seconds, the
    // key is free again just after 300, not 340.
    bool blocked(const std::string &key)
    {
        std::lock_guard lock(mutex_);
        const auto it = entries_.find(key);
        if (it == entries_.end())
            return false;
        if (Clock::now() - it->second.first > kWindow) {
            entries_.erase(it);
            return false;
        }
        return it->second.second >= kMaxFailures;
    }
    void failed(const std::string &key)
    {
        std::lock_guard lock(mutex_);
        auto &entry = entries_[key];
        // A count of 0 means operator[] has just made the entry. Both a new and an expired entry
        // start a window now, and the increment below makes this failure number 1. Within a live
        // window the start time is left alone, so later failures do not lengthen the lock.
        if (entry.second == 0 || Clock::now() - entry.first > kWindow)
            entry = {Clock::now(), 0};
        ++entry.second;
    }
    void succeeded(const std::string &key)
    {
        std::lock_guard lock(mutex_);
        entries_.erase(key);
    }

private:
    using Clock = std::chrono::steady_clock;
    std::mutex mutex_;
    std::map<std::string, std::pair<Clock::time_point, int>> entries_;
};

// One instance for the whole process, shared by password and PIN sign-ins; the key prefixes
// "login:" and "pin:" keep their counts apart.
Throttle &throttle()
{
    static Throttle t;
    return t;
}

HttpError tooManyAttempts()
{
    return detailError(429, "Too many failed attempts. Try again in a few minutes.");
}

// Issues a token for the user on the device and gives the sign-in answer.
Json issueToken(Conn &c, int64_t userId, std::optional<int64_t> deviceId)
{
    const std::string token = newToken();
    // Only the digest is stored, so the answer is the one place where the token itself can be had.
    // An empty deviceId leaves the token tied to no device.
    c.exec("INSERT INTO tokens(token_hash, user_id, device_id, created_at) VALUES (?, ?, ?, ?)", tokenDigest(token),
           userId, deviceId, nowIso());
    Json answer;
    answer["token"] = token;
    answer["user"] = userJson(c, userId);
    return answer;
}

} // namespace

Reply login(DataStore &db, Request &req)
{
    const Json &body = requireObject(req.body);
    const std::string username = textField(body, "username", true, 150);
    const auto pw = body.find("password");
    if (pw == body.end() || pw->is_null())
        throw fieldError("password", "This field is required.");
    if (!pw->is_string())
        throw fieldError("password", "Must be a text.");
    const std::string password = pw->get<std::string>();
    if (password.empty())
        throw fieldError("password", "This field may not be blank.");
    if (password.size() > 1024)
        throw fieldError("password", "At most 1024 characters.");

    // A missing or null device is read as an empty object, so the optional fields below need no
    // separate path.
    Json device = Json::object();
    if (const auto it = body.find("device"); it != body.end() && !it->is_null()) {
        if (!it->is_object())
            throw fieldError("device", "Must be an object.");
        device = *it;
    }
    const std::string fingerprint = textField(device, "fingerprint", false, 128);
    const std::string deviceName = textField(device, "name", false, 200);
    const std::string platform = textField(device, "platform", false, 40);
    const std::string appVersion = textField(device, "app_version", false, 40);

    // User names compare without case, so the lock does too.
    std::string key = "login:" + username;
    // "Kassir" and "KASSIR" both give "login:kassir" and share one count. The unsigned char
    // parameter matters: tolower is undefined for negative values, which bytes above 127 can be as
    // plain char.
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char ch) { return std::tolower(ch); });
    // Asked before the lookup and the hash, so a locked name costs neither, and even the right
    // password is refused until the window ends.
    if (throttle().blocked(key))
        throw tooManyAttempts();

    struct Account {
        int64_t id = 0;
        int64_t companyId = 0;
        std::string hash;
    };
    // The row is copied out, so the slow verification below runs after the read has ended.
    const auto account = db.read([&](Conn &c) -> std::optional<Account> {
        auto &st = c.query("SELECT id, company_id, password_hash FROM users WHERE username = ? AND is_active = 1",
                           username);
        if (!st.executeStep())
            return std::nullopt;
        return Account{st.getColumn(0).getInt64(), st.getColumn(1).getInt64(), st.getColumn(2).getString()};
    });
    // An unknown name costs a hash too, so that the answer time does not tell which names exist.
    static const std::string decoy = hashSecret(randomHex(16));
    // verifySecret must stay on the left of &&. With account first, an unknown name would skip the
    // hash and answer sooner.
    const bool ok = verifySecret(account ? account->hash : decoy, password) && account;
    if (!ok) {
        throttle().failed(key);
        throw detailError(400, "Wrong username or password.");
    }
    throttle().succeeded(key);

    const Json answer = db.write([&](Conn &c) {
        std::optional<int64_t> deviceId;
        // Without a fingerprint no device is recorded and the token gets a null device.
        if (!fingerprint.empty()) {
            const std::string now = nowIso();
            // A known device is updated in place and passes to the user signing in now.
            // first_seen_at is not in the update list, so it keeps the time of the first sign-in.
            c.exec("INSERT INTO devices(company_id, user_id, fingerprint, name, platform, app_version, first_seen_at, "
                   "last_seen_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?) "
                   "ON CONFLICT(company_id, fingerprint) DO UPDATE SET user_id = excluded.user_id, "
                   "name = excluded.name, platform = excluded.platform, app_version = excluded.app_version, "
                   "last_seen_at = excluded.last_seen_at",
                   account->companyId, account->id, fingerprint, deviceName, platform, appVersion, now, now);
            // Read back by its key, because SQLite's last inserted row id does not change when the
            // conflict branch updates an existing row.
            deviceId = c.scalarInt("SELECT id FROM devices WHERE company_id = ? AND fingerprint = ?",
                                   account->companyId, fingerprint);
        }
        return issueToken(c, account->id, deviceId);
    });
    return {200, answer};
}

Reply me(DataStore &db, Request &req)
{
    return {200, db.read([&](Conn &c) { return userJson(c, req.caller.userId); })};
}

Reply logout(DataStore &db, Request &req)
{
    db.write([&](Conn &c) {
        // The IS NULL condition keeps the first revocation time if the token has already been
        // ended.
        c.exec("UPDATE tokens SET revoked_at = ? WHERE id = ? AND revoked_at IS NULL", nowIso(), req.caller.tokenId);
    });
    return {204, nullptr};
}

Reply pinUsers(DataStore &db, Request &req)
{
    Json list = Json::array();
    db.read([&](Conn &c) {
        // Limited to the caller's company and to active users who have a PIN; the hash itself is
        // not selected.
        auto &st = c.query("SELECT id, username, first_name, last_name, role FROM users "
                           "WHERE company_id = ? AND is_active = 1 AND pin_hash IS NOT NULL ORDER BY first_name, username",
                           req.caller.companyId);
        while (st.executeStep()) {
            Json u;
            u["id"] = st.getColumn(0).getInt64();
            u["username"] = st.getColumn(1).getString();
            u["first_name"] = st.getColumn(2).getString();
            u["last_name"] = st.getColumn(3).getString();
            u["role"] = st.getColumn(4).getString();
            list.push_back(std::move(u));
        }
    });
    return {200, list};
}

Reply pinSwitch(DataStore &db, Request &req)
{
    const Json &body = requireObject(req.body);
    const auto userId = intField(body, "user_id");
    if (!userId)
        throw fieldError("user_id", "This field is required.");
    const std::string pin = textField(body, "pin", true, 32);

    const auto hash = db.read([&](Conn &c) {
        const auto company = c.scalarInt("SELECT company_id FROM users WHERE id = ? AND is_active = 1", *userId);
        // A user of another company gets the same answer as one that does not exist or is
        // inactive, so ids cannot be probed across companies.
        if (!company || *company != req.caller.companyId)
            throw notFound();
        return c.scalarText("SELECT pin_hash FROM users WHERE id = ?", *userId);
    });
    if (!hash)
        throw detailError(400, "This employee has no PIN.");
    // Counted per target user, whichever till the attempts come from.
    const std::string key = "pin:" + std::to_string(*userId);
    if (throttle().blocked(key))
        throw tooManyAttempts();
    if (!verifySecret(*hash, pin)) {
        throttle().failed(key);
        throw detailError(400, "Wrong PIN.");
    }
    throttle().succeeded(key);

    const Json answer = db.write([&](Conn &c) {
        // The till now belongs to the new user: the previous token ends here.
        c.exec("UPDATE tokens SET revoked_at = ? WHERE id = ?", nowIso(), req.caller.tokenId);
        // The device carries over from the caller's token, as the till stays the same and only its
        // user changes.
        return issueToken(c, *userId, req.caller.deviceId);
    });
    return {200, answer};
}

Reply appVersion(DataStore &db, Request &req)
{
    const std::string platform = req.param("platform");
    if (platform.empty())
        throw fieldError("platform", "This field is required.");
    if (platform.size() > 40)
        throw fieldError("platform", "At most 40 characters.");
    const std::string current = req.param("current");
    Json answer;
    answer["platform"] = platform;
    answer["current"] = current.substr(0, 40);
    db.read([&](Conn &c) {
        const auto setting = [&](const char *name) {
            // The platform's own value wins over the general one: for "ios", "app.ios.latest" is
            // tried first, then "app.latest".
            auto value = c.scalarText("SELECT value FROM settings WHERE key = ?", "app." + platform + "." + name);
            if (!value)
                value = c.scalarText("SELECT value FROM settings WHERE key = ?", std::string("app.") + name);
            return value;
        };
        const auto orNull = [](const std::optional<std::string> &v) { return v ? Json(*v) : Json(nullptr); };
        // An unset version is sent as null, while the unset texts below become empty strings.
        answer["latest"] = orNull(setting("latest"));
        answer["min_supported"] = orNull(setting("min_supported"));
        answer["url"] = setting("url").value_or("");
        answer["store_url"] = setting("store_url").value_or("");
        answer["notes"] = setting("notes").value_or("");
    });
    return {200, answer};
}

} // namespace zs
