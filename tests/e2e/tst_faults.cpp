/*
 * Plays both sides of a seeded stress test from one executable: started with --child it is a till,
 * otherwise it runs QtTest and launches itself again for each till. The harness draws sales,
 * operations and faults from one random generator and sends them to the tills as JSON lines. Its
 * setup takes a snapshot of the server's data, the run mixes faults into the sales, and the finish
 * drains the outboxes, stops the processes and compares their files with that snapshot. Along the
 * way it collects what the tills reported as done, also from replies of killed ones, so that the
 * comparison can look for it on disk.
 */
#include "Oracle.h"
#include "ServerProcess.h"
#include "TillChild.h"

#include "store/Conn.h"

#include "core/api/ApiClient.h"
#include "support/AwaitTask.h"
#include "support/ChildKill.h"
#include "support/TestPlatform.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cstdio>
#include <deque>
#include <functional>

// The till and the server under faults: random sales and operations while either process is
// killed with SIGKILL, the server is away for a while, and cashiers switch by PIN; afterwards
// both sides must hold every sale and operation exactly once, to the tiyin.

namespace {

// Filled by main() from the command line before QtTest starts, and only read after that.
struct Options {
    quint32 seed = 20240611;
    int sales = 300;
    // 0: one till for each server process.
    int tills = 0;
};

// The one instance shared by main(), the test and the expense titles, which carry the seed.
Options &options()
{
    static Options o;
    return o;
}

// The till child as the harness sees it: commands out, answers and events in.
class TillProcess {
public:
    // Ends a till that is still running when the harness gives up early.
    ~TillProcess() { killChild(process_); }

    // Starts the child and waits for its "ready" event.
    std::optional<Json> start(const QStringList &arguments, QString *error)
    {
        // Remains of an earlier process must go: half a line left in out_ would be glued to the
        // first line of the new till and spoil its "ready" event.
        out_.clear();
        replies_.clear();
        events_.clear();
        // The modifier runs in the child between fork and exec, so it has to be set before
        // start().
        process_.setChildProcessModifier(diesWithParent);
        process_.setProgram(QCoreApplication::applicationFilePath());
        // --child has to come first, because main() looks for it in argv[1] only and hands the
        // till what follows it.
        process_.setArguments(QStringList{QStringLiteral("--child")} + arguments);
        process_.start();
        if (!process_.waitForStarted(10000)) {
            *error = QStringLiteral("the till did not start: ") + process_.errorString();
            return std::nullopt;
        }
        // Gives up before the 60 seconds are over if the process ends, as waitEvent() also watches
        // its state.
        auto ready = waitEvent([](const Json &e) { return e.value("event", std::string()) == "ready"; }, 60000);
        if (!ready)
            *error = QStringLiteral("the till did not get ready: ") + QString::fromUtf8(stderrTail_.right(3000));
        return ready;
    }

    // Sends without checking that the till lives; with a dead till the matching reply() comes back
    // empty. The returned id is the only link between a command and its answer.
    int send(Json command)
    {
        // Numbers go on across restarts, so an answer of a killed till cannot pass for one to a
        // command sent after it.
        const int id = next_++;
        command["id"] = id;
        process_.write(QByteArray::fromStdString(command.dump() + "\n"));
        process_.waitForBytesWritten(5000);
        return id;
    }

    // Answers are looked up by id, so those to other commands stay in replies_ until someone asks
    // for them. Empty means that the time ran out or the process ended without answering.
    std::optional<Json> reply(int id, int timeoutMs)
    {
        QElapsedTimer t;
        t.start();
        for (;;) {
            if (const auto it = replies_.find(id); it != replies_.end()) {
                Json r = std::move(it->second);
                replies_.erase(it);
                return r;
            }
            if (t.elapsed() >= timeoutMs || process_.state() != QProcess::Running) {
                // One last look without waiting: the answer may have arrived just as the time ran
                // out or the till died.
                pump(0);
                if (const auto it = replies_.find(id); it != replies_.end())
                    return it->second;
                return std::nullopt;
            }
            // Waits in slices of at most 100 ms and never past the limit: with 30 ms left the
            // slice is 30 ms.
            pump(int(std::min<qint64>(100, timeoutMs - t.elapsed())));
        }
    }

    // The first event from now on that satisfies `match`.
    std::optional<Json> waitEvent(const std::function<bool(const Json &)> &match, int timeoutMs)
    {
        QElapsedTimer t;
        t.start();
        for (;;) {
            // Events queued before the call are looked at too, and those that do not match are
            // thrown away. A caller that must not be satisfied by an old event calls dropEvents()
            // before it sends its command.
            while (!events_.empty()) {
                Json e = std::move(events_.front());
                events_.pop_front();
                if (match(e))
                    return e;
            }
            if (t.elapsed() >= timeoutMs || process_.state() != QProcess::Running)
                return std::nullopt;
            pump(int(std::min<qint64>(50, timeoutMs - t.elapsed())));
        }
    }

    void dropEvents()
    {
        // Reads what has already arrived first, otherwise an old event still in the pipe would
        // turn up in the next waitEvent().
        pump(0);
        events_.clear();
    }

    // Lets the till work for `ms` while its output is read.
    void pumpFor(int ms)
    {
        // The loop body runs at least once, so even 0 ms reads the output that is there.
        QElapsedTimer t;
        t.start();
        do
            pump(int(std::max<qint64>(0, ms - t.elapsed())));
        while (t.elapsed() < ms && process_.state() == QProcess::Running);
    }

    // Reads the output before and after the kill, so that answers written up to the till's last
    // moment reach replies_, where takeReplies() finds them.
    ChildEnd kill()
    {
        pump(0);
        ChildEnd end = killChild(process_);
        read();
        // killChild() delivers only the stderr it met itself; the earlier part was already moved
        // to stderrTail_. The tail is then cleared so that the next process does not inherit it.
        end.stderrText = stderrTail_ + end.stderrText;
        stderrTail_.clear();
        return end;
    }

    // Asks the till to end and waits for it; kill() then only collects how it ended, because a
    // process that is gone gets no signal. One that ignores the request is killed and so does not
    // count as a normal exit. The limit applies to each of the two waits, so 30 s can become 60 s.
    ChildEnd quit(int timeoutMs)
    {
        const int id = send(Json{{"do", "quit"}});
        reply(id, timeoutMs);
        process_.waitForFinished(timeoutMs);
        return kill();
    }

    [[nodiscard]] bool running() const { return process_.state() == QProcess::Running; }

    // Answers that came but were never asked for, e.g. those of a killed child.
    std::map<int, Json> takeReplies() { return std::exchange(replies_, {}); }

    // Counted in read() as the lines come in, so an event that is later dropped or passed over
    // still counts.
    int signedOut = 0;

private:
    // Waits for new output at most `ms`, and not at all if a full line is already buffered. It
    // returns after the first bytes, which may be less than a line, so callers loop.
    void pump(int ms)
    {
        if (process_.state() == QProcess::Running && !process_.canReadLine())
            process_.waitForReadyRead(ms);
        read();
    }

