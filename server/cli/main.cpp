/*
 * Runs the server program from its command line: parse splits it into a command and an option map,
 * target picks the database, and main hands both to serve, migrate or seed. The handlers check
 * option names with allowed and numbers with number, then open a DataStore. They dereference
 * target without a test because main has already refused a command line that names no database.
 * Exit code 2 stands for a wrong command line, 1 for a failure at start or an exception, 0 for
 * success.
 */
#include "store/DataStore.h"
#include "domain/Secrets.h"
#include "cli/Seeder.h"
#include "api/ZarivoServer.h"

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <cstdio>
#include <iostream>
#include <map>
#include <pthread.h>
#include <sys/resource.h>
#include <regex>
#include <thread>
#include <unistd.h>

namespace {

const char *const kUsage =
    "usage:\n"
    "  zarivo-server serve DB [--host 127.0.0.1] [--port 8000] [--tls-cert FILE --tls-key FILE]\n"
    "        [--telegram-token-file FILE] [--telegram-api URL]\n"
    "  zarivo-server migrate DB\n"
    "  zarivo-server seed-demo DB --password PW [--pin PIN]\n"
    "  zarivo-server seed-bulk DB --password PW --products N --customers M [--receipts R [--days D]]\n"
    "where DB is --data FILE (SQLite) or --database postgresql://... (PostgreSQL; what the address leaves out\n"
    "comes from the PG* environment variables, and without either option PGDATABASE alone selects PostgreSQL)\n";

struct Args {
    std::string command;
    std::map<std::string, std::string> options;
};

// Options come strictly in pairs, so "--port" without a value fails. A repeated option keeps its
// last value, and keys are stored without the leading dashes.
bool parse(int argc, char **argv, Args &args)
{
    if (argc < 2)
        return false;
    args.command = argv[1];
    for (int i = 2; i < argc; i += 2) {
        const std::string key = argv[i];
        if (key.rfind("--", 0) != 0 || i + 1 >= argc)
            return false;
        args.options[key.substr(2)] = argv[i + 1];
    }
    return true;
}

// Each command passes its own list, so an option of another command is refused too, such as --pin
// with seed-bulk.
bool allowed(const Args &args, std::initializer_list<const char *> names)
{
    for (const auto &[key, value] : args.options) {
        bool known = false;
        for (const char *n : names)
            known = known || key == n;
        if (!known) {
            std::cerr << "unknown option --" << key << "\n";
            return false;
        }
    }
    return true;
}

// The database the options name: an SQLite file or a PostgreSQL address.
std::optional<std::string> target(const Args &args)
{
    const auto data = args.options.find("data");
    const auto database = args.options.find("database");
    // Naming both kinds of database is refused rather than ranked; the environment is looked at
    // when neither is given.
    if (data != args.options.end() && database != args.options.end())
        return std::nullopt;
    if (data != args.options.end())
        return data->second;
    // An address that is not a PostgreSQL one gives no target, so it is not opened as an SQLite
    // file by mistake.
    if (database != args.options.end())
        return zs::isPostgresTarget(database->second) ? std::optional(database->second) : std::nullopt;
    if (const char *env = std::getenv("PGDATABASE"); env && *env)
        return std::string("postgresql://");
    return std::nullopt;
}

// The fallback is returned without the range check, which lets seed pass -1 to mean "not given". A
// given value that fails prints its own message and yields nullopt.
std::optional<int> number(const Args &args, const char *name, int fallback, int lo, int hi)
{
    const auto it = args.options.find(name);
    if (it == args.options.end())
        return fallback;
    // Nine digits at most keep std::stoi within int, as 999999999 is below 2147483647. A sign does
    // not match, so -1 cannot be typed in.
    static const std::regex digits(R"(^\d{1,9}$)");
    if (!std::regex_match(it->second, digits) || std::stoi(it->second) < lo || std::stoi(it->second) > hi) {
        std::cerr << "--" << name << " must be a number from " << lo << " to " << hi << "\n";
        return std::nullopt;
    }
    return std::stoi(it->second);
}

int serve(const Args &args)
{
    if (!allowed(args, {"data", "database", "host", "port", "tls-cert", "tls-key", "telegram-token-file", "telegram-api"}))
        return 2;
    zs::TelegramSettings telegram;
    if (const auto it = args.options.find("telegram-api"); it != args.options.end()) {
        if (const std::string problem = zs::checkTelegramApi(it->second); !problem.empty()) {
            std::cerr << "--telegram-api: " << problem << "\n";
            return 2;
        }
        telegram.api = it->second;
    }
    if (const auto it = args.options.find("telegram-token-file"); it != args.options.end()) {
        // The token is read once and kept in memory; it is never printed, also not when it is wrong.
        std::ifstream file(it->second);
        std::string token;
        if (!file || !std::getline(file, token)) {
            std::cerr << "zarivo-server: cannot read the Telegram token file " << it->second << "\n";
            return 1;
        }
        // Only the first line was read; this drops the '\r' of a file with Windows line ends and
        // trailing blanks, which would make the token check fail.
        while (!token.empty() && (token.back() == '\r' || token.back() == ' ' || token.back() == '\t'))
            token.pop_back();
        if (!zs::isBotToken(token)) {
            std::cerr << "zarivo-server: the Telegram token file does not hold a bot token\n";
            return 1;
        }
        telegram.token = token;
    }
    const bool tls = args.options.count("tls-cert") > 0;
    if (tls != (args.options.count("tls-key") > 0)) {
        std::cerr << "--tls-cert and --tls-key go together\n";
        return 2;
    }
    const std::string host = args.options.count("host") ? args.options.at("host") : "127.0.0.1";
    const auto port = number(args, "port", 8000, 0, 65535);
    if (!port)
        return 2;

    // SIGINT and SIGTERM are taken by one thread with sigwait; every other thread has them blocked.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Must come before any thread is started, since a new thread inherits the mask of the one that
    // creates it.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a connection the client has closed then returns an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    // Every idle or slow connection holds one descriptor; the front caps them below this limit.
    zs::FrontLimits limits;
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
        getrlimit(RLIMIT_NOFILE, &files);
        // The limit is read again because setrlimit may have failed. A limit of 1024 leaves 960
        // connections and keeps 64 descriptors for other uses; at 128 or below the cap is 64.
        if (files.rlim_cur != RLIM_INFINITY)
            limits.maxConnections = std::min<size_t>(limits.maxConnections, files.rlim_cur > 128 ? files.rlim_cur - 64 : 64);
    }

