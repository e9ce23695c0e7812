/*
 * Carries a chosen set of customer columns for a statement, where an empty optional stands for a
 * column not given.
 */
#pragma once

#include "core/db/SqlValue.h"

#include <QStringList>

// A partial customers record for inserts and updates. `localId` is normally left absent so
// that SQLite assigns a number never used before.
struct CustomersCompanion {
    // local_id is the table's INTEGER PRIMARY KEY, so in SQLite rowid is the same value.
    std::optional<qint64> rowid;
    // An empty outer optional means not given; an empty inner one inside it means NULL.
    std::optional<std::optional<qint64>> id;
    std::optional<std::optional<QString>> clientRef;
    std::optional<QString> name;
    std::optional<QString> phone;
    std::optional<double> debt;
    std::optional<double> balance;
    std::optional<bool> isActive;
    std::optional<QString> updatedAt;
    std::optional<qint64> localId;

    [[nodiscard]] std::vector<ColumnValue> present() const
    {
        std::vector<ColumnValue> out;
        addPresent(out, "rowid", rowid);
        addPresent(out, "id", id);
        addPresent(out, "client_ref", clientRef);
        addPresent(out, "name", name);
        addPresent(out, "phone", phone);
        addPresent(out, "debt", debt);
        addPresent(out, "balance", balance);
        addPresent(out, "is_active", isActive);
        addPresent(out, "updated_at", updatedAt);
        addPresent(out, "local_id", localId);
        return out;
    }

    // Of the columns SQLite does not fill itself, only name is NOT NULL without a default.
    [[nodiscard]] QStringList missingOnInsert() const
    {
        QStringList missing;
        if (!name)
            missing << QStringLiteral("name");
        return missing;
    }
};
