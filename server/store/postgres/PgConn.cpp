/*
 * Runs SQL written with ? placeholders on PostgreSQL over one connection. A statement from
 * prepare() is cached by its text; binding stores values as text with a kind letter, and the first
 * step or exec() sends them under a server-side name from prepared(), which rewrites the SQL
 * first. The begin calls open transactions, the writing ones also taking advisory locks that last
 * until commit or rollback. A lost connection is reopened in begin(), which drops the cached
 * statements, so a Stmt reference must be fetched after the transaction has begun, not before.
 */
#include "store/postgres/PgConn.h"

#include <pqxx/pqxx>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace zs {

namespace {

// Every writer of every server process takes this lock first, so that writes follow one another as on
// SQLite: checks read what the previous writer committed, and change numbers are committed in order.
// A writer of one company's data takes it shared, then its company's own lock (the same key with the
// company as second half), so that companies write side by side and a writer of everything excludes them all.
constexpr const char *kBeginWrite = "BEGIN ISOLATION LEVEL READ COMMITTED; SELECT pg_advisory_xact_lock(2081607)";
constexpr const char *kBeginCompanyWrite =
    "BEGIN ISOLATION LEVEL READ COMMITTED; SELECT pg_advisory_xact_lock_shared(2081607)";
// PostgreSQL keeps two-part advisory keys apart from single ones, so this lock cannot collide with
// the shared one taken before it.
constexpr const char *kLockCompany = "SELECT pg_advisory_xact_lock(2081607, $1::int4)";

class PgStmt final : public Stmt {
public:
    PgStmt(PgConn &conn, std::string sql)
        : conn_(conn)
        , sql_(std::move(sql))
    {
    }

    // The first call runs the statement and fetches the whole result; later calls only move the
    // cursor. With two rows, row_ goes from -1 to 0 and 1 (true), then 2 (false).
    bool executeStep() override
    {
        if (!ran_)
            run();
        ++row_;
        return row_ < static_cast<long>(result_.size());
    }

    // Runs the statement even if it was stepped before, then drops the result but keeps the bound
    // values, so it can be executed again.
    int exec() override
    {
        run();
        const int changes = static_cast<int>(result_.affected_rows());
        reset();
        return changes;
    }

    void reset() override
    {
        result_.clear();
        ran_ = false;
        row_ = -1;
    }

    // May have to run the statement to learn its columns; row_ stays at -1, so the next
    // executeStep() yields the first row without a second run.
    int getColumnCount() override
    {
        if (!ran_)
            run();
        return static_cast<int>(result_.columns());
    }

    bool isNullAt(int i) override { return field(i).is_null(); }

    int64_t int64At(int i) override
    {
        const pqxx::field f = field(i);
        if (f.is_null())
            return 0;
        const char *text = f.c_str();
        // PostgreSQL sends booleans as the text t or f, while callers expect 1 or 0.
        if (text[0] == 't' || text[0] == 'f')
            return text[0] == 't' ? 1 : 0;
        char *end = nullptr;
        // For "12.7" strtoll stops at the point and the value is cut to 12; for "1e3" it stops at
        // the e, and strtod gives 1000 rather than 1.
        const long long v = std::strtoll(text, &end, 10);
        // A numeric or floating value read as an integer is cut as SQLite does.
        if (*end == '.' || *end == 'e' || *end == 'E')
            return static_cast<int64_t>(std::strtod(text, nullptr));
        return v;
    }

    double doubleAt(int i) override
    {
        const pqxx::field f = field(i);
        if (f.is_null())
            return 0;
        const char *text = f.c_str();
        if (text[0] == 't' || text[0] == 'f')
            return text[0] == 't' ? 1 : 0;
        return std::strtod(text, nullptr);
    }

    // The view points into the result held by this statement, so copy it before the next reset,
    // run or prepare() of the same SQL. NULL and an empty string look the same here; isNullAt()
    // tells them apart.
    std::string_view textAt(int i) override
    {
        const pqxx::field f = field(i);
        return f.is_null() ? std::string_view() : std::string_view(f.c_str(), f.size());
    }