    // Splits the output into lines and sorts them into events and answers. An unfinished last line
    // stays in out_ until its newline comes.
    void read()
    {
        out_ += process_.readAllStandardOutput();
        stderrTail_ += process_.readAllStandardError();
        // Keeps the memory of a talkative till bounded: past 64000 bytes only the last 32000 stay,
        // so the cut is not repeated at every read.
        if (stderrTail_.size() > 64000)
            stderrTail_ = stderrTail_.right(32000);
        qsizetype end;
        while ((end = out_.indexOf('\n')) >= 0) {
            const QByteArray line = out_.left(end);
            out_.remove(0, end + 1);
            // Parsing without exceptions gives a discarded value for a line that is not JSON; it
            // is no object, so stray text on stdout is skipped.
            Json j = Json::parse(line.constBegin(), line.constEnd(), nullptr, false);
            if (!j.is_object())
                continue;
            if (j.contains("event")) {
                if (j["event"] == "signed_out")
                    ++signedOut;
                // Nobody may be waiting for events over long stretches, so the oldest go once
                // there are more than 1000.
                events_.push_back(std::move(j));
                if (events_.size() > 1000)
                    events_.pop_front();
            } else if (j.contains("id") && j["id"].is_number_integer()) {
                // The id is copied out before the object that holds it is moved away.
                const int id = j["id"].get<int>();
                replies_[id] = std::move(j);
            }
        }
    }

    QProcess process_;
    QByteArray out_;
    QByteArray stderrTail_;
    std::map<int, Json> replies_;
    std::deque<Json> events_;
    // Not reset by start(), see send().
    int next_ = 1;
};

// Someone who can take over a till by PIN. With `sells` false the person gets the till for one
// sync only, and no sales are meant to be made under that name.
struct PinUser {
    qint64 id = 0;
    QString username;
    QString pin;
    bool sells = true;
};

// An outage lasts over several rounds of sales and is therefore handled in run(); the other three
// are done at once by fault().
enum class Fault { ServerKill, ClientKill, Outage, PinSwitch };

// A database of the run's own in the PostgreSQL test cluster whose socket folder ZARIVO_TEST_PG names (see
// tests/server/pg-cluster), dropped afterwards unless ZARIVO_KEEP_FILES is set.
class PgDatabase {
public:
    explicit PgDatabase(QString socketDir) : dir_(std::move(socketDir)) {}
    ~PgDatabase()
    {
        if (created_ && !qEnvironmentVariableIsSet("ZARIVO_KEEP_FILES")) {
            // An exception leaving a destructor would end the whole program, so a failed drop is
            // only a warning.
            try {
                // The connection goes to the database "postgres", since PostgreSQL does not drop
                // the one a session is connected to. FORCE ends sessions that a killed server may
                // have left behind.
                zs::openConn(address(QStringLiteral("postgres")).toStdString())
                    ->run("DROP DATABASE IF EXISTS " + name_.toStdString() + " WITH (FORCE)");
            } catch (const std::exception &e) {
                qWarning("the database %s was not dropped: %s", qPrintable(name_), e.what());
            }
        }
    }

    bool create(QString *error)
    {
        // The name comes from the system generator and not from the seed, so two runs with the
        // same seed do not meet in one database. The number is padded to 16 hex digits, 255 giving
        // faults_00000000000000ff, and such a name needs no quotes in SQL.
        name_ = QStringLiteral("faults_%1").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
        try {
            zs::openConn(address(QStringLiteral("postgres")).toStdString())->run("CREATE DATABASE " + name_.toStdString());
        } catch (const std::exception &e) {
            *error = QStringLiteral("no database in the test cluster at %1: %2").arg(dir_, QString::fromUtf8(e.what()));
            return false;
        }
        // Set only after the database exists, so that the destructor drops nothing after a failed
        // create().
        created_ = true;
        if (qEnvironmentVariableIsSet("ZARIVO_KEEP_FILES"))
            qInfo("database %s", qPrintable(address(name_)));
        return true;
    }

    // Has a database name in it only after create() was called.
    [[nodiscard]] QString address() const { return address(name_); }

private:
    [[nodiscard]] QString address(const QString &name) const
    {
        // A host that is a folder makes the connection go through the Unix socket in it; the port
        // then only selects the socket's file name.
        return QStringLiteral("postgresql:///%1?host=%2&port=5432&user=postgres").arg(name, dir_);
    }

    QString dir_;
    QString name_;
    bool created_ = false;
};

// One till of the shop: its process, the server it talks to, who is signed in at it and the
// customers only it serves, so that what each does to their money adds up in any order.
struct Till {
    // Counts from 1; the till stands at number - 1 in tills_ and in the result of readTills().
    int number = 0;
    // Index into servers_. restartTill() may change it, so a reference from serverOf() must be
    // fetched again after a restart.
    size_t server = 0;
    TillProcess process;
    // Follows successful PIN switches, so that a restarted till signs in the person who had it
    // last.
    QString user;
    // Customers of the snapshot have keys "id:" and their number; those found in a till's outbox
    // have "ref:" and their client_ref.
    QStringList customerKeys;
    // What it answered as done (receipt numbers are its own), to be found on its disk.
    QSet<QString> reportedSales;
    QSet<QString> reportedOps;
    // Sign-outs seen in earlier processes of this till, as the counter in TillProcess starts again
    // with each one.
    int signedOutBefore = 0;
};

// What ends a run is put in `error`. `incidents` only notes what was odd and lets the run go on.
class Harness {
public:
    // `database` is empty for a data file of the harness's own, else a postgresql:// address of an empty
    // database that `servers` processes share.
    Harness(quint32 seed, int sales, QString database, int servers, int tills)
        : rng_(seed), sales_(sales), database_(std::move(database))
    {
        if (database_.isEmpty())
            database_ = dir_.filePath(QStringLiteral("server.sqlite"));
        for (int i = 0; i < servers; ++i)
            servers_.push_back(std::make_unique<ServerProcess>(
                database_, dir_.filePath(servers == 1 ? QStringLiteral("server.log") : QStringLiteral("server%1.log").arg(i + 1))));
        // With two servers and three tills, tills 1 and 3 start on the first server and till 2 on
        // the second.
        for (int i = 0; i < tills; ++i) {
            tills_.push_back(std::make_unique<Till>());
            tills_.back()->number = i + 1;
            // Spread over the servers, as a load balancer would.
            tills_.back()->server = size_t(i) % servers_.size();
        }
    }

    QString error;
    // What was done to the processes.
    int serverKills = 0;
    // A part of serverKills: the server died with some operations of a push applied and others
    // still waiting in the till.
    int midPushKills = 0;
    int clientKills = 0;
    int outages = 0;
    int pinSwitches = 0;
    // Stalls are living tills that did not answer a sale in time, crashes are tills found dead
    // that nobody killed. The test demands 0 of both.
    int stalls = 0;
    int tillCrashes = 0;
    // Till restarts that took the till to another server process.
    int moves = 0;
    QStringList incidents;

