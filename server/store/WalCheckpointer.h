#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace zs {

class SqliteConn;

// Copies the SQLite write-ahead log back into the file on a thread of its own, so that a write's commit
// no longer pays for it: the writer only reports how long the log has grown.
class WalCheckpointer {
public:
    explicit WalCheckpointer(const std::string &path);
    ~WalCheckpointer();
    WalCheckpointer(const WalCheckpointer &) = delete;
    WalCheckpointer &operator=(const WalCheckpointer &) = delete;

    // Called after each commit with the log's length in pages.
    void logGrew(int pages);

    // The log's length at which a copy starts, as SQLite's own automatic one does it but later, so a page
    // that a run of writes keeps changing is copied once for many commits.
    static constexpr int kPages = 8000;

private:
    void run();

    std::unique_ptr<SqliteConn> conn_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool due_ = false;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace zs
