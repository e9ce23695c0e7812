#pragma once

#include "store/Conn.h"

#include <SQLiteCpp/Database.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

namespace zs {

// A connection to the server's SQLite file: one shop's machine.
class SqliteConn final : public Conn {
public:
    explicit SqliteConn(const std::string &path);
    ~SqliteConn() override;

    void run(const std::string &sql) override { db_.exec(sql); }
    void resetAll() override;
    int64_t lastId() override { return db_.getLastInsertRowid(); }
    void beginWrite() override { db_.exec("BEGIN IMMEDIATE"); }
    void beginRead() override { db_.exec("BEGIN"); }
    void commit() override;
    void rollback() override;
    [[nodiscard]] Engine engine() const override { return Engine::Sqlite; }
    // Called after each commit with the write-ahead log's length in pages, instead of SQLite's own
    // automatic checkpoint on this connection.
    void onCommit(std::function<void(int)> hook);

protected:
    Stmt &prepare(const std::string &sql) override;

private:
    SQLite::Database db_;
    std::unordered_map<std::string, std::unique_ptr<Stmt>> cache_;
    std::function<void(int)> commitHook_;
};

} // namespace zs
