#pragma once

#include <QString>
#include <nlohmann/json.hpp>

// The user's company as the sign-in answer describes it.
struct CompanyBrief {
    qint64 id = 0;
    QString name;
    QString type = QStringLiteral("STORE_NETWORK"); // or "PRODUCER"
    QString phone;

    [[nodiscard]] static CompanyBrief fromJson(const nlohmann::ordered_json &j);
    [[nodiscard]] bool isProducer() const { return type == QLatin1String("PRODUCER"); }
};
