#include "store/WalCheckpointer.h"

#include "store/sqlite/SqliteConn.h"

#include <cstdio>
#include <exception>

namespace zs {

WalCheckpointer::WalCheckpointer(const std::string &path)
    : conn_(std::make_unique<SqliteConn>(path))
    , thread_([this] { run(); })
{
}

WalCheckpointer::~WalCheckpointer()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void WalCheckpointer::logGrew(int pages)
{
    if (pages < kPages)
        return;
    {
        std::lock_guard lock(mutex_);
        due_ = true;
    }
    wake_.notify_one();
}

void WalCheckpointer::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return due_ || stop_; });
        if (stop_)
            return;
        due_ = false;
        lock.unlock();
        try {
            // PASSIVE copies what no reader still needs and never waits for the writer or readers.
            conn_->run("PRAGMA wal_checkpoint(PASSIVE)");
        } catch (const std::exception &e) {
            // A missed copy is made up by the next one; the log only stays longer meanwhile.
            std::fprintf(stderr, "zarivo-server: checkpoint: %s\n", e.what());
        }
        lock.lock();
    }
}

} // namespace zs
