/*
 * Opens the SQLite connection and keeps one compiled statement per SQL text, handed out again for
 * the next call with the same text.
 */
#include "Conn.h"

namespace zs {

Conn::Conn(const std::string &path)
    : db_(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX, 10000)
{
    db_.exec("PRAGMA foreign_keys = ON");
    db_.exec("PRAGMA synchronous = NORMAL");
}

SQLite::Statement &Conn::prepare(const std::string &sql)
{
    auto it = cache_.find(sql);
    if (it == cache_.end())
        it = cache_.emplace(sql, std::make_unique<SQLite::Statement>(db_, sql)).first;
    SQLite::Statement &st = *it->second;
    // Resetting alone would keep the old parameter values, so they are cleared separately.
    st.reset();
    st.clearBindings();
    return st;
}

void Conn::resetAll()
{
    for (auto &entry : cache_)
        entry.second->reset();
}

} // namespace zs
