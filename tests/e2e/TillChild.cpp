/*
 * Runs one till as a child process, driven by JSON lines on standard input and answering with JSON
 * lines on standard output. readInput() cuts the input into commands and queues them; process()
 * takes them off one by one, awaits handle(), which picks the coroutine for the command, and
 * writes the result under the command's id. Event lines come between the answers as sign-in and
 * synchronisation change. Commands that arrive during startUp() wait until the "ready" line is
 * out. All of it shares one event loop, so members need no lock but can change across a co_await.
 */
#include "TillChild.h"

#include "Ledger.h"

#include "core/api/ApiClient.h"
#include "core/auth/AuthProvider.h"
#include "core/cart/CartProvider.h"
#include "core/db/AppDb.h"
#include "core/platform/PluginRegistry.h"
#include "core/settings/SettingsController.h"
#include "core/storage/AppStorage.h"
#include "core/storage/PrefKeys.h"
#include "core/sync/SyncService.h"
#include "core/utils/Fmt.h"
#include "host/plugins/HostPackageInfo.h"
#include "host/plugins/JsonPreferencesStore.h"
#include "support/MemorySecureStore.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>
#include <QSocketNotifier>

#include <cstdio>
#include <deque>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Named, not literals: g++ 12 miscompiles temporaries inside awaited expressions.
constexpr std::chrono::milliseconds pollEvery = 5ms;
// Pause between two runs of drain() while operations are pending or nobody is signed in, so an
// unreachable server is not asked in a tight loop.
constexpr std::chrono::milliseconds retryAfter = 100ms;

void emitLine(const Json &line)
{
    const std::string text = line.dump() + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    // Standard output on a pipe is block buffered: without the flush a line could wait unseen, and
    // would be lost if the process were killed.
    std::fflush(stdout);
}

// A missing or non-string field gives a null QString instead of an exception.
QString text(const Json &cmd, const char *name)
{
    return cmd.contains(name) && cmd[name].is_string() ? QString::fromStdString(cmd[name].get<std::string>()) : QString();
}

// Splits `total` tiyin over the weights; the first part takes the remainder.
std::vector<qint64> split(qint64 total, const std::vector<qint64> &weights)
{
    qint64 sum = 0;
    for (const qint64 w : weights)
        sum += w;
    std::vector<qint64> parts;
    qint64 given = 0;
    for (const qint64 w : weights) {
        // Division rounds down: 1000 over weights 1, 1, 1 gives 333 three times. With a weight sum
        // of zero every part starts at 0. The product total * w has to fit in 64 bits.
        parts.push_back(sum > 0 ? total * w / sum : 0);
        given += parts.back();
    }
    // Makes the parts add up to the total exactly: in the example 999 was given, so the first part
    // becomes 334. If the weights sum to zero, the first part gets the whole total; with no
    // weights the result is empty.
    if (!parts.empty())
        parts.front() += total - given;
    return parts;
}

class Till : public QObject {
public:
    // Arguments by position: database file, preferences file, server address, user name, password.
    // runTillChild() has checked that there are five.
    explicit Till(const QStringList &args)
        : user_(args.at(3)), password_(args.at(4))
    {
        // The plugins are registered before storage_.init() receives them. The secure store lives
        // in memory, so what it holds ends with the process, while the preferences are given a
        // file path.
        plugins_.registerSecureStore(std::make_unique<MemorySecureStore>());
        plugins_.registerPackageInfo(std::make_unique<HostPackageInfo>());
        plugins_.registerPreferences(std::make_unique<JsonPreferencesStore>(args.at(1)));
        storage_.init(plugins_);
        // From here each object is built on the ones before it, so the order is fixed; the
        // destructor goes through it backwards.
        settings_ = std::make_unique<SettingsController>(storage_);
        api_ = std::make_unique<ApiClient>(args.at(2), storage_.prefs());
        api_->setConnectTimeout(2000ms);
        auth_ = std::make_unique<AuthProvider>(*api_, storage_.prefs(), storage_, plugins_.packageInfo());
        db_ = std::make_unique<AppDb>(args.at(0));
        sync_ = std::make_unique<SyncService>(*api_, *auth_, *db_, storage_.prefs(), nullptr);
        cart_ = std::make_unique<CartProvider>(*auth_, *db_, *settings_, *sync_, *api_, storage_.prefs());

        // As the program wires them: every sign-in change (re)starts synchronisation, and the
        // till reloads on every notification of the sync service.
        connect(auth_.get(), &AuthProvider::changed, this, [this] {
            if (auth_->ready() && auth_->signedIn())
                QCoro::connect(sync_->start(), this, [] {});
            // signedIn_ still holds the state before this signal, so the event is written only on
            // the step from signed in to signed out, not on other changes.
            if (signedIn_ && !auth_->signedIn())
                emitLine({{"event", "signed_out"}, {"user", user_.toStdString()}});
            signedIn_ = auth_->signedIn();
        });
        connect(sync_.get(), &SyncService::changed, this, [this] {
            // The signal also comes when the busy state is unchanged; comparing with busy_ leaves
            // one line per start and one per end of a run.
            if (sync_->busy() != busy_) {
                busy_ = sync_->busy();
                emitLine({{"event", "run"}, {"busy", busy_}, {"pending", sync_->pendingCount()}});
            }
        });
        connect(sync_.get(), &SyncService::changed, cart_.get(), &CartProvider::requestLoad);

        input_ = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
        connect(input_, &QSocketNotifier::activated, this, [this] { readInput(); });
    }

