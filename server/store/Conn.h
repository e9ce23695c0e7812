#pragma once

#include "domain/Money.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zs {

// A statement the database refused, or a connection it would not open.
class DbError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The connection went away (the database restarted, or its session was ended): whatever the transaction
// had done is gone with it, and the connection is of no further use.
class DbLost : public DbError {
public:
    using DbError::DbError;
};

class Stmt;

// One column of a statement's current row. Null reads as 0 or an empty text.
class Column {
public:
    Column(Stmt &st, int index)
        : st_(st)
        , index_(index)
    {
    }
    [[nodiscard]] bool isNull() const;
    [[nodiscard]] int64_t getInt64() const;
    [[nodiscard]] int getInt() const { return static_cast<int>(getInt64()); }
    [[nodiscard]] double getDouble() const;
    // Money and quantity columns hold decimals as the engine's numbers; they become whole tiyin and
    // thousandths here, on their way out of the database.
    [[nodiscard]] Money getMoney() const { return Money::fromDouble(getDouble()); }
    [[nodiscard]] Qty getQty() const { return Qty::fromDouble(getDouble()); }
    [[nodiscard]] std::string getString() const { return std::string(text()); }
    // Valid until the statement steps on or is reset.
    [[nodiscard]] std::string_view text() const;

private:
    Stmt &st_;
    int index_;
};

// A prepared statement of one back end, its parameters bound by Conn::query.
class Stmt {
public:
    virtual ~Stmt() = default;
    Stmt() = default;
    Stmt(const Stmt &) = delete;
    Stmt &operator=(const Stmt &) = delete;

    // Moves to the next row; false after the last one.
    virtual bool executeStep() = 0;
    // Runs a statement that returns no rows; gives the number of changed rows.
    virtual int exec() = 0;
    // Ends the run, keeping the bound parameters.
    virtual void reset() = 0;
    Column getColumn(int index) { return {*this, index}; }
    virtual int getColumnCount() = 0;

    virtual bool isNullAt(int index) = 0;
    virtual int64_t int64At(int index) = 0;
    virtual double doubleAt(int index) = 0;
    virtual std::string_view textAt(int index) = 0;

    // Ends the run and forgets the bound parameters.
    virtual void clearBindings() = 0;
    virtual void bindNull(int index) = 0;
    virtual void bindInt(int index, int64_t v) = 0;
    virtual void bindDouble(int index, double v) = 0;
    virtual void bindText(int index, std::string_view v) = 0;
};

inline bool Column::isNull() const { return st_.isNullAt(index_); }
inline int64_t Column::getInt64() const { return st_.int64At(index_); }
inline double Column::getDouble() const { return st_.doubleAt(index_); }
inline std::string_view Column::text() const { return st_.textAt(index_); }

enum class Engine { Sqlite, Postgres };

// One database connection, used by one thread at a time, with its prepared statements kept for reuse.
// SQL is written once with `?` parameters; each back end turns it into its own form.
class Conn {
public:
    virtual ~Conn() = default;
    Conn() = default;
    Conn(const Conn &) = delete;
    Conn &operator=(const Conn &) = delete;

    // A cached statement for this SQL, reset and with its parameters bound in order.
    template <class... A>
    Stmt &query(const std::string &sql, const A &...args)
    {
        Stmt &st = prepare(sql);
        int index = 1;
        (bindOne(st, index++, args), ...);
        return st;
    }

    // Runs a statement that returns no rows; gives the number of changed rows.
    template <class... A>
    int exec(const std::string &sql, const A &...args)
    {
        Stmt &st = query(sql, args...);
        const int changes = st.exec();
        st.reset();
        return changes;
    }

    // The first column of the first row, if there is a row and it is not null.
    template <class... A>
    std::optional<int64_t> scalarInt(const std::string &sql, const A &...args)
    {
        Stmt &st = query(sql, args...);
        std::optional<int64_t> out;
        if (st.executeStep() && !st.isNullAt(0))
            out = st.int64At(0);
        st.reset();
        return out;
    }

    template <class... A>
    std::optional<double> scalarDouble(const std::string &sql, const A &...args)
    {
        Stmt &st = query(sql, args...);
        std::optional<double> out;
        if (st.executeStep() && !st.isNullAt(0))
            out = st.doubleAt(0);
        st.reset();
        return out;
    }

    template <class... A>
    std::optional<Money> scalarMoney(const std::string &sql, const A &...args)
    {
        const auto v = scalarDouble(sql, args...);
        return v ? std::optional<Money>(Money::fromDouble(*v)) : std::nullopt;
    }

    template <class... A>
    std::optional<std::string> scalarText(const std::string &sql, const A &...args)
    {
        Stmt &st = query(sql, args...);
        std::optional<std::string> out;
        if (st.executeStep() && !st.isNullAt(0))
            out = std::string(st.textAt(0));
        st.reset();
        return out;
    }

    // Statements without parameters, several at once (schema scripts, savepoints).
    virtual void run(const std::string &sql) = 0;
    // Ends every statement left mid-way, so that no read snapshot outlives its transaction.
    virtual void resetAll() = 0;
    // The id the last INSERT of this connection gave its row.
    virtual int64_t lastId() = 0;

    // A transaction that writes: one writer at a time, seeing everything committed before it.
    virtual void beginWrite() = 0;
    // A transaction that writes only what belongs to these companies (ascending, no repeats): one writer at
    // a time per company; writers of other companies may run beside it where the engine allows.
    virtual void beginCompanyWrite(const std::vector<int64_t> &companies)
    {
        (void)companies;
        beginWrite();
    }
    // A transaction that reads one consistent snapshot.
    virtual void beginRead() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;

    [[nodiscard]] virtual Engine engine() const = 0;
    // Whether the connection was lost, so that the next request should get a fresh one.
    [[nodiscard]] virtual bool lost() const { return false; }
    [[nodiscard]] bool postgres() const { return engine() == Engine::Postgres; }
    // Where the two engines need different SQL for one step: both texts side by side at the call.
    [[nodiscard]] const char *either(const char *sqlite, const char *pg) const { return postgres() ? pg : sqlite; }

protected:
    virtual Stmt &prepare(const std::string &sql) = 0;

private:
    static void bindOne(Stmt &st, int i, int v) { st.bindInt(i, v); }
    static void bindOne(Stmt &st, int i, int64_t v) { st.bindInt(i, v); }
    static void bindOne(Stmt &st, int i, bool v) { st.bindInt(i, v ? 1 : 0); }
    static void bindOne(Stmt &st, int i, double v) { st.bindDouble(i, v); }
    static void bindOne(Stmt &st, int i, Money v) { st.bindDouble(i, v.toDouble()); }
    static void bindOne(Stmt &st, int i, Qty v) { st.bindDouble(i, v.toDouble()); }
    static void bindOne(Stmt &st, int i, const std::string &v) { st.bindText(i, v); }
    static void bindOne(Stmt &st, int i, const char *v) { st.bindText(i, v); }
    static void bindOne(Stmt &st, int i, std::nullopt_t) { st.bindNull(i); }
    template <class T>
    static void bindOne(Stmt &st, int i, const std::optional<T> &v)
    {
        if (v)
            bindOne(st, i, *v);
        else
            st.bindNull(i);
    }
};

// "postgresql://…" (or "postgres://…") opens PostgreSQL; anything else is an SQLite file.
[[nodiscard]] bool isPostgresTarget(const std::string &target);
[[nodiscard]] std::unique_ptr<Conn> openConn(const std::string &target);

} // namespace zs
