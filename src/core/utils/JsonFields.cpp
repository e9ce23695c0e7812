#include "core/utils/JsonFields.h"

#include "core/utils/Fmt.h"

#include <stdexcept>

namespace JsonFields {

QString text(const nlohmann::ordered_json &j, const char *key)
{
    if (!j.is_object())
        return {};
    const auto it = j.find(key);
    if (it == j.end() || it->is_null())
        return {};
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    return QString::fromStdString(it->dump());
}

double number(const nlohmann::ordered_json &j, const char *key)
{
    const auto it = j.is_object() ? j.find(key) : j.end();
    if (it == j.end() || it->is_null())
        return 0;
    if (it->is_number())
        return it->get<double>();
    if (it->is_string())
        return Fmt::toDouble(QString::fromStdString(it->get<std::string>()));
    return 0;
}

qint64 integer(const nlohmann::ordered_json &j, const char *key, std::optional<qint64> fallback)
{
    const auto it = j.is_object() ? j.find(key) : j.end();
    if (it != j.end()) {
        if (it->is_number_integer())
            return it->get<qint64>();
        if (it->is_string()) {
            bool ok = false;
            const qint64 v = QString::fromStdString(it->get<std::string>()).trimmed().toLongLong(&ok);
            if (ok)
                return v;
        }
    }
    if (fallback)
        return *fallback;
    throw std::invalid_argument(std::string("missing integer \"") + key + "\"");
}

} // namespace JsonFields