    bool setUp()
    {
        // Kept for a look after a failed run when ZARIVO_KEEP_FILES is set.
        if (qEnvironmentVariableIsSet("ZARIVO_KEEP_FILES")) {
            // Must be decided before the folder object is destroyed, as its destructor removes the
            // files.
            dir_.setAutoRemove(false);
            qInfo("files in %s", qPrintable(dir_.path()));
        }
        // Seeding goes through one server only and before any is started, because they all share
        // the database.
        if (!dir_.isValid() || !servers_.front()->seed(&error))
            return false;
        for (const auto &server : servers_)
            if (!server->start(&error))
                return false;
        try {
            // A first reading, just for the store and the user ids that addCashiers() needs.
            ServerData seeded = readServer(database_);
            store_ = seeded.store;
            if (!addCashiers(seeded))
                return false;
            // Read again once the cashiers exist, so that the changes made by the setup belong to
            // the starting state and are not taken for effects of the run.
            start_ = readServer(database_);
        } catch (const std::exception &e) {
            error = QStringLiteral("setup: ") + QString::fromUtf8(e.what());
            return false;
        }
        // saleCommand() draws from both lists, so the seeded products must include some sold by
        // the kilo and some by the piece.
        for (const ServerData::Product &p : start_.products)
            (p.unit == QLatin1String("KG") ? weighed_ : counted_).push_back(p);
        // Deals the customers out in turn: with two tills the first goes to till 1, the second to
        // till 2, the third to till 1 again. No customer is shared, so the order in which the
        // tills' pushes arrive does not change anyone's money.
        size_t n = 0;
        for (const auto &[id, c] : start_.customers)
            tills_[n++ % tills_.size()]->customerKeys << QStringLiteral("id:%1").arg(id);
        // Without till files the ledger holds just the state of the snapshot.
        model_ = expectedLedger(start_, {}, nullptr);
        for (const auto &t : tills_) {
            // Has to be set before the start, because the name is one of the till's arguments.
            t->user = QStringLiteral("kassir");
            if (!startTill(*t))
                return false;
        }
        return true;
    }

    bool run()
    {
        planFaults();
        int done = 0;
        int outageLeft = 0;
        ServerProcess *away = nullptr;
        while (done < sales_) {
            // An entry is due once that many sales are completed, and several may be due at once.
            // The queue keeps its order: a till kill behind a fault that waits for the server
            // waits too.
            while (!plan_.empty() && plan_.front().first <= done) {
                const Fault f = plan_.front().second;
                // Server-side faults wait for the server to be back.
                if (outageLeft > 0 && f != Fault::ClientKill)
                    break;
                plan_.pop_front();
                if (f == Fault::Outage) {
                    // Remembered so that the same server is brought back later. With two servers
                    // the other one stays up and its tills keep pushing.
                    away = &anyServer();
                    away->stop();
                    ++outages;
                    // Counted in rounds of this loop, not in completed sales, so refused sales
                    // cannot prolong an outage. With 3 the server comes back after the third sale
                    // attempt.
                    outageLeft = pick(3, 12);
                } else {
                    fault(f, done);
                }
            }
            // fault() returns nothing; a server or till that did not come back shows only here.
            if (!error.isEmpty())
                return false;
            // Only refusals in a row count. The 51st ends the run, which would otherwise loop
            // forever on a till that can no longer sell.
            if (sale()) {
                ++done;
                refusals_ = 0;
            } else if (++refusals_ > 50) {
                error = QStringLiteral("the till keeps refusing sales: ") + incidents.join(u'\n').right(3000);
                return false;
            }
            otherOperations();
            if (outageLeft > 0 && --outageLeft == 0 && !restartServer(*away))
                return false;
            if (!error.isEmpty())
                return false;
        }
        // The last sale can fall into an outage, and the faults still to come need their servers.
        for (const auto &server : servers_)
            if (!server->running() && !restartServer(*server))
                return false;
        // Faults held back by an outage at the end are carried out now, so that the kills reach
        // their planned number. Outages are skipped, as no sales are left to fall into them.
        while (!plan_.empty()) {
            if (plan_.front().second != Fault::Outage)
                fault(plan_.front().second, done);
            plan_.pop_front();
        }
        return error.isEmpty();
    }

    // Drains every outbox with the servers up, stops all processes and compares their files.
    std::optional<Verdict> finish()
    {
        for (const auto &server : servers_)
            if (!server->running() && !restartServer(*server))
                return std::nullopt;
        // With several tills a second round, so that each pulls what the others pushed last.
        for (size_t round = 0; round < (tills_.size() > 1 ? 2U : 1U); ++round)
            for (const auto &t : tills_) {
                // Must come before the send: a dead till would leave its outbox undrained.
                reviveTill(*t);
                // The till gets 180 s and the harness waits 200 s, so a drain that takes too long
                // can still be reported by the till itself.
                const int id = t->process.send(Json{{"do", "drain"}, {"timeout_ms", 180000}});
                const auto drained = t->process.reply(id, 200000);
                if (!drained || !drained->value("ok", false))
                    incidents << QStringLiteral("the final drain of till %1 did not empty the outbox: ").arg(t->number)
                                     + QString::fromStdString(drained ? drained->dump() : std::string("no answer"));
            }
        for (const auto &t : tills_) {
            const ChildEnd end = t->process.quit(30000);
            if (end.status != QProcess::NormalExit || end.exitCode != 0)
                incidents << QStringLiteral("till %1 did not end cleanly: ").arg(t->number) + end.describe();
        }
        // The files are compared only after the last process that could write to them has stopped.
        for (const auto &server : servers_)
            server->stop();
        try {
            // Sales stay apart by till, because receipt numbers are each till's own and may repeat
            // between them. Operation ids go into one common set.
            std::vector<QSet<QString>> reportedSales;
            QSet<QString> reportedOps;
            for (const auto &t : tills_) {
                reportedSales.push_back(t->reportedSales);
                reportedOps.unite(t->reportedOps);
            }
            return compare(start_, readTills(), readServer(database_), reportedSales, reportedOps);
        } catch (const std::exception &e) {
            error = QStringLiteral("reading the files: ") + QString::fromUtf8(e.what());
            return std::nullopt;
        }
    }

    [[nodiscard]] int signedOut() const
    {
        int n = 0;
        for (const auto &t : tills_)
            n += t->signedOutBefore + t->process.signedOut;
        return n;
    }

private:
    // Both ends are included, while bounded() leaves out its upper end; hence the + 1.
    int pick(int lo, int hi) { return int(rng_.bounded(lo, hi + 1)); }
    // generateDouble() stays below 1, so 0 never comes true and 1 always does.
    bool chance(double p) { return rng_.generateDouble() < p; }
    // The list must not be empty. The result refers into it and is valid only as long as the list
    // is unchanged.
    template <class T>
    const T &any(const std::vector<T> &list) { return list[size_t(pick(0, int(list.size()) - 1))]; }

    // One till or server process at random; with one of them no draw is made, so that a seed replays alike.
    Till &anyTill() { return tills_.size() == 1 ? *tills_.front() : *tills_[size_t(pick(0, int(tills_.size()) - 1))]; }
    ServerProcess &anyServer() { return servers_.size() == 1 ? *servers_.front() : *servers_[size_t(pick(0, int(servers_.size()) - 1))]; }
    ServerProcess &serverOf(const Till &t) const { return *servers_[t.server]; }

    // The path depends only on the till's number, so a restarted till finds its old data and
    // outbox again.
    QString dbPath(const Till &t) const
    {
        return dir_.filePath(tills_.size() == 1 ? QStringLiteral("till.sqlite") : QStringLiteral("till%1.sqlite").arg(t.number));
    }
    QString prefsPath(const Till &t) const
    {
        return dir_.filePath(tills_.size() == 1 ? QStringLiteral("till.json") : QStringLiteral("till%1.json").arg(t.number));
    }

