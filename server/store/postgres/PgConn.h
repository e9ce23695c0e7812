#pragma once

#include "store/Conn.h"

#include <pqxx/connection>
#include <pqxx/nontransaction>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>


namespace zs {

// A connection to PostgreSQL: a central service shared by many companies and server processes.
// Statements are prepared once per connection and per kind of parameters (`?` becomes `$n` with its type).
class PgConn final : public Conn {
public:
    // `conninfo` is a postgresql:// address; what it leaves out comes from the PG* environment variables.
    explicit PgConn(const std::string &conninfo);
    ~PgConn() override;

    void run(const std::string &sql) override;
    void resetAll() override;
    int64_t lastId() override;
    void beginWrite() override;
    void beginCompanyWrite(const std::vector<int64_t> &companies) override;
    void beginRead() override;
    void commit() override;
    void rollback() override;
    [[nodiscard]] Engine engine() const override { return Engine::Postgres; }
    [[nodiscard]] bool lost() const override { return lost_; }

    // Runs f; a failure that ended the connection becomes DbLost and marks it lost.
    template <class F>
    auto guarded(F &&f) -> decltype(f())
    {
        if (!work_)
            throw DbLost("no connection to PostgreSQL");
        try {
            return f();
        } catch (const DbError &) {
            throw;
        } catch (const std::exception &e) {
            if (endsConnection(e))
                lose(e);
            throw;
        }
    }

    // For the statements: the name of the prepared form of sql with these parameter kinds.
    const std::string &prepared(const std::string &sql, const std::string &kinds);
    pqxx::nontransaction &work() { return *work_; }

protected:
    Stmt &prepare(const std::string &sql) override;

private:
    [[nodiscard]] bool endsConnection(const std::exception &e) const;
    [[noreturn]] void lose(const std::exception &e);
    void connect();
    // Opens a transaction; a connection that is lost, or found dead at its first statement, is opened anew first:
    // nothing was done on it yet.
    void begin(const char *sql);

    std::string conninfo_;
    std::unique_ptr<pqxx::connection> conn_;
    std::unique_ptr<pqxx::nontransaction> work_;
    std::unordered_map<std::string, std::unique_ptr<Stmt>> cache_;
    std::unordered_map<std::string, std::string> names_;
    bool lost_ = false;
};

// `?` to `$1`, `$2`, … outside quotes; a parameter of kind 'i' (integer) or 'd' (double) gets its type, as
// does a text or null one that only meets IS [NOT] NULL, where nothing else tells PostgreSQL its type.
[[nodiscard]] std::string pgPlaceholders(const std::string &sql, const std::string &kinds);

// SQLite rounds half away from zero, PostgreSQL's round(double precision) half to even: each single-argument
// ROUND(x) becomes SQLite's own rule, SIGN(x) * FLOOR(ABS(x) + 0.5), step for step in double precision, so that
// both back ends come to the same tiyin.
[[nodiscard]] std::string pgRound(const std::string &sql);

} // namespace zs
