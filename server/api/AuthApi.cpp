#include "api/Api.h"
#include "domain/Secrets.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <unordered_map>

namespace zs {

namespace {

// Sign-in attempts are counted before the slow check, so that concurrent guesses cannot get past the limit.
// A successful attempt takes its count back.
class Throttle {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kWindow{300};

    // Counts one attempt under `key` unless `limit` are already counted in the window; then gives the
    // seconds until the window ends.
    std::optional<int> reserve(const std::string &key, int limit)
    {
        std::lock_guard lock(mutex_);
        Entry &e = entry(key);
        if (e.count >= limit)
            return secondsUntil(e.start + kWindow);
        ++e.count;
        e.last = Clock::now();
        return std::nullopt;
    }
    // Like reserve, but past `free` attempts in the window it spaces attempts `spacing` apart instead of
    // refusing them all: the account's owner still gets in while someone guesses from many addresses.
    std::optional<int> pace(const std::string &key, int free, std::chrono::seconds spacing)
    {
        std::lock_guard lock(mutex_);
        Entry &e = entry(key);
        const auto now = Clock::now();
        if (e.count >= free && now - e.last < spacing)
            return secondsUntil(e.last + spacing);
        ++e.count;
        e.last = now;
        return std::nullopt;
    }
    // Takes one counted attempt back.
    void release(const std::string &key)
    {
        std::lock_guard lock(mutex_);
        if (const auto it = entries_.find(key); it != entries_.end() && it->second.count > 0)
            --it->second.count;
    }
    void clear(const std::string &key)
    {
        std::lock_guard lock(mutex_);
        entries_.erase(key);
    }

private:
    struct Entry {
        Clock::time_point start;
        Clock::time_point last;
        int count = 0;
    };

    Entry &entry(const std::string &key)
    {
        const auto now = Clock::now();
        // Guesses at many names must not grow the table without end.
        if (entries_.size() > 10000)
            std::erase_if(entries_, [&](const auto &item) { return now - item.second.start > kWindow; });
        Entry &e = entries_[key];
        if (e.count == 0 || now - e.start > kWindow)
            e = Entry{now, now, 0};
        return e;
    }
    static int secondsUntil(Clock::time_point t)
    {
        const auto left = std::chrono::ceil<std::chrono::seconds>(t - Clock::now()).count();
        return static_cast<int>(std::max<int64_t>(1, left));
    }

    std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
};

// Five wrong tries lock one account from one address; from all addresses together, past twenty tries the
// account's attempts are spaced two seconds apart.
constexpr int kTriesPerAddress = 5;
constexpr int kFreeTriesPerAccount = 20;
constexpr std::chrono::seconds kAccountSpacing{2};
constexpr int kPinTries = 5;

Throttle &throttle()
{
    static Throttle t;
    return t;
}

RetryLater tooManyAttempts(int seconds)
{
    return RetryLater(seconds, "Too many failed attempts. Try again in a few minutes.");
}

// A till limited to some stores switches only to staff of those stores (or of every store). Binds: whether the
// caller is limited, the caller's id.
constexpr const char *kSharesAStore =
    "(? = 0 OR NOT EXISTS (SELECT 1 FROM user_stores us WHERE us.user_id = u.id) OR EXISTS (SELECT 1 FROM user_stores "
    "us JOIN user_stores mine ON mine.store_id = us.store_id WHERE us.user_id = u.id AND mine.user_id = ?))";

HttpError pinLocked()
{
    return detailError(403, "This PIN is locked after " + std::to_string(kPinTries)
                                + " wrong tries. A manager or the owner must set it again.");
}

RetryLater hashingBusy()
{
    return RetryLater(1, "Too many sign-ins at once. Try again in a moment.");
}

// Issues a token for the user on the device and gives the sign-in answer.
Json issueToken(Conn &c, int64_t userId, std::optional<int64_t> deviceId)
{
    const std::string token = newToken();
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

    // User names compare without case, so the limits do too.
    std::string name = username;
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char ch) { return std::tolower(ch); });
    const std::string fromHere = "login:" + name + "@" + req.http.remote_addr;
    const std::string anywhere = "login:" + name;
    // A flood is turned away before it reads the database or counts against an account.
    if (hashingFull())
        throw hashingBusy();
    if (const auto wait = throttle().reserve(fromHere, kTriesPerAddress))
        throw tooManyAttempts(*wait);
    if (const auto wait = throttle().pace(anywhere, kFreeTriesPerAccount, kAccountSpacing)) {
        throttle().release(fromHere);
        throw RetryLater(*wait, "Too many failed attempts on this account. Try again in a few seconds.");
    }

