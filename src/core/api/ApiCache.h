#pragma once

#include <QDateTime>
#include <QString>
#include <QTimer>
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>

class PreferencesStore;

// The persistent cache of successful read answers: cache key → {"t": stored at (ms since the
// epoch), "d": the decoded body}, kept whole under "api.cache". Writing the whole cache costs
// a few milliseconds, so a burst of stored answers is written once, shortly after the burst.
class ApiCache {
public:
    using Json = nlohmann::ordered_json;

    static constexpr int maxEntries = 200;
    // Longest answer kept, in characters of its JSON text.
    static constexpr qsizetype maxChars = 200000;
    static constexpr std::chrono::milliseconds defaultPersistDelay{1000};

    // Loads "api.cache"; anything unreadable there gives an empty cache.
    explicit ApiCache(PreferencesStore &prefs);
    // Writes what is still pending.
    ~ApiCache();

    ApiCache(const ApiCache &) = delete;
    ApiCache &operator=(const ApiCache &) = delete;

    struct Entry {
        QDateTime storedAt;
        Json body; // a copy: changing it leaves the cache alone
    };
    [[nodiscard]] std::optional<Entry> find(const QString &key) const;

    // Keeps `body` under `key` unless its JSON text is too long (an older entry then stays),
    // evicts the oldest entries beyond the limit and schedules the write. Never throws.
    void store(const QString &key, const Json &body);

    // Writes the cache now if it changed since the last write. Failures are ignored: the
    // cache in memory stays complete and the next change writes it again.
    void flush();

    // Zero writes after every stored answer.
    void setPersistDelay(std::chrono::milliseconds delay);

    [[nodiscard]] int size() const { return int(entries_.size()); }
    [[nodiscard]] bool contains(const QString &key) const;
    [[nodiscard]] bool writePending() const { return dirty_; }

    // Length of a UTF-8 text in UTF-16 code units, the measure of the size limit.
    [[nodiscard]] static qsizetype textLength(const std::string &utf8);

private:
    void load();
    void evict();

    PreferencesStore &prefs_;
    Json entries_ = Json::object();
    QTimer persistTimer_;
    bool dirty_ = false;
};