    // Declared before the server, so it is destroyed after the server that works on it.
    zs::DataStore db(*target(args));
    zs::ZarivoServer server(db, limits);
    server.setTelegram(telegram);
    if (tls) {
        const std::string problem = server.useTls(args.options.at("tls-cert"), args.options.at("tls-key"));
        if (!problem.empty()) {
            std::cerr << "zarivo-server: " << problem << "\n";
            return 1;
        }
    } else if (host != "127.0.0.1" && host != "::1" && host != "localhost") {
        // A warning only; start-up goes on without TLS.
        std::cerr << "zarivo-server: serving " << host << " without TLS: passwords and tokens cross the network "
                     "unencrypted (use --tls-cert and --tls-key)\n";
    }
    const int bound = server.bind(host, *port);
    if (bound < 0) {
        std::cerr << "cannot listen on " << host << ":" << *port << "\n";
        return 1;
    }
    // Started after the last early return: destroying a std::thread that is still joinable would
    // terminate the program.
    std::thread waiter([&] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        server.stop();
    });
    std::printf("listening on %s://%s:%d\n", tls ? "https" : "http", host.c_str(), bound);
    // Output to a pipe or file is buffered, so without the flush a parent process would not see
    // the line while the server runs.
    std::fflush(stdout);
    server.listen();
    // Wakes the waiter when listening ended for another reason.
    kill(getpid(), SIGTERM);
    // After a stop by signal, the extra SIGTERM stays pending because it is blocked here, so the
    // program still returns 0. If it arrives before the waiter reaches sigwait, it is kept for it.
    waiter.join();
    return 0;
}

int seed(const Args &args, bool bulk)
{
    if (!(bulk ? allowed(args, {"data", "database", "password", "products", "customers", "receipts", "days"})
               : allowed(args, {"data", "database", "password", "pin"})))
        return 2;
    const auto pw = args.options.find("password");
    if (pw == args.options.end() || pw->second.size() < 6) {
        std::cerr << "--password of at least 6 characters is required\n";
        return 2;
    }
    std::optional<std::string> pin;
    if (const auto it = args.options.find("pin"); it != args.options.end()) {
        if (!std::regex_match(it->second, std::regex(R"(^\d{4,6}$)"))) {
            std::cerr << "--pin must be 4 to 6 digits\n";
            return 2;
        }
        pin = it->second;
    }
    zs::DataStore db(*target(args));
    zs::Seeder seeder(db);
    if (bulk) {
        // The fallback of -1 marks a missing option, which the test below turns into an error; 0
        // is a valid count.
        const auto products = number(args, "products", -1, 0, 10000000);
        const auto customers = number(args, "customers", -1, 0, 10000000);
        if (!products || !customers || *products < 0 || *customers < 0) {
            std::cerr << "--products and --customers are required\n";
            return 2;
        }
        const auto receipts = number(args, "receipts", 0, 0, 10000000);
        const auto days = number(args, "days", 365, 1, 3650);
        if (!receipts || !days) {
            std::cerr << "--receipts must be 0 to 10000000 and --days 1 to 3650\n";
            return 2;
        }
        seeder.seedBulk(pw->second, *products, *customers, static_cast<int>(*receipts), static_cast<int>(*days));
    } else {
        seeder.seedDemo(pw->second, pin);
    }
    return 0;
}

// Creates the schema or brings it to this program's version; a newer schema stops with exit code 1.
int migrate(const Args &args)
{
    if (!allowed(args, {"data", "database"}))
        return 2;
    // The constructor does the work. The version is printed only when it did not throw, as main
    // turns an exception into exit code 1.
    zs::DataStore db(*target(args));
    std::printf("schema version %d\n", zs::DataStore::schemaVersion());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    Args args;
    if (!parse(argc, argv, args) || !target(args)) {
        std::cerr << kUsage;
        return 2;
    }
    try {
        // Runs ahead of all commands and inside the try block, so an exception from it also ends
        // with a message and exit code 1.
        zs::initSecrets();
        if (args.command == "serve")
            return serve(args);
        if (args.command == "migrate")
            return migrate(args);
        if (args.command == "seed-demo")
            return seed(args, false);
        if (args.command == "seed-bulk")
            return seed(args, true);
        std::cerr << kUsage;
        return 2;
    } catch (const std::exception &e) {
        std::cerr << "zarivo-server: " << e.what() << "\n";
        return 1;
    }
}
