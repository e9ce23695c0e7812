#include "shared/ui/JsonVariant.h"

#include <QVariantList>
#include <QVariantMap>

QVariant jsonToVariant(const nlohmann::ordered_json &j)
{
    switch (j.type()) {
    case nlohmann::ordered_json::value_t::object: {
        QVariantMap map;
        for (const auto &[key, value] : j.items())
            map.insert(QString::fromStdString(key), jsonToVariant(value));
        return map;
    }
    case nlohmann::ordered_json::value_t::array: {
        QVariantList list;
        list.reserve(static_cast<qsizetype>(j.size()));
        for (const auto &value : j)
            list << jsonToVariant(value);
        return list;
    }
    case nlohmann::ordered_json::value_t::string:
        return QString::fromStdString(j.get<std::string>());
    case nlohmann::ordered_json::value_t::boolean:
        return j.get<bool>();
    case nlohmann::ordered_json::value_t::number_integer:
        return QVariant::fromValue(j.get<qint64>());
    case nlohmann::ordered_json::value_t::number_unsigned:
        return QVariant::fromValue(j.get<quint64>());
    case nlohmann::ordered_json::value_t::number_float:
        return j.get<double>();
    default:
        return QVariant::fromValue(nullptr);
    }
}