    struct Account {
        int64_t id = 0;
        int64_t companyId = 0;
        std::string hash;
    };
    bool ok = false;
    std::optional<Account> account;
    try {
        account = db.read([&](Conn &c) -> std::optional<Account> {
            auto &st = c.query("SELECT id, company_id, password_hash FROM users WHERE username = ? AND is_active = 1",
                               username);
            if (!st.executeStep())
                return std::nullopt;
            return Account{st.getColumn(0).getInt64(), st.getColumn(1).getInt64(), st.getColumn(2).getString()};
        });
        // An unknown name costs a hash too, so that the answer time does not tell which names exist.
        static const std::string decoy = hashSecret(randomHex(16));
        ok = verifySecret(account ? account->hash : decoy, password) && account;
    } catch (const HashBusy &) {
        // No check took place: the attempt does not count.
        throttle().release(fromHere);
        throttle().release(anywhere);
        throw hashingBusy();
    }
    if (!ok)
        throw detailError(400, "Wrong username or password.");
    throttle().clear(fromHere);
    throttle().release(anywhere);

    const Json answer = db.writeFor(account->companyId, [&](Conn &c) {
        std::optional<int64_t> deviceId;
        if (!fingerprint.empty()) {
            const std::string now = nowIso();
            c.exec("INSERT INTO devices(company_id, user_id, fingerprint, name, platform, app_version, first_seen_at, "
                   "last_seen_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?) "
                   "ON CONFLICT(company_id, fingerprint) DO UPDATE SET user_id = excluded.user_id, "
                   "name = excluded.name, platform = excluded.platform, app_version = excluded.app_version, "
                   "last_seen_at = excluded.last_seen_at",
                   account->companyId, account->id, fingerprint, deviceName, platform, appVersion, now, now);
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
    db.writeFor(req.caller.companyId, [&](Conn &c) {
        c.exec("UPDATE tokens SET revoked_at = ? WHERE id = ? AND revoked_at IS NULL", nowIso(), req.caller.tokenId);
    });
    return {204, nullptr};
}

Reply pinUsers(DataStore &db, Request &req)
{
    Json list = Json::array();
    db.read([&](Conn &c) {
        auto &st = c.query(std::string("SELECT id, username, first_name, last_name, role FROM users u "
                                       "WHERE company_id = ? AND is_active = 1 AND pin_hash IS NOT NULL AND ")
                               + kSharesAStore + " ORDER BY first_name, username",
                           req.caller.companyId, req.caller.stores.empty() ? 0 : 1, req.caller.userId);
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
        const auto company = c.scalarInt(std::string("SELECT company_id FROM users u WHERE id = ? AND is_active = 1 AND ")
                                             + kSharesAStore,
                                         *userId, req.caller.stores.empty() ? 0 : 1, req.caller.userId);
        if (!company || *company != req.caller.companyId)
            throw notFound();
        return c.scalarText("SELECT pin_hash FROM users WHERE id = ?", *userId);
    });
    if (!hash)
        throw detailError(400, "This employee has no PIN.");
    // The try is counted in the database before the check, so that neither guesses at once nor several server
    // processes get past the limit; a PIN that reached it stays locked until it is set again.
    const auto counted = db.writeFor(req.caller.companyId, [&](Conn &c) {
        return c.exec("UPDATE users SET pin_failures = pin_failures + 1 WHERE id = ? AND pin_failures < ?", *userId,
                      kPinTries);
    });
    if (counted == 0)
        throw pinLocked();
    const auto uncount = [&] {
        db.writeFor(req.caller.companyId, [&](Conn &c) {
            c.exec("UPDATE users SET pin_failures = pin_failures - 1 WHERE id = ? AND pin_failures > 0", *userId);
        });
    };
    bool ok = false;
    try {
        ok = verifySecret(*hash, pin);
    } catch (const HashBusy &) {
        uncount();
        throw hashingBusy();
    }
    if (!ok) {
        const auto failures = db.read([&](Conn &c) {
            return c.scalarInt("SELECT pin_failures FROM users WHERE id = ?", *userId).value_or(0);
        });
        if (failures >= kPinTries)
            throw pinLocked();
        throw detailError(400, "Wrong PIN.");
    }
    db.writeFor(req.caller.companyId,
                [&](Conn &c) { c.exec("UPDATE users SET pin_failures = 0 WHERE id = ?", *userId); });

    const Json answer = db.writeFor(req.caller.companyId, [&](Conn &c) {
        // The till now belongs to the new user: the previous token ends here.
        c.exec("UPDATE tokens SET revoked_at = ? WHERE id = ?", nowIso(), req.caller.tokenId);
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
            auto value = c.scalarText("SELECT value FROM settings WHERE key = ?", "app." + platform + "." + name);
            if (!value)
                value = c.scalarText("SELECT value FROM settings WHERE key = ?", std::string("app.") + name);
            return value;
        };
        const auto orNull = [](const std::optional<std::string> &v) { return v ? Json(*v) : Json(nullptr); };
        answer["latest"] = orNull(setting("latest"));
        answer["min_supported"] = orNull(setting("min_supported"));
        answer["url"] = setting("url").value_or("");
        answer["store_url"] = setting("store_url").value_or("");
        answer["notes"] = setting("notes").value_or("");
    });
    return {200, answer};
}

} // namespace zs