    // In the order of tills_; restartTill() and the comparison rely on it to match files with
    // tills.
    std::vector<TillData> readTills() const
    {
        std::vector<TillData> all;
        for (const auto &t : tills_)
            all.push_back(readTill(dbPath(*t)));
        return all;
    }

    // A second cashier limited to the till's store, and PINs for a manager and a storekeeper,
    // so that the till can change hands between people of every role.
    bool addCashiers(const ServerData &seeded)
    {
        TestPlatform platform;
        ApiClient api(servers_.front()->base(), platform.prefs());
        try {
            const Json login = awaitTask(api.post(QStringLiteral("/auth/login/"),
                                                  Json{{"username", "owner"}, {"password", ReferenceServer::password.toStdString()}}));
            // The calls after this one need the owner's token.
            api.setToken(QString::fromStdString(login["token"].get<std::string>()));
            // The new cashier gets the common password on purpose: after a restart a till signs in
            // whoever had it last, and tillArguments() passes this password for everyone.
            const Json created = awaitTask(api.post(QStringLiteral("/employees/"),
                                                    Json{{"username", "kassir2"},
                                                         {"password", ReferenceServer::password.toStdString()},
                                                         {"first_name", "Nodira"},
                                                         {"role", "KASSIR"},
                                                         {"stores", Json::array({store_})}}));
            // A null pin means that the user's PIN is left alone and taken to be
            // ReferenceServer::pin; the others get theirs through the API in the loop below.
            const struct {
                qint64 id;
                const char *username;
                const char *pin;
                bool sells;
            } people[] = {{seeded.userIds.value(QStringLiteral("kassir")), "kassir", nullptr, true},
                          {created["id"].get<qint64>(), "kassir2", "2468", true},
                          {seeded.userIds.value(QStringLiteral("manager")), "manager", "1357", true},
                          {seeded.userIds.value(QStringLiteral("omborchi")), "omborchi", "9753", false}};
            for (const auto &p : people) {
                if (p.pin)
                    awaitTask(api.post(QStringLiteral("/employees/%1/set-pin/").arg(p.id), Json{{"pin", p.pin}}));
                pinUsers_.push_back({p.id, QString::fromLatin1(p.username),
                                     p.pin ? QString::fromLatin1(p.pin) : ReferenceServer::pin, p.sells});
            }
            awaitTask(api.post(QStringLiteral("/auth/logout/")));
        } catch (const ApiException &e) {
            error = QStringLiteral("setting up cashiers: ") + e.message();
            return false;
        }
        return true;
    }