    ~Till() override
    {
        // Users go before what they use: the cart was built on all the others, the sync service on
        // the database, sign-in and API objects.
        cart_.reset();
        sync_.reset();
        db_.reset();
        auth_.reset();
        api_.reset();
        settings_.reset();
    }

    // Signs in, synchronises, loads the cart and writes one "ready" line. An exception on the way
    // gives a "ready" line with an error and no products; ready_ then stays false, so queued
    // commands are not run.
    QCoro::Task<> startUp()
    {
        try {
            co_await auth_->init();
            signedIn_ = auth_->signedIn();
            co_await ensureSignedIn();
            if (auth_->signedIn()) {
                // The first run after a sign-in pulls the catalogue the till sells from.
                co_await settle();
                // The sign-in handler may already have started a run; settle() lets that one end
                // before this one is asked for.
                co_await sync_->syncNow();
            }
            co_await cart_->load();
        } catch (const std::exception &e) {
            emitLine({{"event", "ready"}, {"error", e.what()}, {"products", 0}});
            co_return;
        }
        emitLine({{"event", "ready"},
                  {"signed_in", auth_->signedIn()},
                  {"user", auth_->username().toStdString()},
                  {"store", auth_->storeId() ? Json(*auth_->storeId()) : Json()},
                  {"products", cart_->products().size()}});
        // Set after the "ready" line is written, so that line precedes every answer. Commands that
        // came in meanwhile are started right below.
        ready_ = true;
        startProcessing();
    }

private:
    void readInput()
    {
        char chunk[4096];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        // Zero is the end of the input and a negative value a read error; both end the till.
        if (n <= 0) {
            // The harness is gone: so is the till.
            input_->setEnabled(false);
            // Queued: before the event loop runs, exit() alone would be lost.
            QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
            return;
        }
        // A read can end in the middle of a line or bring several. After {"id":1}, a newline and
        // {"id" the loop takes the first command and leaves {"id" in buffer_ for the next read.
        buffer_.append(chunk, n);
        qsizetype end;
        while ((end = buffer_.indexOf('\n')) >= 0) {
            const QByteArray line = buffer_.left(end);
            buffer_.remove(0, end + 1);
            // Parsing without exceptions: malformed text yields a discarded value, which is not an
            // object, so the line is dropped without an answer.
            Json cmd = Json::parse(line.constBegin(), line.constEnd(), nullptr, false);
            if (cmd.is_object())
                queue_.push_back(std::move(cmd));
        }
        startProcessing();
    }

    void startProcessing()
    {
        // Called after start-up and after each read. processing_ keeps a second process() from
        // starting while one is suspended in a command, which would interleave two sales in the
        // same cart.
        if (ready_ && !processing_ && !queue_.empty())
            QCoro::connect(process(), this, [] {});
    }

    // One command at a time, in the order received.
    QCoro::Task<> process()
    {
        // The till can be destroyed while this coroutine is suspended, so self is tested before
        // members are touched again.
        QPointer<Till> self(this);
        processing_ = true;
        while (self && !queue_.empty()) {
            const Json cmd = std::move(queue_.front());
            queue_.pop_front();
            const int id = cmd.value("id", 0);
            Json answer;
            try {
                // A failing command becomes an answer with "ok" false, and the loop goes on with
                // the next one.
                answer = co_await handle(cmd);
            } catch (const ApiException &e) {
                answer = {{"ok", false}, {"error", e.message().toStdString()}};
            } catch (const std::exception &e) {
                answer = {{"ok", false}, {"error", e.what()}};
            }
            if (!self)
                co_return;
            answer["id"] = id;
            emitLine(answer);
            // Tested after the answer is written, so the sender of "quit" gets its reply. Commands
            // still queued behind it are dropped.
            if (quitting_) {
                QCoreApplication::exit(0);
                co_return;
            }
        }
        if (self)
            processing_ = false;
    }

