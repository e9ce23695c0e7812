#include "core/db/ServerJson.h"

#include "core/db/DbError.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

[[noreturn]] void invalid(ServerJson::Place where, const char *key, const char *expected)
{
    throw DbError(DbError::Kind::Invalid, QStringLiteral("%1: \"%2\" must be %3")
                                              .arg(where.text(), QString::fromUtf8(key), QString::fromUtf8(expected)));
}

std::optional<qint64> asInt(const ServerJson::Json &v)
{
    if (v.is_number_integer()) {
        if (v.is_number_unsigned() && v.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return v.get<qint64>();
    }
    return std::nullopt;
}

double parseDecimal(const std::string &s)
{
    const char *begin = s.c_str();
    while (*begin == ' ' || *begin == '\t' || *begin == '\n' || *begin == '\r')
        ++begin;
    if (*begin == '\0')
        return 0.0;
    char *end = nullptr;
    const double d = std::strtod(begin, &end);
    while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r')
        ++end;
    // A price of NaN or infinity would poison every total it enters.
    if (*end != '\0' || !std::isfinite(d))
        return 0.0;
    return d;
}

} // namespace

QString ServerJson::Place::text() const
{
    return QStringLiteral("%1[%2]").arg(QString::fromUtf8(list)).arg(index);
}

const ServerJson::Json *ServerJson::member(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

qint64 ServerJson::requiredInt(const Json &object, const char *key, Place where)
{
    const Json *v = member(object, key);
    std::optional<qint64> i = v ? asInt(*v) : std::nullopt;
    if (!i)
        invalid(where, key, "an integer");
    return *i;
}

const std::string &ServerJson::requiredText(const Json &object, const char *key, Place where)
{
    const Json *v = member(object, key);
    if (!v || !v->is_string())
        invalid(where, key, "a text");
    return v->get_ref<const std::string &>();
}

std::optional<qint64> ServerJson::optionalInt(const Json &object, const char *key, Place where)
{
    const Json *v = member(object, key);
    if (!v || v->is_null())
        return std::nullopt;
    std::optional<qint64> i = asInt(*v);
    if (!i)
        invalid(where, key, "an integer or null");
    return i;
}

const std::string *ServerJson::optionalText(const Json &object, const char *key, Place where)
{
    const Json *v = member(object, key);
    if (!v || v->is_null())
        return nullptr;
    if (!v->is_string())
        invalid(where, key, "a text or null");
    return &v->get_ref<const std::string &>();
}

const std::string *ServerJson::textOf(const Json &object, const char *key, std::string &scratch)
{
    const Json *v = member(object, key);
    if (v && v->is_string())
        return &v->get_ref<const std::string &>();
    if (v && v->is_number()) {
        scratch = v->dump();
        return &scratch;
    }
    return nullptr;
}

std::optional<qint64> ServerJson::nullableInt(const Json &object, const char *key)
{
    const Json *v = member(object, key);
    if (!v)
        return std::nullopt;
    if (std::optional<qint64> i = asInt(*v))
        return i;
    if (v->is_number_float()) {
        const double d = v->get<double>();
        if (std::isfinite(d) && std::trunc(d) == d && std::abs(d) < 9.0e15)
            return qint64(d);
    }
    return std::nullopt;
}

double ServerJson::number(const Json *value)
{
    if (!value || value->is_null())
        return 0.0;
    if (value->is_number())
        return value->get<double>();
    if (value->is_string())
        return parseDecimal(value->get_ref<const std::string &>());
    return parseDecimal(value->dump());
}

double ServerJson::number(const Json &object, const char *key, double absent)
{
    const Json *v = member(object, key);
    if (!v || v->is_null())
        return absent;
    return number(v);
}

bool ServerJson::flag(const Json &object, const char *key)
{
    const Json *v = member(object, key);
    if (!v || v->is_null())
        return true;
    if (v->is_boolean())
        return v->get<bool>();
    if (v->is_number())
        return v->get<double>() != 0.0;
    return true;
}

void ServerJson::requireList(const Json &list, const char *what)
{
    if (!list.is_array())
        throw DbError(DbError::Kind::Invalid, QStringLiteral("%1: not a list").arg(QString::fromUtf8(what)));
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!list[i].is_object())
            throw DbError(DbError::Kind::Invalid,
                          QStringLiteral("%1[%2]: not an object").arg(QString::fromUtf8(what)).arg(i));
    }
}
