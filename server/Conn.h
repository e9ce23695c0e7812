#pragma once

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace zs {

// One SQLite connection, used by one thread at a time, with its prepared statements kept for reuse.
class Conn {
public:
    explicit Conn(const std::string &path);

    // A cached statement for this SQL, reset and with its parameters bound in order.
    template <class... A>
    SQLite::Statement &query(const std::string &sql, const A &...args)
    {
        SQLite::Statement &st = prepare(sql);
        int index = 1;
        (bindOne(st, index++, args), ...);
        return st;
    }

    // Runs a statement that returns no rows; gives the number of changed rows.
    template <class... A>
    int exec(const std::string &sql, const A &...args)
    {
        SQLite::Statement &st = query(sql, args...);
        const int changes = st.exec();
        st.reset();
        return changes;
    }

    // The first column of the first row, if there is a row and it is not null.
    template <class... A>
    std::optional<int64_t> scalarInt(const std::string &sql, const A &...args)
    {
        SQLite::Statement &st = query(sql, args...);
        std::optional<int64_t> out;
        if (st.executeStep() && !st.getColumn(0).isNull())
            out = st.getColumn(0).getInt64();
        st.reset();
        return out;
    }

    template <class... A>
    std::optional<double> scalarDouble(const std::string &sql, const A &...args)
    {
        SQLite::Statement &st = query(sql, args...);
        std::optional<double> out;
        if (st.executeStep() && !st.getColumn(0).isNull())
            out = st.getColumn(0).getDouble();
        st.reset();
        return out;
    }

    template <class... A>
    std::optional<std::string> scalarText(const std::string &sql, const A &...args)
    {
        SQLite::Statement &st = query(sql, args...);
        std::optional<std::string> out;
        if (st.executeStep() && !st.getColumn(0).isNull())
            out = st.getColumn(0).getString();
        st.reset();
        return out;
    }

    void run(const std::string &sql) { db_.exec(sql); }
    // Ends every statement left mid-way, so that no read snapshot outlives its transaction.
    void resetAll();
    [[nodiscard]] int64_t lastId() const { return db_.getLastInsertRowid(); }
    SQLite::Database &db() { return db_; }

private:
    SQLite::Statement &prepare(const std::string &sql);

    static void bindOne(SQLite::Statement &st, int i, int v) { st.bind(i, static_cast<int64_t>(v)); }
    static void bindOne(SQLite::Statement &st, int i, int64_t v) { st.bind(i, v); }
    static void bindOne(SQLite::Statement &st, int i, bool v) { st.bind(i, static_cast<int64_t>(v ? 1 : 0)); }
    static void bindOne(SQLite::Statement &st, int i, double v) { st.bind(i, v); }
    static void bindOne(SQLite::Statement &st, int i, const std::string &v) { st.bind(i, v); }
    static void bindOne(SQLite::Statement &st, int i, const char *v) { st.bind(i, v); }
    static void bindOne(SQLite::Statement &st, int i, std::nullopt_t) { st.bind(i); }
    template <class T>
    static void bindOne(SQLite::Statement &st, int i, const std::optional<T> &v)
    {
        if (v)
            bindOne(st, i, *v);
        else
            st.bind(i);
    }

    SQLite::Database db_;
    std::unordered_map<std::string, std::unique_ptr<SQLite::Statement>> cache_;
};

} // namespace zs
