/*
 * Holds the columns to write to local_receipts, where an unset optional leaves its column out.
 * DbTable asks missingOnInsert() first when it inserts, then builds the statement from present();
 * an update uses present() alone.
 */
#pragma once

#include "core/db/SqlValue.h"

#include <QStringList>

// A partial local_receipts record for inserts and updates.
struct LocalReceiptsCompanion {
    std::optional<qint64> rowid;
    std::optional<QString> localNumber;
    std::optional<QString> serverNumber;
    std::optional<QString> data;
    std::optional<qint64> createdAt;

    [[nodiscard]] std::vector<ColumnValue> present() const
    {
        std::vector<ColumnValue> out;
        addPresent(out, "rowid", rowid);
        addPresent(out, "local_number", localNumber);
        addPresent(out, "server_number", serverNumber);
        addPresent(out, "data", data);
        addPresent(out, "created_at", createdAt);
        return out;
    }

    // server_number is not demanded, because a sale is stored before the server has given it a
    // number.
    [[nodiscard]] QStringList missingOnInsert() const
    {
        QStringList missing;
        if (!localNumber)
            missing << QStringLiteral("local_number");
        if (!data)
            missing << QStringLiteral("data");
        if (!createdAt)
            missing << QStringLiteral("created_at");
        return missing;
    }
};
