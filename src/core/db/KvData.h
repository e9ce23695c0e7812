/*
 * Describes the kv table to DbTable, which builds its SQL from the table name, column list and
 * primary key given here, while selects turn each result row into a KvData through read().
 */
#pragma once

#include <QString>
#include <nlohmann/json.hpp>

namespace SQLite { class Statement; }
struct KvCompanion;

// A row of kv: synchronisation state ("sync.cursor").
struct KvData {
    using Companion = KvCompanion;
    static constexpr const char *table = "kv";
    static constexpr const char *columns = R"("key", "value", "updated_at")";
    static constexpr const char *primaryKey = "key";

    QString key;
    QString value;
    qint64 updatedAt = 0;

    bool operator==(const KvData &) const = default;

    [[nodiscard]] static KvData read(SQLite::Statement &q);
    [[nodiscard]] nlohmann::ordered_json toJson() const;
};
