/*
 * Opens the database named by a target string and hands out the connections to work on it. The
 * constructor turns on WAL for SQLite, brings the schema up to date in one write, then reads the
 * identity that the schema step stored. Reads go to a connection kept per thread; on SQLite writes
 * share one lazily made connection, whose commits feed the checkpointer.
 */
#include "store/DataStore.h"

#include "store/Schema.h"
#include "store/WalCheckpointer.h"
#include "store/sqlite/SqliteConn.h"

namespace zs {

DataStore::DataStore(std::string target)
    : path_(std::move(target))
    , postgres_(isPostgresTarget(path_))
{
    // WAL comes before createSchema, because SQLite cannot switch to it inside a transaction.
    Conn &c = conn();
    if (!c.postgres())
        c.run("PRAGMA journal_mode = WAL");
    createSchema();
    fileId_ = c.scalarText("SELECT value FROM meta WHERE key = 'file_id'").value_or("");
}

DataStore::~DataStore()
{
    // The writer reports to the checkpointer, so it closes first.
    writer_.reset();
    checkpointer_.reset();
}

int DataStore::schemaVersion()
{
    return Schema::version();
}

// The mutex guards only the map. The returned reference outlives the lock because the map holds
// pointers, so later inserts do not move a connection.
Conn &DataStore::conn()
{
    std::lock_guard lock(connMutex_);
    auto &slot = conns_[std::this_thread::get_id()];
    if (!slot)
        slot = openConn(path_);
    return *slot;
}

Conn &DataStore::writer()
{
    if (postgres())
        return conn();
    if (!writer_) {
        auto writer = std::make_unique<SqliteConn>(path_);
        // Room for the pages a run of pushes keeps touching: stock rows, indexes and the sums.
        writer->run("PRAGMA cache_size = -65536");
        checkpointer_ = std::make_unique<WalCheckpointer>(path_);
        writer->onCommit([cp = checkpointer_.get()](int pages) { cp->logGrew(pages); });
        // Assigned last: if a step above throws, writer_ stays null and the next write starts
        // over.
        writer_ = std::move(writer);
    }
    return *writer_;
}

void DataStore::createSchema()
{
    write([](Conn &c) { Schema::bringUpToDate(c); });
}

// The row update takes and returns the number in one statement, so 41 becomes 42 and 42 is
// returned. An unknown company matches no row, and the throw rolls the write back.
int64_t DataStore::nextChange(Conn &c, int64_t companyId)
{
    const auto seq = c.scalarInt("UPDATE companies SET change_seq = change_seq + 1 WHERE id = ? RETURNING change_seq",
                                 companyId);
    if (!seq)
        throw std::runtime_error("unknown company");
    return *seq;
}

} // namespace zs
