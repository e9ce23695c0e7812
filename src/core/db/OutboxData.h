#pragma once

#include <QString>
#include <optional>
#include <nlohmann/json.hpp>

namespace SQLite { class Statement; }
struct OutboxCompanion;

// A row of the outbox: one operation made on this device, pending or answered by the server.
struct OutboxData {
    using Companion = OutboxCompanion;
    static constexpr const char *table = "outbox";
    static constexpr const char *columns = R"("client_op_id", "type", "payload", "status", "error", "result", "attempts", "created_at", "user_id")";
    static constexpr const char *primaryKey = "client_op_id";

    QString clientOpId;
    QString type;
    // The operation's payload object as JSON text.
    QString payload;
    // "pending", "sent" or "error".
    QString status = QStringLiteral("pending");
    QString error;
    // The server's result object as JSON text.
    QString result;
    qint64 attempts = 0;
    // Queue time in ms since the epoch; operations are sent in this order.
    qint64 createdAt = 0;
    // The server id of the user who queued it; none in operations queued before it was kept.
    std::optional<qint64> userId;

    bool operator==(const OutboxData &) const = default;

    [[nodiscard]] static OutboxData read(SQLite::Statement &q);
    [[nodiscard]] nlohmann::ordered_json toJson() const;
};
