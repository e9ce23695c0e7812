#pragma once

#include "store/Conn.h"

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace zs {

class WalCheckpointer;

// The server's database: an SQLite file, or PostgreSQL shared by several server processes. Each thread
// works on its own connection; writers take the write lock in turn (on PostgreSQL one writer per company
// across processes), so a company's change numbers are handed out in commit order and a pull never skips one.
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
        return writeLocked(nullptr, std::forward<F>(f));
    }

    // The same for a write that touches only this company's rows. On PostgreSQL, writers of different
    // companies run side by side; on SQLite it is write().
    template <class F>
    auto writeFor(int64_t companyId, F &&f) -> decltype(f(std::declval<Conn &>()))
    {
        const std::vector<int64_t> companies{companyId};
        return writeLocked(&companies, std::forward<F>(f));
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
    [[nodiscard]] bool postgres() const { return postgres_; }
    // The schema version this program brings a database to.
    static int schemaVersion();

private:
    // companies null: a writer of everything.
    template <class F>
    auto writeLocked(const std::vector<int64_t> *companies, F &&f) -> decltype(f(std::declval<Conn &>()))
    {
        // PostgreSQL's own locks order the writers of every process; SQLite has one writer anyway.
        std::unique_lock lock(writeMutex_, std::defer_lock);
        if (!postgres())
            lock.lock();
        Conn &c = writer();
        if (companies)
            c.beginCompanyWrite(*companies);
        else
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

    void createSchema();
    // Where writes run, under writeMutex_. On SQLite one connection takes every write, so its page
    // cache stays valid from one to the next instead of being read again by whichever thread writes.
    Conn &writer();

    std::string path_;
    bool postgres_ = false;
    std::string fileId_;
    std::mutex writeMutex_;
    std::mutex connMutex_;
    std::unordered_map<std::thread::id, std::unique_ptr<Conn>> conns_;
    std::unique_ptr<Conn> writer_;
    std::unique_ptr<WalCheckpointer> checkpointer_;
};

} // namespace zs