    // Spreads the faults at random over the sales, in numbers that grow with the length of the
    // run.
    void planFaults()
    {
        // Rounds up and keeps a minimum: at 24 per 300, 310 sales give 25, while 100 sales would
        // give 8 and are raised to 20.
        const auto scaled = [&](int per300, int least) { return std::max(least, (sales_ * per300 + 299) / 300); };
        const std::pair<Fault, int> counts[] = {{Fault::ServerKill, scaled(24, 20)},
                                                {Fault::ClientKill, scaled(24, 20)},
                                                {Fault::Outage, scaled(6, 3)},
                                                {Fault::PinSwitch, scaled(15, 5)}};
        std::vector<std::pair<int, Fault>> plan;
        for (const auto &[f, n] : counts)
            for (int i = 0; i < n; ++i)
                plan.emplace_back(pick(1, std::max(1, sales_ - 1)), f);
        // A stable sort keeps faults with the same sale number in the order they were drawn, so
        // the plan for a seed does not depend on how the library sorts.
        std::stable_sort(plan.begin(), plan.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        plan_.assign(plan.begin(), plan.end());
    }

    // The order is the one runTillChild() expects. The server's address is looked up at each
    // start, which is how a moved till reaches its new server.
    QStringList tillArguments(const Till &t) const
    {
        return {dbPath(t), prefsPath(t), serverOf(t).base(), t.user, ReferenceServer::password};
    }

    bool startTill(Till &t)
    {
        // The old process's sign-outs are saved before the counter is cleared for the new one.
        t.signedOutBefore += t.process.signedOut;
        t.process.signedOut = 0;
        const auto ready = t.process.start(tillArguments(t), &error);
        if (!ready)
            return false;
        // Without products the till could not sell anything, and the run would only fail much
        // later through refusals.
        if (ready->value("products", 0) == 0) {
            error = QStringLiteral("the till has no products: ") + QString::fromStdString(ready->dump());
            return false;
        }
        return true;
    }

    bool restartServer(ServerProcess &server)
    {
        if (server.start(&error))
            return true;
        // `error` already holds the reason from start() and is kept behind the new text.
        error = QStringLiteral("the server did not come back: ") + error;
        return false;
    }

    void killServer(ServerProcess &server)
    {
        // A server that is down because of an outage is left alone and not counted as a kill.
        if (!server.running())
            return;
        const ChildEnd end = server.kill();
        // Counted only if the signal met a living process; one that ended between the check and
        // the kill is an incident.
        if (end.killed)
            ++serverKills;
        else
            incidents << QStringLiteral("the server ended on its own: ") + end.describe();
    }

    // Kills the till, learns from its files what it really did, and starts it again on them.
    void killTill(Till &t)
    {
        // The old process must be gone before restartTill() reads its files and starts another on
        // them.
        const ChildEnd end = t.process.kill();
        // What it answered before it died was done, and must survive.
        for (const auto &[id, r] : t.process.takeReplies()) {
            if (r.value("ok", false) && r.contains("number"))
                t.reportedSales.insert(QString::fromStdString(r["number"].get<std::string>()));
            if (r.value("ok", false) && r.contains("op_id"))
                t.reportedOps.insert(QString::fromStdString(r["op_id"].get<std::string>()));
        }
        if (end.killed)
            ++clientKills;
        else
            incidents << QStringLiteral("the till ended on its own: ") + end.describe();
        restartTill(t);
    }

    // Expects the till's process to have ended. The ledger is built anew from the files of all
    // tills instead of being corrected, since a sale cut off by the kill may or may not have been
    // stored.
    void restartTill(Till &t)
    {
        try {
            const std::vector<TillData> files = readTills();
            model_ = expectedLedger(start_, files, nullptr);
            // The customers the till made, including those it never answered about, are its own.
            QStringList keys;
            // A single till may use every customer. With several, only those from its own outbox
            // are added, otherwise two tills could pay on the same debt.
            if (tills_.size() == 1)
                keys = model_.customers.keys();
            else
                for (const TillData::Op &op : files[size_t(t.number - 1)].outbox)
                    if (op.type == QLatin1String("customer.create") && op.payload.contains("client_ref"))
                        keys << QStringLiteral("ref:") + QString::fromStdString(op.payload["client_ref"].get<std::string>());
            for (const QString &key : std::as_const(keys))
                if (!t.customerKeys.contains(key))
                    t.customerKeys << key;
        } catch (const std::exception &e) {
            // The old ledger stays in use then; it only steers the choice of payments.
            incidents << QStringLiteral("the till's database could not be read after a kill: ") + QString::fromUtf8(e.what());
        }
        // Now and then a load balancer sends a till that came back to the other server process.
        if (servers_.size() > 1 && chance(0.3)) {
            // Goes round: with two servers, index 1 becomes 0.
            t.server = (t.server + 1) % servers_.size();
            ++moves;
        }
        // The result is not checked here; a failed start leaves its reason in `error`, where run()
        // sees it.
        startTill(t);
    }

    // What one answer teaches about customers, so that later payments stay within what is owed.
    void learn(const Json &answer, const QString &type, Json payload)
    {
        const Json &c = answer.value("customer", Json());
        // Links the server's number to the till's own reference, so that both lead to one customer
        // in the ledger.
        if (c.is_object() && c["id"].is_number_integer() && c["client_ref"].is_string())
            model_.refOfId.insert(c["id"].get<qint64>(), QString::fromStdString(c["client_ref"].get<std::string>()));
        // The payload from saleAnswer() has only the payments. The customer is added here, by
        // client_ref if there is one and by id otherwise.
        if (c.is_object() && type == QLatin1String("sale.create"))
            payload["customer"] = c["client_ref"].is_string() ? Json{{"client_ref", c["client_ref"]}} : Json{{"id", c["id"]}};
        model_.apply(type, payload);
    }

    // Builds the steps of a random sale and keeps its own copy of the cart beside them. The copy
    // gives valid line numbers and sensible discounts for later steps, so each step that changes
    // the cart must change it as well.
    Json saleCommand(const Till &t)
    {
        struct Line {
            const ServerData::Product *product;
            double qty;
            double price;
        };
        std::vector<Line> lines;
        Json steps = Json::array();
        // A product that comes again raises the quantity of its line instead of opening a new one;
        // otherwise the line numbers in later steps would be off.
        const auto add = [&](const ServerData::Product &p, double qty) {
            for (Line &l : lines)
                if (l.product->id == p.id) {
                    l.qty += qty;
                    return;
                }
            lines.push_back({&p, qty, p.price});
        };
        for (int n = pick(1, 6); n > 0; --n) {
            if (chance(0.3)) {
                const ServerData::Product &p = any(weighed_);
                // On a label the grams are padded to five digits: 350 g become 00350 and count as
                // 0.35 kg in the copy. The digit behind them is random.
                const int grams = pick(20, 4000);
                // Half of the weighed goods come from a scale label: prefix, item code, grams.
                if (chance(0.5))
                    steps.push_back({{"scan", QStringLiteral("20%1%2%3").arg(p.barcode).arg(grams, 5, 10, QLatin1Char('0')).arg(pick(0, 9)).toStdString()}});
                else
                    steps.push_back({{"add", p.id}, {"qty", grams / 1000.0}});
                add(p, grams / 1000.0);
            } else {
                const ServerData::Product &p = any(counted_);
                // Now and then a wholesale quantity, far beyond the shelf.
                const double qty = chance(0.005) ? (chance(0.5) ? 100000.0 : 2000000.0) : double(pick(1, 5));
                steps.push_back({{"add", p.id}, {"qty", qty}});
                add(p, qty);
            }
        }
        if (chance(0.03)) {
            // An odd price for an odd number of eighths of a kilo: the amount ends in exactly half
            // a tiyin, where two rounding rules part.
            const ServerData::Product &p = any(weighed_);
            // An odd number of eighths from 0.125 to 1.875, which binary fractions hold exactly.
            // With an odd price such as 1001, 0.125 kg comes to 125.125, that is 12512.5 tiyin.
            const double qty = 0.125 * (2 * pick(0, 7) + 1);
            const double price = pick(1000, 99999) | 1;
            steps.push_back({{"add", p.id}, {"qty", qty}});
            add(p, qty);
            // Finds the line only if it holds just this quantity. If the product was already in
            // the cart the quantities were added up, and the price is left as it is.
            for (size_t i = 0; i < lines.size(); ++i)
                if (lines[i].product->id == p.id && lines[i].qty == qty) {
                    steps.push_back({{"price", {int(i), price}}});
                    lines[i].price = price;
                }
        }
        // Needs at least one line. That holds throughout, because the first loop adds one and
        // removals ask for two or more.
        const auto lineIndex = [&] { return pick(0, int(lines.size()) - 1); };
        // Ignores line discounts, so it is a measure for choosing a cart discount and not the
        // total to pay.
        const auto linesTotal = [&] {
            double sum = 0;
            for (const Line &l : lines)
                sum += l.qty * l.price;
            return sum;
        };
        // Rounds to two decimals, whole tiyin: 7.128 becomes 7.13.
        const auto money = [](double x) { return double(std::llround(x * 100.0)) / 100.0; };
        // Prices typed at the till, not round ones: with weighed quantities their line amounts
        // have fractions of a tiyin, which the lines and the total must round alike.
        for (int i = 0; i < int(lines.size()); ++i)
            if (chance(0.06)) {
                // For example 1001.37 for 0.35 kg gives 350.4795, which is no whole number of
                // tiyin.
                const double price = (pick(1001, 99999) | 1) + (chance(0.5) ? pick(1, 99) / 100.0 : 0.0);
                steps.push_back({{"price", {i, price}}});
                lines[size_t(i)].price = price;
            }
        if (chance(0.15)) {
            // At most half of the line's amount.
            const int i = lineIndex();
            steps.push_back({{"lineDiscount", {i, money(lines[size_t(i)].qty * lines[size_t(i)].price * rng_.generateDouble() * 0.5)}}});
        }
        if (chance(0.06)) {
            // The whole line off, then fewer pieces: the discount is now larger than the line.
            for (int i = 0; i < int(lines.size()); ++i)
                if (lines[size_t(i)].product->unit != QLatin1String("KG") && lines[size_t(i)].qty >= 2) {
                    // With 3 pieces at 1000 the discount is 3000, and after the next step the line
                    // is worth only 2000.
                    steps.push_back({{"lineDiscount", {i, "all"}}});
                    steps.push_back({{"qty", {i, lines[size_t(i)].qty - 1}}});
                    lines[size_t(i)].qty -= 1;
                    break;
                }
        }
        if (chance(0.05)) {
            const int i = lineIndex();
            const bool kg = lines[size_t(i)].product->unit == QLatin1String("KG");
            const double qty = kg ? pick(20, 3000) / 1000.0 : double(pick(1, 4));
            steps.push_back({{"qty", {i, qty}}});
            lines[size_t(i)].qty = qty;
        }
        // Two lines are required so that the cart does not become empty. The steps run in order,
        // so line numbers drawn after this refer to the shortened cart.
        if (chance(0.05) && lines.size() >= 2) {
            const int i = lineIndex();
            steps.push_back({{"remove", i}});
            lines.erase(lines.begin() + i);
        }
        if (chance(0.10))
            steps.push_back({{"cartDiscount", money(linesTotal() * rng_.generateDouble() * 0.3)}, {"note", "chegirma"}});
        if (chance(0.05) && lines.size() >= 2) {
            // The cart discount equal to the lines' sum, then a line removed: now it is larger.
            steps.push_back({{"cartDiscount", "all"}, {"note", "hammasi"}});
            const int i = lineIndex();
            // With lines of 3000 and 2000 the discount is 5000, and removing the first leaves
            // goods for 2000.
            steps.push_back({{"remove", i}});
            lines.erase(lines.begin() + i);
        }

        Json command{{"do", "sale"}, {"steps", std::move(steps)}};
        const bool withCustomer = chance(0.3) && !t.customerKeys.isEmpty();
        if (withCustomer)
            command["customer"] = t.customerKeys[pick(0, int(t.customerKeys.size()) - 1)].toStdString();
        static const std::vector<std::string> plain{"NAQD", "KARTA", "TERMINAL", "OTKAZISH", "CLICK"};
        // The two methods that need a customer stand here twice, so each is drawn in 2 of 9 cases
        // and the others in 1 of 9.
        static const std::vector<std::string> all{"NAQD", "KARTA", "TERMINAL", "OTKAZISH", "CLICK", "QARZ", "BALANS", "QARZ", "BALANS"};
        // One method in 60% of the sales, two in 30% and three in 10%.
        const int count = chance(0.6) ? 1 : chance(0.75) ? 2 : 3;
        Json methods = Json::array();
        Json weights = Json::array();
        // A method already chosen is drawn again. The loop ends because even the shorter list has
        // five different ones for at most three places.
        while (int(methods.size()) < count) {
            const std::string &m = any(withCustomer ? all : plain);
            if (std::find(methods.begin(), methods.end(), m) == methods.end()) {
                methods.push_back(m);
                weights.push_back(pick(1, 10));
            }
        }
        command["pay"] = std::move(methods);
        command["weights"] = std::move(weights);
        command["cash"] = chance(0.5);
        return command;
    }

    // Takes the till's answer to a sale; true when the sale was completed.
    bool saleAnswer(Till &t, int id)
    {
        const auto r = t.process.reply(id, 30000);
        if (!r) {
            // A till that is alive but silent is a stall; it is killed for its stderr and started
            // again. One that died is left to the caller or to the next reviveTill().
            if (t.process.running()) {
                ++stalls;
                incidents << QStringLiteral("till %1 did not answer a sale within 30 s").arg(t.number);
                const ChildEnd end = t.process.kill();
                incidents << QStringLiteral("stalled till: ") + end.describe();
                restartTill(t);
            }
            return false;
        }
        if (!r->value("ok", false)) {
            incidents << QStringLiteral("a sale was refused by the till: ") + QString::fromStdString(r->dump());
            return false;
        }
        t.reportedSales.insert(QString::fromStdString((*r)["number"].get<std::string>()));
        // learn() needs only the payments from here, as it takes the customer from the answer
        // itself.
        learn(*r, QStringLiteral("sale.create"), Json{{"payments", (*r)["payments"]}});
        return true;
    }

    // A till that died by itself is a finding; it is started again so the run goes on.
    void reviveTill(Till &t)
    {
        // The harness restarts a till right after killing it, so one found dead here ended by
        // itself. kill() then sends no signal and only collects the exit and the stderr.
        if (t.process.running())
            return;
        ++tillCrashes;
        incidents << QStringLiteral("till %1 ").arg(t.number) + t.process.kill().describe();
        restartTill(t);
    }

    // A sale at one of the tills.
    bool sale() { return saleAt(anyTill()); }

    bool saleAt(Till &t)
    {
        // Must come before the command is built, because a restart changes the ledger and the
        // till's customers.
        reviveTill(t);
        return saleAnswer(t, t.process.send(saleCommand(t)));
    }

    Json operationCommand(const Till &t)
    {
        // Out of 100: 30 new customers, 45 payments, 18 expenses and 7 shift closings. A till
        // without customers makes an expense in place of a payment.
        const int kind = pick(0, 99);
        if (kind < 30)
            return {{"do", "customer"},
                    {"name", QStringLiteral("Yangi mijoz %1").arg(++made_).toStdString()},
                    {"phone", QStringLiteral("+99893%1").arg(pick(1000000, 9999999)).toStdString()}};
        if (kind < 75 && !t.customerKeys.isEmpty()) {
            const QString key = t.customerKeys[pick(0, int(t.customerKeys.size()) - 1)];
            // An unknown key gives an entry without debt or balance, which leads to a cash payment
            // of a free amount.
            const CustomerMoney m = model_.customers.value(key);
            Json payload{{"customer", key.toStdString()}};
            // The most that can be moved from balance to debt: with a debt of 500 and a balance of
            // 300 it is 300.
            const qint64 both = std::min(m.debt, m.balance);
            if (both > 0 && chance(0.4)) {
                // From the prepaid balance: never more than it or the debt holds.
                payload["source"] = "balance";
                payload["amount"] = Units::money(std::max<qint64>(1, qint64(double(both) * rng_.generateDouble()))).toStdString();
            } else {
                payload["source"] = "cash";
                // Up to 1.2 times the debt, so that some payments go beyond it: a debt of 1000000
                // is paid with anything up to 1200000. In the other cases the amount has nothing
                // to do with the debt.
                const qint64 amount = m.debt > 0 && chance(0.7) ? std::max<qint64>(100, qint64(double(m.debt) * rng_.generateDouble() * 1.2))
                                                                : qint64(pick(1, 300)) * 100000;
                payload["amount"] = Units::money(amount).toStdString();
            }
            return {{"do", "op"}, {"type", "customer.debt_payment"}, {"payload", std::move(payload)}};
        }
        if (kind < 93)
            return {{"do", "op"},
                    {"type", "expense.create"},
                    {"payload",
                     {{"title", QStringLiteral("Xarajat %1-%2").arg(options().seed).arg(++made_).toStdString()},
                      {"amount", Units::money(qint64(pick(1, 500)) * 10000 + pick(0, 99)).toStdString()}}}};
        return {{"do", "op"},
                {"type", "shift.close"},
                {"payload", {{"counted_cash", Units::money(qint64(pick(0, 50000)) * 1000).toStdString()}, {"note", "kun yopildi"}}}};
    }

    bool operationAnswer(Till &t, int id, const Json &command)
    {
        const auto r = t.process.reply(id, 30000);
        if (!r || !r->value("ok", false)) {
            if (r)
                incidents << QStringLiteral("an operation was refused by the till: ") + QString::fromStdString(r->dump());
            return false;
        }
        if (command["do"] == "customer") {
            const Json &c = (*r)["customer"];
            t.customerKeys << QString::fromStdString(c["key"].get<std::string>());
            // Creates an empty entry, so that the ledger knows the customer before the first sale
            // or payment.
            model_.customers[t.customerKeys.back()];
        } else {
            t.reportedOps.insert(QString::fromStdString((*r)["op_id"].get<std::string>()));
            // Learns from the payload in the till's answer, not from the one that was sent.
            learn(*r, QString::fromStdString(command["type"].get<std::string>()), (*r)["payload"]);
        }
        return true;
    }

    void otherOperations()
    {
        // After about one round in eight.
        if (!chance(0.12))
            return;
        Till &t = anyTill();
        reviveTill(t);
        // Kept in a variable because operationAnswer() needs it to tell what kind of answer to
        // expect.
        const Json command = operationCommand(t);
        operationAnswer(t, t.process.send(command), command);
    }

    // Gives -1 if the database cannot be read. The number only feeds the count of mid-push kills,
    // not the verdict.
    [[nodiscard]] int appliedOnServer() const
    {
        try {
            return appliedOperations(database_);
        } catch (...) {
            return -1;
        }
    }

    void fault(Fault f, int at)
    {
        Q_UNUSED(at);
        switch (f) {
        case Fault::ServerKill:
            serverKill();
            break;
        case Fault::ClientKill:
            clientKill();
            break;
        case Fault::PinSwitch:
            pinSwitch();
            break;
        // Nothing to do here: run() stops the server and brings it back itself.
        case Fault::Outage:
            break;
        }
    }

    void serverKill()
    {
        Till &t = anyTill();
        // Has to come before serverOf(): a till that is started again may move to another server.
        reviveTill(t);
        ServerProcess &server = serverOf(t);
        const int variant = pick(0, 2);
        if (variant == 0) {
            // While a sale is being stored and pushed.
            const int id = t.process.send(saleCommand(t));
            t.process.pumpFor(pick(0, 25));
            killServer(server);
            // The till is expected to finish the sale without its server, so the answer is awaited
            // before the server returns.
            saleAnswer(t, id);
            restartServer(server);
        } else if (variant == 1) {
            // A backlog of offline sales, then the server dies while it applies the push.
            killServer(server);
            const int backlog = pick(3, 20);
            for (int n = backlog; n > 0; --n)
                saleAt(t);
            if (!restartServer(server))
                return;
            // Taken before the sync, to tell later how much of the push was applied.
            const int before = appliedOnServer();
            // An old "run" event would otherwise be taken for the start of the sync sent next.
            t.process.dropEvents();
            const int id = t.process.send(Json{{"do", "sync"}});
            // The request needs about 10 ms to arrive; then each operation takes a millisecond or two.
            const int delay = pick(8, 16 + 2 * backlog);
            // The delay is drawn before the wait, so the random sequence does not depend on
            // whether the run was seen to start. With a backlog of 10 it lies between 8 and 36 ms.
            if (t.process.waitEvent([](const Json &e) { return e.value("event", std::string()) == "run" && e.value("busy", false); }, 3000))
                t.process.pumpFor(delay);
            killServer(server);
            const auto r = t.process.reply(id, 30000);
            const int applied = appliedOnServer() - before;
            // Both are needed: nothing applied means the kill came too early, nothing pending
            // means it came too late.
            if (applied > 0 && r && r->value("pending", 0) > 0)
                ++midPushKills;
            restartServer(server);
        } else {
            // The server may be idle or belong to other tills than the one drawn above.
            ServerProcess &other = anyServer();
            killServer(other);
            restartServer(other);
        }
    }

    void clientKill()
    {
        Till &t = anyTill();
        reviveTill(t);
        // The last branch also takes the push variant when the till's server is down, as no push
        // could be caught in the middle then.
        const int variant = pick(0, 3);
        if (variant == 0) {
            // In the middle of a sale.
            const int id = t.process.send(saleCommand(t));
            t.process.pumpFor(pick(0, 20));
            // The answer is not awaited. If it came before the kill, killTill() finds it among the
            // replies and records the sale.
            killTill(t);
            Q_UNUSED(id);
        } else if (variant == 1 && serverOf(t).running()) {
            // In the middle of a push: the server may have applied what the till never hears of.
            t.process.dropEvents();
            t.process.send(Json{{"do", "sync"}});
            if (t.process.waitEvent([](const Json &e) { return e.value("event", std::string()) == "run" && e.value("busy", false); }, 3000))
                t.process.pumpFor(pick(0, 20));
            killTill(t);
        } else if (variant == 2) {
            t.process.send(operationCommand(t));
            t.process.pumpFor(pick(0, 10));
            // Whether the operation was stored is learned from the till's files during the
            // restart.
            killTill(t);
        } else {
            // Hits the till idle or in work it does on its own.
            t.process.pumpFor(pick(0, 60));
            killTill(t);
        }
    }

    bool switchTo(Till &t, const PinUser &to)
    {
        reviveTill(t);
        // Now and then the hourly warm-up of the read cache is still out when the till changes hands.
        const int id = t.process.send(Json{{"do", "pin"}, {"user_id", to.id}, {"pin", to.pin.toStdString()}, {"warm", chance(0.5)}});
        const auto r = t.process.reply(id, 30000);
        if (!r || !r->value("ok", false)) {
            incidents << QStringLiteral("PIN switch at till %1 to %2 failed: %3")
                             .arg(t.number)
                             .arg(to.username, r ? QString::fromStdString(r->dump()) : QStringLiteral("no answer"));
            return false;
        }
        // Changed only after success, so that a later restart signs in the person who really has
        // the till.
        t.user = to.username;
        ++pinSwitches;
        return true;
    }

    void pinSwitch()
    {
        Till &t = anyTill();
        std::vector<PinUser> others;
        // Leaves out whoever has the till now. People who do not sell are candidates in only a
        // quarter of the cases.
        for (const PinUser &u : pinUsers_)
            if (u.username != t.user && (u.sells || chance(0.25)))
                others.push_back(u);
        if (others.empty())
            return;
        // A copy, as the name is still needed after the switch.
        const PinUser to = any(others);
        if (!switchTo(t, to) || to.sells)
            return;
        // A storekeeper takes the till for a moment: a run goes out under their session.
        t.process.reply(t.process.send(Json{{"do", "sync"}}), 60000);
        // Any seller may take over, also the one who had the till before, so that sales can go on.
        std::vector<PinUser> sellers;
        for (const PinUser &u : pinUsers_)
            if (u.sells)
                sellers.push_back(u);
        switchTo(t, any(sellers));
    }

    // Declared first and so destroyed last: the tills and servers end before their folder is
    // removed.
    QTemporaryDir dir_;
    // Fixes the course of a run. A draw added, removed or moved changes what each seed replays.
    QRandomGenerator rng_;
    int sales_;
    QString database_;
    std::vector<std::unique_ptr<ServerProcess>> servers_;
    std::vector<std::unique_ptr<Till>> tills_;
    qint64 store_ = 0;
    ServerData start_;
    // An estimate of debts and balances for choosing payments; the final comparison does not use
    // it.
    Ledger model_;
    std::vector<ServerData::Product> weighed_;
    std::vector<ServerData::Product> counted_;
    std::vector<PinUser> pinUsers_;
    // Pairs of the number of completed sales and the fault due then, sorted by that number.
    std::deque<std::pair<int, Fault>> plan_;
    // Makes the names of customers and the titles of expenses unique within a run.
    int made_ = 0;
    int refusals_ = 0;
};

} // namespace

// The slots are run by QtTest in the order in which they are declared.
class TstFaults : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Sends the standard locations to test folders, away from the user's own settings.
        QStandardPaths::setTestModeEnabled(true);
        if (!ReferenceServer::available())
            QSKIP("the reference server is not built");
    }

    // The kill helper signals only a child that still runs: one that ended (reaped or not yet)
    // is left alone and reported as ended on its own, with its stderr.
    void killHelperSignalsOnlyARunningChild_data()
    {
        // The exit code is compared only when the child was not killed, so the 0 in the "running"
        // row has no meaning.
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("settleMs");
        QTest::addColumn<bool>("reaped");
        QTest::addColumn<bool>("killed");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("running") << QStringLiteral("sleep 30") << 0 << false << true << 0;
        QTest::newRow("ended, not yet reaped") << QStringLiteral("echo gone >&2; exit 3") << 300 << false << false << 3;
        QTest::newRow("ended and reaped") << QStringLiteral("echo gone >&2; exit 4") << 0 << true << false << 4;
    }

    void killHelperSignalsOnlyARunningChild()
    {
        QFETCH(QString, script);
        QFETCH(int, settleMs);
        QFETCH(bool, reaped);
        QFETCH(bool, killed);
        QFETCH(int, exitCode);
        QProcess child;
        child.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
        QVERIFY(child.waitForStarted());
        // No events are processed while sleeping, so an ended child stays an unreaped zombie.
        QThread::msleep(ulong(settleMs));
        if (reaped) {
            // This wait is what reaps the child; from then on QProcess reports 0 as its process
            // id.
            QVERIFY(child.waitForFinished());
            QCOMPARE(child.processId(), qint64(0));
        }
        const ChildEnd end = killChild(child);
        QCOMPARE(end.killed, killed);
        // Death by a signal is a crash exit for QProcess, so the two must agree.
        QCOMPARE(end.status == QProcess::CrashExit, killed);
        if (!killed) {
            QCOMPARE(end.exitCode, exitCode);
            if (!reaped)
                QVERIFY(end.stderrText.contains("gone"));
        }
    }

    void salesSurviveKillsOutagesAndPinSwitches()
    {
        const Options o = options();
        qInfo("seed %u, %d sales (replay: tst_faults --seed %u --sales %d)", o.seed, o.sales, o.seed, o.sales);
        QElapsedTimer clock;
        clock.start();
        // On PostgreSQL two server processes share the database, with the tills spread over both.
        const QString pgDir = qEnvironmentVariable("ZARIVO_TEST_PG");
        // Declared before the harness and so destroyed after it: the servers are gone when the
        // database is dropped. Nothing is connected until create().
        PgDatabase pg(pgDir);
        if (!pgDir.isEmpty()) {
            QString error;
            QVERIFY2(pg.create(&error), qPrintable(error));
        }
        const int servers = pgDir.isEmpty() ? 1 : 2;
        // By default each server gets one till: one on SQLite, two on PostgreSQL.
        const int tills = o.tills > 0 ? o.tills : servers;
        qInfo("%s, %d server process(es), %d till(s)", pgDir.isEmpty() ? "SQLite" : "PostgreSQL", servers, tills);
        Harness h(o.seed, o.sales, pgDir.isEmpty() ? QString() : pg.address(), servers, tills);
        QVERIFY2(h.setUp(), qPrintable(h.error));
        const bool ran = h.run();
        QVERIFY2(ran, qPrintable(h.error));
        const std::optional<Verdict> v = h.finish();
        QVERIFY2(v, qPrintable(h.error));

        // Incidents are printed for the reader and do not fail the test by themselves.
        for (const QString &incident : std::as_const(h.incidents))
            qInfo().noquote() << "incident:" << incident;
        // Shows at most 40 findings of a kind and sums up the rest: 57 lost sales give 40 lines
        // and "17 more".
        const auto counts = [&](const QString &kind) {
            QStringList shown;
            int n = 0;
            for (const QString &f : v->findings)
                if (f.startsWith(kind + u':') && ++n <= 40)
                    shown << f;
            if (n > 40)
                shown << QStringLiteral("%1: … and %2 more").arg(kind).arg(n - 40);
            return shown;
        };
        for (const QString &kind : {QStringLiteral("lost"), QStringLiteral("doubled"), QStringLiteral("mismatched"),
                                    QStringLiteral("error"), QStringLiteral("pending")})
            for (const QString &f : counts(kind))
                qInfo().noquote() << f;
        for (const auto &[text, n] : v->errorTexts)
            qInfo().noquote() << QStringLiteral("rejections: %1 × \"%2\"").arg(n).arg(text);
        for (const auto &[field, n] : v->mismatchedFields)
            qInfo().noquote() << QStringLiteral("mismatched fields: %1 × %2").arg(n).arg(field);
        qInfo("mid-push server kills: %d, cashiers signed out by the server: %d, till crashes: %d, stalls: %d, "
              "tills moved to another server: %d, %.1f s",
              h.midPushKills, h.signedOut(), h.tillCrashes, h.stalls, h.moves, double(clock.elapsed()) / 1000.0);
        std::printf("FAULTS seed=%u %s servers=%d tills=%d sales=%d operations=%d faults: server_kills=%d client_kills=%d "
                    "outages=%d pin_switches=%d | lost=%d doubled=%d mismatched=%d errors=%d\n",
                    o.seed, pgDir.isEmpty() ? "sqlite" : "postgresql", servers, tills, v->sales, v->operations, h.serverKills,
                    h.clientKills, h.outages, h.pinSwitches, v->lost, v->doubled, v->mismatched, v->errors);
        // Empties the buffer now, so that the line is not held back if a check below fails.
        std::fflush(stdout);

        // There can be more than asked for, since the offline backlogs in serverKill() and sales
        // finished around a kill do not count towards the loop in run().
        QVERIFY2(v->sales >= o.sales, "fewer sales than asked for were completed");
        // Planned: 24 of each per 300 sales; a kill that finds its process already gone does not count.
        const int least = std::max(20, o.sales * 20 / 300);
        // Leaves room for kills that met no process: at 600 sales 48 of each are planned and 40
        // are enough.
        QVERIFY2(h.serverKills >= least && h.clientKills >= least, "fewer kills than planned reached their process");
        QCOMPARE(h.stalls, 0);
        QCOMPARE(h.tillCrashes, 0);
        QCOMPARE(v->lost, 0);
        QCOMPARE(v->doubled, 0);
        QCOMPARE(v->mismatched, 0);
        QCOMPARE(v->errors, 0);
    }
};