    // The command is taken by value, here and in the coroutines below: the copy lives in the
    // coroutine frame and stays valid across suspensions, where a reference could dangle.
    QCoro::Task<Json> handle(Json cmd)
    {
        const std::string what = cmd.value("do", std::string());
        if (what == "sale")
            co_return co_await sale(cmd);
        if (what == "customer")
            co_return co_await createCustomer(cmd);
        if (what == "op")
            co_return co_await queueOp(cmd);
        if (what == "pin")
            co_return co_await pinSwitch(cmd);
        if (what == "sync")
            co_return co_await syncOnce();
        if (what == "drain") {
            const int timeoutMs = cmd.value("timeout_ms", 120000);
            co_return co_await drain(timeoutMs);
        }
        if (what == "quit") {
            // Lets a synchronisation run in progress end before the exit.
            co_await settle();
            quitting_ = true;
            co_return Json{{"ok", true}};
        }
        co_return Json{{"ok", false}, {"error", "unknown command " + what}};
    }

    // A till whose token was lost (a restart without a keychain) signs in again when it can.
    QCoro::Task<> ensureSignedIn()
    {
        if (auth_->signedIn())
            co_return;
        try {
            co_await auth_->login(user_, password_);
            // The first store is chosen only if the preferences name none, so an earlier choice
            // survives a new login.
            if (!storage_.prefs().contains(PrefKeys::storeId) && !auth_->stores().isEmpty())
                auth_->setStore(auth_->stores().first().id);
        } catch (...) {
            // Offline: the till goes on with the user it remembers.
        }
    }

    // Waits for the sync service to be idle, with no time limit. Sleeping through co_await hands
    // control back to the event loop, which the run itself needs to advance.
    QCoro::Task<> settle()
    {
        while (sync_->busy())
            co_await QCoro::sleepFor(pollEvery);
    }

    // Finds a customer by the key customerJson() writes: "ref:" plus the client reference, or
    // "id:" plus the server id, as in "id:12". A reference key is matched whether or not the
    // customer has an id.
    [[nodiscard]] std::optional<Customer> customerByKey(const QString &key) const
    {
        for (const Customer &c : cart_->customers()) {
            if (key.startsWith(QLatin1String("ref:")) ? c.clientRef == key.mid(4)
                                                       : (c.id && QStringLiteral("id:%1").arg(*c.id) == key))
                return c;
        }
        return std::nullopt;
    }

    static Json customerJson(const std::optional<Customer> &c)
    {
        if (!c)
            return nullptr;
        // The reference comes first even if an id is known, so a key handed out before the server
        // assigned an id stays the same afterwards.
        Json j{{"key", (c->clientRef ? QStringLiteral("ref:") + *c->clientRef : QStringLiteral("id:%1").arg(c->id.value_or(0)))
                           .toStdString()}};
        j["id"] = c->id ? Json(*c->id) : Json();
        j["client_ref"] = c->clientRef ? Json(c->clientRef->toStdString()) : Json();
        return j;
    }

    // Applies one scripted cart action, chosen by the first key that matches. Line positions refer
    // to the cart as it is at this step, so a "remove" shifts the lines that later steps address.
    void applyStep(const Json &step)
    {
        const auto &lines = cart_->activeCart().lines;
        auto index = [&](const char *name) { return step[name][0].get<int>(); };
        auto lineAmount = [&](int i) { return i >= 0 && i < lines.size() ? lines[i].qty * lines[i].price : 0.0; };
        if (step.contains("add")) {
            // An id that is not among the loaded products adds nothing.
            for (const Product &p : cart_->products())
                if (p.id == step["add"].get<qint64>()) {
                    cart_->add(p, step.value("qty", 1.0));
                    break;
                }
        } else if (step.contains("scan")) {
            cart_->scan(QString::fromStdString(step["scan"].get<std::string>()));
        } else if (step.contains("qty")) {
            cart_->setQty(index("qty"), step["qty"][1].get<double>());
        } else if (step.contains("price")) {
            cart_->setPrice(index("price"), step["price"][1].get<double>());
        } else if (step.contains("lineDiscount")) {
            const int i = index("lineDiscount");
            const Json &v = step["lineDiscount"][1];
            // Text instead of a number means the full line amount: a quantity of 2 at 5000 gives a
            // discount of 10000. A position outside the cart gives 0.
            cart_->setLineDiscount(i, v.is_string() ? lineAmount(i) : v.get<double>());
        } else if (step.contains("remove")) {
            cart_->remove(step["remove"].get<int>());
        } else if (step.contains("cartDiscount")) {
            const Json &v = step["cartDiscount"];
            // Here too text stands for the whole amount, the sum of the lines at this moment.
            cart_->setCartDiscount(v.is_string() ? cart_->linesTotal() : v.get<double>(),
                                   QString::fromStdString(step.value("note", std::string())));
        }
    }

