#pragma once

#include "core/db/DbError.h"
#include "core/db/PulledRows.h"
#include "core/db/SqlStatement.h"

#include <QString>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// The SQLite connection and everything that touches it. It lives on the database worker and
// is used only there; the file is opened on the first statement.
class DbConnection {
public:
    static constexpr int schemaVersion = 3;

    explicit DbConnection(QString path);
    ~DbConnection();
    DbConnection(const DbConnection &) = delete;
    DbConnection &operator=(const DbConnection &) = delete;

    // The open connection; opens (and on a new file creates the schema) on first use.
    SQLite::Database &db();

    // A prepared statement kept for the life of the connection, reset and ready to bind.
    SQLite::Statement &prepared(const std::string &sql);

    // Runs one statement; returns the number of rows it changed.
    qint64 execute(const SqlStatement &statement);
    // Runs an insert; returns the row id of the new row.
    qint64 insert(const SqlStatement &statement);

    template <class Row>
    std::vector<Row> select(const SqlStatement &statement)
    {
        SQLite::Statement &q = prepared(statement.sql);
        Reset reset{q};
        bindAll(q, statement.params);
        std::vector<Row> rows;
        while (q.executeStep())
            rows.push_back(Row::read(q));
        return rows;
    }

    // Runs `work` inside one write transaction: committed when it returns, rolled back when
    // it throws.
    template <class F>
    auto transaction(F &&work)
    {
        begin();
        try {
            if constexpr (std::is_void_v<decltype(work())>) {
                work();
                commit();
            } else {
                auto result = work();
                commit();
                return result;
            }
        } catch (...) {
            rollback();
            throw;
        }
    }

    // All statements in one transaction, all or nothing.
    void batch(const std::vector<SqlStatement> &statements);

    // Pull pages, read into rows on the thread that parsed them. Products and stocks are written
    // all or nothing; customers one by one, so those before a failing one stay.
    void upsertProducts(const PulledRows &page);
    void upsertStocks(const PulledRows &page);
    void upsertCustomers(const PulledRows &page);
    // A whole pull page and its cursor in one durable commit.
    void applyPullPage(const PulledRows &page, const SqlStatement &cursor);

    // Grows with every change to the tables the till sells from (products, stocks, customers),
    // so that a reader can tell that its copy is still the file's. Also grows on a change it
    // cannot attribute to a table (a DELETE without WHERE), and on changes later rolled back.
    [[nodiscard]] quint64 catalogueVersion() const { return catalogueVersion_; }

    // The answer of PRAGMA integrity_check, "ok" for a sound file.
    QString integrityCheck();

    // Resets a statement taken from the cache when its use ends, whatever happened.
    struct Reset {
        SQLite::Statement &q;
        ~Reset() { q.tryReset(); }
    };

private:
    // The same inside a transaction already open.
    void writeProducts(const PulledRows &page);
    void writeStocks(const PulledRows &page);
    void writeCustomers(const PulledRows &page);
    // Puts the stock changes of unconfirmed operations back on top of the pulled stock rows.
    void reapplyPendingStock(const PulledRows &page);
    void open();
    static void createSchema(SQLite::Database &db);
    static void migrate(SQLite::Database &db);
    static void bindAll(SQLite::Statement &q, const std::vector<SqlValue> &params);
    void begin();
    void commit();
    void rollback() noexcept;

    static void onRowChanged(void *self, int operation, const char *database, const char *table, long long rowid);

    QString path_;
    quint64 catalogueVersion_ = 0;
    // Rows the update hook has reported, of any table.
    quint64 rowsReported_ = 0;
    std::unique_ptr<SQLite::Database> db_;
    std::unordered_map<std::string, std::unique_ptr<SQLite::Statement>> cache_;
};