    void clearBindings() override
    {
        reset();
        values_.clear();
        kinds_.clear();
    }
    void bindNull(int i) override { put(i, 'n', std::nullopt); }
    void bindInt(int i, int64_t v) override { put(i, 'i', std::to_string(v)); }
    void bindDouble(int i, double v) override
    {
        char buf[32];
        // Seventeen significant digits bring a finite double back exactly when the text is parsed
        // again.
        std::snprintf(buf, sizeof buf, "%.17g", v);
        put(i, 'd', std::string(buf));
    }
    void bindText(int i, std::string_view v) override { put(i, 't', std::string(v)); }

private:
    // Indexes count from 1. Binding index 3 first grows both lists to three entries, leaving 1 and
    // 2 as NULL of kind 'n'.
    void put(int i, char kind, std::optional<std::string> value)
    {
        const auto at = static_cast<size_t>(i - 1);
        if (values_.size() <= at) {
            values_.resize(at + 1);
            kinds_.resize(at + 1, 'n');
        }
        values_[at] = std::move(value);
        kinds_[at] = kind;
    }

    void run()
    {
        result_ = conn_.guarded([&] {
            // The kinds take part in the lookup, so rebinding a value with another type may select
            // a different server-side statement.
            const std::string &name = conn_.prepared(sql_, kinds_);
            return conn_.work().exec_prepared(name, pqxx::prepare::make_dynamic_params(values_));
        });
        ran_ = true;
        row_ = -1;
    }

    pqxx::field field(int i)
    {
        // Guards against reading before the first executeStep() or after it has returned false.
        if (row_ < 0 || row_ >= static_cast<long>(result_.size()))
            throw DbError("no row to read");
        return result_[static_cast<pqxx::result::size_type>(row_)][static_cast<pqxx::row::size_type>(i)];
    }

    PgConn &conn_;
    std::string sql_;
    std::vector<std::optional<std::string>> values_;
    // One letter per entry of values_, always resized together with it: n null, i integer, d
    // double, t text.
    std::string kinds_;
    pqxx::result result_;
    bool ran_ = false;
    long row_ = -1;
};

// Tells whether IS NULL or IS NOT NULL follows at pos, in either case and after any white space.
// The word lambda moves pos on only when it matches, which is what makes NOT optional.
bool followedByIsNull(const std::string &sql, size_t pos)
{
    while (pos < sql.size() && std::isspace(static_cast<unsigned char>(sql[pos])))
        ++pos;
    auto word = [&](const char *w) {
        const size_t n = std::char_traits<char>::length(w);
        if (sql.size() - pos < n)
            return false;
        for (size_t k = 0; k < n; ++k)
            if (std::toupper(static_cast<unsigned char>(sql[pos + k])) != w[k])
                return false;
        pos += n;
        while (pos < sql.size() && std::isspace(static_cast<unsigned char>(sql[pos])))
            ++pos;
        return true;
    };
    return word("IS") && (word("NOT") || true) && word("NULL");
}

bool wordChar(char ch)
{
    return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '$' || ch == '"';
}

} // namespace