    QCoro::Task<Json> sale(Json cmd)
    {
        co_await ensureSignedIn();
        if (auth_->username().isEmpty())
            co_return Json{{"ok", false}, {"error", "nobody is signed in"}};
        if (cart_->products().empty())
            co_return Json{{"ok", false}, {"error", "no products loaded"}};
        cart_->clear();
        for (const Json &step : cmd["steps"])
            applyStep(step);
        // The steps can leave the cart empty, for instance by removing what they added; one unit
        // of the first product then makes it a sale.
        if (!cart_->hasLines())
            cart_->add(cart_->products().front(), 1.0);

        std::optional<Customer> customer;
        if (cmd.contains("customer") && cmd["customer"].is_string())
            customer = customerByKey(text(cmd, "customer"));
        // Also called without a customer, which is the case too when the key matches nobody the
        // till knows.
        cart_->setCustomer(customer);

        std::vector<std::string> methods;
        std::vector<qint64> weights;
        for (size_t i = 0; i < cmd["pay"].size(); ++i) {
            std::string m = cmd["pay"][i].get<std::string>();
            // Debt and balance need a customer; without one the cashier takes cash.
            if (!customer && (m == "QARZ" || m == "BALANS"))
                m = "NAQD";
            // Replaced methods are not merged: NAQD and QARZ without a customer become two NAQD
            // payments, each with its own weight.
            methods.push_back(m);
            weights.push_back(cmd["weights"][i].get<qint64>());
        }
        // What the till asks for: its total as money text.
        const qint64 total = Units::tiyin(Fmt::fixed(cart_->total()).toDouble());
        const std::vector<qint64> parts = split(total, weights);
        Json payments = Json::array();
        for (size_t i = 0; i < methods.size(); ++i)
            payments.push_back({{"method", methods[i]}, {"amount", Units::money(parts[i]).toStdString()}});
        std::optional<double> given;
        std::optional<double> change;
        if (cmd.value("cash", false) && methods.size() == 1 && methods[0] == "NAQD") {
            // Rounds up to a full thousand and adds another: a total of 12300 gives 14000 and
            // change 1700, a total of 12000 gives 13000 and change 1000. Change is thus at least
            // 1000 and below 2000. Other kinds of payment leave both values unset.
            given = std::ceil(cart_->total() / 1000.0) * 1000.0 + 1000.0;
            change = *given - cart_->total();
        }
        const Json receipt = co_await cart_->finishSale(payments, change, given);
        co_return Json{{"ok", true},
                       {"number", receipt["number"]},
                       {"total", receipt["total"]},
                       {"payments", payments},
                       {"customer", customerJson(customer)},
                       {"cashier", receipt["cashier"]}};
    }

    QCoro::Task<Json> createCustomer(Json cmd)
    {
        const QString name = text(cmd, "name");
        const QString phone = text(cmd, "phone");
        const Customer c = co_await cart_->createCustomer(name, phone);
        // The key in this answer is what later "sale" and "op" commands can pass to name the
        // customer.
        co_return Json{{"ok", true}, {"customer", customerJson(c)}};
    }

