#include "core/api/ApiCache.h"

#include "core/platform/PreferencesStore.h"
#include "core/storage/PrefKeys.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>
#include <vector>

namespace {

std::string jsonText(const ApiCache::Json &body)
{
    return body.dump(-1, ' ', false, ApiCache::Json::error_handler_t::replace);
}

} // namespace

ApiCache::ApiCache(QString filePath, PreferencesStore *legacy) : path_(std::move(filePath))
{
    writer_.setMaxThreadCount(1);
    if (!path_.isEmpty()) {
        QFile file(path_);
        if (file.open(QIODevice::ReadOnly)) {
            load(file.readAll().toStdString());
        } else if (legacy) {
            const QVariant stored = legacy->value(PrefKeys::apiCache);
            if (stored.typeId() == QMetaType::QString) {
                load(stored.toString().toStdString());
                dirty_ = true;
                flush();
                waitForWrites();
            }
            if (legacy->contains(PrefKeys::apiCache)) {
                try {
                    legacy->remove(PrefKeys::apiCache);
                } catch (const std::exception &) {
                    // Read again next time; the file then exists and wins.
                }
            }
        }
    }
    persistTimer_.setSingleShot(true);
    persistTimer_.setInterval(defaultPersistDelay);
    QObject::connect(&persistTimer_, &QTimer::timeout, [this] { flush(); });
    // The root may outlive the event loop; the pending write must not wait for its destruction.
    if (auto *app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, &persistTimer_, [this] {
            flush();
            waitForWrites();
        });
}

QString ApiCache::defaultPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
        .filePath(QStringLiteral("api-cache.json"));
}

ApiCache::~ApiCache()
{
    flush();
    waitForWrites();
}

void ApiCache::load(const std::string &text)
{
    Json doc = Json::parse(text, nullptr, false);
    if (!doc.is_object())
        return;
    // An entry without its time or body could neither be served nor ordered for eviction.
    for (auto &[key, entry] : doc.items()) {
        if (entry.is_object() && entry.contains("t") && entry["t"].is_number_integer() && entry.contains("d")) {
            texts_[key] = std::make_shared<const std::string>(jsonText(entry["d"]));
            entries_[key] = Json{{"t", entry["t"]}, {"d", std::move(entry["d"])}};
        }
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
        auto text = std::make_shared<const std::string>(jsonText(body));
        if (textLength(*text) > maxChars)
            return;
        // Re-inserted at the end, so that among answers of the same millisecond the order of
        // the map is the order of storing.
        const std::string k = key.toStdString();
        entries_.erase(k);
        entries_[k] = Json{{"t", QDateTime::currentMSecsSinceEpoch()}, {"d", body}};
        texts_[k] = std::move(text);
        evict();
        if (path_.isEmpty())
            return;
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
    for (qsizetype i = 0; i < excess; ++i) {
        entries_.erase(byAge[size_t(i)].second);
        texts_.erase(byAge[size_t(i)].second);
    }
}

void ApiCache::flush()
{
    persistTimer_.stop();
    if (!dirty_ || path_.isEmpty())
        return;
    dirty_ = false;
    struct Piece {
        std::string key;
        qint64 storedAt;
        std::shared_ptr<const std::string> body;
    };
    // Only pointers to the texts change hands; the writer joins them.
    std::vector<Piece> pieces;
    pieces.reserve(entries_.size());
    for (const auto &[key, entry] : entries_.items())
        pieces.push_back(Piece{key, entry["t"].get<qint64>(), texts_[key]});
    ++writes_;
    writer_.start([path = path_, pieces = std::move(pieces)] {
        std::string doc = "{";
        for (const Piece &p : pieces) {
            if (doc.size() > 1)
                doc += ',';
            doc += Json(p.key).dump(-1, ' ', false, Json::error_handler_t::replace);
            doc += R"(:{"t":)";
            doc += std::to_string(p.storedAt);
            doc += R"(,"d":)";
            doc += p.body ? *p.body : std::string("null");
            doc += '}';
        }
        doc += '}';
        QDir().mkpath(QFileInfo(path).absolutePath());
        // Replaced whole or not at all; a failure leaves the previous file, and the next change writes again.
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly) && file.write(doc.data(), qint64(doc.size())) == qint64(doc.size()))
            file.commit();
    });
}

void ApiCache::waitForWrites()
{
    writer_.waitForDone();
}

void ApiCache::setPersistDelay(std::chrono::milliseconds delay)
{
    persistTimer_.setInterval(delay);
}
