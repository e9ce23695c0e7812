/*
 * Turns SQLite result columns into Qt values, nullable ones into optionals, and such values into
 * JSON, where an empty optional becomes null.
 */
#pragma once

#include <QString>
#include <SQLiteCpp/Column.h>
#include <nlohmann/json.hpp>
#include <optional>

// Readers of one result column into the types of the row records.
inline QString readText(const SQLite::Column &c)
{
    // The byte count is passed along, so text that holds a NUL character is not cut short there.
    return QString::fromUtf8(static_cast<const char *>(c.getBlob()), c.getBytes());
}

inline std::optional<QString> readOptText(const SQLite::Column &c)
{
    if (c.isNull())
        return std::nullopt;
    return readText(c);
}

inline std::optional<qint64> readOptInt(const SQLite::Column &c)
{
    if (c.isNull())
        return std::nullopt;
    return qint64(c.getInt64());
}

inline nlohmann::ordered_json jsonText(const QString &s) { return s.toStdString(); }

template <class T>
nlohmann::ordered_json jsonOpt(const std::optional<T> &v)
{
    if (!v)
        return nullptr;
    if constexpr (std::is_same_v<T, QString>)
        return v->toStdString();
    else
        return *v;
}
