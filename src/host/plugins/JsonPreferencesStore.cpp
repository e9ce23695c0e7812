#include "host/plugins/JsonPreferencesStore.h"

#include "core/platform/PlatformError.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStandardPaths>
#include <nlohmann/json.hpp>

Q_LOGGING_CATEGORY(lcPrefs, "zarivo.prefs")

using json = nlohmann::ordered_json;

namespace {
// Each value is stored as {"b": true}, {"i": 5}, {"d": 1.5}, {"s": "text"} or {"l": [...]},
// so that an integer never comes back as a double and a numeric text never as a number.
json encode(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Bool:
        return {{"b", v.toBool()}};
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return {{"i", v.toLongLong()}};
    case QMetaType::Double:
    case QMetaType::Float:
        return {{"d", v.toDouble()}};
    case QMetaType::QStringList: {
        json list = json::array();
        for (const QString &s : v.toStringList())
            list.push_back(s.toStdString());
        return {{"l", list}};
    }
    default:
        return {{"s", v.toString().toStdString()}};
    }
}

QVariant decode(const json &j)
{
    if (!j.is_object() || j.size() != 1)
        throw std::runtime_error("malformed value");
    const auto &[tag, v] = *j.items().begin();
    if (tag == "b")
        return v.get<bool>();
    if (tag == "i") {
        const qint64 n = v.get<qint64>();
        if (n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max())
            return int(n);
        return n;
    }
    if (tag == "d")
        return v.get<double>();
    if (tag == "s")
        return QString::fromStdString(v.get<std::string>());
    if (tag == "l") {
        QStringList list;
        for (const auto &s : v)
            list << QString::fromStdString(s.get<std::string>());
        return list;
    }
    throw std::runtime_error("unknown value type");
}
} // namespace

JsonPreferencesStore::JsonPreferencesStore(QString filePath) : path_(std::move(filePath))
{
    load();
    writer_ = std::thread([this] { writeLoop(); });
}

JsonPreferencesStore::~JsonPreferencesStore()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    writer_.join();
}

QString JsonPreferencesStore::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)
           + QStringLiteral("/preferences.json");
}

void JsonPreferencesStore::load()
{
    QFile file(path_);
    if (!file.exists())
        return;
    try {
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(file.errorString().toStdString());
        const QByteArray bytes = file.readAll();
        const json doc = json::parse(bytes.constBegin(), bytes.constEnd());
        QHash<QString, QVariant> values;
        for (const auto &[key, value] : doc.at("values").items())
            values.insert(QString::fromStdString(key), decode(value));
        values_ = std::move(values);
    } catch (const std::exception &e) {
        file.close();
        const QString aside = path_ + QStringLiteral(".unreadable-")
                              + QString::number(QDateTime::currentMSecsSinceEpoch());
        QFile::rename(path_, aside);
        qCWarning(lcPrefs) << "preferences could not be read, kept as" << aside << ":" << e.what();
        values_.clear();
    }
}

void JsonPreferencesStore::schedule()
{
    QStringList keys = values_.keys();
    keys.sort();
    json doc = {{"version", 1}, {"values", json::object()}};
    for (const QString &key : keys)
        doc["values"][key.toStdString()] = encode(values_.value(key));
    {
        std::lock_guard lock(mutex_);
        pending_ = doc.dump();
    }
    wake_.notify_one();
}

void JsonPreferencesStore::writeLoop()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return pending_ || stop_; });
        if (!pending_)
            return; // stopping with nothing left to write
        const std::string text = std::move(*pending_);
        pending_.reset();
        writing_ = true;
        lock.unlock();
        QString error;
        try {
            write(text);
        } catch (const PlatformError &e) {
            error = e.message();
        }
        lock.lock();
        writing_ = false;
        lastError_ = error;
        if (!error.isEmpty()) {
            qCWarning(lcPrefs) << error;
            QMetaObject::invokeMethod(
                &notifier_,
                [this, error] {
                    if (onFailure_)
                        onFailure_(error);
                },
                Qt::QueuedConnection);
        }
        if (!pending_)
            idle_.notify_all();
    }
}

void JsonPreferencesStore::write(const std::string &text)
{
    QDir().mkpath(QFileInfo(path_).absolutePath());
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly))
        throw PlatformError(QStringLiteral("cannot write preferences: ") + file.errorString());
    if (file.write(text.data(), qint64(text.size())) != qint64(text.size()) || !file.commit())
        throw PlatformError(QStringLiteral("cannot write preferences: ") + file.errorString());
}

void JsonPreferencesStore::flush()
{
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return !pending_ && !writing_; });
    if (!lastError_.isEmpty())
        throw PlatformError(lastError_);
}

void JsonPreferencesStore::setWriteFailureHandler(std::function<void(const QString &)> handler)
{
    onFailure_ = std::move(handler);
}

QVariant JsonPreferencesStore::value(const QString &key) const
{
    return values_.value(key);
}

bool JsonPreferencesStore::contains(const QString &key) const
{
    return values_.contains(key);
}

QStringList JsonPreferencesStore::keys() const
{
    return values_.keys();
}

void JsonPreferencesStore::setValue(const QString &key, const QVariant &value)
{
    values_.insert(key, value);
    schedule();
}

void JsonPreferencesStore::remove(const QString &key)
{
    if (!values_.contains(key))
        return;
    values_.remove(key);
    schedule();
}
