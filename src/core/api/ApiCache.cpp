#include "core/api/ApiCache.h"

#include "core/platform/PreferencesStore.h"
#include "core/storage/PrefKeys.h"

#include <QCoreApplication>
#include <algorithm>
#include <vector>

ApiCache::ApiCache(PreferencesStore &prefs) : prefs_(prefs)
{
    load();
    persistTimer_.setSingleShot(true);
    persistTimer_.setInterval(defaultPersistDelay);
    QObject::connect(&persistTimer_, &QTimer::timeout, [this] { flush(); });
    // The root may outlive the event loop; the pending write must not wait for its destruction.
    if (auto *app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, &persistTimer_, [this] { flush(); });
}

ApiCache::~ApiCache()
{
    flush();
}

void ApiCache::load()
{
    const QVariant stored = prefs_.value(PrefKeys::apiCache);
    if (stored.typeId() != QMetaType::QString)
        return;
    const std::string text = stored.toString().toStdString();
    Json doc = Json::parse(text, nullptr, false);
    if (!doc.is_object())
        return;
    // An entry without its time or body could neither be served nor ordered for eviction.
    for (auto &[key, entry] : doc.items()) {
        if (entry.is_object() && entry.contains("t") && entry["t"].is_number_integer() && entry.contains("d"))
            entries_[key] = Json{{"t", entry["t"]}, {"d", std::move(entry["d"])}};
    }
}

std::optional<ApiCache::Entry> ApiCache::find(const QString &key) const
{
    const auto it = entries_.find(key.toStdString());
    if (it == entries_.end())
        return std::nullopt;
    return Entry{QDateTime::fromMSecsSinceEpoch((*it)["t"].get<qint64>()), (*it)["d"]};
}

bool ApiCache::contains(const QString &key) const
{
    return entries_.contains(key.toStdString());
}

qsizetype ApiCache::textLength(const std::string &utf8)
{
    qsizetype n = 0;
    for (const unsigned char c : utf8) {
        if ((c & 0xC0) != 0x80)
            ++n; // a lead byte starts one character
        if ((c & 0xF8) == 0xF0)
            ++n; // outside the basic plane: a surrogate pair
    }
    return n;
}

void ApiCache::store(const QString &key, const Json &body)
{
    try {
        const std::string text = body.dump(-1, ' ', false, Json::error_handler_t::replace);
        if (textLength(text) > maxChars)
            return;
        // Re-inserted at the end, so that among answers of the same millisecond the order of
        // the map is the order of storing.
        const std::string k = key.toStdString();
        entries_.erase(k);
        entries_[k] = Json{{"t", QDateTime::currentMSecsSinceEpoch()}, {"d", body}};
        evict();
        dirty_ = true;
        if (persistTimer_.interval() == 0)
            flush();
        else if (!persistTimer_.isActive())
            persistTimer_.start(); // not restarted by later answers: a steady stream still gets written
    } catch (const std::exception &) {
        // The answer is still returned; the cache is only a fallback.
    }
}

void ApiCache::evict()
{
    const auto excess = qsizetype(entries_.size()) - maxEntries;
    if (excess <= 0)
        return;
    std::vector<std::pair<qint64, std::string>> byAge;
    byAge.reserve(entries_.size());
    for (const auto &[key, entry] : entries_.items())
        byAge.emplace_back(entry["t"].get<qint64>(), key);
    // Stable, so that answers of the same millisecond leave in the order they were stored.
    std::stable_sort(byAge.begin(), byAge.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    for (qsizetype i = 0; i < excess; ++i)
        entries_.erase(byAge[size_t(i)].second);
}

void ApiCache::flush()
{
    persistTimer_.stop();
    if (!dirty_)
        return;
    dirty_ = false;
    try {
        const std::string text = entries_.dump(-1, ' ', false, Json::error_handler_t::replace);
        prefs_.setValue(PrefKeys::apiCache, QString::fromStdString(text));
    } catch (const std::exception &) {
        // Ignored: the next stored answer writes the whole cache again.
    }
}

void ApiCache::setPersistDelay(std::chrono::milliseconds delay)
{
    persistTimer_.setInterval(delay);
}
