#pragma once

#include "core/db/DbWorker.h"
#include "core/db/Query.h"
#include "core/db/SqlStatement.h"

#include <optional>
#include <string>
#include <vector>

// One table of the local database with the statement kinds the program runs on it. Column
// names come from the row and partial record types; values are always bound parameters.
template <class Row>
class DbTable {
public:
    using Companion = typename Row::Companion;

    explicit DbTable(DbWorker &worker)
        : worker_(worker)
    {
    }

    [[nodiscard]] static const char *name() { return Row::table; }

    // The calls below build their statement on the worker, so that a failed insert check
    // fails the returned task like any other failure, before any SQL runs.

    QCoro::Task<std::vector<Row>> select(Query query = {})
    {
        return worker_.run([query = std::move(query)](DbConnection &c) { return c.select<Row>(selectStatement(query)); });
    }

    // The one matching row, or none; more than one match fails.
    QCoro::Task<std::optional<Row>> selectOne(Query query)
    {
        query.limit = 2;
        return worker_.run([query = std::move(query)](DbConnection &c) -> std::optional<Row> {
            std::vector<Row> rows = c.select<Row>(selectStatement(query));
            if (rows.size() > 1)
                throw DbError(DbError::Kind::Sql,
                              QStringLiteral("%1: more than one row matches").arg(QString::fromUtf8(Row::table)));
            if (rows.empty())
                return std::nullopt;
            return std::move(rows.front());
        });
    }

    // Returns the row id of the new row.
    QCoro::Task<qint64> insert(Companion record)
    {
        return worker_.run([record = std::move(record)](DbConnection &c) { return c.insert(insertStatement(record)); });
    }

    // Inserts, or on a conflict of the primary key updates that row with the present columns.
    QCoro::Task<qint64> insertOrUpdate(Companion record)
    {
        return worker_.run(
            [record = std::move(record)](DbConnection &c) { return c.insert(insertOrUpdateStatement(record)); });
    }

    // Writes the present columns into every row that matches; returns how many rows changed.
    QCoro::Task<qint64> update(Companion record, Query where)
    {
        return worker_.run([record = std::move(record), where = std::move(where)](DbConnection &c) {
            return c.execute(updateStatement(record, where));
        });
    }

    QCoro::Task<qint64> remove(Query where)
    {
        return worker_.run([where = std::move(where)](DbConnection &c) { return c.execute(deleteStatement(where)); });
    }

    QCoro::Task<qint64> removeAll() { return remove(Query{}); }

    // The statements themselves, for a batch.

    [[nodiscard]] static SqlStatement selectStatement(const Query &query)
    {
        SqlStatement s{std::string("SELECT ") + Row::columns + " FROM \"" + Row::table + "\"", query.params};
        appendCondition(s, query);
        return s;
    }

    // Fails (DbError Invalid, naming the fields) when a column required on insert is absent.
    [[nodiscard]] static SqlStatement insertStatement(const Companion &record)
    {
        checkInsert(record);
        const std::vector<ColumnValue> columns = record.present();
        SqlStatement s{std::string("INSERT INTO \"") + Row::table + "\" ", {}};
        if (columns.empty()) {
            s.sql += "DEFAULT VALUES";
            return s;
        }
        std::string names, marks;
        for (const auto &[column, value] : columns) {
            if (!names.empty()) {
                names += ", ";
                marks += ", ";
            }
            names += quoted(column);
            marks += '?';
            s.params.push_back(value);
        }
        s.sql += "(" + names + ") VALUES (" + marks + ")";
        return s;
    }

    [[nodiscard]] static SqlStatement insertOrUpdateStatement(const Companion &record)
    {
        SqlStatement s = insertStatement(record);
        std::string sets;
        for (const auto &[column, value] : record.present()) {
            if (std::string_view(column) == Row::primaryKey || std::string_view(column) == "rowid")
                continue;
            if (!sets.empty())
                sets += ", ";
            sets += quoted(column) + " = excluded." + quoted(column);
        }
        s.sql += std::string(" ON CONFLICT (\"") + Row::primaryKey + "\") DO "
            + (sets.empty() ? std::string("NOTHING") : "UPDATE SET " + sets);
        return s;
    }

    [[nodiscard]] static SqlStatement updateStatement(const Companion &record, const Query &where)
    {
        const std::vector<ColumnValue> columns = record.present();
        if (columns.empty())
            throw DbError(DbError::Kind::Invalid,
                          QStringLiteral("%1: an update needs at least one column").arg(QString::fromUtf8(Row::table)));
        SqlStatement s{std::string("UPDATE \"") + Row::table + "\" SET ", {}};
        bool first = true;
        for (const auto &[column, value] : columns) {
            if (!first)
                s.sql += ", ";
            first = false;
            s.sql += quoted(column) + " = ?";
            s.params.push_back(value);
        }
        s.params.insert(s.params.end(), where.params.begin(), where.params.end());
        appendCondition(s, where);
        return s;
    }

    [[nodiscard]] static SqlStatement deleteStatement(const Query &where)
    {
        SqlStatement s{std::string("DELETE FROM \"") + Row::table + "\"", where.params};
        appendCondition(s, where);
        return s;
    }

    static void checkInsert(const Companion &record)
    {
        const QStringList missing = record.missingOnInsert();
        if (!missing.isEmpty())
            throw DbError(DbError::Kind::Invalid, QStringLiteral("%1: required on insert but absent: %2")
                                                      .arg(QString::fromUtf8(Row::table), missing.join(u", ")));
    }

private:
    static std::string quoted(const char *column)
    {
        return std::string_view(column) == "rowid" ? std::string(column) : "\"" + std::string(column) + "\"";
    }

    static void appendCondition(SqlStatement &s, const Query &query)
    {
        if (!query.where.empty())
            s.sql += " WHERE " + query.where;
        if (!query.orderBy.empty())
            s.sql += " ORDER BY " + query.orderBy;
        if (query.limit) {
            s.sql += " LIMIT ?";
            s.params.push_back(*query.limit);
        }
    }

    DbWorker &worker_;
};
