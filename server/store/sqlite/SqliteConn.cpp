#include "store/sqlite/SqliteConn.h"

#include <sqlite3.h>

namespace zs {

namespace {

// Straight on sqlite3: a report steps through hundreds of thousands of rows.
class SqliteStmt final : public Stmt {
public:
    SqliteStmt(sqlite3 *db, const std::string &sql)
        : db_(db)
    {
        if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &st_, nullptr) != SQLITE_OK) {
            const std::string message = sqlite3_errmsg(db_);
            sqlite3_finalize(st_);
            throw DbError(message + " in: " + sql);
        }
    }
    ~SqliteStmt() override { sqlite3_finalize(st_); }

    bool executeStep() override
    {
        const int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        fail();
    }

    int exec() override
    {
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(st_)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE)
            fail();
        return sqlite3_changes(db_);
    }

    void reset() override { sqlite3_reset(st_); }
    int getColumnCount() override { return sqlite3_column_count(st_); }

    bool isNullAt(int i) override { return sqlite3_column_type(st_, i) == SQLITE_NULL; }
    int64_t int64At(int i) override { return sqlite3_column_int64(st_, i); }
    double doubleAt(int i) override { return sqlite3_column_double(st_, i); }
    std::string_view textAt(int i) override
    {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(st_, i));
        return text ? std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(st_, i))) : std::string_view();
    }

    void clearBindings() override
    {
        sqlite3_reset(st_);
        sqlite3_clear_bindings(st_);
    }
    void bindNull(int i) override { check(sqlite3_bind_null(st_, i)); }
    void bindInt(int i, int64_t v) override { check(sqlite3_bind_int64(st_, i, v)); }
    void bindDouble(int i, double v) override { check(sqlite3_bind_double(st_, i, v)); }
    void bindText(int i, std::string_view v) override
    {
        check(sqlite3_bind_text64(st_, i, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    }

private:
    void check(int rc)
    {
        if (rc != SQLITE_OK)
            fail();
    }
    [[noreturn]] void fail()
    {
        const std::string message = sqlite3_errmsg(db_);
        sqlite3_reset(st_);
        throw DbError(message);
    }

    sqlite3 *db_;
    sqlite3_stmt *st_ = nullptr;
};

// Before the first connection opens SQLite: without its memory statistics every allocation of every
// connection takes one process-wide mutex. Later (another part of the process opened SQLite first) it
// changes nothing.
const std::string &configuredFirst(const std::string &path)
{
    static const bool configured = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return true;
    }();
    (void)configured;
    return path;
}

} // namespace

SqliteConn::SqliteConn(const std::string &path)
    : db_(configuredFirst(path), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX, 10000)
{
    db_.exec("PRAGMA foreign_keys = ON");
    // A pushed operation answered "applied" leaves the till's outbox: its commit must outlive a power cut,
    // not only a crash of this process.
    db_.exec("PRAGMA synchronous = FULL");
    // A push runs each operation under its own savepoint; on disk, their sub-journal cost most of a
    // batch's writes.
    db_.exec("PRAGMA temp_store = MEMORY");
}

SqliteConn::~SqliteConn()
{
    cache_.clear();
}

Stmt &SqliteConn::prepare(const std::string &sql)
{
    auto it = cache_.find(sql);
    if (it == cache_.end())
        it = cache_.emplace(sql, std::make_unique<SqliteStmt>(db_.getHandle(), sql)).first;
    Stmt &st = *it->second;
    st.clearBindings();
    return st;
}

void SqliteConn::resetAll()
{
    for (auto &entry : cache_)
        entry.second->reset();
}

void SqliteConn::commit()
{
    resetAll();
    db_.exec("COMMIT");
}

void SqliteConn::onCommit(std::function<void(int)> hook)
{
    commitHook_ = std::move(hook);
    sqlite3_wal_hook(
        db_.getHandle(),
        [](void *self, sqlite3 *, const char *, int pages) {
            static_cast<SqliteConn *>(self)->commitHook_(pages);
            return SQLITE_OK;
        },
        this);
}

void SqliteConn::rollback()
{
    resetAll();
    db_.exec("ROLLBACK");
}

} // namespace zs
