#pragma once

#include <QString>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

// A value bound to a statement parameter: NULL, an integer, a double or a text.
using SqlValue = std::variant<std::monostate, qint64, double, QString>;

// A column of a partial record with the value it carries.
using ColumnValue = std::pair<const char *, SqlValue>;

inline SqlValue toSqlValue(qint64 v) { return v; }
inline SqlValue toSqlValue(double v) { return v; }
inline SqlValue toSqlValue(bool v) { return qint64(v ? 1 : 0); }
inline SqlValue toSqlValue(const QString &v) { return v; }
template <class T>
SqlValue toSqlValue(const std::optional<T> &v)
{
    return v ? toSqlValue(*v) : SqlValue{};
}

// Appends the column when the partial record carries it.
template <class T>
void addPresent(std::vector<ColumnValue> &out, const char *column, const std::optional<T> &field)
{
    if (field)
        out.emplace_back(column, toSqlValue(*field));
}
