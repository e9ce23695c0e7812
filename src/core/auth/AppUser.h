#pragma once

#include "core/auth/CompanyBrief.h"
#include "core/auth/StoreBrief.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

// The signed-in user. `raw` keeps the object as received, so members this record does not
// model stay readable.
struct AppUser {
    qint64 id = 0;
    QString username;
    QString firstName;
    QString lastName;
    QString role = QStringLiteral("KASSIR");
    CompanyBrief company;
    QList<StoreBrief> stores;
    nlohmann::ordered_json raw = nlohmann::ordered_json::object();

    // Throws std::invalid_argument when the object has no integer "id".
    [[nodiscard]] static AppUser fromJson(const nlohmann::ordered_json &j);

    [[nodiscard]] bool hasRole(const QStringList &roles) const { return roles.contains(role); }
    [[nodiscard]] bool isManager() const { return hasRole({QStringLiteral("OWNER"), QStringLiteral("MANAGER")}); }
    [[nodiscard]] bool isProducer() const { return company.isProducer(); }
    [[nodiscard]] QString displayName() const;
};