int main(int argc, char **argv)
{
    // Checked before anything else, so that a child does not reach QtTest.
    if (argc >= 2 && qstrcmp(argv[1], "--child") == 0) {
        QCoreApplication app(argc, argv);
        // Repeated here because initTestCase() runs only in the parent process.
        QStandardPaths::setTestModeEnabled(true);
        return runTillChild(app.arguments().mid(2));
    }
    // Our own options; the rest go to QtTest.
    std::vector<char *> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        const bool seed = qstrcmp(argv[i], "--seed") == 0;
        const bool sales = qstrcmp(argv[i], "--sales") == 0;
        const bool tills = qstrcmp(argv[i], "--tills") == 0;
        // An option without a value at the end of the line is not taken here and goes on to
        // QtTest.
        if ((seed || sales || tills) && i + 1 < argc) {
            bool ok = false;
            const qint64 n = QByteArray(argv[++i]).toLongLong(&ok);
            // Allowed are 0 to 4294967295 for the seed, 1 to 8 tills and 1 to 1000000 sales. The
            // loop index already stands on the value, so the message takes the option's name from
            // the place before it.
            if (!ok || n < (seed ? 0 : 1) || n > (seed ? 4294967295LL : tills ? 8 : 1000000)) {
                std::fprintf(stderr, "%s needs a number\n", argv[i - 1]);
                return 2;
            }
            if (seed)
                options().seed = quint32(n);
            else if (tills)
                options().tills = int(n);
            else
                options().sales = int(n);
            continue;
        }
        rest.push_back(argv[i]);
    }
    // QtTest's watchdog would end a long run; its limit follows the number of sales.
    if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number(qint64(options().sales) * 2000 + 600000));
    // QCoreApplication keeps a reference to the count and the pointer to the arguments, so both
    // have to live as long as `app`.
    int restc = int(rest.size());
    QCoreApplication app(restc, rest.data());
    TstFaults test;
    return QTest::qExec(&test, restc, rest.data());
}

#include "tst_faults.moc"