// Makes one-argument ROUND round halves away from zero, where PostgreSQL usually takes a double's
// half to the even neighbour: ROUND(-2.5) becomes -1 * FLOOR(2.5 + 0.5) = -3. Quoted text is
// copied untouched.
std::string pgRound(const std::string &sql)
{
    std::string out;
    out.reserve(sql.size());
    char quote = 0;
    for (size_t i = 0; i < sql.size(); ++i) {
        const char ch = sql[i];
        if (quote) {
            out += ch;
            // A doubled quote inside a literal closes it and opens it again at once, so the state
            // is right after both characters.
            if (ch == quote)
                quote = 0;
            continue;
        }
        if (ch == '\'' || ch == '"') {
            quote = ch;
            out += ch;
            continue;
        }
        // The character before must not belong to a name, or the tail of a longer function name
        // such as my_round( would match.
        const bool call = sql.size() - i > 6 && (i == 0 || !wordChar(sql[i - 1]))
            && std::toupper(static_cast<unsigned char>(ch)) == 'R'
            && std::equal(sql.begin() + static_cast<long>(i), sql.begin() + static_cast<long>(i) + 6, "ROUND(",
                          [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == b; });
        if (call) {
            // The argument up to its closing parenthesis; with a second argument it stays as written.
            size_t end = i + 6;
            int depth = 1;
            bool second = false;
            char q = 0;
            for (; end < sql.size(); ++end) {
                const char c = sql[end];
                if (q) {
                    if (c == q)
                        q = 0;
                } else if (c == '\'' || c == '"') {
                    q = c;
                } else if (c == '(') {
                    ++depth;
                } else if (c == ')') {
                    if (--depth == 0)
                        break;
                } else if (c == ',' && depth == 1) {
                    second = true;
                }
            }
            // Otherwise just the R is copied and the scan goes on, so a one-argument ROUND nested
            // inside a two-argument one is still rewritten.
            if (end < sql.size() && !second) {
                const std::string arg = pgRound(sql.substr(i + 6, end - i - 6));
                out += "(SIGN(" + arg + ") * FLOOR(ABS(" + arg + ") + 0.5))";
                // Lands on the closing parenthesis, which the loop's increment then skips.
                i = end;
                continue;
            }
        }
        out += ch;
    }
    return out;
}

// Numbers the placeholders and casts where the type matters: "a = ? AND ? IS NULL" with kinds "in"
// becomes "a = $1::int8 AND $2::text IS NULL". Without that last cast PostgreSQL cannot determine
// the parameter's type. A placeholder beyond the end of kinds counts as null.
std::string pgPlaceholders(const std::string &sql, const std::string &kinds)
{
    std::string out;
    out.reserve(sql.size() + 16);
    size_t n = 0;
    char quote = 0;
    for (size_t i = 0; i < sql.size(); ++i) {
        const char ch = sql[i];
        if (quote) {
            out += ch;
            if (ch == quote)
                quote = 0;
            continue;
        }
        if (ch == '\'' || ch == '"') {
            quote = ch;
            out += ch;
            continue;
        }
        if (ch != '?') {
            out += ch;
            continue;
        }
        const char kind = n < kinds.size() ? kinds[n] : 'n';
        out += '$';
        out += std::to_string(++n);
        if (kind == 'i')
            out += "::int8";
        else if (kind == 'd')
            out += "::float8";
        else if (followedByIsNull(sql, i + 1))
            out += "::text";
    }
    return out;
}

PgConn::PgConn(const std::string &conninfo)
    : conninfo_(conninfo)
{
    connect();
}

void PgConn::connect()
{
    // Server-side names die with their session, so both caches go first; work_ uses the connection
    // and must be released before it. lost_ stays true until the setup succeeds, so after a
    // failure the next begin() tries again.
    cache_.clear();
    names_.clear();
    work_.reset();
    conn_.reset();
    lost_ = true;
    try {
        conn_ = std::make_unique<pqxx::connection>(conninfo_);
        // A nontransaction opens no transaction of its own, leaving BEGIN, COMMIT and ROLLBACK to
        // the methods below.
        work_ = std::make_unique<pqxx::nontransaction>(*conn_);
        work_->exec("SET client_min_messages = warning");
    } catch (const std::exception &e) {
        work_.reset();
        conn_.reset();
        throw DbLost(std::string("cannot connect to PostgreSQL: ") + e.what());
    }
    lost_ = false;
}

void PgConn::begin(const char *sql)
{
    if (lost_)
        connect();
    try {
        work_->exec(sql);
        return;
    } catch (const std::exception &e) {
        if (!endsConnection(e))
            throw;
    }
    // The link may have died since its last use. Nothing of the new transaction has run yet, so it
    // can be started over once on a fresh connection; other errors were rethrown above.
    connect();
    guarded([&] { work_->exec(sql); });
}

PgConn::~PgConn()
{
    cache_.clear();
    work_.reset();
}

