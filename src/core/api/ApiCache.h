#pragma once

#include <QDateTime>
#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <unordered_map>

class PreferencesStore;

// The persistent cache of successful read answers, in a file of its own: cache key → {"t": stored
// at (ms since the epoch), "d": the decoded body}. A burst of stored answers is written once,
// shortly after the burst, by a writer thread: each answer's text is made once when it is stored,
// so neither the UI thread nor a sale ever waits for the whole cache to be written.
class ApiCache {
public:
    using Json = nlohmann::ordered_json;

    static constexpr int maxEntries = 200;
    // Longest answer kept, in characters of its JSON text.
    static constexpr qsizetype maxChars = 200000;
    static constexpr std::chrono::milliseconds defaultPersistDelay{1000};

    // Loads `filePath`; anything unreadable there gives an empty cache. Without a path the cache
    // lives in memory only. `legacy` preferences may still hold a cache under "api.cache" from an
    // earlier version: it moves to the file once and leaves the preferences.
    explicit ApiCache(QString filePath = {}, PreferencesStore *legacy = nullptr);
    // "api-cache.json" in the program's cache folder.
    [[nodiscard]] static QString defaultPath();
    // Writes what is still pending and waits for the writer.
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

    // Hands the cache to the writer now if it changed since the last write. Failures are
    // ignored: the cache in memory stays complete and the next change writes it again.
    void flush();
    // Waits until every write handed over so far has reached the file.
    void waitForWrites();

    // Zero writes after every stored answer.
    void setPersistDelay(std::chrono::milliseconds delay);

    [[nodiscard]] int size() const { return int(entries_.size()); }
    [[nodiscard]] bool contains(const QString &key) const;
    [[nodiscard]] bool writePending() const { return dirty_; }
    // Writes handed to the writer so far.
    [[nodiscard]] int writes() const { return writes_; }
    [[nodiscard]] const QString &filePath() const { return path_; }

    // Length of a UTF-8 text in UTF-16 code units, the measure of the size limit.
    [[nodiscard]] static qsizetype textLength(const std::string &utf8);

private:
    void load(const std::string &text);
    void evict();

    QString path_;
    Json entries_ = Json::object();
    // Each entry's body as JSON text, shared with a write in progress.
    std::unordered_map<std::string, std::shared_ptr<const std::string>> texts_;
    QTimer persistTimer_;
    QThreadPool writer_;
    bool dirty_ = false;
    int writes_ = 0;
};