    // The payloads the operations screen queues, completed with the current store and time.
    QCoro::Task<Json> queueOp(Json cmd)
    {
        const std::string type = cmd.value("type", std::string());
        const QString opType = QString::fromStdString(type);
        const Json &in = cmd["payload"];
        const Json store = auth_->storeId() ? Json(*auth_->storeId()) : Json();
        const std::string now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
        Json payload;
        if (type == "customer.debt_payment") {
            const auto c = customerByKey(QString::fromStdString(in["customer"].get<std::string>()));
            if (!c)
                co_return Json{{"ok", false}, {"error", "unknown customer"}};
            // Unlike the key, the payload prefers the server id and falls back to the reference.
            // One of them is set, because customerByKey() matched on it.
            payload["customer"] = c->id ? Json{{"id", *c->id}} : Json{{"client_ref", c->clientRef->toStdString()}};
            payload["amount"] = in["amount"];
            payload["paid_at"] = now;
            payload["store_id"] = store;
            payload["source"] = in["source"];
            const QString id = co_await sync_->queueOp(opType, payload);
            co_return Json{{"ok", true}, {"op_id", id.toStdString()}, {"payload", payload}, {"customer", customerJson(c)}};
        }
        if (type == "expense.create")
            payload = {{"store_id", store}, {"title", in["title"]}, {"amount", in["amount"]}, {"spent_at", now}};
        else if (type == "shift.close")
            payload = {{"store_id", store},
                       {"date", Fmt::isoDate().toStdString()},
                       {"counted_cash", in["counted_cash"]},
                       {"note", in.value("note", std::string())}};
        else
            co_return Json{{"ok", false}, {"error", "unknown operation " + type}};
        const QString id = co_await sync_->queueOp(opType, payload);
        // The payload goes back as it was queued, with store and time filled in, so the caller
        // knows exactly what the operation contains.
        co_return Json{{"ok", true}, {"op_id", id.toStdString()}, {"payload", payload}};
    }

    QCoro::Task<Json> pinSwitch(Json cmd)
    {
        co_await ensureSignedIn();
        if (cmd.value("warm", false))
            sync_->requestWarmCache(true);
        const qint64 userId = cmd.value("user_id", qint64(0));
        const QString pin = text(cmd, "pin");
        const AppUser user = co_await auth_->pinSwitch(userId, pin);
        // Reached only if the switch did not throw. From now on ensureSignedIn() logs in under
        // this name, with the password given at start, and a "signed_out" event names this user.
        user_ = user.username;
        co_return Json{{"ok", true}, {"user", user.username.toStdString()}};
    }

    Json counts() const
    {
        return {{"pending", sync_->pendingCount()},
                {"failed", sync_->failedCount()},
                {"online", sync_->online()},
                {"signed_in", auth_->signedIn()},
                {"last_error", sync_->lastErrorText().toStdString()}};
    }

    QCoro::Task<Json> syncOnce()
    {
        co_await ensureSignedIn();
        co_await settle();
        co_await sync_->syncNow();
        Json out = counts();
        // Says that the run took place, not that everything was sent; the counts tell that.
        out["ok"] = true;
        co_return out;
    }

    // Runs until nothing is pending, signing in again whenever the session was lost.
    QCoro::Task<Json> drain(int timeoutMs)
    {
        QElapsedTimer t;
        t.start();
        int runs = 0;
        do {
            co_await ensureSignedIn();
            co_await settle();
            co_await sync_->syncNow();
            ++runs;
            if (sync_->pendingCount() > 0 || !auth_->signedIn())
                co_await QCoro::sleepFor(retryAfter);
        } while ((sync_->pendingCount() > 0 || !auth_->signedIn() || runs < 2) && t.elapsed() < timeoutMs);
        // Reloads the cart after the last run, so that the next sale works on what the runs
        // brought in.
        co_await cart_->load();
        Json out = counts();
        // Only pending operations decide success; failed ones are reported separately in "failed".
        out["ok"] = sync_->pendingCount() == 0;
        out["runs"] = runs;
        co_return out;
    }

    // Held by value and declared first, these two outlive the objects built on them, which the
    // destructor body resets.
    PluginRegistry plugins_;
    AppStorage storage_;
    std::unique_ptr<SettingsController> settings_;
    std::unique_ptr<ApiClient> api_;
    std::unique_ptr<AuthProvider> auth_;
    std::unique_ptr<AppDb> db_;
    std::unique_ptr<SyncService> sync_;
    std::unique_ptr<CartProvider> cart_;
    QSocketNotifier *input_ = nullptr;
    QString user_;
    QString password_;
    QByteArray buffer_;
    std::deque<Json> queue_;
    bool ready_ = false;
    bool processing_ = false;
    bool quitting_ = false;
    bool signedIn_ = false;
    bool busy_ = false;
};

} // namespace

// Returns 2 if arguments are missing, otherwise the exit code of the event loop. The application
// object must already exist.
int runTillChild(const QStringList &arguments)
{
    if (arguments.size() < 5) {
        std::fprintf(stderr, "till: database, preferences, server, user and password are required\n");
        return 2;
    }
    Till till(arguments);
    // Runs up to its first suspension at once and continues inside exec(). The till is a local
    // variable here, so it lives until the loop has ended.
    QCoro::connect(till.startUp(), &till, [] {});
    return QCoreApplication::exec();
}