// The same text gives the same object, cleared of bindings and rows, so two uses of one SQL text
// cannot be stepped side by side.
Stmt &PgConn::prepare(const std::string &sql)
{
    auto it = cache_.find(sql);
    if (it == cache_.end())
        it = cache_.emplace(sql, std::make_unique<PgStmt>(*this, sql)).first;
    Stmt &st = *it->second;
    st.clearBindings();
    return st;
}

const std::string &PgConn::prepared(const std::string &sql, const std::string &kinds)
{
    std::string key = kinds;
    key += '\n';
    key += sql;
    auto it = names_.find(key);
    if (it == names_.end()) {
        std::string name = "z" + std::to_string(names_.size() + 1);
        // Placeholders are numbered before pgRound(), which writes its argument twice: ROUND(?)
        // must repeat $1, not turn into $1 and $2. The name is recorded only once the server has
        // accepted the statement.
        conn_->prepare(name, pgRound(pgPlaceholders(sql, kinds)));
        it = names_.emplace(std::move(key), std::move(name)).first;
    }
    return it->second;
}

bool PgConn::endsConnection(const std::exception &e) const
{
    if (dynamic_cast<const pqxx::broken_connection *>(&e) || !conn_ || !conn_->is_open())
        return true;
    // Ended by an administrator or a shutdown (57P01-57P03), or a failure of the link itself (class 08).
    // Without any state the error is the client library's own, not the database's: the database that
    // crashed or was stopped at once closed the link without a word, and the library still calls it open.
    if (const auto *sql = dynamic_cast<const pqxx::sql_error *>(&e)) {
        const std::string &state = sql->sqlstate();
        // These are prefix tests: 08006 counts as a lost link, while a unique violation, 23505,
        // does not.
        return state.empty() || state.rfind("57P0", 0) == 0 || state.rfind("08", 0) == 0;
    }
    return false;
}

void PgConn::lose(const std::exception &e)
{
    // Set before throwing, so that the next begin() reconnects.
    lost_ = true;
    throw DbLost(std::string("the connection to PostgreSQL was lost: ") + e.what());
}

void PgConn::run(const std::string &sql)
{
    guarded([&] { work_->exec(sql); });
}

void PgConn::resetAll()
{
    for (auto &entry : cache_)
        entry.second->reset();
}

int64_t PgConn::lastId()
{
    // lastval() belongs to the session, so inserts on other connections do not affect it; it fails
    // if this session has not yet drawn from a sequence.
    return guarded([&] { return work_->exec("SELECT lastval()")[0][0].as<int64_t>(); });
}

void PgConn::beginWrite()
{
    // READ COMMITTED gives each statement a new snapshot, so those after the lock see the previous
    // holder's commit. A snapshot kept for the whole transaction would date from before the wait.
    begin(kBeginWrite);
}

// Locks are taken in the order given, so the caller must pass the ids sorted. The mask fits an id
// into a non-negative int4; ids that agree in their low 31 bits share a lock and merely wait for
// each other.
void PgConn::beginCompanyWrite(const std::vector<int64_t> &companies)
{
    begin(kBeginCompanyWrite);
    try {
        // In ascending order, so that two writers of the same pair never wait on each other.
        for (const int64_t company : companies)
            guarded([&] { work_->exec_params(kLockCompany, static_cast<int32_t>(company & 0x7fffffff)); });
    } catch (...) {
        // Gives back the locks already taken; an error from the rollback itself is swallowed so
        // that the caller sees the original one.
        try {
            rollback();
        } catch (...) {
        }
        throw;
    }
}

void PgConn::beginRead()
{
    // All queries of the transaction read one snapshot, and no advisory lock is taken, so readers
    // do not queue behind writers.
    begin("BEGIN ISOLATION LEVEL REPEATABLE READ");
}

void PgConn::commit()
{
    // Drops rows still held by cached statements, so a later step runs the query anew instead of
    // continuing a result from the finished transaction.
    resetAll();
    guarded([&] { work_->exec("COMMIT"); });
}

void PgConn::rollback()
{
    resetAll();
    guarded([&] { work_->exec("ROLLBACK"); });
}

} // namespace zs
