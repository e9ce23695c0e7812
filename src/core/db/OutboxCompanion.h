/*
 * Holds the columns to write to the outbox, where an unset optional leaves its column out. Setting
 * only status and error, for example, makes DbTable's update write those two columns and keep the
 * others as they are.
 */
#pragma once

#include "core/db/SqlValue.h"

#include <QStringList>

// A partial outbox record for inserts and updates.
struct OutboxCompanion {
    std::optional<qint64> rowid;
    std::optional<QString> clientOpId;
    std::optional<QString> type;
    std::optional<QString> payload;
    std::optional<QString> status;
    std::optional<QString> error;
    std::optional<QString> result;
    std::optional<qint64> attempts;
    std::optional<qint64> createdAt;
    // Unset means "do not write", so this field cannot put a stored user id back to NULL.
    std::optional<qint64> userId;

    [[nodiscard]] std::vector<ColumnValue> present() const
    {
        std::vector<ColumnValue> out;
        addPresent(out, "rowid", rowid);
        addPresent(out, "client_op_id", clientOpId);
        addPresent(out, "type", type);
        addPresent(out, "payload", payload);
        addPresent(out, "status", status);
        addPresent(out, "error", error);
        addPresent(out, "result", result);
        addPresent(out, "attempts", attempts);
        addPresent(out, "created_at", createdAt);
        addPresent(out, "user_id", userId);
        return out;
    }

    // Only what the caller alone can know is demanded. Status, error, result, attempts and user_id
    // may be absent, and the insert then leaves them to the table's defaults.
    [[nodiscard]] QStringList missingOnInsert() const
    {
        QStringList missing;
        if (!clientOpId)
            missing << QStringLiteral("client_op_id");
        if (!type)
            missing << QStringLiteral("type");
        if (!payload)
            missing << QStringLiteral("payload");
        if (!createdAt)
            missing << QStringLiteral("created_at");
        return missing;
    }
};
