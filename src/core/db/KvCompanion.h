/*
 * Carries some of the columns of a kv row: an unset optional is a column the statement does not
 * mention. present() hands the set ones to DbTable's statement builders, and missingOnInsert()
 * names the gaps that make an insert fail before any SQL runs.
 */
#pragma once

#include "core/db/SqlValue.h"

#include <QStringList>

// A partial kv record for inserts and updates.
struct KvCompanion {
    std::optional<qint64> rowid;
    std::optional<QString> key;
    std::optional<QString> value;
    std::optional<qint64> updatedAt;

    [[nodiscard]] std::vector<ColumnValue> present() const
    {
        std::vector<ColumnValue> out;
        addPresent(out, "rowid", rowid);
        addPresent(out, "key", key);
        addPresent(out, "value", value);
        addPresent(out, "updated_at", updatedAt);
        return out;
    }

    [[nodiscard]] QStringList missingOnInsert() const
    {
        QStringList missing;
        if (!key)
            missing << QStringLiteral("key");
        if (!value)
            missing << QStringLiteral("value");
        if (!updatedAt)
            missing << QStringLiteral("updated_at");
        return missing;
    }
};
