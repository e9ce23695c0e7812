#pragma once

#include "Conn.h"

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

namespace zs {

class WalCheckpointer;

// The server's database: an SQLite file, or PostgreSQL shared by several server processes. Each thread
// works on its own connection; writers take the write lock in turn (on PostgreSQL also across processes),
// so change numbers are handed out in commit order and a pull never skips one.
class DataStore {
public:
    // `target` is a file path or a postgresql:// address. Creates the schema or brings it up to date, and
    // refuses a database whose schema is newer than this program knows.
    explicit DataStore(std::string target);
    ~DataStore();
    DataStore(const DataStore &) = delete;
    DataStore &operator=(const DataStore &) = delete;

    // The calling thread's connection.
    Conn &conn();

    // Runs f in a write transaction; any exception rolls back and is passed on.
    template <class F>
    auto write(F &&f) -> decltype(f(std::declval<Conn &>()))
    {
        std::lock_guard lock(writeMutex_);
        Conn &c = writer();
        c.beginWrite();
        try {
            if constexpr (std::is_void_v<decltype(f(c))>) {
                f(c);
                c.commit();
            } else {
                auto result = f(c);
                c.commit();
                return result;
            }
        } catch (...) {
            try {
                c.rollback();
            } catch (...) {
            }
            throw;
        }
    }

    // Runs f on one consistent snapshot of the file.
    template <class F>
    auto read(F &&f) -> decltype(f(std::declval<Conn &>()))
    {
        Conn &c = conn();
        c.beginRead();
        try {
            if constexpr (std::is_void_v<decltype(f(c))>) {
                f(c);
                c.commit();
            } else {
                auto result = f(c);
                c.commit();
                return result;
            }
        } catch (...) {
            try {
                c.rollback();
            } catch (...) {
            }
            throw;
        }
    }

    // Inside a write: the next change number of the company (products, stocks and customers share it).
    static int64_t nextChange(Conn &c, int64_t companyId);

    // A random identity of this file, so that cursors of another file are recognised.
    [[nodiscard]] const std::string &fileId() const { return fileId_; }
    [[nodiscard]] const std::string &path() const { return path_; }
    [[nodiscard]] bool postgres() const { return isPostgresTarget(path_); }
    // The schema version this program brings a database to.
    static int schemaVersion();

private:
    void createSchema();
    // Where writes run, under writeMutex_. On SQLite one connection takes every write, so its page
    // cache stays valid from one to the next instead of being read again by whichever thread writes.
    Conn &writer();

    std::string path_;
    std::string fileId_;
    std::mutex writeMutex_;
    std::mutex connMutex_;
    std::unordered_map<std::thread::id, std::unique_ptr<Conn>> conns_;
    std::unique_ptr<Conn> writer_;
    std::unique_ptr<WalCheckpointer> checkpointer_;
};

} // namespace zs
